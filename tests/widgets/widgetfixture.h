#pragma once

#include "core/appcontext.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

// A fresh program tree for widget tests, so that the settings object finds its folders there
// and nothing is written beside the test binaries.
namespace WidgetFixture {

inline bool UseTemporaryProgramFolder(const QTemporaryDir& dir)
{
    if (!QDir(dir.path()).mkpath(QStringLiteral("app/bin")) || !QDir(dir.path()).mkpath(QStringLiteral("app/Organization")))
        return false;
    CAppContext::SetProgramFolder(dir.filePath(QStringLiteral("app/bin")));
    return true;
}

// Whether the item is shown: neither it nor any ancestor is hidden.
inline bool Shown(const QTreeWidgetItem* item)
{
    for (; item; item = item->parent())
        if (item->isHidden())
            return false;
    return true;
}

} // namespace WidgetFixture

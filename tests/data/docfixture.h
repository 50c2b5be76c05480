#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "core/appcontext.h"

// Small helpers for document tests: fixture files in a temporary folder.
namespace docfixture {

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A file name of its own for each row of a data-driven test.
inline QString RowFile(const QTemporaryDir& dir, const char* base)
{
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(' ', '_');
    return dir.filePath(QString::fromLatin1(base) + '-' + tag + ".xml");
}

// Lays out "bin" and "Organization" in root, makes "bin" the program folder and the settings' data
// folder "Organization"; returns the data folder (empty on failure).
inline QString UseDataFolderIn(const QTemporaryDir& root)
{
    if (!QDir(root.path()).mkpath("bin") || !QDir(root.path()).mkpath("Organization"))
        return QString();
    CAppContext::SetProgramFolder(root.path() + "/bin");
    const QString folder = QDir(root.path()).absoluteFilePath("Organization");
    CAppContext::GetInstance()->strDataFolder = folder;
    return folder;
}

// The owner, group and other bits of a file's mode (not those of the user running the test).
inline QFileDevice::Permissions ModeOf(const QString& path)
{
    constexpr auto kOwnerGroupOther = QFileDevice::Permissions::fromInt(0x7077);
    return QFile(path).permissions() & kOwnerGroupOther;
}
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Removes every file of folder (not its sub-folders).
inline void ClearFolder(const QString& folder)
{
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + '/' + f);
}

} // namespace docfixture

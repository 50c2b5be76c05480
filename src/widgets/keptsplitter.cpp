#include "widgets/keptsplitter.h"

#include "core/appcontext.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"

#include <QSettings>

namespace {
QString ConfigFile()
{
    const QString data = CAppContext::GetInstance()->strDataFolder;
    return data.isEmpty() ? QString() : data + QStringLiteral("/Config.ini");
}
} // namespace

CKeptSplitter::CKeptSplitter(const QString& key, int width, int minWidth, int maxWidth, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_key(key), m_width(width), m_min(minWidth), m_max(maxWidth)
{
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this](int position) { Keep(position); });
}

int CKeptSplitter::KeptWidth() const
{
    const QString file = ConfigFile();
    const int width = file.isEmpty() ? m_width : QSettings(file, QSettings::IniFormat).value(m_key, m_width).toInt();
    return qBound(m_min, width, m_max);
}

void CKeptSplitter::Keep(int width) const
{
    const QString file = ConfigFile();
    if (file.isEmpty())
        return;
    CSettingsEdit ini(file);
    ini.SetValue(m_key, qBound(m_min, width, m_max));
    // A width not kept is only not kept.
    CPrivateFile::CommitSettings(ini);
}

void CKeptSplitter::Restore()
{
    if (count() < 2)
        return;
    widget(0)->setMinimumWidth(m_min);
    widget(0)->setMaximumWidth(m_max);
    setStretchFactor(1, 1);
    const int first = KeptWidth();
    setSizes({first, qMax(1, width() - first - handleWidth())});
}

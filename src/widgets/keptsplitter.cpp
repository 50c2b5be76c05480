/*
 * Remembers the first pane's width between splitters through the settings file. Each handle move
 * stores the position and restarts a single-shot timer, whose timeout writes the last one. Without
 * a data folder nothing is written and the default width applies.
 */
#include "widgets/keptsplitter.h"

#include "core/appcontext.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"

#include <QSettings>

#include <utility>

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
    m_keep.setSingleShot(true);
    m_keep.setInterval(kKeepDelayMs);
    // The exchange marks the width as written, so the destructor doesn't write it again.
    connect(&m_keep, &QTimer::timeout, this, [this] { Keep(std::exchange(m_moved, -1)); });
    connect(this, &QSplitter::splitterMoved, this, [this](int position) {
        m_moved = position;
        m_keep.start();
    });
}

CKeptSplitter::~CKeptSplitter()
{
    // A drag just before destruction would otherwise be lost with the timer.
    if (m_moved >= 0)
        Keep(m_moved);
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
    // With 800 in all, 200 kept and a handle of 5, the second pane gets 595; it never gets less
    // than 1.
    setSizes({first, qMax(1, width() - first - handleWidth())});
}

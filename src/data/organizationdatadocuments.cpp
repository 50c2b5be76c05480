/*
 * Loads the store's XML documents and its record database from the data folder, and saves the
 * alarm links back to it. Each load result goes into m_documentLoads and does not stop the next
 * load, so a failed document shows up only there. With no data folder set, DocumentPath gives an
 * empty path, which becomes ErrNoPath before any document is touched. Loading and saving the alarm
 * links share m_alarmLinkLock, so the two cannot overlap.
 */
#include "data/organizationdata.h"

QByteArray COrganizationData::DocumentPath(const char* name) const
{
    return m_dataFolder.isEmpty() ? QByteArray() : (m_dataFolder + QLatin1Char('/') + QLatin1String(name)).toUtf8();
}

void COrganizationData::LoadAlarmLinks()
{
    const QByteArray path = DocumentPath("alarmlink.xml");
    std::lock_guard<std::mutex> lock(m_alarmLinkLock);
    m_documentLoads.alarmLinks = path.isEmpty() ? int(CXmlDocFile::ErrNoPath) : m_alarmLinks.Load(path.constData());
}

void COrganizationData::LoadLoginDocuments()
{
    auto load = [this](auto& document, const char* name) {
        const QByteArray path = DocumentPath(name);
        return path.isEmpty() ? int(CXmlDocFile::ErrNoPath) : document.Load(path.constData());
    };
    m_documentLoads.monitorScheme = load(m_monitorScheme, "MonitorScheme.xml");
    const QByteArray users = DocumentPath("userlist.xml");
    m_documentLoads.userNames = users.isEmpty() ? int(CXmlDocFile::ErrNoPath) : m_userNames.LoadFile(users.constData());
    m_documentLoads.backup = load(m_backup, "backup.xml");
    m_documentLoads.backupPeriods = load(m_backupPeriods, "backupPeriod.xml");
    // The record database follows the user who has just logged in (the store's current user).
    m_processInfoDb.SetCurrentUser(CurrentUserName());
    const bool opened = !m_dataFolder.isEmpty() && m_processInfoDb.Open(m_dataFolder);
    // The && skips CreateTables on a database that did not open, so this is true only when both
    // steps succeed.
    m_documentLoads.recordDatabase = opened && m_processInfoDb.CreateTables();
}

int COrganizationData::SaveAlarmLinkConfig(bool overwriteDamaged)
{
    const QByteArray path = DocumentPath("alarmlink.xml");
    if (path.isEmpty())
        return CXmlDocFile::ErrNoPath;
    std::lock_guard<std::mutex> lock(m_alarmLinkLock);
    return m_alarmLinks.Save(path.constData(), overwriteDamaged);
}

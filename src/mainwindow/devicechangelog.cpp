#include "mainwindow/devicechangelog.h"

#include "data/organizationdata.h"
#include "mainwindow/logservice.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

CDeviceChangeLog::CDeviceChangeLog(Clock clock, COrganizationData* store) : m_clock(std::move(clock)), m_store(store)
{
}

CDeviceChangeLog::~CDeviceChangeLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_entries.isEmpty())
        qWarning().noquote() << m_entries.size()
                             << "operation records of device changes are not written; the next start keeps those "
                                "of the changes data.xml holds";
}

COrganizationData* CDeviceChangeLog::Store() const
{
    return m_store ? m_store : COrganizationData::GetInstance();
}

CDeviceChangeLog::Record CDeviceChangeLog::Added(const DEVICE_INFO& device, const QString& text) const
{
    // Ids are handed out upwards: a device of this identity at or above the next id is this one.
    const int floor = device.ID != 0 ? device.ID : Store()->NextDeviceId();
    return {floor, text, COrganizationData::kCheckAdded, COrganizationData::IdentityKey(device)};
}

CDeviceChangeLog::Record CDeviceChangeLog::Modified(const DEVICE_INFO& device, const QString& text)
{
    return {device.ID, text, COrganizationData::kCheckModified, COrganizationData::PersistedDigest(device)};
}

CDeviceChangeLog::Record CDeviceChangeLog::Deleted(const DEVICE_INFO& device)
{
    return {device.ID, CLogService::DeletedDeviceText(device), COrganizationData::kCheckDeleted, {}};
}

CDeviceChangeLog::Ticket CDeviceChangeLog::Propose(const QVector<Record>& records)
{
    const qint64 now = m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
    const QString user = Store()->CurrentUserName();
    std::lock_guard<std::mutex> lock(m_mutex);
    const Ticket ticket = ++m_lastTicket;
    m_entries.reserve(m_entries.size() + records.size());
    for (const Record& r : records) {
        Entry e;
        e.row.time = now;
        e.row.description = CLogService::RecordText(r.text);
        e.row.check = r.check;
        e.row.deviceId = r.deviceId;
        e.row.key = r.key;
        e.row.user = user;
        e.ticket = ticket;
        m_entries.append(e);
    }
    if (!records.isEmpty())
        InsertPendingLocked();
    return ticket;
}

void CDeviceChangeLog::InsertPendingLocked()
{
    // With the new records, those a refusal left without a pending row.
    QVector<int> at;
    QVector<CProcessInfoDb::OperationRow> rows;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].row.pendingId == 0) {
            at.append(i);
            rows.append(m_entries[i].row);
        }
    }
    if (rows.isEmpty())
        return;
    if (!Store()->ProcessInfoDb().InsertPending(rows, kBusyMs)) {
        qWarning().noquote() << "ProcessInfo.db:" << rows.size()
                             << "operation records could not be written ahead of their change; they wait";
        return;
    }
    for (int i = 0; i < at.size(); ++i)
        m_entries[at[i]].row.pendingId = rows[i].pendingId;
}

int CDeviceChangeLog::Made(Ticket ticket, const QVector<bool>& made, bool save)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<qint64> withdrawn;
    QVector<Entry> kept;
    kept.reserve(m_entries.size());
    int k = 0;
    for (Entry& e : m_entries) {
        if (e.ticket == ticket) {
            if (!made.isEmpty() && !made.value(k++)) {
                withdrawn.append(e.row.pendingId);
                continue;
            }
            e.made = true;
            if (e.row.check == COrganizationData::kCheckModified) {
                // An earlier change of the device that no save carried: this one replaces it.
                for (int i = int(kept.size()) - 1; i >= 0; --i) {
                    const Entry& earlier = kept[i];
                    if (earlier.made && !earlier.saved && earlier.row.check == COrganizationData::kCheckModified
                        && earlier.row.deviceId == e.row.deviceId) {
                        withdrawn.append(earlier.row.pendingId);
                        kept.remove(i);
                    }
                }
            }
        }
        kept.append(e);
    }
    m_entries.swap(kept);
    // Left behind, a withdrawn row names a change data.xml does not hold: the next start drops it.
    withdrawn.removeAll(0);
    Store()->ProcessInfoDb().DropPending(withdrawn, kBusyMs);
    return save ? SaveLocked(kBusyMs) : 0;
}

int CDeviceChangeLog::Save(int busyMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return SaveLocked(busyMs);
}

int CDeviceChangeLog::SaveLocked(int busyMs)
{
    // A document with nothing unsaved is on the disk already: another thread's save carried the
    // change, or the store's own.
    const int saved = Store()->SaveChange();
    if (saved == 0)
        for (Entry& e : m_entries)
            e.saved = e.saved || e.made;
    QVector<CProcessInfoDb::OperationRow> due;
    for (const Entry& e : std::as_const(m_entries))
        if (e.saved)
            due.append(e.row);
    if (due.isEmpty())
        return saved;
    if (!Store()->ProcessInfoDb().CommitOperations(due, busyMs)) {
        qWarning().noquote() << "ProcessInfo.db:" << due.size()
                             << "operation records could not be written; they go with the next write";
        return saved;
    }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.saved; }),
                    m_entries.end());
    return saved;
}

int CDeviceChangeLog::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_entries.size());
}

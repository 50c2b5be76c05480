/*
 * Turns device changes into operation rows and hands them to the store's queue. The order of calls
 * is Propose before the change, Made with the returned ticket after it, then a save, at once or
 * later. Added, Modified and Deleted pick the check and key that go with each row; the records
 * themselves are held by the queue, not here.
 */
#include "mainwindow/devicechangelog.h"

#include "data/organizationdata.h"
#include "mainwindow/logservice.h"

#include <QDateTime>

CDeviceChangeLog::CDeviceChangeLog(Clock clock, COrganizationData* store) : m_clock(std::move(clock)), m_store(store)
{
}

COrganizationData* CDeviceChangeLog::Store() const
{
    return m_store ? m_store : COrganizationData::GetInstance();
}

CPendingOperations& CDeviceChangeLog::Queue() const
{
    return Store()->ProcessInfoDb().Pending();
}

CDeviceChangeLog::Record CDeviceChangeLog::Added(const DEVICE_INFO& device, const QString& text) const
{
    // Ids are handed out upwards: a device of this identity at or above the next id is this one.
    const int floor = device.ID != 0 ? device.ID : Store()->NextDeviceId();
    // The identity key stands in for an id that may not be given yet: with ID 0 and a next id of
    // 12, the record carries 12 as its lowest possible id.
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
    // Read once, so all records of one batch carry the same time.
    const qint64 now = m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
    const QString user = Store()->CurrentUserName();
    QVector<OperationRow> rows;
    rows.reserve(records.size());
    for (const Record& r : records) {
        OperationRow row;
        row.time = now;
        row.description = CLogService::RecordText(r.text);
        row.check = r.check;
        row.deviceId = r.deviceId;
        row.key = r.key;
        row.user = user;
        rows.append(row);
    }
    return Queue().Propose(rows);
}

int CDeviceChangeLog::Made(Ticket ticket, const QVector<bool>& made, bool save)
{
    // Must come before the save, so that the Settle inside it already knows which records stand
    // and which are withdrawn.
    Queue().Made(ticket, made);
    return save ? Save() : 0;
}

int CDeviceChangeLog::Save(int busyMs)
{
    // Nothing unsaved: the file holds every change already (this thread's save or another's).
    const int saved = Store()->SaveChange();
    // Runs after SaveChange, as a record may be written only once the file holds its change, and
    // is called whatever the save returned.
    Queue().Settle(busyMs);
    return saved;
}

int CDeviceChangeLog::Waiting() const
{
    return Queue().Waiting();
}

bool CDeviceChangeLog::TakeUnkept(CPendingOperations::Unkept* out)
{
    return Queue().TakeUnkept(out);
}

bool CDeviceChangeLog::TakeDropped(int* waited)
{
    return Queue().TakeDropped(waited);
}

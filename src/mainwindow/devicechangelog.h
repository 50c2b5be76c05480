#pragma once

#include "data/deviceinfo.h"
#include "data/pendingoperations.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class COrganizationData;

// The operation records of device changes, written once data.xml holds the change. A change's
// records are proposed before the change is made and wait in the store's queue of records
// (CPendingOperations of ProcessInfo.db), which keeps them through a kill, writes them with the
// save that puts the change on the disk (this one's, a later one's, the autosave's or the
// close's) and tries a database that refuses them again. A write from a change waits a moment at
// most for a busy database (not at all while it refuses), so the GUI thread never stalls on it.
//
// Threads: called by the organisation service on the GUI thread and the login module's thread;
// the queue keeps the records in the order of their changes.
class CDeviceChangeLog
{
public:
    using Clock = std::function<qint64()>; // seconds since 1970
    using Ticket = CPendingOperations::Ticket;
    static constexpr int kBusyMs = CPendingOperations::kBusyMs;
    struct Record
    {
        int deviceId = 0;
        QString text;
        int check = 0; // COrganizationData::ChangeCheck
        QByteArray key;
    };

    // store: the process-wide one when null.
    explicit CDeviceChangeLog(Clock clock = {}, COrganizationData* store = nullptr);

    // The record of a device about to be added, changed to device, or deleted.
    Record Added(const DEVICE_INFO& device, const QString& text) const;
    static Record Modified(const DEVICE_INFO& device, const QString& text);
    static Record Deleted(const DEVICE_INFO& device);

    // Records of a change about to be made, stamped with the time of the change.
    Ticket Propose(const QVector<Record>& records);
    // The proposed change is made: made[i] false withdraws record i (that part was not made; all
    // were made when empty). A change of a device replaces the record of an earlier change of it
    // that no save carried: data.xml held the last one only. With save, data.xml is written
    // (when it has unsaved changes) and the waiting records follow; the save's result, 0 without
    // save.
    int Made(Ticket ticket, const QVector<bool>& made, bool save);
    // Writes data.xml when needed and the waiting records after it; the save's result.
    int Save(int busyMs = kBusyMs);
    int Waiting() const;
    // Records kept nowhere a kill spares, once until they were taken (CPendingOperations::TakeUnkept).
    bool TakeUnkept(CPendingOperations::Unkept* out);
    // Records dropped while too many waited, once (CPendingOperations::TakeDropped).
    bool TakeDropped(int* waited);

private:
    COrganizationData* Store() const;
    CPendingOperations& Queue() const;

    Clock m_clock;
    COrganizationData* m_store;
};

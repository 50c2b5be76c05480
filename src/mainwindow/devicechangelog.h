#pragma once

#include "data/deviceinfo.h"
#include "data/processinfodb.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <mutex>

class COrganizationData;

// The operation records of device changes, written with the change: once data.xml holds it.
// A change's records are proposed before the change is made and written then as pending rows of
// the log database (each saying what data.xml holds once the change is written), so a kill after
// data.xml took the change loses none: the next start keeps the pending rows whose change the
// file holds and drops the others. Once a save put the change on the disk, its records go into
// the operation table in one transaction with every record still waiting, in order. A failed
// save writes none; a log database that refuses them (locked, read-only, full) keeps them
// waiting for the next write or the close. A write from a change waits at most kBusyMs for a
// busy database, so the GUI thread never stalls on it.
//
// Threads: called by the organisation service on the GUI thread and the login module's thread;
// one lock keeps the records in the order of their changes.
class CDeviceChangeLog
{
public:
    using Clock = std::function<qint64()>; // seconds since 1970
    using Ticket = quint64;
    static constexpr int kBusyMs = 200;
    struct Record
    {
        int deviceId = 0;
        QString text;
        int check = 0; // COrganizationData::ChangeCheck
        QByteArray key;
    };

    // store: the process-wide one when null.
    explicit CDeviceChangeLog(Clock clock = {}, COrganizationData* store = nullptr);
    ~CDeviceChangeLog();

    // The record of a device about to be added, changed to device, or deleted.
    Record Added(const DEVICE_INFO& device, const QString& text) const;
    static Record Modified(const DEVICE_INFO& device, const QString& text);
    static Record Deleted(const DEVICE_INFO& device);

    // Records of a change about to be made, stamped with the time of the change.
    Ticket Propose(const QVector<Record>& records);
    // The proposed change is made: made[i] false withdraws record i (that part was not made; all
    // were made when empty). A change of a device replaces the record of an earlier change of it
    // that no save carried: the store holds the last one only. With save, data.xml is written
    // (when it has unsaved changes) and the waiting records follow; the save's result, 0 without
    // save.
    int Made(Ticket ticket, const QVector<bool>& made, bool save);
    // Writes data.xml when needed and the waiting records after it; the save's result.
    int Save(int busyMs = kBusyMs);
    int Waiting() const;

private:
    struct Entry
    {
        CProcessInfoDb::OperationRow row;
        Ticket ticket = 0;
        bool made = false;
        bool saved = false; // a save after the change succeeded: data.xml holds it
    };
    int SaveLocked(int busyMs);
    void InsertPendingLocked();
    COrganizationData* Store() const;

    Clock m_clock;
    COrganizationData* m_store;
    mutable std::mutex m_mutex;
    Ticket m_lastTicket = 0;
    QVector<Entry> m_entries; // oldest first
};

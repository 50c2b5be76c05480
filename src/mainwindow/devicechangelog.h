#pragma once

#include "data/processinfodb.h"

#include <QString>
#include <QVector>

#include <functional>
#include <mutex>

class COrganizationData;

// The operation records of device changes, written with the change: once data.xml holds it.
// A change's records wait for the save that carries it to the disk, and go in one transaction
// with every record still waiting. A failed save writes none; they wait for the next save that
// succeeds, so the log never names a change the file does not hold, nor the file a change the
// log lost.
//
// Threads: called by the organisation service on the GUI thread and the login module's thread;
// one lock keeps the records in the order of their changes.
class CDeviceChangeLog
{
public:
    using Clock = std::function<qint64()>; // seconds since 1970
    struct Record
    {
        int deviceId = 0;
        QString text;
    };

    // store: the process-wide one when null.
    explicit CDeviceChangeLog(Clock clock = {}, COrganizationData* store = nullptr);

    // Records of a change the store holds now, stamped with the time of the change. With save,
    // data.xml is written (when it has unsaved changes) and the waiting records follow at once;
    // the save's result, 0 without save.
    int Add(const QVector<Record>& records, bool save);
    // Writes data.xml when needed and the waiting records after it; the save's result.
    int Save();
    int Waiting() const;

private:
    int SaveLocked();
    COrganizationData* Store() const;

    Clock m_clock;
    COrganizationData* m_store;
    mutable std::mutex m_mutex;
    QVector<CProcessInfoDb::OperationRow> m_waiting;
};

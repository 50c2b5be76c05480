#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CAlarmLossCount;
class CProcessInfoDb;

// Writes the alarm losses (alarms merged or dropped on their way to the log, CAlarmLossCount) as
// operation records of the current user into the record database, on a thread of its own: at
// once for the first losses, then at most one record per interval while they go on, and a last
// one when it stops. A record that cannot be written leaves its counts for the next try.
class CAlarmLossRecorder
{
public:
    static constexpr int kIntervalMs = 10000;

    CAlarmLossRecorder(CProcessInfoDb* db, CAlarmLossCount* losses);
    ~CAlarmLossRecorder(); // Stop

    void SetIntervalMs(int ms) { m_intervalMs = qMax(0, ms); }
    // Starts the thread and takes the counts' wake; losses counted before are recorded too.
    void Start();
    // Writes what is still counted once more and ends the thread.
    void Stop();
    // Records written so far.
    int Records() const { return m_records; }

private:
    void Run();
    // Takes the counts and writes them as one record; they are added back when it fails.
    bool WriteRecord();

    CProcessInfoDb* m_db;
    CAlarmLossCount* m_losses;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_waiting = false; // losses counted since the last record (under m_mutex)
    bool m_stop = false;
    std::thread m_thread;
    std::atomic<int> m_intervalMs{kIntervalMs};
    std::atomic<int> m_records{0};
};

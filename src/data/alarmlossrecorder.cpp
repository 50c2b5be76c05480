/*
 * Turns bursts of lost alarms into few database records. The wake callback only raises m_waiting
 * under m_mutex and signals; the worker in Run decides when WriteRecord takes the counts. Start
 * and Stop frame the worker's life and share m_stop and m_waiting with it.
 */
#include "data/alarmlossrecorder.h"

#include "core/alarmlosscount.h"
#include "core/appcontext.h"
#include "core/crashdump.h"
#include "data/processinfodb.h"

#include <QDateTime>
#include <QDebug>

#include <chrono>

CAlarmLossRecorder::CAlarmLossRecorder(CProcessInfoDb* db, CAlarmLossCount* losses) : m_db(db), m_losses(losses)
{
}

CAlarmLossRecorder::~CAlarmLossRecorder()
{
    Stop();
}

void CAlarmLossRecorder::Start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        // Losses counted before the wake is set could not signal this worker, so it would sleep on
        // them without this look.
        m_waiting = CAlarmLossCount::Total(m_losses->Peek()) > 0;
    }
    m_losses->SetWake([this] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting = true;
        }
        m_wake.notify_all();
    });
    m_thread = std::thread([this] {
        InstallCrashStack();
        Run();
    });
}

void CAlarmLossRecorder::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // The callback captures this, so it must be gone before the object is.
    m_losses->SetWake({});
}

void CAlarmLossRecorder::Run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // With losses waiting, only a stop cuts the pause short: after a record at 0 s with 10000
        // ms, a loss at 3 s is written at 10 s.
        if (m_waiting)
            m_wake.wait_until(lock, next, [this] { return m_stop; });
        else
            m_wake.wait(lock, [this] { return m_stop || m_waiting; });
        // Read before the write: a stop that arrives during it is met on the next pass, which
        // still writes losses reported meanwhile.
        const bool stopping = m_stop;
        if (m_waiting && (stopping || Clock::now() >= next)) {
            // Cleared before unlocking, so a loss reported during the write raises it again.
            m_waiting = false;
            lock.unlock();
            const bool written = WriteRecord();
            lock.lock();
            // A database that cannot be written is not tried again at once.
            next = Clock::now()
                + std::chrono::milliseconds(written ? m_intervalMs.load() : qMax(1000, m_intervalMs.load()));
        }
        if (stopping)
            break;
    }
}

bool CAlarmLossRecorder::WriteRecord()
{
    const CAlarmLossCount::Counts counts = m_losses->Take();
    const qint64 total = CAlarmLossCount::Total(counts);
    if (total == 0)
        return true;
    LOG_SLOT slot;
    slot.time = QDateTime::currentSecsSinceEpoch();
    if (m_db && m_db->InsertOperation(slot, CAlarmLossCount::Describe(counts))) {
        ++m_records;
        return true;
    }
    qWarning().noquote() << "ProcessInfo.db: the record of" << total
                         << "alarms merged or dropped could not be written; it is tried again";
    for (int i = 0; i < CAlarmLossCount::kReasonCount; ++i)
        m_losses->Add(CAlarmLossCount::Reason(i), counts[size_t(i)]);
    return false;
}

/*
 * Feeds a single thread from a locked queue. Post appends a job and wakes Run, which takes jobs
 * from the front and releases the mutex while each one runs. StopWithin and the destructor set
 * m_stop and clear the queue, after which Run calls atExit and sets m_ended.
 */
#include "core/jobthread.h"

#include "core/workerpriority.h"

#include <QtGlobal>

#include <chrono>

CJobThread::CJobThread(std::function<void()> atExit) : m_atExit(std::move(atExit))
{
}

CJobThread::~CJobThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CJobThread::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_jobs.push_back(std::move(job));
        // Joinable is false before the first job and again after a join, but m_stop has already
        // turned away posts in the second case.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

bool CJobThread::StopWithin(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    m_jobs.clear();
    m_wake.notify_all();
    // Only Run sets m_ended, so without this test a thread that never started would use up the
    // whole wait.
    if (!m_thread.joinable())
        return true;
    if (!m_endedWake.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)), [this] { return m_ended; }))
        return false;
    lock.unlock();
    m_thread.join();
    return true;
}

bool CJobThread::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Run pops a job before running it, so an empty queue alone would miss the last one.
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_jobs.empty() && !m_busy; });
}

bool CJobThread::IsCurrent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the first Post m_thread has the id of no thread, which matches no caller.
    return m_thread.get_id() == std::this_thread::get_id();
}

bool CJobThread::Stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

void CJobThread::Run()
{
    // The window's thread goes first on a busy machine.
    CWorkerPriority::LowerCallingThread();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            break;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    lock.unlock();
    if (m_atExit)
        m_atExit();
    lock.lock();
    m_ended = true;
    m_endedWake.notify_all();
}

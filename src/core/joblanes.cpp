/*
 * Schedules by key rather than by job. Post files each job under its key in m_waiting, and a key
 * sits in m_ready only while it has a job waiting and none running. Run takes the front key, keeps
 * it in m_running for one job, then queues it again if more wait. One mutex guards all this state
 * and is released around jobs and atExit. Stopping empties both queues and wakes the workers,
 * which then leave their loop.
 */
#include "core/joblanes.h"

#include "core/workerpriority.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>

CJobLanes::CJobLanes(std::function<void()> atExit, int maxThreads)
    : m_atExit(std::move(atExit)), m_maxThreads(qMax(1, maxThreads))
{
}

CJobLanes::~CJobLanes()
{
    // Dropped outside the lock: what a job holds may end by posting.
    std::map<QString, std::deque<std::function<void()>>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        dropped.swap(m_waiting);
        m_ready.clear();
    }
    m_wake.notify_all();
    dropped.clear();
    // The list is read without the lock because Post adds no worker once m_stop is set. joinable()
    // passes over threads that StopWithin already joined.
    for (Worker& worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

void CJobLanes::Post(const QString& key, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || !job)
            return;
        std::deque<std::function<void()>>& lane = m_waiting[key];
        lane.push_back(std::move(job));
        // A key must not be in m_ready twice, or two threads could run its lane at once. Posting
        // A, A, B to idle lanes queues A, B; the second A is queued by Run when the first ends.
        if (lane.size() == 1 && m_running.find(key) == m_running.end())
            m_ready.push_back(key);
        // A worker woken but not yet running still counts as idle, and its key still counts as
        // ready, so the two balance. One idle worker and two ready keys give 2 > 1 and start a
        // thread.
        if (int(m_ready.size()) > m_idleWorkers && int(m_workers.size()) < m_maxThreads) {
            m_workers.emplace_back();
            // A std::list never moves its elements as it grows, so Run can keep this pointer.
            Worker* worker = &m_workers.back();
            worker->thread = std::thread([this, worker] { Run(worker); });
        }
    }
    m_wake.notify_all();
}

bool CJobLanes::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Called from inside a job this can only time out, since that job's own key stays in
    // m_running.
    return m_idle.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)),
                           [this] { return m_waiting.empty() && m_running.empty(); });
}

bool CJobLanes::IsCurrent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [self](const Worker& worker) { return worker.thread.get_id() == self; });
}

bool CJobLanes::Stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

QStringList CJobLanes::Holding(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running.count(key) > 0)
        return {key};
    QStringList keys;
    if (m_waiting.count(key) > 0 && m_idleWorkers == 0 && int(m_workers.size()) >= m_maxThreads)
        for (const auto& running : m_running)
            keys << running.first;
    return keys;
}

int CJobLanes::ThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_workers.size());
}

bool CJobLanes::StopWithin(int ms, QStringList* held)
{
    std::map<QString, std::deque<std::function<void()>>> dropped;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    dropped.swap(m_waiting);
    m_ready.clear();
    m_wake.notify_all();
    // Destroying a job may call Post, which locks m_mutex; with m_stop set that post is refused.
    lock.unlock();
    dropped.clear();
    lock.lock();
    const bool ended = m_endedWake.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)), [this] {
        return std::all_of(m_workers.begin(), m_workers.end(), [](const Worker& worker) { return worker.ended; });
    });
    // The list can come out empty on failure: a worker still in atExit has already left m_running.
    if (!ended && held) {
        held->clear();
        for (const auto& running : m_running)
            *held << running.first;
    }
    lock.unlock();
    JoinEnded();
    return ended;
}

void CJobLanes::JoinEnded()
{
    // Only those that ended: a thread held by its folder is left to it.
    std::list<Worker*> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Worker& worker : m_workers)
            if (worker.ended && worker.thread.joinable())
                ended.push_back(&worker);
    }
    for (Worker* worker : ended)
        worker->thread.join();
}

void CJobLanes::Run(Worker* worker)
{
    // The window's thread goes first on a busy machine.
    CWorkerPriority::LowerCallingThread();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_wake.wait(lock, [this] { return m_stop || !m_ready.empty(); });
        --m_idleWorkers;
        if (m_stop)
            break;
        const QString key = m_ready.front();
        m_ready.pop_front();
        auto lane = m_waiting.find(key);
        std::function<void()> job = std::move(lane->second.front());
        lane->second.pop_front();
        if (lane->second.empty())
            m_waiting.erase(lane);
        // Marked before the unlock, so a Post of the same key during the job does not make the
        // lane ready.
        ++m_running[key];
        lock.unlock();
        job();
        // What the job captured is destroyed unlocked and while the key still counts as running,
        // so WaitIdle succeeds only after it is gone.
        job = nullptr;
        lock.lock();
        m_running.erase(key);
        // The lane's next job goes behind the lanes that waited meanwhile.
        if (!m_stop && m_waiting.count(key) > 0) {
            m_ready.push_back(key);
            m_wake.notify_all();
        }
        if (m_waiting.empty() && m_running.empty())
            m_idle.notify_all();
    }
    lock.unlock();
    if (m_atExit)
        m_atExit();
    lock.lock();
    worker->ended = true;
    m_endedWake.notify_all();
}

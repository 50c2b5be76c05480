#include "keptthreads.h"

#include <algorithm>

struct CKeptThreads::SWork
{
    std::function<void()> run;
    std::mutex mutex;
    std::condition_variable finished;
    std::thread::id runner; // set while the work and its state are on a thread
    bool done = false;
};

CKeptThreads::CJob& CKeptThreads::CJob::operator=(CJob&& other) noexcept
{
    m_work = std::move(other.m_work);
    return *this;
}

bool CKeptThreads::CJob::IsCurrent() const
{
    if (!m_work)
        return false;
    std::lock_guard<std::mutex> lock(m_work->mutex);
    return m_work->runner == std::this_thread::get_id();
}

void CKeptThreads::CJob::Join()
{
    if (!m_work)
        return;
    {
        std::unique_lock<std::mutex> lock(m_work->mutex);
        m_work->finished.wait(lock, [this] { return m_work->done; });
    }
    m_work.reset();
}

CKeptThreads::CKeptThreads() : CKeptThreads(SLimits())
{
}

CKeptThreads::CKeptThreads(const SLimits& limits) : m_limits(limits)
{
}

CKeptThreads::~CKeptThreads()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ending = true;
    for (SWorker* w : m_idle)
        w->wake.notify_one();
    m_gone.wait(lock, [this] { return m_alive == 0; });
}

CKeptThreads::CJob CKeptThreads::Start(std::function<void()> work)
{
    auto w = std::make_shared<SWork>();
    w->run = std::move(work);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_idle.empty()) {
        SWorker* worker = m_idle.back();
        m_idle.pop_back();
        worker->work = w;
        worker->wake.notify_one();
    } else {
        std::thread(&CKeptThreads::Loop, this, w).detach(); // throws before anything is counted
        ++m_alive;
        ++m_started;
    }
    return CJob(std::move(w));
}

size_t CKeptThreads::Started() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

size_t CKeptThreads::Alive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alive;
}

size_t CKeptThreads::Idle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle.size();
}

void CKeptThreads::Loop(std::shared_ptr<SWork> work)
{
    SWorker self;
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    for (;;) {
        {
            std::lock_guard<std::mutex> workLock(work->mutex);
            work->runner = std::this_thread::get_id();
        }
        work->run();
        work->run = nullptr; // what the work held goes on its own thread, as with a thread that ends
        lock.lock();
        // Idle before the work counts as done: whoever joined it and opens the next port at once
        // finds this thread waiting.
        const bool keep = !m_ending && m_idle.size() < m_limits.idle;
        if (keep)
            m_idle.push_back(&self);
        {
            std::lock_guard<std::mutex> workLock(work->mutex);
            work->runner = std::thread::id();
            work->done = true;
            work->finished.notify_all();
        }
        work.reset();
        if (!keep)
            break;
        // Nothing for a long while, or the pool ends: this thread ends.
        if (!self.wake.wait_for(lock, m_limits.age, [&] { return self.work || m_ending; }) || !self.work) {
            m_idle.erase(std::find(m_idle.begin(), m_idle.end(), &self));
            break;
        }
        work = std::move(self.work);
        lock.unlock();
    }
    --m_alive;
    m_gone.notify_all();
}

/*
 * Runs posted callbacks one at a time on a thread that the first Post starts; Run takes them from
 * the front, and the destructor lets it empty the queue before joining.
 */
#include "answerqueue.h"

CAnswerQueue& CAnswerQueue::Get()
{
    static CAnswerQueue queue;
    return queue;
}

CAnswerQueue::~CAnswerQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CAnswerQueue::Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(fn));
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_cond.notify_one();
}

void CAnswerQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // stopping; answers still queued were delivered first
        std::function<void()> fn = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The lock is released while the callback runs, so the callback can call Post itself
        // without deadlocking on m_mutex.
        lock.unlock();
        fn();
        lock.lock();
    }
}

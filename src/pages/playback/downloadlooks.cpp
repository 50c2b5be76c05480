/*
 * Queues looks for one worker thread and passes their answers to the receiver as queued calls. The
 * queue and the flags sit in one Shared block under its mutex. Its single condition variable
 * serves both sides: a new look or stop wakes the worker, and a finished look wakes the closing
 * destructor.
 */
#include "pages/playback/downloadlooks.h"

#include <chrono>

CDownloadLooks::~CDownloadLooks()
{
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->stop = true;
    // Looks not yet begun are dropped without an answer, so the wait below covers at most the one
    // under way.
    m_shared->looks.clear();
    m_shared->wake.notify_all();
    if (m_shared->wake.wait_for(lock, std::chrono::milliseconds(m_closeWaitMs), [this] { return !m_shared->busy; })) {
        lock.unlock();
        m_thread.join();
        return;
    }
    m_shared->left = true;
    lock.unlock();
    qWarning("download list: a look at its folder did not answer within %d ms (the download folder does not "
             "answer); left to end by itself",
             m_closeWaitMs);
    // The worker holds its own shared_ptr to Shared, so mutex and flags outlive this object.
    m_thread.detach();
}

void CDownloadLooks::Post(Look look)
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->looks.push_back(std::move(look));
        if (!m_thread.joinable())
            m_thread = std::thread(&CDownloadLooks::Run, m_shared, m_receiver);
    }
    m_shared->wake.notify_all();
}

bool CDownloadLooks::Idle() const
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->looks.empty() && !m_shared->busy;
}

void CDownloadLooks::Run(std::shared_ptr<Shared> shared, QObject* receiver)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stop || !shared->looks.empty(); });
        if (shared->stop)
            break;
        Look look = std::move(shared->looks.front());
        shared->looks.pop_front();
        shared->busy = true;
        lock.unlock();
        // Runs unlocked: a slow look would otherwise block Post, Idle and the destructor's timed
        // wait.
        std::function<void()> answer = look();
        lock.lock();
        // Handed over under the lock, so the owner cannot go between the test and the post; a
        // call posted to it goes with it.
        if (!shared->left && answer)
            QMetaObject::invokeMethod(receiver, std::move(answer), Qt::QueuedConnection);
        shared->busy = false;
        shared->wake.notify_all();
    }
}

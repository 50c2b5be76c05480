/*
 * Runs a callback on a thread of its own; the pause between calls is a wait on a condition
 * variable, so a stop request cuts it short.
 */
#include "logic/ticker.h"

#include <chrono>

void CTicker::Start(int intervalMs, std::function<void()> tick)
{
    if (m_running.load())
        return;
    // A finished loop leaves its thread joinable, and assigning over that would terminate the
    // program.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_running = true;
    m_thread = std::thread([this, intervalMs, tick = std::move(tick)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_cond.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; }))
                break;
            // Unlocked so that the tick can call RequestStop, which takes this mutex.
            lock.unlock();
            tick();
            lock.lock();
        }
        m_running = false;
    });
}

void CTicker::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
}

void CTicker::Stop()
{
    RequestStop();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

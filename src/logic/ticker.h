#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that calls a function at a fixed interval until it is stopped. Stop wakes it at once
// and joins it; the destructor stops it. The function runs on the ticker's thread.
class CTicker
{
public:
    CTicker() = default;
    ~CTicker() { Stop(); }
    CTicker(const CTicker&) = delete;
    CTicker& operator=(const CTicker&) = delete;

    // Starts when not running; the first call comes one interval after the start.
    void Start(int intervalMs, std::function<void()> tick);
    // Asks the loop to end without waiting (safe from the tick itself).
    void RequestStop();
    void Stop();
    bool IsRunning() const { return m_running.load(); }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = false;
    std::atomic<bool> m_running{false};
};

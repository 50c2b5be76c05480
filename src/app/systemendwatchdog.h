#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// The last word on a system end: once armed, a thread of its own (not the window thread, which
// may be the one held) waits for the orderly close; if the object is not gone within the bound it
// says so in the log and ends the process with kStatus. A shutdown waits only so long before it
// kills the program anyway, and then nothing would be said.
class CSystemEndWatchdog
{
public:
    static constexpr int kStatus = 124;
    static constexpr int kDefaultSeconds = 10;

    CSystemEndWatchdog() = default;
    // Disarms it and waits for its thread.
    ~CSystemEndWatchdog();
    CSystemEndWatchdog(const CSystemEndWatchdog&) = delete;
    CSystemEndWatchdog& operator=(const CSystemEndWatchdog&) = delete;

    // Starts the wait (once; a second call changes nothing). cause names the signal in the log.
    void Arm(int milliseconds, const std::string& cause);
    // LUMORA_SYSTEM_END_SECONDS (a whole number above 0), else kDefaultSeconds, in milliseconds.
    static int BoundFromEnvironment();

private:
    void Wait(int milliseconds, const std::string& cause);

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

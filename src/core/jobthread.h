#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread that runs the jobs posted to it, in order, so work that may wait on the disk or a
// database never runs on the window's thread. The thread starts with the first job. The
// destructor drops the jobs still waiting, lets the running one end and joins; atExit then runs
// on the thread as its last step (a per-thread database connection goes, say).
class CJobThread
{
public:
    explicit CJobThread(std::function<void()> atExit = {});
    ~CJobThread();
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    void Post(std::function<void()> job);
    // The jobs posted so far have all run (true), or ms passed (false).
    bool WaitIdle(int ms);
    // Whether the calling thread is this one.
    bool IsCurrent() const;
    // The end began: a long job may stop early.
    bool Stopping() const;
    // The end within ms: drops the jobs still waiting and waits for the running one and atExit;
    // true when the thread ended (joined). False leaves it running: the owner must then keep this
    // object (and whatever the job reaches) alive, as the thread still uses it.
    bool StopWithin(int ms);

private:
    void Run();

    std::function<void()> m_atExit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    bool m_ended = false; // Run returned (atExit ran)
    std::condition_variable m_endedWake;
    std::thread m_thread;
};

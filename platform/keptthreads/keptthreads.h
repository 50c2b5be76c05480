#pragma once
// Threads kept for the next piece of work. A port's decoding or a stream's reading runs on a thread
// of its own while the port or stream is open; when it ends, the thread waits here for the next one
// instead of ending. The allocator binds each thread to an arena, and what a thread frees stays in
// its arena for its own next allocations: a kept thread finds that memory again, where a new thread
// would start on whichever arena is free and leave the memory of the last one's behind (a device's
// drop and return used to keep megabytes each time). The thread that went idle last takes the next
// work, so a port closed and another opened (a channel switched in a window) stay on one thread.
// Idle threads are few and end after a while.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CKeptThreads
{
    struct SWork;

public:
    using Clock = std::chrono::steady_clock;

    struct SLimits
    {
        size_t idle = 64;                              // idle threads kept at most
        Clock::duration age = std::chrono::minutes(2); // an idle thread ends after that long
    };

    // One piece of work on a kept thread, used like a std::thread: joined or detached. Dropping a
    // job that was neither detaches it.
    class CJob
    {
    public:
        CJob() = default;
        CJob(CJob&&) noexcept = default;
        CJob& operator=(CJob&& other) noexcept;
        ~CJob() = default;
        CJob(const CJob&) = delete;
        CJob& operator=(const CJob&) = delete;

        bool Joinable() const { return m_work != nullptr; }
        // True on the thread that runs the work (while it runs, and while its state goes).
        bool IsCurrent() const;
        // Waits until the work has returned and what it held is gone.
        void Join();
        void Detach() { m_work.reset(); }

    private:
        friend class CKeptThreads;
        explicit CJob(std::shared_ptr<SWork> work) : m_work(std::move(work)) {}
        std::shared_ptr<SWork> m_work;
    };

    CKeptThreads();
    explicit CKeptThreads(const SLimits& limits);
    // Waits for the work that runs to end and ends every thread.
    ~CKeptThreads();
    CKeptThreads(const CKeptThreads&) = delete;
    CKeptThreads& operator=(const CKeptThreads&) = delete;

    // Runs work on the thread that went idle last, or on a new one when none is idle. Throws
    // std::system_error when no thread can be started, as std::thread does. A joined job's thread
    // is idle again by the time Join returns.
    CJob Start(std::function<void()> work);

    // Threads started over the pool's life, threads alive, threads idle now.
    size_t Started() const;
    size_t Alive() const;
    size_t Idle() const;

private:
    struct SWorker
    {
        std::condition_variable wake; // work handed over, or the pool ends
        std::shared_ptr<SWork> work;
    };
    void Loop(std::shared_ptr<SWork> work);

    const SLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_gone; // a thread ended
    std::vector<SWorker*> m_idle;   // the one that went idle last at the back
    size_t m_alive = 0;
    size_t m_started = 0;
    bool m_ending = false;
};

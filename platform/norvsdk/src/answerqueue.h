#pragma once
// One thread that runs callbacks handed to it in order, so an answer never arrives on the
// caller's own thread. Joined when the library unloads.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CAnswerQueue
{
public:
    static CAnswerQueue& Get();
    ~CAnswerQueue();
    void Post(std::function<void()> fn);

private:
    CAnswerQueue() = default;
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
    bool m_stop = false;
};

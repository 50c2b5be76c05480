#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>

// Jobs that touch a folder (a record, picture or backup folder, perhaps on a share that stops
// answering) run in lanes, one lane a key: the jobs of one key run in the order posted, one at a
// time; those of different keys on different threads, so a job held by one folder holds only
// the jobs of that folder. Threads start as lanes need them, at most maxThreads; past that a
// lane's jobs wait for a thread that is free. Each thread runs atExit as its last step (its own
// database connection goes, say).
class CJobLanes
{
public:
    static constexpr int kMaxThreads = 8;

    explicit CJobLanes(std::function<void()> atExit = {}, int maxThreads = kMaxThreads);
    // Drops the jobs still waiting, lets the running ones end and joins.
    ~CJobLanes();
    CJobLanes(const CJobLanes&) = delete;
    CJobLanes& operator=(const CJobLanes&) = delete;

    void Post(const QString& key, std::function<void()> job);
    // The jobs posted so far have all run (true), or ms passed (false).
    bool WaitIdle(int ms);
    // Whether the calling thread is one of the lanes'.
    bool IsCurrent() const;
    bool Stopping() const;
    // What the next job of key waits for: key itself while a job of it runs; the keys running
    // now while every thread is taken by other lanes; nothing when it runs at once (or none waits).
    QStringList Holding(const QString& key) const;
    int ThreadCount() const;
    // The end within ms: drops the jobs still waiting and waits for the running ones; true when
    // every thread ended (joined). False leaves those held running, their keys in held: the owner
    // must then keep this object (and whatever their jobs reach) alive.
    bool StopWithin(int ms, QStringList* held = nullptr);

private:
    struct Worker
    {
        std::thread thread;
        bool ended = false;
    };
    void Run(Worker* worker);
    void JoinEnded();

    std::function<void()> m_atExit;
    const int m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::condition_variable m_endedWake;
    std::map<QString, std::deque<std::function<void()>>> m_waiting; // by key, in order posted
    std::deque<QString> m_ready;                                    // keys with a job to run and none running
    std::map<QString, int> m_running;                               // keys whose job runs now
    std::list<Worker> m_workers;
    int m_idleWorkers = 0;
    bool m_stop = false;
};

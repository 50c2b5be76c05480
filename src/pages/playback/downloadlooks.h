#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs the download list's looks at its folder (what is there, how far a part file reaches,
// whether a download can be written there) on a thread of its own, one after the other, and
// hands each answer to the list on its own thread. A folder that does not answer holds this
// thread only; the list's close waits for it no longer than its bound, and an answer that comes
// after the close goes nowhere.
class CDownloadLooks
{
public:
    // A look: runs on the looks' thread and returns what to do with its answer on the
    // receiver's thread.
    using Look = std::function<std::function<void()>()>;

    explicit CDownloadLooks(QObject* receiver) : m_receiver(receiver) {}
    // Waits up to waitMs for the look under way; one still held then is left to end by itself.
    ~CDownloadLooks();
    CDownloadLooks(const CDownloadLooks&) = delete;
    CDownloadLooks& operator=(const CDownloadLooks&) = delete;

    void Post(Look look);
    // True when every look posted was taken and answered (the answer handed over).
    bool Idle() const;
    // Set before the close: how long it waits for a look under way.
    void SetCloseWait(int ms) { m_closeWaitMs = ms; }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Look> looks;
        bool busy = false;
        bool stop = false;
        bool left = false; // the owner is gone: answers go nowhere
    };
    static void Run(std::shared_ptr<Shared> shared, QObject* receiver);

    // Outlives every answer handed to it: the owner's close leaves the looks first.
    QObject* m_receiver;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;
    int m_closeWaitMs = 2000;
};

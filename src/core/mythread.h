#pragma once

#include "core/threadendmark.h"

#include <QThread>

// Worker thread that runs a plain function with one argument. The owner ends the
// function by its own flag; the destructor then joins the thread so a running
// QThread is never destroyed.
class CMyThread : public QThread
{
    Q_OBJECT
public:
    typedef void (*ThreadFunc)(void* arg);

    explicit CMyThread(QObject* parent = nullptr);
    ~CMyThread() override;

    void SetThreadFunc(ThreadFunc func, void* arg);
    void SetThreadFuncs(ThreadFunc func, void* arg, ThreadFunc stopFunc);

    // Calls the stop function when set and asks the event loop to quit; does not wait.
    void Stop();

    static void SleepMs(unsigned long ms);

    // QThread::wait that also hands the thread's writes to the joining thread in a way
    // ThreadSanitizer can see (Qt's own join is invisible to it).
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long ms);

protected:
    void run() override;

private:
    ThreadFunc m_func = nullptr;
    void* m_arg = nullptr;
    ThreadFunc m_stopFunc = nullptr;
    CThreadEndMark m_end;
};

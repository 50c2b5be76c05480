/*
 * Runs one plain function on a QThread: run() calls it with its argument and arms the end mark,
 * which a successful wait() then takes up. Functions are set before start().
 */
#include "core/mythread.h"

#include "core/crashdump.h"

#include <climits>

CMyThread::CMyThread(QObject* parent) : QThread(parent)
{
}

CMyThread::~CMyThread()
{
    // Cleared first: destruction only joins and never calls the stop function.
    m_stopFunc = nullptr;
    if (isRunning()) {
        quit();
        // The owner has cleared its loop flag before destroying us; join so the
        // thread object never outlives a running function.
        wait();
    }
    m_func = nullptr;
}

void CMyThread::SetThreadFunc(ThreadFunc func, void* arg)
{
    m_func = func;
    m_arg = arg;
}

void CMyThread::SetThreadFuncs(ThreadFunc func, void* arg, ThreadFunc stopFunc)
{
    m_func = func;
    m_arg = arg;
    m_stopFunc = stopFunc;
}

void CMyThread::Stop()
{
    if (m_stopFunc)
        m_stopFunc(m_arg);
    quit();
}

void CMyThread::SleepMs(unsigned long ms)
{
    QThread::msleep(ms);
}

bool CMyThread::wait(QDeadlineTimer deadline)
{
    const bool joined = QThread::wait(deadline);
    if (joined)
        m_end.Joined();
    return joined;
}

bool CMyThread::wait(unsigned long ms)
{
    // ULONG_MAX means no time limit; 0 only tests whether the thread has ended.
    return wait(ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms)));
}

void CMyThread::run()
{
    InstallCrashStack();
    if (m_func)
        m_func(m_arg);
    // Armed last, so everything m_func wrote comes before the mark.
    m_end.Arm();
}

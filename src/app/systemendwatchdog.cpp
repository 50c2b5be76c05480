/*
 * Ends the process when an orderly close outlasts its bound. Arm starts Wait on a separate thread,
 * which sleeps on m_done; the destructor sets m_finished under m_mutex, wakes that thread and
 * joins it. Whichever comes first, flag or timeout, decides the outcome.
 */
#include "app/systemendwatchdog.h"

#include "core/logmanager.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

CSystemEndWatchdog::~CSystemEndWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CSystemEndWatchdog::Arm(int milliseconds, const std::string& cause)
{
    // The thread stays joinable until the destructor joins it, so the first bound and cause hold.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, milliseconds, cause] { Wait(milliseconds, cause); });
}

int CSystemEndWatchdog::BoundFromEnvironment()
{
    const QByteArray text = qgetenv("LUMORA_SYSTEM_END_SECONDS");
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!text.isEmpty() && (!ok || seconds <= 0 || seconds > 3600))
        std::fprintf(stderr, "LUMORA_SYSTEM_END_SECONDS=%s is not a number of seconds (1-3600); %d is used\n",
                     text.constData(), kDefaultSeconds);
    // "30" gives 30000; "0", "3601" or "abc" give 10000, as does an unset variable, without the
    // message.
    return (ok && seconds > 0 && seconds <= 3600 ? seconds : kDefaultSeconds) * 1000;
}

void CSystemEndWatchdog::Wait(int milliseconds, const std::string& cause)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also catches a finish set before this wait began.
    if (m_done.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; }))
        return;
    const QString text = QStringLiteral(
                             "the close after %1 did not finish within %2 ms; the program ends with status %3")
                             .arg(QString::fromStdString(cause))
                             .arg(milliseconds)
                             .arg(kStatus);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    // The held window thread may hold the log's lock: the line goes in from a thread of its own
    // if it can within a moment, and the end does not wait for it.
    std::thread([text] { CLogManager::GetInstance()->Log(6, __FILE__, __LINE__, text); }).detach();
    lock.unlock();
    // Time for the log line; m_finished is not read again, so the exit follows regardless.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::_exit(kStatus);
}

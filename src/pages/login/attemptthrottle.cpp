/*
 * Counts failed attempts in a row and turns the count into the earliest clock time for the next
 * one; callers ask MsUntilAllowed first and then record the outcome.
 */
#include "pages/login/attemptthrottle.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

CAttemptThrottle::CAttemptThrottle(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer]() { return timer->elapsed(); };
    }
}

qint64 CAttemptThrottle::CurrentDelayMs() const
{
    if (m_failures <= kFreeFailures)
        return 0;
    // The fourth failure gives 1000 ms, the fifth 2000, the eighth 16000, and the ninth 32000, cut
    // to 30000. The cap of 16 keeps the shift in range however many failures follow.
    const int doublings = std::min(m_failures - kFreeFailures - 1, 16);
    return std::min(kFirstDelayMs << doublings, kMaxDelayMs);
}

void CAttemptThrottle::RecordFailure()
{
    // Counted first, so the wait below already includes this failure.
    ++m_failures;
    m_allowedAt = m_clock() + CurrentDelayMs();
}

void CAttemptThrottle::RecordSuccess()
{
    m_failures = 0;
    m_allowedAt = 0;
}

qint64 CAttemptThrottle::MsUntilAllowed() const
{
    return std::max<qint64>(0, m_allowedAt - m_clock());
}

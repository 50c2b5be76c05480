#pragma once

#include <QtGlobal>

#include <functional>

// A growing wait after repeated failed attempts (logins, security answers): the first three
// failures cost nothing, then 1 s, doubling up to 30 s. A success starts afresh.
class CAttemptThrottle
{
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 30000;

    explicit CAttemptThrottle(Clock clock = Clock());

    void RecordFailure();
    void RecordSuccess();
    int Failures() const { return m_failures; }
    // Milliseconds until the next attempt may run; 0 when it may run now.
    qint64 MsUntilAllowed() const;
    // The wait the latest failure imposed (0 within the free failures).
    qint64 CurrentDelayMs() const;

private:
    Clock m_clock;
    int m_failures = 0;
    qint64 m_allowedAt = 0;
};

#pragma once

#include <QtGlobal>

// The one rule for trying a lost stream again, whether it played (a time playback) or wrote a
// file (a download): at most kMaxTries tries, the wait before try n growing by 5 s a try up to
// 30 s, and a try that brings nothing within kAnswerMs counts as failed. One object holds one
// stream's tries; every call takes the time from the caller's clock (milliseconds), so tests
// drive it without waiting.
class CStreamRetry
{
public:
    static constexpr int kMaxTries = 5;
    static constexpr qint64 kAnswerMs = 20000;
    // The wait before try n (1, 2, ...).
    static int DelayMs(int tries) { return qMin(5000 * tries, 30000); }

    // The stream was lost, or a try was refused or brought nothing: the next try is due after
    // its wait. False when the tries are spent; the stream is given up.
    bool Failed(qint64 nowMs);
    // Whether the next try may go out now.
    bool Due(qint64 nowMs) const { return !m_gaveUp && m_sentMs < 0 && nowMs >= m_nextMs; }
    // A try went out.
    void Sent(qint64 nowMs) { m_sentMs = nowMs; }
    // A try out for kAnswerMs without bringing the stream back.
    bool Overdue(qint64 nowMs) const { return m_sentMs >= 0 && nowMs - m_sentMs >= kAnswerMs; }
    bool Sending() const { return m_sentMs >= 0; }
    bool GaveUp() const { return m_gaveUp; }
    // Tries made or waited for so far (1 after the first loss).
    int Tries() const { return m_tries; }
    qint64 NextMs() const { return m_nextMs; }

private:
    int m_tries = 0;
    qint64 m_nextMs = 0;
    qint64 m_sentMs = -1;
    bool m_gaveUp = false;
};

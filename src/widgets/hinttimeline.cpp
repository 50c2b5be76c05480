/*
 * Turns two stored start times into slide progress, opacity and expiry by subtraction, so the
 * caller's clock alone drives it.
 */
#include "widgets/hinttimeline.h"

#include <algorithm>

void CHintTimeline::Start(qint64 now)
{
    m_bStarted = true;
    m_bPaused = false;
    m_slideStart = now;
    m_countdownStart = now;
}

void CHintTimeline::Pause()
{
    m_bPaused = true;
}

// Only the countdown restarts; the slide keeps its own start.
void CHintTimeline::Resume(qint64 now)
{
    m_bPaused = false;
    m_countdownStart = now;
}

double CHintTimeline::SlideProgress(qint64 now) const
{
    if (!m_bStarted)
        return 0.0;
    return std::clamp(double(now - m_slideStart) / double(kSlideMs), 0.0, 1.0);
}

double CHintTimeline::Opacity(qint64 now) const
{
    if (!m_bStarted || m_bPaused)
        return 1.0;
    const qint64 elapsed = now - m_countdownStart;
    if (elapsed <= kStayMs)
        return 1.0;
    // With 5250 ms elapsed this gives 1 - 250 / 1000 = 0.75.
    return std::clamp(1.0 - double(elapsed - kStayMs) / double(kCloseMs - kStayMs), 0.0, 1.0);
}

bool CHintTimeline::Expired(qint64 now) const
{
    return m_bStarted && !m_bPaused && now - m_countdownStart >= kCloseMs;
}

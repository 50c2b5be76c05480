#pragma once

#include <QtGlobal>

// The life of a corner notice, in milliseconds of an outside clock: it slides in during the
// first second after Start, stays until second 5, fades out until second 6 and then expires.
// While the pointer rests on it (Pause) it neither fades nor expires; Resume starts the
// countdown again from zero. Pure arithmetic so the timeline is tested without waiting.
class CHintTimeline
{
public:
    static constexpr qint64 kSlideMs = 1000;
    static constexpr qint64 kStayMs = 5000;
    static constexpr qint64 kCloseMs = 6000;

    void Start(qint64 now);
    void Pause();
    void Resume(qint64 now);

    bool Started() const { return m_bStarted; }
    bool Paused() const { return m_bPaused; }
    // 0 at the start of the slide, 1 when it has arrived.
    double SlideProgress(qint64 now) const;
    double Opacity(qint64 now) const;
    bool Expired(qint64 now) const;

private:
    bool m_bStarted = false;
    bool m_bPaused = false;
    qint64 m_slideStart = 0;
    qint64 m_countdownStart = 0;
};

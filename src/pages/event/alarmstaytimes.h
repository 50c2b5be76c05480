#pragma once

#include <QtGlobal>

#include <array>

// How long each window of the alarm pop-up stays open, on a monotonic clock in milliseconds.
// A window counts its stay from the moment its stream was confirmed; a window whose open is
// never confirmed (refused, device never logged in) is given up after kOpenLimitMs.
class CAlarmStayTimes
{
public:
    static constexpr int kWindows = 75;
    static constexpr qint64 kOpenLimitMs = 60000;

    enum Verdict {
        Keep,
        Close,
        Forget
    };

    // An open went out for the window.
    void Opened(int window, qint64 now, int staySecs);
    // The window already shows the alarm's channel: a fresh stay from now.
    void Rearm(int window, qint64 now, int staySecs);
    // The window's stream was confirmed (the first confirmation counts).
    void Confirm(int window, qint64 now);
    void Clear(int window);

    // One timer step for the window: playing = its record shows a stream, confirmed = the
    // stream's open was answered. A confirmed window closes once more than its stay (whole
    // seconds) has passed; an unconfirmed one after kOpenLimitMs; a tracked window that went
    // idle on its own is forgotten.
    Verdict Check(int window, qint64 now, bool playing, bool confirmed);

    bool Tracked(int window) const { return Valid(window) && m_entries[window].active; }
    bool Confirmed(int window) const { return Tracked(window) && m_entries[window].confirmedAt >= 0; }
    // The stay last set for the window (also after it was cleared), 0 for none.
    int StaySecs(int window) const { return Valid(window) ? m_entries[window].stay : 0; }

private:
    static bool Valid(int window) { return window >= 0 && window < kWindows; }

    struct Entry
    {
        bool active = false;
        qint64 since = 0;        // when the open went out
        qint64 confirmedAt = -1; // when the stream was confirmed, -1 not yet
        int stay = 0;
    };
    std::array<Entry, kWindows> m_entries{};
};

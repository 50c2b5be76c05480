/*
 * Decides when each alarm window has to close, from times the caller passes in; it reads no clock
 * and closes nothing itself. Opened starts an entry as unconfirmed, Confirm starts its stay, and a
 * periodic Check turns the entry into a verdict. A window number out of range is ignored
 * throughout.
 */
#include "pages/event/alarmstaytimes.h"

void CAlarmStayTimes::Opened(int window, qint64 now, int staySecs)
{
    if (!Valid(window))
        return;
    Entry& e = m_entries[window];
    e.active = true;
    e.since = now;
    e.confirmedAt = -1;
    e.stay = qMax(0, staySecs);
}

void CAlarmStayTimes::Rearm(int window, qint64 now, int staySecs)
{
    if (!Valid(window))
        return;
    Entry& e = m_entries[window];
    if (!e.active) {
        // A window opened before this pop-up tracked it (after a long login): it plays.
        e.active = true;
        e.confirmedAt = now;
    } else if (e.confirmedAt >= 0) {
        e.confirmedAt = now;
    } else {
        e.since = now;
    }
    e.stay = qMax(0, staySecs);
}

void CAlarmStayTimes::Confirm(int window, qint64 now)
{
    if (Tracked(window) && m_entries[window].confirmedAt < 0)
        m_entries[window].confirmedAt = now;
}

void CAlarmStayTimes::Clear(int window)
{
    if (!Valid(window))
        return;
    m_entries[window].active = false;
    m_entries[window].confirmedAt = -1;
}

CAlarmStayTimes::Verdict CAlarmStayTimes::Check(int window, qint64 now, bool playing, bool confirmed)
{
    if (!Tracked(window))
        return Keep;
    Entry& e = m_entries[window];
    if (confirmed && playing)
        Confirm(window, now);
    if (e.confirmedAt >= 0) {
        if (!playing) {
            Clear(window);
            return Forget;
        }
        // Whole seconds, rounded down: with a stay of 10, 10999 ms gives 10 and keeps the window,
        // 11000 ms gives 11 and closes it.
        return (now - e.confirmedAt) / 1000 > e.stay ? Close : Keep;
    }
    return now - e.since > kOpenLimitMs ? Close : Keep;
}

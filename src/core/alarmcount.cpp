/*
 * Row changes shift the counters so that total stays handled plus unhandled, and the signal
 * follows the last store, so a directly connected slot reads matching numbers.
 */
#include "core/alarmcount.h"

CAlarmCount& CAlarmCount::Instance()
{
    static CAlarmCount counts;
    return counts;
}

void CAlarmCount::Added(int rows)
{
    if (rows == 0)
        return;
    m_total += rows;
    m_unhandled += rows;
    emit sig_Changed();
}

void CAlarmCount::Handle(int rows)
{
    if (rows == 0)
        return;
    m_handled += rows;
    m_unhandled -= rows;
    emit sig_Changed();
}

void CAlarmCount::Removed(int handled, int unhandled)
{
    if (handled == 0 && unhandled == 0)
        return;
    m_total -= handled + unhandled;
    m_handled -= handled;
    m_unhandled -= unhandled;
    emit sig_Changed();
}

void CAlarmCount::Set(int total, int handled, int unhandled)
{
    // Stored as given: the caller must pass a total equal to handled plus unhandled.
    m_total = total;
    m_handled = handled;
    m_unhandled = unhandled;
    emit sig_Changed();
}

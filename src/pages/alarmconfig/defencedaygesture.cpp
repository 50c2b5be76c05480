/*
 * Turns one drag on a day bar into edits of that day. Press fixes the mode and the anchor, Move
 * and Release edit from that anchor to the pointer through EditTo, and Release ends the gesture
 * whatever the result.
 */
#include "pages/alarmconfig/defencedaygesture.h"

#include <cstdlib>

CDefenceDayGesture::Result CDefenceDayGesture::EditTo(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x)
{
    const Result result = CDefenceDay::Edit(day, bar, m_press, x, m_erase);
    // With the flag cleared, later moves and the release change nothing until the next press.
    if (result == CDefenceDay::EditRefused)
        m_pressed = false;
    return result;
}

CDefenceDayGesture::Result CDefenceDayGesture::Press(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x)
{
    m_pressed = false;
    if (!day || !bar.IsUsable())
        return CDefenceDay::EditNothing;
    m_pressed = true;
    // False off the bar, so a press in the margin draws.
    m_erase = CDefenceDay::IsCellCovered(day, bar, x);
    // With a margin of 10, a press at 3 is anchored at 10.
    m_press = x < bar.Margin() ? bar.Margin() : x;
    return EditTo(day, bar, x);
}

CDefenceDayGesture::Result CDefenceDayGesture::Move(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x)
{
    if (!m_pressed || !day || !bar.IsUsable() || std::abs(m_press - x) < bar.Unit())
        return CDefenceDay::EditNothing;
    return EditTo(day, bar, x);
}

CDefenceDayGesture::Result CDefenceDayGesture::Release(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x)
{
    Result result = CDefenceDay::EditNothing;
    if (m_pressed && day && bar.IsUsable() && std::abs(m_press - x) >= bar.Width() / bar.Cells())
        result = EditTo(day, bar, x);
    m_pressed = false;
    return result;
}

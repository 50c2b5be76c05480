#pragma once

#include "pages/alarmconfig/defenceday.h"

// One press-drag-release on a day bar. The press decides the mode: erase when the cell under the
// pointer is armed, draw otherwise. The press edits its own cell, every move of a cell width or
// more from the press edits from the press to the pointer, and so does the release. A refused
// edit ends the gesture.
class CDefenceDayGesture
{
public:
    using Result = CDefenceDay::EditResult;

    Result Press(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x);
    Result Move(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x);
    Result Release(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x);

    bool IsPressed() const { return m_pressed; }
    bool IsErasing() const { return m_erase; }
    int PressPosition() const { return m_press; }

private:
    Result EditTo(DEFENCE_SECTION* day, const CSectionBarGeometry& bar, int x);

    bool m_pressed = false;
    bool m_erase = false;
    int m_press = 0;
};

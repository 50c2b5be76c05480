#pragma once

#include "data/alarmlinktypes.h"
#include "pages/alarmconfig/sectionbargeometry.h"
#include "pages/alarmconfig/timesections.h"

// One day of an arming schedule (six DEFENCE_SECTION, the unused ones all zero) seen through the
// shared section algebra: one kind only, quarter-hour cells on the day bar.
class CDefenceDay
{
public:
    enum EditResult {
        EditNothing,
        EditDone,
        EditRefused
    };
    static constexpr int kCells = 96;
    static constexpr int kCellSeconds = 900;

    static DaySections ToSlots(const DEFENCE_SECTION day[DefenceTime::Sections]);
    static void FromSlots(const DaySections& spans, DEFENCE_SECTION day[DefenceTime::Sections]);
    static DEFENCE_SECTION Section(int begin, int end);

    static void Merge(DEFENCE_SECTION day[DefenceTime::Sections], const DEFENCE_SECTION& n);
    // False (day unchanged) when the erase would need a seventh section.
    static bool Erase(DEFENCE_SECTION day[DefenceTime::Sections], int from, int to);
    static void Normalize(DEFENCE_SECTION day[DefenceTime::Sections]);
    // True when one section holds the whole of [from, to].
    static bool IsCovered(const DEFENCE_SECTION day[DefenceTime::Sections], int from, int to);
    // True when the whole cell under x lies in one section; false off the bar.
    static bool IsCellCovered(const DEFENCE_SECTION day[DefenceTime::Sections], const CSectionBarGeometry& bar, int x);
    // True when second s of the day lies in a section before the first empty one (bounds included).
    static bool IsArmed(const DEFENCE_SECTION day[DefenceTime::Sections], int s);

    // One edit of the day bar from the press position to x: draws (merge, then normalise) or
    // erases the cells between them. Refused, with the day unchanged, when it would need a
    // seventh section.
    static EditResult Edit(DEFENCE_SECTION day[DefenceTime::Sections], const CSectionBarGeometry& bar, int press, int x,
                           bool erase);
};

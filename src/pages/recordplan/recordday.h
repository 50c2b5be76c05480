#pragma once

#include "pages/alarmconfig/sectionbargeometry.h"
#include "pages/alarmconfig/timesections.h"

#include <array>
#include <cstddef>

// The record types a period carries, combined by OR.
enum RecordTypeMask {
    RecordAlarm = 1,
    RecordMD = 2,
    RecordRegular = 4
};

// One period of one day of the record plan: begin and end (the end of the day is 24:00:00), a
// reserved int carried along, and the record types. An empty slot is 00:00:00 to 23:59:59, Type 0.
struct RecordPeriod
{
    int BeginHour = 0;
    int BeginMinute = 0;
    int BeginSecond = 0;
    int EndHour = 23;
    int EndMinute = 59;
    int EndSecond = 59;
    int Reserved = 0;
    int Type = 0;

    int Begin() const { return BeginHour * 3600 + BeginMinute * 60 + BeginSecond; }
    int End() const { return EndHour * 3600 + EndMinute * 60 + EndSecond; }
    static RecordPeriod Make(int begin, int end, int type);
    bool operator==(const RecordPeriod& o) const;
};

using RecordDay = std::array<RecordPeriod, 6>;

// A day of the record plan seen through the shared section algebra: three record types, half-hour
// cells on the day bar. Drawing adds the current type, erasing removes it; an edit that would need
// a seventh period is refused and changes nothing.
class CRecordDay
{
public:
    enum EditResult {
        EditNothing,
        EditDone,
        EditRefused
    };
    static constexpr int kCells = 48;
    static constexpr int kCellSeconds = 1800;

    static DaySections ToSlots(const RecordDay& day);
    static void FromSlots(const DaySections& spans, RecordDay& day);

    static void Merge(RecordDay& day, const RecordPeriod& n);
    static bool Erase(RecordDay& day, int from, int to, int type);
    static void Normalize(RecordDay& day);
    // True when one period with a type of mask holds the whole cell under x; false off the bar.
    static bool IsCellCovered(const RecordDay& day, const CSectionBarGeometry& bar, int x, int mask);
    static EditResult Edit(RecordDay& day, const CSectionBarGeometry& bar, int press, int x, bool erase, int type);
};

/*
 * Applies the shared span operations to one day of DEFENCE_SECTION records. ToSlots copies the day
 * into spans, CTimeSections changes the copy and FromSlots writes it back, so an operation that
 * returns before FromSlots leaves the day as it was. The queries IsCovered, IsCellCovered and
 * IsArmed read the records directly.
 */
#include "pages/alarmconfig/defenceday.h"

namespace {
// Must not be 0, because FromSlots takes a span of type 0 for an empty slot.
constexpr int kKind = 1;
const TimeSection kEmpty{};
} // namespace

DaySections CDefenceDay::ToSlots(const DEFENCE_SECTION day[DefenceTime::Sections])
{
    DaySections spans;
    for (int i = 0; i < DefenceTime::Sections; ++i) {
        const DEFENCE_SECTION& s = day[i];
        // Slot numbers are kept, so an empty slot between used ones survives the conversion in
        // both directions.
        spans[i] = s.IsEmpty() ? kEmpty : TimeSection{s.Begin(), s.End(), kKind};
    }
    return spans;
}

// Splits seconds of the day into fields: 5430 gives 1:30:30 and 86400 gives 24:00:00.
DEFENCE_SECTION CDefenceDay::Section(int begin, int end)
{
    DEFENCE_SECTION s;
    s.BeginHour = begin / 3600;
    s.BeginMin = begin % 3600 / 60;
    s.BeginSec = begin % 60;
    s.EndHour = end / 3600;
    s.EndMin = end % 3600 / 60;
    s.EndSec = end % 60;
    return s;
}

void CDefenceDay::FromSlots(const DaySections& spans, DEFENCE_SECTION day[DefenceTime::Sections])
{
    for (int i = 0; i < DefenceTime::Sections; ++i)
        day[i] = spans[i].type == 0 ? DEFENCE_SECTION() : Section(spans[i].begin, spans[i].end);
}

void CDefenceDay::Merge(DEFENCE_SECTION day[DefenceTime::Sections], const DEFENCE_SECTION& n)
{
    if (n.IsEmpty())
        return;
    DaySections spans = ToSlots(day);
    CTimeSections::Merge(spans, TimeSection{n.Begin(), n.End(), kKind});
    FromSlots(spans, day);
}

bool CDefenceDay::Erase(DEFENCE_SECTION day[DefenceTime::Sections], int from, int to)
{
    DaySections spans = ToSlots(day);
    if (!CTimeSections::Erase(spans, from, to, kKind, kEmpty))
        return false;
    FromSlots(spans, day);
    return true;
}

void CDefenceDay::Normalize(DEFENCE_SECTION day[DefenceTime::Sections])
{
    DaySections spans = ToSlots(day);
    CTimeSections::Normalize(spans, kEmpty);
    FromSlots(spans, day);
}

bool CDefenceDay::IsCovered(const DEFENCE_SECTION day[DefenceTime::Sections], int from, int to)
{
    // Empty slots are stepped over, and two sections that only together span the range do not
    // count.
    for (int i = 0; i < DefenceTime::Sections; ++i)
        if (!day[i].IsEmpty() && day[i].Begin() <= from && day[i].End() >= to)
            return true;
    return false;
}

bool CDefenceDay::IsCellCovered(const DEFENCE_SECTION day[DefenceTime::Sections], const CSectionBarGeometry& bar, int x)
{
    if (!bar.IsUsable() || x < bar.Margin() || x > bar.Margin() + bar.Span())
        return false;
    const int c = bar.CellAt(x);
    // With quarter-hour cells, cell 4 asks for one section that holds 3600 to 4500.
    return IsCovered(day, c * bar.CellSeconds(), (c + 1) * bar.CellSeconds());
}

bool CDefenceDay::IsArmed(const DEFENCE_SECTION day[DefenceTime::Sections], int s)
{
    // Stops at the first empty slot, unlike IsCovered, so the used sections must be packed to the
    // front to be seen here.
    for (int i = 0; i < DefenceTime::Sections && !day[i].IsEmpty(); ++i)
        if (day[i].Begin() <= s && s <= day[i].End())
            return true;
    return false;
}

CDefenceDay::EditResult CDefenceDay::Edit(DEFENCE_SECTION day[DefenceTime::Sections], const CSectionBarGeometry& bar,
                                          int press, int x, bool erase)
{
    int from = 0;
    int to = 0;
    if (!bar.EditRange(press, x, &from, &to))
        return EditNothing;
    DaySections spans = ToSlots(day);
    // Asked before the spans change, for drawing as well as erasing, because nothing checks a
    // result of Merge below.
    if (CTimeSections::NeedsMoreSlots(spans, erase, from, to, kKind))
        return EditRefused;
    if (erase) {
        if (!CTimeSections::Erase(spans, from, to, kKind, kEmpty))
            return EditRefused;
    } else {
        CTimeSections::Merge(spans, TimeSection{from, to, kKind});
        CTimeSections::Normalize(spans, kEmpty);
    }
    FromSlots(spans, day);
    return EditDone;
}

/*
 * Edits a day by turning its periods into plain second ranges, letting CTimeSections work on them
 * and turning the result back. The work is done on a copy, and the day is written only when the
 * operation has succeeded, so a refused edit leaves it untouched.
 */
#include "pages/recordplan/recordday.h"

namespace {
// The same span as a default RecordPeriod: 23:59:59 is second 86399.
const TimeSection kEmpty{0, 86399, 0};
} // namespace

// Splits seconds of the day: 45000 becomes 12:30:00, and 86400 becomes 24:00:00, the end of the
// day.
RecordPeriod RecordPeriod::Make(int begin, int end, int type)
{
    RecordPeriod p;
    p.BeginHour = begin / 3600;
    p.BeginMinute = begin % 3600 / 60;
    p.BeginSecond = begin % 60;
    p.EndHour = end / 3600;
    p.EndMinute = end % 3600 / 60;
    p.EndSecond = end % 60;
    p.Type = type;
    return p;
}

bool RecordPeriod::operator==(const RecordPeriod& o) const
{
    return Begin() == o.Begin() && End() == o.End() && Type == o.Type && Reserved == o.Reserved;
}

// A slot of type 0 counts as empty whatever times it holds, so it is replaced by kEmpty.
DaySections CRecordDay::ToSlots(const RecordDay& day)
{
    DaySections spans;
    for (std::size_t i = 0; i < day.size(); ++i)
        spans[i] = day[i].Type == 0 ? kEmpty : TimeSection{day[i].Begin(), day[i].End(), day[i].Type};
    return spans;
}

void CRecordDay::FromSlots(const DaySections& spans, RecordDay& day)
{
    for (std::size_t i = 0; i < day.size(); ++i)
        day[i] = spans[i].type == 0 ? RecordPeriod() : RecordPeriod::Make(spans[i].begin, spans[i].end, spans[i].type);
}

void CRecordDay::Merge(RecordDay& day, const RecordPeriod& n)
{
    if (n.Type == 0)
        return;
    DaySections spans = ToSlots(day);
    CTimeSections::Merge(spans, TimeSection{n.Begin(), n.End(), n.Type});
    FromSlots(spans, day);
}

bool CRecordDay::Erase(RecordDay& day, int from, int to, int type)
{
    DaySections spans = ToSlots(day);
    if (!CTimeSections::Erase(spans, from, to, type, kEmpty))
        return false;
    FromSlots(spans, day);
    return true;
}

void CRecordDay::Normalize(RecordDay& day)
{
    DaySections spans = ToSlots(day);
    CTimeSections::Normalize(spans, kEmpty);
    FromSlots(spans, day);
}

bool CRecordDay::IsCellCovered(const RecordDay& day, const CSectionBarGeometry& bar, int x, int mask)
{
    if (!bar.IsUsable() || x < bar.Margin() || x > bar.Margin() + bar.Span())
        return false;
    // Cell 2 runs from 3600 to 5400, and a single period must span all of it; two periods that
    // meet inside the cell do not count. The last cell ends at 86400, so a period ending at
    // 23:59:59 does not cover it.
    const int c = bar.CellAt(x);
    for (const RecordPeriod& p : day)
        if ((p.Type & mask) && p.Begin() <= c * kCellSeconds && p.End() >= (c + 1) * kCellSeconds)
            return true;
    return false;
}

CRecordDay::EditResult CRecordDay::Edit(RecordDay& day, const CSectionBarGeometry& bar, int press, int x, bool erase,
                                        int type)
{
    int from = 0;
    int to = 0;
    if (type == 0 || !bar.EditRange(press, x, &from, &to))
        return EditNothing;
    DaySections spans = ToSlots(day);
    // Asked before spans is changed, so that an edit needing too many periods is refused as a
    // whole rather than partly applied.
    if (CTimeSections::NeedsMoreSlots(spans, erase, from, to, type))
        return EditRefused;
    if (erase) {
        if (!CTimeSections::Erase(spans, from, to, type, kEmpty))
            return EditRefused;
    } else {
        CTimeSections::Merge(spans, TimeSection{from, to, type});
        CTimeSections::Normalize(spans, kEmpty);
    }
    FromSlots(spans, day);
    return EditDone;
}

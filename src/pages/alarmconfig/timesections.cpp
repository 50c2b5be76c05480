/*
 * Adds, cuts and packs the spans of one day in a plain array, with no state kept between calls.
 * Merge carries a new span through the slots until its kinds are used up, and Normalize rebuilds a
 * day by repeated merging. Erase takes the result of FirstUnused as the number of used spans, so
 * the used ones must stand at the front.
 */
#include "pages/alarmconfig/timesections.h"

int CTimeSections::FirstUnused(const DaySections& spans)
{
    for (int i = 0; i < kSlots; ++i)
        if (spans[i].type == 0)
            return i;
    return kSlots;
}

int CTimeSections::UnusedCount(const DaySections& spans)
{
    int count = 0;
    for (const TimeSection& s : spans)
        count += s.type == 0 ? 1 : 0;
    return count;
}

void CTimeSections::Merge(DaySections& spans, TimeSection n)
{
    // n is the remainder still to be placed, and the loop ends once its kinds reach 0. A slot is
    // passed over when neither its kinds nor those of n include the other's.
    for (int i = 0; i < kSlots && n.type != 0; ++i) {
        TimeSection& p = spans[i];
        const int common = p.type & n.type;
        const bool equal = p.type == n.type;
        const bool pWider = !equal && common == n.type;
        const bool nWider = !equal && common == p.type;
        if (common == 0 || !(equal || pWider || nWider)) {
            if (p.type == 0) {
                p = n;
                n.type = 0;
            }
            continue;
        }
        if (p.end < n.begin || p.begin > n.end)
            continue; // apart
        const bool pHoldsN = p.begin <= n.begin && p.end > n.end;
        if (pHoldsN) {
            // p already covers this time, so n keeps just the kinds p lacks; if there are none, n
            // is finished.
            if (nWider)
                n.type &= ~p.type;
            else
                n.type = 0;
            continue;
        }
        const TimeSection old = p;
        if (p.begin <= n.begin) {
            p.end = n.end; // p starts first and ends inside n
        } else {
            p.begin = n.begin; // n starts first
            if (p.end <= n.end)
                p.end = n.end;
        }
        if (equal) {
            n.type = 0;
        } else if (pWider) {
            // Example: p of kind 3 over 0 to 100 meets n of kind 1 over 50 to 200. p becomes kind
            // 1 over 0 to 200, and n goes on as kind 2 over the old 0 to 100, so the extra kind is
            // not stretched.
            p.type = n.type;
            n = old;
            n.type = old.type & ~p.type;
        } else {
            n.type &= ~p.type;
        }
    }
}

void CTimeSections::Normalize(DaySections& spans, const TimeSection& empty)
{
    DaySections out;
    out.fill(empty);
    for (const TimeSection& s : spans)
        if (s.type != 0)
            Merge(out, s);
    spans = out;
}

bool CTimeSections::Erase(DaySections& spans, int from, int to, int type, const TimeSection& empty)
{
    // The work is done on a copy, so the early returns leave the caller's spans untouched.
    DaySections s = spans;
    int n = FirstUnused(s);
    for (int j = 0; j < n;) {
        TimeSection& p = s[j];
        const bool inside = p.begin < from && p.end > to;
        const bool covered = p.begin >= from && p.end <= to;
        const bool head = p.begin >= from && p.begin < to && p.end > to;
        const bool tail = p.end > from && p.end <= to && p.begin < from;
        if ((p.type & type) == 0 || !(inside || covered || head || tail)) {
            ++j;
            continue;
        }
        // The other kinds move to a new slot with the full old span. Erasing kind 1 from 28800 to
        // 36000 in a kind 3 span over the whole day gives kind 2 over the day and kind 1 before
        // and after the gap, three slots in place of one.
        if (p.type & ~type) {
            if (n >= kSlots)
                return false;
            s[n++] = TimeSection{p.begin, p.end, p.type & ~type};
            p.type &= type;
        }
        if (inside) {
            if (n >= kSlots)
                return false;
            s[n++] = TimeSection{to, p.end, p.type};
            p.end = from;
            ++j;
        } else if (covered) {
            // The following span slides into slot j, so j must not advance here or that span would
            // be skipped.
            for (int k = j; k + 1 < kSlots; ++k)
                s[k] = s[k + 1];
            s[kSlots - 1] = empty;
            --n;
        } else if (head) {
            p.begin = to;
            ++j;
        } else {
            p.end = from;
            ++j;
        }
    }
    spans = s;
    return true;
}

bool CTimeSections::NeedsMoreSlots(const DaySections& spans, bool erase, int from, int to, int type)
{
    const int unused = UnusedCount(spans);
    for (const TimeSection& p : spans) {
        if ((p.type & type) == 0)
            continue;
        const bool holdsInside = p.begin < from && p.end > to;
        if (erase && holdsInside && (unused == 0 || (unused <= 2 && (p.type & ~type) != 0)))
            return true;
    }
    if (erase || unused > 0)
        return false;
    for (const TimeSection& p : spans) {
        if ((p.type & type) == 0)
            continue;
        // The ends count as inside because Merge joins spans that touch: next to a span of 0 to
        // 3600, drawing 3600 to 7200 widens it and takes no slot.
        if ((p.begin <= from && from <= p.end) || (p.begin <= to && to <= p.end))
            return false;
    }
    return true;
}

void CTimeSections::ToEndOfDay(int& hour, int& minute, int& second)
{
    if (hour == 23 && minute == 59) {
        hour = 24;
        minute = 0;
        second = 0;
    }
}

#pragma once

#include <array>

// One time span of a day in seconds (the end of the day is 86400) with the kinds it carries as a
// bit mask; kind 0 marks an unused slot.
struct TimeSection
{
    int begin = 0;
    int end = 0;
    int type = 0;

    bool operator==(const TimeSection& o) const { return begin == o.begin && end == o.end && type == o.type; }
    bool operator!=(const TimeSection& o) const { return !(*this == o); }
};

// The six spans of one day.
using DaySections = std::array<TimeSection, 6>;

// The algebra of a day's six time spans that the schedule editors share: merging a new span in,
// erasing a span of one kind, packing the spans and the six-slot limit. Spans that touch join.
// Every editor keeps its used spans at the front; an unused slot has kind 0 and the times the
// editor gives as its empty value.
class CTimeSections
{
public:
    static constexpr int kSlots = 6;
    static constexpr int kDaySeconds = 86400;

    // Index of the first unused slot, kSlots when all are used.
    static int FirstUnused(const DaySections& spans);
    static int UnusedCount(const DaySections& spans);

    // Merges n into the spans in slot order. Same kinds: the first slot that is unused, overlaps
    // or touches n takes it (widened, replaced or unchanged). A slot with more kinds than n keeps
    // its extra kinds over its old span in the merge's remainder; a slot with fewer kinds takes n's
    // span and passes n on without them. What no slot takes is dropped.
    static void Merge(DaySections& spans, TimeSection n);
    // Starts from six empty spans and merges the spans back in order: joins spans that overlap or
    // touch and moves the used spans to the front.
    static void Normalize(DaySections& spans, const TimeSection& empty);
    // Erases [from, to) of the kinds in type: spans covered go, spans cut shrink, a span holding
    // the range splits in two, and a span with other kinds keeps them in a slot of their own.
    // Returns false, leaving the spans unchanged, when that would need more than six spans.
    static bool Erase(DaySections& spans, int from, int to, int type, const TimeSection& empty);
    // True when an edit of [from, to) with the kinds in type would need a seventh slot: drawing
    // with no slot free unless the range starts or ends inside a span of that kind; erasing the
    // inside of a span with no slot free; erasing the inside of a span of several kinds with at
    // most two spans free.
    static bool NeedsMoreSlots(const DaySections& spans, bool erase, int from, int to, int type);
    // An end typed as 23:59:xx means the end of the day, 24:00:00.
    static void ToEndOfDay(int& hour, int& minute, int& second);
};

#pragma once

#include <QString>

class XMLTask;

// The tour editor's rules that need no widget.
class CTourTaskRules
{
public:
    static constexpr int kMinDwell = 5;
    static constexpr int kMaxDwell = 43200;
    static constexpr int kMaxTaskNameChars = 50;
    static constexpr int kMaxPlanNameChars = 16;

    // The message key that refuses the name and time of a task, empty when both are fine. A name
    // must fit its stored field too (63 bytes of UTF-8), a time must be a positive whole number.
    static QString TaskError(const QString& name, const QString& time);
    // A dwell time from the stay box or a table cell, within 5 .. 43200 seconds.
    static int ClampDwell(const QString& text);
    // Some window of the task needs longer for one round of its channels than the task runs.
    static bool DwellExceedsTask(const XMLTask& task);
    // The picture of a split on a task card: "/TourTask/<n>.png", empty for a split without one.
    static QString SplitPicture(int windows);
};

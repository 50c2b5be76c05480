#pragma once

#include <QString>

// What an alarm came from, as the lists name it: alarm type 0 is raised by one of the device's
// alarm inputs, every other type by a video channel (or the device itself), and the alarm's
// channel number counts inputs or channels accordingly. An alarm input is never named as a
// camera channel.
class CAlarmSourceName
{
public:
    static constexpr int kAlarmInputType = 0;

    static bool IsAlarmInput(int alarmType) { return alarmType == kAlarmInputType; }
    // "<inputWord> N" for an alarm input (one blank between, whatever blanks the word ends in), else channelText followed directly by N (the list's own
    // channel text, with its blank when it has one); N is channel + 1.
    static QString Text(int alarmType, int channel, const QString& channelText, const QString& inputWord);
};

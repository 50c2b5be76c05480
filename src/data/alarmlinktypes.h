#pragma once

#include <QString>

#include <cstdint>

// One time section of an arming schedule: begin and end as hour, minute, second (end hour may be 24).
struct DEFENCE_SECTION
{
    int32_t BeginHour = 0;
    int32_t BeginMin = 0;
    int32_t BeginSec = 0;
    int32_t EndHour = 0;
    int32_t EndMin = 0;
    int32_t EndSec = 0;

    int Begin() const { return BeginHour * 3600 + BeginMin * 60 + BeginSec; }
    int End() const { return EndHour * 3600 + EndMin * 60 + EndSec; }
    bool IsEmpty() const { return Begin() == End(); }
};

// Weekly arming schedule: day 0 is Sunday; six sections per day.
struct DefenceTime
{
    enum {
        Days = 7,
        Sections = 6
    };
    DEFENCE_SECTION Day[Days][Sections];
};

// One linkage policy: opens channel (DevID, Channel) in window `window` of the alarm video grid.
struct ALARM_LINK_POLICY
{
    int32_t DevID = 0;
    int16_t Channel = 0;
    int16_t Prepoint = 0;
    int16_t window = 0;
    int32_t stayTime = 0;
    int32_t Stream = 2;
    int32_t Decoder = 0;
    int16_t DecoderChanner = 0;
};

// Global setting of one alarm type (the AlarmSet element).
struct ALARM_SET_INFO
{
    explicit ALARM_SET_INFO(int alarmType = 0) : type(static_cast<int16_t>(alarmType)) {}
    int16_t type = 0;
    int16_t Enable = 0;
    int16_t Sound = 0;
    QString SoundPath; // at most 255 bytes of UTF-8
    int16_t Capture = 0;
};

// The three key values of an alarm source.
struct ALARM_LINK_KEY
{
    int32_t DevID = 0;
    int16_t Channel = 0;
    int16_t ChannelType = 0;
};

// Channel type of an alarm source.
enum AlarmChannelType {
    AlarmChannelVideo = 0,
    AlarmChannelInput = 1,
    AlarmChannelDevice = 2
};

/*
 * Passes alarm events on to callbacks held in one shared object, testing each before the call.
 */
#include "handles/emapalarmsink.h"

CEmapAlarmSink& CEmapAlarmSink::Instance()
{
    static CEmapAlarmSink sink;
    return sink;
}

void CEmapAlarmSink::Show() const
{
    if (show)
        show();
}

void CEmapAlarmSink::Alarm(int device, int channel, int type, int status, int source) const
{
    if (alarm)
        alarm(device, channel, type, status, source);
}

void CEmapAlarmSink::Cleared(int device) const
{
    if (cleared)
        cleared(device);
}

void CEmapAlarmSink::Handled(int device, int channel, int alarmType) const
{
    // The icon kind is worked out here: alarm type 0 gives 0, type 5 gives 1.
    if (handled)
        handled(device, channel, ItemType(alarmType), alarmType);
}

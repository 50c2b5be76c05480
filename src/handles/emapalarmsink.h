#pragma once

#include <functional>

// Where the device handle sends what the e-map window shows: alarms whose linkage includes the
// e-map (type 1 camera, 0 alarm input; status 1 start, 0 end; source the device's alarm type, as
// one icon shows several kinds of alarm), the request to bring the window
// forward, and the devices that dropped. The alarm event list tells it of an alarm the operator
// marked handled, which stops that alarm's blinking. The program installs the window's entry
// points; empty members drop the call. Called on the thread that runs the device handle's
// notifications, or the event list's (the GUI thread).
class CEmapAlarmSink
{
public:
    std::function<void()> show;
    std::function<void(int device, int channel, int type, int status, int source)> alarm;
    std::function<void(int device)> cleared;
    std::function<void(int device, int channel, int type, int source)> handled;

    // The process-wide sink.
    static CEmapAlarmSink& Instance();

    // The map icon an alarm of that type shows on: the alarm input's (0), else the channel's camera
    // (1), which for a disconnection (reported on channel 0) is the device's first camera.
    static int ItemType(int alarmType) { return alarmType == 0 ? 0 : 1; }

    void Show() const;
    void Alarm(int device, int channel, int type, int status, int source) const;
    void Cleared(int device) const;
    // An alarm of that device, channel and alarm type was marked handled.
    void Handled(int device, int channel, int alarmType) const;
};

#pragma once

#include <functional>

// Where the device handle sends what the e-map window shows: alarms whose linkage includes the
// e-map (type 1 camera, 0 alarm input; status 1 start, 0 end; source the device's alarm type, as
// one icon shows several kinds of alarm), the request to bring the window
// forward, and the devices that dropped. The program installs the window's entry points; empty
// members drop the call. Called on the thread that runs the device handle's notifications.
class CEmapAlarmSink
{
public:
    std::function<void()> show;
    std::function<void(int device, int channel, int type, int status, int source)> alarm;
    std::function<void(int device)> cleared;

    // The process-wide sink.
    static CEmapAlarmSink& Instance();

    void Show() const;
    void Alarm(int device, int channel, int type, int status, int source) const;
    void Cleared(int device) const;
};

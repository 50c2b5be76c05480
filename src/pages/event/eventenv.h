#pragma once

#include <QString>

#include <functional>

class COrganizationData;
class QObject;

// What the alarm event list and the badge reach outside themselves: the device store, the
// logged-in user's name, the main window's alarm notices and its way to open the event page, and
// the e-map, which stops blinking for an alarm the operator handled.
// Empty members mean the process-wide objects; tests fill them.
class CEventEnv
{
public:
    COrganizationData* store = nullptr;
    std::function<QString()> userName;
    // Connects the main window's "alarm listed" notice (a slot id) to `slot(id)` on `receiver`.
    std::function<void(QObject* receiver, std::function<void(long)> slot)> connectAlarms;
    std::function<void()> openEventPage; // default: the main window opens the event page
    // An alarm (device, channel, alarm type) was handled; default: the e-map's alarm sink.
    std::function<void(int device, int channel, int alarmType)> alarmHandled;
    // Steady time in nanoseconds: the page's burst windows and the budget of its slices of
    // GUI-thread work; default: the real one.
    std::function<qint64()> clock;

    COrganizationData* Store() const;
    QString UserName() const;
    void ConnectAlarms(QObject* receiver, std::function<void(long)> slot) const;
    void OpenEventPage() const;
    void AlarmHandled(int device, int channel, int alarmType) const;
    qint64 NowNs() const;
};

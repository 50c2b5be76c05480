#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class CAlarmVideoDlg;
class CAppContext;
class CConfigureHandle;
class CDeviceHandle;
class COrganizationData;

// What the alarm video pop-up reaches outside itself: the device store, the settings and state
// object with the alarm window records, the device and configuration handles, a monotonic clock,
// the sound output and the main window (which brings the pop-up up and hands it alarms and
// window texts). Empty members mean the process-wide objects; tests fill them.
class CAlarmVideoEnv
{
public:
    COrganizationData* store = nullptr;
    CAppContext* context = nullptr;
    CDeviceHandle* handle = nullptr;
    CConfigureHandle* configure = nullptr;
    std::function<qint64()> clockMs;                    // default: a monotonic clock, milliseconds
    std::function<QString()> now;                       // default: the local time, as the label shows it
    std::function<void(const QString& path)> playSound; // default: a sound effect of the file
    // Default: registers the pop-up with the main window and connects its alarm, window text and
    // window reset signals.
    std::function<void(CAlarmVideoDlg* dialog)> connectMainWindow;

    COrganizationData* Store() const;
    CAppContext* Context() const;
    CDeviceHandle* Handle() const;
    CConfigureHandle* Configure() const;
    qint64 ClockMs() const;
    QString Now() const;
    void PlaySound(const QString& path) const;
    void ConnectMainWindow(CAlarmVideoDlg* dialog) const;
};

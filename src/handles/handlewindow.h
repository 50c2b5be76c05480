#pragma once

#include "core/innermsg.h"

#include <QString>

#include <functional>
#include <memory>

class CAlarmEventConfig;
class CPlayWndInfo;

// What the request handles ask of the main window: posting messages through the bridge and the
// window's signal-emitting operations. The main window provides one; tests provide a recorder.
// Every operation has a do-nothing default so that a handle works before the window exists.
class CHandleWindow
{
public:
    virtual ~CHandleWindow() = default;

    // Posts through the bridge; returns the request's sequence number (or -1).
    virtual int PostInnerMessage(Inner_Msg_t* msg) = 0;

    virtual void ResetWnd(int, int) {}
    virtual void EnableRefreshWnd(int, bool, int) {}
    virtual void SetFunctionParam(int, int) {}
    virtual void ChangeShowWnd(int) {}
    virtual void SetWndMessage(int, int, const QString&) {}
    // A stream is about to open into the live window at the address: its page builds the window
    // if it had not (grids build their windows when first needed), so the stream has a widget.
    virtual void BuildLiveWnd(int) {}
    virtual void SetWndTitle(int, int, const QString&) {}
    virtual void SetActiveWnd(int) {}
    virtual void FreshRtMonitor(int) {}
    virtual void SetDevImage(long, int, bool) {}
    virtual void SetChannelImage(long, int, int, bool, bool) {}
    virtual void CreateDevChannelItem(long, int, int, bool) {}
    // The talking device (the context's nTalkDevId) changed: rows that show it follow.
    virtual void TalkChanged() {}
    virtual void LoginDevice(long) {}
    // A login the operator asked for began or ended (the device handle's LoggingIn).
    virtual void LoginUnderWayChanged(long) {}
    virtual void LogoutDevice(long, long) {}
    // The operator deleted the device or ended its session (CDeviceWindowNote::Kind): the windows
    // and pages that show it follow.
    virtual void DeviceWindowsNote(int, int) {}
    virtual void StartReconnectTimer() {}
    virtual void NotifyLogicMsg(const Inner_Msg_t&) {}
    virtual void RefreshWndBtnStatus(int) {}
    virtual void SetWndBtnState(int, int, int) {}
    virtual void ShowTip(const QString&, bool, int) {}
    virtual void InsertOperateLog(const Inner_Msg_t&) {}
    virtual void SetToolBtnEnable(bool, bool) {}
    // The playback page: status of a download row, and the buttons of a playback window.
    virtual void DownloadStatus(int, int, const QString&) {}
    virtual void ResetPlaybackButtons(int) {}
    // A text in a playback window whether or not it plays (empty: none), e.g. why it does not.
    virtual void PlaybackWndMessage(int, const QString&) {}
    // The operator is told something that needs no answer (recording refused, and so on).
    virtual void ShowMessage(const QString&) {}
    // An armed alarm with its linkage: the pop-up is brought up, then shown the alarm (device,
    // channel, alarm type and the handle's copy of the linkage, kept alive by the pointer).
    virtual void ShowAlarmVideoDlg() {}
    virtual void ShowAlarm(int, int, int, std::shared_ptr<const CAlarmEventConfig>) {}
};

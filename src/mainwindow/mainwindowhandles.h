/*
 * Declares the operations by which code holding a CHandleWindow reaches the main window, without
 * including the window's own header. Each public operation overrides one of that base, so a
 * signature changed here must change there too, or the override no longer compiles. Windows and
 * devices are named by numbers, not by widget or record pointers.
 */
#pragma once

#include "handles/handlewindow.h"

#include <memory>

// Forward declarations are enough for the pointers below, so including this header does not pull
// in the headers of the handles, the player or the window.
class CAlarmHandle;
class CConfigureHandle;
class CDeviceHandle;
class CMediaPlaybackPlayer;
class CPlaybackHandle;
class FatherTabWidget;

// The request handles of the main window and their road to it: posting through its bridge and
// its signal-emitting operations. Built in the window's constructor, deleted by its shutdown
// after the logic layer and the message thread have stopped.
class CMainWindowHandles : public CHandleWindow
{
public:
    explicit CMainWindowHandles(FatherTabWidget* window);
    // The body must stand where CMediaPlaybackPlayer is a complete type, because the unique_ptr
    // deletes the player there; defaulted in this header it would not compile.
    ~CMainWindowHandles() override;

    int PostInnerMessage(Inner_Msg_t* msg) override;
    void ResetWnd(int address, int kind) override;
    void EnableRefreshWnd(int address, bool enable, int set) override;
    void SetFunctionParam(int address, int mode) override;
    void ChangeShowWnd(int n) override;
    void SetWndMessage(int address, int kind, const QString& text) override;
    void BuildLiveWnd(int address) override;
    void SetWndTitle(int address, int kind, const QString& text) override;
    void SetActiveWnd(int address) override;
    void FreshRtMonitor(int address) override;
    void SetDevImage(long device, int image, bool ipc) override;
    void SetChannelImage(long device, int channel, int image, bool ipc, bool alarm) override;
    void LoginDevice(long device) override;
    void LogoutDevice(long device, long org) override;
    void DeviceWindowsNote(int device, int kind) override;
    void StartReconnectTimer() override;
    void NotifyLogicMsg(const Inner_Msg_t& msg) override;
    void SetWndBtnState(int address, int button, int state) override;
    void ShowTip(const QString& text, bool show, int kind) override;
    void InsertOperateLog(const Inner_Msg_t& msg) override;
    void SetToolBtnEnable(bool enable, bool audio) override;
    void ShowMessage(const QString& text) override;
    void ShowAlarmVideoDlg() override;
    // The configuration is shared and read-only: holding a copy of the pointer keeps it alive
    // after the caller lets go of its own.
    void ShowAlarm(int device, int channel, int type, std::shared_ptr<const CAlarmEventConfig> config) override;
    void CreateDevChannelItem(long device, int channels, int alarms, bool ipc) override;
    void TalkChanged() override;
    void LoginUnderWayChanged(long device) override;
    void RefreshWndBtnStatus(int address) override;
    void DownloadStatus(int session, int status, const QString& text) override;
    void ResetPlaybackButtons(int window) override;
    void PlaybackWndMessage(int window, const QString& text) override;

private:
    // A plain pointer that expresses no ownership; the window must outlive each call made through
    // it.
    FatherTabWidget* m_window;
    // Owned by this object alone and gone with it, which also makes the class non-copyable.
    std::unique_ptr<CMediaPlaybackPlayer> m_player;
};

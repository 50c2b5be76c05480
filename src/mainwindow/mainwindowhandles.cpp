/*
 * Gives the request handles their access to the main window. The constructor creates the handles
 * with this object as their host, and their calls are passed on to FatherTabWidget, raised as Qt
 * signals or shown as messages. The object keeps no state beyond the window pointer and the player
 * it owns, so the order in which handles and player are destroyed is the main thing to preserve.
 */
#include "mainwindow/mainwindowhandles.h"

#include "handles/alarmhandle.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "handles/mediaplaybackplayer.h"
#include "handles/playbackhandle.h"
#include "widgets/messageseam.h"
#include "widgets/organizationsignals.h"

CMainWindowHandles::CMainWindowHandles(FatherTabWidget* window)
    : m_window(window), m_player(std::make_unique<CMediaPlaybackPlayer>())
{
    // A handle another part already registered (a test's) keeps its place.
    auto* device = new CDeviceHandle(this);
    // Only the registration is conditional; the handle above is created either way.
    if (!CRequestHandles::GetDevice())
        CRequestHandles::SetDevice(device);
    auto* configure = new CConfigureHandle(this);
    if (!CRequestHandles::GetConfigure())
        CRequestHandles::SetConfigure(configure);
    // Called for its effect alone, the result is not used. With an alarm handle registered
    // already, the call is skipped.
    if (!CRequestHandles::GetAlarm())
        CAlarmHandle::GetInstance();
    // The handle gets a bare pointer while m_player keeps the ownership, so the player has to
    // outlive it. The new object is not stored here; the destructor ends it through
    // DestroyInstance.
    new CPlaybackHandle(this, m_player.get());
}

CMainWindowHandles::~CMainWindowHandles()
{
    // The handles go first, while this host and m_player, which they were given, still exist.
    CAlarmHandle::DestroyInstance();
    CPlaybackHandle::DestroyInstance();
    CConfigureHandle::DestroyInstance();
    CDeviceHandle::DestroyInstance();
    // A local file's open or close left at the close still calls the player once its folder
    // answers: the player stays until the process ends.
    if (CPlaybackHandle::PlayerLeftInUse())
        static_cast<void>(m_player.release());
}

int CMainWindowHandles::PostInnerMessage(Inner_Msg_t* msg)
{
    // The post comes first because it gives a request its sequence number, which is read from msg
    // afterwards. A request posted with result 0 and seqId 57 returns 57, a notification returns
    // the plain result, and a negative result is passed through. msg must not be null.
    const int result = m_window->PostInnerMessage(msg);
    return msg->kind == MSG_KIND_REQUEST && result >= 0 ? msg->seqId : result;
}

// The forwards from here on add no check, lock or thread change, so m_window must be valid for as
// long as a handle can call.
void CMainWindowHandles::ResetWnd(int address, int kind)
{
    m_window->ResetWnd(address, kind);
}
void CMainWindowHandles::EnableRefreshWnd(int address, bool enable, int set)
{
    m_window->EnableRefreshWnd(address, enable, set);
}
void CMainWindowHandles::SetFunctionParam(int address, int mode)
{
    m_window->SetFunctionParam(address, mode);
}
void CMainWindowHandles::ChangeShowWnd(int n)
{
    m_window->ChangeShowWnd(n);
}
void CMainWindowHandles::SetWndMessage(int address, int kind, const QString& text)
{
    m_window->SetWndMessage(address, kind, text);
}
void CMainWindowHandles::SetWndTitle(int address, int kind, const QString& text)
{
    m_window->SetWndTitle(address, kind, text);
}
void CMainWindowHandles::SetActiveWnd(int address)
{
    m_window->SetActiveWnd(address);
}
void CMainWindowHandles::FreshRtMonitor(int address)
{
    m_window->FreshRtMonitor(address);
}
void CMainWindowHandles::SetDevImage(long device, int image, bool ipc)
{
    // Raised on the window's behalf, which works because Qt signals are public; whether receivers
    // run at once or later depends on their connections.
    emit m_window->sig_SetDevImage(device, image, ipc);
}
void CMainWindowHandles::TalkChanged()
{
    // Goes through the shared signal object and not m_window, so listeners need no pointer to the
    // main window.
    emit COrganizationSignals::GetInstance()->sig_TalkChanged();
}
void CMainWindowHandles::LoginUnderWayChanged(long device)
{
    emit COrganizationSignals::GetInstance()->sig_LoginUnderWay(device);
}
void CMainWindowHandles::SetChannelImage(long device, int channel, int image, bool ipc, bool alarm)
{
    // Unlike SetDevImage this is a direct call and no signal, so the window's method runs on the
    // caller's thread.
    m_window->SetChannelImage(device, channel, image, ipc, alarm);
}
void CMainWindowHandles::LoginDevice(long device)
{
    m_window->LoginDevice(device);
}
void CMainWindowHandles::LogoutDevice(long device, long org)
{
    // The last argument is fixed at true for every logout that comes from a handle.
    m_window->LogoutDevice(device, org, true);
}
void CMainWindowHandles::DeviceWindowsNote(int device, int kind)
{
    // The window's method takes several devices; the braces make a list of this one.
    m_window->DeviceWindowsNote({device}, kind);
}
void CMainWindowHandles::StartReconnectTimer()
{
    emit m_window->sig_startReconnectTimer();
}
void CMainWindowHandles::NotifyLogicMsg(const Inner_Msg_t& msg)
{
    emit m_window->sig_OnLogicMsgNotify(msg);
}
void CMainWindowHandles::SetWndBtnState(int address, int button, int state)
{
    m_window->SetWndBtnState(address, button, state);
}
void CMainWindowHandles::ShowTip(const QString& text, bool show, int kind)
{
    m_window->ShowTip(text, show, kind);
}
void CMainWindowHandles::InsertOperateLog(const Inner_Msg_t& msg)
{
    m_window->InsertOperateLog(msg);
}
void CMainWindowHandles::SetToolBtnEnable(bool enable, bool audio)
{
    m_window->SetToolBtnEnable(enable, audio);
}
void CMainWindowHandles::ShowMessage(const QString& text)
{
    // Does not involve m_window, unlike ShowTip.
    CMessageSeam::Show(text);
}
void CMainWindowHandles::BuildLiveWnd(int address)
{
    m_window->BuildLiveWnd(address);
}
void CMainWindowHandles::ShowAlarmVideoDlg()
{
    m_window->ShowAlarmVideoDlg();
}
void CMainWindowHandles::ShowAlarm(int device, int channel, int type, std::shared_ptr<const CAlarmEventConfig> config)
{
    // The pointer is moved on, so config is empty here afterwards; the configuration itself is
    // shared and read-only.
    m_window->ShowAlarm(device, channel, type, std::move(config));
}
void CMainWindowHandles::CreateDevChannelItem(long device, int channels, int alarms, bool ipc)
{
    // A handle knows the device by its id only, so the window's first argument is left null.
    m_window->CreateDevChannelItem(nullptr, device, channels, alarms, ipc);
}
void CMainWindowHandles::RefreshWndBtnStatus(int address)
{
    m_window->RefreshWndBtnStatus(address);
}
void CMainWindowHandles::DownloadStatus(int session, int status, const QString& text)
{
    m_window->FlushDownLoadStatus(session, status, text);
}
void CMainWindowHandles::ResetPlaybackButtons(int window)
{
    // Playback calls carry a window number where the live ones above carry an address; the two are
    // not interchangeable.
    m_window->ResetPlaybackWndBtnStatus(window);
}
void CMainWindowHandles::PlaybackWndMessage(int window, const QString& text)
{
    m_window->ShowPlaybackWndText(window, text);
}

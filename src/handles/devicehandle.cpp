/*
 * Drives the client's devices from the window side: a call checks the rights and the window
 * records, posts an inner message through the main window, and returns before the work is done.
 * Answers come back with their request in OnLogicMsgAck and events in OnLogicMsgNotify; both
 * update the records, the store and what the windows say. The shared state is the CPlayWndInfo
 * records of the app context plus maps keyed by device or window address that remember work under
 * way. Closing precedes logout, and a login asked for meanwhile waits behind both. Folder looks
 * run off the window's thread, so their answers check again whether the window still wants them.
 */
#include "handles/devicehandle.h"

#include "core/appcontext.h"
#include "core/debuglog.h"
#include "core/devicewindownote.h"
#include "core/freespacerule.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"
#include "core/playwndinfo.h"
#include "core/timetext.h"
#include "core/toolfunction.h"
#include "data/alarmeventconfig.h"
#include "data/channellivestate.h"
#include "data/deviceinfo.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "data/runtimetypes.h"
#include "logic/configurerecords.h"
#include "logic/deviceref.h"
#include "handles/emapalarmsink.h"
#include "handles/handlewindow.h"
#include "handles/recordresume.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstring>

namespace {

// The first handle constructed while this is null enters itself here; a later one leaves it alone.
// The pointer is null before that and after the entered handle is gone, so users of GetInstance()
// have to expect null.
CDeviceHandle* g_instance = nullptr;

constexpr int kStateLoggedIn = DEVICE_STATE_LOGGED_IN;
// Dropped: the login module logs the device in again by itself.
constexpr int kStateRelogin = DEVICE_STATE_RELOGIN;
// Logout sub-kind of the answer to a lost connection: end that session and log in again later.
constexpr int kSubKindUiAnswer = 16;
// A recording that waited for its stream could not start again once the stream was back.
constexpr const char* kRecordingNotGoingOn = LANG_KEY(
    "Tip.The local recording of %1 could not go on after its stream came back: %2");

// Builds a bare message for codes that need no codec. Its one use here is SetUpgradeStatus, which
// puts an on/off flag in the deviceId field, so the third argument is not necessarily a device.
Inner_Msg_t Message(qint32 code, qint32 kind, int device)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = kind;
    m.deviceId = device;
    return m;
}

QString DeletedNote()
{
    return CDeviceWindowNote::Text(CDeviceWindowNote::kDeleted);
}

// The two fields are fixed-size character arrays. strnlen stops at the field's size, so a text
// that fills its field without a terminator is not read beyond it. An empty name falls back to the
// address; dev must not be null.
QString DeviceText(const DEVICE_INFO* dev)
{
    const QString name = QString::fromUtf8(dev->DevName, int(strnlen(dev->DevName, sizeof dev->DevName)));
    return name.isEmpty() ? QString::fromUtf8(dev->Adress, int(strnlen(dev->Adress, sizeof dev->Adress))) : name;
}

} // namespace

CDeviceHandle* CDeviceHandle::GetInstance()
{
    return g_instance;
}

void CDeviceHandle::DestroyInstance()
{
    // The request registry may hold this same handle. It is cleared before the delete so that
    // nobody reaches a dead object through it; a different handle registered there stays.
    if (CRequestHandles::GetDevice() == g_instance)
        CRequestHandles::SetDevice(nullptr);
    delete g_instance;
    g_instance = nullptr;
}

// A null context is replaced by the process-wide one right away, while a null store is kept as
// null and looked up by Store() at each use. m_files therefore gets the lookup and not a pointer.
// The window may be null too, which is why nearly all code below tests m_window before it touches
// the screen.
CDeviceHandle::CDeviceHandle(CHandleWindow* window, COrganizationData* store, CAppContext* context)
    : m_window(window), m_store(store), m_context(context ? context : CAppContext::GetInstance()),
      m_files([this] { return Store(); })
{
    // The clock is held as a function that gives seconds since the epoch. Pending requests,
    // recording gaps, snapshot stamps and log times all read it, so their values can be compared
    // with each other.
    m_now = [] { return QDateTime::currentSecsSinceEpoch(); };
    if (!g_instance)
        g_instance = this;
}

CDeviceHandle::~CDeviceHandle()
{
    // A second handle may exist beside the entered one; its end must not clear the entry of the
    // first.
    if (g_instance == this)
        g_instance = nullptr;
}

QByteArray CDeviceHandle::ChannelKey(int device, int channel)
{
    return COrganizationData::ChannelKey(device, channel);
}

// Administrators pass at once, either by the flag or by an "admin" entry in the right map. Others
// need an entry for the channel whose number shares a bit with the right asked for: a stored 6
// passes for right 4 (6 & 4 = 4) and fails for right 1 (6 & 1 = 0). A missing entry, or one that
// is not a number and so reads as 0, gives no right.
bool CDeviceHandle::HasChannelRight(const CAppContext* context, int device, int channel, int right)
{
    if (context->bAdministrator || context->mapChannelRight.value(QStringLiteral("admin")) == QLatin1String("admin"))
        return true;
    const auto it = context->mapChannelRight.constFind(QString::fromLatin1(ChannelKey(device, channel)));
    return it != context->mapChannelRight.cend() && (it.value().toLongLong() & right) != 0;
}

// Without a window nothing can be sent and the result is -1. Callers that count answers take a
// result of 0 or more as accepted and count only then.
int CDeviceHandle::Post(Inner_Msg_t& msg)
{
    return m_window ? m_window->PostInnerMessage(&msg) : -1;
}

// Null gives false, so callers may pass an unresolved device reference. The result decides where a
// state image goes: onto the device's own entry for these types, onto the channel's entry for the
// others.
bool CDeviceHandle::IsIpc(const DEVICE_INFO* dev) const
{
    return dev && (dev->DevType == 2 || dev->DevType == 3);
}

// A live address is screen * 1000 + window, so 2003 means window 3 of screen 2; AddressOf does the
// reverse. Negative addresses are refused first, because division and remainder would turn them
// into zero or negative indexes.
CPlayWndInfo* CDeviceHandle::LiveRecord(int address) const
{
    if (address < 0)
        return nullptr;
    return m_context->GetLiveWndInfo(address / 1000, address % 1000);
}

// The meaning of an address depends on the play type. Alarm and e-map addresses are plain indexes,
// the configuration window is a single one and ignores the address, and any other type is read as
// a live address. The same number can therefore name a live window and an alarm window, so the two
// must travel together.
CPlayWndInfo* CDeviceHandle::RecordOf(int address, int playType) const
{
    switch (playType) {
    case PLAY_TYPE_ALARM: return m_context->GetAlarmWndInfo(address);
    case PLAY_TYPE_CONFIG: return m_context->GetConfigWndInfo();
    case PLAY_TYPE_EMAP: return m_context->GetEmapWndInfo(address);
    default: return LiveRecord(address);
    }
}

template <typename F>
void CDeviceHandle::ForEachLive(F f) const
{
    // Visits the records of all screens, idle ones included, so each callback tests nPlayStatus
    // itself. Records are passed by reference and may be reset on the way; a return inside the
    // callback skips just that window and does not end the walk.
    for (int s = 0; s < CAppContext::kLiveScreens; ++s)
        for (int i = 0; i < CAppContext::kLiveWindows; ++i)
            if (CPlayWndInfo* w = m_context->GetLiveWndInfo(s, i))
                f(*w, s * 1000 + i);
}

template <typename F>
void CDeviceHandle::ForEachAlarm(F f) const
{
    // As ForEachLive, but the second argument is the plain index of the alarm window, which goes
    // with window set 1 in the calls to the main window.
    for (int i = 0; i < CAppContext::kAlarmWindows; ++i)
        if (CPlayWndInfo* w = m_context->GetAlarmWndInfo(i))
            f(*w, i);
}

// ---------------------------------------------------------------- login and logout

void CDeviceHandle::LoginDevice(long device)
{
    // Taken before anything changes, so that LoginUnderWayChanged is raised only when the device
    // goes from not logging in to logging in. A second click while a login is out raises the count
    // below but tells the window nothing new.
    const bool wasLoggingIn = LoggingIn(int(device));
    // Sent now it would reach the login module before the logout that waits for the streams'
    // close, find the device still logged in and leave it to that logout. The close is always
    // answered (the bridge fails a request that expires), and the login follows the answer
    // unless the operator logs the device out or deletes it before.
    if (m_closingForLogout.count(int(device)) != 0) {
        m_loginAfterLogout.insert(int(device));
    } else {
        // The operator wants the device again, so the hold that keeps the tour off a device he
        // logged out ends here.
        m_endedLogins.erase(int(device));
        InnerMsgCodec::LoginRequest login;
        login.deviceId = int(device);
        login.asked = 1; // the operator's own: it goes out also with credentials once refused
        Inner_Msg_t m = InnerMsgCodec::Encode(login);
        // Only an accepted request is counted. OnLoginReply takes the count down again, so
        // counting one that was never sent would leave LoggingIn true with no answer to end it.
        if (Post(m) >= 0)
            ++m_askedLogins[int(device)];
    }
    if (!wasLoggingIn && LoggingIn(int(device)) && m_window)
        m_window->LoginUnderWayChanged(device);
}

bool CDeviceHandle::LoggingIn(int device) const
{
    // Two stages count as logging in: a request sent and not yet answered, and a login still held
    // back behind the close that precedes a logout.
    return m_askedLogins.count(device) != 0 || m_loginAfterLogout.count(device) != 0;
}

void CDeviceHandle::DropLoginAfterLogout(int device)
{
    // The window is told only if an entry really went and no sent login keeps the device in the
    // logging-in state.
    if (m_loginAfterLogout.erase(device) != 0 && !LoggingIn(device) && m_window)
        m_window->LoginUnderWayChanged(device);
}

void CDeviceHandle::AutoLoginDevice(int device)
{
    // Goes out without being counted in m_askedLogins, so LoggingIn does not report it and no
    // window state changes on its behalf.
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{InnerMsgCode::kAddRetryLogin, device});
    Post(m);
}

void CDeviceHandle::RemoveFromLoginList(int device)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{InnerMsgCode::kRemoveRetryLogin, device});
    Post(m);
}

void CDeviceHandle::RefreshLoginEntry(int device)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{InnerMsgCode::kRefreshLoginState, device});
    Post(m);
}

// Ends the streams of a device in its live and alarm windows and returns whether there were any.
// With logoutAfter the close request carries the logout, and OnLogicMsgAck posts it once the
// streams are closed. On false no request went out, so the caller has to post the logout itself.
// restartAfter selects the other logout code; waitForLogin lets the windows wait for a next login
// although no logout follows.
bool CDeviceHandle::CloseAllOfDevice(long device, bool logoutAfter, bool restartAfter, bool waitForLogin)
{
    bool any = false;
    // Stays 0 if neither a logout nor a new login is intended, or if the device has no session.
    // With 0 the windows are emptied instead of waiting, since there is no login they could wait
    // behind.
    int login = 0;
    if (logoutAfter || waitForLogin)
        if (CDeviceRef dev(Store()->GetDevice(int(device))); dev)
            login = dev->LoginHandle;
    bool waits = false;
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus != 1 || w.nDevId != device)
            return;
        // A window that waits for the operator's login already has no stream to close; it waits
        // for a login after this one.
        if (w.nLoggedOutLogin != 0) {
            // Its mark moves to the session that ends now. Left at the older handle, it would name
            // a login that is already long over.
            if (login != 0)
                w.nLoggedOutLogin = login;
            return;
        }
        any = true;
        // A window the operator or the tour opened waits for the device's next login and says so;
        // its local recording ends with the logout.
        if (login == 0 || !OnLivePage(w.nPlayType)) {
            w.Reset();
            return;
        }
        WaitForLogin(w, address, login);
        waits = true;
    });
    // Alarm windows do not wait for a login: they are emptied at once, whatever the arguments say.
    ForEachAlarm([&](CPlayWndInfo& w, int) {
        if (w.nPlayStatus == 1 && w.nDevId == device) {
            w.Reset();
            any = true;
        }
    });
    if (waits && m_window)
        m_window->StartReconnectTimer();
    // One request closes all streams of the device, so it is sent once after the walk and not per
    // window.
    if (any) {
        InnerMsgCodec::CloseDeviceRequest close;
        close.deviceId = int(device);
        close.after = logoutAfter
            ? (restartAfter ? InnerMsgCodec::kAfterCloseRestart : InnerMsgCodec::kAfterCloseLogout)
            : InnerMsgCodec::kAfterCloseNothing;
        Inner_Msg_t m = InnerMsgCodec::Encode(close);
        // Counted so that LoginDevice holds a new login back until the answer. Several closes may
        // be out for one device; LogoutCloseAnswered lets the login go with the last of them.
        if (Post(m) >= 0 && logoutAfter)
            ++m_closingForLogout[int(device)];
    }
    return any;
}

void CDeviceHandle::LogoutCloseAnswered(int device)
{
    // With two closes out, the first answer takes the count from 2 to 1 and returns; the second
    // takes it to 0 and goes on. An answer with no entry belongs to a close that no login waits
    // for.
    const auto it = m_closingForLogout.find(device);
    if (it == m_closingForLogout.end() || --it->second > 0)
        return;
    m_closingForLogout.erase(it);
    if (m_loginAfterLogout.count(device) != 0) {
        // The login is sent before the waiting entry is dropped. The device thus counts as logging
        // in without a break, and the window is not told of an end and a new start; if the login
        // could not be posted, the drop tells it that the state ended.
        LoginDevice(device);
        DropLoginAfterLogout(device);
    }
}

void CDeviceHandle::EmptyWithNote(int address, const QString& note)
{
    // The note is kept and not just shown, because the answer to the stream's close resets the
    // window later. ResetLiveWindow then finds the note here and puts it back.
    m_emptyNotes[address] = note;
    if (m_window) {
        m_window->ResetWnd(address, 0);
        m_window->SetWndMessage(address, 0, note);
    }
}

void CDeviceHandle::ResetLiveWindow(int address)
{
    if (!m_window)
        return;
    // Reset first, note second, so that the text is what remains. This is the way to reset a live
    // window that is idle; calling ResetWnd directly would lose what EmptyWithNote stored.
    m_window->ResetWnd(address, 0);
    if (const auto it = m_emptyNotes.find(address); it != m_emptyNotes.end())
        m_window->SetWndMessage(address, 0, it->second);
}

void CDeviceHandle::WaitForLogin(CPlayWndInfo& w, int address, int login)
{
    // Keeps the channel in the record and marks it for the reconnect step. A nonzero
    // nLoggedOutLogin says that the operator ended the session: CloseAllOfDevice then knows there
    // is no stream to close, and OnDeviceDisconnected leaves the text alone. A successful open
    // clears both marks. The timer is not started here, so callers have to do it.
    w.bReconnect = true;
    w.nLoggedOutLogin = login;
    w.bLocalRecord = false;
    if (m_window) {
        m_window->EnableRefreshWnd(address, true, 0);
        m_window->SetWndMessage(address, 0, CDeviceWindowNote::Text(CDeviceWindowNote::kLoggedOut));
    }
}

void CDeviceHandle::RememberEndedLogin(long device)
{
    // Has to run while the device still has its login handle, that is before the logout is posted.
    // A device without a session records nothing, and an entry from before stays.
    if (CDeviceRef dev(Store()->GetDevice(int(device))); dev && dev->LoginHandle != 0)
        m_endedLogins[int(device)] = dev->LoginHandle;
}

// Gives the handle of a session the operator ended if that end still holds, otherwise 0. Say
// session 7 was ended: while the device still shows 7, or shows 0 and is not logging in again by
// itself, the result is 7. If it shows 9, a new session exists, so the entry is erased and the
// result is 0. The query thus also tidies the map.
int CDeviceHandle::EndedLogin(int device)
{
    const auto it = m_endedLogins.find(device);
    if (it == m_endedLogins.end())
        return 0;
    CDeviceRef dev(Store()->GetDevice(device));
    // Still the ended login (its logout not through yet), or no login since.
    const bool held = dev
        && (dev->LoginHandle == 0 ? Store()->GetDeviceState(device) != kStateRelogin : dev->LoginHandle == it->second);
    if (held)
        return it->second;
    m_endedLogins.erase(it);
    return 0;
}

int CDeviceHandle::RefusalNoteOf(int device) const
{
    // A refusal counts only while the device has no session. With a login handle, or for an
    // unknown device, the answer is kNone whatever the last online state said.
    CDeviceRef dev(Store()->GetDevice(device));
    return dev && dev->LoginHandle == 0 ? COnlineStateKeys::RefusalNote(dev->OnlineState)
                                        : int(CDeviceWindowNote::kNone);
}

void CDeviceHandle::AnnounceLoggedOut(long device)
{
    // The windows this handle keeps no record of (playback, the e-map's video) wait as the live
    // ones do.
    if (m_window)
        m_window->DeviceWindowsNote(int(device), CDeviceWindowNote::kLoggedOut);
}

void CDeviceHandle::LogoutDevice(long device)
{
    // The operator's last step decides: a login he asked for behind a close goes no more.
    DropLoginAfterLogout(int(device));
    AnnounceLoggedOut(device);
    // Must precede the close and the logout below, since the handle it keeps is read from the live
    // session.
    RememberEndedLogin(device);
    // Needed before the windows start to wait: WaitForLogin leaves nRecordGapFrom as it is, and a
    // gap still set would make OnRealPlayOpened start the recording again after the next login.
    EndPausedRecordings(int(device));
    {
        CDeviceRef dev(Store()->GetDevice(int(device)));
        // True means streams were open and the logout travels with their close. Posting a second
        // one here would overtake that close, so the direct logout is for a device with nothing to
        // close.
        if (dev && dev->LoginHandle != 0 && !CloseAllOfDevice(device, true)) {
            Inner_Msg_t m = InnerMsgCodec::Encode(
                InnerMsgCodec::LoginControl{InnerMsgCode::kLogoutDevice, int(device)});
            Post(m);
        }
    }
    StopTalk(device);
}

void CDeviceHandle::LogoutDeviceKeepOrg(long device)
{
    // The operator's last step decides: a login he asked for behind a close goes no more.
    DropLoginAfterLogout(int(device));
    AnnounceLoggedOut(device);
    RememberEndedLogin(device);
    // The order is that of LogoutDevice and has the same reasons: remember the session, drop
    // paused recordings, then close. A change to one of these functions usually belongs in the
    // others too.
    EndPausedRecordings(int(device));
    {
        CDeviceRef dev(Store()->GetDevice(int(device)));
        if (dev && dev->LoginHandle != 0 && !CloseAllOfDevice(device, true)) {
            Inner_Msg_t m = InnerMsgCodec::Encode(
                InnerMsgCodec::LoginControl{InnerMsgCode::kLogoutByCommand, int(device)});
            Post(m);
        }
    }
    StopTalk(device);
}

void CDeviceHandle::RestartDevice(long device)
{
    // The operator's last step decides: a login he asked for behind a close goes no more.
    DropLoginAfterLogout(int(device));
    AnnounceLoggedOut(device);
    RememberEndedLogin(device);
    EndPausedRecordings(int(device));
    {
        CDeviceRef dev(Store()->GetDevice(int(device)));
        // The third argument makes the answer to the close post kLogoutByCommand, the code used
        // directly below when no stream is open. Both ways thus end in the same request.
        if (dev && dev->LoginHandle != 0 && !CloseAllOfDevice(device, true, true)) {
            Inner_Msg_t m = InnerMsgCodec::Encode(
                InnerMsgCodec::LoginControl{InnerMsgCode::kLogoutByCommand, int(device)});
            Post(m);
        }
    }
    StopTalk(device);
}

void CDeviceHandle::EndWorkForNewLogin(long device)
{
    {
        // With no session there is no stream, talk or window to prepare, so nothing is announced.
        CDeviceRef dev(Store()->GetDevice(int(device)));
        if (!dev || dev->LoginHandle == 0)
            return;
    }
    AnnounceLoggedOut(device);
    // Closes the streams without a logout and lets the live windows wait for the login that
    // follows. The ended session is not remembered here, so the tour is not held off the device as
    // it is after an operator's logout.
    CloseAllOfDevice(device, false, false, true);
    StopTalk(device);
}

void CDeviceHandle::CloseDeviceAndLogout(int device, int a, int b)
{
    // The device is leaving, so a hold on its old session has no more use; the entry would
    // otherwise stay under an id that no longer means anything.
    m_endedLogins.erase(device);
    DropLoginAfterLogout(device); // no login for a device that leaves
    // The device leaves (deleted or changed): a talk with it would run on with no row to stop it.
    if (m_context->nTalkDevId == device)
        StopTalk(device);
    bool any = false;
    // The windows go empty and say why, the ones waiting for the device too; the live windows
    // keep saying it over the resets that follow the streams' close.
    const QString deleted = DeletedNote();
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus != 1 || w.nDevId != device)
            return;
        // The record is emptied before the note is set. When the close is answered, the window
        // counts as idle and gets its note again through ResetLiveWindow.
        w.Reset();
        EmptyWithNote(address, deleted);
        any = true;
    });
    ForEachAlarm([&](CPlayWndInfo& w, int index) {
        if (w.nPlayStatus != 1 || w.nDevId != device)
            return;
        w.Reset();
        if (m_window) {
            m_window->ResetWnd(index, 1);
            m_window->SetWndMessage(index, 1, deleted);
        }
        any = true;
    });
    // With open streams the logout has to wait for their close, so it is packed into that request
    // together with a and b. Without any it can go at once. Windows that merely waited for the
    // device count as open here too.
    if (any) {
        Inner_Msg_t m = InnerMsgCodec::Encode(
            InnerMsgCodec::CloseDeviceRequest{device, InnerMsgCodec::kAfterCloseLogout, b, a});
        Post(m);
        return;
    }
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{InnerMsgCode::kLogoutDevice, device, a, b});
    Post(m);
}

// ---------------------------------------------------------------- live windows

void CDeviceHandle::OpenRealPlay(long device, int channel, int stream, int address, int playType, int extra, int reason,
                                 bool capture)
{
    // Opens a channel in a window of any family. It checks the window, the device, the preview
    // right and the operator's logout in turn, then either starts a login with the open kept
    // behind it, lets a refused window wait, or takes the window and posts the open. An exit
    // before TakeWindow or WaitRefused leaves the record as it was, except for a live window
    // turned onto a deleted device.
    CPlayWndInfo* w = RecordOf(address, playType);
    if (!w)
        return; // an address that names no window opens nothing
    // Everything that is not alarm, configuration or e-map counts as live: the tree, the tour and
    // any further type. Only those addresses are split into screen and window.
    const bool live = playType != PLAY_TYPE_ALARM && playType != PLAY_TYPE_CONFIG && playType != PLAY_TYPE_EMAP;
    if (live)
        m_emptyNotes.erase(address); // whatever comes now, the window says something else
    // A deleted device's channel (a tour's or a saved view's): the window gives up what it showed
    // and says why it stays empty, each time it turns onto the channel.
    if (live && !CDeviceRef(Store()->GetDevice(int(device)))) {
        if (w->nPlayStatus == 1)
            CloseRealPlay(address, playType);
        // Has to come after CloseRealPlay, which erases the stored note of this address.
        EmptyWithNote(address, DeletedNote());
        return;
    }
    // The refusal is shown over whatever the window displays; the running stream is not closed for
    // a channel the user may not see.
    if (!HasChannelRight(int(device), channel, CHANNEL_RIGHT_PREVIEW)) {
        if (m_window)
            m_window->SetWndMessage(
                address, playType == PLAY_TYPE_ALARM ? 1 : 0,
                CInitLanguage::GetInstance()->Translate(QStringLiteral("Tip.No preview right for this channel.")));
        return;
    }

    // The deleted-device case above covers live windows only, so an alarm, configuration or e-map
    // open can still arrive here with an unknown device and ends silently.
    CDeviceRef dev(Store()->GetDevice(int(device)));
    if (!dev)
        return;
    const int state = Store()->GetDeviceState(int(device));

    // The tour never undoes the operator's log out or restart: its window keeps the channel and
    // waits for his login, as the windows that showed the device then do.
    if (playType == PLAY_TYPE_TOUR) {
        if (const int ended = EndedLogin(int(device))) {
            TakeWindow(*w, address, *dev.get(), channel, stream, playType, extra);
            WaitForLogin(*w, address, ended);
            if (m_window)
                m_window->StartReconnectTimer();
            return;
        }
    }

    // A live window gets its native window only when first used. That has to happen before the
    // request is filled, because nNativeWnd travels in it and would still be 0.
    if (live && w->nNativeWnd == 0 && m_window)
        m_window->BuildLiveWnd(address);
    InnerMsgCodec::OpenChannel request;
    request.deviceId = int(device);
    request.channel = channel;
    request.streamType = stream;
    request.family = playType;
    request.windowId = qint32(w->nNativeWnd); // the window's registry id
    request.windowKind = w->nWndType;
    request.windowCode = address;
    request.requester = extra;
    request.snapshotReason = reason;
    request.snapshot = capture ? 1 : 0;
    // Encoded before the login is tested, because both ways need it: sent directly, or stored
    // until the login is answered.
    Inner_Msg_t open = InnerMsgCodec::Encode(request);

    if (dev->LoginHandle == 0 && state != kStateRelogin) {
        if (playType != PLAY_TYPE_TOUR)
            m_endedLogins.erase(int(device)); // a channel the operator opens logs its device in
        // The open is stored and only its id travels with the login. OnLoginReply hands that id to
        // ReplayDeferred, which calls this function again after a success. For the tour the second
        // field is 1, as nobody asked for that login by hand. The window's record is untouched
        // until then.
        Inner_Msg_t login = InnerMsgCodec::Encode(
            InnerMsgCodec::LoginRequest{int(device), playType == PLAY_TYPE_TOUR ? 1 : 0, StoreDeferredRequest(open)});
        Post(login);
        return;
    }
    // Reached with a device that is logging in again by itself, or that has a handle but is not in
    // the logged-in state yet. Neither gets an open now; a login request would only double what is
    // already under way.
    if (dev->LoginHandle == 0 || state != kStateLoggedIn) {
        // A device that refused its login gets no new one by itself: the window of the tour's
        // turn or of the operator's open shows the channel's title and why it waits.
        if (dev->LoginHandle == 0 && OnLivePage(playType) && RefusalNoteOf(int(device)) != CDeviceWindowNote::kNone)
            WaitRefused(*w, address, *dev.get(), channel, stream, playType, extra);
        return;
    }

    // The gate is shut in the same step as it is tested: an open of this channel from the tree
    // that is still under way keeps a second one back.
    if (playType == PLAY_TYPE_TREE
        && !CChannelLiveState(Store(), ChannelKey(int(device), channel)).TakeOpenGate(address))
        return;
    // What the window shows goes only now that the open goes out, so a refused open never
    // leaves another channel's window empty.
    TakeWindow(*w, address, *dev.get(), channel, stream, playType, extra);
    if (capture)
        m_files.StartCleanup(); // room for the snapshot the open takes
    // From the first moment the window says what it waits for; the open's answer takes the text
    // away and the window's own waiting text stands until its first picture.
    if (m_window && (playType != PLAY_TYPE_CONFIG && playType != PLAY_TYPE_EMAP))
        m_window->SetWndMessage(
            address, playType == PLAY_TYPE_ALARM ? 1 : 0,
            CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Main.Connecting device now"))));
    // The outcome does not come as a reply to this call but as NOTIFY_OPEN_RESULT.
    // OnRealPlayOpened then frees the open gate, sets the title or shows the error.
    Post(open);
}

void CDeviceHandle::TakeWindow(CPlayWndInfo& w, int address, const DEVICE_INFO& dev, int channel, int stream,
                               int playType, int extra)
{
    // Recording asks are kept by live address. An alarm or e-map index may be the same number, for
    // example 3 for alarm window 3 and for window 3 of screen 0, so cancelling for those families
    // would hit a foreign live window.
    if (playType != PLAY_TYPE_ALARM && playType != PLAY_TYPE_EMAP && playType != PLAY_TYPE_CONFIG)
        CancelRecordAsk(address);
    // The old stream is closed while the record still describes it, because PostClose reads
    // device, channel and family from there. After the assignments below, the close would name the
    // new channel.
    if (w.nPlayStatus == 1)
        CloseRealPlay(address, playType);
    if (m_window)
        m_window->SetFunctionParam(address, 0);
    w.nDevId = dev.ID;
    w.nChannel = channel;
    w.nStreamType = stream;
    w.nPlayStatus = 1;
    w.nState = 1;
    w.nPlayType = playType;
    // Channel indexes below TotalChannel belong to the device itself. With TotalChannel 8, channel
    // 7 is local and channel 8 is not.
    w.bLocalChannel = channel < dev.TotalChannel;
    w.nOpenExtra = extra;
}

void CDeviceHandle::WaitRefused(CPlayWndInfo& w, int address, const DEVICE_INFO& dev, int channel, int stream,
                                int playType, int extra)
{
    // Takes the window exactly as an open would, but posts no request. The record looks like a
    // playing window with nPlayStatus 1, and bReconnect is what marks it as waiting.
    TakeWindow(w, address, dev, channel, stream, playType, extra);
    w.bReconnect = true; // opened by the reconnect tick once the device is logged in
    // Zero keeps this wait apart from an operator's logout: it was the device that refused, so
    // later texts about its state may replace this one.
    w.nLoggedOutLogin = 0;
    w.bLocalRecord = false;
    w.strTitle = ChannelTitle(dev, channel);
    if (m_window) {
        m_window->SetWndTitle(address, 0, w.strTitle);
        m_window->EnableRefreshWnd(address, true, 0);
        m_window->SetWndMessage(address, 0, COnlineStateKeys::RefusalWords(Store(), dev.ID));
        m_window->StartReconnectTimer();
    }
}

void CDeviceHandle::PostClose(const CPlayWndInfo& w, int address, int closeRecording)
{
    // Reads everything from the record, so it has to run before the record is reset. The family
    // goes along because alarm and live windows can share a number, and OnLogicMsgAck uses it to
    // choose which window to clear.
    InnerMsgCodec::CloseWindowRequest close;
    close.deviceId = w.nDevId;
    close.channel = w.nChannel;
    close.windowCode = address;
    close.closeRecording = closeRecording;
    close.family = w.nPlayType;
    close.windowId = qint32(w.nNativeWnd);
    Inner_Msg_t m = InnerMsgCodec::Encode(close);
    Post(m);
}

// Gives up a window: the close is posted and the record emptied at once, while the screen is
// cleared later when the close is answered. For a live window the stored note and a recording
// still waiting for its folder look go too. The configuration window is not closed this way and
// returns immediately.
void CDeviceHandle::CloseRealPlay(int address, int playType)
{
    if (playType == PLAY_TYPE_CONFIG)
        return;
    CPlayWndInfo* w = nullptr;
    if (playType == PLAY_TYPE_ALARM) {
        w = m_context->GetAlarmWndInfo(address);
    } else if (playType == PLAY_TYPE_EMAP) {
        w = m_context->GetEmapWndInfo(address);
    } else {
        w = LiveRecord(address);
        m_emptyNotes.erase(address);
        CancelRecordAsk(address);
        if (m_window)
            m_window->EnableRefreshWnd(address, true, 0);
    }
    if (!w)
        return;
    // Alarm and e-map windows are named by index, live ones by the address rebuilt from the
    // record. A running local recording is closed together with the stream.
    const int full = playType == PLAY_TYPE_ALARM || playType == PLAY_TYPE_EMAP ? address : AddressOf(*w);
    PostClose(*w, full, w->bLocalRecord ? 1 : 0);
    w->Reset();
}

void CDeviceHandle::CloseDeviceWindows(long device, int channel)
{
    // One function serves both walks. It gets a live address from the first and an index from the
    // second, and PostClose adds the family from the record, so the two stay distinguishable.
    auto close = [&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus == 1 && w.IsChannel(int(device), channel)) {
            PostClose(w, address, w.bLocalRecord ? 1 : 0);
            w.Reset();
        }
    };
    ForEachLive(close);
    ForEachAlarm(close);
}

void CDeviceHandle::CloseAllLiveWindows()
{
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus == 1) {
            // The recording flag is sent as 1 for each window here, whatever the record says about
            // a local recording.
            PostClose(w, address, 1);
            w.Reset();
        }
    });
}

void CDeviceHandle::SwitchStream(int address)
{
    CPlayWndInfo* w = LiveRecord(address);
    if (!w || w->nPlayStatus != 1)
        return;
    const QByteArray key = ChannelKey(w->nDevId, w->nChannel);
    // A channel in instant playback shows recorded video, so its live stream is left as it is.
    if (Store()->IsInstantPlayback(key))
        return;
    const int mode = m_context->nLiveShowMode;
    // Show modes 1 to 3 want stream 1, all others stream 2: mode 2 gives 1, mode 4 gives 2. The
    // wanted type is only handed to the gate; the request itself just toggles.
    const int wanted = (mode >= 1 && mode <= 3) ? 1 : 2;
    // If the gate does not open, no request is sent. Once taken it stays shut until OnSwitchReply
    // releases it, so quick repeats cannot toggle the channel back and forth.
    if (!CChannelLiveState(Store(), key).TakeSwitchGate(wanted))
        return;
    // The address travels in the request so that the reply can find the window whose stream type
    // has to be updated.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelRequest{InnerMsgCode::kToggleStream, w->nDevId, w->nChannel, address});
    Post(m);
}

void CDeviceHandle::StartInstantReplay(long device, int channel, int address)
{
    // Replay needs the playback right, not the preview right that live video needs. The window
    // does not have to be playing; it only has to exist, as its native window is the target.
    CPlayWndInfo* w = LiveRecord(address);
    if (!w || !HasChannelRight(int(device), channel, CHANNEL_RIGHT_PLAYBACK))
        return;
    InnerMsgCodec::StartReplay replay;
    replay.deviceId = int(device);
    replay.channel = channel;
    replay.instant = 1;
    replay.windowId = qint32(w->nNativeWnd);
    replay.windowKind = w->nWndType;
    replay.windowCode = address;
    Inner_Msg_t m = InnerMsgCodec::Encode(replay);
    Post(m);
}

void CDeviceHandle::CloseWindow(long device, int channel)
{
    // Ends a replay on the channel. Live streams are closed by CloseRealPlay and
    // CloseDeviceWindows instead.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ReplayControl{InnerMsgCode::kEndReplay, int(device), channel, 0});
    Post(m);
}

void CDeviceHandle::StopWindow(long device, int channel, bool pause)
{
    // One code serves both directions: the value 1 pauses the replay and 0 lets it go on.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ReplayControl{InnerMsgCode::kPauseReplay, int(device), channel, pause ? 1 : 0});
    Post(m);
}

void CDeviceHandle::SeekWindow(long device, int channel, int position)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ReplayControl{InnerMsgCode::kSeekReplay, int(device), channel, position});
    Post(m);
}

void CDeviceHandle::ChangeShowWnd(int n)
{
    if (m_window)
        m_window->ChangeShowWnd(n);
}

int CDeviceHandle::StoreDeferredRequest(const Inner_Msg_t& msg)
{
    // The message is copied under the lock and gets a fresh id. It stays stored until
    // TakeDeferredRequest is called with that id.
    QMutexLocker lock(&m_mutex);
    const int id = m_ids.Next();
    m_deferred[id] = msg;
    return id;
}

// Hands a stored request out once: the entry is removed, so a second answer with the same id gets
// -1 and cannot open the window twice. A null out discards the request.
int CDeviceHandle::TakeDeferredRequest(int id, Inner_Msg_t* out)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_deferred.find(id);
    if (it == m_deferred.end())
        return -1;
    if (out)
        *out = it->second;
    m_deferred.erase(it);
    return 0;
}

int CDeviceHandle::DeferredCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_deferred.size());
}

// ---------------------------------------------------------------- media, talk, PTZ

void CDeviceHandle::StartRecord(const CPlayWndInfo* w)
{
    // A recording paused by a lost stream starts again once its window plays, not with the reopen.
    if (w->nRecordGapFrom != 0)
        return;
    // The address goes with the request and comes back in its answer, which is how OnRecordReply
    // finds the window again.
    const int address = AddressOf(*w);
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelRequest{InnerMsgCode::kStartRecord, w->nDevId, w->nChannel, m_context->nRecord, address});
    // Marks the window as busy so that further clicks are ignored. OnRecordReply removes the mark;
    // if no answer comes, RecordRequestPending lets it lapse.
    m_recordPending[address] = m_now();
    Post(m);
}

void CDeviceHandle::StopRecord(const CPlayWndInfo* w)
{
    const int address = AddressOf(*w);
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelRequest{InnerMsgCode::kStopRecord, w->nDevId, w->nChannel, 0, address});
    // A stop blocks the button just as a start does; otherwise a quick second click would be
    // judged by a recording state that is about to change.
    m_recordPending[address] = m_now();
    Post(m);
}

bool CDeviceHandle::RecordRequestPending(int address) const
{
    // A request left unanswered (the module gone) stops blocking the button after a while.
    constexpr qint64 kAnswerSecs = 10;
    // With a request made at second 100, second 109 still counts as pending (9 < 10) and second
    // 110 does not. The entry itself stays in the map; only its effect ends.
    const auto it = m_recordPending.find(address);
    return it != m_recordPending.end() && m_now() - it->second < kAnswerSecs;
}

void CDeviceHandle::StopRecordByChannel(long device, int channel)
{
    // Names the channel but no window, and leaves no pending mark, so it does not block the button
    // of a window that shows the channel.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelRequest{InnerMsgCode::kStopRecord, int(device), channel});
    Post(m);
}

// Checks the record folder without holding up the window's thread. It returns -1 if no folder is
// set and 0 once the look has started; the verdict arrives later through answer, where 0 means
// that recording may start. A caller has to be ready for its window to have changed by then.
int CDeviceHandle::LookAtRecordFolder(std::function<void(int result)> answer)
{
    const QString folder = m_context->strHandleRecordPath;
    if (folder.isEmpty())
        return -1;
    if (!m_recordLook)
        m_recordLook = std::make_unique<CRecordDiskLook>();
    // Both values are shared with the functions below, which run after this one has returned. The
    // look fills found, and the answer reads it once the look is through; answered tells the timer
    // whether the notice is still needed.
    auto found = std::make_shared<CLocalRecordFiles::SSpaceLook>();
    auto answered = std::make_shared<bool>(false);
    m_recordLook->Run(
        folder,
        [found, look = m_files.SpaceLook(folder, m_context->bIsCover)] {
            *found = look();
            // The real result travels in found, so the returned value stays empty.
            return QVariant();
        },
        [this, found, answered, answer = std::move(answer)](const QVariant&) {
            *answered = true;
            answer(m_files.JudgeSpace(*found));
        });
    // A folder that stops answering (a share gone from the network) holds only its look: the
    // operator hears why the recording has not started, and it still starts once the folder answers.
    QTimer::singleShot(m_lookNoticeMs, m_recordLook.get(), [this, answered, folder] {
        // Says nothing if the look has answered, or if no single or common recording request is
        // waiting any more, for example because the operator stopped it.
        if (*answered || (m_recordAsks.empty() && m_recordAllAsk == 0))
            return;
        // The folder whose look holds this one: the record folder itself, or, while every lane is
        // taken, the folders holding them. A look that answers meanwhile says nothing.
        QStringList holding = CRecordDiskLook::Holding(folder);
        if (holding.isEmpty())
            return;
        for (QString& held : holding)
            held = QDir::toNativeSeparators(held);
        const QString text =
            CInitLanguage::GetInstance()
                ->Translate(QStringLiteral(
                    LANG_KEY("Tip.The record folder %1 does not answer yet; the recording starts once it does.")))
                .arg(holding.join(QStringLiteral(", ")));
        if (m_window)
            m_window->ShowTip(text, true, 0);
        OperationLog(text);
    });
    return 0;
}

// Asks whether a window's channel may record, and starts it when the folder look allows it. A
// missing backup right gives -3 at once, and no folder gives -1. The refused callback is used just
// for a verdict that comes later, so a caller has to deal with the returned number as well.
int CDeviceHandle::AskToRecord(CPlayWndInfo& w, int address, Refused refused)
{
    if (!HasChannelRight(w.nDevId, w.nChannel, CHANNEL_RIGHT_BACKUP))
        return -3;
    // Each ask gets its own number. If the window is stopped and asked again before the first look
    // answers, the first answer finds another number and does nothing.
    const quint64 ask = ++m_askSerial;
    const int device = w.nDevId;
    const int channel = w.nChannel;
    const int result = LookAtRecordFolder([this, address, ask, device, channel, refused](int answer) {
        const auto it = m_recordAsks.find(address);
        if (it == m_recordAsks.end() || it->second != ask)
            return; // stopped, closed or taken meanwhile
        m_recordAsks.erase(it);
        CPlayWndInfo* now = LiveRecord(address);
        // The window may have been closed or have taken another channel during the look. Its
        // recording must not start then, and what was kept for a resume is forgotten.
        if (!now || now->nPlayStatus != 1 || !now->IsChannel(device, channel)) {
            m_resuming.erase(address);
            m_diskResumed.erase(address);
            return;
        }
        if (answer != 0) {
            if (refused)
                refused(answer);
            return;
        }
        // StartRecord does nothing while a gap is set, so it has to be cleared directly before the
        // call. OnRecordReply still knows when the gap began, from m_resuming.
        now->nRecordGapFrom = 0;
        StartRecord(now);
    });
    // Entered only when a look is really under way. The answer compares its number with this
    // entry, so an ask that is missing here counts as cancelled.
    if (result == 0)
        m_recordAsks[address] = ask;
    return result;
}

void CDeviceHandle::CancelRecordAsk(int address)
{
    // No start went out: what a resume kept for its answer goes too.
    if (m_recordAsks.erase(address) == 0)
        return;
    m_resuming.erase(address);
    m_diskResumed.erase(address);
}

void CDeviceHandle::SayRefusal(int result)
{
    // Two refusals are shown to the operator, and the missing disk is logged as well. Other
    // numbers, such as -1 for no folder or -3 for no right, pass silently here and are left to the
    // caller.
    if ((result == -2 || result == CLocalRecordFiles::kDiskAway) && m_window)
        m_window->ShowMessage(m_files.RefusalText());
    if (result == CLocalRecordFiles::kDiskAway)
        OperationLog(m_files.RefusalText());
}

// Works as a toggle for the record button. The order of the tests matters: a start after a dropped
// stream is stopped first, because it is itself a pending request or ask and the next test would
// swallow the click. Then come a paused recording, which ends, a running one, which is stopped,
// and at last a new start. The result is 0 unless the new start is refused at once.
int CDeviceHandle::StartManualRecord(int address, Refused refused)
{
    CPlayWndInfo* w = LiveRecord(address);
    if (!w || w->nPlayStatus != 1)
        return 0;
    // A recording whose button is on while its start after a drop is under way: a click stops it.
    if (StopResumeUnderWay(*w, address))
        return 0;
    if (RecordRequestPending(address) || RecordAskPending(address))
        return 0;
    // The operator stops a recording that waits for its stream: it does not start again.
    if (w->nRecordGapFrom != 0) {
        EndPausedRecording(*w, address);
        return 0;
    }
    // The store is asked, not the window's record, because a recording belongs to the channel and
    // may have been started from another window.
    if (Store()->IsChannelRecording(ChannelKey(w->nDevId, w->nChannel))) {
        StopRecord(w);
        return 0;
    }
    return AskToRecord(*w, address, [this, refused](int result) {
        SayRefusal(result);
        if (refused)
            refused(result);
    });
}

int CDeviceHandle::StartRecordAll()
{
    // One look for every window: each still idle when it answers starts.
    const quint64 ask = ++m_askSerial;
    const int result = LookAtRecordFolder([this, ask](int answer) {
        if (m_recordAllAsk != ask)
            return; // stopped meanwhile
        m_recordAllAsk = 0;
        if (answer != 0) {
            SayRefusal(answer);
            return;
        }
        // The windows are judged when the answer arrives, not when the button was pressed. One
        // that was closed, is already recording or has a request of its own by then is passed
        // over, and so is one without the backup right.
        ForEachLive([&](CPlayWndInfo& w, int address) {
            if (w.nPlayStatus != 1 || w.nRecordGapFrom != 0 || RecordAskPending(address)
                || RecordRequestPending(address) || Store()->IsChannelRecording(ChannelKey(w.nDevId, w.nChannel))
                || !HasChannelRight(w.nDevId, w.nChannel, CHANNEL_RIGHT_BACKUP))
                return;
            StartRecord(&w);
        });
    });
    if (result == 0)
        m_recordAllAsk = ask;
    return result;
}

void CDeviceHandle::StopRecordAll()
{
    // An answer still on its way finds 0 instead of its number and starts nothing.
    m_recordAllAsk = 0;
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus != 1)
            return;
        // A window is in one of several states: paused by a lost stream, in the middle of a
        // resume, recording normally, or still waiting for its folder look. Each of the first
        // three has its own way to end; the cancel below covers the last.
        if (w.nRecordGapFrom != 0)
            EndPausedRecording(w, address);
        else if (!StopResumeUnderWay(w, address) && Store()->IsChannelRecording(ChannelKey(w.nDevId, w.nChannel)))
            StopRecord(&w);
        CancelRecordAsk(address);
    });
}

bool CDeviceHandle::CaptureWindow(int address, const QString& path, int format)
{
    CPlayWndInfo* w = LiveRecord(address);
    if (!w || w->nPlayStatus != 1)
        return false;
    // Named and dated by the click, whenever its folder answers.
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::SnapshotRequest{w->nDevId, w->nChannel, 14, w->nPlayType,
                                                                         format, path.toUtf8(), qint32(m_now())});
    // The result true means the request was made, not that a picture exists. Success or failure
    // arrives later as a notification handled by OnPictureSaved.
    Post(m);
    return true;
}

bool CDeviceHandle::CaptureAlarmWindow(int index, int reason)
{
    const CPlayWndInfo* w = m_context->GetAlarmWndInfo(index);
    if (!w || w->nPlayStatus != 1)
        return false;
    // The path is left empty and the format comes from the context, where the live window's
    // snapshot gets both from its caller. The reason goes along and later decides the picture type
    // in the index.
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::SnapshotRequest{
        w->nDevId, w->nChannel, reason, PLAY_TYPE_ALARM, m_context->nPicture, {}, qint32(m_now())});
    Post(m);
    return true;
}

void CDeviceHandle::GotoPreset(long device, int channel, int preset)
{
    // Addresses the channel directly, so no window has to show it. The preset number comes from
    // the caller, while PtzControl takes it from the context.
    InnerMsgCodec::PtzCommand m;
    m.code = InnerMsgCode::kPtzFunction;
    m.deviceId = int(device);
    m.channel = channel;
    m.command = 11; // preset call
    m.value = preset;
    Inner_Msg_t msg = InnerMsgCodec::Encode(m);
    Post(msg);
}

bool CDeviceHandle::OpenWindowAudio(const CPlayWndInfo* w)
{
    // Sends the window's current bSoundOn as the value, so a caller changes the record first and
    // calls this afterwards. The result is true whether or not the message could be posted.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelValue{InnerMsgCode::kSoundOn, w->nDevId, w->nChannel, w->bSoundOn ? 1 : 0});
    Post(m);
    return true;
}

bool CDeviceHandle::CloseWindowAudio(const CPlayWndInfo* w)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelValue{InnerMsgCode::kSoundOff, w->nDevId, w->nChannel, 1});
    Post(m);
    return true;
}

bool CDeviceHandle::SetDecodeVolume(const CPlayWndInfo* w, int volume)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelValue{InnerMsgCode::kSetVolume, w->nDevId, w->nChannel, volume});
    Post(m);
    return true;
}

bool CDeviceHandle::GetDecodeVolume(const CPlayWndInfo* w)
{
    // Only asks for the volume. The return value says nothing about it, as the number is not known
    // when this function returns.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelValue{InnerMsgCode::kReadVolume, w->nDevId, w->nChannel});
    Post(m);
    return true;
}

bool CDeviceHandle::SetVideoEffect(int brightness, int contrast, int saturation, int hue)
{
    const int screen = m_context->nActiveLiveScreen;
    if (screen < 0 || screen >= CAppContext::kLiveScreens)
        return false;
    // A negative index means that no window of the screen is active, so there is nothing to
    // adjust.
    const int index = m_context->nActiveLiveWnd[screen];
    CPlayWndInfo* w = index < 0 ? nullptr : m_context->GetLiveWndInfo(screen, index);
    if (!w || w->nPlayStatus != 1)
        return false;
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::ColorRequest{InnerMsgCode::kSetColor, w->nDevId, w->nChannel,
                                                                      brightness, contrast, saturation, hue});
    Post(m);
    return true;
}

bool CDeviceHandle::ResetVideoEffect(const CPlayWndInfo* w)
{
    if (!w || w->nPlayStatus != 1)
        return false;
    // Posts a request to read the colours and sends no values of its own.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ColorRequest{InnerMsgCode::kReadColor, w->nDevId, w->nChannel});
    Post(m);
    return true;
}

void CDeviceHandle::StartTalk(long device, int channel, int screen)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::TalkRequest{InnerMsgCode::kStartTalk, int(device), channel});
    Post(m);
    // The talk is recorded before the device has agreed, so its page shows it at once. If the
    // start is refused, OnLogicMsgAck takes the record back.
    SetTalk(int(device), screen);
}

void CDeviceHandle::StopTalk(long device)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::TalkRequest{InnerMsgCode::kStopTalk, int(device)});
    Post(m);
    // The module keeps a talk with another device (a logout of some device stops its talk
    // only): the record of it stays, so that its page can still end it.
    if (m_context->nTalkDevId != int(device))
        return;
    SetTalk(0, -1);
}

void CDeviceHandle::SetTalk(int device, int screen)
{
    // The window hears of a change of device only. The same device moved to another screen updates
    // nTalkScreen silently. Device 0 stands for no talk and forces the screen to -1, so the two
    // fields cannot contradict each other.
    const bool changed = m_context->nTalkDevId != device;
    m_context->nTalkDevId = device;
    m_context->nTalkScreen = device == 0 ? -1 : screen;
    if (changed && m_window)
        m_window->TalkChanged();
}

// Steers the channel shown in the active window of the given screen. It needs a playing window and
// the PTZ right, then sorts the command into movement, lens or function, which go out under
// different codes. For movement and lens, value is passed on as the stop flag; for functions its
// meaning depends on the command.
void CDeviceHandle::PtzControl(int screen, int command, int value, int speed)
{
    if (screen < 0 || screen >= CAppContext::kLiveScreens)
        return;
    const int index = m_context->nActiveLiveWnd[screen];
    CPlayWndInfo* w = index < 0 ? nullptr : m_context->GetLiveWndInfo(screen, index);
    if (!w || w->nPlayStatus != 1 || !HasChannelRight(w->nDevId, w->nChannel, CHANNEL_RIGHT_PTZ))
        return;
    // A speed of 0 means that the caller has no wish of its own, and the screen's setting is used.
    const int useSpeed = speed != 0 ? speed : m_context->nPtzSpeed[screen];
    PTZ_STATE ptz{};
    const bool known = Store()->GetPtzState(ChannelKey(w->nDevId, w->nChannel), &ptz) == 0;
    // An unknown PTZ state counts as nothing running, so the commands that toggle below start
    // their function instead of stopping it.
    const int running = known ? ptz.Function : 0;

    InnerMsgCodec::PtzCommand m;
    m.deviceId = w->nDevId;
    m.channel = w->nChannel;
    if ((command >= PTZ_UP && command <= PTZ_RIGHT) || (command >= PTZ_UP_LEFT && command <= PTZ_DOWN_RIGHT)
        || command == PTZ_PAD_CENTRE || command == PTZ_AUTO_FOCUS) {
        m.code = InnerMsgCode::kPtzMove;
        m.command = command;
        m.value = useSpeed;
        m.stop = value;
    } else if (command >= PTZ_ZOOM_IN && command <= PTZ_IRIS_CLOSE) {
        m.code = InnerMsgCode::kPtzLens;
        m.command = command;
        m.value = useSpeed;
        m.stop = value;
    } else {
        m.code = InnerMsgCode::kPtzFunction;
        switch (command) {
        case PTZ_CALL_PRESET:
            // The preset is called for value 0 only; any other value ends here. A control that
            // reports two values for one click thus sends one call.
            if (value != 0)
                return;
            m.command = PTZ_CALL_PRESET;
            m.value = m_context->nPresetNo;
            break;
        case PTZ_RUN_CRUISE:
            m.command = PTZ_RUN_CRUISE;
            m.value = m_context->nCruiseNo;
            m.stop = value;
            break;
        case PTZ_AUX_OUTPUT:
            // The output button becomes two different commands: a nonzero value switches the
            // output on, 0 switches it off. Which output is meant comes from the context.
            m.command = value != 0 ? PTZ_AUX_ON : PTZ_AUX_OFF;
            m.value = m_context->nAuxValue;
            break;
        case PTZ_AUX_OUTPUT_2:
            m.command = value != 0 ? PTZ_AUX_ON : PTZ_AUX_OFF;
            m.value = 2;
            break;
        // The same button starts and stops: if the device is known to be panning, the start
        // becomes a stop.
        case PTZ_PAN_START: m.command = running == PTZ_PAN ? PTZ_PAN_STOP : PTZ_PAN_START; break;
        case PTZ_SCAN_LEFT_LIMIT:
        case PTZ_SCAN_RIGHT_LIMIT:
        case PTZ_SCAN_START:
        case PTZ_SCAN_STOP:
            // Only the start toggles, and only if a scan is running. The two limit commands and an
            // explicit stop go through unchanged.
            m.command = (command == PTZ_SCAN_START && running == PTZ_SCAN) ? PTZ_SCAN_STOP : command;
            m.value = 1;
            break;
        case PTZ_PATTERN_SET_START:
        case PTZ_PATTERN_SET_STOP:
        case PTZ_PATTERN_RUN_START:
        case PTZ_PATTERN_RUN_STOP:
        case PTZ_AUX_OFF:
        case PTZ_AUX_ON:
            // Pattern commands follow the scan's rule: a start while a pattern runs turns into a
            // stop. Setting a pattern and the direct output commands stay as they are.
            m.command = (command == PTZ_PATTERN_RUN_START && running == PTZ_PATTERN) ? PTZ_PATTERN_RUN_STOP : command;
            m.value = 1;
            break;
        default: return;
        }
    }
    Inner_Msg_t msg = InnerMsgCodec::Encode(m);
    Post(msg);
}

void CDeviceHandle::OnMouseMsg(int address, int message, int param, int x, int y, int width, int height)
{
    CPlayWndInfo* w = LiveRecord(address);
    // The sizes are divisors below, so a window without an area cannot be used.
    if (!w || w->nPlayStatus != 1 || width <= 0 || height <= 0)
        return;
    CDeviceRef dev(Store()->GetDevice(w->nDevId));
    // Mouse messages go out for one channel only, the index right behind the device's own
    // channels: with TotalChannel 8 that is channel 8. The stream size must be known, because it
    // is the target of the scaling.
    if (!dev || w->nChannel != dev->TotalChannel || dev->StreamWidth == 0 || dev->StreamHeight == 0)
        return;
    // Scales the point from window to stream size. With a stream 1920 wide in a window 640 wide, x
    // = 320 becomes 1920 * 320 / 640 = 960. The product is formed in 64 bits so that large sizes
    // cannot overflow before the division.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::MouseClickRequest{w->nDevId, int(qint64(dev->StreamWidth) * x / width),
                                         int(qint64(dev->StreamHeight) * y / height), message, param});
    Post(m);
}

void CDeviceHandle::SetUpgradeStatus(bool on)
{
    // No device is named: the field that normally holds one carries the flag, 1 for on and 0 for
    // off.
    Inner_Msg_t m = Message(InnerMsgCode::kCloudDeviceState, MSG_KIND_NOTIFY, on ? 1 : 0);
    Post(m);
}

void CDeviceHandle::NotifyDeviceDisconnected(long device)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::DeviceGone{InnerMsgCode::kDeviceDisconnected, int(device)});
    Post(m);
    // The talk module ends the talk only when it is with this device; the operator hears of it
    // as of a live window's drop, since nothing else shows that the voice went.
    if (m_context->nTalkDevId != int(device))
        return;
    // The talk's record is cleared here, without a stop request, as the module learned of the lost
    // device from the message above.
    SetTalk(0, -1);
    // The device may already be gone from the store; the text then shows its number in place of a
    // name.
    CDeviceRef dev(Store()->GetDevice(int(device)));
    const QString text = CInitLanguage::GetInstance()
                             ->Translate(QStringLiteral(
                                 LANG_KEY("Tip.The talk with %1 ended: the connection to the device was lost.")))
                             .arg(dev ? DeviceText(dev.get()) : QString::number(device));
    if (m_window)
        m_window->ShowTip(text, true, 0);
    OperationLog(text);
}

// ---------------------------------------------------------------- replies

void CDeviceHandle::OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    // Each answer arrives with its request, and the request's code decides what happens. Details
    // such as the window or the channel are decoded from the request, so the calls above need not
    // remember them. A message that cannot be decoded is reported as dropped and changes nothing.
    const int device = request.deviceId;
    switch (request.code) {
    case InnerMsgCode::kCloseWindow:
    case InnerMsgCode::kCloseChannel: {
        // Only a window close names its window; both name the channel.
        InnerMsgCodec::CloseWindowRequest close;
        InnerMsgCodec::ChannelRequest channelClose;
        const bool windowClose = request.code == InnerMsgCode::kCloseWindow;
        if (windowClose ? !InnerMsgCodec::Decode(request, &close) : !InnerMsgCodec::Decode(request, &channelClose)) {
            InnerMsgCodec::Dropped(request);
            break;
        }
        const int channel = windowClose ? close.channel : channelClose.channel;
        bool known = false;
        const CHANNEL_LIVE_STATE live = CChannelLiveState(Store(), ChannelKey(device, channel)).Read(&known);
        // The channel's image returns to idle only if no live state is left. Another window may
        // still show the channel, and its image must stay.
        if (!known || live.State == 0) {
            CDeviceRef dev(Store()->GetDevice(device));
            const bool ipc = IsIpc(dev.get());
            if (m_window)
                m_window->SetChannelImage(device, channel, ipc ? 0 : 1, ipc, false);
        }
        if (!m_window)
            break;
        if (!windowClose) {
            // A channel close names no window, so each live window that is idle by now is cleared.
            // Those that play something keep their picture.
            ForEachLive([&](CPlayWndInfo& w, int address) {
                if (w.nPlayStatus != 1)
                    ResetLiveWindow(address);
            });
        } else if (close.family == PLAY_TYPE_ALARM) {
            // An index outside the alarm windows has no record and is ignored.
            if (m_context->GetAlarmWndInfo(close.windowCode))
                m_window->ResetWnd(close.windowCode, 1);
        } else if (close.family != PLAY_TYPE_CONFIG && close.family != PLAY_TYPE_EMAP) {
            if (LiveRecord(close.windowCode))
                ResetLiveWindow(close.windowCode);
        }
        break;
    }
    case InnerMsgCode::kCloseDevice: {
        InnerMsgCodec::CloseDeviceRequest close;
        if (!InnerMsgCodec::Decode(request, &close)) {
            InnerMsgCodec::Dropped(request);
            break;
        }
        if (reply.result == 0) {
            ForEachLive([&](CPlayWndInfo& w, int address) {
                if (w.nPlayStatus != 1)
                    ResetLiveWindow(address);
            });
            // This is the second half of CloseAllOfDevice: the streams are closed, so the logout
            // may go. Sent earlier, it would end the session while streams still use it. After a
            // failed close no logout is posted.
            if (close.after != InnerMsgCodec::kAfterCloseNothing) {
                Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{
                    close.after == InnerMsgCodec::kAfterCloseRestart ? InnerMsgCode::kLogoutByCommand
                                                                     : InnerMsgCode::kLogoutDevice,
                    device, close.logoutFlag, close.logoutArg});
                Post(m);
            }
        }
        // A login asked for meanwhile goes after the logout (after nothing when the close failed:
        // the device is still logged in and the login finds it so).
        if (close.after != InnerMsgCodec::kAfterCloseNothing)
            LogoutCloseAnswered(close.deviceId);
        break;
    }
    case InnerMsgCode::kSwapWindows: {
        // The reply carries the request back: the two window addresses.
        InnerMsgCodec::SwapWindowsRequest swap;
        if (!InnerMsgCodec::Decode(reply, &swap)) {
            InnerMsgCodec::Dropped(reply);
            break;
        }
        const int first = swap.addressA;
        const int second = swap.addressB;
        CPlayWndInfo* a = LiveRecord(first);
        CPlayWndInfo* b = LiveRecord(second);
        if (!a || !b)
            break;
        // What an empty window says goes with it.
        const auto noteA = m_emptyNotes.extract(first);
        const auto noteB = m_emptyNotes.extract(second);
        if (noteA)
            m_emptyNotes[second] = noteA.mapped();
        if (noteB)
            m_emptyNotes[first] = noteB.mapped();
        if (m_window) {
            // The records are not exchanged yet, so window first is prepared by what b holds,
            // since it shows that content afterwards. Moving the exchange above this block would
            // reverse both tests.
            if (b->nPlayStatus != 1)
                ResetLiveWindow(first);
            else
                m_window->EnableRefreshWnd(first, false, 0);
            if (a->nPlayStatus != 1)
                ResetLiveWindow(second);
            else
                m_window->EnableRefreshWnd(second, false, 0);
        }
        // A plain three-step exchange through a temporary record. The pointers a and b keep naming
        // the same two windows; only their content changes places.
        CPlayWndInfo tmp(0);
        tmp.CopyFrom(*a);
        a->CopyFrom(*b);
        b->CopyFrom(tmp);
        if (m_window) {
            m_window->SetActiveWnd(second);
            // Read after the exchange, so each title already belongs to the content the window
            // shows now.
            m_window->SetWndTitle(first, 0, a->strTitle);
            m_window->SetWndTitle(second, 0, b->strTitle);
        }
        break;
    }
    case InnerMsgCode::kStartRecord:
    case InnerMsgCode::kStopRecord: OnRecordReply(request); break;
    case InnerMsgCode::kToggleStream: OnSwitchReply(request, reply); break;
    case InnerMsgCode::kLoginDevice: OnLoginReply(request, reply); break;
    case InnerMsgCode::kProbe: {
        InnerMsgCodec::ProbeRequest probe;
        // Behind a probe, too, an open may be waiting. It is replayed whatever the probe's result,
        // and OpenRealPlay then decides from the device's state.
        if (InnerMsgCodec::Decode(request, &probe))
            ReplayDeferred(probe.context, true, false);
        else
            InnerMsgCodec::Dropped(request);
        break;
    }
    case InnerMsgCode::kStartTalk:
        // A refused start ends only the talk it asked for (a later start may be running).
        if (reply.result != 0) {
            InnerMsgCodec::TalkRequest talk;
            if (InnerMsgCodec::Decode(request, &talk) && talk.deviceId == m_context->nTalkDevId)
                SetTalk(0, -1);
        }
        break;
    default: break;
    }
}

void CDeviceHandle::ReplayDeferred(int contextId, bool replay, bool useExtra, const QString& refused)
{
    Inner_Msg_t open;
    // Taking the request out of the store comes first, so it is used up on every path below, also
    // when it is discarded.
    if (TakeDeferredRequest(contextId, &open) != 0)
        return;
    const InnerMsgCodec::OpenChannel o = InnerMsgCodec::DecodeOpenChannel(open);
    if (!replay) {
        // A failed login without a refusal text gives nothing to say, so the open is simply
        // forgotten.
        if (refused.isEmpty() || open.code != InnerMsgCode::kOpenChannel)
            return;
        // The window the open was for says why nothing comes; a live one (the tour's turn, the
        // operator's open) shows the channel and opens it after the device's next login.
        CPlayWndInfo* w = OnLivePage(o.family) ? LiveRecord(o.windowCode) : nullptr;
        CDeviceRef dev(Store()->GetDevice(o.deviceId));
        // Only an empty window takes over the refused channel. One that has meanwhile started to
        // show something keeps it and just gets the text. Without a known device the text is all
        // there is as well.
        if (w && dev && w->nPlayStatus == 0)
            WaitRefused(*w, o.windowCode, *dev.get(), o.channel, o.streamType, o.family, o.requester);
        else if (m_window && (w || o.family == PLAY_TYPE_ALARM))
            m_window->SetWndMessage(o.windowCode, o.family == PLAY_TYPE_ALARM ? 1 : 0, refused);
        return;
    }
    // After a login only live windows are opened again this way; alarm, configuration and e-map
    // opens are left out.
    if (useExtra && (open.code != InnerMsgCode::kOpenChannel || !OnLivePage(o.family)))
        return;
    // Goes through the full open once more instead of posting the stored message, because rights,
    // device and window may have changed since it was stored.
    OpenRealPlay(o.deviceId, o.channel, o.streamType, o.windowCode, o.family, useExtra ? o.requester : 0,
                 o.snapshotReason, o.snapshot != 0);
}

void CDeviceHandle::OnLoginReply(const Inner_Msg_t& msg, const Inner_Msg_t& reply)
{
    InnerMsgCodec::LoginRequest request;
    if (!InnerMsgCodec::Decode(msg, &request)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    const int device = request.deviceId;
    const qint64 now = m_now();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    if (request.asked != 0) {
        const auto asked = m_askedLogins.find(device);
        // Counterpart of the count in LoginDevice. With two logins asked, the first answer leaves
        // 1 and the device still counts as logging in; the second removes the entry and tells the
        // window.
        if (asked != m_askedLogins.end() && --asked->second <= 0) {
            m_askedLogins.erase(asked);
            if (!LoggingIn(device) && m_window)
                m_window->LoginUnderWayChanged(device);
        }
    }
    // Result 0 is a new login and 1 a device that already had one; both count as success.
    const bool failed = reply.result != 0 && reply.result != 1;
    // Refused by the device: nothing tries it again by itself, and every window that waits for
    // the device says why, until the operator logs it in with other credentials.
    const int refusal = failed ? RefusalNoteOf(device) : int(CDeviceWindowNote::kNone);
    const QString refused = refusal == CDeviceWindowNote::kNone ? QString()
                                                                : COnlineStateKeys::RefusalWords(Store(), device);
    if (!refused.isEmpty() && m_window) {
        ForEachLive([&](CPlayWndInfo& w, int address) {
            // Only windows that wait for this device get the text. A window that plays is not
            // touched by a login that failed.
            if (w.nPlayStatus == 1 && w.bReconnect && w.nDevId == device)
                m_window->SetWndMessage(address, 0, refused);
        });
        // The windows this handle keeps no record of (playback, the e-map's video, Device Setup).
        m_window->DeviceWindowsNote(device, refusal);
    }
    {
        CDeviceRef dev(Store()->GetDevice(device));
        if (dev) {
            const QString name = QStringLiteral("[%1]").arg(DeviceText(dev.get()));
            QString text = lang->Translate(QStringLiteral("Oper.Device")).trimmed() + QLatin1Char(' ') + name
                + lang->Translate(QStringLiteral("Tip.Login success"));
            bool log = true;
            // Success is written only for a login that succeeded (1: it already had).
            if (reply.result != 0 && reply.result != 1) {
                text = lang->Translate(QStringLiteral("Oper.Device")).trimmed() + QLatin1Char(' ') + name
                    + lang->Translate(QStringLiteral("Tip.Login error"));
                // A quiet login, such as the tour's, leaves no failure in the log. It would
                // otherwise repeat at each of the tour's turns.
                log = request.quiet != 1;
            }
            const bool ipc = IsIpc(dev.get());
            // Either success ends the hold on the device, so the tour may open its channels again.
            if (reply.result == 0 || reply.result == 1)
                m_endedLogins.erase(device);
            // The channel entries are built for a fresh login only, before LoginDevice tells the
            // window that the device is there. The number covers the device's own and its remote
            // channels.
            if (reply.result == 0 && m_window) {
                m_window->CreateDevChannelItem(device, dev->TotalChannel + dev->RemoteChannel,
                                               dev->DevFac == 3 ? dev->AlarmChannel : 0, ipc);
                m_window->SetDevImage(device, 0, ipc);
                m_window->LoginDevice(device);
            }
            if (log && m_window) {
                InnerMsgCodec::LogNotice record;
                record.type = InnerMsgCodec::kOperationLog;
                record.time = qint32(now);
                record.text = text.toUtf8();
                m_window->InsertOperateLog(InnerMsgCodec::Encode(record));
            }
        }
    }
    // Comes last, when the device's entries exist and its hold is gone, because the replay may
    // open a window straight away.
    ReplayDeferred(request.context, !failed, true, refused);
}

void CDeviceHandle::OnRecordReply(const Inner_Msg_t& request)
{
    InnerMsgCodec::ChannelRequest record;
    if (!InnerMsgCodec::Decode(request, &record)) {
        InnerMsgCodec::Dropped(request);
        return;
    }
    const int device = record.deviceId;
    const int channel = record.channel;
    // The store's state is taken as the truth, not the result code of the answer. Start and stop
    // answers can thus share the same code.
    const bool recording = Store()->IsChannelRecording(ChannelKey(device, channel));
    int image = 0;
    const int address = record.window;
    // A start the operator's stop overtook: the stop's answer, still to come, says what is left.
    // (The stop's answer comes after it; should the start's be lost, that one ends the wait.)
    if (m_stoppedStarts.erase(address) != 0 && request.code == InnerMsgCode::kStartRecord)
        return;
    m_recordPending.erase(address);
    qint64 gapFrom = 0;
    if (const auto it = m_resuming.find(address); it != m_resuming.end()) {
        // The start of the gap is kept for a start answer only. It also tells the block below that
        // this was a resume and not an ordinary start by the operator.
        if (request.code == InnerMsgCode::kStartRecord)
            gapFrom = it->second;
        m_resuming.erase(it);
    }
    CPlayWndInfo* w = request.code == InnerMsgCode::kStopRecord && address == 0 ? nullptr : LiveRecord(address);
    const bool diskBack = m_diskResumed.erase(address) != 0;
    // A resumed recording reports how it went: on again after the disk returned, on again after a
    // lost stream, or not started. An ordinary start skips all three. The window must still play
    // the same channel, or the text would speak of the wrong one.
    if (w && gapFrom != 0 && w->nPlayStatus == 1 && w->IsChannel(device, channel)) {
        if (recording && diskBack)
            OperationLog(CInitLanguage::GetInstance()
                             ->Translate(QStringLiteral(LANG_KEY("Tip.The local recording of %1 goes on in a new file: "
                                                                 "the record disk of %2 is back (it was away from %3 "
                                                                 "to %4).")))
                             .arg(ChannelTitle(device, channel),
                                  QDir::toNativeSeparators(m_context->strHandleRecordPath),
                                  CTimeText::DateTime(gapFrom), CTimeText::DateTime(m_now())));
        else if (recording)
            OperationLog(
                CInitLanguage::GetInstance()
                    ->Translate(QStringLiteral(LANG_KEY("Tip.The local recording of %1 goes on in a new file; "
                                                        "its stream was lost from %2 to %3.")))
                    .arg(ChannelTitle(device, channel), CTimeText::DateTime(gapFrom), CTimeText::DateTime(m_now())));
        else
            TellRecording(QString::fromLatin1(kRecordingNotGoingOn), device, channel, CRecordResume::kModuleRefused);
    }
    if (w) {
        w->bLocalRecord = recording;
        // A playing window gives image 3 while recording and 2 otherwise; without one it stays 0.
        if (w->nPlayStatus == 1)
            image = recording ? 3 : 2;
        // The button shows what the module reports, whatever the click made of it.
        if (m_window)
            m_window->SetWndBtnState(address, 1, recording ? 1 : 0);
    }
    CDeviceRef dev(Store()->GetDevice(device));
    if (dev && m_window) {
        if (IsIpc(dev.get()))
            m_window->SetDevImage(device, image, true);
        else
            m_window->SetChannelImage(device, channel, image, false, false);
    }
    if (w && m_window)
        m_window->FreshRtMonitor(address);
}

// Handles a channel whose stream broke, in all live and alarm windows that show it. With
// spareWaiting, windows already marked for reconnect are passed over, because the caller has given
// them their text; without it they are reset and told like the rest.
void CDeviceHandle::ChannelFailed(int device, int channel, const QString& text, bool spareWaiting)
{
    qCDebug(lcLumoraDebug) << "stream of" << device << channel << "broke:" << text;
    bool waiting = false;
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus == 1 && w.IsChannel(device, channel) && !(spareWaiting && w.bReconnect)) {
            if (m_window) {
                // The reset comes before the text is set, so that the text is what the window ends
                // up showing.
                m_window->ResetWnd(address, 0);
                m_window->FreshRtMonitor(address);
            }
            // A live page's window (the operator's, a tour's turn) waits for its stream, as after
            // a lost session: a broken stream usually means the device dropped, and the
            // disconnect, and a refusal of the login after it, may come only later. The reconnect
            // step says which and opens it again once the device is logged in.
            if (OnLivePage(w.nPlayType)) {
                w.bReconnect = true;
                waiting = true;
            } else {
                // Windows of other families do not wait for the stream; the record is emptied and
                // only the text remains.
                w.Reset();
            }
            if (m_window)
                m_window->SetWndMessage(address, 0, text);
        }
    });
    if (waiting && m_window)
        m_window->StartReconnectTimer();
    ForEachAlarm([&](CPlayWndInfo& w, int index) {
        if (w.nPlayStatus == 1 && w.IsChannel(device, channel)) {
            if (m_window) {
                m_window->ResetWnd(index, 1);
                m_window->FreshRtMonitor(index);
            }
            w.Reset();
            if (m_window)
                m_window->SetWndMessage(index, 1, text);
        }
    });
    CDeviceRef dev(Store()->GetDevice(device));
    if (dev && m_window) {
        // The channel no longer delivers, so its image goes back to the idle one: on the device's
        // entry for an IPC, on the channel's for the others.
        const bool ipc = IsIpc(dev.get());
        m_window->SetChannelImage(device, channel, ipc ? 0 : 1, ipc, false);
    }
}

void CDeviceHandle::OnSwitchReply(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    InnerMsgCodec::ChannelRequest toggle;
    InnerMsgCodec::ChannelRequest answer;
    if (!InnerMsgCodec::Decode(request, &toggle) || !InnerMsgCodec::Decode(reply, &answer)) {
        InnerMsgCodec::Dropped(request);
        return;
    }
    // The switch is over whatever its result: the next one may go.
    CChannelLiveState live(Store(), ChannelKey(toggle.deviceId, toggle.channel));
    // Released before the result is examined, so a failed switch cannot block all later ones.
    live.ReleaseSwitchGate();
    if (reply.result != 0) {
        // A failed switch leaves no usable stream, so it is treated like a broken one. The reason
        // is carried in the answer's value.
        ChannelFailed(toggle.deviceId, toggle.channel, GetRealPlayErrorText(answer.value));
        return;
    }
    // The stream type is read from the channel's state instead of being assumed from the toggle,
    // so the record names what is really running. If the state is unknown, the record keeps its
    // old value.
    bool known = false;
    const CHANNEL_LIVE_STATE state = live.Read(&known);
    if (CPlayWndInfo* w = LiveRecord(toggle.value); w && known)
        w->nStreamType = state.StreamType;
}

// ---------------------------------------------------------------- notifications

void CDeviceHandle::OnLogicMsgNotify(const Inner_Msg_t& msg)
{
    // Entry for events that answer no request. The login state goes to one handler for both
    // directions, and a stalled and a resumed stream share another that differs by its flag.
    switch (msg.code) {
    case NOTIFY_LOGIN_STATE: OnDeviceDisconnected(msg); break;
    case NOTIFY_OPEN_RESULT: OnRealPlayOpened(msg); break;
    case NOTIFY_ARMING_REPORT: OnAlarmArmed(msg); break;
    case NOTIFY_STREAM_BROKEN: OnRealPlayFailed(msg); break;
    case NOTIFY_STREAM_STALLED: OnWindowRefresh(msg, true); break;
    case NOTIFY_STREAM_RESUMED: OnWindowRefresh(msg, false); break;
    case NOTIFY_RECORD_FILE_CLOSED: OnRecordState(msg); break;
    case NOTIFY_DISK_LOW: m_files.StartCleanup(); break;
    case NOTIFY_TIP_TEXT: OnPictureSaved(msg); break;
    default: break;
    }
}

void CDeviceHandle::OnDeviceDisconnected(const Inner_Msg_t& msg)
{
    InnerMsgCodec::DeviceState state;
    if (!InnerMsgCodec::Decode(msg, &state)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    const int device = state.deviceId;
    qCDebug(lcLumoraDebug) << "login state of" << device << "session" << state.session << "state"
                           << Store()->GetDeviceState(device);
    // Called for any change of the login state, so the store decides which one it was. In the
    // logged-in case the hold on the device ends and the window is told.
    if (Store()->GetDeviceState(device) == kStateLoggedIn) {
        m_endedLogins.erase(device);
        if (m_window)
            m_window->LoginDevice(device);
    } else {
        CDeviceRef dev(Store()->GetDevice(device));
        if (dev) {
            // A session number means that a connection was lost and its session has to be ended.
            // With 0 there is none, and only the device's entry is updated.
            if (state.session != 0) {
                Inner_Msg_t logout = InnerMsgCodec::Encode(
                    InnerMsgCodec::LoginControl{InnerMsgCode::kLogoutDevice, device, state.session, kSubKindUiAnswer});
                Post(logout);
                // The session's opens will not answer for their gates any more.
                CChannelLiveState::OpenGatesOfDevice(Store(), device);
                NotifyDeviceDisconnected(device);
                CEmapAlarmSink::Instance().Cleared(device);
                const QString offline = CInitLanguage::GetInstance()->Translate(
                    QStringLiteral(LANG_KEY("Tip.Device offline: the window opens again when it is back.")));
                ForEachLive([&](CPlayWndInfo& w, int address) {
                    // A window whose device the operator logged out keeps saying so.
                    if (w.nPlayStatus == 1 && OnLivePage(w.nPlayType) && w.nDevId == device && w.nLoggedOutLogin == 0) {
                        if (m_window) {
                            m_window->EnableRefreshWnd(address, true, 0);
                            m_window->SetWndMessage(address, 0, offline);
                        }
                        // The record keeps its channel, so the reconnect step can open the same
                        // one again. The timer is started only if at least one window waits.
                        w.bReconnect = true;
                        if (m_window)
                            m_window->StartReconnectTimer();
                    }
                });
            }
            if (m_window)
                m_window->LogoutDevice(device, dev->OrgID);
        }
    }
    // Passed on in both cases, after this handle has updated its own records.
    if (m_window)
        m_window->NotifyLogicMsg(msg);
}

void CDeviceHandle::OnRealPlayOpened(const Inner_Msg_t& msg)
{
    const InnerMsgCodec::OpenResult opened = InnerMsgCodec::DecodeOpenResult(msg);
    const int device = opened.deviceId;
    const int channel = opened.channel;
    const int result = opened.result;
    const int address = opened.windowCode;
    const int playType = opened.family;
    // The result names its window by address and family together. The record found may hold
    // another channel by now, which is tested below.
    CPlayWndInfo* w = RecordOf(address, playType);
    const int kind = playType == PLAY_TYPE_ALARM ? 1 : 0;
    qCDebug(lcLumoraDebug) << "open result" << device << channel << "window" << address << "result" << result;

    // Only live-page opens (the tree and the reconnect step, which reopens tour windows too) shut
    // the gate, each for its window.
    if (OnLivePage(playType))
        CChannelLiveState(Store(), ChannelKey(device, channel)).ReleaseOpenGate(address);
    if (!w)
        return;
    // The window was given another channel while the open was under way. A stream that opened has
    // no owner then and is closed at once; a failed one needs nothing. The new channel's record is
    // left alone.
    if (!w->IsChannel(device, channel)) {
        if (result == 0) {
            InnerMsgCodec::CloseWindowRequest close;
            close.deviceId = device;
            close.channel = channel;
            close.windowCode = AddressOf(*w);
            close.windowId = qint32(w->nNativeWnd);
            Inner_Msg_t m = InnerMsgCodec::Encode(close);
            Post(m);
        }
        return;
    }
    if (result != 0) {
        const QString text = GetSdkErrorText(NOTIFY_OPEN_RESULT, result, opened.detail);
        // For this result another window with the same channel and stream type is searched among
        // the windows of the family. If there is one, this window is given up. If there is none,
        // the record stays as it is. For the configuration window the other one is taken for
        // granted.
        if (result == -14) {
            bool other = false;
            CPlayWndInfo* twin = nullptr;
            int twinAddress = -1;
            auto same = [&](CPlayWndInfo& o, int a) {
                if (!other && &o != w && o.nPlayStatus == 1 && o.nStreamType == w->nStreamType
                    && o.IsChannel(device, channel)) {
                    other = true;
                    twin = &o;
                    twinAddress = a;
                }
            };
            if (playType == PLAY_TYPE_ALARM)
                ForEachAlarm(same);
            else if (playType == PLAY_TYPE_CONFIG)
                other = true;
            else
                ForEachLive(same);
            if (other) {
                // The operator's paused recording would vanish with this window, so it moves to
                // the window that shows the channel. This must happen before the reset, which
                // empties the record it is read from.
                if (twin && w->nRecordGapFrom != 0 && OnLivePage(playType))
                    HandOverPausedRecording(*w, *twin, twinAddress);
                w->Reset();
            }
        } else if (!w->bReconnect) {
            // A window that is being reconnected keeps its record despite the error, so the next
            // step can try again. A first open that fails leaves the window empty.
            w->Reset();
        }
        if (m_window)
            m_window->SetWndMessage(address, kind, text);
        return;
    }
    CDeviceRef dev(Store()->GetDevice(device));
    const bool ipc = IsIpc(dev.get());
    if (dev && m_window)
        m_window->SetChannelImage(device, w->nChannel, ipc ? 2 : 0, ipc, false);
    // The stream is open: what the window said while it waited goes (until its first picture the
    // window says it waits by itself).
    if (m_window && playType != PLAY_TYPE_CONFIG && playType != PLAY_TYPE_EMAP)
        m_window->SetWndMessage(address, kind, QString());
    w->bReconnect = false;
    w->nLoggedOutLogin = 0;
    // Number of the window set in calls to the main window: 0 for live, 1 for alarm, 4 for
    // configuration and 5 for the e-map.
    int set = 0;
    if (playType == PLAY_TYPE_ALARM) {
        w->nAlarmStart = m_now();
        set = 1;
    } else if (playType == PLAY_TYPE_CONFIG) {
        set = 4;
    } else if (playType == PLAY_TYPE_EMAP) {
        // Set 5 is the one OnWindowRefresh uses for the e-map windows as well.
        set = 5;
    } else if (m_window && m_context->nActiveLiveWnd[w->nPageNo] == w->nWndIndex) {
        // The buttons follow the active window, so they are refreshed only if this one is active
        // on its screen.
        m_window->RefreshWndBtnStatus(address);
    }
    if (dev) {
        w->strTitle = ChannelTitle(*dev.get(), w->nChannel);
        if (m_window) {
            m_window->SetWndTitle(address, set, w->strTitle);
            m_window->EnableRefreshWnd(address, false, set);
        }
    }
    // The stream is back, so a recording that was paused when it broke may go on. The gap is what
    // tells this open apart from an ordinary one.
    if (OnLivePage(playType) && w->nRecordGapFrom != 0)
        ResumeRecording(*w, address);
}

QString CDeviceHandle::ChannelTitle(const DEVICE_INFO& dev, int channel) const
{
    QString channelName = Store()->GetChannelName(dev.ID, channel);
    // A channel without a name is called by its number counted from 1: index 4 gives the word for
    // channel followed by 5.
    if (channelName.isEmpty())
        channelName = CInitLanguage::GetInstance()->Translate(QStringLiteral("Channel")) + QString::number(channel + 1);
    return COrganizationData::ChannelTitleText(DeviceText(&dev), channelName);
}

QString CDeviceHandle::ChannelTitle(int device, int channel) const
{
    CDeviceRef dev(Store()->GetDevice(device));
    // With the device unknown there is neither name nor address, so the channel's key stands in
    // and the text still says which channel is meant.
    return dev ? ChannelTitle(*dev.get(), channel) : QString::fromLatin1(ChannelKey(device, channel));
}

void CDeviceHandle::OnAlarmArmed(const Inner_Msg_t& msg)
{
    InnerMsgCodec::ArmingReport report;
    if (!InnerMsgCodec::Decode(msg, &report)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    HANDLE_CONTEXT ctx;
    // The context is taken by its id and holds the alarm with its configuration. If it is not
    // found, or has no configuration, nothing can be linked to the alarm.
    if (m_context->TakeHandleContext(report.context, ctx) != 0 || !ctx.config)
        return;
    // The e-map window takes alarms whose linkage includes it, ends too.
    if (ctx.config->Emap != 0) {
        // State 1 is the start of an alarm; anything else is passed to the e-map as its end. The
        // window pops up for a start only, while the alarm itself is reported both ways.
        const bool start = report.state == 1;
        const CEmapAlarmSink& emap = CEmapAlarmSink::Instance();
        if (start && m_context->bPopEmap)
            emap.Show();
        emap.Alarm(ctx.alarm[0], ctx.alarm[1], CEmapAlarmSink::ItemType(ctx.alarm[2]), start ? 1 : 0, ctx.alarm[2]);
    }
    // Only a starting alarm opens video.
    if (!m_window || ctx.config->Open != 1 || report.state != 1)
        return;
    // The dialog appears only if there is a policy to show in it. The alarm is handed to the
    // window in either case.
    if (m_context->bPopDialog && !ctx.config->IsPolicyListEmpty())
        m_window->ShowAlarmVideoDlg();
    m_window->ShowAlarm(ctx.alarm[0], ctx.alarm[1], ctx.alarm[2], ctx.config);
}

void CDeviceHandle::OnRealPlayFailed(const Inner_Msg_t& msg)
{
    InnerMsgCodec::StreamNotice notice;
    if (!InnerMsgCodec::Decode(msg, &notice)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    const int device = notice.deviceId;
    const int channel = notice.channel;
    const QString text = TroubleText(device, GetSdkErrorText(NOTIFY_STREAM_BROKEN, notice.result, notice.error));
    // A live page's window whose stream broke keeps its channel, shows why and is opened again by
    // the reconnect step, as the windows of a dropped device are; the others close.
    bool waiting = false;
    // Runs before ChannelFailed on purpose. The live windows are marked as waiting first, and
    // ChannelFailed, called with spareWaiting, then deals only with the others. In reverse order
    // it would reset the live windows as well.
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus != 1 || !OnLivePage(w.nPlayType) || !w.IsChannel(device, channel))
            return;
        w.bReconnect = true;
        waiting = true;
        if (m_window) {
            m_window->EnableRefreshWnd(address, true, 0);
            m_window->SetWndMessage(address, 0, text);
        }
    });
    ChannelFailed(device, channel, text, true);
    if (waiting && m_window)
        m_window->StartReconnectTimer();
}

void CDeviceHandle::OnWindowRefresh(const Inner_Msg_t& msg, bool enable)
{
    InnerMsgCodec::StreamNotice notice;
    if (!InnerMsgCodec::Decode(msg, &notice)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    if (!m_window)
        return;
    const int device = notice.deviceId;
    const int channel = notice.channel;
    // A playback stream concerns the playback windows only. The live windows of the same channel
    // have their own stream and are left alone.
    if (notice.playback == 1) {
        for (int i = 0; i < CAppContext::kPlaybackWindows; ++i)
            if (CPlayWndInfo* w = m_context->GetPlaybackWndInfo(i); w && w->IsChannel(device, channel))
                m_window->EnableRefreshWnd(i, enable, 2);
        return;
    }
    // A stalled live window says its stream failed, not just grey; the flowing stream clears it.
    // A stream that has sent nothing since its open is still connecting (a camera that is slow to
    // send its first key frame): no error yet.
    QString stalled;
    // Left empty when the stream flows again, so that setting it below clears the earlier text.
    if (enable)
        stalled = notice.connecting
            ? CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Main.Connecting device now")))
            : TroubleText(device, GetSdkErrorText(NOTIFY_STREAM_BROKEN, 0, -1));
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nPlayStatus == 1 && w.IsChannel(device, channel)) {
            m_window->EnableRefreshWnd(address, enable, 0);
            m_window->SetWndMessage(address, 0, stalled);
        }
    });
    ForEachAlarm([&](CPlayWndInfo& w, int index) {
        if (w.nPlayStatus == 1 && w.IsChannel(device, channel))
            m_window->EnableRefreshWnd(index, enable, 1);
    });
    // The configuration and e-map windows, like the alarm windows, change their refresh state only
    // and get no text.
    if (CPlayWndInfo* w = m_context->GetConfigWndInfo(); w && w->IsChannel(device, channel))
        m_window->EnableRefreshWnd(w->nWndIndex, enable, 4);
    for (int i = 0; i < CAppContext::kEmapWindows; ++i)
        if (CPlayWndInfo* w = m_context->GetEmapWndInfo(i); w && w->IsChannel(device, channel))
            m_window->EnableRefreshWnd(i, enable, 5);
}

QString CDeviceHandle::TroubleText(int device, const QString& error) const
{
    // The order picks the most telling reason. If the device is logged in, the error itself is the
    // cause; if it refused the login, its words are shown; otherwise it is offline and the windows
    // wait for it.
    if (Store()->GetDeviceState(device) == kStateLoggedIn)
        return error;
    // A device that refused its login is not just offline: nothing brings it back by itself.
    const QString refused = COnlineStateKeys::RefusalWords(Store(), device);
    if (!refused.isEmpty())
        return refused;
    return CInitLanguage::GetInstance()->Translate(
        QStringLiteral(LANG_KEY("Tip.Device offline: the window opens again when it is back.")));
}

void CDeviceHandle::OnRecordState(const Inner_Msg_t& msg)
{
    InnerMsgCodec::RecordClosed closed;
    if (!InnerMsgCodec::Decode(msg, &closed)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    const int device = closed.deviceId;
    const int channel = closed.channel;
    const int state = closed.reason;
    CDeviceRef dev(Store()->GetDevice(device));
    if (!dev)
        return;
    const bool failed = state == InnerMsgCodec::kRecordCloseWriteFailed;
    // A file closed for rotation is followed by the next one, so the channel still counts as
    // recording. Any other reason ends the state, at least for now.
    const bool recording = state == InnerMsgCodec::kRecordCloseRotation;
    // Set before the windows are treated, since other functions ask the store and not the window
    // whether a channel records.
    Store()->SetChannelRecording(ChannelKey(device, channel), recording);
    int image = 0;
    CPlayWndInfo* w = RecordingWindow(device, channel);
    // Decides from the reason and the window what becomes of the recording: resume with the
    // stream, wait for the disk, end or stop. The texts further down follow the same decision, so
    // it is made once.
    const CRecordResume::AtClose next = CRecordResume::WhenClosed(state, w);
    if (w) {
        const int address = AddressOf(*w);
        if (next == CRecordResume::AtClose::Resume || next == CRecordResume::AtClose::WaitsForDisk) {
            // The operator's recording stays on (its button too) and goes on in a new file once
            // the window plays again, or its disk is back; the gap starts where this file ends.
            if (w->nRecordGapFrom == 0)
                w->nRecordGapFrom = closed.stopTime > 0 ? closed.stopTime : m_now();
            if (next == CRecordResume::AtClose::WaitsForDisk) {
                // Only the address is remembered. Whether the window still wants its recording is
                // tested later by AnyWaitsForDisk.
                m_diskWaits.insert(address);
                WatchRecordDisk();
            }
        } else {
            w->bLocalRecord = recording;
        }
        if (m_window) {
            m_window->SetWndBtnState(address, 1, w->bLocalRecord ? 1 : 0);
            m_window->FreshRtMonitor(address);
        }
        if (w->nPlayStatus == 1)
            image = recording ? 3 : 2;
    }
    if (next == CRecordResume::AtClose::Ended)
        TellRecording(
            QStringLiteral(LANG_KEY("Tip.The local recording of %1 ended: its stream was lost and its window closed.")),
            device, channel);
    else if (next == CRecordResume::AtClose::Stopped)
        TellRecording(QStringLiteral(LANG_KEY("Tip.The local recording of %1 stopped: %2")), device, channel,
                      state == InnerMsgCodec::kRecordCloseDiskAway ? CLocalRecordFiles::kDiskAway
                                                                   : CRecordResume::kModuleRefused);
    else if (next == CRecordResume::AtClose::WaitsForDisk) {
        const QString text =
            CInitLanguage::GetInstance()
                ->Translate(QStringLiteral(LANG_KEY(
                    "Tip.The local recording of %1 waits: the record disk of %2 is not there now (not mounted, or "
                    "another disk in its place). It goes on by itself once the disk is back.")))
                .arg(ChannelTitle(device, channel), QDir::toNativeSeparators(m_context->strHandleRecordPath));
        if (m_window)
            m_window->ShowTip(text, true, 0);
        OperationLog(text);
    }
    if (!recording && state == 2 && m_window)
        m_window->ShowTip(
            CInitLanguage::GetInstance()->Translate(QStringLiteral(
                "Tip.The disk is full,so all the handle record is stoped,please remove the files in the disk!")),
            true, 0);

    const QString name = QString::fromUtf8(closed.fileName);
    const QString folder = QString::fromUtf8(closed.folder);
    const QString path = folder + QLatin1Char('/') + name;
    CInitLanguage* lang = CInitLanguage::GetInstance();
    if (failed && m_window) {
        const QString text = lang->Translate(QStringLiteral("Tip.Recording stopped: %1 could not be written on (is its "
                                                            "disk full?). It keeps what was recorded until then."))
                                 .arg(QDir::toNativeSeparators(path));
        m_window->ShowTip(text, true, 0);
        OperationLog(text);
    }
    const bool diskFull = state == InnerMsgCodec::kRecordCloseDiskFull;
    // A full disk is looked at even if no file was named, because the message about it needs the
    // free space.
    if (!name.isEmpty() || diskFull) {
        // The file and its folder are read off the window's thread: a folder that stops answering
        // holds only its look. The looks answer in the order of the closes.
        struct SClose
        {
            // Carries what the look found to the answer. The starting values mean that nothing is
            // known: free stays -1 if the space cannot be read, and kept stays false if there is
            // no file.
            CLocalRecordFiles::SFinishLook finish;
            qint64 free = -1;
            bool kept = false;
        };
        const auto found = std::make_shared<SClose>();
        std::function<CLocalRecordFiles::SFinishLook()> finish;
        // Without a file name this function stays empty, which the look tests before calling it. A
        // held size is converted from KB to bytes, so 2048 becomes 2097152; zero or less becomes
        // -1 for unknown.
        if (!name.isEmpty())
            finish = m_files.FinishLook(path, closed.startTime, closed.stopTime, m_context->strHandleRecordPath,
                                        closed.elsewhere != 0, closed.heldKb > 0 ? qint64(closed.heldKb) * 1024 : -1);
        // The look needs some folder to work on, so the configured record folder stands in if the
        // message names none.
        const QString stopFolder = folder.isEmpty() ? m_context->strHandleRecordPath : folder;
        FileLook()->Run(
            stopFolder,
            [found, finish, diskFull, path, stopFolder, probe = m_files.FreeSpaceProber()] {
                if (finish)
                    found->finish = finish();
                if (diskFull) {
                    // Whether the file is there is checked on the spot, because the message
                    // promises the operator that it was kept.
                    found->kept = finish && QFileInfo(path).isFile();
                    found->free = probe ? probe(stopFolder) : -1;
                }
                return QVariant();
            },
            [this, found, device, channel, path, name, next, diskFull, stopFolder,
             stopTime = qint64(closed.stopTime)](const QVariant&) {
                CInitLanguage* lang = CInitLanguage::GetInstance();
                if (!name.isEmpty()) {
                    qint64 playsUntil = 0;
                    const CLocalRecordFiles::EFinished finished = m_files.EnterFinished(device, channel, path,
                                                                                        found->finish, &playsUntil);
                    // The gap of a resumed recording starts where this file's pictures end, not when
                    // the loss was noticed.
                    CPlayWndInfo* now = RecordingWindow(device, channel);
                    // Moves the start of the gap back to the last picture. If the file was closed
                    // at 1000 but plays until 996, the gap begins at 996. The comparison with the
                    // stop time makes sure that the gap still comes from this close; one that was
                    // cleared or set by another close is not changed.
                    if (now && next == CRecordResume::AtClose::Resume && playsUntil > 0
                        && now->nRecordGapFrom == stopTime)
                        now->nRecordGapFrom = playsUntil;
                    // A file that was entered needs no word. The other two outcomes are logged, so
                    // the operator knows why the playback search does not show it.
                    switch (finished) {
                    case CLocalRecordFiles::EFinished::Done: break;
                    case CLocalRecordFiles::EFinished::NotIndexed: NotIndexed(path); break;
                    case CLocalRecordFiles::EFinished::Unplayable:
                        OperationLog(lang->Translate(QStringLiteral("Tip.%1 holds no picture that plays: it is kept "
                                                                    "on disk but not entered in the recording index."))
                                         .arg(QDir::toNativeSeparators(path)));
                        break;
                    }
                }
                // Follows the entry of the file, so its log line comes after any about the index.
                if (diskFull)
                    DiskFullStop(device, channel, stopFolder, found->kept ? path : QString(), found->free);
            });
    }
    if (state != 3 && m_window) {
        if (IsIpc(dev.get()))
            m_window->SetDevImage(device, image, true);
        else
            m_window->SetChannelImage(device, channel, image, false, false);
    }
}

void CDeviceHandle::OnPictureSaved(const Inner_Msg_t& msg)
{
    InnerMsgCodec::TipText tip;
    if (!InnerMsgCodec::Decode(msg, &tip)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    if (tip.result == InnerMsgCodec::kSnapshotFolderAway) {
        // Refused as a recording is: said in the live window and the operation log.
        const QString text = QString::fromUtf8(tip.text);
        if (m_window)
            m_window->ShowMessage(text);
        OperationLog(text);
        return;
    }
    // Any other result that is not a taken picture has no file to enter.
    if (tip.result != InnerMsgCodec::kSnapshotTaken)
        return;
    {
        CDeviceRef dev(Store()->GetDevice(tip.deviceId));
        if (!dev)
            return;
    }
    const QString path = QString::fromUtf8(tip.text);
    const int type = CLocalRecordFiles::PictureType(tip.reason);
    // The picture is looked at off the window's thread, behind the looks of its folder before it.
    // Its folder's mark too: the row is entered without touching the folder.
    FileLook()->Run(
        QFileInfo(path).path(),
        [path, rowLook = m_files.RowLooker()] {
            // Runs in the look, off the window's thread. A size of -1 stands for no such file; the
            // second value is what the index row needs to know about the folder.
            const QFileInfo info(path);
            if (path.isEmpty() || !info.isFile())
                return QVariantList{qint64(-1), QString()};
            return QVariantList{info.size(), rowLook ? rowLook(path) : QString()};
        },
        [this, device = tip.deviceId, channel = tip.channel, type, path,
         when = qint64(tip.when)](const QVariant& found) {
            const QVariantList facts = found.toList();
            // A missing value reads as -1, the same as a missing file.
            const qint64 bytes = facts.value(0, qint64(-1)).toLongLong();
            // The log line is written only if the picture exists but could not be entered. Without
            // a file there is nothing of which to say that it was kept.
            if (!m_files.IndexPicture(device, channel, type, path, when, bytes, facts.value(1).toString())
                && bytes >= 0)
                NotIndexed(path);
        });
}

CRecordDiskLook* CDeviceHandle::FileLook()
{
    // Created on first use and shared by finished recordings and pictures, so looks at one folder
    // stay in order. The free-space check before a recording and the watch for a missing disk have
    // look objects of their own.
    if (!m_fileLook)
        m_fileLook = std::make_unique<CRecordDiskLook>();
    return m_fileLook.get();
}

void CDeviceHandle::DiskFullStop(int device, int channel, const QString& folder, const QString& keptFile, qint64 free)
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    // Measured now: the cleanup may have made room since the stop, so "now" is said.
    QString text = free < 0
        ? lang->Translate(QStringLiteral(LANG_KEY("Tip.The local recording of %1 stopped: the disk of the "
                                                  "record folder %2 fell below the %3 kept free; its free "
                                                  "space cannot be read now.")))
              .arg(ChannelTitle(device, channel), QDir::toNativeSeparators(folder),
                   CFreeSpaceRule::SizeText(m_files.MinimumBytes()))
        : lang->Translate(QStringLiteral(LANG_KEY("Tip.The local recording of %1 stopped: the disk of the "
                                                  "record folder %2 fell below the %3 kept free (%4 free "
                                                  "now).")))
              .arg(ChannelTitle(device, channel), QDir::toNativeSeparators(folder),
                   CFreeSpaceRule::KeptText(m_files.MinimumBytes(), 0, free),
                   CFreeSpaceRule::FreeText(free, m_files.MinimumBytes(), 0));
    // The sentence about the kept file is added only if the look found it on disk; an empty path
    // stands for none.
    if (!keptFile.isEmpty())
        text += QLatin1Char(' ')
            + lang->Translate(QStringLiteral(LANG_KEY("Tip.%1 keeps what was recorded until then.")))
                  .arg(QDir::toNativeSeparators(keptFile));
    OperationLog(text);
}

void CDeviceHandle::NotIndexed(const QString& path)
{
    OperationLog(CInitLanguage::GetInstance()
                     ->Translate(QStringLiteral("Tip.%1 is kept on disk but could not be entered in the index "
                                                "now; the playback search finds it only once it is."))
                     .arg(QDir::toNativeSeparators(path)));
}

CPlayWndInfo* CDeviceHandle::RecordingWindow(int device, int channel) const
{
    CPlayWndInfo* found = nullptr;
    // A channel can be shown in several windows. The one that carries the local recording is
    // preferred, since its button and its gap are at stake; otherwise any live window of the
    // channel will do, and the result may be null.
    ForEachLive([&](CPlayWndInfo& w, int) {
        if (!found && w.nState == 1 && w.bLocalRecord && w.IsChannel(device, channel))
            found = &w;
    });
    return found ? found : m_context->FindLiveWndInfo(device, channel);
}

void CDeviceHandle::ResumeRecording(CPlayWndInfo& w, int address)
{
    // Under way from the ask on (its gap kept until the start goes out): a click ends it.
    m_resuming[address] = w.nRecordGapFrom;
    // Used in two places: directly if the ask fails at once, and later if the folder look says no.
    // Both ways have to clear the same marks, switch the button off and tell the operator.
    const auto refused = [this, address](int result) {
        m_resuming.erase(address);
        m_diskResumed.erase(address);
        CPlayWndInfo* now = LiveRecord(address);
        if (!now)
            return;
        // Without this the window would count as paused for ever, and its next open would try to
        // resume again.
        now->nRecordGapFrom = 0;
        now->bLocalRecord = false;
        if (m_window)
            m_window->SetWndBtnState(address, 1, 0);
        TellRecording(QString::fromLatin1(kRecordingNotGoingOn), now->nDevId, now->nChannel, result);
    };
    // Only a refusal that is known at once comes back here. Zero means that the look is under way
    // and the callback will deal with a later refusal.
    if (const int result = AskToRecord(w, address, refused))
        refused(result);
}

void CDeviceHandle::WatchRecordDisk()
{
    // The timer is made once and reused. It belongs to this handle, so its connection ends with
    // it. An active one is not started again, which would push its next tick back with each window
    // that joins.
    if (!m_diskWatch) {
        m_diskWatch = std::make_unique<QTimer>();
        m_diskWatch->setInterval(kDiskWatchMs);
        QObject::connect(m_diskWatch.get(), &QTimer::timeout, [this] { LookForRecordDisk(); });
    }
    if (!m_diskWatch->isActive())
        m_diskWatch->start();
}

// Also tidies up: windows that no longer wait are removed, and the timer stops when none is left.
// It uses the timer without a test, so WatchRecordDisk must have run before.
bool CDeviceHandle::AnyWaitsForDisk()
{
    // Only windows that still keep their paused recording wait (the operator may have stopped it,
    // or the window closed or took another channel).
    for (auto it = m_diskWaits.begin(); it != m_diskWaits.end();) {
        const CPlayWndInfo* w = LiveRecord(*it);
        it = w && w->bLocalRecord && w->nRecordGapFrom != 0 ? std::next(it) : m_diskWaits.erase(it);
    }
    if (m_diskWaits.empty())
        m_diskWatch->stop();
    return !m_diskWaits.empty();
}

void CDeviceHandle::LookForRecordDisk()
{
    if (!AnyWaitsForDisk())
        return;
    // The folder is looked at off the window's thread; one that stops answering holds only its look.
    if (!m_diskLook)
        m_diskLook = std::make_unique<CRecordDiskLook>();
    // One look at a time. While the folder does not answer, further ticks must not pile up more
    // looks behind it.
    if (m_diskLook->Pending() > 0)
        return;
    m_diskLook->Run(
        m_context->strHandleRecordPath,
        [check = m_files.FolderChecker(), folder = m_context->strHandleRecordPath] {
            // Without a checker the folder counts as present, so the recordings are not held back
            // for ever.
            return QVariant(!check || check(folder, nullptr));
        },
        [this](const QVariant& here) {
            if (here.toBool())
                RecordDiskBack();
        });
}

void CDeviceHandle::RecordDiskBack()
{
    // Asked again, because the operator may have stopped the recordings while the look was under
    // way.
    if (!AnyWaitsForDisk())
        return;
    // The set is emptied and the watch stopped before any recording is resumed. If the disk goes
    // away once more, OnRecordState enters the window anew and starts the watch again.
    const std::set<int> back = std::move(m_diskWaits);
    m_diskWaits.clear();
    m_diskWatch->stop();
    // One whose stream is away too goes on when it plays again.
    for (int address : back)
        if (CPlayWndInfo* w = LiveRecord(address); w && w->nPlayStatus == 1) {
            m_diskResumed.insert(address); // refused again: said by the resume, which forgets it
            ResumeRecording(*w, address);
        }
}

void CDeviceHandle::HandOverPausedRecording(CPlayWndInfo& from, CPlayWndInfo& to, int toAddress)
{
    const qint64 gapFrom = from.nRecordGapFrom;
    // The first window gives up its claim in any case, also if the other one needs nothing.
    // Otherwise two windows could resume the same channel.
    from.nRecordGapFrom = 0;
    from.bLocalRecord = false;
    // The channel records already (the recording is the channel's, whichever window shows it).
    if (to.bLocalRecord || Store()->IsChannelRecording(ChannelKey(to.nDevId, to.nChannel)))
        return;
    to.bLocalRecord = true;
    to.nRecordGapFrom = gapFrom;
    if (m_window)
        m_window->SetWndBtnState(toAddress, 1, 1);
    // A window that already plays gets no further open result that would trigger the resume, so it
    // starts here. One that still waits is resumed by OnRealPlayOpened.
    if (!to.bReconnect)
        ResumeRecording(to, toAddress);
}

void CDeviceHandle::EndPausedRecording(CPlayWndInfo& w, int address)
{
    // Comes first, because an ask whose look is still running would otherwise start the recording
    // after all.
    CancelRecordAsk(address);
    w.nRecordGapFrom = 0;
    w.bLocalRecord = false;
    if (m_window)
        m_window->SetWndBtnState(address, 1, 0);
}

bool CDeviceHandle::StopResumeUnderWay(CPlayWndInfo& w, int address)
{
    const auto it = m_resuming.find(address);
    if (it == m_resuming.end())
        return false;
    // Removed at once, so that an answer still to come is not reported as a recording that goes
    // on.
    m_resuming.erase(it);
    // The module takes requests in order: the stop ends the file the start makes. A start still
    // waiting for its look never goes out.
    if (!RecordAskPending(address)) {
        // Reached only if the start has really been sent. The mark makes OnRecordReply skip the
        // start's answer, which would switch the button on again for a moment. The test has to
        // precede EndPausedRecording, which cancels a waiting ask and would make it look as if the
        // start had gone out.
        m_stoppedStarts.insert(address);
        StopRecord(&w);
    }
    EndPausedRecording(w, address);
    return true;
}

void CDeviceHandle::EndPausedRecordings(int device)
{
    // Goes by the gap alone, so recordings that are running normally are not touched; they end
    // with the close of their stream.
    ForEachLive([&](CPlayWndInfo& w, int address) {
        if (w.nRecordGapFrom != 0 && w.nDevId == device)
            EndPausedRecording(w, address);
    });
}

void CDeviceHandle::TellRecording(const QString& key, int device, int channel, int refusal)
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    const QString channelText = ChannelTitle(device, channel);
    // With refusal 0 the text takes the channel only. Any other number adds the reason as a second
    // argument, so the key must then contain %2.
    const QString text = refusal == 0
        ? lang->Translate(key).arg(channelText)
        : lang->Translate(key).arg(channelText,
                                   lang->Translate(QString::fromLatin1(CRecordResume::RefusalKey(refusal))));
    if (m_window)
        m_window->ShowTip(text, true, 0);
    OperationLog(text);
}

void CDeviceHandle::OperationLog(const QString& text)
{
    // The log is written through the window, so without one the entry is dropped.
    if (!m_window)
        return;
    InnerMsgCodec::LogNotice record;
    record.type = InnerMsgCodec::kOperationLog;
    record.time = qint32(m_now());
    record.text = text.toUtf8();
    m_window->InsertOperateLog(InnerMsgCodec::Encode(record));
}

int CDeviceHandle::AddressOf(const CPlayWndInfo& w)
{
    // Page 2 and window 3 give 2003, the form LiveRecord takes apart again. It fits live records
    // only; alarm and e-map windows go by their index.
    return w.nPageNo * 1000 + w.nWndIndex;
}

COrganizationData* CDeviceHandle::Store() const
{
    // Looked up at each call if no store was given, so the handle may be constructed before the
    // process-wide store exists.
    return m_store ? m_store : COrganizationData::GetInstance();
}

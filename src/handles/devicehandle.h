#pragma once

#include "core/innermsg.h"
#include "core/seqcounter.h"
#include "handles/localrecordfiles.h"
#include "handles/recorddisklook.h"
#include "handles/requesthandles.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>

class QTimer;

class CAppContext;
class CHandleWindow;
class COrganizationData;
class CPlayWndInfo;
struct DEVICE_INFO;

// Why a window shows a stream.
enum PlayType : int {
    PLAY_TYPE_TREE = 1,
    PLAY_TYPE_ALARM = 2,
    PLAY_TYPE_TOUR = 3,
    PLAY_TYPE_CONFIG = 4,
    PLAY_TYPE_EMAP = 5,
};

// A window of the live page: opened from the tree or by a tour's turn. Such a window keeps its
// channel through a lost stream or session and waits for its device; the reconnect step says why
// it waits (also a refusal of the login after the drop) and opens it again once the device is in.
inline bool OnLivePage(int playType)
{
    return playType == PLAY_TYPE_TREE || playType == PLAY_TYPE_TOUR;
}

// Bits of a channel's right mask.
enum ChannelRight : int {
    CHANNEL_RIGHT_PREVIEW = 0x1,
    CHANNEL_RIGHT_PLAYBACK = 0x2,
    CHANNEL_RIGHT_BACKUP = 0x4,
    CHANNEL_RIGHT_PTZ = 0x8,
};

// The process-wide object through which pages act on devices and live windows: it turns a page's
// call into a request or one-way message for the logic layer, and the layer's replies and
// notifications into window-record changes and main-window operations. It never calls an SDK.
//
// Window addresses: live screen x 1000 + window index for tree and tour windows, the table index
// for alarm and e-map windows; the configuration preview has no address. Window records are
// touched on the GUI thread only: the main window calls the reply entries there, in order.
class CDeviceHandle : public CRequestHandles::Device
{
public:
    static CDeviceHandle* GetInstance();
    static void DestroyInstance();

    // window: the main window's side (posting and signals); store and context default to the
    // process-wide ones.
    explicit CDeviceHandle(CHandleWindow* window, COrganizationData* store = nullptr, CAppContext* context = nullptr);
    ~CDeviceHandle() override;
    CDeviceHandle(const CDeviceHandle&) = delete;
    CDeviceHandle& operator=(const CDeviceHandle&) = delete;
    void SetWindow(CHandleWindow* window) { m_window = window; }
    // How often a recording that waits for the record folder's disk looks for it.
    static constexpr int kDiskWatchMs = 2000;

    // Channel key of the store's per-channel maps; a format, never a translated text.
    static QByteArray ChannelKey(int device, int channel);
    // Whether the logged-in user holds the right on the channel (the administrator holds all).
    bool HasChannelRight(int device, int channel, int right) const
    {
        return HasChannelRight(m_context, device, channel, right);
    }
    static bool HasChannelRight(const CAppContext* context, int device, int channel, int right);

    // ---- login and logout
    // The operator's login. A device whose logout waits for its streams to close is logged in
    // after that logout, unless a log out, restart or delete of his comes before it.
    void LoginDevice(long device);
    // A login the operator asked for is under way (sent and not answered, or held behind a close).
    bool LoggingIn(int device) const;
    void AutoLoginDevice(int device) override;
    void RemoveFromLoginList(int device) override;
    void RefreshLoginEntry(int device) override;
    void LogoutDevice(long device);
    void LogoutDeviceKeepOrg(long device);
    // The login module sends the device its restart command (219) and marks it logged out; a
    // device that shows video has its windows closed first and is restarted after that reply.
    void RestartDevice(long device);
    // The operator changed how the device logs in and its session is ended and logged in again:
    // its work ends as at a log out (streams and local recordings closed, talk stopped), and its
    // live and tour windows wait for the login that follows.
    void EndWorkForNewLogin(long device);
    void CloseDeviceAndLogout(int device, int a, int b) override;
    // waitForLogin: the windows wait for a login after the current one even without a logout here.
    bool CloseAllOfDevice(long device, bool logoutAfter, bool restartAfter = false, bool waitForLogin = false);

    // ---- live windows
    // reason: the alarm code the logic layer names a snapshot by; capture: a snapshot once open.
    void OpenRealPlay(long device, int channel, int stream, int address, int playType, int extra, int reason = 0,
                      bool capture = false);
    void CloseRealPlay(int address, int playType);
    void CloseDeviceWindows(long device, int channel);
    void CloseAllLiveWindows();
    void SwitchStream(int address);
    void StartInstantReplay(long device, int channel, int address);
    void CloseWindow(long device, int channel);
    void StopWindow(long device, int channel, bool pause);
    void SeekWindow(long device, int channel, int position);
    void ChangeShowWnd(int n);

    int StoreDeferredRequest(const Inner_Msg_t& msg);
    int TakeDeferredRequest(int id, Inner_Msg_t* out);
    int DeferredCount() const;

    // ---- media, talk and PTZ
    // The look's refusal of a recording (-2 disk full or unreadable, kDiskAway its disk not there),
    // on the window's thread after the handle said it.
    using Refused = std::function<void(int result)>;
    // 0 taken, -1 no record folder, -3 no right. A start asks first about the record folder off
    // the window's thread and goes out when the answer allows it; a refusal is said then and
    // handed to refused. A click while that answer, or the module's to the window's last start
    // or stop, is awaited changes nothing, but for a start after a drop: the recording shows on,
    // and the click stops it.
    int StartManualRecord(int address, Refused refused = {});
    // The window's record start or stop is sent and not answered yet.
    bool RecordRequestPending(int address) const;
    // The window's start waits for the look at the record folder.
    bool RecordAskPending(int address) const { return m_recordAsks.count(address) != 0; }
    // A look at the record folder for a start has not answered yet (answered or dropped).
    bool RecordLookPending() const { return m_recordLook && m_recordLook->Pending() > 0; }
    // Closed recording files and saved pictures whose look has not answered yet.
    bool FileLookPending() const { return m_fileLook && m_fileLook->Pending() > 0; }
    // How long a start waits for that look before the operator is told the folder does not answer.
    static constexpr int kLookNoticeMs = 5000;
    void SetLookNoticeMs(int ms) { m_lookNoticeMs = ms; }
    void StartRecord(const CPlayWndInfo* window);
    void StopRecord(const CPlayWndInfo* window);
    void StopRecordByChannel(long device, int channel);
    int StartRecordAll();
    void StopRecordAll();
    bool CaptureWindow(int address, const QString& path, int format);
    // A snapshot of the channel an alarm window shows, named by the alarm code; false when idle.
    bool CaptureAlarmWindow(int index, int reason);
    // Turns the channel's camera to a stored preset.
    void GotoPreset(long device, int channel, int preset);
    bool OpenWindowAudio(const CPlayWndInfo* window);
    bool CloseWindowAudio(const CPlayWndInfo* window);
    bool SetDecodeVolume(const CPlayWndInfo* window, int volume);
    bool GetDecodeVolume(const CPlayWndInfo* window);
    bool SetVideoEffect(int brightness, int contrast, int saturation, int hue);
    bool ResetVideoEffect(const CPlayWndInfo* window);
    // screen: the live screen whose page the talk belongs to (-1 none); it ends with that page.
    void StartTalk(long device, int channel, int screen = -1);
    // Ends the talk with the device; a talk with another device runs on.
    void StopTalk(long device);
    void PtzControl(int screen, int command, int value, int speed);
    void OnMouseMsg(int address, int message, int param, int x, int y, int width, int height);
    void SetUpgradeStatus(bool on);
    void NotifyDeviceDisconnected(long device);

    // ---- replies and notifications (GUI thread, in the order they came)
    void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) override;
    void OnLogicMsgNotify(const Inner_Msg_t& msg) override;

    // Free space of the folder's drive in bytes, -1 when unreadable (tests replace it).
    using FreeSpaceProbe = CLocalRecordFiles::FreeSpaceProbe;
    void SetFreeSpaceProbe(FreeSpaceProbe probe) { m_files.SetFreeSpaceProbe(std::move(probe)); }
    // The picture cleanup of the local recording index, started without waiting.
    using CleanupStarter = CLocalRecordFiles::CleanupStarter;
    void SetCleanupStarter(CleanupStarter starter) { m_files.SetCleanupStarter(std::move(starter)); }
    // The record folder's space rules and the other seams of the local files.
    CLocalRecordFiles& LocalFiles() { return m_files; }
    // Where local recordings and pictures are indexed (tests capture them).
    using IndexWriter = CLocalRecordFiles::IndexWriter;
    void SetIndexWriter(IndexWriter writer) { m_files.SetIndexWriter(std::move(writer)); }
    void SetIndexWriter(std::function<bool(const VG_Record_File_Info&)> writer)
    {
        m_files.SetIndexWriter(std::move(writer));
    }
    using Clock = std::function<qint64()>; // seconds since 1970
    void SetClock(Clock clock) { m_now = std::move(clock); }

    static constexpr qint64 kSmallRecordBytes = CLocalRecordFiles::kSmallRecordBytes;

private:
    CPlayWndInfo* RecordOf(int address, int playType) const;
    CPlayWndInfo* LiveRecord(int address) const;
    static int AddressOf(const CPlayWndInfo& w);
    bool IsIpc(const DEVICE_INFO* dev) const;
    int Post(Inner_Msg_t& msg);
    void PostClose(const CPlayWndInfo& w, int address, int closeRecording);
    // The window gives up what it shows and takes the device's channel (its stream not open yet).
    // The window takes the channel of a device that refused its login: its title, the words of
    // the refusal, and a wait for the device's next login (the reconnect tick opens it then).
    void WaitRefused(CPlayWndInfo& w, int address, const DEVICE_INFO& dev, int channel, int stream, int playType,
                     int extra);
    void TakeWindow(CPlayWndInfo& w, int address, const DEVICE_INFO& dev, int channel, int stream, int playType,
                    int extra);
    // Looks at the record folder off the window's thread; answer gets CheckSpace's result on the
    // window's thread (m_files.RefusalText says why). -1 at once when there is no folder.
    int LookAtRecordFolder(std::function<void(int result)> answer);
    // The window's recording starts once the look allows it (refused: its refusal); -3 or -1 at
    // once. Stopped, closed or taken meanwhile, nothing starts.
    int AskToRecord(CPlayWndInfo& w, int address, Refused refused);
    void CancelRecordAsk(int address);
    // A look's refusal of the operator's start, said in the box (and the log for a disk away).
    void SayRefusal(int result);
    template <typename F>
    void ForEachLive(F f) const;
    template <typename F>
    void ForEachAlarm(F f) const;

    // The live window shows nothing and says `note` now and after every later reset of it.
    void EmptyWithNote(int address, const QString& note);
    // Resets the live window and says its note again if it has one.
    void ResetLiveWindow(int address);
    // The device's close of all streams with a logout after it is answered.
    void LogoutCloseAnswered(int device);
    // The live window keeps its channel and waits, saying so, for a login after `login`, which
    // the operator ended.
    void WaitForLogin(CPlayWndInfo& w, int address, int login);
    // The operator ends the device's session: every window kind hears of it and waits for its
    // next login.
    void AnnounceLoggedOut(long device);
    // The operator logs the device out or restarts it: its login is remembered as ended.
    void RememberEndedLogin(long device);
    // The login the operator ended while no login has followed it, else 0 (and forgotten).
    int EndedLogin(int device);
    void OnLoginReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    // refused: what the window of an open that does not go says (empty: nothing).
    void ReplayDeferred(int contextId, bool replay, bool useExtra, const QString& refused = QString());
    // The words (CDeviceWindowNote::Kind) after the device's refusal of its last login, kNone
    // when it did not refuse it or has a session.
    int RefusalNoteOf(int device) const;
    // The login held behind a close goes no more.
    void DropLoginAfterLogout(int device);
    void OnRecordReply(const Inner_Msg_t& request);
    void OnSwitchReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnDeviceDisconnected(const Inner_Msg_t& msg);
    void OnRealPlayOpened(const Inner_Msg_t& msg);
    void OnAlarmArmed(const Inner_Msg_t& msg);
    void OnRealPlayFailed(const Inner_Msg_t& msg);
    void OnWindowRefresh(const Inner_Msg_t& msg, bool enable);
    // What a live window of the device says about its stream's trouble: the device offline
    // notice while the device is not logged in (its streams end with it), else the error.
    QString TroubleText(int device, const QString& error) const;
    void OnRecordState(const Inner_Msg_t& msg);
    void OnPictureSaved(const Inner_Msg_t& msg);
    CRecordDiskLook* FileLook();
    // A local file the index did not take: the operation log names it (the index keeps the row).
    void NotIndexed(const QString& path);
    // A recording stopped for a full disk: the operation log names the channel, the disk's free
    // space and the minimum, and the file when it kept what was recorded.
    // free: the disk's free bytes measured after the stop (-1 unreadable).
    void DiskFullStop(int device, int channel, const QString& folder, const QString& keptFile, qint64 free);
    void OperationLog(const QString& text);
    // Device name and channel name, as a window's title shows them.
    QString ChannelTitle(const DEVICE_INFO& dev, int channel) const;
    QString ChannelTitle(int device, int channel) const;
    // The live window that records the channel, else one that shows it (null: none).
    CPlayWndInfo* RecordingWindow(int device, int channel) const;
    // A recording paused by a lost stream: started again in a new file once its window plays;
    // ended by the operator (his stop, a logout or restart of the device) with no new file.
    void ResumeRecording(CPlayWndInfo& w, int address);
    // The window gives up its channel to another that shows it: the recording goes with it.
    void HandOverPausedRecording(CPlayWndInfo& from, CPlayWndInfo& to, int toAddress);
    void EndPausedRecording(CPlayWndInfo& w, int address);
    // The operator's stop of a recording whose start after a drop is not answered yet: the stop
    // is sent behind it and the recording ends for good. False when no such start is under way.
    bool StopResumeUnderWay(CPlayWndInfo& w, int address);
    void EndPausedRecordings(int device);
    // Tells the operator at once, and the operation log, about the channel's recording: key's %1
    // is the channel, its %2 the refusal's reason (refusal 0: none).
    void TellRecording(const QString& key, int device, int channel, int refusal = 0);
    // Recordings that wait for the record folder's disk go on once it is back (looked at every
    // kDiskWatchMs while any waits).
    void WatchRecordDisk();
    void LookForRecordDisk();
    // The look found the record disk there: the recordings still waiting for it go on.
    void RecordDiskBack();
    // Forgets the waits of windows that no longer keep a paused recording; false when none is left.
    bool AnyWaitsForDisk();
    // Closes the channel's live and alarm windows with the text; spareWaiting leaves the live
    // windows that wait for the reconnect step.
    void ChannelFailed(int device, int channel, const QString& text, bool spareWaiting = false);
    // The one writer of the talk record (device 0: none); the window hears of every change.
    void SetTalk(int device, int screen);

    CHandleWindow* m_window;
    COrganizationData* m_store; // null: the process-wide store, looked up when used
    COrganizationData* Store() const;
    CAppContext* m_context;
    std::map<int, Inner_Msg_t> m_deferred;
    mutable QMutex m_mutex;
    CSeqCounter m_ids;
    CLocalRecordFiles m_files;
    Clock m_now;
    // Device -> the login the operator ended by a log out or restart; a login of the device, or
    // the operator's request for one, ends it (GUI thread only).
    std::map<int, int> m_endedLogins;
    // Device -> closes of all its streams posted with a logout after them and not answered yet,
    // and the devices whose login the operator asked for meanwhile: it follows the last logout.
    std::map<int, int> m_closingForLogout;
    std::set<int> m_loginAfterLogout;
    // Device -> the operator's logins sent and not answered yet.
    std::map<int, int> m_askedLogins;
    // Live window address -> what the window says while empty (its device was deleted): said again
    // after each reset until the window takes a channel or is closed.
    std::map<int, QString> m_emptyNotes;
    // Window address -> when its record start or stop went out (GUI thread only).
    std::map<int, qint64> m_recordPending;
    // Window address -> where the gap of a recording started again began (its start not answered).
    std::map<int, qint64> m_resuming;
    // Window addresses whose start an operator's stop followed before it was answered.
    std::set<int> m_stoppedStarts;
    // Window addresses whose recording waits for the record disk, and those started again since
    // it is back (their start not answered yet).
    std::set<int> m_diskWaits;
    std::set<int> m_diskResumed;
    std::unique_ptr<QTimer> m_diskWatch;
    std::unique_ptr<CRecordDiskLook> m_diskLook;
    // Window address -> the start that waits for its look (its number), and Record all's (0: none).
    std::map<int, quint64> m_recordAsks;
    quint64 m_recordAllAsk = 0;
    quint64 m_askSerial = 0;
    std::unique_ptr<CRecordDiskLook> m_recordLook;
    // The looks at closed recording files and saved pictures, answered in the order they came.
    std::unique_ptr<CRecordDiskLook> m_fileLook;
    int m_lookNoticeMs = kLookNoticeMs;
};

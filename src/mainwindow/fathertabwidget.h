#pragma once

#include "core/guibacklog.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "data/deviceinfo.h"
#include "data/orgtypes.h"
#include "logic/mainwindowops.h"
#include "mainwindow/backupcontrol.h"
#include "widgets/cpuandram.h"
#include "widgets/devicework.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <QUrl>

#include <functional>
#include <memory>

class CAlarmEventConfig;
class CGuiCenter;
class CHintDialog;
class CLastSession;
class CLogicBridge;
class COrganizationService;
class CTabWindows;
class NewPlayer;
class CMyLabel;
class CPlaybackPageCalls;
class QTimer;

// The program's main window: hosts the pages as tabs, is the only road between the pages and
// the logic layer (requests out through PostInnerMessage, replies and notifications back on
// its message thread), owns the running system's process-wide objects, and offers the
// organisation, log and notice services that pages and handles call. The organisation services
// (COrganizationService, announced on COrganizationSignals), the log records (CLogService) and
// the last session's save and restore (CLastSession) are classes of their own it delegates to.
//
// Threads: the constructor, destructor and slots run on the GUI thread. The message thread only
// routes: whatever touches widgets or window records is posted to the GUI thread, in order.
class CMainWindowHandles;
class CRecordFolderScan;

class FatherTabWidget : public QTabWidget, public CMainWindowOps
{
    Q_OBJECT
public:
    // What the window reaches outside itself; tests replace parts of it.
    struct Services
    {
        std::function<void()> loadSdks;                      // default: the SDK manager's LoadAll
        std::function<bool(int count)> createDecodeChannels; // default: the decode channel pool
        // default: the pool's close within ms (CDecodeChannelPool::CloseWithin); false when a
        // port's close did not return in time, unclosed naming the recordings not closed.
        std::function<bool(int ms, bool keep, QStringList* unclosed)> destroyDecodeChannels;
        int decodeCloseMs = -1;                 // -1: CDecodeChannelPool::kCloseWaitMs
        std::shared_ptr<CBackupControl> backup; // default: no backup program
        // Modal question with OK and Cancel; 1 when confirmed.
        std::function<int(const QString& text)> ask;
        // Modal message with OK only.
        std::function<void(const QString& text)> inform;
        std::function<void(int status)> exitLoop;              // default: QCoreApplication::exit
        std::function<bool(const QUrl&)> openUrl;              // default: the desktop's handler
        std::function<void()> lockScreen;                      // default: the screen lock dialog
        std::function<QDateTime()> clock;                      // default: the current local time
        std::function<std::unique_ptr<CPUandRAM>()> makeMeter; // default: the real meter
        int drainIntervalMs = 1000;                            // recording drain: a stop round every interval ...
        int drainLimitMs = 10000;                              // ... for at most this long
        int messageThreadStopMs = 5000;
        int logicStopMs = -1; // the logic layer's threads, together (-1: CLogicMdl::kStopWaitMs)
        // Called as the start's record-folder scan looks at each folder and file, on its thread
        // (default: none); a test holds it there as a share that stops answering would.
        std::function<void(const QString& path)> recordScanLook;
    };

    explicit FatherTabWidget(QWidget* parent = nullptr);
    FatherTabWidget(QWidget* parent, Services services);
    ~FatherTabWidget() override;

    // The process-wide main window (null before it is built and after it is gone).
    static FatherTabWidget* Instance();
    // Set by restart and user switch: main() starts the program again once this instance has
    // saved its data and released the data folder.
    static bool RestartRequested();
    // A user switch that could not turn the automatic login off: the next instance asks anyway.
    static bool RestartAsksLogin();
    static void ClearRestartRequest();

    // ---- Bridge to the logic layer.
    // For a request (kind 0) writes its sequence number into msg first; 0.
    int PostInnerMessage(Inner_Msg_t* msg);
    // SDKs, decode channels, logic layer, callback; false when there is no logic layer.
    bool RegisterLogicCallback();
    // Routes one message from the message thread (request: the pending copy of a reply).
    int DispatchInnerMessage(const Inner_Msg_t& msg, const Inner_Msg_t* request = nullptr);
    // Stops the message thread, waiting at most the configured time.
    void StopMessageThread();

    // ---- Life cycle.
    // Stops the message thread, the request handles and the stores, in that order; what the
    // recording index says at its end still reaches the operation log.
    void ShutDown();
    // The start's look for files the recording index lacks (it runs in the background).
    CRecordFolderScan* RecordFolderScan() const { return m_recordScan.get(); }
    void AskRestart();
    void RestoreLastSession();
    // Posts a stop for every recording channel, again every interval until none records or
    // the time limit passes; then clears what is left and logs it. True when all stopped.
    bool StopAllRecording();
    void LaunchBackupProcess(bool timeRecord);
    void StartBackupRecord();
    void PauseBackupRecord();
    void NotifyBackupStatus();
    QString CurrentTimeText() const { return m_strTime; }
    bool MeterAlarm() const { return m_bMeterAlarm; }
    bool ResourceWarnings() const { return m_bResourceWarnings; }
    // "No longer remind" on the processor and memory notice, kept in Config.ini [Basic]
    // ResourceHintOff so that it lasts across a switch of user and a restart.
    static bool ResourceHintOff();
    // The window was maximised or restored: the video windows hold still for a moment. The
    // registry does it on its own timer, so no thread of ours waits for it.
    void StartWinMaxPauseThread();
    // Opens the user manual: only an existing PDF inside the resource folder.
    bool OpenHelp();

    // ---- Tabs (across the main window and its detached windows).
    void AddNewTab();
    // Appends a page of the previous run; 1 when a tab was added, 0 otherwise.
    int OpenPageInMainWindow(int tabType);
    void UpdateTabLayout();
    CTabWindows* TabWindows() const { return m_pTabs; }
    // Menu right of the logged-in user for a page kind (home always).
    static bool HasMenuRight(int tabType);
    static bool HasPreviewRight(const QString& key);
    void AutoLoginAllDevices();

    // ---- Organisation services (COrganizationService; announced on COrganizationSignals).
    // Called on the GUI thread by the pages and on the login module's thread by its cloud
    // take-over; the store guards itself and the signals reach their receivers queued.
    // Each change writes its operation-log records with it (COrganizationService).
    int AddDevice(DEVICE_INFO device, const QString& record) override;
    int AddDevices(QVector<DEVICE_INFO>& devices, QVector<int>* results,
                   const std::function<void(int done, int total)>& progress, const QStringList& records);
    int DeleteDevice(DEVICE_INFO device) override;
    // A list deleted as one change (COrganizationService::DeleteDevices).
    int DeleteDevices(const QVector<DEVICE_INFO>& devices, bool save);
    // The playback page's downloads of the device that a log out or restart breaks off (with
    // deleted: that its delete stops), one line each; none while the page is not built.
    QStringList DeviceDownloads(int deviceId, bool deleted) const;
    // What a question asks with before work ends (a device's, or the program's): its store, and
    // the downloads its own stand-in gives or else the playback page's.
    static CDeviceWork::Sources DeviceWorkSources(COrganizationData* store,
                                                  const std::function<QStringList(int deviceId)>& downloads);
    // A change of how a logged-in device logs in (a cloud take-over) is taken on the GUI thread,
    // after the question a changed login asks when something runs on the device: at once when
    // called there with no question on screen (the outcome is returned), otherwise later
    // (kWaitsForOperator is returned and `answered` gets the outcome).
    int UpdateDevice(DEVICE_INFO device, std::function<void(int outcome)> answered) override;
    int UpdateDevice(DEVICE_INFO device) { return UpdateDevice(device, std::function<void(int)>()); }
    // A change the operator made, with its operation-log record.
    int UpdateDevice(DEVICE_INFO device, const QString& record);
    void DropDevice(long deviceId, long orgId) override;
    int MoveDevice(long deviceId, long orgId) override;
    int AddGroupOrg(ORG_INFO* org) override;
    int AddCloudGroup(COrganizationData::CloudGroup kind, const QByteArray& name) override;
    int DeleteGroupOrg(ORG_INFO org) override;
    int EditGroupOrg(ORG_INFO org) override;
    void DropGroup(long childId, long fatherId) override;
    void RecordOperation(const QString& text) override;

    // ---- Records and notices.
    void InsertAlarmLog(const Inner_Msg_t& msg);
    void InsertOperateLog(const Inner_Msg_t& msg);
    void ShowTip(const QString& text, bool show, int kind);
    void EnableRefreshWnd(int window, bool enable, int windowSet);
    // Opens (or brings forward) the device configuration page on the device; false when the
    // user may not open it.
    bool OpenRemoteConfigure(int deviceId);

    COrganizationService* Organization() const { return m_organization.get(); }
    // ---- Signal wrappers for callers that hold only the main-window pointer.
    void LoginDevice(long id, int = 0);
    int LogoutDevice(long id, long orgId, bool emitIt);
    void DeviceWindowsNote(const QVector<int>& ids, int kind);
    void StartReconnectTimer() { emit sig_startReconnectTimer(); }
    void SetWndMessage(int window, int kind, const QString& text) { emit sig_SetWndMessage(window, kind, text); }
    void SetWndTitle(int window, int kind, const QString& text) { emit sig_SetWndTitle(window, kind, text); }
    void BuildLiveWnd(int address) { emit sig_buildLiveWnd(address); }
    void LogicMsgNotify(const Inner_Msg_t& msg) { emit sig_OnLogicMsgNotify(msg); }
    void SetActiveWnd(int window) { emit sig_setActiceWnd(window); }
    void SetFunctionParam(int window, int mode) { emit sig_SetFunctionParam(window, mode); }
    void SetDevImage(long id, int state, bool b) { emit sig_SetDevImage(id, state, b); }
    void SetChannelImage(long id, int channel, int state, bool ipc, bool alarm)
    {
        emit sig_SetChannelImage(id, channel, state, ipc, alarm);
    }
    void ResetWnd(int window, int kind);
    void FreshRtMonitor(int window) { emit sig_freshRtMonitor(window); }
    void SetWndBtnState(int window, int button, int state) { emit sig_SetWndBtnState(window, button, state); }
    void ChangeShowWnd(int n) { emit sig_ChangeShowWnd(n); }
    void ShowAlarmVideoDlg() { emit sig_showAlarmVideoDlg(true); }
    // An armed alarm for the pop-up, which is built first if no alarm needed it yet; from any
    // thread (it moves to the GUI thread).
    void ShowAlarm(int device, int channel, int alarmType, std::shared_ptr<const CAlarmEventConfig> config);
    // The alarm video pop-up (built by the program with this window as its parent) that
    // sig_showAlarmVideoDlg brings up.
    void SetAlarmVideoDlg(QWidget* dialog) { m_pAlarmVideoDlg = dialog; }
    QWidget* AlarmVideoDlg() const { return m_pAlarmVideoDlg; }
    // How the pop-up is built when the first alarm needs it; the builder calls SetAlarmVideoDlg.
    // Nobody sees the pop-up before an alarm, so the login does not pay for it.
    void SetAlarmVideoMaker(std::function<void()> make) { m_alarmVideoMaker = std::move(make); }
    void EnsureAlarmVideoDlg();
    void ShowEmap() { emit sig_ShowEmap(); }
    void SetToolBtnEnable(bool enable, bool audio) { emit sig_SetToolBtnEnable(enable, audio); }
    void UpdateCmbTourPlan() { emit sig_updateCmbTourPlan(); }
    void UpdateView() { emit sig_updateView(); }
    // The login reply's channel and alarm-output items (the tree finds its own device item when
    // none is given), and the tool buttons of a live window whose stream just opened.
    void CreateDevChannelItem(QTreeWidgetItem* item, long id, int channels, int alarms, bool ipc)
    {
        emit sig_CreateDevChannelItem(item, id, channels, alarms, ipc);
    }
    void RefreshWndBtnStatus(int window) { emit sig_RefreshWndBtnStatus(window); }
    // The playback page's download rows and window buttons, for the playback handle; nothing
    // happens while the page does not exist.
    void FlushDownLoadStatus(int session, int status, const QString& text);
    void ResetPlaybackWndBtnStatus(int window);
    void ShowPlaybackWndText(int window, const QString& text);

public slots:
    // The live page's grid reports its layout here, so the next run gets it back.
    void slot_changePageNo(int a, int b);

public slots:
    void on_closeBtn_clicked(bool bExit, bool bShowTip);
    void on_closeBtn_clicked(bool bExit) { on_closeBtn_clicked(bExit, true); }
    void on_closeBtn_clicked() { on_closeBtn_clicked(false, true); }
    // The system ends the program (cause: the signal's name): the close the window manager's
    // close runs, with no question or notice nobody would answer; the event loop ends with 0.
    void CloseForSystem(const QString& cause);
    void slo_Lock_click();
    void slo_Switch_click();
    void slo_About_click();
    void slo_Help_click() { OpenHelp(); }
    void TimerUpdate();
    void slo_red() { m_bMeterAlarm = true; }
    void slo_normal() { m_bMeterAlarm = false; }
    void slot_full(bool memory);
    void slot_hintbutton_click();
    void slot_SendBackUpProgress(int nType);
    void slo_tabcount0() { AddNewTab(); }
    // Opens a page or brings its open tab forward; type 0: in place of the current tab.
    void slot_TabOpen(int tabType, int type);
    void slot_TabOpen(int tabType) { slot_TabOpen(tabType, 0); }
    void SavePreview();
    void slot_showTipMessage(const QString& text, int kind);
    void slot_CFGEnableRefresWnd(int window, bool enable);
    void slot_EmapEnableRefresWnd(int index, bool enable);
    void RemoveSubTabSlot(int index);
    // The device list, the live view's tree and a live window's menu ask for a device's
    // configuration (by id: no record pointer crosses into the window).
    void slot_ShowRemoteConfigure(int deviceId);
    void slot_showAlarmVideoDlg(bool show);

signals:
    // Organisation changes are announced on COrganizationSignals. Records and notices.
    void sig_InsertAlarmInfo(long slotId);
    void sig_InsertOperateInfo(long slotId, const QString& description);
    void sig_showTipMessage(const QString& text, int kind);
    void sig_BackStatusChange();
    // Windows of the pages.
    void sig_startReconnectTimer();
    void sig_SetWndMessage(int window, int kind, const QString& text);
    void sig_SetWndTitle(int window, int kind, const QString& text);
    // A stream is about to open into the live window at the address (GUI thread).
    void sig_buildLiveWnd(int address);
    void sig_OnLogicMsgNotify(const Inner_Msg_t& msg);
    void sig_setActiceWnd(int window);
    void sig_SetFunctionParam(int window, int mode);
    void sig_SetDevImage(long id, int state, bool b);
    void sig_SetChannelImage(long id, int channel, int state, bool ipc, bool alarm);
    void sig_resetWnd(int window);
    void sig_resetAlarmWnd(int window);
    void sig_freshRtMonitor(int window);
    void sig_SetWndBtnState(int window, int button, int state);
    void sig_ChangeShowWnd(int n);
    void sig_changePageNo(int a, int b);
    void sig_showAlarmVideoDlg(bool show);
    // An armed alarm for the pop-up (GUI thread; the pointer keeps the linkage copy alive).
    void sig_ShowAlarm(int device, int channel, int alarmType, std::shared_ptr<const CAlarmEventConfig> config);
    void sig_ShowEmap();
    void sig_SetToolBtnEnable(bool enable, bool audio);
    void sig_updateCmbTourPlan();
    void sig_updateView();
    void sig_EnableRefresWnd(int window, bool enable);
    void sig_PlaybackEnableRefresWnd(int window, bool enable);
    void sig_CFGEnableRefresWnd(int window, bool enable);
    void sig_EmapEnableRefresWnd(int window, bool enable);
    void sig_CreateDevChannelItem(QTreeWidgetItem* item, long id, int channels, int alarms, bool ipc);
    void sig_RefreshWndBtnStatus(int window);
    // Replies and notifications routed by the message thread.
    void sig_ptzOnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void sig_ChangeDevInfoResult(int result, const InnerMsgCodec::NetworkChange& change);
    void sig_ChangeOverNetDevInfoResult(int result, const InnerMsgCodec::NetworkChange& change);
    void sig_UpgradeResult(int result);
    void sig_searchResult(int a, int b, int c);
    void sig_setVoice(int value);
    void sig_setColor(int brightness, int contrast, int saturation, int hue);
    void sig_NuvoResult(int code, int value);
    void sig_DevStutasResult(int deviceId);
    void sig_ReplayChange(int value, bool instant);
    void sig_ReplayPos(int value, int a, int b);
    void sig_CirLoginResult(int a, int b);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The window manager's close reaches the platform window first: while a leave question is
    // open it is refused there, where Qt would otherwise take it as done.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Construct();
    // The question before the program closes, restarts or switches user (its key), naming the
    // local recordings it stops and the downloads it leaves unfinished.
    QString LeaveQuestion(const QString& key);
    // The leave question (key) through the ask seam; 1 when confirmed, 0 as well while another
    // leave question or close is under way.
    int AskLeave(const QString& key);
    // Every page built so far is asked about its unsaved edits; false when one stays open.
    bool PagesMayClose();
    // The confirmed close: pages asked, recordings stopped, the backup program told to quit,
    // every window closed. False when a page stays or the backup program has to end first.
    bool CloseProgram(bool bExit);
    void CloseAllAndExit(bool bExit);
    void QuitForRestart();
    void CheckTimeSync(const QDateTime& now);
    // Runs fn on the GUI thread: at once there, queued (in order) from any other thread.
    void OnGuiThread(std::function<void()> fn);
    // The change would log the stored, logged-in device out and in again.
    static bool LogsInAgain(const DEVICE_INFO& device);
    // GUI thread: asks (when something runs) and takes the changes in turn, each outcome to its
    // `answered`.
    void TakeLoginChange(const DEVICE_INFO& device, std::function<void(int outcome)> answered);
    // One change: Cancel keeps the device's login and what runs on it, and takes the rest.
    int TakeOneLoginChange(const DEVICE_INFO& device);
    const CPlaybackPageCalls* PlaybackPage() const;
    void RouteReply(const Inner_Msg_t& reply, const Inner_Msg_t& request);
    void RouteNotify(const Inner_Msg_t& msg);
    // Calls a page that implements `Calls` on the GUI thread; a page that does not exist yet
    // drops the call.
    template <class Calls>
    void CallPage(int type, std::function<void(Calls&)> call);
    int TabTypeOf(int index) const;
    void ConnectTitleArea();

    Services m_services;
    std::unique_ptr<CMainWindowHandles> m_handles; // the request handles
    std::unique_ptr<COrganizationService> m_organization;
    std::unique_ptr<CLastSession> m_session;
    QString m_strTime;
    CMyLabel* labTime = nullptr;
    CGuiCenter* m_pGuiCenter = nullptr;
    CTabWindows* m_pTabs = nullptr;
    NewPlayer* m_pPlayer = nullptr; // the video-window registry; lives until the process ends
    std::unique_ptr<CLogicBridge> m_bridge;
    std::unique_ptr<CRecordFolderScan> m_recordScan; // files the recording index lacks, entered at start
    std::unique_ptr<CPUandRAM> m_pCpu;
    QTimer* m_pClock = nullptr;
    QDate m_lastTimeSync;
    bool m_bMeterAlarm = false;
    bool m_bResourceWarnings = true;
    // The processor or memory notice on screen: one at a time, however often the meter warns.
    QPointer<CHintDialog> m_resourceHint;
    bool m_resourceHintMemory = false;
    bool m_bShutDown = false;
    // A leave question or a confirmed close is under way: another close waits for it.
    bool m_leaving = false;
    struct LoginChange
    {
        DEVICE_INFO device;
        std::function<void(int outcome)> answered;
    };
    QList<LoginChange> m_loginChanges; // cloud login changes waiting for the question on screen
    bool m_askingLoginChange = false;
    // The program closes its windows itself: their close events need no question.
    bool m_programCloses = false;
    // The system ends the program: nothing asks or waits for a click any more.
    bool m_systemCloses = false;
    QPointer<QWidget> m_pAlarmVideoDlg;
    std::function<void()> m_alarmVideoMaker;
    // Alarm rows and armed alarms for the GUI thread, taken within a budget per pass.
    CGuiBacklog* m_alarmBacklog = nullptr;
};

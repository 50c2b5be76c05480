#pragma once

#include "core/innermsg.h"
#include "core/lentwindow.h"
#include "core/pendingtable.h"
#include "core/playwndinfo.h"
#include "core/seqcounter.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CAlarmEventConfig;
class CLogicMdl;

// One numbered log entry the main window fills and the event page reads back by id.
struct LOG_SLOT
{
    qint32 id = 0;
    qint32 devId = 0;
    quint8 channel = 0; // 0-based
    quint8 alarmType = 0;
    quint8 inUse = 0;    // set by the writer
    quint8 released = 0; // 0 while in use
    qint32 reserved = 0;
    qint64 time = 0; // seconds since 1970
};

// A context parked by a request handle until its notification arrives. The context owns the
// alarm event configuration (shared, so a copy taken out keeps it alive).
struct HANDLE_CONTEXT
{
    qint32 id = 0;
    qint32 alarm[3] = {0, 0, 0};
    std::shared_ptr<CAlarmEventConfig> config;
};

// Process-wide settings and state object. Created on first use (on the GUI thread during
// start-up), lives until the process ends. It never writes a file: dialogs that change a
// setting write Config.ini themselves and assign the field here.
//
// Folders are found relative to the program folder (bin/): data "../Organization",
// resources "../ResourcesBlank" or "../ResourcesWhite" by [style] style, else "../".
//
// Threads: fields are written on the GUI thread only. Numbers and flags may be read from
// any thread. A text that another thread reads must be read there with Text(&field) and
// written with SetText(&field, value); both copy under one lock, so a reader never sees a
// text while it is being replaced. GUI-thread readers may read the fields directly.
class CAppContext
{
public:
    static CAppContext* GetInstance();

    // Test seam: the folder that plays the part of the program folder (bin/).
    // Must be called before the first GetInstance().
    static void SetProgramFolder(const QString& folder);
    static QString ProgramFolder();

    // (Re)reads Config.ini of the data folder into the setting fields below. Rules:
    // bool is true only for the exact text "true"; number = whole text as decimal, else 0;
    // leading number = leading decimal digits ("12abc" -> 12), else 0; text as stored.
    void ReadConfigIni();
    // Device-right map from the channel-right map; "admin" gets the single entry admin.
    void BuildDeviceRights();

    // Style number and the resource and style-sheet folders from Config.ini [style] style.
    void ReadStyle();
    // Style number of a Config.ini ([style] style): 2 "ResourcesWhite", anything else (missing,
    // out of range) 1 "ResourcesBlank": a program without a skin has no title row to close it.
    static int StyleFromConfig(const QString& configPath, QString& resourceName);
    // The values of Config.ini that were out of range at the last read, one line each
    // ("[group] key=text -> default"); the defaults are in force. Shown once at start.
    QStringList ConfigCorrections() const;

    // Upper ends of the settings dialog's spin boxes (all start at 0), which Config.ini keeps to.
    static constexpr int kMaxLimitSpace = 99;
    static constexpr int kMaxPackInterval = 120;
    static constexpr int kMaxLogKeepTime = 99;

    QString Text(const QString CAppContext::*field) const;
    void SetText(QString CAppContext::*field, const QString& value);
    QString AlarmSound(int type) const;
    void SetAlarmSound(int type, const QString& path);

    // ---- Messages to the GUI (logic layer, decoders, pages) and the GUI's requests in flight.
    // Stores a copy under the next id and returns the id.
    int PushInnerMessage(const Inner_Msg_t& msg);
    // The message with the smallest id: 0, or -1 when empty (out untouched).
    int PopInnerMessage(Inner_Msg_t& out);
    int TakeInnerMessage(int id, Inner_Msg_t& out);
    // Waits up to ms for a message to be present; true when one is.
    bool WaitInnerMessage(int ms);
    // How many messages of that code wait in the map (producers with a cap look before pushing).
    int InnerMessageCount(int code) const;

    // Gives the request its sequence number (written into msg.seqId) and keeps a copy.
    void AddPendingRequest(Inner_Msg_t& msg);
    int TakePendingRequest(int seqId, Inner_Msg_t& out);
    // Copies whose reply did not come in time, removed; the caller answers them -1.
    QVector<Inner_Msg_t> TakeExpiredPendingRequests();
    int PendingRequestCount() const { return m_pending.Count(); }
    // Milliseconds until the next copy expires, -1 when none waits.
    qint64 MsToNextPendingExpiry() const { return m_pending.MsToNextDeadline(); }
    void SetPendingClock(const LogicClock& clock) { m_pending.SetClock(clock); }
    void SetPendingTimeoutMs(qint64 ms) { m_pending.SetTimeoutMs(ms); }
    // Request sequence numbers and playback session ids share this counter (first value 1).
    int NextGuiSeqId() { return m_pendingSeq.Next(); }
    // Longer than the logic modules' own time-out, so their -1 answers normally come first.
    static constexpr qint64 kPendingTimeoutMs = 120000;

    // Writes the new id into ctx.id and keeps a copy; returns the id.
    int AddHandleContext(HANDLE_CONTEXT& ctx);
    int TakeHandleContext(int id, HANDLE_CONTEXT& out);
    void ClearHandleContexts();
    int HandleContextCount() const;
    // The context's share of the report that carries it on the way to its handler: when the last
    // copy goes (the report handled, or dropped unhandled) the context goes too, unless the
    // handler took it already.
    std::shared_ptr<void> HoldHandleContext(int id);

    // ---- Root of the logic layer. The core does not link the logic layer: the program (or a
    // test) installs the creator, which the logic layer provides (InstallLogicRootCreator).
    using LogicMdlCreator = std::function<std::shared_ptr<CLogicMdl>()>;
    static void SetLogicMdlCreator(LogicMdlCreator creator);
    // Creates the root on first use (its threads start at once); null without a creator.
    CLogicMdl* GetLogicMdl();
    // The root if it exists; never creates it.
    CLogicMdl* PeekLogicMdl() const { return m_logic.get(); }
    void DeleteLogicMdl();

    // ---- Window records (GUI thread only). Getters return null outside their tables. A record
    // names its window by the registry id of the window's video surface (0: no window).
    static constexpr int kLiveScreens = 4;
    static constexpr int kLiveWindows = 75;
    static constexpr int kAlarmWindows = 75;
    static constexpr int kPlaybackWindows = 9;
    static constexpr int kEmapWindows = 2;
    CPlayWndInfo* GetLiveWndInfo(int screen, int wnd) const;
    CPlayWndInfo* BindLiveWndInfo(quint64 nativeWnd, int wnd, int screen);
    // The live window (state 1) showing the channel on the highest screen that has one, the
    // lowest window there.
    CPlayWndInfo* FindLiveWndInfo(int devId, int channel) const;
    CPlayWndInfo* GetPlaybackWndInfo(int index) const;
    CPlayWndInfo* BindPlaybackWndInfo(quint64 nativeWnd, int index);
    // The first playback window in remote or local playback (state 2 or 3) of the channel.
    CPlayWndInfo* FindPlaybackWndInfo(int devId, int channel) const;
    CPlayWndInfo* GetAlarmWndInfo(int index) const;
    CPlayWndInfo* BindAlarmWndInfo(quint64 nativeWnd, int index);
    CPlayWndInfo* GetConfigWndInfo() const;
    CPlayWndInfo* BindConfigWndInfo(quint64 nativeWnd);
    CPlayWndInfo* GetEmapWndInfo(int index) const;
    CPlayWndInfo* BindEmapWndInfo(quint64 nativeWnd, int index);
    // Lowest live screen whose in-use flag is clear, -1 when all are in use.
    int GetFreeScreen() const;

    // ---- Log slots: an oldest released slot or a new zeroed one with the next id.
    LOG_SLOT* NewLogSlot();
    LOG_SLOT* FindLogSlot(int id) const;
    void ReleaseLogSlot(int id);

    // ---- Cloud platform results: the translated sentence for a result code (its English text is
    // the translation key); a code outside the table gives "Unknow error(<code>)", translated.
    QString GetCloudErrorText(int code) const;
    // The English text of a code, null when the table has no row for it.
    static const char* CloudResultKey(int code);

    // ---- Shared page state. Plain fields belong to the GUI thread; atomics are also written
    // by the backup watchdog, the logic threads or the alarm handle.
    int nLiveShowMode = 0;
    std::atomic<int> nTourRunning{0};
    QString strTourPlanName;
    int nTourPlanNo = -1;
    // Screen 0 while a tour plays on it: the operator's layout before the tour (10 x split
    // position + page, -1 none) and the operator's windows the tour closed to take their places.
    int nTourOperatorLayout = -1;
    CLentWindow tourLent[kLiveWindows];
    std::atomic<int> nBackupState{0};
    std::atomic<bool> bCloseWait{false};
    std::atomic<bool> bExitAfterClose{false};
    std::atomic<int> nTalkDevId{0};
    // The live screen whose channel tree started the running talk (-1: none or not a screen's);
    // the talk ends with that screen's page. Written with nTalkDevId by the device handle.
    std::atomic<int> nTalkScreen{-1};
    int nActiveLiveWnd[kLiveScreens] = {0, 0, 0, 0};
    int nLiveWndCount = 0;
    int nActivePlaybackWnd = 0;
    int nActiveLiveScreen = 0;
    int nPtzSpeed[kLiveScreens] = {8, 8, 8, 8};
    int nPresetNo = 0;
    int nCruiseNo = 0;
    int nAuxValue = 0;
    bool bMaximized = false;
    int nOpenTabCount = 0; // tabs are added only while fewer than kMaxOpenTabs are open
    static constexpr int kMaxOpenTabs = 18;
    bool bAlarmSound = true;
    std::atomic<int> nAlarmTotal{0};
    std::atomic<int> nAlarmUnhandled{0};
    std::atomic<int> nAlarmHandled{0};
    bool bLiveScreenInUse[kLiveScreens] = {false, false, false, false};
    bool bPageFound = false;
    qint64 nTourPlanIdentity = 0;
    bool bCloudAccount = false;

    // Set by the first-run wizard, read by main after it was accepted.
    bool bLoginAfterWizard = false;
    bool bRestartAfterWizard = false;

    QString strResourceFolder; // absolute, empty when missing
    QString strQssFolder;      // absolute, empty when missing
    QString strDataFolder;     // absolute "../Organization", empty when missing

    // Logged-in user.
    int nMenuRight = 0;                     // 65535 for the administrator
    bool bAdministrator = false;            // the logged-in user is the built-in administrator
    QMap<QString, QString> mapChannelRight; // "devId:channel" -> decimal right mask
    QMap<QString, QString> mapDeviceRight;  // devId -> decimal right mask
    QString strUserName;

    QString strUserInfoPath; // data folder + "/userinfo.xml"
    QString strRoleInfoPath; // data folder + "/roleinfo.xml"
    QString strViewInfoPath; // data folder + "/viewinfo.xml"

    // Config.ini, in the order of the file's groups.
    int nScale = 0;          // [Basic] Scale
    int nInit = 0;           // [Basic] Init
    int nReplayTime = 0;     // [Basic] ReplayTime, minutes
    bool bAutoLogin = false; // [Login] AutoLogin
    bool bAutoPower = false;
    bool bStartRecordPlan = false;
    bool bRecoverPreview = false;
    bool bDisablezucloud = false;
    bool bDisablekocloud = false;
    bool bPopDialog = false; // [Alarm]
    bool bPopEmap = false;
    bool bAcceptAll = false;
    bool bEventDialog = false;
    static constexpr int kAlarmSoundCount = 13;
    QString strAlarmSound[kAlarmSoundCount]; // by alarm type; 9 unused, 10 = Alarm_Sys
    bool bAutoFill = false;                  // [Device] AutoFill
    QString strDevicePort;                   // [Device] Port
    QString strDeviceUserName;               // [Device] UserName (strUserName is the logged-in user)
    QString strDevicePassWord;               // [Device] PassWord
    bool bMaxtype = false;                   // [System] Maxtype
    QString strLanguage;                     // [System] Language
    bool bIsCheck = false;                   // [System] isCheck
    int nCheckDate = 0;                      // [System] CheckDate, leading number
    QString strCheckTime;                    // [System] CheckTime "hh:mm"
    QString strPicturePath;                  // [Storage]
    QString strHandleRecordPath;
    QString strRemoteRecordPath;
    QString strBackupRecordPath;
    int nPicture = 0;            // 0 JPEG, 1 BMP
    int nRecord = 0;             // 0 H26X, 1 AVI, 2 MP4
    int nMiniLimitSpace = 0;     // MB, leading number
    int nHandlePackInterval = 0; // minutes, leading number
    int nTimePackInterval = 0;   // minutes, leading number
    bool bIsCover = false;       // [Storage] isCover
    // [Logs] keep times in days, leading numbers. A missing key (or one without digits)
    // is -1: keep for ever. Readers treat any value <= 0 as keep, never as "delete all".
    int nAlarmLogSaveTime = -1;
    int nSystemLogSaveTime = -1;
    int nP2p = 0;        // [P2P] p2p bit mask
    QString strServerIP; // [tervel]
    int nServerPort = 0;
    QString strLoginName;
    QString strLoginPwd;
    int nType = 0;   // [tervel] type
    QString strName; // [About]
    QString strVersion;
    QString strRealseData;
    QString strEmail;
    QString strHome;
    QString strContact;

    int nStyle = 1; // 1 ResourcesBlank, 2 ResourcesWhite

    // QPainterColor.ini of the Qss folder.
    int nTextColorR = 0, nTextColorG = 0, nTextColorB = 0; // all from PTBQFont1
    int nBgColorR = 0, nBgColorG = 0, nBgColorB = 0;       // PTBBG1..3
    int nTabHeight = 0;                                    // TabHight
    int nTopOffset = 0;                                    // top

private:
    CAppContext();
    void ReadPainterColors();
    void BuildWindowRecords();

    mutable QMutex m_textMutex;
    QStringList m_styleCorrections;  // of the last ReadStyle
    QStringList m_configCorrections; // of the last ReadConfigIni

    // Standard primitives so that ThreadSanitizer sees the wait release the lock.
    mutable std::mutex m_innerMutex;
    std::condition_variable m_innerCond;
    QMap<int, Inner_Msg_t> m_innerMsgs;
    QHash<int, int> m_innerCodeCounts; // waiting messages by code
    CSeqCounter m_innerSeq;

    CPendingTable<Inner_Msg_t> m_pending;
    CSeqCounter m_pendingSeq;

    mutable QMutex m_contextMutex;
    QMap<int, HANDLE_CONTEXT> m_contexts;
    CSeqCounter m_contextSeq;

    std::shared_ptr<CLogicMdl> m_logic;

    std::unique_ptr<CPlayWndInfo> m_live[kLiveScreens][kLiveWindows];
    std::unique_ptr<CPlayWndInfo> m_alarm[kAlarmWindows];
    std::unique_ptr<CPlayWndInfo> m_config;
    std::unique_ptr<CPlayWndInfo> m_emap[kEmapWindows];
    std::unique_ptr<CPlayWndInfo> m_playback[kPlaybackWindows];

    mutable QMutex m_slotMutex;
    std::map<int, std::unique_ptr<LOG_SLOT>> m_slots;
    std::deque<std::unique_ptr<LOG_SLOT>> m_releasedSlots;
    CSeqCounter m_slotSeq;
};

#include "mainwindow/fathertabwidget.h"
#include "mainwindow/mainwindowhandles.h"

#include "core/alarmlosscount.h"
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "data/alarmlossrecorder.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"
#include "logic/deviceref.h"
#include "logic/logicmdl.h"
#include "logic/sdkmanager.h"
#include "media/decodechannelpool.h"
#include "media/newplayer.h"
#include "media/videowidget.h"
#include "mainwindow/aboutdialog.h"
#include "handles/devicehandle.h"
#include "handles/playbackhandle.h"
#include "handles/recordfolderscan.h"
#include "handles/streamowner.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/lastsession.h"
#include "mainwindow/lockdialog.h"
#include "mainwindow/logicbridge.h"
#include "mainwindow/logservice.h"
#include "mainwindow/messageroutes.h"
#include "mainwindow/organizationservice.h"
#include "mainwindow/pagetitles.h"
#include "handles/requesthandles.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/tabrules.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "widgets/cpuandram.h"
#include "widgets/devicework.h"
#include "widgets/deviceconfigpagecalls.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/mylabel.h"
#include "widgets/playbackpagecalls.h"
#include "widgets/skinicons.h"

#include "kelvofilename.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

namespace {
std::atomic<FatherTabWidget*> g_mainWindow{nullptr};
// The lead of the question before a cloud account's list changes how a logged-in device logs in:
// the device and the user it would log in as (never the password).
constexpr const char* kCloudLoginChange = LANG_KEY(
    "Device.A cloud account's list gives %1 another login (user %2). Taking it logs the device out and in again; "
    "should the device refuse it, the present login is put back. Take it?");
// Writes the alarms merged or dropped on their way to the log as operation records while the
// main window runs (one window owns it at a time).
std::unique_ptr<CAlarmLossRecorder> g_lossRecorder;
std::atomic<bool> g_restart{false};
std::atomic<bool> g_restartAsksLogin{false};

constexpr int kPlaybackPortBase = 75;

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

QByteArray ChannelKey(int deviceId, int channel)
{
    return QByteArrayLiteral("%1:%2")
        .replace("%1", QByteArray::number(deviceId))
        .replace("%2", QByteArray::number(channel));
}

// Device and channel of a channel key; false when it names none.
bool SplitChannelKey(const QByteArray& key, int* deviceId, int* channel)
{
    const int colon = key.indexOf(':');
    if (colon <= 0)
        return false;
    *deviceId = int(key.left(colon).toLongLong());
    *channel = key.mid(colon + 1).toInt();
    return true;
}

FatherTabWidget::Services Completed(FatherTabWidget::Services s)
{
    if (!s.loadSdks)
        s.loadSdks = [] {
            static std::once_flag once;
            std::call_once(once, [] { CSdkManager::GetInstance()->LoadAll(); });
        };
    if (!s.createDecodeChannels)
        s.createDecodeChannels = [](int count) { return CDecodeChannelPool::GetInstance()->CreateChannels(count); };
    if (!s.destroyDecodeChannels)
        s.destroyDecodeChannels = [](int ms, bool keep, QStringList* unclosed) {
            return CDecodeChannelPool::CloseWithin(ms, keep, unclosed);
        };
    if (!s.backup)
        s.backup = std::make_shared<CNoBackupControl>();
    if (!s.ask)
        s.ask = [](const QString& text) { return CInformation::Ask(text) ? 1 : 0; };
    if (!s.inform)
        s.inform = [](const QString& text) { CInformation::Tell(text); };
    if (!s.exitLoop)
        s.exitLoop = [](int status) { QCoreApplication::exit(status); };
    if (!s.openUrl)
        s.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!s.lockScreen)
        s.lockScreen = [] { CLockDialog::LockUntilUnlocked(nullptr); };
    if (!s.clock)
        s.clock = [] { return QDateTime::currentDateTime(); };
    if (!s.makeMeter)
        s.makeMeter = [] { return std::make_unique<CPUandRAM>(); };
    return s;
}

} // namespace

FatherTabWidget::FatherTabWidget(QWidget* parent) : FatherTabWidget(parent, Services{})
{
}

FatherTabWidget::FatherTabWidget(QWidget* parent, Services services)
    : QTabWidget(parent), m_services(Completed(std::move(services)))
{
    Construct();
}

FatherTabWidget* FatherTabWidget::Instance()
{
    return g_mainWindow.load();
}

bool FatherTabWidget::RestartRequested()
{
    return g_restart.load();
}

bool FatherTabWidget::RestartAsksLogin()
{
    return g_restartAsksLogin.load();
}

void FatherTabWidget::ClearRestartRequest()
{
    g_restart = false;
    g_restartAsksLogin = false;
}

void FatherTabWidget::Construct()
{
    setObjectName(QStringLiteral("FatherTabWidget"));
    m_alarmBacklog = new CGuiBacklog(this);
    CAppContext* ctx = CAppContext::GetInstance();
    m_bridge = std::make_unique<CLogicBridge>(ctx);
    COrganizationService::Host host;
    host.post = [this](Inner_Msg_t* msg) { return PostInnerMessage(msg); };
    host.onGuiThread = [this](std::function<void()> fn) { OnGuiThread(std::move(fn)); };
    host.clock = [clock = m_services.clock] { return clock().toSecsSinceEpoch(); };
    host.tell = [inform = m_services.inform](const QString& text) { inform(text); };
    host.later = [this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    };
    m_organization = std::make_unique<COrganizationService>(std::move(host));
    CLastSession::Window window;
    window.tabs = this;
    window.tabTypeOf = [this](int index) { return TabTypeOf(index); };
    window.openPage = [this](int tabType) { return OpenPageInMainWindow(tabType); };
    window.addNewTab = [this] { AddNewTab(); };
    window.openTabCount = [this] { return m_pTabs->OpenTabCount(); };
    window.changePageNo = [this](int a, int b) { emit sig_changePageNo(a, b); };
    window.hasPreviewRight = [](const QString& key) { return HasPreviewRight(key); };
    window.detachedPages = [this] { return m_pTabs->DetachedPages(); };
    window.restoreDetached = [this](const CSessionFiles::Page& page) { m_pTabs->RestoreDetached(page); };
    m_session = std::make_unique<CLastSession>(std::move(window), m_organization.get());

    g_mainWindow = this;
    CMainWindowOps::Register(this);

    CSkinIcons::GetInstance()->LoadTreeAndTabImages();

    m_pGuiCenter = CGuiCenter::GetInstance();

    m_pPlayer = NewPlayer::GetInstance();

    RegisterLogicCallback();

    const QDateTime now = m_services.clock();
    m_strTime = now.toString(QStringLiteral("hh:mm:ss"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMouseTracking(true);
    auto* bar = new FatherTabBar(this);
    setTabBar(bar);
    setTabsClosable(true);
    setMovable(true);
    tabBar()->setUsesScrollButtons(false);
    setTabShape(CDragTabBar::SkinTabShape());
    connect(this, &QTabWidget::tabCloseRequested, this, &FatherTabWidget::RemoveSubTabSlot);
    m_pTabs = new CTabWindows(this, bar);
    m_pTabs->SetInform([this](const QString& text) { m_services.inform(text); });

    m_pClock = new QTimer(this);
    connect(m_pClock, &QTimer::timeout, this, &FatherTabWidget::TimerUpdate);
    m_pClock->start(1000);
    labTime = new CMyLabel(this);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->SetText(m_strTime);

    m_bridge->SetDispatcher(
        [this](const Inner_Msg_t& msg, const Inner_Msg_t* request) { DispatchInnerMessage(msg, request); });
    m_bridge->Start();
    m_handles = std::make_unique<CMainWindowHandles>(this);

    m_pCpu = m_services.makeMeter();
    if (m_pCpu) {
        m_pCpu->resize(150, 88);
        connect(m_pCpu.get(), &CPUandRAM::sig_red, this, &FatherTabWidget::slo_red);
        connect(m_pCpu.get(), &CPUandRAM::sig_normal, this, &FatherTabWidget::slo_normal);
        connect(m_pCpu.get(), &CPUandRAM::sig_full, this, &FatherTabWidget::slot_full);
    }
    m_bResourceWarnings = !ResourceHintOff();
    ConnectTitleArea();

    connect(qApp, &QCoreApplication::aboutToQuit, this, &FatherTabWidget::SavePreview);
    connect(this, &FatherTabWidget::sig_showTipMessage, this, &FatherTabWidget::slot_showTipMessage);
    connect(this, &FatherTabWidget::sig_showAlarmVideoDlg, this, &FatherTabWidget::slot_showAlarmVideoDlg);

    connect(this, &FatherTabWidget::sig_CFGEnableRefresWnd, this, &FatherTabWidget::slot_CFGEnableRefresWnd);
    connect(this, &FatherTabWidget::sig_EmapEnableRefresWnd, this, &FatherTabWidget::slot_EmapEnableRefresWnd);

    // Files an earlier run could not enter in the recording index, or all of them after the index
    // was made anew, are entered now, in the background: the folders may hold thousands of files.
    COrganizationData* store = COrganizationData::GetInstance();
    CStorageIndex::AllowInstance();
    m_recordScan = std::make_unique<CRecordFolderScan>(CStorageIndex::GetInstance(), [store] { return store; });
    m_recordScan->SetBackupFolder(
        CKelvoFileName::RecordFolder(ctx->strDataFolder, ctx->Text(&CAppContext::strBackupRecordPath)));
    if (!ctx->strDataFolder.isEmpty()) {
        m_recordScan->SetListFile(ctx->strDataFolder + QLatin1Char('/') + QLatin1String(CRecordFolderScan::kListName));
        m_recordScan->SetKeptList(ctx->strDataFolder + QLatin1Char('/')
                                  + QLatin1String(CRecordFolderScan::kKeptListName));
    }
    m_recordScan->SetLook(m_services.recordScanLook);
    m_recordScan->Start({ctx->Text(&CAppContext::strHandleRecordPath), ctx->Text(&CAppContext::strPicturePath)},
                        QDateTime::currentDateTime(), [](const CRecordFolderScan::Result& found) {
                            for (const QString& text : CRecordFolderScan::Notices(found))
                                CStorageIndex::PostLogText(text);
                        });

    InnerMsgCodec::LogNotice login;
    login.type = InnerMsgCodec::kOperationLog;
    login.time = qint32(now.toSecsSinceEpoch());
    login.text =
        QStringLiteral("[%1] %2").arg(ctx->strUserName, Tr(QStringLiteral(LANG_KEY("Main.Login System")))).toUtf8();
    InsertOperateLog(InnerMsgCodec::Encode(login));
    g_lossRecorder = std::make_unique<CAlarmLossRecorder>(&COrganizationData::GetInstance()->ProcessInfoDb(),
                                                          &CAlarmLossCount::Instance());
    g_lossRecorder->Start();

    if (ctx->bStartRecordPlan)
        LaunchBackupProcess(true);
}

FatherTabWidget::~FatherTabWidget()
{
    delete labTime;
    labTime = nullptr;
    StopAllRecording();
    ShutDown();
    m_pCpu.reset();
    if (g_mainWindow.load() == this)
        g_mainWindow = nullptr;
}

void FatherTabWidget::ShutDown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    if (m_pClock)
        m_pClock->stop();
    if (m_pCpu)
        m_pCpu->Stop();
    if (CRequestHandles::Alarm* alarm = CRequestHandles::GetAlarm())
        alarm->Stop();
    // Every window's streams, playbacks and talk end while the handles and the logic layer still
    // live, in one order wherever the window is (a tab, a detached window, a dialog deleted with
    // this window after its destructor ran); those windows reach no handle afterwards.
    CStreamOwner::EndAllStreams();
    CAppContext* ctx = CAppContext::GetInstance();
    // What the close says goes to the log directly: the message thread goes before the end.
    const auto tell = [](const QString& text) {
        InnerMsgCodec::LogNotice notice;
        notice.type = InnerMsgCodec::kOperationLog;
        notice.time = qint32(QDateTime::currentSecsSinceEpoch());
        notice.text = text.toUtf8();
        CLogService::InsertOperateLog(InnerMsgCodec::Encode(notice), nullptr);
    };
    // The callback goes before the layer, so no module thread reaches a dying bridge. A thread
    // held in a folder or a device that does not answer is left after the layer's wait.
    // A thread left here still reaches the store, the index and the players' ports when its call
    // returns: those stay alive until the process ends.
    bool logicLeft = false;
    if (CLogicMdl* logic = ctx->PeekLogicMdl()) {
        logic->SetNotifyCallback(nullptr, nullptr);
        QStringList held;
        if (!logic->StopWithin(m_services.logicStopMs < 0 ? CLogicMdl::kStopWaitMs : m_services.logicStopMs, &held)) {
            logicLeft = true;
            tell(
                Tr(QStringLiteral(LANG_KEY("Tip.The work of %1 did not end at the close (a folder or a device does not "
                                           "answer) and was left.")))
                    .arg(held.join(QStringLiteral(", "))));
        }
    }
    ctx->DeleteLogicMdl();
    if (CMainWindowOps::Registered() == this)
        CMainWindowOps::Register(nullptr);
    StopMessageThread();
    m_handles.reset();
    // A port's close waits for its recording's file: one on a folder that does not answer (or
    // held by a thread left above) is left after the bound, and named. A local file's open left by
    // the playback handle may still claim or release a channel: the channels stay then too.
    const bool keepChannels = logicLeft || CPlaybackHandle::PlayerLeftInUse();
    QStringList unclosed;
    if (m_services.destroyDecodeChannels
        && !m_services.destroyDecodeChannels(m_services.decodeCloseMs < 0 ? CDecodeChannelPool::kCloseWaitMs
                                                                          : m_services.decodeCloseMs,
                                             keepChannels, &unclosed)) {
        if (unclosed.isEmpty())
            tell(Tr(QStringLiteral(LANG_KEY("Tip.The players did not end at the close and were left."))));
        for (const QString& path : unclosed)
            tell(Tr(QStringLiteral(LANG_KEY("Tip.The recording %1 was not closed at the close: its folder does not "
                                            "answer. What reached the folder plays; the next start enters it.")))
                     .arg(QDir::toNativeSeparators(path)));
    }
    if (CStorageIndex* index = CStorageIndex::PeekInstance()) {
        index->SetTell(tell);
        // A recording index another program holds is not waited for: the scan and the writer
        // give up at once; what still waits is said at its end and entered by the next start.
        // A thread of the index held by a folder that does not answer is left after its wait.
        QStringList held;
        if (!index->StopWithin(CStorageIndex::kStopWaitMs, &held))
            tell(Tr(QStringLiteral(LANG_KEY("Tip.The recording index did not end at the close (%1 did not answer: a "
                                            "record folder does not answer) and was left; the next start enters the "
                                            "recordings it had not.")))
                     .arg(held.join(QStringLiteral(", "))));
    }
    // A scan cut short goes on at the next start. One held by a folder that does not answer (a
    // share gone from the network) is left after its wait, and the operator is told which.
    QString heldIn;
    if (m_recordScan && !m_recordScan->Stop(CRecordFolderScan::kStopWaitMs, &heldIn))
        tell(Tr(QStringLiteral(LANG_KEY("Tip.The scan of the record folder %1 did not answer and was left at the "
                                        "close; the next start goes on.")))
                 .arg(QDir::toNativeSeparators(heldIn)));
    m_recordScan.reset();
    // Its last record (the alarms still waiting when the alarm handle stopped) goes before the store.
    g_lossRecorder.reset();
    if (logicLeft) {
        qWarning() << "the store and the recording index are kept: threads of the logic layer left at the close "
                      "still use them";
        return;
    }
    CStorageIndex::DestroyInstance();
    COrganizationData::DestroyInstance();
    CSdkManager::ReleaseInstance();
}

// ---------------------------------------------------------------- bridge

int FatherTabWidget::PostInnerMessage(Inner_Msg_t* msg)
{
    if (!msg || !m_bridge)
        return 0;
    m_bridge->PostInnerMessage(msg);
    return 0;
}

bool FatherTabWidget::RegisterLogicCallback()
{
    m_services.loadSdks();
    if (!m_services.createDecodeChannels(CDecodeChannelPool::kMaxChannels))
        qWarning() << "the decode channels could not be created";
    return m_bridge->RegisterLogicCallback();
}

void FatherTabWidget::StopMessageThread()
{
    if (!m_bridge)
        return;
    // The thread only routes and posts to the GUI thread, so it ends within one message; a
    // handler stuck in a call is not waited for without end.
    CLogicBridge* bridge = m_bridge.get();
    std::atomic<bool> done{false};
    std::thread stopper([bridge, &done] {
        bridge->Stop();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < m_services.messageThreadStopMs)
        QThread::msleep(5);
    if (done) {
        stopper.join();
        m_bridge.reset();
        return;
    }
    qWarning() << "message thread did not end within" << m_services.messageThreadStopMs << "ms; left running";
    stopper.detach();
    (void)m_bridge.release(); // still in use by that thread: never freed
}

void FatherTabWidget::OnGuiThread(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

int FatherTabWidget::DispatchInnerMessage(const Inner_Msg_t& msg, const Inner_Msg_t* request)
{
    if (msg.kind == MSG_KIND_REPLY) {
        if (request)
            RouteReply(msg, *request);
    } else if (msg.kind == MSG_KIND_NOTIFY) {
        RouteNotify(msg);
    }
    return 0;
}

template <class Calls>
void FatherTabWidget::CallPage(int type, std::function<void(Calls&)> call)
{
    // Pages are looked up and called on the GUI thread only.
    OnGuiThread([this, type, call] {
        if (auto* page = dynamic_cast<Calls*>(m_pGuiCenter ? m_pGuiCenter->PeekPage(type) : nullptr))
            call(*page);
    });
}

void FatherTabWidget::RouteReply(const Inner_Msg_t& reply, const Inner_Msg_t& request)
{
    using R = CMessageRoutes::Reply;
    switch (CMessageRoutes::OfReply(reply.code)) {
    case R::DeviceHandle:
        OnGuiThread([reply, request] {
            if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
                h->OnLogicMsgAck(request, reply);
        });
        break;
    case R::Ptz: emit sig_ptzOnLogicMsgAck(request, reply); break;
    case R::RemoteGet:
    case R::RemoteSet: {
        InnerMsgCodec::ConfigRequest answer;
        if (!InnerMsgCodec::Decode(reply, &answer)) {
            InnerMsgCodec::Dropped(reply);
            break;
        }
        const bool get = answer.code == InnerMsgCode::kReadConfig;
        const int seqId = request.seqId;
        const int result = reply.result;
        CallPage<CDeviceConfigPageCalls>(TAB_DEVICE_CFG, [get, answer, seqId, result](CDeviceConfigPageCalls& page) {
            if (get)
                page.OnGetParamAck(seqId, answer.command, answer.output, result);
            else
                page.OnSetParamAck(seqId, answer.command, answer.output, result);
        });
        break;
    }
    case R::ConfigHandle:
        if (CRequestHandles::Configure* h = CRequestHandles::GetConfigure())
            h->OnLogicMsgAck(request, reply);
        break;
    case R::ChangeDevInfo:
    case R::ChangeOverNet: {
        InnerMsgCodec::NetworkChange change;
        if (!InnerMsgCodec::Decode(request, &change)) {
            InnerMsgCodec::Dropped(request);
            break;
        }
        if (change.code == InnerMsgCode::kNetworkChangeWithLogin)
            emit sig_ChangeDevInfoResult(reply.result, change);
        else
            emit sig_ChangeOverNetDevInfoResult(reply.result, change);
        break;
    }
    case R::Upgrade: emit sig_UpgradeResult(reply.result); break;
    case R::Playback:
        CallPage<CPlaybackPageCalls>(
            TAB_PLAYBACK, [reply, request](CPlaybackPageCalls& page) { page.OnPlaybackAck(request, reply); });
        break;
    case R::Drop: break;
    }
}

void FatherTabWidget::RouteNotify(const Inner_Msg_t& msg)
{
    using N = CMessageRoutes::Notify;
    const N route = CMessageRoutes::OfNotify(msg.code);
    if (route == N::DeviceHandle || route == N::DeviceHandleFile || route == N::DeviceHandleTip) {
        // An arming report's context goes with the call: freed when the call is done, even when
        // no handle takes it or the call never runs.
        std::shared_ptr<void> context;
        InnerMsgCodec::ArmingReport report;
        if (msg.code == NOTIFY_ARMING_REPORT && InnerMsgCodec::Decode(msg, &report))
            context = CAppContext::GetInstance()->HoldHandleContext(report.context);
        auto call = [msg, context] {
            if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
                h->OnLogicMsgNotify(msg);
        };
        // A storm's armed alarms wait behind the operator's input, not in front of it.
        if (msg.code == NOTIFY_ARMING_REPORT && QThread::currentThread() != thread())
            m_alarmBacklog->Post(std::move(call));
        else
            OnGuiThread(std::move(call));
    }
    // A session that ended or began anew sends no ends for the alarms the device had raised:
    // the alarm handle lets them go.
    if (msg.code == NOTIFY_LOGIN_STATE)
        if (CRequestHandles::Alarm* h = CRequestHandles::GetAlarm())
            h->PushAlarmMessage(msg);
    switch (route) {
    case N::DeviceHandle: break;
    case N::DeviceHandleFile: {
        InnerMsgCodec::RecordClosed closed;
        if (InnerMsgCodec::Decode(msg, &closed) && closed.result == 0)
            ShowTip(QString::fromUtf8(closed.folder) + QLatin1Char('/') + QString::fromUtf8(closed.fileName), true, 1);
        break;
    }
    case N::DeviceHandleTip: {
        InnerMsgCodec::TipText tip;
        if (InnerMsgCodec::Decode(msg, &tip) && tip.result == 0 && !tip.text.isEmpty())
            ShowTip(QString::fromUtf8(tip.text), true, 1);
        break;
    }
    case N::Alarm:
        if (CRequestHandles::Alarm* h = CRequestHandles::GetAlarm())
            h->PushAlarmMessage(msg);
        break;
    case N::Log: {
        InnerMsgCodec::LogNotice notice;
        if (!InnerMsgCodec::Decode(msg, &notice))
            InnerMsgCodec::Dropped(msg);
        else if (notice.type == InnerMsgCodec::kOperationLog)
            InsertOperateLog(msg);
        else
            InsertAlarmLog(msg);
        break;
    }
    case N::Playback:
        CallPage<CPlaybackPageCalls>(TAB_PLAYBACK, [msg](CPlaybackPageCalls& page) { page.OnPlaybackNotify(msg); });
        break;
    case N::SaveDevice:
    case N::UpdateDevice: {
        InnerMsgCodec::DeviceState state;
        if (!InnerMsgCodec::Decode(msg, &state))
            InnerMsgCodec::Dropped(msg);
        else if (route == N::SaveDevice)
            COrganizationData::GetInstance()->SaveDevice(state.deviceId);
        else
            m_organization->DeviceUpdated(state.deviceId);
        break;
    }
    case N::SearchResult: {
        InnerMsgCodec::LanSearchResult search;
        if (InnerMsgCodec::Decode(msg, &search))
            emit sig_searchResult(search.result, search.count, search.sdkNo);
        else
            InnerMsgCodec::Dropped(msg);
        break;
    }
    case N::Voice: {
        InnerMsgCodec::WindowVolume volume;
        if (!InnerMsgCodec::Decode(msg, &volume)) {
            InnerMsgCodec::Dropped(msg);
            break;
        }
        OnGuiThread([this, volume] {
            CAppContext* ctx = CAppContext::GetInstance();
            const CPlayWndInfo* wnd = ctx->FindLiveWndInfo(volume.deviceId, volume.channel);
            if (wnd && wnd->bSoundOn && wnd->nPageNo >= 0 && wnd->nPageNo < CAppContext::kLiveScreens
                && ctx->nActiveLiveWnd[wnd->nPageNo] == wnd->nWndIndex)
                emit sig_setVoice(volume.level);
        });
        break;
    }
    case N::DecodePassword: {
        InnerMsgCodec::DecodePasswordNotice notice;
        if (!InnerMsgCodec::Decode(msg, &notice)) {
            InnerMsgCodec::Dropped(msg);
            break;
        }
        const QString text = Tr(QStringLiteral(LANG_KEY("Main.Please input right decode password!")));
        const int port = notice.port;
        if (port < kPlaybackPortBase) {
            // A live port is not a window: the notice names the window showing it by its id.
            const qint64 windowId = notice.window;
            OnGuiThread([this, windowId, text] {
                CAppContext* ctx = CAppContext::GetInstance();
                for (int s = 0; windowId != 0 && s < CAppContext::kLiveScreens; ++s)
                    for (int i = 0; i < CAppContext::kLiveWindows; ++i) {
                        const CPlayWndInfo* w = ctx->GetLiveWndInfo(s, i);
                        if (w && qint64(w->nNativeWnd) == windowId) {
                            SetWndMessage(s * 1000 + i, 0, text);
                            return;
                        }
                    }
            });
        } else {
            const int window = port - kPlaybackPortBase;
            CallPage<CPlaybackPageCalls>(
                TAB_PLAYBACK, [window, text](CPlaybackPageCalls& page) { page.ShowWndMessage(window, text); });
        }
        break;
    }
    case N::Color: {
        InnerMsgCodec::WindowColor color;
        if (!InnerMsgCodec::Decode(msg, &color)) {
            InnerMsgCodec::Dropped(msg);
            break;
        }
        OnGuiThread([this, color] {
            CAppContext* ctx = CAppContext::GetInstance();
            const int screen = ctx->nActiveLiveScreen;
            if (screen < 0 || screen >= CAppContext::kLiveScreens)
                return;
            const CPlayWndInfo* wnd = ctx->GetLiveWndInfo(screen, ctx->nActiveLiveWnd[screen]);
            if (wnd && wnd->nDevId == color.deviceId && wnd->nChannel == color.channel)
                emit sig_setColor(color.brightness, color.contrast, color.saturation, color.hue);
        });
        break;
    }
    case N::ReplayChange: {
        const InnerMsgCodec::ReplayNotice notice = InnerMsgCodec::DecodeReplayNotice(msg);
        COrganizationData* store = COrganizationData::GetInstance();
        const QByteArray key = ChannelKey(notice.deviceId, notice.channel);
        emit sig_ReplayChange(store->GetInstantPlaybackValue(key), store->IsInstantPlayback(key));
        break;
    }
    case N::NoVideoFile: ShowTip(Tr(QStringLiteral(LANG_KEY("Main.No video file"))), true, 0); break;
    case N::ReplayPos: {
        const InnerMsgCodec::ReplayNotice notice = InnerMsgCodec::DecodeReplayNotice(msg);
        COrganizationData* store = COrganizationData::GetInstance();
        const QByteArray key = ChannelKey(notice.deviceId, notice.channel);
        if (store->IsInstantPlayback(key))
            emit sig_ReplayPos(store->GetInstantPlaybackValue(key), notice.value, notice.playTime);
        break;
    }
    case N::Cloud:
    case N::CloudDeviceState:
    case N::P2PImport:
    case N::CirrusLogin: {
        InnerMsgCodec::CloudResult r;
        if (!InnerMsgCodec::Decode(msg, &r))
            InnerMsgCodec::Dropped(msg);
        else if (route == N::Cloud)
            emit sig_NuvoResult(r.code, r.result);
        else if (route == N::CloudDeviceState)
            emit sig_DevStutasResult(r.result);
        else if (route == N::CirrusLogin)
            emit sig_CirLoginResult(r.result, r.value);
        else
            ShowTip(Tr(r.result == 0 ? QStringLiteral(LANG_KEY("Device.Successfully to import device for P2P!"))
                                     : QStringLiteral(LANG_KEY("Device.Failed to import device for P2P!"))),
                    true, 0);
        break;
    }
    case N::Drop: break;
    }
}

// ---------------------------------------------------------------- life cycle

void FatherTabWidget::TimerUpdate()
{
    const QDateTime now = m_services.clock();
    m_strTime = now.toString(QStringLiteral("hh:mm:ss"));
    if (labTime)
        labTime->SetText(m_strTime);
    CheckTimeSync(now);
}

void FatherTabWidget::CheckTimeSync(const QDateTime& now)
{
    // Checked on the one-second clock, once a day at most, so neither a drifting timer nor
    // extra timer events skip or repeat the configured minute.
    CAppContext* ctx = CAppContext::GetInstance();
    if (!ctx->bIsCheck || m_lastTimeSync == now.date())
        return;
    if (ctx->nCheckDate != 0 && ctx->nCheckDate != now.date().dayOfWeek())
        return;
    if (now.toString(QStringLiteral("hh:mm")) != ctx->strCheckTime)
        return;
    m_lastTimeSync = now.date();
    COrganizationData* store = COrganizationData::GetInstance();
    QVector<int> loggedIn;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* dev = walk.First(); dev; dev = walk.Next()) {
        if (dev->LoginHandle != 0)
            loggedIn.append(dev->ID);
    }
    for (int id : loggedIn) {
        Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::SyncClockRequest{id});
        PostInnerMessage(&m);
    }
}

bool FatherTabWidget::StopAllRecording()
{
    COrganizationData* store = COrganizationData::GetInstance();
    auto recording = [store] {
        QVector<QByteArray> keys;
        for (const auto& entry : store->RecordingEntries())
            if (entry.second)
                keys.append(entry.first);
        return keys;
    };
    auto postStops = [this](const QVector<QByteArray>& keys) {
        for (const QByteArray& key : keys) {
            int device = 0, channel = 0;
            if (!SplitChannelKey(key, &device, &channel))
                continue;
            Inner_Msg_t msg = InnerMsgCodec::Encode(
                InnerMsgCodec::ChannelRequest{InnerMsgCode::kStopRecord, device, channel});
            PostInnerMessage(&msg);
        }
    };

    // A closed file's row is entered once its look off the window's thread answers: the close
    // waits for those too, so the last files are indexed before the index goes.
    auto entering = [] {
        const CDeviceHandle* handle = CDeviceHandle::GetInstance();
        return handle && handle->FileLookPending();
    };
    QVector<QByteArray> left = recording();
    if (left.isEmpty() && !entering())
        return true;
    // The GUI keeps running while the live module stops the recordings; the wait has a limit.
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer round;
    round.setInterval(m_services.drainIntervalMs);
    postStops(left);
    connect(&round, &QTimer::timeout, &loop, [&] {
        left = recording();
        if ((left.isEmpty() && !entering()) || elapsed.elapsed() >= m_services.drainLimitMs) {
            loop.quit();
            return;
        }
        postStops(left);
    });
    round.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (left.isEmpty()) {
        if (entering())
            qWarning("rows of closed recordings not entered after %d ms (a record folder does not answer); the next "
                     "start's scan enters them",
                     m_services.drainLimitMs);
        return true;
    }
    QStringList names;
    for (const QByteArray& key : left) {
        names << QString::fromLatin1(key);
        store->SetChannelRecording(key, false);
    }
    qWarning().noquote() << "local recordings still running after" << m_services.drainLimitMs
                         << "ms, left as they are:" << names.join(QStringLiteral(", "));
    return false;
}

QString FatherTabWidget::LeaveQuestion(const QString& key)
{
    // Nothing that runs goes on past the program: local recordings, a voice talk, playbacks from
    // devices, downloads (not taken up again at the next start) and the tour are named first.
    return CDeviceWork::OfProgram(DeviceWorkSources(nullptr, {})).Question(Tr(key));
}

QStringList FatherTabWidget::DeviceDownloads(int deviceId, bool deleted) const
{
    if (const CPlaybackPageCalls* page = PlaybackPage())
        return page->DeviceDownloads(deviceId, deleted);
    return {};
}

const CPlaybackPageCalls* FatherTabWidget::PlaybackPage() const
{
    return dynamic_cast<CPlaybackPageCalls*>(m_pGuiCenter ? m_pGuiCenter->PeekPage(TAB_PLAYBACK) : nullptr);
}

CDeviceWork::Sources FatherTabWidget::DeviceWorkSources(COrganizationData* store,
                                                        const std::function<QStringList(int deviceId)>& downloads)
{
    CDeviceWork::Sources sources;
    sources.store = store;
    sources.downloads = [downloads](int id, bool deleted) {
        if (downloads)
            return downloads(id);
        const FatherTabWidget* w = Instance();
        return w ? w->DeviceDownloads(id, deleted) : QStringList();
    };
    sources.unfinishedDownloads = [] {
        const FatherTabWidget* w = Instance();
        const CPlaybackPageCalls* page = w ? w->PlaybackPage() : nullptr;
        return page ? page->UnfinishedDownloads() : QStringList();
    };
    return sources;
}

bool FatherTabWidget::PagesMayClose()
{
    if (!m_pGuiCenter)
        return true;
    for (int type = 0; type <= TAB_RECORD_PLAN; ++type)
        if (CGuiCenter::IsPageType(type) && !CTabWindows::MayLeavePage(m_pGuiCenter->PeekPage(type)))
            return false;
    return true;
}

int FatherTabWidget::AskLeave(const QString& key)
{
    if (m_leaving || m_systemCloses)
        return 0; // one question at a time: the open one decides
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    return m_services.ask(LeaveQuestion(key));
}

void FatherTabWidget::on_closeBtn_clicked(bool bExit, bool bShowTip)
{
    if (bShowTip && AskLeave(QStringLiteral(LANG_KEY("Main.Are you sure to exit application?"))) != 1)
        return;
    CloseProgram(bExit);
}

bool FatherTabWidget::CloseProgram(bool bExit)
{
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    if (!PagesMayClose())
        return false;
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->bExitAfterClose = bExit;
    StopAllRecording();
    if (ctx->nBackupState != 0) {
        ctx->bCloseWait = true;
        if (!m_services.backup->QuitBackupProcess())
            return false; // completed when the backup program reports its end
    }
    CloseAllAndExit(bExit);
    return true;
}

void FatherTabWidget::CloseAllAndExit(bool bExit)
{
    if (m_pTabs)
        m_pTabs->SetProgramClosing();
    {
        const QScopedValueRollback<bool> ours(m_programCloses, true);
        QApplication::closeAllWindows();
    }
    if (bExit)
        m_services.exitLoop(773);
}

void FatherTabWidget::CloseForSystem(const QString& cause)
{
    if (m_systemCloses)
        return;
    m_systemCloses = true;
    // A restart or switch of user asked before is dropped: the system ends the program, and no
    // new instance (a login window) comes after it.
    ClearRestartRequest();
    // Nobody answers a question from now on, also one asked after the event loop ends (the
    // program's end): it would hold the close for good.
    CInformation::SetNobodyAnswers(true);
    CAppContext* ctx = CAppContext::GetInstance();
    InnerMsgCodec::LogNotice ended;
    ended.type = InnerMsgCodec::kOperationLog;
    ended.time = qint32(m_services.clock().toSecsSinceEpoch());
    ended.text = QStringLiteral("[%1] %2")
                     .arg(ctx->strUserName,
                          Tr(QStringLiteral(LANG_KEY("Main.The system ended the program (%1)."))).arg(cause))
                     .toUtf8();
    InsertOperateLog(InnerMsgCodec::Encode(ended));
    ctx->bExitAfterClose = true;
    ctx->bCloseWait = false;
    // Recordings close whole and are indexed before the windows go.
    StopAllRecording();
    // The backup program is told to quit; its controller waits for its end when it goes.
    if (ctx->nBackupState != 0)
        m_services.backup->QuitBackupProcess();
    // A question on screen closes with the windows and answers no.
    CloseAllAndExit(false);
    m_services.exitLoop(0);
}

void FatherTabWidget::closeEvent(QCloseEvent* event)
{
    // The program's own closes have asked already.
    if (m_programCloses) {
        event->accept();
        return;
    }
    // A desktop session that ends is not held up by a question: the other windows go with it.
    if (qGuiApp->isSavingSession()) {
        CloseAllAndExit(false);
        event->accept();
        return;
    }
    // From the window manager. A question of ours is open (its event loop lets this close in):
    // that question decides, not a second one.
    event->ignore();
    if (m_leaving)
        return;
    const QString key = QStringLiteral(LANG_KEY("Main.Are you sure to exit application?"));
    if (LeaveQuestion(key) == Tr(key)) {
        // Nothing would end with the program: it closes at once (a page with unsaved edits asks).
        const QScopedValueRollback<bool> leaving(m_leaving, true);
        if (!PagesMayClose())
            return;
        CloseAllAndExit(false);
        event->accept();
        return;
    }
    // Work the close would end (what the question names): the close button's question and road.
    if (AskLeave(key) == 1 && CloseProgram(true))
        event->accept();
}

void FatherTabWidget::showEvent(QShowEvent* event)
{
    QTabWidget::showEvent(event);
    if (QWindow* window = windowHandle())
        window->installEventFilter(this); // installed once, however often the window shows
}

bool FatherTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Inside closeEvent Qt answers another close of the same window "closed" without asking
    // it, and the platform window would go under the open question.
    if (event->type() == QEvent::Close && m_leaving && !m_programCloses && watched == windowHandle()) {
        event->ignore();
        return true;
    }
    return QTabWidget::eventFilter(watched, event);
}

void FatherTabWidget::QuitForRestart()
{
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    // The system ends the program meanwhile (a question was open): no new instance after it.
    if (m_systemCloses || !PagesMayClose() || m_systemCloses)
        return;
    m_services.backup->QuitBackupProcess();
    hide();
    // main() starts the new instance once this one has saved its data and released the folder.
    g_restart = true;
    m_services.exitLoop(0);
}

void FatherTabWidget::AskRestart()
{
    if (AskLeave(QStringLiteral(LANG_KEY("Main.Are you restarting?"))) != 1)
        return;
    QuitForRestart();
}

void FatherTabWidget::slo_Switch_click()
{
    if (AskLeave(QStringLiteral(LANG_KEY("Main.Are you sure to switch user now?"))) != 1 || m_systemCloses)
        return;
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    if (!PagesMayClose() || m_systemCloses)
        return;
    const QString dataFolder = CAppContext::GetInstance()->strDataFolder;
    if (!dataFolder.isEmpty()) {
        CSettingsEdit ini(dataFolder + QStringLiteral("/Config.ini"));
        ini.SetValue(QStringLiteral("Login/AutoLogin"), QStringLiteral("false"));
        // Left on, the next instance would log the same user straight back in: it is told to
        // ask for a login whatever the file says.
        if (!CPrivateFile::CommitSettings(ini)) {
            g_restartAsksLogin = true;
            m_services.inform(Tr(QStringLiteral(LANG_KEY(
                                  "Main.The automatic login could not be turned off; the login window opens anyway.")))
                              + QLatin1Char('\n') + Tr(QStringLiteral(LANG_KEY("Main.The file cannot be written:")))
                              + QLatin1Char(' ') + QDir::toNativeSeparators(ini.FileName()));
        }
    }
    QuitForRestart();
}

void FatherTabWidget::slo_Lock_click()
{
    m_services.lockScreen();
}

void FatherTabWidget::slo_About_click()
{
    CAboutDialog about;
    about.resize(325, 169);
    about.setModal(true);
    about.exec();
}

bool FatherTabWidget::OpenHelp()
{
    // The manual's name comes from the language file: only a PDF inside the resource folder.
    const QString name = Tr(QStringLiteral(LANG_KEY("Orlix USER MANUA.pdf")));
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    const QFileInfo file(folder + QLatin1Char('/') + name);
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString path = file.canonicalFilePath();
    const bool inside = !folder.isEmpty() && !root.isEmpty() && !path.isEmpty()
        && path.startsWith(root + QLatin1Char('/'));
    if (!inside || !file.isFile() || file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0
        || QFileInfo(name).fileName() != name) {
        m_services.inform(Tr(QStringLiteral(LANG_KEY("Main.The user manual could not be found."))));
        return false;
    }
    return m_services.openUrl(QUrl::fromLocalFile(path));
}

void FatherTabWidget::StartWinMaxPauseThread()
{
    if (m_pPlayer)
        m_pPlayer->WinMaxPauseWnd();
}

void FatherTabWidget::slot_full(bool memory)
{
    if (!m_bResourceWarnings)
        return;
    if (m_pCpu) {
        const QImage cpu(CAppContext::GetInstance()->strResourceFolder + QStringLiteral("/TabImages/cpu.png"));
        m_pCpu->OpenUnasked(QPoint(x() + width() + (cpu.width() - m_pCpu->width()) / 2 - 130, y() + cpu.height() + 5));
    }
    // The meter warns again every few samples while the load lasts: the notice already on screen
    // says it, a second one would only stack on it. The other kind replaces it.
    if (m_resourceHint && m_resourceHintMemory == memory)
        return;
    if (m_resourceHint)
        m_resourceHint->close();
    auto* hint = new CHintDialog(this);
    hint->AddHint(Tr(memory ? QStringLiteral(LANG_KEY("Main.Excessive RAM will cause program exceptions."))
                            : QStringLiteral(LANG_KEY("Main.Excessive CPU will cause program exceptions."))),
                  2);
    connect(hint, &CHintDialog::sig_hintbutton_click, this, &FatherTabWidget::slot_hintbutton_click);
    m_resourceHint = hint;
    m_resourceHintMemory = memory;
    hint->ShowHint();
}

bool FatherTabWidget::ResourceHintOff()
{
    const QString dataFolder = CAppContext::GetInstance()->strDataFolder;
    return !dataFolder.isEmpty()
        && QSettings(dataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat)
               .value(QStringLiteral("Basic/ResourceHintOff"))
               .toString()
        == QLatin1String("true");
}

void FatherTabWidget::slot_hintbutton_click()
{
    m_bResourceWarnings = false;
    if (m_pCpu)
        m_pCpu->CancelUnasked();
    // The choice is made: no processor or memory notice stays on screen.
    if (m_resourceHint)
        m_resourceHint->close();
    // The choice outlives this window: a switch of user starts the program again.
    const QString dataFolder = CAppContext::GetInstance()->strDataFolder;
    if (dataFolder.isEmpty())
        return;
    CSettingsEdit ini(dataFolder + QStringLiteral("/Config.ini"));
    ini.SetValue(QStringLiteral("Basic/ResourceHintOff"), QStringLiteral("true"));
    if (!CPrivateFile::CommitSettings(ini))
        m_services.inform(Tr(QStringLiteral(LANG_KEY("Main.The file cannot be written:"))) + QLatin1Char(' ')
                          + ini.FileName());
}

void FatherTabWidget::LaunchBackupProcess(bool timeRecord)
{
    if (CAppContext::GetInstance()->nBackupState == 0)
        m_services.backup->StartBackupProcess(timeRecord);
    emit sig_BackStatusChange();
}

void FatherTabWidget::StartBackupRecord()
{
    const int state = CAppContext::GetInstance()->nBackupState;
    if (state != 0 && state != 2)
        m_services.backup->SendStart();
    emit sig_BackStatusChange();
}

void FatherTabWidget::PauseBackupRecord()
{
    if (CAppContext::GetInstance()->nBackupState == 2)
        m_services.backup->SendPause();
    emit sig_BackStatusChange();
}

void FatherTabWidget::NotifyBackupStatus()
{
    emit sig_BackStatusChange();
}

void FatherTabWidget::slot_SendBackUpProgress(int nType)
{
    switch (nType) {
    case 0:
    case 2: m_services.backup->StartBackupProcess(true); break;
    case 1: m_services.backup->SendPause(); break;
    case 3: m_services.backup->QuitBackupProcess(); break;
    case 4: m_services.backup->SendRestart(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- tabs

bool FatherTabWidget::HasMenuRight(int tabType)
{
    return CTabRules::HasMenuRight(tabType, CAppContext::GetInstance()->nMenuRight);
}

bool FatherTabWidget::HasPreviewRight(const QString& key)
{
    CAppContext* ctx = CAppContext::GetInstance();
    if (ctx->bAdministrator)
        return true;
    const auto it = ctx->mapChannelRight.constFind(key);
    return it != ctx->mapChannelRight.cend() && (it.value().toLongLong() & 1) != 0;
}

void FatherTabWidget::AddNewTab()
{
    m_pTabs->AddNewTab();
}

int FatherTabWidget::OpenPageInMainWindow(int tabType)
{
    return m_pTabs->OpenPageInMainWindow(tabType);
}

void FatherTabWidget::UpdateTabLayout()
{
    m_pTabs->UpdateTabLayout();
}

void FatherTabWidget::slot_TabOpen(int tabType, int type)
{
    m_pTabs->TabOpen(tabType, type);
}

void FatherTabWidget::RemoveSubTabSlot(int index)
{
    m_pTabs->RemoveSubTab(index);
}

void FatherTabWidget::ConnectTitleArea()
{
    CTitleArea* title = m_pTabs->MainTitle();
    title->SetMeter(m_pCpu.get());
    title->SetCpuWarning([this] { return m_bMeterAlarm; });
    connect(title, &CTitleArea::sig_closeClicked, this, [this] { on_closeBtn_clicked(true, true); });
    connect(title, &CTitleArea::sig_lock, this, &FatherTabWidget::slo_Lock_click);
    connect(title, &CTitleArea::sig_switchUser, this, &FatherTabWidget::slo_Switch_click);
    connect(title, &CTitleArea::sig_help, this, &FatherTabWidget::slo_Help_click);
    connect(title, &CTitleArea::sig_about, this, &FatherTabWidget::slo_About_click);
    connect(title, &CTitleArea::sig_maximiseChanged, this, &FatherTabWidget::StartWinMaxPauseThread);
}

int FatherTabWidget::TabTypeOf(int index) const
{
    const QVariant data = tabBar()->tabData(index);
    const QString title = data.isValid() && data.canConvert<QString>() && !data.toString().isEmpty() ? data.toString()
                                                                                                     : tabText(index);
    return CPageTitles::TypeOfTitle(title);
}

// ---------------------------------------------------------------- session

void FatherTabWidget::SavePreview()
{
    const QStringList failed = m_session->Save(m_pCpu && m_pCpu->Overloaded());
    // Records the log still refuses after the session's last try are named with the files. The
    // retry stops first, so nothing writes them while the message shows.
    const QString records = CLogService::WaitingRecordsText(
        COrganizationData::GetInstance()->ProcessInfoDb().Pending().Finish(CPendingOperations::kBusyMs));
    if (failed.isEmpty() && records.isEmpty())
        return;
    QString text;
    if (!failed.isEmpty()) {
        text = Tr(QStringLiteral(
            LANG_KEY("Main.These files could not be written at exit; the next start finds them as they were before:")));
        for (const QString& path : failed)
            text += QStringLiteral("\n  ") + QDir::toNativeSeparators(path);
    }
    if (!records.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + records;
    qWarning().noquote() << text;
    if (!m_systemCloses)
        m_services.inform(text);
}

void FatherTabWidget::RestoreLastSession()
{
    m_session->Restore();
}

void FatherTabWidget::slot_changePageNo(int a, int b)
{
    m_session->SetLayout(a, b);
}

void FatherTabWidget::AutoLoginAllDevices()
{
    m_organization->AutoLoginAllDevices();
}

// ---------------------------------------------------------------- organisation services

int FatherTabWidget::AddDevice(DEVICE_INFO device, const QString& record)
{
    return m_organization->AddDevice(device, record);
}

int FatherTabWidget::AddDevices(QVector<DEVICE_INFO>& devices, QVector<int>* results,
                                const std::function<void(int done, int total)>& progress, const QStringList& records)
{
    return m_organization->AddDevices(devices, results, progress, records);
}

int FatherTabWidget::DeleteDevice(DEVICE_INFO device)
{
    return m_organization->DeleteDevice(device);
}

int FatherTabWidget::DeleteDevices(const QVector<DEVICE_INFO>& devices, bool save)
{
    return m_organization->DeleteDevices(devices, save);
}

int FatherTabWidget::UpdateDevice(DEVICE_INFO device, std::function<void(int outcome)> answered)
{
    // A cloud account's list that changes how a logged-in device logs in would end what runs on
    // it unasked: the change waits on the GUI thread for the question Modify asks.
    if (!LogsInAgain(device))
        return m_organization->UpdateDevice(device);
    if (QThread::currentThread() == thread() && !m_askingLoginChange) {
        int outcome = kWaitsForOperator;
        TakeLoginChange(device, [&outcome](int result) { outcome = result; });
        return outcome;
    }
    QMetaObject::invokeMethod(
        this, [this, device, answered = std::move(answered)] { TakeLoginChange(device, answered); },
        Qt::QueuedConnection);
    return kWaitsForOperator;
}

bool FatherTabWidget::LogsInAgain(const DEVICE_INFO& device)
{
    CDeviceRef stored(COrganizationData::GetInstance()->GetDevice(device.ID));
    return stored && stored->LoginHandle != 0 && COrganizationData::CompareDeviceInfo(device, *stored.get()) != 0;
}

void FatherTabWidget::TakeLoginChange(const DEVICE_INFO& device, std::function<void(int outcome)> answered)
{
    m_loginChanges.append(LoginChange{device, std::move(answered)});
    if (m_askingLoginChange)
        return; // taken after the question on screen, one question at a time
    const QScopedValueRollback<bool> asking(m_askingLoginChange, true);
    while (!m_loginChanges.isEmpty()) {
        const LoginChange next = m_loginChanges.takeFirst();
        const int outcome = TakeOneLoginChange(next.device);
        if (next.answered)
            next.answered(outcome);
    }
}

int FatherTabWidget::TakeOneLoginChange(const DEVICE_INFO& device)
{
    if (!LogsInAgain(device))
        return m_organization->UpdateDevice(device);
    COrganizationData* store = COrganizationData::GetInstance();
    DEVICE_INFO working;
    if (CDeviceRef stored(store->GetDevice(device.ID)); stored)
        working = *stored.get();
    const QString lead = CInitLanguage::GetInstance()
                             ->Translate(QString::fromLatin1(kCloudLoginChange))
                             .arg(COrganizationData::DeviceTitle(working),
                                  QString::fromUtf8(device.UserName,
                                                    int(strnlen(device.UserName, sizeof device.UserName))));
    // A list's login may be stale: a login that works is never traded unasked, even when nothing
    // runs on the device.
    if (CDeviceWork::ConfirmEnding({device.ID}, DeviceWorkSources(nullptr, {}), lead, true, true,
                                   [this](const QString& text) { return m_services.ask(text) == 1; })) {
        m_organization->KeepWorkingLogin(working);
        const int result = m_organization->UpdateDevice(device);
        if (result == -1)
            m_organization->ForgetWorkingLogin(device.ID);
        else if (CDeviceHandle* h = CDeviceHandle::GetInstance())
            h->EndWorkForNewLogin(device.ID);
        return result;
    }
    // Cancel concerns the login alone: the device keeps it, its session and what runs on it,
    // and takes the rest of the change.
    CDeviceRef stored(store->GetDevice(device.ID));
    if (!stored)
        return -1;
    DEVICE_INFO kept = *stored.get();
    if (!COrganizationData::TakeOutsideLogin(&kept, device))
        return kLoginKept;
    const int result = m_organization->UpdateDevice(kept);
    return result == 0 ? kLoginKept : result;
}

int FatherTabWidget::UpdateDevice(DEVICE_INFO device, const QString& record)
{
    return m_organization->UpdateDevice(device, &record);
}

void FatherTabWidget::DropDevice(long deviceId, long orgId)
{
    m_organization->DropDevice(deviceId, orgId);
}

int FatherTabWidget::MoveDevice(long deviceId, long orgId)
{
    return m_organization->MoveDevice(deviceId, orgId);
}

int FatherTabWidget::AddGroupOrg(ORG_INFO* org)
{
    return m_organization->AddGroupOrg(org);
}

int FatherTabWidget::AddCloudGroup(COrganizationData::CloudGroup kind, const QByteArray& name)
{
    return m_organization->AddCloudGroup(kind, name);
}

int FatherTabWidget::DeleteGroupOrg(ORG_INFO org)
{
    return m_organization->DeleteGroupOrg(org);
}

int FatherTabWidget::EditGroupOrg(ORG_INFO org)
{
    return m_organization->EditGroupOrg(org);
}

void FatherTabWidget::DropGroup(long childId, long fatherId)
{
    m_organization->DropGroup(childId, fatherId);
}

void FatherTabWidget::RecordOperation(const QString& text)
{
    m_organization->RecordOperation(text);
}

void FatherTabWidget::LoginDevice(long id, int)
{
    m_organization->LoginDevice(id);
}

void FatherTabWidget::DeviceWindowsNote(const QVector<int>& ids, int kind)
{
    m_organization->DeviceWindowsNote(ids, kind);
}

// ---------------------------------------------------------------- records and notices

void FatherTabWidget::InsertAlarmLog(const Inner_Msg_t& msg)
{
    const int id = CLogService::InsertAlarmLog(msg);
    if (id == 0)
        return;
    // The list takes its row on the GUI thread, within the alarm backlog's budget.
    if (QThread::currentThread() == thread())
        emit sig_InsertAlarmInfo(id);
    else
        m_alarmBacklog->Post([this, id] { emit sig_InsertAlarmInfo(id); });
}

void FatherTabWidget::InsertOperateLog(const Inner_Msg_t& msg)
{
    QString description;
    const int id = CLogService::InsertOperateLog(msg, &description);
    if (id != 0)
        emit sig_InsertOperateInfo(id, description);
}

void FatherTabWidget::ShowTip(const QString& text, bool show, int kind)
{
    if (show)
        emit sig_showTipMessage(text, kind);
}

void FatherTabWidget::slot_showTipMessage(const QString& text, int kind)
{
    auto* hint = new CHintDialog(this);
    hint->AddHint(Tr(text), kind);
    hint->ShowHint();
}

void FatherTabWidget::EnableRefreshWnd(int window, bool enable, int windowSet)
{
    switch (windowSet) {
    case 0: emit sig_EnableRefresWnd(window, enable); break;
    case 2: emit sig_PlaybackEnableRefresWnd(window, enable); break;
    case 4: emit sig_CFGEnableRefresWnd(window, enable); break;
    case 5: emit sig_EmapEnableRefresWnd(window, enable); break;
    default: break;
    }
}

namespace {
// The record names its window by registry id.
void SwitchRefresh(const CPlayWndInfo* wnd, bool enable)
{
    if (CVideoWidget* window = wnd ? CVideoWidget::FromWindowId(int(wnd->nNativeWnd)) : nullptr)
        window->EnableRefresh(enable);
}
} // namespace

void FatherTabWidget::slot_CFGEnableRefresWnd(int, bool enable)
{
    SwitchRefresh(CAppContext::GetInstance()->GetConfigWndInfo(), enable);
}

void FatherTabWidget::slot_EmapEnableRefresWnd(int index, bool enable)
{
    if (index < 0 || index >= CAppContext::kEmapWindows)
        return;
    SwitchRefresh(CAppContext::GetInstance()->GetEmapWndInfo(index), enable);
}

void FatherTabWidget::slot_ShowRemoteConfigure(int deviceId)
{
    if (deviceId > 0)
        OpenRemoteConfigure(deviceId);
}

bool FatherTabWidget::OpenRemoteConfigure(int deviceId)
{
    if (!HasMenuRight(TAB_DEVICE_CFG))
        return false;
    slot_TabOpen(TAB_DEVICE_CFG, 1);
    QWidget* page = m_pGuiCenter->PeekPage(TAB_DEVICE_CFG);
    if (!page)
        return false;
    if (auto* calls = dynamic_cast<CDeviceConfigPageCalls*>(page)) {
        calls->SelectDevice(deviceId);
        calls->MoveConfigWindow(true);
    }
    return true;
}

int FatherTabWidget::LogoutDevice(long id, long orgId, bool emitIt)
{
    if (emitIt)
        m_organization->LogoutDevice(id, orgId);
    return 0;
}

void FatherTabWidget::EnsureAlarmVideoDlg()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_pAlarmVideoDlg || !m_alarmVideoMaker)
        return;
    // Built once: the maker is given up before it runs.
    const std::function<void()> make = std::exchange(m_alarmVideoMaker, nullptr);
    make();
}

void FatherTabWidget::ShowAlarm(int device, int channel, int alarmType, std::shared_ptr<const CAlarmEventConfig> config)
{
    OnGuiThread([this, device, channel, alarmType, config] {
        EnsureAlarmVideoDlg();
        emit sig_ShowAlarm(device, channel, alarmType, config);
    });
}

void FatherTabWidget::slot_showAlarmVideoDlg(bool show)
{
    if (!show)
        return;
    EnsureAlarmVideoDlg();
    if (!m_pAlarmVideoDlg)
        return;
    // It comes to the front when it comes up; once up it keeps its place, so that an alarm storm
    // does not take the front back from the window the operator works in a thousand times a second.
    if (m_pAlarmVideoDlg->isVisible() && !m_pAlarmVideoDlg->isMinimized())
        return;
    if (m_pAlarmVideoDlg->isMinimized())
        m_pAlarmVideoDlg->showNormal();
    else
        m_pAlarmVideoDlg->show();
    m_pAlarmVideoDlg->raise();
}

void FatherTabWidget::ResetWnd(int window, int kind)
{
    if (kind == 0)
        emit sig_resetWnd(window);
    else if (kind == 1)
        emit sig_resetAlarmWnd(window);
}

void FatherTabWidget::FlushDownLoadStatus(int session, int status, const QString& text)
{
    CallPage<CPlaybackPageCalls>(TAB_PLAYBACK, [session, status, text](CPlaybackPageCalls& page) {
        page.FlushDownLoadStatus(ulong(session), status, text);
    });
}

void FatherTabWidget::ResetPlaybackWndBtnStatus(int window)
{
    CallPage<CPlaybackPageCalls>(TAB_PLAYBACK, [window](CPlaybackPageCalls& page) { page.ResetWndBtnStatus(window); });
}

void FatherTabWidget::ShowPlaybackWndText(int window, const QString& text)
{
    CallPage<CPlaybackPageCalls>(TAB_PLAYBACK,
                                 [window, text](CPlaybackPageCalls& page) { page.ShowWndText(window, text); });
}

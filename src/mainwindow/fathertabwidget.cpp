#include "mainwindow/fathertabwidget.h"
#include "mainwindow/mainwindowhandles.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"
#include "logic/logicmdl.h"
#include "logic/sdkmanager.h"
#include "media/decodechannelpool.h"
#include "media/newplayer.h"
#include "mainwindow/aboutdialog.h"
#include "handles/devicehandle.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/lockdialog.h"
#include "mainwindow/logicbridge.h"
#include "mainwindow/messageroutes.h"
#include "mainwindow/pagetitles.h"
#include "handles/requesthandles.h"
#include "mainwindow/sessionfiles.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/tabrules.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "widgets/cpuandram.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/mylabel.h"
#include "widgets/organizationsignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <atomic>
#include <set>
#include <thread>

namespace {
std::atomic<FatherTabWidget*> g_mainWindow{nullptr};
std::atomic<bool> g_restart{false};

constexpr int kLiveScreen0 = 0;
constexpr int kPlaybackPortBase = 75;
// Channels accepted from preview.xml for a device whose channel count is not known yet.
constexpr int kMaxChannelsUnknown = 256;

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

QByteArray ChannelKey(int deviceId, int channel)
{
    return QByteArrayLiteral("%1:%2").replace("%1", QByteArray::number(deviceId)).replace("%2", QByteArray::number(channel));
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
        s.destroyDecodeChannels = [] { CDecodeChannelPool::DestroyInstance(); };
    if (!s.backup)
        s.backup = std::make_shared<CNoBackupControl>();
    if (!s.ask)
        s.ask = [](const QString& text) {
            return CInformation::Ask(text) ? 1 : 0;
        };
    if (!s.inform)
        s.inform = [](const QString& text) {
            CInformation::Tell(text);
        };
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

void FatherTabWidget::ClearRestartRequest()
{
    g_restart = false;
}

void FatherTabWidget::Construct()
{
    setObjectName(QStringLiteral("FatherTabWidget"));
    CAppContext* ctx = CAppContext::GetInstance();
    m_bridge = std::make_unique<CLogicBridge>(ctx);
    Step(QStringLiteral("members"));

    g_mainWindow = this;
    CMainWindowOps::Register(this);
    Step(QStringLiteral("published"));

    ctx->LoadTreeAndTabImages();
    Step(QStringLiteral("images"));

    m_pGuiCenter = CGuiCenter::GetInstance();
    Step(QStringLiteral("page factory"));

    m_pPlayer = NewPlayer::GetInstance();
    Step(QStringLiteral("window registry"));

    RegisterLogicCallback();
    Step(QStringLiteral("logic layer"));

    const QDateTime now = m_services.clock();
    m_strTime = now.toString(QStringLiteral("hh:mm:ss"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setMouseTracking(true);
    auto* bar = new FatherTabBar(this);
    setTabBar(bar);
    setTabsClosable(true);
    setMovable(true);
    tabBar()->setUsesScrollButtons(false);
    setTabShape(QTabWidget::Triangular);
    connect(this, &QTabWidget::tabCloseRequested, this, &FatherTabWidget::RemoveSubTabSlot);
    m_pTabs = new CTabWindows(this, bar);
    Step(QStringLiteral("tab bar"));

    m_pClock = new QTimer(this);
    connect(m_pClock, &QTimer::timeout, this, &FatherTabWidget::TimerUpdate);
    m_pClock->start(1000);
    labTime = new CMyLabel(this);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->SetText(m_strTime);
    Step(QStringLiteral("clock"));

    m_bridge->SetDispatcher([this](const Inner_Msg_t& msg, const Inner_Msg_t* request) {
        DispatchInnerMessage(msg, request);
    });
    m_bridge->Start();
    m_handles = std::make_unique<CMainWindowHandles>(this);
    Step(QStringLiteral("message thread"));

    m_pCpu = m_services.makeMeter();
    if (m_pCpu) {
        m_pCpu->resize(150, 88);
        connect(m_pCpu.get(), &CPUandRAM::sig_red, this, &FatherTabWidget::slo_red);
        connect(m_pCpu.get(), &CPUandRAM::sig_normal, this, &FatherTabWidget::slo_normal);
        connect(m_pCpu.get(), &CPUandRAM::sig_full, this, &FatherTabWidget::slot_full);
    }
    m_bResourceWarnings = true;
    ConnectTitleArea();
    Step(QStringLiteral("meter"));

    connect(qApp, &QCoreApplication::aboutToQuit, this, &FatherTabWidget::SavePreview);
    connect(this, &FatherTabWidget::sig_showTipMessage, this, &FatherTabWidget::slot_showTipMessage);
    connect(this, &FatherTabWidget::sig_showAlarmVideoDlg, this, &FatherTabWidget::slot_showAlarmVideoDlg);

    // The trees and lists follow the process-wide organisation signals.
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    connect(this, &FatherTabWidget::sig_AddDevice, org, &COrganizationSignals::sig_AddDevice, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_DelDevTreeItem, org, &COrganizationSignals::sig_DelDevTreeItem, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_DelOrgItem, org, &COrganizationSignals::sig_DelOrgItem, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_DelDevice, org, &COrganizationSignals::sig_DelDevice, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_UpdateDevice, org, &COrganizationSignals::sig_UpdateDevice, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_DropDevice, org, &COrganizationSignals::sig_DropDevice, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_AddGroupOrg, org, &COrganizationSignals::sig_AddGroupOrg, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_DropGroup, org, &COrganizationSignals::sig_DropGroup, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_DelGroupOrg, org, &COrganizationSignals::sig_DelGroupOrg, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_EditGroupOrg, org, &COrganizationSignals::sig_EditGroupOrg, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_LogoutDevice, org, &COrganizationSignals::sig_LogoutDevice, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_LoginDevice, org, &COrganizationSignals::sig_LoginDevice, Qt::DirectConnection);
    connect(this, &FatherTabWidget::sig_CFGEnableRefresWnd, this, &FatherTabWidget::slot_CFGEnableRefresWnd);
    connect(this, &FatherTabWidget::sig_EmapEnableRefresWnd, this, &FatherTabWidget::slot_EmapEnableRefresWnd);
    Step(QStringLiteral("connections"));

    CStorageIndex::GetInstance();
    Step(QStringLiteral("recording index"));

    Inner_Msg_t login;
    login.code = NOTIFY_LOG_RECORD;
    login.kind = MSG_KIND_NOTIFY;
    login.arg2 = 10;
    login.value = qint32(now.toSecsSinceEpoch());
    Inner_Msg_t::SetBlockText(login.block1, (QStringLiteral("[%1]").arg(ctx->strUserName) + Tr(QStringLiteral(LANG_KEY("Main.Login System")))).toUtf8());
    InsertOperateLog(login);
    Step(QStringLiteral("login record"));

    if (ctx->bStartRecordPlan)
        LaunchBackupProcess(true);
    Step(QStringLiteral("backup"));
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
    emit sig_ShuttingDown();
    if (m_pClock)
        m_pClock->stop();
    if (m_pCpu)
        m_pCpu->Stop();
    if (CRequestHandles::Alarm* alarm = CRequestHandles::GetAlarm())
        alarm->Stop();
    CAppContext* ctx = CAppContext::GetInstance();
    // The callback goes before the layer, so no module thread reaches a dying bridge.
    if (CLogicMdl* logic = ctx->PeekLogicMdl())
        logic->SetNotifyCallback(nullptr, nullptr);
    ctx->DeleteLogicMdl();
    if (CMainWindowOps::Registered() == this)
        CMainWindowOps::Register(nullptr);
    StopMessageThread();
    m_handles.reset();
    if (m_services.destroyDecodeChannels)
        m_services.destroyDecodeChannels();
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

void FatherTabWidget::InvokePage(int type, const char* method, std::function<void(QObject*)> call)
{
    // Pages are looked up and called on the GUI thread only; a page that does not exist yet
    // drops the message.
    OnGuiThread([this, type, method, call] {
        QWidget* page = m_pGuiCenter ? m_pGuiCenter->PeekPage(type) : nullptr;
        if (!page || page->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(method)) < 0)
            return;
        call(page);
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
    case R::Ptz:
        emit sig_ptzOnLogicMsgAck(request, reply);
        break;
    case R::RemoteGet:
    case R::RemoteSet: {
        const bool get = reply.code == 262;
        const char* sig = get ? "OnGetParamAck(int,int,int,int)" : "OnSetParamAck(int,int,int,int)";
        InvokePage(TAB_DEVICE_CFG, sig, [get, reply, request](QObject* page) {
            QMetaObject::invokeMethod(page, get ? "OnGetParamAck" : "OnSetParamAck", Qt::DirectConnection,
                                      Q_ARG(int, request.seqId), Q_ARG(int, reply.value),
                                      Q_ARG(int, reply.arg5), Q_ARG(int, reply.result));
        });
        break;
    }
    case R::ConfigHandle:
        if (CRequestHandles::Configure* h = CRequestHandles::GetConfigure())
            h->OnLogicMsgAck(request, reply);
        break;
    case R::ChangeDevInfo:
        emit sig_ChangeDevInfoResult(reply.result, QByteArray(request.block2, 164), QByteArray(request.block1, 112));
        break;
    case R::ChangeOverNet:
        emit sig_ChangeOverNetDevInfoResult(reply.result, QByteArray(request.block2, 164), QByteArray(request.block1, 144));
        break;
    case R::Upgrade:
        emit sig_UpgradeResult(reply.result);
        break;
    case R::Playback:
        InvokePage(TAB_PLAYBACK, "OnPlaybackAck(Inner_Msg_t,Inner_Msg_t)", [reply, request](QObject* page) {
            QMetaObject::invokeMethod(page, "OnPlaybackAck", Qt::DirectConnection,
                                      Q_ARG(Inner_Msg_t, request), Q_ARG(Inner_Msg_t, reply));
        });
        break;
    case R::Drop:
        break;
    }
}

void FatherTabWidget::RouteNotify(const Inner_Msg_t& msg)
{
    using N = CMessageRoutes::Notify;
    const N route = CMessageRoutes::OfNotify(msg.code);
    if (route == N::DeviceHandle || route == N::DeviceHandleFile || route == N::DeviceHandleTip) {
        OnGuiThread([msg] {
            if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
                h->OnLogicMsgNotify(msg);
        });
    }
    switch (route) {
    case N::DeviceHandle:
        break;
    case N::DeviceHandleFile:
        if (msg.result == 0)
            ShowTip(QString::fromUtf8(Inner_Msg_t::BlockText(msg.block2)) + QLatin1Char('/')
                        + QString::fromUtf8(Inner_Msg_t::BlockText(msg.block1)),
                    true, 1);
        break;
    case N::DeviceHandleTip: {
        const QString text = QString::fromUtf8(Inner_Msg_t::BlockText(msg.block1));
        if (msg.result == 0 && !text.isEmpty())
            ShowTip(text, true, 1);
        break;
    }
    case N::Alarm:
        if (CRequestHandles::Alarm* h = CRequestHandles::GetAlarm())
            h->PushAlarmMessage(msg);
        break;
    case N::Log:
        if (msg.arg2 == 10)
            InsertOperateLog(msg);
        else
            InsertAlarmLog(msg);
        break;
    case N::Playback:
        InvokePage(TAB_PLAYBACK, "OnPlaybackNotify(Inner_Msg_t)", [msg](QObject* page) {
            QMetaObject::invokeMethod(page, "OnPlaybackNotify", Qt::DirectConnection, Q_ARG(Inner_Msg_t, msg));
        });
        break;
    case N::SaveDevice:
        COrganizationData::GetInstance()->SaveDevice(msg.deviceId);
        break;
    case N::SearchResult:
        emit sig_searchResult(msg.result, msg.arg1, msg.arg2);
        break;
    case N::Voice:
        OnGuiThread([this, msg] {
            CAppContext* ctx = CAppContext::GetInstance();
            const CPlayWndInfo* wnd = ctx->FindLiveWndInfo(msg.deviceId, msg.arg1);
            if (wnd && wnd->bSoundOn && wnd->nPageNo >= 0 && wnd->nPageNo < CAppContext::kLiveScreens
                && ctx->nActiveLiveWnd[wnd->nPageNo] == wnd->nWndIndex)
                emit sig_setVoice(msg.arg2);
        });
        break;
    case N::DecodePassword: {
        const QString text = Tr(QStringLiteral(LANG_KEY("Main.Please input right decode password!")));
        const int port = msg.arg1;
        if (port < kPlaybackPortBase) {
            // A live port is not a window: the notice names the window showing it by its id.
            const qint64 windowId = msg.arg5;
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
            InvokePage(TAB_PLAYBACK, "ShowWndMessage(int,QString)", [window, text](QObject* page) {
                QMetaObject::invokeMethod(page, "ShowWndMessage", Qt::DirectConnection, Q_ARG(int, window), Q_ARG(QString, text));
            });
        }
        break;
    }
    case N::UpdateDevice:
        emit sig_UpdateDevice(msg.deviceId);
        break;
    case N::Color:
        OnGuiThread([this, msg] {
            CAppContext* ctx = CAppContext::GetInstance();
            const int screen = ctx->nActiveLiveScreen;
            if (screen < 0 || screen >= CAppContext::kLiveScreens)
                return;
            const CPlayWndInfo* wnd = ctx->GetLiveWndInfo(screen, ctx->nActiveLiveWnd[screen]);
            if (wnd && wnd->nDevId == msg.deviceId && wnd->nChannel == msg.arg1)
                emit sig_setColor(msg.arg2, msg.arg3, msg.arg4, msg.value);
        });
        break;
    case N::Cloud:
        emit sig_NuvoResult(msg.code, msg.deviceId);
        break;
    case N::CloudDeviceState:
        emit sig_DevStutasResult(msg.deviceId);
        break;
    case N::ReplayChange: {
        COrganizationData* store = COrganizationData::GetInstance();
        const QByteArray key = ChannelKey(msg.deviceId, msg.arg1);
        emit sig_ReplayChange(store->GetInstantPlaybackValue(key), store->IsInstantPlayback(key));
        break;
    }
    case N::NoVideoFile:
        ShowTip(Tr(QStringLiteral(LANG_KEY("Main.No video file"))), true, 0);
        break;
    case N::ReplayPos: {
        COrganizationData* store = COrganizationData::GetInstance();
        const QByteArray key = ChannelKey(msg.deviceId, msg.arg1);
        if (store->IsInstantPlayback(key))
            emit sig_ReplayPos(store->GetInstantPlaybackValue(key), msg.arg2, msg.value);
        break;
    }
    case N::P2PImport:
        ShowTip(Tr(msg.deviceId == 0 ? QStringLiteral(LANG_KEY("Device.Successfully to import device for P2P!"))
                                     : QStringLiteral(LANG_KEY("Device.Failed to import device for P2P!"))),
                true, 0);
        break;
    case N::CirrusLogin:
        emit sig_CirLoginResult(msg.deviceId, msg.value);
        break;
    case N::Drop:
        break;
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
    for (int id : loggedIn)
        PostDeviceRequest(278, MSG_KIND_NOTIFY, id);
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
            const int colon = key.indexOf(':');
            if (colon <= 0)
                continue;
            Inner_Msg_t msg;
            msg.code = 158;
            msg.kind = MSG_KIND_REQUEST;
            msg.deviceId = qint32(key.left(colon).toLongLong());
            msg.arg1 = key.mid(colon + 1).toInt();
            PostInnerMessage(&msg);
        }
    };

    QVector<QByteArray> left = recording();
    if (left.isEmpty())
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
        if (left.isEmpty() || elapsed.elapsed() >= m_services.drainLimitMs) {
            loop.quit();
            return;
        }
        postStops(left);
    });
    round.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (left.isEmpty())
        return true;
    QStringList names;
    for (const QByteArray& key : left) {
        names << QString::fromLatin1(key);
        store->SetChannelRecording(key, false);
    }
    qWarning().noquote() << "local recordings still running after" << m_services.drainLimitMs
                         << "ms, left as they are:" << names.join(QStringLiteral(", "));
    return false;
}

int FatherTabWidget::Ask(const QString& key)
{
    return m_services.ask(Tr(key));
}

void FatherTabWidget::on_closeBtn_clicked(bool bExit, bool bShowTip)
{
    if (bShowTip && Ask(QStringLiteral(LANG_KEY("Main.Are you sure to exit application?"))) != 1)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->bExitAfterClose = bExit;
    StopAllRecording();
    if (ctx->nBackupState != 0) {
        ctx->bCloseWait = true;
        if (!m_services.backup->QuitBackupProcess())
            return; // completed when the backup program reports its end
    }
    CloseAllAndExit(bExit);
}

void FatherTabWidget::CloseAllAndExit(bool bExit)
{
    QApplication::closeAllWindows();
    if (bExit)
        m_services.exitLoop(773);
}

void FatherTabWidget::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager: the other windows go with it; no confirmation.
    static bool closing = false;
    if (!closing) {
        closing = true;
        QApplication::closeAllWindows();
        closing = false;
    }
    event->accept();
}

void FatherTabWidget::QuitForRestart()
{
    m_services.backup->QuitBackupProcess();
    hide();
    // main() starts the new instance once this one has saved its data and released the folder.
    g_restart = true;
    m_services.exitLoop(0);
}

void FatherTabWidget::AskRestart()
{
    if (Ask(QStringLiteral(LANG_KEY("Main.Are you restarting?"))) != 1)
        return;
    QuitForRestart();
}

void FatherTabWidget::slo_Switch_click()
{
    if (Ask(QStringLiteral(LANG_KEY("Main.Are you sure to switch user now?"))) != 1)
        return;
    const QString dataFolder = CAppContext::GetInstance()->strDataFolder;
    if (!dataFolder.isEmpty()) {
        QSettings ini(dataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Login/AutoLogin"), QStringLiteral("false"));
        ini.sync();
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
        m_pCpu->move(x() + width() + (cpu.width() - m_pCpu->width()) / 2 - 130, y() + cpu.height() + 5);
        m_pCpu->show();
    }
    auto* hint = new CHintDialog(this);
    hint->AddHint(Tr(memory ? QStringLiteral(LANG_KEY("Main.Excessive RAM will cause program exceptions."))
                            : QStringLiteral(LANG_KEY("Main.Excessive CPU will cause program exceptions."))),
                  2);
    connect(hint, &CHintDialog::sig_hintbutton_click, this, &FatherTabWidget::slot_hintbutton_click);
    hint->show();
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
    case 2:
        m_services.backup->StartBackupProcess(true);
        break;
    case 1:
        m_services.backup->SendPause();
        break;
    case 3:
        m_services.backup->QuitBackupProcess();
        break;
    case 4:
        m_services.backup->SendRestart();
        break;
    default:
        break;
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
    const QString title = data.isValid() && data.canConvert<QString>() && !data.toString().isEmpty() ? data.toString() : tabText(index);
    return CPageTitles::TypeOfTitle(title);
}

// ---------------------------------------------------------------- session

void FatherTabWidget::SavePreview()
{
    CAppContext* ctx = CAppContext::GetInstance();
    COrganizationData::GetInstance()->SaveDeviceFile();
    if (ctx->strDataFolder.isEmpty())
        return;
    if (ctx->nInit == 2) {
        CSessionFiles::Page page;
        page.no = -1;
        page.current = currentIndex();
        page.x = pos().x();
        page.y = pos().y();
        for (int i = 0; i < count(); ++i) {
            const int type = TabTypeOf(i);
            // A tab that names no page is not kept; "Current" keeps pointing at its page.
            if (type < 0) {
                if (i < currentIndex())
                    --page.current;
                continue;
            }
            page.tabs.append(type);
        }
        CSessionFiles::WriteLastPage(ctx->strDataFolder + QStringLiteral("/LastPage.xml"),
                                     QVector<CSessionFiles::Page>{page} + m_pTabs->DetachedPages());
    }
    const bool overloaded = m_pCpu && m_pCpu->Overloaded();
    if (overloaded && ctx->bRecoverPreview)
        qWarning("preview.xml kept as it was: the processor or memory meter counted an overload at exit");
    if (!overloaded && ctx->bRecoverPreview) {
        CSessionFiles::Preview preview;
        preview.valid = true;
        preview.screenNumber = 10 * m_layoutA + m_layoutB;
        if (ctx->nTourRunning == 1 && ctx->nTourPlanNo != -1) {
            preview.tour = true;
            preview.tourName = QString::number(ctx->nTourPlanNo);
        }
        for (int i = 0; i < ctx->nLiveWndCount; ++i) {
            const CPlayWndInfo* wnd = ctx->GetLiveWndInfo(kLiveScreen0, i);
            if (!wnd || wnd->nState != 1)
                continue;
            CSessionFiles::Wnd w;
            w.wndNo = i;
            w.realPlayType = wnd->nStreamType;
            w.devId = quint32(wnd->nDevId);
            w.channelNo = wnd->nChannel;
            w.playStatus = wnd->nPlayStatus;
            w.neverFocus = quint32(wnd->nNerverFocus);
            preview.wnds.append(w);
        }
        CSessionFiles::WritePreview(ctx->strDataFolder + QStringLiteral("/preview.xml"), preview);
    }
}

void FatherTabWidget::RestoreLastSession()
{
    CAppContext* ctx = CAppContext::GetInstance();
    if (ctx->nInit == 0) {
        AddNewTab();
    } else if (ctx->nInit == 1) {
        AddNewTab();
        OpenPageInMainWindow(TAB_LIVE);
    } else {
        RestoreTabs();
    }
    if (!ctx->bRecoverPreview) {
        AutoLoginAllDevices();
        return;
    }
    RestorePreview();
    AutoLoginAllDevices();
}

void FatherTabWidget::RestoreTabs()
{
    CAppContext* ctx = CAppContext::GetInstance();
    QVector<CSessionFiles::Page> pages;
    if (ctx->strDataFolder.isEmpty() || !CSessionFiles::ReadLastPage(ctx->strDataFolder + QStringLiteral("/LastPage.xml"), &pages)) {
        AddNewTab();
        return;
    }
    bool moved = false;
    for (const CSessionFiles::Page& page : pages) {
        if (page.no >= 17)
            continue;
        if (page.no >= 0) {
            m_pTabs->RestoreDetached(page);
            continue;
        }
        const int base = count();
        int current = page.current;
        int opened = 0;
        for (int type : page.tabs) {
            // The file is outside input: it never opens more tabs than the tab rules allow.
            if (m_pTabs->OpenTabCount() >= CTabWindows::kMaxTabs)
                break;
            if (OpenPageInMainWindow(type) == 1)
                ++opened;
            else if (current >= opened)
                --current;
        }
        if (page.no < 0) {
            if (current >= 0 && base + current < count())
                setCurrentIndex(base + current);
            if (!moved) {
                // A position that would put the window off every screen is not taken back.
                QList<QRect> screens;
                for (QScreen* screen : QGuiApplication::screens())
                    screens << screen->availableGeometry();
                if (CTabRules::PositionVisible(QPoint(page.x, page.y), size(), screens))
                    move(page.x, page.y);
                moved = true;
            }
        }
    }
    if (count() == 0)
        AddNewTab();
}

void FatherTabWidget::RestorePreview()
{
    CAppContext* ctx = CAppContext::GetInstance();
    QWidget* live = m_pGuiCenter->GetLivePage(kLiveScreen0);
    const CSessionFiles::Preview preview = CSessionFiles::ReadPreview(ctx->strDataFolder + QStringLiteral("/preview.xml"));
    if (!preview.valid)
        return;
    if (preview.screenNumber >= 0) {
        m_layoutA = preview.screenNumber / 10;
        m_layoutB = preview.screenNumber % 10;
        emit sig_changePageNo(m_layoutA, m_layoutB);
    }
    COrganizationData* store = COrganizationData::GetInstance();
    bool restored = false;
    int walked = 0;
    for (const CSessionFiles::Wnd& w : preview.wnds) {
        if (walked++ >= ctx->nLiveWndCount)
            break;
        // A window on a channel without preview right is skipped; the later ones still come back.
        if (!HasPreviewRight(w.devIdText + QLatin1Char(':') + w.channelText))
            continue;
        if (!w.complete || w.playStatus != 1)
            continue;
        const DEVICE_INFO* dev = store->GetDevice(int(w.devId));
        if (!dev)
            continue;
        // A channel the device does not have is not restored (and never titled after it).
        const int channels = dev->TotalChannel + dev->DigitChannel;
        dev->Release();
        if (w.channelNo < 0 || w.channelNo >= (channels > 0 ? channels : kMaxChannelsUnknown))
            continue;
        CPlayWndInfo* wnd = ctx->GetLiveWndInfo(kLiveScreen0, w.wndNo);
        if (!wnd)
            continue;
        SetWndMessage(w.wndNo, 0, Tr(QStringLiteral(LANG_KEY("Main.Connecting device now"))));
        AutoLogin(int(w.devId));
        SetWndTitle(w.wndNo, 0, store->GetChannelTitle(int(w.devId), w.channelNo));
        wnd->nDevId = int(w.devId);
        wnd->nChannel = w.channelNo;
        wnd->nWndType = 1;
        wnd->nStreamType = w.realPlayType;
        wnd->nState = 1;
        wnd->nPlayStatus = 1;
        wnd->bRestore = true;
        // The live page's reconnect step opens every window that waits for its device.
        wnd->bReconnect = true;
        wnd->nPlayType = PLAY_TYPE_TREE;
        wnd->nNerverFocus = int(w.neverFocus);
        restored = true;
    }
    if (restored)
        StartReconnectTimer();
    if (preview.tour && live) {
        bool ok = false;
        const int plan = preview.tourName.toInt(&ok);
        if (ok)
            QMetaObject::invokeMethod(live, "StartTourPlan", Qt::QueuedConnection, Q_ARG(int, plan));
    }
}

void FatherTabWidget::AutoLoginAllDevices()
{
    COrganizationData* store = COrganizationData::GetInstance();
    QVector<int> ids;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* dev = walk.First(); dev; dev = walk.Next())
        ids.append(dev->ID);
    for (int id : ids)
        AutoLogin(id);
}

// ---------------------------------------------------------------- device requests

int FatherTabWidget::PostDeviceRequest(int code, int kind, int deviceId, int value, int arg2)
{
    Inner_Msg_t msg;
    msg.code = code;
    msg.kind = kind;
    msg.deviceId = deviceId;
    msg.value = value;
    msg.arg2 = arg2;
    return PostInnerMessage(&msg);
}

void FatherTabWidget::AutoLogin(int deviceId)
{
    if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
        h->AutoLoginDevice(deviceId);
    else
        PostDeviceRequest(203, MSG_KIND_NOTIFY, deviceId);
}

void FatherTabWidget::CloseDeviceAndLogout(int deviceId, int loginHandle, int sdk)
{
    // The handle resets the windows that show the device: on the GUI thread, whoever asks.
    if (CRequestHandles::GetDevice())
        OnGuiThread([deviceId, loginHandle, sdk] {
            if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
                h->CloseDeviceAndLogout(deviceId, loginHandle, sdk);
        });
    else // no live window can show it without the device handle
        PostDeviceRequest(206, MSG_KIND_NOTIFY, deviceId, loginHandle, sdk);
}

void FatherTabWidget::RemoveFromLoginList(int deviceId)
{
    if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
        h->RemoveFromLoginList(deviceId);
    else
        PostDeviceRequest(204, MSG_KIND_NOTIFY, deviceId);
}

void FatherTabWidget::RefreshLoginEntry(int deviceId)
{
    if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
        h->RefreshLoginEntry(deviceId);
    else
        PostDeviceRequest(205, MSG_KIND_NOTIFY, deviceId);
}

// ---------------------------------------------------------------- organisation services

int FatherTabWidget::AddDevice(DEVICE_INFO device)
{
    const int id = COrganizationData::GetInstance()->AddDevice(&device);
    if (id <= 0)
        return -1;
    emit sig_AddDevice(id);
    AutoLogin(id);
    return 0;
}

int FatherTabWidget::DeleteDevice(DEVICE_INFO device)
{
    COrganizationData* store = COrganizationData::GetInstance();
    const int state = store->GetDeviceState(device.ID);
    if (device.LoginHandle != 0 || state == 3)
        CloseDeviceAndLogout(device.ID, device.LoginHandle, device.DevFac);
    emit sig_DelDevTreeItem(device.ID, true);
    emit sig_DelDevice(device.ID, device.OrgID);
    RemoveFromLoginList(device.ID);
    QThread::msleep(5);
    return store->DeleteDevice(device.ID);
}

int FatherTabWidget::UpdateDevice(DEVICE_INFO device)
{
    COrganizationData* store = COrganizationData::GetInstance();
    const DEVICE_INFO* stored = store->GetDevice(device.ID);
    if (!stored)
        return -1;
    const int diff = COrganizationData::CompareDeviceInfo(device, *stored);
    const int loginHandle = stored->LoginHandle;
    stored->Release();
    const int result = store->ModifyDevice(device.ID, &device);
    if (result == 0)
        emit sig_UpdateDevice(device.ID);
    // A changed login or a changed SDK: the login module logs the device in again.
    if (result == 0 && loginHandle != 0 && (diff == 1 || diff == 2))
        RefreshLoginEntry(device.ID);
    return result;
}

void FatherTabWidget::DropDevice(long deviceId, long orgId)
{
    emit sig_DropDevice(deviceId, orgId);
}

int FatherTabWidget::AddGroupOrg(ORG_INFO* org)
{
    if (!org)
        return -1;
    COrganizationData* store = COrganizationData::GetInstance();
    if (store->GetOrganizationIdByName(org->OrgName) != 0)
        return -1;
    const int id = store->AddOrganization(org);
    if (id <= 0)
        return -1;
    emit sig_AddGroupOrg(id);
    return 0;
}

int FatherTabWidget::DeleteGroupOrg(ORG_INFO org)
{
    COrganizationData* store = COrganizationData::GetInstance();
    std::vector<ORG_DEVICE_ITEM> devices;
    const bool listed = store->GetDevicesOfOrganization(org.ID, &devices) == 0;
    // Each device of the group goes as DeleteDevice takes one: logged out, announced and taken
    // off the login module's list, before the group and its sub-tree leave the store.
    if (listed) {
        for (const ORG_DEVICE_ITEM& item : devices) {
            if (item.LoginHandle > 0 || item.State == 3)
                CloseDeviceAndLogout(item.DeviceId, item.LoginHandle, item.DevFac);
            emit sig_DelDevTreeItem(item.DeviceId, true);
            emit sig_DelDevice(item.DeviceId, item.OrgId);
            RemoveFromLoginList(item.DeviceId);
        }
    }
    store->DeleteOrganization(org.ID, true);
    if (org.TreeItem)
        emit sig_DelOrgItem(org.ID, true);
    emit sig_DelGroupOrg(org.ID);
    return 0;
}

int FatherTabWidget::EditGroupOrg(ORG_INFO org)
{
    const int result = COrganizationData::GetInstance()->ModifyOrganization(org);
    if (result == 0)
        emit sig_EditGroupOrg(org.ID);
    return result;
}

void FatherTabWidget::DropGroup(long childId, long fatherId)
{
    emit sig_DropGroup(childId, fatherId);
}

// ---------------------------------------------------------------- records and notices

namespace {
// A new log slot filled from the message; a copy of it, id 0 when none could be taken.
LOG_SLOT FillLogSlot(const Inner_Msg_t& msg, bool alarm)
{
    LOG_SLOT* slot = CAppContext::GetInstance()->NewLogSlot();
    if (!slot)
        return LOG_SLOT();
    slot->devId = msg.deviceId;
    slot->channel = quint8(msg.arg1);
    slot->alarmType = quint8(msg.arg2);
    slot->inUse = alarm ? 1 : 0;
    slot->reserved = 0;
    slot->time = msg.value;
    return *slot;
}
} // namespace

void FatherTabWidget::InsertAlarmLog(const Inner_Msg_t& msg)
{
    const LOG_SLOT copy = FillLogSlot(msg, true);
    if (copy.id == 0)
        return;
    // Queued: a burst is written in a few transactions by the store's writer, not one commit per
    // row on the message thread. The list does not read the database, so it need not wait.
    COrganizationData::GetInstance()->ProcessInfoDb().QueueAlarm(copy);
    emit sig_InsertAlarmInfo(copy.id);
}

void FatherTabWidget::InsertOperateLog(const Inner_Msg_t& msg)
{
    const LOG_SLOT copy = FillLogSlot(msg, false);
    if (copy.id == 0)
        return;
    // At most 256 bytes, cut on a character boundary.
    char bounded[Inner_Msg_t::kBlockSize];
    Inner_Msg_t::SetBlockText(bounded, Tr(QString::fromUtf8(Inner_Msg_t::BlockText(msg.block1))).toUtf8());
    const QString description = QString::fromUtf8(Inner_Msg_t::BlockText(bounded));
    if (msg.arg2 == 10)
        COrganizationData::GetInstance()->ProcessInfoDb().InsertOperation(copy, description);
    emit sig_InsertOperateInfo(copy.id, description);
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
    hint->show();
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
// Video widgets keep drawing whatever the switch says; one that pauses its own refresh offers
// a slot for it.
void SwitchRefresh(const CPlayWndInfo* wnd, bool enable)
{
    if (wnd && wnd->pWindow && wnd->pWindow->metaObject()->indexOfSlot("EnableRefresh(bool)") >= 0)
        QMetaObject::invokeMethod(wnd->pWindow, "EnableRefresh", Qt::DirectConnection, Q_ARG(bool, enable));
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
    const QMetaObject* meta = page->metaObject();
    if (meta->indexOfMethod("SelectDevice(int)") >= 0)
        QMetaObject::invokeMethod(page, "SelectDevice", Qt::DirectConnection, Q_ARG(int, deviceId));
    if (meta->indexOfMethod("MoveConfigWindow(bool)") >= 0)
        QMetaObject::invokeMethod(page, "MoveConfigWindow", Qt::DirectConnection, Q_ARG(bool, true));
    return true;
}

int FatherTabWidget::LogoutDevice(long id, long orgId, bool emitIt)
{
    if (emitIt)
        emit sig_LogoutDevice(id, orgId);
    return 0;
}

void FatherTabWidget::slot_showAlarmVideoDlg(bool show)
{
    if (!m_pAlarmVideoDlg || !show)
        return;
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
    InvokePage(TAB_PLAYBACK, "FlushDownLoadStatus(ulong,int,QString)", [session, status, text](QObject* page) {
        QMetaObject::invokeMethod(page, "FlushDownLoadStatus", Qt::DirectConnection, Q_ARG(ulong, ulong(session)),
                                  Q_ARG(int, status), Q_ARG(QString, text));
    });
}

void FatherTabWidget::ResetPlaybackWndBtnStatus(int window)
{
    InvokePage(TAB_PLAYBACK, "ResetWndBtnStatus(int)", [window](QObject* page) {
        QMetaObject::invokeMethod(page, "ResetWndBtnStatus", Qt::DirectConnection, Q_ARG(int, window));
    });
}

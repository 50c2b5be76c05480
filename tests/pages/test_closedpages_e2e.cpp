// Pages against the device simulator. Pages whose tab closes: the live view page's talk, its
// window's stream and local recording, and the playback page's time playback end with the tab, as
// the device sees it; the recording file is whole and grows no more. Roads that end a device's
// work: logged in again (Device Setup, a changed login), its live and tour windows play again;
// deleted, they say so, and so does a tour that turns onto its channel. The pages run over the
// real login, live-view, playback and talk modules (the microphone played by the test), the
// device and playback handles and the video windows of their grids.
#include "bridgewindow.h"
#include "faketalkaudio.h"
#include "liveplayenv.h"
#include "quietliveenv.h"
#include "todayrecords.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/monitorplan.h"
#include "handles/devicehandle.h"
#include "handles/mediaplaybackplayer.h"
#include "handles/playbackhandle.h"
#include "logic/deviceref.h"
#include "logic/devtalkmdl.h"
#include "logic/logindevicemdl.h"
#include "logic/playsessionmap.h"
#include "mainwindow/messageroutes.h"
#include "mainwindow/tabwindows.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/deviceconfig/subremotecfg.h"
#include "pages/liveview/organizationswnd.h"
#include "pages/playback/playbackwidget.h"
#include "pages/tour/projectcommandhandler.h"
#include "quadrix/quadrix.h"
#include "setwise/setwise.h"
#include "widgets/devicetreewidget.h"
#include "widgets/organizationsignals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="4" mainSize="352x288" subSize="176x144">
    <User name="admin" password="Adm1n-pass"/>
    <User name="viewer" password="V1ewer-pass"/>
    <Talk audioType="2" bits="16" rate="8000"/>
    <Records segment="60" gap="10" emptyDays="1" downloadSpeed="8"/>
  </Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" channels="4" mainSize="352x288" subSize="176x144">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

// The main window's road for the handles: the bridge posts, its message thread hands replies and
// notifications to the handles and the playback page on this (the GUI) thread.
struct BridgeWindow : CBridgeWindow
{
    // A window of a page (kind 0 live, 2 playback) shows pictures or its own painting.
    std::function<void(int address, bool enable, int kind)> refresh;
    std::function<void(int address)> reset;
    // What the main window hands every live page: a window's words, the reconnect step's start.
    std::function<void(int address, const QString& text)> message;
    std::function<void()> reconnect;
    void EnableRefreshWnd(int address, bool enable, int kind) override
    {
        if (refresh)
            refresh(address, enable, kind);
    }
    void ResetWnd(int address, int kind) override
    {
        if (reset && kind == 0)
            reset(address);
    }
    void SetWndMessage(int address, int kind, const QString& text) override
    {
        if (message && kind == 0)
            message(address, text);
    }
    void StartReconnectTimer() override
    {
        if (reconnect)
            reconnect();
    }
    // The main window's notices that the other pages follow: what the operator ended, a login.
    COrganizationSignals* notices = nullptr;
    void DeviceWindowsNote(int device, int kind) override
    {
        if (notices)
            emit notices->sig_DeviceWindowsNote({device}, kind);
    }
    void LoginDevice(long device) override
    {
        if (notices)
            emit notices->sig_LoginDevice(device);
    }
    std::function<void(int count)> split; // the tour lays the first live page out
    void ChangeShowWnd(int count) override
    {
        if (split)
            split(count);
    }
};

quint64 Shown(CQuadrix* grid, int window)
{
    const auto* video = qobject_cast<CVideoWidget*>(grid->GetHWND(window));
    return video ? video->Surface()->ShownCount() : 0;
}

} // namespace

class TestClosedPagesE2e : public QObject
{
    Q_OBJECT

    CLogicSimEnv m_env;
    CFakeTalkAudio m_audio;
    QTemporaryDir m_dir;
    std::unique_ptr<CLogicBridge> m_bridge;
    BridgeWindow m_window;
    std::unique_ptr<CDeviceHandle> m_handle;
    CMediaPlaybackPlayer m_player;
    std::unique_ptr<CPlaybackHandle> m_playback;
    std::unique_ptr<CLiveViewWidget> m_live;   // screen 0: the page whose tab closes
    std::unique_ptr<CLiveViewWidget> m_other;  // screen 1: stays, its window shows time passing
    std::unique_ptr<CPlayBackWidget> m_replay; // the playback page
    COrganizationSignals m_notices;
    QStringList m_asked;
    bool m_answer = true;

    QString Streams() { return m_env.Sim().Control(QStringLiteral("streams CAM")); }
    QString Sessions() { return m_env.Sim().Control(QStringLiteral("sessions CAM")); }
    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key)); }
    // The window of the page plays: more pictures come, and it says nothing over them.
    static bool Plays(CLiveViewWidget* page, int window)
    {
        const quint64 from = Shown(page->Grid(), window);
        return QTest::qWaitFor(
            [&] { return Shown(page->Grid(), window) > from + 5 && page->Grid()->Message(window).isEmpty(); }, 30000);
    }
    int TalkPackets()
    {
        const QRegularExpression re(QStringLiteral("packets=(\\d+) bad=(\\d+)"));
        const auto match = re.match(m_env.Sim().Control(QStringLiteral("talk CAM")));
        return match.hasMatch() && match.captured(2).toInt() == 0 ? match.captured(1).toInt() : -1;
    }
    // The other live page's window shows this many more pictures: time goes by with streams on.
    bool WaitPictures(int more, int window = 0)
    {
        const quint64 from = Shown(m_other->Grid(), window);
        return QTest::qWaitFor([&] { return Shown(m_other->Grid(), window) >= from + quint64(more); }, 30000);
    }

    void Route(const Inner_Msg_t& msg, const Inner_Msg_t& request, bool reply)
    {
        if (reply) {
            const CMessageRoutes::Reply route = CMessageRoutes::OfReply(request.code);
            if (route == CMessageRoutes::Reply::DeviceHandle)
                m_handle->OnLogicMsgAck(request, msg);
            else if (route == CMessageRoutes::Reply::Playback && request.code == InnerMsgCode::kPlaybackQuery)
                m_playback->OnReply(request, msg);
            else if (route == CMessageRoutes::Reply::Playback && m_replay)
                m_replay->OnPlaybackAck(request, msg);
            return;
        }
        const CMessageRoutes::Notify route = CMessageRoutes::OfNotify(msg.code);
        if (route == CMessageRoutes::Notify::Playback && m_replay)
            m_replay->OnPlaybackNotify(msg);
        else if (route == CMessageRoutes::Notify::DeviceHandle || route == CMessageRoutes::Notify::DeviceHandleFile
                 || route == CMessageRoutes::Notify::DeviceHandleTip)
            m_handle->OnLogicMsgNotify(msg);
    }

    CLiveViewEnv LiveEnv()
    {
        return QuietLiveEnv(
            m_env.Store(), m_handle.get(), &m_window,
            [this](const QString& text) {
                m_asked << text;
                return m_answer;
            },
            [this](const QString& text) { m_asked << text; });
    }
    CPlaybackEnv ReplayEnv()
    {
        CPlaybackEnv env;
        env.store = m_env.Store();
        env.sessions = CPlaySessionMap::GetInstance();
        env.context = CAppContext::GetInstance();
        env.followWindow = false;
        env.handle = m_playback.get();
        env.handleReply = [this](const Inner_Msg_t& request, const Inner_Msg_t& reply) {
            m_playback->OnReply(request, reply);
        };
        env.handleNotify = [this](const Inner_Msg_t& msg) { m_playback->OnNotify(msg); };
        env.ask = [this](const QString& text) {
            m_asked << text;
            return m_answer;
        };
        env.inform = [this](const QString& text) { m_asked << text; };
        env.hint = [](const QString&, int) {};
        return env;
    }

    // A playback page that follows the main window's notices, in place of the one whose tab
    // closed, playing the device's channel 2 by time in window 0.
    CPlayWndInfo* PlayByTimeOnNewPage(int queryId)
    {
        CPlaybackEnv env = ReplayEnv();
        env.followWindow = true;
        env.windowSignals = &m_notices;
        m_playback->StopAll(); // what an earlier page left playing
        m_replay = std::make_unique<CPlayBackWidget>(nullptr, env);
        m_replay->resize(1000, 700);
        m_replay->show();
        if (!QTest::qWaitForWindowExposed(m_replay.get()))
            return nullptr;
        const VG_Record_Result_Info list = todayrecords::Search(m_playback.get(), queryId, 1, 2);
        if (list.entries.size() <= 2)
            return nullptr;
        Time_Play_Info_t r = todayrecords::WholeList(list, 1, 2, 0);
        if (!m_playback->PlayRemoteByTime(&r, false))
            return nullptr;
        return CAppContext::GetInstance()->GetPlaybackWndInfo(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_env.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 4}, {2, 2, 0, 4}}), qPrintable(m_env.Error()));
        QVERIFY(m_env.Login(1) != 0);
        // The login reports a talk channel: the channel tree offers the talk.
        QCOMPARE(m_env.Store()->UpdateDevice(1, [](DEVICE_INFO& d) { d.TalkChannel = 1; }), 0);
        NewPlayer::GetInstance();
        CDecodePoolService* service = CDecodePoolService::Install();
        CLiveViewWidget::InstallVideoWidgets();
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(ctx->strHandleRecordPath));
        ctx->strRemoteRecordPath = m_dir.filePath(QStringLiteral("remote"));
        ctx->strPicturePath = m_dir.filePath(QStringLiteral("pictures"));
        ctx->nHandlePackInterval = 1;
        ctx->nRecord = 2; // MP4
        ctx->bIsCover = false;
        ctx->strUserName = QStringLiteral("admin"); // the channel trees take the rights from the user
        ctx->BuildDeviceRights();
        ctx->nMenuRight = 0xFFFF;
        COrganizationData* store = m_env.Store();
        CSdkManager* sdks = m_env.Sdks();
        CDecodeService* decode = service;
        CTalkAudioService* audio = &m_audio;
        CAppContext::SetLogicMdlCreator([store, sdks, decode, audio]() {
            CLogicMdl::FactoryMap factories = LivePlayTest::LivePlayFactories(store, sdks, decode);
            factories.insert(MODULE_TALK, [store, sdks, audio](CProcessBase* router) {
                return std::unique_ptr<CProcessBase>(std::make_unique<CDevTalkMdl>(router, store, sdks, audio));
            });
            factories.insert(MODULE_LOGIN, [store, sdks](CProcessBase* router) {
                CLoginDeviceMdl::Options o;
                o.store = store;
                o.sdks = sdks;
                return std::unique_ptr<CProcessBase>(std::make_unique<CLoginDeviceMdl>(router, o));
            });
            return std::make_shared<CLogicMdl>(factories);
        });
        m_bridge = std::make_unique<CLogicBridge>(ctx);
        m_window.bridge = m_bridge.get();
        m_handle = std::make_unique<CDeviceHandle>(&m_window, store, ctx);
        m_handle->SetIndexWriter([](const VG_Record_File_Info&) { return true; });
        m_playback = std::make_unique<CPlaybackHandle>(&m_window, &m_player, CPlaySessionMap::GetInstance(), store,
                                                       ctx);
        CBridgeWindow::RouteQueued(
            *m_bridge, this,
            [this](const Inner_Msg_t& msg, const Inner_Msg_t& request, bool reply) { Route(msg, request, reply); });
        QVERIFY(m_bridge->RegisterLogicCallback());
        m_bridge->Start();

        m_live = std::make_unique<CLiveViewWidget>(0, nullptr, LiveEnv());
        m_other = std::make_unique<CLiveViewWidget>(1, nullptr, LiveEnv());
        m_replay = std::make_unique<CPlayBackWidget>(nullptr, ReplayEnv());
        m_window.refresh = [this](int address, bool enable, int kind) {
            if (kind == 2) {
                m_replay->slot_OnRefreshWnd(address, enable);
                return;
            }
            for (CLiveViewWidget* page : {m_live.get(), m_other.get()})
                page->slot_OnRefreshWnd(address, enable);
        };
        m_window.reset = [this](int address) {
            for (CLiveViewWidget* page : {m_live.get(), m_other.get()})
                page->slot_resetWnd(address);
        };
        m_window.message = [this](int address, const QString& text) {
            for (CLiveViewWidget* page : {m_live.get(), m_other.get()})
                page->slot_SetMessage(address, 0, text);
        };
        m_window.reconnect = [this] {
            for (CLiveViewWidget* page : {m_live.get(), m_other.get()})
                page->slot_startReconnectTimer();
        };
        m_window.split = [this](int count) { m_live->slot_ChangeShowWnd(count); };
        for (QWidget* page : {static_cast<QWidget*>(m_live.get()), static_cast<QWidget*>(m_other.get()),
                              static_cast<QWidget*>(m_replay.get())}) {
            page->resize(1000, 700);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page));
        }
        // The page that stays shows a channel throughout.
        m_handle->OpenRealPlay(1, 1, 1, 1000, PLAY_TYPE_TREE, 1);
        QTRY_VERIFY2_WITH_TIMEOUT(Shown(m_other->Grid(), 0) > 3,
                                  qPrintable(QStringLiteral("state %1 opened %2 streams %3")
                                                 .arg(ctx->GetLiveWndInfo(1, 0)->nState)
                                                 .arg(ctx->GetLiveWndInfo(1, 0)->bOpened)
                                                 .arg(Streams())),
                                  30000);
    }

    void cleanupTestCase()
    {
        if (m_handle)
            m_handle->CloseRealPlay(1000, PLAY_TYPE_TREE);
        m_window.refresh = nullptr;
        m_window.reset = nullptr;
        m_window.message = nullptr;
        m_window.reconnect = nullptr;
        m_window.split = nullptr;
        m_replay.reset();
        m_other.reset();
        m_live.reset();
        if (m_bridge)
            m_bridge->Stop();
        CAppContext::GetInstance()->DeleteLogicMdl();
        m_bridge.reset();
        QVERIFY(!m_audio.Capturing());
        m_env.Logout(1);
    }

    // The live view page talks to the camera (from its channel tree) and records a window
    // locally. Its close asks first: cancelled, the talk and the recording run on. Closed, the
    // camera receives no more talk packets and its talk stream is gone, the window's stream
    // ends, and the recording file is a whole file that grows no more.
    void closingTheLiveViewTabEndsTalkAndRecording()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = m_env.Store();
        CPlayWndInfo* record = ctx->GetLiveWndInfo(0, 0);
        m_handle->OpenRealPlay(1, 0, 1, 0, PLAY_TYPE_TREE, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_live->Grid(), 0) > 3, 30000);
        QCOMPARE(m_handle->StartManualRecord(0), 0);
        const QByteArray key = CDeviceHandle::ChannelKey(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(store->IsChannelRecording(key) && record->bLocalRecord, 20000);
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(file = QDir(ctx->strHandleRecordPath).entryInfoList(QDir::Files).value(0).filePath()).isEmpty(), 20000);

        COrganizationswnd* tree = m_live->Organizations();
        QTreeWidgetItem* device = tree->FindDeviceItem(1, 0);
        QVERIFY(device);
        tree->Tree()->setCurrentItem(device);
        QVERIFY(tree->MenuIds(device).contains(COrganizationswnd::kTalk));
        tree->RunMenuAction(COrganizationswnd::kTalk);
        QTRY_VERIFY_WITH_TIMEOUT(m_audio.Capturing(), 20000);
        // The microphone opens before the camera takes the talk: spoken into until it hears.
        const QVector<QByteArray> word(1, QByteArray(960, '\x10'));
        QTRY_VERIFY_WITH_TIMEOUT(m_audio.Capture(word) == 1 && TalkPackets() > 0, 20000);
        const QVector<QByteArray> speech(10, word.first());

        // Cancelled: the page stays with everything running.
        // clang-format off
        const QString question = CInitLanguage::GetInstance()->Translate(QStringLiteral("LiveView.Closing this page stops its local recordings and the talk with %1. Close it?")).arg(store->GetDeviceTitle(1));
        // clang-format on
        m_answer = false;
        QVERIFY(!CTabWindows::MayClosePage(m_live.get()));
        QCOMPARE(m_asked, QStringList{question});
        const qint64 size = QFileInfo(file).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > size, 30000);
        const int heard = TalkPackets();
        QCOMPARE(m_audio.Capture(speech), 10);
        QTRY_VERIFY_WITH_TIMEOUT(TalkPackets() >= heard + 10, 20000);
        QVERIFY(store->IsChannelRecording(key));

        // Closed: the talk, the stream and the recording end.
        m_answer = true;
        QVERIFY(CTabWindows::MayClosePage(m_live.get()));
        CTabWindows::DropRemovedPage(m_live.get());
        QTRY_VERIFY_WITH_TIMEOUT(!m_audio.Capturing(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!Streams().contains(QLatin1String(":talk,")), 20000);
        QCOMPARE(m_audio.Capture(speech), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!store->IsChannelRecording(key), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!Streams().contains(QLatin1String("live,ch=0,")), 20000);
        QCOMPARE(record->nState, 0);
        QCOMPARE(ctx->nTalkDevId.load(), 0);
        const int packets = TalkPackets();
        const qint64 closed = QFileInfo(file).size();
        const quint64 shown = Shown(m_live->Grid(), 0);
        QVERIFY(WaitPictures(50));
        QCOMPARE(TalkPackets(), packets);
        QCOMPARE(QFileInfo(file).size(), closed);
        QCOMPARE(Shown(m_live->Grid(), 0), shown);
        QVERIFY2(CountContainerPictures(file) > 10, qPrintable(file));
        m_asked.clear();
    }

    // A time playback in the playback page: closed, its session leaves the registry, the camera
    // sends no more of it and its window gets no more pictures.
    void closingThePlaybackTabEndsItsPlayback()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        CPlaySessionMap* sessions = CPlaySessionMap::GetInstance();
        const VG_Record_Result_Info list = todayrecords::Search(m_playback.get(), 900, 1, 2);
        QVERIFY(list.entries.size() > 2);
        Time_Play_Info_t r = todayrecords::WholeList(list, 1, 2, 0);
        QVERIFY(m_playback->PlayRemoteByTime(&r, false));
        CPlayWndInfo* record = ctx->GetPlaybackWndInfo(0);
        QTRY_VERIFY_WITH_TIMEOUT(record->bOpened, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_replay->Grid(), 0) > 3, 30000);
        QVERIFY(Streams().contains(QLatin1String(",playback,")));

        QVERIFY(CTabWindows::MayClosePage(m_replay.get()));
        QVERIFY(m_asked.isEmpty()); // no download runs: nothing to ask
        CTabWindows::DropRemovedPage(m_replay.get());
        QCOMPARE(record->nState, 0);
        Time_Play_Info_t kept;
        QTRY_VERIFY_WITH_TIMEOUT(sessions->GetRequest(r.requestId, kept) != 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!Streams().contains(QLatin1String(",playback,")), 20000);
        QCOMPARE(m_playback->ByTimeSessions(), 0);
        const quint64 shown = Shown(m_replay->Grid(), 0);
        QVERIFY(WaitPictures(50));
        QCOMPARE(Shown(m_replay->Grid(), 0), shown);
    }

    // The device is logged out and in again with a stream in a live window, a tour's stream and a
    // local recording running: by Device Setup's "Log in again", and by a changed login (Modify on
    // the Devices page: the store takes it, the login module logs in with it, the device handle
    // ends the work). After OK the device holds a new session and no other, the recording has
    // ended, and both windows play their channels again.
    void loggingInAgainPlaysTheWindowsAgain_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("Device Setup, Log in again") << "setup";
        QTest::newRow("Modify, another user") << "modify";
    }
    void loggingInAgainPlaysTheWindowsAgain()
    {
        QFETCH(QString, road);
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = m_env.Store();
        QVERIFY(Plays(m_other.get(), 0)); // window 1000: channel 1 from the tree
        m_handle->OpenRealPlay(1, 2, 1, 1001, PLAY_TYPE_TOUR, 1);
        QVERIFY(Plays(m_other.get(), 1));
        CPlayWndInfo* tree = ctx->GetLiveWndInfo(1, 0);
        CPlayWndInfo* tour = ctx->GetLiveWndInfo(1, 1);
        QCOMPARE(m_handle->StartManualRecord(1000), 0);
        const QByteArray key = CDeviceHandle::ChannelKey(1, 1);
        QTRY_VERIFY_WITH_TIMEOUT(store->IsChannelRecording(key) && tree->bLocalRecord, 20000);
        const QString sessions = Sessions();
        QCOMPARE(sessions, QStringLiteral("OK 1"));
        const int login = m_env.HandleOf(1);
        QVERIFY(login != 0);
        m_asked.clear();

        if (road == "setup") {
            // The pane logs out and in through the process's device handle, as in the program.
            QCOMPARE(CDeviceHandle::GetInstance(), m_handle.get());
            CDeviceConfigEnv env;
            env.store = store;
            env.getConfig = [](long, int, int, int, int, int) { return -1; };
            env.setConfig = [](long, int, int, int, int) { return -1; };
            env.post = [this](Inner_Msg_t* m) { return m_window.PostInnerMessage(m); };
            env.ask = [this](const QString& text) {
                m_asked << text;
                return true;
            };
            env.deviceDownloads = [](int) { return QStringList(); };
            env.languageFile = [] { return QString(); };
            CSubRemoteCfg pane(nullptr, env);
            pane.SelectDevice(1);
            QCOMPARE(pane.SetParam(SETWISE_RELOGIN, 0, nullptr, nullptr), 0);
            QCOMPARE(m_asked.size(), 1); // the recording runs: asked, and OK
        } else {
            DEVICE_INFO changed;
            {
                CDeviceRef dev(store->GetDevice(1));
                changed.Assign(*dev.get());
            }
            std::memset(changed.UserName, 0, sizeof changed.UserName);
            std::memset(changed.PassWord, 0, sizeof changed.PassWord);
            qstrncpy(changed.UserName, "viewer", sizeof changed.UserName);
            qstrncpy(changed.PassWord, "V1ewer-pass", sizeof changed.PassWord);
            QVERIFY(COrganizationData::CompareDeviceInfo(changed, *CDeviceRef(store->GetDevice(1)).get()) != 0);
            QCOMPARE(store->ModifyDevice(1, &changed, COrganizationData::Unsaved::Keep), 0);
            m_handle->RefreshLoginEntry(1);
            m_handle->EndWorkForNewLogin(1);
        }

        // Logged in again: another session, the old one gone.
        QTRY_VERIFY_WITH_TIMEOUT(store->GetDeviceState(1) == 2 && m_env.HandleOf(1) != 0 && m_env.HandleOf(1) != login,
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Sessions(), sessions, 20000);
        // The recording ended with the logout and does not start again.
        QTRY_VERIFY_WITH_TIMEOUT(!store->IsChannelRecording(key), 20000);
        // Both windows play their channels again, saying nothing over the pictures.
        for (int window : {0, 1})
            QVERIFY2(Plays(m_other.get(), window),
                     qPrintable(QStringLiteral("window %1 says \"%2\", streams %3, sessions %4")
                                    .arg(window)
                                    .arg(m_other->Grid()->Message(window), Streams(), Sessions())));
        QCOMPARE(QList<int>({tree->nDevId, tree->nChannel, tree->nPlayType}), QList<int>({1, 1, int(PLAY_TYPE_TREE)}));
        QCOMPARE(QList<int>({tour->nDevId, tour->nChannel, tour->nPlayType}), QList<int>({1, 2, int(PLAY_TYPE_TOUR)}));
        QVERIFY(!tree->bLocalRecord);
        QCOMPARE(Sessions(), sessions);
        m_handle->CloseRealPlay(1001, PLAY_TYPE_TOUR);
        QTRY_VERIFY_WITH_TIMEOUT(!Streams().contains(QLatin1String("live,ch=2,")), 20000);
    }

    // The Devices page's row Log out with a time playback of the device: the window says so, nothing
    // is tried meanwhile (the device sees no playback), and after the login it plays on.
    void loggedOutPlaybackPlaysAgain()
    {
        m_window.notices = &m_notices;
        // Window 2 of the other page shows the other device: time goes by while this one is away.
        m_handle->OpenRealPlay(2, 1, 1, 1002, PLAY_TYPE_TREE, 1);
        QVERIFY(Plays(m_other.get(), 2));
        CPlayWndInfo* record = PlayByTimeOnNewPage(910);
        QVERIFY(record);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_replay->Grid(), 0) > 3, 30000);
        const QString title = m_replay->Grid()->Title(0);
        QVERIFY(!title.isEmpty());

        m_handle->LogoutDevice(1);
        const QString loggedOut = Tr("Tip.Device logged out: the window plays again once it is logged in.");
        QCOMPARE(m_replay->Grid()->Message(0), loggedOut);
        QTRY_COMPARE_WITH_TIMEOUT(Sessions(), QStringLiteral("OK 0"), 20000);
        // Time goes by with the other device's pictures: the words stay, the device sees nothing.
        QVERIFY(WaitPictures(100, 2));
        QCOMPARE(m_replay->Grid()->Message(0), loggedOut);
        QCOMPARE(Sessions(), QStringLiteral("OK 0"));
        QVERIFY(!Streams().contains(QLatin1String(",playback,")));

        const quint64 shown = Shown(m_replay->Grid(), 0);
        m_handle->LoginDevice(1);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_replay->Grid(), 0) > shown + 5 && m_replay->Grid()->Message(0).isEmpty(),
                                 30000);
        QCOMPARE(m_replay->Grid()->Title(0), title);
        QVERIFY(Streams().contains(QLatin1String(",playback,")));
        // The live window of the other page plays again too.
        QVERIFY(Plays(m_other.get(), 0));
        m_handle->CloseRealPlay(1002, PLAY_TYPE_TREE);
    }

    // The device is deleted (as the Devices page's Delete does it) while a tree window and a tour
    // show it. Its session and streams end; every window that showed it says so and keeps saying
    // it, and the tour, turning onto its channel again, says it each time, while the tour's other
    // device plays between. Runs last: the device is gone afterwards.
    void deletedDeviceWindowsSaySo()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = m_env.Store();
        // The first live page again (its tab was closed above), for the tour.
        m_live = std::make_unique<CLiveViewWidget>(0, nullptr, LiveEnv());
        m_live->resize(1000, 700);
        m_live->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_live.get()));
        QVERIFY(Plays(m_other.get(), 0));

        // Window 0 shows the device's channel 0 throughout; window 1 turns between the other
        // device's channel 0 and the device's channel 3, 5 seconds each.
        CMonitorPlan plan(1, QStringLiteral("plan"));
        auto* task = new XMLTask(-1, QStringLiteral("task"), 2, 3600);
        task->GetWindow(0)->AddChannel(1, 0, 1, 5, 0);
        task->GetWindow(1)->AddChannel(2, 0, 1, 5, 0);
        task->GetWindow(1)->AddChannel(1, 3, 1, 5, 0);
        plan.AddTask(task);
        CProjectCommandHandler tour(m_handle.get(), ctx);
        qint64 now = 1000;
        tour.Runner()->SetClock([&now] { return now; });
        tour.Runner()->SetPlan(&plan, true);
        QVERIFY(tour.Runner()->Start());
        QVERIFY(Plays(m_live.get(), 0));
        QVERIFY(Plays(m_live.get(), 1)); // the other device, logged in by the tour
        QCOMPARE(ctx->GetLiveWndInfo(0, 1)->nDevId, 2);

        // The playback page plays the device's channel 2 by time.
        CPlayWndInfo* replay = PlayByTimeOnNewPage(920);
        QVERIFY(replay);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_replay->Grid(), 0) > 3, 30000);

        const int login = m_env.HandleOf(1);
        int sdk = 0;
        {
            CDeviceRef dev(store->GetDevice(1));
            sdk = dev->DevFac;
        }
        m_handle->CloseDeviceAndLogout(1, login, sdk);
        m_handle->RemoveFromLoginList(1);
        QCOMPARE(store->DeleteDevice(1), 0);
        // As the main window's delete announces it once the store let the device go.
        emit m_notices.sig_DeviceWindowsNote({1}, CDeviceWindowNote::kDeleted);

        const QString deleted = Tr("Tip.Device deleted: the window is empty.");
        QTRY_COMPARE_WITH_TIMEOUT(Sessions(), QStringLiteral("OK 0"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Streams(), QStringLiteral("OK 0"), 20000);
        // Time goes by (the other device's pictures come) and the words stay.
        QVERIFY(Plays(m_live.get(), 1));
        QCOMPARE(m_other->Grid()->Message(0), deleted);
        QCOMPARE(m_live->Grid()->Message(0), deleted);
        QCOMPARE(ctx->GetLiveWndInfo(1, 0)->nPlayStatus, 0);
        QCOMPARE(m_replay->Grid()->Message(0), deleted);
        QCOMPARE(m_replay->Grid()->Title(0), QString());
        QCOMPARE(replay->nState, 0);
        auto* retry = m_replay->findChild<QTimer*>(QStringLiteral("resumeTimer"));
        QVERIFY(!retry || !retry->isActive());

        // The tour's turns: onto the deleted device's channel (said, the other stream closed), back
        // to the other device (plays), onto the deleted one again (said again).
        for (int turn = 0; turn < 3; ++turn) {
            now += 6;
            tour.Runner()->Tick();
            if (turn == 1) {
                QVERIFY(Plays(m_live.get(), 1));
                continue;
            }
            QTRY_COMPARE_WITH_TIMEOUT(m_live->Grid()->Message(1), deleted, 20000);
            QCOMPARE(ctx->GetLiveWndInfo(0, 1)->nPlayStatus, 0);
            QTRY_COMPARE_WITH_TIMEOUT(m_env.Sim().Control(QStringLiteral("streams D2")), QStringLiteral("OK 0"), 20000);
            QCOMPARE(m_live->Grid()->Message(0), deleted);
        }
        tour.Runner()->Stop();
        QCOMPARE(m_replay->Grid()->Message(0), deleted);
    }
};

QTEST_MAIN(TestClosedPagesE2e)
#include "test_closedpages_e2e.moc"

// Pages whose tab closes, against the device simulator: the live view page's talk, its window's
// stream and local recording, and the playback page's time playback end with the tab, as the
// device sees it; the recording file is whole and grows no more. The pages run over the real
// live-view, playback and talk modules (the microphone played by the test), the device and
// playback handles and the video windows of their grids.
#include "bridgewindow.h"
#include "faketalkaudio.h"
#include "liveplayenv.h"
#include "quietliveenv.h"
#include "todayrecords.h"

#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"
#include "handles/mediaplaybackplayer.h"
#include "handles/playbackhandle.h"
#include "logic/devtalkmdl.h"
#include "logic/playsessionmap.h"
#include "mainwindow/messageroutes.h"
#include "mainwindow/tabwindows.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/liveview/organizationswnd.h"
#include "pages/playback/playbackwidget.h"
#include "quadrix/quadrix.h"
#include "widgets/devicetreewidget.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="4" mainSize="352x288" subSize="176x144">
    <User name="admin" password="Adm1n-pass"/>
    <Talk audioType="2" bits="16" rate="8000"/>
    <Records segment="60" gap="10" emptyDays="1" downloadSpeed="8"/>
  </Device>
</Roster>)";

// The main window's road for the handles: the bridge posts, its message thread hands replies and
// notifications to the handles and the playback page on this (the GUI) thread.
struct BridgeWindow : CBridgeWindow
{
    // A window of a page (kind 0 live, 2 playback) shows pictures or its own painting.
    std::function<void(int address, bool enable, int kind)> refresh;
    std::function<void(int address)> reset;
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
    QStringList m_asked;
    bool m_answer = true;

    QString Streams() { return m_env.Sim().Control(QStringLiteral("streams CAM")); }
    int TalkPackets()
    {
        const QRegularExpression re(QStringLiteral("packets=(\\d+) bad=(\\d+)"));
        const auto match = re.match(m_env.Sim().Control(QStringLiteral("talk CAM")));
        return match.hasMatch() && match.captured(2).toInt() == 0 ? match.captured(1).toInt() : -1;
    }
    // The other live page's window shows this many more pictures: time goes by with streams on.
    bool WaitPictures(int more)
    {
        const quint64 from = Shown(m_other->Grid(), 0);
        return QTest::qWaitFor([&] { return Shown(m_other->Grid(), 0) >= from + quint64(more); }, 30000);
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

private slots:
    void initTestCase()
    {
        QVERIFY2(m_env.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 4}}), qPrintable(m_env.Error()));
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
};

QTEST_MAIN(TestClosedPagesE2e)
#include "test_closedpages_e2e.moc"

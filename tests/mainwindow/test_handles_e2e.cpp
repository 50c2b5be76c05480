#include "bridgewindow.h"
#include "liveplayenv.h"
#include "todayrecords.h"

#include "core/playwndinfo.h"
#include "logic/logindevicemdl.h"
#include "logic/playsessionmap.h"
#include "handles/mediaplaybackplayer.h"
#include "handles/playbackhandle.h"
#include "handles/devicehandle.h"
#include "pages/deviceconfig/deviceconfig.h"
#include "setwise/setwise.h"
#include "setwise/setwisepreview.h"
#include "setwise/setwisewindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace LivePlayTest;

namespace {

// The main window's road for the handles, without the window: the bridge posts, its message
// thread hands replies and notifications to the device handle on this (the GUI) thread.
struct BridgeWindow : CBridgeWindow
{
    QStringList tips;
    QList<int> refreshed; // kinds of windows switched to pictures
    void ShowTip(const QString& text, bool, int) override { tips << text; }
    void EnableRefreshWnd(int, bool enable, int kind) override
    {
        if (!enable)
            refreshed << kind;
    }
    QList<int> downloads; // statuses reported for download rows
    void DownloadStatus(int, int status, const QString&) override { downloads << status; }
};

} // namespace

// The device handle against the simulator: a device logged in through the handle's deferred open,
// pictures in a video window, a stream switch, and a manual recording FFmpeg opens.
class TestHandlesE2e : public QObject
{
    Q_OBJECT

    CLogicSimEnv m_env;
    QTemporaryDir m_dir;
    CDecodePoolService* m_service = nullptr;
    std::unique_ptr<CLogicBridge> m_bridge;
    BridgeWindow m_window;
    std::unique_ptr<CDeviceHandle> m_handle;
    CMediaPlaybackPlayer m_player;
    std::unique_ptr<CPlaybackHandle> m_playback;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_env.Start(QString::fromLatin1(Roster()), {{1, 1, 0, 4}}), qPrintable(m_env.Error()));
        NewPlayer::GetInstance();
        m_service = CDecodePoolService::Install();
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(ctx->strHandleRecordPath));
        ctx->strPicturePath = m_dir.filePath(QStringLiteral("pictures"));
        ctx->nHandlePackInterval = 1;
        ctx->nRecord = 2; // MP4
        ctx->bAdministrator = true;
        COrganizationData* store = m_env.Store();
        CSdkManager* sdks = m_env.Sdks();
        CDecodeService* decode = m_service;
        CAppContext::SetLogicMdlCreator([store, sdks, decode]() {
            CLogicMdl::FactoryMap factories = LivePlayFactories(store, sdks, decode);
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
        CDeviceHandle* handle = m_handle.get();
        CPlaybackHandle* playback = m_playback.get();
        CBridgeWindow::RouteQueued(
            *m_bridge, qApp, [handle, playback](const Inner_Msg_t& msg, const Inner_Msg_t& req, bool reply) {
                if (reply && req.code >= InnerMsgCode::kPlaybackQuery && req.code <= InnerMsgCode::kPlaybackSpeed)
                    playback->OnReply(req, msg);
                else if (reply)
                    handle->OnLogicMsgAck(req, msg);
                else
                    handle->OnLogicMsgNotify(msg);
            });
        QVERIFY(m_bridge->RegisterLogicCallback());
        m_bridge->Start();
    }

    void cleanupTestCase()
    {
        m_bridge->Stop();
        CAppContext::GetInstance()->DeleteLogicMdl();
        m_bridge.reset();
        m_env.Logout(1);
    }

    void liveThroughTheHandle()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = m_env.Store();
        CVideoWidget w;
        w.resize(320, 240);
        w.SetVideoMode(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ctx->BindLiveWndInfo(quint64(w.WindowId()), 0, 0);
        CPlayWndInfo* record = ctx->GetLiveWndInfo(0, 0);

        // Not logged in: the handle logs in first and opens once the login answered.
        QCOMPARE(store->GetDeviceState(1) == 2, false);
        m_handle->OpenRealPlay(1, 0, 1, 0, PLAY_TYPE_TREE, 1);
        QCOMPARE(m_handle->DeferredCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_handle->DeferredCount(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(record->nPlayStatus, 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!record->strTitle.isEmpty(), 20000);
        // The window shows a picture, not one flat colour.
        const QImage shot = w.grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));

        // The grid asks for the sub stream: the handle switches.
        ctx->nLiveShowMode = 9;
        const quint64 shown = w.Surface()->ShownCount();
        m_handle->SwitchStream(0);
        QTRY_COMPARE_WITH_TIMEOUT(record->nStreamType, 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > shown + 3, 20000);

        // A manual recording of a few seconds makes a file FFmpeg opens.
        QCOMPARE(m_handle->StartManualRecord(0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(store->IsChannelRecording(CDeviceHandle::ChannelKey(1, 0)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(record->bLocalRecord, 20000);
        const quint64 before = w.Surface()->ShownCount();
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > before + 40, 30000);
        QCOMPARE(m_handle->StartManualRecord(0), 0); // the toggle stops it
        QTRY_VERIFY_WITH_TIMEOUT(!store->IsChannelRecording(CDeviceHandle::ChannelKey(1, 0)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!record->bLocalRecord, 20000);
        QStringList files;
        QTRY_VERIFY_WITH_TIMEOUT(!(files = QDir(ctx->strHandleRecordPath).entryList(QDir::Files)).isEmpty(), 20000);
        bool playable = false;
        for (const QString& f : files)
            playable = playable || CountContainerPictures(QDir(ctx->strHandleRecordPath).filePath(f)) > 10;
        QVERIFY2(playable, qPrintable(files.join(QLatin1Char(' '))));

        m_handle->CloseRealPlay(0, PLAY_TYPE_TREE);
        QCOMPARE(record->nPlayStatus, 0);
    }

    // The remote configuration page's preview: the pane lays a video widget into the library's
    // picture area and opens the channel into it through the handle. The picture moves, with no
    // help from a main window; after Stop the device streams no more and the widget is idle.
    void configurationPreview()
    {
        COrganizationData* store = m_env.Store();
        QTRY_VERIFY_WITH_TIMEOUT(store->GetDeviceState(1) == 2, 20000);
        auto streams = [this] { return m_env.Sim().Control(QStringLiteral("streams CAM")); };
        // The live test before this one closed its stream; the device may still be counting it.
        const QString before = QStringLiteral("OK 0");
        QTRY_COMPARE_WITH_TIMEOUT(streams(), before, 20000);
        CDeviceConfigEnv env;
        env.store = store;
        env.getConfig = [](long, int, int, int, int, int) { return -1; };
        env.setConfig = [](long, int, int, int, int) { return -1; };
        env.post = [this](Inner_Msg_t* m) { return m_window.PostInnerMessage(m); };
        env.openPreview = [this](long device, int channel, int extra) {
            m_handle->OpenRealPlay(device, channel, 1, 0, PLAY_TYPE_CONFIG, extra);
        };
        env.languageFile = [] { return QString(); };
        CDeviceConfig page(nullptr, env);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.SelectDevice(1);
        auto* screens = qobject_cast<CSetwiseWindow*>(Setwise_Window());
        QVERIFY(screens);
        CSetwisePreview* preview = screens->preview;
        screens->tabs->setCurrentWidget(preview);
        QCOMPARE(preview->cmbChannel->count(), 4);
        preview->cmbChannel->setCurrentIndex(1);
        m_window.refreshed.clear();
        QTest::mouseClick(preview->btnStart, Qt::LeftButton);
        auto* video = preview->widgetPicture->findChild<CVideoWidget*>();
        QVERIFY(video);
        CPlayWndInfo* record = CAppContext::GetInstance()->GetConfigWndInfo();
        QTRY_VERIFY_WITH_TIMEOUT(m_window.refreshed.contains(PLAY_TYPE_CONFIG), 20000);
        QCOMPARE(QList<int>({record->nPlayStatus, record->nDevId, record->nChannel}), QList<int>({1, 1, 1}));
        QTRY_VERIFY_WITH_TIMEOUT(streams() != before, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(video->Surface()->ShownCount() > 3, 20000);
        const QImage first = video->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < first.height(); y += 8)
            for (int x = 0; x < first.width(); x += 8)
                colours.insert(first.pixel(x, y));
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
        QTRY_VERIFY_WITH_TIMEOUT(video->grab().toImage() != first, 20000);

        QTest::mouseClick(preview->btnStop, Qt::LeftButton);
        QCOMPARE(record->nPlayStatus, 0);
        QVERIFY(!video->VideoMode());
        QTRY_COMPARE_WITH_TIMEOUT(streams(), before, 20000);
    }

    // Recordings of today played back by time into a playback window, with the time bar
    // coloured from the record list, and downloaded by time.
    void playbackByTime()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        QTRY_VERIFY_WITH_TIMEOUT(m_env.Store()->GetDeviceState(1) == 2, 20000);
        const VG_Record_Result_Info list = todayrecords::Search(m_playback.get(), 900, 1, 1);
        QVERIFY(list.entries.size() > 2);

        CVideoWidget w;
        w.resize(320, 240);
        w.SetVideoMode(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ctx->BindPlaybackWndInfo(quint64(w.WindowId()), 0);
        Time_Play_Info_t r = todayrecords::WholeList(list, 1, 1, 0);
        QVERIFY(m_playback->PlayRemoteByTime(&r, false));
        CPlayWndInfo* record = ctx->GetPlaybackWndInfo(0);
        // The time bar: grey where nothing was recorded, coloured at the first record.
        const quint32* bar = reinterpret_cast<const quint32*>(record->Frame());
        QVERIFY(bar);
        const QDateTime first = QDateTime::fromSecsSinceEpoch(quint32(list.entries.first().startTime));
        const int second = first.time().hour() * 3600 + first.time().minute() * 60 + first.time().second();
        QVERIFY(bar[second] != 0x80808080u);
        QVERIFY(QSet<quint32>(bar, bar + 86400).size() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(record->bOpened, 20000);
        QCOMPARE(record->nState, 2);
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > 3, 20000);
        QVERIFY(m_playback->StopRemoteByTime(r.requestId, 0, false));
        QCOMPARE(record->nState, 0);
        QCOMPARE(m_playback->ByTimeSessions(), 0);

        // Download by time into a file.
        const QString target = m_dir.filePath(QStringLiteral("download.h264"));
        Time_Play_Info_t d;
        d.deviceId = 1;
        d.channel = 1;
        d.rangeStart = d.playFrom = list.entries.first().startTime;
        d.rangeEnd = list.entries.first().endTime;
        QVERIFY(m_playback->DownloadByTime(&d, target));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.downloads.contains(1), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 1024, 30000);
        QVERIFY(m_playback->StopDownloadByTime(d.requestId));
    }
};

QTEST_MAIN(TestHandlesE2e)
#include "test_handles_e2e.moc"

#include "mainwindowfixture.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"
#include "handles/playbackhandle.h"
#include "mainwindow/guicenter.h"
#include "media/videowidget.h"
#include "widgets/playbackpagecalls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace mwfixture;

namespace {

// Stands in for the playback page: records the two calls the playback handle makes of it.
class FakePlaybackPage : public QWidget, public CPlaybackPageCalls
{
    Q_OBJECT
public:
    QStringList calls;
    QStringList unfinished;
    QStringList UnfinishedDownloads() const override { return unfinished; }
    QStringList DeviceDownloads(int, bool) const override { return {}; }
    int OnPlaybackAck(Inner_Msg_t, Inner_Msg_t) override { return 0; }
    void OnPlaybackNotify(Inner_Msg_t) override {}
    void ShowWndMessage(int, QString) override {}
    void ShowWndText(int window, QString text) override { calls << QStringLiteral("text %1 %2").arg(window).arg(text); }
    void ResetWndBtnStatus(int window) override { calls << QStringLiteral("reset %1").arg(window); }
    void FlushDownLoadStatus(ulong session, int status, const QString& text) override
    {
        calls << QStringLiteral("download %1 %2 %3").arg(session).arg(status).arg(text);
    }
};

FakePlaybackPage* g_page = nullptr;

std::unique_ptr<FatherTabWidget> MakeWindow(std::function<int(const QString&)> ask = [](const QString&) { return 1; })
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.backup = std::make_shared<FakeBackup>();
    services.ask = std::move(ask);
    services.inform = [](const QString&) {};
    services.exitLoop = [](int) {};
    services.lockScreen = [] {};
    services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
    return std::make_unique<FatherTabWidget>(nullptr, services);
}

Inner_Msg_t Message(int code, int kind)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = kind;
    return m;
}

} // namespace

// What the request handles ask of the pages reaches them through the main window: the playback
// handle's download rows and window buttons, the device handle's login tree items and the tool
// buttons of the active live window.
class TestWindowWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Setup();
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            if (type != TAB_PLAYBACK)
                return new CPlainPage(type, screen);
            g_page = new FakePlaybackPage;
            return g_page;
        });
    }
    void init()
    {
        g_page = nullptr; // each window opens its own page
        FreshData();
        CRequestHandles::SetDevice(nullptr);
        CRequestHandles::SetConfigure(nullptr);
    }

    // Nothing is asked of a playback page that was never opened; once open, the handle's
    // download reports and button resets reach it on the GUI thread, in order.
    // The close question names the downloads not finished and says that their part files stay,
    // and where; without any it is the plain question.
    void closeNamesUnfinishedDownloads()
    {
        QStringList asked;
        auto w = MakeWindow([&asked](const QString& text) {
            asked << text;
            return 0; // No: the program stays
        });
        CInitLanguage* lang = CInitLanguage::GetInstance();
        const QString plain = lang->Translate(QStringLiteral("Main.Are you sure to exit application?"));
        w->on_closeBtn_clicked(false, true);
        QCOMPARE(asked, QStringList{plain});
        QCOMPARE(w->OpenPageInMainWindow(TAB_PLAYBACK), 1);
        w->on_closeBtn_clicked(false, true);
        QCOMPARE(asked.last(), plain);

        g_page->unfinished = {QStringLiteral("Cam A:1, 2024-01-04 9:00:00 (00_01_Cam A_1_20240104_090000.avi)"),
                              QStringLiteral("10.0.0.2:2, 2024-01-04 9:10:00")};
        CAppContext::GetInstance()->strRemoteRecordPath = QStringLiteral("/srv/lumora/downloads");
        w->on_closeBtn_clicked(false, true);
        QCOMPARE(asked.size(), 3);
        const QString question = asked.last();
        QVERIFY2(question.startsWith(plain), qPrintable(question));
        for (const QString& line : g_page->unfinished)
            QVERIFY2(question.contains(line), qPrintable(question));
        QVERIFY2(question.contains(lang->Translate(QStringLiteral("Main.Their part files are kept in %1"))
                                       .arg(QDir::toNativeSeparators(QStringLiteral("/srv/lumora/downloads")))),
                 qPrintable(question));
    }

    void playbackHandleReachesThePage()
    {
        auto w = MakeWindow();
        CPlaybackHandle* h = CPlaybackHandle::GetInstance();
        QVERIFY(h);
        InnerMsgCodec::PlaybackRequest download;
        download.code = InnerMsgCode::kPlaybackOpen;
        download.id = 41; // session
        download.mode = InnerMsgCodec::kDownloadFile;
        Inner_Msg_t open = InnerMsgCodec::Encode(download);
        Inner_Msg_t ok = Message(InnerMsgCode::kPlaybackOpen, MSG_KIND_REPLY);
        h->OnReply(open, ok); // no page yet: dropped
        QVERIFY(!g_page);

        QCOMPARE(w->OpenPageInMainWindow(TAB_PLAYBACK), 1);
        QVERIFY(g_page);
        const QString loading = CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Down Loading"));
        h->OnReply(open, ok);
        QCOMPARE(g_page->calls, QStringList{QStringLiteral("download 41 1 %1").arg(loading)});

        // A refused download fails its row and keeps the part an earlier try wrote.
        g_page->calls.clear();
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("part.mp4"));
        QVERIFY(DataFixture::Write(target, "begun"));
        download.id = 42;
        download.path = target.toUtf8();
        open = InnerMsgCodec::Encode(download);
        Inner_Msg_t refused = Message(InnerMsgCode::kPlaybackOpen, MSG_KIND_REPLY);
        refused.result = -10;
        h->OnReply(open, refused);
        QCOMPARE(g_page->calls.size(), 1);
        QVERIFY2(g_page->calls.at(0).startsWith(QStringLiteral("download 42 4 ")), qPrintable(g_page->calls.at(0)));
        QVERIFY(QFile::exists(target));

        // A close answered: the idle window gets its buttons back, the one already playing
        // something else keeps them.
        g_page->calls.clear();
        CAppContext* ctx = CAppContext::GetInstance();
        CPlayWndInfo* busy = ctx->GetPlaybackWndInfo(5);
        QVERIFY(busy && ctx->GetPlaybackWndInfo(3));
        busy->nState = 2;
        InnerMsgCodec::PlaybackRequest closing;
        closing.code = InnerMsgCode::kPlaybackClose;
        closing.id = 43;
        closing.mode = InnerMsgCodec::kRemoteFile; // a device file
        closing.window = 3;
        closing.partner = 5; // its synchronised partner
        const Inner_Msg_t close = InnerMsgCodec::Encode(closing);
        h->OnReply(close, Message(InnerMsgCode::kPlaybackClose, MSG_KIND_REPLY));
        QCOMPARE(g_page->calls, QStringList{QStringLiteral("reset 3")});
        busy->nState = 0;

        // A local file that does not play says why in its window, which stays idle.
        g_page->calls.clear();
        Series_Play_Info_t local;
        local.windowIndex = 2;
        VG_Record_File_Info entry;
        const QByteArray gone = dir.filePath(QStringLiteral("gone.mp4")).toUtf8();
        std::memcpy(entry.filePath, gone.constData(), size_t(gone.size()));
        local.entries = {entry};
        QVERIFY(h->PlayLocalFile(local)); // looked at and opened on the window's open thread
        const QString why = CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.The file is not there"));
        QTRY_VERIFY2_WITH_TIMEOUT(g_page->calls.contains(QStringLiteral("text 2 ") + why),
                                  qPrintable(g_page->calls.join('|')), 10000);
        QCOMPARE(h->OpensPending(), 0);
        g_page = nullptr;
    }

    // The login reply's channel items and a live window's tool buttons are announced by the
    // main window for the live pages.
    void deviceHandleReachesTheLivePages()
    {
        auto w = MakeWindow();
        CDeviceHandle* h = CDeviceHandle::GetInstance();
        QVERIFY(h);
        QSignalSpy items(w.get(), &FatherTabWidget::sig_CreateDevChannelItem);
        QSignalSpy buttons(w.get(), &FatherTabWidget::sig_RefreshWndBtnStatus);
        COrganizationData* store = COrganizationData::GetInstance();
        int channels = 0;
        {
            const DEVICE_INFO* d = store->GetDevice(10);
            QVERIFY(d);
            channels = d->TotalChannel + d->RemoteChannel;
            d->Release();
        }
        Inner_Msg_t login = Message(InnerMsgCode::kLoginDevice, MSG_KIND_REQUEST);
        login.deviceId = 10;
        Inner_Msg_t failed = Message(InnerMsgCode::kLoginDevice, MSG_KIND_REPLY);
        failed.result = -1;
        h->OnLogicMsgAck(login, failed);
        QCOMPARE(items.count(), 0);
        h->OnLogicMsgAck(login, Message(InnerMsgCode::kLoginDevice, MSG_KIND_REPLY));
        QCOMPARE(items.count(), 1);
        QCOMPARE(items.at(0).at(1).toLongLong(), 10);
        QCOMPARE(items.at(0).at(2).toInt(), channels);

        // An open answered for the active window of its screen refreshes its buttons; for
        // another window it does not.
        store->UpdateDevice(10, [](DEVICE_INFO& d) { d.LoginHandle = 5; });
        store->SetDeviceState(10, DEVICE_STATE_LOGGED_IN);
        CAppContext* ctx = CAppContext::GetInstance();
        for (int window : {1, 2}) {
            CPlayWndInfo* r = ctx->GetLiveWndInfo(0, window);
            QVERIFY(r);
            r->nDevId = 10;
            r->nChannel = window;
            r->nPlayStatus = 1;
            r->nState = 1;
            r->nPlayType = PLAY_TYPE_TREE;
        }
        ctx->nActiveLiveWnd[0] = 2;
        for (int window : {1, 2}) {
            InnerMsgCodec::OpenResult opened;
            opened.deviceId = 10;
            opened.channel = window;
            opened.windowCode = window;
            opened.family = PLAY_TYPE_TREE;
            h->OnLogicMsgNotify(InnerMsgCodec::Encode(opened));
        }
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(buttons.at(0).at(0).toInt(), 2);
        for (int window : {1, 2})
            ctx->GetLiveWndInfo(0, window)->Reset();
        ctx->nActiveLiveWnd[0] = 0;
    }

    // The configuration preview's window is a bare video widget, not a grid cell: the handle's
    // open result switches it to pictures through the main window, and the switch back shows
    // the idle window again.
    void configPreviewSwitchedToPictures()
    {
        auto w = MakeWindow();
        CDeviceHandle* h = CDeviceHandle::GetInstance();
        QVERIFY(h);
        COrganizationData* store = COrganizationData::GetInstance();
        store->UpdateDevice(10, [](DEVICE_INFO& d) { d.LoginHandle = 5; });
        store->SetDeviceState(10, DEVICE_STATE_LOGGED_IN);
        CAppContext* ctx = CAppContext::GetInstance();
        CVideoWidget video;
        video.resize(64, 48);
        CPlayWndInfo* r = ctx->BindConfigWndInfo(quint64(video.WindowId()));
        QVERIFY(r);
        r->nDevId = 10;
        r->nChannel = 1;
        r->nPlayStatus = 1;
        r->nState = 1;
        r->nPlayType = PLAY_TYPE_CONFIG;
        const QImage idle = video.grab().toImage();
        InnerMsgCodec::OpenResult opened;
        opened.deviceId = 10;
        opened.channel = 1;
        opened.family = PLAY_TYPE_CONFIG;
        h->OnLogicMsgNotify(InnerMsgCodec::Encode(opened));
        QVERIFY(video.VideoMode());
        // No picture yet: black, not the idle window's colour.
        QVERIFY(video.grab().toImage() != idle);
        w->EnableRefreshWnd(0, true, PLAY_TYPE_CONFIG);
        QVERIFY(!video.VideoMode());
        QCOMPARE(video.grab().toImage(), idle);
        r->Reset();
        ctx->BindConfigWndInfo(0);
    }
};

QTEST_MAIN(TestWindowWiring)
#include "test_windowwiring.moc"

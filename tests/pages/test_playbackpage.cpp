// The playback page with its grid: the time bar an answer colours, progress and the end of a
// file, time playback of several channels, the window buttons (speed, snapshot, clip, time
// clip), the menu, seek replies and the pictures handed to the desktop. The page drives a real
// playback handle whose requests land in a recording main-window side.
#include "downloadsettle.h"
#include "handlefixture.h"
#include "playbackfixture.h"
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/logintrytimes.h"
#include "handles/playbackhandle.h"
#include "handles/playbackplayer.h"
#include "logic/playsessionmap.h"
#include "mainwindow/tabwindows.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/playbackmenuwnd.h"
#include "pages/playback/playbackrules.h"
#include "pages/playback/playbackwidget.h"
#include "pages/playback/seachresultsdialog.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixbutton.h"
#include "quadrix/quadrixcell.h"
#include "quadrix/quadrixtimebar.h"
#include "widgets/defdatetimeedit.h"
#include "widgets/keptsplitter.h"
#include "widgets/organizationsignals.h"
#include "widgets/quadrixhost.h"
#include "widgets/skinicons.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>

using namespace handlefixture;
using namespace playbackfixture;

namespace {

// The decode channels of the playback windows: every call kept as a line; channels can be taken
// away to see what the handle does without them.
struct RecordingPlayer : CPlaybackPlayer
{
    QStringList calls; // read once the windows' open threads answered (OpensPending)
    std::mutex callsMutex;
    void Note(const QString& call)
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls << call;
    }
    // A folder that does not answer: a file's open waits here until it answers.
    std::function<void(const QString& path)> holdOpen;
    bool channels = true;
    bool captures = true;       // false: the player writes no picture
    std::function<void()> hold; // a folder that does not answer the file's write yet

    bool HasChannel(int port) const override { return channels && port >= 75 && port < 84; }
    bool IsOpen(int) const override { return true; }
    quint64 Claim(int port, const std::function<bool()>& open) override
    {
        return HasChannel(port) && (!open || open()) ? ++holder : 0;
    }
    bool Release(int, quint64 h) override { return h != 0 && h == holder; }
    quint64 holder = 0;
    bool OpenFile(int port, int, const QString& path) override
    {
        if (holdOpen)
            holdOpen(path);
        Note(QStringLiteral("open %1 %2").arg(port).arg(path));
        return QFile::exists(path);
    }
    bool CloseFile(int) override { return true; }
    SFileOpen FileOpen(int) const override
    {
        SFileOpen open;
        open.shown = open.indexed = true;
        return open;
    }
    void AddWindow(int, int) override {}
    bool StartPlay(int, int) override { return true; }
    bool StopPlay(int) override { return true; }
    bool Pause(int, bool) override { return true; }
    bool SetPlayPos(int port, float f) override
    {
        Note(QStringLiteral("pos %1 %2").arg(port).arg(double(f)));
        return true;
    }
    bool PlayFast(int port) override
    {
        Note(QStringLiteral("fast %1").arg(port));
        return true;
    }
    bool PlaySlow(int port) override
    {
        Note(QStringLiteral("slow %1").arg(port));
        return true;
    }
    bool PlaySound(int) override { return true; }
    bool StopAllSound() override { return true; }
    bool SetVolume(int, int) override { return true; }
    int GetVolume(int) override { return 0; }
    bool CatchPic(int port, const QString& path, int type) override
    {
        if (hold)
            hold();
        Note(QStringLiteral("snap %1 %2 %3").arg(port).arg(path).arg(type));
        return captures;
    }
    bool StartDataRecord(int port, const QString& path, int format) override
    {
        if (hold)
            hold();
        Note(QStringLiteral("clip %1 %2 %3").arg(port).arg(path).arg(format));
        return true;
    }
    bool StopDataRecord(int port) override
    {
        Note(QStringLiteral("clipstop %1").arg(port));
        return true;
    }
    void DrawRect(int, int, QPoint, QPoint) override {}
    void SetZoomRegion(int, int, QPoint, QPoint, bool) override {}
    int PlaySdkNumber(int) const override { return 0; }
    bool SetFileEndCallback(int, std::function<void(int)>) override { return true; }
};

Inner_Msg_t Progress(int kind, int session, int position)
{
    return InnerMsgCodec::Encode(InnerMsgCodec::PlaybackEvent{InnerMsgCodec::kEventProgress, kind, session, position});
}

// The open of a time playback, as the page sent it.
Inner_Msg_t OpenByTime(int session)
{
    InnerMsgCodec::PlaybackRequest open;
    open.code = InnerMsgCode::kPlaybackOpen;
    open.id = session;
    open.mode = InnerMsgCodec::kRemoteTime;
    return InnerMsgCodec::Encode(open);
}

// The stream of a session broke off.
Inner_Msg_t Lost(int kind, int session)
{
    return InnerMsgCodec::Encode(InnerMsgCodec::PlaybackEvent{InnerMsgCodec::kEventFailed, kind, session});
}

int SecondOf(const QDateTime& t)
{
    return t.time().hour() * 3600 + t.time().minute() * 60 + t.time().second();
}

} // namespace

class TestPlaybackPage : public QObject
{
    Q_OBJECT

    Store store;
    CAppContext* ctx = nullptr;
    FakeWindow window;
    std::unique_ptr<RecordingPlayer> player;
    std::unique_ptr<CPlaySessionMap> sessions;
    std::unique_ptr<CPlaybackHandle> handle;
    QStringList messages;
    QStringList hints;
    QList<QUrl> opened;
    QList<int> queries;
    QDateTime now{QDate(2024, 3, 1), QTime(14, 5, 9)};
    std::function<bool(VG_Record_File_Info*)> clipAnswer;
    std::function<QAction*(QMenu*)> menuChoice;
    QTemporaryDir folders;
    const QDate day{2024, 2, 29};

    CPlaybackEnv Env()
    {
        CPlaybackEnv env;
        env.store = store.store.get();
        env.sessions = sessions.get();
        env.context = ctx;
        env.followWindow = false;
        env.handle = handle.get();
        env.queryRecords = [this](int id, bool) { queries.append(id); };
        env.inform = [this](const QString& text) { messages.append(text); };
        env.hint = [this](const QString& text, int kind) { hints.append(QStringLiteral("%1 %2").arg(kind).arg(text)); };
        env.openUrl = [this](const QUrl& url) { opened.append(url); };
        env.clock = [this] { return now; };
        env.askClip = [this](VG_Record_File_Info* e) { return clipAnswer && clipAnswer(e); };
        env.runMenu = [this](QMenu* menu, const QPoint&) { return menuChoice ? menuChoice(menu) : nullptr; };
        env.chooseFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
        return env;
    }
    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }
    CPlayWndInfo* W(int i) const { return ctx->GetPlaybackWndInfo(i); }
    QList<Inner_Msg_t> Posted(int code) const { return window.Codes(code).toList(); }

    // A remote file playback of device 12 channel 2 in window w with the given files.
    int PlayFile(CPlayBackWidget& page, int w, int files)
    {
        Series_Play_Info_t info;
        info.deviceId = 12;
        info.channel = 2;
        for (int i = 0; i < files; ++i)
            info.entries.append(Entry(12, 2, QDateTime(day, QTime(1 + i, 0)), 600));
        ctx->nActivePlaybackWnd = w;
        page.slot_StartFilePlayback(info);
        return W(w)->nSessionId;
    }
    // A time playback of device 12 channel 2 in window w; the open is answered.
    Time_Play_Info_t PlayByTime(CPlayBackWidget& page, int w, int device = 12)
    {
        Time_Play_Info_t r;
        r.deviceId = device;
        r.channel = 2;
        r.windowIndex = w;
        r.rangeStart = qint32(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch());
        r.playFrom = qint32(QDateTime(day, QTime(8, 0)).toSecsSinceEpoch());
        r.rangeEnd = qint32(QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch());
        handle->PlayRemoteByTime(&r, false);
        page.OnPlaybackAck(OpenByTime(r.requestId), Reply(0));
        window.posted.clear();
        return r;
    }
    // Stores an answer for device and channel as if a search had run.
    void StoreAnswer(int device, int channel, int id)
    {
        PLAYBACK_QUERY q;
        q.deviceId = device;
        q.channel = channel;
        sessions->SetQuery(id, q);
        VG_Record_Result_Info list;
        list.entries = {Entry(device, channel, QDateTime(day, QTime(6, 0)), 3600)};
        sessions->SetRecordList(id, list);
    }

    // The time playbacks opened so far (windows' sessions), in order.
    QList<Time_Play_Info_t> TimeOpens() const
    {
        QList<Time_Play_Info_t> out;
        for (const Inner_Msg_t& m : window.Codes(InnerMsgCode::kPlaybackOpen)) {
            const InnerMsgCodec::PlaybackRequest open = InnerMsgCodec::DecodePlaybackRequest(m);
            Time_Play_Info_t r;
            if (open.mode == InnerMsgCodec::kRemoteTime && sessions->GetRequest(open.id, r) == 0)
                out.append(r);
        }
        return out;
    }
    // The device panel of the page with channels 0 and 1 of device 12 ticked and searched.
    void TickTwo(CPlayBackWidget& page)
    {
        CPlaybackMenuwnd* panel = page.DevicePanel();
        panel->findChild<DefDateTimeEdit*>(QStringLiteral("dateTimeEditStart"))->setDate(day);
        for (int c : {0, 1}) {
            panel->FindChannelItem(12, c)->setCheckState(0, Qt::Checked);
            StoreAnswer(12, c, 700 + c);
        }
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        CQuadrixHost::Install();
        ctx = CAppContext::GetInstance();
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        QVERIFY(store.Load());
        QVERIFY(folders.isValid());
        CPlayWndInfo::SetDeviceNameLookup([](int device, QString& name) {
            if (device != 12)
                return false;
            name = QStringLiteral("Gate");
            return true;
        });
    }

    void init()
    {
        ResetContext(ctx);
        for (int device : {10, 12})
            store.SetLogin(device, 100 + device, 2);
        window.posted.clear();
        window.calls.clear();
        player.reset(new RecordingPlayer);
        sessions.reset(new CPlaySessionMap);
        handle.reset(new CPlaybackHandle(&window, player.get(), sessions.get(), store.store.get(), ctx));
        messages.clear();
        hints.clear();
        opened.clear();
        queries.clear();
        clipAnswer = nullptr;
        menuChoice = nullptr;
        ctx->nActivePlaybackWnd = 0;
        ctx->strPicturePath = folders.filePath(QStringLiteral("pictures"));
        ctx->strHandleRecordPath = folders.filePath(QStringLiteral("clips"));
    }

    void cleanup() { handle.reset(); }

    void rules_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("layout");
        for (auto [n, shown] : {std::pair{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 6}, {6, 6}, {7, 8}, {8, 8}, {9, 9}})
            QTest::newRow(qPrintable(QString::number(n))) << n << shown;
    }
    // The download list opened from the results goes beside them, inside the screen; narrowed
    // into the room beside them when it does not fit whole, and only when even that fails where
    // it covers the least of them.
    void placeBeside_data()
    {
        QTest::addColumn<QRect>("keep");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("at");
        const QRect wide(0, 0, 1920, 1080);
        QTest::newRow("right") << QRect(660, 300, 600, 450) << wide << QRect(1260, 300, 600, 400);
        QTest::newRow("left, no room right") << QRect(1200, 300, 600, 450) << wide << QRect(600, 300, 600, 400);
        QTest::newRow("below") << QRect(100, 50, 1700, 400) << wide << QRect(100, 450, 600, 400);
        QTest::newRow("above") << QRect(100, 600, 1700, 400) << wide << QRect(100, 200, 600, 400);
        QTest::newRow("narrowed right") << QRect(500, 300, 600, 450) << QRect(0, 0, 1600, 1000)
                                        << QRect(1100, 300, 500, 400);
        QTest::newRow("no room: least cover")
            << QRect(50, 50, 700, 500) << QRect(0, 0, 800, 600) << QRect(50, 200, 600, 400);
    }
    void placeBeside()
    {
        QFETCH(QRect, keep);
        QFETCH(QRect, area);
        QFETCH(QRect, at);
        const QRect list(keep.center(), QSize(600, 400)); // it opened over the results
        const QRect r = CPlaybackRules::PlaceBeside(list, QSize(420, 260), keep, area);
        QCOMPARE(r, at);
        QVERIFY(area.contains(r));
    }

    // The file chooser opens in a folder that exists: the record folder once it does, else the
    // download folder, else the nearest folder above the record folder, else the home folder.
    void startFolder_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("downloads");
        QTest::addColumn<QString>("expected");
        QTest::newRow("record folder") << "clips"
                                       << "remote"
                                       << "clips";
        QTest::newRow("not made yet, downloads") << "none/clips"
                                                 << "remote"
                                                 << "remote";
        QTest::newRow("not made yet, above it") << "none/deeper/clips"
                                                << "none/too"
                                                << ".";
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "~";
    }
    void startFolder()
    {
        QFETCH(QString, record);
        QFETCH(QString, downloads);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("clips")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("remote")));
        const auto at = [&root](const QString& name) {
            return name.isEmpty() ? QString() : name == QLatin1String(".") ? root.path() : root.filePath(name);
        };
        const QString want = expected == QLatin1String("~") ? QDir::homePath() : at(expected);
        QCOMPARE(CPlaybackRules::StartFolder({at(record), at(downloads)}), QFileInfo(want).absoluteFilePath());
    }

    // The results and the download list share a screen: the list goes beside the results when it
    // fits; else both go side by side, or one above the other, the results keeping what the list
    // leaves; each keeps at least what it needs, neither covers the other, both stay on screen.
    void shareArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("keepLeast");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<bool>("keepMoves");
        QTest::newRow("wide screen: beside") << QRect(0, 0, 1920, 1080) << QSize(560, 260) << QSize(880, 260) << false;
        QTest::newRow("1280x800: one above the other")
            << QRect(0, 0, 1280, 800) << QSize(560, 260) << QSize(880, 260) << true;
        QTest::newRow("1280x800: side by side") << QRect(0, 0, 1280, 800) << QSize(380, 260) << QSize(880, 260) << true;
        QTest::newRow("with a panel at the top")
            << QRect(0, 30, 1280, 770) << QSize(560, 260) << QSize(880, 300) << true;
    }
    void shareArea()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, keepLeast);
        QFETCH(QSize, least);
        QFETCH(bool, keepMoves);
        const QRect keep(area.left() + (area.width() - 600) / 2, area.top() + 210, 600, 400);
        const QRect list(keep.center(), QSize(880, 500)); // it opened over the results
        const QPair<QRect, QRect> r = CPlaybackRules::ShareArea(keep, keepLeast, list, least, area);
        QVERIFY2(!r.first.intersects(r.second),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 / %5,%6 %7x%8")
                                .arg(r.first.x())
                                .arg(r.first.y())
                                .arg(r.first.width())
                                .arg(r.first.height())
                                .arg(r.second.x())
                                .arg(r.second.y())
                                .arg(r.second.width())
                                .arg(r.second.height())));
        QVERIFY(area.contains(r.first));
        QVERIFY(area.contains(r.second));
        QVERIFY(r.first.width() >= keepLeast.width() && r.first.height() >= keepLeast.height());
        QVERIFY(r.second.width() >= least.width() && r.second.height() >= least.height());
        QCOMPARE(r.first != keep, keepMoves);
        // The results give up only what the list needs.
        if (keepMoves)
            QVERIFY(r.first.width() == keep.width() || r.first.width() == area.width() - r.second.width());
    }

    // Layouts of time playback, layout buttons, the progress scale and the settle time.
    void rules()
    {
        QFETCH(int, channels);
        QFETCH(int, layout);
        QCOMPARE(CPlaybackRules::TimePlayLayout(channels), layout);
        const int buttons[] = {19, 20, 21, 22, 23};
        const int shown[] = {1, 4, 6, 8, 9};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(CPlaybackRules::LayoutOfButton(buttons[i]), shown[i]);
        QCOMPARE(CPlaybackRules::LayoutOfButton(18), 0);
        QCOMPARE(CPlaybackRules::LayoutOfButton(24), 0);
        // Per mille of the players on the slider's 0..10000, the end mark at the end, and back.
        QCOMPARE(CPlaybackRules::ToSlider(250), 2500);
        QCOMPARE(CPlaybackRules::ToSlider(1000), 10000);
        QCOMPARE(CPlaybackRules::ToSlider(10000), 10000);
        QCOMPARE(CPlaybackRules::ToSlider(-4), 0);
        QCOMPARE(CPlaybackRules::FromSlider(7500), 750);
        QCOMPARE(CPlaybackRules::FromSlider(10000), 1000);
        QVERIFY(CPlaybackRules::SeekSettled(0, 100));
        QVERIFY(!CPlaybackRules::SeekSettled(98, 100));
        QVERIFY(CPlaybackRules::SeekSettled(97, 100));
    }

    // A 402 answer lists its rows and colours the time bar of the page and of the grid by record
    // type; the chain goes on; a stale answer is dropped; an empty one greys the bar.
    void answerColoursTimeBar()
    {
        CPlayBackWidget page(nullptr, Env());
        page.show();
        CPlaybackMenuwnd* panel = page.DevicePanel();
        panel->findChild<DefDateTimeEdit*>(QStringLiteral("dateTimeEditStart"))->setDate(day);
        panel->FindChannelItem(12, 2)->setCheckState(0, Qt::Checked);
        panel->FindChannelItem(12, 3)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(panel->SearchButton(), Qt::LeftButton);
        QCOMPARE(queries.size(), 1);
        const QDateTime motion(day, QTime(1, 0, 0));
        const QDateTime alarm(day, QTime(9, 30, 0));
        VG_Record_Result_Info answer;
        answer.entries = {Entry(12, 2, motion, 600, "ch2[M]a.dav"), Entry(12, 2, alarm, 60, "ch2[A]b.dav")};
        sessions->SetRecordList(queries.at(0), answer);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, queries.at(0)), Reply(0));
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 2);
        const auto& colors = CPlaybackHandle::RecordColors();
        const QVector<quint32>& bar = page.TimeBar();
        QCOMPARE(bar.size(), 86400);
        const CQuadrixTimeBar* shown = page.Grid()->TimeBar();
        for (const auto& [second, value] : {std::pair{SecondOf(motion), colors[4]},
                                            {SecondOf(motion) + 599, colors[4]},
                                            {SecondOf(motion) + 600, CPlaybackRules::kNoRecord},
                                            {SecondOf(alarm), colors[1]},
                                            {SecondOf(alarm) - 1, CPlaybackRules::kNoRecord},
                                            {0, CPlaybackRules::kNoRecord}}) {
            QCOMPARE(bar.at(second), quint32(value));
            QCOMPARE(shown->Value(second), unsigned(value));
        }
        // The chain asked for the second channel; its answer is kept, not shown.
        QCOMPARE(queries.size(), 2);
        VG_Record_Result_Info late;
        late.entries = {Entry(12, 3, QDateTime(day, QTime(20, 0)), 60, "[A]")};
        sessions->SetRecordList(queries.at(1), late);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, queries.at(1)), Reply(0));
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 2);
        QCOMPARE(shown->Value(SecondOf(QDateTime(day, QTime(20, 0)))), unsigned(CPlaybackRules::kNoRecord));
        // A new search makes a late answer of the old one stale: dropped without a trace.
        QTest::mouseClick(panel->SearchButton(), Qt::LeftButton);
        QCOMPARE(queries.size(), 3);
        sessions->SetRecordList(queries.at(1), late);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, queries.at(1)), Reply(0));
        PLAYBACK_QUERY dropped;
        QVERIFY(sessions->GetQuery(queries.at(1), dropped) != 0);
        QCOMPARE(shown->Value(SecondOf(QDateTime(day, QTime(20, 0)))), unsigned(CPlaybackRules::kNoRecord));
        QCOMPARE(shown->Value(SecondOf(motion)), unsigned(colors[4]));
        QVERIFY(messages.isEmpty());
        // An empty answer greys every second and says which channel had nothing.
        sessions->SetRecordList(queries.at(2), VG_Record_Result_Info());
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackQuery, queries.at(2)), Reply(0));
        QCOMPARE(messages,
                 QStringList{QStringLiteral("10.0.0.2:") + Tr("Channel") + QStringLiteral("3:")
                             + Tr("PlayBack.No record!")});
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 0);
        QVERIFY(std::all_of(page.TimeBar().begin(), page.TimeBar().end(),
                            [](quint32 v) { return v == CPlaybackRules::kNoRecord; }));
        QCOMPARE(shown->Value(SecondOf(motion)), unsigned(CPlaybackRules::kNoRecord));
    }

    // An answer for another channel than the active window's time playback lists its rows but
    // keeps the bar of the playing day; an answer for that very channel is also copied into the
    // window's record, and the grid shows the copy when the window is activated again.
    void timeBarFollowsPlayingWindow()
    {
        CPlayBackWidget page(nullptr, Env());
        PlayByTime(page, 0);
        const QDateTime first(day, QTime(3, 0));
        VG_Record_Result_Info own;
        own.entries = {Entry(12, 2, first, 60, "[R]")};
        StoreAnswer(12, 2, 900);
        sessions->SetRecordList(900, own);
        page.slot_chanelListChange(12, 2, QDateTime(), QDateTime(), 900);
        const unsigned regular = CPlaybackHandle::RecordColors()[3];
        QCOMPARE(page.Grid()->TimeBar()->Value(SecondOf(first)), regular);
        QVERIFY(W(0)->Frame());
        VG_Record_Result_Info other;
        other.entries = {Entry(10, 0, QDateTime(day, QTime(5, 0)), 60, "[A]")};
        StoreAnswer(10, 0, 901);
        sessions->SetRecordList(901, other);
        page.slot_chanelListChange(10, 0, QDateTime(), QDateTime(), 901);
        QCOMPARE(page.ResultsDialog()->Table()->rowCount(), 1);
        QCOMPARE(page.Grid()->TimeBar()->Value(SecondOf(QDateTime(day, QTime(5, 0)))),
                 unsigned(CPlaybackRules::kNoRecord));
        // The grid holds its own copy: freeing the window's copy does not change what it shows.
        page.slot_onActiveWnd(1);
        page.slot_onActiveWnd(0);
        QCOMPARE(page.Grid()->TimeBar()->Value(SecondOf(first)), regular);
        W(0)->Reset();
        QCOMPARE(page.Grid()->TimeBar()->Value(SecondOf(first)), regular);
    }

    // Progress moves the slider of the active window only, not while a seek is pending or
    // settling; the time of a time playback moves the time bar's cursor.
    void progressMovesActiveWindowOnly()
    {
        CPlayBackWidget page(nullptr, Env());
        const int second = PlayFile(page, 1, 1);
        const int first = PlayFile(page, 0, 1);
        QVERIFY(first != second && first != 0 && second != 0);
        page.OnPlaybackNotify(Progress(0, second, 400));
        QCOMPARE(page.Grid()->Cell(1)->Progress(), 0);
        page.OnPlaybackNotify(Progress(0, first, 400));
        QCOMPARE(page.Grid()->Cell(0)->Progress(), 4000);
        // A slider seek: nothing is shown until the reply and the settle time.
        page.slot_SliderMoved(0, 7000);
        const QList<Inner_Msg_t> seeks = Posted(InnerMsgCode::kPlaybackSeek);
        QCOMPARE(seeks.size(), 1);
        QCOMPARE(seeks.at(0).value, 700);
        page.OnPlaybackNotify(Progress(0, first, 100));
        QCOMPARE(page.Grid()->Cell(0)->Progress(), 4000);
        W(0)->nSeekTime = now.toSecsSinceEpoch() - 1;
        page.OnPlaybackAck(seeks.at(0), Reply(0));
        page.OnPlaybackNotify(Progress(0, first, 710));
        QCOMPARE(page.Grid()->Cell(0)->Progress(), 4000);
        W(0)->nSeekTime = now.toSecsSinceEpoch() - 3;
        page.OnPlaybackNotify(Progress(0, first, 720));
        QCOMPARE(page.Grid()->Cell(0)->Progress(), 7200);
        QCOMPARE(W(0)->nSeekTime, qint64(0));
        // A stale session changes nothing.
        page.OnPlaybackNotify(Progress(0, first + 1000, 100));
        QCOMPARE(page.Grid()->Cell(0)->Progress(), 7200);

        handle->StopAll();
        const Time_Play_Info_t r = PlayByTime(page, 0);
        const QDateTime at(day, QTime(10, 20, 30));
        page.OnPlaybackNotify(Progress(1, r.requestId, qint32(at.toSecsSinceEpoch())));
        QCOMPARE(page.Grid()->TimeBar()->Cursor(), SecondOf(at));
        QCOMPARE(page.Grid()->TimeBar()->toolTip(), QStringLiteral("10:20:30"));
    }

    // The end of a file opens the next one of the session; the end of the last closes the
    // session and frees the window, also when the window is not the active one.
    void nextFileAtFileEnd()
    {
        CPlayBackWidget page(nullptr, Env());
        const int session = PlayFile(page, 2, 2);
        ctx->nActivePlaybackWnd = 0;
        window.posted.clear();
        page.OnPlaybackNotify(Progress(0, session, CPlaybackRules::kFileEnd));
        QCOMPARE(window.CodeList(), (QList<int>{404, 403}));
        QCOMPARE(window.posted.at(0).deviceId, 0); // the session goes on
        Series_Play_Info_t s;
        QCOMPARE(sessions->GetSession(session, s), 0);
        QCOMPARE(s.entryIndex, 1);
        QCOMPARE(W(2)->nStartTime, qint64(s.entries.at(1).startTime));
        QCOMPARE(W(2)->nState, 2);
        window.posted.clear();
        page.OnPlaybackNotify(Progress(0, session, CPlaybackRules::kFileEnd));
        QCOMPARE(window.CodeList(), QList<int>{404});
        QCOMPARE(window.posted.at(0).deviceId, 1);
        QCOMPARE(W(2)->nState, 0);
        // The close reply leaves the window idle: its buttons go back.
        page.Grid()->SetSpeedInfo(2, 4096);
        page.OnPlaybackAck(window.posted.at(0), Reply(0));
        QCOMPARE(page.Grid()->Cell(2)->SpeedText(), QString());
    }

    void timePlaybackLayouts_data() { rules_data(); }
    // Time playback of n ticked channels: one channel plays in the active window and shows one
    // window; several play in windows 0..n-1 together, with the layout that holds them.
    void timePlaybackLayouts()
    {
        QFETCH(int, channels);
        QFETCH(int, layout);
        CPlayBackWidget page(nullptr, Env());
        CPlaybackMenuwnd* panel = page.DevicePanel();
        panel->findChild<DefDateTimeEdit*>(QStringLiteral("dateTimeEditStart"))->setDate(day);
        for (int c = 0; c < channels; ++c) {
            panel->FindChannelItem(12, c)->setCheckState(0, Qt::Checked);
            StoreAnswer(12, c, 700 + c);
        }
        ctx->nActivePlaybackWnd = 5;
        page.Grid()->SetActiveWnd(5);
        page.slot_StartTimePlayback();
        QCOMPARE(page.Grid()->ShowWndNo(), layout);
        const QList<Inner_Msg_t> opens = Posted(InnerMsgCode::kPlaybackOpen);
        QCOMPARE(opens.size(), channels);
        QCOMPARE(handle->SynchronousMode(), channels > 1);
        for (int i = 0; i < channels; ++i) {
            const int w = channels == 1 ? 5 : i;
            QCOMPARE(W(w)->nState, 2);
            QVERIFY(W(w)->bByTime);
            Time_Play_Info_t r;
            QCOMPARE(sessions->GetRequest(W(w)->nSessionId, r), 0);
            QCOMPARE(r.windowIndex, w);
            QCOMPARE(r.playFrom, qint32(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
        }
        if (channels > 1) {
            // Pause and stop act on every window that plays.
            page.slot_BtnClicked(0, BTN_PAUSE);
            QCOMPARE(Posted(InnerMsgCode::kPlaybackPause).size(), channels);
            for (int i = 0; i < channels; ++i)
                QCOMPARE(W(i)->nPauseState, 2);
            window.posted.clear();
            page.slot_BtnClicked(0, BTN_CLOSE);
            QCOMPARE(Posted(InnerMsgCode::kPlaybackClose).size(), channels);
            QVERIFY(!handle->SynchronousMode());
            for (int i = 0; i < CPlayBackWidget::kWindows; ++i)
                QCOMPARE(W(i)->nState, 0);
        }
    }

    // A seek on the time bar moves every synchronised window to the chosen time of the day; the
    // seek reply gives each window normal speed and releases its pause button.
    void seekOnTimeBar()
    {
        CPlayBackWidget page(nullptr, Env());
        PlayByTime(page, 0);
        W(0)->nSpeed = 4096;
        short h = 15, m = 42, s = 7;
        page.Grid()->SetTimerSliderPose(h, m, s);
        page.slot_SeekTimePlayback(0);
        const QList<Inner_Msg_t> seeks = Posted(InnerMsgCode::kPlaybackSeek);
        QCOMPARE(seeks.size(), 1);
        Time_Play_Info_t r;
        QCOMPARE(sessions->GetRequest(W(0)->nSessionId, r), 0);
        QCOMPARE(r.playFrom, qint32(QDateTime(day, QTime(15, 42, 7)).toSecsSinceEpoch()));
        QSignalSpy speed(&page, &CPlayBackWidget::sig_SetSpeedInfo);
        W(0)->nPauseState = 2;
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackPause, r.requestId), Reply(0));
        QCOMPARE(W(0)->nPauseState, 2);
        page.OnPlaybackAck(seeks.at(0), Reply(0));
        QCOMPARE(W(0)->nSpeed, 1024);
        QCOMPARE(W(0)->nPauseState, 1);
        QCOMPARE(speed.size(), 1);
        QCOMPARE(speed.at(0).at(0).toInt(), 0);
    }

    // Faster and slower walk the ladder 128..8192 and stop at its ends; a paused window and a
    // window without its decode channel send nothing and keep their speed.
    void speedLadderAndBounds()
    {
        CPlayBackWidget page(nullptr, Env());
        PlayByTime(page, 3);
        QSignalSpy speed(&page, &CPlayBackWidget::sig_SetSpeedInfo);
        for (int expected : {2048, 4096, 8192}) {
            page.slot_BtnClicked(3, BTN_FASTER);
            QCOMPARE(W(3)->nSpeed, expected);
            QCOMPARE(speed.last().at(1).toInt(), expected);
            QCOMPARE(page.Grid()->Cell(3)->SpeedText(), QStringLiteral("%1X").arg(expected / 1024));
        }
        page.slot_BtnClicked(3, BTN_FASTER);
        QCOMPARE(W(3)->nSpeed, 8192);
        QCOMPARE(speed.size(), 3);
        QCOMPARE(Posted(InnerMsgCode::kPlaybackSpeed).size(), 3);
        for (int expected : {4096, 2048, 1024, 512, 256, 128}) {
            page.slot_BtnClicked(3, BTN_SLOWER);
            QCOMPARE(W(3)->nSpeed, expected);
        }
        QCOMPARE(page.Grid()->Cell(3)->SpeedText(), QStringLiteral("1/8X"));
        page.slot_BtnClicked(3, BTN_SLOWER);
        QCOMPARE(W(3)->nSpeed, 128);
        QCOMPARE(Posted(InnerMsgCode::kPlaybackSpeed).size(), 9);
        QCOMPARE(speed.size(), 9);
        const Inner_Msg_t lastStep = Posted(InnerMsgCode::kPlaybackSpeed).last();
        QCOMPARE(lastStep.arg3, 0);  // slower
        QCOMPARE(lastStep.value, 3); // the last level
        page.slot_BtnClicked(3, BTN_PAUSE);
        QCOMPARE(W(3)->nPauseState, 2);
        page.slot_BtnClicked(3, BTN_FASTER);
        QCOMPARE(W(3)->nSpeed, 128);
        page.slot_BtnClicked(3, BTN_PAUSE);
        // Without the decode channel the device is not asked to change speed.
        player->channels = false;
        page.slot_BtnClicked(3, BTN_FASTER);
        QCOMPARE(W(3)->nSpeed, 128);
        QCOMPARE(Posted(InnerMsgCode::kPlaybackSpeed).size(), 9);
        QCOMPARE(speed.size(), 9);
    }

    // Snapshot and clip names of a remote window: device, channel from 1, window, time; a time
    // playback has no session, so the clip name has no SDK number. A second press stops the
    // clip and shows where it went.
    void snapshotAndClipNames()
    {
        CPlayBackWidget page(nullptr, Env());
        PlayByTime(page, 2);
        ctx->nPicture = 0;
        ctx->nRecord = 2;
        page.slot_BtnClicked(2, BTN_SNAPSHOT);
        const QString picture =
            QDir(ctx->strPicturePath).filePath(QStringLiteral("Gate_3_2CapTime_20240301_140509.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(hints, QStringList{QStringLiteral("1 ") + picture}, 10000);
        QCOMPARE(player->calls.filter(QStringLiteral("snap")),
                 QStringList{QStringLiteral("snap 77 %1 0").arg(picture)});
        QVERIFY(QFileInfo(ctx->strPicturePath).isDir());
        page.slot_BtnClicked(2, BTN_RECORD);
        const QString clip =
            QDir(ctx->strHandleRecordPath).filePath(QStringLiteral("Net_Gate_3_2_StartTime_20240301_140509.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(W(2)->bLocalRecord, 10000);
        QCOMPARE(player->calls.filter(QStringLiteral("clip ")), QStringList{QStringLiteral("clip 77 %1 2").arg(clip)});
        QVERIFY(QFileInfo(ctx->strHandleRecordPath).isDir());
        QVERIFY(page.Grid()->btncheck(2, BTN_RECORD));
        page.slot_BtnClicked(2, BTN_RECORD);
        QVERIFY(!W(2)->bLocalRecord);
        QTRY_COMPARE_WITH_TIMEOUT(hints.last(), QStringLiteral("1 ") + clip, 10000);
        QCOMPARE(player->calls.filter(QStringLiteral("clipstop")).size(), 1);
        // A picture the player cannot write is told, not passed over.
        player->captures = false;
        page.slot_BtnClicked(2, BTN_SNAPSHOT);
        QTRY_COMPARE_WITH_TIMEOUT(hints.last(), QStringLiteral("0 ") + Tr("toolFuction.Capture error:Unknown error!"),
                                  10000);
        QCOMPARE(player->calls.filter(QStringLiteral("snap")).size(), 2);
        // A device the store no longer knows gives no name: nothing is captured, and that is told.
        hints.clear();
        W(2)->nDevId = 99;
        page.slot_BtnClicked(2, BTN_SNAPSHOT);
        QCOMPARE(player->calls.filter(QStringLiteral("snap")).size(), 2);
        QCOMPARE(hints, QStringList{QStringLiteral("0 ") + Tr("toolFuction.Capture error:Unknown error!")});
        // No folder can be made where the settings say: the operator is told so, for a picture and
        // for a clip, whose button stays up.
        W(2)->nDevId = 12;
        hints.clear();
        QFile blocker(folders.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ctx->strPicturePath = blocker.fileName() + QStringLiteral("/pictures");
        ctx->strHandleRecordPath = blocker.fileName() + QStringLiteral("/clips");
        const QString noFolder = QStringLiteral("0 ") + Tr("PlayBack.The capture folder cannot be made!");
        page.slot_BtnClicked(2, BTN_SNAPSHOT);
        QTRY_COMPARE_WITH_TIMEOUT(hints, QStringList{noFolder}, 10000);
        page.slot_BtnClicked(2, BTN_RECORD);
        QTRY_COMPARE_WITH_TIMEOUT(hints, (QStringList{noFolder, noFolder}), 10000);
        QVERIFY(!W(2)->bLocalRecord);
        QVERIFY(!page.Grid()->btncheck(2, BTN_RECORD));
        QCOMPARE(player->calls.filter(QStringLiteral("snap")).size(), 2);
        QCOMPARE(player->calls.filter(QStringLiteral("clip ")).size(), 1);
    }

    // A picture or clip folder that stops answering holds neither the click nor the window: the
    // click returns at once, nothing is said yet, and the hint, or the pressed clip button, comes
    // once the folder answers. A second click on the clip meanwhile starts nothing more.
    void heldFolderLeavesTheWindowFree_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("snapshot") << int(BTN_SNAPSHOT);
        QTest::newRow("clip") << int(BTN_RECORD);
    }
    void heldFolderLeavesTheWindowFree()
    {
        QFETCH(int, button);
        CPlayBackWidget page(nullptr, Env());
        PlayByTime(page, 2);
        // Held at most 5 s: the old click, which wrote on the window's thread, ends by itself.
        playbackfixture::HeldLooks held(5);
        player->hold = held.Hook();
        QElapsedTimer clock;
        clock.start();
        page.slot_BtnClicked(2, Btn_type_EX(button));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("the click took %1 ms").arg(clock.elapsed())));
        QVERIFY(held.Held());
        if (button == BTN_RECORD) {
            page.Grid()->SetBtnCheck(2, BTN_RECORD, true); // as the grid flips it on the click
            page.slot_BtnClicked(2, BTN_RECORD);
            QVERIFY(!page.Grid()->btncheck(2, BTN_RECORD));
        }
        QCoreApplication::processEvents();
        QCOMPARE(hints, QStringList());
        QVERIFY(!W(2)->bLocalRecord);
        held.Answer();
        if (button == BTN_SNAPSHOT) {
            const QString picture =
                QDir(ctx->strPicturePath).filePath(QStringLiteral("Gate_3_2CapTime_20240301_140509.jpg"));
            QTRY_COMPARE_WITH_TIMEOUT(hints, QStringList{QStringLiteral("1 ") + picture}, 10000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(W(2)->bLocalRecord, 10000);
        QVERIFY(page.Grid()->btncheck(2, BTN_RECORD));
        QCOMPARE(player->calls.filter(QStringLiteral("clip")).size(), 1);
        QCOMPARE(hints, QStringList());
    }

    // The time clip button of a time playback: the dialog works on the played day, the window
    // stops, and the list gets one time-range task. On a file playback it does nothing.
    void timeClipGivesOneTask()
    {
        CPlayBackWidget page(nullptr, Env());
        const Time_Play_Info_t r = PlayByTime(page, 4);
        qint64 seeded = 0;
        clipAnswer = [&](VG_Record_File_Info* e) {
            seeded = e->startTime;
            e->startTime = qint32(QDateTime(day, QTime(8, 0)).toSecsSinceEpoch());
            e->endTime = e->startTime + 10;
            return true;
        };
        page.slot_BtnClicked(4, BTN_TIME_CLIP);
        QCOMPARE(seeded, qint64(r.rangeStart));
        QCOMPARE(Posted(InnerMsgCode::kPlaybackClose).size(), 1);
        QCOMPARE(W(4)->nState, 0);
        const CDownloadQueue& queue = page.DownloadList()->Queue();
        QCOMPARE(queue.Exporting().size(), 1);
        const DOWNLOAD_TASK* task = queue.FindTask(queue.Exporting().first());
        QVERIFY(task);
        QCOMPARE(task->kind, int(DOWNLOAD_TASK::kByTime));
        QCOMPARE(task->deviceId, 12);
        QCOMPARE(task->channel, 2);
        QCOMPARE(task->endTime - task->startTime, 10);
        QVERIFY(hints.contains(QStringLiteral("0 ") + Tr("PlayBack.Insert to the download list!")));

        PlayFile(page, 4, 1);
        seeded = 0;
        page.slot_BtnClicked(4, BTN_TIME_CLIP);
        QCOMPARE(seeded, qint64(0));
        QCOMPARE(queue.Exporting().size(), 1);
    }

    // Long channel names: the device panel widens by its splitter and every channel row names
    // itself in full in its tool tip. The results open over the page, on its window.
    void panelWidensAndResultsOpenOnTheWindow()
    {
        QWidget window;
        window.setGeometry(10, 10, 780, 560);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new CPlayBackWidget(&window, Env());
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* splitter = page->findChild<CKeptSplitter*>(QStringLiteral("splitterPanel"));
        QVERIFY(splitter);
        QTRY_COMPARE(splitter->sizes().value(0), int(CPlayBackWidget::kPanelWidth));
        splitter->setSizes({300, 470});
        QTRY_COMPARE(splitter->sizes().value(0), 300);

        auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("Backtree"));
        QVERIFY(tree);
        tree->expandAll();
        int channels = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, CPlaybackMenuwnd::kRoleKind).toInt() != CPlaybackMenuwnd::kChannelItem)
                continue;
            ++channels;
            QCOMPARE((*it)->toolTip(0), (*it)->text(0));
        }
        QVERIFY(channels > 0);

        page->slot_ShowSearchResult();
        auto* results = page->findChild<CSeachResultsDialog*>();
        QVERIFY(results);
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QVERIFY2(window.frameGeometry().contains(results->frameGeometry()),
                 qPrintable(QStringLiteral("results at %1,%2 %3x%4")
                                .arg(results->x())
                                .arg(results->y())
                                .arg(results->width())
                                .arg(results->height())));
        results->close();
    }

    // The menu acts on the active window, whichever was right-clicked; an idle window's menu
    // has no region entry.
    void menuActsOnActiveWindow()
    {
        CPlayBackWidget page(nullptr, Env());
        PlayFile(page, 1, 1);
        QStringList seen;
        menuChoice = [&](QMenu* menu) -> QAction* {
            QAction* wanted = nullptr;
            const QList<QAction*> top = menu->actions();
            for (QAction* a : top) {
                seen << a->text();
                if (a->menu())
                    for (QAction* s : a->menu()->actions())
                        if (s->text() == QStringLiteral("16:9"))
                            wanted = s;
            }
            return wanted;
        };
        page.slot_OnRBtnWnd(3);
        QVERIFY(!seen.contains(Tr("PlayBack.Region enlarge")));
        QCOMPARE(page.Grid()->getScaseType(1), SCASE_16_9);
        // The others keep their pictures' own aspect until the operator picks a scale.
        QCOMPARE(page.Grid()->getScaseType(3), SCASE_ORIGINAL);
        seen.clear();
        menuChoice = [&](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions())
                if (a->data().toInt() == 3)
                    return a;
            return nullptr;
        };
        page.slot_OnRBtnWnd(1);
        QCOMPARE(W(1)->nFunctionMode, 2);
        QCOMPARE(page.Grid()->FunctionParam(1), 2);
        // A double click leaves region enlargement.
        page.slot_DbClickWnd(1);
        QCOMPARE(W(1)->nFunctionMode, 0);
        QCOMPARE(page.Grid()->FunctionParam(1), 0);
    }

    // Pictures: only an existing regular picture file is handed to the desktop; a remote
    // picture is fetched into a private folder and opened when it is complete.
    void picturesOpenSafely()
    {
        CPlayBackWidget page(nullptr, Env());
        const QString jpg = folders.filePath(QStringLiteral("shot.jpg"));
        const QString launcher = folders.filePath(QStringLiteral("run.desktop"));
        for (const QString& p : {jpg, launcher}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        const QString link = folders.filePath(QStringLiteral("link.jpg"));
        QFile::link(launcher, link);
        for (const QString& p : {jpg, launcher, link, folders.filePath(QStringLiteral("gone.jpg")), folders.path()}) {
            Series_Play_Info_t local;
            local.source = 1;
            local.picture = true;
            VG_Record_File_Info e;
            std::strncpy(e.filePath, p.toUtf8().constData(), sizeof e.filePath - 1);
            local.entries = {e};
            page.slot_StartFilePlayback(local);
        }
        // Looked at off the window's thread, answered in turn.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 4, 10000);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(jpg)});

        Series_Play_Info_t remote;
        remote.deviceId = 12;
        remote.channel = 2;
        remote.picture = true;
        remote.entries = {Entry(12, 2, QDateTime(day, QTime(7, 0)), 0)};
        page.slot_StartFilePlayback(remote);
        const QList<Inner_Msg_t> downloads = Posted(InnerMsgCode::kPlaybackOpen);
        QCOMPARE(downloads.size(), 1);
        const QString target = QString::fromUtf8(Inner_Msg_t::BlockText(downloads.at(0).block1));
        QVERIFY(!target.startsWith(QDir::currentPath()));
        QVERIFY(QFileInfo(target).dir().exists());
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        f.close();
        page.OnPlaybackNotify(Progress(2, downloads.at(0).arg1, CPlaybackRules::kFileEnd));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
        QCOMPARE(opened.last(), QUrl::fromLocalFile(QFileInfo(target).canonicalFilePath()));
    }

    // A file or picture the operator opens from a folder that does not answer (held by the test, or
    // by itself after 20 s): the click returns at once, the window or a notice says it waits for
    // that folder, and it opens once the folder answers. The Open File dialog is not kept waiting
    // for its folder: it starts in the home folder, and in the record folder once that answered.
    void heldFolderLeavesThePageFree_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("local search row") << QStringLiteral("row");
        QTest::newRow("downloaded file") << QStringLiteral("download");
        QTest::newRow("picture result") << QStringLiteral("picture");
        QTest::newRow("open file dialog") << QStringLiteral("dialog");
    }
    void heldFolderLeavesThePageFree()
    {
        QFETCH(QString, road);
        QTemporaryDir held;
        const QString video = held.filePath(QStringLiteral("NVR_1_20240229.mp4"));
        const QString picture = held.filePath(QStringLiteral("shot.jpg"));
        for (const QString& path : {video, picture}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        }
        std::promise<void> answer;
        const std::shared_future<void> answered = answer.get_future().share();
        std::atomic<int> holds{0};
        const auto hold = [&holds, answered, folder = held.path()](const QString& path) {
            if (!path.startsWith(folder))
                return;
            ++holds;
            answered.wait_for(std::chrono::seconds(20));
        };
        bool released = false;
        const auto release = [&] {
            if (!released)
                answer.set_value();
            released = true;
        };
        auto unhold = qScopeGuard(release);
        player->holdOpen = hold;
        CPlaybackEnv env = Env();
        env.holdFileLook = hold;
        QStringList chooserFolders;
        env.chooseFile = [&](QWidget*, const QString&, const QString& folder, const QString&) {
            chooserFolders << folder;
            return QString();
        };
        ctx->strHandleRecordPath = held.path();
        auto page = std::make_unique<CPlayBackWidget>(nullptr, env);
        ctx->nActivePlaybackWnd = 2;
        const QString folder = QDir::toNativeSeparators(held.path());
        const QString fileWaits =
            Tr("PlayBack.Waiting: the folder %1 does not answer yet; the file plays once it does.").arg(folder);
        const QString pictureWaits =
            Tr("PlayBack.Waiting: the folder %1 does not answer yet; the picture opens once it does.").arg(folder);
        Series_Play_Info_t row;
        row.source = 1;
        VG_Record_File_Info e = Entry(12, 2, QDateTime(day, QTime(3, 0)), 600);
        std::strncpy(e.filePath, (road == QLatin1String("picture") ? picture : video).toUtf8().constData(),
                     sizeof e.filePath - 1);
        e.picture = road == QLatin1String("picture") ? 1 : 0;
        row.entries = {e};

        QElapsedTimer click;
        click.start();
        if (road == QLatin1String("row") || road == QLatin1String("picture"))
            page->slot_StartFilePlayback(row);
        else if (road == QLatin1String("download"))
            page->slot_OpenDownFile(video);
        else
            page->slot_BtnClicked(2, BTN_OPEN_FILE);
        QVERIFY2(click.elapsed() < 100, qPrintable(QString::number(click.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(holds.load(), 1, 10000);

        if (road == QLatin1String("row") || road == QLatin1String("download")) {
            QCOMPARE(W(2)->nState, 3);
            QTRY_VERIFY2_WITH_TIMEOUT(window.calls.contains(QStringLiteral("wndtext 2 ") + fileWaits),
                                      qPrintable(window.calls.join('|')), 10000);
            QVERIFY(!player->calls.contains(QStringLiteral("open 77 ") + video)); // held in the open
            release();
            QTRY_COMPARE_WITH_TIMEOUT(handle->OpensPending(), 0, 10000);
            QVERIFY(player->calls.contains(QStringLiteral("open 77 ") + video));
            QCOMPARE(W(2)->nState, 3);
        } else if (road == QLatin1String("picture")) {
            QTRY_VERIFY2_WITH_TIMEOUT(hints.contains(QStringLiteral("0 ") + pictureWaits), qPrintable(hints.join('|')),
                                      10000);
            QVERIFY(opened.isEmpty()); // not before the folder answered
            release();
            QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(picture).canonicalFilePath())},
                                      10000);
            QVERIFY(messages.isEmpty());
        } else {
            // The dialog does not wait for the held folder: it starts at home.
            QTRY_COMPARE_WITH_TIMEOUT(chooserFolders, QStringList{QDir::homePath()}, 10000);
            release();
            // Asked again once the folder answered, it starts there.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    page->slot_BtnClicked(2, BTN_OPEN_FILE);
                    return chooserFolders.size() >= 2;
                }(),
                10000);
            QCOMPARE(chooserFolders.last(), QFileInfo(held.path()).absoluteFilePath());
        }
        page.reset();
    }

    // The page follows the main window's notices through its environment: whether the tool
    // buttons act, and whether a window may be painted over.
    void followsWindowNotices()
    {
        CPlaybackEnv env = Env();
        CPlaybackEnv::WindowListener heard;
        QObject* receiver = nullptr;
        env.listenWindow = [&](QObject* r, const CPlaybackEnv::WindowListener& l) {
            receiver = r;
            heard = l;
        };
        CPlayBackWidget page(nullptr, env);
        QCOMPARE(receiver, static_cast<QObject*>(&page));
        QVERIFY(heard.toolButtons && heard.refreshWnd);
        CQuadrixButton* pause = page.Grid()->ToolButton(BTN_PAUSE);
        QVERIFY(pause);
        heard.toolButtons(false, false);
        QVERIFY(!pause->isEnabled());
        heard.toolButtons(true, false);
        QVERIFY(pause->isEnabled());
    }

    // A time playback whose stream is lost says so in its window (not an empty window), waits for
    // its device and its first try's time, then plays on from the time it had reached; a refused
    // open waits longer before the next try; the picture back clears the notice; the operator's
    // stop ends the wait.
    void lostTimePlaybackGoesOn()
    {
        CPlayBackWidget page(nullptr, Env());
        const Time_Play_Info_t r = PlayByTime(page, 3);
        const qint32 reached = qint32(QDateTime(day, QTime(8, 30, 15)).toSecsSinceEpoch());
        page.OnPlaybackNotify(Progress(1, r.requestId, reached));
        store.SetLogin(12, 0, 1);
        page.OnPlaybackNotify(Lost(1, r.requestId));
        QCOMPARE(Posted(InnerMsgCode::kPlaybackClose).size(), 1);
        const QString why = Tr("toolFuction.Playback or download error!");
        const QString connecting = Tr("Main.Connecting device now");
        auto trying = [](int n) { return QLatin1Char(' ') + Tr("PlayBack.(try %1 of %2)").arg(n).arg(5); };
        QCOMPARE(page.Grid()->Cell(3)->Message(), why + QLatin1Char('\n') + connecting + trying(1));
        // The close's answer resets the window; the next step shows the notice again.
        Inner_Msg_t close = Posted(InnerMsgCode::kPlaybackClose).first();
        close.kind = MSG_KIND_REQUEST;
        page.OnPlaybackAck(close, Reply(0));
        now = now.addSecs(5);
        page.slot_ResumeStep();
        QCOMPARE(page.Grid()->Cell(3)->Message(), why + QLatin1Char('\n') + connecting + trying(1));
        QVERIFY(Posted(InnerMsgCode::kPlaybackOpen).isEmpty()); // the device is away
        store.SetLogin(12, 112, 2);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), 1);
        const int again = W(3)->nSessionId;
        Time_Play_Info_t stored;
        QCOMPARE(sessions->GetRequest(again, stored), 0);
        QCOMPARE(stored.playFrom, reached);
        QCOMPARE(stored.rangeStart, r.rangeStart);
        QCOMPARE(stored.rangeEnd, r.rangeEnd);
        QCOMPARE(page.Grid()->Cell(3)->Message(), connecting + trying(1));
        // Refused: waits 10 s before it asks again from the same time.
        page.OnPlaybackAck(OpenByTime(again), Reply(-1));
        QCOMPARE(page.Grid()->Cell(3)->Message(), why + QLatin1Char('\n') + connecting + trying(2));
        now = now.addSecs(9);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), 1);
        now = now.addSecs(1);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), 2);
        const int third = W(3)->nSessionId;
        QCOMPARE(sessions->GetRequest(third, stored), 0);
        QCOMPARE(stored.playFrom, reached);
        page.OnPlaybackAck(OpenByTime(third), Reply(0));
        page.OnPlaybackNotify(Progress(1, third, reached + 1));
        QCOMPARE(page.Grid()->Cell(3)->Message(), QString());
        now = now.addSecs(60);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), 2);
        // Lost again; the operator stops the window: no more tries, no notice.
        page.OnPlaybackNotify(Lost(1, third));
        QVERIFY(!page.Grid()->Cell(3)->Message().isEmpty());
        page.slot_BtnClicked(3, BTN_STOP);
        QCOMPARE(page.Grid()->Cell(3)->Message(), QString());
        now = now.addSecs(60);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), 2);
    }

    // A lost time playback is tried again a bounded number of times, with growing waits; an open
    // that brings nothing in time is closed and counts as a try; when the tries are spent the
    // window says so and nothing more is opened.
    void lostTimePlaybackGivesUp_data()
    {
        QTest::addColumn<bool>("answered"); // refused, or never answered
        QTest::newRow("refused") << true;
        QTest::newRow("no answer") << false;
    }
    void lostTimePlaybackGivesUp()
    {
        QFETCH(bool, answered);
        CPlayBackWidget page(nullptr, Env());
        const Time_Play_Info_t r = PlayByTime(page, 3);
        store.SetLogin(12, 112, 2);
        page.OnPlaybackNotify(Lost(1, r.requestId));
        const QList<int> waits{5, 10, 15, 20, 25}; // seconds before try 1..5
        int opens = 0;
        for (int wait : waits) {
            now = now.addSecs(wait - 1);
            page.slot_ResumeStep();
            QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), opens); // not yet
            now = now.addSecs(1);
            page.slot_ResumeStep();
            QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), ++opens);
            const int session = W(3)->nSessionId;
            const int closes = Posted(InnerMsgCode::kPlaybackClose).size();
            if (answered) {
                page.OnPlaybackAck(OpenByTime(session), Reply(-1));
            } else {
                now = now.addSecs(19);
                page.slot_ResumeStep();
                QCOMPARE(Posted(InnerMsgCode::kPlaybackClose).size(), closes);
                now = now.addSecs(1);
                page.slot_ResumeStep(); // no picture in 20 s: closed, a failed try
                QCOMPARE(Posted(InnerMsgCode::kPlaybackClose).size(), closes + 1);
                QCOMPARE(Posted(InnerMsgCode::kPlaybackClose).last().arg1, session);
            }
        }
        const QString why = Tr("toolFuction.Playback or download error!");
        QCOMPARE(page.Grid()->Cell(3)->Message(),
                 why + QLatin1Char('\n') + Tr("PlayBack.Gave up after %1 tries.").arg(5));
        now = now.addSecs(3600);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), opens);
        QCOMPARE(page.Grid()->Cell(3)->Message(),
                 why + QLatin1Char('\n') + Tr("PlayBack.Gave up after %1 tries.").arg(5));
        // The operator's stop takes the notice away.
        page.slot_BtnClicked(3, BTN_STOP);
        QCOMPARE(page.Grid()->Cell(3)->Message(), QString());
    }

    // A time playback of two channels while the first one downloads: the second plays; the first
    // window names its channel, says why it waits and what the operator can do, and the channel's
    // next download waits behind it. Once the channel is free (the download ended, was paused,
    // deleted or broke off) the window plays, joining the other where it has got to.
    void timePlaybackWaitsForDownload_data()
    {
        QTest::addColumn<QString>("freed");
        for (const char* how : {"finished", "paused", "deleted", "broken off"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void timePlaybackWaitsForDownload()
    {
        QFETCH(QString, freed);
        QList<int> downloads;
        QStringList stops;
        CPlaybackEnv env = Env();
        env.downloadFile = [&downloads](Series_Play_Info_t* info, const QString&) {
            info->sessionId = 900 + downloads.size();
            downloads.append(info->sessionId);
            return true;
        };
        env.stopFile = [&stops](int session) { stops << QString::number(session); };
        env.pauseDownload = [&stops](int session, int, bool pause) {
            stops << QStringLiteral("%1 %2").arg(pause ? "pause" : "resume").arg(session);
        };
        env.ask = [](const QString&) { return true; };
        ctx->strRemoteRecordPath = folders.filePath(QStringLiteral("remote"));
        CPlayBackWidget page(nullptr, env);
        TickTwo(page);
        CDownloadDialog* list = page.DownloadList();
        QVERIFY(page.AddToDownloadList(FileTask(12, 0, QDateTime(day, QTime(6, 0)))));
        QVERIFY(page.AddToDownloadList(FileTask(12, 0, QDateTime(day, QTime(6, 10)))));
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        QCOMPARE(downloads.size(), 1);

        page.slot_StartTimePlayback();
        QCOMPARE(TimeOpens().size(), 1);
        QCOMPARE(TimeOpens().at(0).channel, 1);
        QCOMPARE(TimeOpens().at(0).windowIndex, 1);
        QCOMPARE(W(0)->nState, 0);
        QCOMPARE(page.Grid()->Cell(0)->Title(), store.store->GetChannelTitle(12, 0));
        const QString waits = Tr("PlayBack.This channel is being downloaded (download list).") + QLatin1Char('\n')
            + Tr("PlayBack.It plays when the download ends, or at once when you pause the download.");
        QCOMPARE(page.Grid()->Cell(0)->Message(), waits);
        QCOMPARE(page.Grid()->ShowWndNo(), 4);
        // The other window plays on; a close's late answer does not take the notice away.
        const int other = W(1)->nSessionId;
        page.OnPlaybackAck(OpenByTime(other), Reply(0));
        const qint32 reached = qint32(QDateTime(day, QTime(0, 10, 0)).toSecsSinceEpoch());
        page.OnPlaybackNotify(Progress(1, other, reached));
        page.ResetWndBtnStatus(0);
        QCOMPARE(page.Grid()->Cell(0)->Message(), waits);
        now = now.addSecs(30);
        page.slot_ResumeStep();
        QCOMPARE(TimeOpens().size(), 1);

        const int session = downloads.at(0);
        if (freed == QLatin1String("finished"))
            list->slot_DownLoadPose(ulong(session), 10000, 0);
        else if (freed == QLatin1String("paused"))
            list->SetTaskPaused(0, true);
        else if (freed == QLatin1String("deleted"))
            list->DeleteTaskRow(0, true);
        else
            list->SetDownloadStatus(ulong(session), DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(list->Queue()));
        // The channel's other downloads wait for the window.
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        QCOMPARE(downloads.size(), 1);
        page.slot_ResumeStep();
        QCOMPARE(TimeOpens().size(), 2);
        const Time_Play_Info_t late = TimeOpens().at(1);
        QCOMPARE(late.windowIndex, 0);
        QCOMPARE(late.channel, 0);
        QCOMPARE(late.playFrom, reached);
        QCOMPARE(W(0)->nState, 2);
        QCOMPARE(page.Grid()->Cell(0)->Message(), QString());
        QVERIFY(handle->SynchronousMode());
        if (freed == QLatin1String("paused")) {
            QVERIFY(stops.contains(QStringLiteral("pause %1").arg(session)));
            QVERIFY(stops.contains(QString::number(session))); // it let the channel go
            QCOMPARE(list->Queue().StatusText(list->Queue().Exporting().first()),
                     Tr("PlayBack.Paused. The device let it go: it starts again when resumed"));
        }
        for (int i = 0; i < 3; ++i) {
            list->StartNextDownload();
            QVERIFY(SettleDownloads(list->Queue()));
        }
        QCOMPARE(downloads.size(), 1);
        // Stop all ends the playbacks; the downloads go on.
        page.slot_BtnClicked(0, BTN_CLOSE);
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        QCOMPARE(downloads.size(), 2);
    }

    // The main window's notice that the operator deleted a device or logged it out, followed by
    // the module's end of its streams and the closes' answers. Deleted: each window of the device
    // (by time, by file, or waiting to go on after a lost stream) stops, loses its title and says
    // so; nothing is tried again, no step timer runs on, a later login of a device by that id
    // opens nothing. Logged out: its time playback says so and waits without tries or timer; the
    // device's next login plays it on from the time it had reached. Another device plays on. A
    // device that refused its login (its password changed, its account locked) is as logged out,
    // also for a window that was trying to go on after its stream was lost: the window says the
    // refusal (with the login module's next try of a locked account), not a try that never comes.
    void deviceWindowsNote_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("lostBefore"); // the stream was lost, and waits to go on, before the notice
        QTest::addColumn<int>("online");      // the device's online state at the notice
        QTest::addColumn<qint64>("nextTry");  // the login module's next try of the device
        const int offline = ONLINE_STATE_OFFLINE;
        QTest::newRow("deleted") << int(CDeviceWindowNote::kDeleted) << false << offline << qint64(0);
        QTest::newRow("deleted while waiting") << int(CDeviceWindowNote::kDeleted) << true << offline << qint64(0);
        QTest::newRow("logged out") << int(CDeviceWindowNote::kLoggedOut) << false << offline << qint64(0);
        QTest::newRow("logged out while waiting") << int(CDeviceWindowNote::kLoggedOut) << true << offline << qint64(0);
        QTest::newRow("refused") << int(CDeviceWindowNote::kRefused) << false << int(ONLINE_STATE_WRONG_PASSWORD)
                                 << qint64(0);
        QTest::newRow("refused while waiting")
            << int(CDeviceWindowNote::kRefused) << true << int(ONLINE_STATE_WRONG_PASSWORD) << qint64(0);
        QTest::newRow("locked while waiting")
            << int(CDeviceWindowNote::kRefusedLocked) << true << int(ONLINE_STATE_LOCKED) << qint64(1900000000);
    }
    void deviceWindowsNote()
    {
        QFETCH(int, kind);
        QFETCH(bool, lostBefore);
        QFETCH(int, online);
        QFETCH(qint64, nextTry);
        const bool deleted = kind == CDeviceWindowNote::kDeleted;
        COrganizationSignals notices;
        CPlaybackEnv env = Env();
        env.followWindow = true;
        env.windowSignals = &notices;
        CPlayBackWidget page(nullptr, env);
        const Time_Play_Info_t r = PlayByTime(page, 3);
        const Time_Play_Info_t kept = PlayByTime(page, 1, 10);
        const int file = PlayFile(page, 5, 1);
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackOpen, file), Reply(0));
        QVERIFY(!page.Grid()->Title(3).isEmpty());
        const qint32 reached = qint32(QDateTime(day, QTime(8, 30, 15)).toSecsSinceEpoch());
        page.OnPlaybackNotify(Progress(1, r.requestId, reached));
        if (lostBefore) {
            page.OnPlaybackNotify(Lost(1, r.requestId));
            QVERIFY(page.Grid()->Cell(3)->Message().contains(Tr("Main.Connecting device now")));
        }
        const int opens = Posted(InnerMsgCode::kPlaybackOpen).size();
        store.SetLogin(12, 0, 3);
        store.store->UpdateDevice(12, [online](DEVICE_INFO& d) { d.OnlineState = online; });
        CLoginTryTimes::Instance().Set(12, nextTry);
        auto noTry = qScopeGuard([this] { CLoginTryTimes::Instance().Set(12, 0); });
        emit notices.sig_DeviceWindowsNote({12}, kind);
        // The module ends the device's sessions; the closes are answered.
        page.OnPlaybackNotify(Lost(1, r.requestId));
        page.OnPlaybackNotify(Lost(0, file));
        for (Inner_Msg_t close : Posted(InnerMsgCode::kPlaybackClose)) {
            close.kind = MSG_KIND_REQUEST;
            page.OnPlaybackAck(close, Reply(0));
        }
        const QString note = CDeviceWindowNote::Text(kind, nextTry);
        QVERIFY(!note.isEmpty());
        QCOMPARE(note.contains(QDateTime::fromSecsSinceEpoch(nextTry).toString(QStringLiteral("HH:mm:ss"))),
                 nextTry != 0);
        QCOMPARE(W(3)->nState, 0);
        QCOMPARE(page.Grid()->Cell(3)->Message(), note);
        QCOMPARE(page.Grid()->Title(3), QString());
        if (deleted) {
            QCOMPARE(W(5)->nState, 0);
            QCOMPARE(page.Grid()->Cell(5)->Message(), note);
            QCOMPARE(page.Grid()->Title(5), QString());
        }
        QCOMPARE(W(1)->nSessionId, kept.requestId);
        QCOMPARE(page.Grid()->Cell(1)->Message(), QString());
        auto* timer = page.findChild<QTimer*>(QStringLiteral("resumeTimer"));
        QVERIFY(!timer || !timer->isActive());
        // However long the device stays away, nothing is tried.
        now = now.addSecs(3600);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), opens);
        QCOMPARE(page.Grid()->Cell(3)->Message(), note);

        store.SetLogin(12, 112, 2);
        store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_ONLINE; });
        emit notices.sig_LoginDevice(12);
        if (deleted) {
            QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), opens);
            QCOMPARE(page.Grid()->Cell(3)->Message(), note);
            QVERIFY(!timer || !timer->isActive());
            // Something played there takes the notice away.
            PlayByTime(page, 3);
            QCOMPARE(page.Grid()->Cell(3)->Message(), QString());
            return;
        }
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), opens + 1);
        const int again = W(3)->nSessionId;
        Time_Play_Info_t stored;
        QCOMPARE(sessions->GetRequest(again, stored), 0);
        QCOMPARE(stored.playFrom, reached);
        QCOMPARE(stored.windowIndex, 3);
        QCOMPARE(page.Grid()->Cell(3)->Message(), Tr("Main.Connecting device now"));
        page.OnPlaybackAck(OpenByTime(again), Reply(0));
        page.OnPlaybackNotify(Progress(1, again, reached + 1));
        QCOMPARE(page.Grid()->Cell(3)->Message(), QString());
        now = now.addSecs(60);
        page.slot_ResumeStep();
        QCOMPARE(Posted(InnerMsgCode::kPlaybackOpen).size(), opens + 1);
    }

    // A window that waits for its channel waits no more once the operator stops all windows or
    // plays something else there; a time playback of one channel waits in the active window.
    void channelWaitEnds()
    {
        QList<int> downloads;
        CPlaybackEnv env = Env();
        env.downloadFile = [&downloads](Series_Play_Info_t* info, const QString&) {
            info->sessionId = 900 + downloads.size();
            downloads.append(info->sessionId);
            return true;
        };
        env.stopFile = [](int) {};
        ctx->strRemoteRecordPath = folders.filePath(QStringLiteral("remote"));
        CPlayBackWidget page(nullptr, env);
        CPlaybackMenuwnd* panel = page.DevicePanel();
        panel->findChild<DefDateTimeEdit*>(QStringLiteral("dateTimeEditStart"))->setDate(day);
        panel->FindChannelItem(12, 0)->setCheckState(0, Qt::Checked);
        StoreAnswer(12, 0, 700);
        QVERIFY(page.AddToDownloadList(FileTask(12, 0, QDateTime(day, QTime(6, 0)))));
        page.DownloadList()->StartNextDownload();
        QVERIFY(SettleDownloads(page.DownloadList()->Queue()));
        ctx->nActivePlaybackWnd = 5;
        page.slot_StartTimePlayback();
        QVERIFY(TimeOpens().isEmpty());
        QVERIFY(!page.Grid()->Cell(5)->Message().isEmpty());
        QCOMPARE(page.Grid()->ShowWndNo(), 1);
        page.slot_BtnClicked(5, BTN_CLOSE);
        QCOMPARE(page.Grid()->Cell(5)->Message(), QString());
        QCOMPARE(page.Grid()->Cell(5)->Title(), QString());
        page.DownloadList()->slot_DownLoadPose(ulong(downloads.at(0)), 10000, 0);
        QVERIFY(SettleDownloads(page.DownloadList()->Queue()));
        page.slot_ResumeStep();
        QVERIFY(TimeOpens().isEmpty());

        // Waiting again, then a result file is played in that window: the wait is over.
        QVERIFY(page.AddToDownloadList(FileTask(12, 0, QDateTime(day, QTime(7, 0)))));
        page.DownloadList()->StartNextDownload();
        QVERIFY(SettleDownloads(page.DownloadList()->Queue()));
        QCOMPARE(downloads.size(), 2);
        page.slot_StartTimePlayback();
        QVERIFY(!page.Grid()->Cell(5)->Message().isEmpty());
        PlayFile(page, 5, 1);
        QCOMPARE(page.Grid()->Cell(5)->Message(), QString());
        page.DownloadList()->slot_DownLoadPose(ulong(downloads.at(1)), 10000, 0);
        QVERIFY(SettleDownloads(page.DownloadList()->Queue()));
        page.slot_ResumeStep();
        QVERIFY(TimeOpens().isEmpty());
        QCOMPARE(W(5)->nState, 2);
        QVERIFY(!W(5)->bByTime);
    }

    // Closing the page's tab ends what it plays: the time playback of a window (its session is
    // closed and the window idle) and the one waiting to go on after its stream was lost (it
    // never opens again). Downloads that run or wait their turn are asked about, named, first;
    // closed, they stop and leave the list; cancelled, the tab stays and everything runs on.
    // What a logout, restart or delete of a device interrupts: the device's downloads that work or
    // wait their turn, none of another device's, none once they are removed.
    void deviceDownloadsAreTheDevicesOwn()
    {
        CPlaybackEnv env = Env();
        env.downloadFile = [](Series_Play_Info_t* info, const QString&) {
            info->sessionId = 950;
            return true;
        };
        env.stopFile = [](int) {};
        ctx->strRemoteRecordPath = folders.filePath(QStringLiteral("remote"));
        CPlayBackWidget page(nullptr, env);
        CDownloadDialog* list = page.DownloadList();
        StoreAnswer(12, 5, 705);
        QVERIFY(page.AddToDownloadList(FileTask(12, 5, QDateTime(day, QTime(6, 0)))));
        QVERIFY(page.AddToDownloadList(FileTask(12, 5, QDateTime(day, QTime(6, 10)))));
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        const QStringList lines = page.DeviceDownloads(12, false);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines, list->UnfinishedDownloads());
        QVERIFY(page.DeviceDownloads(10, false).isEmpty());
        for (int id : list->Queue().Exporting())
            list->Queue().RemoveTask(id);
        QVERIFY(page.DeviceDownloads(12, false).isEmpty());
        list->hide();
    }

    void closingThePageEndsItsPlaybacks_data()
    {
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<bool>("answer");
        QTest::newRow("no download") << false << true;
        QTest::newRow("downloads, closed") << true << true;
        QTest::newRow("downloads, cancelled") << true << false;
    }
    void closingThePageEndsItsPlaybacks()
    {
        QFETCH(bool, downloads);
        QFETCH(bool, answer);
        QList<int> started;
        QList<int> stopped;
        QStringList asked;
        CPlaybackEnv env = Env();
        env.downloadFile = [&started](Series_Play_Info_t* info, const QString&) {
            info->sessionId = 900 + started.size();
            started.append(info->sessionId);
            return true;
        };
        env.stopFile = [&stopped](int session) { stopped.append(session); };
        env.ask = [&asked, answer](const QString& text) {
            asked << text;
            return answer;
        };
        ctx->strRemoteRecordPath = folders.filePath(QStringLiteral("remote"));
        CPlayBackWidget page(nullptr, env);
        CDownloadDialog* list = page.DownloadList();
        if (downloads) {
            StoreAnswer(12, 5, 705);
            QVERIFY(page.AddToDownloadList(FileTask(12, 5, QDateTime(day, QTime(6, 0)))));
            QVERIFY(page.AddToDownloadList(FileTask(12, 5, QDateTime(day, QTime(6, 10)))));
            list->StartNextDownload();
            QVERIFY(SettleDownloads(list->Queue()));
            QCOMPARE(started.size(), 1);
            page.slo_btnDownload_click();
            QVERIFY(list->isVisible());
        }
        const Time_Play_Info_t playing = PlayByTime(page, 1);
        const Time_Play_Info_t lost = PlayByTime(page, 3);
        store.SetLogin(12, 0, 1);
        page.OnPlaybackNotify(Lost(1, lost.requestId));
        window.posted.clear();
        const QStringList running = list->UnfinishedDownloads();
        QCOMPARE(running.size(), downloads ? 2 : 0);

        const bool closes = CTabWindows::MayClosePage(&page);
        QCOMPARE(closes, answer);
        const QString question = Tr("PlayBack.Closing this page stops these downloads:") + QStringLiteral("\n  ")
            + running.join(QStringLiteral("\n  ")) + QStringLiteral("\n")
            + Tr("PlayBack.What they wrote so far stays in %1. Close the page?")
                  .arg(QDir::toNativeSeparators(ctx->strRemoteRecordPath));
        QCOMPARE(asked, downloads ? QStringList{question} : QStringList{});
        store.SetLogin(12, 112, 2);
        now = now.addSecs(60);
        if (!closes) {
            page.slot_ResumeStep();
            QCOMPARE(W(1)->nState, 2);
            QCOMPARE(W(1)->nSessionId, playing.requestId);
            QVERIFY(Posted(InnerMsgCode::kPlaybackClose).isEmpty());
            QCOMPARE(TimeOpens().size(), 1); // the lost one goes on
            QVERIFY(stopped.isEmpty());
            QCOMPARE(list->UnfinishedDownloads(), running);
            QVERIFY(list->isVisible());
            list->hide();
            return;
        }
        CTabWindows::DropRemovedPage(&page);
        QList<int> closed;
        for (const Inner_Msg_t& m : Posted(InnerMsgCode::kPlaybackClose))
            closed << InnerMsgCodec::DecodePlaybackRequest(m).id;
        QCOMPARE(closed, QList<int>{playing.requestId});
        QCOMPARE(W(1)->nState, 0);
        QCOMPARE(handle->ByTimeSessions(), 0);
        page.slot_ResumeStep();
        QVERIFY(TimeOpens().isEmpty());
        QCOMPARE(page.Grid()->Cell(3)->Message(), QString());
        QCOMPARE(stopped, downloads ? QList<int>{900} : QList<int>{});
        QVERIFY(list->Queue().Exporting().isEmpty());
        QVERIFY(list->UnfinishedDownloads().isEmpty());
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        QCOMPARE(started.size(), downloads ? 1 : 0);
        QVERIFY(!list->isVisible());
    }

    // Windows started together play together only while two or more of them play: with one of
    // two closed, a local file opens, a double click on the time bar starts the ticked channels
    // again, and "Stop all" stops every window whichever one is active. While both play, opening
    // a file is refused.
    void playingTogetherFollowsWhatPlays_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("byTime"); // windows playing by time at the end
        QTest::addColumn<int>("local");         // the window playing a local file, or -1
        QTest::addColumn<bool>("refused");
        QTest::newRow("one closed, open a file") << QStringList{"close 1", "open 1"} << QList<int>{0} << 1 << false;
        QTest::newRow("one closed, double click") << QStringList{"close 1", "dbl"} << QList<int>{0, 1} << -1 << false;
        QTest::newRow("one closed, stop all, double click")
            << QStringList{"close 1", "stopall", "dbl"} << QList<int>{0, 1} << -1 << false;
        QTest::newRow("one closed, stop all") << QStringList{"close 1", "stopall"} << QList<int>{} << -1 << false;
        QTest::newRow("stop all, double click") << QStringList{"stopall", "dbl"} << QList<int>{0, 1} << -1 << false;
        QTest::newRow("both play, open a file") << QStringList{"open 1"} << QList<int>{0, 1} << -1 << true;
    }
    void playingTogetherFollowsWhatPlays()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, byTime);
        QFETCH(int, local);
        QFETCH(bool, refused);
        const QString file = folders.filePath(QStringLiteral("clip.mp4"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        QStringList chooserFolders;
        CPlaybackEnv env = Env();
        env.chooseFile = [&](QWidget*, const QString&, const QString& folder, const QString&) {
            chooserFolders << folder;
            return file;
        };
        CPlayBackWidget page(nullptr, env);
        TickTwo(page);
        page.slot_StartTimePlayback();
        QCOMPARE(TimeOpens().size(), 2);
        QVERIFY(handle->SynchronousMode());
        for (const QString& step : steps) {
            if (step == QLatin1String("close 1")) {
                ctx->nActivePlaybackWnd = 1;
                page.slot_BtnClicked(1, BTN_STOP);
            } else if (step == QLatin1String("stopall")) {
                page.slot_BtnClicked(ctx->nActivePlaybackWnd, BTN_CLOSE);
            } else if (step == QLatin1String("dbl")) {
                window.posted.clear();
                page.slot_StartTimePlayback();
            } else if (step == QLatin1String("open 1")) {
                page.slot_BtnClicked(1, BTN_OPEN_FILE);
                // The dialog comes once its folder was looked at, and the file opens on the
                // window's open thread.
                if (!refused)
                    QTRY_COMPARE_WITH_TIMEOUT(chooserFolders.size(), 1, 10000);
                QTRY_COMPARE_WITH_TIMEOUT(handle->OpensPending(), 0, 10000);
            } else {
                QFAIL(qPrintable(step));
            }
        }
        for (int i = 0; i < CPlayBackWidget::kWindows; ++i) {
            QCOMPARE(W(i)->nState == 2 && W(i)->bByTime, byTime.contains(i));
            QCOMPARE(W(i)->nState == 3, i == local);
        }
        QCOMPARE(messages.contains(Tr("PlayBack.Multiplaying now,please first close multiplay!")), refused);
        QCOMPARE(handle->SynchronousMode(), byTime.size() >= 2);
        // The chooser opens in a folder that exists.
        for (const QString& folder : chooserFolders)
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    }

    // The search results float above the main window; they go with their page when another tab
    // is shown and come back with it, unless the operator had closed them.
    void resultsGoWithTheirPage()
    {
        QStackedWidget tabs;
        auto* page = new CPlayBackWidget(nullptr, Env());
        auto* other = new QWidget;
        tabs.addWidget(page);
        tabs.addWidget(other);
        tabs.show();
        page->slot_ShowSearchResult();
        QVERIFY(page->ResultsDialog()->isVisible());
        tabs.setCurrentWidget(other);
        QVERIFY(!page->ResultsDialog()->isVisible());
        tabs.setCurrentWidget(page);
        QVERIFY(page->ResultsDialog()->isVisible());
        page->ResultsDialog()->hide();
        tabs.setCurrentWidget(other);
        tabs.setCurrentWidget(page);
        QVERIFY(!page->ResultsDialog()->isVisible());
    }

    // A playback window, by time or by file, is named by its channel's title as live windows are.
    void windowsNameTheirChannel()
    {
        CPlayBackWidget page(nullptr, Env());
        const QString title = QStringLiteral("10.0.0.2:") + Tr("Channel") + QStringLiteral("3");
        PlayByTime(page, 3);
        QCOMPARE(page.Grid()->Title(3), title);
        const int session = PlayFile(page, 5, 1);
        QCOMPARE(page.Grid()->Title(5), QString());
        page.OnPlaybackAck(Request(InnerMsgCode::kPlaybackOpen, session), Reply(0));
        QCOMPARE(page.Grid()->Title(5), title);
    }

    // A local recording is named too: by its channel's title where the file belongs to a known
    // channel, else by the file's name; a file that does not open leaves no title.
    void localWindowsNamed()
    {
        CPlayBackWidget page(nullptr, Env());
        const QString file = folders.filePath(QStringLiteral("NVR-Main_1_20261214.mp4"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        ctx->nActivePlaybackWnd = 4;
        page.slot_OpenDownFile(file);
        QCOMPARE(page.Grid()->Title(4), QStringLiteral("NVR-Main_1_20261214.mp4"));

        Series_Play_Info_t local;
        local.source = 1;
        VG_Record_File_Info e = Entry(12, 2, QDateTime(day, QTime(3, 0)), 600);
        std::strncpy(e.filePath, file.toUtf8().constData(), sizeof e.filePath - 1);
        local.entries = {e};
        ctx->nActivePlaybackWnd = 6;
        page.slot_StartFilePlayback(local);
        QCOMPARE(page.Grid()->Title(6), QStringLiteral("10.0.0.2:") + Tr("Channel") + QStringLiteral("3"));

        ctx->nActivePlaybackWnd = 7;
        page.slot_OpenDownFile(folders.filePath(QStringLiteral("gone.mp4")));
        // Once its open thread answered, the handle resets the window, as the main window passes on.
        QTRY_COMPARE_WITH_TIMEOUT(handle->OpensPending(), 0, 10000);
        QCOMPARE(W(7)->nState, 0);
        QVERIFY(window.calls.contains(QStringLiteral("buttons 7")));
        page.slot_ResetWndBtnStatus(7);
        QCOMPARE(page.Grid()->Title(7), QString());
    }

    // The decode-password notice reaches a playing window; an idle one gets an empty text.
    void decodePasswordNotice()
    {
        CPlayBackWidget page(nullptr, Env());
        PlayFile(page, 6, 1);
        page.ShowWndMessage(6, QStringLiteral("password"));
        QCOMPARE(page.Grid()->Cell(6)->Message(), QStringLiteral("password"));
        page.Grid()->SetMessage(7, QStringLiteral("old"));
        page.ShowWndMessage(7, QStringLiteral("password"));
        QCOMPARE(page.Grid()->Cell(7)->Message(), QString());
    }
};

QTEST_MAIN(TestPlaybackPage)
#include "test_playbackpage.moc"

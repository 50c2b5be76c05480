// The playback and download module against the device simulator and the player stand-in: record
// search, playback by file and by time with positions and one end report, one job per channel,
// downloads in the three formats, stalled and broken-off downloads.
#include "liveplayenv.h"

#include "core/innermsgcodecs.h"
#include "logic/playsessionmap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>

using namespace LivePlayTest;

namespace {

std::atomic<qint64> g_clockOffset{0};
QMutex g_openedMutex;
QStringList g_opened; // pictures the module asked the desktop to open

enum {
    kQuery = InnerMsgCode::kPlaybackQuery,
    kOpen = InnerMsgCode::kPlaybackOpen,
    kClose = InnerMsgCode::kPlaybackClose,
    kPause = InnerMsgCode::kPlaybackPause,
    kSeek = InnerMsgCode::kPlaybackSeek,
    kSpeed = InnerMsgCode::kPlaybackSpeed
};
enum {
    kPlayFile = InnerMsgCodec::kRemoteFile,
    kPlayTime = InnerMsgCodec::kRemoteTime,
    kDownloadFile = InnerMsgCodec::kDownloadFile,
    kDownloadTime = InnerMsgCodec::kDownloadTime
};

} // namespace

class TestPlayBackMdl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordSearch();
    void playByFile();
    void fileRequestWithoutEntryKeepsTheWindow();
    void playByTimeEndsOnce();
    void stalledTimePlaybackIsLost();
    void downloads_data();
    void downloads();
    void stalledDownloadReportsOnce();
    void brokenOffDownloadFails();
    void silenceNearTheEndIsNoFinish_data();
    void silenceNearTheEndIsNoFinish();

private:
    QVector<VG_Record_File_Info> Search(int dev, int ch, int* result);
    Inner_Msg_t Job(int code, int id, int mode, const QString& path = QString(), int flag = 0, int value = 0,
                    int control = 0);
    // A stored time-playback request of device dev channel ch (window ch) into w, from..to.
    Time_Play_Info_t TimeRequest(int dev, int ch, const CVideoWidget& w, qint32 from, qint32 to);
    // Event 9 notifications of a job.
    QVector<Inner_Msg_t> Events(int id, int event);
    int Ends(int id, int endValue);
    // A download of all of today's records of the channel, running with its first progress.
    void StartLongDownload(int dev, int ch, const QString& path, Time_Play_Info_t* t);
    // Moves the sessions' clock on by `seconds`, one second at a time, and waits after each step
    // until the channel's progress loop has run a few more passes: whatever the session reports
    // for that time has been reported then. True also when the channel has no session left.
    bool ClockRuns(int dev, int ch, int seconds);

    CLivePlayEnv m_env;
    CPlaySessionMap* m_registry = nullptr;
    int m_nextId = 1000;
};

void TestPlayBackMdl::initTestCase()
{
    QString error;
    QVERIFY2(m_env.Start(&error), qPrintable(error));
    m_env.Playback()->SetClock([] { return QDateTime::currentSecsSinceEpoch() + g_clockOffset.load(); });
    m_env.Playback()->SetPollInterval(400);
    m_env.Playback()->SetPictureOpener([](const QString& path) {
        QMutexLocker lock(&g_openedMutex);
        g_opened.append(path);
    });
    m_registry = CPlaySessionMap::GetInstance();
}

void TestPlayBackMdl::cleanupTestCase()
{
    m_env.Stop();
}

QVector<VG_Record_File_Info> TestPlayBackMdl::Search(int dev, int ch, int* result)
{
    const int id = ++m_nextId;
    PLAYBACK_QUERY q;
    q.queryId = id;
    q.deviceId = dev;
    q.channel = ch;
    q.startTime = qint32(QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch());
    q.endTime = qint32(QDateTime::currentSecsSinceEpoch());
    m_registry->SetQuery(id, q);
    InnerMsgCodec::PlaybackRequest query;
    query.code = kQuery;
    query.id = id;
    *result = m_env.Call(InnerMsgCodec::Encode(query)).result;
    VG_Record_Result_Info list;
    if (m_registry->GetRecordList(id, list) != 0)
        return {};
    return list.entries;
}

Inner_Msg_t TestPlayBackMdl::Job(int code, int id, int mode, const QString& path, int flag, int value, int control)
{
    InnerMsgCodec::PlaybackRequest job;
    job.code = code;
    job.id = id;
    job.mode = mode;
    job.option = control;
    job.flag = flag;
    job.value = value;
    job.path = path.toUtf8();
    return m_env.Call(InnerMsgCodec::Encode(job));
}

Time_Play_Info_t TestPlayBackMdl::TimeRequest(int dev, int ch, const CVideoWidget& w, qint32 from, qint32 to)
{
    Time_Play_Info_t t;
    t.requestId = ++m_nextId;
    t.deviceId = dev;
    t.channel = ch;
    t.windowIndex = ch;
    t.windowId = w.WindowId();
    t.rangeStart = t.playFrom = from;
    t.rangeEnd = to;
    m_registry->SetRequest(t.requestId, t);
    return t;
}

QVector<Inner_Msg_t> TestPlayBackMdl::Events(int id, int event)
{
    QVector<Inner_Msg_t> out;
    for (const Inner_Msg_t& n : m_env.Ui().Notifications(NOTIFY_PLAYBACK_EVENT))
        if (n.deviceId == id && n.arg1 == event)
            out.append(n);
    return out;
}

int TestPlayBackMdl::Ends(int id, int endValue)
{
    int n = 0;
    for (const Inner_Msg_t& e : Events(id, 3))
        n += (e.value == 10000 || (endValue && e.value == endValue)) ? 1 : 0;
    return n;
}

bool TestPlayBackMdl::ClockRuns(int dev, int ch, int seconds)
{
    for (int step = 0; step <= seconds; ++step) {
        if (step > 0)
            g_clockOffset += 1;
        const quint64 start = m_env.Playback()->ProgressPasses(dev, ch);
        bool gone = false;
        const bool passed = QTest::qWaitFor(
            [&] {
                const quint64 passes = m_env.Playback()->ProgressPasses(dev, ch);
                gone = passes == 0;
                return gone || passes >= start + 3;
            },
            30000);
        if (gone)
            return true; // no session: nothing can be reported
        if (!passed)
            return false;
    }
    return true;
}

void TestPlayBackMdl::StartLongDownload(int dev, int ch, const QString& path, Time_Play_Info_t* t)
{
    int result = 0;
    const auto list = Search(dev, ch, &result);
    QVERIFY(list.size() > 2);
    t->requestId = ++m_nextId;
    t->deviceId = dev;
    t->channel = ch;
    t->rangeStart = t->playFrom = list.first().startTime;
    t->rangeEnd = list.last().endTime;
    m_registry->SetRequest(t->requestId, *t);
    QCOMPARE(Job(kOpen, t->requestId, kDownloadTime, path).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!Events(t->requestId, 3).isEmpty(), 15000);
}

void TestPlayBackMdl::recordSearch()
{
    int result = -9999;
    const auto list = Search(1, 0, &result);
    QCOMPARE(result, 0);
    QVERIFY(list.size() > 2);
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list[i].startTime > list[i - 1].startTime);
    QCOMPARE(list.first().deviceId, 1);
    // A device that is not logged in is refused at once.
    Search(3, 0, &result);
    QCOMPARE(result, -1);
    // An unknown query id.
    InnerMsgCodec::PlaybackRequest unknown;
    unknown.code = kQuery;
    unknown.id = 424242;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(unknown)).result, -1);
}

void TestPlayBackMdl::playByFile()
{
    int result = 0;
    const auto list = Search(1, 0, &result);
    QVERIFY(list.size() > 2);
    auto w = m_env.Window();
    Series_Play_Info_t r;
    r.sessionId = ++m_nextId;
    r.deviceId = 1;
    r.channel = 0;
    r.windowIndex = 0;
    r.windowId = w->WindowId();
    r.entries = list;
    r.entryIndex = list.size() - 2; // a finished record
    m_registry->SetSession(r.sessionId, r);

    QCOMPARE(Job(kOpen, 99999, kPlayFile).result, -1); // unknown record
    QCOMPARE(Job(kOpen, r.sessionId, kPlayFile).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(Events(r.sessionId, 3).size() >= 2, 15000);
    for (const Inner_Msg_t& e : Events(r.sessionId, 3)) {
        QVERIFY2(e.value >= 0 && e.value < 100, qPrintable(QString::number(e.value)));
        QCOMPARE(e.arg2, kPlayFile);
    }

    // A second job on the same device channel is refused while the first runs.
    Time_Play_Info_t t;
    t.requestId = ++m_nextId;
    t.deviceId = 1;
    t.channel = 0;
    t.rangeStart = t.playFrom = list.first().startTime;
    t.rangeEnd = list.first().startTime + 20;
    m_registry->SetRequest(t.requestId, t);
    QCOMPARE(Job(kOpen, t.requestId, kDownloadTime, m_env.Folder() + QStringLiteral("/x.h264")).result, -10);

    // Pause, speed and seek.
    QCOMPARE(Job(kPause, r.sessionId, kPlayFile, QString(), 1).result, 0);
    QVERIFY(ClockRuns(1, 0, 0)); // a report under way when the pause came has landed
    const int paused = Events(r.sessionId, 3).size();
    QVERIFY(ClockRuns(1, 0, 3));
    QCOMPARE(Events(r.sessionId, 3).size(), paused); // no positions while paused
    // A long pause: the silence before the resume is no end of the stream.
    QVERIFY(ClockRuns(1, 0, 12));
    QCOMPARE(Job(kPause, r.sessionId, kPlayFile, QString(), 0).result, 0);
    QVERIFY(ClockRuns(1, 0, 1));
    QCOMPARE(Ends(r.sessionId, 0), 0);
    g_clockOffset -= 16;
    QCOMPARE(Job(kSpeed, r.sessionId, kPlayFile, QString(), 0, 3, 1).result, 0);
    QCOMPARE(Job(kSeek, r.sessionId, kPlayFile, QString(), 0, 985).result, 0);
    // The end of the record: reported once.
    QTRY_COMPARE_WITH_TIMEOUT(Ends(r.sessionId, 0), 1, 30000);
    QVERIFY(ClockRuns(1, 0, 3));
    QCOMPARE(Ends(r.sessionId, 0), 1);
    g_clockOffset -= 3;

    QCOMPARE(Job(kClose, r.sessionId, kPlayFile).result, 0);
    QCOMPARE(Job(kClose, r.sessionId, kPlayFile).result, -1);
    // A pause or resume for the closed session is answered as lost.
    QCOMPARE(Job(kPause, r.sessionId, kPlayFile, QString(), 1).result, InnerMsgCode::kPlaybackSessionGone);
    QCOMPARE(Job(kPause, r.sessionId, kPlayFile, QString(), 0).result, InnerMsgCode::kPlaybackSessionGone);
    // The channel is free again.
    QCOMPARE(Job(kOpen, t.requestId, kDownloadTime, m_env.Folder() + QStringLiteral("/y.h264")).result, 0);
    QCOMPARE(Job(kClose, t.requestId, kDownloadTime).result, 0);
}

// A file request whose entry is not in its list fails without touching the window's port: what
// the window plays (a local file, here a stream of its own holder) goes on.
void TestPlayBackMdl::fileRequestWithoutEntryKeepsTheWindow()
{
    CDecodeService* d = CDecodeService::Instance();
    QVERIFY(d);
    const int window = 6;
    const int port = window + CDecodeService::kPlaybackPortBase;
    auto w = m_env.Window();
    const uint64_t local = d->ClaimPort(port, [d, port, &w] {
        d->AddWindow(port, w->WindowId(), 0);
        return d->OpenStream(port, 0, false) && d->StartPlay(port, 0);
    });
    QVERIFY(local != 0);
    QVERIFY(d->IsStreamOpen(port));
    int result = 0;
    const auto list = Search(1, 2, &result);
    for (const int entry : {-1, int(list.size())}) {
        Series_Play_Info_t r;
        r.sessionId = ++m_nextId;
        r.deviceId = 1;
        r.channel = 2;
        r.windowIndex = window;
        r.windowId = w->WindowId();
        r.entries = list;
        r.entryIndex = entry;
        m_registry->SetSession(r.sessionId, r);
        QVERIFY(Job(kOpen, r.sessionId, kPlayFile).result != 0);
        QVERIFY2(d->IsStreamOpen(port), qPrintable(QStringLiteral("entry %1").arg(entry)));
        QVERIFY(d->HasWindow(port, w->WindowId()));
    }
    QVERIFY(d->ReleaseClaim(port, local));
    QVERIFY(!d->IsStreamOpen(port));
}

void TestPlayBackMdl::playByTimeEndsOnce()
{
    int result = 0;
    const auto list = Search(1, 1, &result);
    QVERIFY(list.size() > 2);
    auto w = m_env.Window();
    const qint32 from = list[list.size() - 2].startTime + 10;
    const Time_Play_Info_t t = TimeRequest(1, 1, *w, from, from + 40);
    QCOMPARE(Job(kOpen, t.requestId, kPlayTime).result, 0);
    QCOMPARE(Job(kSpeed, t.requestId, kPlayTime, QString(), 0, 3, 1).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(Ends(t.requestId, t.rangeEnd), 1, 30000);
    const auto positions = Events(t.requestId, 3);
    QVERIFY(positions.size() >= 2);
    for (const Inner_Msg_t& e : positions)
        QVERIFY2(e.value == 10000 || (e.value >= t.rangeStart && e.value <= t.rangeEnd),
                 qPrintable(QString::number(e.value)));
    QVERIFY(ClockRuns(1, 1, 3));
    QCOMPARE(Ends(t.requestId, t.rangeEnd), 1);
    g_clockOffset -= 3;
    QCOMPARE(Job(kClose, t.requestId, kPlayTime).result, 0);
}

// A time playback whose stream falls silent long before the end of its period has not ended: it
// is reported lost (event 7) once, never as played to its end, so the page can tell the
// operator and go on from there later.
void TestPlayBackMdl::stalledTimePlaybackIsLost()
{
    int result = 0;
    const auto list = Search(1, 2, &result);
    QVERIFY(list.size() > 2);
    auto w = m_env.Window();
    const Time_Play_Info_t t = TimeRequest(1, 2, *w, list.first().startTime, list.last().endTime);
    QCOMPARE(Job(kOpen, t.requestId, kPlayTime).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!Events(t.requestId, 3).isEmpty(), 15000);
    QVERIFY(m_env.Env().Sim().Control(QStringLiteral("stream-stall CAM 2 on")).startsWith(QLatin1String("OK")));
    QVERIFY(ClockRuns(1, 2, 12));
    QTRY_COMPARE_WITH_TIMEOUT(Events(t.requestId, 7).size(), 1, 15000);
    QVERIFY(ClockRuns(1, 2, 3));
    QCOMPARE(Events(t.requestId, 7).size(), 1);
    QCOMPARE(Ends(t.requestId, t.rangeEnd), 0);
    QVERIFY(m_env.Env().Sim().Control(QStringLiteral("stream-stall CAM 2 off")).startsWith(QLatin1String("OK")));
    QCOMPARE(Job(kClose, t.requestId, kPlayTime).result, 0);
    g_clockOffset = 0;
}

void TestPlayBackMdl::downloads_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("by time, raw") << int(kDownloadTime) << 0 << QStringLiteral("t0.h264");
    QTest::newRow("by time, AVI") << int(kDownloadTime) << 1 << QStringLiteral("t1.avi");
    QTest::newRow("by time, MP4") << int(kDownloadTime) << 2 << QStringLiteral("t2.mp4");
    QTest::newRow("by file, MP4") << int(kDownloadFile) << 0 << QStringLiteral("f2.mp4");
    QTest::newRow("by file, picture shown") << int(kDownloadFile) << 0 << QStringLiteral("f3.jpg");
}

void TestPlayBackMdl::downloads()
{
    QFETCH(int, mode);
    QFETCH(int, format);
    QFETCH(QString, name);
    CAppContext::GetInstance()->nRecord = format;
    int result = 0;
    const auto list = Search(1, 2, &result);
    QVERIFY(list.size() > 2);
    const int id = ++m_nextId;
    if (mode == kDownloadFile) {
        // A whole record (50 seconds long with this roster).
        Series_Play_Info_t r;
        r.sessionId = id;
        r.deviceId = 1;
        r.channel = 2;
        r.entries = list;
        r.entryIndex = list.size() - 2;
        r.openPicture = true;
        m_registry->SetSession(id, r);
    } else {
        Time_Play_Info_t t;
        t.requestId = id;
        t.deviceId = 1;
        t.channel = 2;
        t.rangeStart = t.playFrom = list[list.size() - 2].startTime;
        t.rangeEnd = t.rangeStart + 40;
        m_registry->SetRequest(id, t);
    }
    const QString path = QDir(m_env.Folder()).filePath(name);
    QCOMPARE(Job(kOpen, id, mode, path).result, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Ends(id, 0), 1, 120000);
    const auto events = Events(id, 3);
    QVERIFY(
        std::any_of(events.begin(), events.end(), [](const Inner_Msg_t& e) { return e.value > 0 && e.value <= 1000; }));
    for (const Inner_Msg_t& e : events)
        QCOMPARE(e.arg2, mode);
    QCOMPARE(Events(id, 7).size(), 0);
    QVERIFY(QFileInfo(path).size() > 0);
    if (name.endsWith(QLatin1String(".avi")) || name.endsWith(QLatin1String(".mp4")))
        QVERIFY2(CountContainerPictures(path) > 10, qPrintable(path));
    QCOMPARE(Job(kClose, id, mode).result, 0);
    QVERIFY(QFileInfo(path).size() > 0); // the finished file stays
    {
        // A finished picture download shows that very file; other files are not opened.
        QMutexLocker lock(&g_openedMutex);
        QCOMPARE(g_opened.contains(path), name.endsWith(QLatin1String(".jpg")));
    }
    CAppContext::GetInstance()->nRecord = 0;
}

void TestPlayBackMdl::stalledDownloadReportsOnce()
{
    Time_Play_Info_t t;
    const QString path = QDir(m_env.Folder()).filePath(QStringLiteral("stall.h264"));
    StartLongDownload(1, 3, path, &t);
    if (QTest::currentTestFailed())
        return;

    // Paused, nothing arrives: the poll reports the stall, and the resume.
    const auto mine = [](const Inner_Msg_t& n) { return n.deviceId == 1 && n.value == 3 && n.wndCode == 1; };
    // Pause and resume say what they want: asking twice changes nothing (no toggle back).
    QCOMPARE(Job(kPause, t.requestId, kDownloadTime, QString(), 1).result, 0);
    QCOMPARE(Job(kPause, t.requestId, kDownloadTime, QString(), 1).result, 0);
    QVERIFY(m_env.Wait(NOTIFY_STREAM_STALLED, mine));
    // A paused download is silent on purpose: however long the pause, it is no failure.
    QVERIFY(ClockRuns(1, 3, 0));
    g_clockOffset += 31;
    QVERIFY(ClockRuns(1, 3, 2));
    QCOMPARE(Events(t.requestId, 7).size(), 0);
    QCOMPARE(Job(kPause, t.requestId, kDownloadTime, QString(), 0).result, 0);
    QCOMPARE(Job(kPause, t.requestId, kDownloadTime, QString(), 0).result, 0);
    QVERIFY(m_env.Wait(NOTIFY_STREAM_RESUMED, mine));
    const int moving = Events(t.requestId, 3).size();
    QTRY_VERIFY_WITH_TIMEOUT(Events(t.requestId, 3).size() > moving + 2, 20000);
    QVERIFY(ClockRuns(1, 3, 2));
    QCOMPARE(Events(t.requestId, 7).size(), 0);

    // The device's stream stalls: thirty seconds without data below 90 %: failed, once.
    const int stalls = m_env.Ui().Notifications(NOTIFY_STREAM_STALLED).size();
    QVERIFY(m_env.Env().Sim().Control(QStringLiteral("stream-stall CAM 3 on")).startsWith(QLatin1String("OK")));
    QVERIFY(m_env.Wait(NOTIFY_STREAM_STALLED, mine, 15000, stalls));
    QVERIFY(ClockRuns(1, 3, 0));
    g_clockOffset += 31;
    QTRY_COMPARE_WITH_TIMEOUT(Events(t.requestId, 7).size(), 1, 15000);
    QVERIFY(ClockRuns(1, 3, 2));
    QCOMPARE(Events(t.requestId, 7).size(), 1);
    QCOMPARE(Ends(t.requestId, 0), 0);
    QCOMPARE(Job(kClose, t.requestId, kDownloadTime).result, 0);
    QVERIFY(m_env.Env().Sim().Control(QStringLiteral("stream-stall CAM 3 off")).startsWith(QLatin1String("OK")));
    g_clockOffset = 0;
}

void TestPlayBackMdl::brokenOffDownloadFails()
{
    Time_Play_Info_t t;
    const QString path = QDir(m_env.Folder()).filePath(QStringLiteral("broken.h264"));
    StartLongDownload(2, 0, path, &t);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_env.Env().Sim().Control(QStringLiteral("drop D2")).startsWith(QLatin1String("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(Events(t.requestId, 7).size(), 1, 15000);
    // The broken-off job is lost for a resume, also one that comes while it is still open.
    QCOMPARE(Job(kPause, t.requestId, kDownloadTime, QString(), 0).result, InnerMsgCode::kPlaybackSessionGone);
    // Even once the stall rule's time has passed, it never becomes a finished download.
    g_clockOffset += 31;
    QVERIFY(ClockRuns(2, 0, 2));
    QCOMPARE(Events(t.requestId, 7).size(), 1);
    QCOMPARE(Ends(t.requestId, 0), 0);
    QCOMPARE(Job(kClose, t.requestId, kDownloadTime).result, 0);
    QCOMPARE(Job(kPause, t.requestId, kDownloadTime, QString(), 1).result, InnerMsgCode::kPlaybackSessionGone);
    // What arrived before the break stays for the operator.
    QVERIFY2(QFileInfo(path).size() > 0, "a broken-off download keeps what it wrote");
    g_clockOffset = 0;
}

void TestPlayBackMdl::silenceNearTheEndIsNoFinish_data()
{
    QTest::addColumn<bool>("loggedOut");
    QTest::newRow("logged out past 90 %") << true;
    QTest::newRow("held by the device at 94 %") << false;
}

void TestPlayBackMdl::silenceNearTheEndIsNoFinish()
{
    // Three records, about 25 s of downloading. Past 90 % the device is logged out (its session's
    // streams end quietly), or the device stops sending at 94 % and keeps the connection: however
    // near its end, the silence is a failure, never a finish.
    QFETCH(bool, loggedOut);
    const int dev = loggedOut ? 2 : 1;
    const int ch = loggedOut ? 1 : 0;
    if (loggedOut) {
        // The device may still be away from an earlier case: a fresh login first.
        m_env.Env().Logout(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_env.Env().Login(2) != 0, 30000);
    } else {
        QVERIFY(m_env.Env().Sim().Control(QStringLiteral("download-stall CAM 0 94")).startsWith(QLatin1String("OK")));
    }
    auto lift = qScopeGuard([this] {
        m_env.Env().Sim().Control(QStringLiteral("download-stall CAM 0 off"));
        g_clockOffset = 0;
    });
    int result = 0;
    const auto list = Search(dev, ch, &result);
    QVERIFY(list.size() > 4);
    Time_Play_Info_t t;
    t.requestId = ++m_nextId;
    t.deviceId = dev;
    t.channel = ch;
    t.rangeStart = t.playFrom = list[list.size() - 4].startTime;
    t.rangeEnd = list[list.size() - 2].endTime;
    m_registry->SetRequest(t.requestId, t);
    const QString path = QDir(m_env.Folder()).filePath(QStringLiteral("nearend%1.h264").arg(dev));
    const auto mine = [dev, ch](const Inner_Msg_t& n) { return n.deviceId == dev && n.value == ch && n.wndCode == 1; };
    const int stalls = m_env.Ui().Notifications(NOTIFY_STREAM_STALLED).size();
    QCOMPARE(Job(kOpen, t.requestId, kDownloadTime, path).result, 0);
    const auto nearlyDone = [&] {
        for (const Inner_Msg_t& e : Events(t.requestId, 3))
            if (e.value > 900 && e.value < 10000)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(nearlyDone() || Ends(t.requestId, 0) > 0, 90000);
    if (loggedOut)
        m_env.Env().Logout(2);
    else
        QVERIFY(m_env.Wait(NOTIFY_STREAM_STALLED, mine, 30000, stalls));
    QVERIFY2(Ends(t.requestId, 0) == 0, "the download ended before its silence");
    QVERIFY(ClockRuns(dev, ch, 0));
    g_clockOffset += 31;
    QTRY_COMPARE_WITH_TIMEOUT(Events(t.requestId, 7).size(), 1, 15000);
    QVERIFY(ClockRuns(dev, ch, 2));
    QCOMPARE(Ends(t.requestId, 0), 0);
    QCOMPARE(Events(t.requestId, 7).size(), 1);
    QCOMPARE(Job(kClose, t.requestId, kDownloadTime).result, 0);
    QVERIFY2(QFileInfo(path).size() > 0, "the download keeps what it wrote");
    if (loggedOut)
        QVERIFY(m_env.Env().Login(2) != 0);
}

QTEST_MAIN(TestPlayBackMdl)
#include "test_playbackmdl.moc"

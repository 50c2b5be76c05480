// The download list's queue against the playback module, the device SDK and the simulator with its
// faults. A download whose device drops, stalls or refuses logins for a while is tried again once
// the device is back and ends in a file that FFmpeg reads whole; a pause goes on from where it
// stopped. The module's replies and events reach the queue through the playback page, as in
// the program; the test plays the part of the login module (it logs a lost device in again when
// it can). The queue's clock and the login module's turns move one second per step.
#include "downloadsettle.h"
#include "liveplayenv.h"
#include "smalldisk.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/runtimetypes.h"
#include "handles/localrecordfiles.h"
#include "logic/playsessionmap.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/downloadnames.h"
#include "pages/playback/downloadqueue.h"
#include "pages/playback/playbackenv.h"
#include "pages/playback/playbackwidget.h"
#include "recordreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

using namespace LivePlayTest;

namespace {
constexpr int kDevice = 2; // D2 of the roster
constexpr int kChannel = 1;
} // namespace

class TestDownloadFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void goesOnAfterFaults_data();
    void goesOnAfterFaults();
    void pauseGoesOnFromWhereItStopped();
    void twoDownloadsThroughPauses_data();
    void twoDownloadsThroughPauses();
    void diskFillsDuringADownload();
    void cutMidwayGoesOnFromWhereItGot_data();
    void cutMidwayGoesOnFromWhereItGot();
    void closedMidwayGoesOnAfterTheStart();

private:
    CPlaybackEnv PageEnv();
    CDownloadQueue& Queue() { return m_page->DownloadList()->Queue(); }
    int Post(int code, int id, int mode, bool flag = false, const QString& path = QString());
    // Hands the module's replies and events to the page, and plays the login module.
    void Pump();
    // One second of the queue's clock: pumps, ticks the queue and lets the page's queued calls run.
    void Step();
    // Steps (one every 100 ms) until done() holds, or the time is up; the wait names what it
    // waits for when it gives up.
    bool RunUntil(const char* what, const std::function<bool()>& done, int ms = 60000);
    bool Sim(const QString& command);
    // The simulator's description of the device's download stream; empty without one.
    QString DownloadStream();
    int DownloadOf();
    int DownloadOf(int start, int end);
    void PutAside(int id, const QString& tag);
    int Opens() const { return m_opens; }

    CLivePlayEnv m_env;
    CPlaySessionMap* m_registry = nullptr;
    std::unique_ptr<CPlayBackWidget> m_page;
    qint64 m_nowMs = 1000000;
    int m_seq = 100000;
    int m_nextId = 5000;
    int m_opens = 0;
    QList<QPair<int, QString>> m_asked; // each download's start and file
    QMap<int, Inner_Msg_t> m_pending;   // request sequence -> request, until the page has its reply
    int m_seenEvents = 0;
    bool m_relogin = false;    // the device's session was lost: log it in again
    bool m_loginFails = false; // the last try to log in again failed
    int m_refusedLogins = 0;
    QVector<int> m_progress; // progress values of the module's events, in order
    QSet<int> m_moving;      // sessions that reported progress
    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    int m_wholePictures = 0; // pictures of the range downloaded without faults
    int m_shortStart = 0;    // a second, shorter range: its last record
    int m_shortEnd = 0;
    int m_shortPictures = 0;
    QString m_record; // the list's record of unfinished downloads (empty: none)
};

void TestDownloadFaults::initTestCase()
{
    QString error;
    QVERIFY2(m_env.Start(&error), qPrintable(error));
    m_registry = CPlaySessionMap::GetInstance();
    CAppContext::GetInstance()->nRecord = 2;           // MP4, what FFmpeg reads back
    CAppContext::GetInstance()->bAdministrator = true; // the list takes only channels the user may back up
    CAppContext::GetInstance()->strRemoteRecordPath = QDir(m_env.Folder()).filePath(QStringLiteral("downloads"));

    // A range of three records, about 25 s of downloading at the roster's speed.
    PLAYBACK_QUERY q;
    q.queryId = ++m_nextId;
    q.deviceId = kDevice;
    q.channel = kChannel;
    q.startTime = qint32(QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch());
    q.endTime = qint32(QDateTime::currentSecsSinceEpoch());
    m_registry->SetQuery(q.queryId, q);
    InnerMsgCodec::PlaybackRequest query;
    query.code = InnerMsgCode::kPlaybackQuery;
    query.id = q.queryId;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(query)).result, 0);
    VG_Record_Result_Info list;
    QCOMPARE(m_registry->GetRecordList(q.queryId, list), 0);
    QVERIFY2(list.entries.size() > 4, "too few records today");
    const auto& e = list.entries;
    m_rangeStart = e[e.size() - 4].startTime;
    m_rangeEnd = e[e.size() - 2].endTime;
    m_shortStart = e[e.size() - 2].startTime;
    m_shortEnd = e[e.size() - 2].endTime;

    init();
    const int whole = DownloadOf();
    QVERIFY(whole > 0);
    QVERIFY(RunUntil("the download without faults to finish",
                     [&] { return Queue().FindTask(whole)->state == DOWNLOAD_TASK::kFinished; }));
    m_wholePictures = CountContainerPictures(Queue().FindTask(whole)->fullPath);
    QVERIFY2(m_wholePictures > 100, qPrintable(QString::number(m_wholePictures)));
    PutAside(whole, QStringLiteral("whole"));
    const int shortRange = DownloadOf(m_shortStart, m_shortEnd);
    QVERIFY(shortRange > 0);
    QVERIFY(RunUntil("the short download without faults to finish",
                     [&] { return Queue().FindTask(shortRange)->state == DOWNLOAD_TASK::kFinished; }));
    m_shortPictures = CountContainerPictures(Queue().FindTask(shortRange)->fullPath);
    QVERIFY2(m_shortPictures > 10, qPrintable(QString::number(m_shortPictures)));
    PutAside(shortRange, QStringLiteral("whole"));
}

void TestDownloadFaults::cleanupTestCase()
{
    m_page.reset();
    m_env.Stop();
}

void TestDownloadFaults::init()
{
    m_page = std::make_unique<CPlayBackWidget>(nullptr, PageEnv());
    m_opens = 0;
    m_asked.clear();
    m_progress.clear();
    m_moving.clear();
    m_seenEvents = m_env.Ui().Notifications(NOTIFY_PLAYBACK_EVENT).size();
}

CPlaybackEnv TestDownloadFaults::PageEnv()
{
    // The page's requests go to the router; the playback windows' handle has no part here.
    CPlaybackEnv env;
    env.store = m_env.Env().Store();
    env.sessions = m_registry;
    env.followWindow = false;
    env.queryRecords = [](int, bool) {};
    env.downloadByTime = [this](Time_Play_Info_t* r, const QString& path) {
        r->requestId = ++m_nextId;
        m_registry->SetRequest(r->requestId, *r);
        Post(InnerMsgCode::kPlaybackOpen, r->requestId, InnerMsgCodec::kDownloadTime, false, path);
        m_asked.append({r->rangeStart, path});
        ++m_opens;
        return true;
    };
    env.stopByTime = [this](int session) { Post(InnerMsgCode::kPlaybackClose, session, InnerMsgCodec::kDownloadTime); };
    env.pauseDownload = [this](int session, int kind, bool pause) {
        Post(InnerMsgCode::kPlaybackPause, session, kind, pause);
    };
    env.handleReply = [](const Inner_Msg_t&, const Inner_Msg_t&) {};
    env.handleNotify = [](const Inner_Msg_t&) {};
    env.inform = [](const QString& text) { qWarning("page says: %s", qPrintable(text)); };
    env.hint = [](const QString&, int) {};
    env.ask = [](const QString&) { return true; };
    env.clock = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMs); };
    env.downloadRecord = m_record;
    return env;
}

int TestDownloadFaults::Post(int code, int id, int mode, bool flag, const QString& path)
{
    InnerMsgCodec::PlaybackRequest r;
    r.code = code;
    r.id = id;
    r.mode = mode;
    r.flag = flag ? 1 : 0;
    r.path = path.toUtf8();
    Inner_Msg_t m = InnerMsgCodec::Encode(r);
    m.kind = MSG_KIND_REQUEST;
    m.seqId = ++m_seq;
    m_pending.insert(m.seqId, m);
    m_env.Router()->PostFromUi(&m);
    return m.seqId;
}

void TestDownloadFaults::Pump()
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto reply = m_env.Ui().Reply(it.key());
        if (!reply) {
            ++it;
            continue;
        }
        const Inner_Msg_t request = it.value();
        it = m_pending.erase(it);
        m_page->OnPlaybackAck(request, *reply);
    }
    const auto events = m_env.Ui().Notifications(NOTIFY_PLAYBACK_EVENT);
    for (; m_seenEvents < events.size(); ++m_seenEvents) {
        const InnerMsgCodec::PlaybackEvent e = InnerMsgCodec::DecodePlaybackEvent(events[m_seenEvents]);
        if (e.mode == InnerMsgCodec::kDownloadTime && e.event == InnerMsgCodec::kEventProgress) {
            m_progress.append(e.value);
            if (e.value > 0)
                m_moving.insert(e.session);
        } else if (e.mode == InnerMsgCodec::kDownloadTime && e.event == InnerMsgCodec::kEventFailed)
            m_relogin = true;
        m_page->OnPlaybackNotify(events[m_seenEvents]);
    }
    // The login module: a lost device is offline until a new login gets through; it tries once
    // a second.
    if (m_relogin) {
        if (m_env.Env().HandleOf(kDevice) != 0)
            m_env.Env().Logout(kDevice);
        // Lost, not logged out on purpose: the login module keeps at it.
        m_env.Env().Store()->SetDeviceState(kDevice, DEVICE_STATE_RELOGIN);
        m_loginFails = m_env.Env().Login(kDevice) == 0;
        m_refusedLogins += m_loginFails ? 1 : 0;
        m_relogin = m_loginFails;
    }
}

void TestDownloadFaults::Step()
{
    Pump();
    QVERIFY(TickSettled(Queue()));
    m_nowMs += 1000;
    QCoreApplication::processEvents();
}

bool TestDownloadFaults::RunUntil(const char* what, const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        Pump();
        if (done())
            return true;
        Step();
        // The poll's step: the simulator's socket traffic needs real time between steps of the
        // queue's clock; the step ends early once the condition holds.
        if (QTest::qWaitFor(done, 100))
            return true;
    }
    qWarning("gave up waiting for %s after %d ms", what, ms);
    return false;
}

bool TestDownloadFaults::Sim(const QString& command)
{
    const QString answer = m_env.Env().Sim().Control(command);
    if (!answer.startsWith(QLatin1String("OK")))
        qWarning("simulator: %s -> %s", qPrintable(command), qPrintable(answer));
    return answer.startsWith(QLatin1String("OK"));
}

QString TestDownloadFaults::DownloadStream()
{
    const QStringList streams = m_env.Env().Sim().Control(QStringLiteral("streams D2")).split(QLatin1Char(';'));
    for (const QString& stream : streams)
        if (stream.contains(QLatin1String(",download,")))
            return stream;
    return QString();
}

int TestDownloadFaults::DownloadOf()
{
    return DownloadOf(m_rangeStart, m_rangeEnd);
}

int TestDownloadFaults::DownloadOf(int start, int end)
{
    DOWNLOAD_TASK t;
    t.kind = DOWNLOAD_TASK::kByTime;
    t.deviceId = kDevice;
    t.channel = kChannel;
    t.startTime = start;
    t.endTime = end;
    if (!m_page->DownloadList()->AddTask(t))
        return 0;
    return Queue().Exporting().isEmpty() ? 0 : Queue().Exporting().last();
}

void TestDownloadFaults::PutAside(int id, const QString& tag)
{
    // Every case downloads the same range under the same name: the finished file moves aside.
    const QString path = Queue().FindTask(id)->fullPath;
    QVERIFY(QFile::rename(path, path + QLatin1Char('.') + tag));
}

void TestDownloadFaults::goesOnAfterFaults_data()
{
    // Each fault comes once the download is under way; "refuse" keeps the device from logging in
    // again for a while, "healthy" lifts every fault.
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("drop") << QStringList{"drop D2"};
    QTest::newRow("stall") << QStringList{"stall D2 on", "wait-lost", "stall D2 off"};
    QTest::newRow("refused logins") << QStringList{"refuse D2 on", "drop D2", "wait-offline", "refuse D2 off"};
    // The device holds the download at 94 % with its connection open: tried again, never whole
    // before its pictures reach the end.
    QTest::newRow("stall near the end") << QStringList{"download-stall D2 1 94", "wait-retry",
                                                       "download-stall D2 1 off"};
    QTest::newRow("burst") << QStringList{"drop D2",      "wait-restart", "stall D2 on",  "wait-lost",
                                          "stall D2 off", "refuse D2 on", "wait-offline", "refuse D2 off"};
}

void TestDownloadFaults::goesOnAfterFaults()
{
    QFETCH(QStringList, faults);
    const int id = DownloadOf();
    QVERIFY(id > 0);
    const auto task = [this, id] { return Queue().FindTask(id); };
    QVERIFY(RunUntil("the first progress", [&] { return !m_progress.isEmpty() && m_progress.last() > 0; }));
    int opensBefore = Opens();
    for (const QString& f : faults) {
        if (f == QLatin1String("wait-lost")) {
            QVERIFY(RunUntil("the download to break off", [&] { return task()->retries > 0 && m_relogin; }));
        } else if (f == QLatin1String("wait-retry")) {
            QVERIFY(RunUntil("the download to be tried again", [&] { return task()->retries > 0; }));
            QCOMPARE(task()->state == DOWNLOAD_TASK::kFinished, false);
        } else if (f == QLatin1String("wait-offline")) {
            // The row says it waits for the device, and goes nowhere while logins are refused.
            QVERIFY(RunUntil("the row to wait for the device",
                             [&] { return task()->wait == CDownloadQueue::kWaitOffline && m_loginFails; }));
            QVERIFY(Queue().StatusText(id).startsWith(
                CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.Waiting: the device is offline"))));
            const int opens = Opens();
            const int refused = m_refusedLogins;
            QVERIFY(RunUntil("three more refused logins", [&] { return m_refusedLogins >= refused + 3; }));
            QCOMPARE(Opens(), opens);
            QCOMPARE(task()->wait, int(CDownloadQueue::kWaitOffline));
        } else if (f == QLatin1String("wait-restart")) {
            QVERIFY(RunUntil("the download to start again", [&] { return Opens() > opensBefore; }));
            opensBefore = Opens();
            m_progress.clear();
            QVERIFY(RunUntil("progress again", [&] { return !m_progress.isEmpty() && m_progress.last() > 0; }));
        } else {
            QVERIFY(Sim(f));
        }
    }
    QVERIFY(RunUntil(
        "the download to finish", [&] { return task()->state == DOWNLOAD_TASK::kFinished; }, 150000));
    QVERIFY(task()->retries >= 1);
    QVERIFY(task()->retries <= CDownloadQueue::kMaxRetries);
    // One file, whole: as many pictures as the same range without faults.
    const QString path = task()->fullPath;
    QCOMPARE(CountContainerPictures(path), m_wholePictures);
    PutAside(id, QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void TestDownloadFaults::pauseGoesOnFromWhereItStopped()
{
    const int id = DownloadOf();
    QVERIFY(RunUntil("progress past a tenth", [&] { return !m_progress.isEmpty() && m_progress.last() > 100; }));
    Queue().SetTaskPaused(id, true);
    // The pause reaches the device: its download stream stands.
    QVERIFY(RunUntil("the device to pause the download", [&] { return DownloadStream().contains("paused=1"); }));
    const QString stood = DownloadStream();
    // Ten seconds of the queue's clock: the device sends nothing more, the queue opens nothing.
    for (int i = 0; i < 10; ++i)
        Step();
    QCOMPARE(DownloadStream(), stood);
    QCOMPARE(Opens(), 1);
    QCOMPARE(Queue().FindTask(id)->state, int(DOWNLOAD_TASK::kPaused));
    QVERIFY(RunUntil("the answers to the page's requests", [&] { return m_pending.isEmpty(); }));
    const int paused = m_progress.last();
    const int reports = m_progress.size();
    Queue().SetTaskPaused(id, false);
    QVERIFY(RunUntil(
        "the download to finish", [&] { return Queue().FindTask(id)->state == DOWNLOAD_TASK::kFinished; }, 120000));
    QCOMPARE(Opens(), 1);
    // It went on from where it stopped: no progress below the paused value after the resume.
    for (int i = reports; i < m_progress.size(); ++i)
        QVERIFY2(m_progress[i] >= paused, qPrintable(QStringLiteral("%1 after %2").arg(m_progress[i]).arg(paused)));
    QCOMPARE(CountContainerPictures(Queue().FindTask(id)->fullPath), m_wholePictures);
    PutAside(id, QStringLiteral("paused"));
}

void TestDownloadFaults::twoDownloadsThroughPauses_data()
{
    // Two downloads of the channel: A (the long range) pauses, B (a shorter one) runs meanwhile,
    // A is resumed while B runs; drops and stalls come in between. "wait-B" waits for B to be
    // under way, "wait-B-done" for its end.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("pause, the other runs, resume") << QStringList{"pause A", "wait-B", "resume A"};
    QTest::newRow("resumed while the other runs, device drops")
        << QStringList{"pause A", "wait-B", "resume A", "drop D2"};
    QTest::newRow("paused, device drops, resumed after the other")
        << QStringList{"pause A", "wait-B", "drop D2", "wait-B-done", "resume A"};
    QTest::newRow("resumed, the other stalls")
        << QStringList{"pause A", "wait-B", "resume A", "stall D2 on", "wait-lost", "stall D2 off"};
}

void TestDownloadFaults::twoDownloadsThroughPauses()
{
    QFETCH(QStringList, steps);
    const int a = DownloadOf();
    const int b = DownloadOf(m_shortStart, m_shortEnd);
    QVERIFY(a > 0 && b > 0);
    const auto task = [this](int id) { return Queue().FindTask(id); };
    QVERIFY(RunUntil("the first progress", [&] { return !m_progress.isEmpty() && m_progress.last() > 0; }));
    for (const QString& step : steps) {
        if (step == QLatin1String("pause A") || step == QLatin1String("resume A")) {
            Queue().SetTaskPaused(a, step == QLatin1String("pause A"));
        } else if (step == QLatin1String("wait-B")) {
            QVERIFY(RunUntil("B under way", [&] {
                return task(b)->state == DOWNLOAD_TASK::kDownloading && m_moving.contains(task(b)->sessionId);
            }));
        } else if (step == QLatin1String("wait-B-done")) {
            QVERIFY(RunUntil(
                "B to finish", [&] { return task(b)->state == DOWNLOAD_TASK::kFinished; }, 120000));
        } else if (step == QLatin1String("wait-lost")) {
            QVERIFY(RunUntil("a download to break off", [&] { return m_relogin; }));
        } else {
            QVERIFY(Sim(step));
        }
    }
    QVERIFY(RunUntil(
        "both downloads to finish",
        [&] { return task(a)->state == DOWNLOAD_TASK::kFinished && task(b)->state == DOWNLOAD_TASK::kFinished; },
        240000));
    // Two files, whole.
    QCOMPARE(CountContainerPictures(task(a)->fullPath), m_wholePictures);
    QCOMPARE(CountContainerPictures(task(b)->fullPath), m_shortPictures);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    PutAside(a, QStringLiteral("a-") + tag);
    PutAside(b, QStringLiteral("b-") + tag);
}

// The download folder's disk fills during a download: the row stops, saying the disk is full,
// how far the part file's pictures reach and the part file's name; the part file stays and plays.
void TestDownloadFaults::diskFillsDuringADownload()
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString folder = QDir(m_env.Folder()).filePath(QStringLiteral("smalldisk"));
    const CSmallDisk disk(folder.toStdString(), 16 * 1024);
    if (!disk.Mounted())
        QSKIP(disk.Reason().c_str());
    const QString downloads = ctx->strRemoteRecordPath;
    ctx->strRemoteRecordPath = folder;
    const auto restore = qScopeGuard([&] { ctx->strRemoteRecordPath = downloads; });
    const int id = DownloadOf();
    QVERIFY(id > 0);
    const auto task = [this, id] { return Queue().FindTask(id); };
    QVERIFY(RunUntil("progress past a tenth", [&] { return !m_progress.isEmpty() && m_progress.last() > 100; }));
    // All but a few pictures' room goes.
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    QVERIFY(disk.Fill(int((free - 64 * 1024) / 1024)));
    QVERIFY(RunUntil(
        "the download to stop", [&] { return task()->state == DOWNLOAD_TASK::kFailed; }, 120000));
    const QString part = CDownloadNames::PartPath(task()->fullPath);
    QVERIFY2(QFileInfo::exists(part), qPrintable(part));
    QVERIFY(!QFileInfo::exists(task()->fullPath));
    QVERIFY2(CountContainerPictures(part) > 10, qPrintable(part));
    qint64 lengthMs = 0;
    QString why;
    QVERIFY2(CLocalRecordFiles::ReadLengthMs(part, &lengthMs, &why), qPrintable(why));
    const qint64 span = qint64(m_rangeEnd) - m_rangeStart;
    const QString at = QLocale::c().toString(qMin(double(lengthMs) / 1000.0, double(span)), 'f', 1);
    CInitLanguage* lang = CInitLanguage::GetInstance();
    const QString text = Queue().StatusText(id);
    // What was free is what the queue measured then: the text up to it names the disk.
    const QString full = lang->Translate(
        QStringLiteral("PlayBack.The disk of the download folder %1 is full (%2 free)"));
    QVERIFY2(text.startsWith(full.left(full.indexOf(QLatin1String("%2"))).arg(QDir::toNativeSeparators(folder))),
             qPrintable(text));
    QVERIFY2(text.contains(lang->Translate(QStringLiteral("PlayBack.Stopped at %1 of %2 s.")).arg(at).arg(span)),
             qPrintable(text));
    QVERIFY2(text.endsWith(lang->Translate(QStringLiteral("PlayBack.What was written is kept as %1."))
                               .arg(QFileInfo(part).fileName())),
             qPrintable(text));
    Queue().RemoveTask(id);
}

void TestDownloadFaults::cutMidwayGoesOnFromWhereItGot_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("raw") << 0;
    QTest::newRow("MP4") << 2;
}

// The device drops half-way: the next try asks only for the rest, from the part file's last key
// picture on; the part file keeps what it had and grows from there, and the whole file holds each
// picture of the range once.
void TestDownloadFaults::cutMidwayGoesOnFromWhereItGot()
{
    QFETCH(int, format);
    CAppContext* ctx = CAppContext::GetInstance();
    const int record = ctx->nRecord;
    ctx->nRecord = format;
    const auto restore = qScopeGuard([&] { ctx->nRecord = record; });
    const int id = DownloadOf();
    QVERIFY(id > 0);
    const auto task = [this, id] { return Queue().FindTask(id); };
    QVERIFY(RunUntil("progress past 40 %", [&] { return !m_progress.isEmpty() && m_progress.last() > 400; }));
    QVERIFY(Sim(QStringLiteral("drop D2")));
    QVERIFY(RunUntil("the download to break off", [&] { return task()->retries > 0; }));
    const QString part = CDownloadNames::PartPath(task()->fullPath);
    // What the part file holds when the next try starts: its pictures' times, where it goes on.
    QVector<qint64> held;
    int lastKey = -1;
    qint64 resumeMs = 0;
    QVERIFY(RunUntil("the next try", [&] { return Opens() > 1; }));
    {
        // The part file was read for the next try; read it the same way.
        QString why;
        QVERIFY2(CLocalRecordFiles::ResumeMs(part, &resumeMs, &why), qPrintable(why));
    }
    QCOMPARE(Opens(), 2);
    QCOMPARE(m_asked.size(), 2);
    QCOMPARE(m_asked[0].first, m_rangeStart);
    QCOMPARE(qint64(m_asked[1].first), resumeMs / 1000);
    QVERIFY2(m_asked[1].first > m_rangeStart + (m_rangeEnd - m_rangeStart) / 4,
             qPrintable(QStringLiteral("%1 of %2..%3").arg(m_asked[1].first).arg(m_rangeStart).arg(m_rangeEnd)));
    QCOMPARE(m_asked[1].second, CDownloadNames::RestPath(task()->fullPath));
    {
        std::vector<SMediaFrame> frames;
        std::string error;
        QVERIFY2(CRecordReader::ReadAllFrames(QFile::encodeName(part).toStdString(), frames, &error), error.c_str());
        for (const SMediaFrame& f : frames) {
            if (!f.header.IsVideo())
                continue;
            if (f.header.kind == EFrameKind::Key)
                lastKey = held.size();
            held << f.header.timestampMs;
        }
        QVERIFY(lastKey > 0);
    }
    QVERIFY(RunUntil(
        "the download to finish", [&] { return task()->state == DOWNLOAD_TASK::kFinished; }, 150000));
    QCOMPARE(Opens(), 2);
    std::vector<SMediaFrame> frames;
    std::string error;
    QVERIFY2(CRecordReader::ReadAllFrames(QFile::encodeName(task()->fullPath).toStdString(), frames, &error),
             error.c_str());
    // The raw stream keeps the device's end mark after the pictures.
    frames.erase(std::remove_if(frames.begin(), frames.end(), [](const SMediaFrame& f) { return !f.header.IsVideo(); }),
                 frames.end());
    // Each picture once, in order, as many as the range without faults holds.
    QCOMPARE(int(frames.size()), m_wholePictures);
    for (size_t i = 1; i < frames.size(); ++i)
        QVERIFY2(frames[i].header.timestampMs > frames[i - 1].header.timestampMs, qPrintable(QString::number(i)));
    // The part file's pictures up to where it went on stay as they were.
    int kept = 0;
    while (kept < held.size() && frames[size_t(kept)].header.timestampMs == held[kept])
        ++kept;
    QVERIFY2(kept > lastKey, qPrintable(QStringLiteral("%1 of %2").arg(kept).arg(lastKey)));
    PutAside(id, QStringLiteral("resumed-%1").arg(format));
}

// The program closes half-way through an MP4 download (the close stops it as Log out does) and
// starts again: its list names the download, paused; asked for again, it asks the device only for
// the rest, from the part file's last key picture, and ends in the one file, whole, that FFmpeg
// reads with every picture of the range, beside no second copy.
void TestDownloadFaults::closedMidwayGoesOnAfterTheStart()
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString downloads = ctx->strRemoteRecordPath;
    ctx->strRemoteRecordPath = QDir(m_env.Folder()).filePath(QStringLiteral("closed"));
    m_record = QDir(m_env.Folder()).filePath(QStringLiteral("UnfinishedDownloads.json"));
    const auto restore = qScopeGuard([&] {
        ctx->strRemoteRecordPath = downloads;
        m_record.clear();
    });
    init();
    const int id = DownloadOf();
    QVERIFY(id > 0);
    QVERIFY(RunUntil("progress past 40 %", [&] { return !m_progress.isEmpty() && m_progress.last() > 400; }));
    const QString whole = Queue().FindTask(id)->fullPath;
    const QString part = CDownloadNames::PartPath(whole);
    m_page->PageClosed();
    QVERIFY(Queue().Exporting().isEmpty());
    QVERIFY(RunUntil("the answers to the page's requests", [&] { return m_pending.isEmpty(); }));
    QVERIFY(RunUntil("the device to let the download go", [&] { return DownloadStream().isEmpty(); }));
    qint64 resumeMs = 0;
    QString why;
    QVERIFY2(CLocalRecordFiles::ResumeMs(part, &resumeMs, &why), qPrintable(why));

    // The next start.
    init();
    QVERIFY(RunUntil("the download folder looked at", [&] { return Queue().Exporting().size() == 1; }));
    const int back = Queue().Exporting().first();
    QVERIFY(Queue().FindTask(back)->cut);
    QVERIFY2(Queue().StatusText(back).contains(QFileInfo(part).fileName()), qPrintable(Queue().StatusText(back)));
    for (int i = 0; i < 3; ++i)
        Step();
    QCOMPARE(Opens(), 0); // paused until asked
    QCOMPARE(DownloadOf(), back);
    QVERIFY(RunUntil(
        "the download to finish", [&] { return Queue().FindTask(back)->state == DOWNLOAD_TASK::kFinished; }, 150000));
    QCOMPARE(Opens(), 1);
    QCOMPARE(qint64(m_asked.first().first), resumeMs / 1000);
    QCOMPARE(m_asked.first().second, CDownloadNames::RestPath(whole));
    QCOMPARE(Queue().FindTask(back)->fullPath, whole);
    QCOMPARE(QDir(ctx->strRemoteRecordPath).entryList(QDir::Files), QStringList{QFileInfo(whole).fileName()});
    QCOMPARE(CountContainerPictures(whole), m_wholePictures);
    // Whole: nothing is listed at the start after.
    init();
    QVERIFY(Queue().Exporting().isEmpty());
}

QTEST_MAIN(TestDownloadFaults)
#include "test_downloadfaults.moc"

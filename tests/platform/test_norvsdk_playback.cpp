// Playback and download of the simulator's recordings through the device SDK: into a player
// port, with pause, speed, seeks and the end mark; downloads in the three record formats; instant
// replay of the last minute; a connection dropped during a download keeps what arrived.
#include "containerpictures.h"
#include "frameparser.h"
#include "playapi.h"
#include "recordreader.h"
#include "simfixture.h"
#include "smalldisk.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <mutex>

namespace {
// Must equal the fps attribute in the roster, since the expected picture counts are worked out
// from it: a 4 s record holds 40 pictures.
constexpr int kFps = 10;
// Records of 4 s every 6 s; small pictures so the loop encodes in a moment.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="DVR-PLAY" type="1" address="@ADDR1@" port="@PORT1@" channels="2" mainSize="160x120" subSize="160x120"
          fps="10" loopSeconds="2">
    <User name="admin" password="Play-pass1"/>
    <Records segment="6" gap="2" days="2" emptyDays="" downloadSpeed="8"/>
  </Device>
  <Device id="DVR-BIG" type="1" address="@ADDR2@" port="@PORT2@" channels="2" mainSize="160x120" subSize="160x120"
          fps="10" loopSeconds="2">
    <User name="admin" password="Play-pass1"/>
    <Records segment="6" gap="2" days="2" emptyDays="" downloadSpeed="8" pictureBytes="200000"/>
  </Device>
</Roster>)";

// Records what the library reports for one playback or download. A test passes its address as the
// user pointer of OnProgress and OnData and polls it through the locking getters below. It must
// stay alive, at the same address, for as long as the job can call back.
struct SJob
{
    // Guards progress, frames, arrivals and parser. api and port are read without it, so they are
    // set before the request is made.
    std::mutex mutex;
    QVector<QPair<int, int>> progress; // total, current
    QVector<SFrameHeader> frames;
    QVector<qint64> arrivals; // wall ms of each frame
    CFrameParser parser;
    QElapsedTimer clock;
    // Null means there is no player, and OnData then accepts every block.
    SPlayApi* api = nullptr;
    int port = -1;
    // 0 until the test has stored the handle the request returned. Callbacks may run before that,
    // and the check of the handle is skipped for them.
    std::atomic<int> handle{0};
    std::atomic<int> badHandle{0};

    SJob() { clock.start(); }
    // Returning 1 accepts the block and 0 asks for the same bytes again later. The player is tried
    // first: a refused block must not reach the parser, or its frames would be counted twice when
    // it is offered again.
    static int OnData(int h, int type, void* data, int length, void* user)
    {
        auto* j = static_cast<SJob*>(user);
        if (j->handle && h != j->handle)
            ++j->badHandle;
        if (j->api && !j->api->InputData(j->port, static_cast<const unsigned char*>(data), length, type))
            return 0; // the player is full: the library offers the same bytes again
        std::lock_guard<std::mutex> l(j->mutex);
        j->parser.Feed(static_cast<const uint8_t*>(data), size_t(length));
        SMediaFrame f;
        // A block need not match a frame: it may complete several frames or none, and the parser
        // keeps the rest for the next block. Only headers and arrival times are stored, at the
        // same index in both lists.
        while (j->parser.Next(f) == CFrameParser::EResult::Frame) {
            j->frames.append(f.header);
            j->arrivals.append(j->clock.elapsed());
        }
        return 1;
    }
    static void OnProgress(int h, int total, int current, void* user)
    {
        auto* j = static_cast<SJob*>(user);
        if (j->handle && h != j->handle)
            ++j->badHandle;
        std::lock_guard<std::mutex> l(j->mutex);
        j->progress.append({total, current});
    }
    // -1 once the end has been reported, because the end arrives as a current of -1; 0 before any
    // progress.
    int LastCurrent()
    {
        std::lock_guard<std::mutex> l(mutex);
        return progress.isEmpty() ? 0 : progress.last().second;
    }
    bool Progressed()
    {
        std::lock_guard<std::mutex> l(mutex);
        return !progress.isEmpty() && progress.last().second > 0;
    }
    int Ends()
    {
        std::lock_guard<std::mutex> l(mutex);
        int n = 0;
        for (const auto& p : progress)
            n += p.second == -1;
        return n;
    }
    // Includes the end mark, unlike Pictures(), which counts video frames only.
    int Frames()
    {
        std::lock_guard<std::mutex> l(mutex);
        return int(frames.size());
    }
    int Pictures()
    {
        std::lock_guard<std::mutex> l(mutex);
        int n = 0;
        for (const SFrameHeader& h : frames)
            n += h.IsVideo();
        return n;
    }
    QVector<SFrameHeader> Headers()
    {
        std::lock_guard<std::mutex> l(mutex);
        return frames;
    }
    // Searched from the back, since the end mark may follow the last picture. 0 when there is
    // none.
    qint64 LastPictureMs()
    {
        std::lock_guard<std::mutex> l(mutex);
        for (auto it = frames.crbegin(); it != frames.crend(); ++it)
            if (it->IsVideo())
                return it->timestampMs;
        return 0;
    }
    // Record time advanced per wall time over the frames that arrived after wall ms `since`.
    double Rate(qint64 since)
    {
        std::lock_guard<std::mutex> l(mutex);
        int first = -1;
        for (int i = 0; i < frames.size(); ++i)
            if (arrivals[i] >= since && frames[i].IsVideo()) {
                first = i;
                break;
            }
        if (first < 0)
            return 0;
        // Pictures are counted instead of subtracting timestamps, because those jump over the 2 s
        // gaps between records and would make the rate look too high.
        int pictures = 0;
        for (int i = first; i < frames.size(); ++i)
            pictures += frames[i].IsVideo();
        // Measured up to now, not to the last arrival, so a stream that has dried up shows a
        // falling rate.
        const qint64 wall = clock.elapsed() - arrivals[first];
        // Each picture is 1000 / kFps = 100 ms of record. 15 pictures in 1500 ms give 15 * 1000 /
        // 10 / 1500 = 1.0, and 60 pictures in that time give 4.0.
        return wall > 0 ? double(pictures) * 1000.0 / kFps / double(wall) : 0;
    }
};

// One object serves all tests and is never emptied, so messages are looked up by the handle of the
// job in question.
struct SStreamMessages
{
    std::mutex mutex;
    QVector<QPair<int, int>> seen;
    static void On(int handle, int status, void* user)
    {
        auto* s = static_cast<SStreamMessages*>(user);
        std::lock_guard<std::mutex> l(s->mutex);
        s->seen.append({handle, status});
    }
    bool Has(int handle, int status)
    {
        std::lock_guard<std::mutex> l(mutex);
        return seen.contains({handle, status});
    }
};

struct SQuery
{
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    QVector<VG_Record_File_Info> files;
    static void On(VG_Record_File_Info* f, int n, void* user)
    {
        auto* q = static_cast<SQuery*>(user);
        std::lock_guard<std::mutex> l(q->mutex);
        for (int i = 0; i < n; ++i)
            q->files.append(f[i]);
        // Set under the lock and also for an empty result, so the waiter sees an answer that came
        // before it started to wait and does not sit out its timeout when there are no records.
        q->done = true;
        q->cond.notify_all();
    }
};

struct SEndFlag
{
    std::atomic<int> ends{0};
    std::atomic<int> pictures{0};
    static void OnPicture(int, const unsigned char*, int, int, int, int, int, void* user)
    {
        ++static_cast<SEndFlag*>(user)->pictures;
    }
    static void On(int, void* user) { ++static_cast<SEndFlag*>(user)->ends; }
};

// t holds year, month, day, hour, minute and second in local time, the layout in which the
// player's picture time is read. The result can be compared with the start and end of a record.
qint64 LocalSeconds(const int t[6])
{
    return QDateTime(QDate(t[0], t[1], t[2]), QTime(t[3], t[4], t[5])).toSecsSinceEpoch();
}
} // namespace

class TestNorvsdkPlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void playFileIntoPlayer();
    void playByTimeControls();
    void seekFileByOffset();
    void downloads_data();
    void downloads();
    void instantReplayOfTheLastMinute();
    void badRequestsFail();
    void stalledAndStoppedDownload();
    void droppedConnectionDuringDownload();
    void downloadIntoAFullDisk_data();
    void downloadIntoAFullDisk();
    void highBitrateDownloadEndsWhole_data();
    void highBitrateDownloadEndsWhole();

private:
    QVector<VG_Record_File_Info> Records(qint64 from, qint64 to, int handle = 0);
    int Pictures(qint64 from, qint64 to, int handle = 0);
    int LongDownload(const QString& path, int format, SJob& job);
    qint64 DeviceField(const QString& kind, const QString& name);
    void Login();

    CSimFixture m_sim;
    NorvLib m_lib;
    SPlayApi m_play;
    QTemporaryDir m_dir;
    SStreamMessages m_messages;
    int m_h = 0;
    // clang-format off
#define FN(name) decltype(&::name) name = nullptr;
    // Each member has the name and, through decltype, the type of the globally declared function.
    // Inside the class the member hides that function, so calls in the tests go through the
    // pointer taken from the loaded library.
    FN(Norv_QueryRecrodFile) FN(Norv_PlaybackByRecordFile) FN(Norv_DownLoadByRecordFile) FN(Norv_PlaybackByTime)
    FN(Norv_PlaybackControl) FN(Norv_PausePlayback) FN(Norv_StopPlayback) FN(Norv_StopDownLoad) FN(Norv_SeekPlayBack)
    FN(NORV_DownLoadByTime)
#undef FN
    // clang-format on
};

// A number the device reports of its one record stream of that kind ("playback" or "download")
// of channel 1, e.g. the frames it sent; -1 unless exactly one such stream is open.
qint64 TestNorvsdkPlayback::DeviceField(const QString& kind, const QString& name)
{
    // Past the first two words the answer is a list of streams split by semicolons. A stream is
    // picked by its channel and its kind, each matched with its separators so that channel 1 does
    // not match channel 10.
    const QString answer = m_sim.Control(QStringLiteral("streams DVR-PLAY"));
    QStringList matching;
    for (const QString& stream : answer.section(QLatin1Char(' '), 2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (stream.contains(QStringLiteral(":ch=1,")) && stream.contains(QLatin1Char(',') + kind + QLatin1Char(',')))
            matching << stream;
    if (matching.size() != 1)
        return -1;
    // The leading [,:] makes name match a whole field name: asking for frames cannot find a longer
    // name that ends in frames.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("[,:]%1=(-?\\d+)").arg(name)).match(matching[0]);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

void TestNorvsdkPlayback::Login()
{
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    m_h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin", "Play-pass1", &info,
                                 &err, 0);
}

void TestNorvsdkPlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 1000), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    // clang-format off
#define FN(name) name = reinterpret_cast<decltype(name)>(dlsym(m_lib.handle, #name)); QVERIFY(name);
    // dlsym finds a function by its exported name, so the spelling has to stay as it is here.
    // QVERIFY stops at the first one the library lacks, before a test could call a null pointer.
    FN(Norv_QueryRecrodFile) FN(Norv_PlaybackByRecordFile) FN(Norv_DownLoadByRecordFile) FN(Norv_PlaybackByTime)
    FN(Norv_PlaybackControl) FN(Norv_PausePlayback) FN(Norv_StopPlayback) FN(Norv_StopDownLoad) FN(Norv_SeekPlayBack)
    FN(NORV_DownLoadByTime)
#undef FN
    QString missing;
    // clang-format on
    QVERIFY2(m_play.Load(&missing), qPrintable(missing));
    m_lib.Norv_InitSDK(0);
    m_lib.Norv_SetMessageCallback(NORV_MSG_STREAM, reinterpret_cast<void*>(&SStreamMessages::On), &m_messages);
    Login();
    QVERIFY(m_h > 0);
}

void TestNorvsdkPlayback::cleanupTestCase()
{
    m_lib.Norv_Logout(m_h);
    m_lib.Norv_SetMessageCallback(NORV_MSG_STREAM, nullptr, nullptr);
    m_lib.Norv_UnInitSDK();
    QCOMPARE(m_sim.Stop(), 0);
}

// Asks the device for the records of channel 1 between from and to, over the shared login unless a
// handle is given. A refused query, an empty answer and a timeout after 10 s all come back as an
// empty list, which is why the tests check the result before using it.
QVector<VG_Record_File_Info> TestNorvsdkPlayback::Records(qint64 from, qint64 to, int handle)
{
    PLAYBACK_QUERY q{};
    q.loginHandle = handle ? handle : m_h;
    q.deviceId = 5;
    q.channel = 1;
    q.start = int32_t(from);
    q.end = int32_t(to);
    q.maxCount = 320;
    SQuery a;
    if (Norv_QueryRecrodFile(&q, &SQuery::On, &a) != 0)
        return {};
    std::unique_lock<std::mutex> l(a.mutex);
    a.cond.wait_for(l, std::chrono::seconds(10), [&a] { return a.done; });
    return a.files;
}

// Pictures of channel 1 between from and to: every recorded second holds kFps of them.
int TestNorvsdkPlayback::Pictures(qint64 from, qint64 to, int handle)
{
    int n = 0;
    // start and end are both inclusive, hence the + 1. A record of seconds 100 to 103 asked for
    // from 102 to 110 counts 103 - 102 + 1 = 2 s, which is 20 pictures.
    for (const VG_Record_File_Info& f : Records(from, to, handle))
        n += int(qMin<qint64>(f.end, to) - qMax<qint64>(f.start, from) + 1) * kFps;
    return n;
}

void TestNorvsdkPlayback::playFileIntoPlayer()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // 28 s with a record every 6 s hold at least two. The range ends 12 s ago, so even a record
    // that starts in its last second has had its 4 s and is complete.
    const QVector<VG_Record_File_Info> files = Records(now - 40, now - 12);
    QVERIFY(files.size() >= 2);
    const VG_Record_File_Info file = files[1];
    QCOMPARE(file.end - file.start + 1, 4);

    const int port = 40;
    SJob job;
    // Player and job have to be ready before the request, because data may arrive before it
    // returns the handle.
    job.api = &m_play;
    job.port = port;
    SEndFlag end;
    QVERIFY(m_play.OpenStreamEx(port, 1 << 20, PLAYAPI_MODE_FILE, &SEndFlag::OnPicture, 0, &end));
    QVERIFY(m_play.SetFileEndCallBack(port, &SEndFlag::On, &end));
    QVERIFY(m_play.StartPlay(port, 0));
    const int h = Norv_PlaybackByRecordFile(m_h, 1, &file, &SJob::OnProgress, &SJob::OnData, &job);
    QVERIFY(h > 0);
    job.handle = h;

    // While it plays, the player shows the record's own time.
    QSet<qint64> shown;
    QElapsedTimer t;
    t.start();
    while (end.ends == 0 && t.elapsed() < 15000) {
        int tm[6] = {};
        int len = 0;
        // tm is zeroed on each round, so a query that fills in no real date is skipped by the
        // year.
        if (m_play.QueryInfo(port, PLAYAPI_QUERY_PICTURE_TIME, tm, sizeof tm, &len) && tm[0] > 1970)
            shown.insert(LocalSeconds(tm));
        QTest::qWait(50); // the sampling step of the picture time, which signals nothing
    }
    QVERIFY2(end.ends == 1, "the end mark reaches the player");
    QVERIFY(!shown.isEmpty());
    for (qint64 s : shown)
        QVERIFY2(s >= file.start && s <= file.end, qPrintable(QString::number(s - file.start)));
    QVERIFY2(shown.size() >= 3, "the time moves through the record");
    QTRY_COMPARE_WITH_TIMEOUT(job.Ends(), 1, 5000);
    QCOMPARE(job.Pictures(), 4 * kFps);
    const QVector<SFrameHeader> frames = job.Headers();
    QCOMPARE(frames.first().kind, EFrameKind::Key);
    QCOMPARE(frames.last().kind, EFrameKind::EndMark);
    QCOMPARE(frames.first().timestampMs, qint64(file.start) * 1000);
    // Stops short of the end mark, which is not held to the numbering and the 100 ms spacing of
    // the pictures.
    for (int i = 1; i < frames.size() - 1; ++i) {
        QCOMPARE(frames[i].seq, frames[i - 1].seq + 1);
        QCOMPARE(frames[i].timestampMs - frames[i - 1].timestampMs, qint64(1000 / kFps));
    }
    {
        std::lock_guard<std::mutex> l(job.mutex);
        QCOMPARE(job.progress.last(), qMakePair(int(file.size), -1));
        for (const auto& p : job.progress)
            QVERIFY(p.first == file.size && p.second <= file.size);
    }
    int pictures = 0, len = 0;
    QVERIFY(m_play.QueryInfo(port, PLAYAPI_QUERY_PICTURE_COUNT, &pictures, sizeof pictures, &len));
    QVERIFY2(pictures >= 4 * kFps - 2, qPrintable(QString::number(pictures)));
    QCOMPARE(job.badHandle.load(), 0);
    // The playback is stopped before the player's port is closed, so that no block is fed to a
    // closed port. The second stop must fail, since the first one gave up the handle.
    QVERIFY(Norv_StopPlayback(h, 0, 0));
    QVERIFY(!Norv_StopPlayback(h, 0, 0));
    m_play.StopPlay(port);
    m_play.CloseStream(port);
}

void TestNorvsdkPlayback::playByTimeControls()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 from = now - 90, to = now - 30;
    SJob job;
    const int h = Norv_PlaybackByTime(m_h, 1, int(from), int(to), &SJob::OnProgress, &SJob::OnData, &job, 0, 0);
    QVERIFY(h > 0);
    job.handle = h;
    QTRY_VERIFY_WITH_TIMEOUT(job.Pictures() > 10, 10000);
    const QVector<SFrameHeader> first = job.Headers();
    QCOMPARE(first.first().kind, EFrameKind::Key);
    // from may fall into a gap between records, so the first picture may come up to one 6 s
    // segment later.
    QVERIFY(first.first().timestampMs >= from * 1000 && first.first().timestampMs < (from + 6) * 1000);

    // Normal speed: record time runs with the wall clock.
    qint64 mark = job.clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(job.clock.elapsed() - mark > 1500, 5000);
    double rate = job.Rate(mark + 300);
    QVERIFY2(rate > 0.6 && rate < 1.6, qPrintable(QString::number(rate)));

    // Fast x4, then slow /2.
    QVERIFY(Norv_PlaybackControl(h, 1, 2, 0, 0));
    mark = job.clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(job.clock.elapsed() - mark > 1500, 5000);
    // The first 300 ms are left out because pictures sent at the speed before may still arrive in
    // them.
    rate = job.Rate(mark + 300);
    // In the control call the second argument chooses faster (1) or slower (0) and the third is a
    // power of two: 1, 2 means 2^2 = 4 times, 0, 1 means half speed, and 1, 0 is normal speed
    // again. The limits around 4 are wide to allow for scheduling.
    QVERIFY2(rate > 2.5 && rate < 6, qPrintable(QString::number(rate)));
    QVERIFY(Norv_PlaybackControl(h, 0, 1, 0, 0));
    mark = job.clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(job.clock.elapsed() - mark > 2000, 5000);
    rate = job.Rate(mark + 700);
    QVERIFY2(rate > 0.25 && rate < 0.8, qPrintable(QString::number(rate)));
    QVERIFY(!Norv_PlaybackControl(h, 1, 9, 0, 0));
    QVERIFY(!Norv_PlaybackControl(h, 5, 1, 0, 0));
    QVERIFY(Norv_PlaybackControl(h, 1, 0, 0, 0));

    // Pause: what the device sent before it arrives, then nothing more; resume goes on.
    QVERIFY(Norv_PausePlayback(h, 0, 0, 1));
    // The device's own count after the pause tells how many frames are still to come; once the
    // test has as many, anything further would have been sent during the pause.
    const qint64 paused = DeviceField(QStringLiteral("playback"), QStringLiteral("frames"));
    QVERIFY(paused > 0);
    QTRY_COMPARE_WITH_TIMEOUT(qint64(job.Frames()), paused, 5000);
    // The device paces by its own wall clock in another process: only time passing shows it holds.
    QTest::qWait(800);
    QCOMPARE(DeviceField(QStringLiteral("playback"), QStringLiteral("frames")), paused);
    QCOMPARE(qint64(job.Frames()), paused);
    QVERIFY(Norv_PausePlayback(h, 0, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(job.Frames() > paused + 5, 5000);

    // Seek by time: the stream goes on at a key picture at (or just before) that time.
    const qint64 target = to - 10;
    // Frames before this index came before the seek and are left out of the search below.
    int before = job.Frames();
    // Time and offset are alternatives, and -1 marks the one that is not given.
    QVERIFY(Norv_SeekPlayBack(h, int(target), -1, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(job.LastPictureMs() >= (target - 6) * 1000 && job.LastPictureMs() <= to * 1000 + 1000,
                             5000);
    {
        const QVector<SFrameHeader> all = job.Headers();
        int firstAfter = -1;
        // Looks for the place where record time jumps: a step of more than 2000 ms forward, or a
        // step back, against 100 ms between pictures in order. Passing from one record to the next
        // is a step of 2100 ms and also matches, but a record begins with a key picture as well.
        for (int i = before; i < all.size(); ++i)
            if (all[i].timestampMs >= (target - 6) * 1000 && all[i].IsVideo()
                && (i == 0 || all[i - 1].timestampMs < all[i].timestampMs - 2000
                    || all[i - 1].timestampMs > all[i].timestampMs)) {
                firstAfter = i;
                break;
            }
        QVERIFY(firstAfter >= 0);
        QCOMPARE(all[firstAfter].kind, EFrameKind::Key);
        QVERIFY(all[firstAfter].timestampMs <= target * 1000 + 6000);
    }
    QVERIFY(!Norv_SeekPlayBack(h, int(to + 100), -1, 0, 0)); // outside the range
    QVERIFY(!Norv_SeekPlayBack(h, -1, -1, 0, 0));            // no position
    QVERIFY(!Norv_SeekPlayBack(h, int(target), 5, 0, 0));    // two positions

    // Fast to the end: the end mark, then the end of progress, once.
    QVERIFY(Norv_PlaybackControl(h, 1, 4, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(job.Ends(), 1, 10000);
    const QVector<SFrameHeader> all = job.Headers();
    QCOMPARE(all.last().kind, EFrameKind::EndMark);
    QVERIFY(job.LastPictureMs() <= (to + 1) * 1000);
    QVERIFY(job.LastPictureMs() >= (to - 6) * 1000);
    // After the end a seek plays on.
    before = job.Frames();
    QVERIFY(Norv_SeekPlayBack(h, int(from + 20), -1, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(job.Frames() > before + 5, 5000);
    QCOMPARE(job.badHandle.load(), 0);
    QVERIFY(Norv_StopPlayback(h, 0, 0));
    QVERIFY(!Norv_PausePlayback(h, 0, 0, 1));
}

void TestNorvsdkPlayback::seekFileByOffset()
{
    // A record of today, longer than a segment's picture loop, played from its middle.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QVector<VG_Record_File_Info> files = Records(now - 30, now - 10);
    QVERIFY(!files.isEmpty());
    const VG_Record_File_Info file = files.first();
    SJob job;
    const int h = Norv_PlaybackByRecordFile(m_h, 1, &file, &SJob::OnProgress, &SJob::OnData, &job);
    QVERIFY(h > 0);
    // The offset is in the same unit as size; 500 / 1000 of it is the middle. The qint64 matters:
    // size * 500 overflows an int from about 4.3 million on.
    QVERIFY(Norv_SeekPlayBack(h, -1, int(qint64(file.size) * 500 / 1000), 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(job.Ends(), 1, 10000);
    const QVector<SFrameHeader> all = job.Headers();
    // The stream starts at (or jumps from its first pictures to) the middle of the record, 2 s in,
    // at a key picture, and plays on from there to the end.
    int jump = -1;
    for (int i = 0; i < all.size(); ++i)
        if (all[i].timestampMs == (qint64(file.start) + 2) * 1000) {
            jump = i;
            break;
        }
    QVERIFY(jump >= 0);
    QCOMPARE(all[jump].kind, EFrameKind::Key);
    // Pictures from the start may have arrived before the seek took effect. In order, the one
    // before the middle would lie exactly 100 ms earlier, at start + 1900 ms; it has to lie
    // further back to prove a jump.
    if (jump > 0)
        QVERIFY2(all[jump - 1].timestampMs < (qint64(file.start) + 2) * 1000 - 1000 / kFps,
                 "a jump, not the pictures in order");
    QCOMPARE(all.size() - jump, 2 * kFps + 1); // the second half and the end mark
    QVERIFY(!Norv_SeekPlayBack(h, -1, file.size * 2, 0, 0));
    QVERIFY(Norv_StopPlayback(h, 0, 0));
}

void TestNorvsdkPlayback::downloads_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("byFile");
    QTest::addColumn<QString>("name");
    // Each row has its own file name because m_dir is shared. The format number decides the
    // container: 0 raw, 1 AVI, 2 MP4.
    QTest::newRow("raw by time") << 0 << false << "a.h264";
    QTest::newRow("avi by time") << 1 << false << "b.avi";
    QTest::newRow("mp4 by time") << 2 << false << "c.mp4";
    QTest::newRow("raw by file") << 0 << true << "d.h264";
    QTest::newRow("avi by file") << 1 << true << "e.AVI";
    QTest::newRow("mp4 by file") << 2 << true << "f.mp4";
}

void TestNorvsdkPlayback::downloads()
{
    QFETCH(int, format);
    QFETCH(bool, byFile);
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 from = now - 40, to = now - 25;
    SJob job;
    int h = 0, expected = 0;
    qint64 firstMs = 0;
    if (byFile) {
        const QVector<VG_Record_File_Info> files = Records(from, to);
        QVERIFY(!files.isEmpty());
        h = Norv_DownLoadByRecordFile(m_h, 1, &files.first(), path.toLocal8Bit().constData(), &SJob::OnProgress, &job);
        // A download by file delivers the whole record, also where it reaches beyond from or to,
        // so the clipping count of Pictures() could be too low here.
        expected = (files.first().end - files.first().start + 1) * kFps;
        firstMs = qint64(files.first().start) * 1000;
    } else {
        h = NORV_DownLoadByTime(m_h, 1, int(from), int(to), 0, path.toLocal8Bit().constData(), 0, &SJob::OnProgress,
                                &job, format);
        expected = Pictures(from, to);
    }
    QVERIFY(h > 0);
    QVERIFY(expected > 0);
    QTRY_COMPARE_WITH_TIMEOUT(job.Ends(), 1, 15000);
    QVERIFY(QFileInfo::exists(path));
    {
        std::lock_guard<std::mutex> l(job.mutex);
        int last = 0;
        // current may stand still but must not fall or pass total. The closing -1 is left out, as
        // it is a mark and not a position.
        for (const auto& p : job.progress) {
            QVERIFY(p.first > 0);
            if (p.second != -1) {
                QVERIFY(p.second >= last && p.second <= p.first);
                last = p.second;
            }
        }
    }
    if (format == 0) {
        std::vector<SMediaFrame> frames;
        std::string error;
        QVERIFY2(CRecordReader::ReadAllFrames(path.toStdString(), frames, &error), error.c_str());
        int pictures = 0;
        for (const SMediaFrame& f : frames)
            pictures += f.header.IsVideo();
        QCOMPARE(pictures, expected);
        // By time only a lower limit holds, since from may lie in a gap and the first picture then
        // comes later.
        if (byFile)
            QCOMPARE(frames.front().header.timestampMs, firstMs);
        else
            QVERIFY(frames.front().header.timestampMs >= from * 1000);
    } else {
        QCOMPARE(CountContainerPictures(path), expected);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // 12 bytes reach both signatures: an AVI file starts with RIFF, a 4-byte size and AVI, and
        // an MP4 file has ftyp after the 4-byte size of its first box.
        const QByteArray head = f.read(12);
        if (format == 1)
            QVERIFY(head.startsWith("RIFF") && head.mid(8, 3) == "AVI");
        else
            QCOMPARE(head.mid(4, 4), QByteArray("ftyp"));
    }
    QVERIFY(Norv_StopDownLoad(h, 0, 0));
    QVERIFY2(QFileInfo::exists(path), "stopping a finished download keeps its file");
}

void TestNorvsdkPlayback::instantReplayOfTheLastMinute()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    SJob job;
    const int h = Norv_PlaybackByTime(m_h, 0, int(now - 60), int(now), &SJob::OnProgress, &SJob::OnData, &job, 0, 0);
    QVERIFY(h > 0);
    // Step 4 is 16 times normal speed, so the minute of record should pass well within the 15 s
    // limit.
    QVERIFY(Norv_PlaybackControl(h, 1, 4, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(job.Ends(), 1, 15000);
    const QVector<SFrameHeader> all = job.Headers();
    QVERIFY(all.first().timestampMs <= (now - 54) * 1000);
    // 2 s is enough even in a gap. Take a record of seconds 0 to 3, with its last picture at 3.9
    // s: the last second of the gap is 5, and 5 - 2 = 3.
    QVERIFY2(job.LastPictureMs() >= (now - 2) * 1000, "the replay reaches the moment it was asked at");
    QCOMPARE(all.last().kind, EFrameKind::EndMark);
    QVERIFY(Norv_StopPlayback(h, 0, 0));
}

void TestNorvsdkPlayback::badRequestsFail()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QVector<VG_Record_File_Info> files = Records(now - 40, now - 20);
    QVERIFY(!files.isEmpty());
    // One job serves all the refused requests below: a single callback from any of them shows at
    // the end.
    SJob job;
    VG_Record_File_Info unknown = files.first();
    unknown.start += 1; // no record starts there
    QCOMPARE(Norv_PlaybackByRecordFile(m_h, 1, &unknown, &SJob::OnProgress, &SJob::OnData, &job), 0);
    VG_Record_File_Info other = files.first();
    other.channel = 0; // names a record of another channel than the one asked for
    QCOMPARE(Norv_PlaybackByRecordFile(m_h, 1, &other, &SJob::OnProgress, &SJob::OnData, &job), 0);
    QCOMPARE(Norv_PlaybackByRecordFile(m_h, 1, nullptr, &SJob::OnProgress, &SJob::OnData, &job), 0);
    QCOMPARE(Norv_PlaybackByTime(m_h, 7, int(now - 30), int(now), &SJob::OnProgress, &SJob::OnData, &job, 0, 0), 0);
    QCOMPARE(Norv_PlaybackByTime(m_h, 1, int(now), int(now - 30), &SJob::OnProgress, &SJob::OnData, &job, 0, 0), 0);
    QCOMPARE(Norv_PlaybackByTime(999999, 1, int(now - 30), int(now), &SJob::OnProgress, &SJob::OnData, &job, 0, 0), 0);
    const QString path = m_dir.filePath(QStringLiteral("refused.mp4"));
    const QByteArray p = path.toLocal8Bit();
    QCOMPARE(Norv_DownLoadByRecordFile(m_h, 1, &unknown, p.constData(), &SJob::OnProgress, &job), 0);
    QVERIFY2(!QFileInfo::exists(path), "a refused download leaves no file");
    QCOMPARE(NORV_DownLoadByTime(m_h, 1, int(now - 30), int(now), 0, p.constData(), 0, &SJob::OnProgress, &job, 7), 0);
    QCOMPARE(NORV_DownLoadByTime(m_h, 5, int(now - 30), int(now), 0, p.constData(), 0, &SJob::OnProgress, &job, 2), 0);
    QVERIFY(!QFileInfo::exists(path));
    const QByteArray noDir = m_dir.filePath(QStringLiteral("no/such/folder/x.avi")).toLocal8Bit();
    QCOMPARE(NORV_DownLoadByTime(m_h, 1, int(now - 30), int(now), 0, noDir.constData(), 0, &SJob::OnProgress, &job, 1),
             0);
    QCOMPARE(Norv_PlaybackControl(123456, 1, 1, 0, 0), 0);
    QCOMPARE(Norv_SeekPlayBack(123456, int(now), -1, 0, 0), 0);
    QCOMPARE(Norv_StopDownLoad(123456, 0, 0), 0);
    // Frames() takes job.mutex itself and std::mutex is not recursive, so it is called before the
    // lock below.
    QCOMPARE(job.Frames(), 0);
    std::lock_guard<std::mutex> l(job.mutex);
    QVERIFY(job.progress.isEmpty());
}

// Three minutes of records: about 20 s at the download speed, time enough to interfere.
int TestNorvsdkPlayback::LongDownload(const QString& path, int format, SJob& job)
{
    // The range is 180 s long and ends 20 s ago, so all its records are finished. job is taken by
    // reference because its address goes to the library and is used after this returns.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return NORV_DownLoadByTime(m_h, 1, int(now - 200), int(now - 20), 0, path.toLocal8Bit().constData(), 0,
                               &SJob::OnProgress, &job, format);
}

void TestNorvsdkPlayback::stalledAndStoppedDownload()
{
    const QString path = m_dir.filePath(QStringLiteral("stopped.avi"));
    SJob job;
    const int h = LongDownload(path, 1, job);
    QVERIFY(h > 0);
    QTRY_VERIFY_WITH_TIMEOUT(job.Progressed(), 10000);
    // A stalled channel sends nothing until the stall ends; the download then goes on.
    QVERIFY(m_sim.Control(QStringLiteral("stream-stall DVR-PLAY 1 on")).startsWith(QLatin1String("OK")));
    // Read after the stall has begun, so neither number should move any more. DeviceField answers
    // -1 unless this is the only open download on channel 1.
    const qint64 before = DeviceField(QStringLiteral("download"), QStringLiteral("progress"));
    const qint64 sent = DeviceField(QStringLiteral("download"), QStringLiteral("frames"));
    QVERIFY(before > 0 && sent > 0);
    QTRY_COMPARE_WITH_TIMEOUT(qint64(job.LastCurrent()), before, 5000); // what was on its way
    // The stall is the device's silence over its own wall clock: only time passing shows it.
    QTest::qWait(1200);
    QCOMPARE(DeviceField(QStringLiteral("download"), QStringLiteral("frames")), sent);
    QCOMPARE(qint64(job.LastCurrent()), before);
    QVERIFY(m_sim.Control(QStringLiteral("stream-stall DVR-PLAY 1 off")).startsWith(QLatin1String("OK")));
    QTRY_VERIFY_WITH_TIMEOUT(job.LastCurrent() > before, 5000);
    // Stopped before its end: what was written stays, finished so that it plays.
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(Norv_StopDownLoad(h, 0, 0));
    QVERIFY2(QFileInfo::exists(path), "a stopped download keeps what it wrote");
    QVERIFY2(CountContainerPictures(path) > 0, qPrintable(path));
    QCOMPARE(job.Ends(), 0);
    QVERIFY2(!m_messages.Has(h, NORV_STREAM_LOST), "a stop is no loss");
}

void TestNorvsdkPlayback::droppedConnectionDuringDownload()
{
    const QString path = m_dir.filePath(QStringLiteral("dropped.mp4"));
    SJob job;
    const int h = LongDownload(path, 2, job);
    QVERIFY(h > 0);
    QVERIFY(QFileInfo::exists(path));
    QTRY_VERIFY_WITH_TIMEOUT(job.Progressed(), 10000);
    // The device breaks the connection instead of finishing the stream, so the download is
    // reported as lost and not as ended.
    QVERIFY(m_sim.Control(QStringLiteral("drop DVR-PLAY")).startsWith(QLatin1String("OK")));
    QTRY_VERIFY_WITH_TIMEOUT(m_messages.Has(h, NORV_STREAM_LOST), 10000);
    QCOMPARE(job.Ends(), 0);
    // What arrived before the break is kept as a finished file that plays up to the break, also
    // once the job is stopped.
    QVERIFY(Norv_StopDownLoad(h, 0, 0));
    // The lost job keeps its handle until the first stop; the second finds it gone.
    QVERIFY(!Norv_StopDownLoad(h, 0, 0));
    QVERIFY2(QFileInfo::exists(path), "a broken-off download keeps what it wrote");
    QVERIFY2(CountContainerPictures(path) > 0, qPrintable(path));
    // The drop hit the device's shared login as well. A new one is made here for the tests that
    // follow.
    m_lib.Norv_Logout(m_h);
    Login();
    QVERIFY(m_h > 0);
}

void TestNorvsdkPlayback::downloadIntoAFullDisk_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("raw") << 0;
    QTest::newRow("AVI") << 1;
    QTest::newRow("MP4") << 2;
}

// The disk fills during a download: the download breaks off at once as a lost one (no end mark),
// and what reached the disk stays and plays up to the failed write, also once it is stopped.
void TestNorvsdkPlayback::downloadIntoAFullDisk()
{
    QFETCH(int, format);
    const QString folder = m_dir.filePath(QStringLiteral("small%1").arg(format));
    // Declared before the reader below, so the disk is still there when the reader goes out of
    // scope.
    const CSmallDisk disk(folder.toStdString(), 1024);
    if (!disk.Mounted())
        QSKIP(disk.Reason().c_str());
    QVERIFY(disk.Fill(900)); // a few seconds of the download fill it
    // The extension is just the format number: the format argument chooses the container, not the
    // name.
    const QString path = QDir(folder).filePath(QStringLiteral("full.%1").arg(format));
    SJob job;
    const int h = LongDownload(path, format, job);
    QVERIFY(h > 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_messages.Has(h, NORV_STREAM_LOST), 20000);
    QCOMPARE(job.Ends(), 0);
    QVERIFY2(QFileInfo::exists(path), "a download its disk cut short keeps what it wrote");
    QVERIFY(Norv_StopDownLoad(h, 0, 0));
    QVERIFY(QFileInfo::exists(path));
    if (format == 0) {
        // Its last picture may be cut: the whole ones before it play.
        CRecordReader reader;
        std::string error;
        QVERIFY2(reader.Open(path.toStdString(), &error), error.c_str());
        QVERIFY2(reader.Count() > 10, qPrintable(QString::number(reader.Count())));
    } else {
        QVERIFY2(CountContainerPictures(path) > 10, qPrintable(path));
    }
    QCOMPARE(job.Ends(), 0);
}

void TestNorvsdkPlayback::highBitrateDownloadEndsWhole_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("raw") << 0;
    QTest::newRow("AVI") << 1;
    QTest::newRow("MP4") << 2;
}

// Pictures of 200 kB at 10 a second (a 16 Mbit/s camera) fill the stream's small socket buffers
// many times over: the device ends the download only once its last picture, the end mark and
// the final progress are out, so the file is whole and the download ends, never lost.
void TestNorvsdkPlayback::highBitrateDownloadEndsWhole()
{
    QFETCH(int, format);
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    // Device 2 is DVR-BIG, whose roster entry asks for pictures of 200000 bytes; m_h belongs to
    // device 1, so this test needs its own login and passes it to Pictures() too.
    const int big = m_lib.Norv_LoginDevice(m_sim.Address(2).toLatin1().constData(), m_sim.Port(2), "admin",
                                           "Play-pass1", &info, &err, 0);
    QVERIFY2(big > 0, qPrintable(QString::number(err)));
    // A failing check returns from the method at once, and the guard still logs out then. On the
    // normal path it runs after the download has been stopped.
    const auto logout = qScopeGuard([&] { m_lib.Norv_Logout(big); });
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 from = now - 30, to = now - 20;
    const int expected = Pictures(from, to, big);
    QVERIFY(expected > 0);
    const QString path = m_dir.filePath(QStringLiteral("big.") + QStringList{"h264", "avi", "mp4"}.at(format));
    SJob job;
    const int h = NORV_DownLoadByTime(big, 1, int(from), int(to), 0, path.toLocal8Bit().constData(), 0,
                                      &SJob::OnProgress, &job, format);
    QVERIFY(h > 0);
    // Waits for either outcome, so a loss fails on the next line at once and not after 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(job.Ends() == 1 || m_messages.Has(h, NORV_STREAM_LOST), 60000);
    QVERIFY2(!m_messages.Has(h, NORV_STREAM_LOST), "the device cut its own download short");
    QCOMPARE(job.Ends(), 1);
    if (format == 0) {
        std::vector<SMediaFrame> frames;
        std::string error;
        QVERIFY2(CRecordReader::ReadAllFrames(path.toStdString(), frames, &error), error.c_str());
        int pictures = 0;
        for (const SMediaFrame& f : frames) {
            if (!f.header.IsVideo())
                continue;
            ++pictures;
            // Counting alone would miss a picture that was cut short, so each one must hold at
            // least the roster's pictureBytes.
            QVERIFY2(f.payload.size() >= 200000, qPrintable(QString::number(f.payload.size())));
        }
        QCOMPARE(pictures, expected);
    } else {
        QCOMPARE(CountContainerPictures(path), expected);
        // The count says nothing about the size of the pictures, so the file size is checked too:
        // 80 pictures need more than 16000000 bytes.
        QVERIFY2(QFileInfo(path).size() > qint64(expected) * 200000,
                 qPrintable(QString::number(QFileInfo(path).size())));
    }
    QVERIFY(Norv_StopDownLoad(h, 0, 0));
}

QTEST_GUILESS_MAIN(TestNorvsdkPlayback)
#include "test_norvsdk_playback.moc"

// The download list: file names (hostile device names and addresses stay inside the folder),
// the queue with a stand-in request handle (one at a time, offline and playing channels wait,
// pause and resume, failures), the list's rows, and the results dialog's hand-over.
#include "downloadsettle.h"
#include "handlefixture.h"
#include "playbackfixture.h"
#include "recordingfixture.h"
#include "recordreader.h"
#include "recordwriter.h"
#include "testdisks.h"
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/innermsg.h"
#include "core/playwndinfo.h"
#include "data/logintrytimes.h"
#include "data/storageindex.h"
#include "data/runtimetypes.h"
#include "handles/localrecordfiles.h"
#include "logic/playsessionmap.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/downloadfolderwatch.h"
#include "pages/playback/downloadnames.h"
#include "pages/playback/downloadqueue.h"
#include "pages/playback/playbackwidget.h"
#include "pages/playback/recordquery.h"
#include "pages/playback/seachresultsdialog.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"
#include "widgets/skinicons.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QLayout>
#include <QTableWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The time a locked account's next try is named for (a fixed second).
constexpr qint64 kNamedTry = 1893456000;

qint64 Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

VG_Record_File_Info Entry(int device, int channel, qint64 start, int seconds, bool picture = false)
{
    VG_Record_File_Info e;
    e.deviceId = device;
    e.channel = quint8(channel);
    e.picture = picture ? 1 : 0;
    e.startTime = qint32(start);
    e.endTime = qint32(start + seconds);
    e.fileSize = seconds * 32768;
    return e;
}

DOWNLOAD_TASK FileTask(int device, int channel, qint64 start)
{
    return playbackfixture::FileTask(device, channel, QDateTime::fromSecsSinceEpoch(start));
}

// A download of a time range of a device channel.
DOWNLOAD_TASK RangeTask(int device, int channel, qint64 start, qint64 end)
{
    DOWNLOAD_TASK t;
    t.kind = DOWNLOAD_TASK::kByTime;
    t.deviceId = device;
    t.channel = channel;
    t.startTime = qint32(start);
    t.endTime = qint32(end);
    return t;
}

// A download of device 1's channel 0 from t0 for 110 s: a record's file (kind 2) or a time range.
DOWNLOAD_TASK Task110(int kind, qint64 t0)
{
    if (kind != DOWNLOAD_TASK::kByFile)
        return RangeTask(1, 0, t0, t0 + 110);
    DOWNLOAD_TASK task = FileTask(1, 0, t0);
    task.entries = {Entry(1, 0, t0, 110)};
    return task;
}

// A 110 s record of the fixture's device 10, channel 0, from 9:00 of a day (local time).
DOWNLOAD_TASK CamRecord(const QDate& day)
{
    const qint64 t0 = QDateTime(day, QTime(9, 0)).toSecsSinceEpoch();
    DOWNLOAD_TASK task = FileTask(10, 0, t0);
    task.entries = {Entry(10, 0, t0, 110)};
    return task;
}

// Writes a file whole; false when it cannot.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Pictures [from, to) of a recording from t0 (s) on, as one uninterrupted download of it holds
// them, written in a format (0 raw, 1 AVI, 2 MP4).
bool WritePictures(const QString& path, int format, int from, int to, qint64 t0, const QString& cache)
{
    std::vector<SMediaFrame> loop;
    std::string why;
    CRecordWriter writer;
    bool ok = recordingfixture::Loop(cache.toStdString(), loop, &why)
        && writer.Open(QFile::encodeName(path).toStdString(), format, &why);
    for (int i = from; ok && i < to; ++i)
        ok = writer.Write(recordingfixture::Picture(loop, i, t0 * 1000), &why);
    ok = ok && writer.Close(&why);
    if (!ok)
        qWarning("%s", why.c_str());
    return ok;
}

// The request handle's side of the queue: every start and stop it is asked for.
struct FakeHandle
{
    QStringList calls;
    QList<int> askedFrom; // the start of each download by time
    int nextSession = 40;
    bool refuse = false;
    QMap<int, CDownloadQueue::DeviceFacts> devices;
    QSet<QPair<int, int>> playing;
    QSet<QPair<int, int>> noRight;
    QString folder;
    qint64 nowMs = 1000000;
    // The module's side, for the sequences: the sessions it holds (session -> channel), the
    // answers to pauses and resumes and the refused opens it owes; a wedged module answers
    // nothing.
    QMap<int, int> live;
    QList<QPair<int, int>> answers;
    QList<int> refusedOpens;
    bool wedged = false;
    // Sessions the module holds that the device never feeds (no progress, ever).
    QSet<int> mute;
    bool allMute = false;

    CDownloadQueue::Services Services()
    {
        CDownloadQueue::Services s;
        s.device = [this](int id, CDownloadQueue::DeviceFacts* out) {
            if (!devices.contains(id))
                return false;
            *out = devices.value(id);
            return true;
        };
        s.backupRight = [this](int d, int c) { return !noRight.contains({d, c}); };
        s.playing = [this](int d, int c) { return playing.contains({d, c}); };
        s.downloadFile = [this](Series_Play_Info_t* info, const QString& path) {
            if (refuse)
                return false;
            info->sessionId = ++nextSession;
            calls << QStringLiteral("file %1 %2").arg(info->sessionId).arg(QFileInfo(path).fileName());
            // One job per device channel at the device.
            if (live.values().contains(info->channel))
                refusedOpens << info->sessionId;
            else
                live.insert(info->sessionId, info->channel);
            if (allMute)
                mute.insert(info->sessionId);
            return true;
        };
        s.downloadByTime = [this](Time_Play_Info_t* r, const QString& path) {
            r->requestId = ++nextSession;
            askedFrom << r->rangeStart;
            calls << QStringLiteral("time %1 %2").arg(r->requestId).arg(QFileInfo(path).fileName());
            return true;
        };
        s.stopFile = [this](int session) {
            calls << QStringLiteral("stop %1").arg(session);
            live.remove(session);
        };
        s.stopByTime = [this](int session) { calls << QStringLiteral("stoptime %1").arg(session); };
        s.pause = [this](int session, int kind, bool pause) {
            calls << QStringLiteral("%1 %2 kind %3").arg(pause ? "pause" : "resume").arg(session).arg(kind);
            if (!wedged)
                answers << qMakePair(session, live.contains(session) ? 0 : int(InnerMsgCode::kPlaybackSessionGone));
        };
        s.nowMs = [this] { return nowMs; };
        s.folder = [this] { return folder; };
        s.recordSetting = [] { return 1; };
        s.zone = QTimeZone::utc();
        return s;
    }
};

using playbackfixture::HeldLooks;

// A queue on a stand-in handle whose device 1 ("Gate", SDK 3) is logged in.
struct GateQueue
{
    FakeHandle h;
    CDownloadQueue q;
    explicit GateQueue(const QString& folder)
    {
        h.folder = folder;
        h.devices.insert(1, {QStringLiteral("Gate"), QStringLiteral("10.0.0.1"), 3, true});
        q.SetServices(h.Services());
    }
};

} // namespace

class TestPlaybackDownload : public QObject
{
    Q_OBJECT

    handlefixture::Store store;
    CAppContext* ctx = nullptr;
    QTemporaryDir folder;
    QStringList messages;
    QList<QUrl> opened;
    QList<int> started;
    bool answer = true;

    // Restore's tasks once its look at the download folder answered (the problem with them).
    static QList<int> Restored(CDownloadQueue& q, const QString& record, QString* problem = nullptr)
    {
        QSignalSpy restored(&q, &CDownloadQueue::sig_restored);
        q.Restore(record);
        if (!restored.wait(20000) || restored.isEmpty())
            return {QList<int>{-1}};
        if (problem)
            *problem = restored.first().at(2).toString();
        return restored.first().first().value<QList<int>>();
    }

    // A download by time from t0 with its record in record, started: its id.
    static int StartedByTime(GateQueue& g, const QString& record, qint64 t0)
    {
        Restored(g.q, record);
        if (!QDir().mkpath(g.h.folder))
            return 0;
        const int id = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0));
        return TickSettled(g.q) ? id : 0;
    }

    CPlaybackEnv Env()
    {
        CPlaybackEnv env;
        env.store = store.store.get();
        env.sessions = &sessions;
        env.context = ctx;
        env.followWindow = false;
        env.queryRecords = [](int, bool) {};
        env.downloadFile = [this](Series_Play_Info_t* info, const QString& path) {
            info->sessionId = 70 + started.size();
            started.append(info->sessionId);
            paths.append(path);
            return true;
        };
        env.stopFile = [this](int session) { messages.append(QStringLiteral("stop %1").arg(session)); };
        env.pauseDownload = [this](int session, int kind, bool pause) {
            messages.append(QStringLiteral("%1 %2 kind %3").arg(pause ? "pause" : "resume").arg(session).arg(kind));
        };
        env.inform = [this](const QString& text) { messages.append(text); };
        env.hint = [this](const QString& text, int kind) {
            messages.append(QStringLiteral("hint%1 ").arg(kind) + text);
        };
        env.ask = [this](const QString& text) {
            messages.append(QStringLiteral("ask ") + text);
            return answer;
        };
        env.openUrl = [this](const QUrl& url) { opened.append(url); };
        return env;
    }
    CPlaySessionMap sessions;
    QStringList paths;

    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }

    // The files of the download folder, by name.
    QStringList Files() const { return QDir(ctx->strRemoteRecordPath).entryList(QDir::Files, QDir::Name); }
    static QByteArray Contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A shown download list that hears of device deletes through notices.
    std::unique_ptr<CDownloadDialog> FollowingList(COrganizationSignals* notices)
    {
        CPlaybackEnv env = Env();
        env.followWindow = true;
        env.windowSignals = notices;
        auto list = std::make_unique<CDownloadDialog>(nullptr, env);
        list->show();
        return list;
    }
    // The task's part file anew: a recording of seconds from t0 on in a format (0 raw, 1 AVI,
    // 2 MP4), or (-1) bytes of no known format, as many more as seconds.
    bool WritePart(const DOWNLOAD_TASK& task, int format, int seconds, qint64 t0) const
    {
        const QString part = CDownloadNames::PartPath(task.fullPath);
        QFile::remove(part);
        if (format < 0)
            return WriteFile(part, QByteArray(4096 + seconds, '\x17'));
        std::string why;
        const bool ok = recordingfixture::WriteRecording(QFile::encodeName(part).toStdString(), format, seconds,
                                                         t0 * 1000, folder.path().toStdString(), &why);
        if (!ok)
            qWarning("%s", why.c_str());
        return ok;
    }
    // The global place of a widget.
    static QRect Global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        ctx = CAppContext::GetInstance();
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        QVERIFY(store.Load());
        QVERIFY(folder.isValid());
    }

    void init()
    {
        handlefixture::ResetContext(ctx);
        widgetfixture::SelectSkin(1);
        ctx->strRemoteRecordPath = folder.filePath(QStringLiteral("remote"));
        ctx->nRecord = 1;
        messages.clear();
        opened.clear();
        started.clear();
        paths.clear();
        answer = true;
        for (int device : {10, 12, 14})
            store.SetLogin(device, 100 + device, 2);
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("avi") << 3 << "Gate" << 0 << false << 1 << "00_03_Gate_1_20150307_090503.avi";
        QTest::newRow("sdk 4 raw") << 4 << "Gate" << 0 << false << 1 << "00_04_Gate_1_20150307_090503.h264";
        QTest::newRow("mp4") << 3 << "Gate" << 1 << false << 2 << "00_03_Gate_2_20150307_090503.mp4";
        QTest::newRow("raw") << 12 << "Gate" << 15 << false << 0 << "00_12_Gate_16_20150307_090503.h264";
        QTest::newRow("picture") << 3 << "Gate" << 0 << true << 2 << "00_03_Gate_1_20150307_090503.jpg";
        QTest::newRow("parent dirs") << 1 << "../../etc/passwd" << 0 << false << 1
                                     << "00_01_____etc_passwd_1_20150307_090503.avi";
        QTest::newRow("separators") << 1 << "a/b\\c" << 0 << false << 1 << "00_01_a_b_c_1_20150307_090503.avi";
        QTest::newRow("placeholders") << 1 << "%1%2" << 0 << false << 1 << "00_01__1_2_1_20150307_090503.avi";
        QTest::newRow("non-ascii") << 1 << QString::fromUtf8("T\xc3\xbcr 3") << 0 << false << 1
                                   << "00_01_T_r 3_1_20150307_090503.avi";
        QTest::newRow("only dots") << 1 << ".." << 0 << false << 1 << "00_01___1_20150307_090503.avi";
        QTest::newRow("control") << 1 << "gate\ncam" << 0 << false << 1 << "00_01_gate_cam_1_20150307_090503.avi";
        QTest::newRow("long") << 1 << QString(80, QLatin1Char('x')) << 0 << false << 1
                              << "00_01_" + QString(64, QLatin1Char('x')) + "_1_20150307_090503.avi";
    }
    void fileNames()
    {
        QFETCH(int, sdk);
        QFETCH(QString, device);
        QFETCH(int, channel);
        QFETCH(bool, picture);
        QFETCH(int, setting);
        QFETCH(QString, expected);
        const QString ext = CDownloadNames::Extension(picture, sdk, setting);
        const QString name = CDownloadNames::FileName(sdk, device, channel, Utc(2015, 3, 7, 9, 5, 3), ext,
                                                      QTimeZone::utc());
        QCOMPARE(name, expected);
        const QString dir = folder.filePath(QStringLiteral("remote"));
        const QString path = CDownloadNames::JoinPath(dir, name);
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir).absoluteFilePath());
        QCOMPARE(QFileInfo(path).fileName(), name);
    }

    void timeRangeNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("address") << "10.0.0.5"
                                 << "00_10.0.0.5_02_20150307_090503-093500.avi";
        QTest::newRow("hostile") << "a/../b"
                                 << "00_a___b_02_20150307_090503-093500.avi";
    }
    void timeRangeNames()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(CDownloadNames::TimeRangeName(address, 1, Utc(2015, 3, 7, 9, 5, 3), Utc(2015, 3, 7, 9, 35, 0), ".avi",
                                               QTimeZone::utc()),
                 expected);
    }

    // One download at a time in list order; offline devices and channels being played wait;
    // pause, resume, failure and the end move the queue on.
    void queueStateMachine()
    {
        FakeHandle h;
        h.folder = folder.filePath(QStringLiteral("queue"));
        h.devices.insert(1, {QStringLiteral("Gate"), QStringLiteral("10.0.0.1"), 3, true});
        h.devices.insert(2, {QString(), QStringLiteral("10.0.0.2"), 4, false});
        CDownloadQueue q;
        q.SetServices(h.Services());
        QSignalSpy waits(&q, &CDownloadQueue::sig_waiting);
        QSignalSpy failed(&q, &CDownloadQueue::sig_failed);
        QSignalSpy finished(&q, &CDownloadQueue::sig_finished);
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);

        // The list refuses what can never start: a device not in the store, no backup right.
        CDownloadQueue::Refusal why = CDownloadQueue::kAccepted;
        QCOMPARE(q.AddTask(FileTask(9, 0, t0), &why), 0);
        QCOMPARE(why, CDownloadQueue::kNoDevice);
        h.noRight.insert({1, 3});
        QCOMPARE(q.AddTask(FileTask(1, 3, t0), &why), 0);
        QCOMPARE(why, CDownloadQueue::kNoRight);
        DOWNLOAD_TASK empty = FileTask(1, 0, t0);
        empty.entries.clear();
        QCOMPARE(q.AddTask(empty, &why), 0);
        QCOMPARE(why, CDownloadQueue::kNoEntries);

        const int offline = q.AddTask(FileTask(2, 0, t0));
        const int a = q.AddTask(FileTask(1, 0, t0));
        const int b = q.AddTask(FileTask(1, 1, t0 + 600));
        QCOMPARE(offline, 1);
        QCOMPARE(a, 2);
        QCOMPARE(b, 3);
        QCOMPARE(q.FindTask(a)->size, 600 * 32768);

        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls, QStringList{"file 41 00_03_Gate_1_20150307_090503.part.avi"});
        // The offline task waits for its device, the one after the running one for its turn;
        // each says so once, not at every tick.
        QCOMPARE(waits.size(), 2);
        QCOMPARE(waits.at(0).at(0).toInt(), offline);
        QCOMPARE(waits.at(0).at(1).toInt(), int(CDownloadQueue::kWaitOffline));
        QCOMPARE(waits.at(1).at(0).toInt(), b);
        QCOMPARE(waits.at(1).at(1).toInt(), int(CDownloadQueue::kWaitTurn));
        QCOMPARE(q.RunningTask(), a);
        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls.size(), 1);
        QCOMPARE(waits.size(), 2);

        // Progress of another session, or the end of it, is ignored.
        q.ReportProgress(99, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(q.RunningTask(), a);
        q.ReportProgress(41, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFinished));
        QCOMPARE(q.Exported(), QList<int>{a});
        QCOMPARE(h.calls.last(), QStringLiteral("stop 41"));

        // The channel plays in a playback window: the task waits.
        h.playing.insert({1, 1});
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), 0);
        QCOMPARE(waits.last().at(1).toInt(), int(CDownloadQueue::kWaitPlaying));
        h.playing.clear();
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), b);
        QCOMPARE(h.calls.last(), QStringLiteral("file 42 00_03_Gate_2_20150307_091503.part.avi"));

        // Pause holds the download at the device; resume goes on from there, in the same session
        // and file, nothing started anew.
        const QString path = q.FindTask(b)->fullPath;
        q.ReportProgress(42, 400, 0);
        q.SetTaskPaused(b, true);
        QCOMPARE(h.calls.last(), QStringLiteral("pause 42 kind 2"));
        QCOMPARE(q.RunningTask(), 0);
        QVERIFY(q.IsOpen(b));
        QCOMPARE(q.StatusText(b), Tr("PlayBack.Paused"));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), 0);
        q.SetTaskPaused(b, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), b);
        QCOMPARE(h.calls.last(), QStringLiteral("resume 42 kind 2"));
        QCOMPARE(q.FindTask(b)->fullPath, path);
        QCOMPARE(q.FindTask(b)->sessionId, 42);
        QVERIFY(!h.calls.contains(QStringLiteral("stop 42")));

        // A failure for the session closes it; the task waits for its next try and frees the queue.
        q.SetDownloadStatus(42, 1);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(q.RunningTask(), b);
        q.SetDownloadStatus(42, 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(q));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(q.FindTask(b)->state, int(DOWNLOAD_TASK::kQueued));
        QCOMPARE(q.FindTask(b)->wait, int(CDownloadQueue::kWaitRetry));
        QCOMPARE(q.RunningTask(), 0);
        QCOMPARE(h.calls.last(), QStringLiteral("stop 42"));

        // The offline device logs in: its task goes next. A time range and a queued task that
        // never started, paused, stays queued.
        DOWNLOAD_TASK range;
        range.kind = DOWNLOAD_TASK::kByTime;
        range.deviceId = 1;
        range.channel = 1;
        range.startTime = qint32(t0);
        range.endTime = qint32(Utc(2015, 3, 7, 9, 35, 0));
        const int c = q.AddTask(range);
        q.SetTaskPaused(c, true);
        QCOMPARE(q.FindTask(c)->state, int(DOWNLOAD_TASK::kQueued));
        h.devices[2].loggedIn = true;
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), offline);
        QCOMPARE(h.calls.last(), QStringLiteral("file 43 00_04_10.0.0.2_1_20150307_090503.part.h264"));
        q.RemoveTask(offline);
        QCOMPARE(h.calls.last(), QStringLiteral("stop 43"));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), c);
        QCOMPARE(h.calls.last(), QStringLiteral("time 44 00_10.0.0.1_02_20150307_090503-093500.part.avi"));
        q.ReportProgress(44, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(h.calls.last(), QStringLiteral("stoptime 44"));

        // A start the handle refuses fails that task, and the next one is tried.
        h.refuse = true;
        const int d = q.AddTask(FileTask(1, 0, t0));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.FindTask(d)->state, int(DOWNLOAD_TASK::kFailed));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(q.RunningTask(), 0);
        // Resuming the failed task retries it.
        h.refuse = false;
        q.SetTaskPaused(d, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), d);
    }

    // A download that breaks off (the device dropped, the stream stalled) is started again once
    // its device is back, made anew under the same name, waiting a little longer each time and
    // saying why it waits; after its last try it fails, says so, and keeps what it wrote.
    void brokenDownloadsTryAgain()
    {
        GateQueue g(folder.filePath(QStringLiteral("retry")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        QSignalSpy failed(&q, &CDownloadQueue::sig_failed);
        QSignalSpy started(&q, &CDownloadQueue::sig_started);
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);
        const int a = q.AddTask(FileTask(1, 0, t0));
        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls, QStringList{"file 41 00_03_Gate_1_20150307_090503.part.avi"});
        const QString path = q.FindTask(a)->fullPath;
        q.ReportProgress(41, 300, 0);

        // The device drops: the session is closed and the row says why it waits.
        q.SetDownloadStatus(41, 4, QStringLiteral("The device dropped"));
        QVERIFY(SettleDownloads(q));
        QCOMPARE(h.calls.last(), QStringLiteral("stop 41"));
        QCOMPARE(q.RunningTask(), 0);
        QCOMPARE(q.FindTask(a)->retries, 1);
        QCOMPARE(q.StatusText(a),
                 QStringLiteral("The device dropped. ") + Tr("PlayBack.Trying again in %1 s").arg(5) + QLatin1Char(' ')
                     + Tr("PlayBack.(try %1 of %2)").arg(1).arg(5));
        // A second report of the same loss changes nothing.
        q.SetDownloadStatus(41, 4, QStringLiteral("again"));
        QVERIFY(SettleDownloads(q));
        QCOMPARE(q.FindTask(a)->retries, 1);

        // Meanwhile the device is offline: once the pause is over, the row waits for it.
        h.devices[1].loggedIn = false;
        h.nowMs += 4999;
        QVERIFY(TickSettled(q));
        QCOMPARE(started.size(), 1);
        QVERIFY(q.StatusText(a).contains(Tr("PlayBack.Trying again in %1 s").arg(1)));
        h.nowMs += 1;
        QVERIFY(TickSettled(q));
        QCOMPARE(q.FindTask(a)->wait, int(CDownloadQueue::kWaitOffline));
        QCOMPARE(q.StatusText(a),
                 Tr("PlayBack.Waiting: the device is offline") + QLatin1Char(' ')
                     + Tr("PlayBack.(try %1 of %2)").arg(1).arg(5));
        h.devices[1].loggedIn = true;
        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls.last(), QStringLiteral("file 42 00_03_Gate_1_20150307_090503.part.avi"));
        QCOMPARE(q.FindTask(a)->fullPath, path);
        QCOMPARE(started.size(), 2);

        // Each further break waits longer; the last one fails the task.
        int session = 42;
        for (int n = 2; n <= CDownloadQueue::kMaxRetries; ++n) {
            q.SetDownloadStatus(session, 4, QStringLiteral("Stalled"));
            QVERIFY(SettleDownloads(q));
            QCOMPARE(q.FindTask(a)->retries, n);
            h.nowMs += CDownloadQueue::RetryDelayMs(n) - 1;
            QVERIFY(TickSettled(q));
            QCOMPARE(q.RunningTask(), 0);
            h.nowMs += 1;
            QVERIFY(TickSettled(q));
            QCOMPARE(q.RunningTask(), a);
            QCOMPARE(h.calls.last(), QStringLiteral("file %1 00_03_Gate_1_20150307_090503.part.avi").arg(++session));
        }
        QCOMPARE(CDownloadQueue::RetryDelayMs(CDownloadQueue::kMaxRetries), 25000);
        QCOMPARE(CDownloadQueue::RetryDelayMs(9), 30000);
        q.SetDownloadStatus(session, 4, QStringLiteral("Stalled"));
        QVERIFY(SettleDownloads(q));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFailed));
        h.nowMs += 60000;
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), 0);
        QCOMPARE(q.StatusText(a), QStringLiteral("Stalled. ") + Tr("PlayBack.Gave up after %1 tries.").arg(6));
        // What it wrote is there, under its part name: the row says it is kept.
        QVERIFY(QDir().mkpath(h.folder));
        QFile part(CDownloadNames::PartPath(path));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("partial");
        part.close();
        // A stopped row reads what its part file holds at a tick, off the window's thread.
        QVERIFY(TickSettled(q));
        QVERIFY(q.StatusText(a).endsWith(
            Tr("PlayBack.What was written is kept as %1.").arg(QFileInfo(part.fileName()).fileName())));
        QVERIFY(part.exists());
        QVERIFY(!QFile::exists(path));

        // The operator resumes it: a fresh set of tries.
        q.SetTaskPaused(a, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        QCOMPARE(q.FindTask(a)->retries, 0);
    }

    // A download that stalls at 94 %: never named whole; tried again, and after its last try it
    // ends under its part name, the row saying how far it came. One that stalls once and then
    // reaches its end is whole.
    void stalledDownloadIsNeverWhole_data()
    {
        QTest::addColumn<int>("stalls");
        QTest::newRow("stalls once, then whole") << 1;
        QTest::newRow("stalls on every try") << CDownloadQueue::kMaxRetries + 1;
    }
    void stalledDownloadIsNeverWhole()
    {
        QFETCH(int, stalls);
        GateQueue g(folder.filePath(QStringLiteral("stall%1").arg(stalls)));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = q.AddTask(RangeTask(1, 0, t0, t0 + 110));
        QVERIFY(a > 0);
        QVERIFY(QDir().mkpath(h.folder));
        int session = 40;
        for (int n = 1; n <= stalls; ++n) {
            h.nowMs += CDownloadQueue::RetryDelayMs(CDownloadQueue::kMaxRetries + 1);
            QVERIFY(TickSettled(q));
            QCOMPARE(q.RunningTask(), a);
            QCOMPARE(h.calls.last().section(QLatin1Char(' '), 0, 1), QStringLiteral("time %1").arg(++session));
            const QString part = CDownloadNames::PartPath(q.FindTask(a)->fullPath);
            QVERIFY(WriteFile(part, QByteArray(940, 'x')));
            q.ReportProgress(session, 940, 0);
            // The module's word for thirty seconds of silence.
            q.SetDownloadStatus(session, 4, QStringLiteral("The device sent nothing"));
            QVERIFY(SettleDownloads(q));
            QVERIFY(!QFile::exists(q.FindTask(a)->fullPath));
            QVERIFY(QFile::exists(part));
        }
        const DOWNLOAD_TASK* task = q.FindTask(a);
        const QString part = CDownloadNames::PartPath(task->fullPath);
        if (stalls > CDownloadQueue::kMaxRetries) {
            QCOMPARE(task->state, int(DOWNLOAD_TASK::kFailed));
            const QString text = q.StatusText(a);
            QVERIFY2(text.contains(
                         Tr("PlayBack.Stopped at %1 of %2 s.").arg(QStringLiteral("103.4"), QStringLiteral("110"))),
                     qPrintable(text));
            QVERIFY2(text.endsWith(Tr("PlayBack.What was written is kept as %1.").arg(QFileInfo(part).fileName())),
                     qPrintable(text));
            QVERIFY(q.Exported().isEmpty());
            QVERIFY(!QFile::exists(task->fullPath));
            return;
        }
        h.nowMs += CDownloadQueue::RetryDelayMs(1);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        q.ReportProgress(session + 1, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(task->state, int(DOWNLOAD_TASK::kFinished));
        QVERIFY(QFile::exists(task->fullPath));
        QVERIFY(!QFile::exists(part));
    }

    // The device's end mark makes a record's download whole only when its file's pictures reach
    // the record's end (110 s here), within a second and two pictures: a file of 104 s is a cut
    // one, tried again and at last kept under its part name, the row saying where its pictures
    // end. A file of unreadable length (no time stamps), and a time range, are taken on the end
    // mark alone.
    void endMarkOverShortFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("format"); // recording format; -1 bytes of no known format
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("whole");
        const int file = DOWNLOAD_TASK::kByFile, range = DOWNLOAD_TASK::kByTime;
        QTest::newRow("record, AVI of 104 s") << file << 1 << 104 << false;
        QTest::newRow("record, MP4 of 104 s") << file << 2 << 104 << false;
        QTest::newRow("record, raw of 104 s") << file << 0 << 104 << false;
        QTest::newRow("record, AVI of 108 s") << file << 1 << 108 << false;
        QTest::newRow("record, AVI of 109 s") << file << 1 << 109 << true;
        QTest::newRow("record, AVI of 110 s") << file << 1 << 110 << true;
        QTest::newRow("record, raw of 110 s") << file << 0 << 110 << true;
        QTest::newRow("record, MP4 of 111 s") << file << 2 << 111 << true;
        QTest::newRow("record, no time stamps") << file << -1 << 0 << true;
        // A time range may reach past the device's recordings: what it sent up to its end mark is
        // all it holds there.
        QTest::newRow("range, AVI of 104 s") << range << 1 << 104 << true;
    }
    void endMarkOverShortFile()
    {
        QFETCH(int, kind);
        QFETCH(int, format);
        QFETCH(int, seconds);
        QFETCH(bool, whole);
        GateQueue g(folder.filePath(QStringLiteral("short_%1").arg(QTest::currentDataTag()).replace(' ', '_')));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        QSignalSpy finished(&q, &CDownloadQueue::sig_finished);
        QSignalSpy failed(&q, &CDownloadQueue::sig_failed);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = q.AddTask(Task110(kind, t0));
        QVERIFY(a > 0);
        QVERIFY(QDir().mkpath(h.folder));
        const auto writePart = [&]() { return WritePart(*q.FindTask(a), format, seconds, t0); };
        const int tries = whole ? 1 : CDownloadQueue::kMaxRetries + 1;
        for (int n = 1; n <= tries; ++n) {
            h.nowMs += CDownloadQueue::RetryDelayMs(CDownloadQueue::kMaxRetries + 1);
            QVERIFY(TickSettled(q));
            QCOMPARE(q.RunningTask(), a);
            QVERIFY(writePart());
            q.ReportProgress(q.FindTask(a)->sessionId, 500, 0);
            q.ReportProgress(q.FindTask(a)->sessionId, 10000, 0);
            QVERIFY(SettleDownloads(q));
            if (whole)
                break;
            QCOMPARE(q.RunningTask(), 0);
            QVERIFY(finished.isEmpty());
            QVERIFY(!QFile::exists(q.FindTask(a)->fullPath));
            QCOMPARE(q.FindTask(a)->retries, qMin(n, CDownloadQueue::kMaxRetries));
        }
        const DOWNLOAD_TASK* t = q.FindTask(a);
        const QString part = CDownloadNames::PartPath(t->fullPath);
        if (whole) {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(t->state, int(DOWNLOAD_TASK::kFinished));
            QVERIFY(QFile::exists(t->fullPath));
            QVERIFY(!QFile::exists(part));
            return;
        }
        QCOMPARE(failed.size(), 1);
        QCOMPARE(t->state, int(DOWNLOAD_TASK::kFailed));
        QVERIFY(QFile::exists(part));
        QVERIFY(q.Exported().isEmpty());
        // Where the pictures end: the raw format's length ends at its last picture's time.
        const double reached = format == 0 ? seconds - 0.25 : seconds;
        const QString text = q.StatusText(a);
        QVERIFY2(text.startsWith(Tr("PlayBack.The device ended the download before the end asked")), qPrintable(text));
        QVERIFY2(text.contains(Tr("PlayBack.Gave up after %1 tries.").arg(CDownloadQueue::kMaxRetries + 1)),
                 qPrintable(text));
        QVERIFY2(
            text.contains(
                Tr("PlayBack.Stopped at %1 of %2 s.").arg(QString::number(reached, 'f', 1), QStringLiteral("110"))),
            qPrintable(text));
        QVERIFY2(text.endsWith(Tr("PlayBack.What was written is kept as %1.").arg(QFileInfo(part).fileName())),
                 qPrintable(text));
        // The operator's new try that brings the whole file names it whole.
        q.SetTaskPaused(a, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        seconds = 110;
        QVERIFY(writePart());
        q.ReportProgress(q.FindTask(a)->sessionId, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(finished.size(), 1);
        QVERIFY(QFile::exists(t->fullPath));
        QVERIFY(!QFile::exists(part));
    }

    // A download broken off after its last picture (the device's end mark lost on the way) has
    // all that was asked in its part file: it is whole and takes its name. One short of the end
    // is tried again.
    void partFileHoldingAllIsWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("whole");
        const int file = DOWNLOAD_TASK::kByFile, range = DOWNLOAD_TASK::kByTime;
        QTest::newRow("record, raw of 110 s") << file << 0 << 110 << true;
        QTest::newRow("record, AVI of 110 s") << file << 1 << 110 << true;
        QTest::newRow("record, MP4 of 110 s") << file << 2 << 110 << true;
        QTest::newRow("range, MP4 of 109 s") << range << 2 << 109 << true;
        QTest::newRow("record, MP4 of 104 s") << file << 2 << 104 << false;
        QTest::newRow("record, no time stamps") << file << -1 << 110 << false;
    }
    void partFileHoldingAllIsWhole()
    {
        QFETCH(int, kind);
        QFETCH(int, format);
        QFETCH(int, seconds);
        QFETCH(bool, whole);
        GateQueue g(folder.filePath(QStringLiteral("holds_%1").arg(QTest::currentDataTag()).replace(' ', '_')));
        CDownloadQueue& q = g.q;
        QSignalSpy finished(&q, &CDownloadQueue::sig_finished);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = q.AddTask(Task110(kind, t0));
        QVERIFY(QDir().mkpath(g.h.folder));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        QVERIFY(WritePart(*q.FindTask(a), format, seconds, t0));
        q.ReportProgress(q.FindTask(a)->sessionId, 990, 0);
        q.SetDownloadStatus(q.FindTask(a)->sessionId, 4, QStringLiteral("connection closed by the device"));
        QVERIFY(SettleDownloads(q));
        const DOWNLOAD_TASK* t = q.FindTask(a);
        QCOMPARE(q.RunningTask(), 0);
        if (!whole) {
            QVERIFY(finished.isEmpty());
            QCOMPARE(t->retries, 1);
            QVERIFY(QFile::exists(CDownloadNames::PartPath(t->fullPath)));
            return;
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(t->state, int(DOWNLOAD_TASK::kFinished));
        QCOMPARE(t->retries, 0);
        QVERIFY(QFile::exists(t->fullPath));
        QVERIFY(!QFile::exists(CDownloadNames::PartPath(t->fullPath)));
        QVERIFY(q.Exported().contains(a));
    }

    // A download broken off half-way goes on from its part file's last key picture: the next try
    // asks the device for the rest only (by time, into a file of its own), and the rest joins the
    // part file, each picture once; the whole file holds every picture of the record.
    void retryGoesOnFromThePartFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("format");
        const int file = DOWNLOAD_TASK::kByFile, range = DOWNLOAD_TASK::kByTime;
        QTest::newRow("record, raw") << file << 0;
        QTest::newRow("record, AVI") << file << 1;
        QTest::newRow("record, MP4") << file << 2;
        QTest::newRow("range, MP4") << range << 2;
    }
    void retryGoesOnFromThePartFile()
    {
        QFETCH(int, kind);
        QFETCH(int, format);
        GateQueue g(folder.filePath(QStringLiteral("resume_%1").arg(QTest::currentDataTag()).replace(' ', '_')));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        QSignalSpy finished(&q, &CDownloadQueue::sig_finished);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = q.AddTask(Task110(kind, t0));
        QVERIFY(QDir().mkpath(h.folder));
        QVERIFY(TickSettled(q));
        const DOWNLOAD_TASK* t = q.FindTask(a);
        const QString part = CDownloadNames::PartPath(t->fullPath);
        // 50 s reached the part file (its last key picture at 49 s), then the device dropped.
        QVERIFY(WritePart(*t, format, 50, t0));
        const QByteArray before = Contents(part);
        // The raw stream's bytes before its last key picture.
        qint64 kept = 0;
        if (format == 0) {
            CRecordReader reader;
            std::string error;
            QVERIFY2(reader.Open(QFile::encodeName(part).toStdString(), &error), error.c_str());
            for (size_t i = 0; i < reader.Count(); ++i)
                if (reader.Entry(i).header.kind == EFrameKind::Key)
                    kept = qint64(reader.Entry(i).offset);
            QVERIFY(kept > 0);
        }
        q.ReportProgress(t->sessionId, 450, 0);
        q.SetDownloadStatus(t->sessionId, 4, QStringLiteral("connection closed by the device"));
        QVERIFY(SettleDownloads(q));
        QCOMPARE(t->retries, 1);
        h.nowMs += CDownloadQueue::RetryDelayMs(1);
        h.askedFrom.clear();
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        // Only the rest is asked for, from the part file's last key picture on.
        QCOMPARE(h.askedFrom, QList<int>{int(t0 + 49)});
        const QString rest = CDownloadNames::RestPath(t->fullPath);
        QCOMPARE(h.calls.last(), QStringLiteral("time %1 %2").arg(t->sessionId).arg(QFileInfo(rest).fileName()));
        // Its progress shows as the whole's: half of the rest is three quarters of the whole.
        QSignalSpy progress(&q, &CDownloadQueue::sig_progress);
        q.ReportProgress(t->sessionId, 500, 0);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().at(1).toInt(), (49 * 1000 + 500 * 61) / 110);
        // The device sends the rest from a key picture before the one asked for (47 s): what the
        // part file holds is not taken twice.
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(QFile::encodeName(rest).toStdString(), format, 63, (t0 + 47) * 1000,
                                                  folder.path().toStdString(), &why),
                 why.c_str());
        q.ReportProgress(t->sessionId, 10000, 0);
        // The rest joins the part file off the queue's thread (a container is written anew); the
        // download is judged once that is done, and nothing else starts meanwhile.
        QVERIFY(finished.isEmpty());
        QCOMPARE(q.RunningTask(), a);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(h.calls.last(), QStringLiteral("stoptime %1").arg(t->sessionId));
        QVERIFY(!QFile::exists(rest));
        QVERIFY(!QFile::exists(part));
        std::vector<SMediaFrame> frames;
        QVERIFY2(CRecordReader::ReadAllFrames(QFile::encodeName(t->fullPath).toStdString(), frames, &why), why.c_str());
        QCOMPARE(int(frames.size()), 110 * recordingfixture::kFps);
        for (size_t i = 1; i < frames.size(); ++i)
            QCOMPARE(frames[i].header.timestampMs - frames[i - 1].header.timestampMs,
                     int64_t(1000 / recordingfixture::kFps));
        // The raw stream grew in place: what the part file held up to its last key picture stays.
        if (format == 0)
            QCOMPARE(Contents(t->fullPath).left(kept), before.left(kept));
    }

    // A stopped row says how far its part file's pictures reach, not where the device's progress
    // last stood (53.4 s here, while the file holds 55 s): after its last stall, and after a disk
    // that filled (the next try cannot start). A file still being closed when the row stopped is
    // read again once it changed. Bytes of no known format fall back to the progress figure.
    void stoppedRowSaysWhatItsFileHolds_data()
    {
        QTest::addColumn<int>("format"); // recording format; -1 bytes of no known format
        QTest::addColumn<bool>("diskFills");
        QTest::addColumn<double>("reached");
        QTest::addColumn<double>("later"); // after the file grew by a second
        // The raw format's length ends at its last picture's time.
        QTest::newRow("AVI, stalls") << 1 << false << 55.0 << 56.0;
        QTest::newRow("MP4, stalls") << 2 << false << 55.0 << 56.0;
        QTest::newRow("raw, stalls") << 0 << false << 54.75 << 55.75;
        QTest::newRow("MP4, disk fills") << 2 << true << 55.0 << 56.0;
        QTest::newRow("no time stamps, stalls") << -1 << false << 53.4 << 53.4;
    }
    void stoppedRowSaysWhatItsFileHolds()
    {
        QFETCH(int, format);
        QFETCH(bool, diskFills);
        QFETCH(double, reached);
        QFETCH(double, later);
        const auto stoppedAt = [](double seconds) {
            return Tr("PlayBack.Stopped at %1 of %2 s.")
                .arg(QLocale::c().toString(seconds, 'f', 1), QStringLiteral("109"));
        };
        GateQueue g(folder.filePath(QStringLiteral("holds_%1").arg(QTest::currentDataTag()).replace(' ', '_')));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        qint64 free = qint64(1) << 30;
        CDownloadQueue::Services services = h.Services();
        services.freeBytes = [&free](const QString&) { return free; };
        q.SetServices(services);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = q.AddTask(RangeTask(1, 0, t0, t0 + 109));
        QVERIFY(a > 0);
        QVERIFY(QDir().mkpath(h.folder));
        const auto writePart = [&](int seconds) { return WritePart(*q.FindTask(a), format, seconds, t0); };
        const int tries = diskFills ? 1 : CDownloadQueue::kMaxRetries + 1;
        for (int n = 1; n <= tries; ++n) {
            h.nowMs += CDownloadQueue::RetryDelayMs(CDownloadQueue::kMaxRetries + 1);
            QVERIFY(TickSettled(q));
            QCOMPARE(q.RunningTask(), a);
            QVERIFY(writePart(55));
            q.ReportProgress(q.FindTask(a)->sessionId, 490, 0); // 53.4 of 109 s
            if (diskFills)
                free = 620 * 1024;
            q.SetDownloadStatus(q.FindTask(a)->sessionId, 4, QStringLiteral("The device sent nothing"));
            QVERIFY(SettleDownloads(q));
        }
        if (diskFills) {
            // The next try finds the disk still full: it does not start, and the row stops there.
            h.nowMs += CDownloadQueue::RetryDelayMs(1);
            const int opens = h.calls.size();
            QVERIFY(TickSettled(q));
            QCOMPARE(h.calls.size(), opens);
        }
        const DOWNLOAD_TASK* t = q.FindTask(a);
        QCOMPARE(t->state, int(DOWNLOAD_TASK::kFailed));
        const QString part = CDownloadNames::PartPath(t->fullPath);
        QVERIFY(QFile::exists(part));
        const QString text = q.StatusText(a);
        if (diskFills)
            QVERIFY2(text.startsWith(Tr("PlayBack.The disk of the download folder %1 is full (%2 free)")
                                         .arg(QDir::toNativeSeparators(h.folder), CDownloadNames::SizeText(free))),
                     qPrintable(text));
        QVERIFY2(text.contains(stoppedAt(reached)), qPrintable(text));
        QVERIFY2(text.endsWith(Tr("PlayBack.What was written is kept as %1.").arg(QFileInfo(part).fileName())),
                 qPrintable(text));

        // The module finished closing the file after the row stopped: the row is told again. The
        // file is read off the window's thread: with the folder held the ticks return at once.
        QSignalSpy changed(&q, &CDownloadQueue::sig_changed);
        q.Tick();
        QTRY_VERIFY_WITH_TIMEOUT(q.Settled(), 20000);
        QVERIFY(changed.isEmpty()); // nothing changed: nothing is read again
        QVERIFY(writePart(56));
        HeldLooks held;
        services.beforeLook = held.Hook();
        q.SetServices(services);
        QElapsedTimer clock;
        clock.start();
        q.Tick();
        q.Tick();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(held.Held());
        QCoreApplication::processEvents();
        QVERIFY(changed.isEmpty());
        held.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(q.Settled(), 20000);
        QCOMPARE(changed.size(), 1);
        QVERIFY2(q.StatusText(a).contains(stoppedAt(later)), qPrintable(q.StatusText(a)));
    }

    // A deleted device's downloads, the running one and one waiting its turn, stop for good: the
    // running one's session is closed, both rows say why, nothing is tried again, what was
    // written keeps its part name. Whether the delete is announced (a mass delete, while the
    // store still holds the device) or the device is simply gone at the next tick.
    void deletedDeviceStopsItsDownloads_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced") << true;
        QTest::newRow("gone at the next tick") << false;
    }
    void deletedDeviceStopsItsDownloads()
    {
        QFETCH(bool, announced);
        GateQueue g(folder.filePath(QStringLiteral("deleted%1").arg(announced)));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        h.devices.insert(2, {QStringLiteral("Yard"), QStringLiteral("10.0.0.2"), 3, true});
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);
        const int a = q.AddTask(FileTask(1, 0, t0));
        const int b = q.AddTask(FileTask(1, 1, t0));
        const int other = q.AddTask(FileTask(2, 0, t0));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        QCOMPARE(q.FindTask(b)->wait, int(CDownloadQueue::kWaitTurn));
        const QString part = CDownloadNames::PartPath(q.FindTask(a)->fullPath);
        QVERIFY(QDir().mkpath(h.folder));
        QVERIFY(WriteFile(part, "half"));
        q.ReportProgress(41, 500, 0);
        QCOMPARE(q.RunningTasksOf(1), (QList<int>{a, b}));
        QSignalSpy failed(&q, &CDownloadQueue::sig_failed);

        if (announced)
            q.EndDeviceTasks(1);
        h.devices.remove(1);
        QVERIFY(TickSettled(q));
        QVERIFY(h.calls.contains(QStringLiteral("stop 41")));
        QCOMPARE(failed.size(), 2);
        for (int id : {a, b}) {
            QCOMPARE(q.FindTask(id)->state, int(DOWNLOAD_TASK::kFailed));
            QVERIFY2(q.StatusText(id).startsWith(Tr("PlayBack.Stopped: the device was deleted")),
                     qPrintable(q.StatusText(id)));
            QVERIFY(!q.StatusText(id).contains(Tr("PlayBack.Trying again in %1 s").arg(5)));
        }
        QVERIFY(
            q.StatusText(a).endsWith(Tr("PlayBack.What was written is kept as %1.").arg(QFileInfo(part).fileName())));
        QVERIFY(q.RunningTasksOf(1).isEmpty());
        // The other device's download goes on; nothing of the deleted one comes back.
        QCOMPARE(q.RunningTask(), other);
        q.ReportProgress(42, 10000, 0);
        QVERIFY(SettleDownloads(q));
        const int calls = h.calls.size();
        for (int i = 0; i < 5; ++i) {
            h.nowMs += 30000;
            QVERIFY(TickSettled(q));
        }
        QCOMPARE(h.calls.size(), calls);
        q.SetTaskPaused(a, false); // the operator's resume cannot bring it back
        QVERIFY(TickSettled(q));
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFailed));
        QCOMPARE(h.calls.size(), calls);
        QVERIFY(QFile::exists(part));
        QVERIFY(!QFile::exists(q.FindTask(a)->fullPath));
    }

    // The list hears of a mass delete while the store still holds the devices: the device's rows
    // say at once that they stopped and why; the running one's session is closed.
    void deleteNoticeStopsRows()
    {
        COrganizationSignals notices;
        const auto owned = FollowingList(&notices);
        CDownloadDialog& list = *owned;
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        QVERIFY(list.AddTask(FileTask(10, 1, t0)));
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        QCOMPARE(list.Queue().RunningTasksOf(10).size(), 2);
        emit notices.sig_DelDevices(QVector<int>{10});
        QVERIFY(messages.contains(QStringLiteral("stop %1").arg(started.last())));
        QCOMPARE(list.Queue().RunningTask(), 0);
        QVERIFY(list.Queue().RunningTasksOf(10).isEmpty());
        for (int row = 0; row < 2; ++row) {
            QTRY_VERIFY_WITH_TIMEOUT(list.RowStatus(row)->isVisible(), 5000);
            QVERIFY2(list.RowStatus(row)->text().startsWith(Tr("PlayBack.Stopped: the device was deleted")),
                     qPrintable(list.RowStatus(row)->text()));
            // Nothing to resume: its pause button offers nothing.
            QVERIFY(!list.RowPause(row)->isEnabled());
        }
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
    }

    // The question before a delete names every download of the device that the delete stops for
    // good: one paused at the device, one paused that the device let go (neither can be resumed
    // afterwards), the running one and one waiting its turn, none of another device's. A log out
    // names those it breaks off: the pause the device let go is left as it is. Once the delete
    // is announced each named row says it stopped, and only those.
    void deleteNamesEveryDownloadItStops()
    {
        COrganizationSignals notices;
        const auto owned = FollowingList(&notices);
        CDownloadDialog& list = *owned;
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        for (int channel = 0; channel < 4; ++channel)
            QVERIFY(list.AddTask(FileTask(10, channel, t0)));
        QVERIFY(list.AddTask(FileTask(12, 0, t0)));
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        list.SetTaskPaused(0, true); // held at the device
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        list.SetTaskPaused(1, true);
        QCOMPARE(started.size(), 2);
        list.Queue().SetDownloadStatus(started[1], 4, QStringLiteral("Lost.")); // the device lets it go
        QVERIFY(SettleDownloads(list.Queue()));
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 3); // the third runs, the fourth waits its turn
        const QList<int> ids = list.Queue().Exporting();
        QVERIFY(list.Queue().IsOpen(ids[0]));
        QVERIFY(!list.Queue().IsOpen(ids[1]));
        for (int i : {0, 1})
            QCOMPARE(list.Queue().FindTask(ids[i])->state, int(DOWNLOAD_TASK::kPaused));
        const QStringList rows = list.UnfinishedDownloads();
        QCOMPARE(rows.size(), 5);

        QCOMPARE(list.DeviceDownloads(10, true), rows.mid(0, 4));
        QCOMPARE(list.DeviceDownloads(10, false), (QStringList{rows[0], rows[2], rows[3]}));
        QCOMPARE(list.DeviceDownloads(12, true), QStringList{rows[4]});

        emit notices.sig_DelDevices(QVector<int>{10});
        const auto stopped = [&list](int row) {
            return list.RowStatus(row)->isVisible()
                && list.RowStatus(row)->text().startsWith(Tr("PlayBack.Stopped: the device was deleted"));
        };
        for (int row = 0; row < 4; ++row) {
            QTRY_VERIFY_WITH_TIMEOUT(stopped(row), 5000);
            // Nothing to resume.
            QVERIFY(!list.RowPause(row)->isEnabled());
        }
        QVERIFY(!stopped(4));
        QVERIFY(list.Queue().Runs(ids[4])); // waits its turn, or runs once the list's timer started it
        QVERIFY(list.DeviceDownloads(10, true).isEmpty());
    }

    // A download into a folder that cannot take it says why: the folder cannot be made (a file
    // stands in its path), or its disk is full; a full disk during a download names the disk.
    void folderProblemsSayWhy()
    {
        GateQueue g(folder.filePath(QStringLiteral("blocked/downloads")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        QFile blocker(folder.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);
        const int a = q.AddTask(FileTask(1, 0, t0));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFailed));
        QVERIFY(h.calls.isEmpty());
        const QString made =
            Tr("PlayBack.The download folder %1 cannot be made: %2").arg(QDir::toNativeSeparators(h.folder), QString());
        QVERIFY2(q.StatusText(a).startsWith(made), qPrintable(q.StatusText(a)));
        QVERIFY2(q.StatusText(a).size() > made.size() + 3, "the system's words are missing");

        // A full disk: refused at the start with the free space named.
        h.folder = folder.filePath(QStringLiteral("full"));
        qint64 free = 1000;
        CDownloadQueue::Services s = h.Services();
        s.freeBytes = [&free](const QString&) { return free; };
        q.SetServices(s);
        const int b = q.AddTask(FileTask(1, 1, t0));
        QVERIFY(TickSettled(q));
        const QString full = Tr("PlayBack.The disk of the download folder %1 is full (%2 free)")
                                 .arg(QDir::toNativeSeparators(h.folder), CDownloadNames::SizeText(1000));
        QVERIFY2(q.StatusText(b).startsWith(full), qPrintable(q.StatusText(b)));
        QVERIFY(h.calls.isEmpty());

        // Room again: it starts; the disk fills during the download: the break names the disk.
        free = qint64(1) << 30;
        q.SetTaskPaused(b, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), b);
        free = 0;
        q.SetDownloadStatus(h.nextSession, 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(q));
        QVERIFY2(q.StatusText(b).startsWith(Tr("PlayBack.The disk of the download folder %1 is full (%2 free)")
                                                .arg(QDir::toNativeSeparators(h.folder), CDownloadNames::SizeText(0))),
                 qPrintable(q.StatusText(b)));
    }

    void sessionEndedDownload_data()
    {
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("logged out") << true;
        QTest::newRow("dropped without a word") << false;
    }
    // A running download whose device's session ends (logged out on purpose, or dropped without a
    // word) is broken off at once, and a late end report for the lost session finishes nothing.
    // A device logged out on purpose says so, spends no try, and the download starts again once
    // the device is logged in.
    void sessionEndedDownload()
    {
        QFETCH(bool, loggedOut);
        GateQueue g(folder.filePath(QStringLiteral("ended")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        h.devices[1].login = 7;
        const int a = q.AddTask(FileTask(1, 0, Utc(2015, 3, 7, 9, 5, 3)));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        q.ReportProgress(41, 950, 0);
        QCOMPARE(q.RunningTasksOf(1), QList<int>{a});

        // The session ends; its streams end quietly with it.
        h.devices[1].loggedIn = false;
        h.devices[1].loggedOut = loggedOut;
        h.devices[1].login = 0;
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), 0);
        QCOMPARE(h.calls.last(), QStringLiteral("stop 41"));
        q.ReportProgress(41, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kQueued));
        QVERIFY(q.Exported().isEmpty());
        h.nowMs += CDownloadQueue::kSilenceMs;
        QVERIFY(TickSettled(q));
        const QString waits = Tr(loggedOut ? "PlayBack.Waiting: the device is logged out"
                                           : "PlayBack.Waiting: the device is offline");
        QVERIFY2(q.StatusText(a).startsWith(waits), qPrintable(q.StatusText(a)));
        QCOMPARE(q.FindTask(a)->retries, loggedOut ? 0 : 1);
        // Still one of the device's downloads: ending the device's work names it.
        QCOMPARE(q.RunningTasksOf(1), QList<int>{a});
        QVERIFY(q.RunningTasksOf(2).isEmpty());

        // Logged in again: made anew under the same name, and finished.
        h.devices[1].loggedIn = true;
        h.devices[1].loggedOut = false;
        h.devices[1].login = 8;
        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls.last(), QStringLiteral("file 42 00_03_Gate_1_20150307_090503.part.avi"));
        q.ReportProgress(42, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFinished));
        QVERIFY(q.RunningTasksOf(1).isEmpty());
    }

    // A record downloaded already is never written over: the list asks first; Cancel adds and
    // writes nothing, OK makes a second file under a name of its own and the first stays as it is.
    void secondDownloadOfARecord()
    {
        ctx->strRemoteRecordPath = folder.filePath(QStringLiteral("again"));
        CDownloadDialog list(nullptr, Env());
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        // The module's side: it writes into the path it was given, then reports the end.
        const auto download = [&](const QByteArray& bytes) {
            list.StartNextDownload();
            QVERIFY(SettleDownloads(list.Queue()));
            QFile f(paths.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            list.slot_DownLoadPose(ulong(started.last()), 10000, 0);
            QVERIFY(SettleDownloads(list.Queue()));
        };
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        download("first");
        QCOMPARE(list.Exported()->rowCount(), 1);
        const QString first = list.Queue().FindTask(list.Queue().Exported().last())->fullPath;
        QCOMPARE(Contents(first), QByteArray("first"));
        QVERIFY(!messages.join(QLatin1Char(' ')).contains(QStringLiteral("ask ")));

        // The add is taken at once; the folder answers off the window's thread, and the question
        // follows.
        const QString question = QStringLiteral("ask ") + Tr("PlayBack.This record was downloaded already:")
            + QLatin1Char('\n') + QDir::toNativeSeparators(first) + QLatin1Char('\n')
            + Tr("PlayBack.Download it again into a new file?");
        answer = false;
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        QTRY_COMPARE(messages.filter(QStringLiteral("ask ")).size(), 1);
        QCOMPARE(messages.filter(QStringLiteral("ask ")).last(), question);
        QTRY_COMPARE(list.Exporting()->rowCount(), 0);
        QVERIFY(list.Queue().Exporting().isEmpty());
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        QCOMPARE(Files(), QStringList{QFileInfo(first).fileName()});
        QCOMPARE(Contents(first), QByteArray("first"));

        answer = true;
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        QTRY_COMPARE(messages.filter(QStringLiteral("ask ")).size(), 2);
        QCOMPARE(messages.filter(QStringLiteral("ask ")).last(), question);
        QTRY_VERIFY(!list.Queue().Asking(list.Queue().Exporting().value(0)));
        download("second");
        QCOMPARE(started.size(), 2);
        QCOMPARE(list.Exported()->rowCount(), 2);
        const QString second = list.Queue().FindTask(list.Queue().Exported().last())->fullPath;
        QCOMPARE(QFileInfo(second).fileName(), QFileInfo(first).completeBaseName() + QStringLiteral(" (2).avi"));
        QCOMPARE(Contents(first), QByteArray("first"));
        QCOMPARE(Contents(second), QByteArray("second"));
        QStringList both{QFileInfo(first).fileName(), QFileInfo(second).fileName()};
        both.sort();
        QStringList files = Files();
        files.sort();
        QCOMPARE(files, both);
    }

    // A download is written under a part name until it is whole: while it runs and after a cut
    // the folder tells it from a whole file, and the Downloaded tab lists only whole files.
    void unfinishedDownloadIsToldApart()
    {
        ctx->strRemoteRecordPath = folder.filePath(QStringLiteral("parts"));
        CPlaybackEnv env = Env();
        qint64 nowMs = QDateTime(QDate(2024, 1, 5), QTime(8, 0)).toMSecsSinceEpoch();
        env.clock = [&nowMs] { return QDateTime::fromMSecsSinceEpoch(nowMs); };
        CDownloadDialog list(nullptr, env);
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        const int id = list.Queue().Exporting().first();
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        const QString whole = list.Queue().FindTask(id)->fullPath;
        const QString part = paths.at(0);
        // The extension stays last: the device's SDK chooses the container by it.
        QCOMPARE(part, CDownloadNames::PartPath(whole));
        QCOMPARE(QFileInfo(part).fileName(), QFileInfo(whole).completeBaseName() + QStringLiteral(".part.avi"));
        const auto write = [&](const QByteArray& bytes) {
            QFile f(part);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
        };
        write("half");
        list.slot_DownLoadPose(ulong(started.last()), 500, 0);
        QCOMPARE(Files(), QStringList{QFileInfo(part).fileName()});

        // Cut: what it wrote keeps the part name; nothing is listed as downloaded.
        list.SetDownloadStatus(ulong(started.last()), 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(Files(), QStringList{QFileInfo(part).fileName()});
        QCOMPARE(list.Exported()->rowCount(), 0);
        QVERIFY(list.UnfinishedDownloads().value(0).contains(QFileInfo(part).fileName()));

        // The next try writes the part anew; whole, it takes its name.
        nowMs += CDownloadQueue::RetryDelayMs(1);
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 2);
        QCOMPARE(paths.last(), part);
        write("whole");
        list.slot_DownLoadPose(ulong(started.last()), 10000, 0);
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(Files(), QStringList{QFileInfo(whole).fileName()});
        QCOMPARE(Contents(whole), QByteArray("whole"));
        QCOMPARE(list.Exported()->rowCount(), 1);
    }

    // A download cut by a kill of the program or by its close (the close's stop) is found again at
    // the next start: the list names it, paused, with how far its part file got; asked for again,
    // it goes on from its part file into its one name, and the file is the one an uninterrupted
    // download writes, byte for byte. A kill leaves the record and the part file as they were at
    // that moment (its last fragment cut); nothing of the first list's end reaches the disk.
    void cutDownloadGoesOnAfterTheStart_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed") << true;
        QTest::newRow("closed") << false;
    }
    void cutDownloadGoesOnAfterTheStart()
    {
        QFETCH(bool, killed);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString data = folder.filePath(QStringLiteral("data_") + tag);
        QVERIFY(QDir().mkpath(data));
        ctx->strRemoteRecordPath = folder.filePath(QStringLiteral("cut_") + tag);
        ctx->nRecord = 2;
        CPlaybackEnv env = Env();
        env.downloadRecord = data + QStringLiteral("/UnfinishedDownloads.json");
        QList<int> askedFrom;
        QStringList timePaths;
        QList<int> stoppedTime;
        env.downloadByTime = [&](Time_Play_Info_t* r, const QString& path) {
            r->requestId = 90 + askedFrom.size();
            askedFrom << r->rangeStart;
            timePaths << path;
            return true;
        };
        env.stopByTime = [&](int session) { stoppedTime << session; };
        const qint64 t0 = QDateTime(QDate(2024, 1, 6), QTime(9, 0)).toSecsSinceEpoch();
        DOWNLOAD_TASK task = FileTask(10, 0, t0);
        task.entries = {Entry(10, 0, t0, 110)};
        const QString cache = folder.path();
        QString whole, part;
        QMap<QString, QByteArray> left; // what a kill leaves in the data folder
        {
            CDownloadDialog first(nullptr, env);
            QVERIFY(first.AddTask(task));
            first.StartNextDownload();
            QVERIFY(SettleDownloads(first.Queue()));
            QCOMPARE(started.size(), 1);
            whole = first.Queue().FindTask(first.Queue().Exporting().first())->fullPath;
            part = paths.last();
            QCOMPARE(part, CDownloadNames::PartPath(whole));
            // 50 s reached the part file when the program ended (about 45 %).
            QVERIFY(WritePictures(part, 2, 0, 50 * recordingfixture::kFps, t0, cache));
            first.slot_DownLoadPose(ulong(started.last()), 450, 0);
            if (killed) {
                // Killed while it wrote its last fragment: that one is cut.
                QFile f(part);
                QVERIFY(f.resize(f.size() - 300));
                for (const QFileInfo& file : QDir(data).entryInfoList(QDir::Files))
                    left.insert(file.filePath(), Contents(file.filePath()));
            } else {
                first.StopRunningDownloads(); // the close: it stops the download
                QCOMPARE(messages.filter(QStringLiteral("stop %1").arg(started.last())).size(), 1);
            }
        }
        if (killed) {
            // Nothing after the kill ran: the folder holds what it held at that moment.
            for (const QFileInfo& file : QDir(data).entryInfoList(QDir::Files))
                QFile::remove(file.filePath());
            for (auto it = left.cbegin(); it != left.cend(); ++it)
                QVERIFY(WriteFile(it.key(), it.value()));
        }
        const QByteArray cut = Contents(part);
        qint64 reachedMs = 0, resumeMs = 0;
        QString why;
        QVERIFY2(CLocalRecordFiles::ReadLengthMs(part, &reachedMs, &why), qPrintable(why));
        QVERIFY2(CLocalRecordFiles::ResumeMs(part, &resumeMs, &why), qPrintable(why));
        QVERIFY2(reachedMs > 40000 && reachedMs <= 50000, qPrintable(QString::number(reachedMs)));

        // The next start: the list names the download with how far it got, paused.
        messages.clear();
        CDownloadDialog second(nullptr, env);
        // Listed once the download folder was looked at (off the window's thread).
        QTRY_COMPARE_WITH_TIMEOUT(second.Exporting()->rowCount(), 1, 20000);
        const int id = second.Queue().Exporting().first();
        const QString status = second.Queue().StatusText(id);
        const QString at = QLocale::c().toString(double(reachedMs) / 1000.0, 'f', 1);
        QVERIFY2(status.startsWith(Tr("PlayBack.The program ended before this download was whole.")),
                 qPrintable(status));
        QVERIFY2(status.contains(Tr("PlayBack.Stopped at %1 of %2 s.").arg(at).arg(110)), qPrintable(status));
        QVERIFY2(status.contains(QFileInfo(part).fileName()), qPrintable(status));
        QVERIFY(second.RowPause(0)->isChecked());
        QCOMPARE(second.RowBar(0)->value(), int(reachedMs / 110));
        QCOMPARE(second.UnfinishedDownloads().size(), 1);
        QVERIFY2(messages.join(QLatin1Char('\n'))
                     .contains(Tr("PlayBack.Downloads the program did not finish are in the download list, paused; "
                                  "Start goes on with each from what it wrote:")),
                 qPrintable(messages.join(QLatin1Char('\n'))));
        // Paused: nothing starts by itself.
        second.StartNextDownload();
        QVERIFY(SettleDownloads(second.Queue()));
        QCOMPARE(started.size(), 1);
        QVERIFY(askedFrom.isEmpty());
        QCOMPARE(Contents(part), cut);

        // Asked for again: the same row goes on from the part file's last key picture.
        QVERIFY(second.AddTask(task));
        QCOMPARE(second.Exporting()->rowCount(), 1);
        QVERIFY(!second.RowPause(0)->isChecked());
        second.StartNextDownload();
        QVERIFY(SettleDownloads(second.Queue()));
        QCOMPARE(started.size(), 1);
        QCOMPARE(askedFrom, QList<int>{int(resumeMs / 1000)});
        QCOMPARE(timePaths, QStringList{CDownloadNames::RestPath(whole)});
        // The device sends the rest from that key picture on.
        const int from = int((resumeMs / 1000 - t0) * recordingfixture::kFps);
        QVERIFY(WritePictures(timePaths.last(), 2, from, 110 * recordingfixture::kFps, t0, cache));
        second.slot_DownLoadPose(ulong(90), 10000, 0);
        QVERIFY(SettleDownloads(second.Queue()));
        QTRY_COMPARE(second.Exported()->rowCount(), 1);
        // One file under the one name: no second copy, no part file left.
        QCOMPARE(Files(), QStringList{QFileInfo(whole).fileName()});
        const QString reference = folder.filePath(QStringLiteral("uninterrupted_") + tag + QStringLiteral(".mp4"));
        QVERIFY(WritePictures(reference, 2, 0, 110 * recordingfixture::kFps, t0, cache));
        QVERIFY(Contents(whole) == Contents(reference));
        // Whole: the next start lists nothing.
        CDownloadDialog third(nullptr, env);
        QCOMPARE(third.Exporting()->rowCount(), 0);
    }

    // The record of unfinished downloads: a damaged one is kept aside and said, and written anew;
    // a part file the list did not write is left as it is and a download of its record writes
    // a file of its own; a finished or deleted download, or one of a device that is gone, is not
    // taken back.
    void cutDownloadRecord()
    {
        const QString base = folder.filePath(QStringLiteral("record"));
        QVERIFY(QDir().mkpath(base));
        const QString record = base + QStringLiteral("/UnfinishedDownloads.json");
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const QByteArray damaged = "{\"downloads\": [{\"key\": \"a\", \"device\": 1";
        QVERIFY(WriteFile(record, damaged));
        {
            GateQueue g(base + QStringLiteral("/files"));
            QString problem;
            QVERIFY(Restored(g.q, record, &problem).isEmpty());
            QCOMPARE(Contents(record + QStringLiteral(".bad")), damaged);
            QVERIFY2(problem.contains(QDir::toNativeSeparators(record + QStringLiteral(".bad"))), qPrintable(problem));
            // Someone's file named as the download's part file is not the list's own.
            QVERIFY(QDir().mkpath(g.h.folder));
            const QString foreign = CDownloadNames::PartPath(g.h.folder
                                                             + QStringLiteral("/00_03_Gate_1_20150307_090000.avi"));
            QVERIFY(WriteFile(foreign, "someone else's"));
            const int a = g.q.AddTask(Task110(DOWNLOAD_TASK::kByFile, t0));
            const int b = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0 + 200));
            const int c = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0 + 400));
            QVERIFY(TickSettled(g.q));
            QCOMPARE(QFileInfo(g.q.FindTask(a)->fullPath).fileName(),
                     QStringLiteral("00_03_Gate_1_20150307_090000 (2).avi"));
            QCOMPARE(Contents(foreign), QByteArray("someone else's"));
            g.q.ReportProgress(g.q.FindTask(a)->sessionId, 10000, 0); // a is whole
            QVERIFY(SettleDownloads(g.q));
            g.q.RemoveTask(b);                                        // b: the operator's delete
            QVERIFY(TickSettled(g.q));
            QCOMPARE(g.q.RunningTask(), c);
            // The record was written anew; its damaged copy stays as it was.
            QVERIFY(!g.q.FindTask(c)->journalKey.isEmpty());
        }
        QCOMPARE(Contents(record + QStringLiteral(".bad")), damaged);
        {
            // Only c is taken back; a second device's record goes when that device is gone.
            GateQueue g(base + QStringLiteral("/files"));
            QString problem;
            const QList<int> back = Restored(g.q, record, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(back.size(), 1);
            QCOMPARE(g.q.FindTask(back.first())->startTime, int(t0 + 400));
            QVERIFY(g.q.FindTask(back.first())->cut);
            QCOMPARE(g.q.FindTask(back.first())->state, int(DOWNLOAD_TASK::kPaused));
            QVERIFY(
                g.q.StatusText(back.first())
                    .startsWith(Tr("PlayBack.The program ended before this download started. Start downloads it.")));
        }
        {
            GateQueue g(base + QStringLiteral("/files"));
            g.h.devices.clear();
            QVERIFY(Restored(g.q, record).isEmpty());
        }
        GateQueue g(base + QStringLiteral("/files"));
        QVERIFY(Restored(g.q, record).isEmpty());
    }

    // Killed while a try that went on from the part file wrote its rest: at the next start the
    // rest joins the part file, each picture once, and a download whose pictures then reach the
    // end is whole, the same bytes as an uninterrupted one, without asking the device again.
    void killDuringTheRestJoinsAtTheStart()
    {
        const QString base = folder.filePath(QStringLiteral("killrest"));
        const QString record = base + QStringLiteral("/UnfinishedDownloads.json");
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        QString whole;
        {
            GateQueue g(base + QStringLiteral("/files"));
            const DOWNLOAD_TASK* t = g.q.FindTask(StartedByTime(g, record, t0));
            QVERIFY(t);
            whole = t->fullPath;
            QVERIFY(
                WritePictures(CDownloadNames::PartPath(whole), 1, 0, 50 * recordingfixture::kFps, t0, folder.path()));
            g.q.SetDownloadStatus(t->sessionId, 4, QStringLiteral("connection closed by the device"));
            QVERIFY(SettleDownloads(g.q));
            g.h.nowMs += CDownloadQueue::RetryDelayMs(1);
            QVERIFY(TickSettled(g.q));
            QCOMPARE(g.h.askedFrom.last(), int(t0 + 49));
            // The rest arrived whole; the program is killed before the device's end mark.
            QVERIFY(WritePictures(CDownloadNames::RestPath(whole), 1, 49 * recordingfixture::kFps,
                                  110 * recordingfixture::kFps, t0, folder.path()));
        }
        GateQueue g(base + QStringLiteral("/files"));
        QSignalSpy finished(&g.q, &CDownloadQueue::sig_finished);
        const QList<int> back = Restored(g.q, record);
        QCOMPARE(back.size(), 1);
        QVERIFY(TickSettled(g.q));
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(g.h.askedFrom.isEmpty());
        QCOMPARE(g.q.FindTask(back.first())->fullPath, whole);
        QCOMPARE(QDir(g.h.folder).entryList(QDir::Files), QStringList{QFileInfo(whole).fileName()});
        const QString reference = base + QStringLiteral("/uninterrupted.avi");
        QVERIFY(WritePictures(reference, 1, 0, 110 * recordingfixture::kFps, t0, folder.path()));
        QVERIFY(Contents(whole) == Contents(reference));
    }

    // A record of unfinished downloads that cannot be written is said at once, in the operation
    // log and the row, and holds the download back: nothing is written that a kill would leave
    // unrecorded. Once the record can be written the download starts by itself, and a kill then
    // leaves it to the next start.
    void unwritableRecordHoldsTheDownload()
    {
        const QString base = folder.filePath(QStringLiteral("unwritable"));
        QVERIFY(QDir().mkpath(base));
        // A file where the record's folder should be: no account can write the record.
        const QString blocker = base + QStringLiteral("/data");
        QVERIFY(WriteFile(blocker, "not a folder"));
        const QString record = blocker + QStringLiteral("/UnfinishedDownloads.json");
        ctx->strRemoteRecordPath = base + QStringLiteral("/files");
        CPlaybackEnv env = Env();
        env.downloadRecord = record;
        QStringList logged;
        env.writeLog = [&logged](const QString& text) { logged << text; };
        const DOWNLOAD_TASK task = CamRecord(QDate(2024, 1, 8));
        QString whole;
        {
            CDownloadDialog list(nullptr, env);
            QVERIFY(list.AddTask(task));
            // The words up to the system's reason.
            const QString said = Tr("PlayBack.The list of unfinished downloads %1 cannot be written (%2).")
                                     .arg(QDir::toNativeSeparators(record), QStringLiteral("\x01"))
                                     .section(QChar(1), 0, 0);
            QTRY_COMPARE(logged.size(), 1);
            QVERIFY2(logged.first().startsWith(said), qPrintable(logged.first()));
            QVERIFY2(messages.filter(said).size() == 1, qPrintable(messages.join(QLatin1Char('\n'))));
            list.StartNextDownload();
            QVERIFY(SettleDownloads(list.Queue()));
            QVERIFY(started.isEmpty());
            QVERIFY2(!QDir(ctx->strRemoteRecordPath).exists() || Files().isEmpty(), qPrintable(Files().join(' ')));
            const QString status = list.RowStatus(0)->text().remove(QChar(0x200B));
            QVERIFY2(status.startsWith(said), qPrintable(status));
            QVERIFY2(status.contains(Tr("PlayBack.Waiting: the download starts once its record is written, so that "
                                        "a close or a crash of the program never loses it.")),
                     qPrintable(status));
            // Said once, however often it is tried again.
            list.StartNextDownload();
            QVERIFY(SettleDownloads(list.Queue()));
            QCOMPARE(logged.size(), 1);

            // The record can be written again: the download starts by itself on the next tick.
            QVERIFY(QFile::remove(blocker));
            QVERIFY(QDir().mkpath(blocker));
            list.StartNextDownload();
            QVERIFY(SettleDownloads(list.Queue()));
            QCOMPARE(started.size(), 1);
            QCOMPARE(logged.size(), 2);
            QVERIFY2(logged.last().contains(Tr("PlayBack.The list of unfinished downloads %1 is written again.")
                                                .arg(QDir::toNativeSeparators(record))),
                     qPrintable(logged.last()));
            whole = list.Queue().FindTask(list.Queue().Exporting().first())->fullPath;
            QCOMPARE(paths.last(), CDownloadNames::PartPath(whole));
            QVERIFY(WriteFile(paths.last(), QByteArray(70000, '\x17')));
            // Killed here: the record on the disk already names the download.
            QVERIFY(Contents(record).contains(QFileInfo(whole).fileName().toUtf8()));
        }
        CDownloadDialog next(nullptr, env);
        // Listed once the download folder was looked at (off the window's thread).
        QTRY_COMPARE_WITH_TIMEOUT(next.Exporting()->rowCount(), 1, 20000);
        QCOMPARE(next.Queue().FindTask(next.Queue().Exporting().first())->fullPath, whole);
    }

    // The record's paths are not believed: the start takes back only downloads whose files are in
    // the download folder under a name the list gives, and never opens a link or a special file
    // at a record's name (the record itself, a part file, the rest of a try). What lies outside
    // the folder stays as it is, and the start ends at once.
    void recordPathsAreNotBelieved_data()
    {
        QTest::addColumn<QString>("name");  // the file the record names, in the folder or beside it
        QTest::addColumn<QString>("plant"); // what lies at the name: part, rest, or the record itself
        QTest::addColumn<QString>("kind");  // "file", "fifo", "zero" (a link to /dev/zero), "link" (to a file outside)
        QTest::addColumn<bool>("listed");
        QTest::newRow("outside the folder") << "../thesis.mp4"
                                            << "part"
                                            << "file" << false;
        QTest::newRow("outside, with its rest") << "../thesis.mp4"
                                                << "rest"
                                                << "file" << false;
        QTest::newRow("a name the list never gives") << "notes.mp4"
                                                     << "part"
                                                     << "file" << false;
        QTest::newRow("its own") << "00_03_Gate_1_20150307_090000.mp4"
                                 << "part"
                                 << "file" << true;
        QTest::newRow("part file a pipe") << "00_03_Gate_1_20150307_090000.mp4"
                                          << "part"
                                          << "fifo" << false;
        QTest::newRow("part file to /dev/zero") << "00_03_Gate_1_20150307_090000.mp4"
                                                << "part"
                                                << "zero" << false;
        QTest::newRow("part file a link out") << "00_03_Gate_1_20150307_090000.mp4"
                                              << "part"
                                              << "link" << false;
        QTest::newRow("rest a pipe") << "00_03_Gate_1_20150307_090000.mp4"
                                     << "rest"
                                     << "fifo" << false;
        QTest::newRow("rest to /dev/zero") << "00_03_Gate_1_20150307_090000.mp4"
                                           << "rest"
                                           << "zero" << false;
        QTest::newRow("record a pipe") << "00_03_Gate_1_20150307_090000.mp4"
                                       << "record"
                                       << "fifo" << false;
        QTest::newRow("record to /dev/zero") << "00_03_Gate_1_20150307_090000.mp4"
                                             << "record"
                                             << "zero" << false;
    }
    void recordPathsAreNotBelieved()
    {
        QFETCH(QString, name);
        QFETCH(QString, plant);
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        const QString base = folder.filePath(QStringLiteral("believed_")
                                             + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        const QString files = base + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(files));
        const QString record = base + QStringLiteral("/UnfinishedDownloads.json");
        const QString named = QDir::cleanPath(files + QLatin1Char('/') + name);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        DOWNLOAD_TASK task = Task110(DOWNLOAD_TASK::kByTime, t0);
        task.fullPath = named;
        const QJsonObject entry{{QStringLiteral("key"), QStringLiteral("k1")},
                                {QStringLiteral("device"), 1},
                                {QStringLiteral("channel"), 0},
                                {QStringLiteral("kind"), task.kind},
                                {QStringLiteral("start"), qint64(t0)},
                                {QStringLiteral("end"), qint64(t0 + 110)},
                                {QStringLiteral("path"), named}};
        const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                          {QStringLiteral("downloads"), QJsonArray{entry}}})
                                    .toJson();
        QVERIFY(WriteFile(record, json));
        // A thesis and its part beside the folder: a record must not make the start join them.
        const QString outside = base + QStringLiteral("/thesis.txt");
        QVERIFY(WriteFile(outside, "the thesis"));
        const QString at = plant == QLatin1String("part") ? CDownloadNames::PartPath(named)
            : plant == QLatin1String("rest")              ? CDownloadNames::RestPath(named)
                                                          : record;
        QFile::remove(at);
        if (kind == QLatin1String("file"))
            QVERIFY(WriteFile(at, QByteArray(5000, '\x17')));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), at));
        else
            QVERIFY(QFile::link(outside, at));
        QMap<QString, QByteArray> before;
        for (const QFileInfo& f : QDir(base).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            if (f.isFile() && !f.isSymLink())
                before.insert(f.filePath(), Contents(f.filePath()));
        // A start that would wait on the pipe is let go (and fails) rather than hang the test.
        std::atomic<bool> done{false}, blocked{false};
        std::thread guard([&] {
            QElapsedTimer t;
            t.start();
            while (!done && t.elapsed() < 10000)
                QThread::msleep(20);
            if (done || kind != QLatin1String("fifo"))
                return;
            blocked = true;
            const int fd = ::open(QFile::encodeName(at).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        QElapsedTimer took;
        took.start();
        QList<int> back;
        bool settled = false; // checked once the guard is joined
        {
            GateQueue g(files);
            back = Restored(g.q, record);
            settled = TickSettled(g.q);
            QCoreApplication::processEvents();
        }
        done = true;
        guard.join();
        QVERIFY(settled);
        QVERIFY(!blocked);
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(back.size(), listed ? 1 : 0);
        // Nothing beside the folder, nor the planted thing, was read into or changed.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key() != record)
                QCOMPARE(Contents(it.key()), it.value());
        QCOMPARE(Contents(outside), QByteArray("the thesis"));
        if (kind != QLatin1String("file") && plant != QLatin1String("record"))
            QVERIFY(QFileInfo(at).isSymLink() || !QFileInfo(at).isFile());
    }

    // A part file removed by hand: the row and the start's notice say it is gone and that Start
    // downloads it again from the beginning, and Start does so.
    void removedPartFileStartsAgain()
    {
        const QString data = folder.filePath(QStringLiteral("removedpart"));
        QVERIFY(QDir().mkpath(data));
        ctx->strRemoteRecordPath = folder.filePath(QStringLiteral("removedpart_files"));
        CPlaybackEnv env = Env();
        env.downloadRecord = data + QStringLiteral("/UnfinishedDownloads.json");
        QList<int> askedFrom;
        env.downloadByTime = [&](Time_Play_Info_t* r, const QString&) {
            r->requestId = 90 + askedFrom.size();
            askedFrom << r->rangeStart;
            return true;
        };
        const DOWNLOAD_TASK task = CamRecord(QDate(2024, 1, 9));
        const qint64 t0 = task.startTime;
        QString part;
        {
            CDownloadDialog first(nullptr, env);
            QVERIFY(first.AddTask(task));
            first.StartNextDownload();
            QVERIFY(SettleDownloads(first.Queue()));
            QCOMPARE(started.size(), 1);
            part = paths.last();
            // Past half when the program ended.
            QVERIFY(WritePictures(part, 2, 0, 60 * recordingfixture::kFps, t0, folder.path()));
            first.slot_DownLoadPose(ulong(started.last()), 550, 0);
        }
        QVERIFY(QFile::remove(part));
        messages.clear();
        CDownloadDialog second(nullptr, env);
        // Listed once the download folder was looked at (off the window's thread).
        QTRY_COMPARE_WITH_TIMEOUT(second.Exporting()->rowCount(), 1, 20000);
        const int id = second.Queue().Exporting().first();
        const QString gone = Tr("PlayBack.The program ended before this download was whole. Its part file %1 is not "
                                "in the download folder: Start downloads it again from the beginning.")
                                 .arg(QFileInfo(part).fileName());
        QCOMPARE(second.Queue().StatusText(id), gone);
        const QString notice = messages.join(QLatin1Char('\n'));
        QVERIFY2(!notice.contains(Tr("PlayBack.Downloads the program did not finish are in the download list, paused; "
                                     "Start goes on with each from what it wrote:")),
                 qPrintable(notice));
        QVERIFY2(notice.contains(Tr("PlayBack.Downloads the program did not finish are in the download list, "
                                    "paused, with nothing of theirs in the download folder (a part file is gone or "
                                    "was never written, or its disk is not there); Start downloads each from the "
                                    "beginning, or from what it wrote once its disk is back:")),
                 qPrintable(notice));
        // Start: the whole record from its beginning, into the same name.
        second.Queue().SetTaskPaused(id, false);
        second.StartNextDownload();
        QVERIFY(SettleDownloads(second.Queue()));
        QCOMPARE(started.size(), 2);
        QVERIFY(askedFrom.isEmpty());
        QCOMPARE(paths.last(), part);
    }

    // The download folder's disk unmounted during a download (the folder an empty mount point, or
    // gone with it): the download stops at once and waits with words, nothing starts into the
    // empty folder on the system disk, and once the disk is back it goes on from its part file.
    void downloadWaitsWhileItsDiskIsAway_data()
    {
        QTest::addColumn<QString>("under"); // the download folder inside the mount point
        QTest::newRow("the mount point itself") << QString();
        QTest::newRow("a folder on the disk") << QStringLiteral("/downloads");
    }
    void downloadWaitsWhileItsDiskIsAway()
    {
        QFETCH(QString, under);
        if (const QString why = CTestDisks::WhyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString base = folder.filePath(QStringLiteral("diskaway_") + QString::number(under.size()));
        const QString mount = base + QStringLiteral("/disk");
        const QString image = base + QStringLiteral("/disk.img");
        QVERIFY(QDir().mkpath(mount));
        QVERIFY(CTestDisks::MakeImage(image, 16));
        CTestDisks disks;
        QVERIFY(disks.MountImage(image, mount));
        const QString files = mount + under;
        QVERIFY(QDir().mkpath(files));
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        GateQueue g(files);
        Restored(g.q, base + QStringLiteral("/UnfinishedDownloads.json"));
        const int a = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0));
        QVERIFY(TickSettled(g.q));
        QCOMPARE(g.q.RunningTask(), a);
        const QString whole = g.q.FindTask(a)->fullPath;
        const int session = g.q.FindTask(a)->sessionId;
        QVERIFY(WritePictures(CDownloadNames::PartPath(whole), 1, 0, 50 * recordingfixture::kFps, t0, folder.path()));
        g.q.ReportProgress(session, 450, 0);
        // The watch has seen the disk with the part file on it.
        QTRY_VERIFY_WITH_TIMEOUT((g.q.Tick(), g.q.FindTask(a)->folderDevice != 0), 10000);

        QVERIFY(disks.Unmount(mount));
        const QString away =
            Tr("PlayBack.Waiting: the disk of the download folder %1 is not there (an empty folder is in its place); "
               "the download goes on from what it wrote once the disk is back.")
                .arg(QDir::toNativeSeparators(files));
        QTRY_COMPARE_WITH_TIMEOUT((g.q.Tick(), g.q.StatusText(a)), away, 10000);
        QCOMPARE(g.q.RunningTask(), 0);
        QVERIFY2(g.h.calls.contains(QStringLiteral("stoptime %1").arg(session)), qPrintable(g.h.calls.join(' ')));
        // The module gives up on the file as well; time passes: nothing starts into the empty folder.
        g.q.SetDownloadStatus(session, 4, QStringLiteral("write failed"));
        QVERIFY(SettleDownloads(g.q));
        for (int i = 0; i < 5; ++i) {
            g.h.nowMs += 30000;
            QVERIFY(TickSettled(g.q));
        }
        QCOMPARE(g.h.askedFrom.size(), 1);
        QCOMPARE(g.q.StatusText(a), away);
        QVERIFY2(QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(),
                 qPrintable(QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ')));

        // The disk is back: the download goes on from its part file's last key picture.
        QVERIFY(disks.MountImage(image, mount));
        QTRY_COMPARE_WITH_TIMEOUT((g.q.Tick(), g.h.askedFrom.size()), 2, 10000);
        QCOMPARE(g.q.RunningTask(), a);
        QVERIFY2(g.h.askedFrom.last() > t0, qPrintable(QString::number(g.h.askedFrom.last() - t0)));
        QVERIFY(QFileInfo::exists(CDownloadNames::PartPath(whole)));
        QVERIFY(g.q.StatusText(a).isEmpty());
        g.q.RemoveTask(a);
    }

    // A download clicked while the download folder's disk is away (unmounted, an empty mount point
    // left; or, without root, the folder swapped for an empty one): the folder is known by its mark
    // as a record folder is, so nothing is written, nor a folder made, under the empty mount point;
    // the rows say they wait for the disk, and the download starts on the disk once it is back.
    void downloadClickedWhileItsDiskIsAway_data()
    {
        QTest::addColumn<bool>("mount");    // a real disk unmounted (root), or the folder swapped
        QTest::addColumn<QString>("under"); // the download folder inside the mount point
        QTest::newRow("swapped: the mount point itself") << false << QString();
        QTest::newRow("swapped: a folder on the disk") << false << QStringLiteral("/downloads");
        QTest::newRow("unmounted: the mount point itself") << true << QString();
        QTest::newRow("unmounted: a folder on the disk") << true << QStringLiteral("/downloads");
    }
    void downloadClickedWhileItsDiskIsAway()
    {
        QFETCH(bool, mount);
        QFETCH(QString, under);
        if (const QString why = mount ? CTestDisks::WhyNot() : QString(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString base = folder.filePath(QStringLiteral("clickedaway_%1_%2").arg(int(mount)).arg(under.size()));
        const QString data = base + QStringLiteral("/data");
        const QString point = base + QStringLiteral("/disk");
        const QString image = base + QStringLiteral("/disk.img");
        const QString stored = base + QStringLiteral("/disk.elsewhere"); // the swapped disk meanwhile
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(point));
        CTestDisks disks;
        if (mount) {
            QVERIFY(CTestDisks::MakeImage(image, 16));
            QVERIFY(disks.MountImage(image, point));
        }
        const QString files = point + under;
        QVERIFY(QDir().mkpath(files));
        const auto empty = [&point] {
            return QDir(point).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        };
        // The recording index the program keeps the record folders' marks in.
        CStorageIndex index(data);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        GateQueue g(files);
        CDownloadQueue::Services services = g.h.Services();
        services.claimFolder = [&index](const QString& f, QString* why) {
            const bool here = index.ClaimFolder(f, why);
            index.ReleaseThread();
            return here;
        };
        g.q.SetServices(services);
        // A first download marks the folder on its disk.
        const int first = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0));
        QVERIFY(TickSettled(g.q));
        QCOMPARE(g.q.RunningTask(), first);
        QVERIFY(QFileInfo(CFolderMark::PathIn(files)).isFile());
        g.q.RemoveTask(first);

        // The disk goes: an empty mount point in its place.
        if (mount) {
            QVERIFY(disks.Unmount(point));
        } else {
            QVERIFY(QDir().rename(point, stored));
            QVERIFY(QDir().mkpath(point));
        }
        QVERIFY(empty().isEmpty());
        const int b = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0 + 3600));
        const int c = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0 + 7200));
        const QString away =
            Tr("PlayBack.Waiting: the disk of the download folder %1 is not there (an empty folder is in its place); "
               "the download starts once the disk is back.")
                .arg(QDir::toNativeSeparators(files));
        for (int i = 0; i < 5; ++i) {
            g.h.nowMs += 30000;
            QVERIFY(TickSettled(g.q));
        }
        QCOMPARE(g.h.askedFrom.size(), 1);
        QCOMPARE(g.q.RunningTask(), 0);
        QCOMPARE(g.q.StatusText(b), away);
        QCOMPARE(g.q.StatusText(c), away);
        QVERIFY2(empty().isEmpty(), qPrintable(empty().join(QLatin1Char(' '))));

        // The disk is back: the first of them starts on it, the other waits its turn.
        if (mount) {
            QVERIFY(disks.MountImage(image, point));
        } else {
            QVERIFY(QDir(point).rmdir(point));
            QVERIFY(QDir().rename(stored, point));
        }
        QTRY_COMPARE_WITH_TIMEOUT((g.q.Tick(), g.h.askedFrom.size()), 2, 10000);
        QCOMPARE(g.q.RunningTask(), b);
        QCOMPARE(QFileInfo(g.q.FindTask(b)->fullPath).absolutePath(), files);
        QVERIFY(g.q.StatusText(b).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT((g.q.Tick(), g.q.StatusText(c)), Tr("PlayBack.Waiting: another download runs"),
                                  10000);
        g.q.RemoveTask(b);
        g.q.RemoveTask(c);
    }

    // The record of unfinished downloads as a symbolic link (to a record outside the data folder,
    // or to no file): the file it points to is never read nor written; the link is set aside with
    // words, and the list writes its own record in its place.
    void recordAsALinkIsSetAside_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a record outside the data folder") << false;
        QTest::newRow("to no file") << true;
    }
    void recordAsALinkIsSetAside()
    {
        QFETCH(bool, dangling);
        const QString base = folder.filePath(QStringLiteral("linkedrecord_%1").arg(int(dangling)));
        const QString files = base + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(files));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/data")));
        const QString record = base + QStringLiteral("/data/UnfinishedDownloads.json");
        const QString outside = base + QStringLiteral("/elsewhere.json");
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const QJsonObject entry{{QStringLiteral("key"), QStringLiteral("k1")},
                                {QStringLiteral("device"), 1},
                                {QStringLiteral("channel"), 0},
                                {QStringLiteral("kind"), int(DOWNLOAD_TASK::kByTime)},
                                {QStringLiteral("start"), qint64(t0)},
                                {QStringLiteral("end"), qint64(t0 + 110)},
                                {QStringLiteral("path"), QString()}};
        const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                          {QStringLiteral("downloads"), QJsonArray{entry}}})
                                    .toJson();
        if (!dangling)
            QVERIFY(WriteFile(outside, json));
        QVERIFY(QFile::link(outside, record));
        QString problem;
        QString whole;
        {
            GateQueue g(files);
            const QList<int> back = Restored(g.q, record, &problem);
            QVERIFY2(back.isEmpty(), qPrintable(QString::number(back.size())));
            const int id = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0 + 3600));
            QVERIFY(TickSettled(g.q));
            QCOMPARE(g.q.RunningTask(), id);
            QVERIFY(g.q.FlushJournal());
            whole = g.q.FindTask(id)->fullPath;
        }
        // What the link pointed to is as it was (or still not there).
        if (dangling)
            QVERIFY(!QFileInfo::exists(outside));
        else
            QCOMPARE(Contents(outside), json);
        // The link is kept aside as it was, and the start said so.
        const QString aside = record + QStringLiteral(".bad");
        QVERIFY(QFileInfo(aside).isSymLink());
        QCOMPARE(QFileInfo(aside).symLinkTarget(), outside);
        QVERIFY2(problem.contains(QDir::toNativeSeparators(aside)), qPrintable(problem));
        QVERIFY2(problem.contains(QDir::toNativeSeparators(outside)), qPrintable(problem));
        // The record is the list's own file now, naming the new download.
        QVERIFY(!QFileInfo(record).isSymLink());
        QVERIFY(QFileInfo(record).isFile());
        QVERIFY(Contents(record).contains(QFileInfo(whole).fileName().toUtf8()));
    }

    // Add to download list of 20 rows while the download folder does not answer: the add returns
    // at once with every row listed; nothing starts and nothing is asked before the folder answers,
    // then one question names the records whose whole files are there. No takes those rows away;
    // the others download, and no whole file is touched.
    void addingRowsNeverWaitsForTheFolder()
    {
        ctx->strRemoteRecordPath = folder.filePath(QStringLiteral("heldadd"));
        QVERIFY(QDir().mkpath(ctx->strRemoteRecordPath));
        CDownloadDialog list(nullptr, Env());
        QVERIFY(SettleDownloads(list.Queue()));
        CDownloadQueue::Services services = list.Queue().GetServices();
        CDownloadQueue::DeviceFacts dev;
        QVERIFY(services.device(10, &dev));
        const QString ext = CDownloadNames::Extension(false, dev.sdkNumber, ctx->nRecord);
        QList<DOWNLOAD_TASK> tasks;
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            const qint64 t0 = QDateTime(QDate(2024, 1, 10), QTime(9, 0)).addSecs(i * 300).toSecsSinceEpoch();
            DOWNLOAD_TASK task = FileTask(10, 0, t0);
            task.entries = {Entry(10, 0, t0, 110)};
            tasks << task;
            names << CDownloadNames::JoinPath(
                ctx->strRemoteRecordPath,
                CDownloadNames::FileName(dev.sdkNumber, dev.Text(), 0, quint32(t0), ext, services.zone));
        }
        const QList<int> downloaded{0, 7, 19};
        for (int i : downloaded)
            QVERIFY(WriteFile(names.at(i), "whole " + QByteArray::number(i)));
        HeldLooks held;
        services.beforeLook = held.Hook();
        list.Queue().SetServices(services);
        answer = false;
        QElapsedTimer clock;
        clock.start();
        for (const DOWNLOAD_TASK& task : tasks)
            QVERIFY(list.AddTask(task));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(list.Exporting()->rowCount(), 20);
        QCOMPARE(list.Queue().Exporting().size(), 20);
        // The folder is asked and holds the question: nothing starts, nothing is asked.
        QCoreApplication::processEvents();
        QVERIFY(held.Held());
        list.StartNextDownload();
        QCoreApplication::processEvents();
        QVERIFY(started.isEmpty());
        QVERIFY(messages.filter(QStringLiteral("ask ")).isEmpty());
        held.Answer();
        QTRY_COMPARE_WITH_TIMEOUT(messages.filter(QStringLiteral("ask ")).size(), 1, 20000);
        const QString question = messages.filter(QStringLiteral("ask ")).first();
        QVERIFY2(question.startsWith(QStringLiteral("ask ") + Tr("PlayBack.These records were downloaded already:")),
                 qPrintable(question));
        for (int i : downloaded)
            QVERIFY2(question.contains(QDir::toNativeSeparators(names.at(i))), qPrintable(question));
        QVERIFY2(question.endsWith(Tr("PlayBack.Download them again into new files?")), qPrintable(question));
        QTRY_COMPARE(list.Exporting()->rowCount(), 17);
        QCOMPARE(list.Queue().Exporting().size(), 17);
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        QCOMPARE(paths.last(), CDownloadNames::PartPath(names.at(1)));
        for (int i : downloaded)
            QCOMPARE(Contents(names.at(i)), "whole " + QByteArray::number(i));
        QCOMPARE(messages.filter(QStringLiteral("ask ")).size(), 1);
    }

    // The download folder stops answering while what a try brought joins its part file (a share
    // gone from the network, answering after 20 s): the close waits no longer than its bound, and
    // the join, once it returns, tells the queue that is gone nothing.
    void closeLeavesAJoinThatDoesNotAnswer()
    {
        const QString base = folder.filePath(QStringLiteral("hungjoin"));
        const QString record = base + QStringLiteral("/UnfinishedDownloads.json");
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        QString rest;
        {
            GateQueue g(base + QStringLiteral("/files"));
            const DOWNLOAD_TASK* t = g.q.FindTask(StartedByTime(g, record, t0));
            QVERIFY(t);
            QVERIFY(WriteFile(CDownloadNames::PartPath(t->fullPath), "part"));
            rest = CDownloadNames::RestPath(t->fullPath);
            QVERIFY(WriteFile(rest, "rest"));
        }
        std::mutex mutex;
        std::condition_variable wake;
        bool held = false, answered = false;
        std::atomic<bool> returned{false};
        auto g = std::make_unique<GateQueue>(base + QStringLiteral("/files"));
        CDownloadQueue::Services services = g->h.Services();
        services.appendRest = [&](const QString&, const QString&, QString* why, qint64*) {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            wake.notify_all();
            wake.wait_for(lock, std::chrono::seconds(20), [&] { return answered; });
            *why = QStringLiteral("the folder did not answer");
            returned = true;
            return false;
        };
        g->q.SetServices(services);
        QCOMPARE(Restored(g->q, record).size(), 1);
        g->q.Tick();
        // The join may begin once a look of the queue answered: the wait lets the answers in.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::lock_guard<std::mutex> lock(mutex);
                return held;
            },
            20000));
        const auto answer = qScopeGuard([&] {
            std::lock_guard<std::mutex> lock(mutex);
            answered = true;
            wake.notify_all();
        });
        QElapsedTimer clock;
        clock.start();
        g.reset();
        const qint64 took = clock.elapsed();
        QVERIFY2(took < CDownloadQueue::kCloseWaitMs + 2000, qPrintable(QString::number(took)));
        QVERIFY(!returned);
        {
            std::lock_guard<std::mutex> lock(mutex);
            answered = true;
            wake.notify_all();
        }
        // The join ends by itself, and its call to the queue that is gone never comes.
        QTRY_VERIFY_WITH_TIMEOUT(returned && !QFileInfo::exists(rest), 20000);
        QCoreApplication::sendPostedEvents();
    }

    // The download folder holds every look (a share that stopped answering) while the list takes
    // its record back at the start: Restore and the ticks return at once and list nothing on a
    // look not answered; once the folder answers each download is listed once, measured. A second
    // Restore while the first is held leaves the first's answer stale: it lists nothing.
    void heldFolderNeverHoldsTheRestore()
    {
        const QString base = folder.filePath(QStringLiteral("heldrestore"));
        const QString record = base + QStringLiteral("/UnfinishedDownloads.json");
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        {
            GateQueue g(base + QStringLiteral("/files"));
            const DOWNLOAD_TASK* t = g.q.FindTask(StartedByTime(g, record, t0));
            QVERIFY(t);
            QVERIFY(WritePictures(CDownloadNames::PartPath(t->fullPath), 1, 0, 50 * recordingfixture::kFps, t0,
                                  folder.path()));
        }
        HeldLooks held;
        GateQueue g(base + QStringLiteral("/files"));
        CDownloadQueue::Services services = g.h.Services();
        services.beforeLook = held.Hook();
        g.q.SetServices(services);
        QSignalSpy restored(&g.q, &CDownloadQueue::sig_restored);
        QElapsedTimer clock;
        clock.start();
        g.q.Restore(record);
        g.q.Tick();
        g.q.Restore(record);
        g.q.Tick();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(held.Held());
        QCoreApplication::processEvents();
        QVERIFY(restored.isEmpty());
        QVERIFY(g.q.Exporting().isEmpty());
        QVERIFY(!g.q.Settled());
        held.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled(), 20000);
        QCOMPARE(restored.size(), 1);
        const QList<int> ids = restored.first().first().value<QList<int>>();
        QCOMPARE(ids.size(), 1);
        QCOMPARE(g.q.Exporting(), ids);
        QCOMPARE(restored.first().at(1).value<QList<int>>(), ids);
        const DOWNLOAD_TASK* t = g.q.FindTask(ids.first());
        QVERIFY(t->cut);
        QVERIFY2(t->reachedMs >= 45000, qPrintable(QString::number(t->reachedMs)));
    }

    // A paused download whose device drops it meanwhile starts again, made anew, when resumed;
    // pausing a task that waits for its next try holds it until resumed.
    void pausedDownloadLost()
    {
        GateQueue g(folder.filePath(QStringLiteral("paused")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        const DOWNLOAD_TASK range = RangeTask(1, 0, Utc(2015, 3, 7, 9, 5, 3), Utc(2015, 3, 7, 9, 35, 0));
        const int a = q.AddTask(range);
        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls.last(), QStringLiteral("time 41 00_10.0.0.1_01_20150307_090503-093500.part.avi"));
        q.SetTaskPaused(a, true);
        QCOMPARE(h.calls.last(), QStringLiteral("pause 41 kind 3"));
        q.SetDownloadStatus(41, 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(q));
        QCOMPARE(h.calls.last(), QStringLiteral("stoptime 41"));
        QVERIFY(!q.IsOpen(a));
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kPaused));
        QCOMPARE(q.StatusText(a), Tr("PlayBack.Paused. The device let it go: it starts again when resumed"));
        q.SetTaskPaused(a, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(h.calls.last(), QStringLiteral("time 42 00_10.0.0.1_01_20150307_090503-093500.part.avi"));

        // Paused while it waits for its next try: it stays paused past the pause's end.
        q.SetDownloadStatus(42, 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(q));
        q.SetTaskPaused(a, true);
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kPaused));
        h.nowMs += 60000;
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), 0);
        q.SetTaskPaused(a, false);
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        QCOMPARE(h.calls.last(), QStringLiteral("time 43 00_10.0.0.1_01_20150307_090503-093500.part.avi"));
    }

    // A closed playback page stops the downloads that would go on unseen: those that wait their
    // turn, run, or are held at the device by a pause. A pause the device let go, a finished or
    // a removed task does nothing until the operator acts.
    void runsUntilTheOperatorMustAct()
    {
        GateQueue g(folder.filePath(QStringLiteral("runs")));
        CDownloadQueue& q = g.q;
        const int a = q.AddTask(FileTask(1, 0, Utc(2015, 3, 7, 9, 0, 0)));
        const int b = q.AddTask(FileTask(1, 1, Utc(2015, 3, 7, 10, 0, 0)));
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), a);
        QVERIFY(q.Runs(a));
        QVERIFY(q.Runs(b)); // waits its turn
        q.SetTaskPaused(a, true);
        QVERIFY(q.IsOpen(a));
        QVERIFY(q.Runs(a)); // held at the device
        q.SetDownloadStatus(q.FindTask(a)->sessionId, 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(q));
        QVERIFY(!q.IsOpen(a));
        QVERIFY(!q.Runs(a)); // paused, the device let it go
        QVERIFY(TickSettled(q));
        QCOMPARE(q.RunningTask(), b);
        q.ReportProgress(q.FindTask(b)->sessionId, 10000, 0);
        QVERIFY(SettleDownloads(q));
        QCOMPARE(q.FindTask(b)->state, int(DOWNLOAD_TASK::kFinished));
        QVERIFY(!q.Runs(b));
        q.SetTaskPaused(a, false);
        QVERIFY(q.Runs(a)); // resumed: waits its turn again
        q.RemoveTask(a);
        QVERIFY(!q.Runs(a));
    }

    // A device that takes every try of a download and never moves it on, while the module holds
    // each session and answers for it: it sends nothing, or keeps reporting the same position. A
    // try is broken off one silence bound after its last progress, the fifth retry fails the task
    // with the reason, and the next download runs.
    void silentDownloadGivesUp_data()
    {
        QTest::addColumn<bool>("repeats");
        QTest::newRow("sends nothing") << false;
        QTest::newRow("repeats its position") << true;
    }
    void silentDownloadGivesUp()
    {
        QFETCH(bool, repeats);
        GateQueue g(folder.filePath(QStringLiteral("silent")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        h.allMute = !repeats;
        QSignalSpy started(&q, &CDownloadQueue::sig_started);
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);
        const int a = q.AddTask(FileTask(1, 0, t0));
        const int b = q.AddTask(FileTask(1, 1, t0 + 600));
        const auto step = [&] {
            for (const auto& answer : std::exchange(h.answers, {})) {
                q.ReportPauseAnswer(answer.first, answer.second);
                QVERIFY(SettleDownloads(q));
            }
            QVERIFY(TickSettled(q));
            // Each report names where the download stands, never further than the first.
            const DOWNLOAD_TASK* t = q.FindTask(q.RunningTask());
            if (repeats && t && h.live.contains(t->sessionId))
                q.ReportProgress(t->sessionId, 300, 1 << 20);
        };
        step();
        QCOMPARE(q.RunningTask(), a);
        h.nowMs += CDownloadQueue::kSilenceMs - 1;
        step();
        QCOMPARE(q.RunningTask(), a);
        QCOMPARE(q.FindTask(a)->retries, 0);
        h.nowMs += 1;
        step();
        QCOMPARE(q.FindTask(a)->retries, 1);
        QVERIFY(!h.live.contains(41));
        QCOMPARE(q.StatusText(a),
                 Tr("PlayBack.The device sent nothing for %1 s").arg(60) + QStringLiteral(". ")
                     + Tr("PlayBack.Trying again in %1 s").arg(5) + QLatin1Char(' ')
                     + Tr("PlayBack.(try %1 of %2)").arg(1).arg(5));
        // Each further try is as silent; bounded well above five silence bounds and pauses.
        for (int i = 0; i < 20 * CDownloadQueue::kSilenceMs / 1000 && q.FindTask(a)->state != DOWNLOAD_TASK::kFailed;
             ++i) {
            h.nowMs += 1000;
            step();
        }
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFailed));
        int startsOfA = 0;
        for (const QList<QVariant>& s : started)
            startsOfA += s.at(0).toInt() == a ? 1 : 0;
        QCOMPARE(startsOfA, 1 + CDownloadQueue::kMaxRetries);
        QCOMPARE(q.StatusText(a),
                 Tr("PlayBack.The device sent nothing for %1 s").arg(60) + QStringLiteral(". ")
                     + Tr("PlayBack.Gave up after %1 tries.").arg(6));
        step();
        QCOMPARE(q.RunningTask(), b);
    }

    // Two downloads (A then B) through pauses, resumes, drops, stalls and refused logins in
    // different orders, against a stand-in module that holds sessions, loses them when the device
    // drops and answers every pause and resume: whatever came, both end finished, each from a
    // session the module held, and a sequence without faults counts no tries.
    void queueSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("sameChannel");
        QTest::addColumn<bool>("faults");
        QTest::newRow("pause, the other runs, resume")
            << QStringList{"tick", "progress", "pause A", "tick", "resume A", "tick", "progress"} << false << false;
        QTest::newRow("resumed, waiting its turn, device drops")
            << QStringList{"tick", "pause A", "tick", "resume A", "tick", "drop", "tick", "tick", "back"} << false
            << true;
        QTest::newRow("paused, device drops, resumed")
            << QStringList{"tick", "pause A", "tick", "drop", "tick", "back", "resume A", "tick"} << false << true;
        QTest::newRow("resumed, device drops without a word")
            << QStringList{"tick", "pause A", "tick", "resume A", "drop-silent", "tick", "back"} << false << true;
        QTest::newRow("paused, device drops without a word, resumed after B")
            << QStringList{"tick", "pause A", "tick", "drop-silent", "tick", "back", "tick", "finish", "resume A"}
            << false << true;
        QTest::newRow("running download stalls, module silent")
            << QStringList{"tick", "progress", "stall", "silence", "unstall"} << false << true;
        QTest::newRow("resumed into a stall")
            << QStringList{"tick", "pause A", "tick", "stall", "resume A", "finish", "silence", "unstall"} << false
            << true;
        QTest::newRow("refused logins while held")
            << QStringList{"tick", "pause A", "tick", "resume A", "drop", "refuse", "back"} << false << true;
        QTest::newRow("pause twice, resume twice")
            << QStringList{"tick", "pause A", "pause A", "tick", "resume A", "resume A", "tick"} << false << false;
        QTest::newRow("same channel: the paused one lets it go")
            << QStringList{"tick", "progress", "pause A", "tick", "tick", "resume A", "tick"} << true << false;
        // The module holds the session and answers for it, but the device never sends a byte.
        QTest::newRow("taken, never fed") << QStringList{"tick", "mute"} << false << true;
        QTest::newRow("taken, never fed, then silence") << QStringList{"tick", "mute", "silence"} << false << true;
        QTest::newRow("fed a little, then never again")
            << QStringList{"tick", "progress", "mute", "tick", "pause A", "resume A"} << false << true;
        QTest::newRow("paused long while the other is fed")
            << QStringList{"tick", "progress", "pause A", "tick", "fed", "resume A", "tick"} << false << false;
        // The device answers on and on with the position it already reported: no progress.
        QTest::newRow("reports the same position on and on")
            << QStringList{"tick", "progress", "stuck", "tick"} << false << true;
        QTest::newRow("paused, resumed, then the same position on and on")
            << QStringList{"tick", "progress", "pause A", "tick",     "resume A",
                           "tick", "finish",   "tick",    "progress", "stuck"}
            << false << true;
    }
    void queueSequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, sameChannel);
        QFETCH(bool, faults);
        GateQueue g(folder.filePath(QStringLiteral("sequences")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        h.devices[1].login = 7;
        QSignalSpy failed(&q, &CDownloadQueue::sig_failed);
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);
        const int a = q.AddTask(FileTask(1, 0, t0));
        const int b = q.AddTask(FileTask(1, sameChannel ? 0 : 1, t0 + 600));
        const auto idOf = [&](const QString& step) { return step.endsWith(QLatin1Char('A')) ? a : b; };
        // What the page relays between two ticks: the module's answers and refused opens.
        const auto relay = [&] {
            const auto answers = std::exchange(h.answers, {});
            for (const auto& answer : answers) {
                q.ReportPauseAnswer(answer.first, answer.second);
                QVERIFY(SettleDownloads(q));
            }
            for (int session : std::exchange(h.refusedOpens, {})) {
                q.SetDownloadStatus(session, DOWNLOAD_TASK::kFailed, QString());
                QVERIFY(SettleDownloads(q));
            }
        };
        const auto tick = [&] {
            relay();
            QVERIFY(TickSettled(q));
            relay();
            h.nowMs += 1000;
        };
        const auto running = [&] {
            const DOWNLOAD_TASK* t = q.FindTask(q.RunningTask());
            return t ? t->sessionId : 0;
        };
        const auto drop = [&](bool tell) {
            h.devices[1].loggedIn = false;
            const QList<int> lost = h.live.keys();
            h.live.clear();
            if (tell)
                for (int session : lost) {
                    q.SetDownloadStatus(session, DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
                    QVERIFY(SettleDownloads(q));
                }
        };
        for (const QString& step : steps) {
            if (step == QLatin1String("tick")) {
                tick();
            } else if (step.startsWith(QLatin1String("pause ")) || step.startsWith(QLatin1String("resume "))) {
                q.SetTaskPaused(idOf(step), step.startsWith(QLatin1String("pause ")));
                relay();
            } else if (step == QLatin1String("progress")) {
                if (h.live.contains(running()) && !h.mute.contains(running()))
                    q.ReportProgress(running(), 300, 0);
            } else if (step == QLatin1String("mute")) {
                h.mute.insert(running());
            } else if (step == QLatin1String("fed")) {
                // As long as three silence bounds, the running download brings progress each second.
                for (int i = 0; i < 3 * CDownloadQueue::kSilenceMs / 1000; ++i) {
                    tick();
                    if (h.live.contains(running()) && !h.mute.contains(running()))
                        q.ReportProgress(running(), 1 + i % 999, 0);
                }
            } else if (step == QLatin1String("stuck")) {
                // The running download reports its position every second without moving: it is
                // broken off within a silence bound and a few seconds, as a mute one is.
                const int id = q.RunningTask();
                QVERIFY(id != 0);
                const int session = running();
                const int pose = q.FindTask(id)->furthest;
                for (int i = 0; i < CDownloadQueue::kSilenceMs / 1000 + 5 && q.FindTask(id)->retries == 0; ++i) {
                    tick();
                    if (h.live.contains(session)) {
                        q.ReportProgress(session, pose, 0);
                        QVERIFY(SettleDownloads(q));
                    }
                }
                QCOMPARE(q.FindTask(id)->retries, 1);
                QVERIFY(!h.live.contains(session));
            } else if (step == QLatin1String("finish")) {
                if (h.live.contains(running()) && !h.mute.contains(running())) {
                    q.ReportProgress(running(), 10000, 0);
                    QVERIFY(SettleDownloads(q));
                }
            } else if (step == QLatin1String("drop") || step == QLatin1String("drop-silent")) {
                drop(step == QLatin1String("drop"));
            } else if (step == QLatin1String("back")) {
                h.devices[1].loggedIn = true;
                ++h.devices[1].login;
            } else if (step == QLatin1String("refuse")) {
                for (int i = 0; i < 20; ++i)
                    tick();
            } else if (step == QLatin1String("stall")) {
                // The module lost the session without a word and answers nothing for now.
                h.live.remove(running());
                h.wedged = true;
            } else if (step == QLatin1String("unstall")) {
                h.wedged = false;
            } else if (step == QLatin1String("silence")) {
                for (int i = 0; i < 3 * CDownloadQueue::kSilenceMs / 1000; ++i)
                    tick();
            } else {
                QFAIL(qPrintable(step));
            }
        }
        // From here on every session the module holds runs to its end, unless the device never
        // feeds it; ten silence bounds leave room for a break-off and a retry.
        for (int i = 0; i < 10 * CDownloadQueue::kSilenceMs / 1000
             && !(q.FindTask(a)->state == DOWNLOAD_TASK::kFinished && q.FindTask(b)->state == DOWNLOAD_TASK::kFinished);
             ++i) {
            tick();
            if (h.live.contains(running()) && !h.mute.contains(running())) {
                q.ReportProgress(running(), 10000, 0);
                QVERIFY(SettleDownloads(q));
            }
        }
        QCOMPARE(q.FindTask(a)->state, int(DOWNLOAD_TASK::kFinished));
        QCOMPARE(q.FindTask(b)->state, int(DOWNLOAD_TASK::kFinished));
        QCOMPARE(failed.size(), 0);
        if (!faults) {
            QCOMPARE(q.FindTask(a)->retries, 0);
            QCOMPARE(q.FindTask(b)->retries, 0);
        }
    }

    // What a row says in each state, in full: only a task held up by a fault counts its tries,
    // a paused download does not make the next one look failed, a login that fails says how.
    void rowTexts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        const QString tries = QLatin1Char(' ') + Tr("PlayBack.(try %1 of %2)").arg(1).arg(5);
        QTest::newRow("started after another was paused") << "after-paused" << QString();
        QTest::newRow("resumed after a fault, waiting its turn")
            << "resumed-after-fault" << Tr("PlayBack.Waiting: another download runs");
        QTest::newRow("broken off, counting down")
            << "countdown" << QStringLiteral("Lost. ") + Tr("PlayBack.Trying again in %1 s").arg(5) + tries;
        QTest::newRow("broken off, device offline")
            << "fault-offline" << Tr("PlayBack.Waiting: the device is offline") + tries;
        QTest::newRow("device offline") << "offline" << Tr("PlayBack.Waiting: the device is offline");
        QTest::newRow("login refused")
            << "refused"
            << Tr("PlayBack.Waiting: the login to the device fails (%1)").arg(Tr("Device.Offine(System busy)"));
        QTest::newRow("paused") << "paused" << Tr("PlayBack.Paused");
        // A refused login, which nothing of the program's own sends again: what every window of
        // the device says, with what the operator can do, and no tries counted.
        QTest::newRow("wrong password") << "refused-password"
                                        << CDeviceWindowNote::Text(CDeviceWindowNote::kRefused, 0);
        QTest::newRow("broken off, wrong password")
            << "fault-refused" << CDeviceWindowNote::Text(CDeviceWindowNote::kRefused, 0);
        QTest::newRow("account locked, next try named")
            << "refused-locked" << CDeviceWindowNote::Text(CDeviceWindowNote::kRefusedLocked, kNamedTry);
    }
    void rowTexts()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        GateQueue g(folder.filePath(QStringLiteral("texts")));
        FakeHandle& h = g.h;
        CDownloadQueue& q = g.q;
        const qint64 t0 = Utc(2015, 3, 7, 9, 5, 3);
        const int a = q.AddTask(FileTask(1, 0, t0));
        const int b = q.AddTask(FileTask(1, state == QLatin1String("after-paused") ? 0 : 1, t0 + 600));
        int shown = a;
        QVERIFY(TickSettled(q));
        if (state == QLatin1String("after-paused")) {
            q.SetTaskPaused(a, true);
            QVERIFY(TickSettled(q));
            // The module refuses an open on a channel a paused download still holds.
            for (int session : std::exchange(h.refusedOpens, {})) {
                q.SetDownloadStatus(session, DOWNLOAD_TASK::kFailed, QString());
                QVERIFY(SettleDownloads(q));
            }
            QCOMPARE(q.RunningTask(), b);
            shown = b;
        } else if (state == QLatin1String("resumed-after-fault")) {
            q.SetDownloadStatus(q.FindTask(a)->sessionId, DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
            QVERIFY(SettleDownloads(q));
            QVERIFY(TickSettled(q));
            QCOMPARE(q.RunningTask(), b);
            q.SetTaskPaused(a, true);
            q.SetTaskPaused(a, false);
            QVERIFY(TickSettled(q));
        } else if (state == QLatin1String("countdown")) {
            q.SetDownloadStatus(q.FindTask(a)->sessionId, DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
            QVERIFY(SettleDownloads(q));
        } else if (state == QLatin1String("fault-offline")) {
            q.SetDownloadStatus(q.FindTask(a)->sessionId, DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
            QVERIFY(SettleDownloads(q));
            h.devices[1].loggedIn = false;
            h.nowMs += 5000;
            QVERIFY(TickSettled(q));
        } else if (state == QLatin1String("fault-refused")) {
            q.SetDownloadStatus(q.FindTask(a)->sessionId, DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
            QVERIFY(SettleDownloads(q));
            h.devices[1].loggedIn = false;
            h.devices[1].onlineState = ONLINE_STATE_WRONG_PASSWORD;
            h.nowMs += 5000;
            QVERIFY(TickSettled(q));
        } else if (state == QLatin1String("offline") || state.startsWith(QLatin1String("refused"))) {
            q.RemoveTask(a);
            q.RemoveTask(b);
            h.devices[1].loggedIn = false;
            h.devices[1].onlineState = state == QLatin1String("refused") ? 9
                : state == QLatin1String("refused-password")             ? int(ONLINE_STATE_WRONG_PASSWORD)
                : state == QLatin1String("refused-locked")               ? int(ONLINE_STATE_LOCKED)
                                                                         : 0;
            shown = q.AddTask(FileTask(1, 2, t0));
            QVERIFY(TickSettled(q));
        } else if (state == QLatin1String("paused")) {
            q.SetTaskPaused(a, true);
        }
        CLoginTryTimes::Instance().Set(1, state == QLatin1String("refused-locked") ? kNamedTry : 0);
        auto forget = qScopeGuard([] { CLoginTryTimes::Instance().Set(1, 0); });
        QCOMPARE(q.StatusText(shown), text);
    }

    // A row added while the list shows its finished downloads brings its own tab to the front,
    // scrolled to it.
    void newRowShowsOnItsTab()
    {
        CDownloadDialog list(nullptr, Env());
        list.resize(620, 300);
        list.show();
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        for (int i = 0; i < 8; ++i)
            QVERIFY(list.AddTask(FileTask(10, i, t0)));
        list.Tabs()->setCurrentIndex(1);
        QVERIFY(list.AddTask(FileTask(12, 0, t0)));
        QCOMPARE(list.Tabs()->currentIndex(), 0);
        QVERIFY(list.Exporting()->isVisible());
        CPortTable* t = list.Exporting();
        const QRect last = t->visualRect(t->model()->index(t->rowCount() - 1, 0));
        QVERIFY2(t->viewport()->rect().contains(last), "the new row is scrolled out of sight");
    }

    // The longest row text, a retry countdown in a narrow list, shows whole under its bar.
    void longRowTextShowsWhole()
    {
        CPlaybackEnv env = Env();
        const QDateTime now = QDateTime(QDate(2024, 1, 5), QTime(8, 0));
        env.clock = [now] { return now; }; // the countdown stands still
        CDownloadDialog list(nullptr, env);
        list.resize(620, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        list.SetDownloadStatus(ulong(started.last()), 4,
                               QStringLiteral("The device closed the connection while it was sending the file"));
        QVERIFY(SettleDownloads(list.Queue()));
        QLabel* status = list.RowStatus(0);
        QVERIFY(status->isVisible());
        QVERIFY(status->text().contains(Tr("PlayBack.(try %1 of %2)").arg(1).arg(5)));
        QTRY_VERIFY_WITH_TIMEOUT(status->height() >= status->heightForWidth(status->width()), 10000);
        const QRect inRow = QRect(status->mapTo(list.Exporting()->viewport(), QPoint(0, 0)), status->size());
        QVERIFY2(list.Exporting()
                     ->visualRect(list.Exporting()->model()->index(0, CDownloadDialog::kColStatus))
                     .contains(inRow),
                 "the status text reaches past its row");
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("bytes") << qint64(1023) << "1023 B";
        QTest::newRow("one KB") << qint64(1024) << "1 KB";
        QTest::newRow("half") << qint64(1536) << "1.5 KB";
        QTest::newRow("hundreds of KB") << qint64(123456) << "121 KB";
        QTest::newRow("MB") << qint64(5000000) << "4.77 MB";
        QTest::newRow("whole MB") << qint64(20 * 1024 * 1024) << "20 MB";
        QTest::newRow("GB") << qint64(1536) * 1024 * 1024 << "1.5 GB";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(CDownloadNames::SizeText(bytes), text);
    }

    // The list's rows: progress text and tool tip, the finished row moving to "Exported" with a
    // corner notice, the folder opened as a local URL, deletion above the running row, and the
    // question before a running download is deleted.
    void listRows()
    {
        CDownloadDialog list(nullptr, Env());
        list.show();
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        QVERIFY(list.AddTask(FileTask(12, 1, t0)));
        QVERIFY(!list.AddTask(FileTask(99, 0, t0)));
        CPortTable* exporting = list.Exporting();
        QCOMPARE(exporting->rowCount(), 2);
        // Each channel by its title, as its windows name it.
        QCOMPARE(exporting->item(0, 0)->text(), QStringLiteral("Cam A:") + Tr("Channel") + QStringLiteral("1"));
        QCOMPARE(exporting->item(1, 0)->text(), QStringLiteral("10.0.0.2:") + Tr("Channel") + QStringLiteral("2"));
        // Times of the file in the program's one date form; sizes in KB or MB.
        QCOMPARE(exporting->item(0, 1)->text(), QStringLiteral("2024-01-04 09:00:00"));
        QCOMPARE(exporting->item(0, 2)->text(), QStringLiteral("2024-01-04 09:10:00"));
        QCOMPARE(exporting->item(0, 3)->text(), QStringLiteral("18.8 MB"));

        // The first row's device is offline: the second starts.
        store.SetLogin(10, 0, 0);
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        QCOMPARE(QFileInfo(paths.at(0)).absolutePath(), QFileInfo(ctx->strRemoteRecordPath).absoluteFilePath());
        QVERIFY(QFileInfo(paths.at(0)).fileName().startsWith(QStringLiteral("00_01_10.0.0.2_2_")));
        const int session = started.at(0);

        // Progress comes on the main window's message thread; the row changes on the GUI thread.
        std::unique_ptr<QThread> reporter(
            QThread::create([&list, session] { list.ReportProgress(ulong(session), 505, 123456); }));
        reporter->start();
        QVERIFY(reporter->wait(10000));
        QTRY_COMPARE_WITH_TIMEOUT(list.RowBar(1)->value(), 505, 10000);
        QCOMPARE(list.RowBar(1)->toolTip(), QStringLiteral("50.5%"));
        QCOMPARE(list.RowBar(1)->text(), QStringLiteral("50.5%"));
        QCOMPARE(exporting->item(1, 3)->text(), QStringLiteral("121 KB"));

        // Deleting the row above keeps progress on the running row.
        list.DeleteTaskRow(0, true);
        QCOMPARE(exporting->rowCount(), 1);
        list.ReportProgress(ulong(session), 700, 0);
        QTRY_COMPARE_WITH_TIMEOUT(list.RowBar(0)->value(), 700, 10000);

        list.ReportProgress(ulong(session), 10000, 0);
        QTRY_COMPARE_WITH_TIMEOUT(list.Exported()->rowCount(), 1, 10000);
        QCOMPARE(exporting->rowCount(), 0);
        QCOMPARE(list.Exported()->item(0, 4)->text(), Tr("PlayBack.Completed"));
        // The file was written under its part name; the notice names the file's own name.
        const QString whole = list.Queue().FindTask(list.Queue().Exported().first())->fullPath;
        QCOMPARE(CDownloadNames::PartPath(whole), paths.at(0));
        QCOMPARE(messages.last(), QStringLiteral("hint1 ") + whole);
        QWidget* ops = list.Exported()->cellWidget(0, 5);
        list.Tabs()->setCurrentIndex(1);
        QTest::mouseClick(ops->findChild<QPushButton*>(QStringLiteral("btnOpen")), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(paths.at(0)).absolutePath())});
        QSignalSpy open(&list, &CDownloadDialog::sig_OpenDownFile);
        QTest::mouseClick(ops->findChild<QPushButton*>(QStringLiteral("btnPlay")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(open.size(), 1, 20000);
        // The file was never written: the ".h265" variant of the ".avi" name is played.
        QCOMPARE(open.at(0).at(0).toString(), QString(whole).replace(".avi", ".h265"));

        // A running download asks before it goes; Cancel keeps it.
        store.SetLogin(10, 110, 2);
        list.Tabs()->setCurrentIndex(0);
        QVERIFY(list.AddTask(FileTask(10, 2, t0)));
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 2);
        answer = false;
        QTest::mouseClick(exporting->cellWidget(0, 5)->findChild<QPushButton*>(QStringLiteral("btnDelete")),
                          Qt::LeftButton);
        QCOMPARE(exporting->rowCount(), 1);
        QVERIFY(messages.last().startsWith(QStringLiteral("ask ")));
        answer = true;
        QTest::mouseClick(exporting->cellWidget(0, 5)->findChild<QPushButton*>(QStringLiteral("btnDelete")),
                          Qt::LeftButton);
        QCOMPARE(exporting->rowCount(), 0);
        QCOMPARE(messages.last(), QStringLiteral("stop %1").arg(started.at(1)));
    }

    // A row that waits says so where the operator sees it: its channel is being played back, its
    // device is offline, another download runs, a broken-off download is tried again. A failure
    // that used up the tries checks the row's pause button and says why; unchecking it retries.
    void waitingAndFailedRows()
    {
        CPlaybackEnv env = Env();
        qint64 nowMs = QDateTime(QDate(2024, 1, 5), QTime(8, 0)).toMSecsSinceEpoch();
        env.clock = [&nowMs] { return QDateTime::fromMSecsSinceEpoch(nowMs); };
        CDownloadDialog list(nullptr, env);
        list.show();
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        QVERIFY(list.AddTask(FileTask(10, 0, t0)));
        QVERIFY(list.AddTask(FileTask(12, 0, t0)));
        CPlayWndInfo* w = ctx->GetPlaybackWndInfo(0);
        w->nDevId = 10;
        w->nChannel = 0;
        w->nState = 2;
        store.SetLogin(12, 0, DEVICE_STATE_RELOGIN); // dropped: the login module logs it in again
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QVERIFY(started.isEmpty());
        QVERIFY(list.RowBar(0)->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(list.RowStatus(0)->isVisible(), 5000);
        QCOMPARE(list.RowStatus(0)->text(), Tr("Playback.It is playing and cannot be downloaded"));
        QVERIFY(list.RowStatus(1)->isVisible());
        QVERIFY(list.RowBar(1)->isVisible());
        QCOMPARE(list.RowStatus(1)->text(), Tr("PlayBack.Waiting: the device is offline"));
        w->Reset();
        store.SetLogin(12, 112, 2);
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), 1);
        QVERIFY(list.RowBar(0)->isVisible());
        QVERIFY(!list.RowStatus(0)->isVisible());
        QCOMPARE(list.RowStatus(1)->text(), Tr("PlayBack.Waiting: another download runs"));

        list.DeleteTaskRow(1, true); // never started: no question
        QVERIFY(!messages.join(QLatin1Char(' ')).contains(QStringLiteral("ask ")));

        // The row's pause button holds the download at the device; a second press goes on.
        QTest::mouseClick(list.RowPause(0), Qt::LeftButton);
        QVERIFY(list.RowPause(0)->isChecked());
        QCOMPARE(messages.last(), QStringLiteral("pause %1 kind 2").arg(started.last()));
        QVERIFY(list.RowStatus(0)->isVisible());
        QCOMPARE(list.RowStatus(0)->text(), Tr("PlayBack.Paused"));
        QTest::mouseClick(list.RowPause(0), Qt::LeftButton);
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(messages.last(), QStringLiteral("resume %1 kind 2").arg(started.last()));
        QCOMPARE(started.size(), 1);
        QVERIFY(!list.RowStatus(0)->isVisible());

        // Broken off: tried again after a pause, the row counting the tries.
        for (int n = 1; n <= CDownloadQueue::kMaxRetries; ++n) {
            list.slot_DownLoadPose(ulong(started.last()), 300, 0);
            QCOMPARE(list.RowBar(0)->value(), 300);
            list.SetDownloadStatus(ulong(started.last()), 4, QStringLiteral("Lost."));
            QVERIFY(SettleDownloads(list.Queue()));
            QVERIFY(!list.RowPause(0)->isChecked());
            QVERIFY(list.RowStatus(0)->isVisible());
            QVERIFY2(list.RowStatus(0)->text().contains(Tr("PlayBack.(try %1 of %2)").arg(n).arg(5)),
                     qPrintable(list.RowStatus(0)->text()));
            list.StartNextDownload();
            QVERIFY(SettleDownloads(list.Queue()));
            QCOMPARE(started.size(), n);
            nowMs += CDownloadQueue::RetryDelayMs(n);
            list.StartNextDownload();
            QVERIFY(SettleDownloads(list.Queue()));
            QCOMPARE(started.size(), n + 1);
            QVERIFY(!list.RowStatus(0)->isVisible());
            QCOMPARE(list.RowBar(0)->value(), 0); // made anew
        }
        list.SetDownloadStatus(ulong(started.last()), 4, QStringLiteral("Lost."));
        QVERIFY(SettleDownloads(list.Queue()));
        QVERIFY(list.RowPause(0)->isChecked());
        QCOMPARE(list.Queue().FindTask(1)->state, int(DOWNLOAD_TASK::kFailed));
        QVERIFY(list.RowStatus(0)->isVisible());
        QCOMPARE(list.RowStatus(0)->text(), QStringLiteral("Lost. ") + Tr("PlayBack.Gave up after %1 tries.").arg(6));
        QTest::mouseClick(list.RowPause(0), Qt::LeftButton);
        QVERIFY(!list.RowPause(0)->isChecked());
        const int before = started.size();
        list.StartNextDownload();
        QVERIFY(SettleDownloads(list.Queue()));
        QCOMPARE(started.size(), before + 1);
    }

    // The results dialog: numbered rows with their times, Download buttons by the device rule,
    // check-all, and three checked rows making three tasks with one notice; the rows keep their
    // own copies after the registry dropped the answer.
    void resultsHandOver()
    {
        CPlayBackWidget page(nullptr, Env());
        CSeachResultsDialog* dlg = page.ResultsDialog();
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
        VG_Record_Result_Info info;
        info.entries = {Entry(10, 0, t0, 600), Entry(10, 0, t0 + 600, 600), Entry(10, 0, t0 + 1200, 600)};
        sessions.SetRecordList(300, info);
        VG_Record_Result_Info copy;
        QCOMPARE(sessions.GetRecordList(300, copy), 0);
        dlg->slot_InsertRecords(copy);
        sessions.RemoveRecordList(300);
        copy = VG_Record_Result_Info();
        QTableWidget* table = dlg->Table();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(2, 0)->text(), QStringLiteral("3"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("09:00:00 - 09:10:00"));
        QVERIFY(table->cellWidget(1, 3)->findChild<QPushButton*>(QStringLiteral("btnDownload")));

        for (int r = 0; r < 3; ++r)
            table->item(r, 0)->setCheckState(Qt::Checked);
        QCOMPARE(dlg->Header()->CheckState(), int(CCheckBoxHeaderView::Checked));
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(dlg->Header()->CheckState(), int(CCheckBoxHeaderView::PartlyChecked));
        table->item(1, 0)->setCheckState(Qt::Checked);

        QSignalSpy showList(dlg, &CSeachResultsDialog::sig_btnDownload_click);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnDownSeleted")), Qt::LeftButton);
        QCOMPARE(page.DownloadList()->Exporting()->rowCount(), 3);
        QCOMPARE(showList.size(), 1);
        QCOMPARE(messages.filter(QStringLiteral("hint0")).size(), 1);
        const DOWNLOAD_TASK* third = page.DownloadList()->Queue().FindTask(3);
        QVERIFY(third);
        QCOMPARE(third->startTime, qint32(t0 + 1200));

        // Without the backup right the list refuses the record, and the operator is told.
        ctx->bAdministrator = false;
        ctx->mapChannelRight.insert(QStringLiteral("10:0"), QStringLiteral("2"));
        messages.clear();
        QTest::mouseClick(table->cellWidget(0, 3)->findChild<QPushButton*>(QStringLiteral("btnDownload")),
                          Qt::LeftButton);
        QCOMPARE(page.DownloadList()->Exporting()->rowCount(), 3);
        QCOMPARE(messages.size(), 1);
        QVERIFY(!messages.at(0).startsWith(QStringLiteral("hint")));

        // Play selected hands over every checked entry in one record and hides the dialog.
        dlg->show();
        QSignalSpy play(dlg, &CSeachResultsDialog::sig_startfilePlayback);
        table->item(0, 0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnPlayselected")), Qt::LeftButton);
        QCOMPARE(play.size(), 1);
        const auto chosen = play.at(0).at(0).value<Series_Play_Info_t>();
        QCOMPARE(chosen.entries.size(), 2);
        QCOMPARE(chosen.entries.at(1).startTime, qint32(t0 + 1200));
        QVERIFY(dlg->isHidden());

        // A device whose status word is set gets no Download button on its video rows.
        store.store->UpdateDevice(10, [](DEVICE_INFO& d) { d.LoginValue9 = 1; });
        dlg->slot_InsertRecords(info);
        QVERIFY(!table->cellWidget(0, 3)->findChild<QPushButton*>(QStringLiteral("btnDownload")));
        store.store->UpdateDevice(10, [](DEVICE_INFO& d) { d.LoginValue9 = 0; });
    }

    // A full page of rows builds buttons for the rows in sight and a few beyond, not a widget set
    // per row; a row far down gets its buttons (and their tool tips) once scrolled to, and they
    // download and play that row.
    void resultsRowButtonsBuiltInSight()
    {
        CPlayBackWidget page(nullptr, Env());
        CSeachResultsDialog* dlg = page.ResultsDialog();
        const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(0, 0)).toSecsSinceEpoch();
        VG_Record_Result_Info info;
        for (int i = 0; i < CRecordQuery::kLargestCount; ++i)
            info.entries.append(Entry(10, 0, t0 + i * 240, 240));
        dlg->resize(600, 400);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->slot_InsertRecords(info);
        QTableWidget* table = dlg->Table();
        QCOMPARE(table->rowCount(), CRecordQuery::kLargestCount);
        auto built = [table] {
            int n = 0;
            for (int r = 0; r < table->rowCount(); ++r)
                n += table->cellWidget(r, 3) ? 1 : 0;
            return n;
        };
        auto inSight = [table] {
            QList<int> rows;
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->viewport()->rect().intersects(table->visualRect(table->model()->index(r, 3))))
                    rows << r;
            return rows;
        };
        const QList<int> first = inSight();
        QVERIFY(first.size() >= 2);
        for (int r : first)
            QVERIFY2(table->cellWidget(r, 3), qPrintable(QString::number(r)));
        const int bound = int(first.size()) + 2 * CSeachResultsDialog::kSpareRows;
        QVERIFY2(built() <= bound, qPrintable(QStringLiteral("%1 > %2").arg(built()).arg(bound)));

        const int far = CRecordQuery::kLargestCount - 20;
        QVERIFY(!first.contains(far));
        table->scrollTo(table->model()->index(far, 3));
        QTRY_VERIFY_WITH_TIMEOUT(inSight().contains(far), 5000);
        for (int r : inSight())
            QVERIFY2(table->cellWidget(r, 3), qPrintable(QString::number(r)));
        QVERIFY2(built() <= 2 * bound, qPrintable(QString::number(built())));
        QWidget* cell = table->cellWidget(far, 3);
        QVERIFY(cell);
        auto* down = cell->findChild<QPushButton*>(QStringLiteral("btnDownload"));
        auto* play = cell->findChild<QPushButton*>(QStringLiteral("btnPlay"));
        QVERIFY(down && play);
        QCOMPARE(down->toolTip(), Tr("PlayBack.Download"));
        QCOMPARE(play->toolTip(), Tr("PlayBack.Play"));
        QTRY_VERIFY_WITH_TIMEOUT(down->isVisible() && play->isVisible(), 5000);
        QVERIFY(table->viewport()->rect().contains(QRect(down->mapTo(table->viewport(), QPoint(0, 0)), down->size())));
        QVERIFY(!play->icon().isNull());

        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(page.DownloadList()->Exporting()->rowCount(), 1);
        const QList<int>& queued = page.DownloadList()->Queue().Exporting();
        QCOMPARE(queued.size(), 1);
        const DOWNLOAD_TASK* task = page.DownloadList()->Queue().FindTask(queued.first());
        QVERIFY(task);
        QCOMPARE(task->entries.size(), 1);
        QCOMPARE(task->entries.at(0).startTime, qint32(t0 + far * 240));

        QSignalSpy played(dlg, &CSeachResultsDialog::sig_startfilePlayback);
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(played.size(), 1);
        const auto chosen = played.at(0).at(0).value<Series_Play_Info_t>();
        QCOMPARE(chosen.entries.size(), 1);
        QCOMPARE(chosen.entries.at(0).startTime, qint32(t0 + far * 240));

        // A new answer starts over: its buttons are again those of the rows in sight.
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->slot_InsertRecords(info);
        QCOMPARE(table->verticalScrollBar()->value(), 0);
        QVERIFY2(built() <= bound, qPrintable(QString::number(built())));
        QVERIFY(table->cellWidget(0, 3));

        // Filled while hidden, then shown taller: the rows that come into sight get their buttons.
        dlg->hide();
        dlg->slot_InsertRecords(info);
        dlg->resize(600, 900);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QTRY_VERIFY_WITH_TIMEOUT(inSight().size() > first.size(), 5000);
        for (int r : inSight())
            QVERIFY2(table->cellWidget(r, 3), qPrintable(QString::number(r)));
    }

    // The results read like the program's other tables: sizes as the download list writes them,
    // a time range with its dash, headings aligned with their values, every column in sight at
    // the dialog's size, the query's times in the program's date form and the channel by its name.
    void resultsReadLikeTheOtherTables()
    {
        CPlayBackWidget page(nullptr, Env());
        CSeachResultsDialog* dlg = page.ResultsDialog();
        VG_CHANNELNAME_CFG names{};
        std::strcpy(names.Entries[0].Name, "Lobby entrance");
        QCOMPARE(store.store->SetChannelNames(10, names), 0);
        const QDateTime from(QDate(2026, 12, 14), QTime(0, 0));
        const QDateTime to(QDate(2026, 12, 14), QTime(23, 59, 59));
        dlg->slot_onSearched(10, 0, CRecordQuery::TimeText(from, to), 0);
        VG_Record_Result_Info info;
        info.entries = {Entry(10, 0, from.toSecsSinceEpoch(), 539), Entry(10, 0, from.toSecsSinceEpoch() + 600, 30)};
        info.entries[0].fileSize = 17694720;
        dlg->slot_InsertRecords(info);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QTableWidget* table = dlg->Table();
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("00:00:00 - 00:08:59"));
        QCOMPARE(table->item(0, 2)->text(), CDownloadNames::SizeText(17694720));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("16.9 MB"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("960 KB"));
        const QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < 3; ++c) {
            const QVariant head = table->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
            const Qt::Alignment headAlign = head.isValid() ? Qt::Alignment(head.toInt()) : header->defaultAlignment();
            const QVariant cell = table->item(0, c)->data(Qt::TextAlignmentRole);
            const Qt::Alignment cellAlign = cell.isValid() ? Qt::Alignment(cell.toInt()) : Qt::AlignLeft;
            QCOMPARE(int(headAlign & Qt::AlignHorizontal_Mask), int(cellAlign & Qt::AlignHorizontal_Mask));
        }
        QTRY_VERIFY(!table->horizontalScrollBar()->isVisible());
        auto columns = [header] {
            int sum = 0;
            for (int c = 0; c < header->count(); ++c)
                sum += header->sectionSize(c);
            return sum;
        };
        QTRY_VERIFY2(columns() <= table->viewport()->width(),
                     qPrintable(QStringLiteral("%1 in %2").arg(columns()).arg(table->viewport()->width())));
        const QStringList labels = [&] {
            QStringList out;
            for (QLabel* l : dlg->findChildren<QLabel*>())
                out << l->text();
            return out;
        }();
        QVERIFY2(labels.contains(QStringLiteral("2026-12-14 00:00:00 - 2026-12-14 23:59:59")),
                 qPrintable(labels.join('|')));
        QVERIFY2(labels.contains(QStringLiteral("Lobby entrance")), qPrintable(labels.join('|')));
        store.store->SetChannelNames(10, VG_CHANNELNAME_CFG{});
    }

    // The results list gives sizes in their unit: a device states bytes, the local index keeps
    // KB (a 1.65 MB recording reads "1.65 MB" either way).
    void resultSizes_data()
    {
        QTest::addColumn<int>("sourceKind");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QString>("text");
        QTest::newRow("device, bytes") << 0 << 1730150 << "1.65 MB";
        QTest::newRow("local, KB") << 1 << 1690 << "1.65 MB";
        QTest::newRow("local, small") << 1 << 900 << "900 KB";
        QTest::newRow("local, GB") << 1 << 3 * 1024 * 1024 / 2 << "1.5 GB";
        QTest::newRow("local, past 2 GB") << 1 << 3 * 1024 * 1024 << "3 GB";
        QTest::newRow("device, empty") << 0 << 0 << "0 B";
    }
    void resultSizes()
    {
        QFETCH(int, sourceKind);
        QFETCH(int, fileSize);
        QFETCH(QString, text);
        CPlayBackWidget page(nullptr, Env());
        CSeachResultsDialog* dlg = page.ResultsDialog();
        const QDateTime from(QDate(2026, 12, 14), QTime(0, 0));
        dlg->slot_onSearched(10, 0, CRecordQuery::TimeText(from, from.addSecs(3600)), sourceKind == 1 ? 1 : 0);
        VG_Record_Result_Info info;
        info.entries = {Entry(10, 0, from.toSecsSinceEpoch(), 60)};
        info.entries[0].sourceKind = quint8(sourceKind);
        info.entries[0].fileSize = fileSize;
        dlg->slot_InsertRecords(info);
        QCOMPARE(dlg->Table()->item(0, 2)->text(), text);
    }

    // 400 recordings in a day, entered in no order: the local search lists the first 320 by
    // recording time, knows that more exist, and the next page from where it stopped lists the
    // other 80: every recording of the day is reachable, none twice.
    void localSearchPagesOn()
    {
        const QString data = folder.filePath(QStringLiteral("pagedata"));
        const QString files = folder.filePath(QStringLiteral("pagefiles"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(files));
        CStorageIndex index(data);
        index.SetRecordFolder(files);
        const QDateTime day(QDate(2026, 12, 14), QTime(0, 0));
        const qint64 t0 = day.toSecsSinceEpoch();
        QVector<int> order(400);
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        for (int i : order) {
            const QString path = QDir(files).filePath(QStringLiteral("rec%1.h264").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(WriteFile(path, "data"));
            VG_Record_File_Info r;
            r.deviceId = 10;
            r.channel = 0;
            r.recordType = quint8(CStorageIndex::kManualRecordType);
            r.startTime = qint32(t0 + i * 48);
            r.endTime = r.startTime + 47;
            r.fileSize = 1690;
            Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
            QVERIFY(index.InsertRecord(r));
        }
        QList<qint32> seen;
        PLAYBACK_QUERY q = CRecordQuery::LocalQuery(1, false, 10, 0, day, day.addSecs(86399),
                                                    CStorageIndex::kManualRecordType, QByteArray("10.0.0.5"));
        q.fixed320 = CRecordQuery::kLocalAsk; // as the local panel asks
        QList<int> pages;
        for (int n = 0; n < 5; ++n) {
            QVector<VG_Record_File_Info> rows(CRecordQuery::kLocalAsk);
            const int count = index.QueryRecords(q, rows.data(), rows.size());
            QVERIFY(count > 0);
            const CRecordQuery::LocalPage page = CRecordQuery::PageOf(rows, count);
            pages << page.listed;
            for (int i = 0; i < page.listed; ++i)
                seen << rows[i].startTime;
            if (page.moreFrom == 0)
                break;
            QCOMPARE(page.moreFrom, qint32(t0 + seen.size() * 48));
            q.startTime = page.moreFrom;
        }
        QCOMPARE(pages, (QList<int>{320, 80}));
        QCOMPARE(seen.size(), 400);
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], qint32(t0 + i * 48));
    }

    // The results list of a local search that found more says so, in both skins whole, and its
    // button asks for the next page from the first recording left out.
    void localResultsSayMoreExist_data() { skins_data(); }
    void localResultsSayMoreExist()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        auto restore = qScopeGuard([] { widgetfixture::SelectSkin(1); });
        CPlayBackWidget page(nullptr, Env());
        CSeachResultsDialog* dlg = page.ResultsDialog();
        const QDateTime from(QDate(2026, 12, 14), QTime(0, 0));
        dlg->slot_onSearched(10, 0, CRecordQuery::TimeText(from, from.addSecs(86399)), 1);
        VG_Record_Result_Info info;
        for (int i = 0; i < CRecordQuery::kLargestCount; ++i) {
            info.entries << Entry(10, 0, from.toSecsSinceEpoch() + i * 60, 59);
            info.entries.last().sourceKind = 1;
        }
        info.moreFrom = qint32(from.toSecsSinceEpoch() + 320 * 60);
        dlg->slot_InsertRecords(info);
        dlg->resize(dlg->UsableWidth(), 480);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QLabel* notice = dlg->MoreNotice();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 10000);
        QVERIFY(dlg->MoreButton()->isVisible());
        QCOMPARE(notice->text(),
                 Tr("PlayBack.More recordings match: the first %1 are listed, up to %2. Show the next ones, or "
                    "narrow the time.")
                     .arg(320)
                     .arg(QStringLiteral("05:19:00")));
        QTRY_VERIFY_WITH_TIMEOUT(notice->height() >= notice->heightForWidth(notice->width()), 10000);
        QVERIFY(dlg->rect().contains(QRect(dlg->MoreButton()->mapTo(dlg, QPoint(0, 0)), dlg->MoreButton()->size())));
        QSignalSpy next(dlg, &CSeachResultsDialog::sig_searchLocalFrom);
        QTest::mouseClick(dlg->MoreButton(), Qt::LeftButton);
        QCOMPARE(next.size(), 1);
        QCOMPARE(next.first().first().toLongLong(), qint64(info.moreFrom));
        // Everything listed: no notice.
        info.moreFrom = 0;
        dlg->slot_InsertRecords(info);
        QVERIFY(!notice->isVisible());
        QVERIFY(!dlg->MoreButton()->isVisible());
    }

    // The list reads as downloads: its tabs say what is downloading and what is done, its first
    // column is headed by what it holds (the channel), its sizes without a fixed unit.
    void listCaptions()
    {
        CPlayBackWidget page(nullptr, Env());
        auto* tabs = page.DownloadList()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Downloading"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Downloaded"));
        for (CPortTable* table : {page.DownloadList()->Exporting(), page.DownloadList()->Exported()}) {
            QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Channel"));
            QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Size"));
        }
    }

    void skins_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    // In each skin the list shows every value whole: the channel by its title, both times and the
    // size; a row that waits while another download runs says so, on one line, on its own row.
    void listShowsWholeValues_data() { skins_data(); }
    void listShowsWholeValues()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        VG_CHANNELNAME_CFG names{};
        std::strcpy(names.Entries[0].Name, "Lobby entrance");
        QCOMPARE(store.store->SetChannelNames(10, names), 0);
        const auto back = qScopeGuard([this] { store.store->SetChannelNames(10, VG_CHANNELNAME_CFG{}); });
        CPlayBackWidget page(nullptr, Env());
        CDownloadDialog* list = page.DownloadList();
        const qint64 t0 = QDateTime(QDate(2026, 12, 14), QTime(0, 0)).toSecsSinceEpoch();
        QVERIFY(list->AddTask(FileTask(10, 0, t0)));
        QVERIFY(list->AddTask(FileTask(10, 1, t0 + 600)));
        // The first is paused and the second starts; the first, resumed, waits for the second.
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        list->SetTaskPaused(0, true);
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        list->SetTaskPaused(0, false);
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        QCOMPARE(started.size(), 2);
        QCOMPARE(list->Queue().RunningTask(), 2);
        list->show();
        page.PlaceDownloadList(QRect(0, 0, 1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(list));
        CPortTable* t = list->Exporting();
        QCOMPARE(t->item(0, CDownloadDialog::kColName)->text(), QStringLiteral("Cam A:Lobby entrance"));
        QCOMPARE(t->item(0, CDownloadDialog::kColStart)->text(), QStringLiteral("2026-12-14 00:00:00"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            widgetfixture::CutCells(t, CDownloadDialog::kColStatus).isEmpty(),
            qPrintable(widgetfixture::CutCells(t, CDownloadDialog::kColStatus).join(QLatin1Char('|'))), 5000);
        QLabel* waiting = list->RowStatus(0);
        QVERIFY(waiting->isVisible());
        QCOMPARE(waiting->text(), Tr("PlayBack.Waiting: another download runs"));
        QTRY_VERIFY_WITH_TIMEOUT(waiting->width() > 0, 5000);
        QVERIFY2(waiting->fontMetrics().horizontalAdvance(waiting->text()) <= waiting->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(waiting->fontMetrics().horizontalAdvance(waiting->text()))
                                .arg(waiting->contentsRect().width())));
        QVERIFY(!list->RowStatus(1)->isVisible());
        // Finished, the row reads as whole in the other tab.
        list->slot_DownLoadPose(ulong(started.last()), 10000, 0);
        QVERIFY(SettleDownloads(list->Queue()));
        list->Tabs()->setCurrentIndex(1);
        QTRY_VERIFY2_WITH_TIMEOUT(
            widgetfixture::CutCells(list->Exported(), CDownloadDialog::kColOperation).isEmpty(),
            qPrintable(
                widgetfixture::CutCells(list->Exported(), CDownloadDialog::kColOperation).join(QLatin1Char('|'))),
            5000);
    }

    // On a 1280x800 screen the list opened from the results and the results never hide each
    // other: every control of the results (the channel chooser, the buttons, each row's play and
    // download buttons) stays clear of the list and in sight, and both show their values whole.
    void listBesideResultsAt1280x800_data() { skins_data(); }
    void listBesideResultsAt1280x800()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        CPlayBackWidget page(nullptr, Env());
        page.setGeometry(0, 60, 1280, 700);
        page.show();
        CSeachResultsDialog* results = page.ResultsDialog();
        PLAYBACK_QUERY_LIST queries;
        for (int ch : {0, 1}) {
            PLAYBACK_QUERY q;
            q.deviceId = 10;
            q.channel = ch;
            q.queryId = 600 + ch;
            queries.queries.append(q);
        }
        results->SetQueryList(&queries);
        const QDateTime from(QDate(2026, 12, 14), QTime(0, 0));
        results->slot_onSearched(10, 0, CRecordQuery::TimeText(from, from.addSecs(86399)), 2);
        VG_Record_Result_Info info;
        for (int i = 0; i < 6; ++i)
            info.entries.append(Entry(10, 0, from.toSecsSinceEpoch() + i * 600, 539));
        results->slot_InsertRecords(info);
        page.slot_ShowSearchResult();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QVERIFY(page.AddToDownloadList(FileTask(10, 0, from.toSecsSinceEpoch())));
        CDownloadDialog* list = page.DownloadList();
        list->show();
        const QRect screen(0, 0, 1280, 800);
        page.PlaceDownloadList(screen);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QTRY_VERIFY_WITH_TIMEOUT(!results->frameGeometry().intersects(list->frameGeometry()), 5000);
        QVERIFY2(screen.contains(results->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(results->x())
                                .arg(results->y())
                                .arg(results->width())
                                .arg(results->height())));
        QVERIFY2(
            screen.contains(list->frameGeometry()),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(list->x()).arg(list->y()).arg(list->width()).arg(list->height())));
        QList<QWidget*> controls{results->findChild<QComboBox*>(QStringLiteral("cmbQueryChannel_d")),
                                 results->findChild<QPushButton*>(QStringLiteral("btnPlayselected")),
                                 results->findChild<QPushButton*>(QStringLiteral("btnDownSeleted"))};
        QTableWidget* table = results->Table();
        int rowsInSight = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (!table->viewport()->rect().contains(table->visualRect(table->model()->index(r, 3))))
                continue;
            ++rowsInSight;
            for (QPushButton* b : table->cellWidget(r, 3)->findChildren<QPushButton*>())
                controls << b;
        }
        QVERIFY(rowsInSight >= 2);
        QCOMPARE(controls.size(), 3 + 2 * rowsInSight);
        for (QWidget* c : controls) {
            QVERIFY(c);
            QTRY_VERIFY_WITH_TIMEOUT(c->isVisible(), 5000);
            QVERIFY2(!Global(c).intersects(list->frameGeometry()), qPrintable(c->objectName()));
            QVERIFY2(results->frameGeometry().contains(Global(c)), qPrintable(c->objectName()));
        }
        // The row buttons stand inside their column, in sight.
        for (int r = 0; r < table->rowCount(); ++r) {
            const QRect cell = table->visualRect(table->model()->index(r, 3));
            if (!table->viewport()->rect().contains(cell))
                continue;
            for (QPushButton* b : table->cellWidget(r, 3)->findChildren<QPushButton*>())
                QVERIFY2(
                    table->viewport()->rect().contains(QRect(b->mapTo(table->viewport(), QPoint(0, 0)), b->size())),
                    qPrintable(b->objectName()));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(widgetfixture::CutCells(table, 3).isEmpty(),
                                  qPrintable(widgetfixture::CutCells(table, 3).join(QLatin1Char('|'))), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            widgetfixture::CutCells(list->Exporting(), CDownloadDialog::kColStatus).isEmpty(),
            qPrintable(widgetfixture::CutCells(list->Exporting(), CDownloadDialog::kColStatus).join(QLatin1Char('|'))),
            5000);
    }

    // The results' channel chooser shows each channel's whole name, also when a later search
    // brings longer names than the first one did.
    void channelChooserShowsWholeNames()
    {
        VG_CHANNELNAME_CFG names{};
        std::strcpy(names.Entries[0].Name, "Cam A Main Entrance CH1");
        std::strcpy(names.Entries[1].Name, "Cam A Main Entrance CH2");
        QCOMPARE(store.store->SetChannelNames(10, names), 0);
        const auto back = qScopeGuard([this] { store.store->SetChannelNames(10, VG_CHANNELNAME_CFG{}); });
        CPlayBackWidget page(nullptr, Env());
        CSeachResultsDialog* results = page.ResultsDialog();
        results->resize(600, 400);
        results->show();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        auto* chooser = results->findChild<QComboBox*>(QStringLiteral("cmbQueryChannel_d"));
        QVERIFY(chooser);
        const auto lacking = [chooser] {
            // How much the widest name lacks in the chooser's text field (0: all whole), which
            // draws its text past the icon and 4 pixels, 1 pixel in from either side.
            QStyleOptionComboBox opt;
            opt.initFrom(chooser);
            opt.editable = false;
            opt.frame = true;
            opt.iconSize = chooser->iconSize();
            const QRect field = chooser->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                                 QStyle::SC_ComboBoxEditField, chooser);
            int lack = 0;
            for (int i = 0; i < chooser->count(); ++i) {
                const int needed = chooser->fontMetrics().horizontalAdvance(chooser->itemText(i))
                    + chooser->iconSize().width() + 4 + 2;
                lack = qMax(lack, needed - field.width());
            }
            return lack;
        };
        // A search of two channels with short names first, then one of channels with longer names.
        PLAYBACK_QUERY_LIST queries;
        for (int ch : {0, 1}) {
            PLAYBACK_QUERY q;
            q.deviceId = 14;
            q.channel = ch;
            queries.queries.append(q);
        }
        results->SetQueryList(&queries);
        const QDateTime day(QDate(2026, 12, 14), QTime(0, 0));
        const QString range = CRecordQuery::TimeText(day, day.addSecs(86399));
        results->slot_onSearched(14, 0, range, 2);
        QTRY_VERIFY_WITH_TIMEOUT(chooser->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lacking(), 0, 5000);
        for (PLAYBACK_QUERY& q : queries.queries)
            q.deviceId = 10;
        results->slot_onSearched(10, 0, range, 2);
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->itemText(0), QStringLiteral("Cam A Main Entrance CH1"));
        QTRY_COMPARE_WITH_TIMEOUT(lacking(), 0, 5000);
    }

    // Both skins: every visible text of the page, the list and the dialog is translated.
    void bothSkins()
    {
        auto raw = [](const QString& t) {
            return t.startsWith(QLatin1String("PlayBack.")) || t.startsWith(QLatin1String("Playback."));
        };
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            CPlayBackWidget page(nullptr, Env());
            page.resize(1000, 700);
            page.show();
            page.DownloadList()->show();
            page.ResultsDialog()->show();
            const qint64 t0 = QDateTime(QDate(2024, 1, 4), QTime(9, 0)).toSecsSinceEpoch();
            VG_Record_Result_Info info;
            info.entries = {Entry(10, 0, t0, 600)};
            page.ResultsDialog()->slot_InsertRecords(info);
            QVERIFY(page.DownloadList()->AddTask(FileTask(10, 0, t0)));
            QStringList texts;
            for (QWidget* root : {static_cast<QWidget*>(&page), static_cast<QWidget*>(page.DownloadList()),
                                  static_cast<QWidget*>(page.ResultsDialog())}) {
                for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
                    texts << b->text() << b->toolTip();
                for (QLabel* l : root->findChildren<QLabel*>())
                    texts << l->text();
                for (QComboBox* c : root->findChildren<QComboBox*>())
                    for (int i = 0; i < c->count(); ++i)
                        texts << c->itemText(i);
                for (QTableWidget* t : root->findChildren<QTableWidget*>())
                    for (int i = 0; i < t->columnCount(); ++i)
                        texts << (t->horizontalHeaderItem(i) ? t->horizontalHeaderItem(i)->text() : QString());
                for (QTabWidget* t : root->findChildren<QTabWidget*>())
                    for (int i = 0; i < t->count(); ++i)
                        texts << t->tabText(i);
            }
            QVERIFY(texts.contains(Tr("PlayBack.Search")));
            // Every button shows its text or its icon; the progress bar has room in its row.
            for (QWidget* root :
                 {static_cast<QWidget*>(page.DownloadList()), static_cast<QWidget*>(page.ResultsDialog())})
                for (QPushButton* b : root->findChildren<QPushButton*>())
                    if (b->isVisibleTo(root))
                        QVERIFY2(!b->text().isEmpty() || !b->icon().isNull(), qPrintable(b->objectName()));
            QTRY_VERIFY_WITH_TIMEOUT(page.DownloadList()->RowBar(0)->height() >= 10, 5000);
            for (const QString& t : texts)
                QVERIFY2(!raw(t), qPrintable(t));
            QVERIFY(!page.grab().toImage().isNull());
        }
    }

    // A download folder that does not answer (a share gone from the network, here its free space
    // held) never holds the window's thread at a start: the tick returns at once, starts nothing
    // on a look not answered, and the row says so after a few seconds; once the folder answers the
    // download starts once. A look the list overtook meanwhile starts nothing.
    void heldFolderNeverHoldsAStart_data()
    {
        QTest::addColumn<int>("meanwhile");
        QTest::newRow("nothing") << 0;
        QTest::newRow("removed") << 1;
        QTest::newRow("device logged out") << 2;
    }
    void heldFolderNeverHoldsAStart()
    {
        QFETCH(int, meanwhile);
        GateQueue g(folder.filePath(QStringLiteral("heldstart%1").arg(meanwhile)));
        QVERIFY(QDir().mkpath(g.h.folder));
        HeldLooks held;
        CDownloadQueue::Services services = g.h.Services();
        const std::function<void()> hold = held.Hook();
        services.freeBytes = [hold](const QString&) {
            hold();
            return qint64(1) << 40;
        };
        g.q.SetServices(services);
        QSignalSpy startedSpy(&g.q, &CDownloadQueue::sig_started);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0));
        QElapsedTimer clock;
        clock.start();
        g.q.Tick();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // The start first finds the folder's disk there (an answer on this thread), then looks in it.
        const auto holding = [&held] {
            const std::lock_guard<std::mutex> lock(held.mutex);
            return held.holding > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(holding(), 20000);
        g.h.nowMs += CDownloadQueue::kFolderNoticeMs;
        g.q.Tick();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCoreApplication::processEvents();
        QVERIFY(g.h.calls.isEmpty());
        QVERIFY(startedSpy.isEmpty());
        QCOMPARE(g.q.FindTask(a)->state, int(DOWNLOAD_TASK::kQueued));
        const QString notice = Tr("PlayBack.Waiting: the download folder %1 does not answer yet; the download starts "
                                  "once it does.")
                                   .arg(QDir::toNativeSeparators(g.h.folder));
        QCOMPARE(g.q.StatusText(a), notice);
        if (meanwhile == 1)
            g.q.RemoveTask(a);
        if (meanwhile == 2)
            g.h.devices[1].loggedIn = false;
        held.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled(), 20000);
        if (meanwhile == 1) {
            QVERIFY(g.h.calls.isEmpty());
            QVERIFY(startedSpy.isEmpty());
            QVERIFY(!g.q.FindTask(a));
            return;
        }
        if (meanwhile == 2) {
            QVERIFY(g.h.calls.isEmpty());
            QCOMPARE(g.q.FindTask(a)->wait, int(CDownloadQueue::kWaitOffline));
            g.h.devices[1].loggedIn = true;
            g.q.Tick();
            QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled(), 20000);
        }
        QCOMPARE(startedSpy.size(), 1);
        QCOMPARE(g.h.calls, QStringList{QStringLiteral("time 41 00_10.0.0.1_01_20150307_090000-090150.part.avi")});
        QVERIFY(g.q.StatusText(a) != notice);
    }

    // Nor at the end mark (the part file measured and named whole) or a break (the folder asked why):
    // each call returns at once and nothing of it shows until the folder answers; the next download
    // waits for the end to be named, so no two take one name.
    void heldFolderNeverHoldsAnEndOrABreak()
    {
        GateQueue g(folder.filePath(QStringLiteral("heldend")));
        QVERIFY(QDir().mkpath(g.h.folder));
        HeldLooks held;
        CDownloadQueue::Services services = g.h.Services();
        services.beforeLook = held.Hook();
        const std::function<void()> hold = services.beforeLook;
        services.freeBytes = [hold](const QString&) {
            hold();
            return qint64(1) << 40;
        };
        QSignalSpy finished(&g.q, &CDownloadQueue::sig_finished);
        QSignalSpy startedSpy(&g.q, &CDownloadQueue::sig_started);
        const qint64 t0 = Utc(2015, 3, 7, 9, 0, 0);
        const int a = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0));
        const int b = g.q.AddTask(Task110(DOWNLOAD_TASK::kByTime, t0 + 3600));
        g.q.Tick();
        QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled() && startedSpy.size() == 1, 20000);
        const QString part = CDownloadNames::PartPath(g.q.FindTask(a)->fullPath);
        QVERIFY(WriteFile(part, "pictures"));
        g.q.SetServices(services);

        QElapsedTimer clock;
        clock.start();
        g.q.ReportProgress(41, 10000, 0);
        g.q.Tick();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(held.Held());
        QCoreApplication::processEvents();
        QVERIFY(finished.isEmpty());
        QCOMPARE(g.q.RunningTask(), a);
        QCOMPARE(g.q.FindTask(b)->wait, int(CDownloadQueue::kWaitTurn));
        QCOMPARE(startedSpy.size(), 1);
        QVERIFY(QFileInfo::exists(part));

        held.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled() && finished.size() == 1, 20000);
        const QString whole = g.q.FindTask(a)->fullPath;
        QCOMPARE(QFileInfo(whole).fileName(), QStringLiteral("00_10.0.0.1_01_20150307_090000-090150.avi"));
        QCOMPARE(Contents(whole), QByteArray("pictures"));
        QVERIFY(!QFileInfo::exists(part));
        g.q.Tick();
        QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled() && startedSpy.size() == 2, 20000);
        QCOMPARE(g.q.RunningTask(), b);

        // b breaks off while the folder holds the question why.
        HeldLooks again;
        services.beforeLook = again.Hook();
        g.q.SetServices(services);
        clock.restart();
        g.q.SetDownloadStatus(42, DOWNLOAD_TASK::kFailed, QStringLiteral("Lost."));
        g.q.Tick();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(again.Held());
        QCOMPARE(g.q.RunningTask(), 0);
        QCOMPARE(g.h.calls.count(QStringLiteral("stoptime 42")), 1);
        again.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(g.q.Settled(), 20000);
        QCOMPARE(g.q.FindTask(b)->wait, int(CDownloadQueue::kWaitRetry));
        QVERIFY2(g.q.StatusText(b).startsWith(QStringLiteral("Lost.")), qPrintable(g.q.StatusText(b)));
        QCOMPARE(startedSpy.size(), 2);
    }

    // The folder watch's close with a look that does not answer (a share gone) ends within its
    // bound and leaves the look to end by itself; what it does then touches nothing of the watch.
    void watchCloseLeavesALookThatDoesNotAnswer()
    {
        HeldLooks held;
        const std::function<void()> hold = held.Hook();
        std::atomic<int> readings{0};
        auto watch = std::make_unique<CDownloadFolderWatch>([&readings, hold] {
            hold();
            ++readings;
        });
        watch->SetCloseWait(300);
        watch->Watch(folder.path(), {});
        QVERIFY(held.Held());
        QElapsedTimer clock;
        clock.start();
        watch.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(readings.load(), 0);
        held.Answer();
        QTRY_COMPARE_WITH_TIMEOUT(readings.load(), 1, 20000);
    }
};

QTEST_MAIN(TestPlaybackDownload)
#include "test_playbackdownload.moc"

#include "handlefixture.h"

#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "core/recordingwrites.h"
#include "logic/playsessionmap.h"
#include "handles/playbackhandle.h"
#include "handles/playbackplayer.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace handlefixture;

namespace {

// A player that keeps per-port state, opens only files that exist, and reports a file's end on a
// thread of its own while it holds its lock, as a player that joins its callback thread would. The
// handle calls it from the window's thread and from the windows' open threads: its state has a
// lock of its own, never held while an open is held.
struct StandInPlayer : CPlaybackPlayer
{
    struct Port
    {
        bool open = false;
        bool playing = false;
        int volume = 0;
        quint64 holder = 0;
        QString file;
        std::function<void(int)> onEnd;
    };
    mutable std::mutex mutex;
    mutable std::recursive_mutex state; // guards ports, calls and the fields below
    std::map<int, Port> ports;
    QStringList calls;
    std::thread::id callbackThread;
    bool reentered = false;
    std::thread ender;

    using Lock = std::lock_guard<std::recursive_mutex>;
    ~StandInPlayer() override
    {
        if (ender.joinable())
            ender.join();
    }
    QStringList Calls() const
    {
        Lock lock(state);
        return calls;
    }
    void ClearCalls()
    {
        Lock lock(state);
        calls.clear();
    }
    Port PortState(int port) const
    {
        Lock lock(state);
        const auto it = ports.find(port);
        return it != ports.end() ? it->second : Port();
    }
    void Note(const QString& call)
    {
        Lock lock(state);
        if (std::this_thread::get_id() == callbackThread)
            reentered = true; // a call from inside the callback would deadlock a real player
        calls << call;
    }
    // Ends the file of the port on the player's thread.
    void EndFile(int port)
    {
        if (ender.joinable())
            ender.join();
        ender = std::thread([this, port] {
            std::lock_guard<std::mutex> lock(mutex);
            std::function<void(int)> onEnd;
            {
                Lock held(state);
                callbackThread = std::this_thread::get_id();
                onEnd = ports[port].onEnd;
            }
            if (onEnd)
                onEnd(port);
            Lock held(state);
            callbackThread = std::thread::id();
        });
    }
    bool HasChannel(int port) const override { return port >= 75 && port < 84; }
    bool IsOpen(int port) const override { return PortState(port).open; }
    // One holder per port, as the decode channels keep it.
    quint64 Claim(int port, const std::function<bool()>& open) override
    {
        if (!HasChannel(port))
            return 0;
        quint64 holder = 0;
        {
            Lock lock(state);
            if (ports[port].open) {
                StopPlay(port);
                CloseFile(port);
            }
            holder = ports[port].holder = ++lastHolder;
        }
        if (open && !open()) {
            Lock lock(state);
            StopPlay(port);
            CloseFile(port);
            return 0;
        }
        return holder;
    }
    bool Release(int port, quint64 holder) override
    {
        Lock lock(state);
        if (holder == 0 || ports[port].holder != holder)
            return false;
        StopPlay(port);
        CloseFile(port);
        return true;
    }
    quint64 lastHolder = 0;
    QStringList refused; // files the player does not open
    // A folder that does not answer: the open of every file in it waits here (outside the lock)
    // until the promise is kept, at most seconds.
    std::function<void(const QString& path)> holdOpenFiles;
    std::atomic<int> heldOpenFiles{0};
    std::promise<void> HoldOpenFiles(const QString& folder, int seconds)
    {
        std::promise<void> release;
        holdOpenFiles = [this, folder, seconds, answered = release.get_future().share()](const QString& path) {
            if (!path.startsWith(folder + QLatin1Char('/')))
                return;
            ++heldOpenFiles;
            answered.wait_for(std::chrono::seconds(seconds));
        };
        return release;
    }
    bool OpenFile(int port, int, const QString& path) override
    {
        Note(QStringLiteral("open %1 %2").arg(port).arg(path.section(QLatin1Char('/'), -1)));
        if (holdOpenFiles)
            holdOpenFiles(path);
        Lock lock(state);
        if (!QFile::exists(path) || refused.contains(path) || ports[port].open)
            return false;
        ports[port].open = true;
        ports[port].file = path;
        return true;
    }
    // What the player finds once it reads a file on its own thread: files it cannot play, and
    // whether opens are held (no picture out yet).
    std::map<QString, ERecordFault> faults;
    bool holdOpens = false;
    bool holdIndexes = false; // pictures out, the rest of the file still read
    // When set, what every open reports, whatever else holds: kShown and kIndexed bits.
    static constexpr int kShown = 1;
    static constexpr int kIndexed = 2;
    int scripted = -1;
    mutable int looks = 0; // how often the handle asked
    SFileOpen FileOpen(int port) const override
    {
        Lock lock(state);
        SFileOpen open;
        ++looks;
        const auto it = ports.find(port);
        if (it == ports.end() || !it->second.open)
            return open;
        const auto fault = faults.find(it->second.file);
        if (fault != faults.end()) {
            open.failed = true;
            open.fault = fault->second;
            return open;
        }
        open.shown = it->second.playing && !holdOpens;
        open.indexed = open.shown && !holdIndexes;
        if (scripted >= 0) {
            open.shown = scripted & kShown;
            open.indexed = scripted & kIndexed;
        }
        return open;
    }
    bool CloseFile(int port) override
    {
        Lock lock(state);
        Note(QStringLiteral("close %1").arg(port));
        ports[port].open = false;
        ports[port].onEnd = nullptr;
        return true;
    }
    void AddWindow(int, int) override {}
    bool StartPlay(int port, int) override
    {
        Lock lock(state);
        Note(QStringLiteral("play %1").arg(port));
        return ports[port].playing = ports[port].open;
    }
    bool StopPlay(int port) override
    {
        Lock lock(state);
        Note(QStringLiteral("stop %1").arg(port));
        ports[port].playing = false;
        return true;
    }
    bool Pause(int port, bool p) override
    {
        Note(QStringLiteral("pause %1 %2").arg(port).arg(p));
        return true;
    }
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
    bool PlaySound(int port) override
    {
        Note(QStringLiteral("sound %1").arg(port));
        return true;
    }
    bool StopAllSound() override
    {
        Note(QStringLiteral("nosound"));
        return true;
    }
    bool SetVolume(int port, int v) override
    {
        Lock lock(state);
        ports[port].volume = v;
        return true;
    }
    int GetVolume(int port) override { return PortState(port).volume; }
    bool CatchPic(int, const QString&, int) override { return true; }
    bool StartDataRecord(int, const QString&, int) override { return true; }
    std::function<void()> holdStops; // a clip's folder that does not answer its close yet
    std::atomic<int> heldStops{0};
    // Holds every clip's close until the promise is kept, at most seconds.
    std::promise<void> HoldStops(int seconds)
    {
        std::promise<void> release;
        holdStops = [this, seconds, closing = release.get_future().share()] {
            ++heldStops;
            closing.wait_for(std::chrono::seconds(seconds));
        };
        return release;
    }
    bool StopDataRecord(int port) override
    {
        if (holdStops)
            holdStops();
        std::lock_guard<std::mutex> lock(mutex);
        Note(QStringLiteral("stoprec %1").arg(port));
        return true;
    }
    void DrawRect(int, int, QPoint, QPoint) override {}
    void SetZoomRegion(int port, int, QPoint, QPoint, bool on) override
    {
        Note(QStringLiteral("zoom %1 %2").arg(port).arg(on));
    }
    int PlaySdkNumber(int) const override { return 0; }
    bool SetFileEndCallback(int port, std::function<void(int)> callback) override
    {
        Lock lock(state);
        ports[port].onEnd = std::move(callback);
        return true;
    }
};

VG_Record_File_Info Entry(const char* name, qint64 start, qint64 end)
{
    VG_Record_File_Info e;
    std::strncpy(e.filePath, name, sizeof e.filePath - 1);
    e.startTime = qint32(start);
    e.endTime = qint32(end);
    return e;
}

} // namespace

class TestPlaybackHandle : public QObject
{
    Q_OBJECT

    Store m_store;
    FakeWindow m_window;
    StandInPlayer* m_player = nullptr;
    CPlaySessionMap* m_sessions = nullptr;
    CPlaybackHandle* m_handle = nullptr;
    CAppContext* m_ctx = nullptr;
    const QTimeZone m_zone{-3600};

    CPlayWndInfo* W(int i) { return m_ctx->GetPlaybackWndInfo(i); }
    qint64 At(int day, int h, int m, int s) const
    {
        return QDateTime(QDate(2026, 12, 1).addDays(day), QTime(h, m, s), m_zone).toSecsSinceEpoch();
    }
    // A remote by-time window 4 of device 12 channel 3, with what was posted cleared.
    Time_Play_Info_t StartByTime(int window = 4)
    {
        Time_Play_Info_t r;
        r.deviceId = 12;
        r.channel = 3;
        r.windowIndex = window;
        r.rangeStart = qint32(At(0, 0, 0, 0));
        r.rangeEnd = qint32(At(0, 23, 0, 0));
        m_handle->PlayRemoteByTime(&r, false);
        m_window.posted.clear();
        return r;
    }

    // A local file of dir played in window 0.
    bool PlayLocalInFirstWindow(const QTemporaryDir& dir)
    {
        const QString path = dir.filePath(QStringLiteral("0_c.h264"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            return false;
        f.close();
        Series_Play_Info_t s;
        s.windowIndex = 0;
        s.entries << Entry(path.toUtf8().constData(), 0, 0);
        return m_handle->PlayLocalFile(s) && Settled() && m_player->IsOpen(75);
    }
    // The windows' open threads answered every open and close asked.
    bool Settled() const
    {
        return QTest::qWaitFor([this] { return m_handle->OpensPending() == 0; }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_store.Load());
        m_ctx = CAppContext::GetInstance();
    }
    void init()
    {
        ResetContext(m_ctx);
        m_window.posted.clear();
        m_window.calls.clear();
        m_player = new StandInPlayer;
        m_sessions = new CPlaySessionMap;
        m_handle = new CPlaybackHandle(&m_window, m_player, m_sessions, m_store.store.get(), m_ctx);
        m_handle->SetTimeZone(m_zone);
    }
    void cleanup()
    {
        delete m_handle;
        delete m_player;
        delete m_sessions;
    }

    void speedLadder_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("faster");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("after");
        QTest::newRow("1024 faster") << 1024 << true << true << 1 << 1 << 2048;
        QTest::newRow("2048 faster") << 2048 << true << true << 1 << 2 << 4096;
        QTest::newRow("4096 faster") << 4096 << true << true << 1 << 3 << 8192;
        QTest::newRow("8192 faster") << 8192 << true << false << -1 << -1 << 8192;
        QTest::newRow("2048 slower") << 2048 << false << true << 1 << 0 << 1024;
        QTest::newRow("1024 slower") << 1024 << false << true << 0 << 1 << 512;
        QTest::newRow("512 slower") << 512 << false << true << 0 << 2 << 256;
        QTest::newRow("256 slower") << 256 << false << true << 0 << 3 << 128;
        QTest::newRow("128 slower") << 128 << false << false << -1 << -1 << 128;
        QTest::newRow("off the ladder") << 3000 << true << false << -1 << -1 << 3000;
    }
    void speedLadder()
    {
        QFETCH(int, speed);
        QFETCH(bool, faster);
        QFETCH(bool, ok);
        QFETCH(int, direction);
        QFETCH(int, level);
        QFETCH(int, after);
        const Time_Play_Info_t r = StartByTime();
        W(4)->nSpeed = speed;
        QCOMPARE(faster ? m_handle->PlayFaster(4) : m_handle->PlaySlower(4), ok);
        QCOMPARE(W(4)->nSpeed, after);
        QCOMPARE(m_window.posted.size(), ok ? 1 : 0);
        if (ok) {
            const Inner_Msg_t& m = m_window.posted.at(0);
            QCOMPARE(m.code, InnerMsgCode::kPlaybackSpeed);
            QCOMPARE(m.IntAt(16), r.requestId);
            QCOMPARE(m.IntAt(20), 1);
            QCOMPARE(m.IntAt(24), direction);
            QCOMPARE(m.IntAt(44), level);
        }
        // A paused window keeps its speed.
        m_window.posted.clear();
        W(4)->nPauseState = 2;
        QVERIFY(!m_handle->PlayFaster(4));
        QVERIFY(m_window.posted.isEmpty());
    }

    void volumeRoundTrip()
    {
        StartByTime();
        for (int level = 0; level <= 10; ++level) {
            QVERIFY(m_handle->SetVolume(4, level));
            QCOMPARE(m_player->PortState(79).volume, level * 6553);
            QCOMPARE(m_handle->GetVolume(4), level);
            // Reading and setting again does not move it.
            QVERIFY(m_handle->SetVolume(4, m_handle->GetVolume(4)));
            QCOMPARE(m_handle->GetVolume(4), level);
        }
        QCOMPARE(CPlaybackHandle::VolumeLevel(65535), 10);
        QCOMPARE(CPlaybackHandle::VolumeLevel(0), 0);
        QCOMPARE(m_handle->GetVolume(5), 1); // an idle window
    }

    void timeBar()
    {
        QVector<VG_Record_File_Info> list;
        list << Entry("ch01_[M]_a.h264", At(0, 10, 0, 0), At(0, 10, 0, 10))
             << Entry("untagged", At(0, 11, 0, 0), At(0, 11, 0, 5)) << Entry("x[A]", At(0, 12, 0, 0), At(0, 12, 0, 1))
             << Entry("[Q] unknown letter", At(0, 13, 0, 0), At(0, 13, 0, 1))
             << Entry("[I] to the next day", At(0, 23, 0, 0), At(1, 1, 0, 0));
        QVector<quint32> bar(86400, 0x80808080u);
        CPlaybackHandle::BuildTimeBar(bar.data(), list, m_zone);
        const auto& c = CPlaybackHandle::RecordColors();
        QCOMPARE(bar[10 * 3600 - 1], 0x80808080u);
        QCOMPARE(bar[10 * 3600], c[4]);
        QCOMPARE(bar[10 * 3600 + 9], c[4]);
        QCOMPARE(bar[10 * 3600 + 10], 0x80808080u);
        QCOMPARE(bar[11 * 3600 + 4], c[4]); // no tag: the previous record's colour
        QCOMPARE(bar[12 * 3600], c[1]);
        QCOMPARE(bar[13 * 3600], c[1]); // an unknown letter is no tag
        QCOMPARE(bar[23 * 3600], c[5]);
        QCOMPARE(bar[86399], c[5]); // the day's last second too
        QCOMPARE(CPlaybackHandle::RecordTypeIndex("a[H]"), 0);
        QCOMPARE(CPlaybackHandle::RecordTypeIndex("[D"), -1);

        // The window's picture buffer gets the bar of the channel's record list.
        VG_Record_Result_Info result;
        result.entries = list;
        for (VG_Record_File_Info& e : result.entries) {
            e.deviceId = 12;
            e.channel = 3;
        }
        result.totalCount = result.entries.size();
        m_sessions->SetRecordList(1, result);
        StartByTime(2);
        const quint32* frame = reinterpret_cast<const quint32*>(W(2)->Frame());
        QVERIFY(frame);
        QCOMPARE(frame[10 * 3600], c[4]);
        QCOMPARE(frame[0], 0x80808080u);
    }

    void payloads_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("fields"); // 16 is the session, filled in by the test
        QTest::newRow("query") << 0 << 402 << QList<int>{16, 55, 40, 0};
        QTest::newRow("open by time, follower") << 1 << 403 << QList<int>{20, 1, 24, 1};
        QTest::newRow("stop by time") << 2 << 404 << QList<int>{20, 1, 24, 0, 28, -1, 44, 0, 48, 4};
        QTest::newRow("pause") << 3 << 405 << QList<int>{20, 1, 28, -1, 40, 1, 48, 4};
        QTest::newRow("seek") << 4 << 406 << QList<int>{20, 1, 28, -1, 40, 1, 44, 300, 48, 4};
        QTest::newRow("speed") << 5 << 407 << QList<int>{20, 1, 24, 1, 44, 1};
        QTest::newRow("open remote file") << 6 << 403 << QList<int>{20, 0, 40, 1};
        QTest::newRow("stop remote file") << 7 << 404 << QList<int>{20, 0, 24, 0, 28, -1, 40, 1, 44, 0, 48, 4};
        QTest::newRow("download file") << 8 << 403 << QList<int>{20, 2};
        QTest::newRow("stop download") << 9 << 404 << QList<int>{20, 2};
        QTest::newRow("download by time") << 10 << 403 << QList<int>{20, 3};
        QTest::newRow("stop download by time") << 11 << 404 << QList<int>{20, 3};
    }
    void payloads()
    {
        QFETCH(int, op);
        QFETCH(int, code);
        QFETCH(QList<int>, fields);
        int session = 55;
        Series_Play_Info_t s;
        s.deviceId = 12;
        s.channel = 3;
        s.windowIndex = 4;
        s.entries << Entry("remote", 100, 200);
        Time_Play_Info_t r;
        r.deviceId = 12;
        r.channel = 3;
        r.windowIndex = 4;
        switch (op) {
        case 0: m_handle->QueryRecords(55, false); break;
        case 1:
            QVERIFY(m_handle->PlayRemoteByTime(&r, true));
            session = r.requestId;
            break;
        case 2:
            r = StartByTime();
            QVERIFY(m_handle->StopRemoteByTime(r.requestId, 0, false));
            session = r.requestId;
            break;
        case 3:
            r = StartByTime();
            QVERIFY(m_handle->PauseResume(4));
            session = r.requestId;
            break;
        case 4:
            r = StartByTime();
            QVERIFY(m_handle->SeekRemote(4, 300));
            session = r.requestId;
            break;
        case 5:
            r = StartByTime();
            QVERIFY(m_handle->PlayFaster(4));
            session = r.requestId;
            break;
        case 6:
            QVERIFY(m_handle->PlayRemoteFile(&s));
            session = s.sessionId;
            break;
        case 7:
            QVERIFY(m_handle->PlayRemoteFile(&s));
            m_window.posted.clear();
            m_handle->StopWindow(4);
            session = s.sessionId;
            break;
        case 8:
            QVERIFY(m_handle->DownloadLocalFile(&s, QStringLiteral("/tmp/a.mp4")));
            session = s.sessionId;
            break;
        case 9: QVERIFY(m_handle->StopSessionByHandle(55)); break;
        case 10:
            QVERIFY(m_handle->DownloadByTime(&r, QStringLiteral("/tmp/b.mp4")));
            session = r.requestId;
            break;
        case 11: QVERIFY(m_handle->StopDownloadByTime(55)); break;
        }
        QCOMPARE(m_window.posted.size(), 1);
        const Inner_Msg_t& m = m_window.posted.at(0);
        QCOMPARE(m.code, code);
        QCOMPARE(m.kind, int(MSG_KIND_REQUEST));
        Inner_Msg_t expected;
        expected.SetIntAt(16, session);
        for (int i = 0; i + 1 < fields.size(); i += 2)
            expected.SetIntAt(fields.at(i), fields.at(i + 1));
        for (int pos = 12; pos < 60; pos += 4)
            QCOMPARE(m.IntAt(pos) * 1000 + pos, expected.IntAt(pos) * 1000 + pos);
        if (op == 8 || op == 10)
            QCOMPARE(Inner_Msg_t::BlockText(m.block1), QByteArray(op == 8 ? "/tmp/a.mp4" : "/tmp/b.mp4"));
    }

    // Windows started together play together only while two or more of them play: a window the
    // operator stops, or that another playback takes, no longer counts; one whose stream comes
    // back (or that starts late) as one of them counts again; a time playback of its own never
    // joins them. Seeking all moves the windows that play together, no other.
    void playingTogether_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("together");
        QTest::newRow("all three play") << QStringList{} << true;
        QTest::newRow("one stopped") << QStringList{"stop 2"} << true;
        QTest::newRow("two stopped") << QStringList{"stop 1", "stop 2"} << false;
        QTest::newRow("two lost, one back") << QStringList{"lost 1", "lost 2", "again 1"} << true;
        QTest::newRow("two lost") << QStringList{"lost 1", "lost 2"} << false;
        QTest::newRow("files take two windows") << QStringList{"file 1", "file 2"} << false;
        QTest::newRow("a file takes one window") << QStringList{"file 1"} << true;
        QTest::newRow("two stopped, one of its own") << QStringList{"stop 1", "stop 2", "alone 5"} << false;
        QTest::newRow("stopped, started late again") << QStringList{"stop 1", "stop 2", "late 2"} << true;
        QTest::newRow("stop all, two of their own") << QStringList{"stopall", "alone 5", "alone 6"} << false;
    }
    void playingTogether()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, together);
        QVector<Time_Play_Info_t> list;
        for (int w : {0, 1, 2}) {
            Time_Play_Info_t r;
            r.deviceId = 12;
            r.channel = w;
            r.windowIndex = w;
            r.rangeStart = qint32(At(0, 0, 0, 0));
            r.playFrom = qint32(At(0, 8, 0, 0));
            r.rangeEnd = qint32(At(0, 23, 0, 0));
            list.append(r);
        }
        QCOMPARE(m_handle->PlayRemoteByTimeList(list), 3);
        QVERIFY(m_handle->SynchronousMode());
        for (const QString& step : steps) {
            const int w = step.section(QLatin1Char(' '), 1).toInt();
            Time_Play_Info_t r = list.value(w);
            r.windowIndex = w;
            r.channel = w;
            if (step.startsWith(QLatin1String("stopall"))) {
                m_handle->StopAll();
            } else if (step.startsWith(QLatin1String("stop "))) {
                m_handle->StopWindow(w);
            } else if (step.startsWith(QLatin1String("lost "))) {
                QVERIFY(m_handle->StopRemoteByTime(W(w)->nSessionId, 0, false));
            } else if (step.startsWith(QLatin1String("again ")) || step.startsWith(QLatin1String("late "))) {
                if (step.startsWith(QLatin1String("late ")))
                    m_handle->JoinTogether(w);
                QVERIFY(m_handle->PlayRemoteByTime(&r, true));
            } else if (step.startsWith(QLatin1String("alone "))) {
                r.rangeStart = list.first().rangeStart;
                r.rangeEnd = list.first().rangeEnd;
                QVERIFY(m_handle->PlayRemoteByTime(&r, false));
            } else if (step.startsWith(QLatin1String("file "))) {
                Series_Play_Info_t s;
                s.deviceId = 12;
                s.channel = w;
                s.windowIndex = w;
                s.entries = {Entry("[R]", At(0, 1, 0, 0), At(0, 2, 0, 0))};
                QVERIFY(m_handle->PlayRemoteFile(&s));
            } else {
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(m_handle->SynchronousMode(), together);
        int playingTogether = 0;
        for (int i = 0; i < CPlaybackHandle::kWindows; ++i)
            if (m_handle->StartedTogether(i) && W(i)->nState == 2 && W(i)->bByTime)
                ++playingTogether;
        m_window.posted.clear();
        Time_Play_Info_t seek = list.first();
        seek.requestId = W(0)->nSessionId;
        seek.playFrom = qint32(At(0, 9, 0, 0));
        m_handle->SeekAllByTime(seek);
        QCOMPARE(m_window.posted.size(), together ? playingTogether : 1);
    }

    void channelRights()
    {
        m_ctx->bAdministrator = false;
        m_ctx->mapChannelRight.insert(QStringLiteral("12:3"), QStringLiteral("1"));
        Time_Play_Info_t r;
        r.deviceId = 12;
        r.channel = 3;
        QVERIFY(!m_handle->PlayRemoteByTime(&r, false));
        QVERIFY(!m_handle->DownloadByTime(&r, QStringLiteral("/tmp/c.mp4")));
        QVERIFY(m_window.posted.isEmpty());
        m_ctx->mapChannelRight.insert(QStringLiteral("12:3"), QStringLiteral("6"));
        QVERIFY(m_handle->PlayRemoteByTime(&r, false));
        QVERIFY(m_handle->DownloadByTime(&r, QStringLiteral("/tmp/c.mp4")));
    }

    // A download that fails to open is shown as failed, with the device's reason; a file it finds
    // (what an earlier try wrote) stays.
    void downloadOpenFails_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("busy") << -10;
        QTest::newRow("other negative") << -1;
        QTest::newRow("positive") << 3;
    }
    void downloadOpenFails()
    {
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("part.mp4"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("partial");
        f.close();
        Time_Play_Info_t r;
        r.deviceId = 12;
        QVERIFY(m_handle->DownloadByTime(&r, target));
        const Inner_Msg_t request = m_window.posted.at(0);
        Inner_Msg_t reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = result;
        m_handle->OnReply(request, reply);
        Time_Play_Info_t left;
        QCOMPARE(m_sessions->GetRequest(r.requestId, left), -1);
        QVERIFY(QFile::exists(target));
        QCOMPARE(QFileInfo(target).size(), qint64(7));
        QCOMPARE(m_window.calls.filter(QStringLiteral("download")),
                 QStringList{QStringLiteral("download %1 4 text").arg(r.requestId)});
    }

    // The end of a local file plays the next one, on the handle's thread, not inside the player's
    // callback; the last file's end leaves the window idle.
    void nextLocalFileOnFileEnd()
    {
        QTemporaryDir dir;
        QStringList files;
        for (const char* name : {"0_a.h264", "0_b.h264"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(2048, 'v'));
            files << path;
        }
        Series_Play_Info_t s;
        s.source = 1;
        s.windowIndex = 1;
        s.windowId = 7001;
        for (const QString& p : files)
            s.entries << Entry(p.toUtf8().constData(), 0, 0);
        QVERIFY(m_handle->PlayLocalFile(s));
        QCOMPARE(W(1)->nState, 3);
        const int session = W(1)->nSessionId;
        QVERIFY(session > 0);
        QVERIFY(Settled());
        QVERIFY(m_player->Calls().contains(QStringLiteral("open 76 0_a.h264")));

        m_player->EndFile(76);
        QTRY_VERIFY_WITH_TIMEOUT(m_player->Calls().contains(QStringLiteral("open 76 0_b.h264")), 10000);
        QVERIFY(Settled());
        QVERIFY(!m_player->reentered);
        QCOMPARE(W(1)->nState, 3);
        QCOMPARE(W(1)->nSessionId, session);
        QVERIFY(m_player->PortState(76).playing);

        m_player->EndFile(76);
        QTRY_COMPARE_WITH_TIMEOUT(W(1)->nState, 0, 10000);
        QVERIFY(Settled());
        QVERIFY(!m_player->reentered);
        QVERIFY(!m_player->PortState(76).open);

        // A file that is gone does not start, and says so once its open thread answered.
        Series_Play_Info_t missing = s;
        missing.sessionId = 0;
        missing.entries = {Entry(dir.filePath(QStringLiteral("gone.h264")).toUtf8().constData(), 0, 0)};
        m_window.calls.clear();
        QVERIFY(m_handle->PlayLocalFile(missing));
        QVERIFY(Settled());
        QCOMPARE(W(1)->nState, 0);
        QVERIFY(!m_player->IsOpen(76));
        QVERIFY(m_window.calls.contains(
            QStringLiteral("wndtext 1 ")
            + CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.The file is not there"))));
    }

    // A window that played from the device is given a local file while the device playback's
    // close is still on its way to the logic layer, which holds the port until then: the file
    // plays, and that playback's late release leaves it alone. A file that cannot play says so
    // in the window instead of leaving it empty.
    void localFileAfterDevicePlayback()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("0_backup.h264"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'v'));
        f.close();
        StartByTime(0);
        QCOMPARE(W(0)->nState, 2);
        // What the logic layer's playback session does with the window's port.
        const quint64 device = m_player->Claim(75, [this] {
            StandInPlayer::Lock lock(m_player->state);
            m_player->ports[75].open = true;
            m_player->ports[75].playing = true;
            return true;
        });

        Series_Play_Info_t s;
        s.source = 1;
        s.windowIndex = 0;
        s.windowId = 7000;
        s.entries << Entry(path.toUtf8().constData(), 0, 0);
        m_window.calls.clear();
        QVERIFY(m_handle->PlayLocalFile(s));
        QCOMPARE(m_window.Codes(InnerMsgCode::kPlaybackClose).size(), 1);
        QCOMPARE(W(0)->nState, 3);
        QVERIFY(Settled());
        QCOMPARE(m_player->PortState(75).file, path);
        QVERIFY(m_player->PortState(75).playing);
        // Opening until the first picture is out, then nothing in its way.
        const QString opening = CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.Opening the file"));
        QVERIFY(!opening.isEmpty());
        QVERIFY2(m_window.calls.contains(QStringLiteral("wndtext 0 ") + opening), qPrintable(m_window.calls.join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext 0 ")), 10000);

        // The device playback's close arrives late.
        QVERIFY(!m_player->Release(75, device));
        QVERIFY(m_player->PortState(75).open);
        QVERIFY(m_player->PortState(75).playing);

        // The local file is stopped by the window's own stop.
        m_handle->StopWindow(0);
        QCOMPARE(W(0)->nState, 0);
        QVERIFY(Settled());
        QVERIFY(!m_player->PortState(75).open);

        // The window says why, as the player finds it once it reads the file on its own thread.
        const QString junk = dir.filePath(QStringLiteral("junk.mp4"));
        const QString endless = dir.filePath(QStringLiteral("0_endless.h264"));
        for (const QString& p : {junk, endless}) {
            QFile j(p);
            QVERIFY(j.open(QIODevice::WriteOnly));
            j.write("a file the player reads and refuses");
        }
        m_player->faults[junk] = ERecordFault::NotRecording;
        m_player->faults[endless] = ERecordFault::TooManyPictures;
        const QList<QPair<QString, QString>> found = {
            {junk, QStringLiteral("PlayBack.The file is no recording")},
            {endless, QStringLiteral("PlayBack.The file holds more pictures than may be indexed")},
        };
        for (const auto& [bad, key] : found) {
            const QString why = CInitLanguage::GetInstance()->Translate(key);
            QVERIFY(!why.isEmpty());
            m_window.calls.clear();
            Series_Play_Info_t refused = s;
            refused.sessionId = 0;
            refused.entries = {Entry(bad.toUtf8().constData(), 0, 0)};
            QVERIFY(m_handle->PlayLocalFile(refused));
            QTRY_VERIFY2_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext 0 ") + why),
                                      qPrintable(m_window.calls.join('|')), 10000);
            QCOMPARE(W(0)->nState, 0);
            QVERIFY(Settled()); // the port is released on the window's open thread
            QVERIFY(!m_player->PortState(75).open);
        }
        // What the player refuses at once: by what the path shows, looked at off the window's
        // thread; an entry that is not there at once.
        m_player->refused << junk << dir.path();
        const QList<QPair<QString, QString>> cases = {
            {dir.filePath(QStringLiteral("gone.h264")), QStringLiteral("PlayBack.The file is not there")},
            {dir.path(), QStringLiteral("PlayBack.The file cannot be read")},
            {junk, QStringLiteral("PlayBack.The file cannot be played")},
            {QString(), QStringLiteral("PlayBack.The file cannot be played")},
        };
        for (const auto& [bad, key] : cases) {
            const QString why = CInitLanguage::GetInstance()->Translate(key);
            QVERIFY(!why.isEmpty());
            m_window.calls.clear();
            Series_Play_Info_t missing = s;
            missing.sessionId = 0;
            missing.entries = {Entry(bad.toUtf8().constData(), 0, 0)};
            if (bad.isEmpty())
                missing.entryIndex = 5; // no such entry
            QCOMPARE(m_handle->PlayLocalFile(missing), !bad.isEmpty());
            QVERIFY(Settled());
            QCOMPARE(W(0)->nState, 0);
            QVERIFY(!m_player->PortState(75).open);
            QVERIFY2(m_window.calls.contains(QStringLiteral("wndtext 0 ") + why), qPrintable(m_window.calls.join('|')));
        }
    }

    // The player reads a file on its own thread: four windows opened at once each say at once that
    // they are opening while the window's thread goes on answering; a window stopped while its
    // open is still held hears nothing of that open later; the others lose the words with their
    // first picture.
    void localOpensWhileTheWindowAnswers()
    {
        QTemporaryDir dir;
        const QString opening = CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.Opening the file"));
        m_player->holdOpens = true;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start();
        m_window.calls.clear();
        for (int window = 0; window < 4; ++window) {
            const QString path = dir.filePath(QStringLiteral("%1_held.h264").arg(window));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(2048, 'v'));
            f.close();
            Series_Play_Info_t s;
            s.source = 1;
            s.windowIndex = window;
            s.windowId = 7000 + window;
            s.entries << Entry(path.toUtf8().constData(), 0, 0);
            QVERIFY(m_handle->PlayLocalFile(s));
            QCOMPARE(W(window)->nState, 3);
            QVERIFY2(m_window.calls.contains(QStringLiteral("wndtext %1 %2").arg(window).arg(opening)),
                     qPrintable(m_window.calls.join('|')));
        }
        const int before = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 10, 10000);
        for (int window = 0; window < 4; ++window)
            QVERIFY2(!m_window.calls.contains(QStringLiteral("wndtext %1 ").arg(window)),
                     qPrintable(m_window.calls.join('|')));

        m_handle->StopWindow(2);
        QCOMPARE(W(2)->nState, 0);
        QVERIFY(Settled());
        QVERIFY(!m_player->PortState(77).open);
        m_window.calls.clear();
        m_player->holdOpens = false;
        for (int window : {0, 1, 3})
            QTRY_VERIFY2_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext %1 ").arg(window)),
                                      qPrintable(m_window.calls.join('|')), 10000);
        for (const QString& call : m_window.calls)
            QVERIFY2(!call.startsWith(QStringLiteral("wndtext 2")), qPrintable(call));
        m_handle->StopAll();

        // A file refused only once its first pictures played (more pictures than the index may
        // hold, found on the way) stops and says why.
        m_player->holdIndexes = true;
        m_window.calls.clear();
        const QString path = dir.filePath(QStringLiteral("0_held.h264"));
        Series_Play_Info_t s;
        s.source = 1;
        s.windowIndex = 0;
        s.windowId = 7000;
        s.entries << Entry(path.toUtf8().constData(), 0, 0);
        QVERIFY(m_handle->PlayLocalFile(s));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext 0 ")), 10000);
        m_player->faults[path] = ERecordFault::TooManyPictures;
        const QString why = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("PlayBack.The file holds more pictures than may be indexed"));
        QTRY_VERIFY2_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext 0 ") + why),
                                  qPrintable(m_window.calls.join('|')), 10000);
        QCOMPARE(W(0)->nState, 0);
        QVERIFY(Settled());
        QVERIFY(!m_player->PortState(75).open);
        m_player->holdIndexes = false;
        m_player->faults.clear();
    }

    // A local file whose folder does not answer (every open of the player held, released by the
    // test or by itself after 20 s): the click returns at once, the window says it opens and then
    // that it waits for that folder, and the window's thread goes on answering (another window
    // plays meanwhile). Released, the file plays; stopped, given another file or ended meanwhile,
    // the late open is closed again on its own thread and changes nothing here.
    void heldFolderLeavesTheWindowFree_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << QString();
        QTest::newRow("another window plays") << QStringLiteral("other");
        QTest::newRow("stopped") << QStringLiteral("stop");
        QTest::newRow("another file") << QStringLiteral("replace");
        QTest::newRow("handle ends") << QStringLiteral("end");
    }
    void heldFolderLeavesTheWindowFree()
    {
        QFETCH(QString, meanwhile);
        QTemporaryDir dir, other;
        const auto write = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(QByteArray(2048, 'v')) == 2048;
        };
        const QString held = dir.filePath(QStringLiteral("0_held.h264"));
        const QString second = dir.filePath(QStringLiteral("0_second.h264"));
        const QString elsewhere = other.filePath(QStringLiteral("1_there.h264"));
        QVERIFY(write(held) && write(second) && write(elsewhere));
        std::promise<void> answer = m_player->HoldOpenFiles(dir.path(), 20);
        bool answered = false;
        const auto answerNow = [&] {
            if (!answered)
                answer.set_value();
            answered = true;
        };
        auto unhold = qScopeGuard(answerNow);
        const auto play = [this](int window, const QString& path) {
            Series_Play_Info_t s;
            s.source = 1;
            s.windowIndex = window;
            s.windowId = 7000 + window;
            s.entries << Entry(path.toUtf8().constData(), 0, 0);
            return m_handle->PlayLocalFile(s);
        };
        CInitLanguage* lang = CInitLanguage::GetInstance();
        const QString opening = lang->Translate(QStringLiteral("PlayBack.Opening the file"));
        const QString waits =
            lang->Translate(
                    QStringLiteral("PlayBack.Waiting: the folder %1 does not answer yet; the file plays once it does."))
                .arg(QDir::toNativeSeparators(dir.path()));
        m_window.calls.clear();
        QElapsedTimer click;
        click.start();
        QVERIFY(play(0, held));
        QVERIFY2(click.elapsed() < 100, qPrintable(QString::number(click.elapsed())));
        QCOMPARE(W(0)->nState, 3);
        QVERIFY(m_window.calls.contains(QStringLiteral("wndtext 0 ") + opening));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->heldOpenFiles.load(), 1, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext 0 ") + waits),
                                  qPrintable(m_window.calls.join('|')), 10000);
        QVERIFY(!m_player->IsOpen(75));

        click.restart();
        if (meanwhile == QLatin1String("other")) {
            QVERIFY(play(1, elsewhere)); // its folder answers
            QTRY_VERIFY_WITH_TIMEOUT(m_player->PortState(76).playing, 10000);
            QCOMPARE(m_player->PortState(76).file, elsewhere);
            QVERIFY(!m_player->IsOpen(75));
        } else if (meanwhile == QLatin1String("stop")) {
            m_handle->StopWindow(0);
            QCOMPARE(W(0)->nState, 0);
            QCOMPARE(m_window.calls.last(), QStringLiteral("wndtext 0 ")); // the words went with it
        } else if (meanwhile == QLatin1String("replace")) {
            QVERIFY(play(0, second));
            QCOMPARE(W(0)->nState, 3);
        } else if (meanwhile == QLatin1String("end")) {
            delete m_handle;
            m_handle = nullptr;
            QVERIFY(CPlaybackHandle::PlayerLeftInUse()); // the player stays for the left open
        }
        // The handle's own end waits for a held open at most its bound; the rest at once.
        QVERIFY2(click.elapsed() < (meanwhile == QLatin1String("end") ? 5000 : 100),
                 qPrintable(QString::number(click.elapsed())));

        const int session = m_handle ? W(0)->nSessionId : 0;
        m_window.calls.clear();
        answerNow();
        if (meanwhile == QLatin1String("end")) {
            // The open goes on once the folder answers, with the player kept for it; what it
            // opened is left to the close of the decode channels.
            QTRY_VERIFY_WITH_TIMEOUT(m_player->Calls().contains(QStringLiteral("play 75")), 10000);
            QVERIFY(m_player->IsOpen(75));
            return;
        }
        QVERIFY(Settled());
        if (meanwhile == QLatin1String("stop")) {
            QVERIFY(!m_player->IsOpen(75));
            QCOMPARE(W(0)->nState, 0);
            QVERIFY2(m_window.calls.isEmpty(), qPrintable(m_window.calls.join('|')));
            return;
        }
        const QString plays = meanwhile == QLatin1String("replace") ? second : held;
        QVERIFY(m_player->PortState(75).playing);
        QCOMPARE(m_player->PortState(75).file, plays);
        QCOMPARE(W(0)->nState, 3);
        QCOMPARE(W(0)->nSessionId, session);
        // The words go with the first picture.
        QTRY_VERIFY2_WITH_TIMEOUT(m_window.calls.contains(QStringLiteral("wndtext 0 ")),
                                  qPrintable(m_window.calls.join('|')), 10000);
        if (meanwhile == QLatin1String("replace"))
            QCOMPARE(m_player->Calls().filter(QStringLiteral("open 75")),
                     (QStringList{QStringLiteral("open 75 0_held.h264"), QStringLiteral("open 75 0_second.h264")}));
        // Its end plays on as any file's does.
        m_player->EndFile(75);
        QTRY_COMPARE_WITH_TIMEOUT(W(0)->nState, 0, 10000);
        QVERIFY(Settled());
        QVERIFY(!m_player->IsOpen(75));
    }

    // The player may read a file's whole index before its first picture is out, with it or after
    // it: whenever it does, the window says it opens until the first picture and nothing after.
    void openingWordsWhateverTheIndex_data()
    {
        QTest::addColumn<QList<int>>("steps"); // what the player reports in turn
        constexpr int shown = StandInPlayer::kShown;
        constexpr int indexed = StandInPlayer::kIndexed;
        QTest::newRow("index read before the first picture") << QList<int>{0, indexed, indexed | shown};
        QTest::newRow("index read with the first picture") << QList<int>{0, indexed | shown};
        QTest::newRow("index read after the first picture") << QList<int>{0, shown, indexed | shown};
        QTest::newRow("index read long before the first picture") << QList<int>{indexed, indexed, indexed | shown};
    }
    void openingWordsWhateverTheIndex()
    {
        QFETCH(QList<int>, steps);
        const QString opening = CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.Opening the file"));
        QVERIFY(!opening.isEmpty());
        const QString prefix = QStringLiteral("wndtext 0 ");
        // The words window 0 says now: the text of its last message.
        const auto words = [&] {
            for (auto it = m_window.calls.crbegin(); it != m_window.calls.crend(); ++it)
                if (it->startsWith(prefix))
                    return it->mid(prefix.size());
            return QStringLiteral("<none>");
        };
        m_player->scripted = steps.first();
        m_window.calls.clear();
        QTemporaryDir dir;
        QVERIFY(PlayLocalInFirstWindow(dir));
        QCOMPARE(words(), opening);
        for (int step : steps) {
            m_player->scripted = step;
            const QString expected = (step & StandInPlayer::kShown) ? QString() : opening;
            // Once the handle looked at what the player reports now (a handle that stopped
            // looking while the words were up never takes them away).
            const int looks = m_player->looks;
            (void)QTest::qWaitFor([&] { return m_player->looks > looks && words() == expected; }, 10000);
            QCOMPARE(words(), expected);
        }
        QCOMPARE(W(0)->nState, 3);
        m_player->scripted = -1;
    }

    void localSeekPauseSoundZoom()
    {
        QTemporaryDir dir;
        QVERIFY(PlayLocalInFirstWindow(dir));
        m_player->ClearCalls();
        QVERIFY(m_handle->SeekRemote(0, 500));
        QVERIFY(m_handle->PauseResume(0));
        QCOMPARE(W(0)->nPauseState, 2);
        QVERIFY(m_handle->PauseResume(0));
        QCOMPARE(W(0)->nPauseState, 1);
        m_ctx->nTalkDevId = 12;
        QVERIFY(!m_handle->SetSound(0, true)); // a talk owns the sound
        m_ctx->nTalkDevId = 0;
        QVERIFY(m_handle->SetSound(0, true));
        m_handle->SetZoomRegion(0, QPoint(10, 10), QPoint(5, 20));
        m_handle->SetZoomRegion(0, QPoint(10, 10), QPoint(50, 20));
        QCOMPARE(
            m_player->Calls(),
            (QStringList{"pos 75 0.5", "pause 75 1", "pause 75 0", "nosound", "sound 75", "zoom 75 0", "zoom 75 1"}));
        QVERIFY(m_window.posted.isEmpty());
    }

    // A clip cut from a playing file is written like a recording: while it runs, what it writes
    // counts in the margin kept above the minimum free space; a stop, or the window's end, ends it.
    // The clip's file is opened and closed off the window's thread, and answered here.
    void clipCountsWhileItRuns()
    {
        QTemporaryDir dir;
        QVERIFY(PlayLocalInFirstWindow(dir));
        const int running = CRecordingWrites::Running();
        QList<int> answers;
        const auto answer = [&answers](int result) { answers.append(result); };
        QVERIFY(m_handle->SetClipRecord(0, dir.filePath(QStringLiteral("clip.h264")), 0, true, answer));
        QTRY_COMPARE_WITH_TIMEOUT(answers, QList<int>{CPlaybackHandle::kCaptured}, 10000);
        QCOMPARE(CRecordingWrites::Running(), running + 1);
        QVERIFY(m_handle->SetClipRecord(0, QString(), 0, false, answer));
        QCOMPARE(CRecordingWrites::Running(), running);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 10000);
        QCOMPARE(answers.last(), int(CPlaybackHandle::kCaptured));
        QVERIFY(m_handle->SetClipRecord(0, dir.filePath(QStringLiteral("clip2.h264")), 0, true, answer));
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 10000);
        QCOMPARE(CRecordingWrites::Running(), running + 1);
        m_handle->StopWindow(0);
        QCOMPARE(CRecordingWrites::Running(), running);
        // The clip's close and the port's release come after it, off the window's thread.
        QTRY_COMPARE_WITH_TIMEOUT(m_handle->CapturesPending(), 0, 10000);
        QCOMPARE(m_player->Calls().filter(QStringLiteral("stoprec")), (QStringList{"stoprec 75", "stoprec 75"}));
        QVERIFY(!m_player->PortState(75).open);
        // A clip whose start is answered after its window ended is closed again, and refused.
        QVERIFY(PlayLocalInFirstWindow(dir));
        QVERIFY(m_handle->SetClipRecord(0, dir.filePath(QStringLiteral("clip3.h264")), 0, true, answer));
        m_handle->StopWindow(0);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 10000);
        QCOMPARE(answers.last(), int(CPlaybackHandle::kCaptureRefused));
        QCOMPARE(CRecordingWrites::Running(), running);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->Calls().filter(QStringLiteral("stoprec")).size(), 3, 10000);
        // A clip running when its file ends is closed before the next file takes the port: the
        // claim would close it on the window's thread.
        QFile next(dir.filePath(QStringLiteral("0_d.h264")));
        QVERIFY(next.open(QIODevice::WriteOnly) && next.write("x") == 1);
        next.close();
        QVERIFY(PlayLocalInFirstWindow(dir));
        Series_Play_Info_t s;
        QCOMPARE(m_sessions->GetSession(W(0)->nSessionId, s), 0);
        s.entries << Entry(next.fileName().toUtf8().constData(), 0, 0);
        m_sessions->SetSession(s.sessionId, s);
        QVERIFY(m_handle->SetClipRecord(0, dir.filePath(QStringLiteral("clip5.h264")), 0, true, answer));
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 5, 10000);
        QCOMPARE(answers.last(), int(CPlaybackHandle::kCaptured));
        std::promise<void> answered = m_player->HoldStops(5);
        m_player->EndFile(75);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->heldStops.load(), 1, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!m_player->Calls().contains(QStringLiteral("open 75 0_d.h264")));
        answered.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(m_player->Calls().contains(QStringLiteral("open 75 0_d.h264")), 10000);
        QVERIFY(m_player->Calls().lastIndexOf(QStringLiteral("stoprec 75"))
                < m_player->Calls().lastIndexOf(QStringLiteral("open 75 0_d.h264")));
        QCOMPARE(W(0)->nState, 3);
        m_player->holdStops = nullptr;
        m_handle->StopWindow(0);
        QTRY_COMPARE_WITH_TIMEOUT(m_handle->CapturesPending(), 0, 10000);
        // A window that plays nothing gets no answer.
        QVERIFY(!m_handle->SetClipRecord(0, dir.filePath(QStringLiteral("clip4.h264")), 0, true, answer));
        QVERIFY(!m_handle->CapturePicture(0, dir.filePath(QStringLiteral("shot.jpg")), 0, answer));
    }

    // A clip's close held by a folder that stopped answering holds the handle's end for its bound
    // only; the close ends by itself later.
    void heldCloseLeavesTheEndFree()
    {
        QTemporaryDir dir;
        QVERIFY(PlayLocalInFirstWindow(dir));
        int answered = 0;
        QVERIFY(m_handle->SetClipRecord(0, dir.filePath(QStringLiteral("clip.h264")), 0, true,
                                        [&answered](int) { ++answered; }));
        QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 10000);
        std::promise<void> answer = m_player->HoldStops(20);
        m_handle->StopWindow(0); // the clip's close, then the port's release
        QTRY_COMPARE_WITH_TIMEOUT(m_player->heldStops.load(), 1, 10000);
        QElapsedTimer clock;
        clock.start();
        delete m_handle;
        m_handle = nullptr;
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        answer.set_value();
        const auto closed = [this] {
            std::lock_guard<std::mutex> lock(m_player->mutex);
            return m_player->Calls().contains(QStringLiteral("stoprec 75"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestPlaybackHandle)
#include "test_playbackhandle.moc"

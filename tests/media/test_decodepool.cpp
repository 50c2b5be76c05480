// The decode channel pool and the player side of the decode channels: ports, the talk-audio port,
// the decode-password notice, the player chosen for streams and files, and file-end hand-over.
#include "mediafixture.h"

#include "core/innermsg.h"
#include "core/workerpriority.h"
#include "media/decodechannelpool.h"
#include "media/decodesoftchannel.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace MediaTest;

namespace {

QList<Inner_Msg_t> TakeNotices()
{
    QList<Inner_Msg_t> out;
    Inner_Msg_t msg;
    while (CAppContext::GetInstance()->PopInnerMessage(msg) >= 0)
        out.append(msg);
    return out;
}

QByteArray WriteFile(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray bytes = head;
    bytes.append(QByteArray(int(std::max<qint64>(0, size - head.size())), 'x'));
    file.write(bytes);
    return QFile::encodeName(path);
}

// Holds every recording's close of the real player, as a record folder on a share that does not
// answer holds it, until released or for kHoldMs at most.
class CHeldRecordClose
{
public:
    static constexpr int kHoldMs = 8000;

    explicit CHeldRecordClose(const QString& path) : m_path(path)
    {
        QFile::remove(m_path + QStringLiteral(".entered"));
        QFile file(m_path);
        m_armed = file.open(QIODevice::WriteOnly);
        file.close();
        m_releaser = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(kHoldMs), [this] { return m_released; });
            QFile::remove(m_path);
        });
    }
    ~CHeldRecordClose()
    {
        Release();
        m_releaser.join();
    }
    bool Armed() const { return m_armed; }
    bool Entered() const { return QFile::exists(m_path + QStringLiteral(".entered")); }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }

private:
    const QString m_path;
    bool m_armed = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::thread m_releaser;
};

struct SFileEnd
{
    CDecodeChannel* channel = nullptr;
    QByteArray path;
    std::atomic<bool> onGuiThread{false};
    std::atomic<bool> reopened{false};
    std::atomic<int> calls{0};
};

void OnFileEnd(int, void* user)
{
    auto* state = static_cast<SFileEnd*>(user);
    state->onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // What the playback handle does at a file's end: stop, close and open the next file.
    state->channel->StopPlay(0);
    state->channel->CloseFile(0);
    state->reopened = state->channel->OpenFile(0, 0, state->path.constData()) && state->channel->StartPlay(0);
    ++state->calls;
}

} // namespace

class TestDecodePool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString HoldPath() const { return m_root.filePath(QStringLiteral("record-close.hold")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Read by the player at its first recording's close.
        qputenv("LUMORA_PLAYSDK_TEST_HOLD_RECORD_CLOSE", QFile::encodeName(HoldPath()));
        QVERIFY(SetUpPlayers(m_root));
    }

    void init() { CFakePlayer().Reset(); }

    void channelsAndPorts()
    {
        CDecodeChannelPool pool;
        QVERIFY(!pool.CreateChannels(91));
        QVERIFY(!pool.GetChannel(0));
        QVERIFY(pool.CreateChannels(90));
        QVERIFY(!pool.GetChannel(90));
        QVERIFY(!pool.GetChannel(-1));
        QCOMPARE(pool.GetChannel(83)->Port(), 83); // playback window 8

        int port = -7;
        pool.SetPortFlag(0, 0);
        pool.SetPortFlag(2, 0);
        QCOMPARE(pool.GetFreePort(&port), 0);
        QCOMPARE(port, 1);
        for (int p = 0; p < 64; ++p)
            pool.SetPortFlag(p, 0);
        port = -7;
        QCOMPARE(pool.GetFreePort(&port), -1);
        QCOMPARE(port, -7);
        QCOMPARE(pool.AcquirePort(), -1);
        pool.ReleasePort(40);
        QCOMPARE(pool.AcquirePort(), 40);
        QCOMPARE(pool.AcquirePort(), -1);
    }

    // Many openers at once: each gets a port of its own and opens it exactly once.
    void concurrentOpens()
    {
        CDecodeChannelPool pool;
        QVERIFY(pool.CreateChannels(90));
        std::mutex mutex;
        std::vector<int> ports;
        std::atomic<int> refused{0};
        std::vector<std::thread> openers;
        for (int t = 0; t < 10; ++t)
            openers.emplace_back([&] {
                for (int i = 0; i < 7; ++i) {
                    const int port = pool.AcquirePort();
                    if (port < 0) {
                        ++refused;
                        continue;
                    }
                    CDecodeChannel* channel = pool.GetChannel(port);
                    if (!channel->OpenStream(0, 7, true)) {
                        pool.ReleasePort(port);
                        continue;
                    }
                    std::lock_guard<std::mutex> lock(mutex);
                    ports.push_back(port);
                }
            });
        for (auto& t : openers)
            t.join();
        QCOMPARE(int(ports.size()), 64);
        QCOMPARE(refused.load(), 6);
        QCOMPARE(int(std::set<int>(ports.begin(), ports.end()).size()), 64);
        const QString log = CFakePlayer().Log();
        for (int port = 0; port < 64; ++port)
            QCOMPARE(log.count(QStringLiteral("OpenStreamEx(%1);").arg(port)), 1);
        for (int port : ports) {
            QVERIFY(pool.GetChannel(port)->CloseStream(0));
            pool.ReleasePort(port);
        }
        QCOMPARE(pool.AcquirePort(), 0);
    }

    void talkPortOpen_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("calls");
        const QString start = QStringLiteral(
            "OpenStream(200);SetStreamOpenMode(200);SetDisplayBuf(200);StartPlay(200);");
        QTest::newRow("all succeed") << QString() << true << start + "PlaySound(200);";
        QTest::newRow("open fails") << "OpenStream" << false << "OpenStream(200);";
        QTest::newRow("open mode fails") << "SetStreamOpenMode" << false
                                         << "OpenStream(200);SetStreamOpenMode(200);CloseStream(200);";
        QTest::newRow("display buffer fails")
            << "SetDisplayBuf" << false
            << "OpenStream(200);SetStreamOpenMode(200);SetDisplayBuf(200);CloseStream(200);";
        QTest::newRow("start fails") << "StartPlay" << false << start + "CloseStream(200);";
        QTest::newRow("sound fails") << "PlaySound" << false
                                     << start + "PlaySound(200);StopPlay(200);CloseStream(200);";
    }

    void talkPortOpen()
    {
        QFETCH(QString, failing);
        QFETCH(bool, result);
        QFETCH(QString, calls);
        CFakePlayer fake;
        fake.FailOn(failing.toLatin1().constData());
        CDecodeChannelPool pool;
        QCOMPARE(pool.OpenTalkAudioPort(200, 7), result);
        QCOMPARE(fake.Log(), calls);
    }

    void talkPortCloseAndNoPlayer()
    {
        CFakePlayer fake;
        CDecodeChannelPool pool;
        QVERIFY(pool.CloseTalkAudioPort(200, 7));
        QCOMPARE(fake.Log(), QStringLiteral("StopSound;StopPlay(200);CloseStream(200);"));
        fake.Reset();
        fake.FailOn("StopSound");
        QVERIFY(!pool.CloseTalkAudioPort(200, 7));
        QCOMPARE(fake.Log(), QStringLiteral("StopSound;StopPlay(200);CloseStream(200);"));
        fake.Reset();
        // Device SDK 4 has no decoder entry: no talk audio, nothing called.
        QVERIFY(!pool.OpenTalkAudioPort(200, 4));
        QVERIFY(!pool.InputTalkAudio(200, 4, reinterpret_cast<const unsigned char*>("ab"), 2, 3));
        QVERIFY(!pool.OpenAudioCapture(nullptr, 16, 8000, 640, 0, nullptr, 4));
        QVERIFY(pool.OpenAudioCapture(nullptr, 16, 8000, 640, 0, nullptr, 7));
        QVERIFY(pool.CloseAudioCapture(7));
        QCOMPARE(fake.Log(), QStringLiteral("OpenAudioRecord;CloseAudioRecord;"));
    }

    // Talk sessions reach the pool's talk port and capture through the installed service.
    void talkServiceInstalledWithThePool()
    {
        CFakePlayer fake;
        {
            CDecodeChannelPool pool;
            CTalkAudioService* service = CTalkAudioService::Instance();
            QVERIFY(service);
            QVERIFY(service->OpenTalkAudioPort(200, 7));
            QVERIFY(service->InputTalkAudio(200, 7, "ab", 2, 3));
            service->CloseTalkAudioPort(200, 7);
            QVERIFY(!service->OpenTalkAudioPort(200, 4));
            QVERIFY(fake.Log().startsWith(QStringLiteral("OpenStream(200);")));
            QVERIFY(fake.Log().contains(QStringLiteral("StopSound;StopPlay(200);CloseStream(200);")));
        }
        QVERIFY(!CTalkAudioService::Instance());
    }

    void stopAllSound()
    {
        QVERIFY(StopAllSound());
        CFakePlayer(kFakePlayer2).FailOn("StopSound");
        QVERIFY(!StopAllSound()); // one player refused: the caller hears of it
        CFakePlayer(kFakePlayer2).Reset();
        QVERIFY(CFakePlayer().Log().contains(QStringLiteral("StopSound;")));
    }

    void passwordThrottle_data()
    {
        QTest::addColumn<QList<QList<int>>>("requests"); // {second, port, value}
        QTest::addColumn<int>("notices");
        QTest::newRow("repeat at 10 s") << QList<QList<int>>{{0, 3, 9}, {10, 3, 9}} << 1;
        QTest::newRow("repeat at 11 s") << QList<QList<int>>{{0, 3, 9}, {11, 3, 9}} << 2;
        QTest::newRow("other value at once") << QList<QList<int>>{{0, 3, 9}, {1, 3, 8}} << 2;
        QTest::newRow("other port at once") << QList<QList<int>>{{0, 3, 9}, {0, 4, 9}} << 2;
        QTest::newRow("back to first value") << QList<QList<int>>{{0, 3, 9}, {1, 3, 8}, {2, 3, 9}} << 3;
        QTest::newRow("talk port") << QList<QList<int>>{{0, 200, 9}, {5, 200, 9}} << 1;
        QTest::newRow("port out of range") << QList<QList<int>>{{0, 5000, 9}, {0, -1, 9}} << 0;
    }

    void passwordThrottle()
    {
        QFETCH(QList<QList<int>>, requests);
        QFETCH(int, notices);
        TakeNotices();
        CDecodeChannelPool pool;
        qint64 now = 0;
        pool.SetClock([&now] { return 1700000000 + now; });
        for (const QList<int>& r : requests) {
            now = r[0];
            CDecodeChannelPool::DecodePasswordCallback(r[1], r[2], &pool);
        }
        const QList<Inner_Msg_t> got = TakeNotices();
        QCOMPARE(got.size(), notices);
        for (const Inner_Msg_t& msg : got) {
            QCOMPARE(msg.code, NOTIFY_DECODE_PASSWORD);
            QCOMPARE(msg.kind, 2);
        }
        if (!got.isEmpty()) {
            QCOMPARE(got.first().IntAt(16), requests.first()[1]);
            QCOMPARE(got.first().IntAt(40), requests.first()[2]);
        }
    }

    // A stream decoded by another player than 0 still asks for its password, and the notice
    // names the window that shows the port.
    void passwordFromChosenPlayer()
    {
        TakeNotices();
        CDecodeChannelPool pool;
        QVERIFY(pool.CreateChannels(90));
        CDecodeChannel* channel = pool.GetChannel(3);
        channel->AddWindow(4242, 0, 1);
        QVERIFY(channel->OpenStream(0, 7, true));
        QCOMPARE(channel->PlaySdkNumber(), kFakePlayer);
        QVERIFY(CFakePlayer().RaisePassword(3, 77));
        const QList<Inner_Msg_t> got = TakeNotices();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].IntAt(16), 3);
        QCOMPARE(got[0].IntAt(32), 4242);
        QCOMPARE(got[0].IntAt(40), 77);
        QVERIFY(channel->CloseStream(0));
    }

    // The player's thread that hands over the pictures runs at the workers' nice value, below the
    // GUI thread, also when the player had lowered it already.
    void picturesHandedOverAtWorkerPriority_data()
    {
        QTest::addColumn<int>("playerStep"); // what the player did to its thread's nice value
        QTest::newRow("left as started") << 0;
        QTest::newRow("lowered like a worker") << int(CWorkerPriority::kNiceStep);
    }
    void picturesHandedOverAtWorkerPriority()
    {
        QFETCH(int, playerStep);
        CDecodeChannelPool pool;
        QVERIFY(pool.CreateChannels(90));
        CDecodeChannel* channel = pool.GetChannel(3);
        channel->AddWindow(4243, 0, 1);
        QVERIFY(channel->OpenStream(0, 7, true));
        QCOMPARE(channel->PlaySdkNumber(), kFakePlayer);
        const int gui = CWorkerPriority::CallingThreadNice();
        bool delivered = false;
        int before = 0, after = 0;
        std::thread([&] {
            setpriority(PRIO_PROCESS, id_t(gettid()), std::min(19, gui + playerStep));
            before = CWorkerPriority::CallingThreadNice();
            delivered = CFakePlayer().Deliver(3, FlatPicture(64, 48, 90, 128, 128), 64, 48);
            after = CWorkerPriority::CallingThreadNice();
        }).join();
        QVERIFY(delivered);
        QCOMPARE(before, std::min(19, gui + playerStep));
        QCOMPARE(after, CWorkerPriority::WorkerNice());
        QCOMPARE(CWorkerPriority::CallingThreadNice(), gui);
        QVERIFY(channel->CloseStream(0));
    }

    void filePlayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("player");
        QTest::newRow("avi wins over the number") << "07_dev_ch.avi" << QByteArray("RIFF") << 2000 << 0;
        QTest::newRow("mp4") << "02_clip.mp4" << QByteArray() << 100 << 0;
        QTest::newRow("extension is case-sensitive") << "02_clip.AVI" << QByteArray() << 100 << kFakePlayer2;
        QTest::newRow("number before underscore") << "07_x.h264" << QByteArray() << 100 << kFakePlayer;
        QTest::newRow("no number") << "name.h264" << QByteArray() << 100 << 0;
        QTest::newRow("no decoder entry") << "3_x.h264" << QByteArray() << 100 << 3;
        QTest::newRow("marker") << "07_y.h264" << QByteArray("264DV") << 1037 << 0;
        QTest::newRow("marker at 1036 bytes") << "07_z.h264" << QByteArray("264DV") << 1036 << kFakePlayer;
        QTest::newRow("no marker") << "07_w.h264" << QByteArray("264XX") << 4000 << kFakePlayer;
    }

    void filePlayer()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(int, size);
        QFETCH(int, player);
        const QByteArray path = WriteFile(m_root.filePath(name), head, size);
        QCOMPARE(CDecodeSoftChannel::ChoosePlayerForFile(path), player);
        if (player != kFakePlayer)
            return;
        CDecodeSoftChannel channel(77);
        QVERIFY(channel.OpenFile(0, 0, path.constData()));
        QVERIFY(channel.IsOpened());
        QVERIFY(channel.CloseFile(0));
        QVERIFY(!channel.IsOpened());
        QCOMPARE(CFakePlayer().Log(), QStringLiteral("OpenFileEx(77);CloseFile(77);"));
    }

    // An open port stays with the player that opened it.
    void reopenOnAnotherPlayer()
    {
        CFakePlayer fake;
        CDecodeSoftChannel channel(12);
        QVERIFY(channel.OpenStream(0, 7, true));
        QVERIFY(channel.OpenStream(0, 7, true));
        QVERIFY(!channel.OpenStream(0, 2, true));
        QCOMPARE(channel.PlaySdkNumber(), kFakePlayer);
        QVERIFY(channel.CloseStream(0));
        QVERIFY(channel.CloseStream(0)); // not open any more: nothing to do
        QCOMPARE(fake.Log(), QStringLiteral("OpenStreamEx(12);CloseStream(12);"));
        QVERIFY(CFakePlayer(kFakePlayer2).Log().isEmpty());
        // Without a player nothing is called and the answers say so.
        QVERIFY(!channel.OpenStream(0, 9, true));
        QVERIFY(!channel.InputData(0, reinterpret_cast<const unsigned char*>("x"), 1, 2));
        QCOMPARE(channel.GetPlayPos(0), 0.0f);
    }

    // A playback window's port passes from the device playback (logic thread) to a local file
    // (GUI thread): the new holder's claim closes the stream the old one left open, and the old
    // holder's late release, from its own thread, leaves the file open and playing.
    void portChangesHolder()
    {
        CFakePlayer fake;
        const QByteArray path = WriteFile(m_root.filePath(QStringLiteral("07_local.h264")), QByteArray(), 100);
        CDecodeSoftChannel channel(75);
        const quint64 device = channel.Claim([&] { return channel.OpenStream(0, 7, false) && channel.StartPlay(0); });
        QVERIFY(device != 0);
        QVERIFY(channel.Holds(device));
        QVERIFY(!channel.OpenFile(0, 0, path.constData())); // still busy without a claim

        const quint64 local = channel.Claim(
            [&] { return channel.OpenFile(0, 0, path.constData()) && channel.StartPlay(0); });
        QVERIFY(local != 0 && local != device);
        QVERIFY(!channel.Holds(device));
        bool released = true;
        std::thread late([&] { released = channel.Release(device); });
        late.join();
        QVERIFY(!released);
        QVERIFY(channel.IsOpened());
        QCOMPARE(fake.Log(),
                 QStringLiteral("OpenStreamEx(75);StartPlay(75);StopPlay(75);CloseStream(75);"
                                "OpenFileEx(75);StartPlay(75);"));

        // The holder's own release closes the file the way it was opened; then the port is free
        // and a claim finds nothing to close.
        QVERIFY(channel.Release(local));
        QVERIFY(!channel.IsOpened());
        const quint64 next = channel.Claim({});
        QVERIFY(next > local);
        QVERIFY(!channel.Release(0));
        QCOMPARE(fake.Log(),
                 QStringLiteral("OpenStreamEx(75);StartPlay(75);StopPlay(75);CloseStream(75);"
                                "OpenFileEx(75);StartPlay(75);StopPlay(75);CloseFile(75);"));
        // An open that fails leaves nothing open and no holder.
        fake.Reset();
        fake.FailOn("StartPlay");
        QCOMPARE(channel.Claim([&] { return channel.OpenStream(0, 7, false) && channel.StartPlay(0); }), quint64(0));
        QVERIFY(!channel.IsOpened());
        QVERIFY(!channel.Holds(next));
        QCOMPARE(fake.Log(), QStringLiteral("OpenStreamEx(75);StartPlay(75);StopPlay(75);CloseStream(75);"));
    }

    // The device playback (logic thread) and a local file (GUI thread) claim one playback port at
    // the same moment, with a player whose opens take a while: each open is followed by its own
    // start before the other claim closes it, both opens succeed, and the later claim holds the
    // port with its stream playing.
    void twoThreadsClaimOnePort()
    {
        CFakePlayer fake;
        const QByteArray path = WriteFile(m_root.filePath(QStringLiteral("07_race.h264")), QByteArray(), 100);
        CDecodeSoftChannel channel(76);
        const QString device = QStringLiteral("OpenStreamEx(76);StartPlay(76);");
        const QString file = QStringLiteral("OpenFileEx(76);StartPlay(76);");
        const QString closeDevice = QStringLiteral("StopPlay(76);CloseStream(76);");
        const QString closeFile = QStringLiteral("StopPlay(76);CloseFile(76);");
        for (int round = 0; round < 40; ++round) {
            fake.Reset();
            fake.SlowOpen(2000);
            std::atomic<int> ready{0};
            quint64 holders[2] = {0, 0};
            auto claim = [&](int who) {
                // Both threads start their claims together.
                ++ready;
                for (int spin = 0; ready.load() < 2 && spin < 10000000; ++spin)
                    std::this_thread::yield();
                holders[who] = channel.Claim([&] {
                    const bool opened = who == 0 ? channel.OpenStream(0, 7, false)
                                                 : channel.OpenFile(0, 0, path.constData());
                    return opened && channel.StartPlay(0);
                });
            };
            std::thread logic(claim, 0);
            std::thread gui(claim, 1);
            logic.join();
            gui.join();
            const QString round_ = QStringLiteral("round %1: ").arg(round);
            QVERIFY2(holders[0] != 0 && holders[1] != 0, qPrintable(round_ + fake.Log()));
            const int last = holders[1] > holders[0] ? 1 : 0;
            QVERIFY(channel.Holds(holders[last]));
            QVERIFY(!channel.Holds(holders[1 - last]));
            QVERIFY(channel.IsOpened());
            QCOMPARE(round_ + fake.Log(),
                     round_ + (last == 1 ? device + closeDevice + file : file + closeFile + device));
            QVERIFY(channel.Release(holders[last]));
            QVERIFY(!channel.IsOpened());
        }
    }

    // The program's close of the ports while a recording's file is held by its folder (a share
    // that does not answer): held in the port's own close, or in a stop a thread left at the close
    // (the live module's) is inside, which holds the recording's lock. The window's thread is back
    // within the bound with the file named, another port is closed meanwhile; the held port and
    // the pool are left, not made anew, and the close ends once the folder answers.
    void closeWithAHeldRecording_data()
    {
        QTest::addColumn<bool>("leftThread");
        QTest::addColumn<bool>("keep"); // the pool stays: a thread left at the close still uses it
        QTest::newRow("the port's close held") << false << false;
        QTest::newRow("a left thread inside the recording's stop") << true << false;
        QTest::newRow("a left thread, the pool kept") << true << true;
    }
    void closeWithAHeldRecording()
    {
        QFETCH(bool, leftThread);
        QFETCH(bool, keep);
        constexpr int kBoundMs = 1000;
        CDecodeChannelPool::DestroyInstance();
        CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
        QVERIFY(pool->CreateChannels(CDecodeChannelPool::kMaxChannels));
        auto* channel = static_cast<CDecodeSoftChannel*>(pool->GetChannel(5));
        QVERIFY(channel->OpenStream(0, 0, true));
        QCOMPARE(channel->PlaySdkNumber(), kRealPlayer);
        static int round = 0;
        const QString file = m_root.filePath(QStringLiteral("held_%1.h264").arg(++round));
        QVERIFY(channel->StartDataRecord(0, file.toUtf8().constData(), 0));
        QVERIFY(QFile::exists(file));
        QCOMPARE(channel->RecordPath(), file);
        // A port after it, playing without a recording: the held one does not hold its close.
        auto* other = static_cast<CDecodeSoftChannel*>(pool->GetChannel(6));
        QVERIFY(other->OpenStream(0, 0, true));
        std::thread left;
        QElapsedTimer took;
        qint64 ms = -1;
        QStringList unclosed;
        bool closed = true;
        {
            CHeldRecordClose hold(HoldPath());
            QVERIFY(hold.Armed());
            if (leftThread) {
                left = std::thread([channel] { channel->StopDataRecord(0); });
                QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 5000);
            }
            took.start();
            closed = CDecodeChannelPool::CloseWithin(kBoundMs, keep, &unclosed);
            ms = took.elapsed();
            QVERIFY(hold.Entered());
            QVERIFY(!other->IsOpened());
        }
        if (left.joinable())
            left.join();
        QVERIFY2(ms < kBoundMs + 1500, qPrintable(QStringLiteral("the close took %1 ms").arg(ms)));
        QVERIFY(!closed);
        QCOMPARE(unclosed, QStringList{file});
        // Left alive and never made anew: the left thread and the port's close still use it.
        QCOMPARE(CDecodeChannelPool::GetInstance(), pool);
        // Once the folder answers the recording's close and the port's close end.
        QTRY_VERIFY_WITH_TIMEOUT(channel->RecordPath().isEmpty() && !channel->IsOpened(), 10000);
        QVERIFY(QFile::exists(file));
        CDecodeChannelPool::DestroyInstance();
        // Nothing held: the close is whole within its bound and frees the pool unless it is kept.
        pool = CDecodeChannelPool::GetInstance();
        QVERIFY(pool->CreateChannels(CDecodeChannelPool::kMaxChannels));
        channel = static_cast<CDecodeSoftChannel*>(pool->GetChannel(5));
        QVERIFY(channel->OpenStream(0, 0, true));
        QVERIFY(channel->StartDataRecord(0, file.toUtf8().constData(), 0));
        QVERIFY(CDecodeChannelPool::CloseWithin(kBoundMs, keep, &unclosed));
        QVERIFY(unclosed.isEmpty());
        if (keep) {
            QCOMPARE(CDecodeChannelPool::GetInstance(), pool);
            QVERIFY(!channel->IsOpened());
            QVERIFY(channel->RecordPath().isEmpty());
        }
        CDecodeChannelPool::DestroyInstance();
    }

    // The file end reaches its receiver on the GUI thread, which may close and reopen the port.
    void fileEndHandedOver()
    {
        const QByteArray path = WriteFile(m_root.filePath(QStringLiteral("07_end.h264")), QByteArray(), 100);
        CDecodeSoftChannel channel(80);
        SFileEnd state;
        state.channel = &channel;
        state.path = path;
        QVERIFY(channel.OpenFile(0, 0, path.constData()));
        QVERIFY(channel.StartPlay(0));
        QVERIFY(channel.SetFileEndCallBack(0, OnFileEnd, &state));
        std::thread player([] { CFakePlayer().RaiseFileEnd(80); });
        player.join();
        QCOMPARE(state.calls.load(), 0); // not inside the player's callback
        QTRY_COMPARE_WITH_TIMEOUT(state.calls.load(), 1, 5000);
        QVERIFY(state.onGuiThread);
        QVERIFY(state.reopened);
        QVERIFY(
            CFakePlayer().Log().endsWith(QStringLiteral("StopPlay(80);CloseFile(80);OpenFileEx(80);StartPlay(80);")));
        channel.StopPlay(0);
        channel.CloseFile(0);
    }
};

QTEST_MAIN(TestDecodePool)
#include "test_decodepool.moc"

// The player SDK stand-in through its C entry points, loaded from the SDK folder as the client does.
#include "playapi.h"
#include "recordreader.h"
#include "smalldisk.h"
#include "streamcipher.h"
#include "testpictureencoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int64_t kBase = 1700000000000; // picture times of the test streams (ms since 1970)
constexpr int kW = 160, kH = 120, kFps = 25, kStep = 1000 / kFps;

struct SReceiver
{
    std::mutex mutex;
    std::vector<int> indexes; // loop index of each picture, from its time
    std::vector<std::chrono::steady_clock::time_point> shownAt;
    std::atomic<int> count{0};
    std::atomic<int> badSize{0};
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::atomic<long> decodingThread{0}; // the thread that delivered the last picture
    int sleepMs = 0;
    double lastDiff = 0; // mean difference of the Y plane to the picture that was encoded
    const std::vector<SMediaFrame>* loop = nullptr;

    static void OnFrame(int, const unsigned char* data, int length, int w, int h, int kind, int stamp, void* user)
    {
        auto* r = static_cast<SReceiver*>(user);
        r->decodingThread = long(syscall(SYS_gettid));
        if (r->closed)
            ++r->afterClose;
        if (w != kW || h != kH || length != w * h * 3 / 2 || kind != PLAYAPI_FRAME_I420)
            ++r->badSize;
        const int index = int((uint32_t(stamp) - uint32_t(kBase)) / kStep);
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            r->indexes.push_back(index);
            r->shownAt.push_back(std::chrono::steady_clock::now());
            if (r->badSize == 0) {
                STestStreamSpec spec = Spec();
                std::vector<uint8_t> ref(size_t(kW * kH * 3 / 2));
                CTestPictureEncoder::DrawPicture(spec, index % (kFps * spec.seconds), ref.data());
                double sum = 0;
                for (int i = 0; i < kW * kH; ++i)
                    sum += std::abs(int(data[i]) - int(ref[size_t(i)]));
                r->lastDiff = sum / (kW * kH);
            }
        }
        if (r->sleepMs) // a slow window that holds the decode thread
            std::this_thread::sleep_for(std::chrono::milliseconds(r->sleepMs));
        ++r->count;
    }

    std::vector<int> Indexes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return indexes;
    }

    static STestStreamSpec Spec()
    {
        STestStreamSpec s;
        s.deviceName = "PLAYTEST";
        s.channel = 2;
        s.width = kW;
        s.height = kH;
        s.fps = kFps;
        s.seconds = 1;
        s.keyInterval = 5;
        return s;
    }
};

std::vector<uint8_t> Serialize(const std::vector<SMediaFrame>& frames, int from, int to, int64_t shiftMs = kBase)
{
    std::vector<uint8_t> out;
    for (int i = from; i < to; ++i) {
        SMediaFrame f = frames[size_t(i) % frames.size()];
        f.header.timestampMs = kBase + int64_t(i) * kStep + (shiftMs - kBase);
        f.header.seq = uint32_t(i);
        AppendFrame(out, f);
    }
    return out;
}

// A sender of a recorded stream that plays it at `speed`: picture i goes out at i * kStep / speed ms,
// and while the port refuses data the same bytes are offered again every 5 ms (for at most 3 s),
// as the device SDK does.
struct SPacedSender
{
    std::atomic<int> sent{0};
    std::atomic<int> longestRefusalMs{0};
    std::atomic<bool> gaveUp{false};
    std::atomic<bool> stop{false};
    std::thread thread;
    int gapAt = -1; // pictures from this one on are gapMs later: the next recording
    int64_t gapMs = 0;

    void Start(SPlayApi* api, int port, const std::vector<SMediaFrame>* loop, double speed, int maxFrames)
    {
        thread = std::thread([=] {
            using Clock = std::chrono::steady_clock;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < maxFrames && !stop; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i * kStep * 1000 / speed)));
                const int64_t shift = gapAt >= 0 && i >= gapAt ? gapMs : 0;
                const std::vector<uint8_t> bytes = Serialize(*loop, i, i + 1, kBase + shift);
                const Clock::time_point offered = Clock::now();
                while (!api->InputData(port, bytes.data(), int(bytes.size()), 2)) {
                    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - offered);
                    longestRefusalMs = std::max(longestRefusalMs.load(), int(waited.count()));
                    if (stop)
                        return;
                    if (waited > std::chrono::seconds(3)) {
                        gaveUp = true;
                        return;
                    }
                    // A full player: offer the bytes again shortly, as the device SDK does.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                ++sent;
            }
        });
    }

    ~SPacedSender()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

// A started recorded-stream port fed by a paced sender; the sender stops before the port closes.
struct SPacedPort
{
    SPacedPort(SPlayApi* a, int p, int bufferSize, SReceiver* r) : api(a), port(p)
    {
        opened = api->OpenStreamEx(port, bufferSize, PLAYAPI_MODE_FILE, SReceiver::OnFrame, 1, r)
            && api->StartPlay(port, 0);
    }
    ~SPacedPort()
    {
        sender.stop = true;
        if (sender.thread.joinable())
            sender.thread.join();
        api->CloseStream(port);
    }
    SPlayApi* api;
    int port;
    bool opened = false;
    SPacedSender sender;
};

int CountVideoPackets(const std::string& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int count = 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (fmt->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ++count;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return count;
}

struct SFileEnd
{
    SFileEnd(SPlayApi* a, const std::string& p, SReceiver* r) : api(a), path(p), receiver(r) {}
    SPlayApi* api;
    std::string path;
    SReceiver* receiver;
    std::atomic<int> ends{0};
    int reopenLimit = 0;
    std::atomic<int> reopened{0};

    static void OnEnd(int port, void* user)
    {
        auto* e = static_cast<SFileEnd*>(user);
        if (e->reopened < e->reopenLimit) {
            // What the playback page does at the end of a local file: play it again on the same port.
            e->api->StopPlay(port);
            e->api->CloseFile(port);
            const bool ok = e->api->OpenFileEx(port, e->path.c_str(), nullptr, SReceiver::OnFrame, e->receiver)
                && e->api->StartPlay(port, 0) && e->api->SetFileEndCallBack(port, OnEnd, e);
            if (ok)
                ++e->reopened;
        }
        ++e->ends;
    }
};

// Mean difference of a picture's three planes to the test picture `index`.
double PlaneDiff(const PlayApiPicture& p, int index)
{
    std::vector<uint8_t> ref(size_t(kW * kH * 3 / 2));
    CTestPictureEncoder::DrawPicture(SReceiver::Spec(), index % kFps, ref.data());
    const uint8_t* refPlanes[3] = {ref.data(), ref.data() + kW * kH, ref.data() + kW * kH * 5 / 4};
    double sum = 0;
    int n = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? kW / 2 : kW, h = plane ? kH / 2 : kH;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, ++n)
                sum += std::abs(int(p.plane[plane][y * p.stride[plane] + x]) - int(refPlanes[plane][y * w + x]));
    }
    return sum / n;
}

// A receiver of pictures by reference: checks their form, measures each against the picture
// that was encoded, and keeps every keepEvery-th one past the callback.
struct SRefReceiver
{
    std::mutex mutex;
    std::atomic<int> count{0};
    std::atomic<int> badForm{0};
    int keepEvery = 0;
    std::map<int, double> diffs; // by loop index
    std::vector<std::pair<int, PlayApiPicture*>> kept;

    static void OnFrame(int, const unsigned char* data, int length, int w, int h, int kind, int stamp, void* user)
    {
        auto* r = static_cast<SRefReceiver*>(user);
        const auto* p = reinterpret_cast<const PlayApiPicture*>(data);
        if (kind != PLAYAPI_FRAME_PICTURE || length != int(sizeof(PlayApiPicture)) || !p || p->width != kW
            || p->height != kH || w != kW || h != kH || p->stride[0] < kW || p->stride[1] < kW / 2
            || p->stride[2] < kW / 2 || !p->keep || !p->release) {
            ++r->badForm;
            ++r->count;
            return;
        }
        const int index = int((uint32_t(stamp) - uint32_t(kBase)) / kStep);
        const double diff = PlaneDiff(*p, index);
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            r->diffs[index] = diff;
            if (r->keepEvery && index % r->keepEvery == 0)
                r->kept.emplace_back(index, p->keep(p));
        }
        ++r->count;
    }

    double Diff(int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return diffs.count(index) ? diffs[index] : -1.0;
    }
};

// Ports a test opens, closed when the test ends however it ends; each live port hands its
// pictures to a receiver of its own.
struct SOpenPorts
{
    explicit SOpenPorts(SPlayApi& a) : api(a) {}
    ~SOpenPorts()
    {
        for (int port : ports)
            api.CloseStream(port);
    }
    SOpenPorts(const SOpenPorts&) = delete;
    SOpenPorts& operator=(const SOpenPorts&) = delete;

    // The new port's receiver, or null when the port did not open.
    SReceiver* OpenLive(int port)
    {
        receivers.push_back(std::make_unique<SReceiver>());
        if (!api.OpenStreamEx(port, 7680000, PLAYAPI_MODE_REALTIME, SReceiver::OnFrame, 1, receivers.back().get())
            || !api.StartPlay(port, 0))
            return nullptr;
        ports.push_back(port);
        return receivers.back().get();
    }
    // A port opened without a picture callback (it opens no decoder).
    bool OpenQuiet(int port)
    {
        if (!api.OpenStream(port, nullptr, 0, 7680000))
            return false;
        ports.push_back(port);
        return true;
    }
    bool Close(int port)
    {
        ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
        return api.CloseStream(port) == 1;
    }
    // A four-byte QueryInfo value, -1 when there is none.
    int Query(int port, int code)
    {
        int value = -1, len = 0;
        return api.QueryInfo(port, code, &value, sizeof(value), &len) && len == 4 ? value : -1;
    }

    SPlayApi& api;
    std::vector<int> ports;
    std::vector<std::unique_ptr<SReceiver>> receivers;
};

struct SPasswordNotice
{
    std::atomic<int> calls{0};
    std::atomic<int> value{0};
    static void On(int, int value, void* user)
    {
        auto* n = static_cast<SPasswordNotice*>(user);
        n->value = value;
        ++n->calls;
    }
};
} // namespace

class TestPlaySdk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_dir.isValid());
        // Before any file opens: the library holds every file's open while this file exists.
        qputenv("LUMORA_PLAYSDK_TEST_HOLD_OPEN", HoldPath().toLocal8Bit());
        qputenv("LUMORA_PLAYSDK_TEST_HOLD_READ", ReadHoldPath().toLocal8Bit());
        QString missing;
        QVERIFY2(m_api.Load(&missing), qPrintable(missing));
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(SReceiver::Spec(), m_dir.path().toStdString(), m_loop, &why),
                 why.c_str());
        QCOMPARE(int(m_loop.size()), kFps);
    }

    void allEntryPointsResolve()
    {
        // Load() looked every name up; a second handle proves the names are in the dynamic table.
        void* h = dlopen(SPlayApi::LibraryPath().toLocal8Bit().constData(), RTLD_NOW);
        QVERIFY(h);
        QVERIFY(dlsym(h, "PlayApi_SetNeedDecodePasswordCallbackFun"));
        QVERIFY(!dlsym(h, "_ZN12CPlaySession5StartEv")); // internals stay hidden
        dlclose(h);
    }

    void badArgumentsAreRefused()
    {
        SReceiver r;
        QVERIFY(!m_api.OpenStreamEx(-1, 7680000, 0, SReceiver::OnFrame, 1, &r));
        QVERIFY(!m_api.OpenStreamEx(PLAYAPI_MAX_PORTS, 7680000, 0, SReceiver::OnFrame, 1, &r));
        QVERIFY(!m_api.OpenStreamEx(1, 7680000, 9, SReceiver::OnFrame, 1, &r));
        QVERIFY(!m_api.InputData(1, reinterpret_cast<const unsigned char*>("x"), 1, 2)); // not open
        QVERIFY(!m_api.CloseStream(1));
        QVERIFY(!m_api.OpenFileEx(1, "/nonexistent/file.lmf", nullptr, SReceiver::OnFrame, &r));
        QVERIFY(!m_api.OpenFileEx(1, nullptr, nullptr, SReceiver::OnFrame, &r));
        QCOMPARE(m_api.GetPlayPos(1), 0.0f);
        QVERIFY(m_api.OpenStreamEx(1, 7680000, 0, SReceiver::OnFrame, 1, &r));
        QVERIFY(!m_api.OpenStreamEx(1, 7680000, 0, SReceiver::OnFrame, 1, &r)); // port in use
        QVERIFY(!m_api.InputData(1, nullptr, 10, 2));
        QVERIFY(!m_api.CatchPic(1, m_dir.filePath("none.jpg").toLocal8Bit().constData(), 0)); // no picture yet
        int buf[6];
        int len = 0;
        QVERIFY(!m_api.QueryInfo(1, 1, buf, sizeof(buf), &len));
        QVERIFY(m_api.CloseStream(1));
    }

    void streamGivesPicturesOfTheRightSize_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole frames") << 0;
        QTest::newRow("small pieces") << 97;
    }

    void streamGivesPicturesOfTheRightSize()
    {
        QFETCH(int, chunk);
        const int port = 2;
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        const std::vector<uint8_t> bytes = Serialize(m_loop, 0, 25);
        const size_t step = chunk ? size_t(chunk) : bytes.size();
        QElapsedTimer timer;
        timer.start();
        for (size_t at = 0; at < bytes.size(); at += step)
            QVERIFY(m_api.InputData(port, bytes.data() + at, int(std::min(step, bytes.size() - at)), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 25, 10000);
        // A second of live video that arrives at once is caught up, not played out at its pace
        // (which takes 24 * 40 ms); only the small jitter buffer is kept.
        QVERIFY2(timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(r.badSize.load(), 0);
        std::vector<int> expected(25);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(r.Indexes(), expected);
        QVERIFY2(r.lastDiff < 6.0, qPrintable(QString::number(r.lastDiff))); // the picture that was encoded
        QVERIFY(!m_api.GetH265(port));

        int t[6] = {};
        int len = 0;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_PICTURE_TIME, t, sizeof(t), &len));
        QCOMPARE(len, 24);
        const time_t secs = time_t((kBase + 24 * kStep) / 1000);
        struct tm lt;
        localtime_r(&secs, &lt);
        QCOMPARE(t[0], lt.tm_year + 1900);
        QCOMPARE(t[1], lt.tm_mon + 1);
        QCOMPARE(t[2], lt.tm_mday);
        QCOMPARE(t[3], lt.tm_hour);
        QCOMPARE(t[4], lt.tm_min);
        QCOMPARE(t[5], lt.tm_sec);
        QVERIFY(!m_api.QueryInfo(port, PLAYAPI_QUERY_PICTURE_TIME, t, 20, &len)); // buffer too small
        QVERIFY(m_api.StopPlay(port));
        QVERIFY(m_api.CloseStream(port));
    }

    void h265Stream()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H265))
            QSKIP("no H.265 encoder");
        STestStreamSpec spec = SReceiver::Spec();
        spec.codec = EMediaCodec::H265;
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, &why), why.c_str());
        const int port = 3;
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        const std::vector<uint8_t> bytes = Serialize(loop, 0, 25);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 25, 10000);
        QCOMPARE(r.badSize.load(), 0);
        QVERIFY(m_api.GetH265(port));
        QVERIFY(m_api.CloseStream(port));
    }

    void decoderOpensBeforeTheFirstFrame_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("mode");
        QTest::newRow("H.264 live") << int(EMediaCodec::H264) << PLAYAPI_MODE_REALTIME;
        QTest::newRow("H.264 recorded stream") << int(EMediaCodec::H264) << PLAYAPI_MODE_FILE;
        QTest::newRow("H.265 live: reopened for the codec") << int(EMediaCodec::H265) << PLAYAPI_MODE_REALTIME;
    }

    void decoderOpensBeforeTheFirstFrame()
    {
        QFETCH(int, codec);
        QFETCH(int, mode);
        std::vector<SMediaFrame> loop = m_loop;
        if (EMediaCodec(codec) != EMediaCodec::H264) {
            if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec(codec)))
                QSKIP("no encoder for this codec");
            STestStreamSpec spec = SReceiver::Spec();
            spec.codec = EMediaCodec(codec);
            std::string why;
            QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, &why), why.c_str());
        }
        const int port = 9;
        SReceiver r;
        QVERIFY(m_api.OpenStreamEx(port, 7680000, mode, SReceiver::OnFrame, 1, &r));
        auto close = qScopeGuard([&] { m_api.CloseStream(port); }); // before r goes
        const auto decoderOpen = [&] {
            int open = -1, len = 0;
            return m_api.QueryInfo(port, PLAYAPI_QUERY_DECODER_OPEN, &open, sizeof(open), &len) && len == 4 ? open : -1;
        };
        // Ready while the sender is still starting: nothing was fed yet.
        QTRY_COMPARE_WITH_TIMEOUT(decoderOpen(), 1, 10000);
        QVERIFY(m_api.StartPlay(port, 0));
        QCOMPARE(r.count.load(), 0);
        const std::vector<uint8_t> bytes = Serialize(loop, 0, 25);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 25, 20000);
        QCOMPARE(r.badSize.load(), 0);
        QVERIFY2(r.lastDiff < 6.0, qPrintable(QString::number(r.lastDiff)));
        QCOMPARE(bool(m_api.GetH265(port)), EMediaCodec(codec) == EMediaCodec::H265);
        QCOMPARE(decoderOpen(), 1);
        int dropped = -1, len = 0;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_DROPPED, &dropped, sizeof(dropped), &len));
        QCOMPARE(dropped, 0);
        close.dismiss();
        QVERIFY(m_api.CloseStream(port));
        QCOMPARE(decoderOpen(), -1); // the port is gone
    }

    void livePicturesAheadOfTheClock_data()
    {
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<bool>("paced");
        // Fed at once: a picture due within 10 ms of the one before is shown as it comes.
        QTest::newRow("5 ms apart: as they come") << 5 << false;
        QTest::newRow("8 ms apart: as they come") << 8 << false;
        QTest::newRow("40 ms apart: a burst, paced") << 40 << true;
        QTest::newRow("50 ms apart: a burst, paced") << 50 << true;
    }

    void livePicturesAheadOfTheClock()
    {
        QFETCH(int, stepMs);
        QFETCH(bool, paced);
        const int port = 10;
        const int count = 5; // under the live backlog that is caught up at once
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        const auto close = qScopeGuard([&] { m_api.CloseStream(port); }); // before r goes
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            SMediaFrame f = m_loop[size_t(i)];
            f.header.timestampMs = kBase + int64_t(i) * stepMs;
            f.header.seq = uint32_t(i);
            AppendFrame(bytes, f);
        }
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), count, 10000);
        QCOMPARE(r.badSize.load(), 0);
        int held = -1, len = 0;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_HELD_BACK, &held, sizeof(held), &len));
        if (paced)
            QVERIFY2(held >= count / 2, qPrintable(QString::number(held))); // every one after the first, as a rule
        else
            QCOMPARE(held, 0);
    }

    void decodersStayWarmBetweenPorts_data()
    {
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("warm");
        QTest::newRow("one port closed: the next one takes its decoder") << 1 << 1;
        QTest::newRow("three closed, three taken") << 3 << 3;
        QTest::newRow("six closed: only four are kept") << 6 << 4;
    }

    void decodersStayWarmBetweenPorts()
    {
        QFETCH(int, closed);
        QFETCH(int, warm);
        SOpenPorts ports(m_api);
        // Decoders other tests left behind are taken first by ports held open to the end.
        int holder = 200;
        for (bool warmOne = true; warmOne && holder < 206; ++holder) {
            QVERIFY(ports.OpenLive(holder));
            QTRY_COMPARE_WITH_TIMEOUT(ports.Query(holder, PLAYAPI_QUERY_DECODER_OPEN), 1, 10000);
            warmOne = ports.Query(holder, PLAYAPI_QUERY_DECODER_WARM) == 1;
        }
        QCOMPARE(ports.Query(holder - 1, PLAYAPI_QUERY_DECODER_WARM), 0);

        // Ports that decoded a stream, closed together.
        const std::vector<uint8_t> bytes = Serialize(m_loop, 0, 25);
        for (int i = 0; i < closed; ++i) {
            QVERIFY(ports.OpenLive(210 + i));
            QVERIFY(m_api.InputData(210 + i, bytes.data(), int(bytes.size()), 2));
            QTRY_COMPARE_WITH_TIMEOUT(ports.receivers.back()->count.load(), 25, 10000);
        }
        for (int i = 0; i < closed; ++i) {
            QVERIFY(ports.Close(210 + i));
        }

        // As many new ports: the kept decoders go to them and decode their streams right.
        int taken = 0;
        for (int i = 0; i < closed; ++i) {
            const int port = 220 + i;
            QVERIFY(ports.OpenLive(port));
            QTRY_COMPARE_WITH_TIMEOUT(ports.Query(port, PLAYAPI_QUERY_DECODER_OPEN), 1, 10000);
            taken += ports.Query(port, PLAYAPI_QUERY_DECODER_WARM) == 1 ? 1 : 0;
            const std::vector<uint8_t> shifted = Serialize(m_loop, 5, 30);
            QVERIFY(m_api.InputData(port, shifted.data(), int(shifted.size()), 2));
            SReceiver& r = *ports.receivers.back();
            QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 25, 10000);
            QCOMPARE(r.badSize.load(), 0);
            QCOMPARE(r.Indexes().front(), 5);
            QVERIFY2(r.lastDiff < 6.0, qPrintable(QString::number(r.lastDiff)));
            QCOMPARE(ports.Query(port, PLAYAPI_QUERY_DROPPED), 0);
        }
        QCOMPARE(taken, warm);
    }

    // Ports closed and opened again, as a device's live windows at every drop and return, decode
    // on the same threads: their memory is found again by the next streams instead of piling up
    // in the arenas of threads that ended.
    void decodingThreadsAreKeptAcrossPorts()
    {
        constexpr int kPorts = 8, kCycles = 25;
        const auto threads = [] {
            return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        };
        const qsizetype threadsBefore = threads();
        std::set<long> decodingThreads;
        const std::vector<uint8_t> bytes = Serialize(m_loop, 0, 5);
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            SOpenPorts ports(m_api);
            for (int i = 0; i < kPorts; ++i) {
                QVERIFY(ports.OpenLive(230 + i));
                QVERIFY(m_api.InputData(230 + i, bytes.data(), int(bytes.size()), 2));
            }
            for (const std::unique_ptr<SReceiver>& r : ports.receivers) {
                QTRY_VERIFY_WITH_TIMEOUT(r->count.load() > 0, 10000);
                decodingThreads.insert(r->decodingThread.load());
            }
            for (int i = 0; i < kPorts; ++i)
                QVERIFY(ports.Close(230 + i));
        }
        QVERIFY2(
            int(decodingThreads.size()) == kPorts,
            qPrintable(QStringLiteral("%1 decoding threads for %2 ports").arg(decodingThreads.size()).arg(kPorts)));
        QVERIFY2(threads() <= threadsBefore + kPorts,
                 qPrintable(QStringLiteral("%1 threads, %2 before").arg(threads()).arg(threadsBefore)));
    }

    // A closed port's decoder goes only to the next port on the thread that made it: on another
    // thread its memory would sit in the wrong arena. The next port opened after a close runs on
    // the closed port's thread, so a switched channel still finds its decoder.
    void keptDecoderStaysWithItsThread()
    {
        SOpenPorts ports(m_api);
        // Four ports decode and close: the four decoders kept (at most four) are theirs alone.
        const std::vector<uint8_t> bytes = Serialize(m_loop, 0, 5);
        std::vector<long> makers;
        for (int i = 0; i < 4; ++i) {
            SReceiver* r = ports.OpenLive(240 + i);
            QVERIFY(r);
            QVERIFY(m_api.InputData(240 + i, bytes.data(), int(bytes.size()), 2));
            QTRY_VERIFY_WITH_TIMEOUT(r->count.load() > 0, 10000);
            makers.push_back(r->decodingThread.load());
        }
        for (int i = 0; i < 4; ++i)
            QVERIFY(ports.Close(240 + i));
        // Ports without pictures to hand out open no decoder: they keep the four threads busy.
        for (int i = 0; i < 4; ++i)
            QVERIFY(ports.OpenQuiet(250 + i));
        // Another thread finds no decoder of its own.
        SReceiver* other = ports.OpenLive(245);
        QVERIFY(other);
        QVERIFY(m_api.InputData(245, bytes.data(), int(bytes.size()), 2));
        QTRY_VERIFY_WITH_TIMEOUT(other->count.load() > 0, 10000);
        QVERIFY(std::find(makers.begin(), makers.end(), other->decodingThread.load()) == makers.end());
        QCOMPARE(ports.Query(245, PLAYAPI_QUERY_DECODER_WARM), 0);
        // A maker's thread free again takes its own.
        QVERIFY(ports.Close(253));
        SReceiver* own = ports.OpenLive(246);
        QVERIFY(own);
        QVERIFY(m_api.InputData(246, bytes.data(), int(bytes.size()), 2));
        QTRY_VERIFY_WITH_TIMEOUT(own->count.load() > 0, 10000);
        QVERIFY(std::find(makers.begin(), makers.end(), own->decodingThread.load()) != makers.end());
        QCOMPARE(ports.Query(246, PLAYAPI_QUERY_DECODER_WARM), 1);
    }

    void captureAndColour()
    {
        const int port = 4;
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        std::vector<uint8_t> bytes = Serialize(m_loop, 0, 5);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 5, 10000);

        const QString jpg = m_dir.filePath("shot.jpg"), bmp = m_dir.filePath("shot.bmp");
        QVERIFY(m_api.CatchPic(port, jpg.toLocal8Bit().constData(), PLAYAPI_PIC_JPEG));
        QVERIFY(m_api.CatchPic(port, bmp.toLocal8Bit().constData(), PLAYAPI_PIC_BMP));
        QVERIFY(!m_api.CatchPic(port, m_dir.filePath("shot.x").toLocal8Bit().constData(), 7));
        QVERIFY(!m_api.CatchPic(port, "/nonexistent-dir/shot.jpg", PLAYAPI_PIC_JPEG));
        QImage a(jpg, "JPEG"), b(bmp, "BMP");
        QCOMPARE(a.size(), QSize(kW, kH));
        QCOMPARE(b.size(), QSize(kW, kH));
        // Bottom-left lies in the white bar (75 % grey), top-right in the dark blue one: the BMP is
        // upright.
        const QColor white = b.pixelColor(2, kH - 3), dark = b.pixelColor(kW - 3, 40);
        QVERIFY2(white.red() > 170 && white.green() > 170 && white.blue() > 170, qPrintable(white.name()));
        QVERIFY2(dark.red() < 40 && dark.green() < 60 && dark.blue() > 50 && dark.blue() < 110,
                 qPrintable(dark.name()));
        QVERIFY(std::abs(a.pixelColor(2, kH - 3).green() - white.green()) < 30);

        int v[4] = {};
        QVERIFY(m_api.GetColor(port, 0, &v[0], &v[1], &v[2], &v[3]));
        QCOMPARE(v[0], PLAYAPI_COLOR_NEUTRAL);
        QVERIFY(!m_api.SetColor(port, 0, 200, 64, 64, 64));
        QVERIFY(m_api.SetColor(port, 0, 128, 64, 0, 64)); // brighter, no colour
        QVERIFY(m_api.GetColor(port, 0, &v[0], &v[1], &v[2], &v[3]));
        QCOMPARE(v[0], 128);
        QCOMPARE(v[2], 0);
        bytes = Serialize(m_loop, 5, 10);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 10, 10000);
        QVERIFY(m_api.CatchPic(port, bmp.toLocal8Bit().constData(), PLAYAPI_PIC_BMP));
        const QImage c(bmp, "BMP");
        const QColor yellow = c.pixelColor(kW * 3 / 16, kH - 3); // second bar, now grey and brighter
        QVERIFY2(std::abs(yellow.red() - yellow.blue()) < 12, qPrintable(yellow.name()));
        QVERIFY(c.pixelColor(kW - 3, 40).red() > dark.red() + 60);
        QVERIFY(m_api.SetColor(port, 0, 64, 64, 64, 64));
        QVERIFY(m_api.CloseStream(port));
    }

    // Pictures by reference: the decoder's planes, no copy; kept ones stay valid and unchanged
    // while the decoder goes on and after the port is closed; capture and refresh still work.
    void picturesByReference()
    {
        const int port = 40;
        QVERIFY(!m_api.SetParam(port, PLAYAPI_PARAM_PICTURE_BY_REFERENCE, 2));
        QVERIFY(!m_api.SetParam(-1, PLAYAPI_PARAM_PICTURE_BY_REFERENCE, 1));
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_PICTURE_BY_REFERENCE, 1));
        SRefReceiver r;
        r.keepEvery = 5;
        QVERIFY(m_api.OpenStreamEx(port, 7680000, PLAYAPI_MODE_REALTIME, SRefReceiver::OnFrame, 1, &r)
                && m_api.StartPlay(port, 0));
        std::vector<uint8_t> bytes = Serialize(m_loop, 0, 25);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 25, 10000);
        QCOMPARE(r.badForm.load(), 0);
        for (int i = 0; i < 25; ++i)
            QVERIFY2(r.Diff(i) >= 0 && r.Diff(i) < 6.0, qPrintable(QString::number(i)));

        // Captures read the picture on screen as before.
        const QString bmp = m_dir.filePath("byref.bmp");
        QVERIFY(m_api.CatchPic(port, bmp.toLocal8Bit().constData(), PLAYAPI_PIC_BMP));
        QCOMPARE(QImage(bmp, "BMP").size(), QSize(kW, kH));
        QVERIFY(m_api.RefreshPlay(port));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 26, 10000);
        QCOMPARE(r.badForm.load(), 0);

        // The decoder goes on over the same buffers, then the port closes.
        bytes = Serialize(m_loop, 25, 50);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 51, 10000);
        QVERIFY(m_api.CloseStream(port));
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_PICTURE_BY_REFERENCE, 0));
        std::lock_guard<std::mutex> lock(r.mutex);
        QCOMPARE(int(r.kept.size()), 10); // 0, 5, .., 45
        for (const auto& [index, picture] : r.kept) {
            QVERIFY(picture);
            QVERIFY2(PlaneDiff(*picture, index) < 6.0, qPrintable(QString::number(index)));
            PlayApiPicture* again = picture->keep(picture); // a kept picture can be kept again
            QVERIFY(again);
            picture->release(picture);
            QVERIFY2(PlaneDiff(*again, index) < 6.0, qPrintable(QString::number(index)));
            again->release(again);
        }
    }

    // Colour values apply to the pictures handed out, never to the decoder's own pictures: once
    // the colour is back to neutral, the next predicted pictures are right again.
    void colourLeavesTheDecodersPicturesAlone()
    {
        const int port = 41;
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_PICTURE_BY_REFERENCE, 1));
        SRefReceiver r;
        QVERIFY(m_api.OpenStreamEx(port, 7680000, PLAYAPI_MODE_REALTIME, SRefReceiver::OnFrame, 1, &r)
                && m_api.StartPlay(port, 0));
        QVERIFY(m_api.SetColor(port, 0, 128, 64, 64, 64));
        std::vector<uint8_t> bytes = Serialize(m_loop, 0, 3); // a key frame and two predicted ones
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 3, 10000);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(r.Diff(i) > 30.0, qPrintable(QString::number(r.Diff(i)))); // brighter
        QVERIFY(m_api.SetColor(port, 0, 64, 64, 64, 64));
        bytes = Serialize(m_loop, 3, 5); // predicted from picture 2
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 5, 10000);
        QCOMPARE(r.badForm.load(), 0);
        for (int i = 3; i < 5; ++i)
            QVERIFY2(r.Diff(i) >= 0 && r.Diff(i) < 6.0, qPrintable(QString::number(r.Diff(i))));
        QVERIFY(m_api.CloseStream(port));
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_PICTURE_BY_REFERENCE, 0));
    }

    void clipRecording_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("raw") << PLAYAPI_RECORD_RAW;
        QTest::newRow("avi") << PLAYAPI_RECORD_AVI;
        QTest::newRow("mp4") << PLAYAPI_RECORD_MP4;
    }

    void clipRecording()
    {
        QFETCH(int, type);
        const int port = 5;
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        std::vector<uint8_t> bytes = Serialize(m_loop, 0, 3);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 3, 10000);
        const std::string path = m_dir.filePath(QStringLiteral("clip%1").arg(type)).toStdString();
        QVERIFY(m_api.StartDataRecord(port, path.c_str(), type));
        QVERIFY(!m_api.StartDataRecord(port, path.c_str(), type)); // one recording at a time
        // Starts mid-group: the clip begins at the key frame of picture 5 and holds 5..19.
        bytes = Serialize(m_loop, 3, 20);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 20, 10000);
        QVERIFY(m_api.StopDataRecord(port));
        QVERIFY(!m_api.StopDataRecord(port));
        if (type == PLAYAPI_RECORD_RAW) {
            CRecordReader reader;
            std::string why;
            QVERIFY2(reader.Open(path, &why), why.c_str());
            QCOMPARE(int(reader.Count()), 15);
            QCOMPARE(reader.Entry(0).header.timestampMs, kBase + 5 * kStep);
        } else {
            QCOMPARE(CountVideoPackets(path), 15);
        }
        QVERIFY(!m_api.StartDataRecord(port, "/nonexistent-dir/clip.mp4", PLAYAPI_RECORD_MP4));
        QVERIFY(m_api.CloseStream(port));
    }

    // A clip recording whose disk fills: the port says so, takes no picture more, and the file
    // plays to its end through a file port (a cut AVI without its index, a cut fragmented MP4).
    void clipRecordingOnAFullDisk_data() { clipRecording_data(); }
    void clipRecordingOnAFullDisk()
    {
        QFETCH(int, type);
        const QString folder = m_dir.filePath(QStringLiteral("full%1").arg(type));
        const CSmallDisk disk(folder.toStdString(), 1024);
        if (!disk.Mounted())
            QSKIP(disk.Reason().c_str());
        QVERIFY(disk.Fill(850)); // nearly full already: a few seconds of pictures fill it
        const int port = 7;
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        const std::string path = (folder + QStringLiteral("/clip")).toStdString();
        QVERIFY(m_api.StartDataRecord(port, path.c_str(), type));
        auto failed = [&] {
            int value = 0, length = 0;
            return m_api.QueryInfo(port, PLAYAPI_QUERY_RECORD_FAILED, &value, sizeof value, &length) && value == 1;
        };
        int sent = 0;
        while (!failed() && sent < 60 * kFps) { // a minute of pictures at most
            const std::vector<uint8_t> bytes = Serialize(m_loop, sent, sent + kFps);
            QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
            sent += kFps;
            QTRY_VERIFY_WITH_TIMEOUT(r.count.load() >= sent - 2 || failed(), 20000);
        }
        QVERIFY2(failed(), "the recording never said its disk was full");
        m_api.StopDataRecord(port);
        QVERIFY(!failed());
        QVERIFY(m_api.CloseStream(port));

        PlaysToItsEnd(path, 79, size_t(kFps));
    }

    void filePlayback()
    {
        // A recording of two loops: 50 pictures, 2 s.
        const std::string path = WriteRecording("play.lmf", 50);
        QVERIFY(!path.empty());
        const int port = 76;
        SReceiver r;
        SFileEnd end{&m_api, path, &r};
        QVERIFY(m_api.OpenFileEx(port, path.c_str(), nullptr, SReceiver::OnFrame, &r));
        QVERIFY(!m_api.InputData(port, reinterpret_cast<const unsigned char*>("abc"), 3, 2));
        QVERIFY(m_api.SetFileEndCallBack(port, SFileEnd::OnEnd, &end));
        QVERIFY(m_api.PlayPause(port, 1));
        QVERIFY(m_api.StartPlay(port, 0));

        // Paused: single steps only.
        QVERIFY(m_api.PlayOneByOneForhead(port));
        QVERIFY(m_api.PlayOneByOneForhead(port));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 2, 10000);
        QVERIFY(m_api.SetPlayPos(port, 0.5f));
        QVERIFY(m_api.PlayOneByOneForhead(port));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 3, 10000);
        QCOMPARE(r.Indexes().back(), 25); // the first picture at or after the middle (49 * 0.5 -> 24.5)
        const float pos = m_api.GetPlayPos(port);
        QVERIFY2(pos > 0.49f && pos < 0.53f, qPrintable(QString::number(pos)));
        QVERIFY(m_api.PlayOneByOneBack(port));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 4, 10000);
        QCOMPARE(r.Indexes().back(), 24);
        QVERIFY(!m_api.SetPlayPos(port, 1.5f));
        QCOMPARE(r.count.load(), 4); // still paused

        // Play at four times the speed from the middle to the end: 25 pictures in about 0.25 s.
        QVERIFY(m_api.PlayFast(port));
        QVERIFY(m_api.PlayFast(port));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m_api.PlayPause(port, 0));
        QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 1, 10000);
        const qint64 fastMs = timer.elapsed();
        QCOMPARE(r.count.load(), 4 + 25);
        QCOMPARE(m_api.GetPlayPos(port), 1.0f);

        // Back to the start at normal speed: 50 pictures take at least 49 * 40 ms.
        QVERIFY(m_api.PlaySlow(port));
        QVERIFY(m_api.PlaySlow(port));
        timer.restart();
        QVERIFY(m_api.SetPlayPos(port, 0.0f));
        QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 2, 15000);
        const qint64 normalMs = timer.elapsed();
        QCOMPARE(r.count.load(), 4 + 25 + 50);
        QVERIFY2(normalMs >= 49 * kStep - 20, qPrintable(QString::number(normalMs)));
        QVERIFY2(fastMs < normalMs / 2, qPrintable(QStringLiteral("%1 %2").arg(fastMs).arg(normalMs)));
        QVERIFY(m_api.CloseFile(port));
    }

    // A file's open runs on the port's own thread. Held there (by the test's hold file), four
    // opens at once return at once, each port says it is opening, and the caller's thread goes
    // on answering (a timer on it keeps ticking); released, their first pictures come. A port
    // closed while its open is held closes at once and hands out nothing after. A file found
    // unplayable says why through the same state.
    void fileOpenRunsOffTheCallersThread()
    {
        const std::string path = WriteRecording("held.lmf", 50);
        QVERIFY(!path.empty());
        QFile hold(HoldPath());
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        auto unhold = qScopeGuard([&hold] { hold.remove(); });
        constexpr int kPorts = 4, kFirst = 120;
        SReceiver r[kPorts];
        for (int i = 0; i < kPorts; ++i) {
            QVERIFY(m_api.OpenFileEx(kFirst + i, path.c_str(), nullptr, SReceiver::OnFrame, &r[i]));
            QVERIFY(m_api.StartPlay(kFirst + i, 0));
            QCOMPARE(OpenState(kFirst + i), PLAYAPI_OPEN_OPENING);
        }
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 10000);
        for (int i = 0; i < kPorts; ++i) {
            QCOMPARE(OpenState(kFirst + i), PLAYAPI_OPEN_OPENING);
            QCOMPARE(r[i].count.load(), 0);
            QCOMPARE(m_api.GetPlayPos(kFirst + i), 0.0f);
        }
        // Stopped, sought and closed while held: safe, and nothing comes after.
        QVERIFY(m_api.SetPlayPos(kFirst + 2, 0.5f));
        QVERIFY(m_api.StopPlay(kFirst + 2));
        r[2].closed = true;
        QVERIFY(m_api.CloseFile(kFirst + 2));
        // A seek asked for while the index is read is made once it is whole.
        QVERIFY(m_api.SetPlayPos(kFirst + 3, 0.5f));
        QVERIFY(hold.remove());
        for (int i : {0, 1, 3}) {
            QTRY_VERIFY_WITH_TIMEOUT(r[i].count.load() >= 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(OpenState(kFirst + i), PLAYAPI_OPEN_INDEXED, 10000);
        }
        QCOMPARE(r[3].Indexes().front(), 25); // the first picture at or after the middle, as in filePlayback
        QCOMPARE(r[2].count.load(), 0);
        QCOMPARE(r[2].afterClose.load(), 0);
        for (int i : {0, 1, 3})
            QVERIFY(m_api.CloseFile(kFirst + i));

        const std::string noPictures = m_dir.filePath("nopictures.lmf").toStdString();
        std::ofstream(noPictures, std::ios::binary) << "LMFR and then no frame header at all";
        SReceiver none;
        QVERIFY(m_api.OpenFileEx(kFirst, noPictures.c_str(), nullptr, SReceiver::OnFrame, &none));
        QVERIFY(m_api.StartPlay(kFirst, 0));
        QTRY_COMPARE_WITH_TIMEOUT(OpenState(kFirst), PLAYAPI_OPEN_FAILED_NO_PICTURES, 10000);
        QVERIFY(!m_api.SetPlayPos(kFirst, 0.5f));
        QCOMPARE(none.count.load(), 0);
        QVERIFY(m_api.CloseFile(kFirst));
    }

    // A picture's read held by its folder (the test's read hold, released by itself after 8 s at
    // most) holds the port's own thread only: the position, the state, a pause and a seek answer
    // at once meanwhile, as a window's timer and buttons ask them. Released, the read picture is
    // dropped for the seek asked meanwhile and the file plays on from there.
    void heldReadLeavesTheCallerFree()
    {
        // 8 s of pictures: the hold comes long before the middle, whatever the load.
        const std::string path = WriteRecording("heldread.lmf", 200);
        QVERIFY(!path.empty());
        const int port = 141;
        SReceiver r;
        QVERIFY(m_api.OpenFileEx(port, path.c_str(), nullptr, SReceiver::OnFrame, &r));
        QVERIFY(m_api.StartPlay(port, 0));
        QTRY_COMPARE_WITH_TIMEOUT(OpenState(port), PLAYAPI_OPEN_INDEXED, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(r.count.load() >= 2, 10000);
        const QString reached = ReadHoldPath() + QStringLiteral(".in");
        QFile::remove(reached);
        QFile hold(ReadHoldPath());
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        std::promise<void> done;
        std::thread unholder([held = ReadHoldPath(), finished = done.get_future()] {
            finished.wait_for(std::chrono::seconds(8));
            QFile::remove(held);
        });
        auto unhold = qScopeGuard([&] {
            done.set_value();
            unholder.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reached), 10000);
        const int before = r.count.load();

        qint64 longest = 0;
        QElapsedTimer call;
        const auto timed = [&](auto&& step) {
            call.restart();
            step();
            longest = std::max(longest, call.elapsed());
        };
        float position = -1;
        int state = 0, pictures = -1;
        timed([&] { position = m_api.GetPlayPos(port); });
        timed([&] { state = OpenState(port); });
        timed([&] {
            int len = 0;
            if (!m_api.QueryInfo(port, PLAYAPI_QUERY_PICTURE_COUNT, &pictures, sizeof(pictures), &len) || len != 4)
                pictures = -1;
        });
        timed([&] { QVERIFY(m_api.PlayPause(port, 1)); });
        timed([&] { QVERIFY(m_api.SetPlayPos(port, 0.5f)); });
        timed([&] { QVERIFY(m_api.PlayPause(port, 0)); });
        QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
        QVERIFY(QFile::exists(ReadHoldPath())); // the calls did not wait for the release
        QVERIFY2(position > 0.0f && position < 0.5f, qPrintable(QString::number(position)));
        QCOMPARE(state, PLAYAPI_OPEN_INDEXED);
        QCOMPARE(pictures, before);
        QCOMPARE(r.count.load(), before);

        QVERIFY(QFile::remove(ReadHoldPath()));
        QTRY_VERIFY_WITH_TIMEOUT(r.count.load() > before, 10000);
        QCOMPARE(r.Indexes().at(size_t(before)), 100); // the seek's picture (199 * 0.5), not the one held
        QVERIFY(m_api.CloseFile(port));
    }

    // Ports closed as soon as their first picture shows, while their index is still read: every
    // close returns (none waits for a wake-up the reading thread missed).
    void fileClosedWhileItsIndexIsRead()
    {
        const std::string path = WriteRecording("long.lmf", 20000);
        QVERIFY(!path.empty());
        constexpr int kPorts = 4, kFirst = 130;
        for (int round = 0; round < 5; ++round) {
            SReceiver r[kPorts];
            for (int i = 0; i < kPorts; ++i) {
                QVERIFY(m_api.OpenFileEx(kFirst + i, path.c_str(), nullptr, SReceiver::OnFrame, &r[i]));
                QVERIFY(m_api.StartPlay(kFirst + i, 0));
            }
            for (int i = 0; i < kPorts; ++i) {
                QTRY_VERIFY_WITH_TIMEOUT(r[i].count.load() >= 1, 10000);
                r[i].closed = true;
                QVERIFY(m_api.CloseFile(kFirst + i));
                QCOMPARE(r[i].afterClose.load(), 0);
            }
        }
    }

    void fileEndReopensFromInsideTheCallback()
    {
        const std::string path = WriteRecording("short.lmf", 10);
        QVERIFY(!path.empty());
        const int port = 77;
        SReceiver r;
        SFileEnd end{&m_api, path, &r};
        end.reopenLimit = 2;
        QVERIFY(m_api.OpenFileEx(port, path.c_str(), nullptr, SReceiver::OnFrame, &r));
        QVERIFY(m_api.SetFileEndCallBack(port, SFileEnd::OnEnd, &end));
        QVERIFY(m_api.PlayFast(port));
        QVERIFY(m_api.PlayFast(port));
        QVERIFY(m_api.StartPlay(port, 0));
        QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 3, 15000);
        QCOMPARE(end.reopened.load(), 2);
        QCOMPARE(r.count.load(), 30);
        QVERIFY(m_api.CloseFile(port));
        QVERIFY(!m_api.CloseFile(port));
    }

    void playsContainerFiles()
    {
        // An MP4 written by the clip recorder plays back through the same port type.
        const std::string path = m_dir.filePath("clip2").toStdString();
        QVERIFY(QFile::exists(QString::fromStdString(path)));
        const int port = 78;
        SReceiver r;
        QVERIFY(m_api.OpenFileEx(port, path.c_str(), nullptr, SReceiver::OnFrame, &r));
        QVERIFY(m_api.PlayFast(port));
        QVERIFY(m_api.StartPlay(port, 0));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 15, 10000);
        QCOMPARE(r.badSize.load(), 0);
        QVERIFY(r.lastDiff < 6.0);
        QVERIFY(m_api.CloseFile(port));
    }

    // An MP4 whose last fragment's header was cut (a power cut while it was written) plays
    // through a file port up to the fragment before, as the program's reader reads it.
    void playsMp4CutInAFragmentHeader()
    {
        const std::string whole = m_dir.filePath("clip2").toStdString();
        QVERIFY(QFile::exists(QString::fromStdString(whole)));
        QFile in(QString::fromStdString(whole));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        qsizetype lastMoof = -1;
        for (qsizetype at = 0; at + 8 <= bytes.size();) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
            const qsizetype size = qsizetype(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
            if (size < 8)
                break;
            if (bytes.mid(at + 4, 4) == "moof")
                lastMoof = at;
            at += size;
        }
        QVERIFY2(lastMoof > 0, "no fragment in the clip");
        const std::string path = m_dir.filePath("clip2_cut.mp4").toStdString();
        QFile out(QString::fromStdString(path));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes.left(lastMoof + 40)), lastMoof + 40);
        out.close();
        PlaysToItsEnd(path, 80, 1);
    }

    void recordedStreamEndMarkAndRemoteSeek()
    {
        // Remote playback: a recorded stream paced by its timestamps, an end mark after the last
        // picture, and a remote seek (SetPlayPos -1) that forgets what is buffered.
        const int port = 79;
        SReceiver r;
        SFileEnd end{&m_api, std::string(), &r};
        QVERIFY(m_api.OpenStreamEx(port, 7680000, PLAYAPI_MODE_FILE, SReceiver::OnFrame, 1, &r));
        QVERIFY(m_api.SetFileEndCallBack(port, SFileEnd::OnEnd, &end));
        QVERIFY(m_api.PlayFast(port));
        QVERIFY(m_api.StartPlay(port, 0));
        std::vector<uint8_t> bytes = Serialize(m_loop, 0, 10);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 10, 10000);
        QVERIFY(m_api.PlayPause(port, 1));
        bytes = Serialize(m_loop, 10, 13);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QCOMPARE(m_api.GetBufferValue(port, PLAYAPI_BUF_SOURCE_FRAMES), 3);
        QVERIFY(m_api.SetPlayPos(port, -1.0f));
        QCOMPARE(m_api.GetBufferValue(port, PLAYAPI_BUF_SOURCE_FRAMES), 0);
        QVERIFY(m_api.PlayPause(port, 0));
        // The new position starts mid-group: pictures before its key frame (20) are not shown.
        bytes = Serialize(m_loop, 17, 25);
        SMediaFrame mark;
        mark.header.kind = EFrameKind::EndMark;
        mark.header.timestampMs = kBase + 25 * kStep;
        AppendFrame(bytes, mark);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 1, 10000);
        QCOMPARE(r.count.load(), 15);
        QCOMPARE(r.Indexes().back(), 24);
        QCOMPARE(r.Indexes()[10], 20);
        QVERIFY(m_api.CloseStream(port));
        QVERIFY(m_api.SetFileEndCallBack(port, nullptr, nullptr));
    }

    void recordedStreamFollowsTheSendersSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<bool>("pauseAfter");
        QTest::newRow("x4") << 4.0 << 7680000 << true;
        QTest::newRow("x4 small buffer") << 4.0 << 64 * 1024 << false;
        QTest::newRow("x1") << 1.0 << 7680000 << false;
        QTest::newRow("/2") << 0.5 << 7680000 << true;
    }

    void recordedStreamFollowsTheSendersSpeed()
    {
        // Fast and slow play of a record is done by the device, which sends the stream paced at that
        // speed: the port shows the pictures as fast as they come, without its buffer filling up.
        QFETCH(double, speed);
        QFETCH(int, bufferSize);
        QFETCH(bool, pauseAfter);
        const int port = 80;
        SReceiver r;
        SPacedPort paced(&m_api, port, bufferSize, &r);
        QVERIFY(paced.opened);
        SPacedSender& sender = paced.sender;
        // About one wall second to settle, then 1.5 wall seconds measured, counted in pictures sent.
        const int settled = int(kFps * speed), measured = settled + int(1.5 * kFps * speed);
        sender.Start(&m_api, port, &m_loop, speed, measured * 2);
        auto shownMs = [&r] {
            const std::vector<int> seen = r.Indexes();
            return seen.empty() ? -1 : int64_t(seen.back()) * kStep;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sender.sent.load() >= settled || sender.gaveUp, 15000);
        QElapsedTimer wall;
        wall.start();
        const int64_t from = shownMs();
        QTRY_VERIFY_WITH_TIMEOUT(sender.sent.load() >= measured || sender.gaveUp, 15000);
        const int64_t to = shownMs();
        const double rate = double(to - from) / double(wall.elapsed());
        QVERIFY(!sender.gaveUp);
        QVERIFY2(from >= 0 && std::abs(rate / speed - 1.0) < 0.3,
                 qPrintable(QStringLiteral("picture time ran at x%1, the sender at x%2").arg(rate).arg(speed)));
        QVERIFY2(sender.longestRefusalMs.load() < 1000, qPrintable(QString::number(sender.longestRefusalMs.load())));

        // The picture time asked for is the one of the picture on screen (to the second).
        int t[6] = {};
        int len = 0;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_PICTURE_TIME, t, sizeof(t), &len));
        struct tm tmv = {};
        tmv.tm_year = t[0] - 1900, tmv.tm_mon = t[1] - 1, tmv.tm_mday = t[2];
        tmv.tm_hour = t[3], tmv.tm_min = t[4], tmv.tm_sec = t[5], tmv.tm_isdst = -1;
        const int64_t queried = int64_t(mktime(&tmv)) * 1000;
        const int64_t shown = kBase + shownMs();
        const int64_t slack = 2 * kStep * int64_t(speed + 1); // a picture shown between the two reads
        QVERIFY2(shown - queried > -slack && shown - queried < 1000 + slack,
                 qPrintable(QStringLiteral("%1 / %2").arg(queried).arg(shown)));

        if (!pauseAfter)
            return;
        // The sender pausing is no fault: the last picture stays and the port plays on afterwards.
        sender.stop = true;
        sender.thread.join();
        const int sent = sender.sent.load();
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), sent, 15000);
        const std::vector<uint8_t> more = Serialize(m_loop, sent, sent + 5);
        QVERIFY(m_api.InputData(port, more.data(), int(more.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), sent + 5, 15000);
        QCOMPARE(r.Indexes().back(), sent + 4);
        int dropped = -1;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_DROPPED, &dropped, sizeof(dropped), &len));
        QCOMPARE(dropped, 0);
        QCOMPARE(r.badSize.load(), 0);
    }

    void recordedStreamSkipsTheTimeBetweenRecordings()
    {
        // The sender goes on with the next recording at once; the port does not wait out the gap.
        const int port = 81;
        SReceiver r;
        SPacedPort paced(&m_api, port, 7680000, &r);
        QVERIFY(paced.opened);
        SPacedSender& sender = paced.sender;
        sender.gapAt = 20;
        sender.gapMs = 1500;
        sender.Start(&m_api, port, &m_loop, 1.0, 40);
        const int after = sender.gapAt + int(sender.gapMs / kStep);
        QTRY_VERIFY_WITH_TIMEOUT(!r.Indexes().empty() && r.Indexes().back() > after, 15000);
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto at = std::find(r.indexes.begin(), r.indexes.end(), after);
        QVERIFY(at != r.indexes.end() && at != r.indexes.begin());
        QCOMPARE(*(at - 1), sender.gapAt - 1);
        const size_t i = size_t(at - r.indexes.begin());
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(r.shownAt[i] - r.shownAt[i - 1]);
        QVERIFY2(pause.count() < 300, qPrintable(QString::number(pause.count())));
    }

    void decodePassword()
    {
        const int port = 6;
        const SStreamKey key = CStreamCipher::DeriveKey("right one");
        std::vector<SMediaFrame> protectedLoop = m_loop;
        for (SMediaFrame& f : protectedLoop) {
            f.header.timestampMs += kBase; // the cipher counter uses the time that is sent
            CStreamCipher::Protect(key, f);
        }
        auto feed = [&](int from, int to) {
            std::vector<uint8_t> out;
            for (int i = from; i < to; ++i) {
                SMediaFrame f = protectedLoop[size_t(i)];
                AppendFrame(out, f);
            }
            return bool(m_api.InputData(port, out.data(), int(out.size()), 2));
        };
        SReceiver r;
        SPasswordNotice notice;
        QVERIFY(m_api.SetNeedDecodePasswordCallbackFun(port, SPasswordNotice::On, &notice));
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, 0));
        QVERIFY(OpenLive(port, &r));
        QVERIFY(feed(0, 5));
        QTRY_COMPARE_WITH_TIMEOUT(notice.calls.load(), 1, 10000);
        QCOMPARE(notice.value.load(), int(key.check));

        const QByteArray wrong("wrong one");
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, reinterpret_cast<intptr_t>(wrong.constData())));
        QVERIFY(feed(5, 10));
        QTRY_COMPARE_WITH_TIMEOUT(notice.calls.load(), 2, 10000);

        const QByteArray right("right one");
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, reinterpret_cast<intptr_t>(right.constData())));
        QVERIFY(feed(10, 20));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 10, 10000);
        QCOMPARE(r.Indexes().front(), 10); // nothing of what came before the right password
        QVERIFY(r.lastDiff < 6.0);
        QCOMPARE(notice.calls.load(), 2);
        int dropped = 0, len = 0;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_DROPPED, &dropped, sizeof(dropped), &len));
        QCOMPARE(dropped, 10);
        QVERIFY(m_api.CloseStream(port));
        QVERIFY(m_api.SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, 0));
    }

    void timeStampsJumpingByCenturies_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("live") << int(PLAYAPI_MODE_REALTIME);
        QTest::newRow("recorded stream") << int(PLAYAPI_MODE_FILE);
    }

    void timeStampsJumpingByCenturies()
    {
        // Time stamps from the stream that jump by centuries (up to the ends of their range)
        // restart the picture clock; no picture waits for its time and the port goes on playing.
        QFETCH(int, mode);
        const int port = 82 + mode;
        SReceiver r;
        QVERIFY(m_api.OpenStreamEx(port, 7680000, mode, SReceiver::OnFrame, 1, &r) && m_api.StartPlay(port, 0));
        const int64_t century = int64_t(100) * 365 * 24 * 3600 * 1000;
        const int64_t jumps[] = {kBase,
                                 kBase + 3 * century,
                                 std::numeric_limits<int64_t>::max() - 1000,
                                 kBase - 5 * century,
                                 std::numeric_limits<int64_t>::min() + 1000,
                                 kBase,
                                 std::numeric_limits<int64_t>::max(),
                                 kBase + 40};
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 24; ++i) {
            SMediaFrame f = m_loop[size_t(i) % m_loop.size()];
            f.header.timestampMs = jumps[i % 8] - (i / 8) * kStep;
            f.header.seq = uint32_t(i);
            AppendFrame(bytes, f);
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 24, 15000);
        const std::vector<uint8_t> after = Serialize(m_loop, 24, 30);
        QVERIFY(m_api.InputData(port, after.data(), int(after.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 30, 15000);
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(r.badSize.load(), 0);
        QVERIFY(m_api.CloseStream(port));
    }

    void damagedDataRecoversAtNextKeyFrame()
    {
        const int port = 7;
        SReceiver r;
        QVERIFY(OpenLive(port, &r));
        std::vector<uint8_t> bytes = Serialize(m_loop, 0, 5);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.count.load(), 5, 10000);

        // Garbage, a frame with a lying length, a truncated frame, a lost frame (6), frames out of
        // order and a key frame with its payload wrecked.
        std::vector<uint8_t> junk(5000);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t((i * 2654435761u) >> 11);
        QVERIFY(m_api.InputData(port, junk.data(), int(junk.size()), 2));
        std::vector<uint8_t> liar = Serialize(m_loop, 5, 6);
        liar[24] = 0xff, liar[25] = 0xff, liar[26] = 0xff, liar[27] = 0x7f;
        QVERIFY(m_api.InputData(port, liar.data(), int(liar.size()), 2));
        std::vector<uint8_t> cut = Serialize(m_loop, 5, 6);
        QVERIFY(m_api.InputData(port, cut.data(), int(cut.size() / 2), 2));
        bytes = Serialize(m_loop, 7, 10);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        bytes = Serialize(m_loop, 3, 4);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        std::vector<uint8_t> wrecked = Serialize(m_loop, 10, 11);
        for (size_t i = kFrameHeaderSize + 30; i < wrecked.size(); i += 3)
            wrecked[i] ^= 0x5a;
        QVERIFY(m_api.InputData(port, wrecked.data(), int(wrecked.size()), 2));
        bytes = Serialize(m_loop, 11, 15);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        // Clean data from the next key frame on.
        bytes = Serialize(m_loop, 15, 25);
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QTRY_VERIFY_WITH_TIMEOUT(!r.Indexes().empty() && r.Indexes().back() == 24, 10000);
        const std::vector<int> seen = r.Indexes();
        for (int i = 15; i < 25; ++i)
            QVERIFY2(std::count(seen.begin(), seen.end(), i) == 1, qPrintable(QString::number(i)));
        for (int i = 6; i < 10; ++i)
            QVERIFY2(std::count(seen.begin(), seen.end(), i) == 0, qPrintable(QString::number(i)));
        QCOMPARE(r.badSize.load(), 0);
        QVERIFY(r.lastDiff < 6.0);
        QVERIFY(m_api.CloseStream(port));
    }

    void liveOverflowDropsToNextKeyFrame()
    {
        // A port that is not started does not decode; its small buffer overflows.
        const int port = 8;
        SReceiver r;
        QVERIFY(m_api.OpenStreamEx(port, 64 * 1024, PLAYAPI_MODE_REALTIME, SReceiver::OnFrame, 1, &r));
        const std::vector<uint8_t> bytes = Serialize(m_loop, 0, 25);
        for (int i = 0; i < 40; ++i)
            QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), 2));
        QVERIFY(m_api.GetSourceBufferRemain(port) <= 64 * 1024);
        QVERIFY(m_api.ResetBuffer(port, 3));
        QVERIFY(m_api.ResetBuffer(port, 1));
        QCOMPARE(m_api.GetBufferValue(port, PLAYAPI_BUF_SOURCE_FRAMES), 0);
        QVERIFY(m_api.CloseStream(port));
        // A recorded stream refuses data while its buffer is full, so the sender can wait.
        QVERIFY(m_api.OpenStreamEx(port, 64 * 1024, PLAYAPI_MODE_FILE, SReceiver::OnFrame, 1, &r));
        bool refused = false;
        for (int i = 0; i < 40 && !refused; ++i)
            refused = !m_api.InputData(port, bytes.data(), int(bytes.size()), 2);
        QVERIFY(refused);
        QVERIFY(m_api.CloseStream(port));
    }

    void closeWhileCallbacksRun()
    {
        // Slow receivers on several ports; each close must leave no callback behind.
        for (int round = 0; round < 3; ++round) {
            constexpr int kPorts = 6;
            SReceiver r[kPorts];
            for (int p = 0; p < kPorts; ++p) {
                r[p].sleepMs = 15;
                QVERIFY(m_api.OpenStreamEx(20 + p, 7680000, PLAYAPI_MODE_REALTIME, SReceiver::OnFrame, 1, &r[p]));
                QVERIFY(m_api.StartPlay(20 + p, 0));
                const std::vector<uint8_t> bytes = Serialize(m_loop, 0, 25);
                QVERIFY(m_api.InputData(20 + p, bytes.data(), int(bytes.size()), 2));
            }
            for (int p = 0; p < kPorts; ++p)
                QTRY_VERIFY_WITH_TIMEOUT(r[p].count.load() > round, 10000);
            for (int p = 0; p < kPorts; ++p) {
                QVERIFY(m_api.CloseStream(20 + p));
                r[p].closed = true;
            }
            for (int p = 0; p < kPorts; ++p)
                QCOMPARE(r[p].afterClose.load(), 0);
        }
    }

    void talkAudioPort()
    {
        // The talk-audio sequence of the decode channel pool, then G.711 frames in.
        const int port = 99;
        QVERIFY(m_api.OpenStream(port, nullptr, 0, 1024000));
        QVERIFY(m_api.SetStreamOpenMode(port, 0));
        QVERIFY(m_api.SetDisplayBuf(port, 6));
        QVERIFY(m_api.StartPlay(port, 0));
        QVERIFY(m_api.PlaySound(port));
        QVERIFY(m_api.SetVolume(port, 6553 * 5));
        QCOMPARE(m_api.GetVolume(port), 6553 * 5);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 10; ++i) {
            SMediaFrame f;
            f.header.codec = i % 2 ? EMediaCodec::G711U : EMediaCodec::G711A;
            f.header.kind = EFrameKind::Audio;
            f.header.timestampMs = kBase + i * 40;
            f.payload.assign(320, uint8_t(0x55 + i));
            AppendFrame(bytes, f);
        }
        QVERIFY(m_api.InputData(port, bytes.data(), int(bytes.size()), PLAYAPI_DATA_AUDIO));
        int samples = 0, len = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            m_api.QueryInfo(port, PLAYAPI_QUERY_AUDIO_SAMPLES, &samples, 4, &len) && samples == 3200, 10000);
        // A port that hands out no pictures opens no video decoder ahead.
        int decoderOpen = -1;
        QVERIFY(m_api.QueryInfo(port, PLAYAPI_QUERY_DECODER_OPEN, &decoderOpen, 4, &len));
        QCOMPARE(decoderOpen, 0);
        QVERIFY(m_api.StopSound());
        QVERIFY(m_api.StopPlay(port));
        QVERIFY(m_api.CloseStream(port));
    }

    void audioCaptureWithoutDeviceFailsCleanly()
    {
        if (qEnvironmentVariableIsSet("LUMORA_PLAYSDK_TEST_TONE"))
            QSKIP("tone hook set");
        if (!QMediaDevices::audioInputs().isEmpty())
            QSKIP("this machine has an audio input");
        auto cb = [](const void*, int, void*) {};
        QVERIFY(!m_api.OpenAudioRecord(cb, 16, 8000, 320, 0, nullptr));
        QVERIFY(!m_api.CloseAudioRecord());
    }

private:
    // The file plays through a file port, fast, to its end: every picture our reader finds in it
    // (at least `least`) but the last two at most, each of the right size.
    void PlaysToItsEnd(const std::string& path, int port, size_t least)
    {
        CRecordReader reader;
        std::string why;
        QVERIFY2(reader.Open(path, &why), why.c_str());
        QVERIFY2(reader.Count() >= least, qPrintable(QString::number(reader.Count())));
        SReceiver played;
        SFileEnd end{&m_api, path, &played};
        QVERIFY(m_api.OpenFileEx(port, path.c_str(), nullptr, SReceiver::OnFrame, &played));
        QVERIFY(m_api.SetFileEndCallBack(port, SFileEnd::OnEnd, &end));
        for (int i = 0; i < 4; ++i)
            QVERIFY(m_api.PlayFast(port));
        QVERIFY(m_api.StartPlay(port, 0));
        QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 1, 30000);
        QVERIFY2(played.count.load() >= int(reader.Count()) - 2,
                 qPrintable(QStringLiteral("%1 of %2 pictures").arg(played.count.load()).arg(reader.Count())));
        QCOMPARE(played.badSize.load(), 0);
        QVERIFY(m_api.CloseFile(port));
    }

    bool OpenLive(int port, SReceiver* r)
    {
        return m_api.OpenStreamEx(port, 7680000, PLAYAPI_MODE_REALTIME, SReceiver::OnFrame, 1, r)
            && m_api.StartPlay(port, 0);
    }

    // A raw recording of count pictures of the loop; empty when it cannot be written.
    QString HoldPath() const { return m_dir.filePath(QStringLiteral("opens.hold")); }
    QString ReadHoldPath() const { return m_dir.filePath(QStringLiteral("reads.hold")); }
    int OpenState(int port)
    {
        int value = -100, len = 0;
        return m_api.QueryInfo(port, PLAYAPI_QUERY_OPEN_STATE, &value, sizeof(value), &len) && len == 4 ? value : -100;
    }

    std::string WriteRecording(const QString& name, int count)
    {
        const std::vector<uint8_t> bytes = Serialize(m_loop, 0, count);
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)
            || f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            return std::string();
        return f.fileName().toStdString();
    }

    QTemporaryDir m_dir;
    SPlayApi m_api;
    std::vector<SMediaFrame> m_loop;
};

QTEST_MAIN(TestPlaySdk)
#include "test_playsdk.moc"

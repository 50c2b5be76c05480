// Seek to picture in time playback: a window plays a past day by time through the router, the
// playback module, the device SDK and the simulator on loopback, and is sought again and again to
// places an hour or more away. Each seek is timed from the request until the first picture data of
// the new place reaches the window's decoder. The reference, measured in the same run, is the
// device SDK's own seek (SeekPlayBack) on its own playback until its data callback gets the first
// picture of the new place. Prints p50 and p90 of both and their ratio; target: p90 under 300 ms.
// Usage: bench_playbackseek [--seeks n] (default 40)
#include "logicsimenv.h"

#include "core/innermsgcodecs.h"
#include "logic/decodeservice.h"
#include "logic/playbackmdl.h"
#include "logic/playsessionmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double kTargetP90Ms = 300;
constexpr int kSeekLimitMs = 10000;

const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="REC" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="1" mainSize="1280x720">
    <User name="admin" password="Adm1n-pass"/>
    <Records segment="14400" gap="1" days="10" emptyDays="9"/>
  </Device>
</Roster>)";

// Watches stream bytes for the first picture whose time lies near the awaited place.
class CArrival
{
public:
    void Await(qint64 secs)
    {
        QMutexLocker lock(&m_mutex);
        m_target = secs * 1000;
        m_arrived = false;
        m_clock.start();
        m_ms = -1;
    }
    void Feed(const unsigned char* data, int length)
    {
        QMutexLocker lock(&m_mutex);
        if (m_arrived || m_target < 0)
            return;
        // Frames: "LMFR", kind at 6 (0 key, 1 delta), timestamp (ms, little-endian) at 16.
        for (int i = 0; i + 32 <= length; ++i) {
            if (std::memcmp(data + i, "LMFR", 4) != 0 || data[i + 6] > 1)
                continue;
            qint64 ts = 0;
            std::memcpy(&ts, data + i + 16, 8);
            if (qAbs(ts - m_target) < 60000) {
                m_arrived = true;
                m_ms = double(m_clock.nsecsElapsed()) / 1e6;
                return;
            }
        }
    }
    // Milliseconds until the picture came; -1 when it did not within the limit.
    double Wait()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kSeekLimitMs) {
            {
                QMutexLocker lock(&m_mutex);
                if (m_arrived)
                    return m_ms;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return -1;
    }

private:
    QMutex m_mutex;
    QElapsedTimer m_clock;
    qint64 m_target = -1;
    bool m_arrived = false;
    double m_ms = -1;
};

// The playback window's decoder as the module sees it: every port is there, data is watched.
class CWatchingDecoder : public CDecodeService
{
public:
    explicit CWatchingDecoder(CArrival* arrival) : m_arrival(arrival) {}
    int AcquirePort() override { return 0; }
    void ReleasePort(int) override {}
    bool HasChannel(int port) const override { return port >= 0 && port < 100; }
    uint64_t ClaimPort(int, const std::function<bool()>& open) override
    {
        m_open = false;
        const uint64_t holder = ++m_holder;
        if (open && !open()) {
            m_open = false;
            return 0;
        }
        return holder;
    }
    bool ReleaseClaim(int, uint64_t holder) override
    {
        if (holder != m_holder)
            return false;
        m_open = false;
        return true;
    }
    void AddWindow(int, int, int) override {}
    int RemoveWindow(int, int, int) override { return 0; }
    void RemoveAllWindows(int) override {}
    int WindowCount(int) const override { return 1; }
    bool HasWindow(int, int) const override { return true; }
    bool OpenStream(int, int, bool) override { return m_open = true; }
    bool CloseStream(int) override { return !(m_open = false); }
    bool IsStreamOpen(int) const override { return m_open; }
    bool StartPlay(int, intptr_t) override { return true; }
    bool StopPlay(int) override { return true; }
    bool InputData(int, const unsigned char* data, int length, int) override
    {
        m_arrival->Feed(data, length);
        return true;
    }
    bool Pause(int, bool) override { return true; }
    bool QueryPlayTime(int, int32_t*) override { return false; }
    bool PlaySound(int) override { return true; }
    bool CatchPic(int, const char*, int) override { return false; }
    bool SetColor(int, int, int, int, int) override { return true; }
    bool GetColor(int, int*, int*, int*, int*) override { return false; }
    bool SetVolume(int, int) override { return true; }
    int GetVolume(int) override { return 0; }
    bool IsH265(int) override { return false; }
    bool StartDataRecord(int, const char*, int) override { return false; }
    bool StopDataRecord(int) override { return false; }
    bool DataRecordFailed(int) override { return false; }
    void DrawRect(int, int, QPoint, QPoint) override {}
    void SetZoomRegion(int, int, QPoint, QPoint, bool) override {}
    void SetDrawBack(int, int, int) override {} // the bench sends no pair

private:
    CArrival* m_arrival;
    std::atomic<bool> m_open{false};
    std::atomic<uint64_t> m_holder{0};
};

struct SdkData
{
    static int Data(int, int, void* data, int length, void* user)
    {
        static_cast<CArrival*>(user)->Feed(static_cast<const unsigned char*>(data), length);
        return 1;
    }
    static void Progress(int, int, int, void*) {}
};

// A playback request of the time playback with its sequence number.
Inner_Msg_t TimeRequest(qint32 code, int seq, int requestId, qint32 flag = 0, qint32 partner = 0)
{
    InnerMsgCodec::PlaybackRequest request;
    request.code = code;
    request.id = requestId;
    request.mode = InnerMsgCodec::kRemoteTime;
    request.flag = flag;
    request.partner = partner;
    Inner_Msg_t m = InnerMsgCodec::Encode(request);
    m.seqId = seq;
    return m;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::min<double>(double(v.size() - 1), p * double(v.size() - 1) + 0.5))];
}

// The places to seek to: within span seconds from first, each at least an hour from the one
// before.
std::vector<qint64> Places(int count, qint64 first, qint64 span)
{
    QRandomGenerator rng(20261213);
    std::vector<qint64> out;
    qint64 last = first;
    while (int(out.size()) < count) {
        const qint64 t = first + qint64(rng.bounded(quint32(span)));
        if (qAbs(t - last) < 3600)
            continue;
        out.push_back(t);
        last = t;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int countArg = int(args.indexOf(QStringLiteral("--seeks")));
    const int seeks = countArg > 0 && countArg + 1 < args.size() ? qBound(5, args[countArg + 1].toInt(), 1000) : 40;
    qputenv("LUMORA_DIST", QByteArray(LUMORA_DIST_DIR));

    CLogicSimEnv env;
    if (!env.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 1}}) || !env.Login(1)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(env.Error()));
        return 1;
    }
    CArrival arrival;
    CWatchingDecoder decoder(&arrival);
    COrganizationData* store = env.Store();
    CSdkManager* sdks = env.Sdks();
    CLogicMdl::FactoryMap factories;
    factories.insert(MODULE_PLAYBACK, [store, sdks, &decoder](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CPlayBackMdl>(router, store, sdks, &decoder));
    });
    auto router = std::make_unique<CLogicMdl>(factories);
    CUiCollector ui;
    ui.Attach(*router);
    CPlaySessionMap* registry = CPlaySessionMap::GetInstance();
    // Today is recorded without holes: seek within it when enough of it has passed, else in
    // yesterday (where a place may fall into a hole and count as a failed seek).
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 day = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    qint64 span = now - day - 1800;
    if (span < 3 * 3600) {
        day = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
        span = 86400 - 1800;
    }
    const std::vector<qint64> places = Places(seeks, day + 600, span);

    // Through the module: open by time in window 0, then seek as the playback handle does.
    std::vector<double> ours;
    int failed = 0;
    Time_Play_Info_t r;
    r.requestId = 300001;
    r.deviceId = 1;
    r.channel = 0;
    r.windowIndex = 0;
    r.windowId = 1;
    r.rangeStart = qint32(day);
    r.playFrom = qint32(day + 600);
    r.rangeEnd = qint32(qMin(day + 86399, now));
    registry->SetRequest(r.requestId, r);
    int seq = 400000;
    Inner_Msg_t open = TimeRequest(InnerMsgCode::kPlaybackOpen, ++seq, r.requestId);
    arrival.Await(r.playFrom);
    router->PostFromUi(&open);
    if (ui.WaitReply(open.seqId).result != 0 || arrival.Wait() < 0) {
        std::fprintf(stderr, "the module's time playback did not start\n");
        return 1;
    }
    for (qint64 place : places) {
        r.playFrom = qint32(place);
        registry->SetRequest(r.requestId, r);
        // Start again at the new place, as the playback handle asks; no partner window.
        Inner_Msg_t seek = TimeRequest(InnerMsgCode::kPlaybackSeek, ++seq, r.requestId, 1, -1);
        arrival.Await(place);
        router->PostFromUi(&seek);
        const double ms = arrival.Wait();
        std::fprintf(stderr, "module seek to %lld: %.1f ms\n", static_cast<long long>(place), ms);
        if (ms < 0)
            ++failed;
        else
            ours.push_back(ms);
        ui.Clear();
    }
    Inner_Msg_t close = TimeRequest(InnerMsgCode::kPlaybackClose, ++seq, r.requestId, 1);
    router->PostFromUi(&close);
    ui.WaitReply(close.seqId);
    registry->RemoveRequest(r.requestId);

    // The device SDK alone: its own playback by time and its own seek.
    std::vector<double> reference;
    CNetSdk* sdk = sdks->GetNetSdk(0);
    arrival.Await(day + 600);
    const int handle = sdk->PlaybackByTime(env.HandleOf(1), 0, int(day + 600), r.rangeEnd, &SdkData::Progress,
                                           &SdkData::Data, &arrival, 0, 0);
    if (!handle || arrival.Wait() < 0) {
        std::fprintf(stderr, "the SDK's time playback did not start\n");
        return 1;
    }
    for (qint64 place : places) {
        arrival.Await(place);
        if (!sdk->SeekPlayBack(handle, int(place), -1, 0, 0)) {
            ++failed;
            continue;
        }
        const double ms = arrival.Wait();
        std::fprintf(stderr, "SDK seek to %lld: %.1f ms\n", static_cast<long long>(place), ms);
        if (ms < 0)
            ++failed;
        else
            reference.push_back(ms);
    }
    sdk->StopPlayback(handle, 0, 0);
    router.reset();
    env.Logout(1);

    const double p50 = Percentile(ours, 0.5), p90 = Percentile(ours, 0.9);
    const double r50 = Percentile(reference, 0.5), r90 = Percentile(reference, 0.9);
    std::printf("seek to the first picture of the new place, %d seeks of a time playback on loopback\n", seeks);
    std::printf("  playback module: p50 %.1f ms, p90 %.1f ms (%zu seeks)\n", p50, p90, ours.size());
    std::printf("  device SDK alone: p50 %.1f ms, p90 %.1f ms (%zu seeks)\n", r50, r90, reference.size());
    std::printf("  p90 against the reference: x%.2f; target p90 under %.0f ms: %s\n", r90 > 0 ? p90 / r90 : 0.0,
                kTargetP90Ms, p90 < kTargetP90Ms ? "met" : "MISSED");
    if (failed)
        std::printf("  %d seeks got no picture within %d ms\n", failed, kSeekLimitMs);
    return failed == 0 ? 0 : 1;
}

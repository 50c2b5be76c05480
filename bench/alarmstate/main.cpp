// The login module's alarm state (CDeviceAlarmTracker) of 10,000 devices of 32 channels or fewer:
// heap bytes per device and the time of the once-a-second expiry pass, which holds the status
// lock, against the former fixed layouts measured in the same run: blocks of 32 channels (the
// reference; target: memory and pass time at most that, ratio at most 1) and of 256 (shown
// beside it). Both references run the former code on the same reports; the ends every tracker
// sends are compared, so the figures are of the same work.
//
// Cases: "typical" (each device reports its channels of the four expiring types and the others,
// a few raised), "all raised" (every channel of every type raised, then ended by the pass).
// Passes: with nothing raised, with 1% of the devices holding raised alarms within the hold time
// (nothing to end), and the pass that ends all of them. Optional argument: the device count.
#include "logic/devicealarmtracker.h"

#include "bestms.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidths[] = {4, 8, 16, 32};
constexpr int kRounds = 3;
constexpr int kAllTypes[] = {ALARM_TYPE_INPUT,      ALARM_TYPE_MOTION,    ALARM_TYPE_VIDEO_COVER,
                             ALARM_TYPE_VIDEO_LOSS, ALARM_TYPE_DISK_FULL, ALARM_TYPE_DISK_ERROR,
                             ALARM_TYPE_ANALYSIS,   ALARM_TYPE_FACE,      ALARM_TYPE_HUMAN};
constexpr int kExpiring[] = {ALARM_TYPE_MOTION, ALARM_TYPE_VIDEO_LOSS, ALARM_TYPE_VIDEO_COVER, ALARM_TYPE_INPUT};

// The ends and starts a tracker sent, kept as they come (cheap, so the passes time the tracker
// rather than this) and summed up afterwards as a count and a hash of their order.
struct Events
{
    struct Event
    {
        int device, type, channel, flag;
        qint64 time;
    };
    std::vector<Event> sent;
    qint64 count = 0;
    quint64 hash = 1469598103934665603ull;
    void Add(int device, int type, int channel, qint64 time, int flag)
    {
        sent.push_back({device, type, channel, flag, time});
    }
    void Sum()
    {
        for (const Event& e : sent) {
            ++count;
            for (qint64 v : {qint64(e.device), qint64(e.type), qint64(e.channel), e.time, qint64(e.flag)})
                hash = (hash ^ quint64(v)) * 1099511628211ull;
        }
        sent = std::vector<Event>();
    }
};

// The former state: fixed blocks of N channels per type, every channel visited by the pass.
template <int N>
class FixedLayout
{
public:
    // Ends and starts go through a notifier as the tracker's do.
    explicit FixedLayout(Events* events)
        : m_notify([events](int d, int type, int ch, qint64 time, int flag) { events->Add(d, type, ch, time, flag); })
    {
    }
    void Reset(int device) { m_status[device].DeviceId = device; }

    void Report(int device, int kind, const uint8_t* data, int length, qint64 now)
    {
        auto it = m_status.find(device);
        if (it == m_status.end())
            return;
        Status& s = it->second;
        int channels = std::min(length, N);
        if (kind == ALARM_TYPE_DISK_FULL) {
            Merge(device, kind, data, &s.DiskFullState, &s.DiskFullTime, &s.DiskFullReported, nullptr,
                  std::min(channels, 1), now);
            return;
        }
        const int b = CDeviceAlarmTracker::BlockOf(kind);
        if (b < 0)
            return;
        Merge(device, kind, data, s.Blocks[b].State, s.Blocks[b].StartTime, s.Blocks[b].EndReported,
              kind == ALARM_TYPE_MOTION ? s.MotionEndHeld : nullptr, channels, now);
    }

    void ExpirePass(qint64 now)
    {
        for (auto& [device, s] : m_status)
            for (int i = 0; i < N; ++i)
                for (int type : kExpiring) {
                    Block& b = s.Blocks[CDeviceAlarmTracker::BlockOf(type)];
                    const bool on = b.State[i] || (type == ALARM_TYPE_MOTION && s.MotionEndHeld[i]);
                    if (on && !b.EndReported[i] && now - b.StartTime[i] >= CDeviceAlarmTracker::kHoldSeconds) {
                        b.EndReported[i] = 1;
                        if (type == ALARM_TYPE_MOTION)
                            s.MotionEndHeld[i] = 0;
                        m_notify(device, type, i, now, 0);
                    }
                }
    }

private:
    struct Block
    {
        uint8_t State[N] = {};
        qint64 StartTime[N] = {};
        uint8_t EndReported[N] = {};
    };
    struct Status
    {
        Block Blocks[9];
        uint8_t DiskFullState = 0;
        qint64 DiskFullTime = 0;
        uint8_t DiskFullReported = 0;
        int32_t DeviceId = 0;
        uint8_t MotionEndHeld[N] = {};
    };

    void Merge(int device, int kind, const uint8_t* data, uint8_t* state, qint64* time, uint8_t* reported,
               uint8_t* held, int count, qint64 now)
    {
        for (int i = 0; i < count; ++i) {
            const uint8_t value = data[i];
            if (state[i] == value)
                continue;
            state[i] = value;
            if (value != 0) {
                if (held && held[i]) {
                    held[i] = 0;
                    continue;
                }
                time[i] = now;
                reported[i] = 0;
                m_notify(device, kind, i, now, 1);
                continue;
            }
            if (held && now - time[i] < CDeviceAlarmTracker::kHoldSeconds) {
                if (!reported[i])
                    held[i] = 1;
                continue;
            }
            if (!reported[i]) {
                reported[i] = 1;
                m_notify(device, kind, i, now, 0);
            }
        }
    }

    CDeviceAlarmTracker::Notifier m_notify;
    std::map<int, Status> m_status;
};

// The program's tracker behind the same calls.
class Program
{
public:
    explicit Program(Events* events)
        : m_tracker([events](int d, int type, int ch, qint64 time, int flag) { events->Add(d, type, ch, time, flag); },
                    [this] { return m_now; })
    {
    }
    void Reset(int device) { m_tracker.ResetDevice(device); }
    void Report(int device, int kind, const uint8_t* data, int length, qint64 now)
    {
        m_now = now;
        if (!m_tracker.Enqueue(device, 1, kind, data, length) || m_tracker.ProcessOne() != 0) {
            std::fprintf(stderr, "report not taken\n");
            std::exit(1);
        }
    }
    void ExpirePass(qint64 now)
    {
        m_now = now;
        m_tracker.ExpirePass();
    }
    size_t StatusBytes() const { return m_tracker.StatusBytes(); }

private:
    qint64 m_now = 0;
    CDeviceAlarmTracker m_tracker;
};

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

int Width(int device)
{
    return kWidths[device % std::size(kWidths)];
}

// One case's reports, the same for every layout.
struct Report
{
    int device, kind;
    std::vector<uint8_t> data;
};

std::vector<Report> Reports(int devices, bool allRaised)
{
    std::mt19937 rng(11);
    std::vector<Report> out;
    for (int d = 1; d <= devices; ++d) {
        const int width = Width(d);
        for (int kind : kAllTypes) {
            Report r{d, kind, std::vector<uint8_t>(size_t(width), allRaised ? 1 : 0)};
            if (!allRaised && (kind == ALARM_TYPE_MOTION || kind == ALARM_TYPE_INPUT || rng() % 4 == 0))
                r.data[rng() % unsigned(width)] = 1;
            out.push_back(std::move(r));
        }
    }
    return out;
}

struct Figures
{
    double bytesPerDevice = 0;
    double idlePass = 0, fewRaisedPass = 0, endingPass = 0;
    Events events;
};

template <class Tracker>
Figures Measure(int devices, const std::vector<Report>& reports)
{
    Figures f;
    // Room for every event, its pages touched: no growth or page faults while a pass is timed.
    f.events.sent.resize(size_t(reports.size()) * 32 + 64);
    f.events.sent.clear();
    malloc_trim(0);
    const size_t before = HeapInUse();
    auto tracker = std::make_unique<Tracker>(&f.events);
    for (int d = 1; d <= devices; ++d)
        tracker->Reset(d);
    qint64 now = 1000;
    for (const Report& r : reports)
        tracker->Report(r.device, r.kind, r.data.data(), int(r.data.size()), now);
    f.bytesPerDevice = double(HeapInUse() - before) / devices;
    // The pass that ends every alarm raised longer than the hold time, then the idle passes.
    now += CDeviceAlarmTracker::kHoldSeconds;
    f.endingPass = BestMs(1, [&] { tracker->ExpirePass(now); });
    f.idlePass = BestMs(20, [&] { tracker->ExpirePass(++now); });
    // 1% of the devices raise a channel of each expiring type: visited, not ended yet.
    for (int d = 1; d <= devices; d += 100)
        for (int kind : kExpiring) {
            std::vector<uint8_t> states(size_t(Width(d)), 0);
            tracker->Report(d, kind, states.data(), int(states.size()), now);
            states[0] = 1;
            tracker->Report(d, kind, states.data(), int(states.size()), now);
        }
    f.fewRaisedPass = BestMs(20, [&] { tracker->ExpirePass(now); });
    f.events.Sum();
    return f;
}

void Row(const char* what, double ours, double ref32, double ref256, const char* unit)
{
    std::printf("  %-34s program %10.3f %s   32-channel blocks %10.3f   256-channel blocks %10.3f   ratio %.2f%s\n",
                what, ours, unit, ref32, ref256, ref32 > 0 ? ours / ref32 : 0.0,
                ours <= ref32 ? "" : "  ABOVE THE REFERENCE");
}

// The least of each figure over a few rounds (the ending pass runs once a round).
template <class Tracker>
Figures Best(int devices, const std::vector<Report>& reports)
{
    Figures best = Measure<Tracker>(devices, reports);
    for (int round = 1; round < kRounds; ++round) {
        const Figures f = Measure<Tracker>(devices, reports);
        best.bytesPerDevice = std::min(best.bytesPerDevice, f.bytesPerDevice);
        best.idlePass = std::min(best.idlePass, f.idlePass);
        best.fewRaisedPass = std::min(best.fewRaisedPass, f.fewRaisedPass);
        best.endingPass = std::min(best.endingPass, f.endingPass);
        if (f.events.count != best.events.count || f.events.hash != best.events.hash)
            best.events.count = -1; // rounds that disagree
    }
    return best;
}

bool RunCase(const char* name, int devices, bool allRaised)
{
    const std::vector<Report> reports = Reports(devices, allRaised);
    const Figures ours = Best<Program>(devices, reports);
    const Figures ref32 = Best<FixedLayout<32>>(devices, reports);
    const Figures ref256 = Best<FixedLayout<256>>(devices, reports);
    std::printf("%s: %d devices of 4 to 32 channels\n", name, devices);
    Row("heap per device", ours.bytesPerDevice, ref32.bytesPerDevice, ref256.bytesPerDevice, "B ");
    Row("expiry pass, nothing raised", ours.idlePass, ref32.idlePass, ref256.idlePass, "ms");
    Row("expiry pass, 1% of devices raised", ours.fewRaisedPass, ref32.fewRaisedPass, ref256.fewRaisedPass, "ms");
    Row("expiry pass ending every alarm", ours.endingPass, ref32.endingPass, ref256.endingPass, "ms");
    const bool same = ours.events.count == ref32.events.count && ours.events.hash == ref32.events.hash
        && ours.events.count == ref256.events.count && ours.events.hash == ref256.events.hash;
    std::printf("  starts and ends sent: %lld, the same in the same order for all three: %s\n",
                static_cast<long long>(ours.events.count), same ? "yes" : "NO");
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    const int devices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    bool ok = RunCase("typical", devices, false);
    ok = RunCase("all raised", devices, true) && ok;
    return ok ? 0 : 1;
}

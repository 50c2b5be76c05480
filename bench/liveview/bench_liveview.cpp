// N live channels of test streams through the player stand-in, the decode channels, the window
// registry and the renderer into the video widgets of N cells of the video-window grid (offscreen platform), against
// plain FFmpeg decoding the same streams with the same threads, in the same run. Prints the total
// CPU-time ratio, the GUI thread's busy share, the share of pictures not painted and the memory
// per open channel.
#include "referencechannel.h"

#include "core/appcontext.h"
#include "logic/sdkmanager.h"
#include "media/decodechannel.h"
#include "media/decodechannelpool.h"
#include "media/newplayer.h"
#include "media/videowidget.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixsplit.h"
#include "widgets/quadrixhost.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace BenchCommon;

namespace {

// The VmRSS line holds a label, blanks, a number and a unit: dropping the six characters of the
// label and taking the first word leaves the number in kB, so 204800 gives 200 MB. An unreadable
// file or a missing line gives 0.
double ResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Lays out a program folder under root with the player library and a list naming it, and only then
// points the program at it and loads. The caller keeps root alive for the whole run, since its
// destructor deletes the folder.
bool SetUpPlayer(QTemporaryDir& root)
{
    const QString sdk = root.filePath(QStringLiteral("bin/SDK"));
    QDir().mkpath(sdk);
    if (!QFile::copy(QStringLiteral(LUMORA_SDK_DIR "/libplaysdk.so"), sdk + QStringLiteral("/libplaysdk.so")))
        return false;
    QFile list(sdk + QStringLiteral("/SDKInfo.xml"));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    list.write(R"(<?xml version="1.0"?>
<NetSDK><Total Number="1"><NetSDKName path="libnone.so" fac="0" Info="None" decode="0"/></Total></NetSDK>
<PlaySDK><Total Number="1"><PlaySDKName path="libplaysdk.so" fac="0" Dirpath="."/></Total></PlaySDK>
)");
    // Closing flushes the file's buffer, so the whole list is on disk before LoadAll runs.
    list.close();
    CAppContext::SetProgramFolder(root.filePath(QStringLiteral("bin")));
    CSdkManager::GetInstance()->LoadAll();
    return CSdkManager::GetInstance()->IsPlaySdkLoaded(0);
}

// The surfaces' counters run on from round to round, so a caller takes a baseline first and uses
// the difference.
quint64 Shown(const std::vector<CVideoWidget*>& windows)
{
    quint64 n = 0;
    for (CVideoWidget* w : windows)
        n += w->Surface()->ShownCount();
    return n;
}

// Counts pictures given to the surfaces, painted or not; compared with Shown it tells pictures
// lost before the window from those lost in painting.
quint64 HandedOver(const std::vector<CVideoWidget*>& windows)
{
    quint64 n = 0;
    for (CVideoWidget* w : windows)
        n += w->Surface()->PresentedCount();
    return n;
}

quint64 Copied(const std::vector<CVideoWidget*>& windows)
{
    quint64 n = 0;
    for (CVideoWidget* w : windows)
        n += w->Surface()->CopiedCount();
    return n;
}

// CPU time of the calling thread.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the GUI event loop until done() or the time is up.
void SpinUntil(const std::function<bool()>& done, double seconds)
{
    // done() is asked only on the 10 ms ticks, on the calling thread, so even a condition that
    // already holds costs one tick. A done() that returns false makes this a plain wait with the
    // event loop running.
    const double deadline = Now() + seconds;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || Now() >= deadline)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

// Returns false only when the case could not be set up; a missed target shows in the printed
// figures and still returns true.
bool Run(const char* label, int channels, int width, int height, int seconds, const std::string& cache)
{
    std::vector<SLoop> loops;
    if (!EncodeLoops(width, height, cache, loops))
        return false;
    // At 25 fps, 10 s give 250 pictures per channel, and 32 channels make fed 8000 for one round.
    const int count = seconds * kFps;
    const int64_t fed = int64_t(count) * channels;

    // The live page's grid: its cells' video widgets are the windows the channels draw into, all
    // shown at once in the smallest split that holds them (32 channels: the 36 split, four cells
    // idle), as on the live page; a grid of only 32 windows offers the 25 split at most.
    const int split = CQuadrixSplit::Round(channels, CQuadrixSplit::Splits().last());
    // The grid needs a window for every cell of the split and for every channel, because GetHWND
    // is asked for each index below channels.
    CQuadrix grid(nullptr, WND_TYPE_LIVE, std::max(split, channels));
    grid.SetShowWndNo(split);
    std::vector<CVideoWidget*> windows;
    for (int c = 0; c < channels; ++c) {
        auto* w = qobject_cast<CVideoWidget*>(grid.GetHWND(c));
        // The cast gives null for a cell that is another kind of widget; main installs the host
        // before any grid is made so that the cells hold video widgets.
        if (!w) {
            std::fprintf(stderr, "the grid's cells hold no video widgets\n");
            return false;
        }
        grid.EnableRefresh(c, false);
        windows.push_back(w);
    }
    grid.resize(1920, 1080);
    grid.show();
    // Lets the show, resize and layout events run before visibility is checked and pictures are
    // counted.
    SpinUntil([] { return false; }, 0.2);
    // A hidden window converts and paints nothing: every picture sent to it would count as not shown.
    const auto hidden = std::count_if(windows.begin(), windows.end(), [](CVideoWidget* w) { return !w->isVisible(); });
    if (hidden > 0) {
        std::fprintf(stderr, "%lld of %d windows are hidden\n", static_cast<long long>(hidden), channels);
        return false;
    }

    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    // An odd count, so that after sorting index kRounds / 2 is the true median: index 1 of 3.
    constexpr int kRounds = 3;
    std::vector<double> refCpus, liveCpus, guiShares;
    int64_t shownTotal = 0, handedTotal = 0, refPictures = 0;
    // Taken once before the rounds, so the copies printed at the end cover all of them.
    const quint64 copied0 = Copied(windows);
    double perChannelMb = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The reference finishes before this round's channels open, so the two loads do not
        // compete for the cores, and repeating the pair each round spreads slow drifts of the
        // machine over both.
        const SReferenceRun reference = RunReference(loops, channels, count);
        refCpus.push_back(reference.cpuSeconds);
        refPictures += reference.pictures;

        // Read after the reference and before the first port is taken, so the growth includes what
        // opening the channels costs.
        const double rss0 = ResidentMegabytes();
        std::vector<CDecodeChannel*> open;
        std::vector<int> ports;
        for (int c = 0; c < channels; ++c) {
            const int port = pool->AcquirePort();
            CDecodeChannel* channel = pool->GetChannel(port);
            channel->AddWindow(windows[size_t(c)]->WindowId(), 0, 1);
            if (!channel->OpenStream(0, 0, true) || !channel->StartPlay(0)) {
                std::fprintf(stderr, "cannot open port %d\n", port);
                return false;
            }
            open.push_back(channel);
            ports.push_back(port);
        }
        SpinUntil([] { return false; }, 0.1); // the registry makes the window states
        // The baselines come after the channels are open and the windows are registered, which
        // keeps the setup out of the CPU times and picture counts.
        const quint64 shown0 = Shown(windows);
        const quint64 handed0 = HandedOver(windows);
        const double cpu0 = CpuSeconds();
        const double gui0 = ThreadCpuSeconds();
        const double wall0 = Now();
        std::atomic<bool> sent{false};
        // The feeding has a thread of its own because this one must keep its event loop running to
        // paint. The lambda uses locals by reference, which holds because the thread is joined
        // before they go out of scope.
        std::thread sender([&] {
            std::vector<uint8_t> bytes;
            Feed(loops, channels, count, [&](int c, const SMediaFrame& f) {
                // Clearing keeps the capacity, so the buffer stops allocating once it has held the
                // largest frame.
                bytes.clear();
                AppendFrame(bytes, f);
                open[size_t(c)]->InputData(0, bytes.data(), int(bytes.size()), 2);
            });
            sent = true;
        });
        SpinUntil([&] { return sent.load(); }, seconds + 30.0);
        // Pictures may still be on their way when the last frame has been sent. The wait ends as
        // soon as all are painted; whatever is missing after 3 s counts as not shown.
        SpinUntil([&] { return int64_t(Shown(windows) - shown0) >= fed; }, 3.0);
        sender.join();
        liveCpus.push_back(CpuSeconds() - cpu0);
        // CPU time of this thread over wall time: 2.5 s in 10 s is 25 %. The lower bound keeps the
        // divisor above zero.
        guiShares.push_back(100.0 * (ThreadCpuSeconds() - gui0) / std::max(1e-6, Now() - wall0));
        shownTotal += int64_t(Shown(windows) - shown0);
        handedTotal += int64_t(HandedOver(windows) - handed0);
        // Measured while the channels are still open, and in the first round only, since later
        // rounds can reuse memory that earlier ones freed and would show less growth.
        if (round == 0)
            perChannelMb = (ResidentMegabytes() - rss0) / channels;
        // Play stops before its stream closes, and the port goes back last, when nothing of this
        // round uses it and the next round may acquire it.
        for (size_t c = 0; c < open.size(); ++c) {
            open[c]->StopPlay(0);
            open[c]->CloseStream(0);
            pool->ReleasePort(ports[c]);
        }
        // Gives the player up to 2 s to drop its window states, so that the next round starts
        // without them and, after the last one, they are gone before the grid is destroyed.
        SpinUntil([] { return NewPlayer::GetInstance()->StateCount() == 0; }, 2.0);
    }
    std::sort(refCpus.begin(), refCpus.end());
    std::sort(liveCpus.begin(), liveCpus.end());
    std::sort(guiShares.begin(), guiShares.end());
    // Each list was sorted on its own, so the ratio compares two medians, which may come from
    // different rounds.
    const double refCpu = refCpus[kRounds / 2], liveCpu = liveCpus[kRounds / 2], guiShare = guiShares[kRounds / 2];
    const int64_t total = fed * kRounds;
    // With 24000 pictures fed and 23880 painted this is 0.5 %. The bound at 0 keeps extra paints
    // from giving a negative share.
    const double notShown = 100.0 * double(std::max<int64_t>(0, total - shownTotal)) / double(total);
    std::printf("%-22s CPU per round (median of %d): FFmpeg decode %6.2f s, live view %6.2f s, ratio %.3f "
                "(target <= 1.15); GUI thread busy %.1f %% of the time; pictures painted %lld/%lld, not shown "
                "%.2f %% (target < 1 %%; decoded and handed to the windows %lld, copied on the way %lld); memory per "
                "open channel %.1f MB; FFmpeg decoded %lld\n",
                label, kRounds, refCpu, liveCpu, liveCpu / refCpu, guiShare, static_cast<long long>(shownTotal),
                static_cast<long long>(total), notShown, static_cast<long long>(handedTotal),
                static_cast<long long>(Copied(windows) - copied0), perChannelMb, static_cast<long long>(refPictures));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before it. A value already in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const SOptions options = ParseOptions(argc, argv);
    const int seconds = options.seconds;
    const std::string& cache = options.cache;
    const std::string& only = options.only;
    QTemporaryDir root;
    if (!root.isValid() || !SetUpPlayer(root)) {
        std::fprintf(stderr, "cannot load the player stand-in\n");
        return 1;
    }
    CQuadrixHost::Install(); // the grid's cells draw into video widgets, as in the program
    NewPlayer::GetInstance();
    // The channels are made once, before the first Run acquires a port, and are shared by all
    // cases.
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::kMaxChannels);
    std::printf("live-view benchmark: %u cores, %d s of 25 fps per channel, offscreen grid of 1920x1080\n",
                std::thread::hardware_concurrency(), seconds);
    bool ok = true;
    // Run stands left of the && so that a case still runs after an earlier one has failed.
    if (only.empty() || only == "d1-64")
        ok = Run("64 x D1 sub (704x576)", 64, 704, 576, seconds, cache) && ok;
    if (only.empty() || only == "1080p-16")
        ok = Run("16 x 1080p main", 16, 1920, 1080, seconds, cache) && ok;
    if (only.empty() || only == "1080p-32")
        ok = Run("32 x 1080p main", 32, 1920, 1080, seconds, cache) && ok;
    CDecodeChannelPool::DestroyInstance();
    return ok ? 0 : 1;
}

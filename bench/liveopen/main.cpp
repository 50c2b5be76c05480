// Open-to-picture latency of live view over the whole path: an open request (kOpenChannel) through the
// router and the live-view module, the device SDK and the simulator on loopback, the player
// stand-in and the decode channels, to the first picture painted in a video window. The
// reference, measured in the same run, is the device SDK alone: real play started to its first
// stream data. Then 64 channels are opened at once and must all show pictures.
// Usage: bench_liveopen [--cache folder]
#include "logicsimenv.h"
#include "videogrid.h"

#include "core/appcontext.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "logic/realplaymdl.h"
#include "media/decodepoolservice.h"
#include "media/newplayer.h"
#include "media/videowidget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Channels are numbered 0 to 63 across the devices, and the code below splits such a number with
// these two constants; the roster, the grid and the final check all rest on the same total.
constexpr int kDevices = 8;
constexpr int kChannels = 8;
constexpr int kTotal = kDevices * kChannels;
// Used for the reference and for the open requests alike, so the ratio compares the same stream.
constexpr int kSubStream = 2;
// Decides only the printed "met" or "missed"; the exit code does not depend on it.
constexpr double kTargetP90Ms = 300;

// Only the %1 and %2 places are filled here. The @...@ marks stay in the returned text, numbered
// by device: device 3 gets @ADDR3@ and @PORT3@.
QString Roster(const QString& cache)
{
    QString xml = QStringLiteral("<Roster mediaCache=\"%1\">\n  <Service address=\"127.0.0.1\" port=\"@SERVICE@\"/>\n"
                                 "  <Control address=\"127.0.0.1\" port=\"@CONTROL@\"/>\n")
                      .arg(cache);
    for (int d = 1; d <= kDevices; ++d)
        xml += QStringLiteral("  <Device id=\"D%1\" type=\"2\" sdk=\"0\" address=\"@ADDR%1@\" port=\"@PORT%1@\" "
                              "channels=\"%2\" subSize=\"352x288\"><User name=\"admin\" password=\"Adm1n-pass\"/>"
                              "</Device>\n")
                   .arg(d)
                   .arg(kChannels);
    return xml + QStringLiteral("</Roster>");
}

// Takes its own copy, so sorting leaves the caller's order alone; an empty list gives 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Rounds to the nearest rank: 64 values at p = 0.9 give 0.9 * 63 + 0.5 = 57.2, so index 57,
    // the 58th smallest. The min keeps the index inside the list.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Polls done while running the event loop, without which the windows could not paint. The
// condition is tested before the clock, so one that already holds returns true without handling
// any event.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct FirstData
{
    // Atomic, so the callback may set it from another thread than the one polling it.
    std::atomic<bool> seen{false};
    static int Callback(int, int, void*, int, void* user)
    {
        // A static function has no object of its own; the user pointer given to StartRealPlay
        // brings back the one for this channel.
        static_cast<FirstData*>(user)->seen = true;
        return 1;
    }
};

// Real play started to the first stream data, for every channel in turn (ms).
std::vector<double> ReferencePass(CLogicSimEnv& env)
{
    std::vector<double> out;
    CNetSdk* sdk = env.Sdks()->GetNetSdk(0);
    for (int d = 1; d <= kDevices; ++d) {
        for (int ch = 0; ch < kChannels; ++ch) {
            FirstData first;
            QElapsedTimer t;
            t.start();
            int error = -1;
            const int handle = sdk->StartRealPlay(env.HandleOf(d), ch, kSubStream, 0, &FirstData::Callback, &first,
                                                  &error);
            // A channel that fails to start or sends nothing within 10 s adds no value, so the
            // result can be shorter than kTotal.
            if (handle && WaitFor([&] { return first.seen.load(); }, 10000))
                out.push_back(double(t.nsecsElapsed()) / 1e6);
            // Stopped after a time-out too: the SDK was given a pointer to first, which ends with
            // this turn of the loop.
            if (handle)
                sdk->StopRealPlay(handle, env.HandleOf(d), ch);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 when the option is absent and index 0 is the program's name, hence the test
    // for more than 0.
    const int cacheArg = int(args.indexOf(QStringLiteral("--cache")));
    // Lives until main returns and then removes its folder, so without --cache the loops are
    // encoded anew on each run.
    QTemporaryDir tmp;
    const QString cache = cacheArg > 0 && cacheArg + 1 < args.size() ? args[cacheArg + 1]
                                                                     : tmp.filePath(QStringLiteral("cache"));
    qputenv("LUMORA_DIST", QByteArray(LUMORA_DIST_DIR));
    std::fprintf(stderr, "starting the simulator (loops cached in %s)\n", qPrintable(cache));

    CLogicSimEnv env;
    QVector<SimDevice> devices;
    for (int d = 1; d <= kDevices; ++d)
        devices.append({d, d, 0, kChannels});
    if (!env.Start(Roster(cache), devices)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(env.Error()));
        return 1;
    }
    for (int d = 1; d <= kDevices; ++d)
        if (!env.Login(d)) {
            std::fprintf(stderr, "login of device %d failed\n", d);
            return 1;
        }
    NewPlayer::GetInstance();
    CDecodeService* decode = CDecodePoolService::Install();
    COrganizationData* store = env.Store();
    CSdkManager* sdks = env.Sdks();
    CLogicMdl::FactoryMap factories;
    factories.insert(MODULE_REALPLAY, [store, sdks, decode](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CRealPlayMdl>(router, store, sdks, decode));
    });
    auto router = std::make_unique<CLogicMdl>(factories);
    CUiCollector ui;
    ui.Attach(*router);

    QWidget grid;
    const std::vector<CVideoWidget*> windows = BuildVideoGrid(grid, kTotal, 8, 120, 90);
    grid.show();

    // Twice: the first pass lets the simulator encode and cache every loop.
    ReferencePass(env);
    const std::vector<double> reference = ReferencePass(env);

    // Shared by both kinds of close request, so each reply waited for has a number of its own.
    int seq = 0;
    // Index 13 becomes device 2, channel 5, shown in window 13. No reply is awaited: success is
    // judged by the window's picture count alone.
    const auto open = [&](int index) {
        InnerMsgCodec::OpenChannel request;
        request.deviceId = index / kChannels + 1;
        request.channel = index % kChannels;
        request.streamType = kSubStream;
        request.family = 1;
        request.windowId = windows[size_t(index)]->WindowId();
        request.windowCode = index;
        Inner_Msg_t m = InnerMsgCodec::Encode(request);
        router->PostFromUi(&m);
    };
    const auto closeDevices = [&] {
        for (int d = 1; d <= kDevices; ++d) {
            Inner_Msg_t m = Request(InnerMsgCode::kCloseDevice, ++seq, d);
            router->PostFromUi(&m);
            ui.WaitReply(m.seqId);
        }
    };

    std::vector<double> path;
    for (int i = 0; i < kTotal; ++i) {
        // The count before the open is the baseline; only a rise above it counts as this open's
        // picture.
        const quint64 before = windows[size_t(i)]->Surface()->ShownCount();
        QElapsedTimer t;
        t.start();
        open(i);
        if (WaitFor([&] { return windows[size_t(i)]->Surface()->ShownCount() > before; }, 10000))
            path.push_back(double(t.nsecsElapsed()) / 1e6);
        // Sent after a time-out as well, and its reply awaited, so that one open does not run into
        // the next.
        InnerMsgCodec::CloseWindowRequest request;
        request.deviceId = i / kChannels + 1;
        request.channel = i % kChannels;
        request.family = 1;
        request.windowId = windows[size_t(i)]->WindowId();
        Inner_Msg_t close = InnerMsgCodec::Encode(request);
        close.seqId = ++seq;
        router->PostFromUi(&close);
        ui.WaitReply(close.seqId);
    }

    // The windows have already shown pictures in the pass above, so new baselines are needed.
    std::vector<quint64> before;
    for (CVideoWidget* w : windows)
        before.push_back(w->Surface()->ShownCount());
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < kTotal; ++i)
        open(i);
    const auto showing = [&] {
        int n = 0;
        for (size_t i = 0; i < windows.size(); ++i)
            n += windows[i]->Surface()->ShownCount() > before[i] ? 1 : 0;
        return n;
    };
    // The result is not needed: after a time-out, showing() below still tells how many windows
    // made it, and the time printed is then about 30 s.
    WaitFor([&] { return showing() == kTotal; }, 30000);
    const double allMs = double(all.nsecsElapsed()) / 1e6;
    const int shown = showing();
    closeDevices();

    const double refP90 = Percentile(reference, 0.9);
    const double pathP90 = Percentile(path, 0.9);
    std::printf("open to first picture, %d opens one after another (sub stream 352x288, loops cached)\n", kTotal);
    std::printf("  reference (device SDK: real play to first data): p50 %.1f ms, p90 %.1f ms (%zu/%d)\n",
                Percentile(reference, 0.5), refP90, reference.size(), kTotal);
    std::printf("  whole path (request to picture painted):         p50 %.1f ms, p90 %.1f ms (%zu/%d)\n",
                Percentile(path, 0.5), pathP90, path.size(), kTotal);
    std::printf("  ratio p90 whole path / reference: %.2f; target p90 under %.0f ms: %s\n",
                refP90 > 0 ? pathP90 / refP90 : 0.0, kTargetP90Ms, pathP90 < kTargetP90Ms ? "met" : "missed");
    std::printf(
        "%d channels opened at once: %d showing pictures after %.0f ms (%.2f x the reference p90 per channel)\n",
        kTotal, shown, allMs, refP90 > 0 ? allMs / refP90 : 0.0);

    // The live-view module holds pointers to env's store and SDK manager, so the router goes
    // before the logouts and before env. It also goes before ui, which was declared later and
    // would otherwise be destroyed first.
    router.reset();
    for (int d = 1; d <= kDevices; ++d)
        env.Logout(d);
    // 0 needs a picture from every channel in both passes, one after another and all at once; 1 is
    // kept for a failed start or login.
    return shown == kTotal && int(path.size()) == kTotal ? 0 : 2;
}

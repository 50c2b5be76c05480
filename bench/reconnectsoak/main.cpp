// Live windows through device drops and returns: 16 live channels of a simulated recorder play in
// a grid of video windows through the login and live-view modules, the device SDK, the player
// stand-in and the decode channels; then, cycle after cycle, the recorder goes offline, the login
// module notices, the recorder comes back, the login module logs in again and the 16 windows are
// opened again (as the live page reopens them) until every one shows pictures. Prints the
// process's resident memory, threads and descriptors after the first open (the reference, same
// run) and after every tenth return, and the growth per return (target: the last cycle within
// 10 MB of the reference). Arguments: cycles (default 50, at most 500). Bounded: every wait has a
// limit, and a cycle that misses it ends the run.
#include "livelogic.h"
#include "logicsimenv.h"
#include "soakprobe.h"
#include "videogrid.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "media/videowidget.h"
#include "widgets/quadrixhost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kDevice = 1;
constexpr int kWindows = 16;
constexpr int kSubStream = 2;
constexpr double kTargetMb = 10;

const char* kRoster = R"(<Roster mediaCache="@CACHE@">
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="16"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";

bool WaitFor(const std::function<bool()>& done, qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int Ignore(const Inner_Msg_t*, void*)
{
    return 0;
}

struct Figures
{
    double mb = 0;
    int threads = 0;
    int fds = 0;
    static Figures Now() { return {SoakProbe::ResidentKb() / 1024.0, SoakProbe::Threads(), SoakProbe::Descriptors()}; }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CQuadrixHost::Install();
    const int cycles = argc > 1 ? qBound(1, atoi(argv[1]), 500) : 50;
    qputenv("LUMORA_DIST", QByteArray(LUMORA_DIST_DIR));

    QTemporaryDir cacheDir; // the simulator's encoded loops
    CLogicSimEnv env;
    if (!env.Start(QString::fromLatin1(kRoster).replace(QStringLiteral("@CACHE@"), cacheDir.path()),
                   {{kDevice, 1, 0, kWindows}})) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(env.Error()));
        return 1;
    }
    COrganizationData* store = env.Store();
    CAppContext::GetInstance()->bAdministrator = true;

    CLoginDeviceMdl::Options options;
    options.retryIdleMs = 200;
    LiveLogic live(store, env.Sdks(), options);
    CLogicMdl* logic = live.logic.get();
    logic->SetNotifyCallback(&Ignore, nullptr);

    QWidget grid;
    const std::vector<CVideoWidget*> videos = BuildVideoGrid(grid, kWindows, 4, 176, 144);
    grid.show();
    const auto counts = [&videos] {
        std::vector<quint64> n;
        for (CVideoWidget* w : videos)
            n.push_back(w->Surface()->ShownCount());
        return n;
    };
    const auto loggedIn = [store] { return store->GetDeviceState(kDevice) == 2; };
    // As the program starts: the device joins the login module's retry list, which brings it back
    // after every loss.
    const auto login = [&] {
        Inner_Msg_t m;
        m.code = InnerMsgCode::kAddRetryLogin;
        m.kind = MSG_KIND_NOTIFY;
        m.deviceId = kDevice;
        logic->PostFromUi(&m);
    };
    // Opens the 16 windows and waits until each shows a new picture.
    const auto openAll = [&]() -> bool {
        const std::vector<quint64> before = counts();
        for (int i = 0; i < kWindows; ++i) {
            InnerMsgCodec::OpenChannel request;
            request.deviceId = kDevice;
            request.channel = i;
            request.streamType = kSubStream;
            request.family = 1;
            request.windowId = videos[size_t(i)]->WindowId();
            request.windowCode = i;
            Inner_Msg_t m = InnerMsgCodec::Encode(request);
            logic->PostFromUi(&m);
        }
        return WaitFor(
            [&] {
                const std::vector<quint64> now = counts();
                for (size_t i = 0; i < now.size(); ++i)
                    if (now[i] <= before[i])
                        return false;
                return true;
            },
            60000);
    };

    login();
    if (!WaitFor(loggedIn, 30000) || !openAll()) {
        std::fprintf(stderr, "the recorder did not log in or its windows showed no pictures\n");
        return 1;
    }
    WaitFor([] { return false; }, 2000); // settle
    const Figures start = Figures::Now();
    std::printf("reconnect soak: %d live windows, %d drop-and-return cycles\n", kWindows, cycles);
    std::printf("  after the first open: %.1f MB, %d threads, %d descriptors\n", start.mb, start.threads, start.fds);
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    Figures last = start;
    for (int c = 1; c <= cycles; ++c) {
        env.Sim().Control(QStringLiteral("offline D1"));
        const bool lost = WaitFor([&] { return !loggedIn(); }, 30000);
        login(); // the main window puts a lost device back on the retry list
        env.Sim().Control(QStringLiteral("online D1"));
        const bool back = lost && WaitFor(loggedIn, 60000);
        if (!lost || !back || !openAll()) {
            std::fprintf(stderr, "cycle %d: %s\n", c,
                         !lost       ? "the recorder was not lost"
                             : !back ? "the recorder did not come back"
                                     : "its windows stayed dark");
            break;
        }
        done = c;
        if (c % 10 == 0 || c == cycles) {
            WaitFor([] { return false; }, 1000);
            last = Figures::Now();
            std::printf("  after return %d: %.1f MB (%+.1f), %d threads (%+d), %d descriptors (%+d)\n", c, last.mb,
                        last.mb - start.mb, last.threads, last.threads - start.threads, last.fds, last.fds - start.fds);
            std::fflush(stdout);
        }
    }
    const double growth = last.mb - start.mb;
    std::printf("  %d cycles in %.0f s; memory kept per return %.2f MB (target: within %.0f MB after all)\n", done,
                clock.elapsed() / 1000.0, done ? growth / done : 0.0, kTargetMb);
    live.logic.reset();
    const bool ok = done == cycles && growth < kTargetMb && last.threads <= start.threads + 2;
    std::printf("  %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

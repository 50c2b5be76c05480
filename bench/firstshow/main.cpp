// Each page's first show, built as the main window's page factory builds it (the process-wide
// store of N devices and the program's own environment), and the login: the main window with its
// companions, its start page and, for the last row, a saved session of 64 live windows brought
// back, built as main() builds them after the login's OK; shown at 1280x800 offscreen, and the
// window's thread watched until it settles: its own processor time (CLOCK_THREAD_CPUTIME_ID, the
// same thread idling for as long taken off), its longest stall (the gaps of a 1 ms timer) with its
// own processor time within it, and the widgets built. Each page is built afresh for each store size (the style sheet and the pictures
// already read by a warm-up, as after a login). The reference,
// same run: a plain form of 100 labelled fields built and shown the same way, least of three; the
// ratio is the page's own time over the reference's. Target: no first show holds the thread over
// 100 ms of own work (work after the first show, such as a grid's later slices, may add up to more).
// Usage: bench_firstshow [device counts...] [--page name]   (default 16 200, every page)
#include "widgetfixture.h"

#include "app/companionwindows.h"
#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "core/tabtype.h"
#include "mainwindow/fathertabwidget.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/sessionfiles.h"
#include "pages/alarmconfig/eventcfg.h"
#include "pages/deviceconfig/deviceconfig.h"
#include "pages/devices/deviceswidget.h"
#include "pages/emap/emapeditpage.h"
#include "pages/event/eventwidget.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/log/logwidget.h"
#include "pages/playback/playbackwidget.h"
#include "pages/recordplan/recordplanwidget.h"
#include "pages/settings/systemconfig.h"
#include "pages/tour/tourtaskwidget.h"
#include "pages/users/userswidget.h"
#include "quadrix/quadrixsplit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures
{
    double cpuMs = 0;
    double stallMs = 0;
    double stallOwnMs = 0; // the thread's own processor time within its longest stall
    int widgets = 0;
};

constexpr int kSettleMs = 400;

struct Stall
{
    double ms = 0;
    double ownMs = 0;
};

// Runs the event loop for ms with a 1 ms timer; the longest gap between its ticks (or since start)
// and the thread's own processor time within it.
Stall Loop(int ms, const std::function<void()>& atStart = {})
{
    QElapsedTimer clock;
    QElapsedTimer since;
    Stall longest;
    double cpuAtTick = ThreadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double gap = double(since.restart());
        const double cpu = ThreadCpuMs();
        if (gap > longest.ms)
            longest = {gap, cpu - cpuAtTick};
        cpuAtTick = cpu;
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    tick.start();
    clock.start();
    since.start();
    if (atStart)
        QTimer::singleShot(0, &loop, atStart);
    loop.exec();
    return longest;
}

// The window's thread idling through the same loop: what the loop itself costs.
double IdleCpuMs()
{
    const double before = ThreadCpuMs();
    Loop(kSettleMs);
    return ThreadCpuMs() - before;
}

Figures Measure(const std::function<QWidget*()>& build, double idleMs)
{
    Loop(50);
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    QWidget* page = nullptr;
    const double before = ThreadCpuMs();
    Figures f;
    const Stall stall = Loop(kSettleMs, [&] {
        page = build();
        page->resize(1280, 800);
        page->show();
    });
    f.stallMs = stall.ms;
    f.stallOwnMs = stall.ownMs;
    f.cpuMs = std::max(0.0, ThreadCpuMs() - before - idleMs);
    f.widgets = int(QApplication::allWidgets().size() - widgetsBefore);
    delete page;
    Loop(50);
    return f;
}

QWidget* PlainForm()
{
    auto* w = new QWidget;
    auto* form = new QFormLayout(w);
    for (int i = 0; i < 100; ++i)
        form->addRow(new QLabel(QStringLiteral("Field %1").arg(i), w), new QLineEdit(QString::number(i), w));
    return w;
}

// data.xml with count devices of 4 channels in 10 groups.
bool WriteStore(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"" + QByteArray::number(count + 100)
        + "\"/>\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">\n";
    for (int g = 1; g <= 10; ++g)
        xml += "<Org ID=\"" + QByteArray::number(g) + "\" OrgID=\"0\" OrgName=\"Site " + QByteArray::number(g)
            + "\" OrgType=\"0\"/>\n";
    xml += "</Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QByteArray::number(20 + i);
        xml += "<Device ID=\"" + id + "\" bIp=\"0\" MAC=\"\" DevName=\"Camera " + id + "\" Adress=\"10.9."
            + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250 + 1)
            + "\" Port=\"8000\" UserName=\"admin\" PassWord=\"x\" TotalChannel=\"4\" DigitChannel=\"0\" "
              "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\""
            + QByteArray::number(1 + i % 10) + "\"/>\n";
    }
    xml += "</DeviceInfo>\n";
    const QString path = CAppContext::GetInstance()->strDataFolder + QStringLiteral("/data.xml");
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        return false;
    f.close();
    COrganizationData::DestroyInstance();
    COrganizationData* store = COrganizationData::GetInstance();
    store->SetCurrentUserName(QStringLiteral("admin"));
    return store->LoadAll() == 0 || store->DeviceCount() > 0;
}

// The main window as main() builds it once the login is accepted, over the start the context
// holds (start page, session to bring back). No SDKs and no logic layer: what is measured is the
// window's thread building and showing what the operator sees.
QWidget* MainWindowAfterLogin()
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.ask = [](const QString&) { return 1; };
    services.inform = [](const QString&) {};
    services.exitLoop = [](int) {};
    services.messageThreadStopMs = 500;
    auto* window = new FatherTabWidget(nullptr, services);
    new CCompanionWindows(window);
    window->RestoreLastSession();
    return window;
}

// A saved session of the live page: the 64-window split, every window playing a channel of the
// store's devices (4 channels each, from id 20), as the close of the last run left it.
bool WriteSession(int devices)
{
    const int split = CQuadrixSplit::Splits().indexOf(64);
    if (split < 0)
        return false;
    CSessionFiles::Preview preview;
    preview.valid = true;
    preview.screenNumber = 10 * split;
    for (int i = 0; i < 64 && i < 4 * devices; ++i) {
        CSessionFiles::Wnd w;
        w.wndNo = i;
        w.realPlayType = 1;
        w.devId = quint32(20 + i / 4);
        w.channelNo = i % 4;
        w.playStatus = 1;
        w.complete = true;
        w.devIdText = QString::number(w.devId);
        w.channelText = QString::number(w.channelNo);
        preview.wnds.append(w);
    }
    return CSessionFiles::WritePreview(CAppContext::GetInstance()->strDataFolder + QStringLiteral("/preview.xml"),
                                       preview);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("LUMORA_DIST"))
        qputenv("LUMORA_DIST", LUMORA_DIST_DIR);
    QApplication app(argc, argv);
    QList<int> counts;
    QByteArray only; // one page's name, for a profiler
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--page" && i + 1 < argc)
            only = argv[++i];
        else
            counts << QByteArray(argv[i]).toInt();
    }
    if (counts.isEmpty())
        counts = {16, 200};

    widgetfixture::Setup();
    widgetfixture::SelectSkin(1);
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->strDataFolder = widgetfixture::Root().path() + QStringLiteral("/Organization");
    ctx->strUserName = QStringLiteral("admin");
    ctx->nMenuRight = 0xFFFF;
    ctx->BuildDeviceRights();
    CLiveViewWidget::InstallVideoWidgets();
    // The main window opens its pages through the page factory, as main() sets it up.
    CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
        switch (type) {
        case TAB_LIVE: return new CLiveViewWidget(screen);
        case TAB_USERS: return new CUsersWidget;
        case TAB_DEVICES: return new CDevicesWidget();
        case TAB_PLAYBACK: return new CPlayBackWidget();
        case TAB_LOG: return new CLogWidget();
        case TAB_EVENT: return new CEventWidget();
        case TAB_TOUR: return new CTourTaskWidget();
        case TAB_DEVICE_CFG: return new CDeviceConfig();
        case TAB_EVENT_CFG: return new CEventCfg();
        case TAB_RECORD_PLAN: return new CRecordPlanWidget();
        case TAB_EMAP: return new CEMapEditPage();
        default: return nullptr;
        }
    });

    struct Page
    {
        const char* name;
        std::function<QWidget*()> build;
        bool login = false; // the main window's close takes the store down and saves the session: both anew first
    };
    // The live page of a session of N windows: built, then given its split, as a restore does.
    const auto live = [](int windows) {
        return [windows]() -> QWidget* {
            auto* page = new CLiveViewWidget(0);
            page->setPageNum(windows);
            return page;
        };
    };
    // The login's rows: the start page the operator chose (0 home, 1 home and live view) and
    // whether the last run's live windows come back.
    const auto login = [ctx](int start, bool session) {
        return [ctx, start, session]() -> QWidget* {
            // Live screens the last window held are free again, as at a start.
            for (bool& inUse : ctx->bLiveScreenInUse)
                inUse = false;
            ctx->nInit = start;
            ctx->bRecoverPreview = session;
            return MainWindowAfterLogin();
        };
    };
    const QList<Page> pages = {
        {"login, home page", login(0, false), true},
        {"login, live view", login(1, false), true},
        {"login, 64-window session", login(1, true), true},
        {"live view, 16 windows", live(16)},
        {"live view, 64 windows", live(64)},
        {"playback", [] { return new CPlayBackWidget(); }},
        {"devices", [] { return new CDevicesWidget(); }},
        {"users", [] { return new CUsersWidget(); }},
        {"device setup", [] { return new CDeviceConfig(); }},
        {"event setup", [] { return new CEventCfg(); }},
        {"tours", [] { return new CTourTaskWidget(); }},
        {"logs", [] { return new CLogWidget(); }},
        {"events", [] { return new CEventWidget(); }},
        {"record plan", [] { return new CRecordPlanWidget(); }},
        {"e-map", [] { return new CEMapEditPage(); }},
        {"settings dialog", [] { return new CSystemConfig(); }},
    };

    // Warm-up: the style sheet, fonts and pictures read once, as a running program has them.
    delete PlainForm();
    Measure(PlainForm, IdleCpuMs());
    std::printf("first show of each page, offscreen 1280x800, %d ms settle; own work = the window thread's "
                "processor time, idle loop taken off\n",
                kSettleMs);
    for (int count : counts) {
        if (!WriteStore(count)) {
            std::fprintf(stderr, "cannot write a store of %d devices\n", count);
            return 1;
        }
        const double idle = IdleCpuMs();
        // The reference at its least disturbed of three.
        Figures ref = Measure(PlainForm, idle);
        for (int i = 0; i < 2; ++i) {
            const Figures again = Measure(PlainForm, idle);
            if (again.cpuMs < ref.cpuMs)
                ref = again;
        }
        std::printf("\n%d devices; reference (plain form of 100 fields): own %.1f ms, stall %.0f ms (own %.1f ms), "
                    "%d widgets\n",
                    count, ref.cpuMs, ref.stallMs, ref.stallOwnMs, ref.widgets);
        std::printf("%-24s %12s %12s %15s %9s %8s\n", "page", "own (ms)", "stall (ms)", "own in stall", "widgets",
                    "ratio");
        for (const Page& p : pages) {
            if (!only.isEmpty() && !QByteArray(p.name).startsWith(only))
                continue;
            if (p.login && (!WriteStore(count) || !WriteSession(count))) {
                std::fprintf(stderr, "cannot write a store of %d devices and its session\n", count);
                return 1;
            }
            const Figures f = Measure(p.build, idle);
            std::printf("%-24s %12.1f %12.0f %15.1f %9d %8.2f%s\n", p.name, f.cpuMs, f.stallMs, f.stallOwnMs, f.widgets,
                        ref.cpuMs > 0 ? f.cpuMs / ref.cpuMs : 0.0, f.stallOwnMs > 100 ? "  stall over 100 ms" : "");
            std::fflush(stdout);
        }
    }
    return 0;
}

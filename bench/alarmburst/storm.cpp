// An alarm storm through the whole road on loopback: alarm commands to the simulator's control
// port (a recorder with 16 alarm inputs, each input switched on and then off in turn, so half the
// commands start an alarm), the device SDK's message callback, the login module's alarm tracker,
// the router, the main window's message thread (CLogicBridge), the alarm handle's arming test,
// the alarm log (CLogService into ProcessInfo.db), the event list (on screen, clicked every
// 100 ms during and after the storm), the badge and the alarm video pop-up (four inputs armed
// with a linked channel), while 16 live channels of the recorder play in
// the windows of a grid through the live-view module, the player stand-in and the decode channels,
// as the live page has them (--no-live: none). Prints the alarms sent, accepted (starts the
// program took), logged, counted as merged or dropped in the log's records and what is left
// unaccounted (starts sent minus logged minus counted), how often the device SDK lost the recorder
// and the pictures each playing window showed during the storm; the longest GUI-thread stall (target: under 100 ms; the reference is the same probe
// while the simulator answers status queries at the same pace, same run) with the slowest
// GUI-thread event behind it, the slowest answer to a click on the list, the longest wait between
// two pictures of a live window's decoding thread during the storm and after it, with the GUI
// thread's longest stall after it (nothing there may hold the threads up, as a heap trim did), and
// the resident memory before, at the peak and after the storm
// (target: back within 20 MB). Bounded: the storm lasts --storm-seconds (10 by default; 60 for
// the full storm) at --rate commands a second (1000).
#include "storm.h"

#include "livelogic.h"
#include "logicsimenv.h"
#include "videogrid.h"

#include "core/alarmlosscount.h"
#include "core/appcontext.h"
#include "core/guibacklog.h"
#include "core/innermsgcodecs.h"
#include "data/alarmlossrecorder.h"
#include "data/alarmeventconfig.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "data/alarmquerycond.h"
#include "data/processinfodb.h"
#include "handles/alarmhandle.h"
#include "handles/devicehandle.h"
#include "handles/handlewindow.h"
#include "mainwindow/logicbridge.h"
#include "mainwindow/logservice.h"
#include "media/videowidget.h"
#include "pages/event/alarmeventdialog.h"
#include "pages/event/alarmvideodlg.h"
#include "pages/event/eventwidget.h"
#include "widgets/quadrixhost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

constexpr int kDevice = 1;
constexpr int kInputs = 16;
constexpr int kArmedInputs = 4;  // --no-popup: none
constexpr int kLiveWindows = 16; // --no-live: none
constexpr int kSubStream = 2;
constexpr qint64 kDrainLimitMs = 120000;
constexpr double kStallTargetMs = 100;
constexpr double kMemoryTargetMb = 20;

const char* kRoster = R"(<Roster mediaCache="@CACHE@">
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="16" alarmIn="16"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";

double ResidentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// Processor time of the calling thread (ns): set against the wall time of a stall it says how much
// of the stall was work of this thread and how much waiting for a processor on a busy machine.
qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Steady time (ns), the same for every probe.
qint64 SteadyNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Time the calling thread waited, ready to run, for a processor (ns; the kernel's scheduler
// statistics, 0 where there are none).
qint64 ThreadReadyWaitNs()
{
    thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char buf[128] = {};
    if (fd < 0 || ::pread(fd, buf, sizeof buf - 1, 0) <= 0)
        return 0;
    unsigned long long run = 0, wait = 0;
    return std::sscanf(buf, "%llu %llu", &run, &wait) == 2 ? qint64(wait) : 0;
}

// Longest gap between ticks of a 5 ms GUI-thread timer beyond its interval, with the GUI thread's
// processor time in it and its wait for a processor (the rest it was blocked, on a lock or a
// call), and the peak resident memory sampled on the same ticks.
class Probe : public QObject
{
public:
    Probe()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            const qint64 ready = ThreadReadyWaitNs();
            const qint64 steady = SteadyNs();
            if (m_last && now - m_last > m_worst) {
                m_worst = now - m_last;
                m_worstAt = m_last;
                m_worstCpu = cpu - m_lastCpu;
                m_worstReady = ready - m_lastReady;
                if (explain)
                    m_worstEvents = explain(m_lastSteady, steady);
            }
            m_lastSteady = steady;
            if (m_last)
                m_busiest = qMax(m_busiest, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
            m_lastReady = ready;
            if (++m_ticks % 10 == 0)
                m_peakMb = qMax(m_peakMb, ResidentMb());
        });
    }
    void Start()
    {
        m_clock.start();
        m_last = m_worst = m_worstAt = m_worstCpu = m_worstReady = m_busiest = 0;
        m_peakMb = ResidentMb();
        m_timer.start();
    }
    double StallMs() const { return qMax<qint64>(0, m_worst - 5000000) / 1e6; }
    // The GUI thread's processor time within the longest stall.
    double StallCpuMs() const { return m_worstCpu / 1e6; }
    // Its wait for a processor within the longest stall.
    double StallReadyMs() const { return m_worstReady / 1e6; }
    // The most processor time the GUI thread spent between two ticks: its own longest stretch of
    // work, whatever the rest of the machine does.
    double BusiestMs() const { return m_busiest / 1e6; }
    // When the longest stall began, ms after Start.
    qint64 StallAtMs() const { return m_worstAt / 1000000; }
    double PeakMb() const { return qMax(m_peakMb, ResidentMb()); }
    void Stop() { m_timer.stop(); }
    // What the GUI thread ran between two steady times (SteadyNs), for the longest stall.
    std::function<QString(qint64 from, qint64 to)> explain;
    QString StallEvents() const { return m_worstEvents; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_worst = 0, m_worstAt = 0, m_worstCpu = 0, m_lastCpu = 0, m_worstReady = 0, m_lastReady = 0,
           m_busiest = 0, m_ticks = 0, m_lastSteady = 0;
    double m_peakMb = 0;
    QString m_worstEvents;
};

// Clicks on the event list from outside the GUI thread, every kEveryMs: each is a mouse press
// and release posted to the list's viewport as synthetic input events, which the GUI thread
// answers when it gets to them; the wait from the post to the press reaching the list is how long
// the operator's click waits for an answer.
class ClickProbe : public QObject
{
public:
    static constexpr int kEveryMs = 100;
    explicit ClickProbe(QTableView* table) : m_table(table) { m_table->viewport()->installEventFilter(this); }
    void Start()
    {
        m_stop = false;
        m_clock.start();
        m_worst = 0;
        m_clicks = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_posted.clear();
        }
        m_thread.reset(QThread::create([this] {
            while (!m_stop) {
                QWidget* viewport = m_table->viewport();
                const QPoint at(4, 4);
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_posted.push_back(m_clock.nsecsElapsed());
                }
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        viewport,
                        new QMouseEvent(type, QPointF(at), QPointF(at), Qt::LeftButton,
                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                        Qt::NoModifier));
                QThread::msleep(kEveryMs);
            }
        }));
        m_thread->start();
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread)
            m_thread->wait();
        QCoreApplication::processEvents(); // the last clicks posted
    }
    double WorstMs() const { return m_worst / 1e6; }
    int Clicks() const { return m_clicks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched == m_table->viewport()) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_posted.empty()) {
                m_worst = qMax(m_worst, m_clock.nsecsElapsed() - m_posted.front());
                m_posted.pop_front();
                ++m_clicks;
            }
        }
        return false;
    }

private:
    QTableView* m_table;
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    std::mutex m_lock;
    std::deque<qint64> m_posted; // when each press not yet answered was posted
    qint64 m_worst = 0;
    int m_clicks = 0;
};

// Busy loops on the process's own processors (--busy N, pinned to --cores K): the machine as
// loaded as a shared one at its worst, so the GUI thread competes for a processor.
class BusyLoops
{
public:
    void Start(int threads)
    {
        m_stop = false;
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    void Stop()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }
    ~BusyLoops() { Stop(); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Pins the process (this thread and every thread and process it starts from now on) to its first
// `cores` processors; the processors it got.
int PinToCores(int cores)
{
    cpu_set_t now;
    CPU_ZERO(&now);
    if (sched_getaffinity(0, sizeof now, &now) != 0)
        return 0;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &now)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    return sched_setaffinity(0, sizeof pinned, &pinned) == 0 ? taken : 0;
}

// The longest wait between two pictures that the decoding threads of the live windows handed
// over, sampled every millisecond from a thread of its own, before and after a mark (the storm's
// end): a decoding thread held up (on a lock of the heap, say) shows as a gap well past the
// stream's 40 ms. Bounded: the sampling ends by itself after kLimit.
class PictureGaps
{
public:
    static constexpr std::chrono::minutes kLimit{15};
    explicit PictureGaps(const std::vector<CVideoWidget*>& windows) : m_windows(windows) {}
    ~PictureGaps() { Stop(); }
    void Start()
    {
        m_stop = false;
        m_marked = false;
        m_beforeNs = m_afterNs = 0;
        m_thread = std::thread([this] { Run(); });
    }
    // Gaps that end from now on count as after the mark.
    void Mark() { m_marked = true; }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double BeforeMs() const { return m_beforeNs / 1e6; }
    double AfterMs() const { return m_afterNs / 1e6; }

private:
    void Run()
    {
        QElapsedTimer clock;
        clock.start();
        std::vector<quint64> counts(m_windows.size(), 0);
        std::vector<qint64> at(m_windows.size(), -1);
        while (!m_stop && clock.elapsed() < std::chrono::milliseconds(kLimit).count()) {
            const qint64 now = clock.nsecsElapsed();
            for (size_t i = 0; i < m_windows.size(); ++i) {
                const quint64 n = m_windows[i]->Surface()->PresentedCount();
                if (n == counts[i])
                    continue;
                if (at[i] >= 0) {
                    std::atomic<qint64>& worst = m_marked ? m_afterNs : m_beforeNs;
                    worst = qMax(worst.load(), now - at[i]);
                }
                counts[i] = n;
                at[i] = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::vector<CVideoWidget*> m_windows;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_marked{false};
    std::atomic<qint64> m_beforeNs{0}, m_afterNs{0};
};

// The slowest run of each kind of GUI-thread work the storm hands over (a backlog task, a step of
// one), wall and processor time: what a pass that outran its budget spent its time on.
class StepTimes
{
public:
    template <typename Fn>
    void Time(const char* kind, Fn&& fn)
    {
        QElapsedTimer t;
        t.start();
        const qint64 cpu = ThreadCpuNs();
        fn();
        const qint64 ns = t.nsecsElapsed();
        Slowest& s = m_slowest[kind];
        ++s.runs;
        s.over += ns > CGuiBacklog::kBudgetNs ? 1 : 0;
        if (ns > s.ns) {
            s.ns = ns;
            s.cpuNs = ThreadCpuNs() - cpu;
        }
    }
    void Clear() { m_slowest.clear(); }
    void Print() const
    {
        for (const auto& [kind, s] : m_slowest)
            std::printf("    %-34s slowest %6.1f ms (%.1f ms on a processor), %d of %d over the budget\n", kind.c_str(),
                        s.ns / 1e6, s.cpuNs / 1e6, s.over, s.runs);
    }

private:
    struct Slowest
    {
        qint64 ns = 0, cpuNs = 0;
        int runs = 0, over = 0;
    };
    std::map<std::string, Slowest> m_slowest;
};

// The main window's side of the device handle: requests go to the logic layer, the pop-up gets
// the armed alarms.
struct StormWindow : CHandleWindow
{
    CLogicMdl* logic = nullptr;
    CAlarmVideoDlg* popup = nullptr;
    StepTimes* steps = nullptr;
    int shown = 0;
    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        if (logic)
            logic->PostFromUi(msg);
        return 0;
    }
    void ShowAlarmVideoDlg() override
    {
        if (popup && !popup->isVisible())
            steps->Time("armed alarm: pop-up brought up", [this] { popup->show(); });
    }
    void ShowAlarm(int device, int channel, int type, std::shared_ptr<const CAlarmEventConfig> config) override
    {
        if (!popup)
            return;
        steps->Time("armed alarm: pop-up's ShowAlarm", [&] {
            if (popup->ShowAlarm(device, channel, type, config.get()) == 0)
                ++shown;
        });
    }
};

// Sends the storm's commands from its own thread over one control connection, paced to the rate,
// and reads the answers as they come.
struct Feeder
{
    int port = 0;
    int rate = 1000;
    int seconds = 10;
    std::atomic<int> sent{0}, starts{0}, ok{0}, failed{0};
    std::atomic<bool> done{false};
    bool alarms = true; // false: a status query instead of each alarm command (the reference)
    QString error;

    void Run()
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (!s.waitForConnected(3000)) {
            error = QStringLiteral("no control connection");
            done = true;
            return;
        }
        const auto readAnswers = [&] {
            while (s.canReadLine())
                (s.readLine().startsWith("OK") ? ok : failed)++;
        };
        const int total = rate * seconds;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < total; ++i) {
            const qint64 due = qint64(i) * 1000 / rate;
            while (t.elapsed() < due) {
                s.waitForReadyRead(1);
                readAnswers();
            }
            // Input i/2 goes on, then off again.
            const int input = (i / 2) % kInputs;
            const bool on = i % 2 == 0;
            s.write(alarms ? QStringLiteral("alarm D1 0 %1 %2\n").arg(input).arg(on ? "on" : "off").toLatin1()
                           : QByteArray("status D1\n"));
            s.flush();
            ++sent;
            starts += alarms && on ? 1 : 0;
            readAnswers();
        }
        QDeadlineTimer deadline(30000);
        while (ok + failed < sent && !deadline.hasExpired()) {
            s.waitForReadyRead(50);
            readAnswers();
        }
        done = true;
    }
};

// The application, timing every event it delivers on the GUI thread: the slowest one says where a
// stall came from.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        // What names the receiver is taken before: the event may delete it (a deferred delete).
        // A timer or a notifier says little by itself: its owner names what ran.
        const QMetaObject* kind = receiver->metaObject();
        const QObject* owner = receiver->parent();
        const QMetaObject* ownerKind = owner ? owner->metaObject() : nullptr;
        const int type = int(event->type());
        QElapsedTimer t;
        t.start();
        const qint64 cpu = ThreadCpuNs();
        const bool gui = QThread::currentThread() == thread();
        const qint64 startedAt = gui ? SteadyNs() : 0;
        m_depth += gui ? 1 : 0;
        const bool result = QApplication::notify(receiver, event);
        m_depth -= gui ? 1 : 0;
        const qint64 ns = t.nsecsElapsed();
        if (!gui)
            return result;
        const auto what = [&] {
            return QStringLiteral("%1 of %2, event %3")
                .arg(QString::fromLatin1(kind->className()),
                     ownerKind ? QString::fromLatin1(ownerKind->className()) : QStringLiteral("-"))
                .arg(type);
        };
        if (ns > kSlowNs)
            ++slowEvents;
        if (ns > worstNs) {
            worstNs = ns;
            worstCpuNs = ThreadCpuNs() - cpu;
            worstWhat = what();
        }
        // The outermost events of a millisecond or more, for what a stall was made of.
        if (m_depth == 0 && ns >= 1000000) {
            m_recent.push_back({startedAt, ns, ThreadCpuNs() - cpu, what()});
            if (m_recent.size() > 512)
                m_recent.pop_front();
        }
        return result;
    }
    // The longest outermost GUI-thread events that began between two steady times.
    QString EventsWithin(qint64 from, qint64 to) const
    {
        std::vector<const Ran*> within;
        for (const Ran& r : m_recent)
            if (r.startedAt >= from && r.startedAt < to)
                within.push_back(&r);
        std::sort(within.begin(), within.end(), [](const Ran* a, const Ran* b) { return a->ns > b->ns; });
        QStringList parts;
        for (size_t i = 0; i < within.size() && i < 3; ++i)
            parts << QStringLiteral("%1 %2 ms (%3 ms on a processor)")
                         .arg(within[i]->what)
                         .arg(within[i]->ns / 1e6, 0, 'f', 1)
                         .arg(within[i]->cpuNs / 1e6, 0, 'f', 1);
        return parts.isEmpty() ? QStringLiteral("none over 1 ms") : parts.join(QStringLiteral("; "));
    }
    static constexpr qint64 kSlowNs = 50000000;
    qint64 worstNs = 0;
    qint64 worstCpuNs = 0; // the GUI thread's processor time in it
    QString worstWhat;
    int slowEvents = 0; // GUI-thread events over 50 ms

private:
    struct Ran
    {
        qint64 startedAt, ns, cpuNs;
        QString what;
    };
    std::deque<Ran> m_recent;
    int m_depth = 0;
};

// Runs the GUI thread's events until done, looking every 20 ms and after each batch of events;
// it sleeps between events as the program's event loop does (a spinning loop would itself crowd
// the GUI thread off a busy machine's processors).
bool WaitFor(const std::function<bool()>& done, qint64 ms)
{
    QTimer tick;
    tick.start(20);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What the operation records of the log count as merged or dropped.
qint64 RecordedLosses(CProcessInfoDb& db)
{
    std::vector<OPERATION_ENTRY> rows(1000);
    const int n = db.QueryOperations(QString(), 0, QDateTime::currentSecsSinceEpoch() + 86400, rows.data(),
                                     int(rows.size()));
    static const QRegularExpression number(QStringLiteral("(\\d+) "));
    qint64 total = 0;
    for (int i = 0; i < n; ++i)
        for (const QString& part : QString::fromUtf8(rows[size_t(i)].description).split(QStringLiteral("; ")))
            total += number.match(part).captured(1).toLongLong();
    return total;
}

int LoggedRows(CProcessInfoDb& db)
{
    AlarmQueryCond cond;
    cond.alarmType = AlarmQueryCond::kAllTypes;
    cond.toTime = QDateTime::currentSecsSinceEpoch() + 86400;
    cond.limit = 1000000;
    std::vector<LOG_SLOT> rows(size_t(cond.limit));
    return db.QueryAlarms(cond, rows.data(), int(rows.size()));
}

} // namespace

int RunStorm(int argc, char** argv)
{
    // --busy N: N busy loops share the process's processors (--cores K, 2 by default) with it and
    // with the simulator it starts; pinned before any thread or process is started.
    int busyThreads = 0, cores = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--busy") == 0)
            busyThreads = qMax(0, atoi(argv[i + 1]));
        if (qstrcmp(argv[i], "--cores") == 0)
            cores = qMax(1, atoi(argv[i + 1]));
    }
    if (busyThreads > 0)
        cores = PinToCores(cores > 0 ? cores : 2);
    BusyLoops busy;
    TimedApplication app(argc, argv);
    CQuadrixHost::Install(); // the pop-up's cells are video windows, as in the program
    const QStringList args = app.arguments();
    const auto intArg = [&](const char* name, int fallback) {
        const int i = int(args.indexOf(QLatin1String(name)));
        return i > 0 && i + 1 < args.size() ? qMax(1, args[i + 1].toInt()) : fallback;
    };
    Feeder feeder;
    feeder.rate = intArg("--rate", 1000);
    feeder.seconds = intArg("--storm-seconds", 10);
    qputenv("LUMORA_DIST", QByteArray(LUMORA_DIST_DIR));

    const int liveWindows = args.contains(QStringLiteral("--no-live")) ? 0 : kLiveWindows;
    QTemporaryDir cacheDir; // the simulator's encoded loops
    CLogicSimEnv env;
    if (!env.Start(QString::fromLatin1(kRoster).replace(QStringLiteral("@CACHE@"), cacheDir.path()),
                   {{kDevice, 1, 0, kInputs}})) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(env.Error()));
        return 1;
    }
    feeder.port = env.Sim().ControlPort();
    COrganizationData* store = env.Store();
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->bAdministrator = true;
    ctx->bPopDialog = true;
    ctx->bAcceptAll = true; // every start is logged and listed, armed or not
    QTemporaryDir dbDir;
    CProcessInfoDb& db = store->ProcessInfoDb();
    if (!db.Open(dbDir.path())) {
        std::fprintf(stderr, "cannot open the record database\n");
        return 1;
    }
    db.SetCurrentUser(QStringLiteral("admin"));
    db.CreateTables();
    CAlarmLossRecorder recorder(&db, &CAlarmLossCount::Instance());
    recorder.Start();
    {
        std::lock_guard<std::mutex> lock(store->AlarmLinkLock());
        const int armed = args.contains(QStringLiteral("--no-popup")) ? 0 : kArmedInputs;
        for (int input = 0; input < armed; ++input) {
            CAlarmEventConfig* ev = store->AlarmLinkConfig().Create(kDevice, input, AlarmChannelInput)->CreateEvent(0);
            ev->Open = 1;
            ev->ResetTimes();
            ALARM_LINK_POLICY p;
            p.DevID = kDevice;
            p.Channel = qint16(input);
            p.window = qint16(input);
            p.stayTime = 5;
            ev->AddPolicy(p);
        }
    }

    // The logic layer with live view as the program has it, on the simulator's device.
    LiveLogic live(store, env.Sdks());
    CLogicMdl* logic = live.logic.get();

    // The pages and the handles as the main window has them.
    StepTimes steps;
    StormWindow window;
    window.logic = logic;
    window.steps = &steps;
    CDeviceHandle handle(&window, store, ctx);
    std::function<void(long)> listAlarm;
    CEventEnv eventEnv;
    eventEnv.store = store;
    eventEnv.userName = [] { return QStringLiteral("admin"); };
    eventEnv.connectAlarms = [&listAlarm](QObject*, std::function<void(long)> slot) { listAlarm = std::move(slot); };
    CEventWidget events(nullptr, eventEnv);
    // The event list on screen, as the operator watches it: its rows are painted as they come.
    events.resize(1000, 600);
    events.show();
    CAlarmEventDialog badge(nullptr, eventEnv);
    QObject::connect(&events, &CEventWidget::sig_RowAdded, &badge, &CAlarmEventDialog::UpdateCount);
    badge.show();
    CAlarmVideoEnv videoEnv;
    videoEnv.store = store;
    videoEnv.handle = &handle;
    videoEnv.playSound = [](const QString&) {};
    videoEnv.connectMainWindow = [](CAlarmVideoDlg*) {};
    CAlarmVideoDlg popup(nullptr, videoEnv);
    window.popup = &popup;
    CAlarmHandle alarms(store, ctx, true);

    // The live windows: a 4 x 4 grid of video windows, as a live page shows 16 channels.
    QWidget grid;
    const std::vector<CVideoWidget*> videos = BuildVideoGrid(grid, liveWindows, 4, 176, 144);
    if (liveWindows > 0)
        grid.show();
    const auto shownCounts = [&videos] {
        std::vector<quint64> counts;
        for (CVideoWidget* w : videos)
            counts.push_back(w->Surface()->ShownCount());
        return counts;
    };

    // The main window's message thread: alarm reports to the alarm handle, its log notices to
    // the log and the event list, its armed alarms to the device handle on the GUI thread.
    std::atomic<int> accepted{0};
    // As the main window has it: the alarm work for the GUI thread taken within a budget a pass.
    CGuiBacklog backlog;
    CLogicBridge bridge(ctx);
    bridge.SetDispatcher([&](const Inner_Msg_t& msg, const Inner_Msg_t*) {
        if (msg.kind != MSG_KIND_NOTIFY)
            return;
        if (msg.code == NOTIFY_ALARM_EVENT) {
            InnerMsgCodec::AlarmEvent event;
            if (InnerMsgCodec::Decode(msg, &event) && event.state == 1)
                ++accepted;
            alarms.PushAlarmMessage(msg);
        } else if (msg.code == NOTIFY_LOG_RECORD) {
            if (const int id = CLogService::InsertAlarmLog(msg, store))
                backlog.Post([&listAlarm, &steps, id] { steps.Time("backlog: an alarm row", [&] { listAlarm(id); }); });
        } else if (msg.code == NOTIFY_ARMING_REPORT) {
            backlog.Post([&handle, &steps, msg] {
                steps.Time("backlog: an armed alarm", [&] { handle.OnLogicMsgNotify(msg); });
            });
        }
    });
    logic->SetNotifyCallback(&CLogicBridge::OnLogicMessage, &bridge);
    bridge.Start();

    Inner_Msg_t login;
    login.code = InnerMsgCode::kLoginDevice;
    login.kind = MSG_KIND_REQUEST;
    login.seqId = 1;
    login.deviceId = kDevice;
    logic->PostFromUi(&login);
    std::fprintf(stderr, "waiting for the simulated recorder to log in\n");
    if (!WaitFor([&] { return store->GetDeviceState(kDevice) == 2; }, 30000)
        || !WaitFor([&] { return env.Sim().Control(QStringLiteral("sessions D1")) == QLatin1String("OK 1"); }, 30000)) {
        std::fprintf(stderr, "the simulated recorder did not log in\n");
        return 1;
    }
    // The live channels, opened through the router as the live page opens them; all must show
    // pictures before the storm.
    if (liveWindows > 0) {
        std::fprintf(stderr, "opening %d live channels of the recorder and waiting for their pictures\n", liveWindows);
        const std::vector<quint64> before = shownCounts();
        for (int i = 0; i < liveWindows; ++i) {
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
        const auto showing = [&] {
            const std::vector<quint64> now = shownCounts();
            int n = 0;
            for (size_t i = 0; i < now.size(); ++i)
                n += now[i] > before[i] ? 1 : 0;
            return n;
        };
        if (!WaitFor([&] { return showing() == liveWindows; }, 60000)) {
            std::fprintf(stderr, "only %d of %d live channels showed pictures within 60 s\n", showing(), liveWindows);
            return 1;
        }
    }
    // A few alarms first, so what every first alarm sets up is in the starting figure.
    for (int input = 0; input < kInputs; ++input)
        for (const char* state : {"on", "off"})
            env.Sim().Control(QStringLiteral("alarm D1 0 %1 %2").arg(input).arg(QLatin1String(state)));
    WaitFor([&] { return LoggedRows(db) >= kInputs; }, 30000);
    WaitFor([] { return false; }, 2000); // settle
    const int warmupRows = LoggedRows(db);
    const int warmupAccepted = accepted;
    const qint64 warmupLosses = RecordedLosses(db);
    const double beforeMb = ResidentMb();

    if (busyThreads > 0) {
        std::fprintf(stderr, "%d busy loops on the %d processors of this process\n", busyThreads, cores);
        busy.Start(busyThreads);
    }
    // Reference: the same probes, the same pace of commands to the simulator, no alarm.
    double refStallMs = 0, refBusiestMs = 0, refClickMs = 0, refGapMs = 0, refGuiCpuShare = 0;
    {
        Feeder quiet;
        quiet.port = feeder.port;
        quiet.rate = feeder.rate;
        quiet.seconds = qMin(feeder.seconds, 10);
        quiet.alarms = false;
        std::fprintf(stderr, "reference: %d status queries a second for %d s\n", quiet.rate, quiet.seconds);
        Probe probe;
        probe.Start();
        ClickProbe quietClicks(events.Table());
        quietClicks.Start();
        PictureGaps gaps(videos);
        gaps.Start();
        std::unique_ptr<QThread> feed(QThread::create([&] { quiet.Run(); }));
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = ThreadCpuNs();
        feed->start();
        WaitFor([&] { return quiet.done.load(); }, qint64(quiet.seconds) * 1000 + 60000);
        refGuiCpuShare = double(ThreadCpuNs() - cpu) / double(qMax<qint64>(1, wall.nsecsElapsed()));
        quietClicks.Stop();
        refClickMs = quietClicks.WorstMs();
        refStallMs = probe.StallMs();
        refBusiestMs = probe.BusiestMs();
        probe.Stop();
        gaps.Stop();
        refGapMs = gaps.BeforeMs();
        feed->wait();
    }

    std::fprintf(stderr, "storm: %d alarm commands a second for %d s\n", feeder.rate, feeder.seconds);
    const std::vector<quint64> liveBefore = shownCounts();
    int losses = 0; // times the device SDK lost the recorder during the storm
    bool online = true;
    const auto watchDevice = [&] {
        const bool now = store->GetDeviceState(kDevice) == 2;
        losses += online && !now ? 1 : 0;
        online = now;
    };
    Probe probe;
    probe.explain = [&app](qint64 from, qint64 to) { return app.EventsWithin(from, to); };
    probe.Start();
    PictureGaps gaps(videos);
    gaps.Start();
    Probe afterStorm; // the GUI thread from the storm's end on
    ClickProbe clicks(events.Table());
    clicks.Start();
    app.worstNs = 0;
    steps.Clear();
    app.slowEvents = 0;
    std::unique_ptr<QThread> feed(QThread::create([&] { feeder.Run(); }));
    feed->start();
    QElapsedTimer clock;
    clock.start();
    const qint64 stormCpu = ThreadCpuNs();
    qint64 lastReport = 0;
    WaitFor(
        [&] {
            if (clock.elapsed() - lastReport >= 5000) {
                lastReport = clock.elapsed();
                std::fprintf(stderr, "  %lld s: %d commands sent, %d starts accepted\n",
                             static_cast<long long>(lastReport / 1000), feeder.sent.load(), accepted.load());
            }
            watchDevice();
            return feeder.done.load();
        },
        qint64(feeder.seconds) * 1000 + 60000);
    feed->wait();
    const qint64 stormMs = clock.elapsed();
    // What the storm left freed stays with the heap for the next one: nothing after it, where
    // giving it back used to hold every allocating thread, may stall the GUI or a decoding thread.
    gaps.Mark();
    afterStorm.Start();
    // Drained: nothing waits anywhere and the counts stay still for a second.
    std::fprintf(stderr, "waiting for the alarm road to drain\n");
    qint64 lastChange = clock.elapsed();
    int lastSeen = -1;
    const bool drained = WaitFor(
        [&] {
            watchDevice();
            const int seen = accepted + events.Table()->model()->rowCount() + db.PendingAlarms() + alarms.QueueSize();
            if (seen != lastSeen) {
                lastSeen = seen;
                lastChange = clock.elapsed();
            }
            return alarms.QueueSize() == 0 && db.PendingAlarms() == 0 && backlog.Waiting() == 0
                && clock.elapsed() - lastChange > 1000;
        },
        kDrainLimitMs);
    const qint64 drainMs = clock.elapsed() - stormMs;
    // The GUI thread's processor time over the storm and its drain, a share of one processor.
    const double guiCpuShare = double(ThreadCpuNs() - stormCpu) / double(qMax<qint64>(1, clock.nsecsElapsed()));
    WaitFor([] { return false; }, 2000); // settle
    clicks.Stop();
    busy.Stop();
    const double stallMs = probe.StallMs();
    const double stallCpuMs = probe.StallCpuMs();
    const double stallReadyMs = probe.StallReadyMs();
    const double busiestMs = probe.BusiestMs();
    const double peakMb = probe.PeakMb();
    const double afterMb = ResidentMb();
    probe.Stop();
    gaps.Stop();
    const double afterStallMs = afterStorm.StallMs();
    afterStorm.Stop();
    // Pictures each live window showed from the start of the storm to the end of the drain.
    const std::vector<quint64> liveAfter = shownCounts();
    quint64 fewestPictures = liveWindows > 0 ? ~quint64(0) : 0;
    int playing = 0;
    for (size_t i = 0; i < liveAfter.size(); ++i) {
        fewestPictures = qMin(fewestPictures, liveAfter[i] - liveBefore[i]);
        playing += liveAfter[i] > liveBefore[i] ? 1 : 0;
    }
    const qint64 liveSeconds = qMax<qint64>(1, (stormMs + drainMs) / 1000);

    // The last record of losses is written when the writer stops; the log is read again after.
    bridge.Stop();
    alarms.Stop(5000);
    window.logic = nullptr; // the pop-up closes its windows when it goes
    live.logic.reset();
    recorder.Stop();
    db.Close();
    db.Open(dbDir.path());
    const qint64 sentStarts = feeder.starts;
    const qint64 logged = LoggedRows(db) - warmupRows;
    const qint64 counted = RecordedLosses(db) - warmupLosses;
    const qint64 took = accepted - warmupAccepted;

    std::printf("alarm storm: %d alarm commands a second for %d s (%lld ms) through the simulator, the device SDK "
                "and the alarm road\n",
                feeder.rate, feeder.seconds, static_cast<long long>(stormMs));
    std::printf("  commands sent %d (answered OK %d, refused %d); alarm starts sent %lld\n", feeder.sent.load(),
                feeder.ok.load(), feeder.failed.load(), static_cast<long long>(sentStarts));
    std::printf("  accepted (starts the program took) %lld; logged %lld; counted as merged or dropped %lld; "
                "unaccounted (starts sent - logged - counted) %lld; recorder lost by the device SDK %d times\n",
                static_cast<long long>(took), static_cast<long long>(logged), static_cast<long long>(counted),
                static_cast<long long>(sentStarts - logged - counted), losses);
    if (liveWindows > 0)
        std::printf("  live windows playing through the storm %d of %d; fewest pictures in a window %llu (%.1f a "
                    "second)\n",
                    playing, liveWindows, static_cast<unsigned long long>(fewestPictures),
                    double(fewestPictures) / double(liveSeconds));
    std::printf("  event list rows %d (cap %d), on screen; badge \"%s\"; pop-up alarms shown %d\n",
                events.Table()->model()->rowCount(), CEventWidget::kDefaultMaxRows, qPrintable(badge.CountText()),
                window.shown);
    if (busyThreads > 0)
        std::printf("  with %d busy loops on the process's %d processors\n", busyThreads, cores);
    std::printf("  clicks (synthetic input events) on the event list during and after the storm: %d, the slowest "
                "answered after %.1f ms (target < %.0f ms); reference (status queries, same probe and load) %.1f ms, "
                "ratio %.2f\n",
                clicks.Clicks(), clicks.WorstMs(), kStallTargetMs, refClickMs,
                refClickMs > 0 ? clicks.WorstMs() / refClickMs : 0.0);
    std::printf(
        "  longest GUI-thread stall %.1f ms (target < %.0f ms; the GUI thread ran %.1f ms of it, waited %.1f ms "
        "for a processor), %lld ms into the storm; drained %lld ms after the storm%s\n",
        stallMs, kStallTargetMs, stallCpuMs, stallReadyMs, static_cast<long long>(probe.StallAtMs()),
        static_cast<long long>(drainMs), drained ? "" : " (NOT drained)");
    std::printf("    its longest events: %s\n", qPrintable(probe.StallEvents()));
    std::printf(
        "  longest stretch of GUI-thread work between two ticks: %.1f ms of processor time (reference %.1f ms)\n",
        busiestMs, refBusiestMs);
    std::printf("  the GUI thread's processor time through the storm and its drain: %.0f%% of a processor "
                "(reference %.0f%%)\n",
                guiCpuShare * 100, refGuiCpuShare * 100);
    std::printf("  slowest GUI-thread event of the storm: %.1f ms (%.1f ms of it on a processor), %s; events over 50 "
                "ms: %d\n",
                app.worstNs / 1e6, app.worstCpuNs / 1e6, qPrintable(app.worstWhat), app.slowEvents);
    std::printf("  the storm's work on the GUI thread, by kind (budget of a backlog pass %.0f ms):\n",
                CGuiBacklog::kBudgetNs / 1e6);
    steps.Print();
    std::printf("  reference (same probe and pace, status queries instead of alarms): longest stall %.1f ms; "
                "storm minus reference %.1f ms\n",
                refStallMs, stallMs - refStallMs);
    if (liveWindows > 0)
        std::printf("  longest wait between two pictures of a decoding thread: storm %.1f ms, after the storm %.1f ms "
                    "(reference %.1f ms; a picture every 40 ms); longest GUI-thread stall after the storm %.1f ms\n",
                    gaps.BeforeMs(), gaps.AfterMs(), refGapMs, afterStallMs);
    std::printf("  resident memory: before %.1f MB, peak %.1f MB, after %.1f MB (after - before %.1f MB, target "
                "< %.0f MB)\n",
                beforeMb, peakMb, afterMb, afterMb - beforeMb, kMemoryTargetMb);
    // On a busy machine the GUI thread waits for a processor now and then whatever it does: the
    // stall target is held against the reference of the same run when that alone misses it.
    const bool stallOk = stallMs < kStallTargetMs || stallMs - refStallMs < kStallTargetMs;
    const bool clicksOk = clicks.WorstMs() < kStallTargetMs
        || clicks.WorstMs() - qMax(refStallMs, refClickMs) < kStallTargetMs;
    const bool ok = feeder.error.isEmpty() && drained && sentStarts == logged + counted && stallOk && clicksOk
        && afterMb - beforeMb < kMemoryTargetMb && losses == 0 && playing == liveWindows;
    std::printf("  %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

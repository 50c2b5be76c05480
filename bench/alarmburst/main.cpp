// A burst of 1,000 alarms in 10 s through the program's alarm road, offscreen: the alarm handle's
// arming test on its own thread, the alarm log queued off the GUI thread (as the main window's
// message thread does) and written by the store's writer a transaction at a time (compared with
// one statement per row, measured first), the event list (on screen, a row cap below the burst)
// and the alarm video pop-up opening the linked channel through a device handle on the GUI thread. A
// GUI-thread timer records the longest stall (target: under 100 ms); the reference is the same
// timer and the same feeder with an empty road, in the same run. Nothing may be lost: every alarm
// in the database and added as a row of the event list, the list no longer than its cap.
// Bounded in count and time.
//
// Then the alarm storm (storm.cpp) runs as a second process of this program: through the
// simulator and the device SDK, 10 s by default. Options: --storm-seconds N (60 for the full
// storm), --rate N (commands a second), --no-popup (no input armed), --no-live (no live channels
// playing), --burst-only, --storm-only. The storm runs twice: as it is, then with busy loops on its
// own processors (--busy N --cores K; the clicks' answers against the reference of that run).
//
// Between the two, the event list at a site's size (listscale.cpp): every operator action on
// 10,000 rows against a fresh plain table (--list-only: that alone).
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/alarmeventconfig.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "data/alarmquerycond.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"
#include "handles/alarmhandle.h"
#include "handles/devicehandle.h"
#include "handles/handlewindow.h"
#include "pages/event/alarmvideodlg.h"
#include "pages/event/eventwidget.h"

#include "listscale.h"
#ifdef LUMORA_ALARM_STORM
#include "storm.h"
#endif

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kAlarms = 1000;
constexpr qint64 kBurstMs = 10000;
constexpr qint64 kDrainLimitMs = 60000;
constexpr int kRowCap = 400;
constexpr int kDevice = 10;
constexpr int kSingleRows = 200;

const QByteArray kData = R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="40"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0"/>
</OrgInfo>
<DeviceInfo>
    <Device ID="10" bIp="0" MAC="" DevName="Burst cam" Adress="127.0.0.1" Port="8000" UserName="admin" PassWord="pw" TotalChannel="4" DigitChannel="0" AlarmChannel="4" DevFac="0" DevType="2" OrgID="0"/>
</DeviceInfo>
)";

// The main window's side of the device handle: requests are counted, nothing else.
struct CountingWindow : CHandleWindow
{
    std::atomic<int> posted{0};
    int PostInnerMessage(Inner_Msg_t*) override { return ++posted; }
};

// Longest gap between ticks of a 5 ms GUI-thread timer, beyond its interval.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last)
                m_worst = qMax(m_worst, now - m_last);
            m_last = now;
        });
    }
    void Start()
    {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_timer.start();
    }
    double StopMs()
    {
        m_timer.stop();
        return qMax<qint64>(0, m_worst - 5000000) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Pushes kAlarms alarm reports, evenly over kBurstMs, from its own thread (as the message thread
// hands them to the alarm handle); alarm inputs 0-3 take turns, start and end alternating.
void Feed(const std::function<void(const Inner_Msg_t&)>& push)
{
    QElapsedTimer t;
    t.start();
    const qint64 base = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < kAlarms; ++i) {
        const qint64 due = i * kBurstMs / kAlarms;
        while (t.elapsed() < due)
            QThread::msleep(1);
        push(InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{kDevice, i % 4, 0, 1, qint32(base + i / 100)}));
    }
}

// Runs the feeder while the GUI thread spins, then waits until done() or the drain limit.
double Run(const std::function<void(const Inner_Msg_t&)>& push, const std::function<bool()>& done, qint64* drainMs)
{
    StallProbe probe;
    probe.Start();
    std::unique_ptr<QThread> feeder(QThread::create([&] { Feed(push); }));
    feeder->start();
    QElapsedTimer t;
    t.start();
    while (!feeder->isFinished() && t.elapsed() < kBurstMs + kDrainLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 fed = t.elapsed();
    while (!done() && t.elapsed() < kBurstMs + kDrainLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    *drainMs = t.elapsed() - fed;
    feeder->wait();
    return probe.StopMs();
}

} // namespace

// The storm in a process of its own, with the options of this run; its exit status.
int RunStormProcess(const QStringList& args)
{
    QStringList forwarded{QStringLiteral("--storm-only")};
    for (const char* option : {"--storm-seconds", "--rate"}) {
        const int i = int(args.indexOf(QLatin1String(option)));
        if (i > 0 && i + 1 < args.size())
            forwarded << args[i] << args[i + 1];
    }
    for (const char* flag : {"--no-popup", "--no-live"})
        if (args.contains(QLatin1String(flag)))
            forwarded << QLatin1String(flag);
    std::fflush(stdout);
    const int calm = QProcess::execute(QCoreApplication::applicationFilePath(), forwarded);
    // Once more on a loaded machine: busy loops on the storm's own processors, five to a processor
    // (a load of 40 on 8 processors), the operator's clicks against the same run's reference.
    std::fflush(stdout);
    const int loaded = QProcess::execute(QCoreApplication::applicationFilePath(),
                                         forwarded << QStringLiteral("--busy") << QStringLiteral("10")
                                                   << QStringLiteral("--cores") << QStringLiteral("2"));
    return calm == 0 && loaded == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef LUMORA_ALARM_STORM
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--storm-only") == 0)
            return RunStorm(argc, argv);
#endif
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("data.xml")));
    if (!dir.isValid() || !data.open(QIODevice::WriteOnly) || data.write(kData) != kData.size()) {
        std::fprintf(stderr, "cannot write the data folder\n");
        return 1;
    }
    data.close();
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->bAdministrator = true;
    ctx->bPopDialog = true;
    COrganizationData store(dir.path(), false);
    if (store.LoadAll() != 0 || !store.ProcessInfoDb().Open(dir.path())) {
        std::fprintf(stderr, "cannot load the store\n");
        return 1;
    }
    store.ProcessInfoDb().SetCurrentUser(QStringLiteral("admin"));
    store.ProcessInfoDb().CreateTables();
    store.UpdateDevice(kDevice, [](DEVICE_INFO& d) { d.LoginHandle = 1; });
    store.SetDeviceState(kDevice, 2);
    // Each alarm input opens its channel in its own pop-up window, armed all week.
    {
        std::lock_guard<std::mutex> lock(store.AlarmLinkLock());
        for (int input = 0; input < 4; ++input) {
            CAlarmEventConfig* ev = store.AlarmLinkConfig().Create(kDevice, input, AlarmChannelInput)->CreateEvent(0);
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

    if (app.arguments().contains(QStringLiteral("--list-only")))
        return RunListScale(&store, kDevice);

    // The log written as before, one statement per row, on a thread of its own: the cost per row
    // the message thread paid for every alarm.
    double rowMs = 0;
    {
        std::unique_ptr<QThread> writer(QThread::create([&] {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kSingleRows; ++i) {
                LOG_SLOT s;
                s.devId = kDevice + 1;
                s.time = QDateTime::currentSecsSinceEpoch();
                store.ProcessInfoDb().InsertAlarm(s);
            }
            rowMs = double(t.nsecsElapsed()) / 1e6 / kSingleRows;
        }));
        writer->start();
        writer->wait();
    }

    // Reference: the same probe and feeder, the reports only counted on the GUI thread.
    int counted = 0;
    qint64 refDrain = 0;
    const double refStall = Run(
        [&](const Inner_Msg_t&) {
            QMetaObject::invokeMethod(
                &app, [&counted] { ++counted; }, Qt::QueuedConnection);
        },
        [&] { return counted == kAlarms; }, &refDrain);

    CountingWindow window;
    CDeviceHandle handle(&window, &store, ctx);
    CEventEnv eventEnv;
    eventEnv.store = &store;
    eventEnv.userName = [] { return QStringLiteral("admin"); };
    eventEnv.connectAlarms = [](QObject*, std::function<void(long)>) {};
    CEventWidget events(nullptr, eventEnv);
    events.SetMaxRows(kRowCap);
    events.resize(1000, 600);
    events.show(); // on screen: its rows are painted as they come
    // Rows the list took, counted as its table gets them: the list adds the alarms of a burst
    // together (one row signal for each batch) and drops the oldest past its cap.
    int added = 0;
    QObject::connect(events.Table()->model(), &QAbstractItemModel::rowsInserted,
                     [&added](const QModelIndex&, int first, int last) { added += last - first + 1; });
    CAlarmVideoEnv videoEnv;
    videoEnv.store = &store;
    videoEnv.handle = &handle;
    videoEnv.playSound = [](const QString&) {};
    videoEnv.connectMainWindow = [](CAlarmVideoDlg*) {};
    CAlarmVideoDlg popup(nullptr, videoEnv);
    popup.show();
    int shown = 0;
    std::atomic<qint64> dbNs{0};    // on the alarm thread, as the message thread writes the log
    qint64 listNs = 0, popupNs = 0; // on the GUI thread
    // What the main window does with the alarm handle's notifications: on the GUI thread, in order.
    CAlarmHandle alarms(&store, ctx, false);
    alarms.SetSink([&](const Inner_Msg_t& msg) {
        if (msg.code == NOTIFY_LOG_RECORD) {
            // The message thread writes the record; the list gets the slot on the GUI thread.
            LOG_SLOT* slot = ctx->NewLogSlot();
            if (!slot)
                return;
            slot->devId = msg.deviceId;
            slot->channel = quint8(msg.arg1);
            slot->alarmType = quint8(msg.arg2);
            slot->inUse = 1;
            slot->time = msg.value;
            QElapsedTimer part;
            part.start();
            store.ProcessInfoDb().QueueAlarm(*slot);
            dbNs += part.nsecsElapsed();
            const long id = slot->id;
            QMetaObject::invokeMethod(
                &app,
                [&, id] {
                    QElapsedTimer step;
                    step.start();
                    events.slot_InsertAlarmInfo(id);
                    listNs += step.nsecsElapsed();
                },
                Qt::QueuedConnection);
        } else if (msg.code == NOTIFY_ARMING_REPORT) {
            QMetaObject::invokeMethod(
                &app,
                [&, msg] {
                    QElapsedTimer step;
                    step.start();
                    HANDLE_CONTEXT hc;
                    if (ctx->TakeHandleContext(msg.arg1, hc) == 0 && hc.config && msg.arg3 == 1)
                        shown += popup.ShowAlarm(hc.alarm[0], hc.alarm[1], hc.alarm[2], hc.config.get()) == 0 ? 1 : 0;
                    popupNs += step.nsecsElapsed();
                },
                Qt::QueuedConnection);
        }
    });
    alarms.Start(QThread::InheritPriority);
    qint64 drain = 0;
    const double stall = Run([&](const Inner_Msg_t& m) { alarms.PushAlarmMessage(m); },
                             [&] { return added >= kAlarms && shown >= kAlarms; }, &drain);
    alarms.Stop(5000);
    QElapsedTimer written;
    written.start();
    const bool allWritten = store.ProcessInfoDb().WaitAlarmsWritten(int(kDrainLimitMs));
    const qint64 writtenMs = written.elapsed();

    AlarmQueryCond cond;
    cond.userName = QStringLiteral("admin");
    cond.devId = kDevice; // not the rows written one by one above
    cond.alarmType = AlarmQueryCond::kAllTypes;
    cond.toTime = QDateTime::currentSecsSinceEpoch() + 3600;
    cond.limit = kAlarms + 10;
    std::vector<LOG_SLOT> rows(size_t(kAlarms + 10));
    const int inDb = store.ProcessInfoDb().QueryAlarms(cond, rows.data(), int(rows.size()));
    const int listed = events.Table()->model()->rowCount();

    std::printf("alarm burst: %d alarms in %lld ms from a feeder thread\n", kAlarms, static_cast<long long>(kBurstMs));
    std::printf("  longest GUI-thread stall: %.1f ms (target < 100 ms); reference %.1f ms; ratio %.2f\n", stall,
                refStall, refStall > 0 ? stall / refStall : 0.0);
    std::printf("  drained %lld ms after the burst (reference %lld ms)\n", static_cast<long long>(drain),
                static_cast<long long>(refDrain));
    std::printf("  in the database: %d of %d; rows added to the event list: %d of %d; pop-up shown: %d of %d\n", inDb,
                kAlarms, added, kAlarms, shown, kAlarms);
    std::printf("  event list rows: %d (cap %d)\n", listed, kRowCap);
    std::printf(
        "  time spent: queueing the log %.0f ms (message thread), event list %.0f ms and pop-up %.0f ms (GUI thread)\n",
        dbNs.load() / 1e6, listNs / 1e6, popupNs / 1e6);
    const double queuedRowMs = dbNs.load() / 1e6 / kAlarms;
    std::printf(
        "  alarm log: one statement per row %.2f ms a row (%d rows; %.1f s for the burst); queued %.3f ms a row "
        "on the message thread, ratio %.4f;\n    written in %d transactions (%d failed), all in the database %lld ms "
        "after the event list had them\n",
        rowMs, kSingleRows, rowMs * kAlarms / 1000, queuedRowMs, rowMs > 0 ? queuedRowMs / rowMs : 0.0,
        store.ProcessInfoDb().AlarmCommits(), store.ProcessInfoDb().AlarmFailures(), static_cast<long long>(writtenMs));
    const bool ok = allWritten && inDb == kAlarms && added == kAlarms && shown == kAlarms && listed <= kRowCap
        && stall < 100.0;
    std::printf("  %s\n", ok ? "OK" : "FAILED");
    const bool listOk = RunListScale(&store, kDevice) == 0;
#ifdef LUMORA_ALARM_STORM
    if (!app.arguments().contains(QStringLiteral("--burst-only")))
        return RunStormProcess(app.arguments()) == 0 && ok && listOk ? 0 : 1;
#endif
    return ok && listOk ? 0 : 1;
}

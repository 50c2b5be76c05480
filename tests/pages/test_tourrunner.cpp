#include "data/monitorplan.h"
#include "data/xmlchannel.h"
#include "pages/tour/monitorprojecthandler.h"
#include "pages/tour/processmonitorproject.h"

#include <QtTest>

#include <array>

namespace {

constexpr int kTour = 3;
constexpr int kUser = 1;

// The first live page as the runner sees it: what every window shows and who opened it, and a
// log of what the runner asked for.
struct FakePage : IMonitorProjectHandler
{
    struct Wnd
    {
        int dev = 0, ch = 0, state = 0, opener = 0;
    };
    std::array<Wnd, 75> w{};
    QStringList log;
    int split = 0;

    bool IsWindowBusy(int i) override { return w[i].state != 0 && !(w[i].state == 1 && w[i].opener == kTour); }
    int SetWindowCount(int n) override
    {
        if (n <= 0)
            return 0;
        for (int i = 0; i < n; ++i)
            w[i] = Wnd();
        split = n;
        log << QStringLiteral("split %1").arg(n);
        return 0;
    }
    QByteArray GetWindowTitle(int i) override
    {
        return QByteArray::number(w[i].dev) + ':' + QByteArray::number(w[i].ch);
    }
    int OpenChannel(const XMLChannel* c, int i) override
    {
        w[i] = {c->id, c->no, 1, kTour};
        log << QStringLiteral("open %1 %2:%3").arg(i).arg(c->id).arg(c->no);
        return 0;
    }
    int Reserved(int, int, int, int) override { return 0; }
    int CloseIfDifferent(int dev, int ch, int i) override
    {
        const Wnd& x = w[i];
        if (x.state != 0 && (x.state != 1 || x.opener == kTour || x.dev != dev || x.ch != ch)) {
            w[i] = Wnd();
            log << QStringLiteral("close %1").arg(i);
        }
        return 0;
    }
    // What window i shows: "dev:ch", "-" when idle.
    QString Shows(int i) const
    {
        return w[i].state ? QStringLiteral("%1:%2").arg(w[i].dev).arg(w[i].ch) : QStringLiteral("-");
    }
};

// A task of one or more windows, each given as a list of (device, channel, dwell).
struct Ch
{
    int dev, ch, dwell;
};
XMLTask* Task(const QString& name, int time, const QList<QList<Ch>>& windows)
{
    auto* t = new XMLTask(-1, name, windows.size(), time);
    for (int i = 0; i < windows.size(); ++i)
        for (const Ch& c : windows[i])
            t->GetWindow(i)->AddChannel(c.dev, c.ch, 2, c.dwell, 0);
    return t;
}

} // namespace

// The tour runner on a hand-set clock: task timing and wrap-around, channel rotation, the
// operator taking a window over, the clock set back, and edits of the plan while it plays.
class TestTourRunner : public QObject
{
    Q_OBJECT
    FakePage page;
    qint64 now = 1000;
    std::unique_ptr<CProcessMonitorProject> runner;
    std::unique_ptr<CMonitorPlan> plan;

    void At(qint64 t)
    {
        now = t;
        runner->Tick();
    }
    QString TaskName() const { return runner->CurrentTask() ? runner->CurrentTask()->GetName() : QString(); }

private slots:
    void init()
    {
        page = FakePage();
        now = 1000;
        plan.reset(new CMonitorPlan(1, QStringLiteral("plan")));
        runner.reset(new CProcessMonitorProject(&page));
        runner->SetClock([this] { return now; });
    }
    void cleanup()
    {
        runner.reset();
        plan.reset();
    }

    // Tasks A (20 s, 1 window) and B (30 s, 4 windows): A from the first tick, B after 20 s,
    // A again 30 s later; every task start lays the page out.
    void taskTiming()
    {
        plan->AddTask(Task("A", 20, {{{10, 0, 100}}}));
        plan->AddTask(Task("B", 30, {{{12, 1, 100}}, {}, {}, {{12, 3, 100}}}));
        runner->SetPlan(plan.get(), true);
        runner->Start(); // the first tick runs at once
        QCOMPARE(TaskName(), QStringLiteral("A"));
        QCOMPARE(page.log, (QStringList{"split 1", "open 0 10:0"}));
        const struct
        {
            qint64 t;
            const char* task;
            int split;
        } steps[] = {{1019, "A", 1}, {1020, "B", 4}, {1049, "B", 4}, {1050, "A", 1}, {1069, "A", 1}, {1070, "B", 4}};
        for (const auto& s : steps) {
            At(s.t);
            QVERIFY2(TaskName() == QLatin1String(s.task),
                     qPrintable(QStringLiteral("at %1: %2").arg(s.t).arg(TaskName())));
            QCOMPARE(page.split, s.split);
        }
        // Windows without channels stay empty; the old task's tour video was closed.
        QCOMPARE(page.Shows(0), QStringLiteral("12:1"));
        QCOMPARE(page.Shows(1), QStringLiteral("-"));
        QCOMPARE(page.Shows(3), QStringLiteral("12:3"));
        QCOMPARE(page.log.count("close 0"), 3);
    }

    // One window with c1 (5 s) and c2 (10 s): c1, c2 after 5 s, c1 after 10 s more.
    void channelRotation()
    {
        plan->AddTask(Task("T", 1000, {{{10, 1, 5}, {10, 2, 10}}}));
        runner->SetPlan(plan.get(), true);
        runner->Start();
        const struct
        {
            qint64 t;
            const char* shows;
        } steps[] = {{1004, "10:1"}, {1005, "10:2"}, {1014, "10:2"}, {1015, "10:1"}, {1019, "10:1"}, {1020, "10:2"}};
        for (const auto& s : steps) {
            At(s.t);
            QVERIFY2(page.Shows(0) == QLatin1String(s.shows),
                     qPrintable(QStringLiteral("at %1: %2").arg(s.t).arg(page.Shows(0))));
        }
        QCOMPARE(page.log.filter(QRegularExpression("^open")).size(), 4);
    }

    // A single channel is opened once; its dwell only restarts. Closed by the operator, the
    // window stays empty until the task changes.
    void singleChannelStays()
    {
        plan->AddTask(Task("T", 30, {{{10, 1, 5}}}));
        runner->SetPlan(plan.get(), true);
        runner->Start();
        for (qint64 t : {1005, 1010, 1016, 1020})
            At(t);
        QCOMPARE(page.log, (QStringList{"split 1", "open 0 10:1"}));
        page.w[0] = FakePage::Wnd(); // the operator closes it
        At(1026);
        QCOMPARE(page.Shows(0), QStringLiteral("-"));
        At(1030); // the task starts again
        QCOMPARE(page.Shows(0), QStringLiteral("10:1"));
    }

    // The operator drops a channel on a tour window: it is left alone for the rest of the task
    // and keeps the operator's video at Stop, while the tour's own windows are closed.
    void operatorTakesOver()
    {
        plan->AddTask(Task("T", 100, {{{10, 1, 5}, {10, 2, 5}}, {{12, 1, 5}, {12, 2, 5}}}));
        runner->SetPlan(plan.get(), true);
        runner->Start();
        page.w[1] = {14, 0, 1, kUser};
        for (qint64 t : {1005, 1010, 1015})
            At(t);
        QCOMPARE(page.Shows(1), QStringLiteral("14:0"));
        QCOMPARE(page.Shows(0), QStringLiteral("10:2"));
        page.log.clear();
        runner->Stop();
        QCOMPARE(page.log, (QStringList{"close 0"}));
        QCOMPARE(page.Shows(1), QStringLiteral("14:0"));
        QVERIFY(!runner->CurrentTask());
        // A second Stop does nothing at all.
        page.log.clear();
        runner->Stop();
        QVERIFY(page.log.isEmpty());
    }

    // The wall clock set back: the task and every window switch on the next tick.
    void clockSetBack()
    {
        plan->AddTask(Task("A", 60, {{{10, 1, 30}, {10, 2, 30}}}));
        plan->AddTask(Task("B", 60, {{{12, 1, 30}}}));
        runner->SetPlan(plan.get(), true);
        runner->Start();
        At(1010);
        QCOMPARE(TaskName(), QStringLiteral("A"));
        At(400);
        QCOMPARE(TaskName(), QStringLiteral("B"));
        QCOMPARE(page.Shows(0), QStringLiteral("12:1"));
        // Set back again inside B: the task ends, A starts over from its first channel.
        page.log.clear();
        At(300);
        QCOMPARE(TaskName(), QStringLiteral("A"));
        QCOMPARE(page.log, (QStringList{"close 0", "split 1", "open 0 10:1"}));
        // From the new start on, time counts normally again: nothing is due every tick.
        At(310);
        page.log.clear();
        At(320);
        QVERIFY(page.log.isEmpty());
    }

    // The runner plays its own copy: edits of the plan reach it only through PlanEdited, and a
    // task deleted while it plays never pulls the ground away.
    void editsWhilePlaying()
    {
        plan->AddTask(Task("A", 10, {{{10, 1, 100}}}));
        plan->AddTask(Task("B", 10, {{{10, 2, 100}}}));
        plan->AddTask(Task("C", 10, {{{10, 3, 100}}}));
        runner->SetPlan(plan.get(), true);
        runner->Start();
        // Edited in place without a report: the running copy stays as it was.
        plan->GetTaskAt(1)->SetName("B2");
        plan->RemoveTask(plan->GetTaskAt(0)->GetId()); // A, the task on screen
        At(1010);
        QCOMPARE(TaskName(), QStringLiteral("B"));
        // Now reported: B (on screen) was renamed; C follows; after C the list wraps to B2.
        runner->PlanEdited(plan.get());
        At(1020);
        QCOMPARE(TaskName(), QStringLiteral("C"));
        At(1030);
        QCOMPARE(TaskName(), QStringLiteral("B2"));
        // The task on screen deleted: the one that took its place shows at once, for its full time.
        plan->AddTask(Task("D", 10, {{{10, 4, 100}}}));
        plan->RemoveTask(plan->GetTaskAt(0)->GetId()); // B2 on screen
        now = 1033;
        runner->PlanEdited(plan.get());
        QCOMPARE(TaskName(), QStringLiteral("C"));
        QCOMPARE(page.Shows(0), QStringLiteral("10:3"));
        At(1042);
        QCOMPARE(TaskName(), QStringLiteral("C"));
        At(1043);
        QCOMPARE(TaskName(), QStringLiteral("D"));
        // Another plan's report changes nothing.
        CMonitorPlan other(9, "other");
        runner->PlanEdited(&other);
        At(1053);
        QCOMPARE(TaskName(), QStringLiteral("C"));
    }

    // A plan without tasks does not start: nothing would show while the tour looked running.
    // A task added later makes it startable.
    void emptyPlanRefused()
    {
        runner->SetPlan(plan.get(), true);
        QVERIFY(!runner->HasTasks());
        QVERIFY(!runner->Start());
        QVERIFY(!runner->IsRunning());
        At(1001);
        QVERIFY(page.log.isEmpty());
        plan->AddTask(Task("A", 10, {{{10, 1, 5}}}));
        runner->PlanEdited(plan.get());
        QVERIFY(runner->Start());
        QCOMPARE(page.log, (QStringList{"split 1", "open 0 10:1"}));
    }

    // Tasks deleted or added while the plan plays, the task on screen given by its position: what
    // shows right after the edit and a task time later, and whether the tour ended for want of a
    // task (then its video is closed and the end is announced once).
    void editsOfThePlayingPlan_data()
    {
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<int>("onScreen");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("later");
        QTest::addColumn<bool>("ended");
        using L = QStringList;
        const auto row = [](const char* name, const L& tasks, int onScreen, const L& deleted, const L& added,
                            const char* after, const char* later, bool ended) {
            QTest::newRow(name) << tasks << onScreen << deleted << added << QString::fromLatin1(after)
                                << QString::fromLatin1(later) << ended;
        };
        row("the only task deleted", {"A"}, 0, {"A"}, {}, "", "", true);
        row("every task deleted", {"A", "B", "C"}, 1, {"A", "B", "C"}, {}, "", "", true);
        row("the task on screen deleted", {"A", "B", "C"}, 0, {"A"}, {}, "B", "C", false);
        row("the last task, on screen, deleted", {"A", "B", "C"}, 2, {"C"}, {}, "A", "B", false);
        row("another task deleted", {"A", "B", "C"}, 0, {"B"}, {}, "A", "C", false);
        row("the only task replaced", {"A"}, 0, {"A"}, {"N"}, "N", "N", false);
        row("a task added", {"A"}, 0, {}, {"N"}, "A", "N", false);
    }
    void editsOfThePlayingPlan()
    {
        QFETCH(QStringList, tasks);
        QFETCH(int, onScreen);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, added);
        QFETCH(QString, after);
        QFETCH(QString, later);
        QFETCH(bool, ended);
        // Task n shows device 10's channel n + 1 in window 0 for 10 s.
        QHash<QString, int> channel;
        for (const QString& name : tasks + added)
            channel.insert(name, channel.size() + 1);
        for (const QString& name : tasks)
            plan->AddTask(Task(name, 10, {{{10, channel[name], 100}}}));
        QSignalSpy emptied(runner.get(), &CProcessMonitorProject::sig_planEmptied);
        runner->SetPlan(plan.get(), true);
        QVERIFY(runner->Start());
        for (int k = 1; k <= onScreen; ++k)
            At(1000 + 10 * k);
        QCOMPARE(TaskName(), tasks.at(onScreen));

        now += 4; // in the middle of the task
        for (const QString& name : deleted)
            for (int i = 0; i < plan->GetTaskCount(); ++i)
                if (plan->GetTaskAt(i)->GetName() == name)
                    plan->RemoveTask(plan->GetTaskAt(i)->GetId());
        for (const QString& name : added)
            plan->AddTask(Task(name, 10, {{{10, channel[name], 100}}}));
        runner->PlanEdited(plan.get());

        QCOMPARE(runner->IsRunning(), !ended);
        QCOMPARE(emptied.count(), ended ? 1 : 0);
        QCOMPARE(TaskName(), after);
        const QString shows = after.isEmpty() ? QStringLiteral("-") : QStringLiteral("10:%1").arg(channel[after]);
        QCOMPARE(page.Shows(0), shows);
        if (ended)
            return;
        // A task shown because of the edit runs its full time from the edit.
        const bool switched = after != tasks.at(onScreen);
        At(now + (switched ? 10 : 6));
        QCOMPARE(TaskName(), later);
    }
};

QTEST_GUILESS_MAIN(TestTourRunner)
#include "test_tourrunner.moc"

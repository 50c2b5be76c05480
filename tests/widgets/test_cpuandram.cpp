/*
 * Drives the CPU and memory meter with a fake sampler, so that the expected colours, signals and
 * alarms follow from numbers the test itself sets. The threshold and alarm tests build a Meter,
 * change its FakeSampler and call TimerUpdate() by hand, which takes one sample at once and keeps
 * the result independent of the clock. Another group checks how Linux proc files are parsed, from
 * literal text, from a temporary tree and from the running system. Further tests put real windows
 * on screen to see when the meter opens, closes and stays away.
 */
#include "widgetfixture.h"

#include "widgets/cpuandram.h"

#include <QLabel>
#include <QDialog>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

namespace {
// Feeds the meter chosen loads: each sample advances the counters by 1000 ticks of which
// (100 - cpu) percent are idle.
struct FakeSampler : ISystemSampler
{
    int cpu = 0;
    int memory = 0;
    int ownMb = 0;
    bool readable = true;
    // Running totals: a load comes from the difference between two reads, so they are not reset
    // between samples, and a failed read leaves them as they were.
    CpuTimes times;

    bool ReadCpuTimes(CpuTimes& out) override
    {
        if (!readable)
            return false;
        times.total += 1000;
        // At cpu 64 the idle counter grows by 10 * 36 = 360 of 1000 ticks, which leaves 640 busy,
        // or 64 percent.
        times.idle += quint64(10 * (100 - cpu));
        out = times;
        return true;
    }
    int MemoryLoad() override { return memory; }
    int OwnMemoryMB() override { return ownMb; }
};

// A meter with its timer stopped, so that samples come only from a test's own TimerUpdate() calls;
// a tick in between would shift the counts that the alarm tests rely on.
struct Meter
{
    // Must stay declared before meter, whose initialiser reads it. The unique_ptr takes ownership,
    // so this is a borrowed pointer for changing the loads and must not be deleted here.
    FakeSampler* sampler = new FakeSampler;
    CPUandRAM meter{nullptr, {}, std::unique_ptr<ISystemSampler>(sampler)};
    Meter() { meter.Stop(); }
};

// Returns the bar's style sheet from "::chunk" onwards, so that a colour named earlier, for the
// bar as a whole, cannot satisfy a check on the filled part.
QString Chunk(const QWidget* meter, const char* bar)
{
    const QString style = meter->findChild<QProgressBar*>(bar)->styleSheet();
    const int at = style.indexOf("::chunk");
    return style.mid(at);
}
} // namespace

class TestCpuAndRam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    // Both limits are exclusive: 50 is still green and 51 yellow, 80 still yellow and 81 red. One
    // of the two loads above 80 is enough for the red signal.
    void thresholds_data()
    {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<int>("memory");
        QTest::addColumn<QString>("cpuColour");
        QTest::addColumn<QString>("memColour");
        QTest::addColumn<bool>("red");
        QTest::newRow("idle") << 10 << 20 << "green"
                              << "#1ff474" << false;
        QTest::newRow("cpu 50 green") << 50 << 50 << "green"
                                      << "#1ff474" << false;
        QTest::newRow("cpu 51 yellow, memory 51 yellow") << 51 << 51 << "yellow"
                                                         << "yellow" << false;
        QTest::newRow("cpu 80 still yellow") << 80 << 80 << "yellow"
                                             << "yellow" << false;
        QTest::newRow("cpu 81 red") << 81 << 10 << "red"
                                    << "#1ff474" << true;
        QTest::newRow("memory 81 red") << 10 << 81 << "green"
                                       << "red" << true;
        QTest::newRow("full") << 100 << 100 << "red"
                              << "red" << true;
    }

    void thresholds()
    {
        QFETCH(int, cpu);
        QFETCH(int, memory);
        QFETCH(QString, cpuColour);
        QFETCH(QString, memColour);
        QFETCH(bool, red);
        Meter m;
        // The spies are attached after construction and one TimerUpdate() follows, so a sample
        // must give one of the two signals and not both.
        QSignalSpy redSpy(&m.meter, &CPUandRAM::sig_red);
        QSignalSpy normalSpy(&m.meter, &CPUandRAM::sig_normal);
        m.sampler->cpu = cpu;
        m.sampler->memory = memory;
        m.meter.TimerUpdate();
        QCOMPARE(redSpy.count(), red ? 1 : 0);
        QCOMPARE(normalSpy.count(), red ? 0 : 1);
        QVERIFY2(Chunk(&m.meter, "pgbCPU").contains(cpuColour), qPrintable(Chunk(&m.meter, "pgbCPU")));
        QVERIFY2(Chunk(&m.meter, "pgbRAM").contains(memColour), qPrintable(Chunk(&m.meter, "pgbRAM")));
        QCOMPARE(m.meter.findChild<QProgressBar*>("pgbCPU")->value(), cpu);
        QCOMPARE(m.meter.findChild<QLabel*>("labncpu")->text(), QString::number(cpu) + "%");
        QCOMPARE(m.meter.findChild<QLabel*>("labnram")->text(), QString::number(memory) + "%");
    }

    // Which samples (1-based, counted from the first TimerUpdate of the test) raise an alarm.
    void fullAlarms_data()
    {
        QTest::addColumn<QList<int>>("cpu");
        QTest::addColumn<QList<int>>("ownMb");
        QTest::addColumn<QList<int>>("cpuAlarms");
        QTest::addColumn<QList<int>>("memAlarms");
        // An alarm comes on the third sample in a row above 90 and then on every tenth while the
        // load lasts, so 25 samples show three of them.
        const QList<int> busy(25, 91);
        const QList<int> quiet(25, 10);
        QTest::newRow("cpu 91 lasting: 3rd, 13th, 23rd")
            << busy << QList<int>(25, 100) << QList<int>{3, 13, 23} << QList<int>{};
        QTest::newRow("cpu 90 never") << QList<int>(25, 90) << QList<int>(25, 100) << QList<int>{} << QList<int>{};
        // The 90 in third place ends the run of two, so counting starts again at the fourth sample
        // and reaches three at the sixth.
        QTest::newRow("one quiet sample resets")
            << QList<int>{91, 91, 90, 91, 91, 91} << QList<int>(6, 0) << QList<int>{6} << QList<int>{};
        QTest::newRow("own memory 701 MB") << quiet << QList<int>(25, 701) << QList<int>{} << QList<int>{3, 13, 23};
        QTest::newRow("own memory 700 MB never") << quiet << QList<int>(25, 700) << QList<int>{} << QList<int>{};
    }

    void fullAlarms()
    {
        QFETCH(QList<int>, cpu);
        QFETCH(QList<int>, ownMb);
        QFETCH(QList<int>, cpuAlarms);
        QFETCH(QList<int>, memAlarms);
        Meter m;
        QList<int> gotCpu;
        QList<int> gotMem;
        int sample = 0;
        // Notes the number of the current sample, which works because the signal arrives directly
        // within TimerUpdate(); sample therefore has to be set before that call.
        connect(&m.meter, &CPUandRAM::sig_full, this, [&](bool memory) { (memory ? gotMem : gotCpu).append(sample); });
        for (int i = 0; i < cpu.size(); ++i) {
            sample = i + 1;
            m.sampler->cpu = cpu[i];
            m.sampler->ownMb = ownMb[i];
            m.meter.TimerUpdate();
        }
        QCOMPARE(gotCpu, cpuAlarms);
        QCOMPARE(gotMem, memAlarms);
    }

    // Both conditions reach their third sample together, as 95 is above 90 and 900 above 700.
    // Comparing the whole list fixes the order, memory (true) before CPU (false), and also that
    // each alarm comes once.
    void bothAlarmsMemoryFirst()
    {
        Meter m;
        QList<bool> order;
        connect(&m.meter, &CPUandRAM::sig_full, this, [&](bool memory) { order.append(memory); });
        m.sampler->cpu = 95;
        m.sampler->ownMb = 900;
        for (int i = 0; i < 3; ++i)
            m.meter.TimerUpdate();
        QCOMPARE(order, (QList<bool>{true, false}));
    }

    void unreadableTimesRepeatTheLastLoad()
    {
        Meter m;
        m.sampler->cpu = 64;
        m.meter.TimerUpdate();
        // From here the counters cannot be read: the bar must keep 64, neither falling to 0 nor
        // showing the 5 set below.
        m.sampler->readable = false;
        m.sampler->cpu = 5;
        m.meter.TimerUpdate();
        QCOMPARE(m.meter.findChild<QProgressBar*>("pgbCPU")->value(), 64);
    }

    void cpuLoadBetween_data()
    {
        QTest::addColumn<quint64>("idle");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("load");
        // With no ticks between the readings there is nothing to divide by, and the answer is
        // defined as 0.
        QTest::newRow("no time passed") << quint64(0) << quint64(0) << 0;
        QTest::newRow("all idle") << quint64(400) << quint64(400) << 0;
        QTest::newRow("half") << quint64(200) << quint64(400) << 50;
        // 875 of 1000 ticks idle leaves 12.5 percent busy, which rounds up to 13; 876 leaves 12.4,
        // which gives 12. Plain truncation would give 12 for both.
        QTest::newRow("rounds 12.5 up") << quint64(875) << quint64(1000) << 13;
        QTest::newRow("rounds 12.4 down") << quint64(876) << quint64(1000) << 12;
        QTest::newRow("busy") << quint64(0) << quint64(1000) << 100;
    }

    void cpuLoadBetween()
    {
        QFETCH(quint64, idle);
        QFETCH(quint64, total);
        QFETCH(int, load);
        // The order is idle, then total. Starting away from zero shows that only the difference
        // counts: the "half" row ends at 5200 and 10400, so 200 of 400 ticks were idle.
        const CpuTimes before{5000, 10000};
        const CpuTimes after{5000 + idle, 10000 + total};
        QCOMPARE(CpuLoadBetween(before, after), load);
    }

    void procFilesParse()
    {
        CpuTimes t;
        // Idle time is the fourth and fifth figures together, 800 + 40 = 840, and the total is 100
        // + 5 + 50 + 800 + 40 + 3 + 2 = 1000. The cpu0 line covers a single core and must not be
        // added.
        QVERIFY(CProcSampler::ParseStat("cpu  100 5 50 800 40 3 2 0 0 0\ncpu0 1 2 3 4\n", t));
        QCOMPARE(t.idle, quint64(840));
        QCOMPARE(t.total, quint64(1000));
        QVERIFY(!CProcSampler::ParseStat("intr 1 2 3\n", t));
        QVERIFY(!CProcSampler::ParseStat("", t));

        // Memory in use is whatever is not available: (1000 - 250) / 1000 = 75 percent. Counting
        // from MemFree would give 90.
        QCOMPARE(CProcSampler::ParseMemInfo("MemTotal:  1000 kB\nMemFree: 100 kB\nMemAvailable:  250 kB\n"), 75);
        QCOMPARE(CProcSampler::ParseMemInfo("MemTotal:  1000 kB\n"), -1);
        QCOMPARE(CProcSampler::ParseStatusRssKb("Name:\tlumora\nVmRSS:\t   45678 kB\n"), qint64(45678));
        QCOMPARE(CProcSampler::ParseStatusRssKb("Name:\tlumora\n"), qint64(-1));
    }

    void procSamplerReadsAFixtureTree()
    {
        QTemporaryDir proc;
        QVERIFY(QDir(proc.path()).mkpath("self"));
        // The QFile closes when the lambda returns, which flushes the text before the sampler
        // reads it.
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(proc.path() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write("stat", "cpu  10 0 10 80 0 0 0 0 0 0\n");
        write("meminfo", "MemTotal: 2048 kB\nMemAvailable: 1024 kB\n");
        write("self/status", "VmRSS:\t45678 kB\n");
        CProcSampler sampler(proc.path());
        CpuTimes t;
        QVERIFY(sampler.ReadCpuTimes(t));
        QCOMPARE(t.total, quint64(100));
        QCOMPARE(sampler.MemoryLoad(), 50);
        QCOMPARE(sampler.OwnMemoryMB(), 44); // 45678 / 1024 = 44.6, truncated

        // With no files to read, the memory load is -1 for unknown, but the program's own memory
        // falls back to 0, a value that stays below the alarm limit.
        CProcSampler missing(proc.path() + "/none");
        QVERIFY(!missing.ReadCpuTimes(t));
        QCOMPARE(missing.MemoryLoad(), -1);
        QCOMPARE(missing.OwnMemoryMB(), 0);
    }

    // Needs a Linux proc tree. Real figures vary, so only ranges are checked; the lower bound on
    // the memory load also rules out the -1 of a failed read.
    void realProcGivesPlausibleFigures()
    {
        CProcSampler sampler;
        CpuTimes t;
        QVERIFY(sampler.ReadCpuTimes(t));
        QVERIFY(t.total > 0);
        const int memory = sampler.MemoryLoad();
        QVERIFY(memory >= 0 && memory <= 100);
        QVERIFY(sampler.OwnMemoryMB() >= 0);
    }

    // Under load it opens by itself over the page: input passes through it to the control
    // beneath, and a press anywhere in the program closes it, also without a window manager.
    void opensWithoutTakingClicks()
    {
        QWidget page;
        page.resize(300, 200);
        auto* search = new QPushButton(QStringLiteral("Search"), &page);
        search->setGeometry(200, 10, 80, 24);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Meter m;
        m.meter.move(page.mapToGlobal(QPoint(160, 0)));
        m.meter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m.meter));
        // Without this overlap the click below would say nothing about a control beneath the
        // meter. Both rectangles are in screen coordinates.
        QVERIFY(m.meter.geometry().intersects(QRect(search->mapToGlobal(QPoint(0, 0)), search->size())));
        // QTest::mouseClick() sends its events straight to the given widget, so it is this window
        // flag that shows real input passing through.
        QVERIFY(m.meter.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        QSignalSpy clicked(search, &QPushButton::clicked);
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m.meter.isVisible(), 5000);
        // Shown again, it stays until the next press.
        m.meter.show();
        QVERIFY(m.meter.isVisible());
        // A press on the bare page has to close the meter too. The release is sent only after the
        // check, which shows that the press alone is enough.
        QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(20, 150));
        QTRY_VERIFY_WITH_TIMEOUT(!m.meter.isVisible(), 5000);
        QTest::mouseRelease(&page, Qt::LeftButton, {}, QPoint(20, 150));
    }

    // Opening by itself under load, the meter never covers a menu or dialog the operator has open
    // where it would stand; one elsewhere does not keep it closed.
    void opensUnaskedBesideMenusAndDialogs_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QPoint>("offset"); // of the open window from the meter's place
        QTest::addColumn<bool>("opens");
        QTest::newRow("nothing open") << QString() << QPoint() << true;
        QTest::newRow("menu under it") << "menu" << QPoint(20, 10) << false;
        // With the meter's place at (600, 40), this dialog spans 560 to 760 across and starts at
        // 70, so it crosses the meter's left edge.
        QTest::newRow("dialog under it") << "dialog" << QPoint(-40, 30) << false;
        QTest::newRow("menu elsewhere") << "menu" << QPoint(0, 400) << true;
        QTest::newRow("dialog elsewhere") << "dialog" << QPoint(-500, 300) << true;
    }
    void opensUnaskedBesideMenusAndDialogs()
    {
        QFETCH(QString, open);
        QFETCH(QPoint, offset);
        QFETCH(bool, opens);
        const QPoint place(600, 40);
        QMenu menu;
        menu.addAction(QStringLiteral("Lock screen"));
        menu.addAction(QStringLiteral("About"));
        QDialog dialog;
        dialog.resize(200, 120);
        if (open == "menu") {
            menu.popup(place + offset);
            QTRY_VERIFY(menu.isVisible());
        } else if (open == "dialog") {
            dialog.move(place + offset);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        Meter m;
        QCOMPARE(m.meter.OpenUnasked(place), opens);
        QCOMPARE(m.meter.isVisible(), opens);
        if (opens)
            QCOMPARE(m.meter.pos(), place);
        menu.close();
        dialog.close();
        // Once the operator is done there, the next warning opens it.
        QVERIFY(m.meter.OpenUnasked(place));
        QVERIFY(m.meter.isVisible());
    }

    // Kept closed by a menu under its place, the meter opens at the first sample after the menu
    // has closed while the load still warns; a load that ended or a "No longer remind" meanwhile
    // keeps it closed. Samples are the meter's clock: each TimerUpdate() is one second.
    void opensOnceTheMenuClosesWhileTheWarningHolds_data()
    {
        QTest::addColumn<int>("cpuAfter");   // the load while the menu is open and after it
        QTest::addColumn<bool>("cancelled"); // "No longer remind" while the menu was open
        QTest::addColumn<bool>("opens");
        QTest::newRow("still busy") << 95 << false << true;
        QTest::newRow("load ended") << 10 << false << false;
        QTest::newRow("no longer remind") << 95 << true << false;
    }
    void opensOnceTheMenuClosesWhileTheWarningHolds()
    {
        QFETCH(int, cpuAfter);
        QFETCH(bool, cancelled);
        QFETCH(bool, opens);
        const QPoint place(600, 40);
        QMenu menu;
        menu.addAction(QStringLiteral("Lock screen"));
        menu.popup(place + QPoint(20, 10));
        QTRY_VERIFY(menu.isVisible());
        Meter m;
        // The owner opens it at each warning, as the main window does.
        connect(&m.meter, &CPUandRAM::sig_full, &m.meter, [&m, place] { m.meter.OpenUnasked(place); });
        QSignalSpy warnings(&m.meter, &CPUandRAM::sig_full);
        m.sampler->cpu = 95;
        // The third sample above 90 raises the single warning; OpenUnasked() then refuses because
        // the menu covers the place, and the request is kept.
        for (int second = 0; second < 3; ++second)
            m.meter.TimerUpdate();
        QCOMPARE(warnings.count(), 1);
        QVERIFY(!m.meter.isVisible());
        m.sampler->cpu = cpuAfter;
        m.meter.TimerUpdate();
        QVERIFY(!m.meter.isVisible()); // the menu is still open
        if (cancelled)
            m.meter.CancelUnasked();
        menu.close();
        QTRY_VERIFY(!menu.isVisible());
        // This is the fifth sample. The next regular warning would be due only at the 13th, so an
        // opening here comes from the one held back.
        m.meter.TimerUpdate();
        QCOMPARE(warnings.count(), 1); // not a new warning: the one kept back
        QCOMPARE(m.meter.isVisible(), opens);
        if (opens)
            QCOMPARE(m.meter.pos(), place);
    }

    // A menu or dialog that opens where the meter stands closes it (a tool-tip window would stay
    // above what the operator just opened); one it opened by itself under load opens again at the
    // first sample after that window has gone, while the load still warns.
    void closesUnderAWindowOpenedOverIt_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QPoint>("offset"); // of the window from the meter's place
        QTest::addColumn<bool>("unasked");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("returns");
        QTest::newRow("dialog over it, opened under load") << "dialog" << QPoint(-40, 30) << true << true << true;
        QTest::newRow("menu over it, opened under load") << "menu" << QPoint(20, 10) << true << true << true;
        QTest::newRow("dialog over it, opened by the operator")
            << "dialog" << QPoint(-40, 30) << false << true << false;
        QTest::newRow("dialog elsewhere") << "dialog" << QPoint(-500, 300) << true << false << false;
    }
    void closesUnderAWindowOpenedOverIt()
    {
        QFETCH(QString, open);
        QFETCH(QPoint, offset);
        QFETCH(bool, unasked);
        QFETCH(bool, closes);
        QFETCH(bool, returns);
        const QPoint place(600, 40);
        Meter m;
        m.sampler->cpu = 95;
        // Three samples bring the meter into the overloaded state. Nothing is connected to
        // sig_full here, so it stays closed until the test opens it in one of two ways.
        for (int second = 0; second < 3; ++second)
            m.meter.TimerUpdate();
        QVERIFY(m.meter.Overloaded());
        if (unasked) {
            QVERIFY(m.meter.OpenUnasked(place));
        } else {
            // Shown this way, the meter was not opened by the load, so once closed it has no
            // reason to come back.
            m.meter.move(place);
            m.meter.show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&m.meter));
        QMenu menu;
        menu.addAction(QStringLiteral("Lock screen"));
        QDialog dialog;
        dialog.resize(200, 120);
        if (open == "menu") {
            menu.popup(place + offset);
            QTRY_VERIFY(menu.isVisible());
        } else {
            dialog.move(place + offset);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        // Checked without polling: the meter must already be gone once the new window is up.
        QCOMPARE(m.meter.isVisible(), !closes);
        m.meter.TimerUpdate();
        QCOMPARE(m.meter.isVisible(), !closes); // not again while the window is there
        menu.close();
        dialog.close();
        QTRY_VERIFY(!menu.isVisible() && !dialog.isVisible());
        m.meter.TimerUpdate();
        // Visible at the end if it never closed or if it came back. The row opened by the operator
        // has closes true and returns false, so it stays hidden although the load is still 95.
        QCOMPARE(m.meter.isVisible(), !closes || returns);
        if (m.meter.isVisible())
            QCOMPARE(m.meter.pos(), place);
    }

    void samplesEverySecondUntilStopped()
    {
        // Built without the Meter helper, which would stop the timer at once.
        auto* sampler = new FakeSampler;
        CPUandRAM meter(nullptr, {}, std::unique_ptr<ISystemSampler>(sampler));
        QSignalSpy spy(&meter, &CPUandRAM::sig_normal);
        // The fake's loads are 0, so a timer sample gives sig_normal; three seconds leave room for
        // a one-second timer on a slow machine.
        QVERIFY(spy.wait(3000));
        auto* timer = meter.findChild<QTimer*>(QStringLiteral("sampleTimer"));
        QVERIFY(timer && timer->isActive());
        meter.Stop();
        // A stopped timer takes no more samples: its state says so without waiting a second.
        QVERIFY(!timer->isActive());
    }
};

QTEST_MAIN(TestCpuAndRam)
#include "test_cpuandram.moc"

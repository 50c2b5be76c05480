// The system's end (SIGTERM, SIGHUP) at a moment after the operator's OK to Switch user: the program
// ends with its line and status 0 and no new instance runs, wherever the signal finds the close (the
// switch's own steps, the end of the event loop, the windows' teardown, the new instance's start).
// Once the new instance was let go a signal no longer kills the ending program.
#include "mainwindowfixture.h"

#include "app/programend.h"
#include "app/restartgate.h"
#include "app/systemendwatchdog.h"
#include "widgets/information.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

using namespace mwfixture;

namespace {
struct Seams
{
    QVector<int> exits;
    std::function<void()> atOk; // the moment the operator's OK answers the question
};

std::unique_ptr<FatherTabWidget> MakeWindow(Seams& s)
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.backup = std::make_shared<FakeBackup>();
    services.ask = [&s](const QString&) {
        if (s.atOk)
            s.atOk();
        return 1;
    };
    services.inform = [](const QString&) {};
    services.exitLoop = [&s](int status) { s.exits << status; };
    services.lockScreen = [] {};
    services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
    services.drainIntervalMs = 20;
    return std::make_unique<FatherTabWidget>(nullptr, services);
}

// A process that ended (gone, or a zombie its new parent has not reaped yet).
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}
} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The moment a signal's wait starts from.
    enum EFrom {
        kOk,
        kLoopEnd,
        kWindowsGone
    };

    // Switch user, OK, the loop's end, the teardown and the program's last step, with the new
    // instance the restart gate's child; the signal comes afterMs after from, or (afterMs < 0)
    // after the new instance was let go. Returns the status the program ends with.
    int SwitchUser(int signalNumber, EFrom from, int afterMs, QStringList* said, int* operationLines, QString* marker,
                   qint64* pid)
    {
        int status = -1;
        {
            CSystemEndWatchdog watchdog;
            CProgramEnd end(&watchdog, [said](const QString& line) { *said << line; });
            if (!end.Installed())
                return -1;
            Seams s;
            auto w = MakeWindow(s);
            end.SetWindow(w.get());
            QSignalSpy ops(w.get(), &FatherTabWidget::sig_InsertOperateInfo);
            std::thread signaller;
            const auto arm = [&](EFrom now) {
                if (afterMs < 0 || now != from)
                    return;
                const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
                signaller = std::thread([at, signalNumber] {
                    std::this_thread::sleep_until(at);
                    ::kill(::getpid(), signalNumber);
                });
            };
            s.atOk = [&] { arm(kOk); };
            w->slo_Switch_click();
            arm(kLoopEnd);
            end.LoopEnded();
            *operationLines = 0;
            for (const QList<QVariant>& op : ops)
                *operationLines += op.at(1).toString().contains(QStringLiteral("The system ended the program")) ? 1 : 0;
            w.reset();
            arm(kWindowsGone);
            *marker = m_dir.filePath(QStringLiteral("ran-%1-%2-%3").arg(signalNumber).arg(int(from)).arg(afterMs));
            status = end.Finish(0, [&](const std::function<bool()>& mayGo) {
                return CRestartGate::Start(
                    QStringLiteral(RESTART_GATE_CHILD), {*marker},
                    [&] {
                        // Up to here the new instance has not run: the signal
                        // comes before it at whatever moment it was sent.
                        if (signaller.joinable())
                            signaller.join();
                        return mayGo();
                    },
                    pid);
            });
            if (signaller.joinable())
                signaller.join();
        }
        // As the process goes on to its exit: a signal kills nothing now.
        if (afterMs < 0)
            ::kill(::getpid(), signalNumber);
        return status;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Setup();
        qputenv("LUMORA_SYSTEM_END_SECONDS", "600");
    }
    void init() { FreshStart(); }
    void cleanup()
    {
        CInformation::SetNobodyAnswers(false);
        FatherTabWidget::ClearRestartRequest();
    }

    // The moments are counted from the OK, and (for a machine where the switch's own steps or the
    // teardown take longer than the OK's 50 ms) from the loop's end and from the windows' end, so
    // that every step of the close meets a signal.
    void systemEndAfterTheSwitchUserOk_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("afterMs");
        const char* const froms[] = {"the OK", "the loop's end", "the windows' end"};
        for (int signalNumber : {SIGTERM, SIGHUP})
            for (int from : {kOk, kLoopEnd, kWindowsGone})
                for (int ms : {0, 1, 5, 10, 50})
                    QTest::addRow("%s %d ms after %s", signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP", ms, froms[from])
                        << signalNumber << from << ms;
    }
    void systemEndAfterTheSwitchUserOk()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, from);
        QFETCH(int, afterMs);
        QStringList said;
        int operationLines = -1;
        QString marker;
        qint64 pid = 0;
        const int status = SwitchUser(signalNumber, EFrom(from), afterMs, &said, &operationLines, &marker, &pid);
        QCOMPARE(status, 0);
        const QString cause = CSystemEndSignals::Name(signalNumber);
        QCOMPARE(said, QStringList{QStringLiteral("the system ended the program (%1)").arg(cause)});
        QVERIFY(operationLines <= 1);
        QVERIFY(!FatherTabWidget::RestartRequested());
        // A new instance started held ended at its gate without running.
        if (pid > 0)
            QTRY_VERIFY_WITH_TIMEOUT(Ended(pid), 10000);
        QVERIFY2(!QFile::exists(marker), "a new instance ran");
    }

    // The new instance let go: it runs, and a signal then kills nothing (this test lives on).
    void signalAfterTheNewInstanceWent()
    {
        QStringList said;
        int operationLines = -1;
        QString marker;
        qint64 pid = 0;
        QCOMPARE(SwitchUser(SIGTERM, kOk, -1, &said, &operationLines, &marker, &pid), 0);
        QVERIFY(said.isEmpty());
        QCOMPARE(operationLines, 0);
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(Ended(pid), 10000);
        QVERIFY(QFile::exists(marker));
        struct sigaction now = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &now), 0);
        QVERIFY(now.sa_handler != SIG_DFL);
    }
};

QTEST_MAIN(TestProgramEnd)
#include "test_programend.moc"

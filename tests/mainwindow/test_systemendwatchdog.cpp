// The watchdog of a system end: a close that does not end within the bound is ended from the
// watchdog's own thread with its status and a line that says why, while the window thread is
// still held; a close that ends in time ends with its own status and says nothing. Each case
// runs in a child process, as the watchdog ends the whole process.
#include "app/systemendwatchdog.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ended
{
    bool exited = false;
    int status = -1;
    QByteArray said;
};

// Runs body in a child (its standard error read back); waits at most 60 s for its end.
template <typename Body>
Ended RunInChild(const QString& folder, Body body)
{
    Ended ended;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return ended;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        if (::chdir(QFile::encodeName(folder).constData()) != 0)
            ::_exit(90);
        body();
        ::_exit(91); // the body ends the process itself
    }
    ::close(pipeEnds[1]);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        char buffer[512];
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            ended.said.append(buffer, int(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    } else {
        ended.exited = WIFEXITED(status);
        ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        ended.said.append(buffer, int(n));
    ::close(pipeEnds[0]);
    return ended;
}

} // namespace

class TestSystemEndWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void aHeldCloseIsEndedAfterTheBound()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const Ended ended = RunInChild(folder.path(), [] {
            CSystemEndWatchdog watchdog;
            watchdog.Arm(200, "SIGTERM");
            watchdog.Arm(60000, "SIGHUP"); // a second signal changes nothing
            // The window thread held for good (bounded here, so a watchdog that fails ends too).
            std::this_thread::sleep_for(std::chrono::seconds(30));
            ::_exit(0);
        });
        QVERIFY2(ended.exited, ended.said.constData());
        QCOMPARE(ended.status, CSystemEndWatchdog::kStatus);
        QVERIFY2(ended.said.contains("the close after SIGTERM did not finish within 200 ms"), ended.said.constData());
    }

    void aCloseThatEndsInTimeKeepsItsStatus()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const Ended ended = RunInChild(folder.path(), [] {
            {
                CSystemEndWatchdog watchdog;
                watchdog.Arm(2000, "SIGTERM");
            } // the orderly close is over
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            ::_exit(0);
        });
        QVERIFY2(ended.exited, ended.said.constData());
        QCOMPARE(ended.status, 0);
        QVERIFY2(ended.said.isEmpty(), ended.said.constData());
    }

    void theBoundComesFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("unset") << QByteArray() << CSystemEndWatchdog::kDefaultSeconds * 1000;
        QTest::newRow("3 s") << QByteArray("3") << 3000;
        QTest::newRow("not a number") << QByteArray("soon") << CSystemEndWatchdog::kDefaultSeconds * 1000;
        QTest::newRow("zero") << QByteArray("0") << CSystemEndWatchdog::kDefaultSeconds * 1000;
        QTest::newRow("negative") << QByteArray("-5") << CSystemEndWatchdog::kDefaultSeconds * 1000;
    }
    void theBoundComesFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, milliseconds);
        if (value.isNull())
            qunsetenv("LUMORA_SYSTEM_END_SECONDS");
        else
            qputenv("LUMORA_SYSTEM_END_SECONDS", value);
        QCOMPARE(CSystemEndWatchdog::BoundFromEnvironment(), milliseconds);
        qunsetenv("LUMORA_SYSTEM_END_SECONDS");
    }
};

QTEST_GUILESS_MAIN(TestSystemEndWatchdog)
#include "test_systemendwatchdog.moc"

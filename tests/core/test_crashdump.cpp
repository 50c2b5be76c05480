/*
 * Runs a helper program that crashes in a chosen way, then reads the dump it leaves behind. The
 * crash happens in a child process because it ends the process it occurs in. Each data row gives
 * the helper's argument, the signal that must end it and the function that must appear in the
 * dumped stack.
 */
#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

class TestCrashDump : public QObject
{
    Q_OBJECT
private slots:
    void crashWritesDumpAndEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("function");
        QTest::newRow("segv") << "segv" << int(SIGSEGV) << "SIGSEGV"
                              << "CrashBySegv";
        QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT"
                               << "CrashByAbort";
        QTest::newRow("fpe") << "fpe" << int(SIGFPE) << "SIGFPE"
                             << "CrashByFpe";
        // The words "thread" and "worker" in the first column also tell the test that the crash is
        // outside the main thread, so a new row of that kind must contain one of them.
        QTest::newRow("other thread") << "thread" << int(SIGSEGV) << "SIGSEGV"
                                      << "CrashBySegv";
        QTest::newRow("worker thread") << "worker" << int(SIGSEGV) << "SIGSEGV"
                                       << "CrashBySegv";
        // A stack overflow leaves no stack for the handler but the thread's own signal stack.
        QTest::newRow("worker stack overflow") << "worker overflow" << int(SIGSEGV) << "SIGSEGV"
                                               << "CrashByOverflow";
        QTest::newRow("thread stack overflow") << "thread overflow" << int(SIGSEGV) << "SIGSEGV"
                                               << "CrashByOverflow";
    }

    void crashWritesDumpAndEnds()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, name);
        QFETCH(QString, function);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // An old dump is replaced, not appended to.
        QFile old(work.filePath("Test.dmp"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale dump\n");
        old.close();

        QProcess child;
        // The helper writes Test.dmp relative to its working directory, so each row gets a fresh
        // temporary folder.
        child.setWorkingDirectory(work.path());
        child.start(QStringLiteral(CRASH_HELPER), {how});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit); // ended by the signal itself
        // After a crash exit on Unix, QProcess gives the signal number as the exit code.
        QCOMPARE(child.exitCode(), signal);

        QFile dump(work.filePath("Test.dmp"));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(dump.readAll());
        QVERIFY2(!text.contains("stale dump"), qPrintable(text.left(200)));
        QVERIFY(text.startsWith("Lumora crash dump\n"));
        QVERIFY2(text.contains(QStringLiteral("signal: %1 %2\n").arg(signal).arg(name)), qPrintable(text.left(300)));
        // On Linux the main thread's id equals the process id. The two numbers must therefore
        // match for "segv" and differ for "worker overflow".
        const auto ids = QRegularExpression("\nprocess: ([0-9]+)\nthread: ([1-9][0-9]*)\n").match(text);
        QVERIFY(ids.hasMatch());
        // The faulting thread is named, not the main thread.
        QCOMPARE(ids.captured(1) == ids.captured(2), !how.contains("thread") && !how.contains("worker"));
        // A missing heading gives -1, which the check below rejects along with a wrong order. The
        // two offsets then cut out the stack section, so a function name elsewhere in the dump
        // does not count.
        const int stack = text.indexOf("\nstack:\n");
        const int modules = text.indexOf("\nmodules:\n");
        QVERIFY(stack > 0 && modules > stack);
        // The faulting function shows in the stack of the faulting thread.
        QVERIFY2(text.mid(stack, modules - stack).contains(function), qPrintable(text.mid(stack, modules - stack)));
        // The loaded modules name the program and the C library.
        const QString maps = text.mid(modules);
        QVERIFY(maps.contains("crashhelper"));
        QVERIFY(maps.contains("libc"));
    }
};

QTEST_GUILESS_MAIN(TestCrashDump)
#include "test_crashdump.moc"

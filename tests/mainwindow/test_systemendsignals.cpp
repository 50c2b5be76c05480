// The signals a system shutdown, a desktop logout and Ctrl+C send reach the window thread's
// handler, once each, and the process lives on; without the object they have their default action.
#include "app/systemendsignals.h"

#include <QtTest>

#include <csignal>

class TestSystemEndSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalsReachTheHandler_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    }
    void signalsReachTheHandler()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        QList<int> received;
        QThread* handlerThread = nullptr;
        {
            CSystemEndSignals signalsOfEnd([&](int number) {
                received << number;
                handlerThread = QThread::currentThread();
            });
            QVERIFY(signalsOfEnd.IsInstalled());
            // A second object while one is installed takes nothing over.
            CSystemEndSignals second([](int) {});
            QVERIFY(!second.IsInstalled());
            QCOMPARE(::raise(signalNumber), 0);
            QCOMPARE(::raise(signalNumber), 0);
            QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 10000);
            QCOMPARE(received, (QList<int>{signalNumber, signalNumber}));
            QCOMPARE(handlerThread, QThread::currentThread());
            QCOMPARE(CSystemEndSignals::Name(signalNumber), name);
        }
        struct sigaction now = {};
        QCOMPARE(::sigaction(signalNumber, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
        // And it can be installed again.
        CSystemEndSignals again([&](int number) { received << number; });
        QVERIFY(again.IsInstalled());
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, 10000);
    }

    // Outside an event loop (the program's end, after a switch of user asked for a new instance) a
    // signal that came is still handed over, at once and once.
    void pendingSignalsAreTakenWithoutALoop()
    {
        QList<int> received;
        CSystemEndSignals signalsOfEnd([&](int number) { received << number; });
        QVERIFY(signalsOfEnd.IsInstalled());
        signalsOfEnd.TakePending();
        QVERIFY(received.isEmpty());
        QCOMPARE(::raise(SIGTERM), 0);
        QVERIFY(received.isEmpty()); // no loop ran
        signalsOfEnd.TakePending();
        QCOMPARE(received, QList<int>{SIGTERM});
        signalsOfEnd.TakePending();
        QCOMPARE(received.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSystemEndSignals)
#include "test_systemendsignals.moc"

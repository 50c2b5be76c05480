// Worker threads run below the GUI thread at one nice value, whichever thread started them: the
// calling thread alone, once, and the threads it starts afterwards with it.
#include "core/workerpriority.h"

#include <QtTest>

#include <algorithm>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

class TestWorkerPriority : public QObject
{
    Q_OBJECT
private slots:
    void workerRunsBelowTheGuiThread()
    {
        const int gui = CWorkerPriority::CallingThreadNice();
        const int expected = std::min(19, gui + CWorkerPriority::kNiceStep);
        QCOMPARE(CWorkerPriority::WorkerNice(), expected);
        bool lowered = false, again = false;
        int worker = 0, afterAgain = 0, child = 0;
        std::thread([&] {
            lowered = CWorkerPriority::LowerCallingThread();
            worker = CWorkerPriority::CallingThreadNice();
            again = CWorkerPriority::LowerCallingThread();
            afterAgain = CWorkerPriority::CallingThreadNice();
            std::thread([&] { child = CWorkerPriority::CallingThreadNice(); }).join();
        }).join();
        QVERIFY(lowered);
        QCOMPARE(worker, expected);
        // The thread that started the worker (here the GUI thread) keeps its priority.
        QCOMPARE(CWorkerPriority::CallingThreadNice(), gui);
        // Once per thread: a pool thread that lowers itself for every task stays where it is.
        QVERIFY(again);
        QCOMPARE(afterAgain, expected);
        // A decoder's own threads, started by the worker, run with it.
        QCOMPARE(child, expected);
    }

    // A worker started from a thread that was lowered already (a pool started from the player's
    // decoding thread), or lowered by a little by someone else, lands on the workers' value; one
    // made nicer still is left alone.
    void workerStartedFromALoweredThread_data()
    {
        QTest::addColumn<int>("starterStep"); // the starter's nice value above the GUI thread's
        QTest::newRow("a worker") << int(CWorkerPriority::kNiceStep);
        QTest::newRow("lowered by 2") << 2;
        QTest::newRow("nicer than a worker") << CWorkerPriority::kNiceStep + 3;
    }
    void workerStartedFromALoweredThread()
    {
        QFETCH(int, starterStep);
        const int gui = CWorkerPriority::CallingThreadNice();
        const int starter = std::min(19, gui + starterStep);
        int worker = 0;
        bool set = false, lowered = false;
        std::thread([&] {
            set = setpriority(PRIO_PROCESS, id_t(gettid()), starter) == 0;
            std::thread([&] {
                lowered = CWorkerPriority::LowerCallingThread();
                worker = CWorkerPriority::CallingThreadNice();
            }).join();
        }).join();
        QVERIFY(set);
        QVERIFY(lowered);
        QCOMPARE(worker, std::max(starter, CWorkerPriority::WorkerNice()));
    }
};

QTEST_GUILESS_MAIN(TestWorkerPriority)
#include "test_workerpriority.moc"

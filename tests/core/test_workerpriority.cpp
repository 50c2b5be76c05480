// Worker threads lower themselves below the GUI thread: the calling thread alone, once, and the
// threads it starts afterwards with it.
#include "core/workerpriority.h"

#include <QtTest>

#include <algorithm>
#include <thread>

class TestWorkerPriority : public QObject
{
    Q_OBJECT
private slots:
    void workerRunsBelowItsStarter()
    {
        const int gui = CWorkerPriority::CallingThreadNice();
        const int expected = std::min(19, gui + CWorkerPriority::kNiceStep);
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
};

QTEST_GUILESS_MAIN(TestWorkerPriority)
#include "test_workerpriority.moc"

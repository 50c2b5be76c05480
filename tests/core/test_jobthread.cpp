// The job thread: jobs run in order on one thread that is not the poster's; its end drops what
// still waits, lets the running job finish and runs its last step on that thread.
#include "core/jobthread.h"

#include <QtTest>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// Runs numbered jobs on a CJobThread and checks their order, their thread and what its end does to
// them. The jobs and the last step write into locals of the test by reference, so those locals are
// declared before the thread object and outlive it. Results are read once the thread is idle or
// gone.
class TestJobThread : public QObject
{
    Q_OBJECT
private slots:
    void jobsRunInOrderOnTheirThread()
    {
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        std::thread::id exitThread;
        {
            // The last step stores its thread's id, which is read only after this scope has
            // destroyed the thread object.
            CJobThread jobs([&] { exitThread = std::this_thread::get_id(); });
            QVERIFY(!jobs.IsCurrent());
            for (int i = 0; i < 50; ++i)
                jobs.Post([&, i] {
                    std::lock_guard<std::mutex> lock(mutex);
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                    QVERIFY(jobs.IsCurrent());
                });
            QVERIFY(jobs.WaitIdle(30000));
            std::lock_guard<std::mutex> lock(mutex);
            QCOMPARE(int(order.size()), 50);
            for (int i = 0; i < 50; ++i)
                QCOMPARE(order[i], i);
        }
        QVERIFY(!threads.empty());
        for (const std::thread::id& id : threads) {
            QVERIFY(id != std::this_thread::get_id());
            QVERIFY(id == threads.front());
        }
        QVERIFY(exitThread == threads.front());
    }

    void endDropsWaitingJobsAfterTheRunningOne()
    {
        std::promise<void> started;
        std::atomic<bool> sawStop{false};
        std::atomic<int> laterRan{0};
        std::atomic<bool> exited{false};
        auto jobs = std::make_unique<CJobThread>([&] { exited = true; });
        // The job needs the plain pointer: reset() empties the unique_ptr before it destroys the
        // object, so jobs.get() would already be null while the job still polls Stopping().
        CJobThread* raw = jobs.get();
        jobs->Post([&, raw] {
            started.set_value();
            // Bounded: the end comes at once.
            for (int i = 0; i < 3000 && !raw->Stopping(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sawStop = raw->Stopping();
            QVERIFY(!exited);
        });
        for (int i = 0; i < 5; ++i)
            jobs->Post([&] { ++laterRan; });
        // The end drops jobs that wait, so the first must be running before reset(), or it could
        // be dropped as well.
        started.get_future().wait();
        jobs.reset();
        QVERIFY(sawStop);
        QCOMPARE(laterRan.load(), 0);
        QVERIFY(exited);
    }

    void noThreadWithoutAJob()
    {
        bool exited = false;
        {
            CJobThread jobs([&] { exited = true; });
            // With nothing posted the thread is idle at once, even with a wait of zero.
            QVERIFY(jobs.WaitIdle(0));
        }
        QVERIFY(!exited);
    }
};

QTEST_GUILESS_MAIN(TestJobThread)
#include "test_jobthread.moc"

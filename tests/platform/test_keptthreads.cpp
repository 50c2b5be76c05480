// Threads kept for the next piece of work: work goes to the thread that went idle last, a joined
// job's thread is idle again when the join returns, idle threads are few and end after a while,
// and the memory of work that comes and goes on them stays bounded without giving anything back.
#include <QtTest>

#include "keptthreads.h"
#include "soakprobe.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

long ThreadId()
{
    return long(syscall(SYS_gettid));
}

// Arenas the allocator holds now, main arena included.
int Arenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const int n = int(QByteArray(text, int(size)).count("<heap nr="));
    std::free(text);
    return n;
}

// A gate the work waits at until the test opens it (bounded: it opens by itself after 30 s).
struct SGate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
    int Waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
};

} // namespace

class TestKeptThreads : public QObject
{
    Q_OBJECT

private slots:
    // Work started after a join runs on the thread that just finished, not on one idle longer.
    void nextWorkTakesTheLastIdleThread()
    {
        CKeptThreads pool;
        SGate first, second;
        std::atomic<long> firstThread{0}, secondThread{0}, nextThread{0};
        CKeptThreads::CJob a = pool.Start([&] {
            firstThread = ThreadId();
            first.Wait();
        });
        CKeptThreads::CJob b = pool.Start([&] {
            secondThread = ThreadId();
            second.Wait();
        });
        QTRY_VERIFY_WITH_TIMEOUT(first.Waiting() == 1 && second.Waiting() == 1, 20000);
        first.Open();
        a.Join(); // the first thread waits now
        second.Open();
        b.Join(); // and the second after it
        QCOMPARE(pool.Idle(), size_t(2));
        pool.Start([&] { nextThread = ThreadId(); }).Join();
        QVERIFY(firstThread != secondThread);
        QCOMPARE(nextThread.load(), secondThread.load());
        QCOMPARE(pool.Started(), size_t(2));
    }

    // Rounds of work that come and go as a device's live windows do at every drop and return:
    // the same threads serve every round.
    void threadsServeRoundAfterRound_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<int>("rounds");
        QTest::newRow("one window switched again and again") << 1 << 200;
        QTest::newRow("16 windows through 50 returns") << 16 << 50;
        QTest::newRow("64 windows through 20 returns") << 64 << 20;
    }
    void threadsServeRoundAfterRound()
    {
        QFETCH(int, parallel);
        QFETCH(int, rounds);
        CKeptThreads pool;
        std::mutex lock;
        std::set<long> ids;
        for (int r = 0; r < rounds; ++r) {
            SGate gate; // every job of a round runs at once, as open windows do
            std::vector<CKeptThreads::CJob> jobs;
            for (int i = 0; i < parallel; ++i)
                jobs.push_back(pool.Start([&] {
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        ids.insert(ThreadId());
                    }
                    gate.Wait();
                }));
            QTRY_COMPARE_WITH_TIMEOUT(gate.Waiting(), parallel, 20000);
            gate.Open();
            for (CKeptThreads::CJob& j : jobs)
                j.Join();
        }
        QCOMPARE(int(ids.size()), parallel);
        QCOMPARE(pool.Started(), size_t(parallel));
        QCOMPARE(pool.Alive(), size_t(parallel));
    }

    // Join returns once the work has returned and what it held is gone; the work may end its own
    // job from inside (a port closed from its own callback).
    void joinWaitsForTheWorkAndItsState()
    {
        CKeptThreads pool;
        SGate gate;
        std::atomic<bool> stateGone{false};
        auto state = std::shared_ptr<int>(new int(1), [&](int* p) {
            delete p;
            stateGone = true;
        });
        CKeptThreads::CJob job = pool.Start([&gate, state] { gate.Wait(); });
        state.reset();
        QVERIFY(job.Joinable());
        QVERIFY(!job.IsCurrent());
        QTRY_COMPARE_WITH_TIMEOUT(gate.Waiting(), 1, 20000);
        QVERIFY(!stateGone);
        gate.Open();
        job.Join();
        QVERIFY(stateGone);
        QVERIFY(!job.Joinable());

        CKeptThreads::CJob self;
        std::atomic<int> sawItself{-1};
        std::mutex handOver;
        {
            std::lock_guard<std::mutex> hold(handOver); // the job is stored before the work looks at it
            self = pool.Start([&] {
                std::lock_guard<std::mutex> wait(handOver);
                sawItself = self.IsCurrent() ? 1 : 0;
                self.Detach();
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(sawItself.load(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(pool.Idle(), size_t(1), 20000);
        QVERIFY(!self.Joinable());
    }

    // Past the limit of idle threads the others end; an idle thread ends after its time.
    void idleThreadsAreFewAndEnd()
    {
        CKeptThreads::SLimits limits;
        limits.idle = 2;
        limits.age = std::chrono::milliseconds(200);
        CKeptThreads pool(limits);
        SGate gate;
        std::vector<CKeptThreads::CJob> jobs;
        for (int i = 0; i < 5; ++i)
            jobs.push_back(pool.Start([&] { gate.Wait(); }));
        QTRY_COMPARE_WITH_TIMEOUT(gate.Waiting(), 5, 20000);
        QCOMPARE(pool.Alive(), size_t(5));
        gate.Open();
        for (CKeptThreads::CJob& j : jobs)
            j.Join();
        QCOMPARE(pool.Idle(), size_t(2));
        QTRY_COMPARE_WITH_TIMEOUT(pool.Alive(), size_t(0), 20000);
        QCOMPARE(pool.Idle(), size_t(0));
        // A new thread serves the next work.
        std::atomic<bool> ran{false};
        pool.Start([&] { ran = true; }).Join();
        QVERIFY(ran);
        QCOMPARE(pool.Started(), size_t(6));
    }

    // The pool's end waits for the work that still runs.
    void endWaitsForRunningWork()
    {
        SGate gate;
        std::atomic<bool> finished{false};
        auto pool = std::make_unique<CKeptThreads>();
        pool->Start([&] {
                gate.Wait();
                finished = true;
            })
            .Detach();
        QTRY_COMPARE_WITH_TIMEOUT(gate.Waiting(), 1, 20000);
        std::thread opener([&] { gate.Open(); });
        pool.reset();
        QVERIFY(finished);
        opener.join();
    }

    // Work that fills buffers, hands a picture on that outlives it and frees the rest, round after
    // round on 16 threads: on kept threads the arenas and the resident memory stay as after the
    // first round, with no trim and no limit on arenas.
    void memoryOfWorkThatComesAndGoesStaysBounded()
    {
        constexpr int kRounds = 30, kParallel = 16, kBuffers = 64;
        CKeptThreads pool;
        std::mutex lock;
        std::vector<void*> handedOn; // the newest round's pictures and a few buffers
        qint64 firstRoundKb = 0;
        int firstArenas = 0, most = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<CKeptThreads::CJob> jobs;
            for (int t = 0; t < kParallel; ++t) {
                jobs.push_back(pool.Start([&] {
                    std::vector<void*> buffers;
                    for (int i = 0; i < kBuffers; ++i) {
                        buffers.push_back(std::malloc(16384 + size_t(i) * 64));
                        std::memset(buffers.back(), 1, 16384);
                    }
                    void* picture = std::malloc(100000);
                    std::memset(picture, 2, 100000);
                    std::lock_guard<std::mutex> guard(lock);
                    handedOn.push_back(picture);
                    for (int i = 0; i < kBuffers; ++i) {
                        if (i % 8 == 0)
                            handedOn.push_back(buffers[size_t(i)]);
                        else
                            std::free(buffers[size_t(i)]);
                    }
                }));
            }
            for (CKeptThreads::CJob& j : jobs)
                j.Join();
            // The round before goes as the new one arrives.
            const size_t keep = size_t(kParallel) * (1 + kBuffers / 8);
            for (size_t i = 0; i + keep < handedOn.size(); ++i)
                std::free(handedOn[i]);
            if (handedOn.size() > keep)
                handedOn.erase(handedOn.begin(), handedOn.end() - qint64(keep));
            most = qMax(most, Arenas());
            if (round == 0) {
                firstRoundKb = SoakProbe::ResidentKb();
                firstArenas = Arenas();
            }
        }
        for (void* p : handedOn)
            std::free(p);
        QVERIFY2(most <= firstArenas,
                 qPrintable(QStringLiteral("%1 arenas, %2 after the first round").arg(most).arg(firstArenas)));
        const qint64 grownKb = SoakProbe::ResidentKb() - firstRoundKb;
        QVERIFY2(grownKb < 4096, qPrintable(QStringLiteral("%1 kB kept after %2 rounds").arg(grownKb).arg(kRounds)));
    }
};

QTEST_GUILESS_MAIN(TestKeptThreads)
#include "test_keptthreads.moc"

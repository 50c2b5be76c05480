// The job lanes: the jobs of one key run in order, those of other keys beside them, so a job held
// by one folder holds only the jobs of that folder; the threads are bounded, and the end leaves
// only a held lane, named, after its wait.
#include "core/joblanes.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A folder that does not answer until released (bounded, so a fault ends the test).
class Gate
{
public:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
        --m_held;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int Held() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};

constexpr int kBoundMs = 5000;

} // namespace

class TestJobLanes : public QObject
{
    Q_OBJECT
private slots:
    // Each key's jobs in the order posted, one at a time, never on the poster's thread; the keys
    // side by side on at most the bound's threads, each of which runs the last step once.
    void eachLaneInOrder()
    {
        std::mutex mutex;
        std::map<QString, std::vector<int>> order;
        std::map<QString, int> running;
        bool overlapped = false;
        std::atomic<bool> elsewhere{false};
        std::set<std::thread::id> threads;
        std::atomic<int> exits{0};
        int started = 0;
        {
            CJobLanes lanes([&] { ++exits; }, 3);
            QVERIFY(!lanes.IsCurrent());
            for (int i = 0; i < 40; ++i)
                for (const QString& key : {QStringLiteral("/a"), QStringLiteral("/b"), QString(), QStringLiteral("/c"),
                                           QStringLiteral("/d")})
                    lanes.Post(key, [&, key, i] {
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            overlapped = overlapped || running[key]++ > 0;
                            order[key].push_back(i);
                            threads.insert(std::this_thread::get_id());
                        }
                        elsewhere = elsewhere || !lanes.IsCurrent();
                        std::lock_guard<std::mutex> lock(mutex);
                        --running[key];
                    });
            QVERIFY(lanes.WaitIdle(30000));
            started = lanes.ThreadCount();
            QVERIFY(started >= 1 && started <= 3);
        }
        QVERIFY(!overlapped);
        QVERIFY(!elsewhere);
        QCOMPARE(int(order.size()), 5);
        for (const auto& lane : order) {
            QCOMPARE(int(lane.second.size()), 40);
            for (int i = 0; i < 40; ++i)
                QCOMPARE(lane.second[i], i);
        }
        QVERIFY(threads.count(std::this_thread::get_id()) == 0);
        QVERIFY(int(threads.size()) <= started);
        QCOMPARE(exits.load(), started);
    }

    // A job held by its folder holds that folder's next jobs and nothing else: the other folders'
    // jobs and those without a folder run meanwhile, and the lane says what holds it.
    void heldLaneHoldsOnlyItself()
    {
        Gate share;
        CJobLanes lanes;
        const auto answers = qScopeGuard([&share] { share.Release(); });
        std::atomic<int> afterHeld{0};
        std::atomic<int> others{0};
        lanes.Post(QStringLiteral("/share"), [&share] { share.Hold(); });
        lanes.Post(QStringLiteral("/share"), [&afterHeld] { ++afterHeld; });
        QTRY_COMPARE_WITH_TIMEOUT(share.Held(), 1, kBoundMs);
        QCOMPARE(lanes.Holding(QStringLiteral("/share")), QStringList{QStringLiteral("/share")});
        QElapsedTimer took;
        took.start();
        for (const QString& key : {QStringLiteral("/local"), QString(), QStringLiteral("/other")})
            lanes.Post(key, [&others] { ++others; });
        QTRY_COMPARE_WITH_TIMEOUT(others.load(), 3, kBoundMs);
        QVERIFY2(took.elapsed() < kBoundMs, qPrintable(QString::number(took.elapsed())));
        QVERIFY(lanes.Holding(QStringLiteral("/local")).isEmpty());
        QCOMPARE(afterHeld.load(), 0);
        share.Release();
        QVERIFY(lanes.WaitIdle(30000));
        QCOMPARE(afterHeld.load(), 1);
    }

    // Every thread taken by held folders: a new folder's job waits for one, and what holds it is
    // named; once one answers, it runs.
    void boundedThreadsNameWhatHolds()
    {
        Gate first;
        Gate second;
        CJobLanes lanes({}, 2);
        // Before the lanes' end, which waits for their jobs.
        const auto answers = qScopeGuard([&] {
            first.Release();
            second.Release();
        });
        std::atomic<bool> ran{false};
        lanes.Post(QStringLiteral("/one"), [&first] { first.Hold(); });
        lanes.Post(QStringLiteral("/two"), [&second] { second.Hold(); });
        QTRY_VERIFY_WITH_TIMEOUT(first.Held() == 1 && second.Held() == 1, kBoundMs);
        lanes.Post(QStringLiteral("/three"), [&ran] { ran = true; });
        QCOMPARE(lanes.ThreadCount(), 2);
        QStringList holding = lanes.Holding(QStringLiteral("/three"));
        holding.sort();
        QCOMPARE(holding, (QStringList{QStringLiteral("/one"), QStringLiteral("/two")}));
        QVERIFY(!ran);
        second.Release();
        QTRY_VERIFY_WITH_TIMEOUT(ran.load(), kBoundMs);
        QVERIFY(lanes.Holding(QStringLiteral("/three")).isEmpty());
    }

    // The end within its bound: the jobs that wait are dropped, the lanes that end are joined, and
    // a lane held by its folder is left running and named; it ends by itself once the folder
    // answers. A job posted after the end never runs.
    void endLeavesOnlyTheHeldLane()
    {
        Gate share;
        const auto answers = qScopeGuard([&share] { share.Release(); });
        std::atomic<int> exits{0};
        auto lanes = std::make_unique<CJobLanes>([&exits] { ++exits; });
        std::atomic<int> dropped{0};
        std::atomic<bool> otherEnded{false};
        lanes->Post(QStringLiteral("/share"), [&share] { share.Hold(); });
        lanes->Post(QStringLiteral("/share"), [&dropped] { ++dropped; });
        lanes->Post(QStringLiteral("/local"), [&otherEnded] { otherEnded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(share.Held() == 1 && otherEnded, kBoundMs);
        const int threads = lanes->ThreadCount();
        QElapsedTimer took;
        took.start();
        QStringList held;
        QVERIFY(!lanes->StopWithin(200, &held));
        QVERIFY2(took.elapsed() < kBoundMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(held, QStringList{QStringLiteral("/share")});
        QVERIFY(lanes->Stopping());
        QTRY_COMPARE_WITH_TIMEOUT(exits.load(), threads - 1, kBoundMs);
        lanes->Post(QStringLiteral("/local"), [&dropped] { ++dropped; });
        share.Release();
        QTRY_COMPARE_WITH_TIMEOUT(exits.load(), threads, kBoundMs);
        QVERIFY(lanes->StopWithin(kBoundMs));
        lanes.reset();
        QCOMPARE(dropped.load(), 0);
    }
};

QTEST_MAIN(TestJobLanes)
#include "test_joblanes.moc"

/*
 * Exercises CObjectRegistry, which hands out positive integer ids for shared objects of differing
 * types and gives an object back when it is asked for under its stored type. Each test builds its
 * own registry, so no entries or ids carry over between tests. The cases run from typed lookup
 * through dead ids and shared lifetime to four threads adding, finding and removing at once.
 */
#include "logic/objectregistry.h"

#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {
struct Widgetish
{
    explicit Widgetish(std::atomic<int>* alive) : alive(alive) { ++*alive; }
    ~Widgetish() { --*alive; }
    std::atomic<int>* alive;
};
} // namespace

class TestObjectRegistry : public QObject
{
    Q_OBJECT
private slots:
    void lookUpIsTyped();
    void staleIdsResolveToNothingAndAreNotReused();
    void lookUpKeepsObjectAliveAfterRemoval();
    void concurrentUseGivesUniqueIds();
};

void TestObjectRegistry::lookUpIsTyped()
{
    CObjectRegistry reg;
    const int bufId = reg.Add(std::make_shared<QByteArray>("abc"));
    const int numId = reg.Add(std::make_shared<int>(5));
    QVERIFY(bufId > 0);
    QVERIFY(numId > 0 && numId != bufId);
    QCOMPARE(*reg.Find<QByteArray>(bufId), QByteArray("abc"));
    QCOMPARE(*reg.Find<int>(numId), 5);
    QVERIFY(!reg.Find<int>(bufId)); // wrong type: nothing, not a reinterpretation
    QVERIFY(!reg.Take<int>(bufId));
    QVERIFY(reg.Contains(bufId)); // a mistyped take leaves the entry
    // A null pointer gets 0, an id no real entry may have, and stores nothing, so the count stays
    // at two.
    QCOMPARE(reg.Add(std::shared_ptr<int>()), 0);
    QCOMPARE(reg.Count(), 2);
}

void TestObjectRegistry::staleIdsResolveToNothingAndAreNotReused()
{
    CObjectRegistry reg;
    QVERIFY(!reg.Find<int>(0));
    QVERIFY(!reg.Find<int>(-7));
    QVERIFY(!reg.Find<int>(12345));

    const int first = reg.Add(std::make_shared<int>(1));
    QVERIFY(reg.Remove(first));
    QVERIFY(!reg.Remove(first));
    QVERIFY(!reg.Find<int>(first));

    // Starts with the removed id, so handing that one out again fails too.
    QSet<int> seen{first};
    for (int i = 0; i < 1000; ++i) {
        const int id = reg.Add(std::make_shared<int>(i));
        QVERIFY(!seen.contains(id));
        seen.insert(id);
        // Take also empties the registry in each round, so numbering by free slot or by count
        // would repeat an id.
        QCOMPARE(*reg.Take<int>(id), i);
        QVERIFY(!reg.Find<int>(id));
    }
    QCOMPARE(reg.Count(), 0);
}

void TestObjectRegistry::lookUpKeepsObjectAliveAfterRemoval()
{
    // Declared before the registry so it outlives any entry still stored when a failed check
    // returns early.
    std::atomic<int> alive{0};
    CObjectRegistry reg;
    const int id = reg.Add(std::make_shared<Widgetish>(&alive));
    auto held = reg.Find<Widgetish>(id);
    QVERIFY(reg.Remove(id));
    QCOMPARE(alive.load(), 1); // the reader still uses it
    held.reset();
    QCOMPARE(alive.load(), 0);
}

void TestObjectRegistry::concurrentUseGivesUniqueIds()
{
    CObjectRegistry reg;
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::vector<int>> ids(kThreads);
    std::atomic<int> badLookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The value names its thread and round: t = 1, i = 5 stores 2005, so another
                // thread's object would be noticed.
                const int id = reg.Add(std::make_shared<int>(t * kPerThread + i));
                // Each thread appends to its own inner vector and the outer one never grows, so
                // this needs no lock.
                ids[t].push_back(id);
                auto v = reg.Find<int>(id);
                if (!v || *v != t * kPerThread + i)
                    ++badLookups;
                if (i % 2)
                    reg.Remove(id);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(badLookups.load(), 0);
    QSet<int> all;
    for (const auto& v : ids)
        for (int id : v)
            all.insert(id);
    // A duplicate id would collapse in the set and leave fewer than 8000.
    QCOMPARE(all.size(), kThreads * kPerThread);
    // Odd rounds removed their entry, so 1000 per thread remain, 4000 in all.
    QCOMPARE(reg.Count(), kThreads * kPerThread / 2);
}

QTEST_GUILESS_MAIN(TestObjectRegistry)
#include "test_objectregistry.moc"

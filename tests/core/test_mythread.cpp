/*
 * Runs real threads through CMyThread to see when they end, and lets two of them draw from one
 * CSeqCounter. Where a test sets a function, it also passes a pointer to a struct on its own
 * stack. The thread therefore has to end before that struct goes out of scope.
 */
#include <QtTest>
#include <QSet>
#include <atomic>
#include <vector>

#include "core/mythread.h"
#include "core/seqcounter.h"

namespace {
struct LoopOwner
{
    std::atomic<bool> run{true};
    std::atomic<int> turns{0};
    static void Loop(void* arg)
    {
        auto* self = static_cast<LoopOwner*>(arg);
        while (self->run.load()) {
            ++self->turns;
            CMyThread::SleepMs(1);
        }
    }
};

struct CounterUser
{
    CSeqCounter* counter = nullptr;
    // Needs no lock: one thread fills it, and the test reads it only after wait() has succeeded.
    std::vector<int> values;
    static void Take(void* arg)
    {
        auto* self = static_cast<CounterUser*>(arg);
        for (int i = 0; i < 1000; ++i)
            self->values.push_back(self->counter->Next());
    }
};
} // namespace

class TestMyThread : public QObject
{
    Q_OBJECT
private slots:
    void threadWithoutFunctionEndsAtOnce()
    {
        CMyThread t;
        t.start();
        QVERIFY(t.wait(5000));
        QVERIFY(t.isFinished());
    }

    void stopDoesNotEndAPlainLoopButTheFlagDoes()
    {
        LoopOwner owner;
        CMyThread t;
        t.SetThreadFunc(&LoopOwner::Loop, &owner);
        t.start();
        // Makes sure the loop is already turning, so that Stop() meets a running function.
        QTRY_VERIFY_WITH_TIMEOUT(owner.turns.load() > 0, 5000);
        t.Stop();
        QVERIFY(!t.wait(50)); // a plain loop ignores the event loop's quit
        QVERIFY(t.isRunning());
        owner.run = false;
        QVERIFY(t.wait(5000));
    }

    void destructorJoinsTheThread()
    {
        LoopOwner owner;
        auto* t = new CMyThread;
        t->SetThreadFunc(&LoopOwner::Loop, &owner);
        t->start();
        QTRY_VERIFY_WITH_TIMEOUT(owner.turns.load() > 0, 5000);
        // Cleared before the delete, as a joining destructor would otherwise wait for a loop that
        // never ends.
        owner.run = false;
        delete t; // must join, not destroy a running thread
        const int after = owner.turns.load();
        CMyThread::SleepMs(20);
        QCOMPARE(owner.turns.load(), after);
    }

    void counterGivesDistinctValuesAcrossThreads()
    {
        CSeqCounter counter;
        CounterUser a, b;
        a.counter = b.counter = &counter;
        CMyThread ta, tb;
        ta.SetThreadFunc(&CounterUser::Take, &a);
        tb.SetThreadFunc(&CounterUser::Take, &b);
        ta.start();
        tb.start();
        QVERIFY(ta.wait(10000));
        QVERIFY(tb.wait(10000));
        QSet<int> all;
        for (int v : a.values)
            all.insert(v);
        for (int v : b.values)
            all.insert(v);
        // A number handed out twice would merge in the set, leaving 1999 instead of 2000.
        QCOMPARE(all.size(), 2000);
        for (int i = 1; i <= 2000; ++i)
            QVERIFY(all.contains(i));
        // A new counter starts at 1 although the other has reached 2000, so the count belongs to
        // the object.
        QCOMPARE(CSeqCounter().Next(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMyThread)
#include "test_mythread.moc"

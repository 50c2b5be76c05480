// Work other threads hand to the GUI thread is taken within a time budget per pass of the event
// loop: a backlog larger than a pass takes several, input that comes meanwhile is answered before
// the next pass, and every task runs once and in order.
#include "core/guibacklog.h"

#include <QKeyEvent>
#include <QTest>

#include <thread>

namespace {
// Notes how many tasks had run when each key press came.
class InputSink : public QObject
{
public:
    explicit InputSink(const QVector<int>* done) : m_done(done) {}
    QVector<int> answeredAfter;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::event(e);
        answeredAfter.append(int(m_done->size()));
        return true;
    }

private:
    const QVector<int>* m_done;
};
} // namespace

class TestGuiBacklog : public QObject
{
    Q_OBJECT

private slots:
    // Each task costs one unit of an injected clock against a budget of `budget` units a pass.
    void backlogTakenOverPasses_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("passes");
        QTest::newRow("larger than a pass") << 100 << 8 << 13;
        QTest::newRow("exactly two passes") << 16 << 8 << 2;
        QTest::newRow("within one pass") << 5 << 8 << 1;
        QTest::newRow("a task longer than the budget still runs") << 3 << 0 << 3;
    }
    void backlogTakenOverPasses()
    {
        QFETCH(int, tasks);
        QFETCH(int, budget);
        QFETCH(int, passes);
        qint64 now = 0;
        CGuiBacklog backlog(nullptr, budget, [&now] { return now; });
        QVector<int> done;
        InputSink input(&done);
        // Handed over from another thread, as the message thread does.
        std::thread producer([&] {
            for (int i = 0; i < tasks; ++i)
                backlog.Post([&done, &now, i] {
                    done.append(i);
                    ++now;
                });
        });
        producer.join();
        QCOMPARE(backlog.Waiting(), tasks);
        // The operator presses a key while the backlog waits.
        QCoreApplication::postEvent(&input, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), tasks, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(input.answeredAfter.size(), 1, 20000);
        // Answered before the backlog's first pass, which waits behind input.
        QCOMPARE(input.answeredAfter.first(), 0);
        QCOMPARE(backlog.Passes(), passes);
        QCOMPARE(backlog.Waiting(), 0);
        QVector<int> expected;
        for (int i = 0; i < tasks; ++i)
            expected.append(i);
        QCOMPARE(done, expected);
    }

    // Tasks handed over while a pass runs wait for a later pass, behind those already waiting,
    // and input posted by a task is answered before the rest of the backlog.
    void handedOverDuringAPass()
    {
        qint64 now = 0;
        CGuiBacklog backlog(nullptr, 4, [&now] { return now; });
        QVector<int> done;
        InputSink input(&done);
        for (int i = 0; i < 6; ++i)
            backlog.Post([&, i] {
                done.append(i);
                ++now;
                if (i == 1) {
                    QCoreApplication::postEvent(&input, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
                    backlog.Post([&] { done.append(6); });
                }
            });
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 7, 20000);
        QCOMPARE(done, (QVector<int>{0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(input.answeredAfter, QVector<int>{4});
    }

    // Between two passes the next one is already queued; a click that comes then is answered
    // before it, not after another budget's worth of the backlog.
    void inputBetweenPassesGoesFirst()
    {
        qint64 now = 0;
        CGuiBacklog backlog(nullptr, 1, [&now] { return now; });
        QVector<int> done;
        InputSink input(&done);
        for (int i = 0; i < 4; ++i)
            backlog.Post([&done, &now, i] {
                done.append(i);
                ++now;
            });
        // One pass: one task, the next pass queued behind it.
        QCoreApplication::sendPostedEvents(&backlog);
        QCOMPARE(done.size(), 1);
        QCOMPARE(backlog.Waiting(), 3);
        QCoreApplication::postEvent(&input, new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 4, 20000);
        QCOMPARE(input.answeredAfter, QVector<int>{1});
        QCOMPARE(done, (QVector<int>{0, 1, 2, 3}));
    }
};

QTEST_MAIN(TestGuiBacklog)
#include "test_guibacklog.moc"

// Work run behind the wait window: the window says what is waited for once the work takes longer
// than a moment, takes up what the work says on its thread, and goes when the work ends; short
// work never shows it. The work's thread is released by the test, never by a timer.
#include <QtTest>

#include "widgets/busywait.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds the work's thread until the test lets it go.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

QString LabelText(const QProgressDialog* window)
{
    const auto* label = window->findChild<QLabel*>();
    return label ? label->text() : QString();
}

} // namespace

class TestBusyWait : public QObject
{
    Q_OBJECT

private slots:
    // A long check: the window comes with the first text, then the work's own words, and the GUI
    // thread keeps running meanwhile; the window goes with the work.
    void longWorkShowsWhatIsWaitedFor()
    {
        Gate said;
        Gate release;
        std::thread::id workThread;
        CBusyWait wait(QStringLiteral("Checking the data folder..."), 0);
        wait.Start([&](const CBusyWait::Say& say) {
            workThread = std::this_thread::get_id();
            say(QStringLiteral("Checking ProcessInfo.db (412 MB)..."));
            said.Open();
            release.Pass();
        });
        QTRY_VERIFY_WITH_TIMEOUT(wait.Window()->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(LabelText(wait.Window()), QStringLiteral("Checking ProcessInfo.db (412 MB)..."),
                                  10000);
        QVERIFY(!wait.Finished());
        QVERIFY(wait.Window()->isModal());
        release.Open();
        wait.Wait();
        QVERIFY(wait.Finished());
        QVERIFY(!wait.Window()->isVisible());
        QVERIFY(workThread != std::this_thread::get_id());
    }

    // Work that ends before the moment is up never shows the window; its result is there on return.
    void shortWorkShowsNothing()
    {
        int result = 0;
        bool everShown = false;
        CBusyWait wait(QStringLiteral("Checking the data folder..."), 60 * 60 * 1000);
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] { everShown = everShown || wait.Window()->isVisible(); });
        probe.start(1);
        wait.Start([&result](const CBusyWait::Say& say) {
            say(QStringLiteral("Checking viewinfo.xml (1 MB)..."));
            result = 42;
        });
        wait.Wait();
        QVERIFY(wait.Finished());
        QCOMPARE(result, 42);
        QVERIFY(!everShown);
        QVERIFY(!wait.Window()->isVisible());
    }

    // The window shows only once the moment is up, while the work still runs.
    void windowWaitsForTheMoment()
    {
        Gate release;
        QElapsedTimer clock;
        clock.start();
        qint64 shownAfter = -1;
        CBusyWait wait(QStringLiteral("Checking the data folder..."), 300);
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (shownAfter < 0 && wait.Window()->isVisible())
                shownAfter = clock.elapsed();
        });
        probe.start(1);
        wait.Start([&release](const CBusyWait::Say&) { release.Pass(); });
        QTRY_VERIFY_WITH_TIMEOUT(shownAfter >= 0, 10000);
        QVERIFY2(shownAfter >= 300, qPrintable(QString::number(shownAfter)));
        release.Open();
        wait.Wait();
        QVERIFY(!wait.Window()->isVisible());
    }
};

QTEST_MAIN(TestBusyWait)
#include "test_busywait.moc"

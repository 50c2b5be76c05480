/*
 * Installs a recording page creator into CGuiCenter and checks from its log which pages get built,
 * how often and on which thread. The log and the center are shared by all the tests and never
 * reset, so Qt Test's declaration order matters: the first test expects exactly one entry.
 */
#include "mainwindow/guicenter.h"

#include <QApplication>
#include <QThread>
#include <QtTest>

namespace {
struct Built
{
    int type;
    int screen;
    QThread* thread;
};
QVector<Built>& Log()
{
    static QVector<Built> log;
    return log;
}
} // namespace

// The page factory builds each page once, on the GUI thread only.
class TestGuiCenter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Must run before the first GetInstance call, because the event page is expected in the
        // log right after it.
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            Log().append({type, screen, QThread::currentThread()});
            auto* page = new QWidget;
            page->setProperty("type", type);
            page->setProperty("screen", screen);
            return page;
        });
    }

    void eventPageExistsAtOnce()
    {
        CGuiCenter* center = CGuiCenter::GetInstance();
        QCOMPARE(Log().size(), 1);
        QCOMPARE(Log()[0].type, int(TAB_EVENT));
        QSignalSpy creat(center, &CGuiCenter::sig_Creat);
        QVERIFY(center->GetEventPage());
        QCOMPARE(creat.count(), 0);
    }

    void builtOnce()
    {
        CGuiCenter* center = CGuiCenter::GetInstance();
        // Earlier tests leave entries behind, so the check is relative: two requests may raise the
        // count by just one.
        const int before = int(Log().size());
        QWidget* a = center->GetPlaybackPage();
        QWidget* b = center->GetPlaybackPage();
        QVERIFY(a);
        QCOMPARE(a, b);
        QCOMPARE(int(Log().size()), before + 1);
        QVERIFY(center->IsKeptPage(a));
    }

    void liveScreenThreeOnly()
    {
        CGuiCenter* center = CGuiCenter::GetInstance();
        QWidget* live = center->GetLivePage(3);
        QVERIFY(live);
        QCOMPARE(live->property("screen").toInt(), 3);
        for (int s = 0; s < 3; ++s)
            QVERIFY(!center->PeekPage(TAB_LIVE, s));
        QVERIFY(!center->GetLivePage(4));
        QVERIFY(!center->PageOfType(TAB_HOME));
    }

    void otherThreadGetsNullThenGuiBuilds()
    {
        CGuiCenter* center = CGuiCenter::GetInstance();
        QVERIFY(!center->PeekPage(TAB_DEVICE_CFG));
        // A non-null marker, so a null result later proves the worker's call really returned null.
        QWidget* fromThread = reinterpret_cast<QWidget*>(1);
        std::unique_ptr<QThread> worker(QThread::create([&] {
            fromThread = center->GetDeviceConfigPage();
            center->GetDeviceConfigPage(); // a second request queued before the first was served
        }));
        worker->start();
        // Waiting here blocks the GUI event loop, so both requests are made before a queued build
        // can run.
        QVERIFY(worker->wait(10000));
        QCOMPARE(fromThread, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(center->PeekPage(TAB_DEVICE_CFG), 10000);
        // Gives a still-queued second request its chance to build a duplicate before the count.
        QCoreApplication::processEvents();
        int built = 0;
        for (const Built& b : Log())
            if (b.type == TAB_DEVICE_CFG) {
                ++built;
                QCOMPARE(b.thread, qApp->thread());
            }
        QCOMPARE(built, 1);
    }
};

QTEST_MAIN(TestGuiCenter)
#include "test_guicenter.moc"

// Runs on a real X server (Xvfb): a tab is dragged out of the main window by mouse events and
// lands in a detached window at the release point; dragged back onto the main window's top
// strip it docks there and the detached window is free again.
#include "mainwindowfixture.h"

#include "mainwindow/childtabbar.h"
#include "mainwindow/childtabwidget.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/tabwindows.h"

#include <QtTest>

using namespace mwfixture;

class TestTabDragE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Setup();
        FreshData();
        CAppContext::GetInstance()->nTabHeight = 30;
    }

    void dragOutAndBack()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
        FatherTabWidget::Services services;
        services.loadSdks = [] {};
        services.backup = std::make_shared<FakeBackup>();
        services.exitLoop = [](int) {};
        services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
        FatherTabWidget w(nullptr, services);
        w.resize(1024, 600);
        w.move(0, 0);
        w.RestoreLastSession();
        w.slot_TabOpen(TAB_EVENT, 1);
        w.slot_TabOpen(TAB_PLAYBACK, 1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.pos(), QPoint(0, 0), 10000);
        CTabWindows* tabs = w.TabWindows();
        FatherTabBar* bar = tabs->MainBar();
        QWidget* playback = CGuiCenter::GetInstance()->PeekPage(TAB_PLAYBACK);
        const int index = w.indexOf(playback);
        QVERIFY(index >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(bar->tabRect(index).width() > 0, 10000);

        // Out: press on the tab, move below the bar (the preview follows), release on the desktop.
        const QPoint grip = bar->tabRect(index).center();
        const QPoint releaseAt(grip.x(), bar->height() + 300);
        const QPoint releaseGlobal = bar->mapToGlobal(releaseAt);
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, QPoint(grip.x(), bar->height() + 100));
        QTRY_VERIFY_WITH_TIMEOUT(bar->PreviewWindow()->isVisible(), 10000);
        QTest::mouseMove(bar, releaseAt);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, releaseAt);
        QVERIFY(!bar->PreviewWindow()->isVisible());
        ChildTabWidget* child = tabs->Child(0);
        QVERIFY(child->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(child));
        QTRY_COMPARE_WITH_TIMEOUT(child->pos(), releaseGlobal, 10000);
        QCOMPARE(child->size(), QSize(1024, 768));
        QCOMPARE(child->widget(0), playback);
        QCOMPARE(w.indexOf(playback), -1);

        // Back: from the detached window's bar onto the main window's top strip.
        ChildTabBar* childBar = child->Bar();
        QTRY_VERIFY_WITH_TIMEOUT(childBar->tabRect(0).width() > 0, 10000);
        const QPoint childGrip = childBar->tabRect(0).center();
        const QPoint dock = childBar->mapFromGlobal(w.mapToGlobal(QPoint(600, 10)));
        QTest::mousePress(childBar, Qt::LeftButton, {}, childGrip);
        QTest::mouseMove(childBar, QPoint(childGrip.x(), -40));
        QTest::mouseMove(childBar, dock);
        QTest::mouseRelease(childBar, Qt::LeftButton, {}, dock);
        QCOMPARE(w.widget(0), playback);
        QCOMPARE(w.currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!child->isVisible(), 10000);
        QCOMPARE(tabs->OpenTabCount(), 3);
    }
};

QTEST_MAIN(TestTabDragE2E)
#include "test_tabdrag_e2e.moc"

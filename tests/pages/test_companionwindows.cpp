#include "mainwindowfixture.h"

#include "app/companionwindows.h"
#include "data/alarmeventconfig.h"
#include "handles/emapalarmsink.h"
#include "mainwindow/guicenter.h"
#include "pages/emap/emapdlg.h"
#include "pages/event/alarmvideodlg.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixcell.h"

#include <QLabel>
#include <QtTest>

using namespace mwfixture;

// The main window's pop-ups as main() makes them: nothing of them is built at the login; the
// alarm video pop-up comes with the first alarm that opens video, the e-map window with its
// first open or the first alarm linked to it.
class TestCompanionWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<FatherTabWidget> m_window;

    static std::shared_ptr<const CAlarmEventConfig> Linkage()
    {
        // Channel 2 of the fixture's camera in window 2 of a 2x2 layout.
        auto cfg = std::make_shared<CAlarmEventConfig>(0);
        cfg->Open = 1;
        cfg->WndCount = 4;
        ALARM_LINK_POLICY policy;
        policy.DevID = 10;
        policy.Channel = policy.window = 2;
        cfg->AddPolicy(policy);
        return cfg;
    }
    int Count(const char* className) const
    {
        int count = 0;
        for (QWidget* w : QApplication::allWidgets())
            count += w->inherits(className) ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        Setup();
        // Plain pages: the pop-up's grid is then the only grid there is.
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* { return new CPlainPage(type, screen); });
        FreshStart();
        m_window = std::make_unique<FatherTabWidget>(nullptr, QuietServices());
        new CCompanionWindows(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase()
    {
        m_window->ShutDown();
        m_window.reset();
        QCOMPARE(Count("CAlarmVideoDlg") + Count("CEMapDlg"), 0);
    }

    void loginBuildsNeitherPopUp()
    {
        QVERIFY(!m_window->AlarmVideoDlg());
        QCOMPARE(Count("CAlarmVideoDlg"), 0);
        QCOMPARE(Count("CEMapDlg"), 0);
        QVERIFY(!CEMapDlg::Instance());
        QCOMPARE(Count("CQuadrix"), 0);
    }

    // The first alarm builds the pop-up, brings it up and shows the alarm in it; later alarms
    // reach the same pop-up.
    void alarmBuildsThePopUp()
    {
        CAppContext::GetInstance()->bPopDialog = true;
        m_window->ShowAlarmVideoDlg();
        m_window->ShowAlarm(10, 1, 1, Linkage());
        auto* dialog = qobject_cast<CAlarmVideoDlg*>(m_window->AlarmVideoDlg());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("labAlarmStr"))->text().isEmpty());
        QCOMPARE(dialog->Grid()->ShowWndNo(), 4);
        // Only what the split shows is built.
        QCOMPARE(int(dialog->findChildren<CQuadrixCell*>().size()), 4);

        dialog->hide();
        m_window->ShowAlarmVideoDlg();
        m_window->ShowAlarm(10, 1, 1, Linkage());
        QCOMPARE(m_window->AlarmVideoDlg(), dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(Count("CAlarmVideoDlg"), 1);
    }

    // An alarm that ends, a device's alarms cleared or an alarm handled need no e-map window; a
    // starting alarm does (it blinks there), and the operator's open shows that same window.
    void emapBuiltByItsFirstAlarmOrOpen()
    {
        const CEmapAlarmSink& sink = CEmapAlarmSink::Instance();
        sink.Alarm(10, 1, 1, 0, 1);
        sink.Cleared(10);
        sink.Handled(10, 1, 1);
        QCOMPARE(Count("CEMapDlg"), 0);
        sink.Alarm(10, 1, 1, 1, 1);
        CEMapDlg* map = CEMapDlg::Instance();
        QVERIFY(map);
        QVERIFY(!map->isVisible());
        m_window->ShowEmap();
        QCOMPARE(CEMapDlg::Instance(), map);
        QTRY_VERIFY_WITH_TIMEOUT(map->isVisible(), 5000);
        QCOMPARE(Count("CEMapDlg"), 1);
    }
};

QTEST_MAIN(TestCompanionWindows)
#include "test_companionwindows.moc"

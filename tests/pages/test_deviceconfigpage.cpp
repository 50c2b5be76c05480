// Device Setup (the remote configuration page) over the fixture store and the configuration
// library's screens, without a device behind them: what the page does when the device it shows is
// deleted, and with a device of the same name added again.
#include "pagesfixture.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "logic/deviceref.h"
#include "pages/deviceconfig/deviceconfig.h"
#include "pages/deviceconfig/subremotecfg.h"
#include "setwise/setwise.h"
#include "setwise/setwisewindow.h"
#include "widgets/devicetreewidget.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

class TestDeviceConfigPage : public QObject
{
    Q_OBJECT
    PagesFixture f;
    COrganizationSignals m_notices;
    QList<int> m_reads; // devices the library's reads went to

    CDeviceConfigEnv Env()
    {
        CDeviceConfigEnv env;
        env.store = f.store.store.get();
        env.notices = &m_notices;
        env.getConfig = [this](long device, int, int, int, int, int) {
            m_reads.append(int(device));
            return -1; // nothing sent: no device answers here
        };
        env.setConfig = [](long, int, int, int, int) { return -1; };
        env.post = [](Inner_Msg_t*) { return -1; };
        env.ask = [](const QString&) { return true; };
        env.tell = [](const QString&) {};
        env.languageFile = [] { return CInitLanguage::GetInstance()->GetLanguagePath(); };
        env.listenUpgrade = [](QObject*, const std::function<void(int)>&) {};
        return env;
    }
    static CSetwiseWindow* Screens() { return qobject_cast<CSetwiseWindow*>(Setwise_Window()); }
    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init()
    {
        f.store.Load();
        f.Reset();
        m_reads.clear();
    }

    // The device shown is deleted (announced as the main window announces it: the trees' notices
    // while the store holds it, the windows' notice once it let it go): the page no longer shows
    // its name or address and says it was deleted, and the library asks nothing more for it. A
    // device of the same name added again and chosen is shown and its tabs work, by the tree or
    // by the Devices page's command; another device picked first changes nothing of that.
    void deletedDeviceLeavesThePage_data()
    {
        QTest::addColumn<bool>("fromDevicesPage"); // the re-added device is opened by its row's command
        QTest::addColumn<bool>("alone");           // no other device is logged in
        QTest::newRow("picked in the tree") << false << false;
        QTest::newRow("opened from its row") << true << false;
        QTest::newRow("alone, picked in the tree") << false << true;
        QTest::newRow("alone, opened from its row") << true << true;
    }
    void deletedDeviceLeavesThePage()
    {
        QFETCH(bool, fromDevicesPage);
        QFETCH(bool, alone);
        if (alone)
            for (int other : {12, 14})
                f.store.SetLogin(other, 0, DEVICE_STATE_LOGGED_OUT);
        auto page = std::make_unique<CDeviceConfig>(nullptr, Env());
        page->resize(900, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        CSubRemoteCfg* pane = page->SubRenoteCfgwnd;
        page->SelectDevice(10);
        page->MoveConfigWindow(true);
        QCOMPARE(pane->CurrentDevice(), 10);
        QVERIFY(Screens()->isVisible());
        QCOMPARE(Screens()->labDeviceAddress->text(), QStringLiteral("10.0.0.1"));

        DEVICE_INFO copy;
        {
            CDeviceRef dev(f.store.store->GetDevice(10));
            QVERIFY(dev);
            copy = *dev.get();
        }
        emit m_notices.sig_DelDevTreeItem(10, true);
        emit m_notices.sig_DelDevice(10, copy.OrgID);
        QCOMPARE(f.store.store->DeleteDevice(10), 0);
        emit m_notices.sig_DeviceWindowsNote({10}, CDeviceWindowNote::kDeleted);

        QCOMPARE(pane->CurrentDevice(), 0);
        QVERIFY(!Screens()->isVisible());
        QCOMPARE(Screens()->labDeviceAddress->text(), QString());
        QVERIFY(pane->labChooseDevice->isVisible());
        QVERIFY(pane->labChooseDevice->text().startsWith(CDeviceWindowNote::Text(CDeviceWindowNote::kDeleted)));
        m_reads.clear();

        // The same camera added again: a new id, logged in, in the tree.
        copy.ID = 0;
        const int again = f.store.store->AddDevice(&copy);
        QVERIFY(again > 0 && again != 10);
        f.store.SetLogin(again, 200, 2);
        emit m_notices.sig_AddDevice(again);
        emit m_notices.sig_LoginDevice(again);
        if (fromDevicesPage) {
            page->SelectDevice(again);
            page->MoveConfigWindow(true);
        } else {
            page->treeWnd->SelectDevice(again);
        }
        QCOMPARE(pane->CurrentDevice(), again);
        QVERIFY(pane->isEnabled());
        QVERIFY(Screens()->isVisible());
        QVERIFY(Screens()->tabs->isEnabled());
        QVERIFY(!pane->labChooseDevice->isVisible());
        QCOMPARE(Screens()->labDeviceAddress->text(), QStringLiteral("10.0.0.1"));
        // Its tabs read from it.
        Screens()->tabs->setCurrentIndex(1);
        Screens()->btnVideoRefresh->click();
        QVERIFY(!m_reads.isEmpty());
        QVERIFY(m_reads.count(again) == m_reads.size());
    }
};

QTEST_MAIN(TestDeviceConfigPage)
#include "test_deviceconfigpage.moc"

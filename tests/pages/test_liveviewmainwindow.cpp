#include "mainwindowfixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "handles/devicehandle.h"
#include "mainwindow/guicenter.h"
#include "media/videowidget.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/liveview/organizationswnd.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixcell.h"
#include "widgets/devicetreewidget.h"
#include "widgets/quadrixhost.h"

#include <QtTest>

using namespace mwfixture;

// Live pages built by the real main window's page factory: its window signals reach the page
// whose index the address names, and a channel double-clicked in a page's tree travels through
// the main window's device handle to the live module.
class TestLiveViewMainWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<FatherTabWidget> m_window;

    CLiveViewWidget* Page(int screen)
    {
        return qobject_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->GetLivePage(screen));
    }

private slots:
    void initTestCase()
    {
        Setup();
        CQuadrixHost::Install(); // as the program does before the first grid
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            if (type == TAB_LIVE)
                return new CLiveViewWidget(screen);
            return new CPlainPage(type, screen);
        });
        FreshData();
        FatherTabWidget::Services services;
        services.loadSdks = [] {};
        services.backup = std::make_shared<FakeBackup>();
        services.ask = [](const QString&) { return 1; };
        services.inform = [](const QString&) {};
        services.exitLoop = [](int) {};
        services.openUrl = [](const QUrl&) { return true; };
        services.lockScreen = [] {};
        services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
        m_window = std::make_unique<FatherTabWidget>(nullptr, services);
    }
    void cleanupTestCase()
    {
        if (m_window)
            m_window->ShutDown();
        m_window.reset();
    }

    void signalsReachTheirPage()
    {
        CLiveViewWidget* p0 = Page(0);
        CLiveViewWidget* p2 = Page(2);
        QVERIFY(p0 && p2);
        QCOMPARE(p2->PageIndex(), 2);
        m_window->SetWndTitle(2005, 0, QStringLiteral("Gate"));
        QTRY_COMPARE_WITH_TIMEOUT(p2->Grid()->Title(5), QStringLiteral("Gate"), 5000);
        QCOMPARE(p0->Grid()->Title(5), QString());
        m_window->ChangeShowWnd(9);
        QTRY_COMPARE_WITH_TIMEOUT(p0->Grid()->ShowWndNo(), 9, 5000);
        QCOMPARE(p2->Grid()->ShowWndNo(), 4);
        m_window->SetActiveWnd(2003);
        QTRY_COMPARE_WITH_TIMEOUT(p2->Grid()->activeWndNo(), 3, 5000);
        QCOMPARE(CAppContext::GetInstance()->nActiveLiveWnd[2], 3);
    }

    // A window's notice (why it has no picture) reaches the page the address names, and the
    // decode-password notice of a live decode port reaches the window that shows that port.
    void windowNoticesReachTheirWindow()
    {
        CLiveViewWidget* p0 = Page(0);
        CLiveViewWidget* p2 = Page(2);
        QVERIFY(p0 && p2);
        m_window->SetWndMessage(2005, 0, QStringLiteral("Device away"));
        QTRY_COMPARE_WITH_TIMEOUT(p2->Grid()->Cell(5)->Message(), QStringLiteral("Device away"), 5000);
        QCOMPARE(p0->Grid()->Cell(5)->Message(), QString());
        m_window->SetWndMessage(2005, 0, QString());
        QTRY_COMPARE_WITH_TIMEOUT(p2->Grid()->Cell(5)->Message(), QString(), 5000);

        const CPlayWndInfo* shown = CAppContext::GetInstance()->GetLiveWndInfo(2, 6);
        QVERIFY(shown->nNativeWnd != 0);
        Inner_Msg_t notice = InnerMsgCodec::Encode(InnerMsgCodec::DecodePasswordNotice{3, int(shown->nNativeWnd), 77});
        m_window->DispatchInnerMessage(notice);
        const QString text = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("Main.Please input right decode password!"));
        QTRY_COMPARE_WITH_TIMEOUT(p2->Grid()->Cell(6)->Message(), text, 5000);
        QCOMPARE(p0->Grid()->Cell(6)->Message(), QString());
    }

    void doubleClickReachesTheLiveModule()
    {
        COrganizationData* store = COrganizationData::GetInstance();
        QCOMPARE(store->UpdateDevice(12, [](DEVICE_INFO& d) { d.LoginHandle = 5; }), 0);
        store->SetDeviceState(12, 2);
        CLiveViewWidget* p = Page(1);
        QVERIFY(p);
        Inner_Msg_t login;
        login.code = NOTIFY_LOGIN_STATE;
        login.deviceId = 12;
        p->Organizations()->slot_OnLogicMsgNotify(login);
        CDeviceTreeWidget* tree = p->Organizations()->Tree();
        const auto found = tree->findItems(QStringLiteral("Channel2"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        tree->setCurrentItem(found.first());
        emit tree->doubleClicked(tree->currentIndex());
        QTRY_VERIFY_WITH_TIMEOUT(
            Mods().live &&
                [] {
                    for (const Inner_Envelope_t& e : Mods().live->Notifies())
                        if (e.msg.code == InnerMsgCode::kOpenChannel && e.msg.deviceId == 12 && e.msg.arg1 == 1
                            && e.msg.wndCode == 1000)
                            return true;
                    return false;
                }(),
            10000);
        QTRY_COMPARE_WITH_TIMEOUT(p->Grid()->activeWndNo(), 1, 5000);
    }

    // A camera whose stream wants a decode password: its window says what it waits for from the
    // first moment (connecting), still says so once the open has come back and no picture has,
    // and says what is wrong once the player asks for the password.
    void protectedCameraSaysWhatItWaitsFor()
    {
        COrganizationData* store = COrganizationData::GetInstance();
        QCOMPARE(store->UpdateDevice(12, [](DEVICE_INFO& d) { d.LoginHandle = 5; }), 0);
        store->SetDeviceState(12, 2);
        CLiveViewWidget* p = Page(3);
        QVERIFY(p);
        auto* video = qobject_cast<CVideoWidget*>(p->Grid()->GetHWND(2));
        QVERIFY(video);
        CInitLanguage* lang = CInitLanguage::GetInstance();
        const QString connecting = lang->Translate(QStringLiteral("Main.Connecting device now"));
        QCOMPARE(video->ShownText(), QString());
        QVERIFY(CDeviceHandle::GetInstance());
        CDeviceHandle::GetInstance()->OpenRealPlay(12, 4, 1, 3002, PLAY_TYPE_TREE, 0);
        QTRY_COMPARE_WITH_TIMEOUT(video->ShownText(), connecting, 1000);
        InnerMsgCodec::OpenResult opened;
        opened.deviceId = 12;
        opened.channel = 4;
        opened.windowCode = 3002;
        opened.family = PLAY_TYPE_TREE;
        m_window->DispatchInnerMessage(InnerMsgCodec::Encode(opened));
        QTRY_VERIFY_WITH_TIMEOUT(video->VideoMode(), 5000);
        QVERIFY(!p->Grid()->Title(2).isEmpty());
        QCOMPARE(video->ShownText(), connecting);
        const CPlayWndInfo* shown = CAppContext::GetInstance()->GetLiveWndInfo(3, 2);
        m_window->DispatchInnerMessage(
            InnerMsgCodec::Encode(InnerMsgCodec::DecodePasswordNotice{5, int(shown->nNativeWnd), 77}));
        QTRY_COMPARE_WITH_TIMEOUT(video->ShownText(),
                                  lang->Translate(QStringLiteral("Main.Please input right decode password!")), 5000);
    }
};

QTEST_MAIN(TestLiveViewMainWindow)
#include "test_liveviewmainwindow.moc"

#include "mainwindowfixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/channellivestate.h"
#include "data/monitorplan.h"
#include "data/xmltask.h"
#include "handles/devicehandle.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/sessionfiles.h"
#include "media/videowidget.h"
#include "pages/liveview/liveviewrules.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/liveview/organizationswnd.h"
#include "pages/tour/projectcommandhandler.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixbutton.h"
#include "quadrix/quadrixcell.h"
#include "widgets/devicetreewidget.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/childtabwidget.h"
#include "widgets/quadrixhost.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace mwfixture;

namespace {
// One window of preview.xml or of the records: window, device, channel.
using WndRow = QList<int>;

CSessionFiles::Wnd PreviewWnd(const WndRow& row)
{
    CSessionFiles::Wnd w;
    w.wndNo = row.at(0);
    w.devId = quint32(row.at(1));
    w.channelNo = row.at(2);
    w.playStatus = 1;
    w.realPlayType = 2;
    return w;
}

CQuadrixButton* RecordButton(CQuadrix* grid, int w)
{
    return grid->Cell(w)->findChild<CQuadrixButton*>(QStringLiteral("quadrixButton_record"));
}
} // namespace

// Live pages built by the real main window's page factory: its window signals reach the page
// whose index the address names, and a channel double-clicked in a page's tree travels through
// the main window's device handle to the live module.
class TestLiveViewMainWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<FatherTabWidget> m_window;
    QStringList m_asked; // the live pages' questions
    bool m_answer = true;

    CLiveViewWidget* Page(int screen)
    {
        return qobject_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->GetLivePage(screen));
    }

    // Screen 0 as the last run left it: the windows of preview.xml restored into its layout.
    void RestoreWindows(int screenNumber, const QList<WndRow>& rows)
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nInit = 0;
        ctx->bRecoverPreview = true;
        CSessionFiles::Preview preview;
        preview.screenNumber = screenNumber;
        for (const WndRow& row : rows)
            preview.wnds << PreviewWnd(row);
        QVERIFY(CSessionFiles::WritePreview(DataFolder() + QStringLiteral("/preview.xml"), preview));
        m_window->RestoreLastSession();
    }
    void ClearScreen0()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        p0->ReconnectTimer()->stop();
        for (int w = 0; w < CLiveViewRules::kWindows; ++w) {
            // Closed through the handle: an opened window gives its decode port back.
            if (ctx->GetLiveWndInfo(0, w)->nPlayStatus == 1)
                CDeviceHandle::GetInstance()->CloseRealPlay(w, PLAY_TYPE_TREE);
            ctx->GetLiveWndInfo(0, w)->Reset();
            p0->Grid()->ResetWnd(w);
        }
    }
    // A plan of one task of `windows` windows, each turning through two channels of device 12.
    CMonitorPlan* MakeTour(int windows, int taskTime)
    {
        CMonitorPlan* plan = COrganizationData::GetInstance()->MonitorScheme().CreatePlan("Round");
        auto* task = new XMLTask(-1, "T", windows, taskTime);
        for (int w = 0; w < windows; ++w) {
            task->GetWindow(w)->AddChannel(12, 30, 2, 1, 0);
            task->GetWindow(w)->AddChannel(12, 31, 2, 1, 0);
        }
        plan->AddTask(task);
        Page(0)->slot_updateCmbTourPlan();
        return plan;
    }
    void StopTour(CMonitorPlan* plan)
    {
        CLiveViewWidget* p0 = Page(0);
        if (p0->TourButton()->isChecked()) {
            p0->TourButton()->setChecked(false);
            p0->slot_btnTourPlanClick();
        }
        COrganizationData::GetInstance()->MonitorScheme().RemovePlan(plan->GetId());
        p0->slot_updateCmbTourPlan();
    }
    // The first live page as the current tab of the main window on screen.
    void ShowPage0()
    {
        CLiveViewWidget* p0 = Page(0);
        if (m_window->indexOf(p0) < 0)
            m_window->addTab(p0, QStringLiteral("Live View 1"));
        m_window->setCurrentWidget(p0);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void HidePage0()
    {
        m_window->hide();
        const int index = m_window->indexOf(Page(0));
        if (index >= 0)
            m_window->removeTab(index);
    }
    // No tab in the main window and no live screen in use, as before a start.
    void RemoveAllTabs()
    {
        while (m_window->count() > 0)
            m_window->removeTab(0);
        for (int screen = 0; screen < CAppContext::kLiveScreens; ++screen)
            CAppContext::GetInstance()->bLiveScreenInUse[screen] = false;
    }
    // Live-module requests that open a channel for the tour.
    static int TourOpens()
    {
        int count = 0;
        for (const Inner_Envelope_t& e : Mods().All(InnerMsgCode::kOpenChannel))
            if (InnerMsgCodec::DecodeOpenChannel(e.msg).family == PLAY_TYPE_TOUR)
                ++count;
        return count;
    }
    static void LogIn12()
    {
        COrganizationData* store = COrganizationData::GetInstance();
        QCOMPARE(store->UpdateDevice(12, [](DEVICE_INFO& d) { d.LoginHandle = 5; }), 0);
        store->SetDeviceState(12, 2);
    }
    static QSet<QString> Listed(const QVector<CSessionFiles::Wnd>& wnds)
    {
        QSet<QString> set;
        for (const CSessionFiles::Wnd& w : wnds)
            set << QStringLiteral("%1:%2:%3").arg(w.wndNo).arg(w.devId).arg(w.channelNo);
        return set;
    }

    // Live-module requests that open a channel for a window the operator (or a restore) filled.
    static int TreeOpens()
    {
        int count = 0;
        for (const Inner_Envelope_t& e : Mods().All(InnerMsgCode::kOpenChannel))
            if (InnerMsgCodec::DecodeOpenChannel(e.msg).family == PLAY_TYPE_TREE)
                ++count;
        return count;
    }
    static QString PreviewPath() { return DataFolder() + QStringLiteral("/preview.xml"); }
    // preview.xml holding one part: the user's (none: a file of the single-user form).
    static bool WritePart(const QString& user, int screenNumber, const QList<WndRow>& rows, int tourPlan = -1)
    {
        CSessionFiles::Preview preview;
        preview.valid = true;
        preview.screenNumber = screenNumber;
        preview.tour = tourPlan >= 0;
        preview.tourName = QString::number(tourPlan);
        for (const WndRow& row : rows)
            preview.wnds << PreviewWnd(row);
        CSessionFiles::PreviewParts parts;
        CSessionFiles::SetPart(&parts, user, preview);
        return CSessionFiles::WritePreviewParts(PreviewPath(), parts);
    }
    // The windows of the user's own part of preview.xml, as "window:device:channel".
    static QSet<QString> PartListed(const QString& user)
    {
        for (const auto& part : CSessionFiles::ReadPreviewParts(PreviewPath()))
            if (part.user == user)
                return Listed(part.value.wnds);
        return {};
    }
    static QSet<QString> Rows(const QList<WndRow>& rows)
    {
        QSet<QString> set;
        for (const WndRow& row : rows)
            set << QStringLiteral("%1:%2:%3").arg(row.at(0)).arg(row.at(1)).arg(row.at(2));
        return set;
    }
    // The start of a run as the user: menu rights and the channels with the preview right
    // ("device:channel"; the administrator has every one).
    static void LogInAs(const QString& user, int menuRight, const QStringList& channels = {})
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strUserName = user;
        ctx->nMenuRight = menuRight;
        ctx->mapChannelRight.clear();
        for (const QString& key : channels)
            ctx->mapChannelRight.insert(key, QStringLiteral("1"));
        ctx->BuildDeviceRights();
    }
    // What the end of a run leaves for the next: no page on screen, no window of screen 0 open.
    void EndRun()
    {
        HidePage0();
        ClearScreen0();
        // A new process starts with every channel's open gate open.
        for (int device : {10, 12})
            CChannelLiveState::OpenGatesOfDevice(COrganizationData::GetInstance(), device);
    }

private slots:
    void initTestCase()
    {
        Setup();
        CQuadrixHost::Install(); // as the program does before the first grid
        CGuiCenter::SetCreator([this](int type, int screen) -> QWidget* {
            if (type == TAB_LIVE) {
                CLiveViewEnv env;
                env.ask = [this](const QString& text) {
                    m_asked << text;
                    return m_answer;
                };
                return new CLiveViewWidget(screen, nullptr, env);
            }
            return new CPlainPage(type, screen);
        });
        FreshData();
        m_window = std::make_unique<FatherTabWidget>(nullptr, QuietServices());
    }
    void cleanupTestCase()
    {
        if (m_window)
            m_window->ShutDown();
        m_window.reset();
    }

    // Every window preview.xml lists comes back into the layout it names (once the page is on
    // screen), whatever that layout: the walk counts the windows of the restored layout, not those of the grid before it. A
    // window beyond the layout, on a channel without preview right or on a device no longer
    // there is skipped, and the windows after it still come back. Saved again at the close,
    // the file lists them all, although another screen changed its own split since.
    void previewWindowsComeBackInEveryLayout_data()
    {
        QTest::addColumn<int>("screenNumber");
        QTest::addColumn<QList<WndRow>>("listed");
        QTest::addColumn<int>("split");
        QTest::addColumn<QList<WndRow>>("restored");
        auto windows = [](int n) {
            QList<WndRow> rows;
            for (int w = 0; w < n; ++w)
                rows << WndRow{w, 12, w};
            return rows;
        };
        QTest::newRow("2x2") << 10 << windows(4) << 4 << windows(4);
        QTest::newRow("3x3") << 40 << windows(9) << 9 << windows(9);
        QTest::newRow("4x4") << 50 << windows(16) << 16 << windows(16);
        // The grid builds the 64 windows as the layout shows them; each stream names its own.
        QList<WndRow> sixtyFour;
        for (int w = 0; w < 64; ++w)
            sixtyFour << WndRow{w, 12, w % 16};
        QTest::newRow("8x8") << 80 << sixtyFour << 64 << sixtyFour;
        // Device 14 is not in the user's rights, device 77 is gone, window 12 lies beyond 3x3.
        QList<WndRow> faulty{{12, 12, 12}, {0, 14, 0}, {1, 77, 1}};
        QList<WndRow> later;
        for (int w = 2; w < 9; ++w)
            later << WndRow{w, 12, w};
        QTest::newRow("3x3, a window listed twice: the first stays")
            << 40 << windows(9) + QList<WndRow>{{3, 12, 15}} << 9 << windows(9);
        QTest::newRow("3x3, skipped windows first")
            << 40 << faulty + later + QList<WndRow>{{0, 12, 0}} << 9 << later + QList<WndRow>{{0, 12, 0}};
    }
    void previewWindowsComeBackInEveryLayout()
    {
        QFETCH(int, screenNumber);
        QFETCH(QList<WndRow>, listed);
        QFETCH(int, split);
        QFETCH(QList<WndRow>, restored);
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        CQuadrix* grid = p0->Grid();
        auto clear = [ctx, grid] {
            for (int w = 0; w < CLiveViewRules::kWindows; ++w) {
                ctx->GetLiveWndInfo(0, w)->Reset();
                grid->ResetWnd(w);
            }
        };
        const auto cleanup = qScopeGuard([this, ctx, p0, clear] {
            HidePage0();
            clear();
            p0->setPageNum(4);
            ctx->bRecoverPreview = false;
            ctx->strUserName = QStringLiteral("admin");
            ctx->BuildDeviceRights();
        });
        clear();
        p0->setPageNum(4); // as the page starts
        ctx->nInit = 0;
        ctx->bRecoverPreview = true;
        ctx->strUserName = QStringLiteral("operator");
        ctx->mapChannelRight.clear();
        for (int channel = 0; channel < 16; ++channel)
            ctx->mapChannelRight.insert(QStringLiteral("12:%1").arg(channel), QStringLiteral("1"));
        ctx->BuildDeviceRights();
        CSessionFiles::Preview preview;
        preview.screenNumber = screenNumber;
        for (const WndRow& row : listed)
            preview.wnds << PreviewWnd(row);
        QVERIFY(CSessionFiles::WritePreview(DataFolder() + QStringLiteral("/preview.xml"), preview));

        m_window->RestoreLastSession();
        QCOMPARE(grid->ShowWndNo(), split);
        // The windows wait for the page to be on screen.
        QCOMPARE(p0->WaitingWindows().size(), restored.size());
        for (int w = 0; w < CLiveViewRules::kWindows; ++w)
            QVERIFY2(ctx->GetLiveWndInfo(0, w)->nState == 0, qPrintable(QStringLiteral("window %1").arg(w)));
        ShowPage0();
        QVERIFY(p0->WaitingWindows().isEmpty());
        // The windows of a large split are built a slice at a time, keeping what they were given.
        QTRY_COMPARE(grid->WaitingWindows(), 0);
        QSet<int> back;
        for (const WndRow& row : restored) {
            const int w = row.at(0);
            back.insert(w);
            const CPlayWndInfo* r = ctx->GetLiveWndInfo(0, w);
            const QString where = QStringLiteral("window %1").arg(w);
            QVERIFY2(r->nState == 1 && r->bReconnect, qPrintable(where));
            QCOMPARE(r->nDevId, row.at(1));
            QCOMPARE(r->nChannel, row.at(2));
            QCOMPARE(r->nStreamType, 2);
            QVERIFY2(!grid->Title(w).isEmpty(), qPrintable(where));
            QVERIFY2(grid->IsBuilt(w), qPrintable(where));
            QCOMPARE(static_cast<QWidget*>(CVideoWidget::FromWindowId(int(r->nNativeWnd))), grid->GetHWND(w));
        }
        for (int w = 0; w < CLiveViewRules::kWindows; ++w) {
            if (back.contains(w))
                continue;
            QVERIFY2(ctx->GetLiveWndInfo(0, w)->nState == 0, qPrintable(QStringLiteral("window %1").arg(w)));
            QCOMPARE(grid->Title(w), QString());
        }
        // Nothing records in a window brought back: its record dot is not red.
        for (int w : std::as_const(back)) {
            QVERIFY(!grid->btncheck(w, BTN_RECORD));
            QVERIFY2(widgetfixture::RedPixels(RecordButton(grid, w)) == 0,
                     qPrintable(QStringLiteral("window %1").arg(w)));
        }

        // The operator chooses 2x2 on another screen; the close still saves all of screen 0.
        CLiveViewWidget* p1 = Page(1);
        QVERIFY(p1);
        p1->setPageNum(4);
        m_window->SavePreview();
        const CSessionFiles::Preview saved = CSessionFiles::ReadPreview(DataFolder() + QStringLiteral("/preview.xml"));
        QCOMPARE(saved.screenNumber, screenNumber);
        QSet<int> listedBack;
        for (const CSessionFiles::Wnd& w : saved.wnds) {
            listedBack.insert(w.wndNo);
            QCOMPARE(ctx->GetLiveWndInfo(0, w.wndNo)->nChannel, w.channelNo);
        }
        QCOMPARE(listedBack, back);
    }

    // A close while a tour plays on screen 0 saves what the operator has there: his layout, the
    // windows the tour took (as they were before it) and every window still playing; the tour is
    // saved as the tour and starts again over the windows it had taken. Stopped, the tour gives
    // the layout and the windows back.
    void tourAtCloseKeepsTheOperatorsWindows_data()
    {
        QTest::addColumn<int>("screenNumber");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("taskWindows");
        QTest::newRow("4x4 under a tour of 2x2") << 50 << 16 << 4;
        QTest::newRow("8x8 under a tour of 3x3") << 80 << 64 << 9;
    }
    void tourAtCloseKeepsTheOperatorsWindows()
    {
        QFETCH(int, screenNumber);
        QFETCH(int, windows);
        QFETCH(int, taskWindows);
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        CQuadrix* grid = p0->Grid();
        LogIn12();
        CMonitorPlan* plan = MakeTour(taskWindows, 3600);
        const auto cleanup = qScopeGuard([this, ctx, p0, &plan] {
            StopTour(plan);
            HidePage0();
            ClearScreen0();
            p0->setPageNum(4);
            ctx->bRecoverPreview = false;
        });
        QList<WndRow> rows;
        QSet<QString> all;
        for (int w = 0; w < windows; ++w) {
            rows << WndRow{w, 12, w % 24};
            all << QStringLiteral("%1:12:%2").arg(w).arg(w % 24);
        }
        ClearScreen0();
        RestoreWindows(screenNumber, rows);
        QCOMPARE(grid->ShowWndNo(), windows);

        p0->StartTourPlan(plan->GetId());
        QVERIFY(p0->TourButton()->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(grid->ShowWndNo(), taskWindows, 5000);
        for (int w = 0; w < taskWindows; ++w)
            QCOMPARE(ctx->GetLiveWndInfo(0, w)->nPlayType, int(PLAY_TYPE_TOUR));

        m_window->SavePreview();
        const QString file = DataFolder() + QStringLiteral("/preview.xml");
        CSessionFiles::Preview saved = CSessionFiles::ReadPreview(file);
        QCOMPARE(saved.screenNumber, screenNumber);
        QVERIFY(saved.tour);
        QCOMPARE(saved.tourName, QString::number(plan->GetId()));
        QCOMPARE(Listed(saved.wnds), all);

        // The next run, with the home tab as the start page: the operator's windows come back,
        // the tour waits for its page; a close then still keeps it for the run after.
        StopTour(plan);
        plan = MakeTour(taskWindows, 3600);
        QVERIFY(CSessionFiles::WritePreview(file, [&] {
            CSessionFiles::Preview again = saved;
            again.tourName = QString::number(plan->GetId());
            return again;
        }()));
        ClearScreen0();
        p0->setPageNum(1);
        m_window->RestoreLastSession();
        QCoreApplication::processEvents();
        QCOMPARE(p0->WaitingTourPlan(), plan->GetId());
        QVERIFY(!p0->TourButton()->isChecked());
        QCOMPARE(grid->ShowWndNo(), windows);
        m_window->SavePreview();
        saved = CSessionFiles::ReadPreview(file);
        QVERIFY(saved.tour);
        QCOMPARE(saved.tourName, QString::number(plan->GetId()));
        QCOMPARE(Listed(saved.wnds), all);
        // The Live View page opened: the tour plays over the first windows.
        ShowPage0();
        QTRY_VERIFY_WITH_TIMEOUT(p0->TourButton()->isChecked(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(grid->ShowWndNo(), taskWindows, 5000);
        for (int w = taskWindows; w < windows; ++w) {
            const CPlayWndInfo* r = ctx->GetLiveWndInfo(0, w);
            QVERIFY2(r->nState == 1 && r->nChannel == w % 24, qPrintable(QStringLiteral("window %1").arg(w)));
        }
        m_window->SavePreview();
        QCOMPARE(Listed(CSessionFiles::ReadPreview(file).wnds), all);

        // Stopped, the tour gives back the split and the windows it took.
        p0->TourButton()->click();
        QVERIFY(!p0->TourButton()->isChecked());
        QCOMPARE(grid->ShowWndNo(), windows);
        for (int w = 0; w < windows; ++w) {
            const CPlayWndInfo* r = ctx->GetLiveWndInfo(0, w);
            QVERIFY2(r->nState == 1 && r->nDevId == 12 && r->nChannel == w % 24 && r->nPlayType == PLAY_TYPE_TREE,
                     qPrintable(QStringLiteral("window %1").arg(w)));
        }
    }

    // A tour of the last run runs only where it can be seen and stopped: whatever the start page,
    // it waits, turning no task and asking no device for a stream, until the first live page is
    // on screen; then it plays. The start page stays the one chosen.
    void restoredTourRunsOnlyOnScreen_data()
    {
        QTest::addColumn<int>("init");
        QTest::addColumn<bool>("onScreenAtStart");
        QTest::newRow("home tab only") << 0 << false;
        QTest::newRow("live view behind the home tab") << 1 << false;
        QTest::newRow("live view the current tab of the last run") << 2 << true;
    }
    void restoredTourRunsOnlyOnScreen()
    {
        QFETCH(int, init);
        QFETCH(bool, onScreenAtStart);
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        LogIn12();
        CMonitorPlan* plan = MakeTour(4, 1);
        const QString lastPage = DataFolder() + QStringLiteral("/LastPage.xml");
        const auto cleanup = qScopeGuard([this, ctx, p0, plan, lastPage] {
            StopTour(plan);
            HidePage0();
            RemoveAllTabs();
            ClearScreen0();
            p0->setPageNum(4);
            ctx->nInit = 0;
            ctx->bRecoverPreview = false;
            QFile::remove(lastPage);
        });
        ClearScreen0();
        RemoveAllTabs(); // the restored live tab is screen 0's
        ctx->nInit = init;
        ctx->bRecoverPreview = true;
        CSessionFiles::Page page;
        page.no = -1;
        page.current = 1;
        page.tabs = {TAB_HOME, TAB_LIVE};
        QVERIFY(CSessionFiles::WriteLastPage(lastPage, {page}));
        CSessionFiles::Preview preview;
        preview.screenNumber = 10;
        preview.tour = true;
        preview.tourName = QString::number(plan->GetId());
        QVERIFY(CSessionFiles::WritePreview(DataFolder() + QStringLiteral("/preview.xml"), preview));
        const int opensBefore = TourOpens();

        m_window->RestoreLastSession();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        if (!onScreenAtStart) {
            QVERIFY(!p0->isVisible());
            QCOMPARE(p0->WaitingTourPlan(), plan->GetId());
            QVERIFY(!p0->TourButton()->isChecked());
            QCOMPARE(ctx->nTourRunning.load(), 0);
            CProjectCommandHandler* hands = CProjectCommandHandler::PeekInstance();
            QVERIFY(!hands || !hands->Runner()->IsRunning());
            QCOMPARE(TourOpens(), opensBefore);
            for (int w = 0; w < CLiveViewRules::kWindows; ++w)
                QVERIFY2(ctx->GetLiveWndInfo(0, w)->nState == 0, qPrintable(QStringLiteral("window %1").arg(w)));
            // Still the start page chosen: the home tab is on screen.
            QVERIFY(m_window->currentWidget() != p0);
            ShowPage0();
        }
        QTRY_VERIFY_WITH_TIMEOUT(p0->TourButton()->isChecked(), 5000);
        QCOMPARE(p0->WaitingTourPlan(), -1);
        QVERIFY(CProjectCommandHandler::PeekInstance()->Runner()->IsRunning());
        QCOMPARE(ctx->nTourPlanNo, plan->GetId());
        QTRY_VERIFY_WITH_TIMEOUT(TourOpens() > opensBefore, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ctx->GetLiveWndInfo(0, 0)->nPlayType, int(PLAY_TYPE_TOUR), 5000);
    }

    // Windows of the last run open only where they can be seen and closed: whatever the start
    // page, they wait (no window marked, no reconnect step, no open asked of the live module)
    // until the first live page is on screen; then they open. A close meanwhile, or the page's
    // tab closed before it was ever shown, keeps them in preview.xml: the operator has not seen
    // them.
    void restoredWindowsOpenOnlyOnScreen_data()
    {
        QTest::addColumn<int>("init");
        QTest::addColumn<bool>("closeTab");
        QTest::newRow("home tab only") << 0 << false;
        QTest::newRow("live view behind the home tab") << 1 << false;
        QTest::newRow("live view tab of the last run closed unseen") << 2 << true;
    }
    void restoredWindowsOpenOnlyOnScreen()
    {
        QFETCH(int, init);
        QFETCH(bool, closeTab);
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        CQuadrix* grid = p0->Grid();
        LogIn12();
        const QString lastPage = DataFolder() + QStringLiteral("/LastPage.xml");
        const auto cleanup = qScopeGuard([this, ctx, p0, lastPage] {
            EndRun();
            RemoveAllTabs();
            p0->setPageNum(4);
            ctx->nInit = 0;
            ctx->bRecoverPreview = false;
            QFile::remove(lastPage);
        });
        EndRun();
        RemoveAllTabs();
        ctx->nInit = init;
        ctx->bRecoverPreview = true;
        CSessionFiles::Page page;
        page.no = -1;
        page.current = 0;
        page.tabs = {TAB_HOME, TAB_LIVE};
        QVERIFY(CSessionFiles::WriteLastPage(lastPage, {page}));
        const QList<WndRow> rows{{0, 12, 0}, {1, 12, 1}, {2, 12, 2}, {3, 12, 3}};
        QVERIFY(WritePart(QStringLiteral("admin"), 10, rows));
        const int opensBefore = TreeOpens();

        m_window->RestoreLastSession();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        if (closeTab) {
            QVERIFY(m_window->indexOf(p0) > 0);
            m_window->RemoveSubTabSlot(m_window->indexOf(p0));
            QCOMPARE(m_window->indexOf(p0), -1);
        }
        QVERIFY(!p0->isVisible());
        QCOMPARE(grid->ShowWndNo(), 4);
        QCOMPARE(p0->WaitingWindows().size(), 4);
        QVERIFY(!p0->ReconnectTimer()->isActive());
        // Even a reconnect step asks for nothing: no window waits for its device.
        p0->slot_TimerOut();
        for (int w = 0; w < CLiveViewRules::kWindows; ++w)
            QVERIFY2(ctx->GetLiveWndInfo(0, w)->nState == 0, qPrintable(QStringLiteral("window %1").arg(w)));
        QCOMPARE(TreeOpens(), opensBefore);
        // Closed now, the next run gets all four back.
        m_window->SavePreview();
        QCOMPARE(PartListed(QStringLiteral("admin")), Rows(rows));
        QCOMPARE(CSessionFiles::ReadPreview(PreviewPath()).screenNumber, 10);

        ShowPage0();
        QTRY_COMPARE_WITH_TIMEOUT(TreeOpens(), opensBefore + 4, 10000);
        QVERIFY(p0->WaitingWindows().isEmpty());
        for (const WndRow& row : rows) {
            const CPlayWndInfo* r = ctx->GetLiveWndInfo(0, row.at(0));
            QVERIFY(r->nState == 1 && r->nDevId == 12 && r->nChannel == row.at(2));
            QVERIFY(!grid->Title(row.at(0)).isEmpty());
        }
        m_window->SavePreview();
        QCOMPARE(PartListed(QStringLiteral("admin")), Rows(rows));
    }

    // A user without the live page's menu right gets no live window and no tour of the last run
    // (his own, or the last user's he would start from), although he may see those channels:
    // nothing would be on screen to see or stop. The file is left as it was, for the user who left
    // it and for this one once the right is given.
    void noLivePageRightRestoresNothing_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("the user's own part") << QStringLiteral("viewer");
        QTest::newRow("the last user's part") << QStringLiteral("admin");
        QTest::newRow("a file of the single-user form") << QString();
    }
    void noLivePageRightRestoresNothing()
    {
        QFETCH(QString, owner);
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        LogIn12();
        CMonitorPlan* plan = MakeTour(4, 1);
        const auto cleanup = qScopeGuard([this, ctx, p0, plan] {
            StopTour(plan);
            EndRun();
            p0->setPageNum(4);
            ctx->bRecoverPreview = false;
            LogInAs(QStringLiteral("admin"), 0xFFFF);
        });
        EndRun();
        ctx->nInit = 0;
        ctx->bRecoverPreview = true;
        const QList<WndRow> rows{{0, 12, 0}, {1, 12, 1}, {2, 12, 2}, {3, 12, 3}};
        QVERIFY(WritePart(owner, 10, rows, plan->GetId()));
        const QByteArray before = DataFixture::Read(PreviewPath());
        LogInAs(QStringLiteral("viewer"), 0xFFFF & ~0x8000, {"12:0", "12:1", "12:2", "12:3"});
        const int opensBefore = TreeOpens();
        const int tourOpensBefore = TourOpens();

        m_window->RestoreLastSession();
        QVERIFY(p0->WaitingWindows().isEmpty());
        QCOMPARE(p0->WaitingTourPlan(), -1);
        // Were the page ever put on screen, nothing of the last run would open in it.
        ShowPage0();
        QCoreApplication::processEvents();
        p0->slot_TimerOut();
        QVERIFY(!p0->TourButton()->isChecked());
        for (int w = 0; w < CLiveViewRules::kWindows; ++w)
            QVERIFY2(ctx->GetLiveWndInfo(0, w)->nState == 0, qPrintable(QStringLiteral("window %1").arg(w)));
        QCOMPARE(TreeOpens(), opensBefore);
        QCOMPARE(TourOpens(), tourOpensBefore);
        m_window->SavePreview();
        QCOMPARE(DataFixture::Read(PreviewPath()), before);
    }

    // "Switch user" there and back: the administrator plays four windows, a user who may see none
    // of those channels plays one of his own, then the administrator comes back, then the user
    // again from the file. Each gets back his own windows; preview.xml, read back after every
    // run, keeps both parts.
    void switchedUsersGetTheirOwnWindowsBack()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        LogIn12();
        const auto cleanup = qScopeGuard([this, ctx, p0] {
            EndRun();
            p0->setPageNum(4);
            ctx->bRecoverPreview = false;
            LogInAs(QStringLiteral("admin"), 0xFFFF);
            QFile::remove(PreviewPath());
        });
        EndRun();
        ctx->nInit = 0;
        ctx->bRecoverPreview = true;
        const QString admin = QStringLiteral("admin");
        const QString guard = QStringLiteral("guard");
        const QList<WndRow> adminRows{{0, 12, 0}, {1, 12, 1}, {2, 12, 2}, {3, 12, 3}};
        const QList<WndRow> guardRows{{0, 10, 0}};
        QVERIFY(WritePart(admin, 10, adminRows));
        // One run: the user logs in, the session comes back, the live page is opened.
        const auto run = [this, ctx](const QString& user, int menu, const QStringList& channels) {
            LogInAs(user, menu, channels);
            m_window->RestoreLastSession();
            ShowPage0();
            QSet<QString> shown;
            for (int w = 0; w < CLiveViewRules::kWindows; ++w) {
                const CPlayWndInfo* r = ctx->GetLiveWndInfo(0, w);
                if (r->nState == 1)
                    shown << QStringLiteral("%1:%2:%3").arg(w).arg(r->nDevId).arg(r->nChannel);
            }
            return shown;
        };
        const int allMenus = 0xFFFF;
        const int guardMenus = 0x8000 | 0x4000;

        QCOMPARE(run(admin, allMenus, {}), Rows(adminRows));
        m_window->SavePreview();
        EndRun();
        QCOMPARE(PartListed(admin), Rows(adminRows));

        QCOMPARE(run(guard, guardMenus, {"10:0"}), QSet<QString>());
        ctx->GetLiveWndInfo(0, 0)->MarkReopen(10, 0, 2, 0, PLAY_TYPE_TREE); // the guard's own window
        m_window->SavePreview();
        EndRun();
        QCOMPARE(PartListed(guard), Rows(guardRows));
        QCOMPARE(PartListed(admin), Rows(adminRows));

        QCOMPARE(run(admin, allMenus, {}), Rows(adminRows));
        m_window->SavePreview();
        EndRun();
        QCOMPARE(PartListed(admin), Rows(adminRows));
        QCOMPARE(PartListed(guard), Rows(guardRows));
        // The single-user form reads the last saver's windows.
        QCOMPARE(Listed(CSessionFiles::ReadPreview(PreviewPath()).wnds), Rows(adminRows));

        // The next start, from the file alone.
        QCOMPARE(run(guard, guardMenus, {"10:0"}), Rows(guardRows));
        m_window->SavePreview();
        EndRun();
        QCOMPARE(PartListed(guard), Rows(guardRows));
        QCOMPARE(PartListed(admin), Rows(adminRows));
    }

    // Closing the first live page by any road (its tab closed, its tab replaced by another page,
    // the detached window that holds it closed) stops the tour that plays on its windows:
    // nothing of it would be on screen, nor the button that stops it.
    void closingThePageStopsItsTour_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("tab closed") << QStringLiteral("close");
        QTest::newRow("tab replaced") << QStringLiteral("replace");
        QTest::newRow("detached window closed") << QStringLiteral("detached");
    }
    void closingThePageStopsItsTour()
    {
        QFETCH(QString, road);
        CAppContext* ctx = CAppContext::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0);
        LogIn12();
        CMonitorPlan* plan = MakeTour(4, 1);
        const auto cleanup = qScopeGuard([this, p0, plan] {
            StopTour(plan);
            ClearScreen0();
            p0->setPageNum(4);
        });
        CTabWindows* tabs = m_window->TabWindows();
        m_window->addTab(p0, QStringLiteral("Live View 1"));
        m_window->setCurrentWidget(p0);
        p0->StartTourPlan(plan->GetId());
        CProjectCommandHandler* hands = CProjectCommandHandler::PeekInstance();
        QVERIFY(hands && hands->Runner()->IsRunning());
        QTRY_COMPARE_WITH_TIMEOUT(ctx->GetLiveWndInfo(0, 0)->nPlayType, int(PLAY_TYPE_TOUR), 5000);

        if (road == QLatin1String("close")) {
            m_window->RemoveSubTabSlot(m_window->indexOf(p0));
        } else if (road == QLatin1String("replace")) {
            tabs->TabOpen(TAB_LOG, 0);
        } else {
            ChildTabWidget* child = tabs->Child(0);
            child->addTab(p0, QStringLiteral("Live View 1"));
            child->show();
            child->CloseAllTabs();
        }
        QCOMPARE(m_window->indexOf(p0), -1);
        QVERIFY(!hands->Runner()->IsRunning());
        QVERIFY(!p0->TourButton()->isChecked());
        QCOMPARE(ctx->nTourRunning.load(), 0);
        // What the tour showed is closed: no window of the page plays for it any more.
        for (int w = 0; w < CLiveViewRules::kWindows; ++w) {
            const CPlayWndInfo* r = ctx->GetLiveWndInfo(0, w);
            QVERIFY2(!(r->nState == 1 && r->nPlayType == PLAY_TYPE_TOUR),
                     qPrintable(QStringLiteral("window %1").arg(w)));
        }
    }

    // Every road that takes the live page out of its tab ends what the page ran, as the tab's
    // close button does: the stream and local recording of its window and the talk its tree
    // started reach the live and talk modules as stops. The recording is asked about first; a
    // cancel keeps the page in its tab with everything running.
    void closingThePageEndsTalkAndRecording_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("answer");
        QTest::newRow("tab closed") << QStringLiteral("close") << true;
        QTest::newRow("tab replaced") << QStringLiteral("replace") << true;
        QTest::newRow("detached window's close button") << QStringLiteral("detached") << true;
        QTest::newRow("detached window closed by the window manager") << QStringLiteral("window manager") << true;
        QTest::newRow("tab close cancelled") << QStringLiteral("close") << false;
        QTest::newRow("window manager close cancelled") << QStringLiteral("window manager") << false;
    }
    void closingThePageEndsTalkAndRecording()
    {
        QFETCH(QString, road);
        QFETCH(bool, answer);
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = COrganizationData::GetInstance();
        CDeviceHandle* handle = CDeviceHandle::GetInstance();
        CLiveViewWidget* p0 = Page(0);
        QVERIFY(p0 && handle);
        LogIn12();
        QCOMPARE(store->UpdateDevice(12,
                                     [](DEVICE_INFO& d) {
                                         d.TalkChannel = 1;
                                         d.DevFac = 2; // an SDK whose devices' menu offers the talk
                                     }),
                 0);
        const QByteArray key = CDeviceHandle::ChannelKey(12, 6);
        store->SetChannelState(key, CHANNEL_LIVE_STATE()); // no open of it under way
        CTabWindows* tabs = m_window->TabWindows();
        ChildTabWidget* child = tabs->Child(0);
        const bool detached = road == QLatin1String("detached") || road == QLatin1String("window manager");
        const auto cleanup = qScopeGuard([&] {
            if (ctx->nTalkDevId != 0)
                handle->StopTalk(ctx->nTalkDevId);
            store->UpdateDevice(12, [](DEVICE_INFO& d) {
                d.TalkChannel = 0;
                d.DevFac = 1;
            });
            store->SetChannelRecording(key, false);
            for (QTabWidget* window : {static_cast<QTabWidget*>(m_window.get()), static_cast<QTabWidget*>(child)})
                while (window->count() > 0)
                    window->removeTab(0);
            child->hide();
            ClearScreen0();
            m_asked.clear();
            m_answer = true;
        });
        QTabWidget* holder = detached ? static_cast<QTabWidget*>(child) : m_window.get();
        holder->addTab(p0, QStringLiteral("Live View 1"));
        holder->setCurrentWidget(p0);
        holder->show();
        // A window of the page plays and records (as the live module's answer leaves it), and
        // the page's tree starts a talk with the device.
        handle->OpenRealPlay(12, 6, 2, 1, PLAY_TYPE_TREE, 1);
        CPlayWndInfo* w = ctx->GetLiveWndInfo(0, 1);
        QCOMPARE(w->nState, 1);
        store->SetChannelRecording(key, true);
        w->bLocalRecord = true;
        CDeviceTreeWidget* tree = p0->Organizations()->Tree();
        const auto device = tree->findItems(QStringLiteral("10.0.0.2"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(device.size(), 1);
        tree->setCurrentItem(device.first());
        p0->Organizations()->RunMenuAction(COrganizationswnd::kTalk);
        QCOMPARE(ctx->nTalkDevId.load(), 12);
        // What reached the modules: stops of this talk, closes of this window with its recording.
        const auto talkStops = [] {
            int n = 0;
            for (const Inner_Envelope_t& e : Mods().All(InnerMsgCode::kStopTalk))
                n += e.msg.deviceId == 12 ? 1 : 0;
            return n;
        };
        const auto recordingCloses = [] {
            int n = 0;
            for (const Inner_Envelope_t& e : Mods().All(InnerMsgCode::kCloseWindow)) {
                InnerMsgCodec::CloseWindowRequest close;
                if (InnerMsgCodec::Decode(e.msg, &close) && close.deviceId == 12 && close.channel == 6
                    && close.windowCode == 1 && close.closeRecording == 1)
                    ++n;
            }
            return n;
        };
        const int stopsBefore = talkStops();
        const int closesBefore = recordingCloses();

        m_answer = answer;
        if (road == QLatin1String("close"))
            m_window->RemoveSubTabSlot(m_window->indexOf(p0));
        else if (road == QLatin1String("replace"))
            tabs->TabOpen(TAB_LOG, 0);
        else if (road == QLatin1String("detached"))
            child->CloseAllTabs();
        else
            child->close();
        // The question names both: the window's recording and the talk's device.
        const QString question =
            CInitLanguage::GetInstance()
                ->Translate(QStringLiteral(
                    "LiveView.Closing this page stops its local recordings and the talk with %1. Close it?"))
                .arg(QStringLiteral("10.0.0.2"));
        QCOMPARE(m_asked, QStringList{question});
        if (!answer) {
            QCOMPARE(holder->indexOf(p0), 0);
            QVERIFY(holder->isVisible());
            QCOMPARE(w->nState, 1);
            QVERIFY(w->bLocalRecord);
            QCOMPARE(ctx->nTalkDevId.load(), 12);
            QCOMPARE(talkStops(), stopsBefore);
            QCOMPARE(recordingCloses(), closesBefore);
            return;
        }
        QCOMPARE(m_window->indexOf(p0), -1);
        QCOMPARE(child->indexOf(p0), -1);
        QVERIFY(!child->isVisible());
        QCOMPARE(w->nState, 0);
        QCOMPARE(ctx->nTalkDevId.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(talkStops(), stopsBefore + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(recordingCloses(), closesBefore + 1, 10000);
    }

    // The record button of a live window shows what the device handle reports: the module
    // started or stopped the recording. It reaches the page and window the address names.
    void recordButtonFollowsTheModule()
    {
        CLiveViewWidget* p0 = Page(0);
        CLiveViewWidget* p2 = Page(2);
        QVERIFY(p0 && p2);
        const auto cleanup = qScopeGuard([p0, p2] {
            p0->Grid()->ResetWnd(5);
            p2->Grid()->ResetWnd(5);
        });
        p2->Grid()->SetTitle(5, QStringLiteral("Gate"));
        p0->Grid()->SetTitle(5, QStringLiteral("Door"));
        CQuadrixButton* record = RecordButton(p2->Grid(), 5);
        QCOMPARE(widgetfixture::RedPixels(record), 0);
        m_window->SetWndBtnState(2005, BTN_RECORD, 1);
        QTRY_VERIFY_WITH_TIMEOUT(p2->Grid()->btncheck(5, BTN_RECORD), 5000);
        QVERIFY(widgetfixture::RedPixels(record) > 0);
        QVERIFY(!p0->Grid()->btncheck(5, BTN_RECORD));
        QCOMPARE(widgetfixture::RedPixels(RecordButton(p0->Grid(), 5)), 0);
        m_window->SetWndBtnState(2005, BTN_RECORD, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!p2->Grid()->btncheck(5, BTN_RECORD), 5000);
        QCOMPARE(widgetfixture::RedPixels(record), 0);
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

        // A window that decodes has been built (its stream opened into its drawing widget).
        p2->Grid()->GetHWND(6);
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

    // A stream the device handle opens into a live window not built yet (off the page's split,
    // or on it and waiting for its slice) has the page build that window first, and names the
    // window's own drawing widget.
    void streamIntoAWindowNotBuilt_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("channel");
        QTest::newRow("off the split") << 4 << 70 << 9;
        QTest::newRow("waiting for its slice") << 64 << 60 << 8;
    }

    void streamIntoAWindowNotBuilt()
    {
        QFETCH(int, split);
        QFETCH(int, window);
        QFETCH(int, channel);
        LogIn12();
        CLiveViewWidget* p = Page(2);
        QVERIFY(p);
        p->setPageNum(4);
        QTRY_COMPARE(p->Grid()->WaitingWindows(), 0);
        p->setPageNum(split);
        QVERIFY(!p->Grid()->IsBuilt(window));
        CAppContext* ctx = CAppContext::GetInstance();
        QCOMPARE(ctx->GetLiveWndInfo(2, window)->nNativeWnd, quint64(0));
        const int before = Mods().Count(InnerMsgCode::kOpenChannel);
        const int code = 2000 + window;
        CDeviceHandle::GetInstance()->OpenRealPlay(12, channel, 2, code, PLAY_TYPE_TREE, 0);
        QVERIFY(p->Grid()->IsBuilt(window));
        QCOMPARE(p->Grid()->Cell(window)->isVisibleTo(p), p->Grid()->ShownWindows().contains(window));
        const auto* video = qobject_cast<CVideoWidget*>(p->Grid()->GetHWND(window));
        QVERIFY(video);
        QCOMPARE(ctx->GetLiveWndInfo(2, window)->nNativeWnd, quint64(video->WindowId()));
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kOpenChannel), before + 1, 10000);
        const InnerMsgCodec::OpenChannel open = InnerMsgCodec::DecodeOpenChannel(
            Mods().All(InnerMsgCode::kOpenChannel).last().msg);
        QCOMPARE(open.windowCode, code);
        QCOMPARE(open.windowId, video->WindowId());
        // The slices go on around it; the window keeps its drawing widget.
        QTRY_COMPARE(p->Grid()->WaitingWindows(), 0);
        QCOMPARE(p->Grid()->GetHWND(window), static_cast<QWidget*>(const_cast<CVideoWidget*>(video)));
        CDeviceHandle::GetInstance()->CloseRealPlay(code, PLAY_TYPE_TREE);
        ctx->GetLiveWndInfo(2, window)->Reset();
        p->Grid()->ResetWnd(window);
        p->setPageNum(4);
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
        QTRY_COMPARE_WITH_TIMEOUT(video->ShownText(), connecting, 10000);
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

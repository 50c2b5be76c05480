#include "handlefixture.h"
#include "mainwindowfixture.h"

#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"
#include "handles/streamowner.h"
#include "mainwindow/childtabwidget.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/sessionfiles.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "pages/emap/emapdlg.h"
#include "pages/emap/emapitemkey.h"
#include "pages/emap/mapview.h"
#include "pages/emap/viewdialog.h"
#include "pages/event/alarmvideodlg.h"
#include "pages/liveview/liveviewwidget.h"
#include "widgets/quadrixhost.h"

#include <QPointer>
#include <QWindow>
#include <QtTest>

using namespace mwfixture;

// The program's end as main() builds and tears it down: the e-map window and the alarm video
// pop-up are children of the main window, so they are deleted after its destructor has deleted
// the request handles. Every window that plays must have ended its streams through the live
// device handle before that, and reach no handle afterwards.
class TestShutdownStreams : public QObject
{
    Q_OBJECT

    static constexpr int kCamera = 10; // the fixture's IPC with 4 channels

private slots:
    void initTestCase()
    {
        Setup();
        CQuadrixHost::Install();
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            if (type == TAB_LIVE)
                return new CLiveViewWidget(screen);
            return new CPlainPage(type, screen);
        });
    }

    void init() { FreshStart(); }

    // An e-map pop-up, an alarm window, a live window of a page in a detached window and a talk:
    // each closed through the handle while it lived (the posts reach the handle's window side),
    // none reached afterwards (the old order crashed in the e-map view's destructor).
    void everyStreamEndsBeforeTheHandles()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        const int ownersBefore = CStreamOwner::Count();
        auto* window = new FatherTabWidget(nullptr, QuietServices());
        handlefixture::FakeWindow posts; // outlives the window: what the handle posted, in order
        CDeviceHandle* handle = CDeviceHandle::GetInstance();
        QVERIFY(handle);
        handle->SetWindow(&posts);
        COrganizationData* store = COrganizationData::GetInstance();
        store->UpdateDevice(kCamera, [](DEVICE_INFO& d) { d.LoginHandle = 110; });
        store->SetDeviceState(kCamera, 2);

        // As main() makes them.
        QPointer<CAlarmVideoDlg> alarm = new CAlarmVideoDlg(window);
        auto* emap = new CEMapDlg(window);
        QPointer<CViewDialog> popup = emap->View()->Popup();

        // The e-map: a click on the camera's icon plays it in the pop-up.
        emap->View()->openview(EmapItemKey::Device(kCamera, 1, 0));
        CPlayWndInfo* emapRecord = ctx->GetEmapWndInfo(emap->View()->VideoWindowIndex());
        QCOMPARE(emapRecord->nPlayStatus, 1);
        // An alarm's linkage opened channel 1 in the pop-up's first window.
        handle->OpenRealPlay(kCamera, 1, 2, 0, PLAY_TYPE_ALARM, 0);
        QCOMPARE(ctx->GetAlarmWndInfo(0)->nPlayStatus, 1);
        // Live View 1 in a detached window plays channel 2, and its tree started a talk.
        QCOMPARE(window->TabWindows()->Child(0)->OpenPageInChildWindow(TAB_LIVE), 1);
        handle->OpenRealPlay(kCamera, 2, 2, 0, PLAY_TYPE_TREE, 0);
        QCOMPARE(ctx->GetLiveWndInfo(0, 0)->nPlayStatus, 1);
        handle->StartTalk(kCamera, 2, 0);
        posts.posted.clear();

        delete window;

        // Deleted with the window, after its destructor; nothing of them stays listed.
        QVERIFY(alarm.isNull());
        QVERIFY(popup.isNull());
        QCOMPARE(CStreamOwner::Count(), ownersBefore);
        struct Close
        {
            int family;
            int window;
        };
        QVector<Close> closes;
        for (const Inner_Msg_t& m : posts.Codes(InnerMsgCode::kCloseWindow)) {
            InnerMsgCodec::CloseWindowRequest close;
            QVERIFY(InnerMsgCodec::Decode(m, &close));
            QCOMPARE(close.deviceId, kCamera);
            closes.append({close.family, close.windowCode});
        }
        auto closed = [&](int family, int window) {
            return std::any_of(closes.cbegin(), closes.cend(),
                               [&](const Close& c) { return c.family == family && c.window == window; });
        };
        QVERIFY2(closed(PLAY_TYPE_EMAP, emapRecord->nWndIndex), "the e-map pop-up's stream was not closed");
        QVERIFY2(closed(PLAY_TYPE_ALARM, 0), "the alarm window's stream was not closed");
        QVERIFY2(closed(PLAY_TYPE_TREE, 0), "the detached live page's stream was not closed");
        QCOMPARE(posts.Codes(InnerMsgCode::kStopTalk).size(), 1);
        QCOMPARE(emapRecord->nPlayStatus, 0);
        QCOMPARE(ctx->GetAlarmWndInfo(0)->nPlayStatus, 0);
        QCOMPARE(ctx->GetLiveWndInfo(0, 0)->nPlayStatus, 0);
        QCOMPARE(ctx->nTalkDevId, 0);
    }

    // Every road out saves the same session: the detached windows in use, with their pages,
    // current tab and place, although the close hides them before the save at the loop's end.
    void detachedWindowsSavedByEveryClose_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("title row (window manager)") << "window manager";
        QTest::newRow("close button") << "close button";
        QTest::newRow("after the backup program") << "backup program";
    }
    void detachedWindowsSavedByEveryClose()
    {
        QFETCH(QString, road);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nInit = 2;
        const QString path = DataFolder() + QStringLiteral("/LastPage.xml");
        const QVector<CSessionFiles::Page> pages{
            {-1, 0, 0, 0, {TAB_LOG}}, {2, 1, 40, 50, {TAB_EVENT, TAB_DEVICES}}, {7, 0, 300, 200, {TAB_USERS}}};
        QVERIFY(CSessionFiles::WriteLastPage(path, pages));
        auto* window = new FatherTabWidget(nullptr, QuietServices());
        window->RestoreLastSession();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (int no : {2, 7})
            QVERIFY(window->TabWindows()->Child(no)->isVisible());
        QVERIFY(QFile::remove(path));

        if (road == QLatin1String("window manager"))
            window->windowHandle()->close();
        else if (road == QLatin1String("close button"))
            emit window->TabWindows()->MainTitle()->sig_closeClicked();
        else
            window->on_closeBtn_clicked(true, false);
        QVERIFY(!window->isVisible());
        for (int no : {2, 7})
            QVERIFY(!window->TabWindows()->Child(no)->isVisible());
        // What the loop's end (aboutToQuit) does.
        window->SavePreview();
        delete window;
        ctx->nInit = 0;

        QVector<CSessionFiles::Page> saved;
        QVERIFY(CSessionFiles::ReadLastPage(path, &saved));
        QCOMPARE(saved.size(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(saved[i].no, pages[i].no);
            QCOMPARE(saved[i].current, pages[i].current);
            QCOMPARE(saved[i].tabs, pages[i].tabs);
            if (pages[i].no >= 0)
                QCOMPARE(QPoint(saved[i].x, saved[i].y), QPoint(pages[i].x, pages[i].y));
        }
    }
};

QTEST_MAIN(TestShutdownStreams)
#include "test_shutdownstreams.moc"

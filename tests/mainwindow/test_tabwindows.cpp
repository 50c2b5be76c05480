#include "mainwindowfixture.h"

#include "core/alarmcount.h"
#include "mainwindow/action.h"
#include "mainwindow/childtabwidget.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/newtab.h"
#include "mainwindow/pagetitles.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "widgets/picturetoolbutton.h"
#include "widgets/skinstyle.h"

#include <QLayout>
#include "media/videowidget.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QDialog>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace mwfixture;

namespace {
std::unique_ptr<FatherTabWidget> MakeWindow(QStringList* told = nullptr)
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.backup = std::make_shared<FakeBackup>();
    services.ask = [](const QString&) { return 0; };
    services.inform = [told](const QString& text) {
        if (told)
            told->append(text);
    };
    services.exitLoop = [](int) {};
    services.lockScreen = [] {};
    services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
    auto w = std::make_unique<FatherTabWidget>(nullptr, services);
    w->resize(1024, 768);
    w->move(0, 0);
    w->RestoreLastSession();
    w->show();
    return w;
}

// Feeds a video window pictures from a thread of its own, as a decode thread does, until it is
// stopped (at most one minute).
class PictureFeeder
{
public:
    explicit PictureFeeder(VideoSurfacePtr surface)
        : m_thread([this, surface] {
              const int w = 64, h = 48;
              std::vector<uint8_t> y(size_t(w * h)), u(size_t(w * h / 4), 128), v(size_t(w * h / 4), 128);
              QElapsedTimer clock;
              clock.start();
              for (int n = 0; !m_stop && clock.elapsed() < 60000; ++n) {
                  std::fill(y.begin(), y.end(), uint8_t(16 + n % 200));
                  surface->Present(y.data(), u.data(), v.data(), w, h, QRect());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a decode thread's pace
              }
          })
    {
    }
    ~PictureFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QString Title(int type, int screen = 0)
{
    return CPageTitles::Title(type, screen);
}

QStringList Titles(QTabWidget* w)
{
    QStringList out;
    for (int i = 0; i < w->count(); ++i)
        out << CTabWindows::TabTitle(w, i);
    return out;
}

// A press in window coordinates, as the title row receives it.
void Press(QWidget* w, QPoint at)
{
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}
} // namespace

class TestTabWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Setup();
        FreshData();
    }
    void init()
    {
        // A fresh start: home tab only, every right, window state and live screens cleared.
        CAppContext* ctx = CAppContext::GetInstance();
        std::fill(std::begin(ctx->bLiveScreenInUse), std::end(ctx->bLiveScreenInUse), false);
        ctx->bMaximized = false;
        ctx->bAlarmSound = true;
        ctx->nMenuRight = 0xFFFF;
        ctx->nInit = 0;
        ctx->bRecoverPreview = false;
        CTitleArea::SetMenuRunner([](QMenu*, QPoint) {});
    }

    // From a home tab a page replaces it; the keeping form inserts before the current tab; a
    // page open anywhere is brought forward instead of opened again.
    void openFindAndCloseAcrossWindows()
    {
        auto w = MakeWindow();
        CTabWindows* tabs = w->TabWindows();
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_HOME)});
        QCOMPARE(tabs->OpenTabCount(), 1);

        w->slot_TabOpen(TAB_PLAYBACK);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_PLAYBACK)});
        QCOMPARE(tabs->OpenTabCount(), 1);
        QWidget* playback = CGuiCenter::GetInstance()->GetPlaybackPage();
        QCOMPARE(w->widget(0), playback);

        w->slot_TabOpen(TAB_EVENT, 1);
        QCOMPARE(Titles(w.get()), (QStringList{Title(TAB_EVENT), Title(TAB_PLAYBACK)}));
        QCOMPARE(w->currentIndex(), 0);
        QCOMPARE(tabs->OpenTabCount(), 2);

        // Playback dragged onto the desktop: the first free window, 1024x768 at the release point.
        tabs->sloself_tabDrag(1, QPoint(300, 320));
        ChildTabWidget* child = tabs->Child(0);
        QVERIFY(child->isVisible());
        QCOMPARE(child->size(), QSize(1024, 768));
        QCOMPARE(child->pos(), QPoint(300, 320));
        QCOMPARE(child->widget(0), playback);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_EVENT)});
        QCOMPARE(tabs->OpenTabCount(), 2);

        // Asking again finds it there; nothing is inserted anywhere.
        w->slot_TabOpen(TAB_PLAYBACK, 1);
        QCOMPARE(w->count(), 1);
        QCOMPARE(child->count(), 1);
        QCOMPARE(child->currentWidget(), playback);

        // From the detached window's home tab (at the right end) a page goes in before the home tab.
        child->AddNewTab();
        QCOMPARE(tabs->OpenTabCount(), 3);
        child->slot_TabOpen(TAB_LOG);
        QCOMPARE(Titles(child), (QStringList{Title(TAB_PLAYBACK), Title(TAB_LOG), Title(TAB_HOME)}));
        QCOMPARE(tabs->OpenTabCount(), 4);
        // ... and a page open in the main window is brought forward there.
        child->setCurrentIndex(2);
        child->slot_TabOpen(TAB_EVENT);
        QCOMPARE(child->count(), 3);
        QCOMPARE(w->currentIndex(), 0);

        // Closing a tab lowers the count; the page lives on and comes back as it was.
        const int log = Titles(child).indexOf(Title(TAB_LOG));
        QWidget* logPage = child->widget(log);
        child->RemoveSubTabSlot(log);
        QCOMPARE(tabs->OpenTabCount(), 3);
        w->slot_TabOpen(TAB_LOG, 1);
        QCOMPARE(w->widget(w->currentIndex()), logPage);
        QCOMPARE(tabs->OpenTabCount(), 4);

        // The window manager closes the detached window: its tabs no longer count.
        child->close();
        QVERIFY(!child->isVisible());
        QCOMPARE(tabs->OpenTabCount(), 2);
        QCOMPARE(CAppContext::GetInstance()->nOpenTabCount, 2);
        // Its pages are out of every search: opening one takes it out of the hidden window.
        w->slot_TabOpen(TAB_PLAYBACK, 1);
        QCOMPARE(w->widget(w->currentIndex()), playback);
        QCOMPARE(child->indexOf(playback), -1);

        // Closing the last tab of the main window brings a new home tab.
        while (w->count() > 1)
            w->RemoveSubTabSlot(0);
        QWidget* last = w->widget(0);
        w->RemoveSubTabSlot(0);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_HOME)});
        QVERIFY(w->widget(0) != last);
    }

    // A tab dragged into a detached window and back keeps its page object, and a video window
    // on it keeps showing the pictures a decode thread hands it throughout.
    void pageSurvivesDetachAndReturn()
    {
        auto w = MakeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        CTabWindows* tabs = w->TabWindows();
        w->slot_TabOpen(TAB_LIVE);
        QWidget* live = CGuiCenter::GetInstance()->PeekPage(TAB_LIVE, 0);
        QVERIFY(live);
        auto* video = new CVideoWidget(live);
        video->setMinimumSize(160, 120);
        video->SetVideoMode(true);
        live->layout()->addWidget(video);
        auto feeder = std::make_unique<PictureFeeder>(video->Surface());
        auto shown = [video] { return video->Surface()->ShownCount(); };
        QTRY_VERIFY_WITH_TIMEOUT(shown() > 3, 10000);

        tabs->sloself_tabDrag(w->indexOf(live), QPoint(200, 200));
        ChildTabWidget* child = tabs->Child(0);
        QCOMPARE(child->widget(0), live);
        QCOMPARE(CTabWindows::TabTitle(child, 0), Title(TAB_LIVE, 0));
        QVERIFY(QTest::qWaitForWindowExposed(child));
        quint64 before = shown();
        QTRY_VERIFY_WITH_TIMEOUT(shown() > before + 3, 10000);
        // The main window got a new home tab when its last tab left.
        QCOMPARE(w->count(), 0);
        emit tabs->MainBar()->sig_tabcount0();
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_HOME)});

        // Back onto the main window's top strip: first and current there; the window is free.
        QSignalSpy moved(child, &ChildTabWidget::sig_tabDrag);
        child->slol_tabDrag(0, w->pos() + QPoint(400, 10));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(w->widget(0), live);
        QCOMPARE(w->currentIndex(), 0);
        QVERIFY(!child->isVisible());
        before = shown();
        QTRY_VERIFY_WITH_TIMEOUT(shown() > before + 3, 10000);
        QCOMPARE(video->parentWidget(), live);
        // Its screen number stays bound to it: the next live view is screen 2.
        w->slot_TabOpen(TAB_LIVE, 1);
        QCOMPARE(CTabWindows::TabTitle(w.get(), w->currentIndex()), Title(TAB_LIVE, 1));
        feeder.reset();
        delete video;
    }

    // Live screens 1 to 4 take the lowest free number; a fifth request says four are the most
    // and shows live view 1.
    void liveScreens()
    {
        QStringList told;
        auto w = MakeWindow(&told);
        CTabWindows* tabs = w->TabWindows();
        for (int i = 0; i < 4; ++i)
            w->slot_TabOpen(TAB_LIVE, 1);
        QStringList titles = Titles(w.get());
        for (int s = 0; s < 4; ++s)
            QVERIFY2(titles.contains(Title(TAB_LIVE, s)), qPrintable(titles.join(',')));
        QVERIFY(told.isEmpty());
        // Live view 3 lives in a detached window; the search still sees it.
        tabs->sloself_tabDrag(w->indexOf(CGuiCenter::GetInstance()->PeekPage(TAB_LIVE, 2)), QPoint(500, 500));
        const int count = tabs->OpenTabCount();
        w->setCurrentIndex(0);
        w->slot_TabOpen(TAB_LIVE, 1);
        QCOMPARE(tabs->OpenTabCount(), count);
        QCOMPARE(CTabWindows::TabTitle(w.get(), w->currentIndex()), Title(TAB_LIVE, 0));
        QCOMPARE(told, QStringList{QStringLiteral("At most four live views can be open.")});
        // The fifth live view tile of a home tab says the same and opens nothing.
        told.clear();
        w->AddNewTab();
        auto* home = qobject_cast<CNewtab*>(w->currentWidget());
        QVERIFY(home);
        emit home->sig_TabOpen(TAB_LIVE);
        QCOMPARE(told, QStringList{QStringLiteral("At most four live views can be open.")});
        QCOMPARE(tabs->OpenTabCount(), count + 1);
        QCOMPARE(CTabWindows::TabTitle(w.get(), w->currentIndex()), Title(TAB_LIVE, 0));
        told.clear();
        // Closing live view 2 frees its number for the next request, on screen 2's page.
        QWidget* second = CGuiCenter::GetInstance()->PeekPage(TAB_LIVE, 1);
        w->RemoveSubTabSlot(w->indexOf(second));
        w->slot_TabOpen(TAB_LIVE, 1);
        QCOMPARE(w->widget(w->currentIndex()), second);
        QCOMPARE(CTabWindows::TabTitle(w.get(), w->currentIndex()), Title(TAB_LIVE, 1));
        QVERIFY(told.isEmpty());
    }

    // The "+" of the main and of a detached window opens the home tab at the right end, next to
    // the button, and the tabs before it keep their places; a tile chosen there opens in its place.
    void newTabOpensAtTheRight()
    {
        auto w = MakeWindow();
        CTabWindows* tabs = w->TabWindows();
        w->slot_TabOpen(TAB_EVENT);
        w->slot_TabOpen(TAB_LOG, 1);
        w->setCurrentIndex(0);
        const QStringList before = Titles(w.get());
        QCOMPARE(before, (QStringList{Title(TAB_LOG), Title(TAB_EVENT)}));
        const QPoint add = tabs->MainTitle()->Layout().ButtonRect(CTitleLayout::AddTabButton).center();
        Press(w.get(), add);
        QCOMPARE(Titles(w.get()), before + QStringList{Title(TAB_HOME)});
        QCOMPARE(w->currentIndex(), 2);
        auto* home = qobject_cast<CNewtab*>(w->widget(2));
        QVERIFY(home);
        emit home->sig_TabOpen(TAB_USERS);
        QCOMPARE(Titles(w.get()), before + QStringList{Title(TAB_USERS)});
        QCOMPARE(w->currentIndex(), 2);

        // A detached window does the same.
        tabs->sloself_tabDrag(0, QPoint(300, 300));
        ChildTabWidget* child = tabs->Child(0);
        QCOMPARE(Titles(child), QStringList{Title(TAB_LOG)});
        QVERIFY(QTest::qWaitForWindowExposed(child));
        Press(child, child->TitleArea()->Layout().ButtonRect(CTitleLayout::AddTabButton).center());
        QCOMPARE(Titles(child), (QStringList{Title(TAB_LOG), Title(TAB_HOME)}));
        QCOMPARE(child->currentIndex(), 1);
    }

    // Without the page's menu right no path opens it.
    void pageRefusedWithoutRight()
    {
        auto w = MakeWindow();
        CTabWindows* tabs = w->TabWindows();
        CAppContext::GetInstance()->nMenuRight = 0xFFFF & ~0x4000 & ~0x40 & ~0x2;
        w->slot_TabOpen(TAB_PLAYBACK);
        w->slot_TabOpen(TAB_PLAYBACK, 1);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_HOME)});
        QCOMPARE(w->OpenPageInMainWindow(TAB_PLAYBACK), 0);
        QVERIFY(!w->OpenRemoteConfigure(1));
        ChildTabWidget* child = tabs->Child(0);
        child->AddNewTab();
        child->slot_TabOpen(TAB_PLAYBACK);
        QCOMPARE(child->count(), 1);
        QCOMPARE(child->OpenPageInChildWindow(TAB_PLAYBACK), 0);
        QCOMPARE(child->count(), 1);
        // A new home page hides the tile, and the title row hides the settings button: a click
        // where it stands for others reaches the user button beside it, never the settings.
        w->AddNewTab();
        auto* home = qobject_cast<CNewtab*>(w->currentWidget());
        QVERIFY(home);
        QVERIFY(!home->Tile("Playback")->isVisibleTo(home));
        QSignalSpy settings(tabs->MainTitle(), &CTitleArea::sig_settingsClicked);
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        const QRect shown = tabs->MainTitle()->Layout().ButtonRect(CTitleLayout::SettingButton);
        QVERIFY(!shown.isEmpty());
        CAppContext::GetInstance()->nMenuRight = 0xFFFF & ~0x4000 & ~0x40 & ~0x2;
        QVERIFY(tabs->MainTitle()->Layout().ButtonRect(CTitleLayout::SettingButton).isEmpty());
        QCOMPARE(tabs->MainTitle()->Layout().ButtonRect(CTitleLayout::UserButton).right(), shown.right());
        Press(w.get(), shown.center());
        QCOMPARE(settings.count(), 0);
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        Press(w.get(), shown.center());
        QCOMPARE(settings.count(), 1);
        // The restore path adds nothing for device configuration.
        QCOMPARE(w->OpenPageInMainWindow(TAB_DEVICE_CFG), 0);
    }

    // A kind the factory builds no page for opens nothing on any path, not a blank tab, and the
    // other kinds still open.
    void pageWithoutBuilderOpensNoTab()
    {
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            return type == TAB_RECORD_PLAN ? nullptr : new CPlainPage(type, screen);
        });
        auto w = MakeWindow();
        w->slot_TabOpen(TAB_RECORD_PLAN);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_HOME)});
        QCOMPARE(w->OpenPageInMainWindow(TAB_RECORD_PLAN), 0);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_HOME)});
        ChildTabWidget* child = w->TabWindows()->Child(0);
        child->AddNewTab();
        child->slot_TabOpen(TAB_RECORD_PLAN);
        QCOMPARE(child->count(), 1);
        QCOMPARE(child->OpenPageInChildWindow(TAB_RECORD_PLAN), 0);
        QCOMPARE(child->count(), 1);
        QCOMPARE(CGuiCenter::GetInstance()->PeekPage(TAB_RECORD_PLAN), nullptr);
        w->slot_TabOpen(TAB_USERS);
        QCOMPARE(Titles(w.get()), QStringList{Title(TAB_USERS)});
        CPlainPage::InstallAll();
    }

    // Tabs beyond the fit count are reached through the list button's menu; choosing one
    // moves it first.
    void tabListMenu()
    {
        auto w = MakeWindow();
        CTabWindows* tabs = w->TabWindows();
        CTitleArea* title = tabs->MainTitle();
        const int types[] = {TAB_EVENT, TAB_PLAYBACK, TAB_EMAP, TAB_LOG,
                             TAB_USERS, TAB_DEVICES,  TAB_TOUR, TAB_EVENT_CFG};
        for (int t : types)
            w->slot_TabOpen(t, 1);
        const int fit = title->FitTabCount();
        QVERIFY2(fit > 0 && fit < w->count(), qPrintable(QString::number(fit)));
        QCOMPARE(title->VisibleTabCount(), fit);
        QVERIFY(title->ListButtonShown());
        QCOMPARE(tabs->MainBar()->sizeHint().width(), fit * 100);
        const QStringList before = Titles(w.get());
        QStringList offered;
        CTitleArea::SetMenuRunner([&offered](QMenu* menu, QPoint) {
            for (QAction* a : menu->actions())
                offered << a->text();
            menu->actions().last()->trigger();
        });
        Press(w.get(), title->Layout().ButtonRect(CTitleLayout::TabListButton).center());
        QCOMPARE(offered, before.mid(fit));
        QCOMPARE(CTabWindows::TabTitle(w.get(), 0), before.last());
        QCOMPARE(w->currentIndex(), 0);
        // The tab that was last visible is now the first hidden one.
        QCOMPARE(CTabWindows::TabTitle(w.get(), fit), before.at(fit - 1));
        // Each add-tab press adds a home tab until 18 tabs are open.
        const QPoint add = title->Layout().ButtonRect(CTitleLayout::AddTabButton).center();
        for (int i = 0; i < 20; ++i)
            Press(w.get(), add);
        QCOMPARE(tabs->OpenTabCount(), 18);
        QCOMPARE(CTabWindows::TabTitle(w.get(), 0), Title(TAB_HOME));
    }

    // A detached window maximises over the primary screen (whole, or without the task bar by
    // Maxtype) and restores its former geometry; its close button closes every tab it holds.
    void detachedWindowButtons()
    {
        auto w = MakeWindow();
        CTabWindows* tabs = w->TabWindows();
        w->slot_TabOpen(TAB_EVENT, 1);
        w->slot_TabOpen(TAB_LOG, 1);
        w->slot_TabOpen(TAB_USERS, 1);
        for (int i = 0; i < 3; ++i)
            tabs->sloself_tabDrag(0, i == 0 ? QPoint(100, 100) : QPoint(400, 110));
        ChildTabWidget* child = tabs->Child(0);
        QCOMPARE(child->count(), 3);
        QVERIFY(QTest::qWaitForWindowExposed(child));
        CTitleArea* title = child->TitleArea();
        QCOMPARE(title->Layout().ButtonRect(CTitleLayout::CpuButton), QRect());
        const QRect normal = child->geometry();
        CAppContext::GetInstance()->bMaxtype = true;
        Press(child, title->Layout().ButtonRect(CTitleLayout::MaxButton).center());
        QVERIFY(title->Maximised());
        QTRY_COMPARE_WITH_TIMEOUT(child->geometry(), QGuiApplication::primaryScreen()->geometry(), 10000);
        Press(child, title->Layout().ButtonRect(CTitleLayout::RestoreButton).center());
        QTRY_COMPARE_WITH_TIMEOUT(child->geometry(), normal, 10000);
        CAppContext::GetInstance()->bMaxtype = false;

        const int count = tabs->OpenTabCount();
        Press(child, title->Layout().ButtonRect(CTitleLayout::CloseButton).center());
        QVERIFY(!child->isVisible());
        QCOMPARE(child->count(), 0);
        QCOMPARE(tabs->OpenTabCount(), count - 3);
        // The main window did not close.
        QVERIFY(w->isVisible());
    }

    void styleSheetAndButtons()
    {
        auto w = MakeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        CTabWindows* tabs = w->TabWindows();
        CTitleArea* title = tabs->MainTitle();
        // A lone home tab gets the home sheet; anything else the common one.
        QVERIFY(tabs->MainBar()->styleSheet().contains(QStringLiteral("only tab is a home tab")));
        w->slot_TabOpen(TAB_EVENT, 1);
        QVERIFY(!tabs->MainBar()->styleSheet().contains(QStringLiteral("only tab is a home tab")));
        QVERIFY(!tabs->MainBar()->styleSheet().isEmpty());

        // The alarm sound switch flips with every press and is never stored.
        const QPoint sound = title->Layout().ButtonRect(CTitleLayout::AlarmSoundButton).center();
        Press(w.get(), sound);
        QVERIFY(!CAppContext::GetInstance()->bAlarmSound);
        Press(w.get(), sound);
        QVERIFY(CAppContext::GetInstance()->bAlarmSound);

        // The alarm badge reads "99+" above 99 (drawn in white on the badge).
        CAlarmCount::Instance().Set(100, 0, 100);
        const QRect badge = title->Layout().AlarmCountRect();
        const QImage shot = w->grab(badge).toImage();
        int white = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                white += shot.pixelColor(x, y).lightness() > 240 ? 1 : 0;
        QVERIFY(white > 10);
        CAlarmCount::Instance().Set(0, 0, 0);

        // Hovering a button shows its picture; leaving the window clears it.
        const QPoint close = title->Layout().ButtonRect(CTitleLayout::CloseButton).center();
        QTest::mouseMove(w.get(), close);
        QCOMPARE(title->HoverButton(), int(CTitleLayout::CloseButton));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.get(), &leave);
        QCOMPARE(title->HoverButton(), 0);

        // A tool tip comes a second after the pointer came to rest on a button.
        QCursor::setPos(w->mapToGlobal(close));
        QTest::mouseMove(w.get(), close);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), Translate(QStringLiteral("Main.close")));
        QToolTip::hideText();
        QApplication::sendEvent(w.get(), &leave);

        // A double click is two presses: the sound switch flips twice, nothing maximises.
        QTest::mouseDClick(w.get(), Qt::LeftButton, {}, sound);
        QVERIFY(CAppContext::GetInstance()->bAlarmSound);
        QVERIFY(!CAppContext::GetInstance()->bMaximized);

        // Maximise and restore bring back the former geometry; the row follows the width.
        const QRect normal = w->geometry();
        Press(w.get(), title->Layout().ButtonRect(CTitleLayout::MaxButton).center());
        QVERIFY(CAppContext::GetInstance()->bMaximized);
        QTRY_VERIFY_WITH_TIMEOUT(w->isFullScreen(), 10000);
        Press(w.get(), title->Layout().ButtonRect(CTitleLayout::RestoreButton).center());
        QVERIFY(!CAppContext::GetInstance()->bMaximized);
        QTRY_COMPARE_WITH_TIMEOUT(w->geometry(), normal, 10000);

        // The top strip moves the window.
        const QPoint start = w->pos();
        QTest::mousePress(w.get(), Qt::LeftButton, {}, QPoint(20, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 10), QPointF(w->mapToGlobal(QPoint(20, 10)) + QPoint(40, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &move);
        QCOMPARE(w->pos(), start + QPoint(40, 30));
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(!title->Dragging());
    }

    // The dark skin's slanted tabs: no light line runs along their tops, and a title too long for
    // its tab ends in "..." before the close button, the whole title in the tab's tool tip.
    void darkTabsKeepTheirTitlesClear()
    {
        auto w = MakeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->slot_TabOpen(TAB_DEVICE_CFG, 1);
        w->slot_TabOpen(TAB_EVENT, 1);
        CDragTabBar* bar = w->TabWindows()->MainBar();
        // Where a tab's slanted edge begins, low at its left end, the row above stays dark: no
        // line along the tops of the tabs.
        const QImage row = w->grab(QRect(0, 0, w->width(), bar->height())).toImage();
        int light = 0;
        for (int i = 0; i < bar->count(); ++i) {
            const int left = bar->x() + bar->tabRect(i).left();
            for (int x = left; x < left + 3; ++x)
                for (int y = 0; y < 2; ++y)
                    light += QColor(row.pixel(x, y)).lightness() > 150 ? 1 : 0;
        }
        QCOMPARE(light, 0);
        const QString setup = CPageTitles::Title(TAB_DEVICE_CFG, 1);
        int index = -1;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == setup)
                index = i;
        QVERIFY(index >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(bar->tabToolTip(index), setup, 10000);
        // A short title fits and needs no tool tip.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == CPageTitles::Title(TAB_EVENT, 1))
                QVERIFY(bar->tabToolTip(i).isEmpty());
    }

    // A button's tool tip goes when the button is clicked, and the tip still on its way (a second
    // after the pointer came to rest) never comes over the menu or dialog the click opened.
    void toolTipsLeaveWhatTheButtonsOpen_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("settings dialog") << int(CTitleLayout::SettingButton) << "Main.setting";
        QTest::newRow("user menu") << int(CTitleLayout::UserButton) << "Main.user";
    }

    void toolTipsLeaveWhatTheButtonsOpen()
    {
        QFETCH(int, button);
        QFETCH(QString, tip);
        auto w = MakeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        CTitleArea* title = w->TabWindows()->MainTitle();
        const QPoint at = title->Layout().ButtonRect(button).center();
        QCursor::setPos(w->mapToGlobal(at));

        // Shown while the pointer rests on the button, gone with the click.
        QTest::mouseMove(w.get(), at - QPoint(1, 1));
        QTest::mouseMove(w.get(), at);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), Translate(tip));

        // Clicked at once after coming to rest: what opens stays clear of the tip, as long as it
        // is open and once the tip's second has long passed.
        bool tipOverIt = false;
        bool opened = false;
        const auto watch = [&tipOverIt, &opened] {
            opened = true;
            tipOverIt = QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000);
        };
        CTitleArea::SetMenuRunner([&watch](QMenu* menu, QPoint where) {
            menu->popup(where);
            watch();
            menu->close();
        });
        QDialog dialog;
        const QMetaObject::Connection settings = connect(title, &CTitleArea::sig_settingsClicked, &dialog,
                                                         [&dialog, &watch] {
                                                             dialog.setModal(true);
                                                             dialog.show();
                                                             watch();
                                                             dialog.close();
                                                         });
        // A move to another point of the button: a move to where the pointer is reaches no one.
        const QPoint again = at + QPoint(1, 1);
        QTest::mouseMove(w.get(), again);
        QTest::mousePress(w.get(), Qt::LeftButton, {}, again);
        const bool tipAfter = QToolTip::isVisible();
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, again);
        disconnect(settings);
        CTitleArea::SetMenuRunner([](QMenu*, QPoint) {});
        QToolTip::hideText();
        QVERIFY(opened);
        QVERIFY2(!tipOverIt, "the tool tip came over what the button opened");
        QVERIFY(!tipAfter);
    }
};

QTEST_MAIN(TestTabWindows)
#include "test_tabwindows.moc"

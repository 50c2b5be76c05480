/*
 * Opens, finds, closes and moves the pages shown as tabs in the main window and its detached
 * windows. A request passes the right check, then a search by tab title over the visible windows,
 * which reports a hit through the context's bPageFound; without a hit the page comes from
 * CGuiCenter and is inserted. A dragged tab goes to the window whose top band it is dropped on, or
 * else to a hidden detached window that is then shown. Visibility is the state all this rests on:
 * a hidden detached window counts as free, and its tabs are neither searched nor counted.
 */
#include "mainwindow/tabwindows.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "mainwindow/childtabwidget.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/newtab.h"
#include "mainwindow/pagetitles.h"
#include "mainwindow/tabrules.h"
#include "mainwindow/titlearea.h"
#include "widgets/pageclosecalls.h"
#include "widgets/pageleavecalls.h"
#include "widgets/skinstyle.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

CTabWindows::CTabWindows(QTabWidget* main, FatherTabBar* bar)
    : QObject(main), m_pMain(main), m_pBar(bar), m_pTitle(new CTitleArea(main, bar, false))
{
    // The search has to be finished when emit returns, because NewPageFor reads bPageFound in its
    // next step. A queued connection would leave the flag false there, and a second tab of the
    // same kind would open.
    connect(this, &CTabWindows::sig_tabown, this, &CTabWindows::slo_tabown, Qt::DirectConnection);
    connect(this, &CTabWindows::sig_previewown, this, &CTabWindows::slo_previewown, Qt::DirectConnection);
    connect(bar, &FatherTabBar::sig_tabDrag, this, &CTabWindows::sloself_tabDrag, Qt::DirectConnection);
    connect(bar, &FatherTabBar::sig_tabcount0, this, &CTabWindows::slo_tabcount0, Qt::DirectConnection);
    connect(m_pTitle, &CTitleArea::sig_addTabClicked, this, [this] {
        if (OpenTabCount() < kMaxTabs)
            AddNewTab();
    });
    // The detached windows get no parent, so Qt does not delete them with the main window; the
    // destructor does. All are made up front and hidden, and later reused instead of being created
    // per drag.
    for (ChildTabWidget*& child : m_children) {
        child = new ChildTabWidget(nullptr);
        child->hide();
        child->SetTabCounter([this] { return OpenTabCount(); });
        child->SetProgramClosing([this] { return m_programClosing; });
        connect(child, &ChildTabWidget::sig_tabDrag, this, &CTabWindows::slo_tabDrag, Qt::DirectConnection);
        connect(child, &ChildTabWidget::sig_tabown, this, &CTabWindows::slo_tabown, Qt::DirectConnection);
        connect(child, &ChildTabWidget::sig_previewown, this, &CTabWindows::slo_previewown, Qt::DirectConnection);
    }
}

CTabWindows::~CTabWindows()
{
    // A page still in a detached window goes with it.
    for (ChildTabWidget* child : m_children)
        delete child;
}

// Besides returning the sum, this stores it in the context's nOpenTabCount. That is why several
// methods call it last and ignore the result: leave the call out after a change and the stored
// count goes stale.
int CTabWindows::OpenTabCount() const
{
    int count = m_pMain->count();
    for (ChildTabWidget* child : m_children)
        if (child->isVisible())
            count += child->count();
    CAppContext::GetInstance()->nOpenTabCount = count;
    return count;
}

CDragTabBar* CTabWindows::BarOf(QTabWidget* window)
{
    // Direct children only: a page inside the window may hold bars of its own, and a recursive
    // search could return one of those.
    return window ? window->findChild<CDragTabBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CTitleArea* CTabWindows::TitleOf(QTabWidget* window)
{
    return window ? window->findChild<CTitleArea*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString CTabWindows::TabTitle(QTabWidget* window, int index)
{
    CDragTabBar* bar = BarOf(window);
    return bar ? bar->TabTitle(index) : window->tabText(index);
}

void CTabWindows::Raise(QWidget* window)
{
    // Clears just the minimised bit and keeps the others, so a maximised window comes back
    // maximised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

void CTabWindows::UpdateTabLayout()
{
    m_pTitle->UpdateTabLayout();
}

CNewtab* CTabWindows::AppendHomeTab(QTabWidget* window)
{
    auto* home = new CNewtab(window);
    int index = window->addTab(home, CPageTitles::Title(TAB_HOME));
    CTitleArea* area = TitleOf(window);
    if (area)
        area->UpdateTabLayout();
    // The operator looks for the new tab beside the "+": with more tabs than the row shows, it
    // takes the row's last place rather than the hidden end of the list.
    CDragTabBar* bar = BarOf(window);
    // The layout update above has to come first, since the visible count depends on the number of
    // tabs. With 10 tabs and 7 visible, the new tab at index 9 moves to 6, and the tab that stood
    // there slides to 7, the first hidden place.
    const int visible = area ? area->VisibleTabCount() : window->count();
    if (bar && visible > 0 && index >= visible) {
        bar->moveTab(index, visible - 1);
        index = visible - 1;
    }
    window->setCurrentIndex(index);
    if (area)
        area->UpdateTabLayout();
    return home;
}

void CTabWindows::AddNewTab()
{
    CNewtab* home = AppendHomeTab(m_pMain);
    // Type 0 makes the chosen page replace the current tab, which is this home tab when the
    // operator picks from it.
    connect(home, &CNewtab::sig_TabOpen, this, [this](int tabType) { TabOpen(tabType, 0); });
    OpenTabCount();
}

void CTabWindows::SetInform(std::function<void(const QString&)> inform)
{
    m_inform = std::move(inform);
}

// Does not reserve the live screen it picks. AppendPage marks it itself, while requests through
// NewPageFor rely on slo_previewown setting the flags anew from the titles at the next search. On
// an early false, page and title are left untouched.
bool CTabWindows::PageFor(int tabType, QWidget** page, QString* title)
{
    if (!CGuiCenter::IsPageType(tabType) || !CTabRules::HasMenuRight(tabType, CAppContext::GetInstance()->nMenuRight))
        return false;
    int screen = 0;
    if (tabType == TAB_LIVE) {
        screen = CAppContext::GetInstance()->GetFreeScreen();
        if (screen < 0)
            return false;
    }
    *page = CGuiCenter::GetInstance()->PageOfType(tabType, screen);
    *title = CPageTitles::Title(tabType, screen);
    return *page != nullptr;
}

bool CTabWindows::NewPageFor(int tabType, const std::function<void(const QString&, bool)>& search, QWidget** page,
                             QString* title)
{
    if (!CGuiCenter::IsPageType(tabType) || !CTabRules::HasMenuRight(tabType, CAppContext::GetInstance()->nMenuRight))
        return false;
    CAppContext* ctx = CAppContext::GetInstance();
    // Must be cleared before the search: slo_tabown returns at once when the flag is set, so a
    // leftover from an earlier request would look like a hit.
    ctx->bPageFound = false;
    // Live view passes its bare name, because the search has to try it with each screen number;
    // the other kinds have one fixed title.
    if (tabType == TAB_LIVE)
        search(Translate(QStringLiteral(LANG_KEY("Main.Live View"))), true);
    else
        search(CPageTitles::Title(tabType), false);
    if (ctx->bPageFound)
        return false;
    return PageFor(tabType, page, title);
}

int CTabWindows::AppendPage(QTabWidget* window, int tabType)
{
    QWidget* page = nullptr;
    QString title;
    if (!PageFor(tabType, &page, &title))
        return 0;
    // This path runs no title search that would refresh the flags, so without the mark the next
    // live view appended would be given the same screen.
    if (tabType == TAB_LIVE)
        CAppContext::GetInstance()->bLiveScreenInUse[CAppContext::GetInstance()->GetFreeScreen()] = true;
    window->addTab(page, title);
    return 1;
}

bool CTabWindows::MayLeavePage(QWidget* page)
{
    // A page without this interface has nothing to ask and may go. The cast of a null page also
    // gives null, so an empty window passes as well.
    auto* calls = dynamic_cast<CPageLeaveCalls*>(page);
    return !calls || calls->ConfirmLeave();
}

bool CTabWindows::MayClosePage(QWidget* page)
{
    // The question about unsaved edits comes first; when it is refused, the second one is not
    // asked.
    if (!MayLeavePage(page))
        return false;
    auto* calls = dynamic_cast<CPageCloseCalls*>(page);
    return !calls || calls->ConfirmClose();
}

// Call it after the tab is out of its window. The live screen is found by comparing page pointers,
// not titles, and its flag is freed so that the screen can be opened again.
void CTabWindows::DropRemovedPage(QWidget* page)
{
    if (!page)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    CGuiCenter* factory = CGuiCenter::GetInstance();
    for (int screen = 0; screen < CTabRules::kLiveScreens; ++screen)
        if (factory->PeekPage(TAB_LIVE, screen) == page)
            ctx->bLiveScreenInUse[screen] = false;
    if (auto* calls = dynamic_cast<CPageCloseCalls*>(page))
        calls->PageClosed();
    // Deleted later, not here: a home page being replaced is usually the sender of the sig_TabOpen
    // still running, and control returns into it.
    if (qobject_cast<CNewtab*>(page))
        page->deleteLater();
}

void CTabWindows::SetProgramClosing()
{
    // Only the first call takes the snapshot. A second one could come when the windows are already
    // hidden and would overwrite it with false.
    if (m_programClosing)
        return;
    m_programClosing = true;
    for (int no = 0; no < kDetachedWindows; ++no)
        m_shownAtClose[no] = m_children[no]->isVisible();
}

QVector<CSessionFiles::Page> CTabWindows::DetachedPages() const
{
    QVector<CSessionFiles::Page> pages;
    for (int no = 0; no < kDetachedWindows; ++no) {
        ChildTabWidget* child = m_children[no];
        const bool inUse = m_programClosing ? m_shownAtClose[no] : child->isVisible();
        if (!inUse || child->count() == 0)
            continue;
        CSessionFiles::Page page;
        page.no = no;
        page.current = child->currentIndex();
        page.x = child->pos().x();
        page.y = child->pos().y();
        for (int i = 0; i < child->count(); ++i) {
            const int type = CPageTitles::TypeOfTitle(TabTitle(child, i));
            // Leaving out a tab before the current one shifts the saved index. Of three tabs with
            // the second unnamed and the third current, index 2 becomes 1, its place in the
            // shortened list. If the current tab itself is left out, the index stays and may lie
            // past the end, which RestoreDetached checks.
            if (type >= 0)
                page.tabs.append(type);
            else if (i < child->currentIndex())
                --page.current;
        }
        if (!page.tabs.isEmpty())
            pages.append(page);
    }
    return pages;
}

bool CTabWindows::RestoreDetached(const CSessionFiles::Page& page)
{
    if (page.no < 0 || page.no >= kDetachedWindows)
        return false;
    ChildTabWidget* child = m_children[page.no];
    int current = page.current;
    int opened = 0;
    for (int type : page.tabs) {
        // A hidden window's tabs are not counted yet: the file must not get past the limit.
        if (OpenTabCount() + (child->isVisible() ? 0 : child->count()) >= kMaxTabs)
            break;
        // The index is corrected for tabs that do not open. With three saved tabs and current 2, a
        // failing second one finds opened at 1, so current drops to 1, where the third tab lands.
        // This holds only if the window was empty before the call.
        if (child->OpenPageInChildWindow(type) == 1)
            ++opened;
        else if (current >= opened)
            --current;
    }
    if (child->count() == 0)
        return false;
    if (current >= 0 && current < child->count())
        child->setCurrentIndex(current);
    const QSize size(1024, 768);
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // A position off every screen is not taken back; the window keeps the place it has.
    const QPoint saved(page.x, page.y);
    // Only the corner is taken from the file or kept; the size is the fixed one in both cases.
    child->setGeometry(
        QRect(CTabRules::PositionVisible(saved, size, screens) ? saved : child->geometry().topLeft(), size));
    child->UpdateTabLayout();
    child->show();
    // Counted after show(), since a hidden window's tabs are left out of the sum.
    OpenTabCount();
    return opened > 0;
}

int CTabWindows::OpenPageInMainWindow(int type)
{
    // The device configuration page needs a device chosen first: never reopened on its own.
    if (type == TAB_DEVICE_CFG)
        return 0;
    if (type == TAB_HOME) {
        AddNewTab();
        return 1;
    }
    const int added = AppendPage(m_pMain, type);
    OpenTabCount();
    return added;
}

// Type 0 replaces the current tab; with another value the page is inserted before it and nothing
// closes. The consent to close is asked before the first change, so a refusal leaves the row as it
// was.
void CTabWindows::TabOpen(int tabType, int type)
{
    QWidget* page = nullptr;
    QString title;
    const auto search = [this](const QString& name, bool live) {
        if (live)
            emit sig_previewown(name);
        else
            emit sig_tabown(name);
    };
    if (!NewPageFor(tabType, search, &page, &title))
        return;
    // A page opened in place of the current tab closes that tab.
    if (type == 0 && !MayClosePage(m_pMain->currentWidget()))
        return;
    // With tab 2 current, the new page goes in at 2, pushes the old one to 3, and 3 is then
    // removed. Inserting first means the window is not empty in between. An empty window reports
    // -1, which becomes 0; the count is then 1 and nothing is removed.
    const int idx = qMax(0, m_pMain->currentIndex());
    m_pMain->insertTab(idx, page, title);
    if (type == 0 && idx + 1 < m_pMain->count()) {
        QWidget* replaced = m_pMain->widget(idx + 1);
        m_pMain->removeTab(idx + 1);
        DropRemovedPage(replaced);
    }
    m_pMain->setCurrentIndex(idx);
    UpdateTabLayout();
    OpenTabCount();
}

void CTabWindows::RemoveSubTab(int index)
{
    QWidget* page = m_pMain->widget(index);
    if (!page || !MayClosePage(page))
        return;
    m_pMain->removeTab(index);
    DropRemovedPage(page);
    UpdateTabLayout();
    // Closing the last main tab brings back a home tab, unless the detached windows already hold
    // kMaxTabs between them.
    if (m_pMain->count() == 0 && OpenTabCount() < kMaxTabs)
        AddNewTab();
    OpenTabCount();
}

QList<QTabWidget*> CTabWindows::SearchedWindows() const
{
    QList<QTabWidget*> windows{m_pMain};
    for (ChildTabWidget* child : m_children)
        if (child->isVisible())
            windows.append(child);
    return windows;
}

bool CTabWindows::BringForward(QTabWidget* window, const QString& title)
{
    CDragTabBar* bar = BarOf(window);
    for (int i = 0; i < window->count(); ++i) {
        if (TabTitle(window, i) != title)
            continue;
        const CTitleArea* area = TitleOf(window);
        const int visible = area ? area->VisibleTabCount() : window->count();
        // Making a tab in the hidden end current would still leave it out of the row, so it moves
        // to the front: with 7 visible, index 9 becomes 0. A tab already in the row keeps its
        // place.
        if (i >= visible && bar) {
            bar->moveTab(i, 0);
            window->setCurrentIndex(0);
        } else {
            window->setCurrentIndex(i);
        }
        Raise(window);
        CAppContext::GetInstance()->bPageFound = true;
        return true;
    }
    return false;
}

void CTabWindows::slo_tabown(const QString& title)
{
    if (CAppContext::GetInstance()->bPageFound)
        return;
    for (QTabWidget* window : SearchedWindows())
        if (BringForward(window, title))
            return;
}

void CTabWindows::slo_previewown(const QString& liveTitle)
{
    CAppContext* ctx = CAppContext::GetInstance();
    QStringList titles;
    for (QTabWidget* window : SearchedWindows())
        for (int i = 0; i < window->count(); ++i)
            titles.append(TabTitle(window, i));
    const auto inUse = CTabRules::LiveScreensInUse(liveTitle, titles);
    // All flags are overwritten from the titles found, so a screen whose tab vanished by another
    // route is free again before PageFor asks for one.
    for (int i = 0; i < CTabRules::kLiveScreens; ++i)
        ctx->bLiveScreenInUse[i] = inUse[size_t(i)];
    if (CTabRules::FirstFreeScreen(inUse) >= 0)
        return;
    // With all four in use, screen 1's tab is brought forward. That sets bPageFound again, which
    // makes NewPageFor stop. The flag is cleared first because slo_tabown does nothing while it is
    // set.
    ctx->bPageFound = false;
    slo_tabown(liveTitle + QStringLiteral(" 1"));
    // Every window asks here, so a fifth request from any of them says why no new page came.
    if (m_inform)
        m_inform(Translate(QStringLiteral(LANG_KEY("Main.At most four live views can be open."))));
}

ChildTabWidget* CTabWindows::FirstHidden() const
{
    for (ChildTabWidget* child : m_children)
        if (!child->isVisible())
            return child;
    return nullptr;
}

void CTabWindows::MoveIntoExisting(QTabWidget* source, int index, QTabWidget* target)
{
    CDragTabBar* sourceBar = BarOf(source);
    CDragTabBar* targetBar = BarOf(target);
    if (source == target) {
        targetBar->moveTab(index, 0);
    } else {
        // Icon, data and text are read before the insertion: afterwards the index names a
        // different tab in the source, or none. Data and icon have to be set again, as insertTab
        // carries over only the page and the text.
        const QIcon icon = sourceBar->tabIcon(index);
        const QString data = sourceBar->tabData(index).toString();
        const QString text = sourceBar->tabText(index);
        // Inserting the page takes its tab out of the source window.
        target->insertTab(0, source->widget(index), text);
        targetBar->setTabData(0, data);
        targetBar->setTabIcon(0, icon);
    }
    target->setCurrentIndex(0);
    Raise(target);
    if (CTitleArea* area = TitleOf(target))
        area->UpdateTabLayout();
}

void CTabWindows::MoveIntoNew(QTabWidget* source, int index, QPoint point, bool fromMain)
{
    ChildTabWidget* window = FirstHidden();
    if (!window)
        return; // all 17 in use: the tab stays where it was
    CDragTabBar* sourceBar = BarOf(source);
    const QIcon icon = sourceBar->tabIcon(index);
    const QString data = sourceBar->tabData(index).toString();
    const QString text = sourceBar->tabText(index);
    window->resize(1024, 768);
    const int last = window->addTab(source->widget(index), text);
    window->SetTabData(last, data);
    window->setTabIcon(last, icon);
    // The drop point becomes the window's top left corner. Placing it before show() keeps it from
    // appearing elsewhere first.
    window->move(point);
    window->setCurrentIndex(0);
    window->show();
    if (fromMain)
        Raise(window);
    window->UpdateTabLayout();
}

bool CTabWindows::TryDropBands(QTabWidget* source, int index, QPoint point)
{
    // The main bar's height serves as band for the detached windows too. The source is among the
    // windows tried, so a tab dropped on its own window's band moves to the front there. Where
    // bands overlap, the lower window number wins.
    const int band = m_pBar->height();
    for (ChildTabWidget* child : m_children) {
        if (child->isVisible() && CTabRules::InDropBand(child->geometry(), point, band)) {
            MoveIntoExisting(source, index, child);
            return true;
        }
    }
    return false;
}

void CTabWindows::sloself_tabDrag(int index, QPoint point)
{
    if (!TryDropBands(m_pMain, index, point))
        MoveIntoNew(m_pMain, index, point, true);
    // The move updates the target's layout only; the main row has lost a tab and needs its own
    // update.
    UpdateTabLayout();
}

void CTabWindows::slo_tabDrag(int index, QPoint point)
{
    // Works only as a slot: sender() tells which window the tab comes from, and a plain call
    // outside a signal does nothing.
    auto* source = qobject_cast<ChildTabWidget*>(sender());
    if (!source || index < 0 || index >= source->count())
        return;
    if (CTabRules::InDropBand(m_pMain->geometry(), point, m_pBar->height()))
        MoveIntoExisting(source, index, m_pMain);
    else if (!TryDropBands(source, index, point))
        MoveIntoNew(source, index, point, false);
    // A window left without tabs is free again, whoever asked for the move.
    if (source->count() == 0)
        source->hide();
}

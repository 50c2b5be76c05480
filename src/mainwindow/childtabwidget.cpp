/*
 * Joins a draggable tab bar and a title row into one window and places pages in its tabs.
 * CTabWindows supplies the pages, decides whether one may close and takes it over after its
 * removal. A tab's close button, the title row's close button and a close by the window manager
 * while the program runs on all lead to RemoveSubTabSlot, so the same question is put to each
 * page. Drags and searches are only passed on as signals.
 */
#include "mainwindow/childtabwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "mainwindow/childtabbar.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/newtab.h"
#include "mainwindow/pagetitles.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "widgets/skinstyle.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>

ChildTabWidget::ChildTabWidget(QWidget* parent) : QTabWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setMouseTracking(true);
    m_pBar = new ChildTabBar(this);
    setTabBar(m_pBar);
    m_pBar->setUsesScrollButtons(false);
    setTabsClosable(true);
    setMovable(true);
    setTabShape(CDragTabBar::SkinTabShape());
    setTabPosition(QTabWidget::North);
    connect(this, &QTabWidget::tabCloseRequested, this, &ChildTabWidget::RemoveSubTabSlot);
    connect(m_pBar, &ChildTabBar::sigl_tabDrag, this, &ChildTabWidget::slol_tabDrag);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    setWindowTitle(program);
    m_pTitle = new CTitleArea(this, m_pBar, true);
    // Without a counter set, new home tabs are not limited.
    connect(m_pTitle, &CTitleArea::sig_addTabClicked, this, [this] {
        if (!m_counter || m_counter() < CTabWindows::kMaxTabs)
            AddNewTab();
    });
    connect(m_pTitle, &CTitleArea::sig_closeClicked, this, &ChildTabWidget::CloseAllTabs);
}

void ChildTabWidget::UpdateTabLayout()
{
    m_pTitle->UpdateTabLayout();
}

void ChildTabWidget::SetTabData(int index, const QVariant& data)
{
    // QTabWidget offers no tab data of its own, so it is kept in the bar.
    m_pBar->setTabData(index, data);
}

QVariant ChildTabWidget::TabData(int index) const
{
    return m_pBar->tabData(index);
}

void ChildTabWidget::MoveTab(int from, int to)
{
    m_pBar->moveTab(from, to);
}

void ChildTabWidget::AddNewTab()
{
    CNewtab* home = CTabWindows::AppendHomeTab(this);
    connect(home, &CNewtab::sig_TabOpen, this, &ChildTabWidget::slot_TabOpen);
}

int ChildTabWidget::OpenPageInChildWindow(int type)
{
    if (type == TAB_DEVICE_CFG)
        return 0;
    if (type == TAB_HOME) {
        AddNewTab();
        return 1;
    }
    return CTabWindows::AppendPage(this, type);
}

void ChildTabWidget::slot_TabOpen(int tabType)
{
    QWidget* page = nullptr;
    QString title;
    const auto search = [this](const QString& name, bool live) {
        if (live)
            emit sig_previewown(name);
        else
            emit sig_tabown(name);
    };
    if (!CTabWindows::NewPageFor(tabType, search, &page, &title))
        return;
    // The page takes the current tab's index and pushes that tab to the right: with tab 2 current,
    // the new page becomes 2 and the old one 3. An empty widget reports -1, which is raised to 0.
    const int idx = qMax(0, currentIndex());
    insertTab(idx, page, title);
    setCurrentIndex(idx);
    UpdateTabLayout();
}

void ChildTabWidget::RemoveSubTabSlot(int index)
{
    QWidget* page = widget(index);
    if (!page || !CTabWindows::MayClosePage(page))
        return;
    // removeTab takes the page out without deleting it, so the pointer is still valid for
    // DropRemovedPage.
    removeTab(index);
    CTabWindows::DropRemovedPage(page);
    UpdateTabLayout();
    // With no tabs left, closeEvent skips its own closing of tabs and lets the window go.
    if (count() == 0)
        close();
}

void ChildTabWidget::CloseAllTabs()
{
    // Last first, because a removal shifts only the tabs after it; a page that refuses to close
    // does not stop the rest.
    for (int i = count() - 1; i >= 0; --i)
        RemoveSubTabSlot(i);
    // A page whose operator chose to stay with its unsaved edits keeps the window open.
    if (count() == 0)
        close();
}

void ChildTabWidget::closeEvent(QCloseEvent* event)
{
    // Hidden with its pages, the window would leave what they run going with nothing on screen
    // to show it; at the program's end they stay as they are for the session save.
    if (count() > 0 && !(m_programClosing && m_programClosing())) {
        CloseAllTabs();
        if (count() > 0) {
            // Ignoring the event keeps the window on screen with the pages that refused.
            event->ignore();
            return;
        }
    }
    QTabWidget::closeEvent(event);
}

void ChildTabWidget::slol_tabDrag(int index, QPoint point)
{
    emit sig_tabDrag(index, point);
    UpdateTabLayout();
}

#pragma once

#include "mainwindow/sessionfiles.h"

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QTabWidget>

#include <functional>

class CDragTabBar;
class CNewtab;
class CTitleArea;
class ChildTabWidget;
class FatherTabBar;

// The main window's tabs across all its tab windows: opening pages (each page kind once, live
// view once per screen) or bringing their open tab forward wherever it is, closing tabs,
// placing tabs dragged out of a bar, and the 17 detached windows themselves. The number of
// open tabs is always counted from the windows, never kept apart, so windows that the window
// manager closes cannot make it drift.
class CTabWindows : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDetachedWindows = 17;
    static constexpr int kMaxTabs = 18;

    CTabWindows(QTabWidget* main, FatherTabBar* bar);
    ~CTabWindows() override;

    CTitleArea* MainTitle() const { return m_pTitle; }
    FatherTabBar* MainBar() const { return m_pBar; }
    ChildTabWidget* Child(int i) const { return m_children[i]; }

    // Tabs of the main window and of every visible detached window.
    int OpenTabCount() const;
    // A new home tab at the right end of the main window's row, next to its "+".
    void AddNewTab();
    // How the operator is told why a request opened nothing new (a fifth live view).
    void SetInform(std::function<void(const QString& text)> inform);
    void UpdateTabLayout();
    void TabOpen(int tabType, int type);
    int OpenPageInMainWindow(int type);
    void RemoveSubTab(int index);
    // The detached windows in use, in window order, as the next run gets them back: current tab,
    // position and the page kind of each tab (a tab that names no page is left out).
    QVector<CSessionFiles::Page> DetachedPages() const;
    // Opens the last run's tabs of detached window page.no (0-16) while the tab limit allows,
    // makes its current tab current and shows it at its position, 1024 x 768. A window where no
    // tab opened stays hidden; false then.
    bool RestoreDetached(const CSessionFiles::Page& page);

    // Shared by the main and the detached windows.
    // The page and title for opening a kind (live view: the first free screen); false when the
    // kind has no page, the user lacks its right or no live screen is free.
    static bool PageFor(int tabType, QWidget** page, QString* title);
    // The open step of every window: with the right to the kind, asks all windows for a tab of
    // it (the search sets the context's page-found flag); when none has one, the new page.
    // False when a window already shows the page or nothing can be opened.
    static bool NewPageFor(int tabType, const std::function<void(const QString& title, bool live)>& search,
                           QWidget** page, QString* title);
    // Appends a page of the previous run; 1 when a tab was added.
    static int AppendPage(QTabWidget* window, int tabType);
    // A removed tab's page: a home page is deleted (the others belong to the factory); a page
    // that runs work of its own ends it (talk, streams, recordings, playbacks, downloads, a tour).
    static void DropRemovedPage(QWidget* page);
    // Asked before a page's tab closes: false when the page keeps unsaved edits the operator
    // chose to stay with, or runs what he chose not to stop.
    static bool MayClosePage(QWidget* page);
    // Asked before the program closes, restarts or switches user: only the unsaved edits.
    static bool MayLeavePage(QWidget* page);
    // The program ends: windows closed from now on keep their pages for the session save, which
    // comes after every window is hidden and so takes the detached windows shown at this call.
    void SetProgramClosing();
    // A tab's title: its data when that holds text, else its text.
    static QString TabTitle(QTabWidget* window, int index);
    static CDragTabBar* BarOf(QTabWidget* window);
    static CTitleArea* TitleOf(QTabWidget* window);
    // Adds a home tab at the right end of a window's row (its last place on screen when the row
    // is full) and makes it current.
    static CNewtab* AppendHomeTab(QTabWidget* window);
    // Brings a window forward, out of a minimised state.
    static void Raise(QWidget* window);

public slots:
    void slo_tabown(const QString& title);
    void slo_previewown(const QString& liveTitle);
    void sloself_tabDrag(int index, QPoint point);
    void slo_tabDrag(int index, QPoint point);
    void slo_tabcount0() { AddNewTab(); }

signals:
    void sig_tabown(const QString& title);
    void sig_previewown(const QString& liveTitle);

private:
    QList<QTabWidget*> SearchedWindows() const;
    bool BringForward(QTabWidget* window, const QString& title);
    void MoveIntoExisting(QTabWidget* source, int index, QTabWidget* target);
    void MoveIntoNew(QTabWidget* source, int index, QPoint point, bool fromMain);
    ChildTabWidget* FirstHidden() const;
    bool TryDropBands(QTabWidget* source, int index, QPoint point);

    QTabWidget* m_pMain;
    FatherTabBar* m_pBar;
    CTitleArea* m_pTitle;
    ChildTabWidget* m_children[kDetachedWindows] = {};
    std::function<void(const QString& text)> m_inform;
    bool m_programClosing = false;
    bool m_shownAtClose[kDetachedWindows] = {}; // the detached windows in use when the close began
};

#pragma once

#include "mainwindow/titlelayout.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class CAction;
class CDragTabBar;
class QMenu;
class QTabWidget;

// The self-drawn title row of a frameless tab window: title picture, tab bar, tab-list and
// add-tab buttons, the window buttons and (in the main window) the tool buttons with the alarm
// badge. It watches its window's events: paints the row before the tab widget paints, tracks
// hover pictures and delayed tool tips, runs the buttons, moves the window by its top strip and
// maximises, restores and minimises it. What the buttons start outside the row goes out as
// signals.
class CTitleArea : public QObject
{
    Q_OBJECT
public:
    CTitleArea(QTabWidget* window, CDragTabBar* bar, bool detached);

    // Recomputes the fit and visible tab counts, tells the bar, sets its style sheet.
    void UpdateTabLayout();
    int VisibleTabCount() const { return m_nVisible; }
    int FitTabCount() const { return m_nFit; }
    bool ListButtonShown() const;
    int HoverButton() const { return m_nHover; }
    bool Dragging() const { return m_bDragging; }
    bool Maximised() const;
    // Geometry of the row as it is now.
    CTitleLayout Layout() const;
    QList<CAction*> TabListActions() const { return m_actions; }

    // The CPU meter that the CPU button shows (main window).
    void SetMeter(QWidget* meter) { m_pMeter = meter; }
    // Whether the CPU picture shows the warning (main window).
    void SetCpuWarning(std::function<bool()> warning) { m_cpuWarning = std::move(warning); }
    // Runs a pop-up menu at a global point; tests replace it (the default blocks in exec).
    static void SetMenuRunner(std::function<void(QMenu*, QPoint)> runner);

    void ShowTabListMenu();
    void ShowUserMenu();
    void ToggleMaximised();

signals:
    void sig_addTabClicked();
    void sig_closeClicked();
    void sig_settingsClicked();
    // The main window changed its size by its maximise or restore button.
    void sig_maximiseChanged(bool maximised);
    void sig_lock();
    void sig_switchUser();
    void sig_help();
    void sig_about();

public slots:
    void SetTabSelectedSlot();
    void ShowText_addtab() { ShowText(CTitleLayout::AddTabButton); }
    void ShowText_tab_list() { ShowText(CTitleLayout::TabListButton); }
    void ShowText_close() { ShowText(CTitleLayout::CloseButton); }
    void ShowText_max() { ShowText(CTitleLayout::MaxButton); }
    void ShowText_reinstate() { ShowText(CTitleLayout::RestoreButton); }
    void ShowText_min() { ShowText(CTitleLayout::MinButton); }
    void ShowText_cpu() { ShowText(CTitleLayout::CpuButton); }
    void ShowText_setting() { ShowText(CTitleLayout::SettingButton); }
    void ShowText_user() { ShowText(CTitleLayout::UserButton); }
    void ShowText_eventnum() { ShowText(CTitleLayout::AlarmCountButton); }
    void ShowText_eventvoice() { ShowText(CTitleLayout::AlarmSoundButton); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();
    void MouseMove(QPoint pos, QPoint global);
    void MousePress(QPoint pos, Qt::MouseButton button);
    void Resized();
    void SetHover(int button, bool repaint);
    void ShowText(int button);
    void Minimise();

    QTabWidget* m_pWindow;
    CDragTabBar* m_pBar;
    bool m_bDetached;
    int m_nHover = 0;
    int m_tipRound = 0; // raised by every click: tool tips asked for before it do not come
    QList<CAction*> m_actions;
    QPoint m_pressPos;
    bool m_bDragging = false;
    bool m_bMaximised = false; // detached windows; the main window's flag is shared state
    int m_nVisible = 0;
    int m_nFit = 0;
    QRect m_normalGeometry;
    QPointer<QWidget> m_pMeter;
    std::function<bool()> m_cpuWarning;
};

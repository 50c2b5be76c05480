#pragma once

#include <QTabWidget>
#include <QVariant>

#include <functional>

class CTitleArea;
class ChildTabBar;

// A detached tab window: a frameless top-level tab widget with the main window's title row but
// without tool buttons and clock. The main window builds 17 of them, hidden; a window is in use
// while it is visible and hides when its last tab leaves or is closed. Pages move in and out by
// re-parenting, so nothing on them stops.
class ChildTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit ChildTabWidget(QWidget* parent = nullptr);

    void UpdateTabLayout();
    void AddNewTab();
    // Appends a page of the previous run; 0 for device configuration, else 1 when a tab was
    // added.
    int OpenPageInChildWindow(int type);
    void SetTabData(int index, const QVariant& data);
    QVariant TabData(int index) const;
    void MoveTab(int from, int to);
    ChildTabBar* Bar() const { return m_pBar; }
    CTitleArea* TitleArea() const { return m_pTitle; }
    // How many tabs all tab windows hold together (the limit for new home tabs).
    void SetTabCounter(std::function<int()> counter) { m_counter = std::move(counter); }
    // True once the program ends: a close then hides the window with its pages as they are.
    void SetProgramClosing(std::function<bool()> closing) { m_programClosing = std::move(closing); }

public slots:
    void RemoveSubTabSlot(int index);
    void slot_TabOpen(int tabType);
    void slol_tabDrag(int index, QPoint point);
    // Closes every tab, last first, then hides the window.
    void CloseAllTabs();

signals:
    void sig_tabDrag(int index, QPoint point);
    void sig_tabown(const QString& title);
    void sig_previewown(const QString& liveTitle);

protected:
    // Closed by the window manager: its tabs close as by the title row's close button.
    void closeEvent(QCloseEvent* event) override;

private:
    ChildTabBar* m_pBar = nullptr;
    CTitleArea* m_pTitle = nullptr;
    std::function<int()> m_counter;
    std::function<bool()> m_programClosing;
};

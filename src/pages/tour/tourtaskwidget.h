#pragma once

#include "pages/tour/tourenv.h"

#include <QWidget>

class CIconButton;
class CMonitorPlan;
class CTasksWidget;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

// The "Tour & Task" page: the tour plans of MonitorScheme.xml with check boxes on the left
// (added, renamed in place, the checked ones deleted), the selected plan's task cards on the
// right. Every change is written at once and refreshes the live page's plan combo.
class CTourTaskWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CTourTaskWidget(QWidget* parent = nullptr, CTourEnv env = {});

    QListWidget* PlanList() const { return Tourlist; }
    CTasksWidget* Tasks() const { return m_pTasks; }
    QCheckBox* CheckAll() const { return checkAll; }
    QLabel* Title() const { return labTitle; }
    CIconButton* AddButton() const { return btnAdd; }
    CIconButton* DeleteButton() const { return btnDelete; }
    CMonitorPlan* PlanOf(const QListWidgetItem* item) const;

signals:
    void sig_updatecmb();

public slots:
    void slot_addItem();
    void slot_Allclick();
    void slot_delete();
    void slot_onListItemCheckChange(QListWidgetItem* item);
    void slot_currentRowChanged(int row);
    void closeEditor(QListWidgetItem* item);
    void slot_save();
    void slot_updateCmbTourPlan();

private:
    void BuildForm();
    QListWidgetItem* NewItem(const CMonitorPlan& plan);
    // Fills the list from the scheme's plans.
    void FillList();
    // After a save that failed: the scheme is read back from its file and the page shows that.
    void ShowStoredPlans();

    CTourEnv m_env;
    CIconButton* btnAdd = nullptr;
    CIconButton* btnDelete = nullptr;
    QCheckBox* checkAll = nullptr;
    QListWidget* Tourlist = nullptr;
    QLabel* labTitle = nullptr;
    CTasksWidget* m_pTasks = nullptr;
};

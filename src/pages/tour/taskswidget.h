#pragma once

#include "pages/tour/tourenv.h"

#include <QList>
#include <QWidget>

#include <functional>

class CMonitorPlan;
class CTaskEditDialog;
class CTaskItem;
class FlowLayout;
class QPushButton;
class XMLTask;

// The tasks of one plan as a wrapping flow of cards, led by an add button. New and edited tasks
// go through the task editor; cards are deleted, renamed and swapped in place.
class CTasksWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardWidth = 190;
    static constexpr int kCardHeight = 122;

    explicit CTasksWidget(QWidget* parent = nullptr, CTourEnv env = {});
    ~CTasksWidget() override;

    void LoadPlan(CMonitorPlan* plan);
    CMonitorPlan* Plan() const { return m_plan; }
    // The task editor, built when first needed.
    CTaskEditDialog* Editor();
    // The add button first, then one card per task in plan order.
    QList<QWidget*> Widgets() const { return m_widgets; }
    QList<CTaskItem*> Cards() const;
    QPushButton* AddButton() const;

    // Test seam: runs the editor (modal by default) and gives its result.
    using EditorRunner = std::function<int(CTaskEditDialog& editor)>;
    void SetEditorRunner(EditorRunner runner) { m_runEditor = std::move(runner); }

signals:
    void sig_save();

public slots:
    void slot_AddTask();
    void slot_btnEditclick();
    void slot_btnDeleteclick();
    void slot_swap(long long dragged, long long target);

private:
    CTaskItem* AddCard(XMLTask* task);
    int RunEditor();

    CTourEnv m_env;
    FlowLayout* m_layout = nullptr;
    QList<QWidget*> m_widgets;
    CTaskEditDialog* m_editor = nullptr;
    CMonitorPlan* m_plan = nullptr;
    EditorRunner m_runEditor;
};

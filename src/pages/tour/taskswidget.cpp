/*
 * Shows the tasks of a plan as cards and applies the operator's changes to the plan. The widget
 * list, the layout and the plan share one order: position 0 is the add button and the card at
 * position i stands for task i - 1, so a change to one must be made to all three. New and edited
 * tasks pass through the editor as separate working objects and reach the plan only when accepted.
 * Each completed change ends with sig_save.
 */
#include "pages/tour/taskswidget.h"

#include "core/initlanguage.h"
#include "data/monitorplan.h"
#include "pages/tour/taskeditdialog.h"
#include "pages/tour/taskitem.h"
#include "widgets/flowlayout.h"

#include <QPushButton>

#include <memory>

namespace {

// A working task as the editor starts a new one.
std::unique_ptr<XMLTask> NewTask()
{
    return std::make_unique<XMLTask>(
        -1, CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("TourTask.New Task"))), 4, 10);
}

} // namespace

CTasksWidget::CTasksWidget(QWidget* parent, CTourEnv env) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("TasksWidget"));
    m_layout = new FlowLayout(this, -1, -1, -1);
    m_layout->setContentsMargins(50, 30, 50, 30);
    m_layout->SetItemSize(kCardWidth, kCardHeight);
}

CTaskEditDialog* CTasksWidget::Editor()
{
    // Built when the operator first adds or edits a task: the page shows cards, not the editor.
    if (!m_editor) {
        // Created without a parent, so Qt does not delete it along with this widget; the
        // destructor does.
        m_editor = new CTaskEditDialog(nullptr, m_env);
        m_editor->resize(960, 720);
    }
    return m_editor;
}

CTasksWidget::~CTasksWidget()
{
    delete m_editor;
}

QList<CTaskItem*> CTasksWidget::Cards() const
{
    QList<CTaskItem*> cards;
    for (QWidget* w : m_widgets)
        if (auto* card = qobject_cast<CTaskItem*>(w))
            cards << card;
    return cards;
}

// Null until a plan is loaded, and again after LoadPlan was given null.
QPushButton* CTasksWidget::AddButton() const
{
    return m_widgets.isEmpty() ? nullptr : qobject_cast<QPushButton*>(m_widgets.first());
}

// Replaces all widgets by those of the given plan; null leaves the page empty. The old cards are
// deleted at once, so this must not run from inside a signal of one of them. Each leaves the
// layout before it is deleted, so the layout keeps no dangling pointer.
void CTasksWidget::LoadPlan(CMonitorPlan* plan)
{
    for (int i = m_widgets.size() - 1; i >= 0; --i) {
        m_layout->removeWidget(m_widgets[i]);
        delete m_widgets[i];
    }
    m_widgets.clear();
    m_plan = plan;
    if (!plan)
        return;
    auto* add = new QPushButton(this);
    add->setObjectName(QStringLiteral("btnAddTask"));
    add->setToolTip(CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("TourTask.Add Task"))));
    connect(add, &QPushButton::clicked, this, &CTasksWidget::slot_AddTask);
    m_widgets << add;
    m_layout->AddFixedSizeWidget(add);
    for (int i = 0; i < plan->GetTaskCount(); ++i)
        AddCard(plan->GetTaskAt(i));
}

// Appends to the list and the layout, so the task must be the plan's last one for the positions to
// match.
CTaskItem* CTasksWidget::AddCard(XMLTask* task)
{
    auto* card = new CTaskItem(this);
    card->SetTask(task);
    connect(card, &CTaskItem::sig_btnEditclick, this, &CTasksWidget::slot_btnEditclick);
    connect(card, &CTaskItem::sig_btnDeleteclick, this, &CTasksWidget::slot_btnDeleteclick);
    connect(card, &CTaskItem::sig_save, this, &CTasksWidget::sig_save);
    connect(card, &CTaskItem::sig_swap, this, &CTasksWidget::slot_swap);
    m_widgets << card;
    m_layout->AddFixedSizeWidget(card);
    // A child added to a parent that is already visible stays hidden until it is shown.
    card->show();
    return card;
}

int CTasksWidget::RunEditor()
{
    return m_runEditor ? m_runEditor(*Editor()) : Editor()->exec();
}

void CTasksWidget::slot_AddTask()
{
    if (!m_plan)
        return;
    std::unique_ptr<XMLTask> task = NewTask();
    Editor()->SetTask(task.get());
    const int result = RunEditor();
    // The editor outlives this call and the working task may not, so it is released before any
    // return. After a cancel the unique_ptr frees the task.
    Editor()->SetTask(nullptr);
    if (result != QDialog::Accepted)
        return;
    // From here on the plan and the card use the same object, and the unique_ptr no longer frees
    // it.
    XMLTask* added = task.release();
    m_plan->AddTask(added);
    AddCard(added);
    emit sig_save();
}

void CTasksWidget::slot_btnEditclick()
{
    auto* card = qobject_cast<CTaskItem*>(sender());
    if (!card || !card->Task())
        return;
    std::unique_ptr<XMLTask> work = NewTask();
    // The editor writes straight into its task, so it gets a copy and a cancel leaves the original
    // as it was.
    work->CopyFrom(card->Task());
    Editor()->SetTask(work.get());
    const int result = RunEditor();
    Editor()->SetTask(nullptr);
    if (result != QDialog::Accepted)
        return;
    // Copied back into the existing object, so pointers to it, such as the card's, stay valid.
    card->Task()->CopyFrom(work.get());
    card->Refresh();
    emit sig_save();
}

void CTasksWidget::slot_btnDeleteclick()
{
    auto* card = qobject_cast<CTaskItem*>(sender());
    if (!card || !m_plan || !card->Task())
        return;
    // The last task of the plan a tour plays: without it the tour stops, which is asked first.
    if (m_plan->GetTaskCount() == 1 && m_plan->GetId() == CTourEnv::RunningPlanId()
        && !m_env.Ask(QStringLiteral(
            LANG_KEY("TourTask.This is the last task of the running tour: deleting it stops the tour. Delete it?"))))
        return;
    // Takes the id from the card's task, which must not be used after this call.
    m_plan->RemoveTask(card->Task()->GetId());
    m_widgets.removeOne(card);
    m_layout->removeWidget(card);
    // Deleted later because this slot runs inside a signal from the card's own button. Hiding it
    // makes it vanish at once.
    card->deleteLater();
    card->hide();
    emit sig_save();
}

void CTasksWidget::slot_swap(long long dragged, long long target)
{
    int a = -1, b = -1;
    // Starts at 1 to skip the add button. The numbers are only compared, never turned back into
    // pointers, so a card from elsewhere is simply not found and nothing is swapped.
    for (int i = 1; i < m_widgets.size(); ++i) {
        const auto id = static_cast<long long>(reinterpret_cast<quintptr>(m_widgets[i]));
        if (id == dragged)
            a = i;
        if (id == target)
            b = i;
    }
    if (a < 0 || b < 0 || a == b || !m_plan)
        return;
    m_widgets.swapItemsAt(a, b);
    m_layout->SwapItems(a, b);
    // Positions count the add button, tasks do not: cards at 3 and 1 are tasks 2 and 0.
    m_plan->SwapTasks(a - 1, b - 1);
    // The new order is written at once, so a swap is not lost when nothing else follows.
    emit sig_save();
}

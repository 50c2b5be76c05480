/*
 * Shows the plans of the monitor scheme as a checkable, editable list and hands the selected one
 * to the task cards. Each list item carries only a plan id, and the plan itself is looked up in
 * the scheme whenever it is needed. User actions change the scheme or the check marks first, then
 * the list and the check-all box, and end in slot_save and sig_updatecmb. Code that changes the
 * list itself blocks its signals, because itemChanged leads to a save; it then calls the slots it
 * needs directly. A failed save reads the plans back from the file unless a tour is running.
 */
#include "pages/tour/tourtaskwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "pages/tour/taskswidget.h"
#include "pages/tour/tourtaskrules.h"
#include "widgets/iconbutton.h"
#include "widgets/linedelegate.h"
#include "widgets/skinstyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Item data holding the plan's id. An id stays usable after the scheme is loaded again, which a
// pointer kept in the item might not.
constexpr int kPlanRole = Qt::UserRole;

} // namespace

CTourTaskWidget::CTourTaskWidget(QWidget* parent, CTourEnv env) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CTourTaskWidget"));
    setStyleSheet(ReadSkinStyle(QStringLiteral("tourtasksheet.qss")));
    BuildForm();
    // The list is filled and the check-all box set before the connections are made, so building
    // the page cannot start a save.
    FillList();
    Tourlist->setItemDelegate(new CLineDelegate(Tourlist));
    slot_onListItemCheckChange(nullptr);
    connect(this, &CTourTaskWidget::sig_updatecmb, this, &CTourTaskWidget::slot_updateCmbTourPlan);
    connect(m_pTasks, &CTasksWidget::sig_save, this, &CTourTaskWidget::slot_save);
    connect(btnAdd, &QPushButton::clicked, this, &CTourTaskWidget::slot_addItem);
    connect(btnDelete, &QPushButton::clicked, this, &CTourTaskWidget::slot_delete);
    // clicked comes from the user's click and not from setCheckState. slot_onListItemCheckChange
    // sets this box from code, and a state-change signal would send that back through
    // slot_Allclick.
    connect(checkAll, &QCheckBox::clicked, this, &CTourTaskWidget::slot_Allclick);
    connect(Tourlist, &QListWidget::itemClicked, this, &CTourTaskWidget::slot_onListItemCheckChange);
    connect(Tourlist, &QListWidget::currentRowChanged, this, &CTourTaskWidget::slot_currentRowChanged);
    // itemChanged reports a finished rename and a changed check mark alike, so closeEditor has to
    // cope with both.
    connect(Tourlist, &QListWidget::itemChanged, this, &CTourTaskWidget::closeEditor);
}

void CTourTaskWidget::BuildForm()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("leftwnd"));
    left->setFixedWidth(210);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 6, 10, 6);
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    btnAdd = new CIconButton(left);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setText(Tr(LANG_KEY("TourTask.Add")));
    btnAdd->SetIconPath(folder + QStringLiteral("/TourTask/ADD.png"));
    btnDelete = new CIconButton(left);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setText(Tr(LANG_KEY("TourTask.Delete")));
    btnDelete->SetIconPath(folder + QStringLiteral("/TourTask/ListDelete.png"));
    for (CIconButton* b : {btnAdd, btnDelete}) {
        // At least 75 wide, and as wide as a longer translation needs beside the icon.
        b->setMinimumWidth(75);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    leftColumn->addLayout(buttons);
    auto* all = new QWidget(left);
    all->setObjectName(QStringLiteral("AllWidget"));
    all->setFixedHeight(30);
    auto* allRow = new QHBoxLayout(all);
    allRow->setContentsMargins(10, 0, 0, 0);
    checkAll = new QCheckBox(Tr(LANG_KEY("TourTask.Selete All Plans")), all);
    checkAll->setObjectName(QStringLiteral("checkAll"));
    allRow->addWidget(checkAll);
    leftColumn->addWidget(all);
    Tourlist = new QListWidget(left);
    Tourlist->setObjectName(QStringLiteral("Tourlist"));
    leftColumn->addWidget(Tourlist, 1);
    layout->addWidget(left);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("widget_2"));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    labTitle = new QLabel(right);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setFixedHeight(30);
    rightColumn->addWidget(labTitle);
    // Many cards wrap below the page's height; the flow scrolls.
    auto* scroll = new QScrollArea(right);
    scroll->setObjectName(QStringLiteral("scrollTasks"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_pTasks = new CTasksWidget(scroll, m_env);
    scroll->setWidget(m_pTasks);
    rightColumn->addWidget(scroll, 1);
    layout->addWidget(right, 1);
}

QListWidgetItem* CTourTaskWidget::NewItem(const CMonitorPlan& plan)
{
    auto* item = new QListWidgetItem(plan.GetName());
    item->setData(kPlanRole, plan.GetId());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    // A list item draws a check box only once it has a check state, so the flag above is not
    // enough by itself.
    item->setCheckState(Qt::Unchecked);
    return item;
}

CMonitorPlan* CTourTaskWidget::PlanOf(const QListWidgetItem* item) const
{
    // Null for no item, and whatever FindPlan gives for an id the scheme does not know; callers
    // test the result.
    return item ? m_env.Scheme().FindPlan(item->data(kPlanRole).toInt()) : nullptr;
}

void CTourTaskWidget::FillList()
{
    // Clearing a list that has a current row emits currentRowChanged, which would reload the cards
    // halfway through. Whoever calls this must therefore bring the title and cards up to date
    // afterwards.
    const QSignalBlocker block(Tourlist);
    Tourlist->clear();
    XMLMonitorScheme& scheme = m_env.Scheme();
    for (const CMonitorPlan* plan = scheme.GetFirstPlan(); plan; plan = scheme.GetNextPlan())
        Tourlist->addItem(NewItem(*plan));
}

// Writes the scheme and then tells the tour runner about the plan on the cards. When writing fails
// during a tour, the runner is still told, since the edited plans stay in force; without a tour
// the function returns early and the stored plans come back.
void CTourTaskWidget::slot_save()
{
    if (m_env.Scheme().Save() != 0) {
        m_env.Inform(QStringLiteral(LANG_KEY("TourTask.The tour plans could not be saved.")));
        // While a tour runs it plays from these plans: they stay as edited, and the next save
        // that succeeds writes them.
        if (CTourEnv::RunningPlanId() < 0) {
            // Later: the card or list that asked for the save is still on the stack.
            QMetaObject::invokeMethod(this, &CTourTaskWidget::ShowStoredPlans, Qt::QueuedConnection);
            return;
        }
    }
    // A tour playing the plan takes the new task list.
    m_env.PlanEdited(m_pTasks->Plan());
}

void CTourTaskWidget::ShowStoredPlans()
{
    // This runs from the event queue, so a tour may have started since the save failed; its plans
    // are then left as edited.
    if (CTourEnv::RunningPlanId() >= 0)
        return;
    const QListWidgetItem* current = Tourlist->currentItem();
    const int currentId = current ? current->data(kPlanRole).toInt() : -1;
    // The cards let go of their plan before Load replaces the scheme's contents, and the id taken
    // above is what finds the selection again.
    m_pTasks->LoadPlan(nullptr);
    XMLMonitorScheme& scheme = m_env.Scheme();
    scheme.Load(scheme.GetPath().constData());
    FillList();
    // Stays -1 when the selected plan is not in the file, for example one just added whose save
    // failed. Title and cards are then emptied.
    int row = -1;
    for (int i = 0; i < Tourlist->count() && row < 0; ++i)
        if (Tourlist->item(i)->data(kPlanRole).toInt() == currentId)
            row = i;
    {
        const QSignalBlocker block(Tourlist);
        Tourlist->setCurrentRow(row);
    }
    // Called directly because the blocked list emitted nothing, and the cards have held no plan
    // since LoadPlan(nullptr).
    slot_currentRowChanged(row);
    slot_onListItemCheckChange(nullptr);
    m_env.UpdateCmbTourPlan();
}

void CTourTaskWidget::slot_updateCmbTourPlan()
{
    m_env.UpdateCmbTourPlan();
}

void CTourTaskWidget::slot_addItem()
{
    const QString name = Tr(LANG_KEY("TourTask.New TourPlan"));
    CMonitorPlan* plan = m_env.Scheme().CreatePlan(name.toUtf8().constData());
    if (!plan) {
        // Ids are never handed out twice; when none is left no plan can be added.
        m_env.Inform(QStringLiteral(LANG_KEY("TourTask.No more tour plans can be created.")));
        return;
    }
    {
        const QSignalBlocker block(Tourlist);
        Tourlist->addItem(NewItem(*plan));
    }
    // The new plan is unchecked and changes the count: with 2 of 2 plans checked the box was full,
    // with 2 of 3 it becomes partial.
    slot_onListItemCheckChange(nullptr);
    // Signals are live again here, so selecting the row loads the new plan into the cards. This
    // comes before slot_save, which reports the plan the cards hold.
    Tourlist->setCurrentRow(Tourlist->count() - 1);
    slot_save();
    emit sig_updatecmb();
}

void CTourTaskWidget::slot_Allclick()
{
    // The box already has its new state when clicked arrives. A partly checked box moves on to
    // checked, so a click with 1 of 3 plans checked checks all three.
    const Qt::CheckState state = checkAll->checkState();
    if (state == Qt::PartiallyChecked)
        return;
    {
        // Without the blocker each changed item would run closeEditor and write the file once per
        // plan.
        const QSignalBlocker block(Tourlist);
        for (int i = 0; i < Tourlist->count(); ++i)
            Tourlist->item(i)->setCheckState(state);
    }
    slot_onListItemCheckChange(nullptr);
    slot_save();
    emit sig_updatecmb();
}

// Derives the check-all box from the list and ignores its argument, so callers may pass null. An
// empty list gives unchecked, because "all checked" also asks for at least one.
void CTourTaskWidget::slot_onListItemCheckChange(QListWidgetItem*)
{
    int checked = 0;
    for (int i = 0; i < Tourlist->count(); ++i)
        if (Tourlist->item(i)->checkState() == Qt::Checked)
            ++checked;
    const bool some = checked > 0 && checked < Tourlist->count();
    // The third state is allowed only while the marks are mixed; otherwise a user's click could
    // leave the box partly checked.
    checkAll->setTristate(some);
    checkAll->setCheckState(some ? Qt::PartiallyChecked
                                 : (checked > 0 && checked == Tourlist->count() ? Qt::Checked : Qt::Unchecked));
}

// Serves the list's signal and direct calls after blocked changes. Row -1 clears the title and
// loads no plan.
void CTourTaskWidget::slot_currentRowChanged(int row)
{
    QListWidgetItem* item = row >= 0 ? Tourlist->item(row) : nullptr;
    labTitle->setText(item ? item->text() : QString());
    m_pTasks->LoadPlan(PlanOf(item));
}

// Handles a rename or a check mark. An empty or unchanged text leaves the plan's name alone, and a
// text of 20 characters is cut to its first 16.
void CTourTaskWidget::closeEditor(QListWidgetItem* item)
{
    if (CMonitorPlan* plan = PlanOf(item)) {
        if (!item->text().isEmpty() && item->text() != plan->GetName())
            plan->SetName(item->text().left(CTourTaskRules::kMaxPlanNameChars));
        // The item takes the name the plan really holds, which puts back an emptied text or shows
        // the cut one. Blocked, since setText would emit itemChanged and enter this function
        // again.
        const QSignalBlocker block(Tourlist);
        item->setText(plan->GetName());
    }
    if (QListWidgetItem* current = Tourlist->currentItem())
        labTitle->setText(current->text());
    slot_onListItemCheckChange(item);
    slot_save();
    emit sig_updatecmb();
}

void CTourTaskWidget::slot_delete()
{
    const int running = CTourEnv::RunningPlanId();
    std::vector<int> gone;
    for (int i = 0; i < Tourlist->count(); ++i) {
        const QListWidgetItem* item = Tourlist->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const int id = item->data(kPlanRole).toInt();
        // The running plan is left out of the removal and keeps its check mark, while the other
        // checked plans are still deleted.
        if (id == running)
            m_env.Hint(QStringLiteral(LANG_KEY("TourTask.Executing TourPlan cannot be deleted!")));
        else
            gone.push_back(id);
    }
    if (!gone.empty()) {
        // All at once: plan by plan, deleting thousands of plans took minutes.
        m_env.Scheme().RemovePlans(gone);
        const std::unordered_set<int> goneIds(gone.begin(), gone.end());
        // Blocks until the end of this branch, covering the clearing, the refilling and the choice
        // of the current row.
        const QSignalBlocker block(Tourlist);
        // The list is made anew from the plans left (one reset instead of a removal per row), each
        // with its check mark; the current row goes to the next plan left (else the one before), as
        // a removal moves it.
        const int current = Tourlist->currentRow();
        const int count = Tourlist->count();
        QVector<std::pair<int, Qt::CheckState>> kept;
        int atOrAfter = -1;
        int before = -1;
        for (int i = 0; i < count; ++i) {
            const QListWidgetItem* item = Tourlist->item(i);
            const int id = item->data(kPlanRole).toInt();
            if (goneIds.count(id) > 0)
                continue;
            // Both values are positions in the new list. With rows 0 to 4, row 2 current and rows
            // 2 and 3 deleted, before ends at 1 and atOrAfter becomes 2, the new place of old row
            // 4. If row 4 goes too, before selects new row 1.
            if (i < current)
                before = kept.size();
            else if (atOrAfter < 0)
                atOrAfter = kept.size();
            kept.append({id, item->checkState()});
        }
        Tourlist->clear();
        XMLMonitorScheme& scheme = m_env.Scheme();
        // One walk over the scheme indexes the plans by id, so the kept rows need no search each.
        std::unordered_map<int, const CMonitorPlan*> plans;
        for (const CMonitorPlan* plan = scheme.GetFirstPlan(); plan; plan = scheme.GetNextPlan())
            plans.emplace(plan->GetId(), plan);
        for (const auto& [id, state] : kept) {
            const auto found = plans.find(id);
            if (found != plans.end()) {
                const CMonitorPlan* plan = found->second;
                QListWidgetItem* item = NewItem(*plan);
                item->setCheckState(state);
                Tourlist->addItem(item);
            }
        }
        // The test for a negative current row is needed: with no selection the loop still sets
        // atOrAfter to 0 for the first kept row.
        Tourlist->setCurrentRow(current < 0 ? -1 : (atOrAfter >= 0 ? atOrAfter : before));
        // The list is still blocked, so the cards and title are moved to the new current plan by
        // hand, before slot_save asks the cards for their plan.
        slot_currentRowChanged(Tourlist->currentRow());
    }
    slot_onListItemCheckChange(nullptr);
    slot_save();
    emit sig_updatecmb();
}

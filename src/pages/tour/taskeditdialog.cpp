/*
 * Builds the editor window for one task and keeps three things in step: the task object, the grid
 * with its channel count per window, and the table with the active window's channels. SetTask
 * loads the form; after that the table is the working copy, which slot_saveTable writes into the
 * task when the grid raises sig_Activechangebefor and again at OK, while slot_updateTable reads it
 * back. Rows carry device, channel and stream numbers in Qt::UserRole, and saving uses those
 * instead of the visible texts, except for the stay time. While no task is set, the grid's slots
 * leave tasks untouched.
 */
#include "pages/tour/taskeditdialog.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "data/xmltask.h"
#include "logic/deviceref.h"
#include "pages/tour/tourtaskrules.h"
#include "quadrix/quadrix.h"
#include "widgets/cmbstreamdelegate.h"
#include "widgets/devicetreewidget.h"
#include "widgets/logindevicetree.h"
#include "widgets/porttable.h"
#include "widgets/skinstyle.h"
#include "widgets/timedelegate.h"
#include "widgets/tablefit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// A transparent icon 1 pixel wide and 24 high. Together with the combo box's matching icon size it
// makes the list entries at least 24 pixels tall without showing a picture.
QIcon RowIcon()
{
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// Items are editable by default in Qt, so the flag is taken away unless asked for. Data is stored
// only when valid; a cell made without it gives 0 if its Qt::UserRole is read as a number. The
// table owns the item once setItem has it.
QTableWidgetItem* Cell(const QString& text, const QVariant& data = QVariant(), bool editable = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (data.isValid())
        item->setData(Qt::UserRole, data);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// These numbers are the combo box data and the stream cell's Qt::UserRole value, and
// slot_saveTable hands them to the task, so changing them changes what tasks hold.
constexpr int kMainStream = 1;
constexpr int kSubStream = 2;

} // namespace

CTaskEditDialog::CTaskEditDialog(QWidget* parent, CTourEnv env) : CTitleDialog(parent, true), m_env(std::move(env))
{
    SetTitle(Tr(LANG_KEY("TourTask.Task Editor")));
    setStyleSheet(styleSheet() + ReadSkinStyle(QStringLiteral("tourtasksheet.qss")));
    // Must come before the connections, because it creates the grid and the buttons they refer to.
    BuildForm();
    // Set before the slots are connected, so this first split reaches none of them.
    m_pQuadrix->SetShowWndNo(4);
    connect(m_pQuadrix, &CQuadrix::sig_wndNumberChanged, this, &CTaskEditDialog::slot_wndNumberChanged);
    connect(m_pQuadrix, &CQuadrix::sig_activeWnd, this, &CTaskEditDialog::slot_updateTable);
    connect(m_pQuadrix, &CQuadrix::sig_ChangeWnd, this, &CTaskEditDialog::slot_ChangeWnd);
    // The save has to run while the table still shows the rows of the window being left. If
    // slot_updateTable ran first, those rows would be gone and another window's rows would be
    // stored in their place.
    connect(m_pQuadrix, &CQuadrix::sig_Activechangebefor, this, &CTaskEditDialog::slot_saveTable);
    connect(m_pQuadrix, &CQuadrix::sig_DragEvent, this, &CTaskEditDialog::slot_DragEvent);
    connect(btnOk, &QPushButton::clicked, this, &CTaskEditDialog::slot_btnOkclick);
    connect(btnCancel, &QPushButton::clicked, this, &CTaskEditDialog::slot_btnCancelclick);
}

void CTaskEditDialog::BuildForm()
{
    QWidget* form = AddContentForm(QStringLiteral("CTaskEditDialog"), QSize(960, 690),
                                   QStringLiteral("horizontalLayout"), true);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);

    // The tree reads the same store that the slots query, so a device number dragged from it can
    // be looked up there.
    m_pTree = new CLoginDeviceTree(form, 0, m_env.Store());
    m_pTree->setObjectName(QStringLiteral("TreeWnd"));
    m_pTree->setMinimumWidth(210);
    m_pTree->setMaximumWidth(230);
    row->addWidget(m_pTree);

    auto* taskWnd = new QWidget(form);
    taskWnd->setObjectName(QStringLiteral("TaskWnd"));
    auto* column = new QVBoxLayout(taskWnd);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QWidget(taskWnd);
    head->setObjectName(QStringLiteral("widget_5"));
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    auto* labName = new QLabel(Tr(LANG_KEY("TourTask.Task Name:")), head);
    labName->setObjectName(QStringLiteral("labTaskName"));
    lineTaskName = new QLineEdit(head);
    lineTaskName->setObjectName(QStringLiteral("lineTaskName"));
    auto* labTime = new QLabel(Tr(LANG_KEY("TourTask.Task Time:")), head);
    labTime->setObjectName(QStringLiteral("labTaskTime"));
    lineTaskTime = new QLineEdit(head);
    lineTaskTime->setObjectName(QStringLiteral("lineTaskTime"));
    // Accepts whole numbers from 1 without a leading zero: "10" passes, "0" and "05" cannot be
    // typed. An empty field only counts as incomplete, so it can still reach the code that reads
    // the text.
    const QRegularExpression positive(QStringLiteral("[1-9][0-9]*"));
    lineTaskTime->setValidator(new QRegularExpressionValidator(positive, lineTaskTime));
    headRow->addWidget(labName);
    headRow->addWidget(lineTaskName);
    headRow->addStretch();
    headRow->addWidget(labTime);
    headRow->addWidget(lineTaskTime);
    headRow->addStretch();
    column->addWidget(head);

    auto* gridHolder = new QWidget(taskWnd);
    gridHolder->setObjectName(QStringLiteral("widget_3"));
    gridHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* gridLayout = new QGridLayout(gridHolder);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    gridLayout->setSizeConstraint(QLayout::SetMaximumSize);
    m_pQuadrix = new CQuadrix(gridHolder, WND_TYPE_EDITOR, 75);
    gridLayout->addWidget(m_pQuadrix, 0, 0);
    column->addWidget(gridHolder, 1);

    // The stay time and stream given to dropped channels sit in the grid's tool bar.
    auto* labStay = new QLabel(Tr(LANG_KEY("TourTask.Stay Time(S):")), this);
    labStay->setObjectName(QStringLiteral("labStayTime"));
    auto* labStream = new QLabel(Tr(LANG_KEY("TourTask.Stream Type:")), this);
    labStream->setObjectName(QStringLiteral("labStreamType"));
    lineStayTime = new QLineEdit(QStringLiteral("10"), this);
    lineStayTime->setObjectName(QStringLiteral("lineStayTime"));
    lineStayTime->setFixedWidth(60);
    lineStayTime->setValidator(new QRegularExpressionValidator(positive, lineStayTime));
    cmbStream = new QComboBox(this);
    cmbStream->setObjectName(QStringLiteral("cmbStream"));
    cmbStream->setIconSize(QSize(1, 24));
    cmbStream->addItem(RowIcon(), Tr(LANG_KEY("TourTask.Main Stream")), kMainStream);
    cmbStream->addItem(RowIcon(), Tr(LANG_KEY("TourTask.Sub Stream")), kSubStream);
    // Index 1 is the sub stream, so dropped channels get it unless the operator picks the main
    // one.
    cmbStream->setCurrentIndex(1);
    m_pQuadrix->addWidget(labStay);
    m_pQuadrix->addWidget(lineStayTime);
    m_pQuadrix->addWidget(labStream);
    m_pQuadrix->addWidget(cmbStream);

    tableWidget = new CPortTable(taskWnd);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setMaximumHeight(200);
    tableWidget->EnableRowNumbers();
    tableWidget->setColumnCount(ColumnCount);
    const char* headers[] = {LANG_KEY("TourTask.No."),         LANG_KEY("TourTask.Device Name"),
                             LANG_KEY("TourTask.Channel No"),  LANG_KEY("TourTask.Stay Time(s)"),
                             LANG_KEY("TourTask.Stream Type"), LANG_KEY("TourTask.Operation")};
    // Both arrays follow the order of the Column enum, and the loop below reads a width for each
    // index up to ColumnCount. A new column therefore needs an entry in each of them.
    const int widths[] = {90, 140, 90, 120, 140, 140};
    QStringList labels;
    for (const char* h : headers)
        labels << Tr(h);
    tableWidget->setHorizontalHeaderLabels(labels);
    for (int c = 0; c < ColumnCount; ++c)
        tableWidget->setColumnWidth(c, widths[c]);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    CTableFit::Install(tableWidget);
    tableWidget->setItemDelegateForColumn(ColDwell, new TimeDelegate(tableWidget));
    // slot_saveTable reads the stream from Qt::UserRole, so an edit here counts only if the
    // delegate sets that role as well as the text. The stay time in the column before is read from
    // its text.
    tableWidget->setItemDelegateForColumn(ColStream, new CmbStreamDelegate(tableWidget));
    column->addWidget(tableWidget);
    row->addWidget(taskWnd, 1);

    auto* bottom = new QWidget(form);
    bottom->setObjectName(QStringLiteral("widget_2222"));
    bottom->setMinimumHeight(30);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->addStretch();
    btnOk = new QPushButton(Tr(LANG_KEY("TourTask.Ok")), bottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(Tr(LANG_KEY("TourTask.Cancel")), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setMinimumSize(75, 23);
        bottomRow->addWidget(b);
    }
    outer->addWidget(bottom);
}

// Binds the dialog to a task, or releases it when given null. The task is neither copied nor
// owned, so the caller must keep it alive while it is bound and call this with null before
// destroying it. Releasing empties the table but leaves the name and time fields as they were.
void CTaskEditDialog::SetTask(XMLTask* task)
{
    // The table still holds the last run's rows: drop them before the grid reports any change,
    // so that nothing of the old task is saved into the new one.
    m_task = nullptr;
    tableWidget->setRowCount(0);
    if (!task)
        return;
    // The grid is adjusted while m_task is still null, so slots triggered by it return early. With
    // the task already bound, a save raised here would write the emptied table over one of its
    // windows.
    m_pQuadrix->SetShowWndNo(task->GetWindowCount());
    // The active window carries over from the last run. If it was 6 and this task has 4 windows, 6
    // is out of range and window 0 is taken; an index that still fits stays active.
    if (m_pQuadrix->activeWndNo() >= task->GetWindowCount())
        m_pQuadrix->SetActiveWnd(0);
    m_task = task;
    // The organisations open, so the devices to drag from are in sight.
    m_pTree->Tree()->expandToDepth(0);
    lineTaskName->setText(task->GetName());
    lineTaskTime->setText(QString::number(task->GetTime()));
    RefreshMarks();
    slot_updateTable();
}

// Gives each window of the grid its channel count, taken from the task and not from the table. A
// window the task does not return counts as 0, and the loop stops at MaxWindows even if the task
// reports more.
void CTaskEditDialog::RefreshMarks()
{
    if (!m_task)
        return;
    for (int i = 0; i < m_task->GetWindowCount() && i < XMLTask::MaxWindows; ++i) {
        XMLWindow* window = m_task->GetWindow(i);
        m_pQuadrix->setTour(i, window ? window->GetChannelCount() : 0);
    }
}

// Only 1 means the main stream; any other number reads as the sub stream, the same rule AppendRow
// uses for the stored value.
QString CTaskEditDialog::StreamText(int stream) const
{
    return Tr(stream == kMainStream ? LANG_KEY("TourTask.Main Stream") : LANG_KEY("TourTask.Sub Stream"));
}

// Adds one channel at the end of the table without touching the task or the grid's mark. Used both
// for loading a window and for a drop, so the caller updates the mark where needed.
void CTaskEditDialog::AppendRow(int device, const QString& deviceName, int channel, int dwell, int stream)
{
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    tableWidget->setItem(row, ColNo, Cell(QString()));
    tableWidget->setItem(row, ColDevice, Cell(deviceName, device));
    // Channels count from 0 inside and from 1 on screen: channel 0 is shown with the number 1
    // while Qt::UserRole keeps 0 for saving.
    tableWidget->setItem(
        row, ColChannel,
        Cell(Tr(LANG_KEY("TourTask.channel")) + QLatin1Char(' ') + QString::number(channel + 1), channel));
    tableWidget->setItem(row, ColDwell, Cell(QString::number(dwell), QVariant(), true));
    // The stored number is brought to 1 or 2 so that it agrees with the text: a stream of 0 or 3
    // is shown as sub stream and saved as 2.
    tableWidget->setItem(row, ColStream,
                         Cell(StreamText(stream), stream == kMainStream ? kMainStream : kSubStream, true));

    // The buttons hold no row number, since rows shift when others are deleted. RowOf finds the
    // row through this widget instead, which works only while it is the direct parent of the
    // buttons and the cell widget of the row.
    auto* ops = new QWidget(tableWidget);
    auto* layout = new QHBoxLayout(ops);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch();
    const struct
    {
        const char* name;
        const char* tip;
        void (CTaskEditDialog::*slot)();
    } buttons[] = {{"btnMoveup", LANG_KEY("TourTask.Move up"), &CTaskEditDialog::btnup_click},
                   {"btnMovedown", LANG_KEY("TourTask.Move down"), &CTaskEditDialog::btndown_click},
                   {"btnDelete", LANG_KEY("TourTask.Delete"), &CTaskEditDialog::btnDelete_click}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(ops);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(Tr(b.tip));
        button->setFixedSize(18, 18);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    layout->addStretch();
    tableWidget->setCellWidget(row, ColOperation, ops);
}

// Rebuilds the table from the active window of the task. Rows not yet saved are lost, so
// slot_saveTable has to come first when they matter. No task, or an active index beyond the task's
// windows, leaves the table empty.
void CTaskEditDialog::slot_updateTable()
{
    tableWidget->setRowCount(0);
    if (!m_task)
        return;
    const int active = m_pQuadrix->activeWndNo();
    XMLWindow* window = active < m_task->GetWindowCount() ? m_task->GetWindow(active) : nullptr;
    if (!window)
        return;
    // The window itself remembers the position of this walk, so the loop body must not start
    // another one over the same window.
    for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel()) {
        CDeviceRef dev(m_env.Store()->GetDevice(c->id));
        // A channel whose device is not in the store gets no row, and the next save of this window
        // then drops it from the task too.
        if (!dev)
            continue;
        AppendRow(c->id, QString::fromUtf8(dev->DevName), c->no, c->timeSpan, c->subStream);
    }
}

// Replaces the whole channel list of the given window with the table's rows, in table order. The
// caller must pass the window whose rows the table shows. Repeated channels are kept as separate
// entries, and an empty table empties the window.
void CTaskEditDialog::slot_saveTable(int index)
{
    if (!m_task || index < 0 || index >= m_task->GetWindowCount())
        return;
    XMLWindow* window = m_task->GetWindow(index);
    if (!window)
        return;
    // Comes after the checks, so a bad index leaves the stored channels alone. Clearing is needed
    // because the rows are added below, not merged.
    window->ClearChannels();
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        const int device = tableWidget->item(row, ColDevice)->data(Qt::UserRole).toInt();
        CDeviceRef dev(m_env.Store()->GetDevice(device));
        if (!dev)
            continue;
        // The stay time is the only value taken from what the operator typed, hence ClampDwell;
        // the other numbers come from Qt::UserRole.
        window->AddChannel(device, tableWidget->item(row, ColChannel)->data(Qt::UserRole).toInt(),
                           tableWidget->item(row, ColStream)->data(Qt::UserRole).toInt(),
                           CTourTaskRules::ClampDwell(tableWidget->item(row, ColDwell)->text()), 0);
    }
}

// Adds a dragged channel to the window it was dropped on. Only video channel nodes are taken, so
// dropping a device or any other node does nothing, and neither does a device the store no longer
// knows.
void CTaskEditDialog::slot_DragEvent(QTreeWidgetItem* item, int index)
{
    if (!m_task || !item || item->data(0, CLoginDeviceTree::RoleKind).toInt() != CLoginDeviceTree::NodeVideoChannel)
        return;
    if (index < 0 || index >= m_task->GetWindowCount())
        return;
    const int device = item->data(0, CLoginDeviceTree::RoleDevice).toInt();
    CDeviceRef dev(m_env.Store()->GetDevice(device));
    if (!dev)
        return;
    // The target window becomes active before the row is added, so that the table shows that
    // window's channels. Added earlier, the row would land among those of the window being left.
    m_pQuadrix->SetActiveWnd(index);
    AppendRow(device, QString::fromUtf8(dev->DevName), item->data(0, CLoginDeviceTree::RoleId).toInt(),
              CTourTaskRules::ClampDwell(lineStayTime->text()), cmbStream->currentData().toInt());
    // Counted from the table because the task learns of the new row only at the next save: with
    // two rows before the drop the mark shows 3 at once.
    m_pQuadrix->setTour(index, tableWidget->rowCount());
}

// Finds the row of a clicked button by comparing its parent with the operation widget of each row.
// Gives -1 for a null button or one that is not in the table, which the callers treat as nothing
// to do.
int CTaskEditDialog::RowOf(QObject* button) const
{
    QWidget* ops = button ? qobject_cast<QWidget*>(button->parent()) : nullptr;
    for (int row = 0; ops && row < tableWidget->rowCount(); ++row)
        if (tableWidget->cellWidget(row, ColOperation) == ops)
            return row;
    return -1;
}

// Exchanges the cells of two rows. The operation column is left out: its buttons are alike in each
// row and look up their row when clicked. Both items are taken out first, because setItem deletes
// an item that still occupies the cell.
void CTaskEditDialog::SwapRows(int a, int b)
{
    for (int c = 0; c < ColOperation; ++c) {
        QTableWidgetItem* ia = tableWidget->takeItem(a, c);
        QTableWidgetItem* ib = tableWidget->takeItem(b, c);
        tableWidget->setItem(a, c, ib);
        tableWidget->setItem(b, c, ia);
    }
}

// Moves the clicked row up by one and lets the selection follow it. In the top row only the
// selection changes. The new order reaches the task with the next save.
void CTaskEditDialog::btnup_click()
{
    const int row = RowOf(sender());
    if (row < 0)
        return;
    tableWidget->selectRow(row);
    if (row == 0)
        return;
    SwapRows(row, row - 1);
    tableWidget->selectRow(row - 1);
}

void CTaskEditDialog::btndown_click()
{
    const int row = RowOf(sender());
    if (row < 0)
        return;
    tableWidget->selectRow(row);
    // With three rows, row 2 is the last: 2 + 1 reaches the count, so there is nothing to swap
    // with.
    if (row + 1 >= tableWidget->rowCount())
        return;
    SwapRows(row, row + 1);
    tableWidget->selectRow(row + 1);
}

void CTaskEditDialog::btnDelete_click()
{
    const int row = RowOf(sender());
    if (row < 0)
        return;
    tableWidget->removeRow(row);
    // The row is gone from the table but still in the task until the next save, so the mark is set
    // from the table's count.
    m_pQuadrix->setTour(m_pQuadrix->activeWndNo(), tableWidget->rowCount());
}

// Carries a new split over to the task. A result other than 0 from SetWindowCount ends the slot
// with the active window and the marks unchanged.
void CTaskEditDialog::slot_wndNumberChanged(int n)
{
    if (!m_task || m_task->SetWindowCount(n) != 0)
        return;
    // Going from 9 windows to 4 with window 6 active makes window 3 active. The task already has 4
    // windows by then, so a save raised for window 6 is out of range and ignored.
    if (m_pQuadrix->activeWndNo() >= n)
        m_pQuadrix->SetActiveWnd(n - 1);
    RefreshMarks();
}

void CTaskEditDialog::slot_ChangeWnd(int from, int to)
{
    if (!m_task)
        return;
    // Activated before the swap, so that a save raised by the change still finds the windows under
    // their old numbers. Afterwards the table is reloaded, because this window now holds the other
    // one's channels.
    m_pQuadrix->SetActiveWnd(to);
    m_task->SwapWindows(from, to);
    RefreshMarks();
    slot_updateTable();
}

void CTaskEditDialog::slot_btnOkclick()
{
    if (!m_task)
        return;
    // Saved first because the check of stay times below reads the task, and the active window's
    // latest rows exist only in the table.
    slot_saveTable(m_pQuadrix->activeWndNo());
    const QString error = CTourTaskRules::TaskError(lineTaskName->text(), lineTaskTime->text());
    if (!error.isEmpty()) {
        m_env.Inform(error);
        return;
    }
    // Name and time are stored before the question, as the check compares against the time in the
    // task. Answering no keeps the dialog open with these values already set, and the next OK
    // overwrites them.
    m_task->SetName(lineTaskName->text());
    m_task->SetTime(lineTaskTime->text().toInt());
    // clang-format off
    const QString question = QStringLiteral(LANG_KEY("TourTask.The task time is less than the sum of the channel time under a certain window, which will cause certain channel rounds to fail and continue to be saved?"));
    // clang-format on
    if (CTourTaskRules::DwellExceedsTask(*m_task) && !m_env.Ask(question))
        return;
    accept();
}

// Undoes nothing: channels saved while switching windows stay in the task object. The caller
// discards them by having passed in a working copy.
void CTaskEditDialog::slot_btnCancelclick()
{
    reject();
}

/*
 * Edits what an alarm does: the tree chooses a source, the list an alarm type, and the tabs its
 * notify switches, linked video windows and arming times. Edits go straight into m_cfg, the chosen
 * type's entry inside the working copy m_work, while m_base keeps the state last loaded or saved;
 * a difference between the two means unsaved edits. LoadSource fills both from the shared store,
 * slot_currentRowChanged shows one type, and SaveWorkingCopy puts m_work into the store and writes
 * the file. Policy table, grid captions and m_cfg describe the same links and have to change
 * together.
 */
#include "pages/alarmconfig/eventcfg.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "data/xmldocfile.h"
#include "logic/deviceref.h"
#include "pages/alarmconfig/defenceday.h"
#include "pages/alarmconfig/defencetimewidget.h"
#include "quadrix/quadrix.h"
#include "widgets/cmbstreamdelegate.h"
#include "widgets/comboboxdelegate.h"
#include "widgets/information.h"
#include "widgets/logindevicetree.h"
#include "widgets/timedelegate.h"
#include "widgets/tablefit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Alarm types by source kind, in list order.
struct AlarmTypeRow
{
    const char* key;
    // Kept in the list item's user data; GetEvent and CreateEvent take it as the key of the event.
    int type;
    // Compared with the channel type of the chosen source to decide whether the row is listed.
    int channelType;
};

const AlarmTypeRow kAlarmTypes[] = {
    {LANG_KEY("EventCfg.motion"), 1, AlarmChannelVideo},      {LANG_KEY("EventCfg.Shelter"), 2, AlarmChannelVideo},
    {LANG_KEY("EventCfg.Video lost"), 3, AlarmChannelVideo},  {LANG_KEY("EventCfg.Analyze"), 8, AlarmChannelVideo},
    {LANG_KEY("EventCfg.Face"), 11, AlarmChannelVideo},       {LANG_KEY("EventCfg.Human"), 12, AlarmChannelVideo},
    {LANG_KEY("EventCfg.AlarmSensor"), 0, AlarmChannelInput}, {LANG_KEY("EventCfg.DiskFull"), 4, AlarmChannelDevice},
    {LANG_KEY("EventCfg.DiskError"), 5, AlarmChannelDevice},  {LANG_KEY("EventCfg.Disconnect"), 7, AlarmChannelDevice},
};

const int kRecordTimes[] = {20, 40, 60, 80, 100, 120};
// Passed to the grid when it is made; slot_DragEvent accepts window numbers from 0 to 74 only.
constexpr int kGridWindows = 75;

QPushButton* NewSwitch(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // A checkable button flips before it emits clicked, so the click handlers read the new state
    // from isChecked().
    b->setCheckable(true);
    b->setMinimumSize(36, 18);
    return b;
}

QLabel* NewOptionLabel(QWidget* parent, const char* name, const char* key)
{
    auto* l = new QLabel(Tr(key), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumHeight(23);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QTableWidgetItem* CentredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The form is built before any signal is connected, so filling the lists and boxes calls none of
// the page's slots.
CEventCfg::CEventCfg(QWidget* parent, CEventCfgEnv env) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CEventCfg"));
    ApplyStyle();
    BuildForm();
    BuildPolicyTable();
    tabWidget->setCurrentIndex(0);
    // Nothing is loaded yet, so the list and the event pane stay disabled until the tree reports a
    // source.
    slot_disable();

    connect(m_pTree, &CLoginDeviceTree::sig_disable, this, &CEventCfg::slot_disable);
    connect(m_pTree, &CLoginDeviceTree::sig_currentCHNNL, this, &CEventCfg::slot_currentCHNNL);
    connect(listWidget, &QListWidget::currentRowChanged, this, &CEventCfg::slot_currentRowChanged);
    connect(m_pQuadrix, &CQuadrix::sig_DragEvent, this, &CEventCfg::slot_DragEvent);
    connect(m_pQuadrix, &CQuadrix::sig_ChangeWnd, this, &CEventCfg::slot_ChangeWnd);
    connect(m_pQuadrix, &CQuadrix::sig_wndNumberChanged, this, &CEventCfg::slot_wndNumberChanged);
    connect(tableWidget, &QTableWidget::itemChanged, this, &CEventCfg::slot_itemChange);
    connect(tableWidget, &QTableWidget::currentItemChanged, this, &CEventCfg::slot_currentItemChanged);
    connect(btnOpen, &QPushButton::clicked, this, &CEventCfg::slot_btnOpenclick);
    connect(btnEmap, &QPushButton::clicked, this, &CEventCfg::slot_btnEmapclick);
    connect(btnPicture, &QPushButton::clicked, this, &CEventCfg::slot_btnPictureclick);
    connect(btnSound, &QPushButton::clicked, this, &CEventCfg::slot_btnSoundclick);
    connect(btnSave, &QPushButton::clicked, this, &CEventCfg::slot_btnSaveclick);
    connect(m_pRecord, &QCheckBox::stateChanged, this, &CEventCfg::slot_cbkStatechange);
    connect(m_pRecordTime, qOverload<int>(&QComboBox::currentIndexChanged), this, &CEventCfg::slot_cmbcurrentChanged);
}

CEventCfg::~CEventCfg() = default;

void CEventCfg::ApplyStyle()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    QFile file(ctx->strQssFolder + QStringLiteral("/Alarmsheet.qss"));
    // Without the style sheet the page still works and keeps the style it inherits.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString sheet = stream.readAll();
    // The text is replaced literally, not as a pattern: each occurrence in the sheet becomes the
    // resource folder.
    sheet.replace(QStringLiteral(".*?"), ctx->strResourceFolder);
    setStyleSheet(sheet);
}

void CEventCfg::BuildForm()
{
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    treewidget = new QWidget(this);
    treewidget->setObjectName(QStringLiteral("treewidget"));
    treewidget->setFixedWidth(210);
    auto* treeBox = new QVBoxLayout(treewidget);
    treeBox->setContentsMargins(0, 0, 0, 0);
    m_pTree = new CLoginDeviceTree(treewidget, 1, m_env.Store(), m_env.notices);
    m_pTree->setObjectName(QStringLiteral("treeWnd"));
    // This tree only chooses the source; channels are dragged from the second tree on the link
    // tab.
    m_pTree->SetDragEnabled(false);
    treeBox->addWidget(m_pTree);
    main->addWidget(treewidget);

    listWnd = new QWidget(this);
    listWnd->setObjectName(QStringLiteral("listWnd"));
    listWnd->setFixedWidth(210);
    auto* listBox = new QVBoxLayout(listWnd);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    labAlarmEvent = new QLabel(Tr(LANG_KEY("EventCfg.Alarm Event")), listWnd);
    labAlarmEvent->setObjectName(QStringLiteral("labAlarmEvent"));
    labAlarmEvent->setFixedHeight(45);
    listWidget = new QListWidget(listWnd);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listBox->addWidget(labAlarmEvent);
    listBox->addWidget(listWidget);
    main->addWidget(listWnd);

    eventWnd = new QWidget(this);
    eventWnd->setObjectName(QStringLiteral("eventWnd"));
    auto* eventBox = new QVBoxLayout(eventWnd);
    eventBox->setContentsMargins(0, 0, 0, 0);
    eventBox->setSpacing(0);
    auto* widget_2 = new QWidget(eventWnd);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setFixedHeight(45);
    auto* headBox = new QHBoxLayout(widget_2);
    headBox->setContentsMargins(0, 0, 11, 0);
    labAlarmType = new QLabel(widget_2);
    labAlarmType->setObjectName(QStringLiteral("labAlarmType"));
    labAlarmType->setFixedHeight(45);
    btnOpen = NewSwitch(widget_2, "btnOpen");
    headBox->addWidget(labAlarmType, 1);
    headBox->addWidget(btnOpen);
    eventBox->addWidget(widget_2);

    tabWidget = new QTabWidget(eventWnd);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    eventBox->addWidget(tabWidget, 1);

    auto* tabNotify = new QWidget;
    tabNotify->setObjectName(QStringLiteral("tabNotify"));
    auto* notifyGrid = new QGridLayout(tabNotify);
    notifyGrid->setContentsMargins(11, 11, 11, 11);
    notifyGrid->setSpacing(6);
    btnEmap = NewSwitch(tabNotify, "btnEmap");
    btnPicture = NewSwitch(tabNotify, "btnPicture");
    btnSound = NewSwitch(tabNotify, "btnSound");
    notifyGrid->addWidget(NewOptionLabel(tabNotify, "labEmap", LANG_KEY("EventCfg.Locition Emap:")), 0, 0);
    notifyGrid->addWidget(btnEmap, 0, 1);
    notifyGrid->addWidget(NewOptionLabel(tabNotify, "labPicture", LANG_KEY("EventCfg.Capture Picture:")), 1, 0);
    notifyGrid->addWidget(btnPicture, 1, 1);
    notifyGrid->addWidget(NewOptionLabel(tabNotify, "labSound", LANG_KEY("EventCfg.Sound:")), 2, 0);
    notifyGrid->addWidget(btnSound, 2, 1);
    notifyGrid->setColumnStretch(2, 1);
    notifyGrid->setRowStretch(5, 1);
    tabWidget->addTab(tabNotify, Tr(LANG_KEY("EventCfg.Notify")));

    auto* tabLink = new QWidget;
    tabLink->setObjectName(QStringLiteral("tabLinKVideo"));
    // The policy table spans the tab under the tree and the grid: beside the tree it is too
    // narrow for its seven headings.
    auto* linkColumn = new QVBoxLayout(tabLink);
    linkColumn->setContentsMargins(0, 0, 0, 0);
    linkColumn->setSpacing(2);
    auto* linkBox = new QHBoxLayout;
    linkBox->setContentsMargins(0, 0, 0, 0);
    linkBox->setSpacing(2);
    linkColumn->addLayout(linkBox, 1);
    m_pLinkTree = new CLoginDeviceTree(tabLink, 0, m_env.Store(), m_env.notices);
    m_pLinkTree->setObjectName(QStringLiteral("widget_5"));
    m_pLinkTree->setFixedWidth(210);
    // A channel dragged from here onto a grid window arrives in slot_DragEvent, which makes the
    // policy.
    m_pLinkTree->SetDragEnabled(true);
    linkBox->addWidget(m_pLinkTree);
    auto* widget_6 = new QWidget(tabLink);
    widget_6->setObjectName(QStringLiteral("widget_6"));
    auto* rightBox = new QVBoxLayout(widget_6);
    rightBox->setContentsMargins(0, 0, 0, 0);
    auto* gridHolder = new QWidget(widget_6);
    gridHolder->setObjectName(QStringLiteral("gridHolder"));
    auto* gridLayout = new QGridLayout(gridHolder);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    // The holder takes its minimum and maximum size from the layout, so it follows the size limits
    // of the grid inside it.
    gridLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_pQuadrix = new CQuadrix(gridHolder, WND_TYPE_EDITOR, kGridWindows);
    gridLayout->addWidget(m_pQuadrix, 0, 0);
    // A starting value only; slot_currentRowChanged sets the window count of each event it shows.
    m_pQuadrix->SetShowWndNo(4);
    tableWidget = new QTableWidget(tabLink);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setFixedHeight(200);
    rightBox->addWidget(gridHolder, 1);
    linkBox->addWidget(widget_6, 1);
    linkColumn->addWidget(tableWidget);
    tabWidget->addTab(tabLink, Tr(LANG_KEY("EventCfg.Link Video")));

    auto* tabTime = new QWidget;
    tabTime->setObjectName(QStringLiteral("tabTime"));
    auto* timeBox = new QVBoxLayout(tabTime);
    m_pDefence = new CDefenceTimeWidget(tabTime);
    // Without a runner the widget keeps its own default and runs the dialog with exec().
    if (m_env.runDialog)
        m_pDefence->SetDialogRunner(m_env.runDialog);
    timeBox->addWidget(m_pDefence);
    timeBox->addStretch();
    tabWidget->addTab(tabTime, Tr(LANG_KEY("EventCfg.Defence Time")));

    auto* widget_7 = new QWidget(eventWnd);
    widget_7->setObjectName(QStringLiteral("widget_7"));
    widget_7->setFixedHeight(50);
    auto* saveBox = new QHBoxLayout(widget_7);
    saveBox->addStretch();
    btnSave = new QPushButton(Tr(LANG_KEY("EventCfg.Save")), widget_7);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setMinimumSize(75, 23);
    saveBox->addWidget(btnSave);
    eventBox->addWidget(widget_7);
    main->addWidget(eventWnd, 1);

    // The record option sits with the notify options: in the grid's tool bar it would make the
    // grid wider than the tab of a 1024-pixel window.
    m_pRecord = new QCheckBox(Tr(LANG_KEY("EventCfg.Start recording in(S):")), tabNotify);
    m_pRecord->setObjectName(QStringLiteral("ckbRecord"));
    m_pRecord->setMinimumHeight(23);
    m_pRecordTime = new QComboBox(tabNotify);
    m_pRecordTime->setObjectName(QStringLiteral("cmbRecordTime"));
    m_pRecordTime->setIconSize(QSize(1, 24));
    // An invisible icon, one pixel wide and 24 high, gives the entries of the box their height.
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    // The seconds are stored as item data as well as text: showing an event looks them up with
    // findData, and a choice by the user is read back from the text.
    for (int seconds : kRecordTimes)
        m_pRecordTime->addItem(QIcon(blank), QString::number(seconds), seconds);
    notifyGrid->addWidget(m_pRecord, 3, 0, Qt::AlignRight);
    notifyGrid->addWidget(m_pRecordTime, 3, 1);
    // The value is kept with the event but starts no recording: the record plan's alarm periods
    // do that, and the page must not read as if it recorded.
    m_pRecordNote = new QLabel(Tr(LANG_KEY("EventCfg.Alarm recording note")), tabNotify);
    m_pRecordNote->setObjectName(QStringLiteral("labRecordNote"));
    m_pRecordNote->setWordWrap(true);
    m_pRecordNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notifyGrid->addWidget(m_pRecordNote, 4, 0, 1, 3);

    // Every alarm type until a source narrows the list.
    for (const AlarmTypeRow& row : kAlarmTypes)
        AddAlarmTypeRow(QString::fromLatin1(row.key), row.type);
    listWidget->setCurrentRow(0);
}

// Sets up the columns, whose order must match the Col constants used for every cell. Preset,
// stream and stay time get delegates for editing; AddPolicyRow gives the window, device and
// channel cells flags that do not allow editing.
void CEventCfg::BuildPolicyTable()
{
    tableWidget->setColumnCount(ColumnCount);
    tableWidget->setHorizontalHeaderLabels({Tr(LANG_KEY("EventCfg.WindowID")), Tr(LANG_KEY("EventCfg.Device Name")),
                                            Tr(LANG_KEY("EventCfg.Channel No")), Tr(LANG_KEY("EventCfg.Preset point")),
                                            Tr(LANG_KEY("EventCfg.Stream Type")), Tr(LANG_KEY("EventCfg.Duration")),
                                            Tr(LANG_KEY("EventCfg.Opreation"))});
    const int widths[ColumnCount] = {100, 150, 100, 100, 150, 100, 100};
    for (int c = 0; c < ColumnCount; ++c)
        tableWidget->setColumnWidth(c, widths[c]);
    CTableFit::Install(tableWidget);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->verticalHeader()->hide();
    auto* preset = new ComboboxDelegate(tableWidget);
    // Offers a choice without a preset, which the policy stores as 0.
    preset->hasNoneItem = true;
    tableWidget->setItemDelegateForColumn(ColPreset, preset);
    tableWidget->setItemDelegateForColumn(ColStream, new CmbStreamDelegate(tableWidget));
    tableWidget->setItemDelegateForColumn(ColStay, new TimeDelegate(tableWidget));
}

// Adds one list row with a marker at its right edge. The item carries the alarm type, so handlers
// do not depend on the row number, which changes with the kind of source.
void CEventCfg::AddAlarmTypeRow(const QString& key, int alarmType)
{
    auto* item = new QListWidgetItem(CInitLanguage::GetInstance()->Translate(key), listWidget);
    item->setData(Qt::UserRole, alarmType);
    auto* holder = new QWidget(listWidget);
    holder->setObjectName(QStringLiteral("markerHolder"));
    holder->setAttribute(Qt::WA_TranslucentBackground);
    holder->setStyleSheet(QStringLiteral("QWidget#markerHolder { background: transparent; }"));
    auto* box = new QHBoxLayout(holder);
    box->setSpacing(10);
    box->setContentsMargins(0, 0, 10, 0);
    box->addStretch();
    auto* marker = new QPushButton(holder);
    // MarkerOfRow finds the button by this name, so the two have to stay the same.
    marker->setObjectName(QStringLiteral("btnChoose"));
    marker->setFixedSize(18, 18);
    marker->setFocusPolicy(Qt::NoFocus);
    // Hidden until RefreshArmedMarks or slot_btnOpenclick finds the event switched on.
    marker->hide();
    box->addWidget(marker);
    listWidget->setItemWidget(item, holder);
}

// Gives null for a row that does not exist, such as -1 when nothing is current, so callers test
// the result.
QPushButton* CEventCfg::MarkerOfRow(int row) const
{
    QWidget* holder = listWidget->itemWidget(listWidget->item(row));
    return holder ? holder->findChild<QPushButton*>(QStringLiteral("btnChoose")) : nullptr;
}

void CEventCfg::RefreshArmedMarks()
{
    for (int row = 0; row < listWidget->count(); ++row) {
        // Uses GetEvent and never CreateEvent: marking the rows must not add events to the working
        // copy. A type without an event is shown as off.
        const CAlarmEventConfig* cfg = m_work ? m_work->GetEvent(listWidget->item(row)->data(Qt::UserRole).toInt())
                                              : nullptr;
        if (QPushButton* marker = MarkerOfRow(row))
            marker->setVisible(cfg && cfg->Open != 0);
    }
}

void CEventCfg::FillAlarmTypes(int channelType)
{
    // Clearing and choosing row 0 would otherwise call slot_currentRowChanged in the middle of the
    // refill; LoadSource calls it once the list is complete.
    const QSignalBlocker block(listWidget);
    listWidget->clear();
    for (const AlarmTypeRow& row : kAlarmTypes)
        if (row.channelType == channelType)
            AddAlarmTypeRow(QString::fromLatin1(row.key), row.type);
    listWidget->setCurrentRow(0);
}

// Only disables the panes. The working copy stays, so unsaved edits outlive a visit to a node that
// is no alarm source, and slot_currentCHNNL enables the panes again.
void CEventCfg::slot_disable()
{
    listWnd->setEnabled(false);
    eventWnd->setEnabled(false);
}

// The source is identified by device, channel and channel type together, as in the store.
bool CEventCfg::IsShownSource(int device, int channel, int channelType) const
{
    return m_hasSource && m_work && m_work->GetDevId() == device && m_work->GetChannel() == channel
        && m_work->GetChannelType() == channelType;
}

// Compares contents instead of keeping a changed flag, so the edit handlers need not report
// anything. It relies on m_base receiving the same defaults and tidying as m_work when a type is
// merely shown.
bool CEventCfg::HasUnsavedEdits() const
{
    return m_hasSource && m_work && m_base && !m_work->SameAs(*m_base);
}

// Decides what happens to unsaved edits before another source replaces them. Without edits the
// source is loaded from the store at once, even when it is the one already shown.
void CEventCfg::slot_currentCHNNL(int device, int channel, int channelType)
{
    if (HasUnsavedEdits()) {
        if (IsShownSource(device, channel, channelType)) {
            // Back from an organisation: the edits are still there.
            listWnd->setEnabled(true);
            eventWnd->setEnabled(true);
            return;
        }
        const int choice = m_env.AskSaveDiscard(
            Tr(LANG_KEY("EventCfg.This alarm source has unsaved changes. Save them before another one is shown?")));
        // A save that fails counts like staying, so the edits are not lost to the next source.
        // Discarding, or a save that succeeded, goes on to LoadSource.
        if (choice == CInformation::ChoiceStay || (choice == CInformation::ChoiceSave && !SaveWorkingCopy())) {
            ReturnToSource();
            return;
        }
    }
    LoadSource(device, channel, channelType);
}

void CEventCfg::ReturnToSource()
{
    // The panes may have been disabled by a node chosen in between, while the edits shown in them
    // are still current.
    listWnd->setEnabled(true);
    eventWnd->setEnabled(true);
    // The ids are copied into the timer's function, because m_work may hold another source by the
    // time it runs.
    const int device = m_work->GetDevId();
    const int channel = m_work->GetChannel();
    const int type = m_work->GetChannelType();
    // Once the click that chose the other node has been handled in full: put back at once, the
    // rest of the click would choose that node a second time.
    QTimer::singleShot(0, this, [this, device, channel, type] {
        // Does nothing when another source was loaded in the meantime, so a late return cannot
        // move the tree away from it.
        if (IsShownSource(device, channel, type))
            m_pTree->SelectSource(device, channel, type);
    });
}

// Replaces the working copy with the stored state of a source and shows its first alarm type. The
// day bars and m_cfg still refer to the previous working copy until slot_currentRowChanged sets
// them anew, so that call has to end every load.
void CEventCfg::LoadSource(int device, int channel, int channelType)
{
    listWnd->setEnabled(true);
    eventWnd->setEnabled(true);
    COrganizationData* store = m_env.Store();
    // The store's item is read under the lock the alarm handle reads it with; a source that has
    // none gets one only when it is saved.
    m_work = std::make_unique<CAlarmLinkItem>(device, channel, channelType);
    {
        // The item found belongs to the store, so it is copied while the lock is held and its
        // pointer is not kept beyond this block.
        std::lock_guard<std::mutex> lock(store->AlarmLinkLock());
        if (const CAlarmLinkItem* stored = store->AlarmLinkConfig().Find(device, channel, channelType))
            m_work->CopyFrom(stored);
    }
    // Cloned from the working copy rather than the store, so both start out alike even when the
    // store had no item.
    m_base.reset(m_work->Clone());
    m_hasSource = true;
    // It pointed into the working copy that was just replaced; while it is null the edit handlers
    // write nothing.
    m_cfg = nullptr;
    FillAlarmTypes(channelType);
    RefreshArmedMarks();
    // Called directly, because FillAlarmTypes blocked the signal that would have done it.
    slot_currentRowChanged(0);
}

// Makes the event of the chosen type the one being edited and shows it on all tabs. An event that
// does not exist yet is created in the working copy with default times, and m_base is brought
// along with it, so looking at a type never counts as an edit.
void CEventCfg::slot_currentRowChanged(int row)
{
    QListWidgetItem* item = listWidget->item(row);
    // The row is -1 when the list has no current item, and there is no working copy before the
    // first source is loaded.
    if (row < 0 || !item || !m_work)
        return;
    labAlarmType->setText(item->text());
    const int type = item->data(Qt::UserRole).toInt();
    m_cfg = m_work->GetEvent(type);
    if (!m_cfg) {
        m_cfg = m_work->CreateEvent(type);
        m_cfg->ResetTimes();
    }
    // A type shown for the first time is no edit: the loaded state gets the same defaults.
    CAlarmEventConfig* base = m_base ? m_base->GetEvent(type) : nullptr;
    if (m_base && !base) {
        base = m_base->CreateEvent(type);
        base->ResetTimes();
    }
    m_pQuadrix->SetShowWndNo(m_cfg->WndCount);
    // Setting the switches from code emits no clicked signal, so they need no blocker, unlike the
    // record box and its time list.
    btnOpen->setChecked(m_cfg->Open != 0);
    btnEmap->setChecked(m_cfg->Emap != 0);
    btnPicture->setChecked(m_cfg->Capture != 0);
    btnSound->setChecked(m_cfg->Sound != 0);
    {
        // Showing a configuration writes nothing back: a record time that is no entry of the list
        // stays as stored.
        const QSignalBlocker blockBox(m_pRecord);
        const QSignalBlocker blockTime(m_pRecordTime);
        m_pRecord->setChecked(m_cfg->AlarmRecord != 0);
        // A stored time of 50 matches no entry, so findData gives -1 and the box shows nothing,
        // while m_cfg keeps the 50.
        m_pRecordTime->setCurrentIndex(m_pRecordTime->findData(int(m_cfg->TimeAfter)));
    }
    ClearPolicyRows();
    ALARM_LINK_POLICY p;
    // Both calls return 0 as long as they deliver a policy, and any other value ends the loop.
    for (int r = m_cfg->GetFirstPolicy(p); r == 0; r = m_cfg->GetNextPolicy(p)) {
        bool found = false;
        DeviceName(p.DevID, &found);
        // A policy whose device is not in the store gets no row but stays in the event, and so is
        // saved again with it.
        if (found)
            AddPolicyRow(p);
    }
    // The bars now edit the time table inside m_cfg directly, and SetTimes packs its days at once.
    m_pDefence->SetTimes(&m_cfg->Time);
    // The day bars tidy the sections they show; the loaded state is tidied alike.
    if (base)
        for (auto& day : base->Time.Day)
            CDefenceDay::Normalize(day);
}

// Empties the table and the grid captions only. The policies stay in the event, whereas
// RemovePolicyRow deletes them there too.
void CEventCfg::ClearPolicyRows()
{
    m_buildingRows = true;
    tableWidget->setRowCount(0);
    m_buildingRows = false;
    m_pQuadrix->clearText();
}

// Sets found, which must not be null, so that a device with an empty name can be told from one the
// store does not know.
QString CEventCfg::DeviceName(int device, bool* found) const
{
    CDeviceRef dev(m_env.Store()->GetDevice(device));
    *found = dev.get() != nullptr;
    return dev.get() ? QString::fromUtf8(dev->DevName) : QString();
}

// Finds the row by its shown number, which is one higher than the window: window 3 is the row with
// the text 4. Gives -1 when the window has no policy.
int CEventCfg::FindPolicyRow(int window) const
{
    for (int row = 0; row < tableWidget->rowCount(); ++row)
        if (QTableWidgetItem* item = tableWidget->item(row, ColWindow); item && item->text().toInt() - 1 == window)
            return row;
    return -1;
}

// Reads the policy from the event, not from the cells. Device and channel ids come from the item
// data, since the cells show a name and a channel number counted from 1.
bool CEventCfg::PolicyOfRow(int row, ALARM_LINK_POLICY* out) const
{
    QTableWidgetItem* dev = tableWidget->item(row, ColDevice);
    QTableWidgetItem* ch = tableWidget->item(row, ColChannel);
    if (!m_cfg || !dev || !ch)
        return false;
    return m_cfg->GetPolicy(dev->data(Qt::WhatsThisRole).toInt(), ch->data(Qt::WhatsThisRole).toInt(), *out) == 0;
}

// Inserts a row so that the table stays sorted by window: with windows 0, 2 and 5 shown, window 3
// goes in at row 2. It adds nothing to the event, which must already hold the policy, but a row
// already in the same window is removed together with its policy.
void CEventCfg::AddPolicyRow(const ALARM_LINK_POLICY& policy)
{
    int row = tableWidget->rowCount();
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const int window = tableWidget->item(r, ColWindow)->text().toInt() - 1;
        if (window > policy.window) {
            row = r;
            break;
        }
        if (window == policy.window) {
            RemovePolicyRow(r);
            row = r;
            break;
        }
    }
    // Set only after the search above, because RemovePolicyRow clears the flag at its end. While
    // it is set, slot_itemChange ignores the cells being filled in.
    m_buildingRows = true;
    tableWidget->insertRow(row);
    bool found = false;
    const QString name = DeviceName(policy.DevID, &found);
    // Channels count from 0 in the policy and from 1 on screen: channel 0 of a device is captioned
    // with its name, a colon and 1.
    if (found)
        m_pQuadrix->setAlarm(policy.window, name + QLatin1Char(':') + QString::number(policy.Channel + 1));
    const Qt::ItemFlags fixed = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    QTableWidgetItem* window = CentredItem(QString::number(policy.window + 1));
    window->setFlags(fixed);
    QTableWidgetItem* device = CentredItem(name);
    device->setData(Qt::WhatsThisRole, qint64(policy.DevID));
    device->setFlags(fixed);
    QTableWidgetItem* channel = CentredItem(QString::number(policy.Channel + 1));
    channel->setData(Qt::WhatsThisRole, int(policy.Channel));
    channel->setFlags(fixed);
    tableWidget->setItem(row, ColWindow, window);
    tableWidget->setItem(row, ColDevice, device);
    tableWidget->setItem(row, ColChannel, channel);
    tableWidget->setItem(
        row, ColPreset,
        CentredItem(policy.Prepoint == 0 ? Tr(LANG_KEY("EventCfg.None")) : QString::number(policy.Prepoint)));
    // A stream value other than 1 or 2 is shown as an empty cell and stays as stored until the
    // user edits that cell.
    const QString stream = policy.Stream == 1 ? Tr(LANG_KEY("EventCfg.Main Stream"))
        : policy.Stream == 2                  ? Tr(LANG_KEY("EventCfg.Sub Stream"))
                                              : QString();
    tableWidget->setItem(row, ColStream, CentredItem(stream));
    tableWidget->setItem(row, ColStay, CentredItem(QString::number(policy.stayTime)));
    tableWidget->setItem(row, ColOperation, new QTableWidgetItem);
    auto* cell = new QWidget(tableWidget);
    auto* box = new QHBoxLayout(cell);
    box->setSpacing(10);
    box->setContentsMargins(0, 0, 0, 0);
    box->addStretch();
    auto* remove = new QPushButton(cell);
    remove->setObjectName(QStringLiteral("btnDelete"));
    remove->setFixedSize(18, 18);
    remove->setToolTip(Tr(LANG_KEY("EventCfg.Delete")));
    box->addWidget(remove);
    box->addStretch();
    // This holder is how slot_btnDeleteclick finds the row again. A row number kept in the button
    // would become wrong as soon as a row above it is added or removed.
    tableWidget->setCellWidget(row, ColOperation, cell);
    connect(remove, &QPushButton::clicked, this, &CEventCfg::slot_btnDeleteclick);
    m_buildingRows = false;
}

// Takes a link out of all three places: the grid caption, the event and the table. The ids are
// read from the row's items, so the row itself has to go last.
void CEventCfg::RemovePolicyRow(int row)
{
    QTableWidgetItem* window = tableWidget->item(row, ColWindow);
    if (!window)
        return;
    m_pQuadrix->setAlarm(window->text().toInt() - 1, QString());
    if (m_cfg)
        m_cfg->RemovePolicy(tableWidget->item(row, ColDevice)->data(Qt::WhatsThisRole).toInt(),
                            tableWidget->item(row, ColChannel)->data(Qt::WhatsThisRole).toInt());
    m_buildingRows = true;
    tableWidget->removeRow(row);
    m_buildingRows = false;
}

void CEventCfg::slot_btnDeleteclick()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // Looks for the row whose cell holds the clicked button, because rows shift as policies come
    // and go.
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        if (tableWidget->cellWidget(row, ColOperation) == button->parentWidget()) {
            tableWidget->selectRow(row);
            RemovePolicyRow(row);
            return;
        }
    }
}

// Adds to the event first, then to the table. The channel must have no row yet: if its old row lay
// in the target window, AddPolicyRow would remove that row by device and channel and so take out
// the policy just added.
void CEventCfg::PlacePolicy(const ALARM_LINK_POLICY& policy)
{
    m_cfg->AddPolicy(policy);
    AddPolicyRow(policy);
}

// Links the dropped channel to a window. A channel has one policy per event, so dropping it again
// moves it and starts over with the default settings; a different channel already in that window
// is replaced.
void CEventCfg::slot_DragEvent(QTreeWidgetItem* item, int window)
{
    if (!item || !m_cfg || window < 0 || window >= kGridWindows)
        return;
    // Other nodes of the tree have no picture to show in a window, so dropping them changes
    // nothing.
    if (item->data(0, CLoginDeviceTree::RoleKind).toInt() != CLoginDeviceTree::NodeVideoChannel)
        return;
    const int device = item->data(0, CLoginDeviceTree::RoleDevice).toInt();
    const int channel = item->data(0, CLoginDeviceTree::RoleId).toInt();
    bool found = false;
    DeviceName(device, &found);
    if (!found)
        return;
    m_pQuadrix->SetActiveWnd(window);
    ALARM_LINK_POLICY old;
    if (m_cfg->GetPolicy(device, channel, old) == 0) {
        // The policy may have no row, as when its device was unknown while the table was filled;
        // then it is removed from the event directly.
        const int row = FindPolicyRow(old.window);
        if (row >= 0)
            RemovePolicyRow(row);
        else
            m_cfg->RemovePolicy(device, channel);
    }
    // Starts with no preset, a stay time of 20 and stream 2, shown as the sub stream; the first
    // three can be changed in the table afterwards.
    ALARM_LINK_POLICY p;
    p.DevID = device;
    p.Channel = static_cast<int16_t>(channel);
    p.Prepoint = 0;
    p.window = static_cast<int16_t>(window);
    p.stayTime = 20;
    p.Stream = 2;
    p.Decoder = 0;
    p.DecoderChanner = -1;
    PlacePolicy(p);
}

// Follows a drag from one grid window to another: two occupied windows swap their policies, and a
// single policy moves to the empty one. The policies are copied out before their rows are removed,
// so preset, stream and stay time go along.
void CEventCfg::slot_ChangeWnd(int from, int to)
{
    if (!m_cfg)
        return;
    const int ra = FindPolicyRow(from);
    const int rb = FindPolicyRow(to);
    ALARM_LINK_POLICY a;
    ALARM_LINK_POLICY b;
    const bool hasA = ra >= 0 && PolicyOfRow(ra, &a);
    const bool hasB = rb >= 0 && PolicyOfRow(rb, &b);
    if (hasA && hasB) {
        a.window = static_cast<int16_t>(to);
        b.window = static_cast<int16_t>(from);
        // Both rows go before either policy is placed, since placing one in an occupied window
        // would delete the other. The second row is looked up anew because the first removal can
        // shift it: with rows 0 and 1, the second becomes row 0.
        RemovePolicyRow(FindPolicyRow(from));
        RemovePolicyRow(FindPolicyRow(to));
        PlacePolicy(a);
        PlacePolicy(b);
    } else if (hasA) {
        a.window = static_cast<int16_t>(to);
        RemovePolicyRow(ra);
        PlacePolicy(a);
    } else if (hasB) {
        b.window = static_cast<int16_t>(from);
        RemovePolicyRow(rb);
        PlacePolicy(b);
    }
}

void CEventCfg::slot_itemChange(QTableWidgetItem* item)
{
    // Only an edit in the current row counts; cells written while a row is being built are left
    // out by the flag.
    if (m_buildingRows || !item || !m_cfg || item->row() != tableWidget->currentRow())
        return;
    const int row = item->row();
    ALARM_LINK_POLICY p;
    // Starts from the stored policy, so changing one cell leaves its other fields as they were.
    if (!PolicyOfRow(row, &p))
        return;
    const QString text = item->text();
    switch (item->column()) {
    case ColPreset:
        p.Prepoint = static_cast<int16_t>(text.toInt()); // "None" and other words read as 0
        break;
    // Compared with the translated word, so the text the delegate puts into the cell must come
    // from the same translation; any other text is taken as the sub stream.
    case ColStream: p.Stream = text == Tr(LANG_KEY("EventCfg.Main Stream")) ? 1 : 2; break;
    case ColStay: p.stayTime = text.toInt(); break;
    // The remaining columns are not edited by the user, so changes there write nothing.
    default: return;
    }
    m_cfg->ModifyPolicy(p.DevID, p.Channel, p);
}

void CEventCfg::slot_currentItemChanged(QTableWidgetItem* current, QTableWidgetItem*)
{
    if (!current)
        return;
    // Choosing a row marks the matching grid window; the shown number is one higher than the
    // window.
    if (QTableWidgetItem* window = tableWidget->item(current->row(), ColWindow))
        m_pQuadrix->SetActiveWnd(window->text().toInt() - 1);
}

// Switches the event on or off in the working copy and updates its marker at once, so the list
// already shows the new state before it is saved.
void CEventCfg::slot_btnOpenclick()
{
    if (!m_cfg)
        return;
    m_cfg->Open = btnOpen->isChecked() ? 1 : 0;
    if (QPushButton* marker = MarkerOfRow(listWidget->currentRow()))
        marker->setVisible(m_cfg->Open != 0);
}

void CEventCfg::slot_btnEmapclick()
{
    if (m_cfg)
        m_cfg->Emap = btnEmap->isChecked() ? 1 : 0;
}

void CEventCfg::slot_btnPictureclick()
{
    if (m_cfg)
        m_cfg->Capture = btnPicture->isChecked() ? 1 : 0;
}

void CEventCfg::slot_btnSoundclick()
{
    if (m_cfg)
        m_cfg->Sound = btnSound->isChecked() ? 1 : 0;
}

void CEventCfg::slot_cbkStatechange(int state)
{
    if (m_cfg)
        m_cfg->AlarmRecord = state == Qt::Checked ? 1 : 0;
}

// The window count belongs to the event, so each alarm type gets back its own grid division when
// it is shown.
void CEventCfg::slot_wndNumberChanged(int count)
{
    if (m_cfg)
        m_cfg->WndCount = count;
}

// With no current entry the text is empty and would store 0. The blocker in slot_currentRowChanged
// keeps that from happening when a stored time is not in the list.
void CEventCfg::slot_cmbcurrentChanged(int)
{
    if (m_cfg)
        m_cfg->TimeAfter = static_cast<int16_t>(m_pRecordTime->currentText().toInt());
}

void CEventCfg::slot_btnSaveclick()
{
    SaveWorkingCopy();
}

// Puts the working copy into the store, then writes the store to its file, and returns true only
// when the file was written. On each failure after the store was changed, the previous item is put
// back, while m_work keeps the edits so the user can try again.
bool CEventCfg::SaveWorkingCopy()
{
    if (!m_hasSource || !m_work)
        return false;
    COrganizationData* store = m_env.Store();
    const int dev = m_work->GetDevId();
    const int channel = m_work->GetChannel();
    const int type = m_work->GetChannelType();
    std::unique_ptr<CAlarmLinkItem> before; // what the store held, put back when the file is not written
    {
        // Held only while the store's item is changed; it is released before the file is written
        // and before any question is put to the user.
        std::lock_guard<std::mutex> lock(store->AlarmLinkLock());
        CAlarmLinkConfig& links = store->AlarmLinkConfig();
        CAlarmLinkItem* item = links.Find(dev, channel, type);
        // If there was no item, before stays null, which tells putBack to remove the new one
        // instead of restoring an old one.
        if (item)
            before.reset(item->Clone());
        else
            item = links.Create(dev, channel, type);
        item->CopyFrom(m_work.get());
    }
    // Alarms are linked by what the store holds: an edit that did not reach the file must not act.
    auto putBack = [&] {
        // Takes the lock anew and looks the item up again, because the pointer found earlier is
        // not kept after its lock was released.
        std::lock_guard<std::mutex> lock(store->AlarmLinkLock());
        CAlarmLinkConfig& links = store->AlarmLinkConfig();
        if (!before)
            links.Remove(dev, channel, type);
        else if (CAlarmLinkItem* item = links.Find(dev, channel, type))
            item->CopyFrom(before.get());
    };
    int result = store->SaveAlarmLinkConfig(false);
    if (result == CXmlDocFile::ErrDamaged) {
        const QString question = Tr(LANG_KEY("EventCfg.Replace the damaged alarm link file? A copy is kept."));
        // A refusal ends the save without a further message, since the user has just made that
        // choice.
        if (!m_env.Ask(question)) {
            putBack();
            return false;
        }
        result = store->SaveAlarmLinkConfig(true);
    }
    // Covers the first attempt as well as the one made after the user agreed to the replacement.
    if (result < 0) {
        putBack();
        m_env.Inform(Tr(LANG_KEY("EventCfg.The alarm scheme could not be written to its file.")));
        return false;
    }
    // The saved state is the new point of comparison, so HasUnsavedEdits finds nothing until the
    // next edit.
    m_base.reset(m_work->Clone());
    m_env.Notice(this, Tr(LANG_KEY("EventCfg.Alarm scheme is saved sucessfully.")));
    return true;
}

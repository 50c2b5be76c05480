/*
 * Builds and runs a side panel with a device tree and a query box, in one of two modes. The device
 * panel turns ticked channels into queries for m_query; the local panel searches the recording
 * index for the current channel through m_localSearch. Organization signals keep the tree in step
 * with the store, and search outcomes leave the panel as signals. Ticks live in m_ticked under
 * m_tickMutex, which must be free before a check box is changed, since that re-enters the item
 * slot. BuildForm has to run before the other widget set-up in the constructor.
 */
#include "pages/playback/playbackmenuwnd.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "data/orgtypes.h"
#include "data/runtimetypes.h"
#include "data/storageindex.h"
#include "logic/deviceref.h"
#include "logic/playsessionmap.h"
#include "media/decodechannel.h"
#include "media/decodechannelpool.h"
#include "pages/playback/playbackicons.h"
#include "widgets/defdatetimeedit.h"
#include "widgets/devicetreeitem.h"
#include "widgets/organizationsignals.h"
#include "widgets/searchedit.h"
#include "widgets/skinicons.h"
#include "widgets/treenametips.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpacerItem>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QIcon Transparent(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return QIcon(p);
}

// Gives -1 for a null item, so callers can test the tree's current item without a null check of
// their own.
int KindOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, CPlaybackMenuwnd::kRoleKind).toInt() : -1;
}

// Needs an item that is not null, unlike KindOf. What the number means depends on the kind: a
// group id, a device id, or a channel number counted from 0.
int Id(const QTreeWidgetItem* item)
{
    return item->data(0, CPlaybackMenuwnd::kRoleId).toInt();
}

// Meant for channel items, the ones that get kRoleDevice. A device item keeps its id in kRoleId
// and would give 0 here.
int DeviceOf(const QTreeWidgetItem* item)
{
    return item->data(0, CPlaybackMenuwnd::kRoleDevice).toInt();
}

// Added to a playback window's number to find its decode channel in the pool: window 2 uses
// channel 77.
constexpr int kPlaybackPortBase = 75;
constexpr int kPlayStateLocal = 3;

} // namespace

// The order matters: widgets first, then their texts and entries, then the connections. Filling
// the boxes and the tree therefore sets off none of the slots connected at the end, and the two
// that are needed are called by hand.
CPlaybackMenuwnd::CPlaybackMenuwnd(QWidget* parent, int mode, const CPlaybackEnv& env)
    : QWidget(parent), m_mode(mode), m_env(env)
{
    // The query object reaches the store of sessions, the network and the button only through
    // these four callbacks. They capture this and read m_env at the time of the call.
    m_query.SetServices({[this] { return m_env.NextId(); },
                         [this](int id, const PLAYBACK_QUERY& q) { m_env.Sessions()->SetQuery(id, q); },
                         [this](int id) { m_env.QueryRecords(id); }, [this](bool enable) { EnableSearch(enable); }});
    BuildForm();
    m_spacebtn->hide();
    m_lineSearch->SetTree(m_tree);
    m_tree->header()->hide();
    m_tree->setMouseTracking(true);

    m_btnDevicetree->setText(Tr("PlayBack.Device Tree"));
    m_btnQueryCondition->setText(Tr("PlayBack.Query Condition"));
    m_conditionOpen = true;
    m_textColor = m_env.Context()->nStyle == 1 ? QStringLiteral("#ebebeb") : QStringLiteral("#000000");
    ApplyConditionStyle();

    m_btnSearch->setText(Tr("PlayBack.Search"));
    m_btnSearchResults->setText(Tr("PlayBack.Results"));
    m_rdoRecord->setText(Tr("PlayBack.Record"));
    m_rdoPicture->setText(Tr("PlayBack.Picture"));
    m_rdoRecord->setChecked(true);
    // setChecked does not emit clicked, and the button is not connected yet, so the handler is
    // called directly to set the picture mode.
    rdoRecord_click();

    m_labRecordType->setText(Tr("PlayBack.Record Type:"));
    FillRecordTypes();
    m_labStreamType->setText(Tr("PlayBack.Stream Type:"));
    m_cmbStreamType->setIconSize(QSize(24, 24));
    m_cmbStreamType->addItem(Transparent(24, 24), Tr("PlayBack.Main Stream"));
    m_cmbStreamType->addItem(Transparent(24, 24), Tr("PlayBack.Sub Stream"));
    m_labStartTime->setText(Tr("PlayBack.Start Time:"));
    m_labFinishTime->setText(Tr("PlayBack.Finish Time:"));

    // Used to pass a value in, whatever its name suggests: the finish time starts as the last
    // second of today.
    m_editFinish->getDateTime(QDateTime(m_env.Now().date(), QTime(23, 59, 59)));
    LoadGroups();
    // Once a second timerEvent reads the play position of the active window.
    m_timerId = startTimer(1000);

    if (m_mode == kLocalPanel) {
        m_cmbRecordType->setCurrentIndex(1);
        m_btnSearchResults->hide();
        m_labStreamType->hide();
        m_cmbStreamType->hide();
        m_spacebtn->show();
        // It says that a search runs.
        m_spacebtn->setMinimumWidth(75);
        // Lifts the fixed width that BuildForm gave the label, so it can grow past 75 to fit the
        // translated text; the height stays fixed.
        m_spacebtn->setMaximumWidth(QWIDGETSIZE_MAX);
        // Made in the local panel only, so code that uses m_localSearch must check the mode first.
        // The panel is its parent, and Qt deletes it with the panel.
        m_localSearch = new CLocalRecordSearch(this);
        connect(m_localSearch, &CLocalRecordSearch::sig_Answered, this, &CPlaybackMenuwnd::OnLocalAnswer);
        LoadAllDevices();
    } else {
        LoadLoggedInDevices();
    }
    // The combo box got its entries before its change signal was connected, so the record type has
    // to be taken over by hand. This comes after the local panel has chosen its own entry.
    slot_OnChangeType(m_cmbRecordType->currentIndex());
    ConnectWindow();

    connect(m_rdoRecord, &QRadioButton::clicked, this, &CPlaybackMenuwnd::rdoRecord_click);
    connect(m_rdoPicture, &QRadioButton::clicked, this, &CPlaybackMenuwnd::rdoPicture_click);
    connect(m_btnQueryCondition, &QPushButton::clicked, this, &CPlaybackMenuwnd::btnQueryCondition_click);
    connect(m_btnSearch, &QPushButton::clicked, this, &CPlaybackMenuwnd::slot_btnSearch);
    connect(m_btnSearchResults, &QPushButton::clicked, this, &CPlaybackMenuwnd::btnSearchResults_click);
    connect(m_tree, &QTreeWidget::itemClicked, this, &CPlaybackMenuwnd::slot_itemClick);
    connect(m_tree, &QTreeWidget::itemChanged, this, &CPlaybackMenuwnd::slot_itemChange);
    connect(m_cmbRecordType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CPlaybackMenuwnd::slot_OnChangeType);
    connect(this, &CPlaybackMenuwnd::sig_EnableSearch, this, &CPlaybackMenuwnd::slot_EnableSearch);
    // Last, so that setting the finish time above leaves the start date alone.
    connect(m_editStart, &QDateTimeEdit::dateChanged, this, &CPlaybackMenuwnd::slot_DataChange);
    connect(m_editFinish, &QDateTimeEdit::dateChanged, this, &CPlaybackMenuwnd::slot_DataChange);
}

// startTimer returns 0 when it fails, and then there is nothing to stop.
CPlaybackMenuwnd::~CPlaybackMenuwnd()
{
    if (m_timerId)
        killTimer(m_timerId);
}

// Makes, names and lays out the widgets but leaves them without texts and entries, which the
// constructor adds. Each widget gets a parent, so Qt frees them with the panel. It reads m_mode,
// which the initializer list has set by then.
void CPlaybackMenuwnd::BuildForm()
{
    setObjectName(m_mode == kLocalPanel ? QStringLiteral("LocalPlaybackMenuwnd")
                                        : QStringLiteral("DevicePlaybackMenuwnd"));
    resize(281, 594);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    m_btnDevicetree = new QPushButton(this);
    m_btnDevicetree->setObjectName(QStringLiteral("btnDevicetree"));
    m_btnDevicetree->setFixedHeight(40);
    outer->addWidget(m_btnDevicetree);

    m_frameDevicetree = new QFrame(this);
    m_frameDevicetree->setObjectName(QStringLiteral("frameDevicetree"));
    m_frameDevicetree->setFrameShape(QFrame::StyledPanel);
    m_frameDevicetree->setFrameShadow(QFrame::Raised);
    auto* treeLayout = new QVBoxLayout(m_frameDevicetree);
    treeLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    treeLayout->setSpacing(6);
    treeLayout->setContentsMargins(11, 11, 11, 11);
    m_lineSearch = new CSearchEdit(m_frameDevicetree);
    m_lineSearch->setObjectName(QStringLiteral("lineSearch"));
    m_lineSearch->setMinimumHeight(23);
    treeLayout->addWidget(m_lineSearch);
    m_tree = new QTreeWidget(m_frameDevicetree);
    m_tree->setObjectName(QStringLiteral("Backtree"));
    m_tree->setColumnCount(1);
    CTreeNameTips::Install(m_tree);
    treeLayout->addWidget(m_tree);
    // The tree frame alone has a stretch factor, so it takes the height that is left over,
    // including the space set free when the query box is hidden.
    outer->addWidget(m_frameDevicetree, 1);

    m_btnQueryCondition = new QPushButton(this);
    m_btnQueryCondition->setObjectName(QStringLiteral("btnQueryCondition"));
    m_btnQueryCondition->setFixedHeight(40);
    outer->addWidget(m_btnQueryCondition);

    m_frameQueryCondition = new QFrame(this);
    m_frameQueryCondition->setObjectName(QStringLiteral("frameQueryCondition"));
    m_frameQueryCondition->setFrameShape(QFrame::StyledPanel);
    m_frameQueryCondition->setFrameShadow(QFrame::Raised);
    m_frameQueryCondition->setMaximumHeight(260);
    auto* cond = new QVBoxLayout(m_frameQueryCondition);
    cond->setObjectName(QStringLiteral("verticalLayout_2"));
    cond->setSpacing(3);
    {
        QMargins m = cond->contentsMargins();
        m.setBottom(2);
        cond->setContentsMargins(m);
    }
    auto* pic = new QWidget(m_frameQueryCondition);
    pic->setObjectName(QStringLiteral("PICWnd"));
    auto* picLayout = new QHBoxLayout(pic);
    picLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    picLayout->setSpacing(15);
    picLayout->setContentsMargins(11, 11, 11, 11);
    // This spacer and its twin after the buttons expand equally, which keeps the two radio buttons
    // in the middle.
    picLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_rdoRecord = new QRadioButton(pic);
    m_rdoRecord->setObjectName(QStringLiteral("rdoRecord"));
    picLayout->addWidget(m_rdoRecord);
    m_rdoPicture = new QRadioButton(pic);
    m_rdoPicture->setObjectName(QStringLiteral("rdoPicture"));
    picLayout->addWidget(m_rdoPicture);
    picLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cond->addWidget(pic);

    // The label pointer is taken by reference because the label is made in here, while the field
    // comes ready from the caller, who knows its type. Pairs stack up in the order of the calls,
    // each label above its field.
    auto addPair = [&](QLabel*& label, const char* labelName, QWidget* field, const char* fieldName) {
        label = new QLabel(m_frameQueryCondition);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setMinimumHeight(23);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setMinimumHeight(23);
        cond->addWidget(label);
        cond->addWidget(field);
    };
    m_cmbRecordType = new QComboBox(m_frameQueryCondition);
    addPair(m_labRecordType, "labRecordType", m_cmbRecordType, "cmbRecordType");
    m_cmbStreamType = new QComboBox(m_frameQueryCondition);
    addPair(m_labStreamType, "labStreamType", m_cmbStreamType, "cmbStreamType");
    m_editStart = new DefDateTimeEdit(m_frameQueryCondition);
    addPair(m_labStartTime, "labStartTime", m_editStart, "dateTimeEditStart");
    m_editFinish = new DefDateTimeEdit(m_frameQueryCondition);
    addPair(m_labFinishTime, "labFinishTime", m_editFinish, "dateTimeEditFinish");
    outer->addWidget(m_frameQueryCondition);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    auto* row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    {
        QMargins m = row->contentsMargins();
        m.setTop(7);
        m.setBottom(9);
        row->setContentsMargins(m);
    }
    m_spacebtn = new QLabel(frame);
    m_spacebtn->setObjectName(QStringLiteral("spacebtn"));
    m_spacebtn->setFixedSize(75, 23);
    m_btnSearch = new QPushButton(frame);
    m_btnSearch->setObjectName(QStringLiteral("btnSearch"));
    m_btnSearch->setFixedSize(75, 23);
    m_btnSearchResults = new QPushButton(frame);
    m_btnSearchResults->setObjectName(QStringLiteral("btnSearchResults"));
    m_btnSearchResults->setFixedSize(75, 23);
    row->addWidget(m_spacebtn);
    row->addStretch();
    row->addWidget(m_btnSearch);
    row->addStretch();
    row->addWidget(m_btnSearchResults);
    outer->addWidget(frame);
}

// Each entry carries its record type number as item data, and slot_OnChangeType reads that instead
// of the index. The two differ in the local panel, which leaves out 0 and 5: its index 0 holds
// type 1.
void CPlaybackMenuwnd::FillRecordTypes()
{
    struct Entry
    {
        int data;
        const char* key;
        const char* icon;
        bool deviceOnly;
    };
    // Keys are looked up letter for letter, so changing one here needs the same change in the
    // translations.
    static const Entry kEntries[] = {
        {0, LANG_KEY("PlayBack.All Records"), nullptr, true},
        {1, LANG_KEY("PlayBack.Time Records"), "/Playback/Normal.png", false},
        {2, LANG_KEY("PlayBack.Manual Record"), "/Playback/Manual.png", false},
        {3, LANG_KEY("PlayBack.Alarm Sensor"), "/Playback/Alarm.png", false},
        {4, LANG_KEY("PlayBack.Montion Record"), "/Playback/MotionDetect.png", false},
        {5, LANG_KEY("PlayBack.Intelligent Record"), "/Playback/Intelligent.png", true},
    };
    m_cmbRecordType->setIconSize(QSize(24, 24));
    const QString folder = m_env.Context()->strResourceFolder;
    for (const Entry& e : kEntries) {
        if (e.deviceOnly && m_mode != kDevicePanel)
            continue;
        const QIcon icon = e.icon ? CPlaybackIcons::RecordType(folder, QString::fromLatin1(e.icon), e.data)
                                  : Transparent(24, 24);
        m_cmbRecordType->addItem(icon, Tr(e.key), e.data);
    }
}

// The local panel lists stored devices whether logged in or not, so it follows additions and
// treats a login as an update. The device panel lists logged-in devices, so a login inserts an
// item and a logout removes it. Without a signal source the tree stays as it was loaded.
void CPlaybackMenuwnd::ConnectWindow()
{
    COrganizationSignals* w = m_env.WindowSignals();
    if (!w)
        return;
    using S = COrganizationSignals;
    using P = CPlaybackMenuwnd;
    if (m_mode == kLocalPanel) {
        connect(w, &S::sig_AddDevice, this, &P::slot_InsertDevice);
        connect(w, &S::sig_AddDevices, this, &P::slot_InsertDevices);
        connect(w, &S::sig_LoginDevice, this, &P::slot_UpDateDevice);
    } else {
        connect(w, &S::sig_LoginDevice, this, &P::slot_insertDeviceToPlaybackDlg);
        connect(w, &S::sig_LogoutDevice, this, &P::slot_delDeviceToPlaybackDlg);
    }
    connect(w, &S::sig_DelDevice, this, &P::slot_DelDevice);
    connect(w, &S::sig_DelDevices, this, &P::slot_DelDevices);
    connect(w, &S::sig_UpdateDevice, this, &P::slot_UpDateDevice);
    connect(w, &S::sig_DropDevice, this, &P::slot_DropDevice);
    connect(w, &S::sig_DelGroupOrg, this, &P::slot_DelGroup);
    connect(w, &S::sig_EditGroupOrg, this, &P::slot_UpDateGroup);
    connect(w, &S::sig_AddGroupOrg, this, &P::slot_AddGroupOrg);
    connect(w, &S::sig_DropGroup, this, &P::slot_DropGroup);
}

// A device without a name is shown by its address, so its row is not left blank for that reason.
QString CPlaybackMenuwnd::DeviceText(const DEVICE_INFO* dev) const
{
    const QString name = QString::fromUtf8(dev->DevName);
    return name.isEmpty() ? QString::fromUtf8(dev->Adress) : name;
}

// ---- the tree

void CPlaybackMenuwnd::LoadGroups()
{
    COrganizationData* store = m_env.Store();
    // The groups are collected before the first item is made, because AddGroupItem reads the store
    // itself to find parents and would otherwise do so in the middle of this walk.
    QVector<ORG_INFO> orgs;
    ORG_INFO org;
    for (int rc = store->GetFirstOrganization(&org); rc == 0; rc = store->GetNextOrganization(&org))
        orgs.append(org);
    for (ORG_INFO& o : orgs)
        AddGroupItem(o);
}

// Returns 0 with org.TreeItem set, or -1. Missing parents are added first by recursion, so groups
// may come in any order: with root 1, group 2 under 1 and group 3 under 2, asking for 3 first adds
// 1, then 2, then 3. A group already in the tree is found and not added twice.
int CPlaybackMenuwnd::AddGroupItem(ORG_INFO& org)
{
    if (QTreeWidgetItem* found = FindGroupItem(m_root, org.ID)) {
        org.TreeItem = found;
        return 0;
    }
    QTreeWidgetItem* item = nullptr;
    // The root is the group that names itself as its parent. One root is accepted; a second one
    // with another id gets -1.
    if (org.OrgID == org.ID) {
        if (m_root)
            return -1;
        item = new QTreeWidgetItem(m_tree);
        m_root = item;
    } else {
        ORG_INFO parent;
        // When the parent cannot be read or placed, the group is left out too, so no group hangs
        // outside the root.
        if (m_env.Store()->GetOrganization(org.OrgID, &parent) != 0 || AddGroupItem(parent) != 0 || !parent.TreeItem)
            return -1;
        item = new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(parent.TreeItem));
    }
    const QString name = QString::fromUtf8(org.OrgName);
    item->setText(0, name);
    item->setToolTip(0, name);
    item->setData(0, kRoleKind, int(kOrgItem));
    item->setData(0, kRoleId, org.ID);
    item->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(0, 0));
    org.TreeItem = item;
    return 0;
}

// Searches depth first and turns back at the first item that is not a group. That saves a walk
// through devices and channels, and it also keeps a device whose id equals orgId from being taken
// for the group. A null start, as before the root exists, gives null.
QTreeWidgetItem* CPlaybackMenuwnd::FindGroupItem(QTreeWidgetItem* start, int orgId) const
{
    if (!start || KindOf(start) != kOrgItem)
        return nullptr;
    if (Id(start) == orgId)
        return start;
    for (int i = 0; i < start->childCount(); ++i)
        if (QTreeWidgetItem* found = FindGroupItem(start->child(i), orgId))
            return found;
    return nullptr;
}

void CPlaybackMenuwnd::AddDeviceItem(QTreeWidgetItem* parent, const DEVICE_INFO* dev)
{
    if (!parent || !dev)
        return;
    // The item is handed the index by device id in which DeviceItemUnder later looks it up.
    auto* item = new CDeviceTreeItem(dev->ID, m_deviceItems);
    const QString text = DeviceText(dev);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setData(0, kRoleKind, int(kDeviceItem));
    item->setData(0, kRoleId, dev->ID);
    item->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(1, 0));
    // The channels first, while the item is not in the tree yet: each child added under a shown
    // item makes the tree look the item up among all the devices of its group.
    slot_refreshChannel(item);
    parent->insertChild(m_kept.Place(parent, dev->ID), item);
    // Comes last, when the channels exist and the item is in the tree: Qt ignores setExpanded on
    // an item that belongs to no tree.
    m_kept.Restore(item);
}

// The group stored for the device wins over orgId, which serves as the fallback for a device the
// store no longer has. That is why FindChannelItem can pass 0.
QTreeWidgetItem* CPlaybackMenuwnd::FindDeviceItem(int deviceId, int orgId)
{
    int org = orgId;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
        if (dev)
            org = dev->OrgID;
    }
    return DeviceItemUnder(deviceId, org);
}

// Compares channel numbers, not rows. Without the right to channel 0, channel 1 sits in row 0.
QTreeWidgetItem* CPlaybackMenuwnd::FindChannelItem(int deviceId, int channel)
{
    QTreeWidgetItem* dev = FindDeviceItem(deviceId, 0);
    if (!dev)
        return nullptr;
    for (int i = 0; i < dev->childCount(); ++i)
        if (Id(dev->child(i)) == channel)
            return dev->child(i);
    return nullptr;
}

// Not a yes or no value: 0 means the device is listed under that group, -1 that it is not.
int CPlaybackMenuwnd::HasDeviceItem(int deviceId, int orgId)
{
    return DeviceItemUnder(deviceId, orgId) ? 0 : -1;
}

QTreeWidgetItem* CPlaybackMenuwnd::DeviceItemUnder(int deviceId, int orgId) const
{
    // By id through the items' own index: walking the group for each device made a long list's
    // logins cost the square of its length.
    QTreeWidgetItem* item = m_deviceItems->value(deviceId, nullptr);
    // An item that has no parent, or sits under another group than the one asked for, counts as
    // not found.
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    return parent && KindOf(parent) == kOrgItem && Id(parent) == orgId ? item : nullptr;
}

// Deletes everything below the item, and the item as well when remove is set. The root item stays
// even then, because m_root goes on pointing at it and later groups are hung under it. A null item
// is ignored, so callers can pass a search result straight in.
void CPlaybackMenuwnd::RemoveItem(QTreeWidgetItem* item, bool remove)
{
    if (!item)
        return;
    // The ticks go before the items, so a later search cannot pick a channel of a device that is
    // no longer shown.
    if (m_mode == kDevicePanel && remove && KindOf(item) == kDeviceItem)
        RemoveCheckedChannels(Id(item));
    const int children = item->childCount();
    // Child 0 is taken each time, because deleting it moves the next one into its place. The count
    // is read beforehand, as childCount shrinks during the loop.
    for (int i = 0; i < children; ++i)
        RemoveItem(item->child(0), true);
    if (remove && item != m_root)
        delete item;
}

// Works on the list of ticks by device id and leaves the check boxes alone, since the caller
// deletes the items next.
void CPlaybackMenuwnd::RemoveCheckedChannels(int deviceId)
{
    QMutexLocker lock(&m_tickMutex);
    m_ticked.RemoveDevice(deviceId);
}

void CPlaybackMenuwnd::LoadLoggedInDevices()
{
    COrganizationData* store = m_env.Store();
    // Only the ids are kept from the walk. Each device is fetched again when it is inserted, so
    // one that has gone from the store by then is skipped.
    QList<int> ids;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
        if (d->LoginHandle != 0)
            ids.append(d->ID);
    }
    for (int id : ids)
        slot_InsertDevice(id);
}

// Adds items without the test for a listed device that slot_InsertDevice makes. That holds because
// it runs once, from the constructor, on a tree that has groups only; calling it again would list
// each device twice.
void CPlaybackMenuwnd::LoadAllDevices()
{
    COrganizationData* store = m_env.Store();
    QList<int> ids;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        ids.append(d->ID);
    for (int id : ids) {
        CDeviceRef dev(store->GetDevice(id));
        if (!dev)
            continue;
        ORG_INFO org;
        if (store->GetOrganization(dev->OrgID, &org) != 0 || AddGroupItem(org) != 0)
            continue;
        AddDeviceItem(static_cast<QTreeWidgetItem*>(org.TreeItem), dev.get());
    }
    m_tree->expandAll();
}

// Asked again at each refresh, so a right that was withdrawn takes the channel out of the tree the
// next time slot_refreshChannel runs.
bool CPlaybackMenuwnd::HasPlaybackRight(int device, int channel) const
{
    return m_env.HasChannelRight(device, channel, kChannelRightPlayback);
}

// Brings a device item's children in line with the store in two passes: the first deletes channels
// past the count or without the right, the second inserts the missing ones. Kept items remain the
// same objects, so their check boxes survive. With 4 channels, rights to 0, 2 and 3, and 0 and 3
// present, channel 2 goes in at row 1.
void CPlaybackMenuwnd::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int deviceId = Id(item);
    CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
    if (!dev)
        return;
    const int count = dev->TotalChannel;
    // Children are matched by their channel number, not their place: a channel without the right
    // leaves a gap in the places.
    QSet<int> present;
    // Goes from the last row to the first, so a deletion does not shift the rows still to be
    // visited.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* c = item->child(i);
        const int channel = Id(c);
        if (channel >= count || !HasPlaybackRight(deviceId, channel)) {
            {
                // The tick is taken back along with the item; left behind, it would send the next
                // search to a channel that can no longer be unticked. The lock ends before the
                // item is deleted.
                QMutexLocker lock(&m_tickMutex);
                m_ticked.Untick(deviceId, channel);
            }
            delete c;
            continue;
        }
        c->setData(0, kRoleDevice, deviceId);
        c->setData(0, kRoleKind, int(kChannelItem));
        present.insert(channel);
    }
    // The channel-name table and the word for a numbered channel, read once and only when a new
    // channel needs its text (a login of thousands of devices reads them thousands of times).
    std::unique_ptr<VG_CHANNELNAME_CFG> names;
    bool haveNames = false;
    QString channelWord;
    // The row of the next insert. It counts kept and added channels but not those without the
    // right, so it stays within the rows that exist.
    int place = 0;
    for (int i = 0; i < count; ++i) {
        if (present.contains(i)) {
            ++place;
            continue;
        }
        if (!HasPlaybackRight(deviceId, i))
            continue;
        if (!names) {
            names.reset(new VG_CHANNELNAME_CFG());
            haveNames = m_env.Store()->GetChannelNames(deviceId, names.get()) >= 0;
            channelWord = Tr("PlayBack.Channel");
        }
        auto* c = new QTreeWidgetItem;
        // Reading a name stops at its zero byte or after 128 bytes, so a name that fills its field
        // does not run on into what follows.
        QString text;
        // The table has 64 entries; channels past it get the numbered name.
        if (haveNames && i < 64)
            text = QString::fromUtf8(names->Entries[i].Name, int(qstrnlen(names->Entries[i].Name, 128)));
        // The shown number counts from 1 while the stored one counts from 0: channel 0 without a
        // name ends in 1.
        if (text.isEmpty())
            text = channelWord + QString::number(i + 1);
        c->setText(0, text);
        c->setToolTip(0, text);
        c->setData(0, kRoleId, i);
        c->setData(0, kRoleDevice, deviceId);
        c->setData(0, kRoleKind, int(kChannelItem));
        c->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(2, 1));
        // Check boxes exist in the device panel only, where a search goes by ticks. The local
        // panel searches the current item instead.
        if (m_mode == kDevicePanel) {
            const QSignalBlocker block(m_tree);
            c->setFlags(c->flags() | Qt::ItemIsUserCheckable);
            c->setCheckState(0, Qt::Unchecked);
        }
        item->insertChild(place++, c);
    }
}

void CPlaybackMenuwnd::slot_insertDeviceToPlaybackDlg(long id)
{
    slot_InsertDevice(id);
}

void CPlaybackMenuwnd::slot_delDeviceToPlaybackDlg(long id, long orgId)
{
    // A logged-out device comes back open and ticked as it was.
    QTreeWidgetItem* item = FindDeviceItem(int(id), int(orgId));
    // Has to come before RemoveItem, which deletes the item and its ticks. slot_DelDevice calls
    // Forget instead, since a deleted device is not expected back.
    m_kept.Keep(item);
    RemoveItem(item, true);
}

// Calling it again for a listed device changes nothing. The device's group, and the groups above
// it, are added on the way if the tree lacks them; when that fails, the device is not shown.
void CPlaybackMenuwnd::slot_InsertDevice(long id)
{
    CDeviceRef dev(m_env.Store()->GetDevice(int(id)));
    if (!dev || HasDeviceItem(int(id), dev->OrgID) == 0)
        return;
    ORG_INFO org;
    if (m_env.Store()->GetOrganization(dev->OrgID, &org) != 0 || AddGroupItem(org) != 0)
        return;
    AddDeviceItem(static_cast<QTreeWidgetItem*>(org.TreeItem), dev.get());
}

void CPlaybackMenuwnd::slot_InsertDevices(const QList<int>& ids)
{
    for (int id : ids)
        slot_InsertDevice(id);
}

void CPlaybackMenuwnd::slot_DelDevices(const QVector<int>& ids)
{
    for (int id : ids)
        slot_DelDevice(id, 0);
}

void CPlaybackMenuwnd::slot_DelDevice(long id, long orgId)
{
    m_kept.Forget(int(id));
    RemoveItem(FindDeviceItem(int(id), int(orgId)), true);
}

// In the local panel a login arrives here as well, so a changed number of channels shows up
// without building the item anew.
void CPlaybackMenuwnd::slot_UpDateDevice(long id)
{
    CDeviceRef dev(m_env.Store()->GetDevice(int(id)));
    if (!dev)
        return;
    QTreeWidgetItem* item = FindDeviceItem(int(id), dev->OrgID);
    if (!item)
        return;
    const QString text = DeviceText(dev.get());
    if (item->text(0) != text) {
        item->setText(0, text);
        item->setToolTip(0, text);
    }
    slot_refreshChannel(item);
}

void CPlaybackMenuwnd::slot_DropDevice(long id, long orgId)
{
    CDeviceRef dev(m_env.Store()->GetDevice(int(id)));
    if (!dev)
        return;
    QTreeWidgetItem* item = FindDeviceItem(int(id), dev->OrgID);
    QTreeWidgetItem* target = FindGroupItem(m_root, int(orgId));
    if (!item || !target || !item->parent())
        return;
    // removeChild only detaches the item, so its channels and check boxes move with it. The new
    // row is asked for after that, when the item no longer counts among the rows of the target.
    item->parent()->removeChild(item);
    target->insertChild(m_kept.Place(target, int(id)), item);
}

void CPlaybackMenuwnd::slot_AddGroupOrg(long id)
{
    ORG_INFO org;
    if (m_env.Store()->GetOrganization(int(id), &org) == 0)
        AddGroupItem(org);
}

// Takes all groups and devices below with it, and in the device panel their ticks too. For the
// root, the content goes and the root item itself stays.
void CPlaybackMenuwnd::slot_DelGroup(long id)
{
    QTreeWidgetItem* item = FindGroupItem(m_root, int(id));
    if (!item)
        return;
    if (!item->parent() && item != m_root)
        m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(item));
    RemoveItem(item, true);
}

void CPlaybackMenuwnd::slot_UpDateGroup(long id)
{
    QTreeWidgetItem* item = FindGroupItem(m_root, int(id));
    ORG_INFO org;
    if (item && m_env.Store()->GetOrganization(int(id), &org) == 0)
        item->setText(0, QString::fromUtf8(org.OrgName));
}

void CPlaybackMenuwnd::slot_DropGroup(long childId, long fatherId)
{
    QTreeWidgetItem* child = FindGroupItem(m_root, int(childId));
    QTreeWidgetItem* father = FindGroupItem(m_root, int(fatherId));
    if (!child || !father || !child->parent() || child == father)
        return;
    // A group never moves under its own subtree.
    for (QTreeWidgetItem* p = father; p; p = p->parent())
        if (p == child)
            return;
    // Detached first, because Qt's addChild ignores an item that still has a parent.
    child->parent()->removeChild(child);
    father->addChild(child);
}

// Carries a change of a check box over to m_ticked. The signal also comes for new texts and icons,
// so a channel whose box already agrees with the list is left as it is. When Tick names a channel
// that must make way, clearing its box calls this slot again, and that inner call removes the
// channel if it is still listed.
void CPlaybackMenuwnd::slot_itemChange(QTreeWidgetItem* item, int)
{
    if (!item || KindOf(item) != kChannelItem || m_mode != kDevicePanel)
        return;
    const int device = DeviceOf(item);
    const int channel = Id(item);
    const bool ticked = item->checkState(0) == Qt::Checked;
    CTickedChannels::Key dropped;
    bool drop = false;
    {
        QMutexLocker lock(&m_tickMutex);
        if (m_ticked.Contains(device, channel)) {
            if (!ticked)
                m_ticked.Untick(device, channel);
            return;
        }
        if (ticked)
            drop = m_ticked.Tick(device, channel, &dropped);
    }
    // Unticking re-enters this slot, which must find the lock free.
    if (drop)
        if (QTreeWidgetItem* old = FindChannelItem(dropped.first, dropped.second))
            old->setCheckState(0, Qt::Unchecked);
}

// Clicking a ticked channel shows what the last search found for it, without searching again.
// Other items, and channels that are not ticked, do nothing here.
void CPlaybackMenuwnd::slot_itemClick(QTreeWidgetItem* item, int)
{
    if (!item || KindOf(item) != kChannelItem)
        return;
    bool listed = false;
    {
        QMutexLocker lock(&m_tickMutex);
        listed = m_ticked.Contains(DeviceOf(item), Id(item)) && item->checkState(0) == Qt::Checked;
    }
    if (listed)
        slot_chanelListChange(item);
}

// ---- the condition box

void CPlaybackMenuwnd::ApplyConditionStyle()
{
    // The open and the closed box have their own pair of pictures. When closed, the header text is
    // dim and takes the full colour under the mouse; when open, it has the full colour in both
    // cases.
    const QString res = m_env.Context()->strResourceFolder;
    const QString normal = m_conditionOpen ? QStringLiteral("/Playback/checkitem.png")
                                           : QStringLiteral("/Playback/uncheckitem.png");
    const QString hover = m_conditionOpen ? QStringLiteral("/Playback/checkitem_hover.png")
                                          : QStringLiteral("/Playback/uncheckitem_hover.png");
    const QString normalColor = m_conditionOpen ? m_textColor : m_dimColor;
    m_btnQueryCondition->setStyleSheet(QStringLiteral("QPushButton{border-image: url(") + res + normal
                                       + QStringLiteral(");color:") + normalColor
                                       + QStringLiteral(";}QPushButton:hover{border-image: url(") + res + hover
                                       + QStringLiteral(");color:") + m_textColor + QStringLiteral(";}"));
}

void CPlaybackMenuwnd::btnQueryCondition_click()
{
    // Flipped first, because both the frame and the style are derived from it.
    m_conditionOpen = !m_conditionOpen;
    m_frameQueryCondition->setVisible(m_conditionOpen);
    ApplyConditionStyle();
}

void CPlaybackMenuwnd::rdoRecord_click()
{
    // The local panel offers no choice of stream, so a click there must not bring the two hidden
    // widgets back.
    if (m_mode == kDevicePanel) {
        m_labStreamType->show();
        m_cmbStreamType->show();
    }
    m_pictureMode = 0;
    // Numbers up to 9 stand for recordings and those from 10 up for pictures. The test keeps a
    // second click on the same button from taking the offset off twice.
    if (m_recordType > 9)
        m_recordType -= CRecordQuery::kPictureOffset;
}

void CPlaybackMenuwnd::rdoPicture_click()
{
    m_labStreamType->hide();
    m_cmbStreamType->hide();
    m_pictureMode = 1;
    // The counterpart of the test in rdoRecord_click: a number already moved to the picture range
    // is not moved again.
    if (m_recordType < 10)
        m_recordType += CRecordQuery::kPictureOffset;
}

void CPlaybackMenuwnd::slot_OnChangeType(int index)
{
    // An index of -1, when nothing is selected, has no item data and is read as type 0.
    m_recordType = CRecordQuery::RecordTypeCode(m_cmbRecordType->itemData(index).toInt(), m_pictureMode == 1);
}

// Keeps both edits on one day: a new date in either is copied to the other, and the times of day
// stay. The edit that sent the change already has the date and is skipped. The other one's signals
// are blocked, so it does not call this slot in turn.
void CPlaybackMenuwnd::slot_DataChange(const QDate& date)
{
    for (DefDateTimeEdit* e : {m_editStart, m_editFinish}) {
        if (e->date() == date)
            continue;
        const QSignalBlocker block(e);
        e->setDate(date);
    }
}

void CPlaybackMenuwnd::slot_EnableSearch(bool enable)
{
    m_btnSearch->setEnabled(enable);
}

// Goes through a signal instead of touching the button. With Qt's automatic connection, a call
// from another thread is then queued to the panel's own thread, where widgets may be changed.
void CPlaybackMenuwnd::EnableSearch(bool enable)
{
    emit sig_EnableSearch(enable);
}

void CPlaybackMenuwnd::btnSearchResults_click()
{
    emit sig_ShowSearchResults();
}

// ---- the search

bool CPlaybackMenuwnd::CheckTimes()
{
    // Stored in members because the queries, the time text and the later result signals read them.
    // They are thus the times of the last search, not what the edits show now. An empty refusal
    // means that the range is accepted.
    m_start = m_editStart->dateTime();
    m_end = m_editFinish->dateTime();
    const QString refusal = CRecordQuery::CheckTimes(m_start, m_end);
    if (refusal.isEmpty())
        return true;
    m_env.Inform(refusal);
    return false;
}

// Fills m_query.Single() for one channel: the first ticked one in the device panel, the current
// tree item in the local panel. It sends nothing; slot_btnSearch does that when the result is
// true.
bool CPlaybackMenuwnd::CheckSingleQuery()
{
    if (!CheckTimes())
        return false;
    const bool picture = m_pictureMode == 1;
    if (m_mode == kDevicePanel) {
        m_query.ClearList();
        CTickedChannels::Key first;
        {
            QMutexLocker lock(&m_tickMutex);
            if (m_ticked.IsEmpty()) {
                // Released before the message: should Inform open a dialog, a tick made meanwhile
                // would need this mutex.
                lock.unlock();
                m_env.Inform(QStringLiteral("PlayBack.Please select one channel to search!"));
                return false;
            }
            first = m_ticked.Keys().first();
        }
        // A copy of the address, so the device reference can end before the query is built.
        QByteArray address;
        {
            CDeviceRef dev(m_env.Store()->GetDevice(first.first));
            if (dev)
                address = QByteArray(dev->Adress);
        }
        m_query.Single() = CRecordQuery::DeviceQuery(picture, 0, first.first, first.second, m_start, m_end,
                                                     m_recordType, address);
        return true;
    }
    QTreeWidgetItem* item = m_tree->currentItem();
    // KindOf gives -1 when no item is current, so that case ends in the same message as a group or
    // a device.
    if (KindOf(item) != kChannelItem) {
        m_env.Inform(QStringLiteral("PlayBack.Please select one channel to search!"));
        return false;
    }
    CDeviceRef dev(m_env.Store()->GetDevice(DeviceOf(item)));
    if (!dev)
        return false;
    // The local query takes its id right here, because it goes to m_localSearch and not through
    // StartSingle.
    m_query.Single() = CRecordQuery::LocalQuery(m_env.NextId(), picture, dev->ID, Id(item), m_start, m_end,
                                                m_recordType, QByteArray(dev->Adress));
    return true;
}

// Collects one query per ticked channel in m_pendingMulti, which slot_btnSearch then passes to
// StartMulti. Devices the store no longer has are left out, so the list can be shorter than the
// ticks.
bool CPlaybackMenuwnd::CheckMultiQuery()
{
    if (!CheckTimes())
        return false;
    // For pictures, one fixed type replaces the chosen record type in all the queries of the list.
    const int type = m_pictureMode == 1 ? CRecordQuery::kMultiPictureType : m_recordType;
    QList<CTickedChannels::Key> keys;
    {
        // The lock covers just the copy of the keys, so ticks are not held up while the store is
        // read.
        QMutexLocker lock(&m_tickMutex);
        keys = m_ticked.Keys();
    }
    QVector<PLAYBACK_QUERY> list;
    for (const CTickedChannels::Key& k : keys) {
        CDeviceRef dev(m_env.Store()->GetDevice(k.first));
        if (!dev)
            continue;
        list.append(CRecordQuery::DeviceQuery(m_pictureMode == 1, dev->LoginValue8, dev->ID, k.second, m_start, m_end,
                                              type, QByteArray(dev->Adress)));
    }
    m_pendingMulti = list;
    return true;
}

// Has to run before the next query is prepared, because the ids to clear are those of the last
// search, which m_query still holds at that point.
void CPlaybackMenuwnd::ClearQueryResults()
{
    CPlaySessionMap* sessions = m_env.Sessions();
    if (m_mode == kLocalPanel) {
        sessions->RemoveRecordList(m_query.Single().queryId);
        emit sig_ClearResult();
        return;
    }
    for (int id : m_query.StoredIds())
        sessions->RemoveRecordList(id);
}

// In the device panel, two or more ticks take the multi path. One or none takes the single path,
// which also tells the user when nothing is ticked. The local panel starts a search on the index,
// and its outcome arrives later in OnLocalAnswer.
void CPlaybackMenuwnd::slot_btnSearch()
{
    ClearQueryResults();
    if (m_mode == kDevicePanel) {
        m_env.Sessions()->SetStreamType(m_cmbStreamType->currentIndex() == 1 ? 1 : 0);
        int ticked = 0;
        {
            QMutexLocker lock(&m_tickMutex);
            ticked = m_ticked.Size();
        }
        const bool multi = ticked > 1;
        // Turned off before the checks and turned on again here only if they refuse. Once a query
        // has started, the enable callback given to m_query is the way back.
        m_btnSearch->setEnabled(false);
        if (!(multi ? CheckMultiQuery() : CheckSingleQuery())) {
            m_btnSearch->setEnabled(true);
            return;
        }
        if (multi)
            m_query.StartMulti(m_pendingMulti);
        else
            m_query.StartSingle(m_query.Single());
        CTickedChannels::Key first;
        bool haveFirst = false;
        {
            QMutexLocker lock(&m_tickMutex);
            if (!m_ticked.IsEmpty()) {
                first = m_ticked.Keys().first();
                haveFirst = true;
            }
        }
        // The first ticked channel becomes the current item and stands for the whole search in the
        // signal. The last argument tells the kinds apart: 2 for several channels, 0 for one, and
        // 1 when OnLocalAnswer sends it.
        if (haveFirst) {
            if (QTreeWidgetItem* item = FindChannelItem(first.first, first.second))
                m_tree->setCurrentItem(item);
            emit sig_Searched(first.first, first.second, CRecordQuery::TimeText(m_start, m_end), multi ? 2 : 0);
        }
        return;
    }
    if (!CheckSingleQuery())
        return;
    // The index may hold many rows and wait for another program's lock: the query runs on the
    // index's thread, and a search asked meanwhile takes this one's place.
    QTreeWidgetItem* item = m_tree->currentItem();
    // What was asked is written down now, because the current item, the times and the picture mode
    // can all change before the answer comes.
    m_localAsked = LocalAsked();
    m_localAsked.channel = KindOf(item) == kChannelItem;
    if (m_localAsked.channel) {
        m_localAsked.device = DeviceOf(item);
        m_localAsked.channelId = Id(item);
    }
    m_localAsked.timeText = CRecordQuery::TimeText(m_start, m_end);
    m_localAsked.picture = m_pictureMode == 1;
    // Emptied at the start, so a search that finds nothing or fails does not leave the rows of the
    // one before.
    m_localRows.clear();
    ShowSearching(true);
    m_localSearch->Start(m_env.Index(), m_query.Single());
}

void CPlaybackMenuwnd::ShowSearching(bool searching)
{
    // The text goes into the label beside the search button, which the constructor shows in the
    // local panel only.
    m_spacebtn->setText(searching ? Tr(LANG_KEY("PlayBack.Searching")) : QString());
    if (searching)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Ends a local search. Missing disks are reported first and apart from the rest, since rows from
// the other disks can still follow. After that, a positive count delivers rows, and the two named
// codes explain why the index could not be read.
void CPlaybackMenuwnd::OnLocalAnswer(const CLocalRecordSearch::Answer& answer)
{
    ShowSearching(false);
    const int count = answer.count;
    if (!answer.missing.isEmpty()) {
        QStringList missing = answer.missing;
        for (QString& folder : missing)
            folder = QDir::toNativeSeparators(folder);
        m_env.InformText(CInitLanguage::GetInstance()
                             ->Translate(QStringLiteral(LANG_KEY(
                                 "PlayBack.The disk of %1 is not there now (not mounted, or another disk in its "
                                 "place): its recordings are not listed, and stay in the index until it is back.")))
                             .arg(missing.join(QStringLiteral(", "))));
    }
    if (count > 0) {
        // The rows travel by value: receivers keep their own copies.
        m_localRows = answer.rows;
        VG_Record_Result_Info info;
        // Taken from the list that travels along, so the receiver's total matches the rows it
        // gets.
        info.totalCount = int(answer.rows.size());
        info.entries = answer.rows;
        info.moreFrom = answer.moreFrom;
        emit sig_InsertRecords(info);
    } else if (count == CStorageIndex::kQueryBusy) {
        m_env.Inform(QStringLiteral(
            LANG_KEY("PlayBack.The recording index is in use by another program; search again in a moment.")));
    } else if (count == CStorageIndex::kQueryLocksRefused) {
        m_env.Inform(QStringLiteral(
            LANG_KEY("PlayBack.The file system of the data folder refuses file locks, so the recording index cannot "
                     "be searched there. Move the data folder to a local disk.")));
    } else if (answer.missing.isEmpty()) {
        // Said only when no disk was missing; otherwise the message above has already explained
        // the empty list.
        m_env.Inform(m_localAsked.picture ? QStringLiteral("PlayBack.There is no picture!")
                                          : QStringLiteral("PlayBack.There is no record!"));
    }
    // Uses the channel noted when the search began, as the current item may be another one by now.
    // The results view is asked for only if there are rows to show.
    if (m_localAsked.channel) {
        emit sig_Searched(m_localAsked.device, m_localAsked.channelId, m_localAsked.timeText, 1);
        if (count > 0)
            emit sig_ShowSearchResults();
    }
}

// Repeats the local search from a later moment, given in seconds since the epoch, up to the finish
// time in the edit. A start at or after the finish is ignored, as is a call in the device panel:
// with a finish of 23:59:59, a start of 23:59:59 does nothing.
void CPlaybackMenuwnd::SearchFrom(qint64 start)
{
    const QDateTime from = QDateTime::fromSecsSinceEpoch(start);
    if (m_mode != kLocalPanel || !from.isValid() || from >= m_editFinish->dateTime())
        return;
    // The start edit says where this page begins; the day and the end stay.
    {
        // Without the blocker, a start on another date would reach slot_DataChange and move the
        // finish date as well.
        const QSignalBlocker block(m_editStart);
        m_editStart->setDateTime(from);
    }
    slot_btnSearch();
}

void CPlaybackMenuwnd::SendNextQuery()
{
    m_query.SendNextQuery();
}

void CPlaybackMenuwnd::slot_chanelListChange(QTreeWidgetItem* item)
{
    if (!item)
        return;
    CDeviceRef dev(m_env.Store()->GetDevice(DeviceOf(item)));
    if (!dev)
        return;
    // The item's channel is looked up among the queries of the last list, by device and channel
    // together, since channel numbers repeat from device to device. A query with an id below 1
    // clears the view instead of showing results.
    for (const PLAYBACK_QUERY& q : m_query.List().queries) {
        if (q.channel != Id(item) || q.deviceId != dev->ID)
            continue;
        if (q.queryId < 1)
            emit sig_ClearResult();
        else
            emit sig_chanelListChange(dev->ID, q.channel, m_start, m_end, q.queryId);
    }
}

void CPlaybackMenuwnd::slot_ShowLastQueryResult()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (KindOf(item) != kChannelItem)
        return;
    CDeviceRef dev(m_env.Store()->GetDevice(DeviceOf(item)));
    if (!dev)
        return;
    // After a search of several channels, the current item decides whose results are shown. After
    // a single one, the channel and the id come from that one query.
    if (m_query.Multi()) {
        slot_chanelListChange(item);
        return;
    }
    emit sig_chanelListChange(dev->ID, m_query.Single().channel, m_start, m_end, m_query.Single().queryId);
}

// Fills one request per ticked channel to play from the given time of day, and returns how many it
// filled, or 0 after telling the user why. The array must have room for CTickedChannels::kMax
// entries. several may be null; otherwise it is set to true when more than one request was filled.
int CPlaybackMenuwnd::GetTimePlayList(Time_Play_Info_t* requests, int hour, int minute, int second, bool* several)
{
    const QDate day = m_editStart->date();
    const QDateTime dayStart(day, QTime(0, 0, 0));
    // The day comes from the start edit and only the time from the finish edit, so the range lies
    // within one day.
    const QDateTime end(day, m_editFinish->time());
    const QDateTime pos(day, QTime(hour, minute, second));
    if (several)
        *several = false;
    // A position exactly at the finish is refused too, because nothing would be left to play.
    if (!pos.isValid() || pos >= end) {
        m_env.Inform(QStringLiteral("PlayBack.The set time is error!"));
        return 0;
    }
    QList<CTickedChannels::Key> keys;
    {
        QMutexLocker lock(&m_tickMutex);
        keys = m_ticked.Keys();
    }
    if (keys.isEmpty()) {
        m_env.Inform(QStringLiteral("PlayBack.Please select channel to play!"));
        return 0;
    }
    int count = 0;
    for (const CTickedChannels::Key& k : keys) {
        if (count >= CTickedChannels::kMax)
            break;
        CDeviceRef dev(m_env.Store()->GetDevice(k.first));
        // Only channels with a record list in the session map can be played by time; the others
        // are passed over and use up no entry. If none is left, the user is told to search first.
        if (!dev || !m_env.Sessions()->HasRecordList(dev->ID, k.second))
            continue;
        Time_Play_Info_t& r = requests[count++];
        r.reserved1 = 0;
        // The range begins at midnight, not at the start edit's time. For a position of 10:30:00,
        // playFrom lies 37800 seconds after rangeStart on a day without a clock change.
        r.rangeStart = qint32(dayStart.toSecsSinceEpoch());
        r.playFrom = qint32(pos.toSecsSinceEpoch());
        r.rangeEnd = qint32(end.toSecsSinceEpoch());
        r.deviceId = dev->ID;
        r.channel = k.second;
    }
    if (several)
        *several = count > 1;
    if (count == 0)
        m_env.Inform(QStringLiteral("PlayBack.Please make sure you have searched the record!"));
    return count;
}

// Reports the play position of the active playback window, and only while that window is in the
// state kPlayStateLocal. Timers other than the panel's own are left to QWidget.
void CPlaybackMenuwnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return QWidget::timerEvent(event);
    CAppContext* ctx = m_env.Context();
    const int window = ctx->nActivePlaybackWnd;
    const CPlayWndInfo* w = ctx->GetPlaybackWndInfo(window);
    if (!w || w->nState != kPlayStateLocal)
        return;
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    // The pool or the channel can be null, and the tick then passes without a report.
    CDecodeChannel* channel = pool ? pool->GetChannel(window + kPlaybackPortBase) : nullptr;
    if (!channel)
        return;
    // Scales the position to thousandths: 0.25 is sent as 250. A value outside the range is sent
    // as 0, so 1.2, which gives 1200, becomes 0 and not 1000.
    long pose = long(channel->GetPlayPos(0) * 1000.0f);
    if (pose < 0 || pose > 1000)
        pose = 0;
    emit sig_setWndPose(window, ulong(pose), false);
}

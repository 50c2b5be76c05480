/*
 * Shows groups, devices, channels and alarm outputs of the store as a tree and turns double
 * clicks, drops and menu choices on it into stream, talk, login and configuration requests. An
 * item's TREE_NODE_INFO steers what can be done with it: kinds 0 and 4 are groups, 1 a device, 2 a
 * channel, 3 an alarm output. The constructor loads the rights, builds the tree and then connects
 * the signals; from there on the slots patch single items as the store and the logins change.
 * Device items are looked up through m_deviceItems, groups by walking down from m_root. Requests
 * leave through m_env with an address made of page and window.
 */
#include "pages/liveview/organizationswnd.h"

#include "core/appcontext.h"
#include "pages/devices/channelnamewidget.h"
#include "widgets/devicetreeitem.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "logic/mainwindowops.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "media/decodechannelpool.h"
#include "pages/liveview/liveviewrules.h"
#include "pages/liveview/videogroupadddialog.h"
#include "widgets/devicetreewidget.h"
#include "widgets/devicework.h"
#include "widgets/organizationsignals.h"
#include "widgets/searchedit.h"
#include "widgets/skinicons.h"

#include <QTreeWidgetItemIterator>
#include <QSet>
#include <QHash>
#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace {

// The value of GetDeviceState at which channels are shown. State 0 is the one a login may start
// from, and a device in neither state gets no menu in MenuIds.
constexpr int kLoggedIn = 2;
constexpr int kChannelNameEntries = 64;

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The length is bounded by the field's size because a name that fills the whole array has no
// terminating zero.
QString OrgName(const ORG_INFO& org)
{
    return QString::fromUtf8(org.OrgName, int(strnlen(org.OrgName, sizeof org.OrgName)));
}

// This overwrites the tooltip with the plain text, so a device item that may be talking has to go
// through SetDeviceText, which puts the talk line back.
void SetText(QTreeWidgetItem* item, const QString& text)
{
    item->setText(0, text);
    item->setToolTip(0, text);
}

} // namespace

COrganizationswnd::COrganizationswnd(int pageIndex, QWidget* parent, CLiveViewEnv env)
    : QWidget(parent), m_nPage(pageIndex), m_env(std::move(env)), m_context(CAppContext::GetInstance())
{
    setObjectName(QStringLiteral("COrganizationswnd"));
    setWindowTitle(QStringLiteral("COrganizationswnd"));
    resize(210, 473);
    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    frameTree = new QFrame(this);
    frameTree->setObjectName(QStringLiteral("frameTree"));
    frameTree->setFrameShape(QFrame::StyledPanel);
    frameTree->setFrameShadow(QFrame::Raised);
    frameTree->setMinimumSize(210, 0);
    frameTree->setMaximumSize(210, 16777215);
    horizontalLayout->addWidget(frameTree);
    auto* verticalLayout = new QVBoxLayout(frameTree);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    lineSearch = new CSearchEdit(frameTree);
    lineSearch->setObjectName(QStringLiteral("lineSearch"));
    lineSearch->setMinimumHeight(23);
    Devicetree = new CDeviceTreeWidget(frameTree);
    Devicetree->setObjectName(QStringLiteral("Devicetree"));
    Devicetree->setColumnCount(1);
    Devicetree->headerItem()->setText(0, QStringLiteral("1"));
    verticalLayout->addWidget(lineSearch);
    verticalLayout->addWidget(Devicetree);

    // HasPreviewRight reads the maps this call prepares, so it has to run before BuildTree decides
    // which devices get an item.
    m_context->BuildDeviceRights();
    Devicetree->header()->hide();
    Devicetree->setMouseTracking(true);
    lineSearch->SetTree(Devicetree);
    // The order matters: AddLoggedInChannels hangs channels under the device items BuildTree has
    // made and passes over a device without one.
    BuildTree();
    AddLoggedInChannels();

    // The panel listens to its own signals: ShowAddedDevice and slot_OnLogicMsgNotify emit them
    // instead of calling the slots. Emitted in the widget's own thread, the slot has finished
    // before the next emit, so channels and icon change in the order written.
    connect(this, &COrganizationswnd::OnCreateDevChannelItem, this, &COrganizationswnd::slot_CreateDevChannelItem);
    connect(this, &COrganizationswnd::OnSetDevImage, this, &COrganizationswnd::slot_SetDevImage);
    // slot_DeleteDevTreeItem exists for an id and for an item pointer, so the pointer to member
    // has to name the overload.
    connect(this, qOverload<long, bool>(&COrganizationswnd::OnDeleteDevTreeItem), this,
            qOverload<long, bool>(&COrganizationswnd::slot_DeleteDevTreeItem));
    connect(Devicetree, &QTreeView::doubleClicked, this, &COrganizationswnd::OnNMDblclkTree1);
    connect(Devicetree, &CDeviceTreeWidget::sig_RclickAddGroup, this, &COrganizationswnd::slot_RClickAddGroup);
    connect(Devicetree, &CDeviceTreeWidget::rightClicked, this, &COrganizationswnd::slot_rightclick);
    connect(Devicetree, &CDeviceTreeWidget::sig_drop, this, &COrganizationswnd::slot_drag);
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    connect(org, &COrganizationSignals::sig_AddGroupOrg, this, &COrganizationswnd::slot_AddGroupOrg);
    connect(org, &COrganizationSignals::sig_EditGroupOrg, this, &COrganizationswnd::slot_EditGroup);
    connect(org, &COrganizationSignals::sig_DropGroup, this, &COrganizationswnd::slot_DropGroup);
    connect(org, &COrganizationSignals::sig_AddDevice, this, &COrganizationswnd::slot_AddDevice);
    connect(org, &COrganizationSignals::sig_AddDevices, this, &COrganizationswnd::slot_AddDevices);
    connect(org, &COrganizationSignals::sig_UpdateDevice, this, &COrganizationswnd::slot_UpdateDevice);
    connect(org, &COrganizationSignals::sig_DropDevice, this, &COrganizationswnd::slot_DropDevice);
    connect(org, &COrganizationSignals::sig_DelDevTreeItem, this,
            qOverload<long, bool>(&COrganizationswnd::slot_DeleteDevTreeItem));
    connect(org, &COrganizationSignals::sig_DelOrgItem, this, &COrganizationswnd::slot_DeleteOrgItem);
    connect(org, &COrganizationSignals::sig_DelDevices, this, &COrganizationswnd::slot_DelDevices);
    connect(org, &COrganizationSignals::sig_TalkChanged, this, &COrganizationswnd::slot_TalkChanged);
    ConnectMainWindow();
    // Configure() can return null; then no channel name results reach this panel, and the menu
    // actions that need it check for null again.
    if (CConfigureHandle* configure = m_env.Configure()) {
        connect(configure, &CConfigureHandle::sig_RefreshChannelName, this,
                &COrganizationswnd::slot_RefreshChannelName);
        connect(configure, &CConfigureHandle::sig_GetChannelNameResult, this,
                &COrganizationswnd::slot_GetChannelNameRes);
        connect(configure, &CConfigureHandle::sig_SetChannelResult, this, &COrganizationswnd::slot_SetChannelResult);
    }
}

COrganizationswnd::~COrganizationswnd()
{
    delete m_channelNames; // made without a parent, kept for every later use
}

void COrganizationswnd::ConnectMainWindow()
{
    // The callbacks capture the bare this pointer, so they may run only while the panel lives.
    // They call the same slots as the panel's own signals, which makes a change from the main
    // window and one found here take the same path.
    CLiveViewEnv::WindowListener l;
    l.logicMsgNotify = [this](const Inner_Msg_t& msg) { slot_OnLogicMsgNotify(msg); };
    l.setDevImage = [this](long id, int state, bool ipc) { slot_SetDevImage(id, state, ipc); };
    l.setChannelImage = [this](long id, int channel, int state, bool ipc, bool alarm) {
        slot_SetChannelImage(id, channel, state, ipc, alarm);
    };
    l.createDevChannelItem = [this](QTreeWidgetItem* item, long id, int channels, int alarms, bool ipc) {
        slot_CreateDevChannelItem(item, id, channels, alarms, ipc);
    };
    m_env.ListenWindow(this, l);
}

// ---- rights, names, lookups

bool COrganizationswnd::HasPreviewRight(const QString& key, bool device) const
{
    // Three ways lead to a yes, tried in order: the administrator, an entry that holds the user's
    // own name under that name and so opens all keys, and bit 0 of the decimal mask stored under
    // the key. A mask of "5" grants (5 & 1 is 1), "4" refuses, and so does a missing key or text
    // that is not a number.
    if (m_context->bAdministrator)
        return true;
    const QMap<QString, QString>& map = device ? m_context->mapDeviceRight : m_context->mapChannelRight;
    const QString& user = m_context->strUserName;
    // The test for an empty name is needed: a lookup that finds nothing returns an empty string,
    // which would equal an empty user name and grant everything.
    if (!user.isEmpty() && map.value(user) == user)
        return true;
    auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    bool ok = false;
    const qlonglong mask = it.value().toLongLong(&ok);
    return ok && (mask & 0x1);
}

// Being a camera changes the whole item: it gets icon row 3, no channel children, and a double
// click opens its channel 0 directly.
bool COrganizationswnd::IsCamera(const DEVICE_INFO& dev)
{
    return dev.DevType == 2 || dev.DevType == 3;
}

// Alarm output items are made for DevFac 3 alone; for other devices the count is 0 whatever their
// record holds.
int COrganizationswnd::AlarmOutputs(const DEVICE_INFO& dev) const
{
    return dev.DevFac == 3 ? dev.AlarmOutChannel : 0;
}

// Channels are numbered from 0 with the remote ones behind the video ones. With videoChannels 4,
// indexes 0 to 3 take a stored or default name and index 4 gets the remote control text.
QString COrganizationswnd::ChannelName(int deviceId, int channel, int videoChannels) const
{
    if (channel >= videoChannels)
        return Tr(QStringLiteral(LANG_KEY("LiveView.RemoteControl")));
    QString name;
    // The table holds 64 entries; channels past it keep the default name.
    if (channel >= 0 && channel < kChannelNameEntries) {
        VG_CHANNELNAME_CFG table;
        // Cleared first, so an entry the store leaves untouched reads as empty and falls through
        // to the default name.
        std::memset(&table, 0, sizeof table);
        if (m_env.Store()->GetChannelNames(deviceId, &table) == 0) {
            const char* raw = table.Entries[channel].Name;
            name = QString::fromUtf8(raw, int(strnlen(raw, sizeof table.Entries[channel].Name)));
        }
    }
    // Catches a failed read, an empty entry and an index past the table alike. The shown number
    // counts from 1, so index 0 becomes channel 1.
    if (name.isEmpty())
        name = QStringLiteral("%1%2").arg(Tr(QStringLiteral(LANG_KEY("LiveView.Channel")))).arg(channel + 1);
    return name;
}

// A device's icon depends on its state and on the talk, which change independently. So row and
// state are stored in the item and ShowTalk draws from them; other kinds are painted at once. The
// item's kind must already be set for a device, or nothing is stored and a later ShowTalk draws
// from zeros.
void COrganizationswnd::SetItemIcon(QTreeWidgetItem* item, int row, int state) const
{
    if (TREE_NODE_INFO::Of(item).kind == 1) {
        item->setData(0, RoleIconRow, row);
        item->setData(0, RoleIconState, state);
        ShowTalk(item);
        return;
    }
    item->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(row, state));
}

// ShowTalk has to come second: it builds the tooltip from the item's new text and adds the talk
// line that SetText has just wiped.
void COrganizationswnd::SetDeviceText(QTreeWidgetItem* item, const QString& text) const
{
    SetText(item, text);
    ShowTalk(item);
}

// Repaints icon and tooltip from the stored data alone, so it can be called at any time and as
// often as wanted. Items that are not devices are left as they are.
void COrganizationswnd::ShowTalk(QTreeWidgetItem* item) const
{
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(item);
    if (info.kind != 1)
        return;
    // A talk device id of 0 means that no talk runs, so an item with id 0 must not match it.
    const bool talking = info.id != 0 && m_context->nTalkDevId == info.id;
    const QIcon icon = CSkinIcons::GetInstance()->GetTreeImage(item->data(0, RoleIconRow).toInt(),
                                                               item->data(0, RoleIconState).toInt());
    item->setIcon(0, talking ? CSkinIcons::TalkMarked(icon) : icon);
    item->setToolTip(0,
                     talking ? item->text(0) + QLatin1Char('\n')
                             + Tr(QStringLiteral(LANG_KEY("LiveView.Talk running: right-click to stop")))
                             : item->text(0));
}

// Searches depth first and returns null for a null start, which covers calls made before the root
// exists.
QTreeWidgetItem* COrganizationswnd::FindGroupItem(QTreeWidgetItem* from, int orgId) const
{
    if (!from)
        return nullptr;
    // Groups of either kind: this panel finds every group item by walking its own tree.
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(from);
    // Stopping at items that are not groups keeps a device whose id equals orgId from being taken
    // for the group, and saves walking channels.
    if (info.kind != 0 && info.kind != 4)
        return nullptr;
    if (info.id == orgId)
        return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QTreeWidgetItem* found = FindGroupItem(from->child(i), orgId))
            return found;
    return nullptr;
}

// The group the store names for the device wins; orgId counts only when the store has no such
// device. An item that still hangs under a different group is reported as not found, so code that
// has to move or delete such an item must look it up another way.
QTreeWidgetItem* COrganizationswnd::FindDeviceItem(int deviceId, int orgId) const
{
    int group = orgId;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
        if (dev)
            group = dev->OrgID;
    }
    // The device's item, when it hangs under the device's group.
    QTreeWidgetItem* item = m_deviceItems->value(deviceId, nullptr);
    if (!item || !item->parent())
        return nullptr;
    const TREE_NODE_INFO parent = TREE_NODE_INFO::Of(item->parent());
    return (parent.kind == 0 || parent.kind == 4) && parent.id == group ? item : nullptr;
}

// The 0 matters only for a device the store no longer has, which is then not found unless its
// parent group has id 0.
QTreeWidgetItem* COrganizationswnd::DeviceItemOf(int deviceId) const
{
    return FindDeviceItem(deviceId, 0);
}

// Kind and index are both compared, because alarm outputs hang under the same device and count
// from 0 as well. Channels without the preview right have no item, so the child's position cannot
// stand for the channel number.
QTreeWidgetItem* COrganizationswnd::FindChannelItem(int deviceId, int channel) const
{
    QTreeWidgetItem* dev = DeviceItemOf(deviceId);
    for (int i = 0; dev && i < dev->childCount(); ++i) {
        const TREE_NODE_INFO info = TREE_NODE_INFO::Of(dev->child(i));
        if (info.kind == 2 && info.index == channel)
            return dev->child(i);
    }
    return nullptr;
}

// An item does not count as its own ancestor, which is why slot_DropGroup compares the two items
// separately.
bool COrganizationswnd::IsAncestorItem(QTreeWidgetItem* a, QTreeWidgetItem* b)
{
    if (!a || !b)
        return false;
    for (QTreeWidgetItem* p = b->parent(); p; p = p->parent())
        if (p == a)
            return true;
    return false;
}

bool COrganizationswnd::IsCloudGroup(int orgId) const
{
    // The store knows the cloud groups by id; 0 means there is none (the root is never one).
    COrganizationData* store = m_env.Store();
    const int ids[] = {store->NuvolaGroupId(), store->CirrusCloudGroupId()};
    for (int id : ids)
        if (id != 0 && id == orgId)
            return true;
    return false;
}

// ---- building

int COrganizationswnd::EnsureGroupItem(ORG_INFO& org, QTreeWidgetItem** out)
{
    // Returns 0 with the item in out, whether it was found or made, so calling it again for the
    // same group is harmless. Returns -1 for a second root and for a group whose parent is unknown
    // or cannot be made; no item is made for the group then.
    if (QTreeWidgetItem* found = FindGroupItem(m_root, org.ID)) {
        if (out)
            *out = found;
        return 0;
    }
    QTreeWidgetItem* item = nullptr;
    // A group that names itself as its parent is the root, and this is where the recursion ends.
    if (org.OrgID == org.ID) {
        if (m_root)
            return -1; // one root only
        item = new QTreeWidgetItem(Devicetree);
        m_root = item;
    } else {
        ORG_INFO parent;
        if (m_env.Store()->GetOrganization(org.OrgID, &parent) != 0)
            return -1;
        QTreeWidgetItem* parentItem = nullptr;
        // Missing ancestors are made from the top down. For group 7 under 3 under root 1, the call
        // for 7 first makes sure of 3, which first makes sure of 1.
        if (EnsureGroupItem(parent, &parentItem) != 0 || !parentItem)
            return -1;
        item = new QTreeWidgetItem(parentItem);
        parentItem->setExpanded(true);
    }
    SetText(item, OrgName(org));
    SetItemIcon(item, 0, 0);
    TREE_NODE_INFO info;
    // The kind decides what the operator may do: groups of kind 0 can be renamed, deleted, dragged
    // and dropped on, while groups of kind 4 get no menu and take part in no drag.
    info.kind = org.OrgType == 0 ? 0 : 4;
    info.id = org.ID;
    TREE_NODE_INFO::Set(item, info);
    if (out)
        *out = item;
    return 0;
}

// Returns null without a group, a device or the preview right. It does not look whether the device
// already has an item, so a caller adding to a standing tree has to check that first.
QTreeWidgetItem* COrganizationswnd::CreateDeviceItem(QTreeWidgetItem* groupItem, int deviceId)
{
    if (!groupItem)
        return nullptr;
    CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
    if (!dev || !HasPreviewRight(QString::number(deviceId), true))
        return nullptr;
    auto* item = new CDeviceTreeItem(deviceId, m_deviceItems);
    TREE_NODE_INFO info;
    info.kind = 1;
    info.id = deviceId;
    // The record goes in before the icon, since SetItemIcon recognises a device by its kind, and
    // the text too, since ShowTalk copies it into the tooltip. The icon starts in state 1,
    // offline, until a login or slot_SetDevImage says otherwise.
    TREE_NODE_INFO::Set(item, info);
    SetText(item, CLiveViewRules::DeviceText(*dev.get()));
    SetItemIcon(item, IsCamera(*dev.get()) ? 3 : 1, 1);
    groupItem->addChild(item);
    groupItem->setExpanded(true);
    return item;
}

void COrganizationswnd::BuildTree()
{
    COrganizationData* store = m_env.Store();
    // The groups are copied out before any item is made, because EnsureGroupItem asks the store
    // for parents itself and the First/Next walk is finished by then.
    std::vector<ORG_INFO> orgs;
    ORG_INFO org;
    for (int r = store->GetFirstOrganization(&org); r == 0; r = store->GetNextOrganization(&org))
        orgs.push_back(org);
    // The root first, so that every other group finds its parent.
    for (ORG_INFO& o : orgs)
        if (o.ID == o.OrgID)
            EnsureGroupItem(o);
    // The root comes round a second time here, which does nothing because EnsureGroupItem finds
    // it.
    for (ORG_INFO& o : orgs)
        EnsureGroupItem(o);
    // Only ids are gathered during the walk; the items are made afterwards, as CreateDeviceItem
    // fetches the device from the store again.
    std::vector<std::pair<int, int>> devices;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        devices.emplace_back(d->ID, d->OrgID);
    for (const auto& d : devices) {
        ORG_INFO group;
        // A device whose group the store does not know is left out of the tree.
        if (store->GetOrganization(d.second, &group) != 0)
            continue;
        QTreeWidgetItem* groupItem = nullptr;
        if (EnsureGroupItem(group, &groupItem) == 0)
            CreateDeviceItem(groupItem, d.first);
    }
}

// Devices that logged in before this panel was built have already sent their notification, so
// their channels and online icons are made here instead of in slot_OnLogicMsgNotify.
void COrganizationswnd::AddLoggedInChannels()
{
    COrganizationData* store = m_env.Store();
    struct Entry
    {
        int id, total, alarms;
        bool camera;
    };
    std::vector<Entry> entries;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
        // The total joins video and remote channels; slot_CreateDevChannelItem tells them apart
        // again by the device's TotalChannel.
        if (d->LoginHandle != 0)
            entries.push_back({d->ID, d->TotalChannel + d->RemoteChannel, AlarmOutputs(*d), IsCamera(*d)});
    }
    for (const Entry& e : entries) {
        // The item may be null when the user lacks the right to the device. That is harmless, as
        // the slot ignores this argument and does its own lookup.
        slot_CreateDevChannelItem(DeviceItemOf(e.id), e.id, e.total, e.alarms, e.camera);
        slot_SetDevImage(e.id, 0, e.camera);
    }
}

void COrganizationswnd::RebuildTree()
{
    if (m_root) {
        slot_DeleteDevTreeItem(m_root, false);
        delete m_root;
        // BuildTree depends on this null: with a stale pointer FindGroupItem would walk freed
        // items, and EnsureGroupItem refuses a root while m_root is set.
        m_root = nullptr;
    }
    Devicetree->clear();
    // The rights are built anew, so devices the user has gained or lost appear or vanish with the
    // rebuild.
    m_context->BuildDeviceRights();
    BuildTree();
    AddLoggedInChannels();
}

// ---- update slots

void COrganizationswnd::slot_CreateDevChannelItem(QTreeWidgetItem*, long lDevID, int nChannelNo, int nAlarmChannel,
                                                  bool bIpc)
{
    // The item given belongs to another panel; this panel uses its own.
    QTreeWidgetItem* parent = DeviceItemOf(int(lDevID));
    // A device with children is left alone, so a repeated login notification adds no second set.
    // Logging out frees the children, which lets the next login build them afresh.
    if (!parent || parent->childCount() > 0)
        return;
    // nChannelNo counts video and remote channels together; TotalChannel marks where the remote
    // ones begin. If the device is gone from the store, all of them count as video channels.
    int videoChannels = nChannelNo;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(int(lDevID)));
        if (dev)
            videoChannels = dev->TotalChannel;
    }
    // A camera gets no channel items because its device item stands for channel 0; alarm outputs
    // are still added below.
    if (!bIpc) {
        for (int i = 0; i < nChannelNo; ++i) {
            // A channel without the right is skipped but keeps its number, so with channel 1
            // hidden the second child carries index 2.
            if (!HasPreviewRight(QString::fromLatin1(CLiveViewRules::ChannelKey(int(lDevID), i)), false))
                continue;
            auto* item = new QTreeWidgetItem(parent);
            SetText(item, ChannelName(int(lDevID), i, videoChannels));
            TREE_NODE_INFO info;
            info.kind = 2;
            info.id = int(lDevID);
            info.index = i;
            TREE_NODE_INFO::Set(item, info);
            CHANNEL_LIVE_STATE live;
            // A channel that is already playing in some window starts with the open icon (state
            // 2), since no further signal need come for it.
            const bool open = m_env.Store()->GetChannelState(CLiveViewRules::ChannelKey(int(lDevID), i), &live)
                && live.State == 1;
            SetItemIcon(item, 2, open ? 2 : 1);
        }
    }
    for (int k = 0; k < nAlarmChannel; ++k) {
        auto* item = new QTreeWidgetItem(parent);
        SetText(item,
                QStringLiteral("%1%2").arg(Tr(QStringLiteral(LANG_KEY("LiveView.Alarm output Channel")))).arg(k + 1));
        TREE_NODE_INFO info;
        info.kind = 3;
        info.id = int(lDevID);
        info.index = k;
        TREE_NODE_INFO::Set(item, info);
        SetItemIcon(item, 4, 1);
    }
}

// Copies what the caller needs into a plain struct, so that the device reference is released
// before items are made and signals go out.
bool COrganizationswnd::ReadAddedDevice(int deviceId, AddedDevice* out) const
{
    CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
    if (!dev)
        return false;
    out->orgId = dev->OrgID;
    out->network = dev->bIp == 9;
    out->online = dev->OnlineState == 2;
    out->channels = dev->TotalChannel + dev->RemoteChannel;
    out->alarmOutputs = AlarmOutputs(*dev.get());
    out->camera = IsCamera(*dev.get());
    return true;
}

// Devices with another bIp than 9 end here and keep the offline icon from CreateDeviceItem until a
// login is reported. For the rest the channels are made before the icon is set to 0 (online) or 1
// (offline).
void COrganizationswnd::ShowAddedDevice(QTreeWidgetItem* item, int deviceId, const AddedDevice& device)
{
    if (!device.network)
        return;
    if (device.online)
        emit OnCreateDevChannelItem(item, deviceId, device.channels, device.alarmOutputs, device.camera);
    emit OnSetDevImage(deviceId, device.online ? 0 : 1, device.camera);
}

void COrganizationswnd::slot_AddDevice(long lDevID)
{
    const int id = int(lDevID);
    AddedDevice device;
    if (!ReadAddedDevice(id, &device))
        return;
    ORG_INFO org;
    if (m_env.Store()->GetOrganization(device.orgId, &org) != 0)
        return;
    QTreeWidgetItem* groupItem = FindGroupItem(m_root, device.orgId);
    if (!groupItem && EnsureGroupItem(org, &groupItem) != 0)
        return;
    // A second signal for a device already shown ends here and adds no double.
    if (DeviceItemOf(id))
        return;
    if (QTreeWidgetItem* item = CreateDeviceItem(groupItem, id))
        ShowAddedDevice(item, id, device);
}

void COrganizationswnd::slot_AddDevices(const QVector<int>& ids)
{
    // The tree is walked once for the whole change: finding each device's group and item again
    // would walk every device of the group per device.
    QSet<int> shown;
    // Filled by the one walk and kept up to date below, shown and groups replace the lookups
    // slot_AddDevice makes per device.
    QHash<int, QTreeWidgetItem*> groups;
    for (QTreeWidgetItemIterator it(Devicetree); *it; ++it) {
        const TREE_NODE_INFO info = TREE_NODE_INFO::Of(*it);
        if (info.kind == 1)
            shown.insert(info.id);
        else if ((info.kind == 0 || info.kind == 4) && !groups.contains(info.id))
            groups.insert(info.id, *it);
    }
    COrganizationData* store = m_env.Store();
    for (int id : ids) {
        AddedDevice device;
        if (shown.contains(id) || !ReadAddedDevice(id, &device))
            continue;
        QTreeWidgetItem* groupItem = groups.value(device.orgId, nullptr);
        if (!groupItem) {
            ORG_INFO org;
            if (store->GetOrganization(device.orgId, &org) != 0 || EnsureGroupItem(org, &groupItem) != 0 || !groupItem)
                continue;
            // EnsureGroupItem may have made parent groups too, which are not entered here. A later
            // device in such a parent simply asks again and gets the existing item.
            groups.insert(device.orgId, groupItem);
        }
        QTreeWidgetItem* item = CreateDeviceItem(groupItem, id);
        if (!item)
            continue;
        // Makes an id that stands twice in the list count once.
        shown.insert(id);
        ShowAddedDevice(item, id, device);
    }
}

void COrganizationswnd::slot_UpdateDevice(long lDevID)
{
    QTreeWidgetItem* item = DeviceItemOf(int(lDevID));
    CDeviceRef dev(m_env.Store()->GetDevice(int(lDevID)));
    if (!item || !dev)
        return;
    const QString text = CLiveViewRules::DeviceText(*dev.get());
    // SetDeviceText rather than SetText, so that a device renamed during a talk keeps its talk
    // line.
    if (item->text(0) != text)
        SetDeviceText(item, text);
}

void COrganizationswnd::slot_DropDevice(long lDevID, long lOrgID)
{
    // The main window announces the move before the store changes the device's group.
    QTreeWidgetItem* item = nullptr;
    QTreeWidgetItem* source = nullptr;
    // Kind and id are compared directly, without DeviceItemOf, so the item is found whichever
    // group the store names for the device at this moment.
    for (QTreeWidgetItemIterator it(Devicetree); *it; ++it) {
        const TREE_NODE_INFO info = TREE_NODE_INFO::Of(*it);
        if (info.kind == 1 && info.id == int(lDevID)) {
            item = *it;
            source = item->parent();
            break;
        }
    }
    QTreeWidgetItem* target = FindGroupItem(m_root, int(lOrgID));
    if (!item || !source || !target || source == target)
        return;
    // removeChild detaches the item without deleting it, so it moves together with its channels
    // and they need not be made again.
    source->removeChild(item);
    target->addChild(item);
    target->setExpanded(true);
}

void COrganizationswnd::slot_AddGroupOrg(long lOrgID)
{
    // Missing parent groups are made along the way, and a group already shown stays as it is.
    ORG_INFO org;
    if (m_env.Store()->GetOrganization(int(lOrgID), &org) == 0)
        EnsureGroupItem(org);
}

// Changes the name alone; a change of parent arrives through slot_DropGroup.
void COrganizationswnd::slot_EditGroup(long lID)
{
    ORG_INFO org;
    if (m_env.Store()->GetOrganization(int(lID), &org) != 0)
        return;
    if (QTreeWidgetItem* item = FindGroupItem(m_root, int(lID)))
        SetText(item, OrgName(org));
}

void COrganizationswnd::slot_DropGroup(long nchildID, long nfatherID)
{
    QTreeWidgetItem* child = FindGroupItem(m_root, int(nchildID));
    QTreeWidgetItem* father = FindGroupItem(m_root, int(nfatherID));
    // Besides missing items this refuses the root, which has no parent, and a move of a group into
    // its own branch, which would cut that branch off the tree and tie it into a ring.
    if (!child || !father || child == father || !child->parent() || IsAncestorItem(child, father))
        return;
    child->parent()->removeChild(child);
    father->addChild(child);
    father->setExpanded(true);
}

// The index is read directly instead of through DeviceItemOf, so the item is still found when the
// store has already dropped the device.
void COrganizationswnd::slot_DeleteDevTreeItem(long lID, bool bDeleteItem)
{
    // By id through the items' own index: walking the whole tree for each device made a long
    // list's logouts and deletes cost the square of its length.
    slot_DeleteDevTreeItem(m_deviceItems->value(int(lID), nullptr), bDeleteItem);
}

void COrganizationswnd::slot_DelDevices(const QVector<int>& ids)
{
    for (int id : ids)
        slot_DeleteDevTreeItem(long(id), true);
}

// Despite its name, lDevID is a group id here and is looked up among the group items.
void COrganizationswnd::slot_DeleteOrgItem(long lDevID, bool bDelete)
{
    slot_DeleteDevTreeItem(FindGroupItem(m_root, int(lDevID)), bDelete);
}

// The children are detached first and deleted after; deleting an item also deletes everything
// below it.
void COrganizationswnd::FreeChildren(QTreeWidgetItem* item)
{
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    qDeleteAll(children);
}

// With bDeleteItem false only the children go, which is what a logout needs: the device stays and
// its channels vanish.
void COrganizationswnd::slot_DeleteDevTreeItem(QTreeWidgetItem* pCurNode, bool bDeleteItem)
{
    if (!pCurNode)
        return;
    FreeChildren(pCurNode);
    // The root is emptied but not deleted here, so m_root stays valid; RebuildTree deletes it
    // itself and clears the pointer.
    if (bDeleteItem && pCurNode != m_root && pCurNode != Devicetree->topLevelItem(0))
        delete pCurNode;
}

void COrganizationswnd::slot_OnLogicMsgNotify(const Inner_Msg_t& msg)
{
    InnerMsgCodec::DeviceState state;
    // Other messages and those that cannot be decoded leave the tree untouched.
    if (msg.code != NOTIFY_LOGIN_STATE || !InnerMsgCodec::Decode(msg, &state))
        return;
    const int id = state.deviceId;
    int total = 0, alarms = 0;
    bool camera = false;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(id));
        if (!dev)
            return;
        total = dev->TotalChannel + dev->RemoteChannel;
        alarms = AlarmOutputs(*dev.get());
        camera = IsCamera(*dev.get());
    }
    // The message only says which device changed; whether it is logged in is asked of the store at
    // this moment. Any state other than kLoggedIn shows the device offline and frees its channels,
    // while the device item stays.
    if (m_env.Store()->GetDeviceState(id) == kLoggedIn) {
        emit OnCreateDevChannelItem(DeviceItemOf(id), id, total, alarms, camera);
        emit OnSetDevImage(id, 0, camera);
    } else {
        emit OnSetDevImage(id, 1, camera);
        emit OnDeleteDevTreeItem(id, false);
    }
}

void COrganizationswnd::slot_SetDevImage(long lID, int nImage, bool bIpc)
{
    if (QTreeWidgetItem* item = DeviceItemOf(int(lID)))
        SetItemIcon(item, bIpc ? 3 : 1, nImage);
}

void COrganizationswnd::slot_TalkChanged()
{
    // All device items are repainted, because a change of talk can touch two of them: the one that
    // loses the mark and the one that gets it.
    for (QTreeWidgetItem* item : *m_deviceItems)
        ShowTalk(item);
}

void COrganizationswnd::slot_SetChannelImage(long lID, int nChannel, int nImage, bool bIpc, bool bAlarm)
{
    QTreeWidgetItem* dev = DeviceItemOf(int(lID));
    if (!dev)
        return;
    const int row = bAlarm ? 4 : (bIpc ? 3 : 2);
    // A camera has no channel items, so its picture state falls through to the device item itself
    // at the end. Alarm outputs are real children for cameras too, hence the test for bAlarm
    // first.
    if (bAlarm || !bIpc) {
        const int kind = bAlarm ? 3 : 2;
        for (int i = 0; i < dev->childCount(); ++i) {
            QTreeWidgetItem* child = dev->child(i);
            TREE_NODE_INFO info = TREE_NODE_INFO::Of(child);
            if (info.kind != kind || info.index != nChannel)
                continue;
            SetItemIcon(child, row, nImage);
            if (bAlarm) {
                // Icon 0 means the output is on. The state is kept in the item because ActOnItem
                // asks for its opposite: image 0 stores 1, and the next double click requests off.
                info.outputState = nImage == 0 ? 1 : 0;
                TREE_NODE_INFO::Set(child, info);
            }
            return;
        }
        return;
    }
    SetItemIcon(dev, 3, nImage);
}

// ---- actions

QTreeWidgetItem* COrganizationswnd::ItemOfIndex(const QModelIndex& index) const
{
    return index.isValid() ? Devicetree->itemFromIndex(index) : nullptr;
}

// The page number is clamped because it indexes a fixed array with one entry per screen.
int COrganizationswnd::ActiveWindow() const
{
    return m_context->nActiveLiveWnd[qBound(0, m_nPage, CAppContext::kLiveScreens - 1)];
}

// A count of 0 or less reads as 1, so there is at least one window to open into.
int COrganizationswnd::ShownWindows() const
{
    return m_context->nLiveWndCount > 0 ? m_context->nLiveWndCount : 1;
}

// Clamped so that the shown range ends inside the grid: with 75 windows and 16 shown, the first is
// at most 59. Without a callback in m_firstShown the range starts at 0.
int COrganizationswnd::FirstShownWindow() const
{
    const int count = qBound(1, ShownWindows(), CLiveViewRules::kWindows);
    return qBound(0, m_firstShown ? m_firstShown() : 0, CLiveViewRules::kWindows - count);
}

// Keeps a picture from opening out of sight. With windows 16 to 31 shown, active window 20 is used
// as it is, while active window 3 gives 16.
int COrganizationswnd::ShownActiveWindow() const
{
    const int first = FirstShownWindow();
    const int active = ActiveWindow();
    return (active >= first && active < first + ShownWindows()) ? active : first;
}

bool COrganizationswnd::IsPolling(int window) const
{
    // Both conditions are needed: play type 3 alone does not count once no tour is running. A
    // window without a record does not count as polling.
    const CPlayWndInfo* w = m_context->GetLiveWndInfo(m_nPage, window);
    return m_context->nTourRunning == 1 && w && w->nPlayType == 3;
}

void COrganizationswnd::OnNMDblclkTree1(const QModelIndex& index)
{
    if (index != Devicetree->currentIndex())
        return;
    ActOnItem(ItemOfIndex(index), ShownActiveWindow());
}

// A drop names its window, so the active window plays no part here, unlike with a double click.
void COrganizationswnd::slot_DragEvent(QTreeWidgetItem* item, int window)
{
    ActOnItem(item, window);
}

void COrganizationswnd::ActOnItem(QTreeWidgetItem* item, int window)
{
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(item);
    if (window < 0 || window >= CLiveViewRules::kWindows)
        return;
    switch (info.kind) {
    case 1: {
        // The device is copied and the reference released before anything is opened, since
        // ShowOrHideChannel may stand waiting for an answer from the operator.
        DEVICE_INFO copy;
        {
            CDeviceRef dev(m_env.Store()->GetDevice(info.id));
            if (!dev)
                return;
            copy = *dev.get();
        }
        if (IsCamera(copy)) {
            // A double click on another device only logs it in, and only from state 0, so clicking
            // again while a login is under way sends no second request.
            ShowOrHideChannel(copy, 0, true, window);
        } else if (m_env.Store()->GetDeviceState(info.id) == 0) {
            if (CDeviceHandle* h = m_env.Handle())
                h->LoginDevice(info.id);
        }
        break;
    }
    case 2: {
        DEVICE_INFO copy;
        {
            CDeviceRef dev(m_env.Store()->GetDevice(info.id));
            if (!dev)
                return;
            copy = *dev.get();
        }
        ShowOrHideChannel(copy, info.index, false, window);
        break;
    }
    case 3:
        // The icon follows when the device has answered.
        if (CConfigureHandle* configure = m_env.Configure())
            configure->SetAlarmOutput(info.id, info.index, 1, info.outputState != 1);
        break;
    default: break;
    }
}

// Works as a switch: a channel that is shown gets closed, one that is not opens in the given
// window. The questions come before any request, so a refusal leaves windows and recordings as
// they were.
void COrganizationswnd::ShowOrHideChannel(const DEVICE_INFO& dev, int channel, bool cameraItem, int window)
{
    COrganizationData* store = m_env.Store();
    CDeviceHandle* handle = m_env.Handle();
    const QByteArray key = CLiveViewRules::ChannelKey(dev.ID, channel);
    CHANNEL_LIVE_STATE live;
    const bool shown = store->GetChannelState(key, &live) && live.State == 1;
    const bool recording = store->IsChannelRecording(key);
    const QString stopRecord = QStringLiteral(
        LANG_KEY("LiveView.This operation will stop local record,continue or not?"));
    if (shown) {
        if (recording && !m_env.Ask(stopRecord))
            return;
        if (handle)
            handle->CloseDeviceWindows(dev.ID, channel);
        return;
    }
    CPlayWndInfo* r = m_context->GetLiveWndInfo(m_nPage, window);
    if (!r)
        return;
    if (IsPolling(window)
        && !m_env.Ask(QStringLiteral(LANG_KEY("LiveView.The window is polling now,the operation will stop polling "
                                              "until you close the window again,continue or not?"))))
        return;
    // Two recordings can be at stake: one of this channel and one running in the target window,
    // whose picture would be replaced.
    if ((recording || r->bLocalRecord) && !m_env.Ask(stopRecord))
        return;
    const CLiveViewRules::StreamChoice choice = CLiveViewRules::ChooseStream(
        cameraItem, m_context->nLiveShowMode, dev.DevFac, dev.bIp, channel, dev.TotalChannel);
    if (handle)
        handle->OpenRealPlay(dev.ID, channel, choice.stream, CLiveViewRules::Address(m_nPage, window), PLAY_TYPE_TREE,
                             choice.reopen);
    // Moving on to the next shown window lets a row of double clicks fill the grid one by one
    // instead of replacing the same picture.
    m_env.SetActiveWnd(
        CLiveViewRules::Address(m_nPage, CLiveViewRules::NextWindow(window, ShownWindows(), FirstShownWindow())));
}

// Only devices and groups of kind 0 can be moved, and only onto a group of kind 0 that is not a
// cloud group. A dragged alarm output passes the first test and then matches neither branch.
void COrganizationswnd::slot_drag(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    const TREE_NODE_INFO from = TREE_NODE_INFO::Of(dragged);
    const TREE_NODE_INFO to = TREE_NODE_INFO::Of(target);
    if (from.kind == 2 || to.kind != 0 || IsCloudGroup(to.id))
        return;
    COrganizationData* store = m_env.Store();
    CMainWindowOps* ops = CMainWindowOps::Registered();
    if (from.kind == 1) {
        DEVICE_INFO copy;
        {
            CDeviceRef dev(store->GetDevice(from.id));
            if (!dev)
                return;
            copy = *dev.get();
        }
        // A device already in the target group needs no move, and one in a cloud group may not
        // leave it.
        if (copy.OrgID == to.id || IsCloudGroup(copy.OrgID))
            return;
        // The main window moves it everywhere and says when data.xml cannot take the move.
        if (ops) {
            ops->MoveDevice(from.id, to.id);
            return;
        }
        // Without registered main window operations, this tree and the store are changed directly.
        slot_DropDevice(from.id, to.id);
        store->UpdateDevice(from.id, [group = to.id](DEVICE_INFO& d) { d.OrgID = group; });
        return;
    }
    if (from.kind == 0) {
        ORG_INFO org;
        // The group already lies in the target, or the target lies inside the dragged branch;
        // slot_DropGroup would refuse the latter, but by then the store would have changed.
        if (store->GetOrganization(from.id, &org) != 0 || org.OrgID == to.id || IsAncestorItem(dragged, target))
            return;
        // The store moves the group first: one it refuses moves on no tree. The main window says
        // when data.xml cannot take the move.
        org.OrgID = to.id;
        if (ops) {
            if (ops->EditGroupOrg(org) != -1)
                ops->DropGroup(from.id, to.id);
        } else if (store->ModifyOrganization(org) == 0) {
            slot_DropGroup(from.id, to.id);
        }
    }
}

// The order of the ids is the order of the menu, and an empty list means that no menu opens.
QList<int> COrganizationswnd::MenuIds(QTreeWidgetItem* item) const
{
    QList<int> ids;
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(item);
    COrganizationData* store = m_env.Store();
    if (info.kind == 0) {
        if (!IsCloudGroup(info.id))
            ids << kDeleteGroup << kEditGroup;
        return ids;
    }
    if (info.kind != 1 && info.kind != 2)
        return ids;
    CDeviceRef dev(store->GetDevice(info.id));
    if (!dev)
        return ids;
    if (info.kind == 2)
        return {kMainStream, kSubStream};
    const bool camera = IsCamera(*dev.get());
    const int state = store->GetDeviceState(info.id);
    const int sdk = dev->DevFac;
    // A logged out camera still offers its streams, except for DevFac 12; other devices offer the
    // login alone.
    if (state == 0) {
        if (camera && sdk != 12)
            ids << kMainStream << kSubStream;
        ids << kLogin;
        return ids;
    }
    // Between logged out and logged in nothing is offered.
    if (state != kLoggedIn)
        return ids;
    if (sdk == 1) {
        if (camera)
            ids << kSyncTime << kMainStream << kSubStream;
        ids << kLogout;
        return ids;
    }
    const int status = dev->LoginValue9;
    const bool statusOk = status == 0 || status == 5;
    if (sdk == 0 && dev->DevType != 3) {
        // bIp 9 and 16 get neither entry, and bIp 3 gets them only when LoginValue8 is 1. So a
        // device with bIp 3 and LoginValue8 0 shows no remote configuration and no time sync here.
        if ((dev->bIp != 3 || dev->LoginValue8 == 1) && statusOk && dev->bIp != 9 && dev->bIp != 16) {
            if (m_context->nMenuRight & 0x40)
                ids << kRemoteConfig;
            ids << kSyncTime;
        }
    }
    if (sdk == 0)
        ids << kRestart;
    if (sdk == 10)
        ids << kSyncTime;
    if (dev->TalkChannel > 0 && statusOk)
        ids << kTalk;
    if (sdk != 6 && sdk != 7 && !camera)
        ids << kRefreshNames << kChannelNames;
    if (camera && sdk != 12) {
        ids << kMainStream << kSubStream;
    } else if (sdk != 12) {
        // With bIp 3 only sub streams can be opened together. DevFac 4 lacks the entry that picks
        // the stream by show mode but keeps the two explicit ones.
        if (dev->bIp == 3)
            ids << kOpenAllSub;
        else {
            if (sdk != 4)
                ids << kOpenAll;
            ids << kOpenAllMain << kOpenAllSub;
        }
    }
    if (!camera)
        ids << kCloseAll;
    ids << kLogout;
    return ids;
}

// A new id in MenuIds needs a text here too, or its entry appears blank. kTalk is missing from the
// table because its text depends on whether this device is talking. The menu has no parent, so the
// caller must free it.
QMenu* COrganizationswnd::BuildMenu(const QList<int>& ids) const
{
    static const QMap<int, const char*> texts = {{kRemoteConfig, LANG_KEY("LiveView.RemoteConfig")},
                                                 {kSyncTime, LANG_KEY("LiveView.Sync time")},
                                                 {kChannelNames, LANG_KEY("LiveView.Channel Names")},
                                                 {kRefreshNames, LANG_KEY("LiveView.Refresh ChanName")},
                                                 {kMainStream, LANG_KEY("LiveView.Main Stream")},
                                                 {kSubStream, LANG_KEY("LiveView.Extern Stream")},
                                                 {kOpenAll, LANG_KEY("LiveView.Open All Channel")},
                                                 {kOpenAllMain, LANG_KEY("LiveView.Open All MainStream")},
                                                 {kOpenAllSub, LANG_KEY("LiveView.Open All SubStream")},
                                                 {kCloseAll, LANG_KEY("LiveView.Close All Channel")},
                                                 {kDeleteGroup, LANG_KEY("LiveView.Delete Group")},
                                                 {kAddGroup, LANG_KEY("LiveView.Add Group")},
                                                 {kEditGroup, LANG_KEY("LiveView.Edit Group")},
                                                 {kLogin, LANG_KEY("LiveView.Login")},
                                                 {kLogout, LANG_KEY("LiveView.Logout")},
                                                 {kRestart, LANG_KEY("LiveView.Restart")}};
    auto* menu = new QMenu;
    // The talk text and later RunMenuAction go by the tree's current item, while MenuIds was given
    // the clicked index, so both have to be the same row.
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(Devicetree->currentItem());
    for (int id : ids) {
        QString text;
        if (id == kTalk)
            text = Tr(m_context->nTalkDevId == info.id ? QStringLiteral(LANG_KEY("LiveView.StopTalk"))
                                                       : QStringLiteral(LANG_KEY("LiveView.StartTalk")));
        else
            text = Tr(QString::fromLatin1(texts.value(id)));
        menu->addAction(text)->setData(id);
    }
    return menu;
}

void COrganizationswnd::slot_rightclick(const QModelIndex& index)
{
    const QList<int> ids = MenuIds(ItemOfIndex(index));
    if (ids.isEmpty())
        return;
    QMenu* menu = BuildMenu(ids);
    connect(menu, &QMenu::triggered, this, &COrganizationswnd::Onmenutriggered);
    // exec blocks until the menu closes, and the chosen action runs meanwhile through triggered;
    // the menu is released after that.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void COrganizationswnd::slot_RClickAddGroup()
{
    QMenu* menu = BuildMenu({kAddGroup});
    connect(menu, &QMenu::triggered, this, &COrganizationswnd::Onmenutriggered);
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void COrganizationswnd::Onmenutriggered(QAction* action)
{
    if (action)
        RunMenuAction(action->data().toInt());
}

void COrganizationswnd::RunMenuAction(int id)
{
    // Group actions go first because they need no device; everything below works on a device or
    // channel item.
    switch (id) {
    case kDeleteGroup: slot_DelGroup_click(); return;
    case kAddGroup: slot_AddGroup_click(); return;
    case kEditGroup: slot_EditGroup_click(); return;
    default: break;
    }
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(Devicetree->currentItem());
    if (info.kind != 1 && info.kind != 2)
        return;
    // Looked up again because the device may have been removed while the menu stood open.
    DEVICE_INFO dev;
    {
        CDeviceRef ref(m_env.Store()->GetDevice(info.id));
        if (!ref)
            return;
        dev = *ref.get();
    }
    CDeviceHandle* handle = m_env.Handle();
    if (id == kMainStream || id == kSubStream) {
        // A camera has no channel items, so its own item stands for channel 0.
        ChooseStream(id, dev, info.kind == 2 ? info.index : 0);
        return;
    }
    if (info.kind != 1)
        return;
    switch (id) {
    case kRemoteConfig:
        // The same right that put the entry into the menu is tested again, since the action can
        // also be run by its id.
        if (!(m_context->nMenuRight & 0x40))
            return;
        setCursor(Qt::WaitCursor);
        if (dev.DevFac == 12) {
            if (CConfigureHandle* configure = m_env.Configure())
                configure->GetDeviceConfig(dev.ID, 0, 0, 0, 0, 0);
        } else {
            m_env.ShowRemoteConfigure(dev.ID);
        }
        setCursor(Qt::ArrowCursor);
        break;
    case kRefreshNames:
        if (CConfigureHandle* configure = m_env.Configure())
            configure->GetChannelName(dev.ID);
        break;
    case kChannelNames:
        // Made at the first use and then reused. The answer comes back later through
        // slot_RefreshChannelName or slot_GetChannelNameRes.
        if (!m_channelNames)
            m_channelNames = new CChannelNameWidget(nullptr);
        m_channelNames->show();
        m_channelNames->RequestChannelNames(dev.ID, dev.TotalChannel);
        break;
    case kSyncTime: {
        Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::SyncClockRequest{dev.ID});
        m_env.Post(m);
        break;
    }
    case kTalk: {
        if (!handle)
            return;
        const int talking = m_context->nTalkDevId;
        // One entry starts and stops the talk, and there is one talk at a time. With device 4
        // talking and device 7 chosen, sound is silenced, the talk with 4 ends and then the one
        // with 7 starts.
        if (talking == dev.ID) {
            handle->StopTalk(dev.ID);
        } else {
            StopAllSound();
            if (talking != 0)
                handle->StopTalk(talking);
            handle->StartTalk(dev.ID, 2, m_nPage); // it ends with this page
        }
        break;
    }
    case kOpenAll:
    case kOpenAllMain:
    case kOpenAllSub: OpenAll(id, dev); break;
    case kCloseAll:
        for (int i = 0; handle && i < dev.TotalChannel; ++i)
            handle->CloseDeviceWindows(dev.ID, i);
        break;
    case kLogin:
        if (handle)
            handle->LoginDevice(dev.ID);
        break;
    case kLogout:
        if (handle && MayStopDeviceWork(dev, LANG_KEY("LiveView.Log out %1?")))
            handle->LogoutDevice(dev.ID);
        break;
    case kRestart:
        if (handle && MayStopDeviceWork(dev, LANG_KEY("LiveView.Restart %1?")))
            handle->RestartDevice(dev.ID);
        break;
    default: break;
    }
}

bool COrganizationswnd::MayStopDeviceWork(const DEVICE_INFO& dev, const char* lead)
{
    // The text is translated before the title goes in, because the lookup key contains the literal
    // %1.
    const QString question = Tr(QString::fromLatin1(lead)).arg(COrganizationData::DeviceTitle(dev));
    return CDeviceWork::ConfirmEnding({dev.ID}, WorkSources(), question, false, true,
                                      [this](const QString& text) { return m_env.AskText(text); });
}

CDeviceWork::Sources COrganizationswnd::WorkSources() const
{
    // The panel's own context replaces the one m_env supplies, so the check looks at the same
    // windows this panel works with.
    CDeviceWork::Sources sources = m_env.WorkSources();
    sources.context = m_context;
    return sources;
}

// Three outcomes: a channel shown in the chosen stream is closed, one shown in the other stream is
// closed and opened again in the active window, and one not shown is opened there.
void COrganizationswnd::ChooseStream(int id, const DEVICE_INFO& dev, int channel)
{
    const int stream = id == kMainStream ? 1 : 2;
    const QByteArray key = CLiveViewRules::ChannelKey(dev.ID, channel);
    COrganizationData* store = m_env.Store();
    CDeviceHandle* handle = m_env.Handle();
    CHANNEL_LIVE_STATE live;
    const bool shown = store->GetChannelState(key, &live) && live.State == 1;
    const bool recording = store->IsChannelRecording(key);
    const int active = ShownActiveWindow();
    CPlayWndInfo* r = m_context->GetLiveWndInfo(m_nPage, active);
    const QString stopRecord = QStringLiteral(
        LANG_KEY("LiveView.This operation will stop local record,continue or not?"));
    const QString polling = QStringLiteral(LANG_KEY("LiveView.The window is polling now,the operation will stop "
                                                    "polling until you close the window again,continue or not?"));
    const int next = CLiveViewRules::Address(m_nPage,
                                             CLiveViewRules::NextWindow(active, ShownWindows(), FirstShownWindow()));
    if (shown && live.StreamType == stream) {
        if (recording && !m_env.Ask(stopRecord))
            return;
        if (handle)
            handle->CloseDeviceWindows(dev.ID, channel);
        return;
    }
    // Tested only now, because closing a channel needs no window record.
    if (!r)
        return;
    if (IsPolling(active) && !m_env.Ask(polling))
        return;
    if ((recording || r->bLocalRecord) && !m_env.Ask(stopRecord))
        return;
    // The old stream has to close before the new one is requested, or the channel would stand in
    // two windows.
    if (shown && handle)
        handle->CloseDeviceWindows(dev.ID, channel);
    if (handle)
        handle->OpenRealPlay(dev.ID, channel, stream, CLiveViewRules::Address(m_nPage, active), PLAY_TYPE_TREE, 0);
    // Switching a shown channel to its main stream keeps the active window where it is; in the
    // other cases the next window becomes active for the next choice.
    if (!shown || id == kSubStream)
        m_env.SetActiveWnd(next);
}

void COrganizationswnd::OpenAll(int id, const DEVICE_INFO& dev)
{
    CDeviceHandle* handle = m_env.Handle();
    // Only video channels with the preview right are opened, and the remote ones past TotalChannel
    // are left out. The later message counts against this list too, so hidden channels are not
    // mentioned.
    QList<int> allowed;
    for (int i = 0; i < dev.TotalChannel; ++i)
        if (HasPreviewRight(QString::fromLatin1(CLiveViewRules::ChannelKey(dev.ID, i)), false))
            allowed << i;
    if (allowed.isEmpty() || !handle)
        return;
    if (ShownWindows() < allowed.size())
        emit sig_ChangeWndNum(int(allowed.size()));
    // Read after sig_ChangeWndNum, because the grid may have changed its split in answer; values
    // from before would fill the wrong windows.
    const int count = ShownWindows();
    const int first = FirstShownWindow();
    int w = ShownActiveWindow();
    int stream = id == kOpenAllMain ? 1 : 2;
    int flag = 0;
    if (id == kOpenAll) {
        // Show modes 1 to 3 ask for the main stream and others for the sub stream. Devices with
        // bIp 3 or higher get the sub stream whatever the mode, with the flag cleared.
        stream = (m_context->nLiveShowMode >= 1 && m_context->nLiveShowMode <= 3) ? 1 : 2;
        flag = 1;
        if (dev.bIp >= 3) {
            stream = 2;
            flag = 0;
        }
    }
    // The channels fill the shown windows from the active one, wrapping to the first, and stop
    // once every shown window has one: nothing opens into a hidden window, and no window before
    // the active one stays empty while channels are left.
    const int start = w;
    // With windows 0 to 3 shown, window 2 active and six channels, the order is 2, 3, 0, 1. Then w
    // is back at start, the loop ends with opened at 4, and the message speaks of 2 of 6 channels.
    int opened = 0;
    for (int i : allowed) {
        // A channel already on show is closed first, so that it moves to its new window instead of
        // appearing twice.
        handle->CloseDeviceWindows(dev.ID, i);
        handle->OpenRealPlay(dev.ID, i, stream, CLiveViewRules::Address(m_nPage, w), PLAY_TYPE_TREE, flag);
        ++opened;
        w = CLiveViewRules::NextWindow(w, count, first);
        if (w == start)
            break;
    }
    if (id != kOpenAllSub)
        m_env.SetActiveWnd(CLiveViewRules::Address(m_nPage, w));
    if (opened < allowed.size())
        m_env.Inform(CInitLanguage::GetInstance()
                         ->Translate(QStringLiteral(LANG_KEY(
                             "LiveView.%1 of %2 channels did not fit into the windows shown and were not opened.")))
                         .arg(allowed.size() - opened)
                         .arg(allowed.size()));
}

// ---- groups and names

void COrganizationswnd::slot_AddGroup_click()
{
    // The tree is not touched here; a new group's item is made in slot_AddGroupOrg when the signal
    // for it arrives.
    CVideoGroupAddDialog dialog(nullptr, nullptr, m_env.Store());
    dialog.resize(320, 120);
    dialog.exec();
}

void COrganizationswnd::slot_EditGroup_click()
{
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(Devicetree->currentItem());
    if (info.kind != 0)
        return;
    CVideoGroupAddDialog dialog(nullptr, nullptr, m_env.Store());
    dialog.resize(320, 120);
    dialog.SetRenameMode();
    // The id tells the dialog which group to rename, and the item's present text is its starting
    // value.
    dialog.SetId(info.id);
    dialog.SetName(Devicetree->currentItem()->text(0));
    dialog.exec();
}

void COrganizationswnd::slot_DelGroup_click()
{
    const TREE_NODE_INFO info = TREE_NODE_INFO::Of(Devicetree->currentItem());
    if (info.kind != 0)
        return;
    // The group's devices go with it: what runs on them is named.
    std::vector<ORG_DEVICE_ITEM> devices;
    QVector<int> ids;
    // If the devices cannot be read, ids stays empty and the question is still put, without any
    // device to name work for.
    if (m_env.Store()->GetDevicesOfOrganization(info.id, &devices) == 0)
        for (const ORG_DEVICE_ITEM& item : devices)
            ids << item.DeviceId;
    if (!CDeviceWork::ConfirmEnding(ids, WorkSources(),
                                    Tr(QStringLiteral(LANG_KEY("LiveView.Are you sure to delete the groud?"))), true,
                                    false, [this](const QString& text) { return m_env.AskText(text); }))
        return;
    // Read after the question, since the group may have gone while the operator was thinking.
    ORG_INFO org;
    if (m_env.Store()->GetOrganization(info.id, &org) != 0)
        return;
    if (CMainWindowOps* ops = CMainWindowOps::Registered())
        ops->DeleteGroupOrg(org);
}

void COrganizationswnd::slot_RefreshChannelName(long lDevID)
{
    // The dialog gets the table only while it waits for this very device; names that arrive for
    // another one must not fill it. The tree below is updated in either case.
    if (m_channelNames && m_channelNames->Waiting() && m_channelNames->DeviceId() == lDevID) {
        VG_CHANNELNAME_CFG table{};
        if (m_env.Store()->GetChannelNames(int(lDevID), &table) == 0)
            m_channelNames->onGetChannelName(table, 0);
    }
    QTreeWidgetItem* dev = DeviceItemOf(int(lDevID));
    if (!dev)
        return;
    // ChannelName needs the number of video channels to tell remote ones, so without the device
    // the old names stay.
    int videoChannels = 0;
    {
        CDeviceRef ref(m_env.Store()->GetDevice(int(lDevID)));
        if (!ref)
            return;
        videoChannels = ref->TotalChannel;
    }
    // Alarm outputs among the children keep their texts, as these are numbered and do not come
    // from the name table.
    for (int i = 0; i < dev->childCount(); ++i) {
        QTreeWidgetItem* child = dev->child(i);
        const TREE_NODE_INFO info = TREE_NODE_INFO::Of(child);
        if (info.kind == 2)
            SetText(child, ChannelName(int(lDevID), info.index, videoChannels));
    }
}

void COrganizationswnd::slot_GetChannelNameRes(long lDevID, int nResult)
{
    // A failed read of the names leaves the tree as it is; a waiting names dialog learns of it.
    if (!m_channelNames || !m_channelNames->Waiting() || m_channelNames->DeviceId() != lDevID)
        return;
    // The dialog is told first, so it has its result before the operator is shown the error.
    m_channelNames->onGetChannelName(VG_CHANNELNAME_CFG{}, nResult);
    if (nResult != 0)
        m_env.Inform(QStringLiteral(LANG_KEY("Config.tip.Get param error!")));
}

void COrganizationswnd::slot_SetChannelResult(long, int nResult)
{
    // A panel whose names dialog has not been made yet stays silent, so a failed write started
    // elsewhere is not reported by it.
    if (m_channelNames && nResult != 0)
        m_env.Inform(QStringLiteral(LANG_KEY("Config.tip.Set param error!")));
}

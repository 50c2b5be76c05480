/*
 * Builds and maintains a searchable tree of organisations, logged-in devices and their channels,
 * and turns the user's selection into signals that name a device and a channel. The constructor
 * reads the organisations and then the logged-in devices from the store, and only afterwards
 * connects to the notices, which add, move, rename or delete single nodes. Slots find nodes by id
 * in two hashes instead of walking the tree, so an organisation or device node has to leave
 * through DeleteItem, or the hashes must be cleared together with the tree. Nodes store ids, texts
 * and icons rather than the store's device record, which is released after use.
 */
#include "widgets/logindevicetree.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/alarmsourcename.h"
#include "data/organizationdata.h"
#include "widgets/devicetreewidget.h"
#include "widgets/organizationsignals.h"
#include "widgets/searchedit.h"
#include "widgets/skinicons.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A parent chain longer than this is a loop in the store, not a tree.
constexpr int kMaxOrganizationDepth = 4096;

// Stops at the first NUL or at size, whichever comes first, so a field filled to its last byte
// without a terminator is read whole and not past its end.
QString FieldText(const char* field, size_t size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}

// A device with an empty name is labelled with its address, so its node is not blank.
QString DeviceText(const DEVICE_INFO* dev)
{
    return dev->DevName[0] ? FieldText(dev->DevName, sizeof(dev->DevName))
                           : FieldText(dev->Adress, sizeof(dev->Adress));
}

QIcon DeviceIcon(const DEVICE_INFO* dev)
{
    const bool camera = dev->DevType == DEVICE_TYPE_IPC || dev->DevType == DEVICE_TYPE_BROLVA;
    return CSkinIcons::GetInstance()->GetTreeImage(camera ? 3 : 1, 0);
}

} // namespace

CLoginDeviceTree::CLoginDeviceTree(QWidget* parent, int mode, COrganizationData* store, COrganizationSignals* notices)
    : QWidget(parent), m_mode(mode), m_store(store ? store : COrganizationData::GetInstance())
{
    // Both words must be set before the devices are added, because RefreshChannels builds the
    // channel and alarm texts from them.
    m_channelWord = CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Channel"));
    m_alarmWord = CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Alarm Channel"));

    BuildForm();
    lineSearch->SetTree(treeWidget);
    treeWidget->header()->hide();
    treeWidget->DisableDrop();
    treeWidget->m_strTreeTag = QStringLiteral("2");

    // The tree is built detached and shown in one step: inserting thousands of nodes into a
    // live view costs far more.
    m_building = true;
    BuildOrganizations();
    AddLoggedInDevices();
    m_building = false;
    // While m_building was set, AddOrganizationItem only noted the root in m_root. Row 0 puts it
    // ahead of other top-level trees, which went into the widget directly: with roots A and B read
    // in that order, B is already there and A goes in above it. With no organisations m_root stays
    // null and nothing is inserted.
    if (m_root)
        treeWidget->insertTopLevelItem(0, m_root);

    // Connected after the tree is filled, so building it sends no selection signals to the page.
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &CLoginDeviceTree::slot_currentItemChanged);
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this, &CLoginDeviceTree::slot_itemDoubleClicked);

    COrganizationSignals* source = notices ? notices : COrganizationSignals::GetInstance();
    connect(source, &COrganizationSignals::sig_LoginDevice, this, &CLoginDeviceTree::slot_AddDevice);
    connect(source, &COrganizationSignals::sig_LogoutDevice, this, &CLoginDeviceTree::slot_LogoutDevice);
    connect(source, &COrganizationSignals::sig_DelDevice, this, &CLoginDeviceTree::slot_DelDevice);
    connect(source, &COrganizationSignals::sig_DelDevices, this, &CLoginDeviceTree::slot_DelDevices);
    connect(source, &COrganizationSignals::sig_UpdateDevice, this, &CLoginDeviceTree::slot_UpDateDevice);
    connect(source, &COrganizationSignals::sig_DropDevice, this, &CLoginDeviceTree::slot_DropDevice);
    connect(source, &COrganizationSignals::sig_DelGroupOrg, this, &CLoginDeviceTree::slot_DelGroup);
    connect(source, &COrganizationSignals::sig_EditGroupOrg, this, &CLoginDeviceTree::slot_UpDateGroup);
    connect(source, &COrganizationSignals::sig_AddGroupOrg, this, &CLoginDeviceTree::slot_AddGroupOrg);
    connect(source, &COrganizationSignals::sig_DropGroup, this, &CLoginDeviceTree::slot_DropGroup);
}

CLoginDeviceTree::~CLoginDeviceTree() = default;

void CLoginDeviceTree::BuildForm()
{
    setObjectName(QStringLiteral("CLoginDeviceTree"));
    resize(212, 386);
    setWindowTitle(QStringLiteral("CLoginDeviceTree"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    TreeWnd = new QWidget(this);
    TreeWnd->setObjectName(QStringLiteral("TreeWnd"));
    outer->addWidget(TreeWnd);
    verticalLayout = new QVBoxLayout(TreeWnd);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(1, 9, 1, 1);
    lineSearch = new CSearchEdit(TreeWnd);
    lineSearch->setObjectName(QStringLiteral("lineSearch"));
    lineSearch->setMinimumHeight(23);
    verticalLayout->addWidget(lineSearch);
    treeWidget = new CDeviceTreeWidget(TreeWnd);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setColumnCount(1);
    treeWidget->headerItem()->setText(0, QStringLiteral("1"));
    verticalLayout->addWidget(treeWidget);
}

void CLoginDeviceTree::SetDragEnabled(bool on)
{
    treeWidget->SetDragAllowed(on);
}

// Unlike SelectSource, this lets the tree's signals through, so a changed selection reaches
// slot_currentItemChanged and is announced by sig_currentCHNNL. An unknown or unshown device
// leaves the selection alone.
void CLoginDeviceTree::SelectDevice(int deviceId)
{
    const DEVICE_INFO* dev = m_store->GetDevice(deviceId);
    if (!dev)
        return;
    // The node belongs to the tree and not to the record, so it can still be used after Release.
    QTreeWidgetItem* node = FindDeviceItem(dev->ID, dev->OrgID);
    dev->Release();
    if (node)
        treeWidget->setCurrentItem(node);
}

bool CLoginDeviceTree::SelectSource(int deviceId, int channel, int channelType)
{
    QTreeWidgetItem* device = m_deviceNodes.value(deviceId, nullptr);
    QTreeWidgetItem* node = channelType == ChannelDevice ? device : nullptr;
    // A type that is neither device nor video is looked up as an alarm input. Kind and index must
    // both match, because in mode 1 video channel 0 and alarm input 0 hang under the same device.
    const int kind = channelType == ChannelVideo ? NodeVideoChannel : NodeAlarmInput;
    for (int i = 0; device && !node && i < device->childCount(); ++i) {
        QTreeWidgetItem* child = device->child(i);
        if (child->data(0, RoleKind).toInt() == kind && child->data(0, RoleId).toInt() == channel)
            node = child;
    }
    if (!node)
        return false;
    // Blocks currentItemChanged for the rest of the function, so slot_currentItemChanged does not
    // run and the page gets no echo of a selection it made itself.
    const QSignalBlocker quiet(treeWidget);
    treeWidget->setCurrentItem(node);
    return true;
}

// ------------------------------------------------------------------ building

void CLoginDeviceTree::BuildOrganizations()
{
    ORG_INFO org;
    for (int r = m_store->GetFirstOrganization(&org); r == 0; r = m_store->GetNextOrganization(&org))
        AddOrganizationItem(org);
}

void CLoginDeviceTree::AddLoggedInDevices()
{
    // The ids are collected first because slot_AddDevice queries the store itself, and that should
    // not happen in the middle of the walk.
    std::vector<int> ids;
    COrganizationData::DeviceWalk walk(m_store);
    for (const DEVICE_INFO* dev = walk.First(); dev; dev = walk.Next()) {
        if (dev->LoginHandle != 0)
            ids.push_back(dev->ID);
    }
    for (int id : ids)
        slot_AddDevice(id);
}

// Works recursively from the organisation up to its root, then creates the nodes on the way back
// down, so the store may list children before parents. If 7 lies under 3 and 3 under 1, asking for
// 7 creates 1, 3 and 7; later calls for 1 or 3 return the existing nodes.
QTreeWidgetItem* CLoginDeviceTree::AddOrganizationItem(const ORG_INFO& org, int depth)
{
    if (QTreeWidgetItem* existing = FindOrganizationItem(org.ID))
        return existing;
    QTreeWidgetItem* parentNode = nullptr;
    // An organisation that is its own parent is a top-level one.
    if (org.OrgID != org.ID) {
        ORG_INFO parent;
        // A missing parent or a looping chain ends here. Each caller up the recursion then returns
        // null before making a node, so no half-built branch is left behind.
        if (depth >= kMaxOrganizationDepth || m_store->GetOrganization(org.OrgID, &parent) != 0)
            return nullptr;
        parentNode = AddOrganizationItem(parent, depth + 1); // ancestors first, top down
        if (!parentNode)
            return nullptr;
    }
    // The 0 is the item type, not a parent; the node has no owner until it is attached below or,
    // for the root during building, by the constructor.
    auto* node = new QTreeWidgetItem(0);
    const QString name = FieldText(org.OrgName, sizeof(org.OrgName));
    node->setText(0, name);
    node->setToolTip(0, name);
    node->setData(0, RoleId, qlonglong(org.ID));
    node->setData(0, RoleKind, int(NodeOrganization));
    node->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(0, 0));
    m_orgNodes.insert(org.ID, node);
    if (parentNode) {
        parentNode->addChild(node);
    } else if (!m_root) {
        m_root = node;
        if (!m_building)
            treeWidget->addTopLevelItem(node);
    } else {
        treeWidget->addTopLevelItem(node); // a second tree in the store: shown, never the root
    }
    return node;
}

// Expects that the device has no node yet: a second one would replace the first in m_deviceNodes
// and leave it in the tree out of reach of the lookups. slot_AddDevice checks this before calling.
void CLoginDeviceTree::AddDeviceItem(QTreeWidgetItem* organisationNode, const DEVICE_INFO* dev)
{
    auto* node = new QTreeWidgetItem(0);
    const QString text = DeviceText(dev);
    node->setText(0, text);
    node->setToolTip(0, text);
    // Must be set before RefreshChannels, since the channel nodes copy their device id from this
    // role.
    node->setData(0, RoleId, int(dev->ID));
    node->setData(0, RoleKind, int(NodeDevice));
    node->setIcon(0, DeviceIcon(dev));
    // The channels first, while the node is not in the tree yet: each child added under a shown
    // node makes the tree look the node up among all the devices of its group.
    if (m_mode != 2)
        RefreshChannels(node, dev);
    organisationNode->insertChild(m_kept.Place(organisationNode, dev->ID), node);
    m_deviceNodes.insert(dev->ID, node);
    m_kept.Restore(node);
}

// The index is zero-based and is what the selection signals report as the channel; the text is
// only for display.
QTreeWidgetItem* CLoginDeviceTree::NewChannelNode(QTreeWidgetItem* deviceNode, int kind, int index, const QString& text)
{
    auto* node = new QTreeWidgetItem(1);
    node->setText(0, text);
    node->setToolTip(0, text);
    node->setData(0, RoleId, index);
    node->setData(0, RoleDevice, deviceNode->data(0, RoleId));
    node->setData(0, RoleKind, kind);
    node->setIcon(0,
                  kind == NodeVideoChannel ? CSkinIcons::GetInstance()->GetTreeImage(2, 1)
                                           : CSkinIcons::GetInstance()->GetTreeImage(4, 0));
    deviceNode->addChild(node);
    return node;
}

// ------------------------------------------------------------------ lookups

QTreeWidgetItem* CLoginDeviceTree::FindOrganizationItem(int organisationId) const
{
    return m_orgNodes.value(organisationId, nullptr);
}

// True only when the device hangs directly under that organisation. A device shown elsewhere gives
// false, which lets slot_AddDevice go on and move it.
bool CLoginDeviceTree::HasDeviceItem(int deviceId, int organisationId) const
{
    QTreeWidgetItem* node = m_deviceNodes.value(deviceId, nullptr);
    QTreeWidgetItem* org = FindOrganizationItem(organisationId);
    return node && org && node->parent() == org;
}

QTreeWidgetItem* CLoginDeviceTree::FindDeviceItem(int deviceId, int) const
{
    // A device has one node; it is found wherever it hangs, so that a device the store moved
    // without a notice is still updated and removed.
    return m_deviceNodes.value(deviceId, nullptr);
}

// ------------------------------------------------------------------ slots

void CLoginDeviceTree::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item || item->data(0, RoleKind).toInt() != NodeDevice)
        return;
    // A record obtained from GetDevice is given back with Release on each path that got one; the
    // early return below has none to give back.
    const DEVICE_INFO* dev = m_store->GetDevice(item->data(0, RoleId).toInt());
    if (!dev)
        return;
    RefreshChannels(item, dev);
    dev->Release();
}

// Brings a device's children in line with its channel counts. Mode 1 fills an empty node once and
// then leaves it alone; otherwise video nodes are added or removed at the end. Callers skip it in
// mode 2, where devices have no children.
void CLoginDeviceTree::RefreshChannels(QTreeWidgetItem* node, const DEVICE_INFO* dev)
{
    // A negative count from the record is treated as no channels.
    const int videoCount = std::max(0, int(dev->TotalChannel));
    const int alarmCount = std::max(0, int(dev->AlarmChannel));

    // The device's channel-name table, read once and only when a new node needs a text.
    bool namesRead = false;
    bool hasNames = false;
    VG_CHANNELNAME_CFG names;
    auto channelText = [&](int index) {
        if (!namesRead) {
            hasNames = m_store->GetChannelNames(dev->ID, &names) == 0;
            namesRead = true;
        }
        // When the table cannot be read or the index lies beyond it, the text is the channel word
        // and the one-based number: index 64 is labelled with 65.
        if (hasNames && index < int(std::size(names.Entries))) // the table names channels 0..63
            return FieldText(names.Entries[index].Name, sizeof(names.Entries[index].Name));
        return m_channelWord + QString::number(index + 1);
    };

    if (m_mode == 1) {
        // Since children are never rebuilt in this mode, later changes of the counts or names do
        // not show on a node that already has children.
        if (node->childCount() != 0)
            return;
        for (int i = 0; i < videoCount; ++i)
            NewChannelNode(node, NodeVideoChannel, i, channelText(i));
        for (int i = 0; i < alarmCount; ++i)
            NewChannelNode(node, NodeAlarmInput, i,
                           CAlarmSourceName::Text(CAlarmSourceName::kAlarmInputType, i, QString(), m_alarmWord));
        return;
    }

    // Existing nodes stay (with their texts) up to the channel count; the rest go.
    const int existing = node->childCount();
    const QVariant deviceId = node->data(0, RoleId);
    for (int i = 0; i < std::min(existing, videoCount); ++i) {
        QTreeWidgetItem* child = node->child(i);
        child->setData(0, RoleDevice, deviceId);
        child->setData(0, RoleKind, int(NodeVideoChannel));
    }
    // Runs from the end so that the remaining indexes stay valid: with 5 nodes and 3 channels it
    // removes 4 and then 3. Channel nodes are not in the hashes, so a plain delete is enough.
    for (int i = existing - 1; i >= videoCount; --i)
        delete node->takeChild(i);
    // Does nothing after a removal. With 2 nodes and 4 channels it adds indexes 2 and 3.
    for (int i = existing; i < videoCount; ++i)
        NewChannelNode(node, NodeVideoChannel, i, channelText(i));
}

// Also serves the initial fill. A repeated login notice changes nothing, and a device whose
// organisation is not in the store, or does not lead to a root, is not added.
void CLoginDeviceTree::slot_AddDevice(long deviceId)
{
    const DEVICE_INFO* dev = m_store->GetDevice(int(deviceId));
    if (!dev)
        return;
    ORG_INFO org;
    if (!HasDeviceItem(dev->ID, dev->OrgID) && m_store->GetOrganization(dev->OrgID, &org) == 0) {
        if (QTreeWidgetItem* orgNode = AddOrganizationItem(org)) {
            if (QTreeWidgetItem* node = m_deviceNodes.value(dev->ID, nullptr)) {
                // Shown under another organisation: one node per device, moved to its place.
                if (QTreeWidgetItem* parent = node->parent()) {
                    // Taking the node out keeps its children and its address, so the entry in
                    // m_deviceNodes stays valid.
                    QTreeWidgetItem* moved = parent->takeChild(parent->indexOfChild(node));
                    orgNode->insertChild(m_kept.Place(orgNode, dev->ID), moved);
                }
            } else {
                AddDeviceItem(orgNode, dev);
            }
        }
    }
    dev->Release();
}

void CLoginDeviceTree::slot_UpDateDevice(long deviceId)
{
    const DEVICE_INFO* dev = m_store->GetDevice(int(deviceId));
    if (!dev)
        return;
    if (QTreeWidgetItem* node = FindDeviceItem(dev->ID, dev->OrgID)) {
        const QString text = DeviceText(dev);
        if (node->text(0) != text) {
            node->setText(0, text);
            node->setToolTip(0, text);
        }
        if (m_mode != 2)
            RefreshChannels(node, dev);
    }
    dev->Release();
}

void CLoginDeviceTree::slot_DelDevice(long deviceId, long orgId)
{
    // Done even when no node is found: a logged-out device has no node, but its kept state may
    // still be there.
    m_kept.Forget(int(deviceId));
    if (QTreeWidgetItem* node = FindDeviceItem(int(deviceId), int(orgId)))
        DeleteItem(node, true);
}

void CLoginDeviceTree::slot_DelDevices(const QVector<int>& deviceIds)
{
    // FindDeviceItem ignores the organisation, so 0 will do.
    for (int id : deviceIds)
        slot_DelDevice(id, 0);
}

void CLoginDeviceTree::slot_LogoutDevice(long deviceId, long orgId)
{
    // The node comes back where and as it was when the device logs in again.
    if (QTreeWidgetItem* node = FindDeviceItem(int(deviceId), int(orgId))) {
        // Has to come before DeleteItem, which destroys the node and its children.
        m_kept.Keep(node);
        DeleteItem(node, true);
    }
}

void CLoginDeviceTree::slot_DropDevice(long deviceId, long orgId)
{
    const DEVICE_INFO* dev = m_store->GetDevice(int(deviceId));
    if (!dev)
        return;
    QTreeWidgetItem* node = FindDeviceItem(dev->ID, dev->OrgID);
    // Only ids and nodes are needed from here on, so the record is released before the tree is
    // changed.
    dev->Release();
    QTreeWidgetItem* target = FindOrganizationItem(int(orgId));
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    if (parent && target && parent != target) {
        QTreeWidgetItem* moved = parent->takeChild(parent->indexOfChild(node));
        target->insertChild(m_kept.Place(target, int(deviceId)), moved);
    }
}

void CLoginDeviceTree::slot_DelGroup(long orgId)
{
    QTreeWidgetItem* node = FindOrganizationItem(int(orgId));
    if (!node)
        return;
    if (node == m_root) {
        // The whole tree hangs from the root: it goes with it.
        treeWidget->clear();
        // The clear above deleted all items, second trees included, so these pointers would
        // dangle. With m_root null, the next top-level organisation added becomes the root.
        m_root = nullptr;
        m_orgNodes.clear();
        m_deviceNodes.clear();
        return;
    }
    DeleteItem(node, true);
}

void CLoginDeviceTree::slot_UpDateGroup(long orgId)
{
    QTreeWidgetItem* node = FindOrganizationItem(int(orgId));
    ORG_INFO org;
    if (node && m_store->GetOrganization(int(orgId), &org) == 0) {
        node->setText(0, FieldText(org.OrgName, sizeof(org.OrgName)));
        node->setToolTip(0, node->text(0));
    }
}

void CLoginDeviceTree::slot_AddGroupOrg(long orgId)
{
    ORG_INFO org;
    if (m_store->GetOrganization(int(orgId), &org) == 0)
        AddOrganizationItem(org);
}

void CLoginDeviceTree::slot_DropGroup(long nchildID, long nfatherID)
{
    QTreeWidgetItem* child = FindOrganizationItem(int(nchildID));
    QTreeWidgetItem* father = FindOrganizationItem(int(nfatherID));
    if (!child || !father || child == m_root)
        return;
    // A group cannot move under itself or one of its own descendants.
    for (QTreeWidgetItem* up = father; up; up = up->parent())
        if (up == child)
            return;
    // A node without a parent is the top of a second tree and must be taken from the widget
    // instead. Either way the subtree moves whole and the hashes need no change.
    QTreeWidgetItem* parent = child->parent();
    if (parent)
        father->addChild(parent->takeChild(parent->indexOfChild(child)));
    else
        father->addChild(treeWidget->takeTopLevelItem(treeWidget->indexOfTopLevelItem(child)));
}

void CLoginDeviceTree::slot_currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*)
{
    // Organisations and an empty selection both end in sig_disable, as neither names a source.
    QTreeWidgetItem* item = treeWidget->currentItem();
    const int kind = item ? item->data(0, RoleKind).toInt() : -1;
    if (kind == NodeVideoChannel)
        emit sig_currentCHNNL(item->data(0, RoleDevice).toInt(), item->data(0, RoleId).toInt(), ChannelVideo);
    else if (kind == NodeAlarmInput)
        emit sig_currentCHNNL(item->data(0, RoleDevice).toInt(), item->data(0, RoleId).toInt(), ChannelAlarmInput);
    else if (kind == NodeDevice)
        emit sig_currentCHNNL(item->data(0, RoleId).toInt(), 0, ChannelDevice);
    else
        emit sig_disable();
}

void CLoginDeviceTree::slot_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (item && item->data(column, RoleKind).toInt() == NodeVideoChannel)
        emit sig_ChannelDouble(item->data(column, RoleDevice).toInt(), item->data(column, RoleId).toInt());
}

// ------------------------------------------------------------------ deleting

void CLoginDeviceTree::DeleteItem(QTreeWidgetItem* node, bool deleteItself)
{
    // Children go first, so that devices and groups below leave the hashes before their memory is
    // freed. Deleting a child removes it from its parent, which is what ends this loop.
    while (node->childCount() > 0)
        DeleteItem(node->child(0), true);
    // The root is emptied but not deleted here; slot_DelGroup handles its removal.
    if (!deleteItself || node == m_root)
        return;
    // Moves the selection to the root before the node goes, which makes slot_currentItemChanged
    // emit sig_disable.
    if (m_mode == 2 && treeWidget->currentItem() == node && m_root)
        treeWidget->setCurrentItem(m_root);
    Forget(node);
    delete node;
}

// Removes an entry only if it still points to this very node, so deleting a stale node cannot drop
// the entry of another with the same id.
void CLoginDeviceTree::Forget(QTreeWidgetItem* node)
{
    const int kind = node->data(0, RoleKind).toInt();
    const int id = node->data(0, RoleId).toInt();
    if (kind == NodeOrganization && m_orgNodes.value(id, nullptr) == node)
        m_orgNodes.remove(id);
    else if (kind == NodeDevice && m_deviceNodes.value(id, nullptr) == node)
        m_deviceNodes.remove(id);
}

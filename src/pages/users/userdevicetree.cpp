/*
 * Shows organisations, devices and channels as a tree in which channels can be ticked for one kind
 * of right. SetRights stores the kind and two maps, one deciding which channels are listed and one
 * which start ticked, and Rebuild fills the tree from the store. A user's tick arrives in
 * onTreeItemCheckChange, spreads down to the children and then up to the parents, and
 * CollectChecked reads the result back. Signals about changed devices and groups adjust single
 * branches, so ticks elsewhere remain. The flag m_propagating is set around the tree's own changes
 * so that they are not taken for user ticks.
 */
#include "pages/users/userdevicetree.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "widgets/organizationsignals.h"
#include "widgets/searchedit.h"
#include "widgets/skinicons.h"
#include "widgets/treenametips.h"

#include <QTreeWidgetItemIterator>
#include <QSet>
#include <QHash>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
int ItemKindOf(const QTreeWidgetItem* item)
{
    return item->data(0, CUserDeviceTree::kRoleKind).toInt();
}
int Id(const QTreeWidgetItem* item)
{
    return item->data(0, CUserDeviceTree::kRoleId).toInt();
}
QString DeviceTitle(const DEVICE_INFO* dev)
{
    // A device without a name is shown by its address.
    return QString::fromUtf8(dev->DevName[0] ? dev->DevName : dev->Adress);
}
} // namespace

CUserDeviceTree::CUserDeviceTree(QWidget* parent, COrganizationData* store) : QWidget(parent), m_store(store)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CUserDeviceTree"));
    setWindowTitle(QStringLiteral("CUserDeviceTree"));
    resize(216, 401);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_search = new CSearchEdit(this);
    m_search->setObjectName(QStringLiteral("lineSearch"));
    m_search->setMinimumHeight(23);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidget"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabels({QStringLiteral("1")});
    m_tree->header()->hide();
    CTreeNameTips::Install(m_tree);
    m_search->SetTree(m_tree);
    layout->addWidget(m_search);
    layout->addWidget(m_tree);

    // itemChanged rather than itemClicked: a tick given with the keyboard propagates too.
    connect(m_tree, &QTreeWidget::itemChanged, this, &CUserDeviceTree::onTreeItemCheckChange);
    // These signals keep an open tree in step with the store item by item; a full rebuild would
    // put the ticks back to those given to SetRights.
    COrganizationSignals* s = COrganizationSignals::GetInstance();
    connect(s, &COrganizationSignals::sig_AddDevice, this, &CUserDeviceTree::slot_AddDevice);
    connect(s, &COrganizationSignals::sig_AddDevices, this, &CUserDeviceTree::slot_AddDevices);
    connect(s, &COrganizationSignals::sig_DelDevice, this, &CUserDeviceTree::slot_DelDevice);
    connect(s, &COrganizationSignals::sig_DelDevices, this, &CUserDeviceTree::slot_DelDevices);
    connect(s, &COrganizationSignals::sig_UpdateDevice, this, &CUserDeviceTree::slot_UpDateDevice);
    connect(s, &COrganizationSignals::sig_DropDevice, this, &CUserDeviceTree::slot_DropDevice);
    connect(s, &COrganizationSignals::sig_DelGroupOrg, this, &CUserDeviceTree::slot_DelGroup);
    connect(s, &COrganizationSignals::sig_EditGroupOrg, this, &CUserDeviceTree::slot_UpDateGroup);
    connect(s, &COrganizationSignals::sig_AddGroupOrg, this, &CUserDeviceTree::slot_AddGroupOrg);
    connect(s, &COrganizationSignals::sig_DropGroup, this, &CUserDeviceTree::slot_DropGroup);
}

CUserDeviceTree::~CUserDeviceTree() = default;

COrganizationData* CUserDeviceTree::Store() const
{
    return m_store ? m_store : COrganizationData::GetInstance();
}

void CUserDeviceTree::SetRights(int kind, int editable, const ChannelRight& shown, const ChannelRight& ticked)
{
    // An out-of-range kind is moved to the nearest valid one, so 7 becomes 4 and -1 becomes 0.
    // Later shifts by m_kind rely on this.
    m_kind = qBound(0, kind, CHANNEL_KIND_COUNT - 1);
    m_editable = editable;
    m_shown = shown;
    m_ticked = ticked;
    // Rebuild reads the kind, the editable flag and both maps, so it has to follow the
    // assignments.
    Rebuild();
}

void CUserDeviceTree::Rebuild()
{
    m_propagating = true;
    m_tree->clear();
    // clear has deleted the items, so the root pointer must go with them; FindOrgItem would
    // otherwise search deleted memory.
    m_root = nullptr;
    m_propagating = false;
    COrganizationData* store = Store();
    // Organisations come first, so a group without devices is shown as well. The second pass then
    // mostly finds its groups already there.
    ORG_INFO org;
    for (int r = store->GetFirstOrganization(&org); r == 0; r = store->GetNextOrganization(&org))
        AddOrgItem(org);
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* dev = walk.First(); dev; dev = walk.Next()) {
        ORG_INFO owner;
        if (store->GetOrganization(dev->OrgID, &owner) != 0)
            continue;
        // Returns the existing item, or creates the group with its parents. Null means the group
        // cannot be placed, and its device is left out.
        if (QTreeWidgetItem* orgItem = AddOrgItem(owner))
            AddDeviceItem(orgItem, dev);
    }
    m_tree->expandAll();
}

void CUserDeviceTree::NewItem(QTreeWidgetItem* item) const
{
    // A box appears only on an item with a check state, so a tree that is not editable shows none.
    if (m_editable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

// Returns the item of an organisation and creates it when needed, parents first. If 7 lies in 3
// and 3 in the root 1, the calls go from 7 to 3 to 1 and the items appear as 1, 3, 7. Groups may
// therefore arrive from the store in any order.
QTreeWidgetItem* CUserDeviceTree::AddOrgItem(const ORG_INFO& org)
{
    if (QTreeWidgetItem* existing = FindOrgItem(org.ID))
        return existing;
    QTreeWidgetItem* parent = nullptr;
    // An organisation that names itself as its parent is a root and becomes a top-level item.
    if (org.OrgID != org.ID) {
        ORG_INFO up;
        // A parent chain that loops or is missing shows nothing.
        if (Store()->GetOrganization(org.OrgID, &up) != 0 || up.ID == org.ID)
            return nullptr;
        parent = AddOrgItem(up);
        if (!parent)
            return nullptr;
    }
    const QString name = QString::fromUtf8(org.OrgName);
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setToolTip(0, name);
    item->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(0, 0));
    item->setData(0, kRoleId, org.ID);
    item->setData(0, kRoleKind, OrgItem);
    m_propagating = true;
    NewItem(item);
    if (parent) {
        parent->addChild(item);
    } else {
        m_tree->addTopLevelItem(item);
        // Searches for groups start at this item, so it is set as soon as a top-level item is
        // added.
        m_root = item;
    }
    m_propagating = false;
    return item;
}

void CUserDeviceTree::AddDeviceItem(QTreeWidgetItem* orgItem, const DEVICE_INFO* dev)
{
    auto* item = new QTreeWidgetItem;
    const QString title = DeviceTitle(dev);
    item->setText(0, title);
    item->setToolTip(0, title);
    const bool ipc = dev->DevType == 2 || dev->DevType == 3;
    item->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(ipc ? 3 : 1, 0));
    item->setData(0, kRoleId, dev->ID);
    item->setData(0, kRoleKind, DeviceItem);
    m_propagating = true;
    NewItem(item);
    orgItem->addChild(item);
    m_propagating = false;
    // The device already hangs in its group here, because ticking its channels also updates the
    // group through the parent links.
    slot_refreshChannel(item);
    // No listed channel means the maps show nothing of this device, so its item is taken out
    // again. It must be deleted here, since removeChild only detaches it.
    if (item->childCount() == 0) {
        orgItem->removeChild(item);
        delete item;
    } else {
        item->setExpanded(true);
    }
}

// Brings a device's channel items in line with its channel count. Items of channels that still
// exist are kept with their ticks, those beyond the count are deleted, and missing ones are added
// where the shown map allows it. Items that are not devices, and devices the store does not know,
// are left alone.
void CUserDeviceTree::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item || ItemKindOf(item) != DeviceItem)
        return;
    const int device = Id(item);
    CDeviceRef dev(Store()->GetDevice(device));
    if (!dev)
        return;
    const int count = qMax(0, int(dev->TotalChannel));
    // Items are matched to channels by their index, so a gap in the listed channels never lists
    // one twice or leaves one out.
    QVector<QTreeWidgetItem*> byChannel(count, nullptr);
    m_propagating = true;
    // takeChildren hands the items over to this function, so each one must be either added back or
    // deleted.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    for (QTreeWidgetItem* child : children) {
        const int channel = Id(child);
        // With a count of 4 and children for channels 0, 2, 2 and 5, the first two are kept while
        // the second 2 and the 5 are deleted.
        if (channel >= 0 && channel < count && !byChannel[channel])
            byChannel[channel] = child;
        else
            delete child;
    }
    QList<QTreeWidgetItem*> fresh;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = byChannel[i];
        const QString key = CRightsModel::ChannelKey(device, i);
        // Only a new item is tested against the maps. An item kept from before stays listed and
        // holds whatever tick the user has given it since.
        if (!child) {
            if (!HasChannelRight(key, 1))
                continue;
            child = new QTreeWidgetItem;
            child->setText(0, Store()->GetChannelName(device, i));
            child->setIcon(0, CSkinIcons::GetInstance()->GetTreeImage(2, 1));
            child->setData(0, kRoleId, i);
            NewItem(child);
            // The tick is put off until all children are attached: PropagateUp compares an item
            // with its siblings and needs its parent.
            if (m_editable && HasChannelRight(key, 2))
                fresh.append(child);
        }
        child->setData(0, kRoleDevice, device);
        child->setData(0, kRoleKind, ChannelItem);
        item->addChild(child);
    }
    m_propagating = false;
    for (QTreeWidgetItem* child : fresh) {
        SetCheck(child, Qt::Checked);
        PropagateUp(child);
    }
    // Without new ticks the device's own state can still be out of date, for instance after an
    // unticked channel was added. Starting from one child is enough, as all its siblings are
    // compared.
    if (m_editable && fresh.isEmpty() && item->childCount() > 0)
        PropagateUp(item->child(0));
}

// Sets a tick without starting another round of propagation. The flag's former value is put back
// rather than false, so a caller that has already set it stays protected.
void CUserDeviceTree::SetCheck(QTreeWidgetItem* item, Qt::CheckState state)
{
    const bool was = m_propagating;
    m_propagating = true;
    item->setCheckState(0, state);
    m_propagating = was;
}

void CUserDeviceTree::PropagateDown(QTreeWidgetItem* item, Qt::CheckState state)
{
    for (int i = 0; i < item->childCount(); ++i) {
        SetCheck(item->child(i), state);
        PropagateDown(item->child(i), state);
    }
}

// Recomputes each ancestor up to the root: it takes the children's common state, or partly checked
// when they differ. With channels ticked and unticked the device becomes partly checked, and its
// group then does too, whatever the other devices show. The outcome does not depend on which
// sibling the walk starts from.
void CUserDeviceTree::PropagateUp(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* parent = item->parent(); parent; item = parent, parent = parent->parent()) {
        const Qt::CheckState state = item->checkState(0);
        Qt::CheckState result = state;
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->checkState(0) != state)
                result = Qt::PartiallyChecked;
        SetCheck(parent, result);
    }
}

void CUserDeviceTree::onTreeItemCheckChange(QTreeWidgetItem* item, int column)
{
    // itemChanged also fires for changes made by the code, so those made under the flag stop here.
    // Otherwise each tick set by the propagation would start its own.
    if (m_propagating || !m_editable || column != 0 || !item)
        return;
    const Qt::CheckState state = item->checkState(0);
    if (state == Qt::PartiallyChecked)
        return;
    // The children go first; the parents are then worked out from this item and its siblings.
    PropagateDown(item, state);
    PropagateUp(item);
}

// Adds the ticked channels for the tree's one kind, so kind 2 writes "4" for each. Ticks on
// devices and groups are not written themselves. insert replaces an existing value, so results for
// several kinds belong in separate maps joined by MergeChannelRights. A tree that is not editable
// leaves the map as it was.
void CUserDeviceTree::CollectChecked(ChannelRight& map) const
{
    if (!m_editable)
        return;
    const QString bit = QString::number(CRightsModel::ChannelKindBit(m_kind));
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        if (ItemKindOf(item) == ChannelItem && item->checkState(0) == Qt::Checked)
            map.insert(CRightsModel::ChannelKey(item->data(0, kRoleDevice).toInt(), Id(item)), bit);
    }
}

bool CUserDeviceTree::HasChannelRight(const QString& key, int which) const
{
    // which is 1 for the map of listed channels; any other value asks the map of ticked ones.
    return CRightsModel::HasChannelRight(which == 1 ? m_shown : m_ticked, key, CRightsModel::ChannelKindBit(m_kind));
}

// Looks at the items really in the tree, not at the maps: a channel the maps allow is still
// missing here if its device lacks it.
bool CUserDeviceTree::ListsChannel(const QString& key) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        if (ItemKindOf(item) == ChannelItem
            && CRightsModel::ChannelKey(item->data(0, kRoleDevice).toInt(), Id(item)) == key)
            return true;
    }
    return false;
}

QTreeWidgetItem* CUserDeviceTree::FindOrgItemFrom(QTreeWidgetItem* start, int orgId) const
{
    // Devices end the search at once, so their channels are never walked and a device with the
    // same number as a group is not mistaken for it.
    if (!start || ItemKindOf(start) != OrgItem)
        return nullptr;
    if (Id(start) == orgId)
        return start;
    for (int i = 0; i < start->childCount(); ++i)
        if (QTreeWidgetItem* found = FindOrgItemFrom(start->child(i), orgId))
            return found;
    return nullptr;
}

QTreeWidgetItem* CUserDeviceTree::FindOrgItem(int orgId) const
{
    return FindOrgItemFrom(m_root, orgId);
}

QTreeWidgetItem* CUserDeviceTree::FindDeviceItem(int deviceId, int orgId) const
{
    {
        // The store's group wins over the one passed in. The argument only counts when the store
        // has no such device, as may be the case once it has been deleted.
        CDeviceRef dev(Store()->GetDevice(deviceId));
        if (dev)
            orgId = dev->OrgID;
    }
    QTreeWidgetItem* org = FindOrgItem(orgId);
    if (!org)
        return nullptr;
    for (int i = 0; i < org->childCount(); ++i) {
        QTreeWidgetItem* child = org->child(i);
        if (ItemKindOf(child) == DeviceItem && Id(child) == deviceId)
            return child;
    }
    return nullptr;
}

void CUserDeviceTree::slot_AddDevice(long deviceId)
{
    CDeviceRef dev(Store()->GetDevice(int(deviceId)));
    // A device already in the tree is not added twice; the lookup covers its present group.
    if (!dev || FindDeviceItem(int(deviceId), dev->OrgID))
        return;
    ORG_INFO org;
    if (Store()->GetOrganization(dev->OrgID, &org) != 0)
        return;
    if (QTreeWidgetItem* orgItem = AddOrgItem(org))
        AddDeviceItem(orgItem, dev.get());
}

void CUserDeviceTree::slot_AddDevices(const QVector<int>& deviceIds)
{
    // The tree is walked once for the whole change: looking each device and group up again would
    // walk every device of the group per device.
    QSet<int> shown;
    // Holds the group items found so far. Parents that AddOrgItem creates along the way are not
    // entered, which costs only a search, because AddOrgItem finds them again instead of making a
    // second item.
    QHash<int, QTreeWidgetItem*> groups;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (ItemKindOf(*it) == DeviceItem)
            shown.insert(Id(*it));
        else if (ItemKindOf(*it) == OrgItem && !groups.contains(Id(*it)))
            groups.insert(Id(*it), *it);
    }
    for (int id : deviceIds) {
        CDeviceRef dev(Store()->GetDevice(id));
        if (!dev || shown.contains(id))
            continue;
        QTreeWidgetItem* orgItem = groups.value(dev->OrgID, nullptr);
        if (!orgItem) {
            ORG_INFO org;
            if (Store()->GetOrganization(dev->OrgID, &org) != 0 || !(orgItem = AddOrgItem(org)))
                continue;
            groups.insert(dev->OrgID, orgItem);
        }
        AddDeviceItem(orgItem, dev.get());
        // Remembered so that an id given twice in the list is handled once.
        shown.insert(id);
    }
}

void CUserDeviceTree::slot_DelDevice(long deviceId, long orgId)
{
    QTreeWidgetItem* item = FindDeviceItem(int(deviceId), int(orgId));
    if (!item)
        return;
    // Read before the deletion, because the group's tick is worked out afterwards from the devices
    // left in it.
    QTreeWidgetItem* parent = item->parent();
    m_propagating = true;
    delete item;
    m_propagating = false;
    // An emptied group has no child to take a state from and keeps the tick it had.
    if (m_editable && parent && parent->childCount() > 0)
        PropagateUp(parent->child(0));
}

void CUserDeviceTree::slot_DelDevices(const QVector<int>& deviceIds)
{
    // Finding each device again would walk every device of its group per device.
    const QSet<int> gone(deviceIds.begin(), deviceIds.end());
    // The items are gathered first and deleted afterwards, since deleting them during the walk
    // would pull them from under the iterator. Devices never contain one another, so no deletion
    // takes a second gathered item with it.
    QVector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (ItemKindOf(*it) == DeviceItem && gone.contains(Id(*it)))
            items.append(*it);
    QSet<QTreeWidgetItem*> parents;
    m_propagating = true;
    for (QTreeWidgetItem* item : items) {
        parents.insert(item->parent());
        delete item;
    }
    m_propagating = false;
    // Each group that keeps devices shows their ticks again, once.
    for (QTreeWidgetItem* parent : parents)
        if (m_editable && parent && parent->childCount() > 0)
            PropagateUp(parent->child(0));
}

void CUserDeviceTree::slot_UpDateDevice(long deviceId)
{
    CDeviceRef dev(Store()->GetDevice(int(deviceId)));
    if (!dev)
        return;
    QTreeWidgetItem* item = FindDeviceItem(int(deviceId), dev->OrgID);
    if (!item)
        return;
    const QString title = DeviceTitle(dev.get());
    if (item->text(0) != title) {
        // A new text emits itemChanged just as a tick does; the flag keeps the rename from being
        // handled as one.
        m_propagating = true;
        item->setText(0, title);
        item->setToolTip(0, title);
        m_propagating = false;
    }
    // Runs even when the title is unchanged, because the update may concern the number of
    // channels.
    slot_refreshChannel(item);
}

void CUserDeviceTree::slot_DropDevice(long deviceId, long orgId)
{
    QTreeWidgetItem* item = FindDeviceItem(int(deviceId), int(orgId));
    QTreeWidgetItem* target = FindOrgItem(int(orgId));
    if (!item || !target || item->parent() == target)
        return;
    m_propagating = true;
    // removeChild detaches without deleting, so the device moves with its channels and their
    // ticks.
    item->parent()->removeChild(item);
    target->addChild(item);
    m_propagating = false;
}

void CUserDeviceTree::slot_DelGroup(long orgId)
{
    QTreeWidgetItem* item = FindOrgItem(int(orgId));
    if (!item)
        return;
    if (item == m_root) {
        // Without its root nothing can be found again: start afresh from the store.
        Rebuild();
        return;
    }
    m_propagating = true;
    // Deleting the item also deletes everything below it, subgroups, devices and channels alike,
    // and takes it out of its parent.
    delete item;
    m_propagating = false;
}

void CUserDeviceTree::slot_UpDateGroup(long orgId)
{
    QTreeWidgetItem* item = FindOrgItem(int(orgId));
    ORG_INFO org;
    if (!item || Store()->GetOrganization(int(orgId), &org) != 0)
        return;
    m_propagating = true;
    item->setText(0, QString::fromUtf8(org.OrgName));
    m_propagating = false;
}

void CUserDeviceTree::slot_AddGroupOrg(long orgId)
{
    ORG_INFO org;
    // Does nothing visible when the group is already shown, as AddOrgItem then just returns its
    // item.
    if (Store()->GetOrganization(int(orgId), &org) == 0)
        AddOrgItem(org);
}

void CUserDeviceTree::slot_DropGroup(long nchildID, long nfatherID)
{
    QTreeWidgetItem* child = FindOrgItem(int(nchildID));
    // Dropping a group on itself is refused by the test below too, since FindOrgItemFrom also
    // compares the item it starts from.
    QTreeWidgetItem* father = FindOrgItem(int(nfatherID));
    // The root has no parent to leave, and an organisation never moves below itself.
    if (!child || !father || !child->parent() || FindOrgItemFrom(child, int(nfatherID)))
        return;
    m_propagating = true;
    // The whole branch is detached and hung below its new parent, so no item has to be made again
    // and the ticks inside it stay.
    child->parent()->removeChild(child);
    father->addChild(child);
    m_propagating = false;
}

// Organisations and channel links of the store.
#include "data/organizationdata.h"

#include "data/datahelpers.h"

#include <algorithm>
#include <cstring>

// The mutex is recursive, so it stays held through GetNextOrganization, and the reset and the
// first step form one action. The cursor is shared by all callers, so only one walk can run at a
// time.
int COrganizationData::GetFirstOrganization(ORG_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    m_orgCursorValid = true;
    m_orgCursor = std::numeric_limits<int>::min();
    return GetNextOrganization(out);
}

int COrganizationData::GetNextOrganization(ORG_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = DataHelpers::StepWalk(m_orgs, &m_orgCursor, &m_orgCursorValid);
    if (it == m_orgs.end())
        return -1;
    if (out)
        *out = it->second;
    return 0;
}

int COrganizationData::GetOrganization(int id, ORG_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return DataHelpers::CopyOut(m_orgs, id, out);
}

// Returns 0 for a null name or when nothing matches, so 0 cannot be told apart from a match on the
// group with id 0. With equal names, the first one in map order wins.
int COrganizationData::GetOrganizationIdByName(const char* name)
{
    if (!name)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    for (const auto& entry : m_orgs) {
        if (strcmp(entry.second.OrgName, name) == 0)
            return entry.first;
    }
    return 0;
}

int COrganizationData::AddOrganization(ORG_INFO* org)
{
    return AddOrganizationLocked(org, nullptr);
}

// Locks m_devLock itself, which callers may already hold because it is recursive. The document is
// changed first: if it refuses, the maps are still untouched. The id is read back from org after
// that call and becomes the map key. cloudGroup, when given, receives this id before the save.
int COrganizationData::AddOrganizationLocked(ORG_INFO* org, int* cloudGroup)
{
    if (!org)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // An explicit id already in use would merge two groups (and could make one its own ancestor).
    if (org->ID != 0 && (m_orgs.count(org->ID) || m_deviceById.count(org->ID)))
        return -1;
    if (m_doc.AddOrganization(org) != XMLDeviceInfo::OK)
        return -1;
    // A group that names itself as parent is not added to its own children, which would make the
    // tree lead back to itself.
    if (org->OrgID != org->ID) {
        auto parent = m_orgs.find(org->OrgID);
        if (parent != m_orgs.end())
            parent->second.Children.push_back(org->ID);
    }
    m_orgs[org->ID] = *org;
    // Marked before the write: data.xml never holds a cloud group, not even for a moment a kill
    // could make lasting.
    if (cloudGroup) {
        *cloudGroup = org->ID;
        PublishCloudGroups();
    }
    SaveChange();
    return org->ID;
}

int COrganizationData::EnsureCloudGroup(CloudGroup kind, const char* name, bool* made)
{
    if (made)
        *made = false;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // A reference to the member, so AddOrganizationLocked stores the new id straight into it
    // through &id.
    int& id = kind == CloudGroup::Nuvola ? m_nuvolaGroupId : m_cirrusGroupId;
    // A remembered id is used only while its group still exists; after a deletion a new group is
    // made and the id replaced.
    if (id > 0 && m_orgs.count(id))
        return id;
    ORG_INFO org;
    org.OrgID = 0;
    org.ID = 0;
    org.OrgType = 0;
    DataHelpers::CopyText(org.OrgName, name ? name : "");
    if (AddOrganizationLocked(&org, &id) <= 0)
        return 0;
    if (made)
        *made = true;
    return id;
}

// Applies a move, a rename and a new TreeItem, in that order. A refused move returns -1 before
// anything is changed, the rename included. TreeItem lives only in memory, so a change of it alone
// causes no save.
int COrganizationData::ModifyOrganization(ORG_INFO org)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_orgs.find(org.ID);
    if (it == m_orgs.end())
        return -1;
    ORG_INFO& stored = it->second;
    const bool moved = stored.OrgID != org.OrgID;
    if (moved && MovesIntoCloudGroup(stored.OrgID, org.OrgID))
        return -1;
    if (moved) {
        // The tree is the nesting of the document: the group's element moves with it, so a
        // restart finds it where it was put.
        if (org.ID == 0 || !m_orgs.count(org.OrgID) || IsWithinOrganization(org.OrgID, org.ID)
            || m_doc.MoveOrganization(org.ID, org.OrgID) != XMLDeviceInfo::OK)
            return -1;
        // Must run while stored.OrgID still names the old parent; it is overwritten below.
        if (auto from = m_orgs.find(stored.OrgID); from != m_orgs.end()) {
            std::vector<int32_t>& children = from->second.Children;
            children.erase(std::remove(children.begin(), children.end(), org.ID), children.end());
        }
        m_orgs[org.OrgID].Children.push_back(org.ID);
        stored.OrgID = org.OrgID;
    }
    const bool renamed = strcmp(stored.OrgName, org.OrgName) != 0;
    if (renamed)
        memcpy(stored.OrgName, org.OrgName, sizeof(stored.OrgName));
    stored.OrgName[sizeof(stored.OrgName) - 1] = 0;
    stored.TreeItem = org.TreeItem;
    if (renamed)
        m_doc.ModifyOrganization(&stored);
    if (renamed || moved)
        SaveChange();
    return 0;
}

// A group counts as within itself. With 5 under 3, asking for 5 and ancestor 3 steps once and
// gives true. The climb ends with false at an unknown id or at a group that is its own parent.
bool COrganizationData::IsWithinOrganization(int id, int ancestor) const
{
    // Up the parents; a damaged tree's loop ends after as many steps as there are groups.
    for (size_t steps = 0; steps <= m_orgs.size(); ++steps) {
        if (id == ancestor)
            return true;
        auto it = m_orgs.find(id);
        if (it == m_orgs.end() || it->second.OrgID == id)
            return false;
        id = it->second.OrgID;
    }
    // Reached only when the parents form a loop. Answering true makes ModifyOrganization refuse
    // the move.
    return true;
}

void COrganizationData::RemoveDevicesOfOrganizationLocked(int org, std::vector<int>* removed)
{
    const IdSet* ids = Lookup(m_orgDevices, org);
    if (!ids)
        return;
    // Walks a copy, so erasing devices cannot disturb the loop if the indexed set changes under
    // it.
    const IdSet copy = *ids;
    for (int devId : copy) {
        if (EraseDeviceLocked(devId))
            removed->push_back(devId);
    }
}

// Needs m_devLock held. Deletes the subtree from the bottom up and collects the ids of the erased
// devices for the caller. Group 0 is emptied but its own entry stays.
void COrganizationData::DeleteOrganizationLocked(int id, bool fromDocument, std::vector<int>* removedDevices)
{
    if (fromDocument)
        m_doc.DeleteOrganization(id, id != 0);
    auto it = m_orgs.find(id);
    if (it != m_orgs.end()) {
        const std::vector<int> children = it->second.Children;
        for (int child : children) {
            // A deleted group can remain listed in its parent's Children, so each child is looked
            // up before use. Children pass false because their elements are nested in the
            // parent's, and the document is handled once at the top.
            if (child != id && m_orgs.count(child))
                DeleteOrganizationLocked(child, false, removedDevices);
        }
        RemoveDevicesOfOrganizationLocked(id, removedDevices);
        if (id != 0)
            m_orgs.erase(id);
    }
    RemoveChannelLinksOfOrganization(id);
}

int COrganizationData::DeleteOrganization(int id, bool fromDocument)
{
    std::vector<int> removed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        DeleteOrganizationLocked(id, fromDocument, &removed);
        SaveChange();
    }
    // Runtime data is cleared after m_devLock has been released, so the locks of those maps are
    // not taken under it here.
    for (int devId : removed)
        ClearDeviceRuntimeData(devId);
    return 0;
}

// The name in org is the search key, and only groups with OrgType 1 are considered. On a match
// just the ID is written.
bool COrganizationData::FindOrganizationOfType(ORG_INFO* org)
{
    if (!org)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    for (const auto& entry : m_orgs) {
        if (entry.second.OrgType == 1 && strcmp(entry.second.OrgName, org->OrgName) == 0) {
            org->ID = entry.first;
            return true;
        }
    }
    return false;
}

// Appends the devices directly in this group; GetDevicesOfOrganization also covers the subgroups.
// A group without a device set gives -1, not an empty success.
int COrganizationData::GetDeviceIdsOfOrganization(int org, std::vector<int>* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    const IdSet* ids = Lookup(m_orgDevices, org);
    if (!ids || !out)
        return -1;
    out->insert(out->end(), ids->begin(), ids->end());
    return 0;
}

// Needs m_devLock held and an existing org, because at() throws on an unknown id. The seen set
// ends the recursion if a damaged tree leads back to a group already visited.
void COrganizationData::CollectDevices(int org, std::vector<ORG_DEVICE_ITEM>* out, std::set<int>* seen)
{
    if (!seen->insert(org).second)
        return;
    if (const IdSet* ids = Lookup(m_orgDevices, org)) {
        for (int id : *ids) {
            const DEVICE_INFO* d = m_deviceById.at(id);
            out->push_back({id, org, d->LoginHandle, d->DevFac, GetDeviceState(id)});
        }
    }
    const std::vector<int> children = m_orgs.at(org).Children;
    for (int child : children) {
        if (m_orgs.count(child))
            CollectDevices(child, out, seen);
    }
}

int COrganizationData::GetDevicesOfOrganization(int org, std::vector<ORG_DEVICE_ITEM>* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    if (!m_orgs.count(org) || !out)
        return -1;
    std::set<int> seen;
    CollectDevices(org, out, &seen);
    return 0;
}

// Removes only the devices directly in this group; the group itself and its subgroups stay.
int COrganizationData::DeleteDevicesOfOrganization(int org)
{
    std::vector<int> removed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        RemoveDevicesOfOrganizationLocked(org, &removed);
    }
    for (int devId : removed)
        ClearDeviceRuntimeData(devId);
    return 0;
}

// ---------------------------------------------------------------- channel links

int COrganizationData::AddChannelLinkImpl(const ORG_CHANNEL_INFO& link, const ORG_CHANNEL_INFO* after)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        if (!m_orgs.count(link.OrgID))
            return -1;
        if (m_doc.HasChannelLink(link.ID, link.OrgID, link.ChannelNo))
            return -1;
        m_doc.AddChannelLink(&link, after, after != nullptr);
        // Taken inside m_devLock. Code that needs both locks must keep this order, as
        // DeleteOrganizationLocked does, or two threads can block each other.
        std::lock_guard<std::mutex> linkLock(m_linkLock);
        m_links[link.OrgID].push_back(link);
    }
    return SaveChange();
}

int COrganizationData::AddChannelLink(ORG_CHANNEL_INFO link)
{
    return AddChannelLinkImpl(link, nullptr);
}

int COrganizationData::InsertChannelLink(ORG_CHANNEL_INFO link, ORG_CHANNEL_INFO after)
{
    return AddChannelLinkImpl(link, &after);
}

int COrganizationData::RemoveChannelLink(int dev, int org, int channel)
{
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        auto it = m_links.find(org);
        if (it != m_links.end()) {
            const ORG_CHANNEL_INFO wanted{dev, org, channel};
            auto& list = it->second;
            auto pos = std::find(list.begin(), list.end(), wanted);
            if (pos != list.end())
                list.erase(pos);
        }
    }
    // Runs even if the link was not in memory, so a link held only by the document is removed too.
    m_doc.DeleteChannelLink(dev, org, channel);
    return SaveChange();
}

// Works from a copy because RemoveChannelLink takes m_linkLock itself and erases from the very
// list being walked. Each removal saves on its own, so three links mean three SaveChange calls.
int COrganizationData::RemoveChannelLinksOfOrganization(int org)
{
    std::vector<ORG_CHANNEL_INFO> list;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        auto it = m_links.find(org);
        if (it != m_links.end())
            list = it->second;
    }
    for (const ORG_CHANNEL_INFO& link : list)
        RemoveChannelLink(link.ID, link.OrgID, link.ChannelNo);
    return 0;
}

int COrganizationData::RemoveChannelLinksOfDevice(int dev)
{
    std::vector<ORG_CHANNEL_INFO> list;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        // Links are grouped by organisation, so those of one device may be spread over many lists
        // and all are searched.
        for (const auto& entry : m_links) {
            for (const ORG_CHANNEL_INFO& link : entry.second) {
                if (link.ID == dev)
                    list.push_back(link);
            }
        }
    }
    for (const ORG_CHANNEL_INFO& link : list)
        RemoveChannelLink(link.ID, link.OrgID, link.ChannelNo);
    return 0;
}

// The lock is released before the first step because m_linkLock, unlike m_devLock, is not
// recursive.
int COrganizationData::GetFirstChannelLinks(int* org, std::vector<ORG_CHANNEL_INFO>* out)
{
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        m_linkCursorValid = true;
        m_linkCursor = std::numeric_limits<int>::min();
    }
    return GetNextChannelLinks(org, out);
}

// Each step yields one organisation and appends all its links to out. The list can be empty, since
// RemoveChannelLink keeps the entry after its last link is gone; only -1 marks the end.
int COrganizationData::GetNextChannelLinks(int* org, std::vector<ORG_CHANNEL_INFO>* out)
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    auto it = DataHelpers::StepWalk(m_links, &m_linkCursor, &m_linkCursorValid);
    if (it == m_links.end())
        return -1;
    if (org)
        *org = it->first;
    if (out)
        out->insert(out->end(), it->second.begin(), it->second.end());
    return 0;
}

/*
 * Holds the devices, organizations and channel links of data.xml in memory and keeps the document
 * in step with them. LoadAll fills the maps; later changes go to the record, its indexes and the
 * document. Device records are shared by reference count: a change builds a new record, swaps it
 * in and releases the old one, so whoever still holds the old one reads consistent data. The
 * recursive m_devLock guards devices and indexes, m_linkLock the links and m_userLock the user
 * name.
 */
#include "data/organizationdata.h"

#include "core/appcontext.h"
#include "data/datahelpers.h"
#include "data/devicenamelookup.h"
#include "data/xmluserinfo.h"

#include <QCryptographicHash>

#include <cstring>

namespace {

COrganizationData* g_instance = nullptr;
std::mutex g_instanceLock;

// Builds the keys of m_addressPortIndex, the form GetDeviceByAddress expects from its callers:
// host and 8000 give host:8000.
std::string AddressPortKey(const char* address, int port)
{
    return std::string(address) + ':' + std::to_string(port);
}

// Decides in UpdateDevice whether the document is touched. Login handles and the online state are
// not compared, so a login that changes nothing else causes no write. A new stored field has to be
// added here, or a change of it alone would stay in memory.
bool PersistedEqual(const DEVICE_INFO& a, const DEVICE_INFO& b)
{
    return a.ID == b.ID && a.bIp == b.bIp && strcmp(a.MAC, b.MAC) == 0 && strcmp(a.DevName, b.DevName) == 0
        && strcmp(a.Adress, b.Adress) == 0 && a.Port == b.Port && strcmp(a.UserName, b.UserName) == 0
        && strcmp(a.PassWord, b.PassWord) == 0 && a.TotalChannel == b.TotalChannel && a.DigitChannel == b.DigitChannel
        && a.AlarmChannel == b.AlarmChannel && a.DevFac == b.DevFac && a.DevType == b.DevType && a.OrgID == b.OrgID;
}

DEVICE_INFO* NewRecord(const DEVICE_INFO& from)
{
    DEVICE_INFO* rec = new DEVICE_INFO(from);
    // The one reference is the store's own, shared by m_devices and m_deviceById.
    rec->RefCount.store(1);
    return rec;
}

} // namespace

COrganizationData* COrganizationData::GetInstance()
{
    // The store is built under this lock, which is not recursive: nothing called from the
    // constructor or below may call GetInstance or IsInstance.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) {
        g_instance = new COrganizationData(CAppContext::GetInstance()->strDataFolder);
        XMLUserInfo createIfMissing; // userinfo.xml exists from the first start on
        // Window records name their devices (snapshot and clip file names) through this store.
        InstallDeviceNameLookup(g_instance);
    }
    return g_instance;
}

// Compares the pointer without reading through it; null is not the instance, even while there is
// none.
bool COrganizationData::IsInstance(const COrganizationData* store)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return store && store == g_instance;
}

void COrganizationData::DestroyInstance()
{
    COrganizationData* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        // Taken out under the lock but deleted outside it: the destructor may write the document,
        // and other threads asking for the instance must not wait for that.
        std::swap(instance, g_instance);
    }
    // The lookup refers to the store, so it is withdrawn before the store goes.
    if (instance)
        InstallDeviceNameLookup(nullptr);
    delete instance;
}

COrganizationData::COrganizationData(const QString& dataFolder, bool autosaveThread)
    : m_dataFolder(dataFolder), m_autosaveThread(autosaveThread)
{
    // Operation records wait for data.xml to hold their change: the queue reads the document's
    // saves, and whatever writes data.xml first keeps the records a kill could lose.
    CPendingOperations& pending = m_processInfoDb.Pending();
    pending.SetDocumentProbe([this] { return CPendingOperations::DocumentState{m_doc.SaveCount(), m_doc.IsDirty()}; });
    m_doc.SetBeforeWrite([&pending] { pending.Secure(); });
}

COrganizationData::~COrganizationData()
{
    // Stopping the document writes what the autosave thread has not written yet.
    m_doc.Stop();
    // Cleared only after Stop, because the last write still needs the hook to secure the pending
    // records.
    m_doc.SetBeforeWrite({});
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    UnloadLocked();
}

QString COrganizationData::DataFilePath() const
{
    // Without a data folder the path is empty, and LoadAll then reports NO_DOCUMENT without trying
    // to load.
    return m_dataFolder.isEmpty() ? QString() : m_dataFolder + QStringLiteral("/data.xml");
}

QString COrganizationData::CurrentUserName() const
{
    std::lock_guard<std::mutex> lock(m_userLock);
    return m_currentUser;
}

void COrganizationData::SetCurrentUserName(const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_userLock);
        m_currentUser = name;
    }
    // The record tables carry the name of the user who is logged in.
    m_processInfoDb.SetCurrentUser(name);
}

// ---------------------------------------------------------------- loading

void COrganizationData::UnloadLocked()
{
    // The caller holds m_devLock. One Release per device is enough, since m_deviceById points at
    // the same records under the same reference; a record someone still holds outlives the unload.
    for (auto& entry : m_devices)
        entry.second->Release();
    m_devices.clear();
    m_deviceById.clear();
    m_addressIndex.clear();
    m_addressOwner.clear();
    m_addressPortIndex.clear();
    m_serialIndex.clear();
    m_loginIndex.clear();
    m_auxLoginIndex.clear();
    m_orgDevices.clear();
    m_orgs.clear();
    m_orgCursorValid = false;
    // m_linkLock is taken while m_devLock is held. Code that needs both must keep this order, or
    // two threads could block each other.
    std::lock_guard<std::mutex> linkLock(m_linkLock);
    m_links.clear();
    m_linkCursorValid = false;
}

// Organizations come before devices because the id counter must lie above the ids of both, and
// channel links come last because they are kept only for a known organization and device. The
// result speaks for data.xml alone: alarm links, the autosave thread and the login documents go
// ahead when it could not be loaded.
int COrganizationData::LoadAll()
{
    int result = XMLDeviceInfo::NO_DOCUMENT;
    {
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        // A second login must not drop changes that are not on disk yet.
        if (m_doc.IsDirty())
            m_doc.Save();
        UnloadLocked();
        const QString path = DataFilePath();
        if (!path.isEmpty())
            result = m_doc.Load(path.toUtf8().constData());
        if (result == XMLDeviceInfo::OK) {
            LoadOrganizations();
            LoadDevices();
        }
    }
    LoadAlarmLinks();
    if (result == XMLDeviceInfo::OK)
        LoadChannelLinks();
    if (m_autosaveThread && !m_doc.isRunning())
        m_doc.start(QThread::InheritPriority);
    LoadLoginDocuments();
    // Only a document read whole can tell which changes reached it; otherwise the records wait.
    if (result == XMLDeviceInfo::OK && m_documentLoads.recordDatabase)
        SettlePendingOperations();
    return result;
}

void COrganizationData::LoadOrganizations()
{
    std::vector<ORG_INFO> tree;
    m_doc.ReadOrganizationTree(&tree);
    // Of organizations that repeat an id the last one read stays, while LoadDevices keeps the
    // first.
    for (const ORG_INFO& org : tree)
        m_orgs[org.ID] = org;
}

void COrganizationData::LoadDevices()
{
    int maxId = 0;
    // Organizations and devices draw from one id counter, so the highest id of both counts:
    // organizations up to 5 and devices up to 12 raise it to 13.
    for (const auto& org : m_orgs)
        maxId = std::max(maxId, org.first);
    DEVICE_INFO dev;
    for (int r = m_doc.GetFirstDevice(&dev); r != XMLDeviceInfo::NOT_FOUND; r = m_doc.GetNextDevice(&dev)) {
        // A record that could not be read, repeats an id or fails the id check is left out of the
        // maps, and the walk goes on with the next one.
        if (r == XMLDeviceInfo::OK && !m_deviceById.count(dev.ID) && DataHelpers::HasNextId(dev.ID, "data.xml")) {
            const DEVICE_INFO* rec = NewRecord(dev);
            m_devices[rec->ID] = rec;
            m_deviceById[rec->ID] = rec;
            // With false, the first device in the file that has an address stays its owner when a
            // later one shares it.
            IndexRecord(rec, false);
            maxId = std::max(maxId, dev.ID);
        }
        // The buffer serves the whole walk; emptied here, it carries no field of one device into
        // the next.
        dev.Clear();
    }
    m_doc.GetGlobalId(nullptr);
    // A counter behind the stored ids (edited or damaged file) would hand out ids already in use.
    m_doc.RaiseIdCounter(maxId + 1);
}

void COrganizationData::LoadChannelLinks()
{
    std::vector<ORG_CHANNEL_INFO> links;
    {
        // Links are gathered under m_devLock and stored under m_linkLock afterwards, so the two
        // are not held together here.
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        ORG_CHANNEL_INFO link;
        for (int r = m_doc.GetFirstChannelLink(&link); r != XMLDeviceInfo::NOT_FOUND;
             r = m_doc.GetNextChannelLink(&link)) {
            if (r == XMLDeviceInfo::OK && m_orgs.count(link.OrgID) && m_deviceById.count(link.ID))
                links.push_back(link);
        }
    }
    std::lock_guard<std::mutex> lock(m_linkLock);
    for (const ORG_CHANNEL_INFO& link : links)
        m_links[link.OrgID].push_back(link);
}

// ---------------------------------------------------------------- device indexes

void COrganizationData::IndexRecord(const DEVICE_INFO* rec, bool latest)
{
    m_addressIndex[rec->Adress].insert(rec->ID);
    // Several devices can share an address, and GetDeviceIdByAddress answers its owner. With
    // latest set this record becomes the owner; otherwise emplace leaves an owner that is already
    // there.
    if (latest)
        m_addressOwner[rec->Adress] = rec->ID;
    else
        m_addressOwner.emplace(rec->Adress, rec->ID);
    m_addressPortIndex[AddressPortKey(rec->Adress, rec->Port)].insert(rec->ID);
    // An empty serial identifies nothing; indexed, it would put unrelated devices under one key.
    if (rec->MAC[0])
        m_serialIndex[rec->MAC].insert(rec->ID);
    if (rec->LoginHandle)
        m_loginIndex[rec->LoginHandle].insert(rec->ID);
    if (rec->AuxLoginHandle)
        m_auxLoginIndex[rec->AuxLoginHandle].insert(rec->ID);
    m_orgDevices[rec->OrgID].insert(rec->ID);
}

// The record must still hold the values it was indexed with, since they are the keys to remove.
// This is why a change goes through a new record and ReplaceRecord instead of editing the one in
// the maps.
void COrganizationData::UnindexRecord(const DEVICE_INFO* rec)
{
    auto drop = [&](auto& index, const auto& key) {
        auto it = index.find(key);
        if (it == index.end())
            return;
        it->second.erase(rec->ID);
        // Empty sets are removed, so a set that Lookup finds has at least one id. The takeover of
        // an address below relies on this when it reads begin().
        if (it->second.empty())
            index.erase(it);
    };
    // Dropped before the owner is looked at, so the record cannot be chosen as its own successor.
    drop(m_addressIndex, std::string(rec->Adress));
    auto owner = m_addressOwner.find(rec->Adress);
    if (owner != m_addressOwner.end() && owner->second == rec->ID) {
        // Another device of the same address takes over.
        const IdSet* others = Lookup(m_addressIndex, rec->Adress);
        if (others)
            owner->second = *others->begin();
        else
            m_addressOwner.erase(owner);
    }
    drop(m_addressPortIndex, AddressPortKey(rec->Adress, rec->Port));
    // A record without a serial or a session has no entry under these keys, and drop then returns
    // without doing anything.
    drop(m_serialIndex, std::string(rec->MAC));
    drop(m_loginIndex, rec->LoginHandle);
    drop(m_auxLoginIndex, rec->AuxLoginHandle);
    drop(m_orgDevices, rec->OrgID);
}

// Swaps rec in for old under the same id. rec brings the reference the store keeps from now on,
// and the store's reference to old is given back at the end, so a caller that still needs old must
// hold its own.
void COrganizationData::ReplaceRecord(const DEVICE_INFO* old, const DEVICE_INFO* rec)
{
    // A device keeps its address as long as it does not move; one that moves holds its new one.
    auto owner = m_addressOwner.find(old->Adress);
    // Decided before UnindexRecord, which passes the address on. Say devices 3 and 7 share an
    // address owned by 7: unindexing 7 makes 3 the owner, and IndexRecord with true gives the
    // address back to 7.
    const bool owns = strcmp(old->Adress, rec->Adress) != 0
        || (owner != m_addressOwner.end() && owner->second == old->ID);
    UnindexRecord(old);
    m_devices[rec->ID] = rec;
    m_deviceById[rec->ID] = rec;
    IndexRecord(rec, owns);
    old->Release();
}

// The pointer leads into the index itself and is good only until the index changes, so it is used
// under m_devLock.
const COrganizationData::IdSet* COrganizationData::Lookup(const std::unordered_map<std::string, IdSet>& index,
                                                          const std::string& key)
{
    auto it = index.find(key);
    return it == index.end() ? nullptr : &it->second;
}

const COrganizationData::IdSet* COrganizationData::Lookup(const std::unordered_map<int, IdSet>& index, int key)
{
    auto it = index.find(key);
    return it == index.end() ? nullptr : &it->second;
}

// Takes the result of Lookup as it is, null included; an empty pred accepts the first record. at()
// throws for an unknown id, so the indexes and m_deviceById must change together under m_devLock.
const DEVICE_INFO* COrganizationData::FirstMatch(const IdSet* ids,
                                                 const std::function<bool(const DEVICE_INFO*)>& pred) const
{
    if (!ids)
        return nullptr;
    for (int id : *ids) {
        const DEVICE_INFO* rec = m_deviceById.at(id);
        if (!pred || pred(rec))
            return rec;
    }
    return nullptr;
}

// Adds the reference that the receiver must give back with Release. Callers run it while they hold
// m_devLock, so the record cannot go between being found and being counted.
const DEVICE_INFO* COrganizationData::Handout(const DEVICE_INFO* rec) const
{
    if (rec)
        rec->AddRef();
    return rec;
}

// ---------------------------------------------------------------- device lookups

const DEVICE_INFO* COrganizationData::GetDevice(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_deviceById.find(id);
    return Handout(it == m_deviceById.end() ? nullptr : it->second);
}

const DEVICE_INFO* COrganizationData::GetDeviceByAddress(const char* addressAndPort)
{
    if (!addressAndPort)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return Handout(FirstMatch(Lookup(m_addressPortIndex, addressAndPort), nullptr));
}

// Answers the owner of the address: after a load the first device in the file that has it, later
// the one added or moved there last. 0 means no device has it.
int COrganizationData::GetDeviceIdByAddress(const char* address)
{
    if (!address)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_addressOwner.find(address);
    return it == m_addressOwner.end() ? 0 : it->second;
}

// field and index must belong together: the index answers for a real handle, the field is read
// only for handle 0, where the devices are gone through one by one.
const DEVICE_INFO* COrganizationData::FindByHandle(int32_t DEVICE_INFO::*field,
                                                   const std::unordered_map<int, IdSet>& index, int handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    if (handle == 0) {
        // Handle 0 means "not logged in" and is not indexed.
        for (const auto& entry : m_devices) {
            if (entry.second->*field == 0)
                return Handout(entry.second);
        }
        return nullptr;
    }
    return Handout(FirstMatch(Lookup(index, handle), nullptr));
}

const DEVICE_INFO* COrganizationData::GetDeviceByLoginId(int handle)
{
    return FindByHandle(&DEVICE_INFO::LoginHandle, m_loginIndex, handle);
}

const DEVICE_INFO* COrganizationData::GetDeviceByAuxLoginId(int handle)
{
    return FindByHandle(&DEVICE_INFO::AuxLoginHandle, m_auxLoginIndex, handle);
}

// Takes a snapshot with a reference to each record, so the walk goes on without the lock and is
// not disturbed by later changes; a device deleted meanwhile still comes up. Calling it again
// drops the earlier snapshot and its references.
const DEVICE_INFO* COrganizationData::DeviceWalk::First()
{
    Drop();
    {
        std::lock_guard<std::recursive_mutex> lock(m_store->m_devLock);
        m_records.reserve(m_store->m_devices.size());
        for (const auto& entry : m_store->m_devices)
            m_records.push_back(m_store->Handout(entry.second));
    }
    return Next();
}

const DEVICE_INFO* COrganizationData::DeviceWalk::Next()
{
    // The reference stays with the walk: the caller does not release the record and must not use
    // it after Drop unless it added a reference of its own.
    return m_pos < m_records.size() ? m_records[m_pos++] : nullptr;
}

void COrganizationData::DeviceWalk::Drop()
{
    for (const DEVICE_INFO* rec : m_records)
        rec->Release();
    m_records.clear();
    m_pos = 0;
}

const DEVICE_INFO* COrganizationData::FindDeviceBySerial(const char* serial)
{
    if (!serial)
        return nullptr;
    char key[32];
    DataHelpers::CopyText(key, serial);
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // The index also holds devices added in another way whose serial is known; the predicate
    // passes over those.
    return Handout(
        FirstMatch(Lookup(m_serialIndex, key), [](const DEVICE_INFO* d) { return d->bIp == ADD_METHOD_SERIAL; }));
}

const DEVICE_INFO* COrganizationData::FindP2PDeviceByAddress(const char* address)
{
    if (!address)
        return nullptr;
    char key[32];
    DataHelpers::CopyText(key, address);
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return Handout(
        FirstMatch(Lookup(m_addressIndex, key), [](const DEVICE_INFO* d) { return d->bIp == ADD_METHOD_P2P_V1; }));
}

// ---------------------------------------------------------------- device changes

int COrganizationData::AddDevice(DEVICE_INFO* dev, int* saved)
{
    // The return value is the new id, 0 for a device that is already there, or -1 when it cannot
    // be added. The outcome of the write goes to saved on its own, because the device stays added
    // even when the write fails.
    if (saved)
        *saved = 0;
    if (!dev)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    if (!m_orgs.count(dev->OrgID))
        return -1;
    // Checked against the file: it also holds devices the map left out (a repeated id, for one).
    bool taken = m_doc.HasDeviceAddress(dev->Adress, dev->Port);
    if (dev->MAC[0]) {
        const bool serialTaken = m_doc.HasDeviceSerial(dev->MAC);
        // A device added by serial is judged by its serial alone, so its address and port may
        // repeat another's. One added in another way is taken when either its address with port or
        // its serial is known.
        taken = dev->bIp == ADD_METHOD_SERIAL ? serialTaken : (taken || serialTaken);
    }
    // An explicit id already in use would make two records share it.
    if (dev->ID != 0 && (m_deviceById.count(dev->ID) || m_orgs.count(dev->ID)))
        taken = true;
    if (taken)
        return 0;
    // The document comes first: the record is copied from dev afterwards, with the id dev then
    // holds, and a refusal leaves the maps as they were.
    if (m_doc.AddDevice(dev) != XMLDeviceInfo::OK)
        return -1;
    const DEVICE_INFO* rec = NewRecord(*dev);
    m_devices[rec->ID] = rec;
    m_deviceById[rec->ID] = rec;
    IndexRecord(rec, true);
    const int written = SaveChange();
    if (saved)
        *saved = written;
    return rec->ID;
}

QVector<int> COrganizationData::CheckNewDevices(const QVector<DEVICE_INFO>& devs)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // The same rules as AddDevice, against the file and the devices before each in the list.
    std::set<std::string> addresses;
    std::set<std::string> serials;
    m_doc.GetDeviceIdentities(&addresses, &serials);
    std::set<int> ids;
    QVector<int> out;
    out.reserve(devs.size());
    for (const DEVICE_INFO& dev : devs) {
        if (!m_orgs.count(dev.OrgID)) {
            out.append(-1);
            continue;
        }
        // Must be the same text that GetDeviceIdentities puts into its set, or no address would be
        // found taken.
        const std::string address = std::string(dev.Adress) + ':' + std::to_string(dev.Port);
        bool taken = addresses.count(address) > 0;
        if (dev.MAC[0]) {
            const bool serialTaken = serials.count(dev.MAC) > 0;
            taken = dev.bIp == ADD_METHOD_SERIAL ? serialTaken : (taken || serialTaken);
        }
        if (dev.ID != 0 && (m_deviceById.count(dev.ID) || m_orgs.count(dev.ID) || ids.count(dev.ID)))
            taken = true;
        // One answer for each device, in list order: 1 can be added, 0 is already taken, -1 names
        // an unknown organization.
        out.append(taken ? 0 : 1);
        if (taken)
            continue;
        // Only accepted devices join the sets. The same new device twice in a list gives 1 and
        // then 0, while a refused one does not stand in the way of those after it.
        addresses.insert(address);
        if (dev.MAC[0])
            serials.insert(dev.MAC);
        if (dev.ID != 0)
            ids.insert(dev.ID);
    }
    return out;
}

int COrganizationData::AddDevices(QVector<DEVICE_INFO>& devs, QVector<int>* results)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // The lock stays held from this check to the insertion, so no other thread can add the same
    // device in between. CheckNewDevices takes it again, which a recursive mutex allows.
    const QVector<int> checked = CheckNewDevices(devs);
    std::vector<DEVICE_INFO> batch;
    for (int i = 0; i < devs.size(); ++i)
        if (checked[i] == 1)
            batch.push_back(devs[i]);
    if (!batch.empty()) {
        // An error returns before devs, results or the maps are touched.
        if (const int r = m_doc.AddDevices(batch))
            return r;
    }
    QVector<int> out(devs.size());
    size_t next = 0;
    for (int i = 0; i < devs.size(); ++i) {
        if (checked[i] != 1) {
            out[i] = checked[i];
            continue;
        }
        // batch holds just the accepted devices in list order, so next moves only for those: with
        // checks 1, 0, 1 the devices 0 and 2 take the ids of batch entries 0 and 1.
        devs[i].ID = batch[next++].ID;
        const DEVICE_INFO* rec = NewRecord(devs[i]);
        m_devices[rec->ID] = rec;
        m_deviceById[rec->ID] = rec;
        IndexRecord(rec, true);
        out[i] = rec->ID;
    }
    if (results)
        *results = out;
    return 0;
}

// Answers -1 and changes nothing when the id is unknown, the device would enter a cloud group from
// outside, or another device already has its identity. Otherwise the answer is that of the save.
int COrganizationData::ModifyDevice(int id, const DEVICE_INFO* dev, Unsaved unsaved)
{
    if (!dev)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_deviceById.find(id);
    if (it == m_deviceById.end() || MovesIntoCloudGroup(it->second->OrgID, dev->OrgID))
        return -1;
    const DEVICE_INFO* other = nullptr;
    if (dev->bIp == ADD_METHOD_IP || dev->bIp == ADD_METHOD_DOMAIN) {
        other = FirstMatch(Lookup(m_addressPortIndex, AddressPortKey(dev->Adress, dev->Port)), nullptr);
        if (other && other->bIp != ADD_METHOD_IP && other->bIp != ADD_METHOD_DOMAIN)
            other = nullptr;
    } else if (dev->bIp == ADD_METHOD_SERIAL) {
        const DEVICE_INFO* found = FindDeviceBySerial(dev->MAC);
        if (found) {
            other = found;
            // Released although other is still read below: m_devLock is held, and the store's own
            // reference keeps the record alive.
            found->Release();
        }
    } else if (dev->bIp == ADD_METHOD_P2P_V1) {
        const DEVICE_INFO* found = FindP2PDeviceByAddress(dev->Adress);
        if (found) {
            other = found;
            found->Release();
        }
    }
    // Finding the device itself is no conflict, as an edit may leave its address or serial
    // unchanged.
    if (other && other->ID != id)
        return -1;
    // ReplaceRecord gives back the store's reference to the old record; this extra one keeps it
    // readable for the undo.
    const DEVICE_INFO* before = Handout(it->second);
    DEVICE_INFO* rec = NewRecord(*dev);
    rec->ID = id;
    ReplaceRecord(before, rec);
    m_doc.ModifyDevice(id, rec, false);
    // The caller tells the operator when the change did not reach the disk. The save runs under
    // the device lock, so an undo puts back exactly the record it replaced.
    const int saved = m_doc.Save();
    if (saved != 0 && unsaved == Unsaved::Undo) {
        // The maps get a fresh copy with its own reference, since the one on before is released
        // below.
        ReplaceRecord(rec, NewRecord(*before));
        m_doc.ModifyDevice(id, before, false);
    }
    before->Release();
    return saved;
}

// change works on a copy while m_devLock is held, so other holders do not see a half-made change.
// An empty change leaves the fields as they are.
int COrganizationData::UpdateDevice(int id, const std::function<void(DEVICE_INFO&)>& change, bool saveNow)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_deviceById.find(id);
    if (it == m_deviceById.end())
        return -1;
    DEVICE_INFO* rec = NewRecord(*it->second);
    if (change)
        change(*rec);
    // The callback may have overwritten the id, which is the key of the maps.
    rec->ID = id;
    if (MovesIntoCloudGroup(it->second->OrgID, rec->OrgID)) {
        // rec has not entered the maps yet, so this gives back its only reference.
        rec->Release();
        return -1;
    }
    // Compared before ReplaceRecord, which may free the old record.
    const bool persistedChanged = !PersistedEqual(*rec, *it->second);
    ReplaceRecord(it->second, rec);
    if (persistedChanged) {
        m_doc.ModifyDevice(id, rec, false);
        // The result of the save is not passed on: 0 says that the record was updated, not that it
        // is on disk.
        if (saveNow)
            SaveChange();
    }
    return 0;
}

// Answers 0 when both reach the same device with the same login, 1 when the way to it or the login
// differs, and 2 when DevFac differs, which is checked last and so overrides 1. Only the fields
// that count for the add method are compared: two devices added by the same serial give 0 even if
// their addresses differ.
int COrganizationData::CompareDeviceInfo(const DEVICE_INFO& a, const DEVICE_INFO& b)
{
    int result = 0;
    if (a.bIp != b.bIp)
        result = 1;
    if ((a.bIp == ADD_METHOD_IP || a.bIp == ADD_METHOD_DOMAIN) && (strcmp(a.Adress, b.Adress) != 0 || a.Port != b.Port))
        result = 1;
    if (a.bIp == ADD_METHOD_SERIAL && strcmp(a.MAC, b.MAC) != 0)
        result = 1;
    if (a.bIp == ADD_METHOD_P2P_V1 && strcmp(a.Adress, b.Adress) != 0)
        result = 1;
    if (strcmp(a.UserName, b.UserName) != 0 || strcmp(a.PassWord, b.PassWord) != 0)
        result = 1;
    if (a.DevFac != b.DevFac)
        result = 2;
    return result;
}

bool COrganizationData::TakeOutsideLogin(DEVICE_INFO* into, const DEVICE_INFO& change)
{
    // Compared before the copying below, after which the two would be equal.
    const bool differs = strcmp(into->DevName, change.DevName) != 0 || into->DevType != change.DevType
        || into->OrgID != change.OrgID;
    std::memcpy(into->DevName, change.DevName, sizeof into->DevName);
    into->DevType = change.DevType;
    into->OrgID = change.OrgID;
    return differs;
}

// The caller holds m_devLock. An unknown id answers false and changes nothing.
bool COrganizationData::EraseDeviceLocked(int id)
{
    auto it = m_deviceById.find(id);
    if (it == m_deviceById.end())
        return false;
    const DEVICE_INFO* rec = it->second;
    // Comes before the Release, because the index keys are read from the record.
    UnindexRecord(rec);
    m_deviceById.erase(it);
    m_devices.erase(id);
    // Holders keep their references; the record goes when the last one is given back.
    rec->Release();
    return true;
}

int COrganizationData::DeleteDevice(int id)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        EraseDeviceLocked(id);
    }
    ClearDeviceRuntimeData(id);
    // The document is asked to delete the id even when the maps did not hold it.
    m_doc.DeleteDevice(id);
    return SaveChange();
}

int COrganizationData::DeleteDevices(const QVector<int>& ids, bool save)
{
    std::set<int> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(m_devLock);
        // gone takes just the ids that were in the maps, so an unknown or repeated id in the list
        // has no effect.
        for (int id : ids)
            if (EraseDeviceLocked(id))
                gone.insert(id);
    }
    ClearDevicesRuntimeData(gone);
    m_doc.DeleteDevices(gone);
    // One write for the whole list: a write per device made a long delete rewrite data.xml
    // thousands of times.
    return save ? SaveChange() : 0;
}

int COrganizationData::SaveDevice(int id)
{
    // The reference from GetDevice keeps the record alive while it is written without m_devLock.
    const DEVICE_INFO* rec = GetDevice(id);
    if (!rec)
        return -1;
    const int result = m_doc.ModifyDevice(id, rec, true);
    rec->Release();
    return result;
}

bool COrganizationData::HasChannelCount(int id, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_deviceById.find(id);
    return it != m_deviceById.end() && it->second->TotalChannel == count;
}

int COrganizationData::ConvertDeviceType(int addMethod)
{
    switch (addMethod) {
    case ADD_METHOD_P2P_V1: return 1;
    case ADD_METHOD_CLOUD: return 2;
    case ADD_METHOD_P2P_V3: return 3;
    case ADD_METHOD_P2P_V4: return 5;
    case ADD_METHOD_P2P_V5: return 6;
    case ADD_METHOD_P2P_V6: return 7;
    case ADD_METHOD_P2P_EXTRA: return 8;
    default: return 0;
    }
}

// Answers a copy, so the text stays good after the lock is released and the record replaced; it is
// empty for an unknown id.
QByteArray COrganizationData::GetDeviceAddress(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    auto it = m_deviceById.find(id);
    return it == m_deviceById.end() ? QByteArray() : QByteArray(it->second->Adress);
}

int COrganizationData::DeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return int(m_devices.size());
}

// The prefix keeps a serial from matching an address of the same text. The key is stored with
// pending records and compared at a later start, so a changed form would no longer match records
// already waiting.
QByteArray COrganizationData::IdentityKey(const DEVICE_INFO& d)
{
    // As AddDevice tells a device already stored: by its serial or by address and port.
    if (d.bIp == ADD_METHOD_SERIAL)
        return "S:" + QByteArray(d.MAC, int(strnlen(d.MAC, sizeof d.MAC)));
    return "A:" + QByteArray(d.Adress, int(strnlen(d.Adress, sizeof d.Adress))) + ':' + QByteArray::number(d.Port);
}

QByteArray COrganizationData::PersistedDigest(const DEVICE_INFO& d)
{
    // The fields PersistedEqual compares but the channel counts, which a login learns again and
    // writes on its own: they would make an edit's record look unwritten.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The zero byte after each text keeps neighbours apart: without it, ab followed by c would
    // hash like a followed by bc. The semicolon does the same for numbers.
    auto text = [&hash](const char* field, size_t size) {
        hash.addData(QByteArrayView(field, qsizetype(strnlen(field, size))));
        hash.addData(QByteArrayView("\0", 1));
    };
    auto number = [&hash](qint64 value) { hash.addData(QByteArray::number(value) + ';'); };
    number(d.ID);
    number(d.bIp);
    text(d.MAC, sizeof d.MAC);
    text(d.DevName, sizeof d.DevName);
    text(d.Adress, sizeof d.Adress);
    number(d.Port);
    text(d.UserName, sizeof d.UserName);
    text(d.PassWord, sizeof d.PassWord);
    number(d.DevFac);
    number(d.DevType);
    number(d.OrgID);
    return hash.result().toHex();
}

// Answers 0 when the document cannot give its counter.
int COrganizationData::NextDeviceId()
{
    int next = 0;
    return m_doc.GetGlobalId(&next) == XMLDeviceInfo::OK ? next : 0;
}

// Tells for each waiting record whether the loaded devices show its change. m_devLock is held
// throughout, so the answers describe one state of the store.
bool COrganizationData::SettlePendingOperations()
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // The largest id of each identity, for the added records.
    std::unordered_map<std::string, int> newest;
    for (const auto& [id, d] : m_deviceById) {
        int& best = newest[IdentityKey(*d).toStdString()];
        best = qMax(best, id);
    }
    return m_processInfoDb.SettlePending([&](const CProcessInfoDb::OperationRow& r) {
        switch (r.check) {
        case kCheckAdded: {
            const auto it = newest.find(r.key.toStdString());
            // An older device of the same identity is no proof. For a record with deviceId 12, a
            // stored id of 12 or 14 counts as added, 9 does not.
            return it != newest.end() && it->second >= r.deviceId;
        }
        case kCheckDeleted: return m_deviceById.count(r.deviceId) == 0;
        case kCheckModified: {
            const auto it = m_deviceById.find(r.deviceId);
            // The stored device must match the digest exactly; one that is gone or holds other
            // values does not confirm the change.
            return it != m_deviceById.end() && PersistedDigest(*it->second) == r.key;
        }
        // Other records have no device change to look for and count as settled.
        default: return true;
        }
    });
}

// ---------------------------------------------------------------- documents

int COrganizationData::SaveChange()
{
    // Each change reaches the disk when it is made; a save that fails leaves the document dirty
    // and the autosave tries again.
    return m_doc.IsDirty() ? m_doc.Save() : 0;
}

// Unlike SaveChange, this calls Save even when the document is not dirty.
int COrganizationData::SaveDeviceFile()
{
    return m_doc.Save();
}

int COrganizationData::SaveDataFileNow()
{
    return m_doc.Save();
}

void COrganizationData::PublishCloudGroups()
{
    // Both ids are handed over together, whichever of them changed; the setters call this under
    // m_devLock, so the pair fits.
    m_doc.SetExcludedOrganizations({m_nuvolaGroupId, m_cirrusGroupId});
}

void COrganizationData::SetNuvolaGroupId(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    m_nuvolaGroupId = id;
    PublishCloudGroups();
}

int COrganizationData::NuvolaGroupId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return m_nuvolaGroupId;
}

void COrganizationData::SetCirrusCloudGroupId(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    m_cirrusGroupId = id;
    PublishCloudGroups();
}

int COrganizationData::CirrusCloudGroupId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return m_cirrusGroupId;
}

bool COrganizationData::IsCloudGroup(int org) const
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    // An id of 0 or below stands for a group that is not set and matches nothing.
    for (int cloud : {m_nuvolaGroupId, m_cirrusGroupId})
        if (cloud > 0 && IsWithinOrganization(org, cloud))
            return true;
    return false;
}

// Holds only for a move from outside into a cloud group. Leaving one, moving between two of them
// and staying in place all answer false, so a device already there can still be edited.
bool COrganizationData::MovesIntoCloudGroup(int from, int to) const
{
    std::lock_guard<std::recursive_mutex> lock(m_devLock);
    return from != to && IsCloudGroup(to) && !IsCloudGroup(from);
}

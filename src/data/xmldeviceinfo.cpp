/*
 * Keeps the organisations, devices and channel links of data.xml as one tinyxml2 document in
 * memory and writes it back from a background thread. After Load, GetGlobalId has to run for the
 * id counter to follow the file. Editing methods change elements under m_lock and set m_dirty; run
 * calls Tick about once a second, which saves after enough ticks, or at the next one after
 * RequestSave. Organisations nest under OrgInfo, while devices and links are flat lists that name
 * their organisation by OrgID. SaveLocked does the writing, leaves out excluded organisations and
 * refuses to replace a file that could not be read.
 */
#include "data/xmldeviceinfo.h"

#include "core/crashdump.h"
#include "core/appcontext.h"
#include "data/datahelpers.h"
#include "data/datafile.h"
#include "data/xmldocfile.h"
#include "core/initlanguage.h"

#include <QFile>
#include <QFileInfo>

#include <tinyxml2.h>

#include <chrono>
#include <cstring>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

const char kDeclaration[] = "xml version=\"1.0\" encoding=\"UTF-8\"";
const char kDefaultDeclaration[] = "xml version=\"1.0\" encoding=\"utf-8\"";

// The tree searches pass over an Org element that lacks either attribute, together with everything
// nested in it.
bool HasIdentity(const XMLElement* org)
{
    return org->Attribute("ID") && org->Attribute("OrgID");
}

int AttrInt(const XMLElement* e, const char* name)
{
    return DataHelpers::ToInt(e->Attribute(name));
}

// The document as file text, leaving out the excluded organisations with everything below them and
// the devices and channel links that belong to them.
QByteArray PrintDocument(const XMLDocument& doc, const std::set<int>& excludedOrgs)
{
    if (excludedOrgs.empty())
        return CXmlDocFile::Print(doc);
    // The filter answers true for an element to leave out. An Org is judged by its own ID, a
    // Device or Video by the OrgID it names; one without that attribute is kept.
    return CXmlDocFile::Print(doc, [&excludedOrgs](const XMLElement& e) {
        const char* name = e.Name();
        if (strcmp(name, "Org") == 0)
            return e.Attribute("ID") && excludedOrgs.count(AttrInt(&e, "ID")) > 0;
        if (strcmp(name, "Device") == 0 || strcmp(name, "Video") == 0)
            return e.Attribute("OrgID") && excludedOrgs.count(AttrInt(&e, "OrgID")) > 0;
        return false;
    });
}

} // namespace

XMLDeviceInfo::XMLDeviceInfo(QObject* parent) : QThread(parent)
{
}

XMLDeviceInfo::~XMLDeviceInfo()
{
    // The thread has to end before the members it uses are destroyed, and a QThread must not be
    // destroyed while it runs. Stop may also save, so the writer and the hook must still be usable
    // at this point.
    Stop();
}

QString XMLDeviceInfo::LastError() const
{
    // Returns a copy made under the lock. The text describes the latest recorded failure and is
    // emptied by Load, not by a later successful save.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_lastError;
}

// Writes a new file with the root organisation 0 and an id counter of 1, without touching the
// document in memory. A file already there is replaced if it reads as XML; otherwise it is copied
// aside, left as it is, and FILE_ERROR is returned.
int XMLDeviceInfo::CreateDefaultFile(const QString& folder)
{
    const QString dir = folder.isEmpty() ? CAppContext::GetInstance()->strDataFolder : folder;
    if (dir.isEmpty())
        return NO_DOCUMENT;
    const QString path = dir + QStringLiteral("/data.xml");
    if (QFileInfo::exists(path)) {
        QString why;
        if (!CDataFile::IsReadableXml(path, &why)) {
            CDataFile::CopyAside(path);
            return FILE_ERROR;
        }
    }

    XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration(kDefaultDeclaration));
    doc.InsertEndChild(doc.NewElement("GlobalID"))->ToElement()->SetAttribute("ID", 1u);
    XMLElement* orgInfo = doc.NewElement("OrgInfo");
    doc.InsertEndChild(orgInfo);
    XMLElement* root = doc.NewElement("Org");
    orgInfo->InsertEndChild(root);
    root->SetAttribute("ID", 0u);
    const QByteArray name = CInitLanguage::GetInstance()->Translate(QStringLiteral("DeviceGroud")).toUtf8();
    // The name passes through a fixed buffer, so a long translation is limited to what fits in 64
    // bytes.
    char fixed[64];
    DataHelpers::CopyText(fixed, name.constData());
    root->SetAttribute("OrgName", fixed);
    root->SetAttribute("OrgID", 0u);
    root->SetAttribute("OrgType", 0);
    doc.InsertEndChild(doc.NewElement("DeviceInfo"));

    const QByteArray text = PrintDocument(doc, {});
    return CDataFile::WritePrivate(path, text.constData(), text.size()) ? OK : FILE_ERROR;
}

// Marks the file as broken, which makes SaveLocked refuse to write until another Load resets the
// mark, and builds the message for LastError.
void XMLDeviceInfo::KeepBadCopy(const QString& path, const QString& why)
{
    m_fileBroken = true;
    const QString copy = CDataFile::CopyAside(path); // one copy per distinct content
    m_lastError = QStringLiteral("%1 cannot be read (%2); it is kept unchanged%3 and will not be overwritten")
                      .arg(path, why, copy.isEmpty() ? QString() : QStringLiteral(", a copy is in %1").arg(copy));
}

// Replaces the document with the content of the file. The id counter is not read here, and changes
// not yet saved are dropped along with the old document.
int XMLDeviceInfo::Load(const char* path)
{
    if (!path)
        return NO_DOCUMENT;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_path = QString::fromUtf8(path);
    if (!m_doc)
        m_doc = std::make_unique<XMLDocument>();
    // Clearing frees all elements, so the index and both cursors below must be dropped with it or
    // they would point at freed memory.
    m_doc->Clear();
    m_deviceIndexValid = false;
    m_walkCursor = nullptr;
    m_orgCursor = nullptr;
    m_dirty = false;
    m_saveNow = false;
    m_fileBroken = false;
    m_lastError.clear();

    QFile file(m_path);
    // A missing file is an error but not a broken one: m_fileBroken stays false, so a later save
    // may create it.
    if (!file.exists()) {
        m_lastError = QStringLiteral("%1 does not exist").arg(m_path);
        return FILE_ERROR;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        KeepBadCopy(m_path, file.errorString());
        return FILE_ERROR;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        KeepBadCopy(m_path, file.errorString());
        return FILE_ERROR;
    }
    // Parsing happens on the bytes already read, which keeps read errors apart from XML errors.
    if (m_doc->Parse(data.constData(), size_t(data.size())) != tinyxml2::XML_SUCCESS) {
        const QString why = QString::fromUtf8(m_doc->ErrorStr());
        // The error text is copied before this, because Clear also resets the error; a half-parsed
        // document must not remain for the other methods to work on.
        m_doc->Clear();
        m_deviceIndexValid = false;
        KeepBadCopy(m_path, why);
        return FILE_ERROR;
    }
    return OK;
}

// Writes the document as it stands; the caller holds m_lock and has already called BeforeWrite
// without it.
int XMLDeviceInfo::SaveLocked()
{
    if (m_path.isEmpty() || !m_doc)
        return NO_DOCUMENT;
    if (m_fileBroken)
        return FILE_ERROR;

    // Exclusion affects only the written text, not the document in memory. Devices do not nest in
    // their organisation, so the ids below are needed too: excluding 5 with children 6 and 7 gives
    // {5, 6, 7}, and devices of 6 and 7 are left out as well.
    std::set<int> excluded;
    for (int id : m_excluded) {
        // Skips 0 and below, so the root organisation that CreateDefaultFile makes with id 0
        // cannot be excluded.
        if (id <= 0)
            continue;
        XMLElement* e = FindOrganizationElement(id);
        if (!e)
            continue;
        excluded.insert(id);
        std::vector<ORG_INFO> below;
        CollectChildren(e, &below, true);
        for (const ORG_INFO& o : below)
            excluded.insert(o.ID);
    }
    const QByteArray text = PrintDocument(*m_doc, excluded);
    const bool written = m_writer ? m_writer(m_path, text)
                                  : CDataFile::WritePrivate(m_path, text.constData(), text.size());
    if (!written) {
        m_lastError = QStringLiteral("%1 cannot be written").arg(m_path);
        return FILE_ERROR;
    }
    ++m_saveCount;
    // Both flags are cleared only after a successful write, so a failed one is tried again by
    // later ticks.
    m_dirty = false;
    m_saveNow = false;
    return OK;
}

void XMLDeviceInfo::SetWriter(Writer writer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_writer = std::move(writer);
}

void XMLDeviceInfo::SetBeforeWrite(std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_beforeWrite = std::move(hook);
}

// Runs the hook on the calling thread. The hook is copied under the lock, so SetBeforeWrite may
// replace it meanwhile. Callers must not hold m_lock here, as it would then stay held during the
// hook.
void XMLDeviceInfo::BeforeWrite()
{
    std::function<void()> before;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        before = m_beforeWrite;
    }
    // Outside the document's lock: the hook takes locks of its own.
    if (before)
        before();
}

int XMLDeviceInfo::Save()
{
    BeforeWrite();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return SaveLocked();
}

void XMLDeviceInfo::RequestSave()
{
    m_saveNow = true;
}

// One step of the thread's loop. It returns 1 to ask for the one-second wait, or the result of the
// periodic Save.
int XMLDeviceInfo::Tick()
{
    if (!m_dirty)
        return 1;
    // A requested save goes ahead of the count. Its result is not passed on: m_saveNow stays set
    // after a failure, so the next tick tries again after the usual wait.
    if (m_saveNow) {
        m_tickCount = 0;
        Save();
        return 1;
    }
    // Only ticks with unsaved changes count, so the delay runs from about the first change and
    // several changes in that time share one write.
    if (++m_tickCount >= kTicksPerSave) {
        m_tickCount = 0;
        return Save();
    }
    return 1;
}

void XMLDeviceInfo::run()
{
    InstallCrashStack();
    while (!m_stop) {
        if (Tick() != 0) {
            std::unique_lock<std::mutex> lock(m_waitMutex);
            // The wait ends early when Stop sets the flag; checking it in the predicate also
            // covers a flag set before the wait began.
            m_waitCv.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_stop.load(); });
        }
    }
    m_end.Arm();
}

int XMLDeviceInfo::Stop()
{
    {
        // The flag is set under the wait's mutex so that it cannot change between the thread's
        // check and its sleep, which would lose the notification.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_stop = true;
    }
    m_waitCv.notify_all();
    if (wait()) // at once when the thread never ran
        m_end.Joined();
    // Changes made since the last tick are not lost at exit.
    if (m_dirty)
        return Save();
    return OK;
}

XMLElement* XMLDeviceInfo::TopElement(const char* name) const
{
    return m_doc ? m_doc->FirstChildElement(name) : nullptr;
}

// A new document gets its XML declaration before anything else, since XML allows it only at the
// very start.
void XMLDeviceInfo::EnsureDocument()
{
    if (!m_doc)
        m_doc = std::make_unique<XMLDocument>();
    if (m_doc->NoChildren())
        m_doc->InsertEndChild(m_doc->NewDeclaration(kDeclaration));
}

// Besides returning the stored value it sets m_idCounter, from which new ids are taken. When the
// element or its attribute is missing, the counter keeps its value.
int XMLDeviceInfo::GetGlobalId(int* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* g = TopElement("GlobalID");
    if (!g)
        return NOT_FOUND;
    if (!g->Attribute("ID"))
        return MISSING_ATTRIBUTE;
    m_idCounter = AttrInt(g, "ID");
    if (out)
        *out = m_idCounter;
    return OK;
}

// Changes only the element in the document; m_idCounter is left to the callers, which set it
// themselves.
void XMLDeviceInfo::SetGlobalId(int value)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EnsureDocument();
    XMLElement* g = TopElement("GlobalID");
    if (!g)
        g = m_doc->InsertEndChild(m_doc->NewElement("GlobalID"))->ToElement();
    g->SetAttribute("ID", unsigned(value));
    m_dirty = true;
}

void XMLDeviceInfo::RaiseIdCounter(int value)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The counter only goes up here, so ids already handed out are not given again.
    if (value > m_idCounter) {
        m_idCounter = value;
        // With an empty document only the member is raised; AddChannelLink writes it into the
        // document when it starts one.
        if (m_doc && !m_doc->NoChildren())
            SetGlobalId(value);
    }
}

// The counter holds the next free id: at 7 it hands out 7 and stores 8. It returns 0 when no id is
// left, and the caller holds m_lock.
int XMLDeviceInfo::HandOutId()
{
    if (!DataHelpers::HasNextId(m_idCounter, "data.xml"))
        return 0;
    const int id = m_idCounter++;
    SetGlobalId(m_idCounter);
    return id;
}

// An id of 0 asks for a new one; another id is kept and the counter moved past it. With the
// counter at 8, a given 12 raises it to 13, while a given 5 leaves it at 8.
bool XMLDeviceInfo::TakeId(int32_t* id)
{
    if (*id == 0) {
        *id = HandOutId();
        return *id != 0;
    }
    // Checked before 1 is added to the id below, which would overflow at the largest int.
    if (!DataHelpers::HasNextId(*id, "data.xml"))
        return false;
    if (*id >= m_idCounter)
        RaiseIdCounter(*id + 1);
    return true;
}

void XMLDeviceInfo::SetExcludedOrganizations(const std::vector<int>& ids)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Takes effect at the next write; the call itself does not mark the document as changed.
    m_excluded = ids;
}

// ---- record conversion

int XMLDeviceInfo::ParseDevice(const XMLElement* e, DEVICE_INFO* d)
{
    using DataHelpers::CopyText;
    // The numeric attributes are required and the texts are not. When one is missing the record is
    // already partly filled, so callers use it only after OK.
    if (!e->Attribute("ID"))
        return MISSING_ATTRIBUTE;
    d->ID = AttrInt(e, "ID");
    if (!e->Attribute("bIp"))
        return MISSING_ATTRIBUTE;
    d->bIp = AttrInt(e, "bIp");
    CopyText(d->MAC, e->Attribute("MAC"));
    CopyText(d->DevName, e->Attribute("DevName"));
    CopyText(d->Adress, e->Attribute("Adress"));
    if (!e->Attribute("Port"))
        return MISSING_ATTRIBUTE;
    d->Port = AttrInt(e, "Port");
    CopyText(d->UserName, e->Attribute("UserName"));
    CopyText(d->PassWord, e->Attribute("PassWord"));
    // Pairs each remaining required attribute with its field, so that they all go through the same
    // check.
    struct
    {
        const char* name;
        int32_t* field;
    } numbers[] = {
        {"TotalChannel", &d->TotalChannel}, {"DigitChannel", &d->DigitChannel},
        {"AlarmChannel", &d->AlarmChannel}, {"DevFac", &d->DevFac},
        {"DevType", &d->DevType},           {"OrgID", &d->OrgID},
    };
    for (const auto& n : numbers) {
        if (!e->Attribute(n.name))
            return MISSING_ATTRIBUTE;
        *n.field = AttrInt(e, n.name);
    }
    return OK;
}

// ID and OrgID are required, the same two that HasIdentity tests, so an element that passed that
// test parses here.
int XMLDeviceInfo::ParseOrganization(const XMLElement* e, ORG_INFO* org)
{
    if (!e->Attribute("ID"))
        return MISSING_ATTRIBUTE;
    org->ID = AttrInt(e, "ID");
    if (!e->Attribute("OrgID"))
        return MISSING_ATTRIBUTE;
    org->OrgID = AttrInt(e, "OrgID");
    DataHelpers::CopyText(org->OrgName, e->Attribute("OrgName"));
    org->OrgType = AttrInt(e, "OrgType");
    return OK;
}

// ID is the id of the device the channel belongs to, not an id of the link itself; a link has none
// and is found by all three values.
int XMLDeviceInfo::ParseChannelLink(const XMLElement* e, ORG_CHANNEL_INFO* link)
{
    if (!e->Attribute("ID"))
        return MISSING_ATTRIBUTE;
    link->ID = AttrInt(e, "ID");
    if (!e->Attribute("ChannelNo"))
        return MISSING_ATTRIBUTE;
    link->ChannelNo = AttrInt(e, "ChannelNo");
    if (!e->Attribute("OrgID"))
        return MISSING_ATTRIBUTE;
    link->OrgID = AttrInt(e, "OrgID");
    return OK;
}

// Uses the attribute names ParseDevice reads; a field added to one has to be added to the other,
// or the next load loses it. Attributes not named here stay on an existing element.
void XMLDeviceInfo::WriteDevice(XMLElement* e, const DEVICE_INFO* d)
{
    e->SetAttribute("ID", unsigned(d->ID));
    e->SetAttribute("bIp", d->bIp);
    e->SetAttribute("MAC", d->MAC);
    e->SetAttribute("DevName", d->DevName);
    e->SetAttribute("Adress", d->Adress);
    e->SetAttribute("Port", unsigned(d->Port));
    e->SetAttribute("UserName", d->UserName);
    e->SetAttribute("PassWord", d->PassWord);
    e->SetAttribute("TotalChannel", d->TotalChannel);
    e->SetAttribute("DigitChannel", d->DigitChannel);
    e->SetAttribute("AlarmChannel", d->AlarmChannel);
    e->SetAttribute("DevFac", d->DevFac);
    e->SetAttribute("DevType", d->DevType);
    e->SetAttribute("OrgID", unsigned(d->OrgID));
}

void XMLDeviceInfo::WriteOrganization(XMLElement* e, const ORG_INFO* org)
{
    e->SetAttribute("ID", unsigned(org->ID));
    e->SetAttribute("OrgID", unsigned(org->OrgID));
    e->SetAttribute("OrgName", org->OrgName);
    e->SetAttribute("OrgType", org->OrgType);
}

void XMLDeviceInfo::WriteChannelLink(XMLElement* e, const ORG_CHANNEL_INFO* link)
{
    e->SetAttribute("ID", unsigned(link->ID));
    e->SetAttribute("ChannelNo", link->ChannelNo);
    e->SetAttribute("OrgID", unsigned(link->OrgID));
}

// ---- organisations

XMLElement* XMLDeviceInfo::FindOrganizationElementBelow(XMLElement* parent, int id)
{
    if (!parent)
        return nullptr;
    // Depth first: the whole branch of one organisation is searched before its next sibling, and
    // the first element with the id is taken.
    for (XMLElement* c = parent->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        if (!HasIdentity(c))
            continue;
        if (AttrInt(c, "ID") == id)
            return c;
        if (XMLElement* found = FindOrganizationElementBelow(c, id))
            return found;
    }
    return nullptr;
}

XMLElement* XMLDeviceInfo::FindOrganizationElement(int id) const
{
    return FindOrganizationElementBelow(TopElement("OrgInfo"), id);
}

// Adds the organisation below the one named by its OrgID. Only while the tree is empty may that
// parent be missing; the new element then becomes the root directly under OrgInfo.
int XMLDeviceInfo::AddOrganization(ORG_INFO* org)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EnsureDocument();
    XMLElement* orgInfo = TopElement("OrgInfo");
    XMLElement* parent = orgInfo ? FindOrganizationElementBelow(orgInfo, org->OrgID) : nullptr;
    // A parent without an element would leave the group where the next load never reads it.
    const bool emptyTree = !orgInfo || !orgInfo->FirstChildElement("Org");
    if (!parent && !emptyTree)
        return NOT_FOUND;
    // Taken only after the parent was accepted, so a refused add uses up no id. A new id is
    // written back into the caller's record.
    if (!TakeId(&org->ID))
        return NO_ID;
    if (!orgInfo)
        orgInfo = m_doc->InsertEndChild(m_doc->NewElement("OrgInfo"))->ToElement();
    XMLElement* e = m_doc->NewElement("Org");
    WriteOrganization(e, org);
    (parent ? parent : orgInfo)->InsertEndChild(e);
    m_dirty = true;
    return OK;
}

// Rewrites the attributes in place. The element stays where it is in the tree even if OrgID
// differs; a change of parent goes through MoveOrganization.
int XMLDeviceInfo::ModifyOrganization(const ORG_INFO* org)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* e = FindOrganizationElement(org->ID);
    if (!e)
        return NOT_FOUND;
    WriteOrganization(e, org);
    m_dirty = true;
    return OK;
}

int XMLDeviceInfo::MoveOrganization(int id, int parentId)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* e = FindOrganizationElement(id);
    XMLElement* parent = FindOrganizationElement(parentId);
    if (!e || !parent)
        return NOT_FOUND;
    // Refuses a move into the organisation's own branch, which would cut that branch off from the
    // tree. Moving 5 below its child 7 climbs from 7 to 5 and stops; moving 5 below itself is met
    // in the first step.
    for (const tinyxml2::XMLNode* up = parent; up; up = up->Parent())
        if (up == e)
            return NOT_FOUND;
    ORG_INFO org;
    if (ParseOrganization(e, &org) != OK)
        return NOT_FOUND;
    // OrgID repeats the nesting, so both have to change together. The organisations below keep
    // their parents and move along, and devices need no change because they name the organisation
    // by its id.
    org.OrgID = parentId;
    // tinyxml2 takes the element from its former parent first.
    parent->InsertEndChild(e);
    WriteOrganization(e, &org);
    m_dirty = true;
    return OK;
}

// Appends the organisations below e without e itself, each parent before its children. OrgInfo can
// be passed as e to get the whole tree.
void XMLDeviceInfo::CollectChildren(XMLElement* e, std::vector<ORG_INFO>* out, bool allLevels) const
{
    for (XMLElement* c = e->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        if (!HasIdentity(c))
            continue;
        ORG_INFO org;
        ParseOrganization(c, &org);
        out->push_back(org);
        if (allLevels)
            CollectChildren(c, out, true);
    }
}

// Appends to out. An unknown id adds nothing and still gives OK, so the result does not tell
// whether the organisation exists.
int XMLDeviceInfo::GetChildOrganizations(int id, std::vector<ORG_INFO>* out, bool allLevels)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (XMLElement* e = FindOrganizationElement(id))
        CollectChildren(e, out, allLevels);
    return OK;
}

// Deletes an element after moving the cursors off it. A walk that stood on it continues with the
// next element of the same name, or ends if there is none.
void XMLDeviceInfo::RemoveElement(XMLElement* e)
{
    // Walk cursors never point at freed elements.
    if (m_walkCursor == e)
        m_walkCursor = e->NextSiblingElement(e->Name());
    if (m_orgCursor == e)
        m_orgCursor = e->NextSiblingElement(e->Name());
    m_deviceIndexValid = false; // it may point at the element
    e->Parent()->DeleteChild(e);
}

void XMLDeviceInfo::RemoveDeviceElements(const std::set<int>& orgIds)
{
    XMLElement* devices = TopElement("DeviceInfo");
    if (!devices)
        return;
    for (XMLElement* d = devices->FirstChildElement("Device"); d;) {
        // The next element has to be fetched before the current one is freed.
        XMLElement* next = d->NextSiblingElement("Device");
        if (d->Attribute("OrgID") && orgIds.count(AttrInt(d, "OrgID"))) {
            RemoveElement(d);
            m_dirty = true;
        }
        d = next;
    }
}

// Removes the organisations below id and the devices of the whole branch; withElement decides
// whether the organisation itself goes or stays empty. Devices that name id are removed even when
// no such organisation is found.
int XMLDeviceInfo::DeleteOrganization(int id, bool withElement)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* orgInfo = TopElement("OrgInfo");
    if (!orgInfo)
        return OK;
    std::set<int> orgIds{id};
    XMLElement* e = FindOrganizationElementBelow(orgInfo, id);
    if (e) {
        // The ids are collected before the elements go, since the devices can afterwards be
        // matched only by these numbers.
        std::vector<ORG_INFO> below;
        CollectChildren(e, &below, true);
        for (const ORG_INFO& o : below)
            orgIds.insert(o.ID);
        if (withElement) {
            RemoveElement(e);
        } else {
            for (XMLElement* c = e->FirstChildElement("Org"); c;) {
                XMLElement* next = c->NextSiblingElement("Org");
                RemoveElement(c);
                c = next;
            }
        }
    }
    RemoveDeviceElements(orgIds);
    m_dirty = true;
    return OK;
}

// Compares case-sensitively over the whole tree and returns the first match, a parent before its
// children.
int XMLDeviceInfo::GetOrganizationIdByName(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* orgInfo = TopElement("OrgInfo");
    if (!orgInfo || !name)
        return NOT_FOUND;
    std::vector<ORG_INFO> all;
    CollectChildren(orgInfo, &all, true);
    for (const ORG_INFO& o : all) {
        if (strcmp(o.OrgName, name) == 0)
            return o.ID;
    }
    return NOT_FOUND;
}

// Appends the branch parent first and records child ids: root 0 with children 1 and 2, and 3 below
// 1, gives the order 0, 1, 3, 2, where 0 lists 1 and 2, and 1 lists 3.
void XMLDeviceInfo::ReadTreeBelow(XMLElement* e, ORG_INFO* parent, std::vector<ORG_INFO>* out, std::set<int>* seen)
{
    for (XMLElement* c = e->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        ORG_INFO org;
        // An organisation that does not parse, has an id out of range or repeats an id already
        // seen is skipped with its whole branch, so ids in the result are unique.
        if (ParseOrganization(c, &org) != OK || !DataHelpers::HasNextId(org.ID, "data.xml")
            || !seen->insert(org.ID).second)
            continue;
        parent->Children.push_back(org.ID);
        const size_t at = out->size();
        out->push_back(org);
        // A copy, because the recursion appends to out and may move its storage; a pointer into
        // the vector would then be invalid. The children are put back by index afterwards.
        ORG_INFO filled = (*out)[at];
        ReadTreeBelow(c, &filled, out, seen);
        (*out)[at].Children = filled.Children;
    }
}

// Reads the tree from the first Org under OrgInfo, which counts as the root; further elements
// beside it are not read.
int XMLDeviceInfo::ReadOrganizationTree(std::vector<ORG_INFO>* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* orgInfo = TopElement("OrgInfo");
    XMLElement* rootElement = orgInfo ? orgInfo->FirstChildElement("Org") : nullptr;
    if (!rootElement)
        return NOT_FOUND;
    ORG_INFO root;
    if (ParseOrganization(rootElement, &root) != OK)
        return MISSING_ATTRIBUTE;
    if (!DataHelpers::HasNextId(root.ID, "data.xml"))
        return NO_ID;
    std::set<int> seen{root.ID};
    // Remembered because out may already hold entries: the tree is appended, and the root need not
    // be at index 0.
    const size_t rootAt = out->size();
    out->push_back(root);
    ORG_INFO filled = root;
    ReadTreeBelow(rootElement, &filled, out, &seen);
    (*out)[rootAt].Children = filled.Children;
    return OK;
}

// Starts a walk over the organisations directly under OrgInfo; nested ones are not visited.
int XMLDeviceInfo::GetFirstOrganization(ORG_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* orgInfo = TopElement("OrgInfo");
    m_orgCursor = orgInfo ? orgInfo->FirstChildElement("Org") : nullptr;
    return GetNextOrganization(out);
}

int XMLDeviceInfo::GetNextOrganization(ORG_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_orgCursor)
        return NOT_FOUND;
    XMLElement* e = m_orgCursor;
    // Moved on before parsing, so an element that does not parse returns its error once and the
    // next call goes on behind it. NOT_FOUND marks the end.
    m_orgCursor = e->NextSiblingElement("Org");
    return ParseOrganization(e, out);
}

// ---- devices

XMLElement* XMLDeviceInfo::FindDeviceElement(int id) const
{
    XMLElement* devices = TopElement("DeviceInfo");
    if (!devices)
        return nullptr;
    // By id through an index, built again after any element came or went: walking the list for
    // each look-up made a login of every device of a long list cost the square of its length.
    if (!m_deviceIndexValid) {
        m_deviceIndex.clear();
        for (XMLElement* d = devices->FirstChildElement("Device"); d; d = d->NextSiblingElement("Device"))
            if (d->Attribute("ID"))
                m_deviceIndex.try_emplace(AttrInt(d, "ID"), d);
        m_deviceIndexValid = true;
    }
    // The element is checked again because ModifyDevice can write another id without dropping the
    // index. If device 4 was rewritten as 9, the entry for 4 fails this test, and 9 is found by
    // the full walk below.
    auto it = m_deviceIndex.find(id);
    DEVICE_INFO dev;
    if (it != m_deviceIndex.end() && it->second->Attribute("ID") && AttrInt(it->second, "ID") == id
        && ParseDevice(it->second, &dev) == OK)
        return it->second;
    // The first element of the id does not read, or its id was rewritten: the whole list decides.
    for (XMLElement* d = devices->FirstChildElement("Device"); d; d = d->NextSiblingElement("Device")) {
        if (!d->Attribute("ID") || AttrInt(d, "ID") != id)
            continue;
        if (ParseDevice(d, &dev) == OK && dev.ID == id)
            return d;
    }
    return nullptr;
}

// A device with ID 0 gets a new id, written back to the caller. The change stays in memory until a
// later save.
int XMLDeviceInfo::AddDevice(DEVICE_INFO* dev)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EnsureDocument();
    if (!TakeId(&dev->ID))
        return NO_ID;
    XMLElement* devices = TopElement("DeviceInfo");
    if (!devices)
        devices = m_doc->InsertEndChild(m_doc->NewElement("DeviceInfo"))->ToElement();
    XMLElement* e = m_doc->NewElement("Device");
    WriteDevice(e, dev);
    devices->InsertEndChild(e);
    m_deviceIndexValid = false;
    m_dirty = true;
    return OK;
}

// Adds all devices and saves at once, or adds none. With the counter at 20, three devices with ID
// 0 get 20, 21 and 22; if the write fails, their elements are removed, the counter is 20 again and
// the caller's ids are 0 again.
int XMLDeviceInfo::AddDevices(std::vector<DEVICE_INFO>& devs)
{
    // Must come before the lock, because the batch is saved through SaveLocked, which does not run
    // the hook.
    BeforeWrite();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EnsureDocument();
    const int counter = m_idCounter;
    const XMLElement* global = TopElement("GlobalID");
    const bool hadGlobal = global != nullptr;
    // The original text is kept, not a number, so that undoing restores the attribute exactly; it
    // is empty when there was no attribute.
    const QByteArray globalText = global && global->Attribute("ID") ? QByteArray(global->Attribute("ID"))
                                                                    : QByteArray();
    const bool wasDirty = m_dirty;
    XMLElement* devices = TopElement("DeviceInfo");
    const bool hadDevices = devices != nullptr;
    if (!devices)
        devices = m_doc->InsertEndChild(m_doc->NewElement("DeviceInfo"))->ToElement();
    // Everything behind this element belongs to the batch; it is null when the list was empty.
    XMLElement* lastBefore = devices->LastChildElement();
    const std::vector<DEVICE_INFO> given = devs;
    int result = OK;
    for (DEVICE_INFO& dev : devs) {
        // The first device without an id ends the loop, and the devices already added are undone
        // below.
        if (!TakeId(&dev.ID)) {
            result = NO_ID;
            break;
        }
        XMLElement* e = m_doc->NewElement("Device");
        WriteDevice(e, &dev);
        devices->InsertEndChild(e);
        m_deviceIndexValid = false;
    }
    m_dirty = true;
    if (result == OK)
        result = SaveLocked();
    if (result == OK)
        return OK;
    // Back to the document as it was: the new elements, the counter and its element.
    if (!hadDevices) {
        // The list was created in this call under the lock, so the new devices go with it and no
        // walk can be inside it.
        RemoveElement(devices);
    } else {
        XMLElement* first = lastBefore ? lastBefore->NextSiblingElement() : devices->FirstChildElement();
        while (first) {
            XMLElement* next = first->NextSiblingElement();
            RemoveElement(first);
            first = next;
        }
    }
    // Set directly, since RaiseIdCounter would not lower it.
    m_idCounter = counter;
    if (XMLElement* g = TopElement("GlobalID")) {
        if (!hadGlobal)
            RemoveElement(g);
        else if (globalText.isEmpty())
            g->DeleteAttribute("ID");
        else
            g->SetAttribute("ID", globalText.constData());
    }
    // Unsaved changes from before this call remain due for saving; otherwise the document counts
    // as unchanged again.
    m_dirty = wasDirty;
    devs = given;
    return result;
}

// Collects the keys in one pass, so that many devices can be checked without a walk for each. An
// address cam1 with port 8000 becomes "cam1:8000"; empty serials are left out, and either set may
// be null.
void XMLDeviceInfo::GetDeviceIdentities(std::set<std::string>* addressPorts, std::set<std::string>* serials)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* devices = TopElement("DeviceInfo");
    for (XMLElement* d = devices ? devices->FirstChildElement("Device") : nullptr; d;
         d = d->NextSiblingElement("Device")) {
        DEVICE_INFO dev;
        if (ParseDevice(d, &dev) != OK)
            continue;
        if (addressPorts)
            addressPorts->insert(std::string(dev.Adress) + ':' + std::to_string(dev.Port));
        if (serials && dev.MAC[0])
            serials->insert(dev.MAC);
    }
}

// With saveNow the result is that of the write. If the write fails, the change stays in the
// document and stays marked, so the thread tries again.
int XMLDeviceInfo::ModifyDevice(int id, const DEVICE_INFO* dev, bool saveNow)
{
    if (saveNow)
        BeforeWrite();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* e = FindDeviceElement(id);
    if (!e)
        return NOT_FOUND;
    WriteDevice(e, dev);
    m_dirty = true;
    return saveNow ? SaveLocked() : OK;
}

int XMLDeviceInfo::DeleteDevice(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* e = FindDeviceElement(id);
    if (!e)
        return NOT_FOUND;
    RemoveElement(e);
    m_dirty = true;
    return OK;
}

// Deletes many devices in one walk and returns how many went. An id leaves the set once matched,
// so one element per id is removed and the walk stops when the set is empty.
int XMLDeviceInfo::DeleteDevices(const std::set<int>& ids)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* devices = TopElement("DeviceInfo");
    if (!devices || ids.empty())
        return 0;
    std::set<int> left = ids;
    int removed = 0;
    for (XMLElement* d = devices->FirstChildElement("Device"); d && !left.empty();) {
        XMLElement* next = d->NextSiblingElement("Device");
        if (d->Attribute("ID") && left.erase(AttrInt(d, "ID")) > 0) {
            RemoveElement(d);
            ++removed;
        }
        d = next;
    }
    if (removed > 0)
        m_dirty = true;
    return removed;
}

// Takes only devices that name this very organisation; those of organisations below it stay.
int XMLDeviceInfo::DeleteDevicesOfOrganization(int orgId)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    RemoveDeviceElements({orgId});
    return OK;
}

// Calls match for each readable device until one fits. It runs under m_lock with the walk in
// progress, so it must not delete devices.
bool XMLDeviceInfo::AnyDevice(const std::function<bool(const DEVICE_INFO&)>& match)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* devices = TopElement("DeviceInfo");
    if (!devices)
        return false;
    for (XMLElement* d = devices->FirstChildElement("Device"); d; d = d->NextSiblingElement("Device")) {
        DEVICE_INFO dev;
        if (ParseDevice(d, &dev) == OK && match(dev))
            return true;
    }
    return false;
}

bool XMLDeviceInfo::HasDeviceAddress(const char* address, int port)
{
    return address && AnyDevice([&](const DEVICE_INFO& d) { return strcmp(d.Adress, address) == 0 && d.Port == port; });
}

bool XMLDeviceInfo::HasDeviceSerial(const char* serial)
{
    return serial && AnyDevice([&](const DEVICE_INFO& d) { return strcmp(d.MAC, serial) == 0; });
}

bool XMLDeviceInfo::HasDeviceName(const char* name)
{
    return name && AnyDevice([&](const DEVICE_INFO& d) { return strcmp(d.DevName, name) == 0; });
}

// Reads the element at the cursor as a device when dev is given, else as a link. The cursor moves
// on first, so the caller may delete the element just returned and go on walking.
int XMLDeviceInfo::ReadWalk(XMLElement*& cursor, const char* name, DEVICE_INFO* dev, ORG_CHANNEL_INFO* link)
{
    if (!cursor)
        return NOT_FOUND;
    XMLElement* e = cursor;
    cursor = e->NextSiblingElement(name);
    return dev ? ParseDevice(e, dev) : ParseChannelLink(e, link);
}

int XMLDeviceInfo::GetFirstDevice(DEVICE_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* devices = TopElement("DeviceInfo");
    // Device and link walks share this cursor, so starting one ends the other; they must not be
    // interleaved.
    m_walkCursor = devices ? devices->FirstChildElement("Device") : nullptr;
    return ReadWalk(m_walkCursor, "Device", out, nullptr);
}

int XMLDeviceInfo::GetNextDevice(DEVICE_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return ReadWalk(m_walkCursor, "Device", out, nullptr);
}

// ---- channel links

XMLElement* XMLDeviceInfo::FindChannelLinkElement(int dev, int org, int channel) const
{
    XMLElement* links = TopElement("VideoChannelInfo");
    if (!links)
        return nullptr;
    // A link counts as the same only if device, organisation and channel all agree; one channel
    // may be linked in several organisations.
    const ORG_CHANNEL_INFO wanted{dev, org, channel};
    for (XMLElement* v = links->FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        ORG_CHANNEL_INFO link;
        if (ParseChannelLink(v, &link) == OK && link == wanted)
            return v;
    }
    return nullptr;
}

// Adds the link at the end, or with insert right behind the link given as after. It does not look
// for an equal link; HasChannelLink can tell beforehand.
int XMLDeviceInfo::AddChannelLink(const ORG_CHANNEL_INFO* link, const ORG_CHANNEL_INFO* after, bool insert)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_doc || m_doc->NoChildren()) {
        EnsureDocument();
        // A document started here gets the current counter as well, so that ids continue from it
        // after the file is loaded again.
        SetGlobalId(m_idCounter);
    }
    XMLElement* links = TopElement("VideoChannelInfo");
    if (!links)
        links = m_doc->InsertEndChild(m_doc->NewElement("VideoChannelInfo"))->ToElement();
    XMLElement* e = m_doc->NewElement("Video");
    WriteChannelLink(e, link);
    if (insert && after) {
        // An ID of -1 in after means the first place, and a link that is not found leads there
        // too.
        XMLElement* prev = after->ID == -1 ? nullptr
                                           : FindChannelLinkElement(after->ID, after->OrgID, after->ChannelNo);
        if (prev)
            links->InsertAfterChild(prev, e);
        else
            links->InsertFirstChild(e);
    } else {
        links->InsertEndChild(e);
    }
    m_dirty = true;
    return OK;
}

int XMLDeviceInfo::DeleteChannelLink(int dev, int org, int channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* e = FindChannelLinkElement(dev, org, channel);
    if (!e)
        return NOT_FOUND;
    RemoveElement(e);
    m_dirty = true;
    return OK;
}

bool XMLDeviceInfo::HasChannelLink(int dev, int org, int channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return FindChannelLinkElement(dev, org, channel) != nullptr;
}

int XMLDeviceInfo::GetFirstChannelLink(ORG_CHANNEL_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    XMLElement* links = TopElement("VideoChannelInfo");
    m_walkCursor = links ? links->FirstChildElement("Video") : nullptr;
    return ReadWalk(m_walkCursor, "Video", nullptr, out);
}

int XMLDeviceInfo::GetNextChannelLink(ORG_CHANNEL_INFO* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return ReadWalk(m_walkCursor, "Video", nullptr, out);
}

// Empties the document and drops what pointed into it. The path, the id counter and the save flags
// stay as they were.
void XMLDeviceInfo::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_doc)
        m_doc->Clear();
    m_deviceIndexValid = false;
    m_walkCursor = nullptr;
    m_orgCursor = nullptr;
}

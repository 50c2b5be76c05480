/*
 * Holds user entries in a map keyed by id and converts them to and from an XML document. Loading
 * passes the parsed document to ReadDocument, and saving writes what BuildDocument makes from the
 * map. Both paths share m_damaged, which load sets and the save check takes into account. New ids
 * come from a counter stored in the document beside the entries. A walk begins with GetFirst and
 * goes on with GetNext until that returns -1.
 */
#include "data/usernamelist.h"

#include "data/datahelpers.h"
#include "data/xmldocfile.h"

#include <tinyxml2.h>

using namespace tinyxml2;

int CUserNameList::LoadFile(const char* path)
{
    if (!path)
        return CXmlDocFile::ErrNoPath;
    XMLDocument doc;
    const QString file = QString::fromUtf8(path);
    const CXmlDocFile::LoadState state = CXmlDocFile::Load(file, doc);
    // Set before the early return, so a later SaveFile knows that the file was there but
    // unreadable.
    m_damaged = (state == CXmlDocFile::Unreadable);
    if (state != CXmlDocFile::Loaded)
        return CXmlDocFile::ErrFile;
    // Cleared only once the document has loaded: a file that fails to load leaves the earlier
    // entries in place.
    Clear();
    const int result = ReadDocument(doc);
    // ReadDocument stops at the first bad element and the entries before it stay in the map, so
    // the list is marked as partial.
    if (result != 0) {
        m_damaged = true;
        CXmlDocFile::KeepAside(file);
    }
    return result;
}

int CUserNameList::SaveFile(const char* path, bool overwriteDamaged)
{
    if (const int refused = CXmlDocFile::CheckSave(path != nullptr, m_damaged, overwriteDamaged))
        return refused;
    XMLDocument doc;
    if (const int built = BuildDocument(doc))
        return built;
    return CXmlDocFile::SaveResult(QString::fromUtf8(path), doc, m_damaged);
}

int CUserNameList::ReadDocument(const XMLDocument& doc)
{
    const XMLElement* root = doc.FirstChildElement("Userinfo");
    if (!root)
        return CXmlDocFile::ErrNoRoot;
    // GlobalID is optional; without it m_nextId keeps the value it had.
    if (const XMLElement* global = root->FirstChildElement("GlobalID")) {
        const char* id = global->Attribute("ID");
        if (!id)
            return -401;
        m_nextId = CXmlDocFile::ToInt(id);
    }
    for (const XMLElement* u = root->FirstChildElement("User"); u; u = u->NextSiblingElement("User")) {
        const char* id = u->Attribute("UserID");
        if (!id)
            return -401;
        const char* name = u->Attribute("UserName");
        if (!name)
            return -402;
        USER_LIST_ITEM item;
        item.UserID = CXmlDocFile::ToInt(id);
        item.UserName = CXmlDocFile::Cut(QString::fromUtf8(name), USER_LIST_ITEM::NameBytes);
        // When a UserID occurs twice, the later element replaces the earlier one.
        m_items[item.UserID] = item;
    }
    return 0;
}

int CUserNameList::BuildDocument(XMLDocument& doc) const
{
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "UTF-8", "Userinfo");
    XMLElement* global = doc.NewElement("GlobalID");
    global->SetAttribute("ID", m_nextId);
    root->InsertEndChild(global);
    for (const auto& entry : m_items) {
        XMLElement* u = doc.NewElement("User");
        u->SetAttribute("UserID", entry.second.UserID);
        u->SetAttribute("UserName", entry.second.UserName.toUtf8().constData());
        root->InsertEndChild(u);
    }
    return 0;
}

int CUserNameList::Add(USER_LIST_ITEM& item)
{
    if (item.UserName.isEmpty() || Contains(item.UserName))
        return -1;
    if (!DataHelpers::HasNextId(m_nextId, "userlist.xml"))
        return -1;
    // The caller's item is changed too: it comes back with the cut name and its new id. With
    // m_nextId at 5 the item gets 5 and the next one 6.
    item.UserName = CXmlDocFile::Cut(item.UserName, USER_LIST_ITEM::NameBytes);
    item.UserID = m_nextId++;
    m_items[item.UserID] = item;
    return item.UserID;
}

bool CUserNameList::Contains(const QString& name) const
{
    if (name.isEmpty())
        return false;
    for (const auto& entry : m_items) {
        // Looser than DeleteByName and Rename, which match exactly: a stored "Anna" blocks adding
        // "anna", but DeleteByName("anna") does not remove it.
        if (entry.second.UserName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int CUserNameList::DeleteByName(const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->second.UserName == name) {
            // The erase invalidates the iterator, so the loop must end here; of several equal
            // names only the one with the lowest id goes.
            m_items.erase(it);
            return 0;
        }
    }
    return -1;
}

int CUserNameList::Rename(const QString& from, const QString& to)
{
    int renamed = 0;
    for (auto& entry : m_items) {
        if (!from.isEmpty() && entry.second.UserName == from) {
            entry.second.UserName = CXmlDocFile::Cut(to, USER_LIST_ITEM::NameBytes);
            ++renamed;
        }
    }
    return renamed;
}

int CUserNameList::DeleteById(int id)
{
    return m_items.erase(id) ? 0 : -1;
}

int CUserNameList::GetById(int id, USER_LIST_ITEM& item) const
{
    const auto it = m_items.find(id);
    if (it == m_items.end())
        return -1;
    item = it->second;
    return 0;
}

int CUserNameList::GetFirst(USER_LIST_ITEM& item)
{
    if (m_items.empty()) {
        m_cursorValid = false;
        return -1;
    }
    m_cursorKey = m_items.begin()->first;
    m_cursorValid = true;
    item = m_items.begin()->second;
    return 0;
}

int CUserNameList::GetNext(USER_LIST_ITEM& item, bool erase)
{
    if (!m_cursorValid)
        return -1;
    // The cursor is a key, so entries removed behind its back cannot leave it dangling.
    if (erase)
        m_items.erase(m_cursorKey);
    // Finds the next greater id whether or not the cursor's entry still exists: with ids 1, 4, 7
    // and the cursor at 4, erasing 4 still leads to 7.
    const auto it = m_items.upper_bound(m_cursorKey);
    if (it == m_items.end()) {
        m_cursorValid = false;
        return -1;
    }
    m_cursorKey = it->first;
    item = it->second;
    return 0;
}

void CUserNameList::Clear()
{
    // m_nextId is left alone, so numbering goes on after a clear.
    m_items.clear();
    m_cursorValid = false;
}

void CUserNameList::CopyFrom(const CUserNameList& other)
{
    m_items = other.m_items;
    m_nextId = other.m_nextId;
    // The old cursor key belonged to the replaced entries, so a walk has to start again with
    // GetFirst.
    m_cursorValid = false;
}

// The caller owns the returned list and must delete it.
CUserNameList* CUserNameList::Clone() const
{
    auto* copy = new CUserNameList();
    copy->CopyFrom(*this);
    return copy;
}

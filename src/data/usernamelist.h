#pragma once

#include <QString>

#include <cstdint>
#include <map>

namespace tinyxml2 {
class XMLDocument;
}

// One entry of userlist.xml.
struct USER_LIST_ITEM
{
    enum {
        NameBytes = 256
    };
    QString UserName; // at most 255 bytes of UTF-8
    int32_t UserID = 0;
};

// userlist.xml: plain list of user names and ids. Codes: 0 success; -1 not found or refused; -101 no
// path; -102 file cannot be read or written; -103 save refused over a file that was not fully read;
// -201 no Userinfo root; -401 GlobalID without ID or User without UserID; -402 User without UserName.
class CUserNameList
{
public:
    int LoadFile(const char* path);
    int SaveFile(const char* path, bool overwriteDamaged = false);
    bool IsDamaged() const { return m_damaged; }
    int ReadDocument(const tinyxml2::XMLDocument& doc);
    int BuildDocument(tinyxml2::XMLDocument& doc) const;

    // Gives the item the next id and stores it; returns that id, or -1 for an empty name or a name
    // that is listed already (letter case ignored).
    int Add(USER_LIST_ITEM& item);
    bool Contains(const QString& name) const;
    int DeleteByName(const QString& name);
    // Gives the entries named exactly from the name to; how many were renamed.
    int Rename(const QString& from, const QString& to);
    int DeleteById(int id);
    int GetById(int id, USER_LIST_ITEM& item) const;
    int GetFirst(USER_LIST_ITEM& item);
    int GetNext(USER_LIST_ITEM& item, bool erase);
    void Clear();
    void CopyFrom(const CUserNameList& other);
    CUserNameList* Clone() const;
    int Count() const { return static_cast<int>(m_items.size()); }
    int NextId() const { return m_nextId; }

private:
    std::map<int32_t, USER_LIST_ITEM> m_items;
    int32_t m_cursorKey = 0;
    bool m_cursorValid = false;
    int32_t m_nextId = 1;
    bool m_damaged = false;
};

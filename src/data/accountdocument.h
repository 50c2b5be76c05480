#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include <tinyxml2.h>

#include <functional>
#include <initializer_list>

// One read of userinfo.xml or roleinfo.xml: root with a MaxID counter and a list of items, each item
// with its channel rights as chnl children. The user and role operations open one, change it and
// write it back.
class CAccountDocument
{
public:
    CAccountDocument(const QString& path, const char* rootName, const char* listName, const char* itemName);

    // 0, -101 (no data folder) or -102 (cannot be read). A missing file is -102 unless createMissing
    // is set, which starts from the default document (written only by Write). An existing file that
    // cannot be read is never replaced: it is copied aside and reported.
    int Open(bool createMissing);
    bool WasMissing() const { return m_missing; }
    // beforeReplace runs once the new content is on the disk, before it takes the file's place; false
    // from it leaves the file as it was.
    int Write(const std::function<bool()>& beforeReplace = {});
    // Writes first, then second; when second cannot be written, first gets back the bytes it held
    // before (or goes again when there was none), so the two files change together or not at all.
    // 0, or the failing write's result.
    static int WriteBoth(CAccountDocument& first, CAccountDocument& second);
    void BuildDefault();

    // Whole operations shared by users and roles; each opens the document itself.
    int CreateDefaultFile(); // replaces the file (an unreadable one is copied aside first)
    void CreateIfMissing();  // an unreadable file is left alone
    QString Lookup(const char* byAttr, const QString& value, const char* wanted);
    int ChannelRightsOf(QMap<QString, QString>& rights, const QString& name);
    int RemoveByName(const QString& name);
    // Whether an item other than the one stored as except has the name once cleaned, letter case
    // aside: the record database names a user's tables without case, so such a name is taken.
    bool NameTaken(const QString& name, const QString& except);
    // Fills id -> name for the items with a counted id that pass `accept` (the first item of an id wins).
    template <class Accept>
    bool NamesOf(QMap<QString, QString>& names, Accept accept)
    {
        if (Open(false) != 0)
            return false;
        for (const tinyxml2::XMLElement* item : CountedItems()) {
            const QString id = Attr(item, "id");
            if (accept(item) && !names.contains(id))
                names.insert(id, Attr(item, "name"));
        }
        return true;
    }

    tinyxml2::XMLDocument& Doc() { return m_doc; }
    // The first item whose attribute equals value; never an item for an empty value.
    tinyxml2::XMLElement* Find(const char* attrName, const QString& value);
    tinyxml2::XMLElement* List();
    // Whether the opened document has its list element (List() makes one where it is missing).
    bool HasList() const;
    // The stored counter (0 when missing).
    int MaxId() const;
    // The largest item id in the list (0 without items).
    int LargestId() const;
    // Whether the counter is missing, not a number, below an item id or so high that it can give
    // no next id; why names what is wrong, with the counter's text as stored.
    bool CounterWrong(QString* why = nullptr) const;
    // Sets a wrong counter to the largest item id and writes the document, after copying the file
    // as it was aside (copy gets its path). 1 repaired, 0 nothing to repair, negative: the result of
    // Open or Write (nothing changed on disk).
    int RepairCounter(QString* why, QString* copy);
    // Whether two items have names that are the same once cleaned (CleanDisplayName) while at least
    // one of them is not stored clean: "ad\u200Bmin" or "admin " beside "admin"; with apartInCase
    // also two stored clean that differ in letter case only ("guard" beside "Guard"). why names
    // both as stored, the hidden characters written out. Needs an opened document.
    bool NamesAlike(QString* why, bool apartInCase = false);

    // The longest name the users page takes, in UTF-8 bytes; a name made up here fits it too.
    static constexpr int kMaxNameBytes = 32;
    // One item's stored name and the name it is given.
    struct NameChange
    {
        QString from;
        QString to;
        bool numbered = false; // another item keeps the cleaned form (letter case aside)
        QString holder;        // numbered: that item's name as stored
    };
    // What names the items elsewhere follows them in two steps. prepare runs before the document
    // is written, with the changes (each stored name once: its first item's): it changes what it
    // can change for good and holds the rest back (the record database's transaction); false (why
    // says what failed) leaves every file as it was. finish runs with true once the document's new
    // content is on the disk, just before it takes the file's place: it settles what was held
    // back, and false (why) undoes everything, as finish(false) does when the document could not
    // be written.
    struct FollowNames
    {
        std::function<bool(const QVector<NameChange>& changes, QString* why)> prepare;
        std::function<bool(bool keep, QString* why)> finish;
    };
    // Gives every item a name that shows as itself and as no other. A stored name the cleaner
    // changes takes its cleaned form; where several items are the same once cleaned, letter case
    // aside (the record database names a user's tables without case), an item stored clean keeps
    // its name (else the first such item takes the cleaned form) and each other one the first
    // "<cleaned> (2)", "<cleaned> (3)" ... that no item holds or is given, letter case aside, cut
    // to fit kMaxNameBytes and the cipher. With apartInCase, of the items stored clean that differ
    // in letter case only one keeps its name ("admin" where it is one of them, else the first) and
    // the others are numbered too; items stored under the very same name stay as they are.
    // The attributes in cipheredWithName are enciphered anew with the new name (a text that does
    // not decipher is left: it grants nothing). The file as it was is copied aside first (copy gets
    // its path); why lists the changes. 1 renamed, 0 nothing to rename, kNotFollowed when follow
    // failed, else the result of Open or Write (the document unchanged on disk). Nothing is
    // changed unless the document can be replaced and its copy aside reads back as the file is.
    static constexpr int kNotFollowed = -104;
    int CleanStoredNames(std::initializer_list<const char*> cipheredWithName, const FollowNames& follow, QString* why,
                         QString* copy, bool apartInCase = false);
    // Appends a new item with the next id; the id is written first.
    tinyxml2::XMLElement* AppendItem();
    // Items with an id of 1 or more, in document order. The items present count, never the counter:
    // a counter that was lost or lowered by hand hides no user or role.
    QList<tinyxml2::XMLElement*> CountedItems();

    static QString Attr(const tinyxml2::XMLElement* el, const char* name);
    // Overwrites an attribute only where the item has it already.
    static void Overwrite(tinyxml2::XMLElement* el, const char* name, const QString& value);
    static void SetChannelRights(tinyxml2::XMLElement* el, const QMap<QString, QString>* rights);
    static void GetChannelRights(const tinyxml2::XMLElement* el, QMap<QString, QString>& rights);

private:
    QString m_path;
    const char* m_rootName;
    const char* m_listName;
    const char* m_itemName;
    tinyxml2::XMLDocument m_doc;
    tinyxml2::XMLElement* m_root = nullptr;
    bool m_missing = false;
};

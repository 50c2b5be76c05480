/*
 * Keeps an XML list of named items with ids, a MaxID counter and channel rights, and does the
 * edits that need the whole document. Open fills m_doc and points m_root into it. The lookups and
 * edits work on that tree in memory, and a change reaches the disk only through Write. Operations
 * such as RemoveByName, RepairCounter and CleanStoredNames open the document themselves, while
 * AppendItem, List and Find expect an earlier successful Open. Names are compared through
 * CleanDisplayName, mostly with letter case folded as well, and CleanStoredNames uses both to
 * rename items whose names collide.
 */
#include "data/accountdocument.h"

#include "core/blowfish.h"
#include "core/toolfunction.h"
#include "data/datafile.h"
#include "data/datahelpers.h"
#include "data/documentgroupsave.h"
#include "data/xmldocfile.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <limits>

using namespace tinyxml2;

namespace {
// Decimal digits (an optional minus first) whose value a 32-bit id cannot hold.
bool OutsideInt32(const QByteArray& text)
{
    // A lone "-" leaves no digits and is not called out of range. "2147483648" is, being one above
    // the largest 32-bit value, and so is a number too long even for 64 bits, where toLongLong
    // fails.
    const QByteArray digits = text.startsWith('-') ? text.mid(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return !ok || value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min();
}

// Names as the record database tells its tables apart: without letter case.
QString Folded(const QString& name)
{
    return name.toCaseFolded();
}

// The first of "<name> (2)", "<name> (3)" ... whose folded form is not taken and that fits maxBytes
// of UTF-8, the name cut on a character boundary where it must be. One of the first taken.size() + 1
// is free.
QString NumberedName(const QString& name, int maxBytes, const QSet<QString>& takenFolded)
{
    QString numbered;
    for (int n = 2; n <= int(takenFolded.size()) + 2; ++n) {
        const QString number = QStringLiteral("(%1)").arg(n);
        // The number and the blank before it are set aside first: with maxBytes 32 and "(2)", 32 -
        // 3 - 1 leaves 28 bytes for the name.
        const int room = maxBytes - int(number.toUtf8().size()) - 1;
        // Cleaned again after the cut, which may have ended on a blank and would otherwise give
        // two blanks before the number.
        const QString base = CleanDisplayName(CXmlDocFile::Cut(name, room + 1));
        numbered = base.isEmpty() ? number : base + QLatin1Char(' ') + number;
        if (!takenFolded.contains(Folded(numbered)))
            break;
    }
    return numbered;
}
} // namespace

// The three element names are kept as bare pointers, so they must outlive the document; string
// literals do.
CAccountDocument::CAccountDocument(const QString& path, const char* rootName, const char* listName,
                                   const char* itemName)
    : m_path(path), m_rootName(rootName), m_listName(listName), m_itemName(itemName)
{
}

int CAccountDocument::Open(bool createMissing)
{
    if (m_path.isEmpty())
        return CXmlDocFile::ErrNoPath;
    switch (CXmlDocFile::Load(m_path, m_doc)) {
    case CXmlDocFile::Unreadable: return CXmlDocFile::ErrFile;
    case CXmlDocFile::Missing:
        // Missing and unreadable both come back as ErrFile; m_missing is what lets CreateIfMissing
        // tell them apart.
        m_missing = true;
        if (!createMissing)
            return CXmlDocFile::ErrFile;
        BuildDefault();
        return 0;
    case CXmlDocFile::Loaded: break;
    }
    m_root = m_doc.FirstChildElement(m_rootName);
    // A file that loads but has another root element counts as unreadable too. It is copied aside
    // here, and m_root stays null.
    if (!m_root) {
        CXmlDocFile::KeepAside(m_path);
        return CXmlDocFile::ErrFile;
    }
    return 0;
}

int CAccountDocument::Write(const std::function<bool()>& beforeReplace)
{
    if (!beforeReplace)
        return CXmlDocFile::Save(m_path, m_doc) ? 0 : CXmlDocFile::ErrFile;
    // With a hook the document is printed to memory first, since WritePrivate takes finished bytes
    // and calls the hook between writing them and replacing the file. An empty path fails before
    // the hook can run.
    const QByteArray bytes = CXmlDocFile::Print(m_doc);
    return !m_path.isEmpty() && CDataFile::WritePrivate(m_path, bytes.constData(), bytes.size(), nullptr, beforeReplace)
        ? 0
        : CXmlDocFile::ErrFile;
}

int CAccountDocument::WriteBoth(CAccountDocument& first, CAccountDocument& second)
{
    // Set by whichever writer ran last. The lambdas hold it by reference, which is sound because
    // Run finishes before this function returns.
    int result = 0;
    CDocumentGroupSave save;
    for (CAccountDocument* doc : {&first, &second})
        save.Add(doc->m_path, [doc, &result] {
            result = doc->Write();
            return result == 0;
        });
    if (save.Run())
        return 0;
    for (const QString& path : save.NotPutBack())
        qWarning().noquote() << "could not put back" << path << "after" << save.FailedPath() << "could not be written";
    // The group can fail while result is still 0, for instance before a writer has run; ErrFile
    // then keeps the failure from being returned as success.
    return result ? result : int(CXmlDocFile::ErrFile);
}

// Builds the tree in memory only. The counter starts at 0, so the first AppendItem hands out id 1.
void CAccountDocument::BuildDefault()
{
    m_root = CXmlDocFile::BeginRoot(m_doc, "utf-8", m_rootName);
    XMLElement* maxId = m_doc.NewElement("MaxID");
    maxId->SetAttribute("value", "0");
    m_root->InsertEndChild(maxId);
    m_root->InsertEndChild(m_doc.NewElement(m_listName));
}

int CAccountDocument::CreateDefaultFile()
{
    // Opened for its side effect: a file with the wrong root is copied aside before it is
    // replaced. Any result but ErrNoPath is passed over because the content is built anew below.
    if (Open(true) == CXmlDocFile::ErrNoPath)
        return CXmlDocFile::ErrNoPath;
    BuildDefault();
    return Write();
}

void CAccountDocument::CreateIfMissing()
{
    if (Open(false) != 0 && m_missing)
        CreateDefaultFile();
}

QString CAccountDocument::Lookup(const char* byAttr, const QString& value, const char* wanted)
{
    if (Open(false) != 0)
        return QString();
    return Attr(Find(byAttr, value), wanted);
}

// Returns -1 when no item has the name, apart from the codes of Open. The rights are added to the
// map, so entries already in it stay unless the item has the same channel id.
int CAccountDocument::ChannelRightsOf(QMap<QString, QString>& rights, const QString& name)
{
    if (const int r = Open(false))
        return r;
    const XMLElement* item = Find("name", name);
    if (!item)
        return -1;
    GetChannelRights(item, rights);
    return 0;
}

int CAccountDocument::RemoveByName(const QString& name)
{
    if (const int r = Open(false))
        return r;
    XMLElement* item = Find("name", name);
    if (!item)
        return -1;
    // DeleteChild frees the item, so the pointer is dead afterwards. MaxID is left alone: with the
    // counter at 7, removing item 7 still makes the next one 8.
    item->Parent()->DeleteChild(item);
    return Write();
}

bool CAccountDocument::NameTaken(const QString& name, const QString& except)
{
    // HasList comes before List, which would otherwise add an empty list element during a mere
    // question. A document that cannot be opened answers false, so false does not prove that the
    // name is free.
    if (name.isEmpty() || Open(false) != 0 || !HasList())
        return false;
    const QString folded = Folded(CleanDisplayName(name));
    for (const XMLElement* e = List()->FirstChildElement(m_itemName); e; e = e->NextSiblingElement(m_itemName)) {
        const QString stored = Attr(e, "name");
        // The item being renamed is left out by its exact stored name, not its cleaned one. With
        // "Guard" stored, "guard " is taken, unless except is "Guard".
        if (e->Attribute("name") && stored != except && Folded(CleanDisplayName(stored)) == folded)
            return true;
    }
    return false;
}

XMLElement* CAccountDocument::Find(const char* attrName, const QString& value)
{
    return CXmlDocFile::FindByAttribute(m_root, m_itemName, attrName, value);
}

// Dereferences m_root unchecked, so the document must be open. A list made here lives in memory
// until the next Write.
XMLElement* CAccountDocument::List()
{
    XMLElement* list = m_root->FirstChildElement(m_listName);
    if (!list) {
        list = m_doc.NewElement(m_listName);
        m_root->InsertEndChild(list);
    }
    return list;
}

int CAccountDocument::MaxId() const
{
    const XMLElement* maxId = m_root ? m_root->FirstChildElement("MaxID") : nullptr;
    return maxId ? CXmlDocFile::ToInt(maxId->Attribute("value")) : 0;
}

XMLElement* CAccountDocument::AppendItem()
{
    // Ids are never handed out twice: the next id is above MaxID and above every id in the list,
    // even when the counter was lost or lowered by hand.
    int last = MaxId();
    // Takes the highest of the counter and the ids present: MaxID 4 with items 2 and 9 gives the
    // new item id 10 and sets MaxID to 10.
    XMLElement* list = List();
    for (const XMLElement* e = list->FirstChildElement(m_itemName); e; e = e->NextSiblingElement(m_itemName)) {
        const int id = CXmlDocFile::ToInt(e->Attribute("id"));
        // An id that HasNextId turns down does not raise the maximum, so one such item cannot
        // block all further ones.
        if (DataHelpers::HasNextId(id, m_rootName))
            last = std::max(last, id);
    }
    // The counter gets no such allowance. The caller must expect nullptr here, returned before the
    // counter or an item is touched.
    if (!DataHelpers::HasNextId(last, m_rootName))
        return nullptr;
    XMLElement* maxId = m_root->FirstChildElement("MaxID");
    if (!maxId) {
        maxId = m_doc.NewElement("MaxID");
        m_root->InsertFirstChild(maxId);
    }
    const QByteArray id = QByteArray::number(last + 1);
    maxId->SetAttribute("value", id.constData());
    XMLElement* item = m_doc.NewElement(m_itemName);
    item->SetAttribute("id", id.constData());
    list->InsertEndChild(item);
    return item;
}

// Starts from 0, so negative ids do not count, and looks the list up directly rather than through
// List, which would create it.
int CAccountDocument::LargestId() const
{
    int largest = 0;
    const XMLElement* list = m_root ? m_root->FirstChildElement(m_listName) : nullptr;
    for (const XMLElement* e = list ? list->FirstChildElement(m_itemName) : nullptr; e;
         e = e->NextSiblingElement(m_itemName))
        largest = std::max(largest, CXmlDocFile::ToInt(e->Attribute("id")));
    return largest;
}

bool CAccountDocument::HasList() const
{
    return m_root && m_root->FirstChildElement(m_listName);
}

bool CAccountDocument::CounterWrong(QString* why) const
{
    const XMLElement* counter = m_root ? m_root->FirstChildElement("MaxID") : nullptr;
    const int largest = LargestId();
    const QByteArray text = counter ? QByteArray(counter->Attribute("value")) : QByteArray();
    QString reason;
    // The order of the tests decides the wording. A number too large for an int would also differ
    // from MaxId printed back, so the range is tested before "not a number". That comparison
    // accepts only the plain decimal form: "007" or "+5" is reported, as neither is how a number
    // prints.
    if (!counter || !counter->Attribute("value"))
        reason = QStringLiteral("the id counter MaxID is missing");
    else if (OutsideInt32(text))
        reason = QStringLiteral("the id counter MaxID is %1, out of range").arg(QString::fromUtf8(text));
    else if (text != QByteArray::number(MaxId()))
        reason = QStringLiteral("the id counter MaxID is \"%1\", not a number").arg(QString::fromUtf8(text));
    else if (MaxId() < 0 || MaxId() < largest)
        reason = QStringLiteral("the id counter MaxID is %1, below the largest id %2").arg(MaxId()).arg(largest);
    else if (MaxId() == std::numeric_limits<int32_t>::max())
        reason = QStringLiteral("the id counter MaxID is %1 and can give no next id").arg(MaxId());
    // Written even when nothing is wrong, so an older text in why is emptied.
    if (why)
        *why = reason;
    return !reason.isEmpty();
}

int CAccountDocument::RepairCounter(QString* why, QString* copy)
{
    if (const int r = Open(false))
        return r;
    if (!CounterWrong(why))
        return 0;
    // What the file held stays at hand beside it.
    const QString kept = CDataFile::CopyAside(m_path);
    if (copy)
        *copy = kept;
    XMLElement* counter = m_root->FirstChildElement("MaxID");
    if (!counter) {
        counter = m_doc.NewElement("MaxID");
        m_root->InsertFirstChild(counter);
    }
    // With MaxID 3 and items 1 and 5 the counter becomes 5, and the next item gets 6.
    counter->SetAttribute("value", QByteArray::number(LargestId()).constData());
    if (const int r = Write())
        return r;
    // Added only after the write, so on failure why holds the complaint without claiming a repair.
    if (why)
        *why += QStringLiteral("; set to %1").arg(LargestId());
    return 1;
}

bool CAccountDocument::NamesAlike(QString* why, bool apartInCase)
{
    QMap<QString, QString> seen; // cleaned name (folded with apartInCase) -> the name as stored
    XMLElement* list = m_root ? m_root->FirstChildElement(m_listName) : nullptr;
    for (XMLElement* e = list ? list->FirstChildElement(m_itemName) : nullptr; e;
         e = e->NextSiblingElement(m_itemName)) {
        if (!e->Attribute("name"))
            continue;
        const QString stored = Attr(e, "name");
        const QString clean = CleanDisplayName(stored);
        if (clean.isEmpty())
            continue;
        const QString key = apartInCase ? Folded(clean) : clean;
        const auto other = seen.constFind(key);
        // Two items stored clean under the very same name are not reported. With apartInCase,
        // "Guard" then "guard" share a key, and the first differs from the cleaned second, which
        // is enough to report them.
        if (other != seen.cend() && (other.value() != clean || stored != clean)) {
            if (why)
                *why = QStringLiteral("the %1 names \"%2\" and \"%3\" are the same once cleaned%4")
                           .arg(QString::fromLatin1(m_itemName).toLower(), ShowHiddenChars(other.value()),
                                ShowHiddenChars(stored),
                                CleanDisplayName(other.value()) != clean ? QStringLiteral(", letter case aside")
                                                                         : QString());
            return true;
        }
        // Keeping the first item of each key suffices: a later one that passed the test above was
        // stored exactly like it.
        if (other == seen.cend())
            seen.insert(key, stored);
    }
    return false;
}

// Works in passes: find which cleanly stored names keep their place, collect the items that must
// change with their secrets deciphered, choose the new names, and only then touch files. The tree
// is changed last, after the copy aside and prepare have succeeded.
int CAccountDocument::CleanStoredNames(std::initializer_list<const char*> cipheredWithName, const FollowNames& follow,
                                       QString* why, QString* copy, bool apartInCase)
{
    if (const int r = Open(false))
        return r;
    if (!HasList())
        return 0;
    struct Item
    {
        XMLElement* element;
        QString stored;
        QString clean;
        QMap<QByteArray, QString> secrets; // attribute -> plain text, for those that decipher
    };
    // Folded (the record tables of two names that differ in case only are one): every cleaned
    // name stays for an item of its own; those an item holds as stored stay with that item.
    QSet<QString> taken;
    QHash<QString, QString> storedClean; // folded -> the name stored clean that keeps it
    for (XMLElement* e = List()->FirstChildElement(m_itemName); e; e = e->NextSiblingElement(m_itemName)) {
        const QString stored = Attr(e, "name");
        if (!e->Attribute("name") || stored.isEmpty() || stored != CleanDisplayName(stored))
            continue;
        // The administrator keeps its name before any other stored so.
        const QString folded = Folded(stored);
        if (!storedClean.contains(folded) || (apartInCase && stored == QLatin1String("admin")))
            storedClean.insert(folded, stored);
    }
    QVector<Item> items;
    // All cleaned names are put in taken before any number is given out, so a made-up "guard (2)"
    // cannot collide with an item further down the list.
    for (XMLElement* e = List()->FirstChildElement(m_itemName); e; e = e->NextSiblingElement(m_itemName)) {
        if (!e->Attribute("name"))
            continue;
        Item item{e, Attr(e, "name"), QString(), {}};
        item.clean = CleanDisplayName(item.stored);
        if (item.clean.isEmpty())
            continue;
        taken.insert(Folded(item.clean));
        // Items that keep their name drop out here. With apartInCase that means those spelled
        // exactly like the chosen holder, so several items stored under one identical name all
        // stay.
        if (item.stored == item.clean && (!apartInCase || storedClean.value(Folded(item.clean)) == item.clean))
            continue;
        // The name takes part in the cipher, so the secrets must be read now with the old name;
        // they are enciphered with the new one further down.
        for (const char* attr : cipheredWithName) {
            QString plain;
            if (DecryptPasswordFromHex(Attr(e, attr), plain, item.stored) == 1)
                item.secrets.insert(attr, plain);
        }
        items << item;
    }
    if (items.isEmpty())
        return 0;

    // folded -> the cleaned name handed to an item stored otherwise, and that item's stored name
    QHash<QString, QPair<QString, QString>> given;
    // Points into items, which must therefore not grow or be reordered from here on.
    QVector<QPair<const Item*, NameChange>> renames;
    QVector<NameChange> follows;
    QSet<QString> followed;
    for (const Item& item : items) {
        const QString folded = Folded(item.clean);
        const auto byGift = given.value(folded);
        const QString holder = storedClean.value(folded, byGift.first);
        NameChange change{item.stored, item.clean, !holder.isEmpty(), QString()};
        if (change.numbered) {
            change.holder = storedClean.contains(folded) ? holder : byGift.second;
            // The new name and each secret must still fit the cipher together.
            int longest = 0;
            for (const QString& plain : item.secrets)
                longest = std::max(longest, int(plain.toUtf8().size()));
            // The longest secret sets the limit, as one name has to fit with each of them; the
            // result goes into taken so that the next item gets another number.
            change.to = NumberedName(item.clean, std::min(int(kMaxNameBytes), kMaxJoinedSecretBytes - longest), taken);
            taken.insert(Folded(change.to));
        } else {
            given.insert(folded, {item.clean, item.stored});
        }
        renames.append({&item, change});
        if (!followed.contains(change.from)) {
            followed.insert(change.from);
            follows << change;
        }
    }
    const QString kind = QString::fromLatin1(m_itemName).toLower();
    const QString fileName = QFileInfo(m_path).fileName();

    // Nothing changes unless the document can be replaced and what it holds now is kept aside.
    QString failed;
    if (!CDataFile::CanReplace(m_path, &failed)) {
        if (why)
            *why = QStringLiteral("%1 %2").arg(fileName, failed);
        // When a prepare step is given, failures up to here also return kNotFollowed, although
        // prepare has not been called yet.
        return follow.prepare ? kNotFollowed : int(CXmlDocFile::ErrFile);
    }
    const QString kept = CDataFile::KeepCopy(m_path, nullptr, &failed);
    if (kept.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(fileName, failed);
        return follow.prepare ? kNotFollowed : int(CXmlDocFile::ErrFile);
    }
    // Called after the checks and the copy because it may change things for good. Once it has
    // succeeded, a failed write has to be answered by finish.
    if (follow.prepare && !follow.prepare(follows, &failed)) {
        if (why)
            *why = failed;
        return kNotFollowed;
    }
    QStringList said;
    for (const auto& [item, change] : std::as_const(renames)) {
        for (auto it = item->secrets.cbegin(); it != item->secrets.cend(); ++it) {
            QString hex;
            if (EncryptPasswordToHex(it.value(), hex, change.to) == 1)
                item->element->SetAttribute(it.key().constData(), hex.toUtf8().constData());
        }
        item->element->SetAttribute("name", change.to.toUtf8().constData());
        QString line = QStringLiteral("\"%1\" is now \"%2\"").arg(ShowHiddenChars(change.from), change.to);
        if (change.numbered)
            line += QStringLiteral(" (\"%1\" is another %2's name)").arg(CleanDisplayName(change.holder), kind);
        said << line;
    }
    // What follows is settled only with the new names on the disk, and undone when they cannot be.
    bool finished = false;
    QString notFinished;
    // The hook records that it ran, which is how the failure branch tells whether the follower has
    // already been asked to settle.
    const int written = Write([&] {
        finished = true;
        return !follow.finish || follow.finish(true, &notFinished);
    });
    // Three failures meet here. If the hook never ran, finish(false) undoes what prepare held
    // back. If finish(true) failed, it has undone its own part and its text is reported with
    // kNotFollowed. If it succeeded but the file was not replaced, the follower is already settled
    // and must not be undone, so only the write's result is returned.
    if (written != 0) {
        if (!finished && follow.finish)
            follow.finish(false, nullptr);
        if (why)
            *why = !notFinished.isEmpty() ? notFinished
                : finished ? QStringLiteral("%1 could not be replaced; the next start finishes the rename").arg(fileName)
                           : QStringLiteral("%1 could not be written").arg(fileName);
        return notFinished.isEmpty() ? written : kNotFollowed;
    }
    // Set on success only; after a failure the caller does not learn the path of the copy.
    if (copy)
        *copy = kept;
    if (why)
        *why = QStringLiteral("%1 names that showed as another or held hidden characters: ").arg(kind)
            + said.join(QStringLiteral("; "));
    return 1;
}

QList<XMLElement*> CAccountDocument::CountedItems()
{
    QList<XMLElement*> items;
    XMLElement* list = m_root ? m_root->FirstChildElement(m_listName) : nullptr;
    for (XMLElement* e = list ? list->FirstChildElement(m_itemName) : nullptr; e;
         e = e->NextSiblingElement(m_itemName)) {
        const char* id = e->Attribute("id");
        const int n = CXmlDocFile::ToInt(id);
        // Only an id in plain decimal form counts: "7" does, while "07", "0", "-1" and "7a" do
        // not. AppendItem still looks at the skipped items when it picks the next id. The pointers
        // returned belong to m_doc and last only as long as its nodes.
        if (id && n >= 1 && QByteArray(id) == QByteArray::number(n))
            items.append(e);
    }
    return items;
}

QString CAccountDocument::Attr(const XMLElement* el, const char* name)
{
    return CXmlDocFile::FromUtf8Attr(el, name);
}

void CAccountDocument::Overwrite(XMLElement* el, const char* name, const QString& value)
{
    if (el->Attribute(name))
        el->SetAttribute(name, value.toUtf8().constData());
}

void CAccountDocument::SetChannelRights(XMLElement* el, const QMap<QString, QString>* rights)
{
    // The old rights go first, so null or an empty map leaves the item with none. This removes
    // every child of the element, not just chnl ones.
    el->DeleteChildren();
    if (!rights)
        return;
    for (auto it = rights->cbegin(); it != rights->cend(); ++it) {
        // Made by the element's own document, since tinyxml2 links only nodes of the same
        // document. The map's order is that of text, so channel "10" is written before "2".
        XMLElement* chnl = el->GetDocument()->NewElement("chnl");
        chnl->SetAttribute("id", it.key().toUtf8().constData());
        chnl->SetAttribute("right", it.value().toUtf8().constData());
        el->InsertEndChild(chnl);
    }
}

void CAccountDocument::GetChannelRights(const XMLElement* el, QMap<QString, QString>& rights)
{
    // Takes every child element whatever its name; where an id occurs twice, the later one wins.
    for (const XMLElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement())
        rights.insert(Attr(c, "id"), Attr(c, "right"));
}

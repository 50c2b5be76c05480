/*
 * Reads and edits the user accounts of one XML document, leaving file handling to
 * CAccountDocument. The lookups and edits build a new CAccountDocument on FilePath(), so calls
 * share nothing but the file; an edit opens it, changes the user's element in memory and then
 * writes. Inspect and CleanStoredNames take a path instead. RemoveUsersOfRole and LimitUserRights
 * work on a document the caller has opened and leave the writing to the caller. Passwords and
 * rights pass through as enciphered text, except in LimitUserRights, which has to decipher a mask
 * to trim it.
 */
#include "data/xmluserinfo.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/toolfunction.h"
#include "data/accountdocument.h"
#include "data/xmldocfile.h"

#include <QFileInfo>
#include <QMap>
#include <QStringList>

using namespace tinyxml2;

namespace {

CAccountDocument DocumentAt(const QString& path)
{
    return CAccountDocument(path, "UserInfo", "Users", "User");
}

CAccountDocument UserDocument()
{
    return DocumentAt(XMLUserInfo::FilePath());
}

// The judgement of an opened document with its list.
XMLUserInfo::Content Judge(CAccountDocument& d, QString& why)
{
    int entries = 0;
    int usable = 0;
    QStringList unusable;
    // Walks child elements of every name, not just User, so that a list holding only foreign
    // elements counts as damaged and not as empty.
    for (const XMLElement* e = d.List()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        ++entries;
        QString what;
        if (qstrcmp(e->Name(), "User") != 0) {
            what = QStringLiteral("an element <%1>").arg(QString::fromUtf8(e->Name()));
        } else if (!e->Attribute("name")) {
            what = QStringLiteral("a User without a name");
        } else {
            const QString stored = CAccountDocument::Attr(e, "name");
            const QString clean = CleanDisplayName(stored);
            if (clean.isEmpty()) {
                what = stored.isEmpty() ? QStringLiteral("a User with an empty name")
                                        : QStringLiteral("a User whose name is only blanks or control characters");
            } else {
                ++usable;
            }
        }
        // Each kind of defect is named once, however many entries share it.
        if (!what.isEmpty() && !unusable.contains(what))
            unusable << what;
    }
    // One usable user is enough: unusable entries beside it do not make the document damaged.
    if (usable > 0)
        return d.NamesAlike(&why, true) ? XMLUserInfo::Content::NamesAlike : XMLUserInfo::Content::Users;
    // Two User elements without a name and one element Foo give "the Users list holds 3 entries
    // and no user with a name: a User without a name, an element <Foo>".
    if (entries > 0) {
        why = QStringLiteral("the Users list holds %1 and no user with a name: %2")
                  .arg(entries == 1 ? QStringLiteral("one entry") : QStringLiteral("%1 entries").arg(entries),
                       unusable.join(QStringLiteral(", ")));
        return XMLUserInfo::Content::Damaged;
    }
    // The root is used without a null check, so this must run only after Open and HasList have
    // succeeded, as Inspect does.
    const XMLElement* counter = d.Doc().FirstChildElement("UserInfo")->FirstChildElement("MaxID");
    const char* value = counter ? counter->Attribute("value") : nullptr;
    // The text itself is compared, so a counter of "00" is not taken for that of a new
    // installation.
    if (value && qstrcmp(value, "0") == 0)
        return XMLUserInfo::Content::New;
    why = value
        ? QStringLiteral("no users, but the id counter MaxID is \"%1\": users were made").arg(QString::fromUtf8(value))
        : QStringLiteral("no users and no id counter MaxID");
    return XMLUserInfo::Content::Damaged;
}

QString UserAttr(const QString& name, const char* wanted)
{
    return UserDocument().Lookup("name", name, wanted);
}

int Modify(const QString& id, const QString& name, int roleId, const QString* pwd, const QString& desc,
           const QString& right, const QMap<QString, QString>* chnlRights)
{
    // Checked before the document is opened, so a refused name costs no file access and changes
    // nothing.
    if (!IsCleanDisplayName(name))
        return -1;
    CAccountDocument d = UserDocument();
    if (const int r = d.Open(false))
        return r;
    // The id is the key here because the name is among the values that may change.
    XMLElement* el = d.Find("id", id);
    if (!el)
        return -1;
    CAccountDocument::Overwrite(el, "name", name);
    // A null pwd keeps the stored password. That text is enciphered with the user name, so a
    // caller that changes the name has to pass a password enciphered with the new one.
    if (pwd)
        CAccountDocument::Overwrite(el, "pwd", *pwd);
    CAccountDocument::Overwrite(el, "roleID", QString::number(roleId));
    CAccountDocument::Overwrite(el, "right", right);
    CAccountDocument::Overwrite(el, "desc", desc);
    CAccountDocument::SetChannelRights(el, chnlRights);
    return d.Write();
}

} // namespace

XMLUserInfo::XMLUserInfo()
{
    UserDocument().CreateIfMissing();
}

QString XMLUserInfo::FilePath()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    // An empty path stands for a missing data folder.
    return ctx->strDataFolder.isEmpty() ? QString() : ctx->strUserInfoPath;
}

int XMLUserInfo::CreateDefaultFile()
{
    return UserDocument().CreateDefaultFile();
}

XMLUserInfo::Content XMLUserInfo::Inspect(const QString& path, QString* why)
{
    QString reason;
    Content content = Content::New;
    // An empty path is judged like a missing file: the content stays New and no reason is given.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        CAccountDocument d = DocumentAt(path);
        // Set before the checks, so that both failures below keep it and only Judge can give a
        // better verdict.
        content = Content::Damaged;
        if (d.Open(false) != 0)
            reason = QStringLiteral("cannot be read");
        else if (!d.HasList())
            reason = QStringLiteral("no Users element");
        else
            content = Judge(d, reason);
    }
    // Assigned on every outcome, so a reason left from an earlier call does not survive in the
    // caller's string.
    if (why)
        *why = reason;
    return content;
}

int XMLUserInfo::CleanStoredNames(const QString& path, QString* why, QString* copy,
                                  const CAccountDocument::FollowNames& follow)
{
    // The password and the menu right are enciphered with the name: they follow it.
    // Their record tables are named without letter case: names alike but for it are told apart too.
    return DocumentAt(path).CleanStoredNames({"pwd", "right"}, follow, why, copy, true);
}

bool XMLUserInfo::NameTaken(const QString& name, const QString& except)
{
    return UserDocument().NameTaken(name, except);
}

bool XMLUserInfo::UserExists(const QString& name)
{
    CAccountDocument d = UserDocument();
    // False also when the document cannot be opened, so it does not prove that the name is free.
    return d.Open(false) == 0 && d.Find("name", name) != nullptr;
}

QString XMLUserInfo::GetUserPassword(const QString& name)
{
    // Returns the enciphered text as stored; deciphering it takes the user name as suffix.
    return UserAttr(name, "pwd");
}

QString XMLUserInfo::GetUserRoleId(const QString& name)
{
    return UserAttr(name, "roleID");
}

QString XMLUserInfo::GetUserId(const QString& name)
{
    return UserAttr(name, "id");
}

QString XMLUserInfo::GetUserRight(const QString& name)
{
    return UserAttr(name, "right");
}

QString XMLUserInfo::GetUserDesc(const QString& name)
{
    return UserAttr(name, "desc");
}

int XMLUserInfo::GetUserChannelRights(QMap<QString, QString>& rights, const QString& name)
{
    return UserDocument().ChannelRightsOf(rights, name);
}

bool XMLUserInfo::GetUserNamesOfRole(QMap<QString, QString>& names, const QString& roleId)
{
    // Role ids are compared as text, so "2" does not match a stored "02".
    return UserDocument().NamesOf(
        names, [&](const XMLElement* user) { return CAccountDocument::Attr(user, "roleID") == roleId; });
}

int XMLUserInfo::AddUser(const USER_INFO& user)
{
    if (!IsCleanDisplayName(user.name))
        return -1;
    CAccountDocument d = UserDocument();
    if (const int r = d.Open(true))
        return r;
    XMLElement* el = d.AppendItem();
    // Without a new element the call ends here and the file stays as it was.
    if (!el)
        return CXmlDocFile::ErrFile;
    el->SetAttribute("name", user.name.toUtf8().constData());
    el->SetAttribute("pwd", user.pwd.toUtf8().constData());
    // Written as a plain decimal number, the same form QString::number gives in Modify and in the
    // role comparisons below.
    el->SetAttribute("roleID", user.roleID);
    el->SetAttribute("right", user.right.toUtf8().constData());
    el->SetAttribute("desc", user.desc.toUtf8().constData());
    CAccountDocument::SetChannelRights(el, &user.chnlRights);
    return d.Write();
}

int XMLUserInfo::ModifyUser(const QString& id, const QString& name, int roleId, const QString& desc,
                            const QString& right, const QMap<QString, QString>* chnlRights)
{
    return Modify(id, name, roleId, nullptr, desc, right, chnlRights);
}

int XMLUserInfo::ModifyUserWithPassword(const QString& id, const QString& name, int roleId, const QString& pwd,
                                        const QString& desc, const QString& right,
                                        const QMap<QString, QString>* chnlRights)
{
    return Modify(id, name, roleId, &pwd, desc, right, chnlRights);
}

bool XMLUserInfo::SetPassword(const QString& name, const QString& pwd, int* result)
{
    int r = -1;
    CAccountDocument d = UserDocument();
    if ((r = d.Open(false)) == 0) {
        XMLElement* el = d.Find("name", name);
        // A user that has no pwd attribute at all is refused like an unknown one; the attribute is
        // replaced here, not added.
        if (el && el->Attribute("pwd")) {
            el->SetAttribute("pwd", pwd.toUtf8().constData());
            r = d.Write();
        } else {
            r = -1;
        }
    }
    // The code tells apart what the bool cannot: no such user, or a document that could not be
    // read or written.
    if (result)
        *result = r;
    return r == 0;
}

int XMLUserInfo::DeleteUser(const QString& name)
{
    return UserDocument().RemoveByName(name);
}

CAccountDocument XMLUserInfo::Document()
{
    // Handed out unopened: the caller has to open it before using the two functions below, which
    // take the list for granted.
    return UserDocument();
}

bool XMLUserInfo::RemoveUsersOfRole(CAccountDocument& users, int roleId)
{
    const QString role = QString::number(roleId);
    bool changed = false;
    // Every user of the role goes, whatever its id, so that no user is left with a deleted role.
    XMLElement* list = users.List();
    for (XMLElement* u = list->FirstChildElement("User"); u;) {
        // Fetched before the deletion, because DeleteChild frees u and its sibling link with it.
        XMLElement* next = u->NextSiblingElement("User");
        if (CAccountDocument::Attr(u, "roleID") == role) {
            list->DeleteChild(u);
            changed = true;
        }
        u = next;
    }
    return changed;
}

bool XMLUserInfo::LimitUserRights(CAccountDocument& users, int roleId, int mask)
{
    const QString role = QString::number(roleId);
    bool changed = false;
    XMLElement* list = users.List();
    for (XMLElement* u = list->FirstChildElement("User"); u; u = u->NextSiblingElement("User")) {
        if (CAccountDocument::Attr(u, "roleID") != role)
            continue;
        // The stored name is used exactly as it stands, since it is the suffix the mask was
        // enciphered with.
        const QString name = CAccountDocument::Attr(u, "name");
        QString own;
        // A mask that does not decipher grants nothing already; it is left as it is.
        if (DecryptPasswordFromHex(CAccountDocument::Attr(u, "right"), own, name) != 1)
            continue;
        // Only bits set in both survive: an own mask of 13 (1101) under a role mask of 7 (0111)
        // becomes 5 (0101).
        const int trimmed = CXmlDocFile::ToInt(own.toUtf8().constData()) & mask;
        QString hex;
        if (EncryptPasswordToHex(QString::number(trimmed), hex, name) != 1)
            continue;
        u->SetAttribute("right", hex.toUtf8().constData());
        // A mask that was enciphered anew counts as a change even when the AND left its value the
        // same.
        changed = true;
    }
    return changed;
}

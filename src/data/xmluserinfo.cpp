#include "data/xmluserinfo.h"

#include "data/accountdocument.h"
#include "core/appcontext.h"
#include "core/blowfish.h"
#include "data/xmldocfile.h"

using namespace tinyxml2;

namespace {

CAccountDocument UserDocument()
{
    return CAccountDocument(XMLUserInfo::FilePath(), "UserInfo", "Users", "User");
}

QString UserAttr(const QString& name, const char* wanted)
{
    return UserDocument().Lookup("name", name, wanted);
}

int Modify(const QString& id, const QString& name, int roleId, const QString* pwd, const QString& desc,
           const QString& right, const QMap<QString, QString>* chnlRights)
{
    CAccountDocument d = UserDocument();
    if (const int r = d.Open(false))
        return r;
    XMLElement* el = d.Find("id", id);
    if (!el)
        return -1;
    CAccountDocument::Overwrite(el, "name", name);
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
    return ctx->strDataFolder.isEmpty() ? QString() : ctx->strUserInfoPath;
}

int XMLUserInfo::CreateDefaultFile()
{
    return UserDocument().CreateDefaultFile();
}

bool XMLUserInfo::UserExists(const QString& name)
{
    CAccountDocument d = UserDocument();
    return d.Open(false) == 0 && d.Find("name", name) != nullptr;
}

QString XMLUserInfo::GetUserPassword(const QString& name)
{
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
    return UserDocument().NamesOf(
        names, [&](const XMLElement* user) { return CAccountDocument::Attr(user, "roleID") == roleId; });
}

int XMLUserInfo::AddUser(const USER_INFO& user)
{
    if (user.name.isEmpty())
        return -1;
    CAccountDocument d = UserDocument();
    if (const int r = d.Open(true))
        return r;
    XMLElement* el = d.AppendItem();
    if (!el)
        return CXmlDocFile::ErrFile;
    el->SetAttribute("name", user.name.toUtf8().constData());
    el->SetAttribute("pwd", user.pwd.toUtf8().constData());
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
        if (el && el->Attribute("pwd")) {
            el->SetAttribute("pwd", pwd.toUtf8().constData());
            r = d.Write();
        } else {
            r = -1;
        }
    }
    if (result)
        *result = r;
    return r == 0;
}

int XMLUserInfo::DeleteUser(const QString& name)
{
    return UserDocument().RemoveByName(name);
}

int XMLUserInfo::DeleteUsersOfRole(int roleId)
{
    CAccountDocument d = UserDocument();
    if (const int r = d.Open(false))
        return d.WasMissing() ? 0 : r; // no users at all: none to delete
    const QString role = QString::number(roleId);
    bool changed = false;
    // Every user of the role goes, whatever its id, so that no user is left with a deleted role.
    XMLElement* list = d.List();
    for (XMLElement* u = list->FirstChildElement("User"); u;) {
        XMLElement* next = u->NextSiblingElement("User");
        if (CAccountDocument::Attr(u, "roleID") == role) {
            list->DeleteChild(u);
            changed = true;
        }
        u = next;
    }
    return changed ? d.Write() : 0;
}

int XMLUserInfo::LimitUserRights(int roleId, int mask)
{
    CAccountDocument d = UserDocument();
    if (const int r = d.Open(false))
        return d.WasMissing() ? 0 : r;
    const QString role = QString::number(roleId);
    bool changed = false;
    XMLElement* list = d.List();
    for (XMLElement* u = list->FirstChildElement("User"); u; u = u->NextSiblingElement("User")) {
        if (CAccountDocument::Attr(u, "roleID") != role)
            continue;
        const QString name = CAccountDocument::Attr(u, "name");
        QString own;
        // A mask that does not decipher grants nothing already; it is left as it is.
        if (DecryptPasswordFromHex(CAccountDocument::Attr(u, "right"), own, name) != 1)
            continue;
        const int trimmed = CXmlDocFile::ToInt(own.toUtf8().constData()) & mask;
        QString hex;
        if (EncryptPasswordToHex(QString::number(trimmed), hex, name) != 1)
            continue;
        u->SetAttribute("right", hex.toUtf8().constData());
        changed = true;
    }
    return changed ? d.Write() : 0;
}

#include "data/xmlroleinfo.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/toolfunction.h"
#include "data/accountdocument.h"
#include "data/xmldocfile.h"
#include "data/xmluserinfo.h"

#include <functional>

using namespace tinyxml2;

namespace {

CAccountDocument DocumentAt(const QString& path)
{
    return CAccountDocument(path, "RoleInfo", "Roles", "Role");
}

CAccountDocument RoleDocument()
{
    return DocumentAt(XMLRoleInfo::FilePath());
}

QString RoleAttr(const char* byAttr, const QString& value, const char* wanted)
{
    return RoleDocument().Lookup(byAttr, value, wanted);
}

} // namespace

XMLRoleInfo::XMLRoleInfo()
{
    RoleDocument().CreateIfMissing();
}

QString XMLRoleInfo::FilePath()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    return ctx->strDataFolder.isEmpty() ? QString() : ctx->strRoleInfoPath;
}

int XMLRoleInfo::CreateDefaultFile()
{
    return RoleDocument().CreateDefaultFile();
}

int XMLRoleInfo::CleanStoredNames(const QString& path, QString* why, QString* copy)
{
    return DocumentAt(path).CleanStoredNames({"right"}, {}, why, copy);
}

bool XMLRoleInfo::NameTaken(const QString& name, const QString& except)
{
    return DocumentAt(FilePath()).NameTaken(name, except);
}

QString XMLRoleInfo::GetRoleNameById(const QString& id)
{
    return RoleAttr("id", id, "name");
}

QString XMLRoleInfo::GetRoleIdByName(const QString& name)
{
    return RoleAttr("name", name, "id");
}

QString XMLRoleInfo::GetRoleRight(const QString& name)
{
    return RoleAttr("name", name, "right");
}

QString XMLRoleInfo::GetRoleDesc(const QString& name)
{
    return RoleAttr("name", name, "desc");
}

int XMLRoleInfo::GetRoleChannelRights(QMap<QString, QString>& rights, const QString& name)
{
    return RoleDocument().ChannelRightsOf(rights, name);
}

bool XMLRoleInfo::GetRoleNames(QMap<QString, QString>& names)
{
    return RoleDocument().NamesOf(names, [](const XMLElement*) { return true; });
}

int XMLRoleInfo::AddRole(const ROLE_INFO& role)
{
    if (!IsCleanDisplayName(role.name))
        return -1;
    CAccountDocument d = RoleDocument();
    if (const int r = d.Open(true))
        return r;
    XMLElement* el = d.AppendItem();
    if (!el)
        return CXmlDocFile::ErrFile;
    el->SetAttribute("name", role.name.toUtf8().constData());
    el->SetAttribute("right", role.right.toUtf8().constData());
    el->SetAttribute("desc", role.desc.toUtf8().constData());
    CAccountDocument::SetChannelRights(el, &role.chnlRights);
    return d.Write();
}

namespace {
// Writes the changed role document together with the users the change reaches: the users first
// (should the role's write then fail they get their old file back), so that even a stop between
// the two writes leaves no user of a deleted role and no role narrower than its users' rights.
// A missing user document has no users to change.
int WriteWithUsers(CAccountDocument& roles, const std::function<bool(CAccountDocument&)>& changeUsers)
{
    CAccountDocument users = XMLUserInfo::Document();
    if (const int r = users.Open(false))
        return users.WasMissing() ? roles.Write() : r;
    if (!changeUsers(users))
        return roles.Write();
    return CAccountDocument::WriteBoth(users, roles);
}
} // namespace

int XMLRoleInfo::ModifyRole(const QString& id, const QString& name, const QString& desc, const QString& right,
                            const QMap<QString, QString>* chnlRights)
{
    if (!IsCleanDisplayName(name))
        return -1;
    CAccountDocument d = RoleDocument();
    if (const int r = d.Open(false))
        return r;
    XMLElement* el = d.Find("id", id);
    if (!el)
        return -1;
    QString maskText;
    if (DecryptPasswordFromHex(right, maskText, name) != 1)
        return -1; // a right that does not decipher grants nothing and trims nobody
    CAccountDocument::Overwrite(el, "name", name);
    CAccountDocument::Overwrite(el, "desc", desc);
    CAccountDocument::Overwrite(el, "right", right);
    CAccountDocument::SetChannelRights(el, chnlRights);
    const int roleId = CXmlDocFile::ToInt(id.toUtf8().constData());
    const int mask = CXmlDocFile::ToInt(maskText.toUtf8().constData());
    return WriteWithUsers(d,
                          [&](CAccountDocument& users) { return XMLUserInfo::LimitUserRights(users, roleId, mask); });
}

int XMLRoleInfo::DeleteRole(const QString& name)
{
    CAccountDocument d = RoleDocument();
    if (const int r = d.Open(false))
        return r;
    XMLElement* el = d.Find("name", name);
    if (!el)
        return -1;
    const int roleId = CXmlDocFile::ToInt(el->Attribute("id"));
    el->Parent()->DeleteChild(el);
    // Users of the role go with it; when their document cannot be changed the role stays too.
    return WriteWithUsers(d, [&](CAccountDocument& users) { return XMLUserInfo::RemoveUsersOfRole(users, roleId); });
}

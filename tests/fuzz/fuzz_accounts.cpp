// userinfo.xml (FUZZ_PICK 0), roleinfo.xml (1) and viewinfo.xml (2), which the program changes
// in place: an item added to whatever loaded must be saved in a form that parses, prints back to
// itself and loads with the new item and every earlier one.
#include "fuzzdocument.h"

#include "core/blowfish.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"
#include "data/xmlviewinfo.h"

namespace {

// Adds one item; 0 on success. names receives the items a load finds (false when it fails).
int Add(int which, int n)
{
    const QString name = QStringLiteral("fuzz%1").arg(n);
    if (which == 0) {
        USER_INFO u;
        u.name = name;
        u.roleID = 1;
        EncryptPasswordToHex(QStringLiteral("pw"), u.pwd, name);
        return XMLUserInfo::AddUser(u);
    }
    if (which == 1) {
        ROLE_INFO r;
        r.name = name;
        return XMLRoleInfo::AddRole(r);
    }
    return XMLViewInfo::AddGroup(name);
}

bool Names(int which, QMap<QString, QString>& names)
{
    names.clear();
    if (which == 0)
        return XMLUserInfo::GetUserNamesOfRole(names, QStringLiteral("1"));
    if (which == 1)
        return XMLRoleInfo::GetRoleNames(names);
    return XMLViewInfo::GetGroups(names) == 0;
}

bool Has(const QMap<QString, QString>& names, int n)
{
    const QString name = QStringLiteral("fuzz%1").arg(n);
    return names.contains(name) || !names.keys(name).isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int which = FUZZ_PICK;
    const char* file = which == 0 ? "userinfo.xml" : which == 1 ? "roleinfo.xml" : "viewinfo.xml";
    const QString path = fuzzdoc::Write(file, data, size);
    QMap<QString, QString> before;
    if (!Names(which, before) || Add(which, 1) != 0)
        return 0;
    const QByteArray saved = fuzzdoc::Read(path);
    fuzzdoc::CheckStable(saved);
    QMap<QString, QString> after;
    if (!Names(which, after))
        fuzzdoc::Fail("the saved file does not load", saved);
    if (!Has(after, 1))
        fuzzdoc::Fail("the added item is missing after a load", saved);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            fuzzdoc::Fail("an earlier item is lost", it.key().toUtf8() + "\n" + saved);
    }
    if (Add(which, 2) != 0)
        fuzzdoc::Fail("the saved file takes no second item", saved);
    fuzzdoc::CheckStable(fuzzdoc::Read(path));
    return 0;
}

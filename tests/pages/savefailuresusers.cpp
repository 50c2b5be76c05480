/*
 * Builds the users page cases of the save failure table. UsersCase first writes fresh role and
 * user documents, one of them padded, then builds a page over them and returns closures that read
 * its tree and carry out the operator's steps. Nothing is edited until the caller runs act. The
 * closures hold plain pointers to the page, which the caller's pages vector owns, so that vector
 * must outlive the case.
 */
#include "savefailuresusers.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"
#include "pages/users/userswidget.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

namespace savefailures {

namespace {

// The suffix is the name of the role or user the value belongs to, for passwords and rights alike.
QString Enc(const QString& text, const QString& suffix)
{
    QString hex;
    EncryptPasswordToHex(text, hex, suffix);
    return hex;
}

QString Users()
{
    return CAppContext::GetInstance()->strUserInfoPath;
}

QString Roles()
{
    return CAppContext::GetInstance()->strRoleInfoPath;
}

void WriteAccounts(bool padRoles, bool padUsers)
{
    // Both documents go first, so accounts left by an earlier case can't make the adds below fail
    // or change the tree.
    for (const QString& path : {Roles(), Users()})
        QFile::remove(path);
    ROLE_INFO admin{QStringLiteral("admin"), Enc("65535", "admin"), QString(), {}};
    ROLE_INFO ops{QStringLiteral("operators"), Enc(QString::number(0xC000), "operators"), QString(), {{"10:0", "3"}}};
    QCOMPARE(XMLRoleInfo::AddRole(admin), 0);
    QCOMPARE(XMLRoleInfo::AddRole(ops), 0);
    USER_INFO root{QStringLiteral("admin"), Enc("Admin1234", "admin"), 1, Enc("65535", "admin"), QString(), {}};
    USER_INFO op1{QStringLiteral("op1"),   Enc("abcd1234", "op1"), 2, Enc(QString::number(0xC000), "op1"),
                  QStringLiteral("first"), {{"10:0", "3"}}};
    QCOMPARE(XMLUserInfo::AddUser(root), 0);
    QCOMPARE(XMLUserInfo::AddUser(op1), 0);
    for (const auto& [path, pad] : {std::pair{Roles(), padRoles}, std::pair{Users(), padUsers}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The padding alone is 24583 bytes against a kLimit of 8192, so the size limit must not
        // yet be in force when this writes.
        if (pad)
            bytes.replace("<MaxID", kPadding + "<MaxID");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

} // namespace

QStringList TreeTexts(const QTreeWidget* tree)
{
    QStringList out;
    // Items come parent before child; every nested item gets the same two spaces, whatever its
    // depth. The iterator takes a non-const tree, hence the cast.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        out << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
    return out;
}

SaveCase UsersCase(const QString& step, COrganizationData* store, std::function<void(const QString&)> told,
                   std::vector<std::unique_ptr<QWidget>>& pages)
{
    // A role change fails on roleinfo.xml after userinfo.xml was written; a user change on userinfo.xml.
    const bool role = step.startsWith("role");
    WriteAccounts(role, !role);
    CUsersEnv env;
    env.store = store;
    // Every question is answered yes, so a step that asks first goes on to its save.
    env.ask = [](const QString&) { return true; };
    env.inform = std::move(told);
    env.loggedInUser = [] { return QStringLiteral("admin"); };
    env.refreshRights = [](const QString&) {};
    auto* page = new CUsersWidget(nullptr, env);
    pages.emplace_back(page);
    auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("userstree"));
    SaveCase c{{Roles(), Users()}, [tree] { return TreeTexts(tree); }, {}};
    // The flag tells users from roles, since a name such as admin is both.
    auto select = [page, tree](const QString& name, bool user) {
        tree->setCurrentItem(page->FindItem(name, user));
        page->Updatewidget();
    };
    auto field = [page](const char* name, const QString& text) {
        page->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    };
    if (step == "user add") {
        c.act = [=] {
            page->addUser();
            field("lineName_2", QStringLiteral("u5"));
            field("linePassword_2", QStringLiteral("abcd1234"));
            field("lineConfirm_2", QStringLiteral("abcd1234"));
            page->save();
        };
    } else if (step == "user modify" || step == "role modify") {
        c.act = [=] {
            select(role ? QStringLiteral("operators") : QStringLiteral("op1"), !role);
            page->Updatewidgetedit();
            page->EditBoxes().first()->click(); // one right less
            page->save();
        };
    } else {
        // Any step not matched above lands here, "role delete" among them.
        c.act = [=] {
            select(QStringLiteral("operators"), false);
            page->deleteRoleOrUser();
        };
    }
    return c;
}

} // namespace savefailures

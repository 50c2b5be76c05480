/*
 * Drives the user and role stores against real XML files in a temporary folder and checks return
 * codes, looked-up values and often the exact bytes on disk. One folder serves the whole run, but
 * both documents and their ".bad" copies are deleted before each test and each data row, so ids
 * start from 1 again. Most tests then call FirstRun for role 1 and user 1, add more records whose
 * ids follow from the order of the calls, and make one change. Rights and passwords are stored as
 * hex enciphered with the owner's name, so values are built with Enc and read back with Dec. In
 * the results, 0 means done, -1 a refused request and -102 a document that could not be read or
 * written.
 */
#include <QtTest>

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/toolfunction.h"
#include "../core/filesizelimit.h"
#include "docfixture.h"
#include "filesizelimit.h"
#include "data/accountdocument.h"
#include "data/xmldocfile.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {
// Part of the exact byte comparisons, and also put in front of documents the tests write by hand,
// so a change in how the stores write the declaration shows up here first.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// The suffix is the name of the user or role that owns the value. Hex made for one name does not
// open under another, so a renamed record needs its values enciphered again.
QString Enc(const QString& text, const QString& suffix)
{
    QString hex;
    EncryptPasswordToHex(text, hex, suffix);
    return hex;
}

// A failed decipher comes back as a visible marker instead of an empty text, so a comparison with
// the expected value fails with a readable message.
QString Dec(const QString& hex, const QString& suffix)
{
    QString text;
    return DecryptPasswordFromHex(hex, text, suffix) == 1 ? text : QStringLiteral("<refused>");
}

// The id is not set here: the store gives it on AddRole. The mask is enciphered as decimal text,
// so 0x8000 goes in as "32768".
ROLE_INFO Role(const QString& name, int mask, const QString& desc = QString())
{
    ROLE_INFO r;
    r.name = name;
    r.right = Enc(QString::number(mask), name);
    r.desc = desc;
    return r;
}

// The password and the mask are both enciphered with the user's own name, so a record built for
// one name cannot be reused by changing just its name field.
USER_INFO User(const QString& name, int roleId, int mask, const QString& pwd = QStringLiteral("pw"))
{
    USER_INFO u;
    u.name = name;
    u.pwd = Enc(pwd, name);
    u.roleID = roleId;
    u.right = Enc(QString::number(mask), name);
    u.desc = name + " user";
    return u;
}

// The marker from Dec converts to 0, so a nonzero expected mask also proves that the stored value
// still opens with this user's name.
int UserMask(const QString& name)
{
    return Dec(XMLUserInfo::GetUserRight(name), name).toInt();
}
} // namespace

class TestUsersAndRoles : public QObject
{
    Q_OBJECT
private:
    // Removed from the disk together with the test object, so the folder lasts through the whole
    // run.
    QTemporaryDir m_root;
    QString m_users;
    QString m_roles;

    // Not a slot, so Qt Test does not run it as a test. The role goes in first because the user
    // refers to it by id 1. A failing QCOMPARE returns from this helper alone; the test that
    // called it goes on.
    void FirstRun()
    {
        QCOMPARE(XMLRoleInfo::CreateDefaultFile(), 0);
        QCOMPARE(XMLRoleInfo::AddRole(Role("admin", 65535, "admin role")), 0);
        QCOMPARE(XMLUserInfo::CreateDefaultFile(), 0);
        USER_INFO admin = User("admin", 1, 65535, "secret");
        admin.desc = "admin user";
        QCOMPARE(XMLUserInfo::AddUser(admin), 0);
    }

private slots:
    // Runs once, before the other tests. The program folder is "bin", yet the documents live in
    // its sibling "Organization", so both folders are made, and the paths are asked for after
    // SetProgramFolder.
    void initTestCase()
    {
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QVERIFY(QDir(m_root.path()).mkpath("Organization"));
        CAppContext::SetProgramFolder(m_root.path() + "/bin");
        m_users = XMLUserInfo::FilePath();
        m_roles = XMLRoleInfo::FilePath();
        QCOMPARE(m_users, QDir(m_root.path()).absoluteFilePath("Organization/userinfo.xml"));
        QCOMPARE(m_roles, QDir(m_root.path()).absoluteFilePath("Organization/roleinfo.xml"));
    }
    // Removing the ".bad" copies as well matters: a copy left by an earlier row could otherwise
    // satisfy a test that expects one from its own repair. A file that is not there is no error.
    void init()
    {
        for (const QString& f : {m_users, m_roles, m_users + ".bad", m_roles + ".bad"})
            QFile::remove(f);
    }

    void firstRunGivesAdministratorIdOne()
    {
        XMLUserInfo construct; // the store creates a missing users document
        // The counter starts at 0 and holds the last id given, so the first user added gets 1.
        // CreateDefaultFile in FirstRun then has to succeed with this document already in place.
        QCOMPARE(ReadFile(m_users), kHeader + "<UserInfo>\n    <MaxID value=\"0\" />\n    <Users />\n</UserInfo>\n");
        FirstRun();
        // Indentation, attribute order and line ends are all part of the comparison. It can use a
        // fresh Enc because the same text and name give the same hex each time.
        QCOMPARE(ReadFile(m_roles),
                 kHeader
                     + "<RoleInfo>\n    <MaxID value=\"1\" />\n    <Roles>\n"
                       "        <Role id=\"1\" name=\"admin\" right=\""
                     + Enc("65535", "admin").toLatin1() + "\" desc=\"admin role\" />\n    </Roles>\n</RoleInfo>\n");
        QCOMPARE(ReadFile(m_users),
                 kHeader
                     + "<UserInfo>\n    <MaxID value=\"1\" />\n    <Users>\n"
                       "        <User id=\"1\" name=\"admin\" pwd=\""
                     + Enc("secret", "admin").toLatin1() + "\" roleID=\"1\" right=\"" + Enc("65535", "admin").toLatin1()
                     + "\" desc=\"admin user\" />\n    </Users>\n</UserInfo>\n");
        QCOMPARE(XMLRoleInfo::GetRoleIdByName("admin"), QStringLiteral("1"));
        QCOMPARE(XMLUserInfo::GetUserId("admin"), QStringLiteral("1"));
        QCOMPARE(XMLUserInfo::GetUserRoleId("admin"), QStringLiteral("1"));
        QVERIFY(PasswordMatchesHex("secret", XMLUserInfo::GetUserPassword("admin"), "admin"));
        QCOMPARE(UserMask("admin"), 65535);
        QCOMPARE(XMLRoleInfo::GetRoleNameById("1"), QStringLiteral("admin"));
        QCOMPARE(XMLRoleInfo::GetRoleDesc("admin"), QStringLiteral("admin role"));
        // The mask keeps just the read bits of group and others; both must be off, since the file
        // holds passwords.
        QCOMPARE(QFile(m_users).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    // Role "r2" takes id 2 and is deleted, but the counter stays at 2, so "r3" gets 3. A reused 2
    // would hand the new role to users that still carried the old id.
    void idsAreNeverReused()
    {
        FirstRun();
        QCOMPARE(XMLRoleInfo::AddRole(Role("r2", 1)), 0);
        QCOMPARE(XMLRoleInfo::DeleteRole("r2"), 0);
        QCOMPARE(XMLRoleInfo::AddRole(Role("r3", 1)), 0);
        QCOMPARE(XMLRoleInfo::GetRoleIdByName("r3"), QStringLiteral("3"));
        QMap<QString, QString> names;
        QVERIFY(XMLRoleInfo::GetRoleNames(names));
        QCOMPARE(names.keys(), (QStringList{"1", "3"}));
        QCOMPARE(XMLRoleInfo::AddRole(Role("", 1)), -1);
    }

    void channelRightsInKeyOrder()
    {
        FirstRun();
        ROLE_INFO r = Role("viewer", 0x8000);
        // QMap sorts its keys as text, so "10" comes before "3" in the file although 3 is the
        // smaller number.
        r.chnlRights = {{"3", "1"}, {"10", "3"}};
        QCOMPARE(XMLRoleInfo::AddRole(r), 0);
        const QByteArray text = ReadFile(m_roles);
        // Matches the line break and the twelve blanks too, so both the order of the channels and
        // their nesting below the role are fixed here.
        QVERIFY(text.contains("<chnl id=\"10\" right=\"3\" />\n            <chnl id=\"3\" right=\"1\" />"));
        QMap<QString, QString> rights;
        QCOMPARE(XMLRoleInfo::GetRoleChannelRights(rights, "viewer"), 0);
        QCOMPARE(rights, r.chnlRights);

        // Role id 2 is "viewer", the second role added. Channel ids are plain text keys: "5:0" is
        // as good as the bare numbers used for the role.
        USER_INFO u = User("bob", 2, 0x8000);
        u.chnlRights = {{"5:0", "31"}};
        QCOMPARE(XMLUserInfo::AddUser(u), 0);
        QMap<QString, QString> mine;
        QCOMPARE(XMLUserInfo::GetUserChannelRights(mine, "bob"), 0);
        QCOMPARE(mine, u.chnlRights);
        QMap<QString, QString> ofRole;
        // The argument "2" is the role id, while the key "2" looked up in the result is bob's own
        // user id; the two agree by coincidence here.
        QVERIFY(XMLUserInfo::GetUserNamesOfRole(ofRole, "2"));
        QCOMPARE(ofRole.value("2"), QStringLiteral("bob"));
    }

    void emptyNamesNeverMatch()
    {
        FirstRun();
        // A user and role whose names are empty in the file are not found by an empty name either.
        QByteArray users = ReadFile(m_users);
        // Edits the file directly because the stores refuse an empty name, so such a record cannot
        // be made through AddUser.
        users.replace("<User id=\"1\" name=\"admin\"", "<User id=\"1\" name=\"\"");
        QVERIFY(WriteFile(m_users, users));
        QVERIFY(!XMLUserInfo::UserExists(""));
        QVERIFY(XMLUserInfo::GetUserPassword("").isEmpty());
        QVERIFY(XMLUserInfo::GetUserRight("").isEmpty());
        QVERIFY(XMLUserInfo::GetUserId("").isEmpty());
        QVERIFY(!XMLUserInfo::SetPassword("", Enc("x", "")));
        QCOMPARE(XMLUserInfo::DeleteUser(""), -1);
        // Filled beforehand to show that a failed lookup leaves the caller's map alone instead of
        // clearing it.
        QMap<QString, QString> rights{{"keep", "1"}};
        QCOMPARE(XMLUserInfo::GetUserChannelRights(rights, ""), -1);
        QCOMPARE(rights.size(), 1);
        QVERIFY(XMLRoleInfo::GetRoleIdByName("").isEmpty());
        QVERIFY(XMLRoleInfo::GetRoleRight("").isEmpty());
        QCOMPARE(XMLRoleInfo::DeleteRole(""), -1);
        QCOMPARE(ReadFile(m_users), users);
    }

    // The stores take a user or role name only as it shows (the pages clean it first, since the
    // password and the rights are enciphered with it): one with characters that show as nothing,
    // direction or control characters is refused, on add and on change, and the document is left
    // as it was.
    void storeTakesCleanNamesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << QStringLiteral("nimda") << true;
        QTest::newRow("inner blank") << QStringLiteral("night shift") << true;
        QTest::newRow("accents and CJK") << QStringLiteral("J\u00F6rg \u5F20") << true;
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Enimda") << false;
        QTest::newRow("left-to-right mark inside") << QStringLiteral("ad\u200Emin") << false;
        QTest::newRow("isolates") << QStringLiteral("\u2067nimda\u2069") << false;
        QTest::newRow("zero-width space") << QStringLiteral("ad\u200Bmin") << false;
        QTest::newRow("zero-width joiner") << QStringLiteral("ad\u200Dmin") << false;
        QTest::newRow("word joiner") << QStringLiteral("ad\u2060min") << false;
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFadmin") << false;
        QTest::newRow("soft hyphen") << QStringLiteral("ad\u00ADmin") << false;
        // Given as UTF-8 because this character lies beyond the 16-bit range and takes two QChars.
        // A check that looked at single QChars would see two surrogates, not the character itself.
        QTest::newRow("tag character") << QString::fromUtf8("admin\xF3\xA0\x81\xA1") << false;
        QTest::newRow("tab") << QStringLiteral("op\t1") << false;
        QTest::newRow("blank at the end") << QStringLiteral("op1 ") << false;
        QTest::newRow("override only") << QStringLiteral("\u202E") << false;
    }

    // Each row goes through four calls: add and change, for users and for roles. The bytes are
    // read again before each change because in accepted rows the add has just altered the file.
    void storeTakesCleanNamesOnly()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        FirstRun();
        const QByteArray before = ReadFile(m_users);
        QCOMPARE(XMLUserInfo::AddUser(User(name, 1, 1)) == 0, taken);
        QCOMPARE(XMLUserInfo::UserExists(name), taken);
        if (!taken)
            QCOMPARE(ReadFile(m_users), before);
        // Only the mask of this record is used. It is enciphered with "admin", not with the new
        // name, and ModifyUser still accepts it for clean names.
        const USER_INFO admin = User("admin", 1, 65535);
        const QByteArray now = ReadFile(m_users);
        // In accepted rows user 2 already bears this name, so the change gives user 1 the same
        // one: the store itself does not turn down a name in use.
        QCOMPARE(XMLUserInfo::ModifyUser("1", name, 1, "x", admin.right, nullptr) == 0, taken);
        if (!taken)
            QCOMPARE(ReadFile(m_users), now);

        const QByteArray roles = ReadFile(m_roles);
        QCOMPARE(XMLRoleInfo::AddRole(Role(name, 1)) == 0, taken);
        QCOMPARE(XMLRoleInfo::GetRoleIdByName(name).isEmpty(), !taken);
        if (!taken)
            QCOMPARE(ReadFile(m_roles), roles);
        const QByteArray rolesNow = ReadFile(m_roles);
        // Unlike the user's mask above, the role's mask is enciphered with the new name, because
        // ModifyRole has to open it with that name.
        QCOMPARE(XMLRoleInfo::ModifyRole("1", name, "d", Role(name, 1).right, nullptr) == 0, taken);
        if (!taken)
            QCOMPARE(ReadFile(m_roles), rolesNow);
    }

    void roleChangeTrimsUsers_data()
    {
        QTest::addColumn<int>("roleMask");
        QTest::addColumn<int>("userMask");
        QTest::addColumn<int>("expected");
        // A user keeps the bits shared by the old mask and the role's new one: 0xFFFF & 0xC000
        // gives 0xC000.
        QTest::newRow("narrowed to live view and playback") << 0xC000 << 0xFFFF << 0xC000;
        QTest::newRow("user already inside") << 0xC000 << 0x8000 << 0x8000;
        // 0x8000 & 0x0001 is 0: the user stays in the role, but without a single right.
        QTest::newRow("disjoint") << 0x0001 << 0x8000 << 0;
        // The role is added with 0xFFFF and set to 0xFFFF again; 0x0101 lies inside it and must
        // come through whole, not widened to the role's mask.
        QTest::newRow("unchanged role still trims") << 0xFFFF << 0x0101 << 0x0101;
    }
    // Carol carries the mask of the row and dave the full one, so dave always ends with exactly
    // the role's mask. Erin and admin belong to role 1 and show that the trimming stops at the
    // changed role.
    void roleChangeTrimsUsers()
    {
        QFETCH(int, roleMask);
        QFETCH(int, userMask);
        QFETCH(int, expected);
        FirstRun();
        QCOMPARE(XMLRoleInfo::AddRole(Role("ops", 0xFFFF)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("carol", 2, userMask)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("dave", 2, 0xFFFF)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("erin", 1, 0xFFFF)), 0);
        const QMap<QString, QString> chnl{{"1:0", "1"}};
        // The mask is enciphered with the role's name; the store has to decipher it to trim the
        // users, then writes each user's mask back under that user's own name.
        QCOMPARE(XMLRoleInfo::ModifyRole("2", "ops", "operators", Enc(QString::number(roleMask), "ops"), &chnl), 0);
        QCOMPARE(UserMask("carol"), expected);
        QCOMPARE(UserMask("dave"), roleMask);
        QCOMPARE(UserMask("erin"), 0xFFFF); // other roles keep their masks
        QCOMPARE(UserMask("admin"), 0xFFFF);
        QCOMPARE(XMLRoleInfo::GetRoleDesc("ops"), QStringLiteral("operators"));
        QMap<QString, QString> rights;
        XMLRoleInfo::GetRoleChannelRights(rights, "ops");
        QCOMPARE(rights, chnl);
    }

    void roleChangeWithForeignCipherIsRefused()
    {
        FirstRun();
        QCOMPARE(XMLRoleInfo::AddRole(Role("ops", 0xFFFF)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("carol", 2, 0xFFFF)), 0);
        const QByteArray roles = ReadFile(m_roles);
        // Enciphered with "xyz", the mask cannot be opened as that of "ops". Without a readable
        // mask there is nothing to trim the users by, so the call stops before it writes either
        // file.
        QCOMPARE(XMLRoleInfo::ModifyRole("2", "ops", "d", Enc("1", "xyz"), nullptr), -1);
        // Here the mask is good but no role has id 9.
        QCOMPARE(XMLRoleInfo::ModifyRole("9", "ops", "d", Enc("1", "ops"), nullptr), -1);
        QCOMPARE(ReadFile(m_roles), roles);
        QCOMPARE(UserMask("carol"), 0xFFFF);
    }

    void deletingRoleDeletesItsUsers()
    {
        FirstRun();
        QCOMPARE(XMLRoleInfo::AddRole(Role("ops", 0xFFFF)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("carol", 2, 1)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("dave", 2, 1)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("erin", 1, 1)), 0);
        QCOMPARE(XMLRoleInfo::DeleteRole("ops"), 0);
        QVERIFY(!XMLUserInfo::UserExists("carol"));
        QVERIFY(!XMLUserInfo::UserExists("dave"));
        QVERIFY(XMLUserInfo::UserExists("erin"));
        QVERIFY(XMLRoleInfo::GetRoleIdByName("ops").isEmpty());
        QCOMPARE(XMLRoleInfo::DeleteRole("ops"), -1);
        // Users 1 to 4 were admin, carol, dave and erin. Two of them are gone, but the next id is
        // still 5, not the free 2.
        QCOMPARE(XMLUserInfo::AddUser(User("fay", 1, 1)), 0);
        QCOMPARE(XMLUserInfo::GetUserId("fay"), QStringLiteral("5"));
    }

    // A role change that reaches its users writes both documents or neither: whichever of the two
    // cannot be written (here it grew past what the disk takes), both files stay as they were.
    void roleChangesWriteBothOrNeither_data()
    {
        QTest::addColumn<bool>("deleteRole");
        QTest::addColumn<bool>("rolesFull");
        QTest::newRow("delete, roles full") << true << true;
        QTest::newRow("delete, users full") << true << false;
        QTest::newRow("modify, roles full") << false << true;
        QTest::newRow("modify, users full") << false << false;
    }
    void roleChangesWriteBothOrNeither()
    {
        QFETCH(bool, deleteRole);
        QFETCH(bool, rolesFull);
        // The limit is 8192 bytes and the padding 24576, so the padded document is far too large
        // while the other, with its few short records, still fits.
        constexpr int kLimit = 8 * 1024;
        // The document that cannot be written is the one past the limit (padded by a record the
        // change leaves alone); the other stays well below.
        const QString padding(3 * kLimit, QLatin1Char('x'));
        FirstRun();
        QCOMPARE(XMLRoleInfo::AddRole(Role("ops", 0xFFFF)), 0);
        // "big" is added after "ops" and takes id 3, so "ops" keeps the id 2 that the ModifyRole
        // calls use.
        if (rolesFull)
            QCOMPARE(XMLRoleInfo::AddRole(Role("big", 1, padding)), 0);
        QCOMPARE(XMLUserInfo::AddUser(User("carol", 2, 0xFFFF)), 0);
        USER_INFO erin = User("erin", 1, 0xFFFF);
        if (!rolesFull)
            erin.desc = padding;
        QCOMPARE(XMLUserInfo::AddUser(erin), 0);
        const QByteArray users = ReadFile(m_users);
        const QByteArray roles = ReadFile(m_roles);
        // Checks the setup itself: if both files were on the same side of the limit, the row would
        // no longer test a failure of just one of them.
        QVERIFY((rolesFull ? roles : users).size() > kLimit);
        QVERIFY((rolesFull ? users : roles).size() < kLimit);
        int result = 0;
        {
            // The limit holds until the end of this block, so the files are compared and the
            // change is tried again without it.
            CFileSizeLimit full(kLimit);
            QVERIFY(full.IsSet());
            result = deleteRole ? XMLRoleInfo::DeleteRole("ops")
                                : XMLRoleInfo::ModifyRole("2", "ops", "d", Enc("1", "ops"), nullptr);
        }
        // The result is the same whichever document failed, so a caller cannot tell from the code
        // which one it was.
        QCOMPARE(result, -102);
        QCOMPARE(ReadFile(m_users), users);
        QCOMPARE(ReadFile(m_roles), roles);
        QCOMPARE(UserMask("carol"), 0xFFFF);
        QCOMPARE(XMLRoleInfo::GetRoleIdByName("ops"), QStringLiteral("2"));
        // With room again the same change reaches both.
        result = deleteRole ? XMLRoleInfo::DeleteRole("ops")
                            : XMLRoleInfo::ModifyRole("2", "ops", "d", Enc("1", "ops"), nullptr);
        QCOMPARE(result, 0);
        QCOMPARE(XMLUserInfo::UserExists("carol"), !deleteRole);
        QCOMPARE(XMLRoleInfo::GetRoleIdByName("ops").isEmpty(), deleteRole);
        if (!deleteRole) {
            QCOMPARE(UserMask("carol"), 1);
            QCOMPARE(XMLRoleInfo::GetRoleDesc("ops"), QStringLiteral("d"));
        }
        QCOMPARE(UserMask("erin"), 0xFFFF);
    }

    // Undoing the first write gives back the very bytes, also a file written by hand.
    void writeBothPutsBackTheFirstFile()
    {
        FirstRun();
        const QByteArray handWritten = kHeader + "<UserInfo>\r\n<MaxID value=\"1\"/><Users>"
            + ReadFile(m_users).split('\n').value(4).trimmed() + "</Users></UserInfo>";
        QVERIFY(WriteFile(m_users, handWritten));
        QVERIFY(XMLUserInfo::UserExists("admin"));
        CAccountDocument users(m_users, "UserInfo", "Users", "User");
        QCOMPARE(users.Open(false), 0);
        // Changes the document in memory, so that the first write really alters the file and there
        // is something to undo.
        QVERIFY(XMLUserInfo::RemoveUsersOfRole(users, 1));
        // A folder under the document's own path makes the write fail: no file can take its place.
        QVERIFY(QDir().mkpath(m_roles + ".blocked"));
        CAccountDocument roles(m_roles + ".blocked", "RoleInfo", "Roles", "Role");
        roles.BuildDefault();
        // The order of the arguments matters: users is written first and succeeds, then roles
        // fails, and the users file must get its old bytes back.
        QCOMPARE(CAccountDocument::WriteBoth(users, roles), -102);
        QCOMPARE(ReadFile(m_users), handWritten);
        QVERIFY(QDir(m_roles + ".blocked").removeRecursively());
        // A first file that was not there goes again.
        QVERIFY(QFile::remove(m_users));
        CAccountDocument fresh(m_users, "UserInfo", "Users", "User");
        // With true, Open accepts that the file is missing and starts an empty document, so there
        // are no earlier bytes to put back.
        QCOMPARE(fresh.Open(true), 0);
        QVERIFY(QDir().mkpath(m_roles + ".blocked"));
        // The roles document still holds the default built above and is used again. Undoing the
        // first write now means deleting the new file, not leaving an empty one.
        QCOMPARE(CAccountDocument::WriteBoth(fresh, roles), -102);
        QVERIFY(!QFile::exists(m_users));
        QVERIFY(QDir(m_roles + ".blocked").removeRecursively());
    }

    void modifyAndPassword()
    {
        FirstRun();
        QCOMPARE(XMLUserInfo::AddUser(User("carol", 1, 1, "old")), 0);
        const QString id = XMLUserInfo::GetUserId("carol");
        // ModifyUser takes no password, so the stored one must stay as it is. That works because
        // the name stays too: a password enciphered with "carol" would not open under another
        // name.
        QCOMPARE(XMLUserInfo::ModifyUser(id, "carol", 1, "changed", Enc("3", "carol"), nullptr), 0);
        QVERIFY(PasswordMatchesHex("old", XMLUserInfo::GetUserPassword("carol"), "carol"));
        QCOMPARE(XMLUserInfo::GetUserDesc("carol"), QStringLiteral("changed"));
        QCOMPARE(UserMask("carol"), 3);
        // The password goes in already enciphered with the user's name, like the mask beside it.
        QCOMPARE(
            XMLUserInfo::ModifyUserWithPassword(id, "carol", 1, Enc("new", "carol"), "d", Enc("3", "carol"), nullptr),
            0);
        QVERIFY(PasswordMatchesHex("new", XMLUserInfo::GetUserPassword("carol"), "carol"));
        QCOMPARE(XMLUserInfo::ModifyUser("77", "x", 1, "d", "r", nullptr), -1);

        const QByteArray before = ReadFile(m_users);
        int result = 0;
        // The bool tells whether the password was set, the optional result tells why not: -1 for
        // an unknown user, as against -102 for a document that cannot be used.
        QVERIFY(!XMLUserInfo::SetPassword("nobody", Enc("x", "nobody"), &result));
        QCOMPARE(result, -1);
        QCOMPARE(ReadFile(m_users), before);
        QVERIFY(XMLUserInfo::SetPassword("admin", Enc("reset", "admin"), &result));
        QCOMPARE(result, 0);
        QVERIFY(PasswordMatchesHex("reset", XMLUserInfo::GetUserPassword("admin"), "admin"));
        QCOMPARE(XMLUserInfo::DeleteUser("carol"), 0);
        QVERIFY(!XMLUserInfo::UserExists("carol"));
    }

    void unreadableDocumentsAreKept()
    {
        FirstRun();
        // The declaration takes 40 bytes, so 60 bytes end inside the MaxID tag. What is left is no
        // longer well-formed XML, but its start still looks like a users document.
        const QByteArray junk = ReadFile(m_users).left(60);
        QVERIFY(WriteFile(m_users, junk));
        // Must fail instead of starting from a default document, which would wipe out the accounts
        // that might still be recovered from the damaged file.
        QCOMPARE(XMLUserInfo::AddUser(User("mallory", 1, 0xFFFF)), -102);
        QVERIFY(!XMLUserInfo::UserExists("admin"));
        int result = 0;
        QVERIFY(!XMLUserInfo::SetPassword("admin", Enc("x", "admin"), &result));
        QCOMPARE(result, -102);                           // the caller tells the operator
        QCOMPARE(XMLRoleInfo::DeleteRole("admin"), -102); // the users of the role cannot go, so the role stays
        QCOMPARE(XMLRoleInfo::GetRoleIdByName("admin"), QStringLiteral("1"));
        QCOMPARE(XMLRoleInfo::ModifyRole("1", "admin", "d", Enc("1", "admin"), nullptr), -102);
        QCOMPARE(XMLRoleInfo::GetRoleDesc("admin"), QStringLiteral("admin role"));
        {
            // The constructor makes a missing document, but a damaged one counts as present: it
            // stays in place, and its bytes are found in the ".bad" copy as well.
            XMLUserInfo construct;
        }
        QCOMPARE(ReadFile(m_users), junk);
        QCOMPARE(ReadFile(m_users + ".bad"), junk);

        // Well-formed XML with the wrong root element is treated like a damaged file: nothing is
        // added and the bytes stay.
        QVERIFY(WriteFile(m_roles, kHeader + "<Something />"));
        QCOMPARE(XMLRoleInfo::AddRole(Role("r", 1)), -102);
        QMap<QString, QString> names;
        QVERIFY(!XMLRoleInfo::GetRoleNames(names));
        QCOMPARE(ReadFile(m_roles), kHeader + "<Something />");
    }

    // A counter that was lost, lowered by hand or set to -1 hides no user or role: the lists name
    // every one present, and the repair sets the counter to the largest id, keeping the items.
    void wrongCounterHidesNothing_data()
    {
        QTest::addColumn<QByteArray>("counter"); // replaces the MaxID line; empty: no MaxID at all
        QTest::addColumn<QString>("reason");     // what the repair says is wrong
        QTest::addRow("missing") << QByteArray() << "the id counter MaxID is missing";
        QTest::addRow("below the ids") << QByteArray("<MaxID value=\"1\" />")
                                       << "the id counter MaxID is 1, below the largest id 2";
        QTest::addRow("minus one") << QByteArray("<MaxID value=\"-1\" />")
                                   << "the id counter MaxID is -1, below the largest id 2";
        QTest::addRow("not a number") << QByteArray("<MaxID value=\"many\" />")
                                      << "the id counter MaxID is \"many\", not a number";
        // A number all the same: too large for an id, not "not a number".
        QTest::addRow("20 digits") << QByteArray("<MaxID value=\"12345678901234567890\" />")
                                   << "the id counter MaxID is 12345678901234567890, out of range";
        // One below the smallest 32-bit number, -2147483648, so it counts as out of range and not
        // as a counter that is merely too low.
        QTest::addRow("below the 32-bit range")
            << QByteArray("<MaxID value=\"-2147483649\" />") << "the id counter MaxID is -2147483649, out of range";
        // The element is there without its value, and the reason given is the same as when the
        // whole element is missing.
        QTest::addRow("no value") << QByteArray("<MaxID />") << "the id counter MaxID is missing";
    }
    void wrongCounterHidesNothing()
    {
        QFETCH(QByteArray, counter);
        QFETCH(QString, reason);
        FirstRun();
        QCOMPARE(XMLUserInfo::AddUser(User("bob", 1, 3)), 0);
        QCOMPARE(XMLRoleInfo::AddRole(Role("viewer", 3)), 0);
        for (const QString& path : {m_users, m_roles}) {
            QByteArray text = ReadFile(path);
            // Makes sure there is something to replace. Without this check a change in formatting
            // would leave the counter intact and the row would pass without testing anything.
            QVERIFY(text.contains("<MaxID value=\"2\" />"));
            text.replace("<MaxID value=\"2\" />", counter);
            QVERIFY(WriteFile(path, text));
        }
        QMap<QString, QString> users, roles;
        QVERIFY(XMLUserInfo::GetUserNamesOfRole(users, "1"));
        // The map is ordered by user id, so admin (1) comes before bob (2).
        QCOMPARE(users.values(), (QStringList{"admin", "bob"}));
        QVERIFY(XMLRoleInfo::GetRoleNames(roles));
        QCOMPARE(roles.values(), (QStringList{"admin", "viewer"}));

        // From here on only the users document is repaired; the roles document keeps its wrong
        // counter.
        const QByteArray before = ReadFile(m_users);
        CAccountDocument doc(m_users, "UserInfo", "Users", "User");
        QString why, copy;
        // 1 means repaired, 0 that nothing was wrong. The reason and the path of the copy come
        // back through the two pointers.
        QCOMPARE(doc.RepairCounter(&why, &copy), 1);
        QCOMPARE(why, reason + QStringLiteral("; set to 2"));
        QCOMPARE(copy, m_users + ".bad");
        QCOMPARE(ReadFile(copy), before);
        const QByteArray after = ReadFile(m_users);
        // The repaired counter stands in its usual place before Users with normal indentation,
        // also in the rows where it was missing altogether.
        QVERIFY(after.contains("<UserInfo>\n    <MaxID value=\"2\" />\n    <Users>"));
        QCOMPARE(XMLUserInfo::GetUserId("bob"), QStringLiteral("2"));
        QVERIFY(!XMLUserInfo::GetUserPassword("admin").isEmpty());
        // Repaired once: a second look finds nothing to do and writes nothing.
        CAccountDocument again(m_users, "UserInfo", "Users", "User");
        QCOMPARE(again.RepairCounter(&why, &copy), 0);
        QCOMPARE(ReadFile(m_users), after);
        // The next id is past every id present.
        QCOMPARE(XMLUserInfo::AddUser(User("carol", 1, 3)), 0);
        QCOMPARE(XMLUserInfo::GetUserId("carol"), QStringLiteral("3"));
    }

    // A user added while the disk is full: the add says so, userinfo.xml keeps every byte and the
    // users read from it are those of before (the administrator can still log in).
    void addUserOnFullDiskKeepsUserFile()
    {
        FirstRun();
        const QByteArray before = ReadFile(m_users);
        int result = 0;
        bool limited = false;
        {
            // 64 bytes is less than the users file already takes, so no complete new version of it
            // can be written.
            CFileSizeLimit disk(64);
            limited = disk.IsSet();
            result = XMLUserInfo::AddUser(User("bob", 1, 3));
        }
        // Checked after the block, when the limit object is gone. Were the limit not in force, the
        // add would succeed and the later checks would blame the store.
        QVERIFY(limited);
        QVERIFY(result != 0);
        QCOMPARE(ReadFile(m_users), before);
        QVERIFY(XMLUserInfo::GetUserId("bob").isEmpty());
        QCOMPARE(XMLUserInfo::GetUserId("admin"), QStringLiteral("1"));
        QVERIFY(PasswordMatchesHex("secret", XMLUserInfo::GetUserPassword("admin"), "admin"));
    }

    // Accounts stored by an earlier version under names that are the same once cleaned ("Guard"
    // and "Guard ") are told apart: a name stored clean keeps it, the others take numbered names
    // that are free, clean and within the page's bounds; each keeps its id, password, rights and
    // channels. The same document for users and for roles.
    void storedNamesToldApart_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("users"); // the names given, in document order
        QTest::addColumn<QStringList>("roles");
        // The password length matters for users alone: 90 bytes and "Gd (2)" would make 96, one
        // too many for the cipher, so the name is cut to "G (2)", which makes 95. A role has no
        // password and becomes "Gd (2)".
        QTest::addColumn<int>("passwordBytes");
        // When no separate role names are given, the roles are expected to come out like the
        // users. The rows that give both are those where letter case or the password makes a
        // difference.
        auto row = [](const char* tag, const QStringList& stored, const QStringList& named, int passwordBytes = 8,
                      const QStringList& roles = {}) {
            QTest::newRow(tag) << stored << named << (roles.isEmpty() ? named : roles) << passwordBytes;
        };
        row("blank at the end", {"Guard", "Guard "}, {"Guard", "Guard (2)"});
        row("clean one later", {"Guard ", "Guard"}, {"Guard (2)", "Guard"});
        row("none stored clean", {" Guard", "Guard  "}, {"Guard", "Guard (2)"});
        row("one clean, two with blanks, one invisible", {"Guard", "Guard ", "  Guard", "Gu\u200Bard"},
            {"Guard", "Guard (2)", "Guard (3)", "Guard (4)"});
        row("blanks inside", {"night shift", "night  shift", "night\tshift"},
            {"night shift", "night shift (2)", "night shift (3)"});
        // "Guard " cleans to "Guard", which is taken, and "Guard (2)" is taken too, so it gets the
        // next number, 3.
        row("numbered name taken", {"Guard", "Guard ", "Guard (2)"}, {"Guard", "Guard (3)", "Guard (2)"});
        // " Guard (2)" is free to take its cleaned form, so that name is reserved before "Guard "
        // is numbered, although "Guard " comes earlier in the document.
        row("numbered name taken once cleaned", {"Guard", "Guard ", " Guard (2)"}, {"Guard", "Guard (3)", "Guard (2)"});
        // The record database tells names apart without letter case: neither a name given nor a
        // number may be another's in other letters.
        row("numbered name taken in other letters", {"Guard", "Guard ", "guard (2)"},
            {"Guard", "Guard (3)", "guard (2)"});
        row("numbered names taken in capitals", {"Guard", "Guard ", "GUARD (2)", "guard (3)"},
            {"Guard", "Guard (4)", "GUARD (2)", "guard (3)"});
        row("cleaned name another's in other letters", {"guard", "Guard "}, {"guard", "Guard (2)"});
        // Users stored clean that differ in letter case only would share one log: all but one are
        // numbered ("admin" keeps its name). Roles name no table and stay as stored.
        row("two numbered in other letters", {"Guard", "guard", "Guard ", "guard "},
            {"Guard", "guard (2)", "Guard (3)", "guard (4)"}, 8, {"Guard", "guard", "Guard (2)", "guard (3)"});
        // Of names that differ in case alone the first in the document keeps its form and the next
        // gets the lowest free number.
        row("stored clean in other letters", {"Guard", "guard"}, {"Guard", "guard (2)"}, 8, {"Guard", "guard"});
        row("three stored clean in other letters", {"guard", "GUARD", "Guard"}, {"guard", "GUARD (2)", "Guard (3)"}, 8,
            {"guard", "GUARD", "Guard"});
        // The exception to document order: "admin" comes second and still keeps its name, so the
        // capitalised one before it is numbered.
        row("administrator after a capitalised one", {"Admin", "admin"}, {"Admin (2)", "admin"}, 8,
            {"Admin", "admin"});
        row("letters beyond ASCII in other case", {QStringLiteral("\u00C9mile"), QStringLiteral("\u00E9mile")},
            {QStringLiteral("\u00C9mile"), QStringLiteral("\u00E9mile (2)")}, 8,
            {QStringLiteral("\u00C9mile"), QStringLiteral("\u00E9mile")});
        // The cleaned name is 32 letters long. " (2)" takes 4 bytes, which leaves 28 letters, but
        // that result matches the third name apart from case, so the number becomes 3.
        row("cut at the bound onto another's in other letters",
            {QString(32, 'a'), QString(32, 'a') + ' ', QString(28, 'A') + " (2)"},
            {QString(32, 'a'), QString(28, 'a') + " (3)", QString(28, 'A') + " (2)"});
        row("administrator", {"admin", "ad\u200Bmin"}, {"admin", "admin (2)"});
        row("at the length bound", {QString(32, 'a'), QString(32, 'a') + ' '},
            {QString(32, 'a'), QString(28, 'a') + " (2)"});
        // The bound counts UTF-8 bytes: 16 letters of 2 bytes fill the 32. After 4 bytes for the
        // number 28 remain, which is 14 letters and not 28.
        row("two-byte letters at the bound", {QString(16, QChar(0xE9)), QString(16, QChar(0xE9)) + ' '},
            {QString(16, QChar(0xE9)), QString(14, QChar(0xE9)) + " (2)"});
        // The password and the new name must still fit the cipher together (95 bytes).
        row("long password", {"Gd", "Gd "}, {"Gd", "G (2)"}, 90, {"Gd", "Gd (2)"});
        row("only cleaned", {"Guard "}, {"Guard"});
        // Two identical clean names are left as they are: no repair is reported and no copy made.
        // A lookup finds the first of them.
        row("same name twice, stored clean", {"Guard", "Guard"}, {"Guard", "Guard"});
    }

    void storedNamesToldApart()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, users);
        QFETCH(QStringList, roles);
        QFETCH(int, passwordBytes);
        // Two digits at the end tell the records apart: for id 1 and 8 bytes it is "pppppp11". The
        // "- 2" leaves room for them, so the length is exactly passwordBytes.
        auto password = [&](int id) { return QString(passwordBytes - 2, QChar('p')) + QString::number(10 + id); };
        QByteArray userList, roleList;
        for (int i = 0; i < stored.size(); ++i) {
            const int id = i + 1;
            const QString name = stored.at(i);
            // The documents are put together by hand because AddUser and AddRole refuse names that
            // are not clean. The tab is written as a character reference since an XML parser turns
            // a raw tab in an attribute into a blank.
            const QByteArray common = "id=\"" + QByteArray::number(id) + "\" name=\""
                + name.toHtmlEscaped().replace('\t', QStringLiteral("&#9;")).toUtf8() + "\"";
            // Mask, role id, description and channel are all derived from the id, so a value that
            // ends up with the wrong record shows at once.
            const QByteArray right = Enc(QString::number(id), name).toLatin1();
            // Ends in "</" so that the user and role lists can each finish it with their own
            // closing tag.
            const QByteArray chnl = "<chnl id=\"" + QByteArray::number(id) + ":0\" right=\"3\" /></";
            userList += "<User " + common + " pwd=\"" + Enc(password(id), name).toLatin1() + "\" roleID=\""
                + QByteArray::number(id) + "\" right=\"" + right + "\" desc=\"d" + QByteArray::number(id) + "\">" + chnl
                + "User>\n";
            roleList += "<Role " + common + " right=\"" + right + "\" desc=\"d" + QByteArray::number(id) + "\">" + chnl
                + "Role>\n";
        }
        const QByteArray count = QByteArray::number(stored.size());
        const QByteArray userFile = kHeader + "<UserInfo><MaxID value=\"" + count + "\" /><Users>\n" + userList
            + "</Users></UserInfo>\n";
        const QByteArray roleFile = kHeader + "<RoleInfo><MaxID value=\"" + count + "\" /><Roles>\n" + roleList
            + "</Roles></RoleInfo>\n";
        QVERIFY(WriteFile(m_users, userFile));
        QVERIFY(WriteFile(m_roles, roleFile));
        // Whether a repair is expected follows from the row itself: if the names should come out
        // as stored, the call must return 0 and give no copy.
        const bool changes = users != stored;
        const bool roleChanges = roles != stored;
        QString why, copy;
        QCOMPARE(XMLUserInfo::CleanStoredNames(m_users, &why, &copy), changes ? 1 : 0);
        QCOMPARE(copy, changes ? m_users + ".bad" : QString());
        for (int i = 0; i < stored.size(); ++i)
            if (users.at(i) != stored.at(i))
                QVERIFY2(why.contains(QStringLiteral("is now \"%1\"").arg(users.at(i))), qPrintable(why));
        QCOMPARE(XMLRoleInfo::CleanStoredNames(m_roles, &why, &copy), roleChanges ? 1 : 0);
        if (changes)
            QCOMPARE(ReadFile(m_users + ".bad"), userFile);
        if (roleChanges)
            QCOMPARE(ReadFile(m_roles + ".bad"), roleFile);
        // Holds for identical names stored twice as well: that row is not reported as NamesAlike
        // either.
        QCOMPARE(XMLUserInfo::Inspect(m_users) == XMLUserInfo::Content::NamesAlike, false);

        for (int i = 0; i < stored.size(); ++i) {
            const QString id = QString::number(i + 1);
            const QString user = users.at(i), role = roles.at(i);
            QVERIFY(IsCleanDisplayName(user) && IsCleanDisplayName(role));
            // The length bound is checked for changed names alone; one that stays as stored is not
            // shortened here.
            if (user != stored.at(i))
                QVERIFY2(user.toUtf8().size() <= CAccountDocument::kMaxNameBytes, qPrintable(user));
            QCOMPARE(XMLUserInfo::GetUserId(user),
                     users.indexOf(user) == i ? id : QString::number(users.indexOf(user) + 1));
            if (users.indexOf(user) != i)
                continue; // a name stored twice alike is found as its first item, as before
            // Opening the password with the new name proves that it was enciphered again during
            // the repair; left as stored, it would open with the old name only.
            QCOMPARE(Dec(XMLUserInfo::GetUserPassword(user), user), password(i + 1));
            QCOMPARE(UserMask(user), i + 1);
            QCOMPARE(XMLUserInfo::GetUserRoleId(user), id);
            QCOMPARE(XMLUserInfo::GetUserDesc(user), "d" + id);
            QMap<QString, QString> chnl;
            QCOMPARE(XMLUserInfo::GetUserChannelRights(chnl, user), 0);
            QCOMPARE(chnl, (QMap<QString, QString>{{id + ":0", "3"}}));
            QCOMPARE(XMLRoleInfo::GetRoleIdByName(role), id);
            QCOMPARE(Dec(XMLRoleInfo::GetRoleRight(role), role), id);
            chnl.clear();
            QCOMPARE(XMLRoleInfo::GetRoleChannelRights(chnl, role), 0);
            QCOMPARE(chnl, (QMap<QString, QString>{{id + ":0", "3"}}));
        }
        // Told apart once: a second look changes nothing.
        const QByteArray usersNow = ReadFile(m_users), rolesNow = ReadFile(m_roles);
        // A second run must find its own numbered names acceptable. Otherwise numbers could grow
        // and stored values be enciphered again at each start.
        QCOMPARE(XMLUserInfo::CleanStoredNames(m_users, &why, &copy), 0);
        QCOMPARE(XMLRoleInfo::CleanStoredNames(m_roles, &why, &copy), 0);
        QCOMPARE(ReadFile(m_users), usersNow);
        QCOMPARE(ReadFile(m_roles), rolesNow);
    }

    void missingDocumentsOnAdd()
    {
        // Adding to a missing document starts from the default one.
        QCOMPARE(XMLRoleInfo::AddRole(Role("admin", 65535)), 0);
        QCOMPARE(XMLRoleInfo::GetRoleIdByName("admin"), QStringLiteral("1"));
        QMap<QString, QString> names;
        // A missing users document is reported as a failure and not as a role without users, so a
        // caller can tell the two apart.
        QVERIFY(!XMLUserInfo::GetUserNamesOfRole(names, "1")); // users document still missing
        // A missing document holds no users to remove, so the role may go. With a damaged one the
        // same call returns -102, because users of the role might be inside.
        QCOMPARE(XMLRoleInfo::DeleteRole("admin"), 0);         // no users to delete
    }
};

QTEST_GUILESS_MAIN(TestUsersAndRoles)
#include "test_usersandroles.moc"

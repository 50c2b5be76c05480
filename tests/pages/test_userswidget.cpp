// The users and roles page offscreen against a temporary data folder (roleinfo.xml, userinfo.xml)
// and the data fixture's devices: adding, editing, moving and deleting roles and users, with the
// stored documents read back after each step.
#include <QtTest>

#include "handlefixture.h"
#include "widgetfixture.h"

#include "core/blowfish.h"
#include "data/processinfodb.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"
#include "pages/login/logincheck.h"
#include "pages/login/passwordrules.h"
#include "pages/users/userdevicetree.h"
#include "pages/users/userswidget.h"
#include "widgets/skinicons.h"
#include "widgets/skinstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

// One stored role or user as the test reads it back: its XML attributes by attribute name, and its
// channel rights keyed "device:channel" with the right kept as text. A record with empty attrs
// means that no element of that name was found, and the tests use that to prove a deletion or a
// refusal.
struct Record
{
    QMap<QString, QString> attrs;
    ChannelRight chnl;
};

// The Role or User elements of a document by name.
QMap<QString, Record> ReadRecords(const QString& path, const QString& element)
{
    // Records are keyed by their name attribute, so of two elements with the same name only the
    // later one would remain. Tests that look up a record by name rely on the names in one
    // document being distinct.
    QMap<QString, Record> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    QString current;
    // The reader reports the end after a syntax error too, so a damaged document ends the loop and
    // leaves the records read up to that point.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == element) {
            Record r;
            for (const QXmlStreamAttribute& attr : a)
                r.attrs.insert(attr.name().toString(), attr.value().toString());
            current = r.attrs.value(QStringLiteral("name"));
            // The record goes into the map before its children are read. The chnl elements that
            // follow have no name of their own to go by and are added to the record named by
            // current, the last one started.
            out.insert(current, r);
        } else if (xml.name() == QLatin1String("chnl") && out.contains(current)) {
            out[current].chnl.insert(a.value(QStringLiteral("id")).toString(),
                                     a.value(QStringLiteral("right")).toString());
        }
    }
    return out;
}

// Returns the raw bytes, so that a test can show a refused save left the document exactly as it
// was, down to layout and attribute order. A file that can't be opened gives an empty array.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Encrypts a password or a menu mask the way the stored documents hold it. The suffix is the name
// of the role or user that owns the value, so a value made for "op1" has to be made again when
// that user is renamed.
QString Enc(const QString& text, const QString& suffix)
{
    QString hex;
    EncryptPasswordToHex(text, hex, suffix);
    return hex;
}

QString Dec(const QString& hex, const QString& suffix)
{
    QString text;
    return DecryptPasswordFromHex(hex, text, suffix) ? text : QStringLiteral("<none>");
}

// Expected messages go through the same translation table as the page's own texts, so the
// comparisons hold whatever language is loaded. The key must be spelled exactly as the table has
// it.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Finds a channel's item by its data roles, not by its text; kind 2 marks a channel, and both
// numbers must match because channel numbers repeat from device to device. Null means that the
// tree doesn't list the channel, which several tests check for on purpose. Channels count from 0.
QTreeWidgetItem* ChannelItem(CUserDeviceTree* tree, int device, int channel)
{
    for (QTreeWidgetItemIterator it(tree->Tree()); *it; ++it)
        if ((*it)->data(0, CUserDeviceTree::kRoleKind).toInt() == 2
            && (*it)->data(0, CUserDeviceTree::kRoleDevice).toInt() == device
            && (*it)->data(0, CUserDeviceTree::kRoleId).toInt() == channel)
            return *it;
    return nullptr;
}

} // namespace

// Each test works on the page through its widgets' object names and then reads the XML documents
// again, so both the screen and the stored result are checked. The page's questions, messages and
// rights refreshes are diverted into the lists below, which keeps dialogs from blocking an
// offscreen run.
class TestUsersWidget : public QObject
{
    Q_OBJECT
    handlefixture::Store m_store;
    // Texts of the questions, messages and refresh requests in the order the page made them. Tests
    // compare whole lists, so an unexpected extra message fails as surely as a missing one. A test
    // that goes on after a message clears the list first.
    QStringList m_questions;
    QStringList m_messages;
    QStringList m_refreshed;
    // The reply given to each question the page asks. It is read at the moment of asking, so a
    // test sets it before the click that leads to the question.
    bool m_answer = true;
    QString m_loggedIn;
    // Declared last so that it is destroyed first: the page's callbacks write into the members
    // above and it uses the store held by m_store.
    std::unique_ptr<CUsersWidget> m_page;

    // Builds the page's surroundings for a test. The callbacks capture this test object and read
    // its members on each call, so changing m_loggedIn or m_answer takes effect on a page that
    // already exists.
    CUsersEnv Env()
    {
        CUsersEnv env;
        env.store = m_store.store.get();
        env.ask = [this](const QString& t) {
            m_questions << t;
            return m_answer;
        };
        env.inform = [this](const QString& t) { m_messages << t; };
        env.loggedInUser = [this] { return m_loggedIn; };
        env.refreshRights = [this](const QString& u) { m_refreshed << u; };
        return env;
    }
    static QString Roles() { return CAppContext::GetInstance()->strRoleInfoPath; }
    static QString Users() { return CAppContext::GetInstance()->strUserInfoPath; }
    template <class T>
    T* W(const char* name) const
    {
        // Widgets are found by object name and type, and a base type such as QWidget matches too.
        // A wrong name is reported by the warning before the caller uses the null pointer, which
        // tells a renamed widget from other crashes.
        T* w = m_page->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }
    // Makes a role or user current and fills the info view for it. The flag is needed because a
    // user and a role may share a name, as "admin" does here. A failed check leaves only this
    // helper, and the calling test goes on.
    void Select(const QString& name, bool user)
    {
        QTreeWidgetItem* item = m_page->FindItem(name, user);
        QVERIFY2(item, qPrintable(name));
        W<QTreeWidget>("userstree")->setCurrentItem(item);
        m_page->Updatewidget();
    }
    // Opens the edit view the way the page does after a selection: the item must be current first,
    // since Updatewidgetedit takes no name. Page 1 of stackedRight is the edit view and page 0 the
    // info view.
    void Edit(const QString& name, bool user)
    {
        Select(name, user);
        m_page->Updatewidgetedit();
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
    }
    void SetFields(const QString& name, const QString& pwd, const QString& confirm)
    {
        W<QLineEdit>("lineName_2")->setText(name);
        W<QLineEdit>("linePassword_2")->setText(pwd);
        W<QLineEdit>("lineConfirm_2")->setText(confirm);
    }
    // Writes a role straight into the document, bypassing the page and its checks. The mask is
    // stored as encrypted decimal text, so 0xC000 goes in as "49152" encrypted under the role's
    // name. Ids are handed out by the store in the order of the calls.
    static void AddRole(const QString& name, int mask, const ChannelRight& chnl)
    {
        ROLE_INFO r;
        r.name = name;
        r.right = Enc(QString::number(mask), name);
        r.desc = name + QStringLiteral(" role");
        r.chnlRights = chnl;
        QCOMPARE(XMLRoleInfo::AddRole(r), 0);
    }
    // Writes a user straight into the document. The role is given by id, so the number depends on
    // the order in which the roles were added: after init 1 is admin, 2 operators and 3 viewers.
    // Password and mask are both encrypted under the user's name.
    static void AddUser(const QString& name, int role, const QString& pwd, int mask, const ChannelRight& chnl)
    {
        USER_INFO u;
        u.name = name;
        u.pwd = Enc(pwd, name);
        u.roleID = role;
        u.right = Enc(QString::number(mask), name);
        u.desc = name + QStringLiteral(" user");
        u.chnlRights = chnl;
        QCOMPARE(XMLUserInfo::AddUser(u), 0);
    }
    Record UserRecord(const QString& name) { return ReadRecords(Users(), QStringLiteral("User")).value(name); }
    Record RoleRecord(const QString& name) { return ReadRecords(Roles(), QStringLiteral("Role")).value(name); }
    // Decodes the mask in the user's stored record. The name serves both to find the record and to
    // decrypt the value, so a right answer after a rename also proves that the mask was encrypted
    // again under the new name.
    int UserMask(const QString& name)
    {
        return CRightsModel::DecodeMenuRight(UserRecord(name).attrs.value("right"), name);
    }
    int RoleMask(const QString& name)
    {
        return CRightsModel::DecodeMenuRight(RoleRecord(name).attrs.value("right"), name);
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        QVERIFY(m_store.Load());
    }

    // Runs before each test function and before each data row, so no case sees what another one
    // stored. The old page goes first, then its files. The new page is made only after the
    // documents are written, because its constructor fills the tree from them.
    void init()
    {
        m_page.reset();
        // With both documents gone the ids start again at 1, and the tests rely on that: the next
        // role gets id 4 and the next user id 3. The ".bad" files beside them are cleared as well,
        // so that nothing is carried over.
        for (const QString& path : {Roles(), Users(), Roles() + ".bad", Users() + ".bad"})
            QFile::remove(path);
        AddRole(QStringLiteral("admin"), 65535, {});
        // The role's rights are chosen to differ by kind. "3" is preview and playback (1 + 2),
        // "11" adds PTZ (1 + 2 + 8), and device 99 isn't in the store, which lets tests check that
        // rights no tree can show survive a save.
        AddRole(QStringLiteral("operators"), 0xC000, {{"10:0", "3"}, {"12:0", "11"}, {"99:0", "3"}});
        AddRole(QStringLiteral("viewers"), 0x8000, {{"10:0", "1"}});
        AddUser(QStringLiteral("admin"), 1, QStringLiteral("Admin1234"), 65535, {});
        // op1 holds its role's full menu mask but only one of the role's channels, so tests can
        // tell the user's own rights from those of its role.
        AddUser(QStringLiteral("op1"), 2, QStringLiteral("abcd1234"), 0xC000, {{"10:0", "3"}});
        m_questions.clear();
        m_messages.clear();
        m_refreshed.clear();
        m_answer = true;
        m_loggedIn = QStringLiteral("admin");
        m_page.reset(new CUsersWidget(nullptr, Env()));
        m_page->resize(965, 662);
    }

    // Destroys the page while the fixture store and the rest of the test object are still whole.
    void cleanupTestCase() { m_page.reset(); }

    void treeAndInfoView()
    {
        QTreeWidget* tree = W<QTreeWidget>("userstree");
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("admin"));
        QCOMPARE(m_page->FindItem(QStringLiteral("op1"), true)->parent()->text(0), QStringLiteral("operators"));
        QVERIFY(!tree->topLevelItem(0)->icon(0).isNull());
        QVERIFY(!m_page->FindItem(QStringLiteral("op1"), true)->icon(0).isNull());
        // A user's info view shows its own mask, not its role's.
        Select(QStringLiteral("op1"), true);
        QStringList labels;
        for (QLabel* l : m_page->InfoLabels())
            labels << l->text();
        // The mask 0xC000 has two bits set, 0x8000 for live view and 0x4000 for playback, and so
        // gives two labels in that order. The comparison covers the whole list, so a label for an
        // unset bit would fail.
        QCOMPARE(labels, (QStringList{Tr("User.Live view"), Tr("User.Playback")}));
        QCOMPARE(W<QLabel>("lineRole_1")->text(), QStringLiteral("operators"));
        // The page isn't on screen in this test, so isVisible would be false for all its widgets.
        // isVisibleTo asks whether the label would show if the page did.
        QVERIFY(W<QLabel>("lineRole_1")->isVisibleTo(m_page.get()));
        // Its Preview tree lists only its channel, read-only.
        CUserDeviceTree* preview = m_page->ChannelTree(1, 0);
        // The first argument of ChannelTree picks the view, 1 for info and 2 for edit, and the
        // second the kind of right, 0 for preview and 1 for playback. Channel 12:0 belongs to the
        // role but not to op1, so it must be missing here.
        QVERIFY(ChannelItem(preview, 10, 0));
        QVERIFY(!ChannelItem(preview, 12, 0));
        Select(QStringLiteral("viewers"), false);
        // viewers has the mask 0x8000, one bit and so one label. This also shows that the labels
        // of the user selected before were removed.
        QCOMPARE(m_page->InfoLabels().size(), 1);
        QVERIFY(!W<QLabel>("lineRole_1")->isVisibleTo(m_page.get()));
        // The kind buttons of both views turn both stacks.
        W<QPushButton>("btnPlayback_2")->click();
        QCOMPARE(W<QStackedWidget>("stackedChannel_1")->currentIndex(), 1);
        QCOMPARE(W<QStackedWidget>("stackedChannel_2")->currentIndex(), 1);
        QVERIFY(W<QPushButton>("btnBackup_1")->isHidden());
        QVERIFY(W<QPushButton>("btnPTZ_2")->isHidden());
    }

    void addRoleWithEveryBox()
    {
        Select(QStringLiteral("op1"), true);
        W<QPushButton>("btnAddRole")->click();
        QCOMPARE(m_page->EditMode(), int(USER_ADD_ROLE));
        QVERIFY(!W<QWidget>("wndLeftContainer")->isEnabled());
        // A new role is offered 11 boxes, all ticked. Of the 16 mask bits, the four in 0x1E00 have
        // no box, and the user management bit 0x0004 is offered to the admin role alone: 16 - 4 -
        // 1 = 11.
        QCOMPARE(m_page->EditBoxes().size(), 11);
        for (QCheckBox* box : m_page->EditBoxes()) {
            QVERIFY(box->isChecked());
            QVERIFY(box->property(CUsersWidget::kBitProperty).toInt() != MENU_RIGHT_USER);
        }
        QCheckBox* all = W<QCheckBox>("checkRightAll_2");
        QCOMPARE(all->checkState(), Qt::Checked);
        // Check All: one click from ticked clears every box; a box click makes it partial.
        all->click();
        QCOMPARE(m_page->CheckedMask(), 0);
        // The mask is 0 at this point, so one box ticked out of eleven makes the Check All box
        // partial. Setting it to ticked from there must tick the rest too, which the mask 0xE1FB
        // afterwards confirms.
        m_page->EditBoxes().first()->click();
        QCOMPARE(all->checkState(), Qt::PartiallyChecked);
        all->setCheckState(Qt::Checked);
        QCOMPARE(m_page->CheckedMask(), 0xFFFF & ~0x1E04);

        W<QLineEdit>("lineName_2")->setText(QStringLiteral("guards"));
        W<QTextEdit>("lineRemark_2")->setPlainText(QStringLiteral("night shift"));
        // Ticking the device ticks its 16 channels in the preview tree, while 10:1 is ticked in
        // the playback tree. Saving merges the trees by channel, so each 12:n gets "1" and 10:1
        // gets "2".
        ChannelItem(m_page->ChannelTree(2, 0), 12, 0)->parent()->setCheckState(0, Qt::Checked);
        ChannelItem(m_page->ChannelTree(2, 1), 10, 1)->setCheckState(0, Qt::Checked);
        W<QPushButton>("btnSave")->click();
        QCOMPARE(m_messages, QStringList());
        // Being back in the info view is the page's sign that the save went through. After a
        // refusal it stays in the edit view, with the list on the left still locked.
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 0);
        QVERIFY(W<QWidget>("wndLeftContainer")->isEnabled());

        const Record r = RoleRecord(QStringLiteral("guards"));
        QCOMPARE(r.attrs.value("id"), QStringLiteral("4"));
        QCOMPARE(r.attrs.value("desc"), QStringLiteral("night shift"));
        QCOMPARE(RoleMask(QStringLiteral("guards")), 0xFFFF & ~0x1E04);
        ChannelRight expected{{"10:1", "2"}};
        for (int i = 0; i < 16; ++i)
            expected.insert(QStringLiteral("12:%1").arg(i), QStringLiteral("1"));
        QCOMPARE(r.chnl, expected);
        QVERIFY(m_page->FindItem(QStringLiteral("guards"), false));
        // The same name again is refused.
        m_page->addRole();
        W<QLineEdit>("lineName_2")->setText(QStringLiteral("guards"));
        m_page->save();
        QCOMPARE(m_messages, QStringList{Tr("User.Role name existed.")});
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
    }

    void addUserChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << "u1"
                            << "abcd1234"
                            << "abcd1234"
                            << "";
        // User and role names are checked separately, so a user may bear a role's name. The
        // password also shows that upper and lower case letters count as two types.
        QTest::newRow("name of a role") << "viewers"
                                        << "Abcdefgh"
                                        << "Abcdefgh"
                                        << "";
        QTest::newRow("quotes and dashes") << "o'brien\"--x"
                                           << "abcd-1234"
                                           << "abcd-1234"
                                           << "";
        QTest::newRow("empty name") << ""
                                    << "abcd1234"
                                    << "abcd1234"
                                    << "User.User name should not be empty!";
        QTest::newRow("existing user") << "op1"
                                       << "abcd1234"
                                       << "abcd1234"
                                       << "User.User name existed.";
        // Twenty characters of two bytes each in UTF-8, 40 bytes in all.
        QTest::newRow("name too long") << QString(20, QChar(0x00FC)) << "abcd1234"
                                       << "abcd1234"
                                       << "User.The name is too long.";
        QTest::newRow("no password") << "u1"
                                     << ""
                                     << ""
                                     << "User.Password should not be empty!";
        QTest::newRow("seven") << "u1"
                               << "abc1234"
                               << "abc1234"
                               << "User.Password should not be less than 8 characters!";
        // Length is checked before the confirmation: the password is too short and the
        // confirmation empty, and only the message about the length may appear.
        QTest::newRow("seven, no confirm") << "u1"
                                           << "abc1234"
                                           << ""
                                           << "User.Password should not be less than 8 characters!";
        // An empty confirmation has a message of its own and must not be reported as two differing
        // passwords.
        QTest::newRow("no confirm") << "u1"
                                    << "abcd1234"
                                    << ""
                                    << "User.Please confirm password!";
        QTest::newRow("differ") << "u1"
                                << "abcd1234"
                                << "abcd1235"
                                << "User.Password is noy same!";
        QTest::newRow("digits only") << "u1"
                                     << "12345678"
                                     << "12345678"
                                     << "User.Please enter a min of two different types of character!";
        QTest::newRow("lower only") << "u1"
                                    << "abcdefgh"
                                    << "abcdefgh"
                                    << "User.Please enter a min of two different types of character!";
    }
    void addUserChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        // The role selected in the tree becomes the new user's role, so selecting viewers decides
        // the combo text, the boxes and the channels checked below.
        Select(QStringLiteral("viewers"), false);
        W<QPushButton>("btnAddUser")->click();
        QCOMPARE(m_page->EditMode(), int(USER_ADD_USER));
        QCOMPARE(W<QComboBox>("comRole_2")->currentText(), QStringLiteral("viewers"));
        // The role offers only its own bits, all ticked.
        QCOMPARE(m_page->CheckedMask(), 0x8000);
        QCOMPARE(m_page->EditBoxes().size(), 1);
        // Its trees list only the role's channels, none ticked.
        QVERIFY(ChannelItem(m_page->ChannelTree(2, 0), 10, 0));
        QVERIFY(!ChannelItem(m_page->ChannelTree(2, 0), 10, 1));
        // One channel is ticked before each attempt, so that the valid rows can show that a tick
        // reaches the stored record as right "1".
        ChannelItem(m_page->ChannelTree(2, 0), 10, 0)->setCheckState(0, Qt::Checked);
        SetFields(name, password, confirm);
        W<QPushButton>("btnSave")->click();
        const Record u = UserRecord(name);
        if (!message.isEmpty()) {
            QCOMPARE(m_messages, QStringList{Tr(message.toLatin1().constData())});
            QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
            // In the "existing user" row the record belongs to the op1 written by init, so finding
            // it says nothing about the refused save. For the other names an empty record proves
            // that nothing was stored.
            if (name != QLatin1String("op1"))
                QVERIFY(u.attrs.isEmpty());
            return;
        }
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(u.attrs.value("roleID"), QStringLiteral("3"));
        QCOMPARE(Dec(u.attrs.value("pwd"), name), password);
        QCOMPARE(UserMask(name), 0x8000);
        QCOMPARE(u.chnl, (ChannelRight{{"10:0", "1"}}));
        // The stored record is tried through the real login check as well, once with the right
        // password and once with one character more, so a check that accepts anything would be
        // noticed.
        QVERIFY(CLoginCheck::Verify(name, password));
        QVERIFY(!CLoginCheck::Verify(name, password + QStringLiteral("x")));
        QCOMPARE(m_page->FindItem(name, true)->parent()->text(0), QStringLiteral("viewers"));
    }

    // A typed user or role name with a character that shows as nothing ("ad\u200Bmin" lists, logs
    // and logs in as a second "admin") is refused with the characters written out, on add and on
    // change, and nothing is written; blanks and controls are cleaned as for device names, and a
    // name that is another once cleaned meets the usual checks.
    void typedNameIsCleaned_data()
    {
        QTest::addColumn<QString>("target"); // "add user", "edit user" (op1), "add role", "edit role" (viewers)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::addColumn<QString>("message");
        const QString invisible = Tr(
            "User.The name holds characters that show as nothing (%1), so it could pass for another name. Please "
            "type it without them.");
        // Each entry gives the typed name and how the message must write it out: the hidden
        // character appears as its code point in angle brackets at the place where it stood. The
        // override alone would be empty once removed, yet it must get this message and not the one
        // for an empty name.
        const struct
        {
            const char* kind;
            QString typed;
            const char* shown;
        } hidden[] = {
            {"zero-width space", QStringLiteral("ad\u200Bmin"), "ad<U+200B>min"},
            {"zero-width non-joiner", QStringLiteral("ad\u200Cmin"), "ad<U+200C>min"},
            {"zero-width joiner", QStringLiteral("ad\u200Dmin"), "ad<U+200D>min"},
            {"word joiner", QStringLiteral("admin\u2060"), "admin<U+2060>"},
            {"byte-order mark", QStringLiteral("\uFEFFadmin"), "<U+FEFF>admin"},
            {"soft hyphen", QStringLiteral("ad\u00ADmin"), "ad<U+00AD>min"},
            {"other format character", QStringLiteral("ad\u2061min"), "ad<U+2061>min"},
            {"left-to-right mark", QStringLiteral("ad\u200Emin"), "ad<U+200E>min"},
            {"right-to-left override", QStringLiteral("\u202Enimda"), "<U+202E>nimda"},
            {"only an override", QStringLiteral("\u202E"), "<U+202E>"},
        };
        // The same names run against all four ways of typing one, because add and edit, user and
        // role take different paths to the save. That makes 4 x (10 hidden + 1 cleaned) = 44 rows,
        // and the single rows below follow.
        for (const char* target : {"add user", "edit user", "add role", "edit role"}) {
            for (const auto& h : hidden)
                QTest::addRow("%s: %s", target, h.kind)
                    << target << h.typed << QString() << invisible.arg(QLatin1String(h.shown));
            // Blanks at the ends go and the tab between the words becomes one blank, so the name
            // is stored as "night shift" with no message.
            QTest::addRow("%s: blanks and tab", target)
                << target << QStringLiteral("  night\tshift ") << QStringLiteral("night shift") << QString();
        }
        QTest::newRow("add user: another once cleaned")
            << "add user" << QStringLiteral(" op1\t") << QString() << Tr("User.User name existed.");
        QTest::newRow("add role: another once cleaned")
            << "add role" << QStringLiteral(" viewers ") << QString() << Tr("User.Role name existed.");
        // Letter case aside: a user's log tables are named without it, and a role would pass for another.
        const QString userExists = Tr("User.User name existed.");
        const QString roleExists = Tr("User.Role name existed.");
        QTest::newRow("add user: another in other letters") << "add user" << QStringLiteral("OP1") << QString()
                                                            << userExists;
        QTest::newRow("add user: the administrator capitalised")
            << "add user" << QStringLiteral("Admin") << QString() << userExists;
        QTest::newRow("edit user: renamed to another in other letters")
            << "edit user" << QStringLiteral("ADMIN") << QString() << userExists;
        QTest::newRow("add role: another in other letters")
            << "add role" << QStringLiteral("Viewers") << QString() << roleExists;
        QTest::newRow("edit role: renamed to another in other letters")
            << "edit role" << QStringLiteral("Operators") << QString() << roleExists;
        // A name may differ from its own old one in letter case only: the check for an existing
        // name must leave out the record being edited, or this rename would be refused as a clash
        // with itself.
        QTest::newRow("edit user: its own name in other letters")
            << "edit user" << QStringLiteral("OP1") << QStringLiteral("OP1") << QString();
        QTest::newRow("edit role: its own name in other letters")
            << "edit role" << QStringLiteral("VIEWERS") << QStringLiteral("VIEWERS") << QString();
        QTest::newRow("add user: blanks only")
            << "add user" << QStringLiteral(" \t ") << QString() << Tr("User.User name should not be empty!");
        QTest::newRow("add role: blanks only")
            << "add role" << QStringLiteral(" \t ") << QString() << Tr("User.Role name should not be empty!");
    }

    void typedNameIsCleaned()
    {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        const bool user = target.endsWith(QLatin1String("user"));
        const bool add = target.startsWith(QLatin1String("add"));
        const QString old = user ? QStringLiteral("op1") : QStringLiteral("viewers");
        // Both documents are read before the attempt, since a refused user name must leave the
        // roles untouched too, and the other way round.
        const QByteArray users = ReadFile(Users());
        const QByteArray roles = ReadFile(Roles());
        if (add) {
            Select(QStringLiteral("viewers"), false);
            W<QPushButton>(user ? "btnAddUser" : "btnAddRole")->click();
        } else {
            Edit(old, user);
        }
        W<QLineEdit>("lineName_2")->setText(typed);
        // Only a new user needs a password. When op1 is edited the fields stay empty and its
        // stored password is kept, which is also "abcd1234", so the checks at the end serve both
        // cases.
        if (user && add) {
            W<QLineEdit>("linePassword_2")->setText(QStringLiteral("abcd1234"));
            W<QLineEdit>("lineConfirm_2")->setText(QStringLiteral("abcd1234"));
        }
        W<QPushButton>("btnSave")->click();
        // The administrator's password is "Admin1234" and the typed one "abcd1234". Were one of
        // these names stored or matched as "admin", the typed password would open that account.
        // The check stands before the branch so that it covers refused and accepted names.
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("abcd1234")));
        if (stored.isEmpty()) {
            QCOMPARE(m_messages, QStringList{message});
            QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
            QCOMPARE(ReadFile(Users()), users);
            QCOMPARE(ReadFile(Roles()), roles);
            QVERIFY(m_page->FindItem(old, user));
            return;
        }
        QCOMPARE(m_messages, QStringList());
        QVERIFY(m_page->FindItem(stored, user));
        // The name as typed may be in the tree only where cleaning changed nothing, as with "OP1".
        // "  night\tshift " must be found solely in its cleaned form.
        QCOMPARE(!m_page->FindItem(typed, user), typed != stored);
        // Adding leaves the old item in place and a rename takes it away. For op1 renamed to "OP1"
        // this needs FindItem to tell letter case apart.
        QCOMPARE(!m_page->FindItem(old, user), !add);
        if (user) {
            QCOMPARE(Dec(UserRecord(stored).attrs.value("pwd"), stored), QStringLiteral("abcd1234"));
            // A new user gets the only box viewers offers, 0x8000, while the edited op1 keeps its
            // 0xC000.
            QCOMPARE(UserMask(stored), add ? 0x8000 : 0xC000);
            QVERIFY(CLoginCheck::Verify(stored, QStringLiteral("abcd1234")));
        } else {
            QCOMPARE(RoleMask(stored), add ? 0xFFFF & ~0x1E04 : 0x8000);
        }
    }

    // Names the start told apart ("op1 " stored beside "op1" became "op1 (2)") stay apart: typing
    // either name again with blanks or hidden characters is refused, and the files keep every byte.
    void toldApartNamesStayRefused_data()
    {
        QTest::addColumn<QString>("target"); // "add user", "edit user", "add role", "edit role"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString userExists = Tr("User.User name existed.");
        const QString roleExists = Tr("User.Role name existed.");
        QTest::newRow("add user: the kept name with a blank") << "add user" << QStringLiteral("op1 ") << userExists;
        // The run of two blanks inside the name shrinks to one and the outer ones go, so " op1
        // (2) " becomes "op1 (2)", which is taken.
        QTest::newRow("add user: the numbered name with blanks")
            << "add user" << QStringLiteral(" op1  (2) ") << userExists;
        QTest::newRow("add user: the numbered name with a hidden character")
            << "add user" << QStringLiteral("op1\u200B (2)")
            << Tr("User.The name holds characters that show as nothing (%1), so it could pass for another name. "
                  "Please type it without them.")
                   .arg(QStringLiteral("op1<U+200B> (2)"));
        QTest::newRow("edit user: numbered renamed to the kept name")
            << "edit user" << QStringLiteral("op1\t") << userExists;
        QTest::newRow("add role: the kept name with a blank") << "add role" << QStringLiteral(" viewers") << roleExists;
        QTest::newRow("add role: the numbered name with a tab")
            << "add role" << QStringLiteral("viewers (2)\t") << roleExists;
        QTest::newRow("edit role: numbered renamed to the kept name")
            << "edit role" << QStringLiteral("viewers ") << roleExists;
    }

    void toldApartNamesStayRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // The page is closed before the documents are changed behind its back, and a new one is
        // built once the names are cleaned, so its tree shows the numbered names.
        m_page.reset();
        // As an earlier version stored them, then as the start left them.
        QByteArray users = ReadFile(Users()), roles = ReadFile(Roles());
        // The record is written as text because it must hold a name with a trailing blank. Its
        // password and mask are encrypted under that exact name, blank included; 32768 is 0x8000.
        users.replace("</Users>",
                      "<User id=\"3\" name=\"op1 \" pwd=\"" + Enc("efgh5678", "op1 ").toLatin1()
                          + "\" roleID=\"3\" right=\"" + Enc("32768", "op1 ").toLatin1() + "\" desc=\"\" /></Users>");
        // The highest id has to grow with the record added by hand, or the next user would be
        // given the id 3 that is already in use.
        users.replace("<MaxID value=\"2\" />", "<MaxID value=\"3\" />");
        roles.replace("</Roles>",
                      "<Role id=\"4\" name=\"viewers \" right=\"" + Enc("32768", "viewers ").toLatin1()
                          + "\" desc=\"\" /></Roles>");
        roles.replace("<MaxID value=\"3\" />", "<MaxID value=\"4\" />");
        for (const auto& [path, bytes] : {std::make_pair(Users(), users), std::make_pair(Roles(), roles)}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        }
        QString why, copy;
        QCOMPARE(XMLUserInfo::CleanStoredNames(Users(), &why, &copy), 1);
        QCOMPARE(XMLRoleInfo::CleanStoredNames(Roles(), &why, &copy), 1);
        m_page.reset(new CUsersWidget(nullptr, Env()));
        const bool user = target.endsWith(QLatin1String("user"));
        const QString kept = user ? QStringLiteral("op1") : QStringLiteral("viewers");
        const QString numbered = kept + QStringLiteral(" (2)");
        QVERIFY(m_page->FindItem(kept, user) && m_page->FindItem(numbered, user));
        // The password was encrypted under "op1 " and now works under "op1 (2)", so the cleaning
        // must have encrypted it again for the new name, not just changed the name attribute.
        QVERIFY(CLoginCheck::Verify(QStringLiteral("op1 (2)"), QStringLiteral("efgh5678")));
        // Read after the cleaning, which rewrites the documents on purpose. What follows is a
        // refused attempt and may not change a byte of them.
        const QByteArray usersNow = ReadFile(Users()), rolesNow = ReadFile(Roles());

        if (target.startsWith(QLatin1String("add"))) {
            Select(QStringLiteral("viewers"), false);
            W<QPushButton>(user ? "btnAddUser" : "btnAddRole")->click();
            if (user) {
                W<QLineEdit>("linePassword_2")->setText(QStringLiteral("abcd1234"));
                W<QLineEdit>("lineConfirm_2")->setText(QStringLiteral("abcd1234"));
            }
        } else {
            Edit(numbered, user);
        }
        W<QLineEdit>("lineName_2")->setText(typed);
        W<QPushButton>("btnSave")->click();
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
        QCOMPARE(ReadFile(Users()), usersNow);
        QCOMPARE(ReadFile(Roles()), rolesNow);
    }

    void passwordBars()
    {
        m_page->addUser();
        QLineEdit* pwd = W<QLineEdit>("linePassword_2");
        const bool darkSkin = IsDarkSkin();
        // The style of an unlit bar under the current skin, taken from the shared rules so that
        // the test doesn't repeat a colour that depends on the skin.
        const QString dark = CPasswordRules::BarStyle(false, 0, darkSkin);
        // Before anything is typed the bars are transparent, not dark. The dark style appears once
        // the text has changed, as the last case shows when the field is emptied again.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(m_page->findChild<QLabel*>(QStringLiteral("labGrade%1_2").arg(i))->styleSheet(),
                     QStringLiteral("background-color:transparent;"));
        const struct
        {
            const char* text;
            // How many bars light up, counted from the left. "abc1" has two types of character and
            // lights two, "aB1" has three and still lights two, and "aB1!" has all four and lights
            // three.
            int lit;
            const char* colour; // of the lit bars, as the wizard shows them beside its word
        } cases[] = {{"abc", 1, "rgb(222,58,48)"},
                     {"abc1", 2, "rgb(237,140,2)"},
                     {"aB1", 2, "rgb(237,140,2)"},
                     {"aB1!", 3, "rgb(46,170,80)"},
                     {"", 0, ""}};
        for (const auto& c : cases) {
            pwd->setText(QString::fromLatin1(c.text));
            for (int i = 0; i < 3; ++i) {
                const QString bar = QStringLiteral("labGrade%1_2").arg(i + 1);
                const QString style = m_page->findChild<QLabel*>(bar)->styleSheet();
                // The lit bars share the one colour of the grade and the others must equal the
                // unlit style. For "abc1" bars 1 and 2 are orange and bar 3 is dark.
                if (i < c.lit)
                    QVERIFY2(style.contains(QLatin1String(c.colour)), qPrintable(QLatin1String(c.text) + ": " + style));
                else
                    QCOMPARE(style, dark);
            }
        }
        // The wizard calls "aB1!" strong: its bars and the Users page's are the same.
        QCOMPARE(QString::fromLatin1(
                     CPasswordRules::GradeKey(CPasswordRules::LitBars(CPasswordRules::Grade(QStringLiteral("aB1!"))))),
                 QStringLiteral("Login.Strong"));
        // Characters the validator refuses never reach the field when typed.
        pwd->clear();
        // Key events pass through the field's validator, which setText doesn't consult to reject
        // text. The blank, the backslash and both brackets are dropped one by one while the
        // letters around them stay.
        QTest::keyClicks(pwd, QStringLiteral("ab c\\d[e]"));
        QCOMPARE(pwd->text(), QStringLiteral("abcde"));
    }

    void dragUserBetweenRoles()
    {
        // The same item pointer is used for all three moves, so slo_drop has to move the item to
        // its new parent. Rebuilding the tree there would leave this pointer dangling.
        QTreeWidgetItem* op1 = m_page->FindItem(QStringLiteral("op1"), true);
        // Onto "admin": the mask is ANDed, the channel map stays.
        m_page->slo_drop(op1, m_page->FindItem(QStringLiteral("admin"), false));
        QCOMPARE(UserRecord(QStringLiteral("op1")).attrs.value("roleID"), QStringLiteral("1"));
        // 0xC000 AND 0xFFFF stays 0xC000. The admin role's stored channel map is empty, and it
        // must not be read as "no channels" here, or op1 would lose its 10:0.
        QCOMPARE(UserMask(QStringLiteral("op1")), 0xC000);
        QCOMPARE(UserRecord(QStringLiteral("op1")).chnl, (ChannelRight{{"10:0", "3"}}));
        QCOMPARE(op1->parent()->text(0), QStringLiteral("admin"));
        // Onto "viewers" (0x8000, {10:0 -> 1}): both are narrowed.
        m_page->slo_drop(op1, m_page->FindItem(QStringLiteral("viewers"), false));
        const Record r = UserRecord(QStringLiteral("op1"));
        QCOMPARE(r.attrs.value("roleID"), QStringLiteral("3"));
        // 0xC000 AND 0x8000 is 0x8000, and for channel 10:0 the right 3 AND 1 is 1. Moving back to
        // operators later doesn't bring the lost bits back by itself, since a move can only
        // narrow.
        QCOMPARE(UserMask(QStringLiteral("op1")), 0x8000);
        QCOMPARE(r.chnl, (ChannelRight{{"10:0", "1"}}));
        QCOMPARE(Dec(r.attrs.value("pwd"), QStringLiteral("op1")), QStringLiteral("abcd1234"));
        // The logged-in user is admin so far, so neither move of op1 may touch the rights in
        // force.
        QCOMPARE(m_refreshed, QStringList());
        // Moving the logged-in user refreshes its rights in force.
        m_loggedIn = QStringLiteral("op1");
        m_page->slo_drop(op1, m_page->FindItem(QStringLiteral("operators"), false));
        QCOMPARE(m_refreshed, QStringList{"op1"});
        QCOMPARE(UserRecord(QStringLiteral("op1")).attrs.value("roleID"), QStringLiteral("2"));
    }

    void editRole()
    {
        // Unchanged name passes; another role's name is refused.
        Edit(QStringLiteral("viewers"), false);
        // The refused name leaves the edit view open with its contents, so the test types another
        // name and saves again without reopening the role.
        W<QLineEdit>("lineName_2")->setText(QStringLiteral("operators"));
        m_page->save();
        QCOMPARE(m_messages, QStringList{Tr("User.Role name existed.")});
        m_messages.clear();
        W<QLineEdit>("lineName_2")->setText(QStringLiteral("watchers"));
        m_page->save();
        QCOMPARE(m_messages, QStringList());
        const Record r = RoleRecord(QStringLiteral("watchers"));
        // The rename keeps the role's id, which is what its users refer to. The mask decodes under
        // the new name, so it was encrypted again.
        QCOMPARE(r.attrs.value("id"), QStringLiteral("3"));
        QCOMPARE(RoleMask(QStringLiteral("watchers")), 0x8000);
        QCOMPARE(r.chnl, (ChannelRight{{"10:0", "1"}}));
        QVERIFY(RoleRecord(QStringLiteral("viewers")).attrs.isEmpty());
        QVERIFY(m_page->FindItem(QStringLiteral("watchers"), false));

        // Narrowing a role narrows its users; the logged-in user's rights follow.
        m_loggedIn = QStringLiteral("op1");
        Edit(QStringLiteral("operators"), false);
        for (QCheckBox* box : m_page->EditBoxes())
            if (box->property(CUsersWidget::kBitProperty).toInt() == MENU_RIGHT_LIVE_VIEW)
                box->setChecked(false);
        m_page->save();
        QCOMPARE(m_messages, QStringList());
        // Without the live view bit, 0xC000 becomes 0x4000. op1 had both bits and must lose the
        // same one, and since it is logged in, its rights are refreshed exactly once.
        QCOMPARE(RoleMask(QStringLiteral("operators")), 0x4000);
        QCOMPARE(UserMask(QStringLiteral("op1")), 0x4000);
        QCOMPARE(m_refreshed, QStringList{"op1"});
        // The role's rights on a device the store does not hold (99) are kept.
        QCOMPARE(RoleRecord(QStringLiteral("operators")).chnl.value("99:0"), QStringLiteral("3"));

        // The admin role: its fields are locked and its trees carry no boxes.
        Edit(QStringLiteral("admin"), false);
        QVERIFY(!W<QLineEdit>("lineName_2")->isEnabled());
        // The admin role has one box more than the others, for user management, so 12 instead of
        // 11.
        QCOMPARE(m_page->EditBoxes().size(), 12);
        QVERIFY(!m_page->ChannelTree(2, 0)->IsEditable());
        m_page->save();
        // init stored 65535. The four bits of 0x1E00 have no box, so a save writes 0xE1FF, and the
        // admin user is narrowed to the same mask along with its role.
        QCOMPARE(RoleMask(QStringLiteral("admin")), 0xFFFF & ~0x1E00);
        QCOMPARE(UserMask(QStringLiteral("admin")), 0xFFFF & ~0x1E00);
        QCOMPARE(RoleRecord(QStringLiteral("admin")).chnl, ChannelRight());
    }

    void deleteRoleWithUsers()
    {
        // The admin role and user, the logged-in user and its role are refused.
        Select(QStringLiteral("admin"), false);
        m_page->deleteRoleOrUser();
        Select(QStringLiteral("admin"), true);
        m_page->deleteRoleOrUser();
        m_loggedIn = QStringLiteral("op1");
        Select(QStringLiteral("op1"), true);
        m_page->deleteRoleOrUser();
        // The role itself isn't the logged-in user, but deleting it would delete op1 with it. It
        // is therefore refused with the same message.
        Select(QStringLiteral("operators"), false);
        m_page->deleteRoleOrUser();
        QCOMPARE(m_messages,
                 (QStringList{Tr("User.Admin role can not be deleted."), Tr("User.Admin user can not be deleted."),
                              Tr("User.The user logged in now can not be deleted."),
                              Tr("User.The user logged in now can not be deleted.")}));
        // A refused deletion is reported without asking first; the question belongs only to
        // deletions that can go ahead.
        QCOMPARE(m_questions, QStringList());
        QVERIFY(!UserRecord(QStringLiteral("op1")).attrs.isEmpty());

        // Cancel keeps the role; OK removes it with its users.
        m_loggedIn = QStringLiteral("admin");
        m_answer = false;
        Select(QStringLiteral("operators"), false);
        m_page->deleteRoleOrUser();
        QVERIFY(!RoleRecord(QStringLiteral("operators")).attrs.isEmpty());
        QCOMPARE(m_questions,
                 QStringList{Tr("User.Delete") + QStringLiteral("operators")
                             + Tr("User.role and all users under this role?")});
        m_answer = true;
        // No new selection is needed: after the cancelled attempt operators is still the current
        // item.
        m_page->deleteRoleOrUser();
        QVERIFY(RoleRecord(QStringLiteral("operators")).attrs.isEmpty());
        QVERIFY(UserRecord(QStringLiteral("op1")).attrs.isEmpty());
        QVERIFY(!UserRecord(QStringLiteral("admin")).attrs.isEmpty());
        QVERIFY(!m_page->FindItem(QStringLiteral("operators"), false));
        QVERIFY(!m_page->FindItem(QStringLiteral("op1"), true));
        QCOMPARE(W<QTreeWidget>("userstree")->topLevelItemCount(), 2);
    }

    void editUserKeepsPassword()
    {
        // op1 has the password "abcd1234" in the store. Empty fields stand for "unchanged" here,
        // unlike for a new user, where they are refused.
        Edit(QStringLiteral("op1"), true);
        // The stored password never reaches a field.
        QCOMPARE(W<QLineEdit>("linePassword_2")->text(), QString());
        QCOMPARE(W<QLineEdit>("lineConfirm_2")->text(), QString());
        QVERIFY(m_page->PasswordKept());
        QCOMPARE(m_page->CheckedMask(), 0xC000);
        QVERIFY(ChannelItem(m_page->ChannelTree(2, 0), 10, 0)->checkState(0) == Qt::Checked);
        // Channel 12:0 is listed because the role has playback there ("11" holds the bit 2), and
        // is unticked because op1 has no right on it.
        QVERIFY(ChannelItem(m_page->ChannelTree(2, 1), 12, 0)->checkState(0) == Qt::Unchecked);
        // A rename with untouched password fields keeps the password working.
        W<QLineEdit>("lineName_2")->setText(QStringLiteral("op2"));
        // Together with the ticks op1 already has, the playback tick must give 10:0 -> 3 and 12:0
        // -> 2 in the record stored under the new name.
        ChannelItem(m_page->ChannelTree(2, 1), 12, 0)->setCheckState(0, Qt::Checked);
        m_page->save();
        QCOMPARE(m_messages, QStringList());
        // The password is encrypted under the user's name, so a rename has to decrypt it with the
        // old name and encrypt it with the new one. A plain copy of the stored text would fail
        // this login.
        QVERIFY(CLoginCheck::Verify(QStringLiteral("op2"), QStringLiteral("abcd1234")));
        QCOMPARE(UserMask(QStringLiteral("op2")), 0xC000);
        QCOMPARE(UserRecord(QStringLiteral("op2")).chnl, (ChannelRight{{"10:0", "3"}, {"12:0", "2"}}));
        // Focusing a field never loses what was typed into the other one.
        Edit(QStringLiteral("op2"), true);
        // Only the confirmation is filled when clearPassword runs, the case in which clearing both
        // fields would lose what was typed.
        W<QLineEdit>("lineConfirm_2")->setText(QStringLiteral("typed"));
        m_page->clearPassword();
        QCOMPARE(W<QLineEdit>("lineConfirm_2")->text(), QStringLiteral("typed"));
        QCOMPARE(W<QLineEdit>("linePassword_2")->placeholderText(), QString());
        m_page->quit();
        // A new password replaces it.
        Edit(QStringLiteral("op2"), true);
        SetFields(QStringLiteral("op2"), QStringLiteral("New-pass9"), QStringLiteral("New-pass9"));
        QVERIFY(!m_page->PasswordKept());
        m_page->save();
        QVERIFY(CLoginCheck::Verify(QStringLiteral("op2"), QStringLiteral("New-pass9")));
        // The old password must stop working as well, or a save that changed nothing could pass
        // unnoticed.
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("op2"), QStringLiteral("abcd1234")));
        // The logged-in user keeps its name.
        m_loggedIn = QStringLiteral("op2");
        Edit(QStringLiteral("op2"), true);
        W<QLineEdit>("lineName_2")->setText(QStringLiteral("op3"));
        m_page->save();
        QCOMPARE(m_messages, QStringList{Tr("User.The user logged in now can not be renamed.")});
        QVERIFY(UserRecord(QStringLiteral("op3")).attrs.isEmpty());
        // Saved under its own name, its rights in force follow.
        m_messages.clear();
        W<QLineEdit>("lineName_2")->setText(QStringLiteral("op2"));
        m_page->save();
        QCOMPARE(m_messages, QStringList());
        // One entry only: the earlier saves of op2 took place while admin was logged in, and the
        // refused rename may not refresh anything.
        QCOMPARE(m_refreshed, QStringList{"op2"});
    }

    void editUserKeepsUnlistedChannels()
    {
        AddUser(QStringLiteral("op9"), 2, QStringLiteral("abcd1234"), 0x8000,
                {{"10:0", "3"}, {"99:0", "1"}, {"12:0", "8"}});
        // The user was written to the document after the page had built its tree, so the tree must
        // be filled again before Edit can find it.
        m_page->FillRoleTree();
        Edit(QStringLiteral("op9"), true);
        // Only the preview tick is taken away, so 10:0 goes from 3 to 2. The save has to change
        // single bits in the stored rights, not replace the map with what the visible trees
        // collect.
        ChannelItem(m_page->ChannelTree(2, 0), 10, 0)->setCheckState(0, Qt::Unchecked);
        m_page->save();
        QCOMPARE(m_messages, QStringList());
        // 99 is not in the store: its right survives; 12:0 keeps PTZ (a hidden tree), 10:0 loses Preview only.
        QCOMPARE(UserRecord(QStringLiteral("op9")).chnl, (ChannelRight{{"10:0", "2"}, {"12:0", "8"}, {"99:0", "1"}}));
    }

    void roleChoiceAsksFirst()
    {
        Edit(QStringLiteral("op1"), true);
        QComboBox* combo = W<QComboBox>("comRole_2");
        // Listed in the reverse of the id order.
        QStringList roles;
        for (int i = 0; i < combo->count(); ++i)
            roles << combo->itemText(i);
        QCOMPARE(roles, (QStringList{"viewers", "operators", "admin"}));
        m_answer = false;
        // Changing the role drops the channel ticks made under the old one, so the page asks
        // first. With the answer no, the combo goes back to operators, and that step back may not
        // ask again, hence the count of one.
        combo->setCurrentIndex(combo->findText(QStringLiteral("viewers")));
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("operators"));
        QCOMPARE(ChannelItem(m_page->ChannelTree(2, 0), 10, 0)->checkState(0), Qt::Checked);
        m_answer = true;
        combo->setCurrentIndex(combo->findText(QStringLiteral("viewers")));
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(combo->currentText(), QStringLiteral("viewers"));
        // After the switch the tree lists the channels of viewers, 10:0 among them, but unticked:
        // the rights chosen under operators aren't carried over.
        QCOMPARE(ChannelItem(m_page->ChannelTree(2, 0), 10, 0)->checkState(0), Qt::Unchecked);
        QCOMPARE(m_page->EditBoxes().size(), 1);
        // Nothing ticked: no question.
        combo->setCurrentIndex(combo->findText(QStringLiteral("admin")));
        QCOMPARE(m_questions.size(), 2);
        QCOMPARE(m_page->EditBoxes().size(), 12);
        // Cancel asks before leaving.
        m_answer = false;
        m_page->quit();
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
        m_answer = true;
        m_page->quit();
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 0);
        // The role change lived only in the widgets. Leaving without a save must keep the stored
        // role id 2.
        QCOMPARE(UserRecord(QStringLiteral("op1")).attrs.value("roleID"), QStringLiteral("2"));
    }

    void storeFailureReported()
    {
        // The page was built from a good document, which is now cut off in the middle of an
        // attribute. The save meets a file it can't parse, and must report that instead of writing
        // a new one over it.
        QFile file(Users());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<UserInfo><Users><User id=");
        file.close();
        m_page->addUser();
        SetFields(QStringLiteral("u5"), QStringLiteral("abcd1234"), QStringLiteral("abcd1234"));
        m_page->save();
        QCOMPARE(m_messages, QStringList{Tr("User.The users and roles could not be saved.")});
        // The edit view stays open, so the entries aren't lost when the store can't take them.
        QCOMPARE(W<QStackedWidget>("stackedRight")->currentIndex(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("<UserInfo><Users><User id="));
    }

    void quotedNameKeepsToItsLogs()
    {
        // The name holds both kinds of quote mark, a semicolon and two dashes, all of which have a
        // meaning in SQL. Log tables are named after the user, so such a name must stay a mere
        // name there.
        const QString odd = QStringLiteral("x\"; DROP TABLE y--'");
        m_page->addUser();
        SetFields(odd, QStringLiteral("abcd1234"), QStringLiteral("abcd1234"));
        m_page->save();
        QCOMPARE(m_messages, QStringList());
        QVERIFY(CLoginCheck::Verify(odd, QStringLiteral("abcd1234")));

        QTemporaryDir dbDir;
        QVERIFY(dbDir.isValid());
        CProcessInfoDb db;
        QVERIFY(db.Open(dbDir.path()));
        LOG_SLOT slot;
        slot.time = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).toSecsSinceEpoch();
        // "admin--" stands beside "admin" to show that the dashes still tell the two apart. The
        // current user is set before the tables are made, because the tables and the entry belong
        // to that user.
        for (const QString& user : {QStringLiteral("admin"), QStringLiteral("admin--"), odd}) {
            db.SetCurrentUser(user);
            QVERIFY(db.CreateTables());
            QVERIFY(db.InsertOperation(slot, QStringLiteral("by ") + user));
        }
        for (const QString& user : {QStringLiteral("admin"), QStringLiteral("admin--"), odd}) {
            // There is room for four rows though one is expected. Had the three users shared a
            // table, the count would come out above 1 instead of being cut off. Each row needs its
            // slot pointer set to storage owned by the caller before the query.
            OPERATION_ENTRY rows[4];
            LOG_SLOT times[4];
            for (int i = 0; i < 4; ++i)
                rows[i].slot = &times[i];
            // The entries of all three users carry the same time and fall inside the window of a
            // minute either way, so only the user's name can keep them apart.
            QCOMPARE(db.QueryOperations(user, slot.time - 60, slot.time + 60, rows, 4), 1);
            QCOMPARE(QString::fromUtf8(rows[0].description), QStringLiteral("by ") + user);
        }
        db.Close();
    }

    void rightsInForceFollowTheStore()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        // The rights in force live in the application-wide context. They start out as wide as
        // possible, so each narrower value afterwards must come from the refresh.
        ctx->bAdministrator = false;
        ctx->nMenuRight = 0xFFFF;
        ctx->mapChannelRight = CRightsModel::AllChannels();
        CRightsModel::RefreshRightsInForce(QStringLiteral("op1"));
        QCOMPARE(ctx->nMenuRight, 0xC000);
        QCOMPARE(ctx->mapChannelRight, (ChannelRight{{"10:0", "3"}}));
        // The device's right is derived from its channels: the only one op1 has on device 10 is
        // 10:0 with 3, so the device gets 3.
        QCOMPARE(ctx->mapDeviceRight.value(QStringLiteral("10")), QStringLiteral("3"));
        // A user that is gone keeps no right.
        CRightsModel::RefreshRightsInForce(QStringLiteral("nobody"));
        QCOMPARE(ctx->nMenuRight, 0);
        QVERIFY(ctx->mapChannelRight.isEmpty());
        // The administrator gets every channel whatever its stored map says.
        ctx->bAdministrator = true;
        CRightsModel::RefreshRightsInForce(QStringLiteral("admin"));
        QCOMPARE(ctx->nMenuRight, 65535);
        // init stored an empty channel map for admin. Read literally it would mean no channel at
        // all, so the administrator flag has to override it.
        QCOMPARE(ctx->mapChannelRight, CRightsModel::AllChannels());
    }

    void bothSkins_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void bothSkins()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        // init has already made a page, but under the skin in force before. A new one is built
        // after the switch so that its pictures and styles belong to the skin under test.
        m_page.reset(new CUsersWidget(nullptr, Env()));
        m_page->resize(965, 662);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // View 0 is the info view, view 1 the edit view for a new user, view 2 the edit view for
        // op1. quit comes between the last two because the edit view must be left before another
        // item is selected.
        for (int view = 0; view < 3; ++view) {
            if (view == 1) {
                m_page->addUser();
            } else if (view == 2) {
                m_page->quit();
                Edit(QStringLiteral("op1"), true);
            }
            // Boxes and labels made while the page is on screen show too.
            QVERIFY(!m_page->InfoLabels().isEmpty());
            // The info labels exist in all three views but are on screen only in view 0; the boxes
            // are checked in the other two. The conditions skip the part that is covered at the
            // moment.
            for (QLabel* l : m_page->InfoLabels())
                QVERIFY(view > 0 || l->isVisible());
            for (QCheckBox* box : m_page->EditBoxes()) {
                QVERIFY(view == 0 || box->isVisible());
                // A single ampersand in a box's text marks a shortcut letter and vanishes from the
                // screen, while a doubled one shows as "&". Once the pairs are taken out none may
                // remain. text() returns a copy, so the box itself isn't changed.
                QVERIFY2(!box->text().remove(QStringLiteral("&&")).contains(QLatin1Char('&')), qPrintable(box->text()));
            }
            const QImage shot = m_page->grab().toImage();
            // Every text shown is translated.
            for (QWidget* w : m_page->findChildren<QWidget*>()) {
                if (!w->isVisible())
                    continue;
                QString text;
                if (auto* l = qobject_cast<QLabel*>(w))
                    text = l->text();
                else if (auto* b = qobject_cast<QAbstractButton*>(w))
                    text = b->text();
                // Translation keys begin with "User.", so a visible text that still does was never
                // translated. Hidden widgets are skipped above, as their texts may not have been
                // set yet.
                QVERIFY2(!text.trimmed().startsWith(QLatin1String("User.")), qPrintable(text));
                QVERIFY2(!w->toolTip().startsWith(QLatin1String("User.")), qPrintable(w->toolTip()));
            }
            // The three tool buttons show their pictures: not one flat colour.
            for (const char* name : {"btnAddRole", "btnAddUser", "btnDel"}) {
                QWidget* b = W<QWidget>(name);
                const QRect r(b->mapTo(m_page.get(), QPoint(0, 0)), b->size());
                QSet<QRgb> colours;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        colours.insert(
                            shot.pixel(x * shot.width() / m_page->width(), y * shot.height() / m_page->height()));
                QVERIFY2(colours.size() > 3, name);
            }
            const QString dump = qEnvironmentVariable("LUMORA_SCREENSHOTS");
            // With the variable set to a folder, each view is saved for a look by eye, named by
            // skin and view: users_2_1.png is the light skin's view for a new user.
            if (!dump.isEmpty())
                shot.save(QStringLiteral("%1/users_%2_%3.png").arg(dump).arg(skin).arg(view));
        }
        m_page->hide();
        // The skin is shared by the whole process, so the first one is put back for whatever runs
        // next.
        widgetfixture::SelectSkin(1);
    }
};

// Supplies main with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestUsersWidget)
#include "test_userswidget.moc"

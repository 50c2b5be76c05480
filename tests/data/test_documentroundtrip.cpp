// Every document of the data folder saves a form that loads back, also after it was loaded from a
// file holding text beside its root element or nodes the program does not use.
#include <QtTest>

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "data/backupdrivelist.h"
#include "data/datafile.h"
#include "data/deviceinfo.h"
#include "data/monitorplan.h"
#include "data/organizationdata.h"
#include "data/usernamelist.h"
#include "data/xmlbackupmanager.h"
#include "data/xmlbackupperiodtimemanager.h"
#include "data/xmldeviceinfo.h"
#include "data/xmldocfile.h"
#include "data/xmlmonitorscheme.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"
#include "data/xmlviewinfo.h"
#include "docfixture.h"

#include <tinyxml2.h>

#include <functional>

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {

// One document as the program uses it: a first file written through the class, one more item added
// through it (load, change, save; the save's result), and the number of items a fresh load finds
// (-1 when the load fails).
struct Document
{
    QString file;
    QByteArray container; // the start tag inside which foreign nodes are put
    // The call with n = 0 makes the first file. Later calls need another n, because it goes into
    // the name, address or number that tells the new item apart.
    std::function<void(int n)> add;
    std::function<int()> count;
};

// Set once by initTestCase. The functions in the document table read it when they run, not when
// the table is built.
QString g_folder;

// UTF-8 form for the Load and Save calls below. The returned bytes live just to the end of the
// expression they are used in.
QByteArray PathOf(const QString& file)
{
    return (g_folder + '/' + file).toUtf8();
}

// The name has to be set first, because both encrypted fields are made with it. Role 1 matters
// too: the count for userinfo.xml asks for the users of role "1", so a user with another role
// would be missed.
USER_INFO User(int n)
{
    USER_INFO u;
    u.name = QStringLiteral("user%1").arg(n);
    EncryptPasswordToHex(QStringLiteral("pw"), u.pwd, u.name);
    u.roleID = 1;
    EncryptPasswordToHex(QStringLiteral("1"), u.right, u.name);
    return u;
}

// As with a user, the name is filled in before the right is encrypted with it.
ROLE_INFO Role(int n)
{
    ROLE_INFO r;
    r.name = QStringLiteral("role%1").arg(n);
    EncryptPasswordToHex(QStringLiteral("1"), r.right, r.name);
    return r;
}

// Result of the last save made by an add function, which itself returns nothing. The test expects
// 0 for each document.
int g_saveResult = 0;

// Builds the table anew on each call, always in the same order, because a test row stores just an
// index into it. Each add loads from disk, changes and saves, so a later call goes through
// whatever the file holds by then.
QList<Document> Documents()
{
    QList<Document> docs;
    docs.append({"data.xml", "<DeviceInfo",
                 [](int n) {
                     XMLDeviceInfo doc;
                     // The load fails while there is no file; then the default file is written and
                     // loaded. The comma keeps both calls under the one condition.
                     if (doc.Load(PathOf("data.xml")) != XMLDeviceInfo::OK)
                         XMLDeviceInfo::CreateDefaultFile(g_folder), doc.Load(PathOf("data.xml"));
                     DEVICE_INFO dev;
                     qstrcpy(dev.Adress, ("10.0.0." + QByteArray::number(n)).constData());
                     dev.Port = 80;
                     doc.AddDevice(&dev);
                     g_saveResult = doc.Save();
                 },
                 [] {
                     XMLDeviceInfo doc;
                     if (doc.Load(PathOf("data.xml")) != XMLDeviceInfo::OK)
                         return -1;
                     int n = 0;
                     DEVICE_INFO dev;
                     // Only NOT_FOUND ends the walk. A device returned with another result adds 0,
                     // so an entry that cannot be read shows up as a lower count instead of
                     // cutting the walk short.
                     for (int r = doc.GetFirstDevice(&dev); r != XMLDeviceInfo::NOT_FOUND; r = doc.GetNextDevice(&dev))
                         n += r == XMLDeviceInfo::OK;
                     return n;
                 }});
    docs.append({"userinfo.xml", "<Users",
                 [](int n) {
                     // The user, role and view classes are used through static calls that take no
                     // path, so there is no object to start empty: the default file is created
                     // before the first item is added.
                     if (n == 0)
                         XMLUserInfo::CreateDefaultFile();
                     g_saveResult = XMLUserInfo::AddUser(User(n));
                 },
                 [] {
                     QMap<QString, QString> names;
                     return XMLUserInfo::GetUserNamesOfRole(names, QStringLiteral("1")) ? int(names.size()) : -1;
                 }});
    docs.append({"roleinfo.xml", "<Roles",
                 [](int n) {
                     if (n == 0)
                         XMLRoleInfo::CreateDefaultFile();
                     g_saveResult = XMLRoleInfo::AddRole(Role(n));
                 },
                 [] {
                     QMap<QString, QString> names;
                     return XMLRoleInfo::GetRoleNames(names) ? int(names.size()) : -1;
                 }});
    docs.append({"viewinfo.xml", "<ViewInfo",
                 [](int n) {
                     if (n == 0)
                         XMLViewInfo::CreateDefaultFile();
                     g_saveResult = XMLViewInfo::AddGroup(QStringLiteral("group%1").arg(n));
                 },
                 [] {
                     QMap<QString, QString> groups;
                     // GetGroups reports success as 0, unlike the two calls above that return
                     // true, so the comparison must not be dropped here.
                     return XMLViewInfo::GetGroups(groups) == 0 ? int(groups.size()) : -1;
                 }});
    docs.append({"alarmlink.xml", "<AlarmLink",
                 [](int n) {
                     CAlarmLinkConfig config;
                     // With n = 0 there is no file yet and the failed load is ignored on purpose:
                     // the item goes into an empty list, which Save then writes. The documents
                     // below start the same way.
                     config.Load(PathOf("alarmlink.xml"));
                     config.Insert(new CAlarmLinkItem(n + 1, 0, 0));
                     g_saveResult = config.Save(PathOf("alarmlink.xml"));
                 },
                 [] {
                     CAlarmLinkConfig config;
                     return config.Load(PathOf("alarmlink.xml")) == 0 ? config.ItemCount() : -1;
                 }});
    docs.append({"MonitorScheme.xml", "<Plans",
                 [](int n) {
                     XMLMonitorScheme scheme;
                     // The load is needed even when no file exists, as it also tells the scheme
                     // which path the Save without an argument writes to.
                     scheme.Load(PathOf("MonitorScheme.xml"));
                     scheme.AddPlan(new CMonitorPlan(0, QStringLiteral("plan%1").arg(n)));
                     g_saveResult = scheme.Save();
                 },
                 [] {
                     XMLMonitorScheme scheme;
                     return scheme.Load(PathOf("MonitorScheme.xml")) == 0 ? scheme.GetPlanCount() : -1;
                 }});
    docs.append({"userlist.xml", "<Userinfo",
                 [](int n) {
                     CUserNameList list;
                     list.LoadFile(PathOf("userlist.xml"));
                     USER_LIST_ITEM item;
                     item.UserName = QStringLiteral("name%1").arg(n);
                     list.Add(item);
                     g_saveResult = list.SaveFile(PathOf("userlist.xml"));
                 },
                 [] {
                     CUserNameList list;
                     return list.LoadFile(PathOf("userlist.xml")) == 0 ? list.Count() : -1;
                 }});
    docs.append({"backup.xml", "<ChannelS",
                 [](int n) {
                     CXmlBackUpManager backup;
                     backup.Load(PathOf("backup.xml"));
                     backup.AddChannel(n + 1, 0, QStringLiteral("cam"), 0);
                     g_saveResult = backup.Save();
                 },
                 [] {
                     CXmlBackUpManager backup;
                     return backup.Load(PathOf("backup.xml")) == 0 ? backup.GetChannelCount() : -1;
                 }});
    docs.append({"backupPeriod.xml", "<Weeks",
                 [](int n) {
                     CXmlBackupPeriodTimeManager periods;
                     periods.Load(PathOf("backupPeriod.xml"));
                     // The number itself is the week, so the three calls of the test add weeks 0,
                     // 1 and 2.
                     periods.AddWeek(n);
                     g_saveResult = periods.Save();
                 },
                 [] {
                     CXmlBackupPeriodTimeManager periods;
                     return periods.Load(PathOf("backupPeriod.xml")) == 0 ? periods.GetWeekCount() : -1;
                 }});
    docs.append({"drives.xml", "<DrivesInfo",
                 [](int n) {
                     CBackupDriveList drives;
                     drives.Load(PathOf("drives.xml"));
                     drives.AddDrive(QStringLiteral("/media/d%1").arg(n));
                     g_saveResult = drives.Save(PathOf("drives.xml"));
                 },
                 [] {
                     CBackupDriveList drives;
                     return drives.Load(PathOf("drives.xml")) == 0 ? drives.Count() : -1;
                 }});
    return docs;
}

// The file with foreign content put in: after the declaration, inside the container element (after
// its start tag) and after the last element.
QByteArray Foreign(const QByteArray& file, const QByteArray& container, const QByteArray& afterDeclaration,
                   const QByteArray& inside, const QByteArray& atEnd)
{
    QByteArray out = file;
    const int declEnd = out.indexOf("?>");
    // The insertion point lies past the two characters of "?>". A file without a declaration gets
    // the text at its very start instead.
    if (declEnd >= 0)
        out.insert(declEnd + 2, afterDeclaration);
    else
        out.prepend(afterDeclaration);
    int tag = container == "<" ? out.indexOf("<", out.indexOf("?>") + 2) : out.indexOf(container);
    while (tag >= 0 && (out.mid(tag, 2) == "<!" || out.mid(tag, 2) == "<?"))
        tag = out.indexOf("<", tag + 1);
    // The next ">" ends the start tag as long as no attribute value before it holds one.
    const int tagEnd = tag < 0 ? -1 : out.indexOf('>', tag);
    // A self-closed tag such as <Users/> has no inside, so nothing is put in and the file stays
    // well formed; the test notices that the text is missing.
    if (tagEnd > 0 && out[tagEnd - 1] != '/')
        out.insert(tagEnd + 1, inside);
    // This text lands after the last element, where XML allows comments and processing
    // instructions but no plain text.
    return out + atEnd;
}

} // namespace

// Sends each document through each kind of foreign content, then looks at a data.xml without a
// usable element and at the printer alone. The tests share one data folder, which is emptied
// between them.
class TestDocumentRoundTrip : public QObject
{
    Q_OBJECT
private:
    // A member, so that the folder lasts for all tests; it is deleted from disk together with this
    // object.
    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        g_folder = docfixture::UseDataFolderIn(m_root);
        QVERIFY(!g_folder.isEmpty());
    }
    // Qt Test calls this before each data row, not just once for a function, so a row never sees
    // the document or the .bad copy of the row before it.
    void init() { docfixture::ClearFolder(g_folder); }

    void savedFormLoadsBack_data()
    {
        QTest::addColumn<int>("document");
        QTest::addColumn<QByteArray>("afterDeclaration");
        QTest::addColumn<QByteArray>("inside");
        QTest::addColumn<QByteArray>("atEnd");
        struct Case
        {
            const char* name;
            QByteArray afterDeclaration, inside, atEnd;
        } cases[] = {
            {"stray text after the root", "", "", "stray text</x>"},
            {"stray text and more after the root", "", "", "stray <b>bold</b> text <!-- end -->"},
            {"comments", "\n<!-- kept -- aside -->", "<!--inside-->", "\n<!-- last -->\n"},
            {"processing instruction", "\n<?xml-stylesheet href=\"a.css\"?>", "", ""},
            {"doctype", "\n<!DOCTYPE Anything>", "", ""},
            {"unknown element with text and cdata", "",
             "<Extra a=\"1\">  lead <![CDATA[<raw> & ]]><b/>  tail\n</Extra><Blank>&#x20; </Blank>", ""},
            {"unknown element holding a known one", "", "<Wrap><Device ID=\"5\"/>text</Wrap>",
             "stray</Wrap> and anything"},
        };
        // Crosses 10 documents with 7 cases into 70 rows, named for example "data.xml comments".
        // The row carries the index d, which the test turns back into a document by building the
        // same list.
        const QList<Document> docs = Documents();
        for (int d = 0; d < docs.size(); ++d) {
            for (const Case& c : cases) {
                QTest::addRow("%s %s", qPrintable(docs[d].file), c.name)
                    << d << c.afterDeclaration << c.inside << c.atEnd;
            }
        }
    }
    void savedFormLoadsBack()
    {
        QFETCH(int, document);
        QFETCH(QByteArray, afterDeclaration);
        QFETCH(QByteArray, inside);
        QFETCH(QByteArray, atEnd);
        const Document doc = Documents().at(document);
        const QString path = g_folder + '/' + doc.file;

        // The class writes the first file itself, so the foreign text is later put into a form the
        // program really produces.
        doc.add(0);
        QCOMPARE(g_saveResult, 0);
        // A default file may already hold items, so the later counts are compared with this number
        // and not with 1.
        const int before = doc.count();
        QVERIFY(before >= 1);
        const QByteArray written = Foreign(ReadFile(path), doc.container, afterDeclaration, inside, atEnd);
        // Guards the test itself: if the container were missing or self-closed, the text would not
        // be in the file and the row would prove nothing.
        QVERIFY(inside.isEmpty() || written.contains(inside));
        QVERIFY(WriteFile(path, written));
        // Foreign content must neither stop the load nor be counted. The Device inside Wrap, for
        // example, must not raise the number of devices.
        QCOMPARE(doc.count(), before);

        // This add loads the file with the foreign content and saves it again, which is the step
        // under test.
        doc.add(1);
        QCOMPARE(g_saveResult, 0);
        QString why;
        // Checked before counting, so that a file that no longer parses fails with the parser's
        // reason and its full text instead of a bare -1.
        QVERIFY2(CDataFile::IsReadableXml(path, &why), qPrintable(why + "\n" + ReadFile(path)));
        QCOMPARE(doc.count(), before + 1);
        // A further round shows that the form saved after foreign content can itself be loaded,
        // changed and saved.
        doc.add(2);
        QCOMPARE(g_saveResult, 0);
        QCOMPARE(doc.count(), before + 2);
        QVERIFY2(!QFile::exists(path + ".bad"), "a readable document was put aside");
    }

    // A data.xml of nothing but text loads as an empty document; what is saved must load too.
    void dataFileOfStrayTextOnly()
    {
        const QString path = g_folder + "/data.xml";
        // Besides plain text this holds an end tag that nothing opened and an element after it.
        QVERIFY(WriteFile(path, "xml version=1.0 text</OrgInfo><DeviceInfo/>"));
        {
            // The inner block destroys the first store before the second one loads, so the second
            // depends on what was written to disk.
            COrganizationData store(g_folder, false);
            QCOMPARE(store.LoadAll(), 0);
            QCOMPARE(store.SaveDataFileNow(), 0);
        }
        COrganizationData again(g_folder, false);
        QCOMPARE(again.LoadAll(), 0);
        QVERIFY(!QFile::exists(path + ".bad"));
    }

    // The printer writes what the parser reads back the same, whatever the loaded file held.
    void printedFormIsStable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("stray text") << QByteArray("<?xml version=\"1.0\"?><r a=\"1\"/>stray text</x>");
        QTest::newRow("stray before root") << QByteArray("stray<r/>");
        QTest::newRow("only stray text") << QByteArray("stray text</OrgInfo><DeviceInfo/>");
        QTest::newRow("mixed content") << QByteArray("<r>a<b>c</b>  d\n<!--x--><e/></r>");
        // tinyxml2 drops text between tags that is nothing but plain white space. Printed as plain
        // blanks, these values would be gone at the next read and the second print would differ.
        QTest::newRow("blank text by reference") << QByteArray("<r><a>&#x20;&#x20;</a><b>&#x09;</b></r>");
        QTest::newRow("empty text by reference") << QByteArray("<r><a>&#0;</a></r>");
        QTest::newRow("cdata") << QByteArray("<r><![CDATA[a]]>b<![CDATA[<c>]]></r>");
        QTest::newRow("doctype and pi") << QByteArray("<?xml version=\"1.0\"?><?pi x?><!DOCTYPE r><r/>");
        // The parser turns a plain CR LF into LF but keeps a CR given by reference. Printed as a
        // plain character, that CR would come back as LF.
        QTest::newRow("control characters") << QByteArray("<r a=\"&#x1;\t\n\">&#x0D;x\r\ny</r>");
        QTest::newRow("comment ending in a dash") << QByteArray("<r><!-- a ---></r>");
        QTest::newRow("two top elements") << QByteArray("<a/>text<b>t</b>tail<!---->");
    }
    void printedFormIsStable()
    {
        QFETCH(QByteArray, text);
        tinyxml2::XMLDocument first;
        // The parser accepts all of these texts, even those that are not proper XML, so the
        // printer has to cope with each of them.
        QCOMPARE(first.Parse(text.constData(), size_t(text.size())), tinyxml2::XML_SUCCESS);
        const QByteArray printed = CXmlDocFile::Print(first);
        tinyxml2::XMLDocument second;
        QVERIFY2(second.Parse(printed.constData(), size_t(printed.size())) == tinyxml2::XML_SUCCESS,
                 printed.constData());
        // The two prints are compared with each other and not with the input: the printer may tidy
        // the text once, but a second pass must change nothing.
        QCOMPARE(CXmlDocFile::Print(second), printed);
        // The rows use the word "stray" just for text outside any element, which must be gone
        // after printing.
        QVERIFY(!printed.contains("stray"));
    }
};

QTEST_GUILESS_MAIN(TestDocumentRoundTrip)
#include "test_documentroundtrip.moc"

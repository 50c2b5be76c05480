// Ids read from a file that leave the id counters no room (the largest int32) are skipped or
// refused with a warning; nothing overflows.
#include <QtTest>

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "data/organizationdata.h"
#include "data/usernamelist.h"
#include "data/xmldeviceinfo.h"
#include "data/xmlmonitorscheme.h"
#include "data/xmluserinfo.h"
#include "data/xmlviewinfo.h"
#include "docfixture.h"

#include <climits>

using docfixture::WriteFile;

namespace {

// Given to ignoreMessage before the call that should warn. Qt Test fails a test whose expected
// message never comes, so each use also proves that the warning was given.
const QRegularExpression kWarning(QStringLiteral("leaves no room for a next id"));

// Puts three top elements beside each other: the id counter, the groups inside root group 0, and
// the devices. The arguments go in unescaped, so they must already be valid XML.
QByteArray DataXml(const QByteArray& globalId, const QByteArray& orgs, const QByteArray& devices)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"" + globalId
        + "\"/>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">" + orgs
        + "</Org></OrgInfo>\n<DeviceInfo>" + devices + "</DeviceInfo>\n";
}

// A device in root group 0 with its other attributes fixed, so that two devices differ just in id
// and address.
QByteArray Device(const QByteArray& id, const QByteArray& address)
{
    return "<Device ID=\"" + id + "\" bIp=\"0\" MAC=\"\" DevName=\"d\" Adress=\"" + address
        + "\" Port=\"80\" UserName=\"\" PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\""
          " DevFac=\"1\" DevType=\"2\" OrgID=\"0\"/>";
}

// The ID keeps its default, which leaves the choice of an id to the store; a test that wants a
// certain id sets it afterwards.
DEVICE_INFO NewDevice(const char* address)
{
    DEVICE_INFO dev;
    qstrcpy(dev.Adress, address);
    dev.Port = 80;
    return dev;
}

} // namespace

class TestIdLimits : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    QString m_folder;

private slots:
    void initTestCase()
    {
        m_folder = docfixture::UseDataFolderIn(m_root);
        QVERIFY(!m_folder.isEmpty());
    }
    // Runs before each row, so the ids and counters of one row's file cannot reach the next.
    void init() { docfixture::ClearFolder(m_folder); }

    // data.xml: the device or group with the largest id is left out of the store (it stays in the
    // file); the rest loads and new devices get ordinary ids.
    void deviceDocument_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("devices");
        // Two devices are in the file, but only the one with id 3 is expected in the store.
        QTest::newRow("device id") << DataXml("5", "", Device("2147483647", "10.0.0.1") + Device("3", "10.0.0.2")) << 1;
        QTest::newRow("group id") << DataXml("5", "<Org ID=\"2147483647\" OrgID=\"0\" OrgName=\"g\"/>",
                                             Device("3", "10.0.0.2"))
                                  << 1;
        // Read as 32 bits, 4294967295 is -1. That lies far below the limit, so the device counts
        // as loaded and no warning is expected.
        QTest::newRow("unsigned form of -1 is no overflow") << DataXml("5", "", Device("4294967295", "10.0.0.1")) << 1;
    }
    void deviceDocument()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, devices);
        QVERIFY(WriteFile(m_folder + "/data.xml", file));
        // Set for the rows at the limit alone; in the remaining row no such message comes, and
        // waiting for it would fail the test.
        if (file.contains("2147483647"))
            QTest::ignoreMessage(QtWarningMsg, kWarning);
        COrganizationData store(m_folder, false);
        store.LoadAll();
        int n = 0;
        COrganizationData::DeviceWalk walk(&store);
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            ++n;
        QCOMPARE(n, devices);
        ORG_INFO org;
        // Root group 0 must survive the skipping of another group, and no group may be found under
        // the largest id.
        QCOMPARE(store.GetOrganization(0, &org), 0);
        QVERIFY(store.GetOrganization(INT_MAX, &org) != 0);
        DEVICE_INFO dev = NewDevice("10.9.9.9");
        const int id = store.AddDevice(&dev);
        // The upper bound shows that the counter did not follow the skipped id.
        QVERIFY(id > 0 && id < INT_MAX);
        QCOMPARE(store.SaveDataFileNow(), 0);
        // Saving must not drop what loading skipped, so the large id has to be in the new text.
        // For the row without it, finding any "ID" is enough.
        QVERIFY(
            docfixture::ReadFile(m_folder + "/data.xml").contains(file.contains("2147483647") ? "2147483647" : "ID"));
    }

    void exhaustedDeviceCounterRefusesNewIds()
    {
        // Here no entry is at the limit but the stored counter is, so the file loads and the next
        // new id is what fails.
        QVERIFY(WriteFile(m_folder + "/data.xml", DataXml("2147483647", "", "")));
        COrganizationData store(m_folder, false);
        store.LoadAll();
        QTest::ignoreMessage(QtWarningMsg, kWarning);
        DEVICE_INFO dev = NewDevice("10.9.9.9");
        QCOMPARE(store.AddDevice(&dev), -1);
        // One expectation covers one message, so the second refusal needs its own.
        QTest::ignoreMessage(QtWarningMsg, kWarning);
        DEVICE_INFO explicitId = NewDevice("10.9.9.8");
        // An id chosen by the caller is held to the same limit as one taken from the counter.
        explicitId.ID = INT_MAX;
        QCOMPARE(store.AddDevice(&explicitId), -1);
    }

    // The documents that count their own ids.
    void otherCounters_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("refused"); // the counter itself is at the limit
        QTest::addColumn<QString>("expectedId");
        // The user at the limit is skipped and the counter stands at 1, so the new user gets 1 + 1
        // = 2.
        QTest::newRow("user id")
            << "userinfo.xml"
            << QByteArray(
                   "<UserInfo><MaxID value=\"1\"/><Users><User id=\"2147483647\" name=\"x\"/></Users></UserInfo>")
            << false << "2";
        QTest::newRow("user counter") << "userinfo.xml"
                                      << QByteArray("<UserInfo><MaxID value=\"2147483647\"/><Users/></UserInfo>")
                                      << true << "";
        // The counter value is 1 as in the user row, yet the new group gets 1 and not 2: this
        // document gives out the counter's value itself.
        QTest::newRow("view id") << "viewinfo.xml"
                                 << QByteArray(
                                        "<ViewInfo><MaxID value=\"1\"/><ViewGroud><Groud id=\"2147483647\" Name=\"g\"/>"
                                        "</ViewGroud><View/></ViewInfo>")
                                 << false << "1";
        QTest::newRow("view counter") << "viewinfo.xml"
                                      << QByteArray(
                                             "<ViewInfo><MaxID value=\"2147483647\"/><ViewGroud/><View/></ViewInfo>")
                                      << true << "";
        QTest::newRow("user list counter")
            << "userlist.xml" << QByteArray("<Userinfo><GlobalID ID=\"2147483647\"/></Userinfo>") << true << "";
        QTest::newRow("tour plan counter")
            << "MonitorScheme.xml" << QByteArray("<MonitorScheme><Plans idCreator=\"2147483647\"/></MonitorScheme>")
            << true << "";
    }
    void otherCounters()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, refused);
        QFETCH(QString, expectedId);
        const QString path = m_folder + '/' + file;
        QVERIFY(WriteFile(path, text));
        // Set before the branches, because the warning may come from reading the file or from
        // adding to it, depending on the class.
        QTest::ignoreMessage(QtWarningMsg, kWarning);
        // The classes report a refusal in different ways; each branch turns its own into a value
        // other than 0.
        int result = 0;
        QString newId;
        if (file == "userinfo.xml") {
            USER_INFO u;
            u.name = "new";
            result = XMLUserInfo::AddUser(u);
            newId = XMLUserInfo::GetUserId("new");
        } else if (file == "viewinfo.xml") {
            result = XMLViewInfo::AddGroup("new");
            QMap<QString, QString> groups;
            XMLViewInfo::GetGroups(groups);
            newId = groups.key("new");
        } else if (file == "userlist.xml") {
            CUserNameList list;
            QCOMPARE(list.LoadFile(path.toUtf8().constData()), 0);
            USER_LIST_ITEM item;
            item.UserName = "new";
            const int id = list.Add(item);
            // Add returns the new id or a negative number, so a valid id has to be mapped to 0 to
            // count as success.
            result = id < 0 ? id : 0;
            newId = QString::number(id);
        } else {
            XMLMonitorScheme scheme;
            QCOMPARE(scheme.Load(path.toUtf8().constData()), 0);
            CMonitorPlan* plan = scheme.CreatePlan("new");
            // CreatePlan has no error number; a null plan is the refusal, and it must not be asked
            // for its id.
            result = plan ? 0 : -1;
            newId = plan ? QString::number(plan->GetId()) : QString();
        }
        if (refused) {
            // No id is compared here, since a refused item has none.
            QVERIFY(result != 0);
        } else {
            QCOMPARE(result, 0);
            QCOMPARE(newId, expectedId);
        }
    }
};

QTEST_GUILESS_MAIN(TestIdLimits)
#include "test_idlimits.moc"

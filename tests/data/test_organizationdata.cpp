/*
 * Runs a device and organisation store against small data.xml files written into a temporary
 * folder. Load puts an XML text in place and hands back a store read from it, so a case starts
 * from known content, and many cases read the file again afterwards to see that memory and disk
 * agree. The folder and its single data.xml are shared by the cases, so a later Load replaces the
 * file under a store that is still alive. Records come back from the store as counted references
 * that the caller must release. Refused writes are brought about by a replaced document writer, by
 * a folder in the file's place or by a file size limit.
 */
#include "core/appcontext.h"
#include "datafixture.h"
#include "filesizelimit.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

// The store's devices and organisations: loading, identity rules, shared records, deletes.
class TestOrganizationData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the other slots and runs the tests in the order declared.
    // A slot ending in _data is not a test of its own: it fills the rows for the slot of the same
    // name, which then runs once per row.
    void initTestCase();
    void instanceUsesApplicationDataFolder();
    void loadsNestedTreeAndKnownLinks();
    void addDuplicateRules_data();
    void addDuplicateRules();
    void importIsOneChange();
    void importAllOrNothing_data();
    void importAllOrNothing();
    void modifyIdentityRules_data();
    void modifyIdentityRules();
    void compare_data();
    void compare();
    void heldRecordSurvivesDeleteAndModify();
    void deleteManyIsOneWrite_data();
    void deleteManyIsOneWrite();
    void addressIndexFollowsChanges();
    void changesReachTheirElement();
    void addressIndexKeepsLastAdded();
    void modifyReportsRefusedSave();
    void refusedChangeWaitsOrIsUndone_data();
    void refusedChangeWaitsOrIsUndone();
    void deleteOnFullDiskKeepsDataFile();
    void lookupsByHandle();
    void organisationChanges();
    void groupMovesWithItsSubTree();
    void deleteOrganisationTakesDevicesAndLinks();
    void devicesOfOrganisationDepthFirst();
    void channelLinks();

private:
    // Gives null when the file can't be written or read, so callers check the pointer before using
    // it.
    std::unique_ptr<COrganizationData> Load(const QByteArray& xml);
    // Lives as long as the test object and deletes the folder with its content at the end, so
    // cases leave their files in it.
    QTemporaryDir m_dir;
};

// The program folder is app/bin and the data folder its sibling app/Organization. Both must exist
// before the single instance is first asked for, since it derives its data folder from the program
// folder.
void TestOrganizationData::initTestCase()
{
    QVERIFY(QDir(m_dir.path()).mkpath("app/bin"));
    QVERIFY(QDir(m_dir.path()).mkpath("app/Organization"));
    CAppContext::SetProgramFolder(m_dir.filePath("app/bin"));
}

void TestOrganizationData::instanceUsesApplicationDataFolder()
{
    const QString folder = QDir(m_dir.filePath("app/Organization")).absolutePath();
    // The folder was made empty by initTestCase, so the default file is what gives LoadAll
    // something to read, with the root group 0 in it.
    QCOMPARE(XMLDeviceInfo::CreateDefaultFile(), 0);
    COrganizationData* store = COrganizationData::GetInstance();
    QCOMPARE(store->DataFolder(), folder);
    QCOMPARE(store->LoadAll(), 0);
    QCOMPARE(store->GetOrganization(0, nullptr), 0);
    QCOMPARE(COrganizationData::GetInstance(), store);
    COrganizationData::DestroyInstance();
    // Asking again after a destroy must build an instance anew. The pointer is not compared with
    // the old one, as a new object may get the same address.
    QVERIFY(COrganizationData::GetInstance());
    COrganizationData::DestroyInstance();
}

// Replaces data.xml in the shared folder and loads a new store from it. Nothing of an earlier case
// survives in the file, but a store loaded before keeps its own records in memory and would write
// to the same path.
std::unique_ptr<COrganizationData> TestOrganizationData::Load(const QByteArray& xml)
{
    const QString path = m_dir.filePath("data.xml");
    // The result is ignored because the file need not exist yet. Removing first means a failed
    // write can't leave an earlier case's content to be loaded.
    QFile::remove(path);
    if (!DataFixture::Write(path, xml))
        return nullptr;
    auto store = std::make_unique<COrganizationData>(m_dir.path(), false);
    if (store->LoadAll() != 0)
        return nullptr;
    return store;
}

// Builds one Device element whose name follows from its id: id 3 gives DevName "d3", which later
// cases compare against. The texts go in unescaped, so they must not hold quotes, ampersands or
// angle brackets. The total channel count is fixed at 4.
static QByteArray DeviceXml(int id, int method, const char* mac, const char* address, int port, int org = 0)
{
    return QByteArray("<Device ID=\"") + QByteArray::number(id) + "\" bIp=\"" + QByteArray::number(method) + "\" MAC=\""
        + mac + "\" DevName=\"d" + QByteArray::number(id) + "\" Adress=\"" + address + "\" Port=\""
        + QByteArray::number(port) + "\" UserName=\"admin\" PassWord=\"x\" TotalChannel=\"4\" DigitChannel=\"0\""
        + " AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"" + QByteArray::number(org) + "\"/>\n";
}

// Devices 3 (IP), 4 (cloud), 5 (IP), 6 (serial SN6), 7 (P2P) under the root.
static QByteArray IdentityFixture()
{
    // The counter stands at 8, one past the highest id 7, so the first device added to this
    // fixture gets id 8. There are six Device elements but five devices in the store.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"8\"/>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" "
           "OrgName=\"Root\" OrgType=\"0\"/></OrgInfo>\n<DeviceInfo>\n"
        + DeviceXml(3, 0, "", "10.0.0.3", 80) + DeviceXml(4, 4, "", "10.0.0.4", 80)
        + DeviceXml(5, 0, "", "10.0.0.5", 80) + DeviceXml(6, 2, "SN6", "10.0.0.6", 80)
        + DeviceXml(7, 3, "", "P2P7", 0)
        // A repeated id: the store leaves it out, the file still holds it.
        + DeviceXml(3, 0, "SN-repeat", "10.0.0.33", 80) + "</DeviceInfo>\n";
}

// The stored address of a device; empty when the store does not know it.
static QByteArray StoredAddress(COrganizationData* store, int id)
{
    // GetDevice hands out a counted reference. The text is copied into a byte array before
    // Release, because the record may be gone once the last reference is given back.
    const DEVICE_INFO* d = store->GetDevice(id);
    const QByteArray address = d ? QByteArray(d->Adress) : QByteArray();
    if (d)
        d->Release();
    return address;
}

// A copy of the stored record of a device; a cleared one when the store does not know it.
static DEVICE_INFO StoredRecord(COrganizationData* store, int id)
{
    // Gives the caller a record of its own to edit, as the stored one is shared and const. The
    // copy is made while the reference is still held.
    DEVICE_INFO copy;
    if (const DEVICE_INFO* d = store->GetDevice(id)) {
        copy.Assign(*d);
        d->Release();
    }
    return copy;
}

// The id stays 0, which lets the store choose one, and the name and password stay as a new record
// has them. Cases that need a name or an explicit id set it afterwards.
static DEVICE_INFO MakeDevice(int method, const char* mac, const char* address, int port, int org = 0)
{
    DEVICE_INFO d;
    d.bIp = method;
    d.Port = port;
    d.OrgID = org;
    DataHelpers::CopyText(d.MAC, mac);
    DataHelpers::CopyText(d.Adress, address);
    DataHelpers::CopyText(d.UserName, "admin");
    return d;
}

void TestOrganizationData::loadsNestedTreeAndKnownLinks()
{
    auto store = Load(DataFixture::Tree());
    QVERIFY(store);
    ORG_INFO org;
    QCOMPARE(store->GetOrganization(0, &org), 0);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    QCOMPARE(org.Children, (std::vector<int32_t>{1, 2, 4}));
    QCOMPARE(store->GetOrganization(1, &org), 0);
    QCOMPARE(org.Children, (std::vector<int32_t>{3}));
    // If the lookup fails, an empty text is compared instead of the name left in org by the
    // previous call, so a failure can't pass unseen. An ampersand has to be an entity in XML, so
    // the match also shows that entities are decoded.
    QCOMPARE(QByteArray(store->GetOrganization(3, &org) == 0 ? org.OrgName : ""), QByteArray("Floor & 1"));
    // The nesting places a group, not its OrgID attribute.
    QCOMPARE(store->GetOrganization(2, &org), 0);
    // The attribute is handed on as read, 99, although group 2 was found above among the children
    // of the root.
    QCOMPARE(org.OrgID, 99);
    // A group without ID is skipped with what is below it; a second top-level tree is not read.
    QCOMPARE(store->GetOrganization(15, nullptr), -1);
    QCOMPARE(store->GetOrganization(30, nullptr), -1);

    QCOMPARE(store->DeviceCount(), 4); // device 13 lacks Port
    const DEVICE_INFO* d = store->GetDevice(13);
    QVERIFY(!d);

    int orgId = 0;
    std::vector<ORG_CHANNEL_INFO> links;
    // Walks the links group by group until a call returns something other than 0. The body is
    // empty because the calls add to the vector: the two links expected below belong to groups 1
    // and 2, so they come from different steps.
    for (int r = store->GetFirstChannelLinks(&orgId, &links); r == 0; r = store->GetNextChannelLinks(&orgId, &links)) {}
    QCOMPARE(links.size(), size_t(2));
    // The fields of a link are device, group and channel, in this order: device 10 in group 1,
    // channel 0.
    QVERIFY((links[0] == ORG_CHANNEL_INFO{10, 1, 0}));
    QVERIFY((links[1] == ORG_CHANNEL_INFO{12, 2, 3}));
    // Links that name unknown devices or groups stay in the file.
    QCOMPARE(store->SaveDataFileNow(), 0);
    QVERIFY(DataFixture::Read(m_dir.filePath("data.xml")).contains("<Video ID=\"99\" ChannelNo=\"0\" OrgID=\"1\" />"));
}

void TestOrganizationData::addDuplicateRules_data()
{
    // The method column becomes bIp of the record, and the mac column holds the serial in rows
    // such as SN6.
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("org");
    QTest::addColumn<int>("expected"); // 1 = added (new id), 0 = duplicate, -1 = unknown group
    QTest::newRow("same address and port") << 0 << QByteArray() << QByteArray("10.0.0.3") << 80 << 0 << 0;
    QTest::newRow("same address other port") << 0 << QByteArray() << QByteArray("10.0.0.3") << 81 << 0 << 1;
    QTest::newRow("serial decides for method 2") << 2 << QByteArray("SN-new") << QByteArray("10.0.0.3") << 80 << 0 << 1;
    // Without a serial there is nothing else to go by, so address and port count again and device
    // 3 is found.
    QTest::newRow("method 2 without serial") << 2 << QByteArray() << QByteArray("10.0.0.3") << 80 << 0 << 0;
    QTest::newRow("serial taken, IP method") << 0 << QByteArray("SN6") << QByteArray("10.9.9.9") << 80 << 0 << 0;
    QTest::newRow("serial taken, method 2") << 2 << QByteArray("SN6") << QByteArray("10.9.9.9") << 80 << 0 << 0;
    QTest::newRow("unknown group") << 0 << QByteArray() << QByteArray("10.9.9.9") << 80 << 42 << -1;
    QTest::newRow("address only in the file") << 0 << QByteArray() << QByteArray("10.0.0.33") << 80 << 0 << 0;
    QTest::newRow("serial only in the file") << 0 << QByteArray("SN-repeat") << QByteArray("10.9.9.9") << 80 << 0 << 0;
    QTest::newRow("new device") << 0 << QByteArray() << QByteArray("10.9.9.9") << 80 << 0 << 1;
}

void TestOrganizationData::addDuplicateRules()
{
    QFETCH(int, method);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, address);
    QFETCH(int, port);
    QFETCH(int, org);
    QFETCH(int, expected);
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    DEVICE_INFO dev = MakeDevice(method, mac.constData(), address.constData(), port, org);
    const int result = store->AddDevice(&dev);
    if (expected == 1) {
        // AddDevice returns the new id and also writes it into the caller's record.
        QCOMPARE(result, 8); // the document's counter
        QCOMPARE(dev.ID, 8);
        const DEVICE_INFO* stored = store->GetDevice(8);
        QVERIFY(stored);
        QCOMPARE(QByteArray(stored->Adress), address);
        // Release returns the references that remain. The 1 is the store's own, so the lookup
        // added exactly one.
        QCOMPARE(stored->Release(), 1);
    } else {
        QCOMPARE(result, expected);
        // A refused device leaves the five of the fixture as they were.
        QCOMPARE(store->DeviceCount(), 5);
    }
    // A list goes by the same rules, checked and added.
    auto again = Load(IdentityFixture());
    // The second Load has rewritten data.xml, so a device added through the first store can't turn
    // up here as a duplicate.
    QVERIFY(again);
    QVector<DEVICE_INFO> list{MakeDevice(method, mac.constData(), address.constData(), port, org)};
    // The check answers 1 for a device that would be added, while AddDevices answers with its id;
    // hence 1 is turned into 8 below. The check must take no id and add nothing, or the import
    // after it would not get 8.
    QCOMPARE(again->CheckNewDevices(list), QVector<int>{expected});
    QVector<int> results;
    QCOMPARE(again->AddDevices(list, &results), 0);
    QCOMPARE(results, QVector<int>{expected == 1 ? 8 : expected});
    QCOMPARE(again->DeviceCount(), expected == 1 ? 6 : 5);
}

// A list of devices is one change: checked first, then written once. Until that one write the
// file holds the old list, so a program killed at any point of the import leaves the old list or
// the whole new one, never a part.
void TestOrganizationData::importIsOneChange()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    const QString path = m_dir.filePath("data.xml");
    const QByteArray before = DataFixture::Read(path);
    constexpr int kNew = 3000;
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < kNew; ++i) {
        const QByteArray address = "10.1." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250);
        list.append(MakeDevice(0, "", address.constData(), 80));
    }
    // The insertions go from low to high positions, so a later one doesn't shift an earlier one:
    // indices 10, 20, 30 and 40 of the finished list are these four, and the results are read at
    // the same indices.
    list.insert(10, MakeDevice(0, "", "10.0.0.3", 80));     // stored already
    list.insert(20, MakeDevice(0, "", "10.1.0.0", 80));     // earlier in the list
    list.insert(30, MakeDevice(0, "", "10.9.9.9", 80, 42)); // no such group
    list.insert(40, MakeDevice(2, "SN6", "10.9.9.8", 80));  // serial stored already
    int writes = 0;
    QByteArray onDiskAtWrite;
    // Stands in for the document's own file writing. It reads the file before the first write
    // replaces it, which catches anything put there earlier in the import, and then writes for
    // real so that the reload below works.
    store->DeviceDocument().SetWriter([&](const QString& file, const QByteArray& text) {
        if (++writes == 1)
            onDiskAtWrite = DataFixture::Read(file);
        return DataFixture::Write(file, text);
    });
    // Only the difference is compared, so saves counted before the import don't matter.
    const int saves = store->DeviceDocument().SaveCount();
    QVector<int> results;
    QCOMPARE(store->AddDevices(list, &results), 0);
    QCOMPARE(writes, 1);
    QCOMPARE(store->DeviceDocument().SaveCount() - saves, 1);
    QCOMPARE(onDiskAtWrite, before);
    QCOMPARE(results.size(), list.size());
    QCOMPARE(results[10], 0);
    QCOMPARE(results[20], 0);
    QCOMPARE(results[30], -1);
    QCOMPARE(results[40], 0);
    QCOMPARE(results[0], 8); // ids from the document's counter, in list order
    // The four refused entries use up no ids: 3000 devices from 8 on end at 3007.
    QCOMPARE(results.last(), 8 + kNew - 1);
    QCOMPARE(store->DeviceCount(), 5 + kNew);
    // The file holds them all.
    auto reloaded = Load(DataFixture::Read(path));
    // Load deletes data.xml, but its argument, the text of the file, has been read before the call
    // is entered.
    QVERIFY(reloaded);
    QCOMPARE(reloaded->DeviceCount(), 5 + kNew);
}

void TestOrganizationData::importAllOrNothing_data()
{
    // The counter is kept as text because it is pasted into the XML and later compared with the
    // number read back.
    QTest::addColumn<QByteArray>("globalId");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<int>("expected");
    QTest::newRow("the write fails") << QByteArray("8") << true << int(XMLDeviceInfo::FILE_ERROR);
    // The first device takes the last id; the second finds none left, half way through.
    QTest::newRow("ids run out half way") << QByteArray("2147483646") << false << int(XMLDeviceInfo::NO_ID);
}

void TestOrganizationData::importAllOrNothing()
{
    QFETCH(QByteArray, globalId);
    QFETCH(bool, writeFails);
    QFETCH(int, expected);
    QByteArray xml = IdentityFixture();
    // The searched text must match the fixture to the letter, since a replace that finds nothing
    // passes silently. In the row with 8 it changes nothing; in the other the counter becomes
    // 2147483646, one below the largest 32-bit int.
    xml.replace("<GlobalID ID=\"8\"/>", "<GlobalID ID=\"" + globalId + "\"/>");
    auto store = Load(xml);
    QVERIFY(store);
    const QString path = m_dir.filePath("data.xml");
    const QByteArray before = DataFixture::Read(path);
    if (writeFails)
        store->DeviceDocument().SetWriter([](const QString&, const QByteArray&) { return false; });
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < 50; ++i)
        list.append(MakeDevice(0, "", QByteArray("10.2.0." + QByteArray::number(i)).constData(), 80));
    // Filled beforehand with a value the import has no use for, so that a failed call which
    // touched the results would show.
    QVector<int> results{-7};
    QCOMPARE(store->AddDevices(list, &results), expected);
    // Nothing of it anywhere: not in the store, not in the file, not in the document, ids as before.
    QCOMPARE(results, QVector<int>{-7});
    // A failure can come after part of the list has been worked through, so each place a device
    // could be left in is looked at in turn: the records, the address index, the file, the
    // caller's list, the id counter and the document.
    QCOMPARE(store->DeviceCount(), 5);
    QVERIFY(!store->GetDeviceByAddress("10.2.0.0:80"));
    QCOMPARE(DataFixture::Read(path), before);
    for (const DEVICE_INFO& d : list)
        QCOMPARE(d.ID, 0);
    // The counter must be back at its old value, or ids taken by the failed import would be lost
    // to the next one.
    int counter = 0;
    QCOMPARE(store->DeviceDocument().GetGlobalId(&counter), 0);
    QCOMPARE(QByteArray::number(counter), globalId);
    // An empty writer brings back the document's own writing. The save that follows puts the
    // document on disk, so an element left in it by the failed import would raise the count of
    // Device elements.
    store->DeviceDocument().SetWriter({});
    QCOMPARE(store->SaveDataFileNow(), 0);
    QCOMPARE(DataFixture::Read(path).count("<Device "), before.count("<Device "));
    // The same list imports once the cause is gone.
    if (writeFails) {
        QCOMPARE(store->AddDevices(list, &results), 0);
        // Id 8 again shows that the first attempt used none up.
        QCOMPARE(results.first(), 8);
        QCOMPARE(store->DeviceCount(), 5 + 50);
    }
}

void TestOrganizationData::modifyIdentityRules_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("expected");
    QTest::newRow("onto an IP device") << 5 << 0 << QByteArray() << QByteArray("10.0.0.3") << 80 << -1;
    // Methods 0 and 1 are checked against each other, so a domain device can't take an IP device's
    // address and port.
    QTest::newRow("domain onto an IP device") << 5 << 1 << QByteArray() << QByteArray("10.0.0.3") << 80 << -1;
    QTest::newRow("onto a cloud device") << 5 << 0 << QByteArray() << QByteArray("10.0.0.4") << 80 << 0;
    // The device's own record must be left out of the search, or an edit that keeps the address
    // would be refused.
    QTest::newRow("own address") << 5 << 0 << QByteArray() << QByteArray("10.0.0.5") << 80 << 0;
    QTest::newRow("serial of another") << 5 << 2 << QByteArray("SN6") << QByteArray("x") << 0 << -1;
    QTest::newRow("own serial") << 6 << 2 << QByteArray("SN6") << QByteArray("10.0.0.3") << 80 << 0;
    QTest::newRow("P2P address of another") << 5 << 3 << QByteArray() << QByteArray("P2P7") << 0 << -1;
    // The same address as in the row above, which device 7 holds, but method 4 brings no check
    // with it.
    QTest::newRow("other methods are not checked") << 5 << 4 << QByteArray() << QByteArray("P2P7") << 0 << 0;
    QTest::newRow("unknown id") << 999 << 0 << QByteArray() << QByteArray("10.8.8.8") << 80 << -1;
}

void TestOrganizationData::modifyIdentityRules()
{
    QFETCH(int, id);
    QFETCH(int, method);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, address);
    QFETCH(int, port);
    QFETCH(int, expected);
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    DEVICE_INFO dev = MakeDevice(method, mac.constData(), address.constData(), port);
    // The name serves as a marker: it occurs nowhere in the fixture, so finding it in the file
    // means that the change was written.
    DataHelpers::CopyText(dev.DevName, "renamed");
    QCOMPARE(store->ModifyDevice(id, &dev), expected);
    const QByteArray file = DataFixture::Read(m_dir.filePath("data.xml"));
    if (expected == 0) {
        const DEVICE_INFO* stored = store->GetDevice(id);
        QVERIFY(stored);
        QCOMPARE(QByteArray(stored->DevName), QByteArray("renamed"));
        // The record passed in has id 0. The id argument picks the device, and the stored record
        // must carry that one.
        QCOMPARE(stored->ID, id);
        stored->Release();
        QVERIFY(file.contains("DevName=\"renamed\"")); // saved at once
    } else {
        QVERIFY(!file.contains("renamed"));
        // A modify of an unknown id must not create the device.
        QVERIFY(!store->GetDevice(999));
    }
}

void TestOrganizationData::compare_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("field");
    // 0 means no difference that counts, 1 a difference in the method, the user or what identifies
    // the device under its method, and 2 is the answer when DevFac and PassWord both differ. No
    // row changes just one of those two.
    QTest::addColumn<int>("expected");
    QTest::newRow("same") << 0 << QByteArray() << 0;
    QTest::newRow("IP address") << 0 << QByteArray("Adress") << 1;
    QTest::newRow("IP port") << 0 << QByteArray("Port") << 1;
    // For method 4 another address is no difference, while for methods 0 and 3 it is. Method 2
    // goes by the serial in MAC instead of the address.
    QTest::newRow("cloud address") << 4 << QByteArray("Adress") << 0;
    QTest::newRow("serial") << 2 << QByteArray("MAC") << 1;
    QTest::newRow("serial method, address") << 2 << QByteArray("Adress") << 0;
    QTest::newRow("P2P address") << 3 << QByteArray("Adress") << 1;
    QTest::newRow("user") << 4 << QByteArray("UserName") << 1;
    QTest::newRow("method") << 0 << QByteArray("bIp") << 1;
    QTest::newRow("SDK and password") << 0 << QByteArray("DevFac+PassWord") << 2;
    QTest::newRow("name only") << 0 << QByteArray("DevName") << 0;
}

// Starts from two equal records and changes what the row names in the second. An empty field name
// matches none of the conditions, which gives the row for equal records. The comparison is static
// and needs no store.
void TestOrganizationData::compare()
{
    QFETCH(int, method);
    QFETCH(QByteArray, field);
    QFETCH(int, expected);
    DEVICE_INFO a = MakeDevice(method, "SN1", "10.0.0.1", 80);
    DEVICE_INFO b = a;
    if (field == "Adress")
        DataHelpers::CopyText(b.Adress, "10.0.0.2");
    if (field == "Port")
        b.Port = 81;
    if (field == "MAC")
        DataHelpers::CopyText(b.MAC, "SN2");
    if (field == "UserName")
        DataHelpers::CopyText(b.UserName, "other");
    if (field == "bIp")
        b.bIp = 1;
    if (field == "DevFac+PassWord") {
        b.DevFac = 7;
        DataHelpers::CopyText(b.PassWord, "new");
    }
    if (field == "DevName")
        DataHelpers::CopyText(b.DevName, "new name");
    QCOMPARE(COrganizationData::CompareDeviceInfo(a, b), expected);
}

void TestOrganizationData::heldRecordSurvivesDeleteAndModify()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    const DEVICE_INFO* held = store->GetDevice(3);
    QVERIFY(held);
    // One reference is the store's, the other was taken by the lookup.
    QCOMPARE(held->RefCount.load(), 2);

    // A modify publishes a new record; the holder keeps a consistent old one.
    DEVICE_INFO changed = *held;
    DataHelpers::CopyText(changed.DevName, "changed");
    QCOMPARE(store->ModifyDevice(3, &changed), 0);
    // The record held is the one from before the change, with the name d3 that DeviceXml gave it.
    QCOMPARE(QByteArray(held->DevName), QByteArray("d3"));
    const DEVICE_INFO* fresh = store->GetDevice(3);
    QCOMPARE(QByteArray(fresh->DevName), QByteArray("changed"));
    // The new record has its own count, again the store plus one holder. The store's reference to
    // the old record was dropped when the new one took its place.
    QCOMPARE(fresh->RefCount.load(), 2);

    QCOMPARE(store->DeleteDevice(3), 0);
    QVERIFY(!store->GetDevice(3));
    QCOMPARE(QByteArray(fresh->Adress), QByteArray("10.0.0.3")); // still readable
    // With the device deleted the store holds neither record, so both releases reach 0. After that
    // the pointers must not be used.
    QCOMPARE(fresh->Release(), 0);
    QCOMPARE(held->Release(), 0);

    // Run-time fields change by publishing too.
    QCOMPARE(store->UpdateDevice(4, [](DEVICE_INFO& d) { d.LoginHandle = 77; }), 0);
    // The index of login handles must follow the published record, or a lookup by the new handle
    // would find nothing.
    const DEVICE_INFO* logged = store->GetDeviceByLoginId(77);
    QVERIFY(logged);
    QCOMPARE(logged->ID, 4);
    logged->Release();
    // The callback is null here, so an unknown id has to be turned away before the callback would
    // be called.
    QCOMPARE(store->UpdateDevice(999, nullptr), -1);
}

void TestOrganizationData::deleteManyIsOneWrite_data()
{
    // The first column is passed on to the delete, the second decides whether the writer refuses.
    // The three rows share the checks on memory, since the devices go whether or not data.xml was
    // written.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("writeFails");
    QTest::newRow("written once") << true << false;
    QTest::newRow("left for a later write") << false << false;
    QTest::newRow("the write fails") << true << true;
}

// Thousands of devices deleted as one change: every record, index entry and run-time entry of
// each goes, the others stay as they were, and data.xml is written once (or not at all when the
// caller writes later), listing exactly the devices that are left.
void TestOrganizationData::deleteManyIsOneWrite()
{
    QFETCH(bool, save);
    QFETCH(bool, writeFails);
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    constexpr int kMany = 3000;
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < kMany; ++i) {
        const QByteArray address = "10.1." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250);
        // Devices at even positions get a serial, SN-0, SN-2 and so on, and those at odd positions
        // none. As the even ones are deleted below, the serial index has entries to lose.
        list.append(
            MakeDevice(0, i % 2 ? "" : QByteArray("SN-" + QByteArray::number(i)).constData(), address.constData(), 80));
    }
    QVector<int> ids;
    QCOMPARE(store->AddDevices(list, &ids), 0);
    // Every other added device goes, with device 5 of the file and an id nobody has.
    QVector<int> gone{5, 999999};
    QVector<int> kept{3, 4, 6, 7};
    // Even positions go and odd ones stay, so deleted and kept devices alternate and a delete that
    // takes a neighbour along is noticed.
    for (int i = 0; i < ids.size(); ++i)
        (i % 2 ? kept : gone).append(ids[i]);
    // These entries are kept beside the device record, under the device id or a key made of id and
    // channel. Deleting the record alone would leave them behind for a device that no longer
    // exists.
    for (int id : ids) {
        store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
        store->SetChannelState(COrganizationData::ChannelKey(id, 1), CHANNEL_LIVE_STATE{});
        VG_CHANNELNAME_CFG names{};
        DataHelpers::CopyText(names.Entries[0].Name, "front");
        store->SetChannelNames(id, names);
    }
    const DEVICE_INFO* held = store->GetDevice(ids[0]);
    QVERIFY(held);

    int writes = 0;
    // Counts attempts, not successes. When the write is to fail, the condition stops before the
    // file is touched.
    store->DeviceDocument().SetWriter([&](const QString& file, const QByteArray& text) {
        ++writes;
        return !writeFails && DataFixture::Write(file, text);
    });
    const int expected = writeFails ? int(XMLDeviceInfo::FILE_ERROR) : 0;
    // The id nobody has doesn't make the call fail: with a working write the result is still 0.
    QCOMPARE(store->DeleteDevices(gone, save), expected);
    // A refused write is not tried again within the call, so the count is 1 there too.
    QCOMPARE(writes, save ? 1 : 0);

    QCOMPARE(store->DeviceCount(), kept.size());
    for (int id : gone) {
        QVERIFY2(StoredAddress(store.get(), id).isEmpty(), qPrintable(QString::number(id)));
        QCOMPARE(store->GetDeviceState(id), 0);
        // No output is passed because only the presence of the entry is asked for.
        QVERIFY(!store->GetChannelState(COrganizationData::ChannelKey(id, 1), nullptr));
        VG_CHANNELNAME_CFG names{};
        QVERIFY(store->GetChannelNames(id, &names) != 0);
    }
    QVERIFY(!store->GetDeviceByAddress("10.1.0.0:80"));
    QVERIFY(!store->FindDeviceBySerial("SN-0"));
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.5"), 0);
    for (int id : kept)
        QVERIFY2(!StoredAddress(store.get(), id).isEmpty(), qPrintable(QString::number(id)));
    // ids[1] comes from an odd position and was kept, so its state, channel entry and address must
    // still be there.
    QCOMPARE(store->GetDeviceState(ids[1]), int(DEVICE_STATE_LOGGED_IN));
    QVERIFY(store->GetChannelState(COrganizationData::ChannelKey(ids[1], 1), nullptr));
    QCOMPARE(store->GetDeviceIdByAddress("10.1.0.1"), ids[1]);
    // A holder keeps its record after the delete.
    QCOMPARE(QByteArray(held->Adress), QByteArray("10.1.0.0"));
    // The store's reference went with the delete, which leaves this one as the last.
    QCOMPARE(held->Release(), 0);

    // Whatever was not written yet reaches the file with the next write.
    store->DeviceDocument().SetWriter({});
    // In the row that wrote at once no further save is made, so the reload below sees just what
    // the delete itself put on disk.
    if (!save || writeFails)
        QCOMPARE(store->SaveDataFileNow(), 0);
    auto reloaded = Load(DataFixture::Read(m_dir.filePath("data.xml")));
    QVERIFY(reloaded);
    QCOMPARE(reloaded->DeviceCount(), kept.size());
    for (int id : kept)
        QVERIFY(!StoredAddress(reloaded.get(), id).isEmpty());
}

// Each change reaches its own element of data.xml while devices come and go around it (the first
// element of a repeated id is the device's); what a login learns waits for the next write.
void TestOrganizationData::changesReachTheirElement()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    const QString path = m_dir.filePath("data.xml");
    // Uses the default of UpdateDevice, which writes data.xml at once.
    auto rename = [&](int id, const char* name) {
        return store->UpdateDevice(id, [name](DEVICE_INFO& d) { DataHelpers::CopyText(d.DevName, name); });
    };
    // With false as the last argument the change stays in the document, marked dirty, and the file
    // keeps its old text. The next change that saves, the rename of device 3, writes the whole
    // document and takes the 13 along.
    QCOMPARE(store->UpdateDevice(
                 4, [](DEVICE_INFO& d) { d.TotalChannel = 13; }, false),
             0);
    QVERIFY(!DataFixture::Read(path).contains("TotalChannel=\"13\""));
    QVERIFY(store->DeviceDocument().IsDirty());
    QCOMPARE(rename(3, "three"), 0);
    // Elements are removed and added between the renames, so a position remembered from loading
    // would no longer point to the right element.
    QCOMPARE(store->DeleteDevice(5), 0);
    DEVICE_INFO added = MakeDevice(0, "", "10.0.0.50", 80);
    const int newId = store->AddDevice(&added);
    QVERIFY(newId > 0);
    QCOMPARE(rename(newId, "fifty"), 0);
    QCOMPARE(rename(6, "six"), 0);
    const QByteArray file = DataFixture::Read(path);
    QVERIFY(file.contains("TotalChannel=\"13\""));
    auto reloaded = Load(file);
    QVERIFY(reloaded);
    const QList<QPair<int, QByteArray>> want = {{3, "three"}, {newId, "fifty"}, {6, "six"}};
    for (const auto& w : want) {
        const DEVICE_INFO* d = reloaded->GetDevice(w.first);
        QVERIFY(d);
        const QByteArray name(d->DevName);
        d->Release();
        QCOMPARE(name, w.second);
    }
    QVERIFY(!reloaded->GetDevice(5));
    QVERIFY(file.contains("SN-repeat")); // the repeated id's second element is left as it was
    // Two elements carry id 3. One match means that the second one was not renamed along with the
    // first.
    QCOMPARE(file.count("three"), 1);
}

void TestOrganizationData::addressIndexFollowsChanges()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    // There are two address lookups: this one takes the bare address and answers 0 when nothing is
    // found, the other takes address and port as one text and answers null.
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.5"), 5);
    const DEVICE_INFO* byAddress = store->GetDeviceByAddress("10.0.0.5:80");
    QVERIFY(byAddress);
    QCOMPARE(byAddress->ID, 5);
    // Copied before the release, because the reference is what keeps the record readable.
    DEVICE_INFO moved = *byAddress;
    byAddress->Release();
    DataHelpers::CopyText(moved.Adress, "10.0.0.55");
    QCOMPARE(store->ModifyDevice(5, &moved), 0);
    // The old address must leave both indexes when the new one enters, or a search for it would
    // still lead to device 5.
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.5"), 0);
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.55"), 5);
    QVERIFY(!store->GetDeviceByAddress("10.0.0.5:80"));
    QCOMPARE(store->DeleteDevice(5), 0);
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.55"), 0);

    const DEVICE_INFO* serial = store->FindDeviceBySerial("SN6");
    QVERIFY(serial);
    QCOMPARE(serial->ID, 6);
    serial->Release();
    const DEVICE_INFO* p2p = store->FindP2PDeviceByAddress("P2P7");
    QVERIFY(p2p);
    QCOMPARE(p2p->ID, 7);
    p2p->Release();
    QVERIFY(!store->FindP2PDeviceByAddress("10.0.0.3")); // not a P2P device
}

void TestOrganizationData::addressIndexKeepsLastAdded()
{
    auto store = Load(
        "<?xml version=\"1.0\"?>\n<GlobalID ID=\"20\"/>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"R\" "
        "OrgType=\"0\"/></OrgInfo>\n<DeviceInfo>\n"
        + DeviceXml(9, 0, "", "10.0.0.3", 81) + DeviceXml(3, 0, "", "10.0.0.3", 80) + "</DeviceInfo>\n");
    QVERIFY(store);
    // Devices 9 and 3 share an address with ports 81 and 80. Device 9 wins by its place in the
    // file, though its id is the higher one.
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.3"), 9); // the first one in the file
    DEVICE_INFO dev = MakeDevice(0, "", "10.0.0.3", 82);
    const int added = store->AddDevice(&dev);
    QCOMPARE(added, 20);
    // An added device takes the bare address over from the one that answered for it before.
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.3"), added);
    // A run-time change of another device of that address does not take it over.
    QCOMPARE(store->UpdateDevice(3, [](DEVICE_INFO& d) { d.LoginHandle = 5; }), 0);
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.3"), added);
    QCOMPARE(store->DeleteDevice(added), 0);
    // When the holder goes, the address passes to a device that still has it: here 3, and not 9,
    // which answered before the add.
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.3"), 3);
}

void TestOrganizationData::modifyReportsRefusedSave()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    const DEVICE_INFO* held = store->GetDevice(3);
    DEVICE_INFO changed = *held;
    held->Release();
    DataHelpers::CopyText(changed.DevName, "renamed");
    // A folder in the file's place makes every write fail.
    const QString path = m_dir.filePath("data.xml");
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir(m_dir.path()).mkdir("data.xml"));
    QCOMPARE(store->ModifyDevice(3, &changed), int(XMLDeviceInfo::FILE_ERROR));
    // rmdir removes only an empty folder, so this also shows that the failed write left nothing
    // inside.
    QVERIFY(QDir(m_dir.path()).rmdir("data.xml"));
    // The same edit repeated must end on disk once writing is possible, whatever the refused call
    // left behind.
    QCOMPARE(store->ModifyDevice(3, &changed), 0);
    QVERIFY(DataFixture::Read(path).contains("renamed"));
}

// A change data.xml refuses either waits in the store for the autosave (an add, a kept change)
// or is undone (an edit the operator was told was not saved): once the file can be written the
// autosave's next write carries exactly what the store holds, and a restart reads it back.
void TestOrganizationData::refusedChangeWaitsOrIsUndone_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("stored"); // device 3's name in the store after the refusal
    QTest::newRow("add") << "add" << QByteArray("d3");
    QTest::newRow("edit kept") << "keep" << QByteArray("renamed");
    QTest::newRow("edit undone") << "undo" << QByteArray("d3");
}

void TestOrganizationData::refusedChangeWaitsOrIsUndone()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, stored);
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    const QString path = m_dir.filePath("data.xml");
    const QByteArray before = DataFixture::Read(path);
    // The record as a login left it: an undo puts all of it back, run-time fields too.
    QCOMPARE(store->UpdateDevice(3, [](DEVICE_INFO& d) { d.LoginHandle = 21; }), 0);
    // Taken after the handle was set, so the edited record carries LoginHandle 21 as well, and the
    // handle must be 21 whether the edit is kept or undone.
    DEVICE_INFO edited = StoredRecord(store.get(), 3);
    DataHelpers::CopyText(edited.DevName, "renamed");
    DEVICE_INFO added = MakeDevice(0, "", "10.7.7.7", 80);
    DataHelpers::CopyText(added.DevName, "added");

    bool refused = true;
    // The flag is captured by reference. Setting it to false further down opens the file for
    // writing without a new writer.
    store->DeviceDocument().SetWriter(
        [&refused](const QString& file, const QByteArray& text) { return !refused && DataFixture::Write(file, text); });
    const int fileError = XMLDeviceInfo::FILE_ERROR;
    if (change == QLatin1String("add")) {
        int saved = 0;
        // The add succeeds in memory and returns its id. The failed write is told apart from that
        // through the second argument.
        QCOMPARE(store->AddDevice(&added, &saved), 8);
        QCOMPARE(saved, fileError);
        QCOMPARE(StoredAddress(store.get(), 8), QByteArray("10.7.7.7"));
    } else {
        const auto unsaved = change == QLatin1String("undo") ? COrganizationData::Unsaved::Undo
                                                             : COrganizationData::Unsaved::Keep;
        QCOMPARE(store->ModifyDevice(3, &edited, unsaved), fileError);
    }
    // The text was read before the login handle was set, so the match also shows that the handle
    // left no mark in the file.
    QCOMPARE(DataFixture::Read(path), before);
    const DEVICE_INFO now = StoredRecord(store.get(), 3);
    QCOMPARE(QByteArray(now.DevName), stored);
    QCOMPARE(now.LoginHandle, 21);
    QCOMPARE(StoredAddress(store.get(), 3), QByteArray("10.0.0.3"));
    // Undoing or keeping an edit must leave the address index as it was, not only the record.
    QCOMPARE(store->GetDeviceIdByAddress("10.0.0.3"), 3);

    // Room again: the autosave's counted tick writes the document as the store holds it.
    refused = false;
    // Holds for the undone edit too, so the next write follows there as well.
    QVERIFY(store->DeviceDocument().IsDirty());
    int result = 1;
    // Tick returns something other than 0 until the tick that writes. The result starts at 1 to
    // enter the loop, which ends at the first 0 or after the number of ticks that one save takes.
    for (int tick = 0; tick < XMLDeviceInfo::kTicksPerSave && result != 0; ++tick)
        result = store->DeviceDocument().Tick();
    QCOMPARE(result, 0);
    // Opened directly and not through Load, which would replace the very file to be read.
    COrganizationData reopened(m_dir.path(), false);
    QCOMPARE(reopened.LoadAll(), 0);
    QCOMPARE(QByteArray(StoredRecord(&reopened, 3).DevName), stored);
    QCOMPARE(StoredAddress(&reopened, 8), change == QLatin1String("add") ? QByteArray("10.7.7.7") : QByteArray());
}

// A device deleted while the disk is full: the delete says the write failed, data.xml keeps every
// byte, and the store read again from it still has the device.
void TestOrganizationData::deleteOnFullDiskKeepsDataFile()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    const QString path = m_dir.filePath("data.xml");
    const QByteArray before = DataFixture::Read(path);
    int result = 0;
    bool limited = false;
    {
        // The limit is in force only inside this block. The results are carried out and compared
        // afterwards, when files can be read and written normally again.
        CFileSizeLimit disk(64);
        limited = disk.IsSet();
        result = store->DeleteDevice(5);
    }
    // Checked first, since without the limit the delete would succeed and the comparisons below
    // would say nothing about a full disk.
    QVERIFY(limited);
    QCOMPARE(result, int(XMLDeviceInfo::FILE_ERROR));
    QCOMPARE(DataFixture::Read(path), before);
    // The pattern also matches names that begin with data.xml and go on, so a half-written helper
    // file beside it would show up.
    QCOMPARE(QDir(m_dir.path()).entryList({"data.xml*"}, QDir::Files), QStringList{"data.xml"});
    COrganizationData reopened(m_dir.path(), false);
    QCOMPARE(reopened.LoadAll(), 0);
    QCOMPARE(StoredAddress(&reopened, 5), QByteArray("10.0.0.5"));
    // With room again the delete's write goes through.
    QCOMPARE(store->SaveDataFileNow(), 0);
    COrganizationData after(m_dir.path(), false);
    QCOMPARE(after.LoadAll(), 0);
    QVERIFY(StoredAddress(&after, 5).isEmpty());
}

void TestOrganizationData::lookupsByHandle()
{
    auto store = Load(IdentityFixture());
    QVERIFY(store);
    QCOMPARE(store->UpdateDevice(6,
                                 [](DEVICE_INFO& d) {
                                     d.AuxLoginHandle = 5;
                                     d.LoginHandle = 9;
                                 }),
             0);
    // Only LoginHandle is set, so the record must keep AuxLoginHandle 5 from the update before;
    // the lookup below relies on it.
    QCOMPARE(store->UpdateDevice(6, [](DEVICE_INFO& d) { d.LoginHandle = 10; }), 0);
    QVERIFY(!store->GetDeviceByLoginId(9)); // the old handle is gone from the index
    const DEVICE_INFO* d = store->GetDeviceByLoginId(10);
    QVERIFY(d && d->ID == 6);
    d->Release();
    d = store->GetDeviceByAuxLoginId(5);
    QVERIFY(d && d->ID == 6);
    d->Release();
    // 0 is looked up like other handles. The devices that were given none share it, and the first
    // of them, device 3, is returned.
    d = store->GetDeviceByLoginId(0);
    QVERIFY(d && d->ID == 3);
    d->Release();
    // The 4 is the TotalChannel that DeviceXml writes for each device.
    QVERIFY(store->HasChannelCount(6, 4));
    QVERIFY(!store->HasChannelCount(6, 8));
}

void TestOrganizationData::organisationChanges()
{
    auto store = Load(DataFixture::Tree());
    QVERIFY(store);
    ORG_INFO org;
    QCOMPARE(store->GetOrganization(3, &org), 0);
    DataHelpers::CopyText(org.OrgName, "Renamed floor");
    QCOMPARE(store->ModifyOrganization(org), 0);
    QCOMPARE(store->GetOrganizationIdByName("Renamed floor"), 3);
    // A group never moves below itself: refused, nothing moves.
    ORG_INFO site;
    // Group 3 is a child of group 1, so putting 1 below 3 would close a loop and cut both off from
    // the root.
    QCOMPARE(store->GetOrganization(1, &site), 0);
    site.OrgID = 3;
    QCOMPARE(store->ModifyOrganization(site), -1);
    QCOMPARE(store->GetOrganization(3, &org), 0);
    QCOMPARE(org.OrgID, 1);
    QCOMPARE(store->GetOrganizationIdByName("nothing"), 0);

    // New groups and devices never share an id with what the file holds.
    ORG_INFO added;
    added.OrgID = 3;
    DataHelpers::CopyText(added.OrgName, "Room");
    // 20 comes from the counter of the loaded document.
    QCOMPARE(store->AddOrganization(&added), 20);
    ORG_INFO clash;
    // Groups and devices draw on one range of ids, so a group can't take the id of a device.
    clash.ID = 10; // a device's id
    DataHelpers::CopyText(clash.OrgName, "Clash");
    QCOMPARE(store->AddOrganization(&clash), -1);
    QCOMPARE(store->GetOrganization(3, &org), 0);
    QCOMPARE(org.Children, (std::vector<int32_t>{20}));
    // An explicit id beyond the counter moves the counter past it.
    DEVICE_INFO explicitId = MakeDevice(0, "", "10.7.7.7", 80, 3);
    explicitId.ID = 500;
    QCOMPARE(store->AddDevice(&explicitId), 500);
    ORG_INFO after;
    after.OrgID = 0;
    DataHelpers::CopyText(after.OrgName, "After");
    // After the explicit 500 the counter goes on at 501, although the last id it gave out itself
    // was 20.
    QCOMPARE(store->AddOrganization(&after), 501);
    QCOMPARE(store->SaveDataFileNow(), 0);

    auto reloaded = Load(DataFixture::Read(m_dir.filePath("data.xml")));
    QVERIFY(reloaded);
    QCOMPARE(reloaded->GetOrganization(20, &org), 0);
    QCOMPARE(org.OrgID, 3);
    QCOMPARE(QByteArray(org.OrgName), QByteArray("Room"));
    QCOMPARE(reloaded->GetOrganizationIdByName("Renamed floor"), 3);
}

// A group given another parent moves with its sub-tree and devices, in the store and in the
// nesting of data.xml, so a restart finds it there; a move below itself, of the root or under an
// unknown group is refused and changes nothing.
void TestOrganizationData::groupMovesWithItsSubTree()
{
    auto store = Load(DataFixture::Tree());
    QVERIFY(store);
    // Makes a chain three deep, 1 above 3 above the new group, so that a move can be tried below a
    // grandchild and not just below a child.
    ORG_INFO added;
    added.OrgID = 3;
    DataHelpers::CopyText(added.OrgName, "Room");
    const int room = store->AddOrganization(&added);
    QVERIFY(room > 0);
    const QByteArray before = DataFixture::Read(m_dir.filePath("data.xml"));
    struct Refused
    {
        int group;
        int parent;
    };
    // In turn: below its own grandchild, below itself, the root below one of its children, and
    // below a group that doesn't exist.
    for (const Refused& r : {Refused{1, room}, Refused{1, 1}, Refused{0, 1}, Refused{3, 77}}) {
        // Read anew on each pass, so a parent set for an earlier refusal isn't carried over.
        ORG_INFO org;
        QCOMPARE(store->GetOrganization(r.group, &org), 0);
        org.OrgID = r.parent;
        QVERIFY2(store->ModifyOrganization(org) == -1, qPrintable(QStringLiteral("%1 %2").arg(r.group).arg(r.parent)));
    }
    QCOMPARE(DataFixture::Read(m_dir.filePath("data.xml")), before);

    ORG_INFO floor;
    QCOMPARE(store->GetOrganization(3, &floor), 0);
    floor.OrgID = 0;
    QCOMPARE(store->ModifyOrganization(floor), 0);
    ORG_INFO org;
    QCOMPARE(store->GetOrganization(3, &org), 0);
    QCOMPARE(org.OrgID, 0);
    // The moved group keeps its own child; only its link to the old parent changes.
    QCOMPARE(org.Children, (std::vector<int32_t>{room}));
    QCOMPARE(store->GetOrganization(1, &org), 0);
    QVERIFY(org.Children.empty());
    QCOMPARE(store->GetOrganization(0, &org), 0);
    // The moved group joins the end of its new parent's children.
    QCOMPARE(org.Children.back(), 3);

    // No save is called before this, so the move itself must have written the file.
    COrganizationData reopened(m_dir.path(), false);
    QCOMPARE(reopened.LoadAll(), 0);
    QCOMPARE(reopened.GetOrganization(3, &org), 0);
    QCOMPARE(org.OrgID, 0);
    QCOMPARE(org.Children, (std::vector<int32_t>{room}));
    QCOMPARE(reopened.GetOrganization(room, &org), 0);
    QCOMPARE(org.OrgID, 3);
    // Device 11 belongs to the moved group and still names it, since the group keeps its id.
    QCOMPARE(StoredRecord(&reopened, 11).OrgID, 3);
    QCOMPARE(reopened.GetOrganization(1, &org), 0);
    QVERIFY(org.Children.empty());
}

void TestOrganizationData::deleteOrganisationTakesDevicesAndLinks()
{
    auto store = Load(DataFixture::Tree());
    QVERIFY(store);
    store->SetDeviceState(11, DEVICE_STATE_LOGGED_IN);
    // Held across the delete, to show that the record of a device removed with its group stays
    // readable until released.
    const DEVICE_INFO* held = store->GetDevice(11);
    QCOMPARE(store->DeleteOrganization(1, true), 0);
    // Group 3 lies below group 1 and goes with it, as do devices 10 and 11 of the two groups.
    QCOMPARE(store->GetOrganization(1, nullptr), -1);
    QCOMPARE(store->GetOrganization(3, nullptr), -1);
    QVERIFY(!store->GetDevice(10));
    QVERIFY(!store->GetDevice(11));
    QCOMPARE(store->GetDeviceState(11), 0);
    QCOMPARE(QByteArray(held->DevName), QByteArray("Cloud cam"));
    QCOMPARE(held->Release(), 0);
    ORG_INFO root;
    QCOMPARE(store->GetOrganization(0, &root), 0);
    // A walk over the children must therefore expect an id for which GetOrganization answers -1.
    // The file no longer holds the group.
    QCOMPARE(root.Children, (std::vector<int32_t>{1, 2, 4})); // the parent keeps the id
    QCOMPARE(store->SaveDataFileNow(), 0);
    const QByteArray file = DataFixture::Read(m_dir.filePath("data.xml"));
    QVERIFY(!file.contains("Site A"));
    QVERIFY(!file.contains("Cam A"));
    // The link has to go too, as both its device and its group are gone. The camera of the other
    // site stays.
    QVERIFY(!file.contains("<Video ID=\"10\" ChannelNo=\"0\" OrgID=\"1\" />"));
    QVERIFY(file.contains("Site B cam"));

    // The root stays, empty.
    QCOMPARE(store->DeleteOrganization(0, true), 0);
    QCOMPARE(store->GetOrganization(0, nullptr), 0);
    QCOMPARE(store->DeviceCount(), 0);
    QCOMPARE(store->SaveDataFileNow(), 0);
    const QByteArray empty = DataFixture::Read(m_dir.filePath("data.xml"));
    // With no groups left below it the root is written as an element that closes itself.
    QVERIFY(empty.contains("<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\" />"));
    QVERIFY(!empty.contains("<Device "));
}

void TestOrganizationData::devicesOfOrganisationDepthFirst()
{
    auto store = Load(DataFixture::Tree());
    QVERIFY(store);
    store->SetDeviceState(14, DEVICE_STATE_RELOGIN);
    std::vector<ORG_DEVICE_ITEM> items;
    QCOMPARE(store->GetDevicesOfOrganization(0, &items), 0);
    std::vector<int> order;
    for (const ORG_DEVICE_ITEM& item : items)
        order.push_back(item.DeviceId);
    // The root's own device 12 comes first, then group 1 with 10, then its child group 3 with 11,
    // and last group 2 with 14.
    QCOMPARE(order, (std::vector<int>{12, 10, 11, 14}));
    // The state isn't part of the file; it is the one set above, joined to the item when the list
    // is built.
    QCOMPARE(items[3].State, int(DEVICE_STATE_RELOGIN));
    // An item names the group the device sits in directly, not the group that was asked for.
    QCOMPARE(items[2].OrgId, 3);
    QCOMPARE(store->GetDevicesOfOrganization(77, &items), -1);
    std::vector<int> ids;
    QCOMPARE(store->GetDeviceIdsOfOrganization(2, &ids), 0);
    QCOMPARE(ids, (std::vector<int>{14}));
}

void TestOrganizationData::channelLinks()
{
    auto store = Load(DataFixture::Tree());
    QVERIFY(store);
    QCOMPARE(store->AddChannelLink({10, 1, 0}), -1);  // already there
    QCOMPARE(store->AddChannelLink({10, 77, 2}), -1); // unknown group
    // The second link says where to insert. With device -1, which matches no link, the new one
    // goes to the front, ahead of the link of device 10.
    QCOMPARE(store->InsertChannelLink({14, 1, 1}, {-1, 0, 0}), 0);
    QCOMPARE(store->AddChannelLink({14, 1, 0}), 0);
    QCOMPARE(store->SaveDataFileNow(), 0);
    const QByteArray file = DataFixture::Read(m_dir.filePath("data.xml"));
    const int first = file.indexOf("<Video ID=\"14\" ChannelNo=\"1\"");
    // indexOf gives -1 for a missing text, which would pass as being before the other link; hence
    // the first condition.
    QVERIFY(first > 0 && first < file.indexOf("<Video ID=\"10\" ChannelNo=\"0\""));
    // The link added without a place is the last one in the file.
    QVERIFY(file.lastIndexOf("<Video ") == file.indexOf("<Video ID=\"14\" ChannelNo=\"0\""));

    // Takes both links of device 14, the one at the front and the one at the end, and leaves its
    // neighbours alone.
    QCOMPARE(store->RemoveChannelLinksOfDevice(14), 0);
    int org = 0;
    std::vector<ORG_CHANNEL_INFO> links;
    // Gives the links of one group only: device 12's link in group 2 would come with the next
    // call.
    QCOMPARE(store->GetFirstChannelLinks(&org, &links), 0);
    QCOMPARE(org, 1);
    QCOMPARE(links.size(), size_t(1));
    QCOMPARE(store->SaveDataFileNow(), 0);
    QVERIFY(!DataFixture::Read(m_dir.filePath("data.xml")).contains("<Video ID=\"14\""));
}

// Supplies a main function without a GUI application, so no display is needed. The include below
// it brings in the meta-object code for the class, which is needed here because the class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestOrganizationData)
#include "test_organizationdata.moc"

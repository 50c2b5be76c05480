#include "datafixture.h"
#include "data/datahelpers.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "data/xmldeviceinfo.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cstring>

using StoreChange = std::function<bool(COrganizationData&)>;
Q_DECLARE_METATYPE(StoreChange)
using StoreLinkChange = std::function<int(COrganizationData&)>; // the store's result
Q_DECLARE_METATYPE(StoreLinkChange)

// data.xml as a file: default file, round trip, changes saved when made, the autosave behind a failed save, unreadable files, cloud groups.
class TestDataDocument : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void fixedText_data();
    void fixedText();
    void defaultFile();
    void roundTrip();
    void changesSavedAtOnce_data();
    void changesSavedAtOnce();
    void failedSaveCaughtByAutosave();
    void channelLinkSaveFailureReported_data();
    void channelLinkSaveFailureReported();
    void autosaveThreadWrites();
    void savedAtExit();
    void unreadableFileKept_data();
    void unreadableFileKept();
    void cloudGroupsStayOutOfFile();
    void keptDeviceNeverMovesIntoCloudGroup_data();
    void keptDeviceNeverMovesIntoCloudGroup();
    void groupNamedLikeCloudSurvivesLoad();
    void unknownParentRefused();
    void walksSurviveDeletes();
};

void TestDataDocument::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("42") << 42;
    QTest::newRow("trailing text") << QByteArray("12abc") << 12;
    QTest::newRow("no digits") << QByteArray("abc") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("sign") << QByteArray("-7") << -7;
    QTest::newRow("blanks") << QByteArray("  +5") << 5;
    QTest::newRow("unsigned -1") << QByteArray("4294967295") << -1;
}

void TestDataDocument::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QCOMPARE(DataHelpers::ToInt(text.constData()), value);
}

void TestDataDocument::fixedText_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fits") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("cut ascii") << QByteArray("abcdefghij") << QByteArray("abcdefg");
    // "abcdef" + e-acute (2 bytes): the 8-byte field keeps 7 bytes, which would split the character.
    QTest::newRow("cut before 2-byte char") << QByteArray("abcdef\xc3\xa9") << QByteArray("abcdef");
    // Euro sign (3 bytes) starting at byte 5.
    QTest::newRow("cut before 3-byte char") << QByteArray("abcde\xe2\x82\xac") << QByteArray("abcde");
    QTest::newRow("whole char fits") << QByteArray("abcd\xe2\x82\xacz") << QByteArray("abcd\xe2\x82\xac");
}

void TestDataDocument::fixedText()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, expected);
    char field[8];
    memset(field, 'x', sizeof(field));
    DataHelpers::CopyText(field, source.constData());
    QCOMPARE(QByteArray(field), expected);
    QCOMPARE(field[sizeof(field) - 1], '\0');
}

void TestDataDocument::defaultFile()
{
    QTemporaryDir dir;
    QCOMPARE(XMLDeviceInfo::CreateDefaultFile(dir.path()), 0);
    const QString path = dir.filePath("data.xml");
    const QByteArray name = CInitLanguage::GetInstance()->Translate("DeviceGroud").toUtf8();
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                "<GlobalID ID=\"1\" />\n"
                                "<OrgInfo>\n"
                                "    <Org ID=\"0\" OrgName=\""
        + name
        + "\" OrgID=\"0\" OrgType=\"0\" />\n"
          "</OrgInfo>\n"
          "<DeviceInfo />\n";
    QCOMPARE(DataFixture::Read(path), expected);
    QCOMPARE(QFileInfo(path).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The default file is a working store: a device and a group draw consecutive ids from one counter.
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    DEVICE_INFO dev;
    DataHelpers::CopyText(dev.Adress, "192.0.2.1");
    dev.Port = 80;
    QCOMPARE(store.AddDevice(&dev), 1);
    ORG_INFO org;
    DataHelpers::CopyText(org.OrgName, "Group");
    QCOMPARE(store.AddOrganization(&org), 2);
    QCOMPARE(store.SaveDataFileNow(), 0);
    const QByteArray saved = DataFixture::Read(path);
    QVERIFY(saved.contains("<GlobalID ID=\"3\" />"));
    QVERIFY(saved.contains("<Device ID=\"1\" bIp=\"0\" MAC=\"\" DevName=\"\" Adress=\"192.0.2.1\" Port=\"80\""));
}

static QByteArray Dump(COrganizationData& store)
{
    QByteArray out;
    ORG_INFO org;
    for (int r = store.GetFirstOrganization(&org); r == 0; r = store.GetNextOrganization(&org)) {
        out += QByteArray("org ") + QByteArray::number(org.ID) + ' ' + QByteArray::number(org.OrgID) + ' ' + org.OrgName
            + ' ' + QByteArray::number(org.OrgType) + " [";
        for (int c : org.Children)
            out += QByteArray::number(c) + ' ';
        out += "]\n";
    }
    COrganizationData::DeviceWalk walk(&store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
        out += QByteArray("dev ") + QByteArray::number(d->ID) + ' ' + QByteArray::number(d->bIp) + ' ' + d->MAC + '|'
            + d->DevName + '|' + d->Adress + '|' + QByteArray::number(d->Port) + '|' + d->UserName + '|' + d->PassWord
            + '|' + QByteArray::number(d->TotalChannel) + ' ' + QByteArray::number(d->DigitChannel) + ' '
            + QByteArray::number(d->AlarmChannel) + ' ' + QByteArray::number(d->DevFac) + ' '
            + QByteArray::number(d->DevType) + ' ' + QByteArray::number(d->OrgID) + '\n';
    }
    int orgId = 0;
    std::vector<ORG_CHANNEL_INFO> links;
    for (int r = store.GetFirstChannelLinks(&orgId, &links); r == 0; r = store.GetNextChannelLinks(&orgId, &links)) {}
    for (const ORG_CHANNEL_INFO& l : links)
        out += "link " + QByteArray::number(l.ID) + ' ' + QByteArray::number(l.OrgID) + ' '
            + QByteArray::number(l.ChannelNo) + '\n';
    return out;
}

void TestDataDocument::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    QByteArray first;
    QByteArray firstFile;
    {
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), 0);
        first = Dump(store);
        QCOMPARE(store.SaveDataFileNow(), 0);
        firstFile = DataFixture::Read(path);
    }
    QVERIFY(first.contains("dev 10 0 |Cam A|10.0.0.1|8000|admin|pw\"1|4 0 2 1 2 1"));
    QVERIFY(firstFile.contains("PassWord=\"pw&quot;1\""));
    QVERIFY(firstFile.contains("OrgName=\"Floor &amp; 1\""));
    COrganizationData again(dir.path(), false);
    QCOMPARE(again.LoadAll(), 0);
    QCOMPARE(Dump(again), first);
    QCOMPARE(again.SaveDataFileNow(), 0);
    QCOMPARE(DataFixture::Read(path), firstFile);
}

void TestDataDocument::changesSavedAtOnce_data()
{
    using Change = StoreChange;
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("present");
    QTest::addColumn<QByteArray>("absent");
    QTest::newRow("group renamed") << Change([](COrganizationData& s) {
        ORG_INFO org;
        if (s.GetOrganization(1, &org) != 0)
            return false;
        DataHelpers::CopyText(org.OrgName, "Renamed site");
        return s.ModifyOrganization(org) == 0;
    }) << QByteArray("OrgName=\"Renamed site\"")
                                   << QByteArray("OrgName=\"Site A\"");
    QTest::newRow("group added") << Change([](COrganizationData& s) {
        ORG_INFO org;
        org.OrgID = 1;
        DataHelpers::CopyText(org.OrgName, "New group");
        return s.AddOrganization(&org) > 0;
    }) << QByteArray("OrgName=\"New group\"")
                                 << QByteArray();
    QTest::newRow("group deleted") << Change([](COrganizationData& s) { return s.DeleteOrganization(3, true) == 0; })
                                   << QByteArray("Site A") << QByteArray("Floor &amp; 1");
    QTest::newRow("device added") << Change([](COrganizationData& s) {
        DEVICE_INFO dev;
        dev.OrgID = 1;
        DataHelpers::CopyText(dev.Adress, "10.1.1.1");
        return s.AddDevice(&dev) > 0;
    }) << QByteArray("Adress=\"10.1.1.1\"")
                                  << QByteArray();
    QTest::newRow("device deleted") << Change([](COrganizationData& s) { return s.DeleteDevice(14) == 0; })
                                    << QByteArray("Cam A") << QByteArray("Site B cam");
    QTest::newRow("device updated") << Change([](COrganizationData& s) {
        return s.UpdateDevice(10, [](DEVICE_INFO& d) { DataHelpers::CopyText(d.DevName, "Gate"); }) == 0;
    }) << QByteArray("DevName=\"Gate\"")
                                    << QByteArray("DevName=\"Cam A\"");
    QTest::newRow("channel link added") << Change([](COrganizationData& s) {
        return s.AddChannelLink({10, 3, 2}) == 0;
    }) << QByteArray("<Video ID=\"10\" ChannelNo=\"2\" OrgID=\"3\"")
                                        << QByteArray();
    QTest::newRow("channel link removed")
        << Change([](COrganizationData& s) { return s.RemoveChannelLink(10, 1, 0) == 0; }) << QByteArray("Cam A")
        << QByteArray("<Video ID=\"10\" ChannelNo=\"0\" OrgID=\"1\"");
}

namespace {
// The fixture tree as data.xml of the folder, loaded by a store without an autosave thread (and
// no tick: what is on disk after a call is what a kill leaves); null when that fails.
std::unique_ptr<COrganizationData> LoadedTree(const QTemporaryDir& dir)
{
    if (!DataFixture::Write(dir.filePath("data.xml"), DataFixture::Tree()))
        return nullptr;
    auto store = std::make_unique<COrganizationData>(dir.path(), false);
    return store->LoadAll() == 0 ? std::move(store) : nullptr;
}

// The file holds present and not absent (an empty absent is not looked for).
bool Holds(const QString& path, const QByteArray& present, const QByteArray& absent)
{
    const QByteArray disk = DataFixture::Read(path);
    const bool holds = disk.contains(present) && (absent.isEmpty() || !disk.contains(absent));
    if (!holds)
        qWarning("%s", disk.constData());
    return holds;
}
} // namespace

void TestDataDocument::changesSavedAtOnce()
{
    QFETCH(StoreChange, change);
    QFETCH(QByteArray, present);
    QFETCH(QByteArray, absent);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    const auto loaded = LoadedTree(dir);
    QVERIFY(loaded);
    COrganizationData& store = *loaded;
    QVERIFY(change(store));
    QVERIFY(Holds(path, present, absent));
    QVERIFY(!store.DeviceDocument().IsDirty());
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestDataDocument::failedSaveCaughtByAutosave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    XMLDeviceInfo& doc = store.DeviceDocument();

    // Clean ticks do not count.
    for (int i = 0; i < 50; ++i)
        QCOMPARE(doc.Tick(), 1);
    QCOMPARE(doc.TickCount(), 0);

    // The file cannot be replaced while a folder stands in its place: the change stays unsaved.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir(dir.path()).mkdir("data.xml"));
    ORG_INFO org;
    org.OrgID = 1;
    DataHelpers::CopyText(org.OrgName, "New group");
    QVERIFY(store.AddOrganization(&org) > 0);
    QVERIFY(doc.IsDirty());
    QVERIFY(QDir(dir.path()).rmdir("data.xml"));
    QVERIFY(DataFixture::Write(path, "untouched"));
    for (int i = 1; i < XMLDeviceInfo::kTicksPerSave; ++i)
        QCOMPARE(doc.Tick(), 1);
    QCOMPARE(DataFixture::Read(path), QByteArray("untouched"));
    QCOMPARE(doc.Tick(), 0); // the 30th dirty tick saves what the failed save left
    QVERIFY(DataFixture::Read(path).contains("OrgName=\"New group\""));
    QVERIFY(!doc.IsDirty());
    QCOMPARE(doc.Tick(), 1);
}

void TestDataDocument::channelLinkSaveFailureReported_data()
{
    QTest::addColumn<StoreLinkChange>("change");
    QTest::addColumn<QByteArray>("present");
    QTest::addColumn<QByteArray>("absent");
    QTest::newRow("added") << StoreLinkChange([](COrganizationData& s) {
        return s.AddChannelLink({10, 3, 2});
    }) << QByteArray("<Video ID=\"10\" ChannelNo=\"2\" OrgID=\"3\"")
                           << QByteArray();
    QTest::newRow("inserted") << StoreLinkChange([](COrganizationData& s) {
        return s.InsertChannelLink({12, 1, 5}, {10, 1, 0});
    }) << QByteArray("<Video ID=\"12\" ChannelNo=\"5\" OrgID=\"1\"")
                              << QByteArray();
    QTest::newRow("removed") << StoreLinkChange([](COrganizationData& s) { return s.RemoveChannelLink(10, 1, 0); })
                             << QByteArray("Cam A") << QByteArray("<Video ID=\"10\" ChannelNo=\"0\" OrgID=\"1\"");
}

// A channel link change data.xml could not take answers the save's error, not success; it stays
// in the store, and the next save writes it.
void TestDataDocument::channelLinkSaveFailureReported()
{
    QFETCH(StoreLinkChange, change);
    QFETCH(QByteArray, present);
    QFETCH(QByteArray, absent);
    QTemporaryDir dir;
    const auto store = LoadedTree(dir);
    QVERIFY(store);
    // A folder in the file's place stops the write, for root too.
    QVERIFY(QFile::remove(dir.filePath("data.xml")));
    QVERIFY(QDir(dir.path()).mkdir("data.xml"));
    QCOMPARE(change(*store), int(XMLDeviceInfo::FILE_ERROR));
    QVERIFY(store->DeviceDocument().IsDirty());
    QVERIFY(QDir(dir.path()).rmdir("data.xml"));
    QCOMPARE(store->SaveChange(), 0);
    QVERIFY(Holds(dir.filePath("data.xml"), present, absent));
}

void TestDataDocument::autosaveThreadWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    COrganizationData store(dir.path(), true);
    QCOMPARE(store.LoadAll(), 0);
    DEVICE_INFO dev;
    DataHelpers::CopyText(dev.Adress, "10.2.2.2");
    QVERIFY(store.AddDevice(&dev) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(DataFixture::Read(path).contains("Adress=\"10.2.2.2\""), 10000);
}

void TestDataDocument::savedAtExit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    {
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), 0);
        ORG_INFO org;
        org.OrgID = 0;
        DataHelpers::CopyText(org.OrgName, "Made just before exit");
        QVERIFY(store.AddOrganization(&org) > 0);
    }
    QVERIFY(DataFixture::Read(path).contains("Made just before exit"));
}

void TestDataDocument::unreadableFileKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not xml") << QByteArray("this is not xml <<<");
    QTest::newRow("truncated") << DataFixture::Tree().left(400);
}

void TestDataDocument::unreadableFileKept()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, content));
    {
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), int(XMLDeviceInfo::FILE_ERROR));
        QVERIFY(store.IsDataFileBroken());
        QVERIFY(store.DataFileError().contains("data.xml.bad"));
        QCOMPARE(DataFixture::Read(path + ".bad"), content);
        // Changes cannot be written over the unreadable file, now or at exit.
        ORG_INFO org;
        DataHelpers::CopyText(org.OrgName, "x");
        store.AddOrganization(&org);
        QCOMPARE(store.SaveDataFileNow(), int(XMLDeviceInfo::FILE_ERROR));
        QCOMPARE(store.DeviceDocument().Tick(), 1);
    }
    QCOMPARE(DataFixture::Read(path), content);
    // Nor by the first-run default.
    QCOMPARE(XMLDeviceInfo::CreateDefaultFile(dir.path()), int(XMLDeviceInfo::FILE_ERROR));
    QCOMPARE(DataFixture::Read(path), content);
    // Every start meets the same file again: one copy per distinct content, not one per start.
    for (int start = 0; start < 3; ++start) {
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), int(XMLDeviceInfo::FILE_ERROR));
        QVERIFY(store.DataFileError().contains("data.xml.bad"));
    }
    QVERIFY(!QFileInfo::exists(path + ".bad.1"));
    QVERIFY(DataFixture::Write(path, content + "<other/>"));
    {
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), int(XMLDeviceInfo::FILE_ERROR));
    }
    QCOMPARE(DataFixture::Read(path + ".bad.1"), content + "<other/>");
    QCOMPARE(DataFixture::Read(path + ".bad"), content);
    QVERIFY(!QFileInfo::exists(path + ".bad.2"));
}

void TestDataDocument::cloudGroupsStayOutOfFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    ORG_INFO cloud;
    DataHelpers::CopyText(cloud.OrgName, "Cloud account");
    const int cloudId = store.AddOrganization(&cloud);
    QVERIFY(cloudId > 0);
    ORG_INFO below;
    below.OrgID = cloudId;
    DataHelpers::CopyText(below.OrgName, "Cloud sub");
    const int belowId = store.AddOrganization(&below);
    QVERIFY(belowId > 0);
    DEVICE_INFO dev;
    dev.OrgID = belowId;
    DataHelpers::CopyText(dev.Adress, "cloud-dev");
    const int devId = store.AddDevice(&dev);
    QVERIFY(devId > 0);
    QCOMPARE(store.AddChannelLink({devId, belowId, 0}), 0);
    store.SetNuvolaGroupId(cloudId);

    // Every save, the autosave's included, leaves the group out; memory keeps it for this run.
    QCOMPARE(store.SaveDeviceFile(), 0);
    const QByteArray saved = DataFixture::Read(path);
    QVERIFY(!saved.contains("Cloud account"));
    QVERIFY(!saved.contains("Cloud sub"));
    QVERIFY(!saved.contains("cloud-dev"));
    QVERIFY(!saved.contains(QByteArray("<Video ID=\"") + QByteArray::number(devId)));
    QVERIFY(saved.contains("Cam A"));
    QCOMPARE(store.GetOrganization(belowId, nullptr), 0);
    const DEVICE_INFO* held = store.GetDevice(devId);
    QVERIFY(held);
    held->Release();

    // Devices can still be added to the group after a save.
    DEVICE_INFO more;
    more.OrgID = cloudId;
    DataHelpers::CopyText(more.Adress, "cloud-dev-2");
    QVERIFY(store.AddDevice(&more) > 0);
    QCOMPARE(store.DeviceDocument().Tick(), 1);
    QVERIFY(!DataFixture::Read(path).contains("cloud-dev-2"));
}

void TestDataDocument::keptDeviceNeverMovesIntoCloudGroup_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("modified") << "modify";
    QTest::newRow("updated") << "update";
    QTest::newRow("its group moved below the cloud group") << "group";
    QTest::newRow("into a group below the cloud group") << "below";
}

// A device data.xml holds that a change put into a cloud group would be left out of the next save
// and missing after a restart: the change is refused, and the file still holds it.
void TestDataDocument::keptDeviceNeverMovesIntoCloudGroup()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    int count = 0;
    {
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), 0);
        count = store.DeviceCount();
        ORG_INFO cloud;
        DataHelpers::CopyText(cloud.OrgName, "Cloud account");
        const int cloudId = store.AddOrganization(&cloud);
        ORG_INFO below;
        below.OrgID = cloudId;
        DataHelpers::CopyText(below.OrgName, "Cloud sub");
        const int belowId = store.AddOrganization(&below);
        QVERIFY(cloudId > 0 && belowId > 0);
        store.SetNuvolaGroupId(cloudId);
        QVERIFY(store.IsCloudGroup(belowId) && !store.IsCloudGroup(1));

        DEVICE_INFO dev;
        {
            const DEVICE_INFO* rec = store.GetDevice(10);
            QVERIFY(rec);
            dev = *rec;
            rec->Release();
        }
        dev.OrgID = how == "below" ? belowId : cloudId;
        if (how == "group") {
            ORG_INFO site;
            QCOMPARE(store.GetOrganization(1, &site), 0);
            site.OrgID = cloudId;
            QCOMPARE(store.ModifyOrganization(site), -1);
        } else if (how == "update") {
            const int to = dev.OrgID;
            QCOMPARE(store.UpdateDevice(10, [to](DEVICE_INFO& d) { d.OrgID = to; }), -1);
        } else {
            QCOMPARE(store.ModifyDevice(10, &dev), -1);
        }
        const DEVICE_INFO* rec = store.GetDevice(10);
        QVERIFY(rec);
        QCOMPARE(rec->OrgID, 1);
        rec->Release();
        // A cloud device moves freely inside the cloud groups and out of them.
        DEVICE_INFO cloudDev;
        cloudDev.OrgID = cloudId;
        DataHelpers::CopyText(cloudDev.Adress, "cloud-dev");
        const int cloudDevId = store.AddDevice(&cloudDev);
        QVERIFY(cloudDevId > 0);
        QCOMPARE(store.UpdateDevice(cloudDevId, [belowId](DEVICE_INFO& d) { d.OrgID = belowId; }), 0);
        QCOMPARE(store.SaveDeviceFile(), 0);
    }
    // The next start: the device is where it was.
    COrganizationData again(dir.path(), false);
    QCOMPARE(again.LoadAll(), 0);
    QCOMPARE(again.DeviceCount(), count);
    const DEVICE_INFO* rec = again.GetDevice(10);
    QVERIFY(rec);
    QCOMPARE(rec->OrgID, 1);
    rec->Release();
    ORG_INFO site;
    QCOMPARE(again.GetOrganization(1, &site), 0);
    QCOMPARE(site.OrgID, 0);
}

void TestDataDocument::groupNamedLikeCloudSurvivesLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(DataFixture::Write(path, DataFixture::Tree()));
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    ORG_INFO org;
    QCOMPARE(store.GetOrganization(4, &org), 0);
    QCOMPARE(QByteArray(org.OrgName), QByteArray("nuvola"));
    QVERIFY(!store.DeviceDocument().IsDirty()); // loading changes nothing
}

void TestDataDocument::unknownParentRefused()
{
    QTemporaryDir dir;
    QVERIFY(DataFixture::Write(dir.filePath("data.xml"), DataFixture::Tree()));
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    ORG_INFO org;
    org.OrgID = 999;
    DataHelpers::CopyText(org.OrgName, "Orphan");
    QCOMPARE(store.AddOrganization(&org), -1);
    QCOMPARE(store.GetOrganizationIdByName("Orphan"), 0);
    QVERIFY(!store.DeviceDocument().IsDirty());

    // With no file at all, the first group starts the tree.
    QTemporaryDir empty;
    COrganizationData fresh(empty.path(), false);
    QCOMPARE(fresh.LoadAll(), int(XMLDeviceInfo::FILE_ERROR));
    QVERIFY(!fresh.IsDataFileBroken());
    ORG_INFO first;
    DataHelpers::CopyText(first.OrgName, "First");
    QCOMPARE(fresh.AddOrganization(&first), 1);
    QCOMPARE(fresh.SaveDataFileNow(), 0);
    const QByteArray saved = DataFixture::Read(empty.filePath("data.xml"));
    QVERIFY(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    QVERIFY(saved.contains("<GlobalID ID=\"2\" />"));
}

void TestDataDocument::walksSurviveDeletes()
{
    QTemporaryDir dir;
    QVERIFY(DataFixture::Write(dir.filePath("data.xml"), DataFixture::Tree()));
    XMLDeviceInfo doc;
    QCOMPARE(doc.Load(dir.filePath("data.xml").toUtf8().constData()), 0);
    DEVICE_INFO dev;
    QCOMPARE(doc.GetFirstDevice(&dev), 0);
    QCOMPARE(dev.ID, 10);
    QCOMPARE(doc.DeleteDevice(11), 0); // the element the cursor stands on
    QCOMPARE(doc.GetNextDevice(&dev), 0);
    QCOMPARE(dev.ID, 12);
    QCOMPARE(doc.GetNextDevice(&dev), int(XMLDeviceInfo::MISSING_ATTRIBUTE));
    QCOMPARE(doc.GetNextDevice(&dev), 0);
    QCOMPARE(dev.ID, 14);
    QCOMPARE(doc.GetNextDevice(&dev), int(XMLDeviceInfo::NOT_FOUND));
}

QTEST_GUILESS_MAIN(TestDataDocument)
#include "test_datadocument.moc"

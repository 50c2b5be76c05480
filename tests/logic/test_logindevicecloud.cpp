// Cloud accounts through the device login module against the simulator's cloud platform: every
// request with its notification, device lists in pages and their take-over into groups through a
// fake of the main window's operations.
#include "core/initlanguage.h"
#include "loginharness.h"

#include <QtTest>

namespace {
// Placeholders between @ signs stand for the simulator's ports and the address of its first
// device. An entry with a count stands for numbered devices: NV with 41 gives NV1 to NV41, which
// with LONG makes 42 for the first nuvola account. The last nuvola account lists devices that a
// test enters by hand beforehand, plus a fresh one. That the first device's address also appears
// as a cloud id is intended: it makes one device known by both ways.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" sdk="0" address="@ADDR1@" port="@PORT1@" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Cloud>
    <Account platform="nuvola" name="me@example.com" password="Cl0ud-pass"/>
    <Account platform="nuvola" name="friend@example.com" password="Fr1end-pass"/>
    <Account platform="kora" name="me@example.com" password="K0ra-pass"/>
    <Account platform="cirrus" name="me@example.com" password="C1rrus-pass"/>
    <Device platform="nuvola" account="me@example.com" id="NV" name="Camera" type="2" count="41"/>
    <Device platform="nuvola" account="me@example.com" id="LONG" name="A name far longer than the sixty-four bytes a device record has room for, cut" type="4"/>
    <Device platform="kora" account="me@example.com" id="Shops" name="Shops" kind="0"/>
    <Device platform="kora" account="me@example.com" id="P2P-1" name="Shop camera" kind="1" parent="Shops" user="u1" password="p1"/>
    <Device platform="kora" account="me@example.com" id="@ADDR1@" name="Office" kind="100" user="admin" password="Adm1n-pass"/>
    <Device platform="cirrus" account="me@example.com" id="CIR" name="Cirrus camera" type="2" count="2"/>
    <Account platform="nuvola" name="keeper@example.com" password="K33per-pass"/>
    <Device platform="nuvola" account="keeper@example.com" id="@ADDR1@" name="Office from the cloud" type="2"/>
    <Device platform="nuvola" account="keeper@example.com" id="KNOWN-NV" name="Known from the cloud" type="2"/>
    <Device platform="nuvola" account="keeper@example.com" id="OTHER-NV" name="Other from the cloud" type="2"/>
    <Device platform="nuvola" account="keeper@example.com" id="FRESH-NV" name="Fresh" type="2"/>
  </Cloud>
</Roster>)";

// Milliseconds, as an upper limit: the waits end as soon as their condition holds.
constexpr int kWait = 30000;
// Goes in through the module's options and comes back as the password of taken-over nuvola
// devices; it differs from every password in the roster, so a match can come from nowhere else.
constexpr char kDefaultPassword[] = "Set-in-config";
} // namespace

class TestLoginDeviceCloud : public QObject
{
    Q_OBJECT

    CSimDevices m_sim;

    static CLoginDeviceMdl::Options Options()
    {
        CLoginDeviceMdl::Options o;
        o.startWorkers = false;
        o.cloudDevicePassword = QString::fromLatin1(kDefaultPassword);
        return o;
    }

    // Posts one cloud request; what a, b and c hold depends on the code. A sign-in takes account
    // and password, adding a device takes id and name, and a registration check takes account, new
    // password and the code sent to the user. The flag matters to the device state request, where
    // 1 starts the scan thread.
    static void Send(CLoginHarness& h, int code, const QByteArray& a = {}, const QByteArray& b = {},
                     const QByteArray& c = {}, int flag = 0)
    {
        h.Post(InnerMsgCodec::Encode(InnerMsgCodec::CloudRequest{code, a, b, c, 0, flag}));
    }

    // Waits for the next notification of a code and returns it.
    static Inner_Msg_t Next(CLoginHarness& h, int code, int before)
    {
        // The count of earlier notifications is also the index of the awaited one. A test passes 0
        // for the first notification of a code, 1 for the second and so on, so a message that
        // arrived before the call is still found.
        if (!QTest::qWaitFor([&] { return h.Messages(code).size() > before; }, kWait))
            return Inner_Msg_t();
        return h.Messages(code).at(before);
    }

    // The adds handed to the main window with their "added" record, which it writes with the add.
    static int LogRecords(CLoginHarness& h)
    {
        // Counts adds whose record equals the translated prefix followed by the device's address.
        // Both sides use the same translation, so the count does not depend on the language in
        // use.
        int n = 0;
        for (const CFakeMainWindowOps::Call& c : h.Ops()->Calls("AddDevice"))
            if (c.record
                == CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Add device,CloudID:"))
                    + QString::fromUtf8(c.address))
                ++n;
        return n;
    }

private slots:
    // One simulator serves all tests, so what a test changes on the platform is still there for
    // the next one. Tests that add a cloud device therefore delete it again. The harness, with its
    // device store, is new in each test.
    void initTestCase() { QVERIFY2(CLoginHarness::StartSimulator(m_sim, kRoster), qPrintable(m_sim.ErrorText())); }

    void cleanupTestCase() { m_sim.Stop(); }

    void nuvolaListsArePagedAndTakenOver()
    {
        CLoginHarness h(Options());
        Send(h, InnerMsgCode::kCloudLogin, "me@example.com", "wrong");
        QCOMPARE(Next(h, NOTIFY_CLOUD_LOGIN_RESULT, 0).deviceId, 1004); // the platform's "wrong password"
        // A refused sign-in must not touch the device list.
        QVERIFY(h.Ops()->Calls("AddDevice").isEmpty());

        Send(h, InnerMsgCode::kCloudLogin, "me@example.com", "Cl0ud-pass");
        // The refused attempt was notification 0, so this one is number 1. In these results
        // deviceId carries the platform's code, with 0 for success.
        QCOMPARE(Next(h, NOTIFY_CLOUD_LOGIN_RESULT, 1).deviceId, 0);
        const int group = h.Store()->NuvolaGroupId();
        QVERIFY(group > 0);
        ORG_INFO org;
        QCOMPARE(h.Store()->GetOrganization(group, &org), 0);
        QCOMPARE(QString::fromUtf8(org.OrgName),
                 CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.nuvola")));
        // 42 devices: a full page of 40, then a second page.
        const QList<CFakeMainWindowOps::Call> added = h.Ops()->Calls("AddDevice");
        QCOMPARE(added.size(), 42);
        // Together with the count this shows that both pages arrived: the first and the last
        // numbered device and the separate one are all there.
        QSet<QByteArray> addresses;
        for (const auto& c : added) {
            QVERIFY(c.id > 0);
            addresses << c.address;
            QCOMPARE(c.device.bIp, int(ADD_METHOD_P2P_V6));
            QCOMPARE(c.device.Port, 35600);
            QCOMPARE(c.device.OrgID, group);
            QCOMPARE(QByteArray(c.device.UserName), QByteArray("admin"));
            QCOMPARE(QByteArray(c.device.PassWord), QByteArray(kDefaultPassword));
        }
        QVERIFY(addresses.contains("NV1") && addresses.contains("NV41") && addresses.contains("LONG"));
        const DEVICE_INFO longName = h.Device(h.Store()->GetDeviceIdByAddress("LONG"));
        // The name field has 64 bytes, so 63 characters remain beside the terminating zero; the
        // longer name from the roster is cut, not refused.
        QCOMPARE(int(strlen(longName.DevName)), 63);
        QCOMPARE(longName.DevType, 4);
        QCOMPARE(LogRecords(h), 42);
        // Taken-over devices are put on the retry list by the main window's add.
        QTRY_COMPARE_WITH_TIMEOUT(int(h.Login()->RetryList().size()), 42, kWait);

        // Listed again: the stored devices keep their ids and are updated, nothing is added.
        const int nv1 = h.Store()->GetDeviceIdByAddress("NV1");
        // Forgets the calls of the first sign-in, so the counts below belong to the second one
        // alone.
        h.Ops()->Clear();
        Send(h, InnerMsgCode::kCloudLogin, "me@example.com", "Cl0ud-pass");
        QCOMPARE(Next(h, NOTIFY_CLOUD_LOGIN_RESULT, 2).deviceId, 0);
        QVERIFY(h.Ops()->Calls("AddDevice").isEmpty());
        QCOMPARE(h.Ops()->Calls("UpdateDevice").size(), 42);
        QCOMPARE(h.Store()->GetDeviceIdByAddress("NV1"), nv1);
        QCOMPARE(LogRecords(h), 0);
    }

    // An account whose list holds devices the list has already: an IP device by its address, and
    // two devices of the account's kind, one with the account's login and one with another. Each
    // stays in its group and in data.xml (read back at the next start); the device the account
    // adds is shown for the session and the log says so, and what became of each known one.
    void knownDevicesStayInTheirGroups()
    {
        CLoginHarness h(Options());
        COrganizationData* store = h.Store();
        ORG_INFO site;
        // Copies at most the field's size and always terminates the name.
        qstrncpy(site.OrgName, "Site", sizeof site.OrgName);
        const int siteId = store->AddOrganization(&site);
        QVERIFY(siteId > 0);
        // The same address the roster uses as a cloud id, so the account lists a device that is
        // already stored as an IP device.
        const QByteArray office = m_sim.Address(1).toLatin1();
        const int ip = h.AddDevice("Office", office, m_sim.Port(1), "admin", "Adm1n-pass");
        // These two differ in their password: the first already has the one a cloud device gets,
        // the second has its own, which the sign-in is expected to replace.
        const int same = h.AddDevice("Known", "KNOWN-NV", 35600, "admin", kDefaultPassword, ADD_METHOD_P2P_V6);
        const int other = h.AddDevice("Other", "OTHER-NV", 35600, "admin", "Own-pass", ADD_METHOD_P2P_V6);
        for (int id : {ip, same, other}) {
            QVERIFY(id > 0);
            // Moves the three devices into the operator's group, so a later change of group by the
            // sign-in would show.
            QCOMPARE(store->UpdateDevice(id, [siteId](DEVICE_INFO& d) { d.OrgID = siteId; }), 0);
        }
        // Taken before the first sign-in: this is the number a fresh start must find again.
        const int before = store->DeviceCount();

        // The first round meets three known devices and one new one. In the second round the new
        // one is known as well, so nothing is added.
        for (int round = 0; round < 2; ++round) {
            h.Ops()->Clear();
            Send(h, InnerMsgCode::kCloudLogin, "keeper@example.com", "K33per-pass");
            QCOMPARE(Next(h, NOTIFY_CLOUD_LOGIN_RESULT, round).deviceId, 0);
            const int group = store->NuvolaGroupId();
            QVERIFY(group > 0);
            // Only the new one is added, into the account's group.
            const QList<CFakeMainWindowOps::Call> added = h.Ops()->Calls("AddDevice");
            QCOMPARE(added.size(), round == 0 ? 1 : 0);
            const int fresh = store->GetDeviceIdByAddress("FRESH-NV");
            QVERIFY(fresh > 0);
            QCOMPARE(h.Device(fresh).OrgID, group);

            // The IP device keeps group, method, port, name and password, although the account
            // lists it under another name.
            const DEVICE_INFO a = h.Device(ip);
            QCOMPARE(a.OrgID, siteId);
            QCOMPARE(a.bIp, int(ADD_METHOD_IP));
            QCOMPARE(a.Port, m_sim.Port(1));
            QCOMPARE(QByteArray(a.DevName), QByteArray("Office"));
            QCOMPARE(QByteArray(a.PassWord), QByteArray("Adm1n-pass"));
            // The two cloud devices stay in their group but take their data from the list: even
            // the one stored with its own password now has the configured one.
            for (int id : {same, other}) {
                const DEVICE_INFO d = h.Device(id);
                QCOMPARE(d.OrgID, siteId);
                QCOMPARE(d.bIp, int(ADD_METHOD_P2P_V6));
                QCOMPARE(QByteArray(d.PassWord), QByteArray(kDefaultPassword));
            }
            QCOMPARE(QByteArray(h.Device(same).DevName), QByteArray("Known from the cloud"));

            // The operation log: what became of each known device, and of the list.
            QStringList records;
            for (const CFakeMainWindowOps::Call& c : h.Ops()->Calls("RecordOperation"))
                records << c.record;
            // Looks the texts up the way the program does, so the comparison holds in any
            // language.
            const auto tr = [](const char* key) {
                return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
            };
            QVERIFY2(
                records.contains(tr("Device.Listed by a cloud account, kept as it was:") + QString::fromLatin1(office)),
                qPrintable(records.join('\n')));
            for (const char* known : {"KNOWN-NV", "OTHER-NV"})
                QVERIFY2(records.contains(
                             tr("Device.Listed by a cloud account, kept in its group and updated from its list:")
                             + QString::fromLatin1(known)),
                         qPrintable(records.join('\n')));
            // The four listed devices split into 1 added and 3 known in the first round, and 0
            // added and 4 known in the second.
            QString summary = tr("Device.Cloud sign-in %1: %2 listed, %3 added, %4 already in the list")
                                  .arg(QStringLiteral("keeper@example.com"))
                                  .arg(4)
                                  .arg(round == 0 ? 1 : 0)
                                  .arg(round == 0 ? 3 : 4);
            // The remark about the session belongs to devices just added, so the second round's
            // summary must come without it.
            if (round == 0)
                summary += ' ' + tr("Device.(added for this session only: data.xml keeps no cloud group)");
            QVERIFY2(records.contains(summary), qPrintable(records.join('\n')));

            // The autosave's write, then the next start: the known devices are there, the
            // account's own is not kept.
            QCOMPARE(store->SaveDeviceFile(), 0);
            // A second store on the same folder stands in for the next program start: it knows
            // just what was written to disk.
            COrganizationData next(store->DataFolder(), false);
            QCOMPARE(next.LoadAll(), 0);
            QCOMPARE(next.DeviceCount(), before);
            for (int id : {ip, same, other}) {
                // The record is on loan and is given back with Release, so it must not be used
                // after that.
                const DEVICE_INFO* rec = next.GetDevice(id);
                QVERIFY(rec);
                QCOMPARE(rec->OrgID, siteId);
                rec->Release();
            }
        }
    }

    // Walks an account through its life: registration, a wrong code, the right code, a second
    // registration that is refused, a password reset and a sign-in. Each outcome is the platform's
    // code in deviceId.
    void accountRequests()
    {
        CLoginHarness h(Options());
        Send(h, InnerMsgCode::kCloudRegister, "new@example.com");
        QCOMPARE(Next(h, NOTIFY_CLOUD_REGISTER_RESULT, 0).deviceId, 0);
        // The user would get the code by message; the test asks the simulator for it. The answer
        // starts with "OK ", which mid(3) cuts off below.
        QString code = m_sim.Control(QStringLiteral("code new@example.com"));
        QVERIFY(code.startsWith(QLatin1String("OK ")));
        Send(h, InnerMsgCode::kCloudRegisterCheck, "new@example.com", "N3w-pass", "000000");
        QCOMPARE(Next(h, NOTIFY_CLOUD_REGISTER_CHECK_RESULT, 0).deviceId, 2250); // wrong code
        // The wrong attempt above does not use up the code: the same registration still succeeds
        // with the right one.
        Send(h, InnerMsgCode::kCloudRegisterCheck, "new@example.com", "N3w-pass", code.mid(3).toLatin1());
        QCOMPARE(Next(h, NOTIFY_CLOUD_REGISTER_CHECK_RESULT, 1).deviceId, 0);
        Send(h, InnerMsgCode::kCloudRegister, "new@example.com");
        QCOMPARE(Next(h, NOTIFY_CLOUD_REGISTER_RESULT, 1).deviceId, 2152); // already registered

        Send(h, InnerMsgCode::kCloudForgetPassword, "new@example.com");
        QCOMPARE(Next(h, NOTIFY_CLOUD_FORGET_PASSWORD_RESULT, 0).deviceId, 0);
        // The reset has a code of its own, so it is fetched again instead of reusing the one from
        // the registration.
        code = m_sim.Control(QStringLiteral("code new@example.com"));
        Send(h, InnerMsgCode::kCloudForgetPasswordCheck, "new@example.com", "N3wer-pass", code.mid(3).toLatin1());
        QCOMPARE(Next(h, NOTIFY_CLOUD_FORGET_PASSWORD_CHECK_RESULT, 0).deviceId, 0);
        // Signing in with the new password proves that the reset took effect on the platform and
        // was not merely reported.
        Send(h, InnerMsgCode::kCloudLogin, "new@example.com", "N3wer-pass");
        QCOMPARE(Next(h, NOTIFY_CLOUD_LOGIN_RESULT, 0).deviceId, 0);
    }

    // Follows one device through add, rename, share and delete. The main window's operations must
    // be called just when the platform has agreed, so each refusal is checked for leaving the
    // local list alone.
    void cloudDeviceOperations()
    {
        CLoginHarness h(Options());
        Send(h, InnerMsgCode::kCloudLogin, "me@example.com", "Cl0ud-pass");
        QCOMPARE(Next(h, NOTIFY_CLOUD_LOGIN_RESULT, 0).deviceId, 0);
        const int group = h.Store()->NuvolaGroupId();
        // Drops the adds made by the sign-in, so the counts that follow belong to the single
        // operations.
        h.Ops()->Clear();

        // Makes the simulator refuse one request with 5007. It applies once: the same add, sent
        // again below, succeeds.
        QCOMPARE(m_sim.Control(QStringLiteral("cloud-result 7 5007")), QStringLiteral("OK"));
        Send(h, InnerMsgCode::kCloudAddDevice, "NEW-1", "Garage");
        QCOMPARE(Next(h, NOTIFY_CLOUD_ADD_DEVICE_RESULT, 0).deviceId, 5007);
        // The platform refused, so nothing may have been added locally either.
        QVERIFY(h.Ops()->Calls().isEmpty());

        Send(h, InnerMsgCode::kCloudAddDevice, "NEW-1", "Garage");
        QCOMPARE(Next(h, NOTIFY_CLOUD_ADD_DEVICE_RESULT, 1).deviceId, 0);
        QCOMPARE(h.Ops()->Calls("AddDevice").size(), 1);
        const int id = h.Store()->GetDeviceIdByAddress("NEW-1");
        QVERIFY(id > 0);
        // The add request carries an id and a name but no type; the stored device gets type 1, and
        // the rename below must leave it at that.
        QCOMPARE(h.Device(id).DevType, 1);
        QCOMPARE(h.Device(id).OrgID, group);
        QCOMPARE(QByteArray(h.Device(id).DevName), QByteArray("Garage"));

        Send(h, InnerMsgCode::kCloudEditDevice, "NEW-1", "Garage door");
        QCOMPARE(Next(h, NOTIFY_CLOUD_EDIT_DEVICE_RESULT, 0).deviceId, 0);
        QCOMPARE(h.Ops()->Calls("UpdateDevice").size(), 1);
        QCOMPARE(QByteArray(h.Device(id).DevName), QByteArray("Garage door"));
        QCOMPARE(h.Device(id).DevType, 1);

        Send(h, InnerMsgCode::kCloudShareDevice, "NEW-1", "friend@example.com");
        QCOMPARE(Next(h, NOTIFY_CLOUD_SHARE_DEVICE_RESULT, 0).deviceId, 0);
        // Sharing twice with the same account is refused by the platform, and its code is passed
        // on unchanged.
        Send(h, InnerMsgCode::kCloudShareDevice, "NEW-1", "friend@example.com");
        QCOMPARE(Next(h, NOTIFY_CLOUD_SHARE_DEVICE_RESULT, 1).deviceId, 5010); // already shared

        Send(h, InnerMsgCode::kCloudDeleteDevice, "NEW-1");
        QCOMPARE(Next(h, NOTIFY_CLOUD_DELETE_DEVICE_RESULT, 0).deviceId, 0);
        QCOMPARE(h.Ops()->Calls("DeleteDevice").size(), 1);
        QCOMPARE(h.Store()->GetDeviceIdByAddress("NEW-1"), 0);
        // The second delete fails on the platform, so the count of DeleteDevice calls stays at 1.
        Send(h, InnerMsgCode::kCloudDeleteDevice, "NEW-1");
        QCOMPARE(Next(h, NOTIFY_CLOUD_DELETE_DEVICE_RESULT, 1).deviceId, 5001); // gone
        QCOMPARE(h.Ops()->Calls("DeleteDevice").size(), 1);
    }

    // The cloud group is the program's own, never a group found by its name: with an operator's
    // group named like it (kept in data.xml) the account's devices, also one added through the
    // account (212), go into a group of this run, which data.xml never holds; the operator's group
    // keeps only what it had, at the next start too.
    void cloudGroupsAreNeverFoundByName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("groupKey");
        QTest::addColumn<int>("listed");
        // The group is given by its translation key, because the test needs the very name the
        // program shows. The numbers are what the roster holds for the account: 41 and 1 here, 2
        // in the next row.
        QTest::newRow("nuvola") << int(InnerMsgCode::kCloudLogin) << QByteArray("Cl0ud-pass")
                                << QStringLiteral("Device.nuvola") << 42;
        QTest::newRow("CirrusCloud") << int(InnerMsgCode::kCirrusLogin) << QByteArray("C1rrus-pass")
                                     << QStringLiteral("Device.CirrusCloud") << 2;
    }
    void cloudGroupsAreNeverFoundByName()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, password);
        QFETCH(QString, groupKey);
        QFETCH(int, listed);
        CLoginHarness h(Options());
        COrganizationData* store = h.Store();
        // Gives the operator's group exactly the name the cloud group has in the current language,
        // so a search by name would hit the wrong one.
        const QByteArray name = CInitLanguage::GetInstance()->Translate(groupKey).toUtf8();
        ORG_INFO named;
        qstrncpy(named.OrgName, name.constData(), sizeof named.OrgName);
        const int operators = store->AddOrganization(&named);
        QVERIFY(operators > 0);
        // An ordinary camera in the operator's group, the one device that may be found there at
        // the end.
        const int camera = h.AddDevice("Yard", "10.9.9.9", 8000, "admin", "Yard-pass");
        QVERIFY(camera > 0);
        QCOMPARE(store->UpdateDevice(camera, [operators](DEVICE_INFO& d) { d.OrgID = operators; }), 0);
        const int before = store->DeviceCount();

        Send(h, code, "me@example.com", password);
        const bool nuvola = code == InnerMsgCode::kCloudLogin;
        // Just waits here: the two platforms report success differently, and the checks below show
        // whether the devices arrived.
        Next(h, nuvola ? NOTIFY_CLOUD_LOGIN_RESULT : NOTIFY_CIRRUS_LOGIN_RESULT, 0);
        if (nuvola) {
            // A device added through the account takes another way into the list than a listed
            // one, but must end in the same group; the expected count rises from 42 to 43.
            Send(h, InnerMsgCode::kCloudAddDevice, "PORCH-NV", "Porch");
            QCOMPARE(Next(h, NOTIFY_CLOUD_ADD_DEVICE_RESULT, 0).deviceId, 0);
            ++listed;
        }
        const int group = nuvola ? store->NuvolaGroupId() : store->CirrusCloudGroupId();
        // The cloud group must be a different one than the operator's, and the store must be able
        // to tell the two apart although they share a name.
        QVERIFY(group > 0 && group != operators);
        QVERIFY(store->IsCloudGroup(group));
        QVERIFY(!store->IsCloudGroup(operators));
        const QList<CFakeMainWindowOps::Call> added = h.Ops()->Calls("AddDevice");
        QCOMPARE(int(added.size()), listed);
        for (const auto& c : added)
            QCOMPARE(h.Device(c.id).OrgID, group);
        std::vector<int> held;
        // Exactly the camera: no cloud device went in, and the camera did not move out.
        QCOMPARE(store->GetDeviceIdsOfOrganization(operators, &held), 0);
        QCOMPARE(held, std::vector<int>{camera});
        QCOMPARE(store->DeviceCount(), before + listed);

        // Saves and loads with a second store, as at the next start. The cloud group and its
        // devices are gone, so the shared name now leads to the operator's group alone.
        QCOMPARE(store->SaveDeviceFile(), 0);
        COrganizationData next(store->DataFolder(), false);
        QCOMPARE(next.LoadAll(), 0);
        QCOMPARE(next.DeviceCount(), before);
        QCOMPARE(next.GetOrganizationIdByName(name.constData()), operators);
        QCOMPARE(next.GetDeviceIdByAddress("10.9.9.9"), camera);
        // 0 means the address is unknown: none of the account's devices was written to the file.
        for (const auto& c : added)
            QCOMPARE(next.GetDeviceIdByAddress(c.address.constData()), 0);
        if (nuvola) { // the account's list as it was
            Send(h, InnerMsgCode::kCloudDeleteDevice, "PORCH-NV");
            QCOMPARE(Next(h, NOTIFY_CLOUD_DELETE_DEVICE_RESULT, 0).deviceId, 0);
        }
    }

    // This import builds lasting groups found by name, unlike the two sign-ins above. Roster
    // entries of kind 0 become groups, kind 1 a P2P device and kind 100 an IP device.
    void p2pImportBuildsTheGroups()
    {
        CLoginHarness h(Options());
        Send(h, InnerMsgCode::kKoraImport, "me@example.com", "wrong");
        // A failed import reports -1 here, not a code of the platform.
        QCOMPARE(Next(h, NOTIFY_P2P_IMPORT_RESULT, 0).deviceId, -1);
        QVERIFY(h.Ops()->Calls().isEmpty());

        Send(h, InnerMsgCode::kKoraImport, "me@example.com", "K0ra-pass");
        QCOMPARE(Next(h, NOTIFY_P2P_IMPORT_RESULT, 1).deviceId, 0);
        const int account = h.Store()->GetOrganizationIdByName("me@example.com");
        const int shops = h.Store()->GetOrganizationIdByName("Shops");
        QVERIFY(account > 0 && shops > 0);
        ORG_INFO org;
        QCOMPARE(h.Store()->GetOrganization(shops, &org), 0);
        // In a group's own record OrgID names its parent, so the shops group hangs below the one
        // named after the account.
        QCOMPARE(org.OrgID, account);

        const DEVICE_INFO p2p = h.Device(h.Store()->GetDeviceIdByAddress("P2P-1"));
        QCOMPARE(p2p.bIp, int(ADD_METHOD_P2P_V3));
        // The roster names a parent for this device, so it goes into that group; the office below
        // has none and lands directly in the account's group.
        QCOMPARE(p2p.OrgID, shops);
        // User and password come from the account's list here, not from the configured default.
        QCOMPARE(QByteArray(p2p.UserName), QByteArray("u1"));
        QCOMPARE(QByteArray(p2p.PassWord), QByteArray("p1"));
        const DEVICE_INFO office = h.Device(h.Store()->GetDeviceIdByAddress(m_sim.Address(1).toLatin1().constData()));
        QCOMPARE(office.bIp, int(ADD_METHOD_IP));
        QCOMPARE(office.OrgID, account);
        QCOMPARE(QByteArray(office.DevName), QByteArray("Office"));
    }

    // The result is laid out the other way round from the nuvola one: deviceId is 1 for success
    // and 0 for failure, and the platform's code is in value.
    void cirrusLogin()
    {
        CLoginHarness h(Options());
        Send(h, InnerMsgCode::kCirrusLogin, "me@example.com", "wrong");
        Inner_Msg_t r = Next(h, NOTIFY_CIRRUS_LOGIN_RESULT, 0);
        QCOMPARE(r.deviceId, 0);
        QCOMPARE(r.value, 1004);
        Send(h, InnerMsgCode::kCirrusLogin, "me@example.com", "C1rrus-pass");
        r = Next(h, NOTIFY_CIRRUS_LOGIN_RESULT, 1);
        QCOMPARE(r.deviceId, 1);
        QCOMPARE(r.value, 0);
        const int group = h.Store()->CirrusCloudGroupId();
        QVERIFY(group > 0);
        const QList<CFakeMainWindowOps::Call> added = h.Ops()->Calls("AddDevice");
        // The single roster entry with count 2 gives two devices, and each must carry the
        // platform's own connection method.
        QCOMPARE(added.size(), 2);
        for (const auto& c : added) {
            QCOMPARE(c.device.bIp, int(ADD_METHOD_P2P_EXTRA));
            QCOMPARE(c.device.DevType, 2);
            QCOMPARE(c.device.OrgID, group);
        }
    }

    void onlineStatesAndTheScanThread()
    {
        // Time as the module sees it. The scan thread reads it while the test moves it, hence the
        // atomic; declared before the harness so that it outlives that thread.
        std::atomic<qint64> now{5000};
        CLoginDeviceMdl::Options o = Options();
        o.clock = [&now] { return now.load(); };
        CLoginHarness h(o);
        // Two P2P devices in different states, and below them an IP device that must not be part
        // of the scan.
        const int online = h.AddDevice("P2P on", "P2P-ON", 35600, "u", "p", ADD_METHOD_P2P_V3);
        const int idle = h.AddDevice("P2P idle", "P2P-IDLE", 35600, "u", "p", ADD_METHOD_P2P_V3);
        h.AddDevice("Plain", m_sim.Address(1).toLatin1(), m_sim.Port(1), "admin", "Adm1n-pass");
        h.Store()->UpdateDevice(online, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_ONLINE; });
        h.Store()->UpdateDevice(idle, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_NOT_LOGGED_IN; });

        // Flag 0 reports the states once, without starting the thread. Both P2P devices are then
        // marked 1 on the platform.
        Send(h, InnerMsgCode::kCloudDeviceState, {}, {}, {}, 0);
        QCOMPARE(Next(h, NOTIFY_CLOUD_DEVICE_STATE, 0).deviceId, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control(QStringLiteral("cloud-states")).contains(QLatin1String("P2P-IDLE=1")),
                                 kWait);
        QVERIFY(m_sim.Control(QStringLiteral("cloud-states")).contains(QLatin1String("P2P-ON=1")));
        QVERIFY(!h.Login()->CloudScanRunning());

        // Flag 1 also starts the scan thread, which from here on reports at intervals.
        Send(h, InnerMsgCode::kCloudDeviceState, {}, {}, {}, 1);
        QCOMPARE(Next(h, NOTIFY_CLOUD_DEVICE_STATE, 1).deviceId, 1);
        QVERIFY(h.Login()->CloudScanRunning());
        // The scan waits five minutes of the clock: a millisecond before they are up it has seen
        // the clock and waits on; then only state 12 counts as online.
        QTRY_COMPARE_WITH_TIMEOUT(h.Login()->CloudScanWaitLeft(), qint64(300000), kWait);
        // 300000 less 299999 leaves 1 millisecond, so no pass may have run. WakeWorkers makes the
        // sleeping thread read the clock again, since moving it does not wake anybody.
        now += 299999;
        h.Login()->WakeWorkers();
        QTRY_COMPARE_WITH_TIMEOUT(h.Login()->CloudScanWaitLeft(), qint64(1), kWait);
        QCOMPARE(h.Login()->CloudScanPasses(), 0);
        // The last millisecond completes the interval, and exactly one pass must follow.
        now += 1;
        h.Login()->WakeWorkers();
        QTRY_COMPARE_WITH_TIMEOUT(h.Login()->CloudScanPasses(), 1, kWait);
        // Two answers, one 0 per listed device, the pass's 1.
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_CLOUD_DEVICE_STATE).size(), 5, kWait);
        const QList<Inner_Msg_t> states = h.Messages(NOTIFY_CLOUD_DEVICE_STATE);
        // The order counts too: one 0 for each P2P device first, then the closing 1. The IP device
        // adds no message, otherwise there would be six.
        QCOMPARE(states[2].deviceId, 0);
        QCOMPARE(states[3].deviceId, 0);
        QCOMPARE(states[4].deviceId, 1);
        // The drop from 1 to 0 is what shows that the pass reached the platform; the idle device
        // was at 1 before and stays there.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control(QStringLiteral("cloud-states")).contains(QLatin1String("P2P-ON=0")),
                                 kWait);
        QVERIFY(m_sim.Control(QStringLiteral("cloud-states")).contains(QLatin1String("P2P-IDLE=1")));
        // The destructor stops and joins the scan thread though it sleeps for minutes.
    }
};

// Runs the tests with a core application, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLoginDeviceCloud)
#include "test_logindevicecloud.moc"

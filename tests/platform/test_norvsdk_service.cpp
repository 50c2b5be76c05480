// LAN search, network change without login, every cloud call with paging, and the
// dynamic-DNS look-up, all against devsim's service port.
#include "ferrox.h"
#include "simfixture.h"

#include <QtTest>
#include <cstring>

namespace {
// The counts are chosen to overrun a page: 41 devices against pages of 40, and 101 plus the
// "Shops" group against pages of 100. An entry with a count becomes numbered devices, NV1 to NV41.
// D3 alone has sdk 1, and D4 refuses network changes.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" ddns="DDNS-D1" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" mac="MAC-D2" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D3" type="4" sdk="1" address="@ADDR3@" port="@PORT3@" mac="MAC-D3" channels="16"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D4" type="1" sdk="0" address="@ADDR4@" port="@PORT4@" mac="MAC-D4" channels="4" netChange="false"><User name="admin" password="Adm1n-pass"/></Device>
  <Cloud>
    <Account platform="nuvola" name="owner@example.com" password="Cl0ud-pass"/>
    <Account platform="nuvola" name="friend@example.com" password="Fr1end-pass"/>
    <Account platform="kora" name="owner@example.com" password="K0ra-pass"/>
    <Account platform="cirrus" name="13800000000" password="C1rrus-pass"/>
    <Device platform="nuvola" account="owner@example.com" id="NV" name="Cam" type="2" count="41"/>
    <Device platform="nuvola" account="friend@example.com" id="FR1" name="Friend cam"/>
    <Device platform="kora" account="owner@example.com" id="KD" name="P2P cam" kind="1" count="101" user="admin" password="P2p-dev-pass"/>
    <Device platform="kora" account="owner@example.com" id="Shops" name="Shops" kind="0"/>
    <Device platform="kora" account="owner@example.com" id="127.0.0.77" name="Shop NVR" kind="100" parent="Shops" count="3"/>
    <Device platform="cirrus" account="13800000000" id="CIR" name="Cirrus" type="2" count="3"/>
  </Cloud>
</Roster>)";
} // namespace

// The tests share one simulator and one library, and Qt runs them in the order declared, so state
// carries over. The searches need D2 at its first address, which networkChangeMovesDevice then
// changes for good, and nuvolaLoginAndPaging expects that nobody has logged in yet. Tests that add
// devices or take one offline undo it before they end.
class TestNorvsdkService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchAnswersPerSdk();
    void searchFailureAndOffline();
    void networkChangeMovesDevice();
    void networkChangeRefused_data();
    void networkChangeRefused();
    void nuvolaLoginAndPaging();
    void nuvolaDeviceCalls();
    void forcedCloudResult();
    void registrationWithCode();
    void passwordRecoveryWithCode();
    void p2pAccountImport();
    void cirrusLogin();
    void dynamicDnsLookup();

private:
    QVector<SEARCH_DEVICE_RESULT> Search(NorvLib& lib, bool* ok = nullptr, const char* from = "127.0.0.1");
    CSimFixture m_sim;
    NorvLib m_lib;
};

void TestNorvsdkService::initTestCase()
{
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster)), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    m_lib.Norv_InitSDK(0);
    // Points the library at the simulator's service port, which the searches and cloud calls of
    // the later tests rely on.
    m_lib.NORV_InitP2PServerAddress("127.0.0.1", m_sim.ServicePort(), "p2p", "unused", 0);
}

void TestNorvsdkService::cleanupTestCase()
{
    m_lib.Norv_UnInitSDK();
    // The log is read after the library has shut down, so it covers the whole run. The list holds
    // the cloud account passwords from the roster and the two that the registration and recovery
    // tests set.
    const QByteArray log = m_sim.Log();
    for (const char* pw : {"Cl0ud-pass", "Fr1end-pass", "K0ra-pass", "C1rrus-pass", "N3w-pass-1", "N3w-pass-2"})
        QVERIFY2(!log.contains(pw), pw);
}

// Runs one search and returns the entries found. The result array is also the input: the first
// entry's net block carries the text of the interface address to search from. ok, when given,
// receives the call's own result, which tells a failed search from one that found nothing.
QVector<SEARCH_DEVICE_RESULT> TestNorvsdkService::Search(NorvLib& lib, bool* ok, const char* from)
{
    QVector<SEARCH_DEVICE_RESULT> results(NORV_SEARCH_MAX);
    std::strcpy(reinterpret_cast<char*>(&results[0].net), from);
    int count = -1;
    const bool r = lib.Norv_SearchDevice(results.data(), &count, 5000);
    if (ok)
        *ok = r;
    // A call that leaves count at -1 yields an empty list instead of a negative size.
    results.resize(qMax(0, count));
    return results;
}

void TestNorvsdkService::searchAnswersPerSdk()
{
    QElapsedTimer t;
    t.start();
    const auto found = Search(m_lib);
    // The search has to finish before the 5000 ms it was given have run out.
    QVERIFY(t.elapsed() < 5000);
    // D1, D2 and D4 belong to SDK 0; D3 belongs to SDK 1 and must not show up here.
    QCOMPARE(found.size(), 3);
    const SEARCH_DEVICE_RESULT& d1 = found[0];
    QCOMPARE(QByteArray(d1.name), QByteArray("D1"));
    QCOMPARE(QString::fromLatin1(d1.address), m_sim.Address(1));
    QCOMPARE(d1.port, m_sim.Port(1));
    QCOMPARE(QByteArray(d1.mac), QByteArray("MAC-D1"));
    QCOMPARE(d1.deviceType, 1);
    QCOMPARE(d1.sdkNumber, 0);
    QCOMPARE(d1.net.port, m_sim.Port(1));
    // The net block repeats the address as four separate bytes, which must agree with the text
    // field checked above.
    QCOMPARE(QStringLiteral("%1.%2.%3.%4").arg(d1.net.ip[0]).arg(d1.net.ip[1]).arg(d1.net.ip[2]).arg(d1.net.ip[3]),
             m_sim.Address(1));
    QCOMPARE(QByteArray(d1.password), QByteArray()); // devices never announce credentials

    NorvLib second;
    // The second library file is initialised as SDK 1 and gets the same service address, yet it
    // sees D3 alone.
    QVERIFY(second.Load(CSimFixture::SdkPath(QStringLiteral("libnorvsdk2.so"))));
    second.Norv_InitSDK(1);
    second.NORV_InitP2PServerAddress("127.0.0.1", m_sim.ServicePort(), "", "", 0);
    const auto other = Search(second);
    QCOMPARE(other.size(), 1);
    QCOMPARE(QByteArray(other[0].name), QByteArray("D3"));
    QCOMPARE(other[0].sdkNumber, 1);
}

void TestNorvsdkService::searchFailureAndOffline()
{
    QCOMPARE(m_sim.Control(QStringLiteral("search-fail 0 on")), QStringLiteral("OK"));
    // Starts as true, so the false checked below must come from the search itself.
    bool ok = true;
    QVERIFY(Search(m_lib, &ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(m_sim.Control(QStringLiteral("search-fail 0 off")), QStringLiteral("OK"));
    QCOMPARE(m_sim.Control(QStringLiteral("offline D1")), QStringLiteral("OK"));
    // With D1 offline, D2 and D4 remain. D1 is brought back right after, as later tests look it up
    // again.
    QCOMPARE(Search(m_lib, &ok).size(), 2);
    QVERIFY(ok);
    QCOMPARE(m_sim.Control(QStringLiteral("online D1")), QStringLiteral("OK"));
    int count = 0;
    QVERIFY(!m_lib.Norv_SearchDevice(nullptr, &count, 5000));
    // All interfaces (empty text) see the loopback devices; another network sees none.
    QCOMPARE(Search(m_lib, &ok, "").size(), 3);
    // No match on a foreign network is a success with zero entries, unlike the forced failure
    // above, where ok is false.
    QCOMPARE(Search(m_lib, &ok, "192.168.7.20").size(), 0);
    QVERIFY(ok);
}

void TestNorvsdkService::networkChangeMovesDevice()
{
    const auto found = Search(m_lib);
    auto it = std::find_if(found.begin(), found.end(),
                           [](const SEARCH_DEVICE_RESULT& r) { return QByteArray(r.name) == "D2"; });
    QVERIFY(it != found.end());
    // The block found by the search is sent back with just the address and port replaced, so the
    // device keeps its other settings, among them the MAC that networkChangeRefused uses to pick a
    // device.
    VG_CONFIG_NET_COMMON net = it->net;
    const QStringList octets = m_sim.Address(8).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        net.ip[i] = uint8_t(octets[i].toInt());
    // The port is picked on the new address, as that is where the device has to listen next.
    net.port = CSimFixture::FreePort(m_sim.Address(8));
    const int r = m_lib.NORV_SetConfigOverNet(1, -1, &net, sizeof net, 10000);
    // Both 0 and 1 count as success here, and networkChangeRefused rejects both.
    QVERIFY2(r == 0 || r == 1, qPrintable(QString::number(r)));
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    const int h = m_lib.Norv_LoginDevice(m_sim.Address(8).toLatin1().constData(), net.port, "admin", "Adm1n-pass",
                                         &info, &err, 0);
    QVERIFY(h > 0);
    m_lib.Norv_Logout(h);
    // The old address must be dead: the login returns 0 as its handle and reports a network error.
    // Without this a device answering at both places would pass.
    QCOMPARE(m_lib.Norv_LoginDevice(m_sim.Address(2).toLatin1().constData(), m_sim.Port(2), "admin", "Adm1n-pass",
                                    &info, &err, 0),
             0);
    QCOMPARE(err, int(NORV_ERR_NETWORK));
}

void TestNorvsdkService::networkChangeRefused_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("length");
    // Each row has one thing wrong: a MAC nobody has, a device with netChange off, a target
    // outside 127.x, or a short length. The last two name D1, which does allow changes, so the
    // address or length must be the reason.
    QTest::newRow("unknown device") << QByteArray("MAC-NONE") << "127.0.0.5" << 144;
    QTest::newRow("device forbids it") << QByteArray("MAC-D4") << "127.0.0.5" << 144;
    QTest::newRow("outside loopback") << QByteArray("MAC-D1") << "10.0.0.5" << 144;
    QTest::newRow("wrong block length") << QByteArray("MAC-D1") << "127.0.0.5" << 100;
}

void TestNorvsdkService::networkChangeRefused()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, address);
    QFETCH(int, length);
    VG_CONFIG_NET_COMMON net{};
    std::strcpy(net.mac, mac.constData());
    const QStringList octets = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        net.ip[i] = uint8_t(octets[i].toInt());
    net.port = 40000;
    const int r = m_lib.NORV_SetConfigOverNet(1, -1, &net, length, 10000);
    QVERIFY2(r != 0 && r != 1, qPrintable(QString::number(r)));
    // D1 has to be at its first address still. This matters most for the rows that name D1, and
    // dynamicDnsLookup relies on it later.
    QVERIFY(m_sim.Control(QStringLiteral("status D1")).contains(m_sim.Address(1)));
}

void TestNorvsdkService::nuvolaLoginAndPaging()
{
    std::vector<NUVOLA_DEVICE> page(40);
    // A value that none of the checks expect, so the codes below must have been written by the
    // call.
    int err = -7;
    QVERIFY(!m_lib.NORV_LoginUser("owner@example.com", "wrong-pass", &err));
    QCOMPARE(err, 1004);
    // Without a login the list call returns 0, the same as for an account with no devices.
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 0, 40), 0); // not logged in
    QVERIFY(!m_lib.NORV_LoginUser("nobody@example.com", "whatever1", &err));
    QCOMPARE(err, 1002);
    QVERIFY(m_lib.NORV_LoginUser("owner@example.com", "Cl0ud-pass", &err));
    QCOMPARE(err, 0);
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 0, 40), 40);
    QCOMPARE(QByteArray(page[0].cloudId), QByteArray("NV1"));
    QCOMPARE(QByteArray(page[39].name), QByteArray("Cam 40"));
    QCOMPARE(page[0].deviceType, 2);
    // The second argument is the index of the first device, not a page number: from 40 there is
    // one left, NV41, and from 41 none.
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 40, 40), 1);
    QCOMPARE(QByteArray(page[0].cloudId), QByteArray("NV41"));
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 41, 40), 0);
}

void TestNorvsdkService::nuvolaDeviceCalls()
{
    int err = -1;
    QVERIFY(m_lib.NORV_LoginUser("owner@example.com", "Cl0ud-pass", &err));
    QCOMPARE(m_lib.NORV_AddDevice("NEW-1", "Porch"), 0);
    std::vector<NUVOLA_DEVICE> page(40);
    // 41 roster devices plus the new one make 42, so reading from index 40 gives NV41 and then the
    // new device in page[1].
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 40, 40), 2);
    QCOMPARE(QByteArray(page[1].name), QByteArray("Porch"));
    QCOMPARE(m_lib.NORV_DeviceEdit("NEW-1", "Back porch"), 0);
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 40, 40), 2);
    QCOMPARE(QByteArray(page[1].name), QByteArray("Back porch"));
    QCOMPARE(m_lib.NORV_AddDevice("FR1", "Mine now"), 5007); // another owner's device
    QCOMPARE(m_lib.NORV_DeviceEdit("FR1", "x"), 5007);
    QCOMPARE(m_lib.NORV_DecDevice("NO-SUCH"), 5001);
    QCOMPARE(m_lib.NORV_DeviceShare("NEW-1", "friend@example.com", "", 0), 0);
    // Sharing with the same friend again has its own code, 5010, while an account that does not
    // exist gives 2350.
    QCOMPARE(m_lib.NORV_DeviceShare("NEW-1", "friend@example.com", "", 0), 5010);
    QCOMPARE(m_lib.NORV_DeviceShare("NEW-1", "stranger@example.com", "", 0), 2350);
    // Removing the device brings the account back to 41 entries, which the next line confirms.
    QCOMPARE(m_lib.NORV_DecDevice("NEW-1"), 0);
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 40, 40), 1);
}

void TestNorvsdkService::forcedCloudResult()
{
    int err = -1;
    QVERIFY(m_lib.NORV_LoginUser("owner@example.com", "Cl0ud-pass", &err));
    // Makes the simulator answer one call with a chosen code; 7 selects NORV_AddDevice, as the
    // next line shows.
    QCOMPARE(m_sim.Control(QStringLiteral("cloud-result 7 2011")), QStringLiteral("OK"));
    QCOMPARE(m_lib.NORV_AddDevice("NEW-2", "x"), 2011);
    QCOMPARE(m_lib.NORV_AddDevice("NEW-2", "x"), 0); // one-shot
    QCOMPARE(m_lib.NORV_DecDevice("NEW-2"), 0);
}

void TestNorvsdkService::registrationWithCode()
{
    // An existing account gives 2152 and a malformed name 2101, both before any code is issued.
    QCOMPARE(m_lib.NORV_Registered("owner@example.com"), 2152);
    QCOMPARE(m_lib.NORV_Registered("not an address"), 2101);
    QCOMPARE(m_lib.NORV_Registered("new@example.com"), 0);
    const QString answer = m_sim.Control(QStringLiteral("code new@example.com"));
    QVERIFY(answer.startsWith(QLatin1String("OK ")));
    // The control port hands over the code that a user would receive. The reply is "OK " and the
    // code, so mid(3) skips the three leading characters.
    const QByteArray code = answer.mid(3).toLatin1();
    // Seven characters with a letter at the end cannot equal a six-character code. Neither this
    // failure nor the short password uses up the real code, since the third attempt succeeds with
    // it.
    QCOMPARE(m_lib.NORV_UserRegCheck("new@example.com", "N3w-pass-1", "000000x"), 2250);
    QCOMPARE(m_lib.NORV_UserRegCheck("new@example.com", "short", code.constData()), 1100);
    QCOMPARE(m_lib.NORV_UserRegCheck("new@example.com", "N3w-pass-1", code.constData()), 0);
    QCOMPARE(m_lib.NORV_UserRegCheck("new@example.com", "N3w-pass-1", code.constData()), 2152);
    int err = -1;
    QVERIFY(m_lib.NORV_LoginUser("new@example.com", "N3w-pass-1", &err));
    std::vector<NUVOLA_DEVICE> page(40);
    QCOMPARE(m_lib.NORV_GetDeviceList(page.data(), 0, 40), 0);
}

void TestNorvsdkService::passwordRecoveryWithCode()
{
    QCOMPARE(m_lib.NORV_ForgetPwd("ghost@example.com"), 2350);
    QCOMPARE(m_lib.NORV_ForgetPwd("friend@example.com"), 0);
    const QByteArray code = m_sim.Control(QStringLiteral("code friend@example.com")).mid(3).toLatin1();
    QCOMPARE(code.size(), 6);
    QCOMPARE(m_lib.NORV_ForgetPwdCheck("friend@example.com", "N3w-pass-2", code.constData()), 0);
    int err = -1;
    // The old password must stop working as soon as the new one is set. The change stays for the
    // rest of the run.
    QVERIFY(!m_lib.NORV_LoginUser("friend@example.com", "Fr1end-pass", &err));
    QCOMPARE(err, 1004);
    QVERIFY(m_lib.NORV_LoginUser("friend@example.com", "N3w-pass-2", &err));
    // A used code does not work twice.
    QCOMPARE(m_lib.NORV_ForgetPwdCheck("friend@example.com", "N3w-pass-3", code.constData()), 2250);
}

void TestNorvsdkService::p2pAccountImport()
{
    // The same account name exists on two platforms with different passwords, so this login is
    // separate from NORV_LoginUser.
    QVERIFY(!m_lib.NORV_LoginKoraUser("owner@example.com", "wrong-pass"));
    QVERIFY(m_lib.NORV_LoginKoraUser("owner@example.com", "K0ra-pass"));
    std::vector<KORA_DEVICE> buf(100);
    int count = -1;
    QVERIFY(m_lib.NORV_GetKoraDevList("0", 0, 100, buf.data(), &count));
    QCOMPARE(count, 100);
    QCOMPARE(buf[0].kind, 1);
    QCOMPARE(QByteArray(buf[0].user), QByteArray("admin"));
    // Here the second argument is a page number, unlike in NORV_GetDeviceList. The top level "0"
    // holds 101 devices and the "Shops" group, 102 in all, so page 1 of size 100 has two: the last
    // device and the group.
    QVERIFY(m_lib.NORV_GetKoraDevList("0", 1, 100, buf.data(), &count));
    QCOMPARE(count, 2);
    QCOMPARE(buf[1].kind, 0);
    QCOMPARE(QByteArray(buf[1].name), QByteArray("Shops"));
    QVERIFY(m_lib.NORV_GetKoraDevList("Shops", 0, 40, buf.data(), &count));
    QCOMPARE(count, 3);
    QCOMPARE(buf[2].kind, 100);
    QCOMPARE(QByteArray(buf[2].address), QByteArray("127.0.0.773"));
    QVERIFY(m_lib.NORV_Importend());

    // Zeroed, so the second entry stays offline and is expected back as KD2=0.
    CLOUD_DEV_STATE states[2] = {};
    std::strcpy(states[0].address, "KD1");
    states[0].online = 1;
    std::strcpy(states[1].address, "KD2");
    QCOMPARE(m_lib.NORV_KO_GerDevState(states, 2), 0);
    QCOMPARE(m_sim.Control(QStringLiteral("cloud-states")), QStringLiteral("OK KD1=1 KD2=0"));
    // The array has two entries, so the count must be refused before the list is read.
    QCOMPARE(m_lib.NORV_KO_GerDevState(states, 1001), -1); // beyond the list bound
}

void TestNorvsdkService::cirrusLogin()
{
    int err = -1;
    QVERIFY(!m_lib.NORV_LoginCirUser("13800000000", "wrong-pass", &err));
    QCOMPARE(err, 1004);
    QVERIFY(m_lib.NORV_LoginCirUser("13800000000", "C1rrus-pass", &err));
    QCOMPARE(err, 0);
    // NORV_GetCirDeviceList takes no size, so the buffer is given the maximum number of entries;
    // the count comes back as the return value.
    std::vector<CIR_DEVICE> buf(NORV_CIR_DEVICE_MAX);
    QCOMPARE(m_lib.NORV_GetCirDeviceList(buf.data()), 3);
    QCOMPARE(QByteArray(buf[2].cloudId), QByteArray("CIR3"));
}

void TestNorvsdkService::dynamicDnsLookup()
{
    QVERIFY(Ferrox_ConnectDDNSServer("", 0) < 0);
    // A free port has no listener, so connecting must fail with a negative result, as it does for
    // an empty address.
    QVERIFY(Ferrox_ConnectDDNSServer("127.0.0.1", CSimFixture::FreePort(QStringLiteral("127.0.0.1"))) < 0);
    const int h = Ferrox_ConnectDDNSServer("127.0.0.1", m_sim.ServicePort());
    QVERIFY(h > 0);
    FERROX_DEVICE_INFO info{};
    QCOMPARE(Ferrox_QueryDevByID(h, "DDNS-D1", &info, 6000), 0);
    QCOMPARE(QString::fromLatin1(info.address), m_sim.Address(1));
    QCOMPARE(info.port, m_sim.Port(1));
    // The OR is zero only if all three fields are zero, so one check covers them.
    QCOMPARE(info.mapped | info.mappedPort | info.relay, 0);
    QCOMPARE(Ferrox_QueryDevByID(h, "MAC-D3", &info, 6000), 0); // the serial number works too
    QCOMPARE(QString::fromLatin1(info.address), m_sim.Address(3));
    QCOMPARE(Ferrox_QueryDevByID(h, "NO-SUCH-ID", &info, 6000), int(FERROX_ERR_NOT_FOUND));
    Ferrox_Close(h);
    // A closed handle must be refused, even for an ID that was found before.
    QVERIFY(Ferrox_QueryDevByID(h, "DDNS-D1", &info, 6000) != 0);
}

QTEST_GUILESS_MAIN(TestNorvsdkService)
#include "test_norvsdk_service.moc"

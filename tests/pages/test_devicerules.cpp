/*
 * Pins down by example what the static functions of CDeviceRules return for given codes, texts and
 * sizes. Qt Test runs the private slots as tests; where a slot has a partner ending in _data, that
 * partner fills a table first and the slot then runs once per row, fetching the values by column
 * name. The tests share no state, so they can run singly or in any order. A failed check leaves
 * its function at once, so later checks in the same run of that slot are not reached.
 */
#include "data/deviceinfo.h"
#include "pages/devices/devicerules.h"

#include <QtTest>

using R = CDeviceRules;

// The Devices page's rules without widgets: state texts and icons by table, type labels, the
// configuration-button rule, column widths, tabs, the add methods a model offers, and the strict
// checks of ports and network settings.
class TestDeviceRules : public QObject
{
    Q_OBJECT

private slots:
    // An account's table lists only the account's devices of this session (its cloud group); a
    // cloud device kept in data.xml (an operator's group, an older version's file) is local.
    void tableOf()
    {
        // Methods 0, 3 and 8 stay in the general table whichever way the group flag is set; the
        // flag matters only for the cloud methods checked next.
        for (bool inCloudGroup : {true, false}) {
            QCOMPARE(R::TableOf(0, inCloudGroup), int(R::TABLE_ALL));
            QCOMPARE(R::TableOf(3, inCloudGroup), int(R::TABLE_ALL));
            QCOMPARE(R::TableOf(8, inCloudGroup), int(R::TABLE_ALL));
        }
        // Methods 9 and 16 get a table of their own only together with the group flag; with the
        // flag off both fall back to TABLE_ALL.
        QCOMPARE(R::TableOf(9, true), int(R::TABLE_NUVO));
        QCOMPARE(R::TableOf(16, true), int(R::TABLE_CIR));
        QCOMPARE(R::TableOf(9, false), int(R::TABLE_ALL));
        QCOMPARE(R::TableOf(16, false), int(R::TABLE_ALL));
    }

    void state_data()
    {
        // Names and types here must match the QFETCH lines in state(), and each row streams its
        // values in this same column order.
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("handle");
        QTest::addColumn<bool>("building");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("icon");
        const int A = R::TABLE_ALL, N = R::TABLE_NUVO, C = R::TABLE_CIR;
        // In the general table without a handle, codes 0 to 10 each map to their own offline text,
        // and all of them take icon 1.
        QTest::newRow("all 0") << A << 0 << 0 << true << "Device.Offline" << 1;
        QTest::newRow("all 1") << A << 1 << 0 << true << "Device.Offline(Network errors)" << 1;
        QTest::newRow("all 2") << A << 2 << 0 << false << "Device.Offline(Can not find network host)" << 1;
        QTest::newRow("all 3") << A << 3 << 0 << true << "Device.Offline(Wrong password)" << 1;
        QTest::newRow("all 4") << A << 4 << 0 << true << "Device.Offine(The user does not exist)" << 1;
        QTest::newRow("all 5") << A << 5 << 0 << true << "Device.Offine(Time Out)" << 1;
        QTest::newRow("all 6") << A << 6 << 0 << true << "Device.Offine(In Used)" << 1;
        QTest::newRow("all 7") << A << 7 << 0 << true << "Device.Offine(Locked)" << 1;
        QTest::newRow("all 8") << A << 8 << 0 << true << "Device.Offine(In BlackList)" << 1;
        QTest::newRow("all 9") << A << 9 << 0 << true << "Device.Offine(System busy)" << 1;
        QTest::newRow("all 10") << A << 10 << 0 << true << "Device.Offine(Unknow Error)" << 1;
        // Code 11 is online in the general table even when the handle is 0; the cloud tables below
        // ask for a handle as well.
        QTest::newRow("all 11") << A << 11 << 5 << true << "Device.Online" << 0;
        QTest::newRow("all 11 no handle") << A << 11 << 0 << false << "Device.Online" << 0;
        QTest::newRow("all 12") << A << 12 << 0 << true << "Device.Online(Not logged in)" << 0;
        // In the general table a non-zero handle outweighs an offline code: code 3 alone reads as
        // a wrong password, but with handle 7 it reads "Device.Online".
        QTest::newRow("all 3 with handle") << A << 3 << 7 << false << "Device.Online" << 0;
        QTest::newRow("all 0 with handle") << A << 0 << 7 << false << "Device.Online" << 0;
        // Codes outside the known range, above or below, fall back to the plain offline text
        // instead of failing.
        QTest::newRow("all 99") << A << 99 << 0 << false << "Device.Offline" << 1;
        QTest::newRow("all -1") << A << -1 << 0 << false << "Device.Offline" << 1;
        // The cloud tables need both code 11 and a handle to read online. Code 12, online in the
        // general table, is plain offline here even with handle 3.
        QTest::newRow("nuvo 11 no handle") << N << 11 << 0 << false << "Device.Offline" << 1;
        QTest::newRow("nuvo 11 handle") << N << 11 << 3 << false << "Device.Online" << 0;
        QTest::newRow("nuvo 12") << N << 12 << 3 << false << "Device.Offline" << 1;
        QTest::newRow("cir 12") << C << 12 << 0 << true << "Device.Offline" << 1;
        QTest::newRow("nuvo 1") << N << 1 << 0 << false << "Device.Offline(Network errors)" << 1;
        QTest::newRow("cir 2") << C << 2 << 0 << true << "Device.Offline(Can not find network host)" << 1;
        // Code 10 is where the building flag decides. While it is true the handle alone counts, so
        // 0 gives offline and 4 gives online; once it is false the code's own error text appears.
        QTest::newRow("nuvo 10 built no handle") << N << 10 << 0 << true << "Device.Offline" << 1;
        QTest::newRow("nuvo 10 built handle") << N << 10 << 4 << true << "Device.Online" << 0;
        QTest::newRow("nuvo 10 updated") << N << 10 << 0 << false << "Device.Offine(Unknow Error)" << 1;
        // Here the code outweighs the handle, the reverse of the general table: code 3 with handle
        // 4 still shows the wrong password.
        QTest::newRow("cir 3 handle") << C << 3 << 4 << false << "Device.Offline(Wrong password)" << 1;
        QTest::newRow("cir 42") << C << 42 << 4 << false << "Device.Offline" << 1;
    }
    void state()
    {
        QFETCH(int, table);
        QFETCH(int, code);
        QFETCH(int, handle);
        QFETCH(bool, building);
        QFETCH(QString, key);
        QFETCH(int, icon);
        // This call leaves out the login-under-way argument, which stateWhileLoggingIn() passes as
        // true.
        const R::StateLook look = R::StateOf(table, code, handle, building);
        QCOMPARE(look.key, key);
        QCOMPARE(look.icon, icon);
    }

    // While the operator's login is under way a device without a session reads so, whatever its
    // last state; one with a session reads as before.
    void stateWhileLoggingIn_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("key");
        const int A = R::TABLE_ALL, N = R::TABLE_NUVO, C = R::TABLE_CIR;
        QTest::newRow("all offline") << A << 0 << 0 << "Device.Logging in...";
        QTest::newRow("all refused before") << A << 3 << 0 << "Device.Logging in...";
        QTest::newRow("all online") << A << 11 << 9 << "Device.Online";
        QTest::newRow("nuvo offline") << N << 0 << 0 << "Device.Logging in...";
        // A session keeps the normal rules even during a login, so a cloud device with handle 4
        // and code 3 shows its error and not the login text.
        QTest::newRow("cir with a session") << C << 3 << 4 << "Device.Offline(Wrong password)";
    }
    void stateWhileLoggingIn()
    {
        QFETCH(int, table);
        QFETCH(int, code);
        QFETCH(int, handle);
        QFETCH(QString, key);
        QCOMPARE(R::StateOf(table, code, handle, false, true).key, key);
        // The expected icon is derived from the key: 0 for "Device.Online", 1 for the rest,
        // including the login text. A new row with another online text, such as the one for code
        // 12, would need this expression widened.
        QCOMPARE(R::StateOf(table, code, handle, false, true).icon, key == QLatin1String("Device.Online") ? 0 : 1);
    }

    void counting()
    {
        // The range runs past both ends of the known codes. Code 12 counts as online here although
        // the cloud tables display it as offline, so the count must not be derived from the shown
        // text.
        for (int status = -1; status <= 13; ++status)
            QCOMPARE(R::CountsOnline(status), status == 11 || status == 12);
    }

    void typeLabels()
    {
        // Only 2 to 5 have labels of their own; 0, 1 and unknown types such as 6 and -3 share the
        // DVR label.
        const QMap<int, QString> expected{{0, "Device.DVR"}, {1, "Device.DVR"}, {2, "Device.IPC"}, {3, "Device.Brolva"},
                                          {4, "Device.NVR"}, {5, "Device.HVR"}, {6, "Device.DVR"}, {-3, "Device.DVR"}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(R::TypeKey(it.key()), it.value());
    }

    void configRule_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("cloudOnline");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("enabled");
        // With a handle present, status 0 and 5 enable the button and status 1 blocks it. Without
        // a handle it stays disabled even at status 0.
        QTest::newRow("logged in ip") << 5 << 0 << 0 << 0 << true;
        QTest::newRow("status 5") << 5 << 0 << 0 << 5 << true;
        QTest::newRow("status 1") << 5 << 0 << 0 << 1 << false;
        QTest::newRow("logged out") << 0 << 0 << 0 << 0 << false;
        // Method 3 depends on the cloud being online, while method 5 with the same values does
        // not. Method 9 is refused even with the cloud online.
        QTest::newRow("p2p v1 cloud down") << 5 << 3 << 0 << 0 << false;
        QTest::newRow("p2p v1 cloud up") << 5 << 3 << 1 << 0 << true;
        QTest::newRow("p2p v3 cloud down") << 5 << 5 << 0 << 0 << true;
        QTest::newRow("nuvola") << 5 << 9 << 1 << 0 << false;
    }
    void configRule()
    {
        QFETCH(int, handle);
        QFETCH(int, method);
        QFETCH(int, cloudOnline);
        QFETCH(int, status);
        QFETCH(bool, enabled);
        QCOMPARE(R::ConfigEnabled(handle, method, cloudOnline, status), enabled);
        // The overload taking a DEVICE_INFO must agree with the four-number one. The fields are
        // filled by hand to fix which one feeds which argument; bIp carries the method code, not a
        // yes or no.
        DEVICE_INFO d;
        d.LoginHandle = handle;
        d.bIp = method;
        d.LoginValue8 = cloudOnline;
        d.LoginValue9 = status;
        QCOMPARE(R::ConfigEnabled(d), enabled);
    }

    void columnWidths()
    {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. The general and Nuvola tables share ten columns; the Cirrus table has nine,
        // with its own shares.
        QCOMPARE(R::ColumnWidths(R::TABLE_ALL, 1000), (QList<int>{100, 120, 120, 70, 70, 70, 150, 90, 100, 120}));
        QCOMPARE(R::ColumnWidths(R::TABLE_NUVO, 1000), R::ColumnWidths(R::TABLE_ALL, 1000));
        QCOMPARE(R::ColumnWidths(R::TABLE_CIR, 1000), (QList<int>{110, 140, 140, 90, 90, 90, 150, 100, 100}));
        // Truncated, not rounded: 887 * 0.07 = 62.09, 887 * 0.15 = 133.05, 887 * 0.09 = 79.83.
        const QList<int> w = R::ColumnWidths(R::TABLE_ALL, 887);
        // Of these three, only the 9 percent column tells truncation from rounding: 79.83 must
        // give 79, where rounding would give 80.
        QCOMPARE(w[3], 62);
        QCOMPARE(w[6], 133);
        QCOMPARE(w[7], 79);
    }

    void tabs()
    {
        // The general tab is present even with no bits set. Bit 0x10 adds Nuvola and 0x20 adds
        // Cirrus, in that order; the low bits in 0x3f add no tab.
        QCOMPARE(R::TabKeys(0), QStringList{"Device.All Device"});
        QCOMPARE(R::TabKeys(0x10), (QStringList{"Device.All Device", "Device.Nuvola"}));
        QCOMPARE(R::TabKeys(0x20), (QStringList{"Device.All Device", "Device.Cirrus Cloud"}));
        QCOMPARE(R::TabKeys(0x3f), (QStringList{"Device.All Device", "Device.Nuvola", "Device.Cirrus Cloud"}));
    }

    void methods_data()
    {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<int>("p2p");
        QTest::addColumn<bool>("noZu");
        QTest::addColumn<bool>("noKo");
        QTest::addColumn<bool>("nuvo");
        QTest::addColumn<QList<int>>("codes");
        // Codes 0 and 1 are offered in all rows. With sdk 0 the p2p bits add 3, 5, 7 and 8, both
        // switches together take away 3 and 5, and the last flag adds 9.
        QTest::newRow("sdk 0 plain") << 0 << 0 << false << false << false << QList<int>{0, 1};
        QTest::newRow("sdk 0 all bits") << 0 << 0xf << false << false << false << QList<int>{0, 1, 3, 5, 7, 8};
        QTest::newRow("sdk 0 switches off") << 0 << 0xf << true << true << false << QList<int>{0, 1, 7, 8};
        QTest::newRow("sdk 0 nuvola") << 0 << 0x2 << false << false << true << QList<int>{0, 1, 5, 9};
        // A non-zero sdk narrows the choice: all four bits and the Nuvola flag are set, yet only 3
        // joins the two basic codes.
        QTest::newRow("sdk 3") << 3 << 0xf << false << false << true << QList<int>{0, 1, 3};
    }
    void methods()
    {
        QFETCH(int, sdk);
        QFETCH(int, p2p);
        QFETCH(bool, noZu);
        QFETCH(bool, noKo);
        QFETCH(bool, nuvo);
        QFETCH(QList<int>, codes);
        QList<int> got;
        for (const R::Method& m : R::MethodsFor(sdk, p2p, noZu, noKo, nuvo))
            got << m.code;
        // The lists are compared in order, so moving an entry fails the test just as dropping one
        // does.
        QCOMPARE(got, codes);
        // Codes alone would not reveal a changed label, so the last entry's key is checked too.
        // The comparison above has already ensured that the list is not empty, which last()
        // requires.
        if (sdk != 0)
            QCOMPARE(R::MethodsFor(sdk, p2p, noZu, noKo, nuvo).last().key, QStringLiteral("Could"));
    }

    void ports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        // A result of -1 stands for refused text. The accepted range is 1 to 65535, with the
        // values just outside, 0 and 65536, refused.
        QTest::newRow("8000") << "8000" << 8000;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("65535") << "65535" << 65535;
        QTest::newRow("0") << "0" << -1;
        QTest::newRow("65536") << "65536" << -1;
        // The text must be digits throughout, so "80a", " 80" and "+80" are refused, not trimmed
        // or read in part. "000080" is refused too, although its value would be in range.
        QTest::newRow("letters after") << "80a" << -1;
        QTest::newRow("blank") << " 80" << -1;
        QTest::newRow("sign") << "+80" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("long") << "000080" << -1;
    }
    void ports()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(R::ParsePort(text), port);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("plain") << "192.168.1.20" << true << "192.168.1.20";
        QTest::newRow("zeros") << "0.0.0.0" << true << "0.0.0.0";
        QTest::newRow("above 255") << "192.168.1.300" << false << "";
        QTest::newRow("three parts") << "192.168.1" << false << "";
        QTest::newRow("empty part") << "192..1.5" << false << "";
        QTest::newRow("letters") << "a.b.c.d" << false << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << false << "";
        QTest::newRow("blank") << "1.2.3.4 " << false << "";
        QTest::newRow("sign") << "1.2.-3.4" << false << "";
        // The value 3 would fit a byte; it is the four-digit form that is refused.
        QTest::newRow("four digits") << "1.2.0003.4" << false << "";
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, bytes);
        std::array<uint8_t, 4> out{9, 9, 9, 9};
        QCOMPARE(R::ParseIPv4(text, &out), valid);
        if (valid)
            QCOMPARE(R::DottedText(out.data()), bytes);
    }

    // What the add dialog takes as a device address: an IPv4 address or a host name; a text of
    // digits and dots only is an address or nothing.
    void deviceAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address") << "192.168.1.20" << true;
        QTest::newRow("loopback") << "127.0.10.1" << true;
        QTest::newRow("first part above 255") << "300.1.1.1" << false;
        QTest::newRow("last part above 255") << "192.168.1.256" << false;
        QTest::newRow("three parts") << "10.1.1" << false;
        QTest::newRow("five parts") << "10.1.1.1.1" << false;
        QTest::newRow("digits only") << "3232235777" << false;
        QTest::newRow("trailing dot") << "10.1.1.1." << false;
        QTest::newRow("host name") << "nvr-01" << true;
        QTest::newRow("domain") << "cam.example.com" << true;
        // One label with letters makes the whole text a host name, so the leading 300 is not held
        // to the limit of 255.
        QTest::newRow("domain with digit labels") << "300.1.1.example" << true;
        QTest::newRow("empty") << "" << false;
    }
    void deviceAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(R::IsAddressOrHostName(text), valid);
    }

    void masks()
    {
        // Text that fails to parse also yields false, so the negative cases below prove something
        // about IsMask only while their addresses are well formed.
        auto mask = [](const char* text) {
            std::array<uint8_t, 4> m{};
            return R::ParseIPv4(QString::fromLatin1(text), &m) && R::IsMask(m);
        };
        // A mask must be one unbroken run of set bits from the left. 254 is 11111110 and continues
        // the run; runs of 1 and of 32 bits are both accepted.
        QVERIFY(mask("255.255.255.0"));
        QVERIFY(mask("255.255.254.0"));
        QVERIFY(mask("255.255.255.255"));
        QVERIFY(mask("128.0.0.0"));
        // An empty run is refused, and so are gaps: a zero byte between two full ones, or a last
        // byte of 1, which is 00000001.
        QVERIFY(!mask("0.0.0.0"));
        QVERIFY(!mask("255.0.255.0"));
        QVERIFY(!mask("255.255.255.1"));
    }

    void gateways()
    {
        auto fits = [](const char* a, const char* m, const char* g) {
            // The parse results are ignored here, so a mistyped address would be tested as
            // whatever bytes are left in the array.
            std::array<uint8_t, 4> A{}, M{}, G{};
            R::ParseIPv4(QString::fromLatin1(a), &A);
            R::ParseIPv4(QString::fromLatin1(m), &M);
            R::ParseIPv4(QString::fromLatin1(g), &G);
            return R::GatewayFits(A, M, G);
        };
        // The gateway must share the masked part with the address: 192.168.1 matches here, while
        // 192.168.2 in the next check does not.
        QVERIFY(fits("192.168.1.20", "255.255.255.0", "192.168.1.1"));
        QVERIFY(!fits("192.168.1.20", "255.255.255.0", "192.168.2.1"));
        // Inside the right network, a host part of all zeros or all ones is refused, as these are
        // the network and broadcast addresses.
        QVERIFY(!fits("192.168.1.20", "255.255.255.0", "192.168.1.0"));
        QVERIFY(!fits("192.168.1.20", "255.255.255.0", "192.168.1.255"));
        QVERIFY(fits("10.1.2.3", "255.0.0.0", "10.200.0.1"));
    }

    void fieldFit()
    {
        // The size counts the terminator, so a field of 64 bytes takes at most 63 single-byte
        // characters.
        QVERIFY(R::FitsField(QString(63, QLatin1Char('a')), 64));
        QVERIFY(!R::FitsField(QString(64, QLatin1Char('a')), 64));
        // Two bytes a character: 32 of them need 64 bytes and leave no room for the terminator.
        QVERIFY(R::FitsField(QString(31, QChar(0x00e9)), 64));
        QVERIFY(!R::FitsField(QString(32, QChar(0x00e9)), 64));
    }

    void logPrefixes()
    {
        QCOMPARE(R::AddLogKey(0), QStringLiteral("Device.Add device,Ip:"));
        QCOMPARE(R::AddLogKey(2), QStringLiteral("Device.Add device,Serial:"));
        for (int m : {3, 4, 5, 7})
            QCOMPARE(R::AddLogKey(m), QStringLiteral("Device.Add device,CloudID:"));
        // An empty key means that these methods have no prefix for adding.
        for (int m : {1, 6, 8})
            QVERIFY(R::AddLogKey(m).isEmpty());
        // Editing follows its own table: method 7 has a CloudID prefix when added but none when
        // edited.
        QCOMPARE(R::EditLogKey(5), QStringLiteral("Device.Edit device,CloudID:"));
        QVERIFY(R::EditLogKey(7).isEmpty());
    }
};

// The generated main() creates no application object, so the rules tested here must work without
// one. The moc output is included after the class because Q_OBJECT is used in a source file.
QTEST_APPLESS_MAIN(TestDeviceRules)
#include "test_devicerules.moc"

// The dynamic-DNS look-up through the client library, here a small fixture library.
#include "logic/ddnssettings.h"
#include "sdktestutil.h"

#include "core/appcontext.h"

#include <QtTest>

#include <cstring>
#include <dlfcn.h>

namespace {

// Checks look-ups made through CDdnsSettings against a fixture library copied into a temporary
// program folder. After a look-up, State() asks the loaded library which server it was given and
// how many connections and closes it counted, so the tests see both sides of the call. Those
// counters belong to the library and carry over from one test to the next, so close counts are
// compared with a snapshot taken beforehand. Other tests cover the settings file, the decoding of
// an answer block and the error texts.
struct FerroxState
{
    QByteArray server;
    int connects = 0;
    int closes = 0;
};

} // namespace

class TestDdnsLookup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_bin;

    // Reads the fixture's counters without loading it: RTLD_NOLOAD yields a handle only if the
    // library is already in the process. Before the first look-up has loaded it, the result is an
    // empty server and zero counts, which still works as a "before" snapshot.
    FerroxState State()
    {
        using Fn = void (*)(char*, int*, int*);
        void* lib = dlopen(QFile::encodeName(m_bin + QStringLiteral("/SDK/libFerrox.so")).constData(),
                           RTLD_NOW | RTLD_NOLOAD);
        FerroxState s;
        if (!lib)
            return s;
        char server[256] = {};
        reinterpret_cast<Fn>(dlsym(lib, "FakeFerrox_State"))(server, &s.connects, &s.closes);
        s.server = server;
        // A successful dlopen adds a reference even with RTLD_NOLOAD; this gives it back, so
        // probing doesn't keep the library loaded.
        dlclose(lib);
        return s;
    }

    static void SetServer(CDdnsSettings& s, const char* server, int port, bool domain)
    {
        std::strcpy(s.szServer, server);
        s.nPort = port;
        s.bDomain = domain;
    }

private slots:
    // Runs once before the tests and builds the layout they rely on: bin/SDK/libFerrox.so under
    // the temporary root. State() opens this same path, so the copy's name and folder must match
    // it.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_bin = m_root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(m_bin + QStringLiteral("/SDK")));
        CAppContext::SetProgramFolder(m_bin);
        QVERIFY(QFile::copy(SdkTest::FixtureLibrary("fakeferrox"), m_bin + QStringLiteral("/SDK/libFerrox.so")));
    }

    void foundDeviceFillsTheBlock()
    {
        CDdnsSettings s;
        SetServer(s, "127.0.0.1", 7000, false);
        unsigned char block[kDdnsResultSize];
        // A non-zero fill makes the later check of block[0] meaningful: with a zeroed block, a
        // look-up that wrote nothing there would pass too.
        std::memset(block, 0xAB, sizeof block);
        int error = 0;
        const FerroxState before = State();
        QVERIFY(s.DdnsLookup("SN-1", block, &error));
        QCOMPARE(error, 0);
        const FerroxState after = State();
        QCOMPARE(after.server, QByteArray("127.0.0.1"));
        QCOMPARE(after.closes, before.closes + 1);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(block) + kDdnsResultAddressOffset), QByteArray("127.0.0.5"));
        QCOMPARE(block[0], 0); // the whole block is the library's answer
        QString address;
        int port = 0;
        QVERIFY(CDdnsSettings::ReadAnswer(block, &address, &port));
        QCOMPARE(address, QStringLiteral("127.0.0.5"));
        QCOMPARE(port, 37777);
        QCOMPARE(s.szResolvedServer[0], '\0'); // no name resolution with the flag off
    }

    // A device that isn't found gives false with the error still 0, whereas a failed connection
    // gives false with 3. The connection was made, so it is also closed once.
    void unknownDeviceKeepsErrorIndex()
    {
        CDdnsSettings s;
        SetServer(s, "localhost", 7000, false);
        unsigned char block[kDdnsResultSize] = {};
        int error = 0;
        const FerroxState before = State();
        QVERIFY(!s.DdnsLookup("SN-2", block, &error));
        QCOMPARE(error, 0);
        QCOMPARE(State().server, QByteArray("localhost")); // passed unchanged, not resolved
        QCOMPARE(State().closes, before.closes + 1);
        QCOMPARE(block[kDdnsResultAddressOffset], 0);
    }

    // Follows szResolvedServer through three look-ups: the first fills it, a refused connection
    // empties it, and the next success fills it again.
    void resolvedNameIsCachedUntilAConnectionFails()
    {
        CDdnsSettings s;
        SetServer(s, "localhost", 7000, true);
        int error = 0;
        unsigned char block[kDdnsResultSize];
        QVERIFY(s.DdnsLookup("SN-1", block, &error));
        const QByteArray resolved(s.szResolvedServer);
        QVERIFY(!resolved.isEmpty());
        QVERIFY(!QHostAddress(QString::fromLatin1(resolved)).isNull());
        QCOMPARE(State().server, resolved);

        // Only the port changes, so the failing call still starts with the cached address; the
        // library reports having received it although the cache is empty afterwards.
        s.nPort = 0; // the fixture refuses port 0
        const FerroxState before = State();
        QVERIFY(!s.DdnsLookup("SN-1", block, &error));
        QCOMPARE(error, 3);
        QCOMPARE(s.szResolvedServer[0], '\0');
        QCOMPARE(State().server, resolved);      // the cached address was used
        QCOMPARE(State().closes, before.closes); // no close without a connection

        s.nPort = 7000;
        error = 0;
        QVERIFY(s.DdnsLookup("SN-1", block, &error));
        QCOMPARE(QByteArray(s.szResolvedServer), resolved); // resolved again
    }

    void withoutLibraryTheConnectionFails()
    {
        CDdnsSettings s;
        // The folder "empty" is never created, so loading fails. The look-up that follows must
        // report 3, the same index as a refused connection, although a usable library lies in the
        // program folder.
        QVERIFY(!s.LoadLibrary(m_root.filePath(QStringLiteral("empty"))));
        SetServer(s, "127.0.0.1", 7000, false);
        int error = 0;
        unsigned char block[kDdnsResultSize] = {};
        QVERIFY(!s.DdnsLookup("SN-1", block, &error));
        QCOMPARE(error, 3);
    }

    void settingsFile()
    {
        const QString ini = m_root.filePath(QStringLiteral("User/Config.ini"));
        QVERIFY(
            SdkTest::WriteFile(ini, "[DDNS]\nServerIP=ddns.example.com\nLoginName=me\nLoginPwd=pw\nServerPort=7070\n"));
        CDdnsSettings s;
        // Without a path the settings come from User/Config.ini next to the program folder, here
        // m_root/User beside m_root/bin.
        QVERIFY(s.LoadSettings());
        QCOMPARE(QByteArray(s.szServer), QByteArray("ddns.example.com"));
        QCOMPARE(QByteArray(s.szLoginName), QByteArray("me"));
        QCOMPARE(QByteArray(s.szLoginPwd), QByteArray("pw"));
        QCOMPARE(s.nPort, 7070);
        // The flag follows from the form of ServerIP: a host name sets it, while the dotted
        // address in the second file leaves it clear.
        QVERIFY(s.bDomain);

        QVERIFY(SdkTest::WriteFile(ini, "[DDNS]\nServerIP=127.0.0.9\nServerPort=x\n"));
        QVERIFY(s.LoadSettings(ini));
        QVERIFY(!s.bDomain);
        // A port that isn't a number reads as 0 and doesn't make loading fail; a file that doesn't
        // exist does.
        QCOMPARE(s.nPort, 0);
        QVERIFY(!s.LoadSettings(m_root.filePath(QStringLiteral("none.ini"))));
    }

    // A look-up on an untouched settings object loads the user's file itself and keeps the values,
    // as nPort shows afterwards. The file is written here again, so the result doesn't depend on
    // what settingsFile() left behind.
    void unsetSettingsAreReadFromTheUserConfig()
    {
        QVERIFY(SdkTest::WriteFile(m_root.filePath(QStringLiteral("User/Config.ini")),
                                   "[DDNS]\nServerIP=127.0.0.3\nServerPort=7001\n"));
        CDdnsSettings s;
        int error = 0;
        unsigned char block[kDdnsResultSize] = {};
        QVERIFY(s.DdnsLookup("SN-1", block, &error));
        QCOMPARE(State().server, QByteArray("127.0.0.3"));
        QCOMPARE(s.nPort, 7001);
    }

    void answerPortRule_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QList<int>>("ints"); // +132, +140, +144, +148
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("port");
        QTest::newRow("port at 144") << QByteArray("127.0.0.8") << QList<int>{1, 0, 8000, 0} << true << 8000;
        QTest::newRow("all zero: port at 132") << QByteArray("127.0.0.8") << QList<int>{9000, 0, 0, 0} << true << 9000;
        // Differs from the row above only in the value at 140: once that is set, the 9000 at 132
        // is ignored, the 0 at 144 counts, and the answer is refused.
        QTest::newRow("140 set: port at 144") << QByteArray("127.0.0.8") << QList<int>{9000, 1, 0, 0} << false << 0;
        QTest::newRow("not an address") << QByteArray("evil host") << QList<int>{0, 0, 8000, 0} << false << 0;
        QTest::newRow("port out of range") << QByteArray("127.0.0.8") << QList<int>{0, 0, 70000, 0} << false << 0;
        QTest::newRow("unterminated address") << QByteArray(68, '1') << QList<int>{0, 0, 8000, 0} << false << 0;
    }

    void answerPortRule()
    {
        QFETCH(QByteArray, address);
        QFETCH(QList<int>, ints);
        QFETCH(bool, ok);
        QFETCH(int, port);
        unsigned char block[kDdnsResultSize] = {};
        // Copies no terminator; the zeroed block supplies it for the short addresses.
        std::memcpy(block + kDdnsResultAddressOffset, address.constData(), address.size());
        // Same order as the "ints" column, so ints[2] = 8000 lands at kDdnsResultPortOffset.
        const int offsets[] = {kDdnsResultPlainPortOffset, kDdnsResultMappedOffset, kDdnsResultPortOffset,
                               kDdnsResultRelayOffset};
        for (int i = 0; i < 4; ++i)
            std::memcpy(block + offsets[i], &ints[i], 4);
        QString outAddress;
        int outPort = 0;
        QCOMPARE(CDdnsSettings::ReadAnswer(block, &outAddress, &outPort), ok);
        // For a refused answer only the return value is checked; the row's port of 0 is a filler.
        if (ok) {
            QCOMPARE(outAddress, QString::fromLatin1(address));
            QCOMPARE(outPort, port);
        }
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "DDNS Interal Error";
        QTest::newRow("1") << 1 << "DDNSNo Error";
        QTest::newRow("3") << 3 << "DDNS Cannot Connect to The DDNS Server";
        QTest::newRow("9") << 9 << "DDNS Query By ID Timeout";
        // Indexes past the table and negative ones share a single fallback text.
        QTest::newRow("10") << 10 << "Tip.DDNS UnKnown Error";
        QTest::newRow("-1") << -1 << "Tip.DDNS UnKnown Error";
    }

    void errorTexts()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QString out;
        GetDdnsErrorText(index, out);
        QCOMPARE(out, text);
    }
};

QTEST_GUILESS_MAIN(TestDdnsLookup)
#include "test_ddnslookup.moc"

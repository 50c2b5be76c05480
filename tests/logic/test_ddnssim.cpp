// The dynamic-DNS look-up through the Ferrox stand-in against the device simulator's service.
#include "logic/ddnssettings.h"
#include "simfixture.h"

#include <QtTest>

#include <cstring>

namespace {
// Runs look-ups against a simulator started from this roster, which replaces the fixture's canned
// answers with a service that knows two devices. D1 carries a dynamic-DNS name and D2 only a
// serial number, so each way of identifying a device has its own entry. One settings object serves
// the whole run: the library is loaded into it once, and Server() sets the target before each
// group of look-ups.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" ddns="DDNS-D1" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" mac="MAC-D2" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";
} // namespace

class TestDdnsSim : public QObject
{
    Q_OBJECT

private:
    CSimFixture m_sim;
    CDdnsSettings m_settings;

    // Leaves bDomain off, so the address is passed on without name resolution.
    void Server(int port)
    {
        std::strcpy(m_settings.szServer, "127.0.0.1");
        m_settings.nPort = port;
        m_settings.bDomain = false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster)), qPrintable(m_sim.ErrorText()));
        // The library lies in the program folder.
        QVERIFY(m_settings.LoadLibrary(QString::fromLocal8Bit(qgetenv("LUMORA_DIST")) + QStringLiteral("/bin")));
    }

    void cleanupTestCase() { m_sim.Stop(); }

    void lookups_data()
    {
        QTest::addColumn<QString>("identity");
        // Counts from 1 in roster order, so 2 means D2, whose address and port the simulator is
        // then asked for.
        QTest::addColumn<int>("device"); // roster device found, 0 none
        QTest::newRow("dynamic-DNS name") << "DDNS-D1" << 1;
        QTest::newRow("serial number") << "MAC-D2" << 2;
        QTest::newRow("unknown") << "NO-SUCH-ID" << 0;
    }

    void lookups()
    {
        QFETCH(QString, identity);
        QFETCH(int, device);
        Server(m_sim.ServicePort());
        unsigned char block[kDdnsResultSize] = {};
        int error = 0;
        const bool found = m_settings.DdnsLookup(identity.toLatin1().constData(), block, &error);
        QCOMPARE(found, device != 0);
        // Holds for the unknown identity too: the service answered, so only the return value says
        // that nothing matched.
        QCOMPARE(error, 0);
        if (device) {
            QString address;
            int port = 0;
            QVERIFY(CDdnsSettings::ReadAnswer(block, &address, &port));
            QCOMPARE(address, m_sim.Address(device));
            QCOMPARE(port, m_sim.Port(device));
        }
    }

    void serverNotListening()
    {
        // A free port has no listener, so the connection is refused.
        Server(CSimFixture::FreePort(QStringLiteral("127.0.0.1")));
        unsigned char block[kDdnsResultSize] = {};
        int error = 0;
        QVERIFY(!m_settings.DdnsLookup("DDNS-D1", block, &error));
        QCOMPARE(error, 3);
        // Settings never configured: empty server, port 0.
        Server(0);
        // Must follow Server(0), which writes the address back into szServer.
        m_settings.szServer[0] = '\0';
        // Cleared so that the 3 checked below comes from the second call, not the first.
        error = 0;
        QVERIFY(!m_settings.DdnsLookup("DDNS-D1", block, &error));
        QCOMPARE(error, 3);
    }
};

QTEST_GUILESS_MAIN(TestDdnsSim)
#include "test_ddnssim.moc"

// Bad input in both directions and a scripted fault run: connections close with a clear log
// line, nothing crashes or hangs, and both sides keep working afterwards.
#include "authcode.h"
#include "norvcodec.h"
#include "norvframe.h"
#include "simfixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <future>

using namespace norvwire;

namespace {
// Sends broken input to devsim over raw sockets, to the SDK library from a fake server, and then
// switches faults on through the control port while the library keeps calling. One devsim process
// and one loaded library serve the whole class, so a test has to leave D1 usable for the next.
// Most tests end by asking devsim for something simple, which shows that it survived. The roster
// tests stand apart and start a devsim of their own for each bad file. Addresses and ports are
// asked from the fixture, not written into the tests.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" address="@ADDR1@" port="@PORT1@" channels="8" alarmIn="2" alarmOut="2"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D2" type="4" address="@ADDR2@" port="@PORT2@" channels="16"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";

// Copies the bytes, so the temporary vector that EncodeFrame returns may go away afterwards.
QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// Builds a valid empty frame and then overwrites its length field, bytes 12 to 15, low byte first.
// The announced length can so differ from what is sent: 100 becomes 64 00 00 00, and 0x7fffffff
// becomes ff ff ff 7f.
QByteArray Header(uint16_t type, uint32_t length)
{
    QByteArray h = Bytes(EncodeFrame(type, 1, {}));
    for (int i = 0; i < 4; ++i)
        h[12 + i] = char(length >> (8 * i));
    return h;
}
} // namespace

class TestDevsimFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void badInputClosesDeviceConnection_data();
    void badInputClosesDeviceConnection();
    void silentClientIsDropped();
    void badInputOnServiceAndControlPorts();
    void libraryRejectsBadPeers_data();
    void libraryRejectsBadPeers();
    void scriptedFaultRun();
    void badRosterRefused_data();
    void badRosterRefused();

private:
    QTcpSocket* Raw(int dev, QByteArray* challenge = nullptr);
    CSimFixture m_sim;
    NorvLib m_lib;
};

void TestDevsimFaults::initTestCase()
{
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 300), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    m_lib.Norv_InitSDK(0);
}

void TestDevsimFaults::cleanupTestCase()
{
    m_lib.Norv_UnInitSDK();
    // Checked before Stop, so a devsim that died during the tests is told apart from one that
    // shuts down badly.
    QVERIFY(m_sim.Running());
    // After all the faults devsim still shuts down cleanly (under a sanitizer: without leaks).
    QCOMPARE(m_sim.Stop(), 0);
    // Logins with this password ran in the tests above, so the log had its chance to show it.
    QVERIFY(!m_sim.Log().contains("Adm1n-pass"));
}

// Opens a plain TCP connection to a device and reads its greeting. If the connection fails, the
// unconnected socket is returned and challenge stays unchanged, so callers check the state or the
// content. The test object is the socket's parent and frees it when a failed check skips the
// caller's delete.
QTcpSocket* TestDevsimFaults::Raw(int dev, QByteArray* challenge)
{
    auto* s = new QTcpSocket(this);
    s->connectToHost(m_sim.Address(dev), quint16(m_sim.Port(dev)));
    if (!s->waitForConnected(3000))
        return s;
    QByteArray in;
    // TCP may deliver the greeting in pieces, so reading goes on until header, four more bytes and
    // nonce are there, or until nothing arrives for 3 seconds.
    while (in.size() < int(kHeaderSize + 4 + kNonceSize) && s->waitForReadyRead(3000))
        in += s->readAll();
    if (challenge)
        *challenge = in;
    return s;
}

void TestDevsimFaults::badInputClosesDeviceConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("thenClose");
    QTest::addColumn<QByteArray>("logText");
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << false
                             << QByteArray("bad frame magic");
    // No payload follows, so the device has to refuse on the header alone instead of waiting for
    // two gigabytes.
    QTest::newRow("oversized frame") << Header(kLogin, 0x7fffffff) << false << QByteArray("oversized frame");
    // The header announces 100 bytes and 3 follow. The device cannot know that the other 97 will
    // not come until the client closes, hence thenClose is true.
    QTest::newRow("truncated frame") << Header(kLogin, 100).append("abc") << true << QByteArray("truncated frame");
    QTest::newRow("request before login")
        << Bytes(EncodeFrame(kConfigGet, 1, {})) << false << QByteArray("before login");
    // The frame itself is sound; the fault lies in its three payload bytes, so this gets past the
    // framing checks.
    QTest::newRow("malformed login") << Bytes(EncodeFrame(kLogin, 1, {1, 2, 3})) << false
                                     << QByteArray("malformed login");
}

void TestDevsimFaults::badInputClosesDeviceConnection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, thenClose);
    QFETCH(QByteArray, logText);
    QTcpSocket* s = Raw(1);
    QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
    s->write(bytes);
    s->flush();
    // Here the client ends the connection, after giving the bytes time to leave. In the other rows
    // devsim has to close it, and the wait fails if it does not.
    if (thenClose) {
        s->waitForBytesWritten(1000);
        s->disconnectFromHost();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::UnconnectedState, 5000);
    }
    // The log comes from another process and may lag behind the socket, so it is polled.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Log().contains(logText), 5000);
    QCOMPARE(m_sim.Control(QStringLiteral("ping")), QStringLiteral("OK pong"));
    delete s;
}

void TestDevsimFaults::silentClientIsDropped()
{
    QByteArray challenge;
    QTcpSocket* s = Raw(1, &challenge);
    FrameReader reader;
    reader.Feed(reinterpret_cast<const uint8_t*>(challenge.constData()), size_t(challenge.size()));
    Frame f;
    QCOMPARE(reader.Next(f), FrameReader::Ready);
    Reader r(f.payload);
    std::vector<uint8_t> serverNonce;
    QVERIFY(r.Blob(serverNonce, 64));
    const std::vector<uint8_t> clientNonce = RandomNonce();
    Writer w;
    // The proof is computed from the password, both nonces and the user name. The frame carries
    // the name, the client nonce and the proof, but not the password itself.
    w.Str("admin").Blob(clientNonce).Blob(LoginProof("Adm1n-pass", serverNonce, clientNonce, "admin")).I32(0);
    s->write(Bytes(EncodeFrame(kLogin, 7, w.Data())));
    // Seeing the session counted proves that the login was accepted, so the close below is not a
    // refused login.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 1"), 5000);
    // No pings from here on: devsim gives up after three keep-alive intervals.
    QElapsedTimer t;
    t.start();
    QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::UnconnectedState, 5000);
    // The wait above allows 5 seconds so that a late drop is still seen, but the drop has to come
    // within 3.
    QVERIFY(t.elapsed() < 3000);
    QVERIFY(m_sim.Log().contains("keep-alive"));
    QCOMPARE(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 0"));
    delete s;
}

void TestDevsimFaults::badInputOnServiceAndControlPorts()
{
    QTcpSocket svc;
    svc.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_sim.ServicePort()));
    QVERIFY(svc.waitForConnected(3000));
    svc.write(QByteArray(64, '\xff'));
    QTRY_COMPARE_WITH_TIMEOUT(svc.state(), QAbstractSocket::UnconnectedState, 5000);
    // A well-formed frame of the wrong kind also ends the connection.
    QTcpSocket svc2;
    svc2.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_sim.ServicePort()));
    QVERIFY(svc2.waitForConnected(3000));
    // The frame passes the magic and length checks, so the refusal must come from its type.
    svc2.write(Bytes(EncodeFrame(kPtz, 3, {})));
    QTRY_COMPARE_WITH_TIMEOUT(svc2.state(), QAbstractSocket::UnconnectedState, 5000);

    QVERIFY(m_sim.Control(QStringLiteral("frobnicate D1")).startsWith(QLatin1String("ERR")));
    QVERIFY(m_sim.Control(QStringLiteral("drop NO-SUCH")).startsWith(QLatin1String("ERR")));
    // D1 exists and alarm is a known command, so this tests the last argument, after an unknown
    // command and an unknown device.
    QVERIFY(m_sim.Control(QStringLiteral("alarm D1 1 x")).startsWith(QLatin1String("ERR")));
    // An endless line without a newline is cut off.
    QTcpSocket flood;
    flood.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_sim.ControlPort()));
    QVERIFY(flood.waitForConnected(3000));
    flood.write(QByteArray(8192, 'a'));
    QTRY_COMPARE_WITH_TIMEOUT(flood.state(), QAbstractSocket::UnconnectedState, 5000);
    // Received bytes stay readable after the disconnect, so the reason can be read once the socket
    // is closed.
    QVERIFY(flood.readAll().startsWith("ERR line too long"));
    QCOMPARE(m_sim.Control(QStringLiteral("ping")), QStringLiteral("OK pong"));
}

void TestDevsimFaults::libraryRejectsBadPeers_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<int>("error");
    QTest::newRow("garbage instead of a challenge") << QByteArray(200, 'Z') << int(NORV_ERR_NETWORK);
    QTest::newRow("oversized frame") << Header(kChallenge, 0x7fffffff) << int(NORV_ERR_NETWORK);
    QTest::newRow("wrong first message") << Bytes(EncodeFrame(kAlarm, 0, {0, 0, 0, 0})) << int(NORV_ERR_NETWORK);
    // An empty greeting sends nothing and the connection stays open, so the library's own time
    // limit has to end the login. That is why this row expects a timeout and the others a network
    // error.
    QTest::newRow("silence") << QByteArray() << int(NORV_ERR_TIMEOUT);
}

void TestDevsimFaults::libraryRejectsBadPeers()
{
    QFETCH(QByteArray, greeting);
    QFETCH(int, error);
    QTcpServer fake;
    // The roster uses addresses 1 and 2, so number 9 is free for the fake device, and port 0 lets
    // the system choose a port.
    QVERIFY(fake.listen(QHostAddress(m_sim.Address(9)), 0));
    const QByteArray addr = m_sim.Address(9).toLatin1();
    const int port = fake.serverPort();
    // A start value that differs from the expected errors shows whether the library really set
    // err.
    int err = NORV_ERR_UNTOUCHED;
    // The login blocks until the peer answers, so it runs on its own thread while this one plays
    // the server. The lambda holds references to addr, port and err; login is declared after them,
    // so on an early return its destructor waits for the thread before they are destroyed.
    auto login = std::async(std::launch::async, [&] {
        DEVICE_LOGIN_INFO info{};
        return m_lib.Norv_LoginDevice(addr.constData(), port, "admin", "Adm1n-pass", &info, &err, 0);
    });
    QTRY_VERIFY_WITH_TIMEOUT(fake.hasPendingConnections(), 5000);
    QTcpSocket* peer = fake.nextPendingConnection();
    peer->write(greeting);
    peer->flush();
    // Polling with a zero wait keeps the event loop running, which the fake server's socket needs
    // to send the greeting. Calling get() straight away would block it.
    QTRY_VERIFY_WITH_TIMEOUT(login.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready, 15000);
    QCOMPARE(login.get(), 0);
    QCOMPARE(err, error);
    delete peer;
}

void TestDevsimFaults::scriptedFaultRun()
{
    // A bounded run: each round logs in, switches a fault on, keeps calling, switches it off.
    const QStringList faults = {QStringLiteral("drop D1"),    QStringLiteral("stall D1 on"),
                                QStringLiteral("garble D1"),  QStringLiteral("delay D1 2000"),
                                QStringLiteral("offline D1"), QStringLiteral("refuse D1 on"),
                                QStringLiteral("busy D1 on"), QStringLiteral("disk D1 full")};
    // Matches faults by index: round 1 uses "stall D1 on" and then "stall D1 off". An empty entry
    // means that there is nothing to switch off, as after drop and garble. A new fault needs an
    // entry in both lists.
    const QStringList undo = {QString(),
                              QStringLiteral("stall D1 off"),
                              QString(),
                              QStringLiteral("delay D1 0"),
                              QStringLiteral("online D1"),
                              QStringLiteral("refuse D1 off"),
                              QStringLiteral("busy D1 off"),
                              QStringLiteral("disk D1 ok")};
    QElapsedTimer t;
    t.start();
    // The time limit is looked at between rounds, so a round that has begun runs to its end.
    for (int round = 0; round < faults.size() && t.elapsed() < 40000; ++round) {
        const int i = round;
        int err = NORV_ERR_UNTOUCHED;
        DEVICE_LOGIN_INFO info{};
        // Logging in before the fault is set also proves that the round before left D1 usable.
        const int h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin",
                                             "Adm1n-pass", &info, &err, 0);
        QVERIFY2(h > 0, qPrintable(QStringLiteral("round %1 error %2").arg(round).arg(err)));
        QCOMPARE(m_sim.Control(faults[i]), QStringLiteral("OK"));
        std::vector<uint8_t> buf(NORV_CFG_CHANNEL_NAME_SIZE);
        for (int k = 0; k < 2; ++k) {
            // The results are ignored because they depend on the fault. What matters is that the
            // calls return.
            m_lib.Norv_GetDevConfig(h, NORV_CFG_CHANNEL_NAME, -1, nullptr, buf.data(), 500, 0, 0);
            PTZ_CTRL_PARAM p{};
            m_lib.Norv_SendPtzCtrl(h, 0, 0, &p, nullptr, 0, 0);
        }
        // A second device is not disturbed by the first one's trouble.
        const int h2 = m_lib.Norv_LoginDevice(m_sim.Address(2).toLatin1().constData(), m_sim.Port(2), "admin",
                                              "Adm1n-pass", &info, &err, 0);
        QVERIFY(h2 > 0);
        QVERIFY(m_lib.Norv_GetDevConfig(h2, NORV_CFG_CHANNEL_NAME, -1, nullptr, buf.data(), 1000, 0, 0));
        m_lib.Norv_Logout(h2);
        // The logout comes before the undo, so it too has to cope with the fault while it is still
        // on.
        m_lib.Norv_Logout(h);
        if (!undo[i].isEmpty())
            QCOMPARE(m_sim.Control(undo[i]), QStringLiteral("OK"));
    }
    QVERIFY(m_sim.Running());
    // Sessions may end a little after the logout, so the count is polled until none is left.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 0"), 5000);
}

void TestDevsimFaults::badRosterRefused_data()
{
    QTest::addColumn<QByteArray>("roster");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("not xml") << QByteArray("<Roster><Device") << QByteArray("cannot read roster");
    QTest::newRow("no root") << QByteArray("<Devices/>") << QByteArray("no Roster element");
    QTest::newRow("outside loopback") << QByteArray("<Roster><Device id='a' address='10.1.2.3' port='9000'/></Roster>")
                                      << QByteArray("127.x.y.z");
    // The addresses differ here and the ids differ in the next row, so each row breaks one rule
    // and must get its own message.
    QTest::newRow("repeated id") << QByteArray("<Roster><Device id='a' address='127.0.0.2' port='9000'/>"
                                               "<Device id='a' address='127.0.0.3' port='9000'/></Roster>")
                                 << QByteArray("repeated id");
    QTest::newRow("same endpoint twice") << QByteArray("<Roster><Device id='a' address='127.0.0.2' port='9000'/>"
                                                       "<Device id='b' address='127.0.0.2' port='9000'/></Roster>")
                                         << QByteArray("used twice");
}

void TestDevsimFaults::badRosterRefused()
{
    QFETCH(QByteArray, roster);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("roster.xml")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(roster);
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/devsim"),
            {QStringLiteral("--roster"), f.fileName()});
    // With a good roster devsim keeps running as a server, so coming to an end is part of the
    // refusal.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    const QByteArray out = p.readAll();
    QVERIFY2(out.contains(message), out.constData());
}

QTEST_GUILESS_MAIN(TestDevsimFaults)
#include "test_devsim_faults.moc"

// Login through the device SDK against devsim: success, every error value, keep-alive and
// disconnect reports, handles unique across library copies.
#include "simfixture.h"

#include <QtTest>
#include <mutex>

namespace {
// The number in a device id is the index given to Address() and Port(). The devices are split by
// case so that one fault cannot spoil another: D2 allows a single session, D3 to D6 each take one
// fault from loginResult_data, and D7 locks a user after two failed logins. D1 serves the rest.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" address="@ADDR1@" port="@PORT1@" channels="8" alarmIn="4" alarmOut="2" maxSessions="8">
    <User name="admin" password="Adm1n-pass"/>
    <User name="guest" password="Gu3st-pass" blacklisted="true"/>
    <User name="operator" password="0perator-pass"/>
    <Talk audioType="0" bits="16" rate="8000"/>
  </Device>
  <Device id="D2" type="2" address="@ADDR2@" port="@PORT2@" channels="4" maxSessions="1"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D3" type="4" address="@ADDR3@" port="@PORT3@" channels="16"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D4" type="4" address="@ADDR4@" port="@PORT4@" channels="16"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D5" type="1" address="@ADDR5@" port="@PORT5@" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D6" type="1" address="@ADDR6@" port="@PORT6@" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D7" type="1" address="@ADDR7@" port="@PORT7@" channels="4" lockAfter="2"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";

// Collects the login handles reported as disconnected. The mutex lets a callback on another thread
// append while a test polls Has(). The list is not cleared between tests, so a test asks for its
// own handle, and this works only while the library does not reuse handles.
struct Events
{
    std::mutex mutex;
    QList<int> disconnected;
    void Add(int id)
    {
        std::lock_guard<std::mutex> l(mutex);
        disconnected << id;
    }
    bool Has(int id)
    {
        std::lock_guard<std::mutex> l(mutex);
        return disconnected.contains(id);
    }
};

void OnDisconnect(int loginId, int, int, void* user)
{
    static_cast<Events*>(user)->Add(loginId);
}
} // namespace

class TestNorvsdkLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginResult_data();
    void loginResult();
    void loginBlockFilled();
    void inUseWhenSessionsExhausted();
    void lockedAfterRepeatedFailures();
    void disconnectReported_data();
    void disconnectReported();
    void logoutReportsNothing();
    void handlesUniqueAcrossCopies();

private:
    int Login(int dev, const char* user, const char* password, int* error, DEVICE_LOGIN_INFO* info = nullptr);
    CSimFixture m_sim;
    NorvLib m_lib;
    Events m_events;
};

void TestNorvsdkLogin::initTestCase()
{
    // 300 is the keep-alive interval in ms. disconnectReported and logoutReportsNothing base their
    // time limits on it: three intervals make 900 ms.
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 300), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    m_lib.Norv_InitSDK(0);
    // The callback goes in as void*, so the compiler cannot check it: OnDisconnect must keep the
    // exact signature the library calls for this message.
    m_lib.Norv_SetMessageCallback(NORV_MSG_DISCONNECT, reinterpret_cast<void*>(&OnDisconnect), &m_events);
}

void TestNorvsdkLogin::cleanupTestCase()
{
    m_lib.Norv_SetMessageCallback(NORV_MSG_DISCONNECT, nullptr, nullptr);
    m_lib.Norv_UnInitSDK();
    // Read after the library has shut down, so it covers the whole run. The search comes after
    // Stop() because a failing QVERIFY2 returns at once and would leave the simulator running.
    const QByteArray log = m_sim.Log();
    m_sim.Stop();
    // Neither side ever logs a password.
    for (const char* pw : {"Adm1n-pass", "Gu3st-pass", "0perator-pass", "wrong-pass"})
        QVERIFY2(!log.contains(pw), pw);
}

// Logs in to the simulator's device number dev and returns the handle, or 0 on failure. *error is
// preset, so callers may pass an uninitialised int: success leaves NORV_ERR_UNTOUCHED in it and a
// failure overwrites it. Without info, the login block goes into a local that is dropped.
int TestNorvsdkLogin::Login(int dev, const char* user, const char* password, int* error, DEVICE_LOGIN_INFO* info)
{
    DEVICE_LOGIN_INFO local{};
    *error = NORV_ERR_UNTOUCHED;
    return m_lib.Norv_LoginDevice(m_sim.Address(dev).toLatin1().constData(), m_sim.Port(dev), user, password,
                                  info ? info : &local, error, 0);
}

// setup is a control command run before the login, or empty for a healthy device. address replaces
// the device's own address when it is not empty. An expected error of NORV_ERR_UNTOUCHED means
// that the login must succeed.
void TestNorvsdkLogin::loginResult_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("error");
    QTest::newRow("success") << 1 << "admin"
                             << "Adm1n-pass"
                             << ""
                             << "" << int(NORV_ERR_UNTOUCHED);
    QTest::newRow("wrong password") << 1 << "admin"
                                    << "wrong-pass"
                                    << ""
                                    << "" << int(NORV_ERR_WRONG_PASSWORD);
    QTest::newRow("no such user") << 1 << "nobody"
                                  << "Adm1n-pass"
                                  << ""
                                  << "" << int(NORV_ERR_NO_USER);
    QTest::newRow("locked user") << 1 << "operator"
                                 << "0perator-pass"
                                 << "lock D1 operator on"
                                 << "" << int(NORV_ERR_LOCKED);
    QTest::newRow("blacklisted user") << 1 << "guest"
                                      << "Gu3st-pass"
                                      << ""
                                      << "" << int(NORV_ERR_BLACKLIST);
    QTest::newRow("device busy") << 3 << "admin"
                                 << "Adm1n-pass"
                                 << "busy D3 on"
                                 << "" << int(NORV_ERR_BUSY);
    QTest::newRow("device offline") << 4 << "admin"
                                    << "Adm1n-pass"
                                    << "offline D4"
                                    << "" << int(NORV_ERR_NETWORK);
    QTest::newRow("connection refused") << 5 << "admin"
                                        << "Adm1n-pass"
                                        << "refuse D5 on"
                                        << "" << int(NORV_ERR_NETWORK);
    QTest::newRow("no answer in time") << 6 << "admin"
                                       << "Adm1n-pass"
                                       << "delay D6 4000"
                                       << "" << int(NORV_ERR_TIMEOUT);
    QTest::newRow("host not found") << 1 << "admin"
                                    << "Adm1n-pass"
                                    << ""
                                    << "no.such.host" << int(NORV_ERR_HOST_NOT_FOUND);
}

void TestNorvsdkLogin::loginResult()
{
    QFETCH(int, device);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, setup);
    QFETCH(QString, address);
    QFETCH(int, error);
    if (!setup.isEmpty())
        QCOMPARE(m_sim.Control(setup), QStringLiteral("OK"));
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    const QByteArray addr = address.isEmpty() ? m_sim.Address(device).toLatin1() : address.toLatin1();
    const int h = m_lib.Norv_LoginDevice(addr.constData(), m_sim.Port(device), user.toUtf8().constData(),
                                         password.toUtf8().constData(), &info, &err, 0);
    QCOMPARE(err, error);
    // Handle and error must agree: a non-zero handle exactly when the error was left untouched.
    QCOMPARE(h != 0, error == NORV_ERR_UNTOUCHED);
    // logoutReportsNothing later waits for exactly one session on D1, so none may stay open here.
    if (h)
        m_lib.Norv_Logout(h);
    // Undo the fault so later rows see a healthy device.
    if (setup.startsWith(QLatin1String("lock")))
        m_sim.Control(QStringLiteral("lock D1 operator off"));
    else if (setup.startsWith(QLatin1String("busy")))
        m_sim.Control(QStringLiteral("busy D3 off"));
    else if (setup.startsWith(QLatin1String("offline")))
        m_sim.Control(QStringLiteral("online D4"));
    else if (setup.startsWith(QLatin1String("refuse")))
        m_sim.Control(QStringLiteral("refuse D5 off"));
    else if (setup.startsWith(QLatin1String("delay")))
        m_sim.Control(QStringLiteral("delay D6 0"));
}

// The expected numbers are D1's roster attributes: channels 8, alarmIn 4, alarmOut 2, type 1, and
// the Talk element for v[5].
void TestNorvsdkLogin::loginBlockFilled()
{
    int err;
    DEVICE_LOGIN_INFO info{};
    const int h = Login(1, "admin", "Adm1n-pass", &err, &info);
    QVERIFY(h > 0);
    QCOMPARE(info.v[0], 8); // channels
    QCOMPARE(info.v[1], 4); // alarm inputs
    QCOMPARE(info.v[2], 2); // alarm outputs
    QCOMPARE(info.v[5], 1); // talk offered
    QCOMPARE(info.v[7], 1); // DVR
    m_lib.Norv_Logout(h);
    // A failed login leaves the caller's block as it was.
    DEVICE_LOGIN_INFO untouched{};
    // 77 is neither the zero of a cleared block nor the 8 of a filled one, so both kinds of write
    // would show.
    untouched.v[0] = 77;
    QCOMPARE(Login(1, "admin", "wrong-pass", &err, &untouched), 0);
    QCOMPARE(untouched.v[0], 77);
}

void TestNorvsdkLogin::inUseWhenSessionsExhausted()
{
    int err;
    const int first = Login(2, "admin", "Adm1n-pass", &err);
    QVERIFY(first > 0);
    QCOMPARE(Login(2, "admin", "Adm1n-pass", &err), 0);
    QCOMPARE(err, int(NORV_ERR_IN_USE));
    m_lib.Norv_Logout(first);
    // The device may notice the logout a moment later, so the test polls its session count;
    // logging in again at once could still find the device in use.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D2")), QStringLiteral("OK 0"), 5000);
    const int again = Login(2, "admin", "Adm1n-pass", &err);
    QVERIFY(again > 0);
    m_lib.Norv_Logout(again);
}

void TestNorvsdkLogin::lockedAfterRepeatedFailures()
{
    // The device counts the failed logins (its control port says how many) and locks the user at
    // its lockAfter; a changed password is the device's from then on.
    int err;
    const auto failures = [this] { return m_sim.Control(QStringLiteral("failures D7 admin")); };
    // This needs a D7 that no other test has logged in to, as the counters must start from zero.
    QCOMPARE(failures(), QStringLiteral("OK failed=0 refused=0 locked=0"));
    QCOMPARE(m_sim.Control(QStringLiteral("failures D7 nobody")), QStringLiteral("ERR no user nobody"));
    QCOMPARE(Login(7, "admin", "wrong-pass", &err), 0);
    QCOMPARE(err, int(NORV_ERR_WRONG_PASSWORD));
    // failed counts wrong passwords towards the lock; refused counts the user's rejected logins,
    // and lifting the lock does not reset it.
    QCOMPARE(failures(), QStringLiteral("OK failed=1 refused=1 locked=0"));
    // The second failure reaches lockAfter 2 and locks the user, yet it is still answered as a
    // wrong password; only the next login sees the lock.
    QCOMPARE(Login(7, "admin", "wrong-pass", &err), 0);
    QCOMPARE(err, int(NORV_ERR_WRONG_PASSWORD));
    QCOMPARE(Login(7, "admin", "Adm1n-pass", &err), 0); // right password, but locked now
    QCOMPARE(err, int(NORV_ERR_LOCKED));
    // refused is 3 for two wrong passwords and one login against the lock, which does not add to
    // failed.
    QCOMPARE(failures(), QStringLiteral("OK failed=2 refused=3 locked=1"));
    QCOMPARE(m_sim.Control(QStringLiteral("lock D7 admin off")), QStringLiteral("OK"));
    QCOMPARE(failures(), QStringLiteral("OK failed=0 refused=3 locked=0"));
    int h = Login(7, "admin", "Adm1n-pass", &err);
    QVERIFY(h > 0);
    m_lib.Norv_Logout(h);

    QCOMPARE(m_sim.Control(QStringLiteral("password D7 admin N3w-pass")), QStringLiteral("OK"));
    QCOMPARE(m_sim.Control(QStringLiteral("password D7 nobody x")), QStringLiteral("ERR no user nobody"));
    QCOMPARE(Login(7, "admin", "Adm1n-pass", &err), 0);
    QCOMPARE(err, int(NORV_ERR_WRONG_PASSWORD));
    h = Login(7, "admin", "N3w-pass", &err);
    QVERIFY(h > 0);
    m_lib.Norv_Logout(h);
    // The old password raised refused from 3 to 4 and failed to 1; the good login after it set
    // failed back to 0.
    QCOMPARE(failures(), QStringLiteral("OK failed=0 refused=4 locked=0"));
    QCOMPARE(m_sim.Control(QStringLiteral("password D7 admin Adm1n-pass")), QStringLiteral("OK"));
}

// drop and garble happen once and need no undo. stall and offline last until they are switched off
// and would spoil later tests on D1.
void TestNorvsdkLogin::disconnectReported_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("undo");
    QTest::newRow("device drops the connection") << "drop D1"
                                                 << "";
    QTest::newRow("device goes silent") << "stall D1 on"
                                        << "stall D1 off";
    QTest::newRow("device sends garbage") << "garble D1"
                                          << "";
    QTest::newRow("device goes offline") << "offline D1"
                                         << "online D1";
}

void TestNorvsdkLogin::disconnectReported()
{
    QFETCH(QString, fault);
    QFETCH(QString, undo);
    int err;
    const int h = Login(1, "admin", "Adm1n-pass", &err);
    QVERIFY(h > 0);
    QElapsedTimer t;
    t.start();
    QCOMPARE(m_sim.Control(fault), QStringLiteral("OK"));
    // Keep-alive is 300 ms; silence is noticed after three intervals.
    QTRY_VERIFY_WITH_TIMEOUT(m_events.Has(h), 5000);
    // This is 900 ms of silence plus room for a slow machine. The wait above is longer, so a late
    // report fails here with its time instead of as a missing one.
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
    m_lib.Norv_Logout(h); // a lost session's handle is already gone; this must be harmless
    if (!undo.isEmpty())
        QCOMPARE(m_sim.Control(undo), QStringLiteral("OK"));
}

void TestNorvsdkLogin::logoutReportsNothing()
{
    int err;
    const int h = Login(1, "admin", "Adm1n-pass", &err);
    QVERIFY(h > 0);
    // The device must count the session before the logout, or the later wait for 0 could pass
    // before the login was ever registered.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 1"), 5000);
    m_lib.Norv_Logout(h);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 0"), 5000);
    QTest::qWait(1200); // longer than the keep-alive limit: nothing may arrive for a closed session
    QVERIFY(!m_events.Has(h));
}

void TestNorvsdkLogin::handlesUniqueAcrossCopies()
{
    NorvLib second;
    // Loading the same file twice gives back the same handle and the same state, so a second copy
    // needs its own file.
    QVERIFY(second.Load(CSimFixture::SdkPath(QStringLiteral("libnorvsdk2.so"))));
    QVERIFY(second.handle != m_lib.handle);
    second.Norv_InitSDK(1);
    QSet<int> seen;
    QList<QPair<NorvLib*, int>> open;
    // Four rounds over two copies open 8 sessions, exactly D1's maxSessions, so a session left
    // over from another test would make the last login fail. The copies take turns, so two copies
    // counting alike would hand out the same handle in the first round.
    for (int i = 0; i < 4; ++i) {
        for (NorvLib* lib : {&m_lib, &second}) {
            int err = NORV_ERR_UNTOUCHED;
            DEVICE_LOGIN_INFO info{};
            const int h = lib->Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin",
                                                "Adm1n-pass", &info, &err, 0);
            QVERIFY(h > 0);
            QVERIFY2(!seen.contains(h), "handle handed out twice");
            seen.insert(h);
            open << qMakePair(lib, h);
        }
    }
    // A handle of one copy means nothing to the other.
    QCOMPARE(second.Norv_GetDevConfig(open.first().second, NORV_CFG_PROBE, 0, nullptr, std::vector<char>(64).data(),
                                      1000, 0, 0),
             0);
    for (auto& o : open)
        o.first->Norv_Logout(o.second);
    second.Norv_UnInitSDK();
}

QTEST_GUILESS_MAIN(TestNorvsdkLogin)
#include "test_norvsdk_login.moc"

// The device login module against the device simulator: logins with their configuration reads,
// every login error, disconnects and reconnection, the retry schedule on an injected clock, and
// devices found through the dynamic-DNS service.
#include "data/logintrytimes.h"
#include "logic/ddnssettings.h"
#include "logic/netsdk.h"
#include "logic/refusedlogins.h"
#include "clocklooks.h"
#include "loginharness.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" sdk="0" address="@ADDR1@" port="@PORT1@" mac="00-1A-2B-00-00-D1" channels="8" alarmIn="4" alarmOut="2">
    <User name="admin" password="Adm1n-pass"/>
    <User name="guest" password="Gu3st-pass" blacklisted="true"/>
    <User name="operator" password="0perator-pass"/>
    <Channel index="0" name="Front door"/>
    <Talk audioType="0" bits="16" rate="8000"/>
    <Resolution>1920*1080</Resolution>
    <Resolution current="true">1280*720</Resolution>
  </Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" channels="4" maxSessions="1"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D3" type="4" sdk="0" address="@ADDR3@" port="@PORT3@" mac="MAC-D3" ddns="DDNS-D3" channels="16"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D4" type="1" sdk="0" address="@ADDR4@" port="@PORT4@" channels="4" lockAfter="100"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D5" type="1" sdk="0" address="@ADDR5@" port="@PORT5@" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D6" type="1" sdk="0" address="@ADDR6@" port="@PORT6@" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D7" type="2" sdk="0" address="@ADDR7@" port="@PORT7@" channels="1" lockAfter="5"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D8" type="2" sdk="0" address="@ADDR8@" port="@PORT8@" channels="1" lockAfter="5"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="D9" type="2" sdk="0" address="@ADDR9@" port="@PORT9@" ddns="DDNS-D9" channels="1" lockAfter="5"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";

constexpr int kWait = 15000;

// A clock that runs with real time (the retry thread's own waits pass) and jumps when told, over
// waits far longer than a test runs.
struct JumpingClock
{
    JumpingClock() { real.start(); }
    qint64 operator()() const { return real.elapsed() + jumped.load(); }
    QElapsedTimer real;
    std::atomic<qint64> jumped{0};
};

// Workers on the clock, with the waits of a locked account.
CLoginDeviceMdl::Options Spaced(LogicClock clock, qint64 idleMs, qint64 firstMs, qint64 longestMs)
{
    CLoginDeviceMdl::Options o;
    o.clock = std::move(clock);
    o.retryIdleMs = idleMs;
    o.lockedSpacing.firstMs = firstMs;
    o.lockedSpacing.longestMs = longestMs;
    return o;
}

CLoginDeviceMdl::Options Quiet()
{
    CLoginDeviceMdl::Options o;
    o.startWorkers = false;
    return o;
}
} // namespace

class TestLoginDeviceMdl : public QObject
{
    Q_OBJECT

    CSimDevices m_sim;

    QByteArray Addr(int n) const { return m_sim.Address(n).toLatin1(); }

    // D7 with its account locked, added and asked to log in: the device says locked. The caller
    // lifts the lock again.
    void LockedGate(CLoginHarness& h, int* id)
    {
        QCOMPARE(m_sim.Control(QStringLiteral("lock D7 admin on")), QStringLiteral("OK"));
        *id = h.AddDevice("Gate", Addr(7), m_sim.Port(7), "admin", "Adm1n-pass");
        const int seq = h.RequestLogin(*id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, -2);
        QCOMPARE(h.Device(*id).OnlineState, int(ONLINE_STATE_LOCKED));
    }

    // Three rounds of a locked account's tries, the clock jumping to just before each: each comes
    // at most slackMs after its time, and the next time counts from the one named for it.
    static void TriedOnTime(CLoginDeviceMdl* login, int id, JumpingClock& clock, qint64 spacingMs, qint64 slackMs)
    {
        qint64 due = login->NextLockedTry(id);
        for (int round = 1; round <= 3; ++round) {
            QVERIFY(due > clock());
            clock.jumped += due - clock() - 300;
            QTRY_VERIFY_WITH_TIMEOUT(login->LastTryAt(id) >= due, 30000);
            const qint64 late = login->LastTryAt(id) - due;
            QVERIFY2(late <= slackMs,
                     qPrintable(QStringLiteral("round %1: the try came %2 ms after its time").arg(round).arg(late)));
            QTRY_COMPARE_WITH_TIMEOUT(login->NextLockedTry(id), due + spacingMs, kWait);
            due += spacingMs;
        }
    }

private slots:
    void initTestCase() { QVERIFY2(CLoginHarness::StartSimulator(m_sim, kRoster), qPrintable(m_sim.ErrorText())); }

    void cleanupTestCase() { m_sim.Stop(); }

    void loginReadsTheConfiguration()
    {
        CLoginHarness h(Quiet());
        const int id = h.AddDevice("Lobby", Addr(1), m_sim.Port(1), "admin", "Adm1n-pass");
        QVERIFY(id > 0);
        const int seq = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, 0);
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).size(), 1, kWait);
        QCOMPARE(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).first().value, 0);
        QCOMPARE(h.Messages(NOTIFY_ONLINE_STATE, MSG_KIND_NOTIFY, id).size(), 1);
        // The record held 0 channels, the device has 8: the login information changed.
        QCOMPARE(h.Messages(NOTIFY_LOGIN_INFO_CHANGED, MSG_KIND_NOTIFY, id).size(), 1);

        const DEVICE_INFO d = h.Device(id);
        QVERIFY(d.LoginHandle != 0);
        QCOMPARE(d.OnlineState, int(ONLINE_STATE_ONLINE));
        QCOMPARE(d.TotalChannel, 8);
        QCOMPARE(d.AlarmChannel, 4);
        QCOMPARE(d.AlarmOutChannel, 2);
        QCOMPARE(d.TalkChannel, 1);
        QCOMPARE(d.StreamWidth, 1280);
        QCOMPARE(d.StreamHeight, 720);
        QCOMPARE(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN));
        QCOMPARE(h.Store()->GetChannelName(id, 0), QStringLiteral("Front door"));
        // The MAC the device reports is kept for the devices page; the record's serial stays empty.
        QCOMPARE(h.Store()->ReportedMac(id), QStringLiteral("00-1A-2B-00-00-D1"));
        QCOMPARE(QByteArray(d.MAC), QByteArray());
        TALK_ABILITY talk{};
        QCOMPARE(h.Store()->GetTalkAbility(id, &talk), 0);
        QVERIFY(talk.Count > 0);
        QCOMPARE(talk.Params[0].SampleRate, 8000);
        QVERIFY(h.Login()->Alarms().HasDevice(id));

        // Asked again: already logged in, no second SDK login.
        const int attempts = h.Login()->LoginAttempts();
        const int again = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(again).code, 202, kWait);
        QCOMPARE(h.Reply(again).result, 1);
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).size(), 2, kWait);
        QCOMPARE(h.Login()->LoginAttempts(), attempts);

        // Unknown device: -1 and nothing to retry.
        const int unknown = h.RequestLogin(9999);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(unknown).code, 202, kWait);
        QCOMPARE(h.Reply(unknown).result, -1);
        QVERIFY(h.Login()->RetryList().empty());

        // A plain logout ends the session on the device.
        h.PostNotify(InnerMsgCode::kLogoutDevice, id, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_OUT), kWait);
        QCOMPARE(h.Device(id).LoginHandle, 0);
        QCOMPARE(h.Device(id).OnlineState, int(ONLINE_STATE_OFFLINE));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 0"), kWait);
    }

    void loginErrors_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<int>("online");
        QTest::addColumn<bool>("retried"); // the device did not refuse the credentials themselves
        QTest::addColumn<bool>("later");   // refused, but tried again after a wait (locked, blacklisted)
        QTest::newRow("wrong password") << 1 << QByteArray("admin") << QByteArray("nope") << ""
                                        << "" << 3 << false << false;
        QTest::newRow("no such user") << 1 << QByteArray("nobody") << QByteArray("x") << ""
                                      << "" << 4 << false << false;
        QTest::newRow("locked") << 1 << QByteArray("operator") << QByteArray("0perator-pass") << "lock D1 operator on"
                                << "lock D1 operator off" << 7 << false << true;
        QTest::newRow("blacklisted") << 1 << QByteArray("guest") << QByteArray("Gu3st-pass") << ""
                                     << "" << 8 << false << true;
        QTest::newRow("busy") << 4 << QByteArray("admin") << QByteArray("Adm1n-pass") << "busy D4 on"
                              << "busy D4 off" << 9 << true << false;
        QTest::newRow("offline") << 5 << QByteArray("admin") << QByteArray("Adm1n-pass") << "offline D5"
                                 << "online D5" << 1 << true << false;
        QTest::newRow("no answer in time") << 6 << QByteArray("admin") << QByteArray("Adm1n-pass") << "delay D6 4000"
                                           << "delay D6 0" << 5 << true << false;
        QTest::newRow("no session left") << 2 << QByteArray("admin") << QByteArray("Adm1n-pass") << "occupy"
                                         << "" << 6 << true << false;
    }

    void loginErrors()
    {
        QFETCH(int, device);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QString, setup);
        QFETCH(QString, undo);
        QFETCH(int, online);
        QFETCH(bool, retried);
        QFETCH(bool, later);
        CLoginHarness h(Quiet());
        const int id = h.AddDevice("Dev", Addr(device), m_sim.Port(device), user, password);
        int occupied = 0;
        if (setup == QLatin1String("occupy")) {
            int32_t block[12] = {};
            int error = 32;
            occupied = CSdkManager::GetInstance()->GetNetSdk(0)->LoginDevice(
                Addr(device).constData(), m_sim.Port(device), "admin", "Adm1n-pass", block, &error, 0);
            QVERIFY(occupied != 0);
        } else if (!setup.isEmpty()) {
            QCOMPARE(m_sim.Control(setup), QStringLiteral("OK"));
        }
        for (int round = 0; round < 2; ++round) {
            const int seq = h.RequestLogin(id);
            QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
            QCOMPARE(h.Reply(seq).result, -2);
            QCOMPARE(h.Device(id).OnlineState, online);
            QCOMPARE(h.Device(id).LoginHandle, 0);
            QCOMPARE(h.Login()->IsOnRetryList(id), retried || later);
            QCOMPARE(h.Login()->IsRefused(id), !retried);
            QCOMPARE(h.Login()->WaitsForOperator(id), !retried && !later);
            QCOMPARE(h.Login()->NextLockedTry(id) > 0, later);
            QCOMPARE(CLoginTryTimes::Instance().At(id) > 0, later);
        }
        // The state changed once: one notification.
        QCOMPARE(h.Messages(NOTIFY_ONLINE_STATE, MSG_KIND_NOTIFY, id).size(), 1);
        QVERIFY(h.Messages(NOTIFY_LOGIN_STATE).isEmpty());
        // A refusal went to the device once: the second login (no operator's) did not go out.
        QCOMPARE(h.Login()->LoginAttempts(), retried ? 2 : 1);
        const std::vector<RETRY_ENTRY> list = h.Login()->RetryList();
        QCOMPARE(int(list.size()), retried || later ? 1 : 0);
        if (retried)
            QCOMPARE(list[0].Level, 1); // appended new, then advanced by the second failure
        if (occupied)
            CSdkManager::GetInstance()->GetNetSdk(0)->Logout(occupied);
        if (!undo.isEmpty())
            QCOMPARE(m_sim.Control(undo), QStringLiteral("OK"));
    }

    void secondHandleAndLogoutBySdkNumber()
    {
        CLoginHarness h(Quiet());
        CNetSdk* sdk = CSdkManager::GetInstance()->GetNetSdk(0);
        const int id = h.AddDevice("Aux", Addr(5), m_sim.Port(5), "admin", "Adm1n-pass");
        // A second session (as the configuration module keeps one) that the device then drops.
        int32_t block[12] = {};
        int error = 32;
        const int aux = sdk->LoginDevice(Addr(5).constData(), m_sim.Port(5), "admin", "Adm1n-pass", block, &error, 0);
        QVERIFY(aux != 0);
        QCOMPARE(h.Store()->UpdateDevice(id, [aux](DEVICE_INFO& d) { d.AuxLoginHandle = aux; }), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D5")), QStringLiteral("OK 1"), kWait);
        QCOMPARE(m_sim.Control(QStringLiteral("drop D5")), QStringLiteral("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).AuxLoginHandle, 0, kWait);
        QVERIFY(h.Messages(NOTIFY_LOGIN_STATE).isEmpty());
        QVERIFY(h.Messages(NOTIFY_ALARM_EVENT).isEmpty());

        // 206 with an SDK number as sub-kind ends that session and forgets the alarm states.
        const int seq = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D5")), QStringLiteral("OK 1"), kWait);
        QVERIFY(h.Login()->Alarms().HasDevice(id));
        h.PostNotify(InnerMsgCode::kLogoutDevice, id, h.Device(id).LoginHandle, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D5")), QStringLiteral("OK 0"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!h.Login()->Alarms().HasDevice(id), kWait);
    }

    void nameThatDoesNotResolve()
    {
        CLoginHarness h(Quiet());
        const int id = h.AddDevice("Named", "no-such-host.invalid", 35600, "admin", "x", ADD_METHOD_DOMAIN);
        const int seq = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, -2);
        QCOMPARE(h.Device(id).OnlineState, int(ONLINE_STATE_HOST_NOT_FOUND));
        QCOMPARE(h.Login()->LoginAttempts(), 0); // the SDK was never asked
        QCOMPARE(h.Messages(NOTIFY_ONLINE_STATE, MSG_KIND_NOTIFY, id).size(), 1);
    }

    void serialNumberThroughDynamicDns()
    {
        CDdnsSettings ddns;
        std::strcpy(ddns.szServer, "127.0.0.1");
        ddns.nPort = m_sim.ServicePort();
        QVERIFY(ddns.LoadLibrary(QString::fromLocal8Bit(qgetenv("LUMORA_DIST")) + QStringLiteral("/bin")));
        CLoginDeviceMdl::Options o = Quiet();
        o.ddns = &ddns;
        CLoginHarness h(o);
        const int id = h.AddDevice("By serial", "", 0, "admin", "Adm1n-pass", ADD_METHOD_SERIAL, "DDNS-D3");
        const int unknown = h.AddDevice("Unknown serial", "", 0, "admin", "Adm1n-pass", ADD_METHOD_SERIAL,
                                        "NO-SUCH-ID");
        QVERIFY(id > 0 && unknown > 0);
        const int seq = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, 0);
        const DEVICE_INFO d = h.Device(id);
        QCOMPARE(QByteArray(d.Adress), Addr(3));
        QCOMPARE(d.Port, m_sim.Port(3));
        QCOMPARE(d.TotalChannel, 16);

        // A serial number the service does not know: refused before any SDK login, state untouched.
        const int attempts = h.Login()->LoginAttempts();
        const int bad = h.RequestLogin(unknown);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(bad).code, 202, kWait);
        QCOMPARE(h.Reply(bad).result, -2);
        QCOMPARE(h.Login()->LoginAttempts(), attempts);
        QCOMPARE(h.Device(unknown).OnlineState, 0);
        QVERIFY(h.Login()->IsOnRetryList(unknown));
    }

    void disconnectAndReconnect()
    {
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 100;
        CLoginHarness h(o);
        const int id = h.AddDevice("Lobby", Addr(1), m_sim.Port(1), "admin", "Adm1n-pass");
        h.PostNotify(InnerMsgCode::kAddRetryLogin, id); // the retry thread logs it in
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN), kWait);
        // The retry thread stores the state before it tells the GUI: its notice may come later.
        QTRY_VERIFY_WITH_TIMEOUT(!h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).isEmpty(), kWait);
        const int first = h.Device(id).LoginHandle;
        QVERIFY(first != 0);
        QVERIFY(h.Login()->RetryList().empty());
        h.ClearMessages();
        // Two channels shown and one open under way, as the live page leaves them.
        CHANNEL_LIVE_STATE playing;
        playing.State = 1;
        playing.StreamType = 1;
        playing.WindowMask = 1;
        playing.OpenGate = 1;
        playing.Requester = 1;
        for (int ch : {0, 1})
            h.Store()->SetChannelState(COrganizationData::ChannelKey(id, ch), playing);
        CHANNEL_LIVE_STATE opening = playing;
        opening.State = 0;
        opening.OpenGate = 0;
        h.Store()->SetChannelState(COrganizationData::ChannelKey(id, 2), opening);

        // Nothing of the session reaches the console.
        static QAtomicInt debugLines;
        debugLines = 0;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString&) {
                if (type == QtDebugMsg)
                    debugLines.ref();
            });
        auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        // The device goes away: reported within the keep-alive time, then tried again until it is back.
        QCOMPARE(m_sim.Control(QStringLiteral("offline D1")), QStringLiteral("OK"));
        // The next cases find the device back whatever this one leaves undone.
        auto backOnline = qScopeGuard([this] { m_sim.Control(QStringLiteral("online D1")); });
        QTRY_VERIFY_WITH_TIMEOUT(!h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).isEmpty(), kWait);
        QCOMPARE(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).first().value, first);
        // The session's end is told first, the disconnection alarm right after it.
        QTRY_VERIFY_WITH_TIMEOUT(!h.Messages(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, id).isEmpty(), kWait);
        const QList<Inner_Msg_t> alarms = h.Messages(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, id);
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(alarms.first().arg2, int(ALARM_TYPE_DISCONNECT));
        QCOMPARE(alarms.first().arg3, 1);
        QTRY_VERIFY_WITH_TIMEOUT(h.Login()->IsOnRetryList(id), kWait);
        QCOMPARE(h.Device(id).LoginHandle, 0);
        QCOMPARE(h.Store()->GetDeviceState(id), int(DEVICE_STATE_RELOGIN));
        QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).OnlineState, int(ONLINE_STATE_NETWORK_ERROR), kWait);
        // The channels' live states have their own writers (the live-view module and the device
        // handle, told of the loss by the notice above): the login thread leaves them as they are.
        for (int ch : {0, 1, 2}) {
            CHANNEL_LIVE_STATE s;
            QVERIFY(h.Store()->GetChannelState(COrganizationData::ChannelKey(id, ch), &s));
            QCOMPARE(s.State, ch == 2 ? 0 : 1);
            QCOMPARE(s.StreamType, 1);
            QCOMPARE(s.WindowMask, 1);
            QCOMPARE(s.OpenGate, ch == 2 ? 0 : 1);
        }

        QCOMPARE(m_sim.Control(QStringLiteral("online D1")), QStringLiteral("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN), 30000);
        QVERIFY(h.Device(id).LoginHandle != 0);
        QVERIFY(h.Device(id).LoginHandle != first);
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).last().value, 0, kWait);
        QVERIFY(h.Login()->RetryList().empty());
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 1"), kWait);
        QCOMPARE(debugLines.loadRelaxed(), 0);

        // Changed data (205): the same cycle, a new session.
        const int second = h.Device(id).LoginHandle;
        h.PostNotify(InnerMsgCode::kRefreshLoginState, id);
        QTRY_VERIFY_WITH_TIMEOUT(h.Device(id).LoginHandle != second && h.Device(id).LoginHandle != 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 1"), kWait);

        // Logout by command: no logout call, configuration 143 instead; the device ends up logged out.
        h.PostNotify(InnerMsgCode::kLogoutByCommand, id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_OUT), kWait);
        QCOMPARE(h.Device(id).LoginHandle, 0);
    }

    void retryScheduleOnAnInjectedClock()
    {
        std::atomic<qint64> now{1000000};
        CClockLooks looks;
        CLoginDeviceMdl::Options o;
        o.clock = looks.Watch([&now] { return now.load(); });
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        // A device out of reach is tried again (one that refused the credentials is not).
        QCOMPARE(m_sim.Control(QStringLiteral("offline D4")), QStringLiteral("OK"));
        auto backOnline = qScopeGuard([this] { m_sim.Control(QStringLiteral("online D4")); });
        const int id = h.AddDevice("Failing", Addr(4), m_sim.Port(4), "admin", "Adm1n-pass");
        QTRY_COMPARE_WITH_TIMEOUT(login->RetryPasses(), 1, kWait); // the first pass finds the list empty
        h.PostNotify(InnerMsgCode::kAddRetryLogin, id);
        h.PostNotify(InnerMsgCode::kAddRetryLogin, id); // already listed: not twice
        QTRY_VERIFY_WITH_TIMEOUT(login->IsOnRetryList(id), kWait);

        // The clock stands still: no pass, however often the workers look at it.
        const CClockLooks::Looks seen = looks.Now();
        QTRY_VERIFY_WITH_TIMEOUT(looks.LookedAgain(seen, 5), kWait);
        QCOMPARE(login->RetryPasses(), 1);
        QCOMPARE(login->LoginAttempts(), 0);
        QCOMPARE(int(login->RetryList().size()), 1);

        QList<int> tried;
        for (int pass = 1; pass <= 16; ++pass) {
            const int attempts = login->LoginAttempts();
            now += 1000;
            login->WakeWorkers();
            QTRY_COMPARE_WITH_TIMEOUT(login->RetryPasses(), 1 + pass, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(login->TriesRunning(), 0, kWait); // the try runs on a worker
            if (login->LoginAttempts() > attempts)
                tried << pass;
        }
        QCOMPARE(tried, (QList<int>{1, 2, 3, 6, 11, 16}));
        QCOMPARE(h.Device(id).OnlineState, int(ONLINE_STATE_NETWORK_ERROR));

        // Back on the network, the next due turn logs it in and drops it from the list.
        QCOMPARE(m_sim.Control(QStringLiteral("online D4")), QStringLiteral("OK"));
        for (int pass = 17; pass <= 21 && login->IsOnRetryList(id); ++pass) {
            now += 1000;
            login->WakeWorkers();
            QTRY_COMPARE_WITH_TIMEOUT(login->RetryPasses(), 1 + pass, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(login->TriesRunning(), 0, kWait);
        }
        QVERIFY(!login->IsOnRetryList(id));
        QCOMPARE(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN));
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, id).size(), 1, kWait);
        // 204 takes a device off the list; 205 for a listed device does nothing.
        const int other = h.AddDevice("Other", Addr(5), m_sim.Port(5), "admin", "wrong");
        h.PostNotify(InnerMsgCode::kAddRetryLogin, other);
        QTRY_VERIFY_WITH_TIMEOUT(login->IsOnRetryList(other), kWait);
        h.PostNotify(InnerMsgCode::kRefreshLoginState, other);
        h.PostNotify(InnerMsgCode::kRemoveRetryLogin, other);
        QTRY_VERIFY_WITH_TIMEOUT(!login->IsOnRetryList(other), kWait);
        QCOMPARE(h.Messages(NOTIFY_LOGIN_STATE, MSG_KIND_NOTIFY, other).size(), 0);
    }

    // The camera's password changed (its user table), then the operator's "Log in again" with the
    // old one: the camera refuses it once, and none of the program's own ways of logging a device
    // in (the retry thread, a channel's open, the list of devices to log in, a refresh of the
    // device) sends those credentials again, however long it goes on: the camera, which locks the
    // account after 5 failures, counts 1. The operator's own next login goes out (his tries are
    // his), and so does the record's new password, changed in the device list.
    void refusedLoginIsNotRetried()
    {
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 20; // a short retry interval: the thread has many turns in a short time
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        const int id = h.AddDevice("Gate", Addr(7), m_sim.Port(7), "admin", "Adm1n-pass");
        const int first = h.RequestLogin(id, true);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(first).code, 202, kWait);
        QCOMPARE(h.Reply(first).result, 0);
        QCOMPARE(m_sim.Control(QStringLiteral("password D7 admin N3w-pass")), QStringLiteral("OK"));
        auto oldPassword = qScopeGuard([this] {
            m_sim.Control(QStringLiteral("password D7 admin Adm1n-pass"));
            m_sim.Control(QStringLiteral("lock D7 admin off"));
        });

        // Log in again: a log out, then the operator's login with the old password.
        h.PostNotify(InnerMsgCode::kLogoutDevice, id);
        const int again = h.RequestLogin(id, true);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(again).code, 202, kWait);
        QCOMPARE(h.Reply(again).result, -2);
        QCOMPARE(h.Device(id).OnlineState, int(ONLINE_STATE_WRONG_PASSWORD));
        QVERIFY(login->IsRefused(id));
        QCOMPARE(m_sim.Control(QStringLiteral("failures D7 admin")), QStringLiteral("OK failed=1 refused=1 locked=0"));
        const int attempts = login->LoginAttempts();

        // What would log it in by itself: a window's open, the auto-login list, a refresh.
        const int open = h.RequestLogin(id);
        h.PostNotify(InnerMsgCode::kAddRetryLogin, id);
        h.PostNotify(InnerMsgCode::kRefreshLoginState, id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(open).code, 202, kWait);
        QCOMPARE(h.Reply(open).result, -2);
        // Many more turns than the retry schedule needs to try a listed device five times.
        const int passes = login->RetryPasses();
        QTRY_VERIFY_WITH_TIMEOUT(login->RetryPasses() >= passes + 60, kWait);
        QVERIFY(login->RetryList().empty());
        QCOMPARE(login->LoginAttempts(), attempts);
        QCOMPARE(m_sim.Control(QStringLiteral("failures D7 admin")), QStringLiteral("OK failed=1 refused=1 locked=0"));
        QCOMPARE(h.Device(id).OnlineState, int(ONLINE_STATE_WRONG_PASSWORD));
        QCOMPARE(h.Device(id).LoginHandle, 0);

        // The operator's own login goes out, refused again.
        const int mine = h.RequestLogin(id, true);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(mine).code, 202, kWait);
        QCOMPARE(h.Reply(mine).result, -2);
        QCOMPARE(m_sim.Control(QStringLiteral("failures D7 admin")), QStringLiteral("OK failed=2 refused=2 locked=0"));

        // The new password in the device list (Modify): the module logs the device in with it.
        DEVICE_INFO fixed = h.Device(id);
        std::strcpy(fixed.PassWord, "N3w-pass");
        QCOMPARE(h.Store()->ModifyDevice(id, &fixed), 0);
        h.PostNotify(InnerMsgCode::kRefreshLoginState, id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN), kWait);
        QVERIFY(!login->IsRefused(id));
        QCOMPARE(m_sim.Control(QStringLiteral("failures D7 admin")), QStringLiteral("OK failed=0 refused=2 locked=0"));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D7")), QStringLiteral("OK 1"), kWait);
    }

    // The camera's password changed and the record keeps the old one. The refusal is kept in its
    // file (a fingerprint, never the password) and holds over restarts: five more starts list the
    // device for its login as the program's start does, and a window asks for it, yet none sends
    // the refused password, so the camera (which locks the account after 5 failures) still counts
    // 1. The operator's own login goes out and, taken, clears the memory; so does a record whose
    // login changed.
    void refusalOutlivesRestarts()
    {
        QTemporaryDir dir;
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 5;
        o.refusalFile = dir.filePath(QStringLiteral("RefusedLogins.json"));
        auto restore = qScopeGuard([this] {
            m_sim.Control(QStringLiteral("password D8 admin Adm1n-pass"));
            m_sim.Control(QStringLiteral("lock D8 admin off"));
        });
        QCOMPARE(m_sim.Control(QStringLiteral("password D8 admin N3w-pass")), QStringLiteral("OK"));
        const QString once = QStringLiteral("OK failed=1 refused=1 locked=0");
        int id = 0;
        auto start = [&](CLoginHarness& h) {
            const int added = h.AddDevice("Gate", Addr(8), m_sim.Port(8), "admin", "Adm1n-pass");
            if (id == 0)
                id = added;
            QCOMPARE(added, id);
            h.PostNotify(InnerMsgCode::kAddRetryLogin, id); // the start's list of devices to log in
        };
        {
            CLoginHarness h(o);
            start(h);
            QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).OnlineState, int(ONLINE_STATE_WRONG_PASSWORD), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(h.Login()->RetryList().empty(), kWait);
            QCOMPARE(h.Login()->LoginAttempts(), 1);
        }
        QCOMPARE(m_sim.Control(QStringLiteral("failures D8 admin")), once);
        // The store read back: the device and a fingerprint, not the password.
        QFile file(o.refusalFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains("Adm1n-pass"));
        QVERIFY(text.contains("fingerprint"));
        QCOMPARE(CRefusedLogins(o.refusalFile).Devices(), std::vector<int>{id});

        for (int restart = 1; restart <= 5; ++restart) {
            CLoginHarness h(o);
            start(h);
            // The windows learn the refusal from the memory, without a word to the device.
            QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).OnlineState, int(ONLINE_STATE_WRONG_PASSWORD), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_ONLINE_STATE, MSG_KIND_NOTIFY, id).size(), 1, kWait);
            const int window = h.RequestLogin(id);
            QTRY_COMPARE_WITH_TIMEOUT(h.Reply(window).code, 202, kWait);
            QCOMPARE(h.Reply(window).result, -2);
            const int passes = h.Login()->RetryPasses();
            QTRY_VERIFY_WITH_TIMEOUT(h.Login()->RetryPasses() >= passes + 60, kWait);
            QVERIFY(h.Login()->RetryList().empty());
            QCOMPARE(h.Login()->LoginAttempts(), 0);
            QVERIFY(h.Login()->HeldAnswers() >= 2);
            QVERIFY(h.Login()->IsRefused(id));
            QCOMPARE(m_sim.Control(QStringLiteral("failures D8 admin")), once);
        }

        // The operator's own login goes out; taken, the memory lets the device go.
        QCOMPARE(m_sim.Control(QStringLiteral("password D8 admin Adm1n-pass")), QStringLiteral("OK"));
        {
            CLoginHarness h(o);
            start(h);
            const int mine = h.RequestLogin(id, true);
            QTRY_COMPARE_WITH_TIMEOUT(h.Reply(mine).code, 202, kWait);
            QCOMPARE(h.Reply(mine).result, 0);
            QVERIFY(!h.Login()->IsRefused(id));
        }
        QVERIFY(CRefusedLogins(o.refusalFile).Devices().empty());

        // Refused again after a restart, then the record's login changed (Modify): tried at once.
        QCOMPARE(m_sim.Control(QStringLiteral("password D8 admin N3w-pass")), QStringLiteral("OK"));
        {
            CLoginHarness h(o);
            start(h);
            QTRY_VERIFY_WITH_TIMEOUT(h.Login()->IsRefused(id), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(h.Login()->RetryList().empty(), kWait);
        }
        QVERIFY(!CRefusedLogins(o.refusalFile).Devices().empty());
        {
            CLoginHarness h(o);
            start(h);
            QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).OnlineState, int(ONLINE_STATE_WRONG_PASSWORD), kWait);
            DEVICE_INFO fixed = h.Device(id);
            std::strcpy(fixed.PassWord, "N3w-pass");
            QCOMPARE(h.Store()->ModifyDevice(id, &fixed), 0);
            h.PostNotify(InnerMsgCode::kRefreshLoginState, id);
            QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN), kWait);
            QCOMPARE(h.Login()->LoginAttempts(), 1);
        }
        QVERIFY(CRefusedLogins(o.refusalFile).Devices().empty());
    }

    // Another client's failures lock the account, and the session drops: the right password is
    // tried again after a wait that doubles up to its longest, a window's login meanwhile is
    // answered without a word to the device, and once the lock is lifted the device is logged in
    // again by itself. A wrong password found at such a try is not tried again.
    void lockedAccountIsTriedAgainSpaced()
    {
        // The module's clock runs with real time (the retry thread's own waits pass) and jumps
        // over the waits, which are far longer than the test runs.
        constexpr qint64 kMinute = 60 * 1000;
        JumpingClock clock;
        std::atomic<qint64>& jumped = clock.jumped;
        auto now = [&clock] { return clock(); };
        const CLoginDeviceMdl::Options o = Spaced(now, 5, 10 * kMinute, 40 * kMinute);
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        auto restore = qScopeGuard([this] {
            m_sim.Control(QStringLiteral("password D8 admin Adm1n-pass"));
            m_sim.Control(QStringLiteral("lock D8 admin off"));
        });
        const int id = h.AddDevice("Gate", Addr(8), m_sim.Port(8), "admin", "Adm1n-pass");
        const int first = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(first).code, 202, kWait);
        QCOMPARE(h.Reply(first).result, 0);

        // The session drops (the device away for a moment) and the account is locked meanwhile.
        auto dropLocked = [&] {
            QCOMPARE(m_sim.Control(QStringLiteral("lock D8 admin on")), QStringLiteral("OK"));
            QCOMPARE(m_sim.Control(QStringLiteral("offline D8")), QStringLiteral("OK"));
            QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_RELOGIN), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(login->IsOnRetryList(id), kWait);
            QCOMPARE(m_sim.Control(QStringLiteral("online D8")), QStringLiteral("OK"));
            QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).OnlineState, int(ONLINE_STATE_LOCKED), 30000);
        };
        auto online = qScopeGuard([this] { m_sim.Control(QStringLiteral("online D8")); });
        // How long until the next try, by the module's clock.
        auto left = [&] { return login->NextLockedTry(id) - now(); };
        dropLocked();
        QTRY_VERIFY_WITH_TIMEOUT(login->NextLockedTry(id) > 0, kWait);
        QVERIFY(login->IsOnRetryList(id));
        QVERIFY(CLoginTryTimes::Instance().At(id) > 0);
        int attempts = login->LoginAttempts();

        // Each wait: nothing before its end, one try at it; the next wait doubles, up to 40 minutes.
        for (const qint64 wait : {10 * kMinute, 20 * kMinute, 40 * kMinute, 40 * kMinute}) {
            QVERIFY2(left() > wait - kMinute && left() <= wait, qPrintable(QString::number(left())));
            const int window = h.RequestLogin(id);
            QTRY_COMPARE_WITH_TIMEOUT(h.Reply(window).code, 202, kWait);
            QCOMPARE(h.Reply(window).result, -2);
            jumped += left() - kMinute; // a minute before the try
            const int passes = login->RetryPasses();
            QTRY_VERIFY_WITH_TIMEOUT(login->RetryPasses() >= passes + 30, kWait);
            QCOMPARE(login->LoginAttempts(), attempts);
            jumped += kMinute;
            QTRY_COMPARE_WITH_TIMEOUT(login->LoginAttempts(), attempts + 1, kWait);
            ++attempts;
            QTRY_VERIFY_WITH_TIMEOUT(left() > 0, kWait);
            QVERIFY(login->IsOnRetryList(id));
        }

        // The lock lifted: the next try logs the device in, and the memory lets it go.
        QCOMPARE(m_sim.Control(QStringLiteral("lock D8 admin off")), QStringLiteral("OK"));
        jumped += 40 * kMinute;
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN), kWait);
        QVERIFY(!login->IsRefused(id));
        QCOMPARE(login->NextLockedTry(id), qint64(-1));
        QCOMPARE(CLoginTryTimes::Instance().At(id), qint64(0));

        // Locked again, then the password changed too: the try that finds it wrong is the last.
        dropLocked();
        QCOMPARE(m_sim.Control(QStringLiteral("lock D8 admin off")), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control(QStringLiteral("password D8 admin N3w-pass")), QStringLiteral("OK"));
        jumped += 10 * kMinute;
        QTRY_COMPARE_WITH_TIMEOUT(h.Device(id).OnlineState, int(ONLINE_STATE_WRONG_PASSWORD), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(login->RetryList().empty(), kWait);
        QVERIFY(login->WaitsForOperator(id));
        QCOMPARE(CLoginTryTimes::Instance().At(id), qint64(0));
        attempts = login->LoginAttempts();
        jumped += 60 * kMinute;
        const int passes = login->RetryPasses();
        QTRY_VERIFY_WITH_TIMEOUT(login->RetryPasses() >= passes + 60, kWait);
        QCOMPARE(login->LoginAttempts(), attempts);
        // One failure counted: the try that found the password wrong.
        QVERIFY(m_sim.Control(QStringLiteral("failures D8 admin")).startsWith(QStringLiteral("OK failed=1 ")));
    }

    // The windows name the time of a locked account's next try: the retry pass that finds it due
    // makes it, however long the device has been on the retry list (the list's own schedule,
    // every fifth pass once a device has failed three times, would make it seconds later).
    void lockedTryMadeAtTheTimeTheWindowsName()
    {
        std::atomic<qint64> now{0};
        CLoginDeviceMdl::Options o = Quiet();
        o.clock = [&now] { return now.load(); };
        o.wallClock = [&now] { return 1800000000 + now.load() / 1000; }; // runs with the module's
        o.lockedSpacing.firstMs = 60000;
        o.lockedSpacing.longestMs = 60000;
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        auto restore = qScopeGuard([this] { m_sim.Control(QStringLiteral("lock D7 admin off")); });
        int id = 0;
        LockedGate(h, &id);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(login->NextLockedTry(id), qint64(60000));
        QCOMPARE(login->LoginAttempts(), 1);

        // Any number of passes before the time: none goes to the device; the first at it does.
        for (int passes = 1; passes <= 12; ++passes) {
            for (int i = 0; i < passes; ++i)
                login->RetryPass();
            QCOMPARE(login->LoginAttempts(), passes);
            now += 60000;
            login->RetryPass();
            QVERIFY2(login->LoginAttempts() == passes + 1,
                     qPrintable(QStringLiteral("after %1 passes the due try was not made").arg(passes)));
            QCOMPARE(login->NextLockedTry(id), now.load() + 60000);
            QVERIFY(login->IsOnRetryList(id));
            // The state stays locked but the time moves on: the windows and the row are told.
            QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_ONLINE_STATE, MSG_KIND_NOTIFY, id).size(), passes + 1, kWait);
        }
        QVERIFY(m_sim.Control(QStringLiteral("failures D7 admin")).startsWith(QStringLiteral("OK failed=0 ")));
    }

    // The memory cut short (a crash, a full disk): the refusals that still read whole hold, so
    // their credentials are not sent again; the damaged file is copied aside before anything is
    // written over it, and stays so when the memory changes.
    void damagedRefusalFileKeepsWhatReads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("RefusedLogins.json"));
        {
            CRefusedLogins memory(path);
            memory.Remember(3, "admin\nold-3", ONLINE_STATE_WRONG_PASSWORD);
            memory.Remember(5, "admin\nold-5", ONLINE_STATE_LOCKED);
            QVERIFY(memory.Saved());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray whole = file.readAll();
        const int second = whole.indexOf("\"device\": 5");
        QVERIFY(second > 0);
        const QByteArray cut = whole.left(second + 4);
        QVERIFY(file.resize(0));
        file.write(cut);
        file.close();

        CRefusedLogins memory(path);
        QVERIFY(memory.Holds(3));
        QVERIFY(memory.Of(3, "admin\nold-3"));
        QCOMPARE(memory.Of(3, "admin\nold-3")->onlineState, int(ONLINE_STATE_WRONG_PASSWORD));
        QVERIFY(!memory.Holds(5)); // no longer remembered: tried once
        QFile aside(path + QStringLiteral(".bad"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), cut);
        aside.close();
        memory.Remember(6, "admin\nold-6", ONLINE_STATE_NO_USER);
        QVERIFY(memory.Saved());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), cut);
        CRefusedLogins again(path);
        QVERIFY(again.Holds(3) && again.Holds(6) && !again.Holds(5));
    }

    // Six listed devices take the connection and never answer, each login hanging until the SDK
    // gives up: a locked account's try is still made at the time its windows name, round after
    // round, and the next time counts from the named one, not from when the try ran. The clock
    // runs with real time and jumps to just before each try.
    void lockedTryKeepsItsTimeBesideHungDevices()
    {
        constexpr qint64 kMinute = 60 * 1000;
        constexpr qint64 kSlackMs = 1000; // each hung login held the old retry thread 1.5 s
        std::vector<std::unique_ptr<QTcpServer>> hung;
        for (int i = 0; i < 6; ++i) {
            hung.push_back(std::make_unique<QTcpServer>());
            QVERIFY(hung.back()->listen(QHostAddress::LocalHost));
        }
        JumpingClock clock;
        auto now = [&clock] { return clock(); };
        const CLoginDeviceMdl::Options o = Spaced(now, 50, 10 * kMinute, 10 * kMinute);
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        auto restore = qScopeGuard([this] { m_sim.Control(QStringLiteral("lock D7 admin off")); });
        int id = 0;
        LockedGate(h, &id);
        if (QTest::currentTestFailed())
            return;
        const int before = login->LoginAttempts();
        for (int i = 0; i < 6; ++i) {
            const int other = h.AddDevice(QByteArray("Hung ") + QByteArray::number(i), "127.0.0.1",
                                          hung[size_t(i)]->serverPort(), "admin", "Adm1n-pass");
            h.PostNotify(InnerMsgCode::kAddRetryLogin, other);
        }
        // The hung logins have begun.
        QTRY_VERIFY_WITH_TIMEOUT(login->LoginAttempts() >= before + 2, kWait);

        TriedOnTime(login, id, clock, 10 * kMinute, kSlackMs);
        QVERIFY(m_sim.Control(QStringLiteral("failures D7 admin")).startsWith(QStringLiteral("OK failed=0 ")));
    }

    // Two devices added by serial number whose dynamic-DNS look-ups hang (the service answers after
    // the library gave up) beside a locked account of a device also added by serial number: a slow
    // look-up holds only its own device, so the locked try is made at the time its windows name.
    void lockedTryKeepsItsTimeBesideSlowLookups()
    {
        constexpr qint64 kMinute = 60 * 1000;
        constexpr qint64 kSlackMs = 1000; // each slow look-up held the others 6 s
        CDdnsSettings ddns;
        std::strcpy(ddns.szServer, "127.0.0.1");
        ddns.nPort = m_sim.ServicePort();
        QVERIFY(ddns.LoadLibrary(QString::fromLocal8Bit(qgetenv("LUMORA_DIST")) + QStringLiteral("/bin")));
        JumpingClock clock;
        auto now = [&clock] { return clock(); };
        CLoginDeviceMdl::Options o = Spaced(now, 50, 10 * kMinute, 10 * kMinute);
        o.ddns = &ddns;
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        const QStringList slow{QStringLiteral("SLOW-1"), QStringLiteral("SLOW-2")};
        auto restore = qScopeGuard([this, slow] {
            m_sim.Control(QStringLiteral("lock D9 admin off"));
            for (const QString& serial : slow)
                m_sim.Control(QStringLiteral("ddns-delay %1 0").arg(serial));
        });
        QCOMPARE(m_sim.Control(QStringLiteral("lock D9 admin on")), QStringLiteral("OK"));
        const int id = h.AddDevice("Gate by serial", "", 0, "admin", "Adm1n-pass", ADD_METHOD_SERIAL, "DDNS-D9");
        const int seq = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, -2);
        QCOMPARE(h.Device(id).OnlineState, int(ONLINE_STATE_LOCKED));
        for (const QString& serial : slow) {
            QCOMPARE(m_sim.Control(QStringLiteral("ddns-delay %1 20000").arg(serial)), QStringLiteral("OK"));
            const int other = h.AddDevice(serial.toUtf8(), "", 0, "admin", "Adm1n-pass", ADD_METHOD_SERIAL,
                                          serial.toUtf8());
            h.PostNotify(InnerMsgCode::kAddRetryLogin, other);
        }
        // Both slow tries have begun.
        QTRY_VERIFY_WITH_TIMEOUT(login->TriesRunning() >= 2, kWait);

        TriedOnTime(login, id, clock, 10 * kMinute, kSlackMs);
        QVERIFY(m_sim.Control(QStringLiteral("failures D9 admin")).startsWith(QStringLiteral("OK failed=0 ")));
    }

    // The wall clock set forward or back while a locked account waits: the time its windows name
    // is said again from the module's clock, the windows and the row are told, and the try comes
    // when the wall clock reads that time. Ordinary passes (the clock's seconds wandering against
    // the module's milliseconds) say nothing again.
    void lockedTryNamedAgainWhenTheWallClockMoves_data()
    {
        QTest::addColumn<qint64>("shift");
        QTest::newRow("forward 300 s") << qint64(300);
        QTest::newRow("back 3600 s") << qint64(-3600);
    }
    void lockedTryNamedAgainWhenTheWallClockMoves()
    {
        QFETCH(qint64, shift);
        std::atomic<qint64> now{0};
        std::atomic<qint64> wallMs{qint64(1800000000) * 1000};
        CLoginDeviceMdl::Options o = Quiet();
        o.clock = [&now] { return now.load(); };
        o.wallClock = [&wallMs] { return wallMs.load() / 1000; };
        o.lockedSpacing.firstMs = 60000;
        o.lockedSpacing.longestMs = 60000;
        CLoginHarness h(o);
        CLoginDeviceMdl* login = h.Login();
        auto restore = qScopeGuard([this] { m_sim.Control(QStringLiteral("lock D7 admin off")); });
        login->RetryPass(); // the first look at the clocks
        int id = 0;
        LockedGate(h, &id);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(CLoginTryTimes::Instance().At(id), qint64(1800000000 + 60));
        auto told = [&] { return h.Messages(NOTIFY_ONLINE_STATE, MSG_KIND_NOTIFY, id).size(); };
        QTRY_COMPARE_WITH_TIMEOUT(told(), 1, kWait);

        // Passes while both clocks run alike, the wall's seconds against the module's milliseconds.
        for (int i = 0; i < 9; ++i) {
            now += 1300;
            wallMs += 1300;
            login->RetryPass();
        }
        QCOMPARE(CLoginTryTimes::Instance().At(id), qint64(1800000000 + 60));
        QCOMPARE(told(), 1);

        wallMs += shift * 1000;
        login->RetryPass();
        const qint64 named = 1800000000 + 60 + shift;
        QCOMPARE(CLoginTryTimes::Instance().At(id), named);
        QTRY_COMPARE_WITH_TIMEOUT(told(), 2, kWait);
        const int attempts = login->LoginAttempts();
        // Up to the named second nothing goes out; at it the try does.
        while (wallMs.load() / 1000 < named) {
            QCOMPARE(login->LoginAttempts(), attempts);
            now += 500;
            wallMs += 500;
            login->RetryPass();
        }
        QCOMPARE(login->LoginAttempts(), attempts + 1);
        QCOMPARE(wallMs.load() / 1000, named);
        QVERIFY(m_sim.Control(QStringLiteral("failures D7 admin")).startsWith(QStringLiteral("OK failed=0 ")));
    }

    // The walk of the whole program gives the waits through the environment; anything it cannot
    // read leaves the program's.
    void lockedSpacingFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("longest");
        constexpr qint64 kFirst = 2 * 60 * 1000;
        constexpr qint64 kLongest = 30 * 60 * 1000;
        QTest::newRow("both") << QByteArray("4000,16000") << true << qint64(4000) << qint64(16000);
        QTest::newRow("blanks") << QByteArray(" 4000 , 16000 ") << true << qint64(4000) << qint64(16000);
        QTest::newRow("first only") << QByteArray("3000") << true << qint64(3000) << kLongest;
        QTest::newRow("first over the longest") << QByteArray("3600000") << true << qint64(3600000) << qint64(3600000);
        QTest::newRow("zero") << QByteArray("0") << false << kFirst << kLongest;
        QTest::newRow("negative") << QByteArray("-5,100") << false << kFirst << kLongest;
        QTest::newRow("longest under first") << QByteArray("5000,4000") << false << kFirst << kLongest;
        QTest::newRow("words") << QByteArray("soon") << false << kFirst << kLongest;
        QTest::newRow("three") << QByteArray("1,2,3") << false << kFirst << kLongest;
        QTest::newRow("empty longest") << QByteArray("1000,") << false << kFirst << kLongest;
    }

    void lockedSpacingFromTheEnvironment()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(qint64, first);
        QFETCH(qint64, longest);
        CLockedLoginSpacing::Waits waits;
        QCOMPARE(CLockedLoginSpacing::Parse(text, &waits), read);
        QCOMPARE(waits.first, first);
        QCOMPARE(waits.longest, longest);
        // This test runs without the variable: a spacing made anew has the program's waits.
        QVERIFY(qEnvironmentVariableIsEmpty("LUMORA_LOGIN_TEST_LOCKED_SPACING_MS"));
        const CLockedLoginSpacing spacing;
        QCOMPARE(spacing.firstMs, qint64(2 * 60 * 1000));
        QCOMPARE(spacing.longestMs, qint64(30 * 60 * 1000));
    }

    void alarmReportsFromTheDevice()
    {
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 100;
        CLoginHarness h(o);
        const int id = h.AddDevice("Lobby", Addr(1), m_sim.Port(1), "admin", "Adm1n-pass");
        const int seq = h.RequestLogin(id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        QCOMPARE(h.Reply(seq).result, 0);
        // The device counts the session once it has finished the login on its side.
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions D1")), QStringLiteral("OK 1"), kWait);
        QCOMPARE(m_sim.Control(QStringLiteral("alarm D1 0 2 on")), QStringLiteral("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, id).size(), 1, kWait);
        Inner_Msg_t start = h.Messages(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, id).first();
        QCOMPARE(start.arg2, int(ALARM_TYPE_INPUT));
        QCOMPARE(start.arg1, 2);
        QCOMPARE(start.arg3, 1);
        QVERIFY(qAbs(start.value - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(m_sim.Control(QStringLiteral("alarm D1 0 2 off")), QStringLiteral("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(h.Messages(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, id).size(), 2, kWait);
        QCOMPARE(h.Messages(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, id).last().arg3, 0);
    }
};

QTEST_GUILESS_MAIN(TestLoginDeviceMdl)
#include "test_logindevicemdl.moc"

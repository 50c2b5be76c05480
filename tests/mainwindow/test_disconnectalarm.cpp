// A device's disconnection located on the e-map, from the device login module against the
// simulator along the program's road: its notices go to the device handle and the alarm handle
// (as the main window routes them, on this thread), the armed reports to the device handle, and
// what reaches the e-map is recorded at the e-map's sink.
#include "handlefixture.h"
#include "loginharness.h"

#include "core/innermsgcodecs.h"
#include "data/alarmeventconfig.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "handles/alarmhandle.h"
#include "handles/devicehandle.h"
#include "handles/emapalarmsink.h"
#include "logic/devicealarmtracker.h"

#include <QMutex>
#include <QScopeGuard>
#include <QtTest>

#include <utility>

namespace {
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="1" sdk="0" address="@ADDR1@" port="@PORT1@" channels="2" alarmIn="1">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

constexpr int kWait = 30000;
} // namespace

class TestDisconnectAlarm : public QObject
{
    Q_OBJECT

    CSimDevices m_sim;

private slots:
    void initTestCase() { QVERIFY2(CLoginHarness::StartSimulator(m_sim, kRoster), qPrintable(m_sim.ErrorText())); }
    void cleanupTestCase() { m_sim.Stop(); }

    // The device drops: the e-map hears its icons cleared and the disconnection start; it comes
    // back: the login ends the disconnection. A second drop starts and ends anew.
    void endedByTheLogin()
    {
        // What the login module tells the user interface, taken on this thread.
        QMutex inboxLock;
        QList<Inner_Msg_t> inbox;
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 100;
        CLoginHarness h(o);
        h.forward = [&](const Inner_Msg_t& m) {
            QMutexLocker lock(&inboxLock);
            if (m.kind == MSG_KIND_NOTIFY)
                inbox << m;
        };
        const int id = h.AddDevice("Gate", m_sim.Address(1).toLatin1(), m_sim.Port(1), "admin", "Adm1n-pass");
        // Event setup: the device's disconnection, armed all week, located on the e-map.
        handlefixture::ArmAllWeek(h.Store()->AlarmLinkConfig().Create(id, 0, 2)->CreateEvent(ALARM_TYPE_DISCONNECT));
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->bAcceptAll = false;

        QStringList seen; // what reaches the e-map
        CEmapAlarmSink& sink = CEmapAlarmSink::Instance();
        sink.alarm = [&](int d, int c, int t, int s, int source) {
            seen << QStringLiteral("alarm %1 %2 %3 %4 %5").arg(d).arg(c).arg(t).arg(s).arg(source);
        };
        sink.cleared = [&](int d) { seen << QStringLiteral("cleared %1").arg(d); };
        auto resetSink = qScopeGuard([&] { sink = CEmapAlarmSink(); });

        handlefixture::FakeWindow window;
        CDeviceHandle devices(&window, h.Store(), ctx);
        CAlarmHandle alarms(h.Store(), ctx, false);
        QVector<Inner_Msg_t> produced;
        alarms.SetSink([&](const Inner_Msg_t& m) { produced.append(m); });
        const auto route = [&](const Inner_Msg_t& m) {
            if (m.code == NOTIFY_LOGIN_STATE)
                devices.OnLogicMsgNotify(m);
            if (m.code == NOTIFY_LOGIN_STATE || m.code == NOTIFY_ALARM_EVENT)
                alarms.PushAlarmMessage(m);
            while (alarms.ProcessNext() == 0) {}
            for (const Inner_Msg_t& out : std::exchange(produced, {}))
                if (out.code == NOTIFY_ARMING_REPORT)
                    devices.OnLogicMsgNotify(out);
        };
        // Routes what came; true when the e-map has heard `line`.
        const auto heard = [&](const QString& line) {
            QList<Inner_Msg_t> taken;
            {
                QMutexLocker lock(&inboxLock);
                taken.swap(inbox);
            }
            for (const Inner_Msg_t& m : std::as_const(taken))
                route(m);
            return seen.contains(line);
        };

        h.PostNotify(InnerMsgCode::kAddRetryLogin, id);
        QTRY_COMPARE_WITH_TIMEOUT(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN), kWait);
        const QString start = QStringLiteral("alarm %1 0 1 1 %2").arg(id).arg(int(ALARM_TYPE_DISCONNECT));
        const QString end = QStringLiteral("alarm %1 0 1 0 %2").arg(id).arg(int(ALARM_TYPE_DISCONNECT));
        const QString cleared = QStringLiteral("cleared %1").arg(id);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(m_sim.Control(QStringLiteral("offline D1")), QStringLiteral("OK"));
            auto back = qScopeGuard([this] { m_sim.Control(QStringLiteral("online D1")); });
            QTRY_VERIFY_WITH_TIMEOUT(heard(start), kWait);
            QCOMPARE(seen, (QStringList{cleared, start}));
            QCOMPARE(m_sim.Control(QStringLiteral("online D1")), QStringLiteral("OK"));
            QTRY_VERIFY_WITH_TIMEOUT(heard(end), kWait);
            QCOMPARE(seen, (QStringList{cleared, start, end}));
            QCOMPARE(h.Store()->GetDeviceState(id), int(DEVICE_STATE_LOGGED_IN));
            seen.clear();
        }
    }
};

QTEST_MAIN(TestDisconnectAlarm)
#include "test_disconnectalarm.moc"

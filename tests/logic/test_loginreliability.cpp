// The login module under load against the simulator: 200 devices logging in at once, and a bounded
// run in which devices drop and come back, ending with every device online and no growth in
// threads, descriptors or memory.
#include "loginharness.h"
#include "soakprobe.h"

#include <QRandomGenerator>
#include <functional>
#include <QtTest>

namespace {
constexpr int kWait = 60000;
} // namespace

class TestLoginReliability : public QObject
{
    Q_OBJECT

    CSimDevices m_sim;
    QList<QPair<QString, int>> m_endpoints;

    QList<int> AddAll(CLoginHarness& h, int count)
    {
        QList<int> ids;
        for (int i = 0; i < count; ++i)
            ids << h.AddDevice("R" + QByteArray::number(i + 1), m_endpoints[i].first.toLatin1(), m_endpoints[i].second,
                               "admin", "Adm1n-pass");
        return ids;
    }

    // True once value() gives the same number five looks in a row, 100 ms apart (10 s at most).
    static bool Steady(const std::function<int()>& value)
    {
        int last = value();
        int same = 0;
        for (int look = 0; look < 100 && same < 5; ++look) {
            QTest::qWait(100); // a count that stops changing sends no signal of its own
            const int now = value();
            same = now == last ? same + 1 : 0;
            last = now;
        }
        return same >= 5;
    }

    static int LoggedIn(CLoginHarness& h, const QList<int>& ids)
    {
        int n = 0;
        for (int id : ids)
            n += h.Store()->GetDeviceState(id) == DEVICE_STATE_LOGGED_IN
                && h.Device(id).OnlineState == ONLINE_STATE_ONLINE;
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.Start(SoakProbe::Roster(200, &m_endpoints), 1000), qPrintable(m_sim.ErrorText()));
        CLoginHarness::LoadSdks(m_sim.ServicePort());
        QVERIFY(CSdkManager::GetInstance()->GetNetSdk(0));
    }

    void cleanupTestCase() { m_sim.Stop(); }

    void twoHundredDevicesAtOnce()
    {
        CLoginHarness h;
        const QList<int> ids = AddAll(h, 200);
        QList<int> seqs;
        for (int id : ids)
            seqs << h.RequestLogin(id);
        for (int seq : seqs)
            QTRY_COMPARE_WITH_TIMEOUT(h.Reply(seq).code, 202, kWait);
        for (int seq : seqs)
            QCOMPARE(h.Reply(seq).result, 0);
        QCOMPARE(LoggedIn(h, ids), 200);
        QVERIFY(h.Login()->RetryList().empty());
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions R200")), QStringLiteral("OK 1"), kWait);
    }

    void devicesDropAndComeBack()
    {
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 100;
        CLoginHarness h(o);
        const QList<int> ids = AddAll(h, 20);
        for (int id : ids)
            h.PostNotify(InnerMsgCode::kAddRetryLogin, id);
        QTRY_COMPARE_WITH_TIMEOUT(LoggedIn(h, ids), 20, kWait);
        for (int i = 1; i <= 20; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions R%1").arg(i)), QStringLiteral("OK 1"),
                                      kWait);
        // The SDK reader threads of the sessions are up once the count holds for a few looks.
        QVERIFY(Steady([] { return SoakProbe::Threads(); }));
        const int threads = SoakProbe::Threads();
        const int descriptors = SoakProbe::Descriptors();
        const qint64 resident = SoakProbe::ResidentKb();

        QRandomGenerator random(20261212);
        for (int round = 0; round < 8; ++round) {
            QStringList back;
            for (int k = 0; k < 3; ++k) {
                const QString dev = QStringLiteral("R%1").arg(random.bounded(20) + 1);
                if (random.bounded(2) == 0) {
                    QCOMPARE(m_sim.Control(QStringLiteral("drop ") + dev), QStringLiteral("OK"));
                } else if (!back.contains(dev)) {
                    QCOMPARE(m_sim.Control(QStringLiteral("offline ") + dev), QStringLiteral("OK"));
                    back << dev;
                }
            }
            QTRY_VERIFY_WITH_TIMEOUT(LoggedIn(h, ids) < 20, kWait);
            // The client has seen every device it cannot reach again go before it comes back.
            for (const QString& dev : back) {
                const int id = ids.at(dev.mid(1).toInt() - 1);
                QTRY_VERIFY_WITH_TIMEOUT(h.Store()->GetDeviceState(id) != int(DEVICE_STATE_LOGGED_IN), kWait);
            }
            for (const QString& dev : back)
                QCOMPARE(m_sim.Control(QStringLiteral("online ") + dev), QStringLiteral("OK"));
            QTRY_COMPARE_WITH_TIMEOUT(LoggedIn(h, ids), 20, kWait);
        }
        QVERIFY(h.Login()->RetryList().empty());
        // Every device has exactly one session on its side: no session was left behind.
        for (int i = 1; i <= 20; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions R%1").arg(i)), QStringLiteral("OK 1"),
                                      kWait);
        // Threads and sockets of ended sessions go away: wait for it, then check.
        QTRY_VERIFY_WITH_TIMEOUT(SoakProbe::Threads() <= threads + 2 && SoakProbe::Descriptors() <= descriptors + 2,
                                 kWait);
        QVERIFY2(SoakProbe::Threads() <= threads + 2,
                 qPrintable(QStringLiteral("%1 -> %2 threads").arg(threads).arg(SoakProbe::Threads())));
        QVERIFY2(SoakProbe::Descriptors() <= descriptors + 2,
                 qPrintable(QStringLiteral("%1 -> %2 descriptors").arg(descriptors).arg(SoakProbe::Descriptors())));
        QVERIFY2(SoakProbe::ResidentKb() <= resident + 16 * 1024,
                 qPrintable(QStringLiteral("%1 -> %2 kB").arg(resident).arg(SoakProbe::ResidentKb())));
    }
};

QTEST_GUILESS_MAIN(TestLoginReliability)
#include "test_loginreliability.moc"

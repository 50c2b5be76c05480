#include "handlefixture.h"

#include "core/alarmlosscount.h"
#include "core/innermsgcodecs.h"
#include "data/alarmlossrecorder.h"
#include "data/alarmquerycond.h"
#include "data/processinfodb.h"
#include "handles/alarmhandle.h"
#include "logic/devicealarmtracker.h"
#include "mainwindow/logservice.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <vector>

using namespace handlefixture;

// A storm of device alarm reports through the program's alarm road, each stage driven by the
// test so it is deterministic: the device alarm tracker (reports queued, then merged), the alarm
// handle (arming test; every start is logged with "accept all"), the log service writing into
// the record database and the loss recorder. Every stage is pushed past its bound. The log must
// account for every alarm: a row for each start the program took, or an operation record naming
// how many were merged or dropped and why.
class TestAlarmStorm : public QObject
{
    Q_OBJECT

    Store m_store;
    CAppContext* m_ctx = nullptr;
    std::unique_ptr<CAlarmLossRecorder> m_recorder; // the main window's, writing into the store's log
    qint64 m_now = 0;

    // Per reason, the counts the operation records of the log give.
    struct Recorded
    {
        qint64 merged = 0, reports = 0, arming = 0, written = 0, closing = 0;
        qint64 Starts() const { return arming + written + closing; }
    };
    Recorded ReadRecords()
    {
        std::vector<OPERATION_ENTRY> rows(64);
        const int n = m_store.store->ProcessInfoDb().QueryOperations(QString(), 0, m_now + 86400, rows.data(),
                                                                     int(rows.size()));
        Recorded r;
        static const QRegularExpression number(QStringLiteral("(\\d+)"));
        for (int i = 0; i < n; ++i) {
            for (const QString& part : QString::fromUtf8(rows[size_t(i)].description).split(QStringLiteral("; "))) {
                const qint64 count = number.match(part).captured(1).toLongLong();
                if (part.contains(QLatin1String("merged")))
                    r.merged += count;
                else if (part.contains(QLatin1String("reports dropped")))
                    r.reports += count;
                else if (part.contains(QLatin1String("arming test")))
                    r.arming += count;
                else if (part.contains(QLatin1String("waiting to be written")))
                    r.written += count;
                else if (part.contains(QLatin1String("closing")))
                    r.closing += count;
            }
        }
        return r;
    }
    int AlarmRows(int type)
    {
        AlarmQueryCond cond;
        cond.alarmType = type;
        cond.toTime = m_now + 86400;
        cond.limit = 100000;
        std::vector<LOG_SLOT> rows(size_t(cond.limit));
        return m_store.store->ProcessInfoDb().QueryAlarms(cond, rows.data(), int(rows.size()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_store.Load());
        m_ctx = CAppContext::GetInstance();
        m_now = QDateTime::currentSecsSinceEpoch();
        CProcessInfoDb& db = m_store.store->ProcessInfoDb();
        QVERIFY(db.Open(m_store.dir.path()));
        db.SetCurrentUser(QStringLiteral("admin"));
        QVERIFY(db.CreateTables());
        m_recorder = std::make_unique<CAlarmLossRecorder>(&db, &CAlarmLossCount::Instance());
        m_recorder->SetIntervalMs(0);
        m_recorder->Start();
    }

    // Motion started again while its end is held is one alarm: one row per channel, the other
    // starts counted as merged.
    void heldMotionStartsAreMerged()
    {
        int starts = 0;
        CDeviceAlarmTracker tracker([&](int, int, int, qint64, int flag) { starts += flag == 1 ? 1 : 0; },
                                    [this] { return m_now; });
        tracker.SetLossCount(&CAlarmLossCount::Instance());
        tracker.ResetDevice(10);
        constexpr int kChannels = 4, kRounds = 25;
        uint8_t state[kChannels] = {};
        for (int round = 0; round < kRounds; ++round)
            for (int value : {1, 0})
                for (int c = 0; c < kChannels; ++c) {
                    state[c] = uint8_t(value);
                    QVERIFY(tracker.Enqueue(10, 1, ALARM_TYPE_MOTION, state, kChannels));
                }
        while (tracker.ProcessOne() == 0) {}
        QCOMPARE(starts, kChannels);
        QTRY_COMPARE_WITH_TIMEOUT(ReadRecords().merged, qint64(kChannels * (kRounds - 1)), 20000);
    }

    // Thousands of alarm-input reports, faster than each stage takes them.
    void cleanupTestCase() { m_recorder.reset(); }

    void everyAcceptedAlarmIsLoggedOrCounted()
    {
        m_ctx->bAcceptAll = true;
        CProcessInfoDb& db = m_store.store->ProcessInfoDb();
        db.SetAlarmQueueLimit(500);
        const Recorded before = ReadRecords();
        const int rowsBefore = AlarmRows(AlarmQueryCond::kAllTypes);

        CAlarmHandle handle(m_store.store.get(), m_ctx, false);
        handle.SetSink([this](const Inner_Msg_t& msg) {
            if (msg.code != NOTIFY_LOG_RECORD)
                return;
            const int id = CLogService::InsertAlarmLog(msg, m_store.store.get());
            QVERIFY(id != 0);
            m_ctx->ReleaseLogSlot(id); // the event list gives its slots back the same way
        });
        int starts = 0;
        CDeviceAlarmTracker tracker(
            [&](int device, int type, int channel, qint64 time, int flag) {
                starts += flag == 1 ? 1 : 0;
                handle.PushAlarmMessage(
                    InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{device, channel, type, flag, qint32(time)}));
            },
            [this] { return m_now; });
        tracker.SetLossCount(&CAlarmLossCount::Instance());
        tracker.ResetDevice(12);

        // A recorder with 16 inputs sends its whole input state on every change, one input
        // toggling at a time; each round queues more reports than the tracker keeps.
        constexpr int kInputs = 16, kRounds = 4, kReportsPerRound = 5000;
        uint8_t state[kInputs] = {};
        int dropped = 0, sent = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kReportsPerRound; ++i, ++sent) {
                const int input = sent % kInputs;
                state[input] = state[input] ? 0 : 1;
                dropped += tracker.Enqueue(12, 1, ALARM_TYPE_INPUT, state, kInputs) ? 0 : 1;
            }
            while (tracker.ProcessOne() == 0) {}
        }
        QVERIFY(dropped > 0);
        QVERIFY(starts > 0);
        // More reports wait than the handle keeps; all but a few go through the arming test.
        QVERIFY(handle.QueueSize() < kRounds * kReportsPerRound / 2);
        // The last reports are still waiting when it stops (more than two passes over the inputs,
        // so starts are among them).
        while (handle.QueueSize() > 40)
            QCOMPARE(handle.ProcessNext(), 0);
        handle.Stop(5000);

        QVERIFY(db.WaitAlarmsWritten(20000));
        const int logged = AlarmRows(AlarmQueryCond::kAllTypes) - rowsBefore;
        QVERIFY(logged > 0);
        // Every start is a row or counted; every report the tracker could not take is counted.
        QTRY_COMPARE_WITH_TIMEOUT(logged + ReadRecords().Starts() - before.Starts(), qint64(starts), 20000);
        QCOMPARE(ReadRecords().reports - before.reports, qint64(dropped));
        QVERIFY(ReadRecords().closing - before.closing > 0);
        QVERIFY(ReadRecords().arming - before.arming > 0);
        m_ctx->bAcceptAll = false;
    }
};

QTEST_GUILESS_MAIN(TestAlarmStorm)
#include "test_alarmstorm.moc"

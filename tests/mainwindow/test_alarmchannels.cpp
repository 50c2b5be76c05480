// A recorder with 64 channels and 64 alarm inputs, through the program's alarm road to what the
// operator gets: the device alarm tracker (reports merged on an injected clock), the alarm handle
// (every start logged with "accept all"), the log service writing the alarm log, the event list's
// rows and the badge's count. Each stage is driven by the test, so it is deterministic.
#include "alarmreports.h"
#include "widgetfixture.h"

#include "core/alarmcount.h"
#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "data/alarmquerycond.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"
#include "handles/alarmhandle.h"
#include "logic/devicealarmtracker.h"
#include "mainwindow/logservice.h"
#include "pages/event/eventwidget.h"

#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kRecorder = 20;
const QByteArray kData = R"(<?xml version="1.0" encoding="UTF-8"?>
<GlobalID ID="40"/>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" OrgType="0"/>
</OrgInfo>
<DeviceInfo>
    <Device ID="20" bIp="0" MAC="" DevName="NVR-64" Adress="10.0.0.20" Port="8000" UserName="admin" PassWord="pw" TotalChannel="64" DigitChannel="64" AlarmChannel="64" DevFac="0" DevType="4" OrgID="0"/>
</DeviceInfo>
)";
} // namespace

class TestAlarmChannels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<COrganizationData> m_store;
    CAppContext* m_ctx = nullptr;
    qint64 m_now = 0;
    qint64 m_steadyNs = 0;

    int AlarmRows(int type, int channel)
    {
        AlarmQueryCond cond;
        cond.devId = kRecorder;
        cond.channel = channel;
        cond.alarmType = type;
        cond.toTime = m_now + 86400;
        cond.limit = 1000;
        std::vector<LOG_SLOT> rows(size_t(cond.limit));
        return m_store->ProcessInfoDb().QueryAlarms(cond, rows.data(), int(rows.size()));
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QVERIFY(m_dir.isValid());
        QFile f(m_dir.filePath(QStringLiteral("data.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(kData), kData.size());
        f.close();
        m_store.reset(new COrganizationData(m_dir.path(), false));
        QCOMPARE(m_store->LoadAll(), 0);
        CProcessInfoDb& db = m_store->ProcessInfoDb();
        QVERIFY(db.Open(m_dir.path()));
        db.SetCurrentUser(QStringLiteral("admin"));
        QVERIFY(db.CreateTables());
        m_ctx = CAppContext::GetInstance();
        m_ctx->bAcceptAll = true;
        m_now = QDateTime::currentSecsSinceEpoch();
    }

    // Steps: "r<type>:<width>:<set channels>" a report, "+n" the clock moves n seconds, "x" an
    // expiry pass, "|" from here on the operator's rows are counted. Every start after "|" is one
    // event row, one on the badge and one alarm log record; nothing else is.
    void everyChannelReachesTheOperator_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("channels"); // counted from 1
        QTest::addColumn<QStringList>("cells");   // the event list's channel column, newest first
        QTest::newRow("alarm input 1") << QStringList{"|", "r0:64:1", "+1", "r0:64:"} << 0 << QList<int>{1}
                                       << QStringList{"Alarm input 1"};
        QTest::newRow("alarm input 40") << QStringList{"|", "r0:64:40", "+1", "r0:64:"} << 0 << QList<int>{40}
                                        << QStringList{"Alarm input 40"};
        QTest::newRow("motion on CH40, toggled") << QStringList{"|", "r1:64:40", "+3", "r1:64:", "+7", "x", "+1", "x"}
                                                 << 1 << QList<int>{40} << QStringList{"Channel 40"};
        QTest::newRow("video loss on CH64")
            << QStringList{"|", "r3:64:64", "+1", "r3:64:"} << 3 << QList<int>{64} << QStringList{"Channel 64"};
        QTest::newRow("motion on CH256, the last a report carries")
            << QStringList{"|", "r1:256:256", "+12", "r1:256:"} << 1 << QList<int>{256} << QStringList{"Channel 256"};
        QTest::newRow("motion on CH40 among channels raised past their end")
            << QStringList{"r1:64:1-32,41-64", "+10", "x", "+5", "|", "r1:64:1-32,40-64", "+12",
                           "r1:64:1-32,41-64", "x"}
            << 1 << QList<int>{40} << QStringList{"Channel 40"};
        QTest::newRow("inputs 33 and 40 among raised inputs")
            << QStringList{"r0:64:1-32", "+10", "x", "|", "+1", "r0:64:1-33", "+1", "r0:64:1-33,40"} << 0
            << QList<int>{33, 40} << QStringList{"Alarm input 40", "Alarm input 33"};
    }

    void everyChannelReachesTheOperator()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, type);
        QFETCH(QList<int>, channels);
        QFETCH(QStringList, cells);

        std::function<void(long)> deliver;
        CEventEnv env;
        env.store = m_store.get();
        env.userName = [] { return QStringLiteral("operator1"); };
        env.connectAlarms = [&deliver](QObject*, std::function<void(long)> slot) { deliver = std::move(slot); };
        env.openEventPage = [] {};
        // Far apart on the page's clock: every row is added at once, none gathered for later.
        env.clock = [this] { return m_steadyNs += qint64(10) * 1000 * 1000 * 1000; };
        CEventWidget page(nullptr, env);
        QVERIFY(deliver);
        CAlarmCount::Instance().Set(0, 0, 0);

        CAlarmHandle handle(m_store.get(), m_ctx, false);
        handle.SetSink([&](const Inner_Msg_t& msg) {
            if (msg.code != NOTIFY_LOG_RECORD)
                return;
            const int id = CLogService::InsertAlarmLog(msg, m_store.get());
            QVERIFY(id != 0);
            deliver(id);
        });
        CDeviceAlarmTracker tracker(
            [&handle](int device, int alarmType, int channel, qint64 time, int flag) {
                handle.PushAlarmMessage(
                    InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{device, channel, alarmType, flag, qint32(time)}));
            },
            [this] { return m_now; });
        tracker.ResetDevice(kRecorder);
        auto drain = [&] {
            while (tracker.ProcessOne() == 0) {}
            while (handle.ProcessNext() == 0) {}
        };

        QTableView* table = page.Table();
        int rowsAtMark = -1, badgeAtMark = 0;
        std::vector<int> logAtMark;
        CProcessInfoDb& db = m_store->ProcessInfoDb();
        for (const QString& s : steps) {
            if (s == QLatin1String("|")) {
                QVERIFY(db.WaitAlarmsWritten(20000));
                rowsAtMark = table->model()->rowCount();
                badgeAtMark = CAlarmCount::Instance().Unhandled();
                for (int c : channels)
                    logAtMark.push_back(AlarmRows(type, c - 1));
            } else if (s.startsWith(QLatin1Char('+'))) {
                m_now += s.mid(1).toInt();
            } else if (s == QLatin1String("x")) {
                tracker.ExpirePass();
                drain();
            } else {
                const int colon = s.indexOf(QLatin1Char(':'));
                const QByteArray report = AlarmReportBytes(s.mid(colon + 1));
                QVERIFY(
                    tracker.Enqueue(kRecorder, 1, s.mid(1, colon - 1).toInt(), report.constData(), int(report.size())));
                drain();
            }
        }
        QVERIFY(rowsAtMark >= 0);
        QVERIFY(db.WaitAlarmsWritten(20000));

        // The event list: exactly the rows of the changed channels, on top.
        QCOMPARE(table->model()->rowCount() - rowsAtMark, int(cells.size()));
        for (int r = 0; r < cells.size(); ++r) {
            QCOMPARE(table->model()->index(r, CEventWidget::kColDevice).data().toString(), QStringLiteral("NVR-64"));
            QCOMPARE(table->model()->index(r, CEventWidget::kColChannel).data().toString(), cells[r]);
        }
        // The badge counts them.
        QCOMPARE(CAlarmCount::Instance().Unhandled() - badgeAtMark, int(cells.size()));
        // The alarm log holds one record each, on its own channel.
        for (int i = 0; i < channels.size(); ++i)
            QCOMPARE(AlarmRows(type, channels[i] - 1) - logAtMark[size_t(i)], 1);
        handle.Stop(5000);
    }

    void cleanupTestCase()
    {
        m_ctx->bAcceptAll = false;
        CAlarmCount::Instance().Set(0, 0, 0);
    }
};

QTEST_MAIN(TestAlarmChannels)
#include "test_alarmchannels.moc"

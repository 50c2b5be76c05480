// Alarm start, hold and end per alarm type, on an injected clock, for every channel a report
// carries.
#include "alarmreports.h"

#include "logic/devicealarmtracker.h"

#include <QtTest>

namespace {
struct Event
{
    int device, type, channel;
    qint64 time;
    int flag;
    bool operator==(const Event& o) const
    {
        return device == o.device && type == o.type && channel == o.channel && time == o.time && flag == o.flag;
    }
};
} // namespace

Q_DECLARE_METATYPE(QList<Event>)

class TestDeviceAlarmTracker : public QObject
{
    Q_OBJECT

    qint64 m_now = 1000;
    QList<Event> m_events;

    std::unique_ptr<CDeviceAlarmTracker> Make()
    {
        m_now = 1000;
        m_events.clear();
        auto t = std::make_unique<CDeviceAlarmTracker>(
            [this](int d, int type, int ch, qint64 time, int flag) {
                m_events << Event{d, type, ch, time, flag};
            },
            [this] { return m_now; });
        t->ResetDevice(7);
        return t;
    }

    void Report(CDeviceAlarmTracker& t, int type, QByteArray states)
    {
        QVERIFY(t.Enqueue(7, 55, type, states.constData(), int(states.size())));
        QCOMPARE(t.ProcessOne(), 0);
    }

    // Events of one type and flag at one time for the channels from..to (counted from 1).
    static QList<Event> Span(int type, int from, int to, qint64 time, int flag)
    {
        QList<Event> out;
        for (int c = from; c <= to; ++c)
            out << Event{7, type, c - 1, time, flag};
        return out;
    }

    void Run(CDeviceAlarmTracker& t, const QStringList& steps)
    {
        for (const QString& s : steps) {
            if (s.startsWith(QLatin1Char('+'))) {
                m_now += s.mid(1).toInt();
            } else if (s == QLatin1String("x")) {
                t.ExpirePass();
            } else if (s.startsWith(QLatin1Char('w'))) {
                const int colon = s.indexOf(QLatin1Char(':'));
                Report(t, s.mid(1, colon - 1).toInt(), AlarmReportBytes(s.mid(colon + 1)));
            } else {
                const QStringList parts = s.mid(1).split(QLatin1Char(':'));
                QByteArray bytes;
                for (QChar c : parts[1])
                    bytes += char(c.digitValue());
                Report(t, parts[0].toInt(), bytes);
            }
        }
    }

private slots:
    // Steps: "r<type>:<bytes>" a report at the current time, "+n" the clock moves n seconds,
    // "x" an expiry pass.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<Event>>("expected");
        QTest::newRow("alarm input: start, end, nothing on a second 0")
            << QStringList{"r0:0100", "+2", "r0:0000", "+1", "r0:0000", "+20", "x"}
            << QList<Event>{{7, 0, 1, 1000, 1}, {7, 0, 1, 1002, 0}};
        QTest::newRow("motion ended by the expiry pass after the hold time")
            << QStringList{"r1:1", "+3", "r1:0", "+6", "x", "+1", "x", "+1", "r1:0"}
            << QList<Event>{{7, 1, 0, 1000, 1}, {7, 1, 0, 1010, 0}};
        QTest::newRow("motion ended by a report after the hold time")
            << QStringList{"r1:1", "+12", "r1:0"} << QList<Event>{{7, 1, 0, 1000, 1}, {7, 1, 0, 1012, 0}};
        QTest::newRow("video loss raised too long: one end, none on the clearing report")
            << QStringList{"r3:01", "+9", "x", "+1", "x", "+1", "x", "+5", "x", "r3:00"}
            << QList<Event>{{7, 3, 1, 1000, 1}, {7, 3, 1, 1010, 0}};
        QTest::newRow("video cover raised again after its end")
            << QStringList{"r2:1", "+1", "r2:0", "+1", "r2:1"}
            << QList<Event>{{7, 2, 0, 1000, 1}, {7, 2, 0, 1001, 0}, {7, 2, 0, 1002, 1}};
        QTest::newRow("disk full keeps the first value only")
            << QStringList{"r4:111", "+1", "r4:011"} << QList<Event>{{7, 4, 0, 1000, 1}, {7, 4, 0, 1001, 0}};
        QTest::newRow("human detection, untracked kinds dropped")
            << QStringList{"r12:001", "r6:1", "r9:1", "+1", "r12:000"}
            << QList<Event>{{7, 12, 2, 1000, 1}, {7, 12, 2, 1001, 0}};
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<Event>, expected);
        auto t = Make();
        Run(*t, steps);
        QCOMPARE(m_events, expected);
    }

    // A recorder with 64 channels and 64 alarm inputs (and one with 256): every channel its report
    // carries starts and ends, and a report changes only the channels whose value it changes,
    // also after the expiry pass has ended the ones that stay raised. Steps as above, and
    // "w<type>:<width>:<set channels>" a report of that width (channels counted from 1).
    void wideReports_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<Event>>("expected");
        QTest::newRow("input 1 of 64") << QStringList{"w0:64:1", "+1", "w0:64:"}
                                       << (Span(0, 1, 1, 1000, 1) + Span(0, 1, 1, 1001, 0));
        QTest::newRow("input 40 of 64") << QStringList{"w0:64:40", "+1", "w0:64:", "+1", "w0:64:"}
                                        << (Span(0, 40, 40, 1000, 1) + Span(0, 40, 40, 1001, 0));
        QTest::newRow("motion on CH40 toggled: one start, one end")
            << QStringList{"w1:64:40", "+3", "w1:64:", "+7", "x", "+1", "x"}
            << (Span(1, 40, 40, 1000, 1) + Span(1, 40, 40, 1010, 0));
        QTest::newRow("video loss on CH64, the last of 64")
            << QStringList{"w3:64:64", "+2", "w3:64:"} << (Span(3, 64, 64, 1000, 1) + Span(3, 64, 64, 1002, 0));
        QTest::newRow("motion on CH256, the last a report carries")
            << QStringList{"w1:256:256", "+12", "w1:256:"} << (Span(1, 256, 256, 1000, 1) + Span(1, 256, 256, 1012, 0));
        QTest::newRow("motion on CH9 after the expiry pass ended CH1-8, which stay raised")
            << QStringList{"w1:16:1-8", "+10", "x", "+1", "w1:16:1-9"}
            << (Span(1, 1, 8, 1000, 1) + Span(1, 1, 8, 1010, 0) + Span(1, 9, 9, 1011, 1));
        QTest::newRow("motion on CH40 among channels that stay raised past their end")
            << QStringList{"w1:64:1-32,41-64", "+10", "x", "+5", "w1:64:1-32,40-64", "+12", "w1:64:1-32,41-64", "x"}
            << (Span(1, 1, 32, 1000, 1) + Span(1, 41, 64, 1000, 1) + Span(1, 1, 32, 1010, 0) + Span(1, 41, 64, 1010, 0)
                + Span(1, 40, 40, 1015, 1) + Span(1, 40, 40, 1027, 0));
        QTest::newRow("input 40 among inputs that stay raised past their end")
            << QStringList{"w0:64:1-39,41-64", "+10", "x", "+1", "w0:64:1-64", "+1", "w0:64:1-39,41-64"}
            << (Span(0, 1, 39, 1000, 1) + Span(0, 41, 64, 1000, 1) + Span(0, 1, 39, 1010, 0) + Span(0, 41, 64, 1010, 0)
                + Span(0, 40, 40, 1011, 1) + Span(0, 40, 40, 1012, 0));
        QTest::newRow("motion cleared while held, raised again after the held end")
            << QStringList{"w1:64:40", "+2", "w1:64:", "+8", "x", "+1", "w1:64:40"}
            << (Span(1, 40, 40, 1000, 1) + Span(1, 40, 40, 1010, 0) + Span(1, 40, 40, 1011, 1));
        // The pass ends channel by channel, a channel's alarms in the order motion, video loss,
        // video cover, input, across the words of its channel sets.
        QTest::newRow("pass order over channels beyond 64 and types")
            << QStringList{"w0:256:71", "w2:256:131", "w1:256:71", "w3:256:6,200", "+10", "x"}
            << (Span(0, 71, 71, 1000, 1) + Span(2, 131, 131, 1000, 1) + Span(1, 71, 71, 1000, 1)
                + Span(3, 6, 6, 1000, 1) + Span(3, 200, 200, 1000, 1) + Span(3, 6, 6, 1010, 0)
                + Span(1, 71, 71, 1010, 0) + Span(0, 71, 71, 1010, 0) + Span(2, 131, 131, 1010, 0)
                + Span(3, 200, 200, 1010, 0));
        // The state grows when a higher channel is raised; what the lower ones hold goes along.
        QTest::newRow("motion on CH100 while CH3 runs and CH5 holds its end")
            << QStringList{"w1:8:3,5", "+2", "w1:8:3", "+3", "w1:128:3,100", "+3", "w1:128:3,5,100",
                           "+2",       "x",  "+5",     "x",  "w1:128:"}
            << (Span(1, 3, 3, 1000, 1) + Span(1, 5, 5, 1000, 1) + Span(1, 100, 100, 1005, 1) + Span(1, 3, 3, 1010, 0)
                + Span(1, 5, 5, 1010, 0) + Span(1, 100, 100, 1015, 0));
        QTest::newRow("input on CH250 after CH1, both end by reports")
            << QStringList{"w0:4:1", "+1", "w0:256:1,250", "+1", "w0:256:250", "+1", "w0:256:", "+20", "x"}
            << (Span(0, 1, 1, 1000, 1) + Span(0, 250, 250, 1001, 1) + Span(0, 1, 1, 1002, 0)
                + Span(0, 250, 250, 1003, 0));
    }

    void wideReports() { sequences(); }

    // A device's state holds the channels it raised, not the most a report can carry: reports of
    // all 256 channels cleared add nothing, a raised channel adds its own type's room only.
    void stateGrowsWithRaisedChannels()
    {
        auto t = Make();
        const size_t empty = t->StatusBytes();
        QVERIFY(empty > 0);
        for (int type : {ALARM_TYPE_INPUT, ALARM_TYPE_MOTION, ALARM_TYPE_VIDEO_LOSS, ALARM_TYPE_DISK_FULL})
            Report(*t, type, QByteArray(ALARM_MESSAGE::kDataSize, 0));
        QCOMPARE(t->StatusBytes(), empty);
        Report(*t, ALARM_TYPE_MOTION, AlarmReportBytes(QStringLiteral("256:4")));
        const size_t four = t->StatusBytes();
        // Four channels, and the device among those the expiry pass visits.
        QVERIFY2(four > empty && four - empty <= 128, qPrintable(QString::number(four - empty)));
        Report(*t, ALARM_TYPE_INPUT, AlarmReportBytes(QStringLiteral("32:1-32")));
        const size_t inputs = t->StatusBytes() - four;
        // 32 channels: a start time, a state and a flag byte each, the set the pass reads, a size.
        QVERIFY2(inputs <= 32 * 10 + 16, qPrintable(QString::number(inputs)));
        Report(*t, ALARM_TYPE_MOTION, AlarmReportBytes(QStringLiteral("256:4,256")));
        QVERIFY(t->StatusBytes() - four - inputs >= 256 * sizeof(qint64)); // a start time per channel
        t->RemoveDevice(7);
        QCOMPARE(t->StatusBytes(), size_t(0));
    }

    void reportsOutsideTheTablesAreCut()
    {
        auto t = Make();
        // Longer than the report field: the 256 channels it holds are merged, no more.
        QByteArray big(1000, 1);
        QVERIFY(t->Enqueue(7, 55, ALARM_TYPE_INPUT, big.constData(), int(big.size())));
        QCOMPARE(t->ProcessOne(), 0);
        QCOMPARE(m_events.size(), ALARM_MESSAGE::kDataSize);
        QCOMPARE(m_events.last().channel, ALARM_MESSAGE::kDataSize - 1);
        // Negative length, null data: nothing read.
        QVERIFY(t->Enqueue(7, 55, ALARM_TYPE_MOTION, big.constData(), -5));
        QVERIFY(t->Enqueue(7, 55, ALARM_TYPE_MOTION, nullptr, 10));
        QCOMPARE(t->ProcessOne(), 0);
        QCOMPARE(t->ProcessOne(), 0);
        QCOMPARE(t->ProcessOne(), 1);
        QCOMPARE(m_events.size(), ALARM_MESSAGE::kDataSize);
    }

    void devicesWithoutRecordAndFullQueue()
    {
        auto t = Make();
        const char on = 1;
        QVERIFY(t->Enqueue(8, 56, ALARM_TYPE_INPUT, &on, 1)); // never logged in
        QCOMPARE(t->ProcessOne(), 0);
        QVERIFY(m_events.isEmpty());
        // A logout removes the record: later reports are dropped.
        t->RemoveDevice(7);
        QVERIFY(t->Enqueue(7, 55, ALARM_TYPE_INPUT, &on, 1));
        QCOMPARE(t->ProcessOne(), 0);
        QVERIFY(m_events.isEmpty());
        // A stalled consumer does not make the queue grow without bound.
        for (size_t i = 0; i < CDeviceAlarmTracker::kMaxQueued; ++i)
            QVERIFY(t->Enqueue(7, 55, ALARM_TYPE_INPUT, &on, 1));
        QVERIFY(!t->Enqueue(7, 55, ALARM_TYPE_INPUT, &on, 1));
        QCOMPARE(t->QueueSize(), CDeviceAlarmTracker::kMaxQueued);
    }
};

QTEST_GUILESS_MAIN(TestDeviceAlarmTracker)
#include "test_devicealarmtracker.moc"

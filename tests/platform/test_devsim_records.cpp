// The simulated recordings across midnight: a day a search listed keeps its records when the
// date changes, as on a real recorder (an operator who searched yesterday at 23:59 still plays it).
#include "recordindex.h"

#include <QtTest>

namespace {
qint64 At(const QDate& day, int h, int m)
{
    return QDateTime(day, QTime(h, m)).toSecsSinceEpoch();
}

qint64 DayStart(const QDate& day)
{
    return At(day, 0, 0);
}

qint64 DayEnd(const QDate& day)
{
    return DayStart(day.addDays(1)) - 1;
}

// Every record of the day, as a query made at now lists them.
QVector<SRecordEntry> List(const CRecordIndex& index, int channel, const QDate& day, qint64 now)
{
    return index.Query(channel, DayStart(day), DayEnd(day), CRecordIndex::kAll, 100000, now);
}

bool Same(const QVector<SRecordEntry>& a, const QVector<SRecordEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].type != b[i].type)
            return false;
    return true;
}
} // namespace

class TestDevsimRecords : public QObject
{
    Q_OBJECT
private slots:
    void daysKeepTheirRecordsAcrossMidnight_data();
    void daysKeepTheirRecordsAcrossMidnight();
    void theStartDayAndLaterHaveNoHoles();
};

void TestDevsimRecords::daysKeepTheirRecordsAcrossMidnight_data()
{
    QTest::addColumn<QString>("emptyDays"); // "-" leaves the choice to the device
    QTest::newRow("day two back empty") << QStringLiteral("2");
    QTest::newRow("no empty day") << QString();
    QTest::newRow("chosen by the device") << QStringLiteral("-");
}

void TestDevsimRecords::daysKeepTheirRecordsAcrossMidnight()
{
    QFETCH(QString, emptyDays);
    RosterRecords rec;
    rec.segment = 120;
    rec.gap = 10;
    rec.days = 3;
    rec.emptyDaysGiven = emptyDays != QLatin1String("-");
    if (rec.emptyDaysGiven && !emptyDays.isEmpty())
        rec.emptyDays << emptyDays.toInt();
    const QDate start(2026, 12, 13);
    const CRecordIndex index(rec, QStringLiteral("IPC-Play"), start);
    const qint64 before = At(start, 23, 59);
    const qint64 after = At(start.addDays(1), 0, 1);

    for (int channel = 0; channel < 4; ++channel) {
        for (int back = 1; back < rec.days; ++back) {
            const QDate day = start.addDays(-back);
            const QVector<SRecordEntry> listed = List(index, channel, day, before);
            if (rec.emptyDaysGiven)
                QVERIFY2(listed.isEmpty() == rec.emptyDays.contains(back), qPrintable(day.toString(Qt::ISODate)));
            QVERIFY2(Same(List(index, channel, day, after), listed), qPrintable(day.toString(Qt::ISODate)));
            // Each listed record is found again to be played after midnight.
            for (const SRecordEntry& e : listed) {
                SRecordEntry found;
                QVERIFY(index.Find(channel, e.start, after, found));
                QCOMPARE(found.end, e.end);
            }
        }
        // Beyond the days the device keeps there is nothing, before or after midnight.
        QVERIFY(List(index, channel, start.addDays(-rec.days), before).isEmpty());
        QVERIFY(List(index, channel, start.addDays(-rec.days), after).isEmpty());
    }
}

void TestDevsimRecords::theStartDayAndLaterHaveNoHoles()
{
    RosterRecords rec;
    rec.segment = 600;
    rec.gap = 60;
    rec.days = 2;
    rec.emptyDaysGiven = true;
    const QDate start(2026, 12, 13);
    const CRecordIndex index(rec, QStringLiteral("NVR-1"), start);
    const qint64 now = At(start.addDays(1), 2, 5);

    // The start day: every segment, the last one ending at the end of its slot; the next day up to
    // now, its current segment ending at now.
    const QVector<SRecordEntry> first = List(index, 0, start, now);
    QCOMPARE(first.size(), 86400 / rec.segment);
    QCOMPARE(first.last().end, DayEnd(start) - rec.gap);
    const QVector<SRecordEntry> next = List(index, 0, start.addDays(1), now);
    QCOMPARE(next.size(), (2 * 3600 + 5 * 60) / rec.segment + 1);
    QCOMPARE(next.last().end, now);
    for (int i = 1; i < next.size(); ++i)
        QCOMPARE(next[i].start - next[i - 1].start, qint64(rec.segment));
    // A past day keeps one segment in eight out, so the day before the start has holes somewhere.
    const QVector<SRecordEntry> past = List(index, 0, start.addDays(-1), now);
    QVERIFY(!past.isEmpty());
    QVERIFY(past.size() < 86400 / rec.segment);
}

QTEST_GUILESS_MAIN(TestDevsimRecords)
#include "test_devsim_records.moc"

#include "handles/localrecordfiles.h"

#include "core/playbackrecords.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr qint64 kGb = 1024LL * 1024 * 1024;
constexpr qint64 kMargin = 300LL * 1024 * 1024;
} // namespace

// Whether a record click may record: the minimum free space and the margin above it where the
// cleanup starts, with overwriting on or off, and what the operator is told when it may not.
class TestLocalRecordFiles : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void recordClickAtTheMinimum_data()
    {
        QTest::addColumn<qint64>("free"); // before the cleanup
        QTest::addColumn<bool>("cover");
        QTest::addColumn<qint64>("freed"); // what the cleanup frees
        QTest::addColumn<bool>("ends");    // the cleanup ends within the wait
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("cleanups");
        QTest::addColumn<QString>("told"); // a part of the refusal
        QTest::newRow("room") << 2 * kGb + kMargin << false << qint64(0) << true << 0 << 0 << "";
        QTest::newRow("in the margin, cover: cleanup, records")
            << 2 * kGb + 1 << true << qint64(0) << true << 0 << 1 << "";
        QTest::newRow("in the margin, no cover: records") << 2 * kGb << false << qint64(0) << true << 0 << 0 << "";
        QTest::newRow("at the minimum, cover: room made, records")
            << 2 * kGb - 1 << true << 5 * kGb << true << 0 << 1 << "";
        QTest::newRow("at the minimum, cover: nothing to remove")
            << 2 * kGb - 1 << true << qint64(0) << true << -2 << 1 << "No older recording";
        QTest::newRow("at the minimum, cover: cleanup still running")
            << 2 * kGb - 1 << true << 5 * kGb << false << -2 << 1 << "still making room";
        QTest::newRow("at the minimum, no cover")
            << 2 * kGb - 1 << false << 5 * kGb << true << -2 << 0 << "Overwriting old recordings is off";
        QTest::newRow("unreadable") << qint64(-1) << true << qint64(0) << true << -2 << 0 << "cannot be read";
    }
    void recordClickAtTheMinimum()
    {
        QFETCH(qint64, free);
        QFETCH(bool, cover);
        QFETCH(qint64, freed);
        QFETCH(bool, ends);
        QFETCH(int, result);
        QFETCH(int, cleanups);
        QFETCH(QString, told);
        CLocalRecordFiles files([] { return nullptr; });
        qint64 now = free;
        int started = 0, waits = 0;
        files.SetFreeSpaceProbe([&](const QString&) { return now; });
        files.SetCleanupStarter([&] { ++started; });
        files.SetCleanupWaiter([&](int ms) {
            ++waits;
            if (ms <= 0 || ms > 10000)
                return false; // a wait of the window's thread is bounded
            if (ends)
                now += freed;
            return ends;
        });
        files.SetMinimumFree([] { return 2 * kGb; }, kMargin);
        QCOMPARE(files.CheckSpace(m_dir.path(), cover), result);
        QCOMPARE(started, cleanups);
        QVERIFY(waits <= started);
        if (told.isEmpty()) {
            QVERIFY(files.RefusalText().isEmpty());
        } else {
            QVERIFY2(files.RefusalText().contains(told), qPrintable(files.RefusalText()));
            QVERIFY2(files.RefusalText().contains(m_dir.path()), qPrintable(files.RefusalText()));
            // Never the words of a recording stopped for a full disk.
            QVERIFY(!files.RefusalText().contains("stoped"));
        }
        QCOMPARE(files.CheckSpace(QString(), cover), -1);
    }

    // Times the index cannot hold (32 bits) are refused with words, never wrapped into a start
    // before 1970 that the cleanup would take first.
    void recordTimesOutsideTheIndexAreRefused_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("told");
        QTest::newRow("2026") << QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC) << true << "";
        QTest::newRow("last second of 2038")
            << QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::max(), Qt::UTC) << true << "";
        QTest::newRow("2100") << QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC) << false << "2100-01-01";
        QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC) << false << "1969-12-31";
    }
    void recordTimesOutsideTheIndexAreRefused()
    {
        QFETCH(QDateTime, start);
        QFETCH(bool, taken);
        QFETCH(QString, told);
        const QString path = m_dir.path() + "/1_Gate_1_1_21000101000000.h264";
        VG_Record_File_Info r;
        QString why;
        const qint64 t = start.toSecsSinceEpoch();
        QCOMPARE(CLocalRecordFiles::MakeRecord(1, "10.0.0.5", path, false, 4, 0, t, t, &r, &why), taken);
        if (taken) {
            QCOMPARE(qint64(r.startTime), t);
            QVERIFY(why.isEmpty());
        } else {
            QVERIFY2(why.contains(told) && why.contains("2038"), qPrintable(why));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalRecordFiles)
#include "test_localrecordfiles.moc"

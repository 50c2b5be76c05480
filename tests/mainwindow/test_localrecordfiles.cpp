#include "dbfixture.h"
#include "testdisks.h"
#include "handles/localrecordfiles.h"

#include "core/appcontext.h"
#include "core/playbackrecords.h"
#include "data/storageindex.h"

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

    // A record-disk look left running at the close goes on after the index was freed: its start
    // of the cleanup, its wait for it and a row it enters make no index anew during the teardown.
    void aLookLeftAtTheCloseMakesNoIndex()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        const QString dataFolder = ctx->strDataFolder;
        QTemporaryDir data;
        QVERIFY(data.isValid());
        ctx->strDataFolder = data.path();
        const auto restore = qScopeGuard([&] {
            CStorageIndex::DestroyInstance();
            CStorageIndex::AllowInstance();
            ctx->strDataFolder = dataFolder;
        });
        CLocalRecordFiles files([] { return nullptr; });
        // Below the minimum with overwriting on: the look starts the cleanup and waits for it.
        files.SetFreeSpaceProbe([](const QString&) { return kGb; });
        files.SetMinimumFree([] { return 2 * kGb; }, kMargin);
        QVERIFY(CStorageIndex::GetInstance());
        const auto look = files.SpaceLook(m_dir.path(), true);
        CStorageIndex::DestroyInstance(); // the close
        const CLocalRecordFiles::SSpaceLook found = look();
        files.StartCleanup();
        QVERIFY(
            !files.IndexPicture(1, 1, 0, m_dir.path() + "/1_Gate_1_1_20261201080000.jpg", 1796112000, 2048, QString()));
        QVERIFY(found.here);
        QCOMPARE(found.free, kGb);
        QVERIFY(!CStorageIndex::PeekInstance());
        QVERIFY(!CStorageIndex::GetInstance());
        // A window that starts makes it again.
        CStorageIndex::AllowInstance();
        QVERIFY(CStorageIndex::GetInstance());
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

    // A recording whose record disk goes away while it records (unmounted lazily: the open file
    // is written on into the detached disk) cannot be looked at when it closes; it gets its row
    // from its recording times all the same, unlisted while the disk is away and listed once it
    // is back. A file gone while its folder is there gets none.
    void recordingClosedWhileItsDiskIsAway()
    {
        if (const QString why = CTestDisks::WhyNot(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1: real disks are mounted here").arg(why)));
        SetUpProgramFolder(m_dir);
        const QString data = m_dir.path() + "/data", folder = m_dir.path() + "/records",
                      image = m_dir.path() + "/away.img";
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(folder));
        QVERIFY(CTestDisks::MakeImage(image, 16));
        CTestDisks disks;
        QVERIFY(disks.MountImage(image, folder));
        CStorageIndex index(data);
        index.SetRecordFolder(folder);
        QVERIFY(index.ClaimFolder(folder));
        CLocalRecordFiles files([] { return nullptr; });
        files.SetIndexWriter([&](const VG_Record_File_Info& r) { return index.InsertRecord(r); });
        files.SetAwayCheck([&](const QString& f) { return index.RecordDiskAway(f); });
        PLAYBACK_QUERY query;
        query.deviceId = 1;
        query.channel = 0;
        query.recordType = CStorageIndex::kManualRecordType;
        query.startTime = 0;
        query.endTime = 100000;
        VG_Record_File_Info out[8];
        QStringList away;

        // Its folder there, the file gone: nothing to enter.
        QCOMPARE(files.RecordingFinished(1, 0, folder + "/gone.h264", 1000, 1060, folder),
                 CLocalRecordFiles::EFinished::Done);
        QCOMPARE(index.QueryRecords(query, out, 8, &away), 0);

        const QString path = folder + "/1_Gate_1_1_19700101001640.h264";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(4096, 'x')) == 4096 && file.flush());
        QVERIFY(disks.Unmount(folder));
        QVERIFY(file.write(QByteArray(4096, 'y')) == 4096);
        file.close(); // the detached disk goes with its last open file
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(files.RecordingFinished(1, 0, path, 1000, 1060, folder), CLocalRecordFiles::EFinished::Done);
        QCOMPARE(index.QueryRecords(query, out, 8, &away), 0);
        QVERIFY2(away.contains(folder), qPrintable(away.join(", ")));

        QVERIFY(disks.MountImage(image, folder));
        QCOMPARE(QFileInfo(path).size(), qint64(8192));
        away.clear();
        QCOMPARE(index.QueryRecords(query, out, 8, &away), 1);
        QCOMPARE(QString::fromUtf8(out[0].filePath), path);
        QCOMPARE(qint64(out[0].startTime), qint64(1000));
        QCOMPARE(qint64(out[0].endTime), qint64(1060));
        QVERIFY(away.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLocalRecordFiles)
#include "test_localrecordfiles.moc"

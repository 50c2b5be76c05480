// What the client and the backup program share about their disk: each measures what its own
// running recordings write and how fast the disk falls (the margin it keeps), and sizes compared in
// one sentence read apart.
#include "diskdrop.h"
#include "foldermark.h"
#include "recordremoval.h"
#include "regularfile.h"
#include "sizewords.h"
#include "writerate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kKb = 1024, kMb = 1024 * kKb, kGb = 1024 * kMb;

// Only the size counts: the file grows without its bytes being written.
bool Grow(const QString& path, qint64 bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.resize(f.size() + bytes);
}

} // namespace

class TestRecordSpace : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    qint64 m_nowMs = 1000000;

    QString File(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    // Two programs on one disk each measure their own recordings: what one writes is not the
    // other's margin.
    void eachProgramMeasuresItsOwn()
    {
        CWriteRate client, backup;
        client.SetClock([this] { return m_nowMs; });
        backup.SetClock([this] { return m_nowMs; });
        const QString live = File("live.mp4"), kept = File("7_Gate_1_1_20261214_100000_regular.avi");
        CWriteRate::Entry recording(client, live);
        CWriteRate::Entry channel(backup, kept);
        QCOMPARE(client.Running(), 1);
        QCOMPARE(backup.Running(), 1);
        m_nowMs += CWriteRate::kWindowMs;
        QVERIFY(Grow(live, 10 * kMb) && Grow(kept, kMb));
        QCOMPARE(client.BytesPerSecond(), 2 * kMb);
        QCOMPARE(backup.BytesPerSecond(), kMb / 5);
        QCOMPARE(backup.MarginBytes(1000), kMb / 5);
        QCOMPARE(client.MarginBytes(5000), 10 * kMb);
    }

    // A recording that goes on in a new file keeps its rate: the margin does not fall to nothing
    // at each new file, and follows the new file from its first full window.
    void rateGoesOnIntoTheNextFile_data()
    {
        QTest::addColumn<bool>("moved"); // false: a new entry for the new file
        QTest::addColumn<qint64>("rightAfter");
        QTest::newRow("moved to the next file") << true << 2 * kMb;
        QTest::newRow("a new entry") << false << qint64(0);
    }
    void rateGoesOnIntoTheNextFile()
    {
        QFETCH(bool, moved);
        QFETCH(qint64, rightAfter);
        static int run = 0;
        ++run;
        CWriteRate rate;
        rate.SetClock([this] { return m_nowMs; });
        const QString first = File("first") + QString::number(run), next = File("next") + QString::number(run);
        CWriteRate::Entry entry(rate, first);
        for (int i = 0; i < 3; ++i) {
            m_nowMs += CWriteRate::kWindowMs;
            QVERIFY(Grow(first, 10 * kMb));
        }
        QCOMPARE(rate.BytesPerSecond(), 2 * kMb);
        if (moved)
            entry.MoveTo(next);
        else
            entry = CWriteRate::Entry(rate, next);
        QCOMPARE(rate.BytesPerSecond(), rightAfter);
        // The next file at half the rate: it counts from its first full window.
        m_nowMs += CWriteRate::kWindowMs;
        QVERIFY(Grow(next, 5 * kMb));
        QCOMPARE(rate.BytesPerSecond(), kMb);
        QCOMPARE(rate.Running(), 1);
    }

    // On a shared disk the margin is what the disk loses until the next look: the larger of our
    // recording's writes and the disk's fall between looks, whoever wrote it. A rise (a removal) is
    // no gain and starts a new stretch; a fall of long ago no longer counts; with none of ours
    // running nothing is kept.
    void marginCountsWhatTheDiskLoses_data()
    {
        QTest::addColumn<qint64>("otherPerSecond"); // what the other program writes a second
        QTest::addColumn<bool>("removal");          // room made between two looks
        QTest::addColumn<qint64>("quietSeconds");   // looks with no other writes before the margin
        QTest::addColumn<bool>("ours");             // our recording runs
        QTest::addColumn<qint64>("margin");         // in 5 s
        QTest::newRow("the other program writes more") << 3 * kMb << false << qint64(0) << true << 20 * kMb;
        QTest::newRow("ours alone") << qint64(0) << false << qint64(0) << true << 5 * kMb;
        QTest::newRow("a removal is no gain") << 3 * kMb << true << qint64(0) << true << 20 * kMb;
        QTest::newRow("its writes of long ago") << 3 * kMb << false << CDiskDrop::kSpanMs / 1000 + 1 << true << 5 * kMb;
        QTest::newRow("none of ours runs") << 3 * kMb << false << qint64(0) << false << qint64(0);
    }
    void marginCountsWhatTheDiskLoses()
    {
        QFETCH(qint64, otherPerSecond);
        QFETCH(bool, removal);
        QFETCH(qint64, quietSeconds);
        QFETCH(bool, ours);
        QFETCH(qint64, margin);
        static int run = 0;
        const QString live = File("shared") + QString::number(++run);
        CWriteRate rate;
        rate.SetClock([this] { return m_nowMs; });
        qint64 free = 10 * kGb;
        rate.SetFreeSpace([&](const QString& folder) { return folder == m_dir.path() ? free : -1; });
        auto recording = std::make_unique<CWriteRate::Entry>(rate, live);
        // A look a second, as the backup program takes them; ours writes 1 MB a second.
        const auto second = [&](qint64 other) {
            m_nowMs += 1000;
            free -= kMb + other;
            return Grow(live, kMb);
        };
        for (int i = 0; i < 8; ++i) {
            QVERIFY(second(otherPerSecond));
            if (removal && i == 5)
                free += 50 * kMb; // the other program's cleanup: the stretch with it is not counted
            rate.MarginBytes(m_dir.path(), 1000);
        }
        for (qint64 i = 0; i < quietSeconds; ++i) {
            QVERIFY(second(0));
            rate.MarginBytes(m_dir.path(), 1000);
        }
        if (!ours)
            recording.reset();
        QCOMPARE(rate.MarginBytes(m_dir.path(), 5000), margin);
    }

    // A recording whose disk stops answering holds only those that measure it: the other entries
    // start, move on and end meanwhile (a playback clip ends on the window's thread).
    void aHungFileHoldsOnlyItsMeasure_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("running") << "running";
        QTest::newRow("start and end") << "start and end";
        QTest::newRow("next file") << "next file";
    }
    void aHungFileHoldsOnlyItsMeasure()
    {
        QFETCH(QString, meanwhile);
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable released;
            bool held = true;
            std::atomic<int> measures{0};
        };
        const auto hold = std::make_shared<Hold>();
        const auto release = [hold] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->held = false;
            hold->released.notify_all();
        };
        const QString hung = File("hung.mp4"), other = File("other.mp4");
        CWriteRate rate;
        rate.SetClock([this] { return m_nowMs; });
        CWriteRate::Entry recording(rate, hung);
        CWriteRate::Entry moving(rate, other);
        rate.SetFileSize([hold, hung](const QString& path) -> qint64 {
            if (path != hung)
                return 0;
            ++hold->measures;
            std::unique_lock<std::mutex> lock(hold->mutex);
            // Bounded, so that a lock held across it ends the test instead of holding it.
            hold->released.wait_for(lock, std::chrono::seconds(3), [&] { return !hold->held; });
            return 0;
        });
        std::thread measure([&rate] { rate.BytesPerSecond(); });
        const auto joined = qScopeGuard([&] {
            release();
            measure.join();
        });
        QTRY_COMPARE_WITH_TIMEOUT(hold->measures.load(), 1, 10000);

        QElapsedTimer taken;
        taken.start();
        if (meanwhile == QLatin1String("running")) {
            QCOMPARE(rate.Running(), 2);
        } else if (meanwhile == QLatin1String("start and end")) {
            CWriteRate::Entry clip(rate, File("clip.mp4"));
            QCOMPARE(rate.Running(), 3);
        } else {
            moving.MoveTo(File("other2.mp4"));
        }
        QVERIFY2(taken.elapsed() < 1000, qPrintable(QString::number(taken.elapsed())));
        QCOMPARE(rate.Running(), 2);
    }

    // Sizes compared in one sentence ("has %1 free, less than the %2 kept free"): one decimal
    // while that tells them apart, else more decimals, then a smaller unit, at last bytes.
    void sizesReadApart_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<QString>("keptText");
        QTest::newRow("equal") << kGb << kGb << "1.0 GB"
                               << "1.0 GB";
        QTest::newRow("apart at one decimal") << kGb + kGb / 2 << 2 * kGb << "1.5 GB"
                                              << "2.0 GB";
        QTest::newRow("units apart") << 1023 * kMb << kGb << "1023.0 MB"
                                     << "1.0 GB";
        QTest::newRow("a megabyte short of a 3 MB margin") << kGb + 2 * kMb << kGb + 3 * kMb << "1.002 GB"
                                                           << "1.003 GB";
        QTest::newRow("100 KB apart") << kGb + 100 * kKb << kGb + 200 * kKb << "1024.1 MB"
                                      << "1024.2 MB";
        QTest::newRow("10 KB apart") << kGb + 10 * kKb << kGb + 20 * kKb << "1024.01 MB"
                                     << "1024.02 MB";
        // 1024.0 MB is 1.0 GB: the units alone do not tell them apart.
        QTest::newRow("rounds up to the next unit") << kGb - 10 * kKb << kGb << "1023.99 MB"
                                                    << "1024.00 MB";
        QTest::newRow("a byte short") << kGb - 1 << kGb << "1073741823 bytes"
                                      << "1073741824 bytes";
        QTest::newRow("bytes") << qint64(512) << qint64(700) << "512 bytes"
                               << "700 bytes";
        QTest::newRow("nothing free") << qint64(0) << kMb << "0 bytes"
                                      << "1.0 MB";
    }
    void sizesReadApart()
    {
        QFETCH(qint64, free);
        QFETCH(qint64, kept);
        QFETCH(QString, freeText);
        QFETCH(QString, keptText);
        const QPair<QString, QString> texts = CSizeWords::Apart(free, kept);
        QCOMPARE(texts.first, freeText);
        QCOMPARE(texts.second, keptText);
        QCOMPARE(CSizeWords::Apart(kept, free), qMakePair(keptText, freeText));
    }

    // Alone, a size reads as the logs always said it.
    void sizeAlone_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("bytes") << qint64(1000);
        QTest::newRow("KB") << 1536 * kKb / 1024;
        QTest::newRow("MB") << 512 * kMb;
        QTest::newRow("GB") << 3 * kGb + kGb / 4;
        QTest::newRow("TB") << 2048 * kGb;
    }
    void sizeAlone()
    {
        QFETCH(qint64, bytes);
        QCOMPARE(CSizeWords::Size(bytes), QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat));
    }

    // What the start's mend kept of a recording goes with it: removed with it (so the space freed
    // is both files'), or once it is gone; it stays while the recording is used and stays.
    void keptBytesGoWithTheirRecording_data()
    {
        QTest::addColumn<bool>("recording"); // on disk
        QTest::addColumn<bool>("used");
        QTest::addColumn<int>("result");
        using R = CRecordRemoval::Result;
        QTest::newRow("removed") << true << false << int(R::Removed);
        QTest::newRow("in use") << true << true << int(R::InUse);
        QTest::newRow("recording gone before") << false << false << int(R::Gone);
    }
    void keptBytesGoWithTheirRecording()
    {
        QFETCH(bool, recording);
        QFETCH(bool, used);
        QFETCH(int, result);
        const QString path = File("00_Gate_1_20261214_100000.mp4");
        const QString kept = path + QLatin1String(CRecordRemoval::kKeptSuffix);
        QFile::remove(path);
        if (recording)
            QVERIFY(Grow(path, kMb));
        QVERIFY(Grow(kept, 2 * kMb));
        int user = -1;
        if (used) {
            user = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(user >= 0 && ::flock(user, LOCK_SH | LOCK_NB) == 0);
        }
        QCOMPARE(int(CRecordRemoval::RemoveUnlessUsed(path)), result);
        if (user >= 0)
            ::close(user);
        QCOMPARE(QFile::exists(path), used);
        QCOMPARE(QFile::exists(kept), used);
        QFile::remove(path);
        QFile::remove(kept);
    }

    // A small file the programs keep for themselves is read only when it is a regular file no
    // larger than its bound: a pipe, a device or a link to one at its name is never opened to be
    // read, so nothing waits on it or reads for ever; a folder's mark is read the same way.
    void smallFilesAreReadBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::newRow("a mark") << "mark" << int(CRegularFile::EResult::Read);
        QTest::newRow("nothing") << "none" << int(CRegularFile::EResult::Missing);
        QTest::newRow("a pipe") << "fifo" << int(CRegularFile::EResult::NotRegular);
        QTest::newRow("a link to /dev/zero") << "zero" << int(CRegularFile::EResult::NotRegular);
        QTest::newRow("a folder") << "folder" << int(CRegularFile::EResult::NotRegular);
        QTest::newRow("too large") << "large" << int(CRegularFile::EResult::TooLarge);
        QTest::newRow("a link to a mark") << "link" << int(CRegularFile::EResult::Read);
    }
    void smallFilesAreReadBounded()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        const QString folder = m_dir.filePath(QStringLiteral("bounded_") + kind);
        QVERIFY(QDir().mkpath(folder));
        const QString mark = CFolderMark::PathIn(folder);
        const QByteArray id = "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f\n";
        const QString elsewhere = m_dir.filePath(QStringLiteral("mark_elsewhere"));
        if (kind == QLatin1String("mark")) {
            QFile f(mark);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(id) == id.size());
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(mark).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), mark));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(mark));
        } else if (kind == QLatin1String("large")) {
            QVERIFY(Grow(mark, 300));
        } else if (kind == QLatin1String("link")) {
            QFile f(elsewhere);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(id) == id.size());
            f.close();
            QVERIFY(QFile::link(elsewhere, mark));
        }
        QElapsedTimer took;
        took.start();
        QByteArray bytes;
        QString why;
        QCOMPARE(int(CRegularFile::Read(mark, 256, &bytes, &why)), result);
        const bool read = result == int(CRegularFile::EResult::Read);
        QCOMPARE(bytes, read ? id : QByteArray());
        QCOMPARE(why.isEmpty(), read || result == int(CRegularFile::EResult::Missing));
        QCOMPARE(CFolderMark::Read(folder), read ? QString::fromLatin1(id).trimmed() : QString());
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestRecordSpace)
#include "test_recordspace.moc"

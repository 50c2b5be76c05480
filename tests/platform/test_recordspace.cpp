// What the client and the backup program share about their disk: each measures what its own
// running recordings write (the margin it keeps), and sizes compared in one sentence read apart.
#include "sizewords.h"
#include "writerate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestRecordSpace)
#include "test_recordspace.moc"

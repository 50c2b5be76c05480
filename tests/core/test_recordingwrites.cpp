// What the running recordings write, measured from their files' growth, and the margin the free
// space keeps above the minimum for it until the next look: none running, none kept.
#include "core/freespacerule.h"
#include "core/recordingwrites.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class TestRecordingWrites : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    qint64 m_nowMs = 1000000;

    QString File(int n) const { return m_dir.filePath(QStringLiteral("rec%1.mp4").arg(n)); }
    // Only the size counts: the file grows without its bytes being written.
    static bool Grow(const QString& path, qint64 bytes)
    {
        QFile f(path);
        return f.open(QIODevice::Append) && f.resize(f.size() + bytes);
    }

private slots:
    void init()
    {
        CRecordingWrites::SetClock([this] { return m_nowMs; });
    }
    void cleanup() { CRecordingWrites::SetClock(nullptr); }

    // Each step: the clock moves on by ms while each of the recordings writes bytes; then the
    // rate of all of them together is read.
    void rateFollowsTheFiles_data()
    {
        QTest::addColumn<int>("recordings");
        QTest::addColumn<QList<qint64>>("ms");
        QTest::addColumn<QList<qint64>>("bytes");
        QTest::addColumn<QList<qint64>>("rate"); // bytes a second, all together
        constexpr qint64 kMb = 1024 * 1024;
        QTest::newRow("none running") << 0 << QList<qint64>{5000} << QList<qint64>{0} << QList<qint64>{0};
        QTest::newRow("nothing written yet") << 2 << QList<qint64>{300} << QList<qint64>{0} << QList<qint64>{0};
        // A key frame in the first moments is not taken for a second's rate.
        QTest::newRow("first half second")
            << 1 << QList<qint64>{500} << QList<qint64>{300 * 1024} << QList<qint64>{300 * 1024};
        QTest::newRow("first window") << 1 << QList<qint64>{2000} << QList<qint64>{2 * kMb} << QList<qint64>{kMb};
        QTest::newRow("four at a megabyte a second, 72 s")
            << 4 << QList<qint64>{5000, 5000, 62000} << QList<qint64>{5 * kMb, 5 * kMb, 62 * kMb}
            << QList<qint64>{4 * kMb, 4 * kMb, 4 * kMb};
        // A stream that writes more (motion, a main stream) counts at once; one that writes less
        // counts from its next full window.
        QTest::newRow("rises within a window")
            << 1 << QList<qint64>{5000, 2000} << QList<qint64>{5 * kMb, 4 * kMb} << QList<qint64>{kMb, 2 * kMb};
        QTest::newRow("falls over a window") << 1 << QList<qint64>{5000, 2000, 3000} << QList<qint64>{10 * kMb, 0, 0}
                                             << QList<qint64>{2 * kMb, 2 * kMb, 0};
    }
    void rateFollowsTheFiles()
    {
        QFETCH(int, recordings);
        QFETCH(QList<qint64>, ms);
        QFETCH(QList<qint64>, bytes);
        QFETCH(QList<qint64>, rate);
        static int run = 0;
        ++run;
        std::vector<CRecordingWrites::Entry> running;
        QStringList files;
        for (int i = 0; i < recordings; ++i) {
            files << File(run * 100 + i);
            running.emplace_back(files.last()); // before its first byte
        }
        QCOMPARE(CRecordingWrites::Running(), recordings);
        for (int step = 0; step < ms.size(); ++step) {
            m_nowMs += ms[step];
            for (const QString& f : std::as_const(files))
                QVERIFY(Grow(f, bytes[step]));
            QCOMPARE(CRecordingWrites::BytesPerSecond(), rate[step]);
        }
        running.clear();
        QCOMPARE(CRecordingWrites::Running(), 0);
        QCOMPARE(CRecordingWrites::BytesPerSecond(), qint64(0));
    }

    // The margin is what the running recordings write until the next look, bounded; a moved
    // entry counts once, an ended one not at all.
    void marginIsTheNextLooksWrites()
    {
        QCOMPARE(CFreeSpaceRule::MarginBytes(), qint64(0)); // none running: no margin
        const QString a = File(1), b = File(2);
        auto first = std::make_unique<CRecordingWrites::Entry>(a);
        CRecordingWrites::Entry second(b);
        CRecordingWrites::Entry moved(std::move(second));
        QCOMPARE(CRecordingWrites::Running(), 2);
        m_nowMs += CRecordingWrites::kWindowMs;
        QVERIFY(Grow(a, 5 * 1000 * 1000) && Grow(b, 10 * 1000 * 1000));
        QCOMPARE(CFreeSpaceRule::MarginBytes(5000), qint64(15 * 1000 * 1000));
        QCOMPARE(CFreeSpaceRule::MarginBytes(200), qint64(600 * 1000));
        first.reset();
        QCOMPARE(CRecordingWrites::Running(), 1);
        QCOMPARE(CFreeSpaceRule::MarginBytes(5000), qint64(10 * 1000 * 1000));
        // A file that seems to grow without bound (copied over) counts at most the bound.
        QCOMPARE(CFreeSpaceRule::MarginFor(qint64(1) << 40, 5000), 5 * CFreeSpaceRule::kWriteBytesPerSecond);
        QCOMPARE(CFreeSpaceRule::MarginFor(-1, 5000), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestRecordingWrites)
#include "test_recordingwrites.moc"

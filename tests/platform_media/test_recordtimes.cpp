// When a recording file plays on the clock: the time of its first picture as the file keeps it,
// and the rule that makes an index row of it from the moments it was asked for and closed.
#include "recordingfixture.h"
#include "recordtimes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
constexpr qint64 kClickMs = 1700000010300;   // the record click, at 10.3 s
constexpr qint64 kAsked = kClickMs / 1000;   // what the name carries: the whole second
constexpr qint64 kFirstMs = kClickMs + 1500; // the first key frame
} // namespace

class TestRecordTimes : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Each format keeps its first picture's time: the raw one in its frame header, AVI and MP4 in
    // the note in their head; the whole row follows from it.
    void firstPictureKept_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("raw") << 0;
        QTest::newRow("avi") << 1;
        QTest::newRow("mp4") << 2;
    }
    void firstPictureKept()
    {
        QFETCH(int, format);
        const std::string path = m_dir.filePath(QStringLiteral("rec%1").arg(format)).toStdString();
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(path, format, 7, kFirstMs, m_dir.path().toStdString(), &why),
                 why.c_str());
        int64_t first = 0;
        QVERIFY(CRecordTimes::FirstPictureMs(path, &first));
        QCOMPARE(qint64(first), kFirstMs);
        SRecordTimes t;
        QVERIFY2(CRecordTimes::Read(path, kAsked, (kAsked + 9) * 1000, &t, &why), why.c_str());
        QVERIFY(t.fromPictures);
        QCOMPARE(qint64(t.firstMs), kFirstMs);
        QCOMPARE(qint64(t.start), kAsked + 2); // 11.8 s
        QCOMPARE(qint64(t.end), kAsked + 9);   // 18.8 s; raw to its last picture, 18.55 s
    }

    // A file that keeps no such time (another program's, or junk) and what is no regular file say
    // so, without blocking on a pipe.
    void noFirstPicture()
    {
        const QString junk = m_dir.filePath(QStringLiteral("junk.mp4"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'z'));
        f.close();
        int64_t first = 0;
        QVERIFY(!CRecordTimes::FirstPictureMs(junk.toStdString(), &first));
        const QString pipe = m_dir.filePath(QStringLiteral("pipe.avi"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!CRecordTimes::FirstPictureMs(pipe.toStdString(), &first));
        QVERIFY(!CRecordTimes::FirstPictureMs(m_dir.filePath(QStringLiteral("none")).toStdString(), &first));
        SRecordTimes t;
        std::string why;
        QVERIFY(!CRecordTimes::Read(junk.toStdString(), kAsked, (kAsked + 9) * 1000, &t, &why));
        QVERIFY(!why.empty());
    }

    // The rule: the first picture when the device's clock fits the moments the file was asked for
    // and closed, else the moment it was asked for; the end never past the close.
    void span_data()
    {
        QTest::addColumn<qint64>("closedMs");
        QTest::addColumn<qint64>("firstMs"); // 0: the file keeps none
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<qint64>("start"); // seconds after kAsked
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("fromPictures");
        const qint64 closed = (kAsked + 19) * 1000;
        QTest::newRow("key frame 1.5 s after the click")
            << closed << kFirstMs << qint64(7000) << qint64(2) << qint64(9) << true;
        QTest::newRow("no time kept: from the click's second")
            << closed << qint64(0) << qint64(7000) << qint64(0) << qint64(7) << false;
        QTest::newRow("device clock an hour behind")
            << closed << kFirstMs - 3600 * 1000 << qint64(7000) << qint64(0) << qint64(7) << false;
        QTest::newRow("device clock a day ahead")
            << closed << kFirstMs + 86400 * 1000 << qint64(7000) << qint64(0) << qint64(7) << false;
        QTest::newRow("device clock a little behind the click")
            << closed << kClickMs - 1000 << qint64(7000) << qint64(0) << qint64(7) << true;
        QTest::newRow("length past the close")
            << closed << kFirstMs << qint64(60000) << qint64(2) << qint64(19) << true;
        QTest::newRow("first picture at the close")
            << closed << closed << qint64(0) << qint64(19) << qint64(19) << true;
        QTest::newRow("closed before it was asked for")
            << kAsked * 1000 - 5000 << kFirstMs << qint64(7000) << qint64(0) << qint64(0) << true;
    }
    void span()
    {
        QFETCH(qint64, closedMs);
        QFETCH(qint64, firstMs);
        QFETCH(qint64, lengthMs);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, fromPictures);
        const SRecordTimes t = CRecordTimes::Span(kAsked, closedMs, firstMs, lengthMs);
        QCOMPARE(qint64(t.start) - kAsked, start);
        QCOMPARE(qint64(t.end) - kAsked, end);
        QCOMPARE(t.fromPictures, fromPictures);
        QVERIFY(t.end >= t.start);
    }
};

QTEST_GUILESS_MAIN(TestRecordTimes)
#include "test_recordtimes.moc"

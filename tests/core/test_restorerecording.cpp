// The operator's road back from the start's mend, walked in the real program: a recording the
// mend changed is put back byte for byte by `lumora --restore-recording <recording>`, plays as it
// did, and the command says what it did; what it cannot do it says, changing nothing.
#include "mp4files.h"
#include "recordingfixture.h"
#include "recordmend.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {

constexpr int64_t kStartMs = 1700000000000;

struct SRun
{
    int exitCode = -1;
    QString out, err;
};

SRun RunProgram(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(LUMORA_PROGRAM), arguments);
    SRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    if (p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

class TestRestoreRecording : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::vector<uint8_t> m_whole;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::string why;
        const std::string path = m_dir.filePath("whole.mp4").toStdString();
        QVERIFY2(recordingfixture::WriteRecording(path, 2, 6, kStartMs, m_dir.path().toStdString(), &why), why.c_str());
        m_whole = FileBytes(path);
    }

    // Damage at the end cut back, and damage inside set aside: put back by the command, the
    // recording is byte for byte what the start found, plays as it did, and its kept file is gone.
    void mendedRecordingPutBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");
        QTest::newRow("cut back") << QStringLiteral("00_Gate_1_20261217_100000.mp4") << false;
        QTest::newRow("set aside, a name with blanks and a quote")
            << QStringLiteral("00_Gate 'east'_1_20261217_100000.mp4") << true;
    }
    void mendedRecordingPutBack()
    {
        QFETCH(QString, name);
        QFETCH(bool, inside);
        std::vector<uint8_t> found = m_whole;
        const std::vector<STopBox> boxes = TopBoxes(found);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY(moofs.size() > 3);
        if (inside)
            std::fill_n(found.begin() + long(boxes[moofs[2]].start), 4, uint8_t(0));
        else
            std::fill(found.begin() + long(boxes[moofs.back()].start) + 20, found.end(), uint8_t(0));
        const QString path = m_dir.filePath(name);
        const std::string file = QFile::encodeName(path).toStdString();
        WriteBytes(file, found.data(), found.size());
        std::string why;
        const int playedBefore = ReaderPictures(file, &why).count;
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(file, &trim), trim.why.c_str());
        QVERIFY(FileBytes(file) != found);

        const SRun run = RunProgram({QStringLiteral("--restore-recording"), path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(path) && run.out.contains(QStringLiteral("put back byte for byte")),
                 qPrintable(run.out));
        QVERIFY(FileBytes(file) == found);
        QVERIFY(!std::filesystem::exists(trim.keptIn));
        QCOMPARE(ReaderPictures(file, &why).count, playedBefore);

        // Again: nothing is kept any more, so nothing is put back, and it says so.
        const SRun again = RunProgram({QStringLiteral("--restore-recording"), path});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("no kept file")), qPrintable(again.err));
        QVERIFY(FileBytes(file) == found);
    }

    // A kept file that gives nothing back, and a command without a recording: an error with
    // words, and the recording stays as it is.
    void nothingToPutBack()
    {
        const QString path = m_dir.filePath(QStringLiteral("00_Gate_1_20261217_110000.mp4"));
        const std::string file = QFile::encodeName(path).toStdString();
        WriteBytes(file, m_whole.data(), m_whole.size());
        WriteBytes(CRecordMend::KeptPath(file), nullptr, 0);
        const SRun empty = RunProgram({QStringLiteral("--restore-recording"), path});
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.err.contains(QStringLiteral("empty")) && empty.err.contains(QStringLiteral("left as it is")),
                 qPrintable(empty.err));
        QVERIFY(FileBytes(file) == m_whole);
        QVERIFY(std::filesystem::exists(CRecordMend::KeptPath(file)));

        const SRun bare = RunProgram({QStringLiteral("--restore-recording")});
        QCOMPARE(bare.exitCode, 2);
        QVERIFY2(bare.err.contains(QStringLiteral("usage")), qPrintable(bare.err));
    }
};

QTEST_GUILESS_MAIN(TestRestoreRecording)
#include "test_restorerecording.moc"

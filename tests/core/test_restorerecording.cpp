// The operator's road back from the start's mend, walked in the real program: a recording the
// mend changed is put back byte for byte by `lumora --restore-recording <recording>`, plays as it
// did, and the command says what it did; what it cannot do it says, changing nothing. The
// operation log's records that name the command hold it whole, however long the paths.
#include "core/innermsg.h"
#include "handles/recordfolderscan.h"
#include "mp4files.h"
#include "recordingfixture.h"
#include "recordmend.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <fcntl.h>

#include <ctime>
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

// What the operation log keeps of a record (the message block's text).
QString Kept(const QString& record)
{
    char block[Inner_Msg_t::kBlockSize];
    Inner_Msg_t::SetBlockText(block, record.toUtf8());
    return QString::fromUtf8(Inner_Msg_t::BlockText(block));
}

// A folder path of about `length` bytes under root.
QString Deep(const QString& root, const QString& name, int length)
{
    QString path = root + QLatin1Char('/') + name;
    while (path.size() < length)
        path += QLatin1Char('/') + QString(qMin(60, qMax(1, length - int(path.size()) - 1)), QLatin1Char('d'));
    return path;
}

// The built program copied into bin, with the settings of its data folder beside it (Config.ini's
// text); its path, empty when it cannot be placed.
QString PlaceProgram(const QString& bin, const QByteArray& settings)
{
    const QString organization = bin + QStringLiteral("/../Organization");
    const QString program = bin + QStringLiteral("/lumora");
    QFile ini(organization + QStringLiteral("/Config.ini"));
    if (!QDir().mkpath(bin) || !QDir().mkpath(organization) || !QFile::copy(QStringLiteral(LUMORA_PROGRAM), program)
        || !ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
        return {};
    return program;
}

// The recording m_whole cut inside its last fragment's header, as a power cut leaves it.
std::vector<uint8_t> CutInside(const std::vector<uint8_t>& whole)
{
    std::vector<uint8_t> found = whole;
    const std::vector<STopBox> boxes = TopBoxes(found);
    found.resize(size_t(boxes[FragmentMoofs(boxes).back()].start + 40));
    return found;
}

void PutBe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A kept record of the first version: the cut of `found` at `at`, with the bytes cut off.
std::vector<uint8_t> FirstVersionCut(const std::vector<uint8_t>& found, uint64_t at)
{
    std::vector<uint8_t> out{'L', 'M', 'K', 'E', 'P', 'T', '1', 0};
    PutBe(out, found.size(), 8);
    PutBe(out, 1, 4);
    PutBe(out, at, 8);
    PutBe(out, found.size() - at, 8);
    out.insert(out.end(), found.begin() + long(at), found.end());
    return out;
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

    // A recording mended at the start, its program and record folder near the root and deep: each
    // record the operation log gets is kept whole, and the command in them, run as they say, puts
    // the recording back. Too long for a record, the command names the recording by its file name,
    // which the program finds in the record folder of its settings; then also the program by its
    // name, run in its folder.
    void restoreNoticesRun_data()
    {
        QTest::addColumn<int>("programLength");
        QTest::addColumn<int>("recordsLength");
        QTest::addColumn<QString>("recordsName");
        QTest::addColumn<QString>("form");
        const QString records = QStringLiteral("records");
        QTest::newRow("short paths") << 0 << 0 << records << QStringLiteral("whole");
        QTest::newRow("a folder with a quote")
            << 0 << 0 << QStringLiteral("rec it's \u00fc") << QStringLiteral("whole");
        QTest::newRow("a folder with a backslash, a line break and a percent")
            << 0 << 0 << QStringLiteral("rec \\ it's\n%s \u2028\u0085") << QStringLiteral("whole");
        QTest::newRow("deep record folder") << 0 << 200 << records << QStringLiteral("by name");
        QTest::newRow("deep program and record folders")
            << 260 << 200 << records << QStringLiteral("in the program folder");
    }
    void restoreNoticesRun()
    {
        QFETCH(int, programLength);
        QFETCH(int, recordsLength);
        QFETCH(QString, recordsName);
        QFETCH(QString, form);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = Deep(dir.path(), QStringLiteral("program"), programLength) + QStringLiteral("/bin");
        const QString records = Deep(dir.path(), recordsName, recordsLength);
        QVERIFY(QDir().mkpath(records));
        const QString program = PlaceProgram(bin,
                                             "[Storage]\nHandleRecordPath=" + records.toUtf8()
                                                 + "\nPicturePath=" + dir.path().toUtf8() + "/pictures\n");
        QVERIFY(!program.isEmpty());

        const QString path = records + QStringLiteral("/00_Gate_1_20261217_120000.mp4");
        const std::string file = QFile::encodeName(path).toStdString();
        std::vector<uint8_t> found = m_whole;
        const std::vector<STopBox> boxes = TopBoxes(found);
        std::fill(found.begin() + long(boxes[FragmentMoofs(boxes).back()].start) + 20, found.end(), uint8_t(0));
        WriteBytes(file, found.data(), found.size());
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(file, &trim), trim.why.c_str());

        // The start's records, of this program too: none is cut.
        CRecordFolderScan::Result result;
        result.trimmed = 1;
        result.mended << path;
        for (const QString& record : CRecordFolderScan::Notices(result))
            QCOMPARE(Kept(record), record);

        const QStringList notices = CRecordFolderScan::RestoreNotices(path, program);
        const QString all = notices.join(QLatin1Char('\n'));
        QVERIFY2(notices.size() == 2, qPrintable(all));
        for (const QString& record : notices)
            QCOMPARE(Kept(record), record);
        QVERIFY2(notices[0].contains(QStringLiteral("follows")) && !notices[0].contains(QStringLiteral("--restore")),
                 qPrintable(all));
        const QString command = notices[1];
        QString folder = dir.path();
        if (form == QLatin1String("whole")) {
            QCOMPARE(command,
                     CRecordFolderScan::RestoreCommand(path).replace(QCoreApplication::applicationFilePath(), program));
        } else if (form == QLatin1String("by name")) {
            QCOMPARE(command, program + QStringLiteral(" --restore-recording 00_Gate_1_20261217_120000.mp4"));
            QVERIFY2(notices[0].contains(QStringLiteral("program log")), qPrintable(all));
        } else {
            QCOMPARE(command, QStringLiteral("./lumora --restore-recording 00_Gate_1_20261217_120000.mp4"));
            QVERIFY2(notices[0].contains(QStringLiteral("run in the program folder"))
                         && notices[0].contains(QStringLiteral("program log")),
                     qPrintable(all));
            folder = bin;
        }

        // The program log's line ends in the whole command, as a shell runs it.
        const QString line = CRecordFolderScan::MendedLine(path, trim);
        const QString marker = QStringLiteral("put back with: ");
        QVERIFY2(!line.contains(QLatin1Char('\n')) && line.contains(marker), qPrintable(line));
        const QString logged =
            line.mid(line.indexOf(marker) + marker.size()).replace(QCoreApplication::applicationFilePath(), program);
        // Each runs as written: the first puts the recording back, the second finds nothing left.
        const auto run = [&](const QString& commandLine, const QString& in, int* status) {
            QProcess shell;
            shell.setWorkingDirectory(in);
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
            shell.waitForFinished(60000);
            *status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
            return QString::fromLocal8Bit(shell.readAll() + shell.readAllStandardError());
        };
        int status = -1;
        QString said = run(command, folder, &status);
        QVERIFY2(status == 0, qPrintable(command + ": " + said));
        QVERIFY2(said.contains(QStringLiteral("put back byte for byte")), qPrintable(said));
        QVERIFY(FileBytes(file) == found);
        QVERIFY(!std::filesystem::exists(trim.keptIn));
        if (form != QLatin1String("whole"))
            return;
        said = run(logged, folder, &status);
        QVERIFY2(status == 1 && said.contains(QStringLiteral("no kept file")) && said.contains(path),
                 qPrintable(logged + ": " + said));
    }

    // A recording named by its file name alone that the working folder and the record folder both
    // have, or neither: refused with words, and nothing is changed.
    void bareNameNotOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString records = dir.filePath(QStringLiteral("records"));
        const QString here = dir.filePath(QStringLiteral("here"));
        QVERIFY(QDir().mkpath(records) && QDir().mkpath(here));
        const QString program = PlaceProgram(bin, "[Storage]\nHandleRecordPath=" + records.toUtf8() + "\n");
        QVERIFY(!program.isEmpty());
        const QString name = QStringLiteral("00_Gate_1_20261217_130000.mp4");
        for (const QString& folder : {records, here}) {
            const std::string file = QFile::encodeName(folder + QLatin1Char('/') + name).toStdString();
            WriteBytes(file, m_whole.data(), m_whole.size());
            WriteBytes(CRecordMend::KeptPath(file), m_whole.data(), 16);
        }
        QProcess p;
        p.setWorkingDirectory(here);
        p.start(program, {QStringLiteral("--restore-recording"), name});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("several")) && err.contains(records) && err.contains(here),
                 qPrintable(err));
        p.start(program, {QStringLiteral("--restore-recording"), QStringLiteral("00_Gate_1_20261217_140000.mp4")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString none = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(none.contains(QStringLiteral("no file of that name")) && none.contains(records), qPrintable(none));
        for (const QString& folder : {records, here})
            QVERIFY(FileBytes(QFile::encodeName(folder + QLatin1Char('/') + name).toStdString()) == m_whole);
    }

    // A link named like a recording, in the working folder, to a mended recording outside the record
    // folders: refused alike by its file name alone and by its path, and nothing is changed (the
    // link's target and its kept file stay).
    void linkRefusedByNameAndPath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString records = dir.filePath(QStringLiteral("records"));
        const QString here = dir.filePath(QStringLiteral("here"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(records) && QDir().mkpath(here) && QDir().mkpath(elsewhere));
        const QString program = PlaceProgram(bin, "[Storage]\nHandleRecordPath=" + records.toUtf8() + "\n");
        QVERIFY(!program.isEmpty());
        const QString name = QStringLiteral("00_Gate_1_20261217_150000.mp4");
        const std::string target = QFile::encodeName(elsewhere + QLatin1Char('/') + name).toStdString();
        const std::vector<uint8_t> found = CutInside(m_whole);
        WriteBytes(target, found.data(), found.size());
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(target, &trim), trim.why.c_str());
        const std::vector<uint8_t> mended = FileBytes(target), kept = FileBytes(trim.keptIn);
        QVERIFY(QFile::link(elsewhere + QLatin1Char('/') + name, here + QLatin1Char('/') + name));
        for (const QString& named : {name, here + QLatin1Char('/') + name}) {
            QProcess p;
            p.setWorkingDirectory(here);
            p.start(program, {QStringLiteral("--restore-recording"), named});
            QVERIFY(p.waitForFinished(60000));
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(p.exitCode() == 1, qPrintable(named + ": " + err));
            QVERIFY2(err.contains(QStringLiteral("it is a symbolic link"))
                         && err.contains(QStringLiteral("not put back")),
                     qPrintable(named + ": " + err));
            QVERIFY2(FileBytes(target) == mended, qPrintable(named + ": the link's target was written"));
            QVERIFY2(FileBytes(trim.keptIn) == kept, qPrintable(named + ": the target's kept file was changed"));
        }
    }

    // A kept file with another recording's record in front of the file's own: the command changes
    // nothing and says so (exit 1), naming the count that puts the file's own mend back; with that
    // count it puts the recording back byte for byte (exit 0) and says the other record stays.
    void twoRecordsPutBackWholeOrNot()
    {
        const QString path = m_dir.filePath(QStringLiteral("00_Gate_1_20261217_160000.mp4"));
        const std::string file = QFile::encodeName(path).toStdString();
        const std::string keptPath = CRecordMend::KeptPath(file);
        // Another recording's record: the same recording at another time, mended.
        const std::string otherPath = m_dir.filePath(QStringLiteral("other.mp4")).toStdString();
        std::string why;
        QVERIFY2(
            recordingfixture::WriteRecording(otherPath, 2, 6, kStartMs + 3600000, m_dir.path().toStdString(), &why),
            why.c_str());
        const std::vector<uint8_t> otherFound = CutInside(FileBytes(otherPath));
        WriteBytes(otherPath, otherFound.data(), otherFound.size());
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(otherPath, &trim), trim.why.c_str());
        const std::vector<uint8_t> other = FileBytes(trim.keptIn);
        std::filesystem::remove(trim.keptIn);

        const std::vector<uint8_t> found = CutInside(m_whole);
        WriteBytes(file, found.data(), found.size());
        WriteBytes(keptPath, other.data(), other.size());
        QVERIFY2(CRecordMend::Mend(file, &trim), trim.why.c_str());
        const std::vector<uint8_t> mended = FileBytes(file), kept = FileBytes(keptPath);

        const SRun all = RunProgram({QStringLiteral("--restore-recording"), path});
        QVERIFY2(all.exitCode == 1, qPrintable(all.out + all.err));
        QVERIFY2(all.err.contains(QStringLiteral("is not put back"))
                     && all.err.contains(QStringLiteral("left as it is"))
                     && all.err.contains(QStringLiteral("--last 1")),
                 qPrintable(all.err));
        QVERIFY2(!all.err.contains(QStringLiteral("partly")), qPrintable(all.err));
        QVERIFY2(FileBytes(file) == mended, "the recording was changed");
        QVERIFY2(FileBytes(keptPath) == kept, "the kept file was changed");

        const SRun last = RunProgram(
            {QStringLiteral("--restore-recording"), QStringLiteral("--last"), QStringLiteral("1"), path});
        QVERIFY2(last.exitCode == 0, qPrintable(last.out + last.err));
        QVERIFY2(last.out.contains(QStringLiteral("put back byte for byte"))
                     && !last.out.contains(QStringLiteral("not put back")) && last.out.contains(QStringLiteral("stay")),
                 qPrintable(last.out));
        QVERIFY2(FileBytes(file) == found, "not put back byte for byte");
        QVERIFY2(FileBytes(keptPath) == other, "the other record does not stay alone");
    }

    // A kept record of the last releases (by size alone) beside another recording of exactly the
    // size its mend left, put under the name since: refused with words naming the file (exit 1),
    // and the other recording is not grown.
    void earlierRecordOverAnotherRecording()
    {
        const QString path = m_dir.filePath(QStringLiteral("00_Gate_1_20261217_170000.mp4"));
        const std::string file = QFile::encodeName(path).toStdString();
        const std::string keptPath = CRecordMend::KeptPath(file);
        const std::vector<uint8_t> found = CutInside(m_whole);
        const std::vector<STopBox> boxes = TopBoxes(found);
        const uint64_t cut = boxes[FragmentMoofs(boxes).back()].start;
        const std::vector<uint8_t> kept = FirstVersionCut(found, cut);
        WriteBytes(keptPath, kept.data(), kept.size());
        // Its mend an hour ago.
        struct timespec times[2] = {};
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec -= 3600;
        times[0] = times[1];
        QCOMPARE(::utimensat(AT_FDCWD, keptPath.c_str(), times, 0), 0);
        // Another recording of the same size.
        const std::string otherPath = m_dir.filePath(QStringLiteral("same_size.mp4")).toStdString();
        std::string why;
        QVERIFY2(
            recordingfixture::WriteRecording(otherPath, 2, 6, kStartMs + 7200000, m_dir.path().toStdString(), &why),
            why.c_str());
        std::vector<uint8_t> another = FileBytes(otherPath);
        QVERIFY(another.size() >= cut);
        another.resize(size_t(cut));
        QVERIFY(another != std::vector<uint8_t>(found.begin(), found.begin() + long(cut)));
        WriteBytes(file, another.data(), another.size());

        const SRun run = RunProgram({QStringLiteral("--restore-recording"), path});
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(path + QStringLiteral(" is not put back"))
                     && run.err.contains(QStringLiteral("cannot be shown"))
                     && run.err.contains(QStringLiteral("left as it is")),
                 qPrintable(run.err));
        QVERIFY2(FileBytes(file) == another, "the other recording was changed");
        QVERIFY2(FileBytes(keptPath) == kept, "the kept file was changed");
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

        // No file at the path: it says so, not that it was never changed or is put back already.
        QVERIFY(QFile::remove(path));
        const SRun gone = RunProgram({QStringLiteral("--restore-recording"), path});
        QCOMPARE(gone.exitCode, 1);
        QVERIFY2(gone.err.contains(QStringLiteral("there is no file at ") + path)
                     && !gone.err.contains(QStringLiteral("put back already")),
                 qPrintable(gone.err));
        QVERIFY(std::filesystem::exists(CRecordMend::KeptPath(file)));

        const SRun bare = RunProgram({QStringLiteral("--restore-recording")});
        QCOMPARE(bare.exitCode, 2);
        QVERIFY2(bare.err.contains(QStringLiteral("usage")), qPrintable(bare.err));
    }
};

QTEST_GUILESS_MAIN(TestRestoreRecording)
#include "test_restorerecording.moc"

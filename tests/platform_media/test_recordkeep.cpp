// What a mend keeps, and putting a recording back from it: a kept file cut anywhere by a kill or a
// power cut, a mend ended between any two of its steps, a kept file that gives nothing back, the
// kept file's owner and mode, a recording in use.
#include "mp4files.h"
#include "recordingfixture.h"
#include "recordmend.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {

constexpr int64_t kStartMs = 1700000000000;

// The step of a mend at which the child ends as if killed; counted from 0.
int g_killAt = -1;
int g_steps = 0;
constexpr int kKilled = 9;

void KillAtStep(const char*)
{
    if (g_steps++ == g_killAt)
        _exit(kKilled);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes.data(), bytes.size());
}

} // namespace

class TestRecordKeep : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::vector<uint8_t> m_whole; // three seconds of our writer, a fragment a second

    std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    // The recording damaged as the row names it: damage inside set aside, or damage at its end
    // cut back.
    std::vector<uint8_t> Damaged(const QByteArray& kind) const
    {
        std::vector<uint8_t> file = m_whole;
        const std::vector<STopBox> boxes = TopBoxes(file);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        if (kind == "set aside") {
            std::fill_n(file.begin() + long(boxes[moofs[0]].start), 4, uint8_t(0));
        } else {
            // Cut inside the last fragment's header.
            file.resize(size_t(boxes[moofs.back()].start + 40));
        }
        return file;
    }

    // Mends a copy of file, then returns what it kept; empty when the mend changed nothing.
    std::vector<uint8_t> KeptOf(const std::vector<uint8_t>& file) const
    {
        const std::string path = Path("kept_of.mp4");
        std::filesystem::remove(CRecordMend::KeptPath(path));
        WriteFile(path, file);
        SCutTrim trim;
        if (!CRecordMend::Mend(path, &trim))
            return {};
        std::vector<uint8_t> kept = FileBytes(trim.keptIn);
        std::filesystem::remove(trim.keptIn);
        return kept;
    }

    // Puts path back; empty when it came back as `before` and its kept file is gone.
    static std::string PutBack(const std::string& path, const std::vector<uint8_t>& before)
    {
        std::string why;
        if (!CRecordMend::Restore(path, &why))
            return "not put back: " + why;
        if (FileBytes(path) != before)
            return "not put back byte for byte";
        if (std::filesystem::exists(CRecordMend::KeptPath(path)))
            return "its kept file is left";
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::string why;
        const std::string path = Path("whole.mp4");
        QVERIFY2(recordingfixture::WriteRecording(path, 2, 3, kStartMs, m_dir.path().toStdString(), &why), why.c_str());
        m_whole = FileBytes(path);
        QCOMPARE(FragmentMoofs(TopBoxes(m_whole)).size(), size_t(3));
    }

    // A kill or a power cut while a mend keeps leaves its kept file cut at any byte, after the
    // records of earlier mends or alone: the recording is not changed yet. Put back at once, the
    // half record gives nothing back (alone it is an error, and both files stay); mended again at
    // the next start and then put back, the recording comes back byte for byte.
    void keptFileCutAtEveryOffset_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("afterWhole");
        for (const char* kind : {"set aside", "cut back"}) {
            QTest::newRow(QByteArray(kind) + ", first mend") << QByteArray(kind) << false;
            QTest::newRow(QByteArray(kind) + ", after a whole record") << QByteArray(kind) << true;
        }
    }
    void keptFileCutAtEveryOffset()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, afterWhole);
        const std::vector<uint8_t> file = Damaged(kind);
        const std::vector<uint8_t> record = KeptOf(file);
        QVERIFY2(!record.empty(), "the damage was not mended");
        const std::string path = Path("cut.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        for (size_t cut = 0; cut < record.size(); ++cut) {
            const QByteArray where = "kept file cut at byte " + QByteArray::number(qulonglong(cut));
            // A record whole on disk before the mend killed after it: the recording was not
            // changed by it yet either.
            std::vector<uint8_t> kept = afterWhole ? record : std::vector<uint8_t>();
            kept.insert(kept.end(), record.begin(), record.begin() + long(cut));
            for (const bool mendAgain : {false, true}) {
                const QByteArray when = where + (mendAgain ? ", mended again" : ", put back at once");
                WriteFile(path, file);
                WriteFile(keptPath, kept);
                if (mendAgain) {
                    SCutTrim trim;
                    QVERIFY2(CRecordMend::Mend(path, &trim), (when + ": " + trim.why.c_str()).constData());
                    QVERIFY2(FileBytes(path) != file, when.constData());
                } else if (!afterWhole) {
                    std::string why;
                    QVERIFY2(!CRecordMend::Restore(path, &why), when.constData());
                    QVERIFY2(!why.empty(), when.constData());
                    QVERIFY2(FileBytes(path) == file && FileBytes(keptPath) == kept, when.constData());
                    continue;
                }
                const std::string back = PutBack(path, file);
                QVERIFY2(back.empty(), (when + ": " + back.c_str()).constData());
            }
        }
    }

    // A mend ended between any two of its steps (in a child that exits there, as a kill would):
    // the recording comes back byte for byte, put back at once where a whole record was kept,
    // and after the next start's mend.
    void mendKilledBetweenSteps_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("set aside") << QByteArray("set aside");
        QTest::newRow("cut back") << QByteArray("cut back");
    }
    void mendKilledBetweenSteps()
    {
        QFETCH(QByteArray, kind);
        const std::vector<uint8_t> file = Damaged(kind);
        const std::string path = Path("killed.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        int killedAt = 0;
        for (;; ++killedAt) {
            const QByteArray where = "ended after step " + QByteArray::number(killedAt);
            std::filesystem::remove(keptPath);
            WriteFile(path, file);
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                g_killAt = killedAt;
                CRecordMend::SetStepSeam(&KillAtStep);
                SCutTrim trim;
                _exit(CRecordMend::Mend(path, &trim) ? 0 : 1);
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status), where.constData());
            if (WEXITSTATUS(status) != kKilled) {
                QVERIFY2(WEXITSTATUS(status) == 0, (where + ": the mend did not end well").constData());
                break;
            }
            const std::vector<uint8_t> ended = FileBytes(path);
            const bool hasKept = std::filesystem::exists(keptPath);
            const std::vector<uint8_t> kept = hasKept ? FileBytes(keptPath) : std::vector<uint8_t>();
            // At once: a kept file without a whole record is an error, and nothing changes.
            std::string why;
            if (CRecordMend::Restore(path, &why)) {
                QVERIFY2(FileBytes(path) == file, (where + ": put back at once, not byte for byte").constData());
            } else {
                QVERIFY2(ended == file,
                         (where + ": the recording was changed before its kept record was whole: " + why.c_str())
                             .constData());
                QVERIFY2(FileBytes(path) == file && (!hasKept || FileBytes(keptPath) == kept), where.constData());
            }
            // The next start's mend, then put back.
            WriteFile(path, ended);
            if (hasKept)
                WriteFile(keptPath, kept);
            else
                std::filesystem::remove(keptPath);
            SCutTrim trim;
            const bool mended = CRecordMend::Mend(path, &trim);
            QVERIFY2(mended || ended != file, (where + ": not mended again: " + trim.why.c_str()).constData());
            const std::string back = PutBack(path, file);
            QVERIFY2(back.empty(), (where + ": " + back.c_str()).constData());
        }
        // The kept record's place, its span, its hash and its sync at least; the edits or the cut.
        QVERIFY2(killedAt >= 5, qPrintable(QString::number(killedAt)));
    }

    // A kept file that gives nothing back (empty, or none) is an error with words: the recording
    // stays as mended and the kept file where it is.
    void keptFileGivesNothingBack()
    {
        const std::vector<uint8_t> file = Damaged("cut back");
        const std::string path = Path("empty.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        WriteFile(path, file);
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        const std::vector<uint8_t> mended = FileBytes(path);
        WriteFile(keptPath, {});
        std::string why;
        QVERIFY(!CRecordMend::Restore(path, &why));
        QVERIFY2(why.find("empty") != std::string::npos, why.c_str());
        QVERIFY(FileBytes(path) == mended);
        QVERIFY(std::filesystem::exists(keptPath));
        std::filesystem::remove(keptPath);
        why.clear();
        QVERIFY(!CRecordMend::Restore(path, &why));
        QVERIFY2(why.find("no kept file") != std::string::npos, why.c_str());
        QVERIFY(FileBytes(path) == mended);
    }

    // The kept file holds the recording's bytes: it takes the recording's mode and owner,
    // whatever the creation mask.
    void keptTakesTheRecordingsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0664") << 0664;
    }
    void keptTakesTheRecordingsMode()
    {
        QFETCH(int, mode);
        const std::string path = Path("mode.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        WriteFile(path, Damaged("set aside"));
        QCOMPARE(::chmod(path.c_str(), mode_t(mode)), 0);
        const mode_t mask = ::umask(022);
        SCutTrim trim;
        const bool mended = CRecordMend::Mend(path, &trim);
        ::umask(mask);
        QVERIFY2(mended, trim.why.c_str());
        struct stat recording = {}, kept = {};
        QCOMPARE(::stat(path.c_str(), &recording), 0);
        QCOMPARE(::stat(keptPath.c_str(), &kept), 0);
        QCOMPARE(int(kept.st_mode & 07777), mode);
        QCOMPARE(kept.st_uid, recording.st_uid);
        QCOMPARE(kept.st_gid, recording.st_gid);
        std::filesystem::remove(keptPath);
    }

    // A recording played or recorded now (its users hold a shared lock) is not put back under
    // them: an error with words, and nothing changes.
    void recordingInUseIsNotPutBack()
    {
        const std::vector<uint8_t> file = Damaged("cut back");
        const std::string path = Path("used.mp4");
        std::filesystem::remove(CRecordMend::KeptPath(path));
        WriteFile(path, file);
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        const std::vector<uint8_t> mended = FileBytes(path);
        const int user = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(user >= 0);
        QCOMPARE(::flock(user, LOCK_SH | LOCK_NB), 0);
        std::string why;
        const bool restored = CRecordMend::Restore(path, &why);
        ::close(user);
        QVERIFY(!restored);
        QVERIFY2(why.find("in use") != std::string::npos, why.c_str());
        QVERIFY(FileBytes(path) == mended);
        const std::string back = PutBack(path, file);
        QVERIFY2(back.empty(), back.c_str());
    }
};

QTEST_GUILESS_MAIN(TestRecordKeep)
#include "test_recordkeep.moc"

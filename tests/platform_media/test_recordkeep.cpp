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

#include <array>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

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

void PutBe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A kept record as the test spells it, whatever its fields say: its own hash always right.
struct SRecord
{
    struct Span
    {
        uint64_t at = 0;
        std::vector<uint8_t> held;
        std::vector<uint8_t> written; // none for the cut
    };
    int version = 3;
    uint64_t before = 0;
    uint64_t after = 0;
    std::array<uint8_t, 32> sha{};
    std::vector<Span> spans;

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out{'L', 'M', 'K', 'E', 'P', 'T', uint8_t('0' + version), 0};
        PutBe(out, before, 8);
        if (version == 3) {
            PutBe(out, after, 8);
            out.insert(out.end(), sha.begin(), sha.end());
        }
        PutBe(out, spans.size(), 4);
        for (const Span& s : spans) {
            PutBe(out, s.at, 8);
            PutBe(out, s.held.size(), 8);
            out.insert(out.end(), s.held.begin(), s.held.end());
            out.insert(out.end(), s.written.begin(), s.written.end());
        }
        if (version >= 2) {
            uint64_t h = 0xcbf29ce484222325ULL;
            for (const uint8_t b : out)
                h = (h ^ b) * 0x100000001b3ULL;
            PutBe(out, h, 8);
        }
        return out;
    }
};

// The SHA-256 of file's bytes below `end` outside the spans written over (in order).
std::array<uint8_t, 32> Untouched(const std::vector<uint8_t>& file, uint64_t end,
                                  const std::vector<SRecord::Span>& spans)
{
    std::unique_ptr<AVSHA, void (*)(void*)> sha(av_sha_alloc(), av_free);
    av_sha_init(sha.get(), 256);
    uint64_t at = 0;
    for (const SRecord::Span& s : spans) {
        if (s.written.empty())
            continue;
        av_sha_update(sha.get(), file.data() + at, size_t(s.at - at));
        at = s.at + s.written.size();
    }
    av_sha_update(sha.get(), file.data() + at, size_t(end - at));
    std::array<uint8_t, 32> out{};
    av_sha_final(sha.get(), out.data());
    return out;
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
    // A mend's record, spelled by the test: byte for byte what the mend keeps.
    SRecord RecordOf(const std::vector<uint8_t>& found, const std::vector<uint8_t>& mended, const SCutTrim& trim) const
    {
        SRecord r;
        r.before = found.size();
        r.after = mended.size();
        for (const SCutTrim::Span& c : trim.changed) {
            SRecord::Span s{c.at, {found.begin() + long(c.at), found.begin() + long(c.at + c.bytes)}, {}};
            if (c.at < mended.size())
                s.written.assign(mended.begin() + long(c.at), mended.begin() + long(c.at + c.bytes));
            r.spans.push_back(s);
        }
        r.sha = Untouched(mended, r.after, r.spans);
        return r;
    }

    // The road back acts only on the file the mend left: another recording put under its name,
    // the recording grown or cut since, or a byte of it changed, is refused with what differs, and
    // nothing changes (neither the file nor what is kept).
    void putBackOnlyIntoTheMendsFile_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<QString>("said");
        for (const char* kind : {"set aside", "cut back"}) {
            QTest::newRow(QByteArray(kind) + ", another recording of the name")
                << QByteArray(kind) << QByteArray("another") << QStringLiteral("differs");
            QTest::newRow(QByteArray(kind) + ", grown since")
                << QByteArray(kind) << QByteArray("grown") << QStringLiteral("grew by 1000 bytes");
            QTest::newRow(QByteArray(kind) + ", a byte changed")
                << QByteArray(kind) << QByteArray("changed") << QStringLiteral("content differs");
            QTest::newRow(QByteArray(kind) + ", cut since")
                << QByteArray(kind) << QByteArray("cut") << QStringLiteral("size differs");
        }
    }
    void putBackOnlyIntoTheMendsFile()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, now);
        QFETCH(QString, said);
        const std::string path = Path("other.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        WriteFile(path, Damaged(kind));
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        std::vector<uint8_t> file = FileBytes(path);
        const std::vector<uint8_t> kept = FileBytes(keptPath);
        if (now == "another") {
            std::string why;
            QVERIFY2(recordingfixture::WriteRecording(path, 2, 4, kStartMs + 60000, m_dir.path().toStdString(), &why),
                     why.c_str());
            file = FileBytes(path);
        } else if (now == "grown") {
            file.insert(file.end(), 1000, uint8_t(7));
        } else if (now == "changed") {
            file[file.size() / 2] ^= 0x40;
        } else {
            file.resize(file.size() - 100);
        }
        WriteFile(path, file);
        std::string why;
        QVERIFY(!CRecordMend::Restore(path, &why));
        QVERIFY2(QString::fromStdString(why).contains(said), why.c_str());
        QVERIFY(FileBytes(path) == file);
        QVERIFY(FileBytes(keptPath) == kept);
        std::filesystem::remove(keptPath);
    }

    // Records whose own hash is right, whatever their fields say: each one that does not name the
    // recording as its mend left it, or whose sizes and spans do not fit, is refused, and the
    // recording stays byte for byte (never grown, never cut, no hole). A record of an earlier
    // version names the file by the size its mend left alone: only at that size is it obeyed.
    void craftedRecords()
    {
        const std::vector<uint8_t> found = Damaged("cut back");
        const std::vector<uint8_t> inside = Damaged("set aside");
        const std::string path = Path("crafted.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        // The genuine records of a cut and of damage set aside, as the test spells them.
        SRecord records[2];
        std::vector<uint8_t> mendedOf[2];
        for (int i = 0; i < 2; ++i) {
            WriteFile(path, i ? inside : found);
            SCutTrim trim;
            QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
            mendedOf[i] = FileBytes(path);
            records[i] = RecordOf(i ? inside : found, mendedOf[i], trim);
            QVERIFY2(FileBytes(keptPath) == records[i].Bytes(), "the test spells the record otherwise");
            std::filesystem::remove(keptPath);
        }
        const SRecord cut = records[0], aside = records[1];
        const std::vector<uint8_t>& mended = mendedOf[0];
        const uint64_t size = mended.size();
        QVERIFY(size < found.size() && cut.spans.size() == 1);
        struct Case
        {
            const char* name;
            SRecord record;
            const std::vector<uint8_t>* file; // the recording as it is
            const char* said;                 // empty: put back
        };
        std::vector<Case> cases;
        const auto add = [&](const char* name, const SRecord& base, const std::vector<uint8_t>& file, const char* said,
                             const std::function<void(SRecord&)>& change) {
            SRecord r = base;
            change(r);
            cases.push_back({name, r, &file, said});
        };
        const auto same = [](SRecord&) {};
        add("before it, 2^40 bytes", cut, mended, "past the end", [](SRecord& r) { r.before = uint64_t(1) << 40; });
        add("before it, less than left", cut, mended, "no whole record", [](SRecord& r) { r.before = r.after - 1; });
        for (const uint64_t left : {uint64_t(0), uint64_t(100), uint64_t(1) << 40}) {
            const char* name = left == 0 ? "left 0 bytes" : left == 100 ? "left 100 bytes" : "left 2^40 bytes";
            add(name, cut, mended, left > size ? "no whole record" : "grew by", [&](SRecord& r) {
                r.after = left;
                if (left <= size) {
                    r.spans[0] = {left, {found.begin() + long(left), found.end()}, {}};
                    r.sha = Untouched(mended, left, {});
                }
            });
        }
        add("a span 1 MB past the end", cut, mended, "no whole record", [&](SRecord& r) {
            r.spans.push_back({size + (1 << 20), std::vector<uint8_t>(8, 1), {}});
        });
        add("a span 1 MB past the end, the size before it to match", cut, mended, "past the end", [&](SRecord& r) {
            r.spans.push_back({size + (1 << 20), std::vector<uint8_t>(8, 1), {}});
            r.before = size + (1 << 20) + 8;
        });
        add("a span written over across the end", aside, mendedOf[1], "across the end", [&](SRecord& r) {
            r.spans[0].at = r.after - 2;
            r.before = r.after + 6;
        });
        add("spans that overlap", aside, mendedOf[1], "overlap", [&](SRecord& r) {
            SRecord::Span s = r.spans[0];
            s.at += 2;
            r.spans.push_back(s);
        });
        add("no span", cut, mended, "no byte", [](SRecord& r) { r.spans.clear(); });
        add("the hash of other bytes", cut, mended, "content differs",
            [&](SRecord& r) { r.sha = Untouched(inside, r.after, {}); });
        add("other bytes written", aside, mendedOf[1], "content differs",
            [&](SRecord& r) { r.spans[0].written[0] ^= 1; });
        add("another recording's record", aside, mended, "differs", same);
        add("the genuine record", cut, mended, "", same);
        // Earlier versions: the size the mend left (their cut's place) and the spans inside it.
        for (const int version : {1, 2}) {
            add(version == 1 ? "of the first version, at another size" : "of the second version, at another size", cut,
                mended, "size differs", [&](SRecord& r) {
                    r.version = version;
                    r.spans[0] = {size - 100, {mended.end() - 100, mended.end()}, {}};
                    r.spans[0].held.insert(r.spans[0].held.end(), found.begin() + long(size), found.end());
                });
            add(version == 1 ? "of the first version, 2^40 bytes" : "of the second version, 2^40 bytes", cut, mended,
                "size differs", [&](SRecord& r) {
                    r.version = version;
                    r.before = uint64_t(1) << 40;
                });
            add(version == 1 ? "of the first version" : "of the second version", cut, mended, "",
                [&](SRecord& r) { r.version = version; });
        }
        for (const Case& c : cases) {
            WriteFile(path, *c.file);
            const std::vector<uint8_t> kept = c.record.Bytes();
            WriteFile(keptPath, kept);
            std::string why;
            bool bySize = false;
            const bool back = CRecordMend::Restore(path, &why, &bySize);
            if (!*c.said) {
                QVERIFY2(back, (std::string(c.name) + ": " + why).c_str());
                QVERIFY2(FileBytes(path) == found, c.name);
                QCOMPARE(bySize, c.record.version < 3);
                continue;
            }
            QVERIFY2(!back, c.name);
            QVERIFY2(why.find(c.said) != std::string::npos, (std::string(c.name) + ": " + why).c_str());
            QVERIFY2(FileBytes(path) == *c.file, c.name);
            QVERIFY2(FileBytes(keptPath) == kept, c.name);
        }
        std::filesystem::remove(keptPath);
    }

    // With no file at the recording's path, the road back says so, and keeps what was kept.
    void noRecordingThere()
    {
        const std::string path = Path("gone.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        WriteFile(path, Damaged("cut back"));
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        const std::vector<uint8_t> kept = FileBytes(keptPath);
        std::filesystem::remove(path);
        for (const bool withKept : {true, false}) {
            std::string why;
            QVERIFY(!CRecordMend::Restore(path, &why));
            QVERIFY2(why.find("no file at " + path) != std::string::npos, why.c_str());
            QVERIFY2(why.find("put back already") == std::string::npos, why.c_str());
            QCOMPARE(std::filesystem::exists(keptPath), withKept);
            if (withKept)
                QVERIFY(FileBytes(keptPath) == kept);
            std::filesystem::remove(keptPath);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordKeep)
#include "test_recordkeep.moc"

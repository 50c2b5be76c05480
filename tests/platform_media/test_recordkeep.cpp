// What a mend keeps, and putting a recording back from it: a kept file cut anywhere by a kill or a
// power cut, a mend ended between any two of its steps, a kept file that gives nothing back, the
// kept file's owner and mode, a recording in use.
#include "mp4files.h"
#include "recordingfixture.h"
#include "recordmend.h"
#include "smalldisk.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <ctime>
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

// At the step after a put-back's writes, g_swapFrom is renamed over g_swapTo, as another program
// would while it runs; cleared once done.
std::string g_swapFrom, g_swapTo;

void SwapAtWritten(const char* step)
{
    if (std::string(step) == "restore: written" && !g_swapFrom.empty()) {
        if (::rename(g_swapFrom.c_str(), g_swapTo.c_str()) != 0)
            _exit(3);
        g_swapFrom.clear();
    }
}

// The file's last write set `secs` back (a kept file an hour old: its mend an hour ago).
bool SetWrittenBack(const std::string& path, int secs)
{
    struct timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= secs;
    times[0] = times[1];
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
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

    // Another recording of three seconds, damaged and mended as `kind` says: its kept record.
    std::vector<uint8_t> OthersRecord(const QByteArray& kind) const
    {
        const std::string other = Path("another_whole.mp4");
        std::string why;
        if (!recordingfixture::WriteRecording(other, 2, 3, kStartMs + 600000, m_dir.path().toStdString(), &why))
            return {};
        std::vector<uint8_t> file = FileBytes(other);
        const std::vector<STopBox> boxes = TopBoxes(file);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        if (kind == "set aside")
            std::fill_n(file.begin() + long(boxes[moofs[0]].start), 4, uint8_t(0));
        else
            file.resize(size_t(boxes[moofs.back()].start + 40));
        return KeptOf(file);
    }

    // A kept file with the records of two mends is put back whole or not at all, checked record by
    // record before a byte is written: the recording damaged again between the mends, or another
    // recording's record in front of the file's own or behind it, changes nothing and says which
    // record does not fit; two records that fit (a mend killed after it kept, then mended again)
    // put the recording back as the first start found it.
    void severalRecordsAllOrNothing_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("said"); // empty: put back
        for (const char* kind : {"cut back", "set aside"}) {
            QTest::newRow(QByteArray(kind) + ", damaged again between the mends")
                << QByteArray(kind) << QByteArray("damaged again") << QStringLiteral("(1 of 2) does not fit");
            QTest::newRow(QByteArray(kind) + ", another recording's record in front")
                << QByteArray(kind) << QByteArray("other in front") << QStringLiteral("(1 of 2) does not fit");
            QTest::newRow(QByteArray(kind) + ", another recording's record behind")
                << QByteArray(kind) << QByteArray("other behind") << QStringLiteral("not the file the mend left");
            QTest::newRow(QByteArray(kind) + ", killed after keeping, mended again")
                << QByteArray(kind) << QByteArray("killed") << QString();
        }
    }
    void severalRecordsAllOrNothing()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, records);
        QFETCH(QString, said);
        const std::vector<uint8_t> found = Damaged(kind);
        const std::string path = Path("twice.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        const std::vector<uint8_t> other = OthersRecord(kind);
        QVERIFY(!other.empty());
        SCutTrim trim;
        WriteFile(path, found);
        if (records == "other in front")
            WriteFile(keptPath, other);
        else if (records == "killed")
            WriteFile(keptPath, KeptOf(found));
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        if (records == "damaged again") {
            // A second power cut: zeros over the last fragment's header, cut off at the next start.
            std::vector<uint8_t> again = FileBytes(path);
            const std::vector<STopBox> boxes = TopBoxes(again);
            std::fill_n(again.begin() + long(boxes[FragmentMoofs(boxes).back()].start), 16, uint8_t(0));
            WriteFile(path, again);
            QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        } else if (records == "other behind") {
            std::vector<uint8_t> kept = FileBytes(keptPath);
            kept.insert(kept.end(), other.begin(), other.end());
            WriteFile(keptPath, kept);
        }
        const std::vector<uint8_t> mended = FileBytes(path);
        const std::vector<uint8_t> kept = FileBytes(keptPath);
        std::string why;
        const bool back = CRecordMend::Restore(path, &why);
        if (said.isEmpty()) {
            QVERIFY2(back, why.c_str());
            QVERIFY2(FileBytes(path) == found, "not put back byte for byte");
            QVERIFY(!std::filesystem::exists(keptPath));
            return;
        }
        QVERIFY2(!back, "said it was put back");
        QVERIFY2(QString::fromStdString(why).contains(said), why.c_str());
        QVERIFY2(FileBytes(path) == mended, "the recording was changed");
        QVERIFY2(FileBytes(keptPath) == kept, "the kept file was changed");
        std::filesystem::remove(keptPath);
    }

    // The records of the last mends alone, asked for by count when an earlier one does not fit:
    // with another recording's record in front, the recording comes back byte for byte and the
    // other record stays alone in the kept file; damaged again between the mends, it comes back as
    // the second start found it. A count past the records, or one whose records do not fit,
    // changes nothing.
    void lastMendsAlone_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::newRow("another recording's record in front") << QByteArray("other in front");
        QTest::newRow("damaged again between the mends") << QByteArray("damaged again");
    }
    void lastMendsAlone()
    {
        QFETCH(QByteArray, records);
        const std::vector<uint8_t> found = Damaged("cut back");
        const std::string path = Path("last.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        WriteFile(path, found);
        std::vector<uint8_t> first; // what stays kept
        std::vector<uint8_t> before = found;
        SCutTrim trim;
        if (records == "other in front") {
            first = OthersRecord("cut back");
            WriteFile(keptPath, first);
            QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        } else {
            QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
            first = FileBytes(keptPath);
            before = FileBytes(path);
            const std::vector<STopBox> boxes = TopBoxes(before);
            std::fill_n(before.begin() + long(boxes[FragmentMoofs(boxes).back()].start), 16, uint8_t(0));
            WriteFile(path, before);
            QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        }
        const std::vector<uint8_t> mended = FileBytes(path);
        const std::vector<uint8_t> kept = FileBytes(keptPath);
        const SRestore all = CRecordMend::PutBack(path);
        QVERIFY(all.done == SRestore::EDone::Nothing);
        QCOMPARE(all.fitting, size_t(1));
        for (const size_t last : {size_t(2), size_t(3)}) {
            const SRestore refused = CRecordMend::PutBack(path, last);
            QVERIFY2(refused.done == SRestore::EDone::Nothing, refused.why.c_str());
            QVERIFY(FileBytes(path) == mended && FileBytes(keptPath) == kept);
        }
        const SRestore done = CRecordMend::PutBack(path, 1);
        QVERIFY2(done.done == SRestore::EDone::Whole, done.why.c_str());
        QCOMPARE(done.records, size_t(1));
        QCOMPARE(done.left, size_t(1));
        QVERIFY2(FileBytes(path) == before, "not put back as the last start found it");
        QVERIFY2(FileBytes(keptPath) == first, "the earlier record does not stay alone");
        std::filesystem::remove(keptPath);
    }

    // Another program renames a file over the recording, the recording away, or a file over its
    // kept file, after the put-back's writes: it is not said to be done, and no kept bytes go
    // (the kept file stays, or the file now at its name does); the file now at the recording's
    // name is not changed.
    void swapWhilePutBack_data()
    {
        QTest::addColumn<QByteArray>("swap");
        QTest::newRow("another file renamed over the recording") << QByteArray("over the recording");
        QTest::newRow("the recording renamed away") << QByteArray("recording away");
        QTest::newRow("another file renamed over the kept file") << QByteArray("over the kept file");
    }
    void swapWhilePutBack()
    {
        QFETCH(QByteArray, swap);
        const std::vector<uint8_t> found = Damaged("cut back");
        const std::string path = Path("swapped.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        const std::string aside = Path("aside.mp4");
        std::filesystem::remove(keptPath);
        std::filesystem::remove(aside);
        WriteFile(path, found);
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        const std::vector<uint8_t> kept = FileBytes(keptPath);
        const std::vector<uint8_t> another(5000, uint8_t(0x5a));
        if (swap == "recording away") {
            g_swapFrom = path;
            g_swapTo = aside;
        } else {
            WriteFile(aside, another);
            g_swapFrom = aside;
            g_swapTo = swap == "over the recording" ? path : keptPath;
        }
        CRecordMend::SetStepSeam(&SwapAtWritten);
        std::string why;
        const bool back = CRecordMend::Restore(path, &why);
        CRecordMend::SetStepSeam(nullptr);
        const bool swapped = g_swapFrom.empty();
        g_swapFrom.clear();
        QVERIFY2(!back, "said it was put back");
        QVERIFY2(swapped, "no step after the writes");
        QVERIFY2(why.find("came to name another file") != std::string::npos, why.c_str());
        if (swap == "over the kept file") {
            QVERIFY2(FileBytes(path) == found, "not put back byte for byte");
            QVERIFY2(FileBytes(keptPath) == another, "the file renamed over the kept file is gone");
        } else {
            QVERIFY2(FileBytes(keptPath) == kept, "the kept bytes are gone");
            if (swap == "recording away") {
                QVERIFY(!std::filesystem::exists(path));
                QVERIFY2(FileBytes(aside) == found, "the recording renamed away is not put back");
            } else {
                QVERIFY2(FileBytes(path) == another, "the file renamed over the recording was changed");
            }
        }
        std::filesystem::remove(keptPath);
        std::filesystem::remove(aside);
    }

    // A kept record of an earlier version names the file by the size its mend left alone: obeyed
    // only when the recording has not changed since that mend (another recording of that size put
    // under its name, or the file copied since, is refused with words saying what to do, and
    // nothing changes), and never under a later record.
    void earlierRecordsShownByMoreThanSize_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<QString>("said"); // empty: put back
        for (const int version : {1, 2}) {
            const QByteArray v = "version " + QByteArray::number(version) + ", ";
            QTest::newRow(v + "the file its mend left, not changed since")
                << version << QByteArray("left") << QString();
            QTest::newRow(v + "another recording of that size put there since")
                << version << QByteArray("another") << QStringLiteral("cannot be shown");
            QTest::newRow(v + "the file its mend left, copied since")
                << version << QByteArray("copied") << QStringLiteral("cannot be shown");
            QTest::newRow(v + "under a later record")
                << version << QByteArray("under") << QStringLiteral("under the record of a later mend");
        }
    }
    void earlierRecordsShownByMoreThanSize()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, now);
        QFETCH(QString, said);
        const std::vector<uint8_t> found = Damaged("cut back");
        const std::string path = Path("earlier.mp4");
        const std::string keptPath = CRecordMend::KeptPath(path);
        std::filesystem::remove(keptPath);
        WriteFile(path, found);
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        const std::vector<uint8_t> mended = FileBytes(path);
        SRecord record = RecordOf(found, mended, trim);
        record.version = version;
        std::vector<uint8_t> kept = record.Bytes();
        std::vector<uint8_t> file = mended;
        if (now == "another") {
            const std::string other = Path("same_size.mp4");
            std::string why;
            QVERIFY2(recordingfixture::WriteRecording(other, 2, 3, kStartMs + 900000, m_dir.path().toStdString(), &why),
                     why.c_str());
            file = FileBytes(other);
            QVERIFY(file.size() >= mended.size());
            file.resize(mended.size());
            QVERIFY(file != mended);
        }
        WriteFile(keptPath, kept);
        if (now == "another" || now == "copied") {
            // The mend an hour ago; the file at the name is written now.
            QVERIFY(SetWrittenBack(keptPath, 3600));
        } else if (now == "under") {
            // Damaged again and mended since: the old record lies under a record of this version,
            // which gives back a file of the size the old one names.
            std::vector<uint8_t> again = mended;
            const std::vector<STopBox> boxes = TopBoxes(again);
            std::fill_n(again.begin() + long(boxes[FragmentMoofs(boxes).back()].start), 16, uint8_t(0));
            WriteFile(path, again);
            QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
            file = FileBytes(path);
            kept = FileBytes(keptPath);
        }
        if (now != "under")
            WriteFile(path, file);
        std::string why;
        bool bySize = false;
        const bool back = CRecordMend::Restore(path, &why, &bySize);
        if (said.isEmpty()) {
            QVERIFY2(back, why.c_str());
            QVERIFY(bySize);
            QVERIFY2(FileBytes(path) == found, "not put back byte for byte");
            QVERIFY(!std::filesystem::exists(keptPath));
            return;
        }
        QVERIFY2(!back, "said it was put back");
        QVERIFY2(QString::fromStdString(why).contains(said), why.c_str());
        QVERIFY2(FileBytes(path) == file, "the recording was changed");
        QVERIFY2(FileBytes(keptPath) == kept, "the kept file was changed");
        std::filesystem::remove(keptPath);
    }

    // A put-back whose writes fail (the disk full before the bytes cut off are back) is undone:
    // the recording stays as mended, the kept file as it was, and the words say so.
    void failedWriteIsUndone()
    {
        const std::string folder = Path("full");
        CSmallDisk disk(folder, 1024);
        if (!disk.Mounted())
            QSKIP(disk.Reason().c_str());
        // Zeros from the last fragment's header on: the mend cuts off the whole fragment.
        std::vector<uint8_t> found = m_whole;
        const std::vector<STopBox> boxes = TopBoxes(found);
        std::fill(found.begin() + long(boxes[FragmentMoofs(boxes).back()].start), found.end(), uint8_t(0));
        const std::string path = folder + "/full.mp4";
        const std::string keptPath = CRecordMend::KeptPath(path);
        WriteFile(path, found);
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        QVERIFY(trim.removedBytes > 8192);
        const std::vector<uint8_t> mended = FileBytes(path), kept = FileBytes(keptPath);
        disk.Fill(2048); // fails once the disk is full, as it is meant to
        std::string why;
        QVERIFY2(!CRecordMend::Restore(path, &why), "said it was put back on a full disk");
        QVERIFY2(why.find("undone") != std::string::npos && why.find("partly") == std::string::npos, why.c_str());
        QVERIFY2(FileBytes(path) == mended, "the recording was changed");
        QVERIFY2(FileBytes(keptPath) == kept, "the kept file was changed");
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

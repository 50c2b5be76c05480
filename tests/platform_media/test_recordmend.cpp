// The start's mend of an MP4 damaged by a power cut: what it takes for damage (never what a sound
// stream may hold), that it sets damage aside alone and keeps every byte it changes, and that
// what follows set-aside damage plays in our reader and in FFmpeg as long as the length says.
#include "filesizelimit.h"
#include "mp4files.h"
#include "mp4remux.h"
#include "mp4writershape.h"
#include "recordingfixture.h"
#include "recordlength.h"
#include "recordmend.h"
#include "recordreader.h"
#include "recordwriter.h"
#include "testpictureencoder.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <random>

namespace {

constexpr int64_t kStartMs = 1700000000000;
constexpr int64_t kStepMs = 1000 / recordingfixture::kFps;

// What a mend did to a file: every byte it changed lies in a span it names, and the file comes
// back byte for byte from what it kept. Empty when so, else what is wrong.
std::string CheckKept(const std::string& path, const std::vector<uint8_t>& before, const SCutTrim& trim)
{
    const std::vector<uint8_t> after = FileBytes(path);
    auto named = [&](uint64_t at) {
        return std::any_of(trim.changed.begin(), trim.changed.end(),
                           [&](const SCutTrim::Span& s) { return at >= s.at && at - s.at < s.bytes; });
    };
    for (uint64_t at = 0; at < before.size(); ++at)
        if ((at >= after.size() || after[at] != before[at]) && !named(at))
            return "byte " + std::to_string(at) + " changed but named nowhere";
    if (!trim.trimmed)
        return after == before ? std::string() : "changed though it says it was left";
    if (trim.keptIn != CRecordMend::KeptPath(path) || !std::filesystem::exists(trim.keptIn))
        return "no kept file";
    std::string why;
    if (!CRecordMend::Restore(path, &why))
        return "cannot put it back: " + why;
    if (FileBytes(path) != before)
        return "not put back byte for byte";
    if (std::filesystem::exists(trim.keptIn))
        return "kept file left after it was put back";
    return {};
}

// A recording of our writer: its bytes, its top-level boxes and which of them are the fragments'
// moofs (each with its mdat after it).
struct SWritten
{
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<STopBox> boxes;
    std::vector<size_t> moofs;
    const STopBox& Moof(size_t i) const { return boxes[moofs[i]]; }
    const STopBox& Mdat(size_t i) const { return boxes[moofs[i] + 1]; }
};

} // namespace

class TestRecordMend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_dir.isValid());
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_dir.path().toStdString(), m_loop, &why), why.c_str());
    }

    // Pictures that end in 0 to 64 zero bytes (a byte stream may carry any number after a unit),
    // in a file closed and in one whose writer was killed: the length, our reader and FFmpeg all
    // give what was written, and the mend leaves the file as it is.
    void trailingZerosAreNoDamage()
    {
        for (int zeros = 0; zeros <= 64; ++zeros)
            for (const bool killed : {false, true}) {
                const QByteArray where = QByteArray::number(zeros) + " zeros, " + (killed ? "killed" : "closed");
                const std::string path = m_dir.filePath("zeros.mp4").toStdString();
                std::filesystem::remove(path);
                // Killed, the fragment under way is lost: the 21st picture begins one.
                const int written = killed ? 21 : 20, whole = 20;
                QVERIFY2(WriteZeroed(path, written, size_t(zeros), killed), where.constData());
                const std::vector<uint8_t> bytes = FileBytes(path);
                QVERIFY2(zeros == 0 || bytes[TopBoxes(bytes)[FragmentMoofs(TopBoxes(bytes)).back() + 1].End() - 1] == 0,
                         (where + ": the zeros did not reach the file").constData());
                for (const bool mended : {false, true}) {
                    const QByteArray when = where + (mended ? ", after the mend" : "");
                    if (mended) {
                        SCutTrim trim;
                        QVERIFY2(!CRecordMend::Mend(path, &trim), (when + ": " + trim.why.c_str()).constData());
                        QVERIFY2(FileBytes(path) == bytes, when.constData());
                        QVERIFY2(!std::filesystem::exists(CRecordMend::KeptPath(path)), when.constData());
                    }
                    std::string why;
                    const SPictures own = ReaderPictures(path, &why);
                    const SPictures ffmpeg = FfmpegPictures(path);
                    int64_t lengthMs = -1;
                    QVERIFY2(CRecordLength::Read(path, &lengthMs, &why), (when + ": " + why.c_str()).constData());
                    QVERIFY2(own.count == whole && ffmpeg.count == whole && lengthMs == whole * kStepMs,
                             (when + ": our reader " + QByteArray::number(own.count) + ", FFmpeg "
                              + QByteArray::number(ffmpeg.count) + " of " + QByteArray::number(whole)
                              + " pictures, length " + QByteArray::number(qlonglong(lengthMs)))
                                 .constData());
                }
            }
    }

    // One byte changed at every place of a fragment's header (its moof and its mdat's header),
    // seeded: no other fragment is removed or changed, every byte changed is named and kept, the
    // file comes back byte for byte from what was kept, the fragments after it play in our reader
    // and in FFmpeg, and the length is never more than what our reader plays.
    void headerByteFlips_data()
    {
        QTest::addColumn<int>("fragment");
        QTest::newRow("first fragment") << 0;
        QTest::newRow("fourth fragment") << 3;
    }
    void headerByteFlips()
    {
        QFETCH(int, fragment);
        SWritten w;
        std::string why;
        QVERIFY2(Write("flips_whole.mp4", 8, &w, &why), why.c_str());
        const std::vector<uint8_t>& bytes = w.bytes;
        const std::vector<STopBox>& boxes = w.boxes;
        const std::vector<size_t>& moofs = w.moofs;
        const int pictures = ReaderPictures(w.path, &why).count;
        QCOMPARE(pictures, 8 * recordingfixture::kFps);
        const STopBox moof = w.Moof(size_t(fragment)), mdat = w.Mdat(size_t(fragment));
        const std::string path = m_dir.filePath("flips.mp4").toStdString();
        std::mt19937 random(100 + uint32_t(fragment));
        int mended = 0;
        for (uint64_t at = moof.start; at < mdat.start + 8; ++at) {
            std::vector<uint8_t> file = bytes;
            file[at] ^= uint8_t(1 + random() % 255);
            const QByteArray where = "byte " + QByteArray::number(qulonglong(at - moof.start)) + " of the header";
            WriteBytes(path, file.data(), file.size());
            SCutTrim trim;
            mended += CRecordMend::Mend(path, &trim);
            const std::vector<uint8_t> after = FileBytes(path);
            // Every other fragment stays where it was, byte for byte.
            for (size_t i = 0; i < moofs.size(); ++i) {
                const STopBox& m = boxes[moofs[i]];
                const uint64_t end = boxes[moofs[i] + 1].End();
                if (i == size_t(fragment))
                    continue;
                QVERIFY2(
                    after.size() >= end
                        && std::equal(file.begin() + long(m.start), file.begin() + long(end),
                                      after.begin() + long(m.start)),
                    (where + ": fragment " + QByteArray::number(int(i)) + " changed: " + trim.why.c_str()).constData());
            }
            // What plays: every fragment but the damaged one, and no more than that is the length.
            const SPictures own = ReaderPictures(path, &why);
            const SPictures ffmpeg = FfmpegPictures(path);
            int64_t lengthMs = -1;
            const bool read = CRecordLength::Read(path, &lengthMs, &why);
            QVERIFY2(own.count >= pictures - recordingfixture::kFps && ffmpeg.count >= pictures - recordingfixture::kFps
                         && read && lengthMs <= own.spanMs + kStepMs,
                     (where + ": our reader " + QByteArray::number(own.count) + " pictures over "
                      + QByteArray::number(qlonglong(own.spanMs)) + " ms, FFmpeg " + QByteArray::number(ffmpeg.count)
                      + ", length " + QByteArray::number(qlonglong(lengthMs)) + " (" + why.c_str() + "), "
                      + trim.why.c_str())
                         .constData());
            const std::string kept = CheckKept(path, file, trim);
            QVERIFY2(kept.empty(), (where + ": " + kept.c_str()).constData());
        }
        QVERIFY2(mended > 0, "no change was taken for damage");
    }

    // A few stray bytes between two fragments, too few for a box header: the box before them
    // (the fragment's mdat, whose pictures players find by their place) takes them in; no picture
    // or fragment header changes, and every picture plays in FFmpeg and our reader.
    void shortHoles()
    {
        SWritten w;
        std::string why;
        QVERIFY2(Write("holes_whole.mp4", 6, &w, &why), why.c_str());
        const uint64_t at = w.Moof(2).start; // between the second and the third fragment
        const std::string path = m_dir.filePath("holes.mp4").toStdString();
        for (size_t n = 1; n <= 7; ++n) {
            const QByteArray where = QByteArray::number(int(n)) + " stray bytes";
            std::vector<uint8_t> file = w.bytes;
            file.insert(file.begin() + long(at), n, uint8_t(0xA5));
            WriteBytes(path, file.data(), file.size());
            SCutTrim trim;
            QVERIFY2(CRecordMend::Mend(path, &trim), (where + ": " + trim.why.c_str()).constData());
            QVERIFY2(trim.holes == 1 && trim.setAsideBytes == n && trim.removedBytes == 0, where.constData());
            const std::vector<uint8_t> after = FileBytes(path);
            QCOMPARE(after.size(), file.size());
            // Only the size of the mdat before them.
            const STopBox mdat = w.Mdat(1);
            for (size_t i = 0; i < after.size(); ++i)
                QVERIFY2(after[i] == file[i] || (i >= mdat.start && i < mdat.start + 4),
                         (where + ": byte " + QByteArray::number(qulonglong(i)) + " changed").constData());
            const SPictures own = ReaderPictures(path, &why), ffmpeg = FfmpegPictures(path);
            QVERIFY2(own.count == 6 * recordingfixture::kFps && ffmpeg.count == own.count,
                     (where + ": our reader " + QByteArray::number(own.count) + ", FFmpeg "
                      + QByteArray::number(ffmpeg.count))
                         .constData());
            int64_t lengthMs = -1;
            QVERIFY2(CRecordLength::Read(path, &lengthMs, &why) && lengthMs == 6000, where.constData());
            const std::string kept = CheckKept(path, file, trim);
            QVERIFY2(kept.empty(), (where + ": " + kept.c_str()).constData());
        }
    }

    // Where what the mend would change cannot be kept (its place taken by a folder, or the disk
    // full: writes past a size fail), the recording is left as it is and says why.
    void keptBytesCannotBeWritten()
    {
        const std::vector<uint8_t> file = DamagedInside("unkept_whole.mp4");
        QVERIFY(!file.empty());
        const std::string path = m_dir.filePath("unkept.mp4").toStdString();
        WriteBytes(path, file.data(), file.size());
        QVERIFY(std::filesystem::create_directory(CRecordMend::KeptPath(path)));
        SCutTrim trim;
        QVERIFY(!CRecordMend::Mend(path, &trim));
        QVERIFY2(trim.why.find("cannot keep") != std::string::npos, trim.why.c_str());
        QVERIFY(FileBytes(path) == file);
        std::filesystem::remove(CRecordMend::KeptPath(path));

        // In a child held to a small file size, as on a full disk.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            CFileSizeLimit limit(16);
            SCutTrim t;
            const bool changed = CRecordMend::Mend(path, &t);
            _exit(!limit.IsSet() ? 3 : changed ? 1 : t.why.find("cannot keep") != std::string::npos ? 0 : 2);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(FileBytes(path) == file);
        QVERIFY(!std::filesystem::exists(CRecordMend::KeptPath(path)));
        // With room, the same file is mended.
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        const std::string kept = CheckKept(path, file, trim);
        QVERIFY2(kept.empty(), kept.c_str());
    }

    // Four seconds of our writer (at 4 and at 25 pictures a second, a fragment a second), damaged
    // early: the first fragment's moof given size 0, or a disk block of zeros over the second
    // fragment's header. After the mend the fragments after the damage play in our reader and in
    // FFmpeg, and the length is what they play.
    void setAsideEarly_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("fps");
        for (const int fps : {recordingfixture::kFps, 25}) {
            const QByteArray at = ", " + QByteArray::number(fps) + " a second";
            QTest::newRow("first moof of size 0" + at) << 0 << fps;
            QTest::newRow("zeros over the second fragment's header" + at) << 1 << fps;
        }
    }
    void setAsideEarly()
    {
        QFETCH(int, damage);
        QFETCH(int, fps);
        SWritten w;
        std::string why;
        QVERIFY2(Write("early_whole.mp4", 4, &w, &why, fps), why.c_str());
        std::vector<uint8_t> file = w.bytes;
        if (damage == 0) {
            std::fill_n(file.begin() + long(w.Moof(0).start), 4, uint8_t(0));
        } else {
            const uint64_t from = w.Moof(1).start;
            QVERIFY(from + 4096 <= file.size());
            std::fill_n(file.begin() + long(from), 4096, uint8_t(0));
        }
        const std::string path = m_dir.filePath("early.mp4").toStdString();
        WriteBytes(path, file.data(), file.size());
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        QVERIFY(trim.holes == 1 && trim.removedBytes == 0);
        const SPictures own = ReaderPictures(path, &why), ffmpeg = FfmpegPictures(path);
        int64_t lengthMs = -1;
        QVERIFY2(CRecordLength::Read(path, &lengthMs, &why), why.c_str());
        // The damaged fragment's pictures are gone, those after it play.
        const int expected = damage == 0 ? 3 * fps : 2 * fps;
        QVERIFY2(own.count >= expected && ffmpeg.count == own.count,
                 qPrintable(QStringLiteral("our reader %1, FFmpeg %2 pictures: %3")
                                .arg(own.count)
                                .arg(ffmpeg.count)
                                .arg(why.c_str())));
        QVERIFY2(lengthMs == own.spanMs + 1000 / fps && ffmpeg.spanMs == own.spanMs,
                 qPrintable(QStringLiteral("length %1 ms, our reader plays %2, FFmpeg %3")
                                .arg(lengthMs)
                                .arg(own.spanMs + 1000 / fps)
                                .arg(ffmpeg.spanMs + 1000 / fps)));
        const std::string kept = CheckKept(path, file, trim);
        QVERIFY2(kept.empty(), kept.c_str());
    }

    // Zeros from the first fragment's moof, trun or mdat to the end: nothing of it plays, so the
    // length read finds none (the start then leaves it out of the index and names it), and the
    // mend leaves it as it is.
    void nothingPlays_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("moof") << "moof";
        QTest::newRow("trun") << "trun";
        QTest::newRow("mdat") << "mdat";
    }
    void nothingPlays()
    {
        QFETCH(QString, from);
        SWritten w;
        std::string why;
        QVERIFY2(Write("none_whole.mp4", 4, &w, &why), why.c_str());
        std::vector<uint8_t> file = w.bytes;
        const STopBox moof = w.Moof(0);
        const uint64_t at = from == "moof" ? moof.start
            : from == "mdat"               ? w.Mdat(0).start
                                           : Inner(file, Inner(file, moof, "traf"), "trun").start;
        QVERIFY(at > 0);
        std::fill(file.begin() + long(at), file.end(), uint8_t(0));
        const std::string path = m_dir.filePath("none.mp4").toStdString();
        WriteBytes(path, file.data(), file.size());
        QCOMPARE(ReaderPictures(path, &why).count, -1);
        int64_t lengthMs = -1;
        QVERIFY2(!CRecordLength::Read(path, &lengthMs, &why), qPrintable(QString::number(lengthMs)));
        QCOMPARE(lengthMs, int64_t(0));
        QVERIFY(!why.empty());
        SCutTrim trim;
        QVERIFY(!CRecordMend::Mend(path, &trim));
        QVERIFY(FileBytes(path) == file);
    }

    // MP4s of another encoder (FFmpeg's command with its sound track, placed as the format has
    // it when no offset is given: each track's data after the one before), named like a
    // recording and cut nowhere: over two starts they stay byte for byte, the mend says they are
    // not ours, and the length is what FFmpeg and our reader play.
    void otherEncodersLeftAsTheyAre_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("fps");
        const QStringList video = {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25"};
        const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050"};
        const QStringList coded = {"-t",      "30",        "-map",      "0:v",
                                   "-map",    "1:a",       "-c:v",      "libx264",
                                   "-preset", "ultrafast", "-g",        "25",
                                   "-c:a",    "aac",       "-movflags", "frag_keyframe+empty_moov+omit_tfhd_offset"};
        QTest::newRow("sound from 1.5 s, no tfhd offsets")
            << video + QStringList{"-itsoffset", "1.5"} + sound + coded << 750 << 25;
        QTest::newRow("sound from 0 s, no tfhd offsets") << video + sound + coded << 750 << 25;
        QTest::newRow("video alone, no tfhd offsets")
            << video + QStringList{"-t",        "30", "-c:v", "libx264",   "-preset",
                                   "ultrafast", "-g", "25",   "-movflags", "frag_keyframe+empty_moov+omit_tfhd_offset"}
            << 750 << 25;
        // A long key interval: the second fragment holds 90,000 pictures (30 minutes at 50 a second).
        QTest::newRow("a fragment of 90,000 pictures with its sound")
            << QStringList{"-f",
                           "lavfi",
                           "-i",
                           "color=c=gray:size=16x16:rate=50",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=frequency=440:sample_rate=8000",
                           "-t",
                           "1802",
                           "-map",
                           "0:v",
                           "-map",
                           "1:a",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-g",
                           "1000000",
                           "-sc_threshold",
                           "0",
                           "-force_key_frames",
                           "expr:eq(n,0)+eq(n,100)",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "8k",
                           "-movflags",
                           "frag_keyframe+empty_moov+omit_tfhd_offset"}
            << 90100 << 50;
    }
    void otherEncodersLeftAsTheyAre()
    {
        QFETCH(QStringList, args);
        QFETCH(int, pictures);
        QFETCH(int, fps);
        const QString path = m_dir.filePath("00_NVR-R_1_20240105_101500.mp4");
        QFile::remove(path);
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + args + QStringList{path});
        if (!ffmpeg.waitForStarted(10000))
            QSKIP("the ffmpeg command is missing: the files of another encoder cannot be made");
        QVERIFY2(ffmpeg.waitForFinished(240000), "ffmpeg did not finish");
        QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
        const std::string file = QFile::encodeName(path).toStdString();
        const std::vector<uint8_t> bytes = FileBytes(file);
        const int64_t step = 1000 / fps;
        const SPictures played = FfmpegPictures(file);
        QCOMPARE(played.count, pictures);
        // As found, and after each of two starts.
        for (int start = 0; start <= 2; ++start) {
            const QByteArray when = start == 0 ? QByteArray("as found") : "after start " + QByteArray::number(start);
            if (start > 0) {
                SCutTrim trim;
                QVERIFY2(!CRecordMend::Mend(file, &trim), (when + ": " + trim.why.c_str()).constData());
                QVERIFY2(trim.notOurs && trim.why.rfind("not ours to mend", 0) == 0,
                         (when + ": " + trim.why.c_str()).constData());
                QVERIFY2(FileBytes(file) == bytes, when.constData());
                QVERIFY(!std::filesystem::exists(CRecordMend::KeptPath(file)));
            }
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            const uint64_t readable = CRecordLength::PlayableEnd(fd, bytes.size());
            ::close(fd);
            QVERIFY2(readable == bytes.size(), when.constData());
            std::string why;
            const SPictures own = ReaderPictures(file, &why);
            int64_t lengthMs = -1;
            const bool read = CRecordLength::Read(file, &lengthMs, &why);
            QVERIFY2(read && own.count == pictures && own.spanMs == played.spanMs && lengthMs == played.spanMs + step,
                     qPrintable(QStringLiteral("%1: our reader %2 of %3 pictures; length %4 ms (%5), FFmpeg plays %6")
                                    .arg(when.constData())
                                    .arg(own.count)
                                    .arg(pictures)
                                    .arg(lengthMs)
                                    .arg(why.c_str())
                                    .arg(played.spanMs + step)));
        }
    }

    // The writer marks its files; a cut one is mended. One of the writer from before the mark
    // (the same boxes and flags, no mark) is mended alike; one of the same shape but not of the
    // writer (no note of its first picture), or with a fragment the writer never lays out so, is
    // left as it is.
    void ourFilesByMarkOrShape_data()
    {
        QTest::addColumn<int>("codec");
        QTest::newRow("H.264") << int(EMediaCodec::H264);
        QTest::newRow("H.265") << int(EMediaCodec::H265);
    }
    void ourFilesByMarkOrShape()
    {
        QFETCH(int, codec);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec(codec)))
            QSKIP("encoder missing");
        SWritten w;
        std::string why;
        QVERIFY2(Write("marked.mp4", 4, &w, &why, recordingfixture::kFps, EMediaCodec(codec)), why.c_str());
        const std::vector<uint8_t> mark = CMp4WriterShape::Mark();
        QVERIFY(w.boxes.size() > 2 && w.boxes[1].type == "moov" && w.boxes[2].type == "free");
        QVERIFY(std::equal(mark.begin(), mark.end(), w.bytes.begin() + long(w.boxes[2].start)));
        QCOMPARE(w.boxes[2].size, uint64_t(mark.size()));
        // Before the mark: its bytes taken out, the fragments' index at the end left as it was.
        std::vector<uint8_t> older = w.bytes;
        older.erase(older.begin() + long(w.boxes[2].start), older.begin() + long(w.boxes[2].End()));
        struct Kind
        {
            std::string name;
            std::vector<uint8_t> bytes;
            bool ours;
        };
        const std::string remuxed = m_dir.filePath("remuxed.mp4").toStdString();
        QVERIFY2(RemuxMp4(w.path, remuxed, "frag_keyframe+empty_moov+default_base_moof", &why), why.c_str());
        // The ffmpeg program's remux keeps the writer's note (the file's tags) and its brands; the
        // file before the mark and the marked one are both remuxed.
        std::vector<Kind> kinds;
        for (const auto& [name, from] :
             {std::pair<const char*, const std::vector<uint8_t>*>{"marked", &w.bytes}, {"before the mark", &older}}) {
            const std::string in = m_dir.filePath("remux_in.mp4").toStdString();
            const std::string out = m_dir.filePath("remux_out.mp4").toStdString();
            WriteBytes(in, from->data(), from->size());
            std::filesystem::remove(out);
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                          QString::fromStdString(in), QStringLiteral("-c"), QStringLiteral("copy"),
                          QStringLiteral("-movflags"), QStringLiteral("frag_keyframe+empty_moov+default_base_moof"),
                          QString::fromStdString(out)});
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
                QSKIP("the ffmpeg program is missing");
            const std::vector<uint8_t> bytes = FileBytes(out);
            QVERIFY2(std::search(bytes.begin(), bytes.end(), CMp4WriterShape::kNotePrefix,
                                 CMp4WriterShape::kNotePrefix + std::strlen(CMp4WriterShape::kNotePrefix))
                         != bytes.end(),
                     "the remux lost the writer's note");
            kinds.push_back({std::string("remuxed by the ffmpeg program, ") + name, bytes, false});
        }
        // A fragment's time of version 0 (the writer's are of version 1): whole and sound, its
        // time the upper half of what it was.
        std::vector<uint8_t> otherTime = w.bytes;
        const STopBox tfdt = Inner(otherTime, Inner(otherTime, w.Moof(1), "traf"), "tfdt");
        QVERIFY(tfdt.size == 20 && otherTime[tfdt.start + 8] == 1);
        otherTime[tfdt.start + 8] = 0;
        kinds.insert(kinds.end(),
                     {{"marked", w.bytes, true},
                      {"before the mark", older, true},
                      {"remuxed by FFmpeg", FileBytes(remuxed), false},
                      {"a fragment's time of version 0", otherTime, false}});
        const std::string path = m_dir.filePath("ours.mp4").toStdString();
        for (const Kind& k : kinds) {
            // A power cut in its last fragment's header.
            const std::vector<STopBox> boxes = TopBoxes(k.bytes);
            const std::vector<size_t> moofs = FragmentMoofs(boxes);
            QVERIFY2(moofs.size() >= 3, k.name.c_str());
            const uint64_t cut = boxes[moofs.back()].start + 20;
            const std::vector<uint8_t> file(k.bytes.begin(), k.bytes.begin() + long(cut));
            WriteBytes(path, file.data(), file.size());
            SCutTrim trim;
            const bool mended = CRecordMend::Mend(path, &trim);
            QVERIFY2(mended == k.ours && trim.notOurs == !k.ours,
                     (QByteArray::fromStdString(k.name) + ": " + trim.why.c_str()).constData());
            if (!k.ours) {
                QVERIFY2(trim.why.rfind("not ours to mend", 0) == 0,
                         (QByteArray::fromStdString(k.name) + ": " + trim.why.c_str()).constData());
                QVERIFY2(FileBytes(path) == file, k.name.c_str());
                QVERIFY2(!std::filesystem::exists(CRecordMend::KeptPath(path)), k.name.c_str());
                continue;
            }
            QCOMPARE(trim.keptBytes, boxes[moofs.back()].start);
            const std::string kept = CheckKept(path, file, trim);
            QVERIFY2(kept.empty(), (QByteArray::fromStdString(k.name) + ": " + kept.c_str()).constData());
        }
    }

    // A recording of ours damaged after its first fragment, then a thousand crafted fragment
    // headers, each claiming a megabyte: the mend's search for a sound fragment past the damage
    // reads a few times the file's bytes at most, never a megabyte a header, and then leaves the
    // file as it is.
    void crowdedHeadersBounded()
    {
        SWritten w;
        std::string why;
        QVERIFY2(Write("crowded_whole.mp4", 2, &w, &why), why.c_str());
        constexpr uint32_t kClaimed = 1000000, kStep = 1000, kHeaders = 1000;
        std::vector<uint8_t> file(w.bytes.begin(), w.bytes.begin() + long(w.Mdat(0).End()));
        file.insert(file.end(), 8, uint8_t(0)); // no box header: damage
        for (uint32_t i = 0; i < kHeaders; ++i) {
            const uint8_t head[8] = {uint8_t(kClaimed >> 24),
                                     uint8_t(kClaimed >> 16),
                                     uint8_t(kClaimed >> 8),
                                     uint8_t(kClaimed),
                                     'm',
                                     'o',
                                     'o',
                                     'f'};
            file.insert(file.end(), head, head + 8);
            file.insert(file.end(), kStep - 8, uint8_t(1));
        }
        file.insert(file.end(), kClaimed, uint8_t(1)); // the last claim ends inside the file
        const std::string path = m_dir.filePath("crowded.mp4").toStdString();
        WriteBytes(path, file.data(), file.size());
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        SMendPlan plan;
        SLengthReadCost cost;
        const bool planned = CRecordLength::PlanMend(fd, file.size(), &plan, &cost);
        ::close(fd);
        QVERIFY2(cost.bytesRead <= 9 * file.size(),
                 qPrintable(QStringLiteral("the mend read %1 bytes of a file of %2 (%3)")
                                .arg(cost.bytesRead)
                                .arg(file.size())
                                .arg(plan.why.c_str())));
        QVERIFY2(!planned && plan.why.find("left as it is") != std::string::npos, plan.why.c_str());
        SCutTrim trim;
        QVERIFY(!CRecordMend::Mend(path, &trim));
        QVERIFY(FileBytes(path) == file);
    }

private:
    // count pictures of the loop, each ending in `zeros` zero bytes, through our writer; killed:
    // by a child that dies without closing it.
    bool WriteZeroed(const std::string& path, int count, size_t zeros, bool killed)
    {
        auto write = [&] {
            CRecordWriter w;
            if (!w.Open(path, 2, nullptr))
                return false;
            for (int i = 0; i < count; ++i) {
                SMediaFrame f = recordingfixture::Picture(m_loop, i, kStartMs);
                f.payload.insert(f.payload.end(), zeros, uint8_t(0));
                f.header.payloadLength = uint32_t(f.payload.size());
                if (!w.Write(f))
                    return false;
                w.Flush();
            }
            if (killed)
                raise(SIGKILL);
            return w.Close();
        };
        if (!killed)
            return write();
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            write();
            _exit(2); // never here unless a write failed
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // seconds of pictures at fps through our writer, closed: a fragment a second.
    bool Write(const char* name, int seconds, SWritten* out, std::string* why, int fps = recordingfixture::kFps,
               EMediaCodec codec = EMediaCodec::H264)
    {
        out->path = m_dir.filePath(name).toStdString();
        if (fps == recordingfixture::kFps && codec == EMediaCodec::H264) {
            if (!recordingfixture::WriteRecording(out->path, 2, seconds, kStartMs, m_dir.path().toStdString(), why))
                return false;
        } else {
            STestStreamSpec spec;
            spec.fps = spec.keyInterval = fps;
            spec.codec = codec;
            spec.seconds = seconds;
            std::vector<SMediaFrame> loop;
            CRecordWriter writer;
            if (!CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, why)
                || !writer.Open(out->path, 2, why))
                return false;
            for (SMediaFrame& f : loop) {
                f.header.timestampMs += kStartMs;
                if (!writer.Write(f, why))
                    return false;
            }
            if (!writer.Close(why))
                return false;
        }
        out->bytes = FileBytes(out->path);
        out->boxes = TopBoxes(out->bytes);
        out->moofs = FragmentMoofs(out->boxes);
        if (out->moofs.size() != size_t(seconds))
            *why = out->path + ": " + std::to_string(out->moofs.size()) + " fragments";
        return out->moofs.size() == size_t(seconds);
    }

    // Six seconds of our writer with a moof of size 0 in its third fragment.
    std::vector<uint8_t> DamagedInside(const char* name)
    {
        SWritten w;
        std::string why;
        if (!Write(name, 6, &w, &why))
            return {};
        std::fill_n(w.bytes.begin() + long(w.Moof(2).start), 4, uint8_t(0));
        return w.bytes;
    }

    QTemporaryDir m_dir;
    std::vector<SMediaFrame> m_loop;
};

QTEST_GUILESS_MAIN(TestRecordMend)
#include "test_recordmend.moc"

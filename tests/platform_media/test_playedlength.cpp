// A recording's length is what plays: what our reader plays of it, never less than what
// libavformat reads, and no row for a file that plays nothing. Files of other muxers (made by the
// ffmpeg command at test time), files of our writer damaged or mended, and crafted fragment headers.
#include "mp4files.h"
#include "mp4fragmentwalk.h"
#include "playedlength.h"
#include "recordingfixture.h"
#include "recordlength.h"
#include "recordmend.h"
#include "recordreader.h"
#include "recordwriter.h"
#include "testpictureencoder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

// Makes an ffmpeg file in a test slot, or skips it saying why.
#define MAKE_FFMPEG(path, codec, seconds, sound, muxer)                                                                \
    do {                                                                                                               \
        QByteArray made;                                                                                               \
        bool skip = false;                                                                                             \
        if (!MakeFfmpeg(path, codec, seconds, sound, muxer, &made, &skip)) {                                           \
            if (skip)                                                                                                  \
                QSKIP(made.constData());                                                                               \
            QFAIL(made.constData());                                                                                   \
        }                                                                                                              \
    } while (false)

namespace {

constexpr int64_t kStartMs = 1700000000000;
constexpr int kBlockOfHeader = -1; // zeros over the disk block a fragment's header starts in
constexpr int64_t kStepMs = 40;    // 25 pictures a second

struct SPlayed
{
    SPictures own, ffmpeg;
    bool lengthRead = false;
    int64_t lengthMs = 0;
    std::string why;
    QByteArray Text() const
    {
        return "our reader " + QByteArray::number(own.count) + " pictures over "
            + QByteArray::number(qlonglong(own.spanMs)) + " ms, libavformat " + QByteArray::number(ffmpeg.count)
            + " over " + QByteArray::number(qlonglong(ffmpeg.spanMs)) + " ms, length "
            + (lengthRead ? QByteArray::number(qlonglong(lengthMs)) + " ms" : QByteArray("none")) + " (" + why.c_str()
            + ")";
    }
};

SPlayed Played(const std::string& path)
{
    SPlayed p;
    std::string why;
    p.own = ReaderPictures(path, &why);
    p.ffmpeg = FfmpegPictures(path);
    p.lengthRead = CPlayedLength::Read(path, &p.lengthMs, &p.why);
    if (p.why.empty())
        p.why = why;
    return p;
}

// A picture as libavformat reads it, or as the fragment walk gives it: where its bytes lie, how
// many, its decode time in the track's timescale.
struct SPlace
{
    int64_t at = 0;
    int64_t size = 0;
    int64_t tick = 0;
    bool operator==(const SPlace& o) const { return at == o.at && size == o.size && tick == o.tick; }
};

std::vector<SPlace> FfmpegPlaces(const std::string& path)
{
    std::vector<SPlace> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return out;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    while (vs >= 0 && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_CORRUPT))
            out.push_back({pkt->pos, pkt->size, pkt->dts});
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

// The walk's pictures; ended: where it stopped (-1 when it did not open).
std::vector<SPlace> WalkPlaces(const std::string& path, int64_t* ended)
{
    std::vector<SPlace> out;
    CMp4FragmentWalk walk;
    *ended = -1;
    if (!walk.Open(path))
        return out;
    std::vector<CMp4FragmentWalk::SPicture> fragment;
    while (walk.Next(&fragment))
        for (const CMp4FragmentWalk::SPicture& p : fragment)
            out.push_back({int64_t(p.at), int64_t(p.size), p.tick});
    *ended = int64_t(walk.EndedAt());
    return out;
}

} // namespace

class TestPlayedLength : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_dir.isValid());
    }

    // Fragmented MP4s of FFmpeg's muxer: ismv (fragments without their time), an index of the
    // fragments (sidx) at the start, which FFmpeg reads lazily, and one before each fragment (dash).
    void ffmpegKinds_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("ismv") << QStringList{"-f", "ismv"};
        QTest::newRow("global_sidx") << QStringList{
            "-movflags", "+frag_keyframe+empty_moov+default_base_moof+global_sidx", "-f", "mp4"};
        QTest::newRow("frag") << QStringList{"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"};
        QTest::newRow("dash") << QStringList{"-movflags", "+dash", "-f", "mp4"};
    }
    void ffmpegKinds()
    {
        QFETCH(QStringList, args);
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + ".mp4");
        MAKE_FFMPEG(path, "libx264", 8, false, args);
        // Eight seconds at 25 a second: every picture plays, and the length is what plays.
        const SPlayed played = Played(path.toStdString());
        QVERIFY2(played.ffmpeg.count == 200 && played.own.count == 200 && played.lengthRead
                     && played.lengthMs == played.own.spanMs + 40,
                 played.Text().constData());
    }

    // An ismv with sound, B-pictures in its video: its fragments each hold one track, without
    // their time. Thirty seconds play, and the length says so.
    void ismvWithSound()
    {
        const QString path = m_dir.filePath("sound.ismv");
        MAKE_FFMPEG(path, "libx264", 30, true, (QStringList{"-bf", "3", "-f", "ismv"}));
        const SPlayed played = Played(path.toStdString());
        QVERIFY2(played.own.count == 750 && played.lengthRead && played.lengthMs == 750 * kStepMs,
                 played.Text().constData());
    }

    // Seeded: ffmpeg's fragmented MP4s with sound (H.264 or H.265, a fragment a second) damaged in
    // a fragment's header: a disk block of zeros over it, or two of its bytes changed. They are
    // never ours to mend; their length is what our reader plays of them, a time stamp that
    // jumped left out, and no fragment whose pictures are whole is lost to them.
    void foreignFragmentDamage_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("zeros"); // else two bytes changed
        for (const char* codec : {"libx264", "libx265"})
            for (const bool zeros : {true, false})
                QTest::addRow("%s, %s", codec, zeros ? "zeros" : "two bytes") << QString(codec) << zeros;
    }
    void foreignFragmentDamage()
    {
        QFETCH(QString, codec);
        QFETCH(bool, zeros);
        const QString whole = m_dir.filePath(codec + "_sound.mp4");
        MAKE_FFMPEG(whole, codec, 8, true,
                    (QStringList{"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"}));
        const std::vector<uint8_t> bytes = FileBytes(whole.toStdString());
        const std::vector<STopBox> boxes = TopBoxes(bytes);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QCOMPARE(moofs.size(), size_t(8));
        const std::string path = m_dir.filePath(codec + "_damaged.mp4").toStdString();
        std::mt19937 random(111 + uint32_t(zeros));
        const int cases = zeros ? 2 * int(moofs.size()) : 80;
        for (int n = 0; n < cases; ++n) {
            std::vector<uint8_t> file = bytes;
            const size_t fragment = zeros ? size_t(n / 2) : random() % moofs.size();
            const STopBox& moof = boxes[moofs[fragment]];
            QByteArray where = "case " + QByteArray::number(n) + ", fragment " + QByteArray::number(int(fragment));
            if (zeros) {
                // The block the header starts in, or one from a seeded place before it over it,
                // never before the first fragment (the file's head).
                const uint64_t block = moof.start / 4096 * 4096;
                const uint64_t seeded = moof.start - std::min<uint64_t>(moof.start, random() % 4089);
                const uint64_t from = std::max<uint64_t>(boxes[moofs[0]].start, n % 2 == 0 ? block : seeded);
                std::fill_n(file.begin() + long(from), std::min<size_t>(4096, file.size() - from), uint8_t(0));
                where += ": zeros from byte " + QByteArray::number(qulonglong(from));
            } else {
                const uint64_t at = moof.start + random() % (moof.size - 1);
                file[at] ^= uint8_t(1 + random() % 255);
                file[at + 1] ^= uint8_t(1 + random() % 255);
                where += ": bytes " + QByteArray::number(qulonglong(at - moof.start)) + "-"
                    + QByteArray::number(qulonglong(at - moof.start + 1)) + " of its header changed";
            }
            WriteBytes(path, file.data(), file.size());
            SMendPlan plan;
            QVERIFY2(!PlanMend(path, &plan) && plan.notOurs, (where + ": " + plan.why.c_str()).constData());
            const SPlayed played = Played(path);
            // Every fragment plays but the damaged one and, for zeros, the one before it.
            QVERIFY2(fragment == 0 || played.own.count >= 6 * 25, (where + ": " + played.Text()).constData());
            VerifyLengthPlays(played, where);
        }
    }

    // Seeded: our writer's files with two bytes of a fragment's header changed (its time, a
    // picture's time or size): left as they are when nothing is cut, their length is what our
    // reader plays, never a time stamp that jumped.
    void ownFragmentTimes_data() { CodecRows(); }
    void ownFragmentTimes()
    {
        SEightSeconds eight;
        if (!RowEncoder(&eight.codec))
            QSKIP("no encoder of this codec");
        QVERIFY2(EightSeconds("times", &eight), eight.why.c_str());
        std::mt19937 random(366 + uint32_t(eight.codec));
        for (int n = 0; n < 150; ++n) {
            std::vector<uint8_t> file = eight.bytes;
            const size_t fragment = random() % eight.moofs.size();
            const STopBox& moof = eight.boxes[eight.moofs[fragment]];
            // Its time (tfdt) one case in three, else anywhere in it.
            const STopBox traf = Inner(file, moof, "traf");
            const STopBox tfdt = traf.size > 0 ? Inner(file, traf, "tfdt") : STopBox{};
            const uint64_t at = n % 3 == 0 && tfdt.size >= 16 ? tfdt.start + 12 + random() % (tfdt.size - 13)
                                                              : moof.start + random() % (moof.size - 1);
            file[at] ^= uint8_t(1 + random() % 255);
            file[at + 1] ^= uint8_t(1 + random() % 255);
            WriteBytes(eight.path, file.data(), file.size());
            const QByteArray where = "case " + QByteArray::number(n) + ": bytes "
                + QByteArray::number(qulonglong(at - moof.start)) + "-"
                + QByteArray::number(qulonglong(at - moof.start + 1)) + " of fragment "
                + QByteArray::number(int(fragment)) + "'s header changed";
            VerifyLengthPlays(Played(eight.path), where);
        }
    }

    // Our writer's files damaged in their head (its moov, or zeros from inside it over the first
    // fragment): the length read gives a length only where our reader plays a picture.
    void headDamage_data() { CodecRows(); }
    void headDamage()
    {
        QFETCH(int, codec);
        std::string why;
        const std::string whole = m_dir.filePath("head_whole.mp4").toStdString();
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec(codec)))
            QSKIP("no encoder of this codec");
        QVERIFY2(WriteOurs(whole, EMediaCodec(codec), 7, 4, &why), why.c_str());
        const std::vector<uint8_t> bytes = FileBytes(whole);
        const std::vector<STopBox> boxes = TopBoxes(bytes);
        const auto moov = std::find_if(boxes.begin(), boxes.end(), [](const STopBox& b) { return b.type == "moov"; });
        QVERIFY(moov != boxes.end());
        const std::string path = m_dir.filePath("head.mp4").toStdString();
        std::mt19937 random(7 + uint32_t(codec));
        int refused = 0;
        for (uint64_t at = moov->start; at <= moov->End(); ++at) {
            std::vector<uint8_t> file = bytes;
            QByteArray where = "byte " + QByteArray::number(qulonglong(at - moov->start)) + " of the moov changed";
            if (at == moov->End()) {
                // From inside it over the first fragment, as the disk left it after a power cut.
                std::fill_n(file.begin() + 649, 3937, uint8_t(0));
                where = "3,937 zeros at byte 649";
            } else {
                file[at] ^= uint8_t(1 + random() % 255);
            }
            WriteBytes(path, file.data(), file.size());
            const SPlayed played = Played(path);
            // The player refuses this one whole: its moov's tables run into zeros.
            QVERIFY2(at < moov->End() || played.own.count <= 0, (where + ": " + played.Text()).constData());
            if (played.own.count > 0)
                continue;
            ++refused;
            QVERIFY2(!played.lengthRead && played.lengthMs == 0 && !played.why.empty(),
                     (where + ": " + played.Text()).constData());
        }
        QVERIFY2(refused > 0, "no damage the player refuses");
    }

    // Seeded: a word of a fragment's header (its moof, or its mdat's header) of our writer's file
    // set to another value. The walk gives the pictures libavformat reads of the fragments it goes
    // through, and stops at one it reads otherwise (the player then takes FFmpeg's index, or cuts
    // the file back to the damage); the player still plays every fragment before it.
    void craftedFragmentHeaders()
    {
        std::string why;
        const std::string whole = m_dir.filePath("crafted_whole.mp4").toStdString();
        QVERIFY2(WriteOurs(whole, EMediaCodec::H264, 8, 25, &why), why.c_str());
        const std::vector<uint8_t> bytes = FileBytes(whole);
        const std::vector<STopBox> boxes = TopBoxes(bytes);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QCOMPARE(moofs.size(), size_t(8));
        const std::string path = m_dir.filePath("crafted.mp4").toStdString();
        std::mt19937 random(106);
        const std::string head = m_dir.filePath("crafted_head.mp4").toStdString();
        int handed = 0;
        for (int n = 0; n < 400; ++n) {
            const size_t fragment = random() % moofs.size();
            const STopBox& moof = boxes[moofs[fragment]];
            const uint64_t at = moof.start + 4 * (random() % ((moof.size + 8) / 4));
            std::vector<uint8_t> file = bytes;
            const uint32_t was = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8
                | file[at + 3];
            const uint32_t values[] = {uint32_t(random()),
                                       0,
                                       0xFFFFFFFFu,
                                       0x00FFFFFFu,
                                       was + 1 + random() % 16,
                                       was - 1 - random() % 16,
                                       was ^ (1u << (random() % 32))};
            const uint32_t value = values[random() % std::size(values)];
            for (int i = 0; i < 4; ++i)
                file[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
            WriteBytes(path, file.data(), file.size());
            const QByteArray where = "case " + QByteArray::number(n) + ": word at byte "
                + QByteArray::number(qulonglong(at - moof.start)) + " of fragment " + QByteArray::number(int(fragment))
                + "'s header set to " + QByteArray::number(value);
            int64_t ended = 0;
            const std::vector<SPlace> walked = WalkPlaces(path, &ended);
            QVERIFY2(ended > 0 && ended <= int64_t(file.size()), where.constData());
            // What FFmpeg reads of the fragments the walk went through: the file up to where it
            // stopped (all of it when it went through).
            const bool through = ended == int64_t(file.size());
            handed += !through;
            if (!through)
                WriteBytes(head, file.data(), size_t(ended));
            const std::vector<SPlace> ffmpeg = FfmpegPlaces(through ? path : head);
            QVERIFY2(walked == ffmpeg,
                     (where + ": the walk gives " + QByteArray::number(int(walked.size())) + " pictures up to byte "
                      + QByteArray::number(qlonglong(ended)) + ", libavformat " + QByteArray::number(int(ffmpeg.size()))
                      + " otherwise")
                         .constData());
            // Damage to one fragment's header never costs a picture of those before it.
            const SPictures own = ReaderPictures(path, &why);
            QVERIFY2(std::max(own.count, 0) >= int(fragment) * 25,
                     (where + ": our reader plays " + QByteArray::number(own.count) + " pictures").constData());
        }
        // Some changes are read alike (a picture's size within its mdat), others handed over.
        QVERIFY2(handed > 0 && handed < 400, QByteArray::number(handed).constData());
    }

    // Four seconds of our writer, a disk block of zeros over the second fragment's header (from
    // anywhere in the block before it on), mended: the damage is set aside as a box players skip,
    // and the fragments before and after it play in our reader as in libavformat, as long as
    // the length says.
    void setAsideDamagePlays_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("before"); // bytes of the block before the fragment's header (less: in it)
        QTest::addColumn<int>("width");  // of the pictures, 4:3
        for (const int fps : {4, 25}) {
            for (const int before : {-16, 0, 512, 4088})
                QTest::addRow("%d a second, %d bytes before", fps, before) << fps << before << 160;
            // The disk block the header starts in, whole: from inside the first fragment's pictures.
            for (const int width : {160, 352})
                QTest::addRow("%d a second, its disk block, %d wide", fps, width) << fps << kBlockOfHeader << width;
        }
    }
    void setAsideDamagePlays()
    {
        QFETCH(int, fps);
        QFETCH(int, before);
        QFETCH(int, width);
        std::string why;
        const std::string whole = m_dir.filePath("aside_whole.mp4").toStdString();
        QVERIFY2(WriteOurs(whole, EMediaCodec::H264, 4, fps, &why, width), why.c_str());
        std::vector<uint8_t> file = FileBytes(whole);
        const std::vector<STopBox> boxes = TopBoxes(file);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QCOMPARE(moofs.size(), size_t(4));
        const uint64_t header = boxes[moofs[1]].start;
        const uint64_t from = before == kBlockOfHeader ? header / 4096 * 4096 : header - uint64_t(before);
        QVERIFY(from + 4096 <= file.size());
        std::fill_n(file.begin() + long(from), 4096, uint8_t(0));
        const std::string path = m_dir.filePath("aside.mp4").toStdString();
        WriteBytes(path, file.data(), file.size());
        SCutTrim trim;
        QVERIFY2(CRecordMend::Mend(path, &trim) && trim.holes == 1, trim.why.c_str());
        const SPlayed played = Played(path);
        // The fragments after the damage play (the first one too, unless the zeros reach its pictures).
        QVERIFY2(played.own.count >= 2 * fps && played.own.count == played.ffmpeg.count && played.lengthRead
                     && played.lengthMs == played.own.spanMs + 1000 / fps,
                 played.Text().constData());
    }

    // Crafted fragment headers of our writer's files (a run's count of pictures, a fragment's or
    // its pictures' box size set far past what the file holds): the length read and the player's
    // open of each stay bounded in time and memory by the file's size, never gigabytes.
    void craftedWalksBounded_data() { CodecRows(); }
    void craftedWalksBounded()
    {
        SEightSeconds eight;
        if (!RowEncoder(&eight.codec))
            QSKIP("no encoder of this codec");
        QVERIFY2(EightSeconds("walks", &eight), eight.why.c_str());
        auto put = [](std::vector<uint8_t>& file, uint64_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        // Every case in a child of its own making: its peak memory is the walks' alone.
        QElapsedTimer clock;
        clock.start();
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            for (const size_t m : eight.moofs) {
                const STopBox& moof = eight.boxes[m];
                const STopBox trun = Inner(eight.bytes, Inner(eight.bytes, moof, "traf"), "trun");
                for (const uint32_t value : {0x0FFFFFFFu, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
                    for (int field = 0; field < 3; ++field) {
                        std::vector<uint8_t> file = eight.bytes;
                        const STopBox& box = field == 0 ? trun : field == 1 ? moof : eight.boxes[m + 1];
                        put(file, field == 0 ? box.start + 12 : box.start, value);
                        WriteBytes(eight.path, file.data(), file.size());
                        int64_t lengthMs = 0;
                        std::string ignored;
                        CPlayedLength::Read(eight.path, &lengthMs, &ignored);
                        ReaderPictures(eight.path, &ignored);
                    }
                }
            }
            _exit(0);
        }
        int status = 0;
        rusage usage = {};
        QCOMPARE(wait4(child, &status, 0, &usage), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const qint64 ms = clock.elapsed();
        // 72 crafted files of about 130 KB: a few seconds, and memory of a few times their size.
        QVERIFY2(ms < 30000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QVERIFY2(usage.ru_maxrss < 256 * 1024, qPrintable(QStringLiteral("%1 KB at most").arg(usage.ru_maxrss)));
    }

private:
    static void CodecRows()
    {
        QTest::addColumn<int>("codec");
        QTest::newRow("H.264") << int(EMediaCodec::H264);
        QTest::newRow("H.265") << int(EMediaCodec::H265);
    }

    // Eight seconds of our writer at 25 a second, a fragment each second: its bytes, top-level
    // boxes and the fragments' moofs among them, and a path beside it for a changed copy.
    struct SEightSeconds
    {
        EMediaCodec codec = EMediaCodec::H264;
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::vector<size_t> moofs;
        std::string path;
        std::string why;
    };

    // The row's codec; false when this machine has no encoder of it.
    static bool RowEncoder(EMediaCodec* out)
    {
        QFETCH(int, codec);
        *out = EMediaCodec(codec);
        return CTestPictureEncoder::IsCodecAvailable(*out);
    }

    bool EightSeconds(const char* stem, SEightSeconds* eight)
    {
        const std::string whole = m_dir.filePath(QString::fromUtf8(stem) + "_whole.mp4").toStdString();
        eight->path = m_dir.filePath(QString::fromUtf8(stem) + ".mp4").toStdString();
        if (!WriteOurs(whole, eight->codec, 8, 25, &eight->why))
            return false;
        eight->bytes = FileBytes(whole);
        eight->boxes = TopBoxes(eight->bytes);
        eight->moofs = FragmentMoofs(eight->boxes);
        if (eight->moofs.size() != 8)
            eight->why = std::to_string(eight->moofs.size()) + " fragments, not 8";
        return eight->moofs.size() == 8;
    }

    // A length is what plays: no longer than the pictures our reader plays last at 25 a second
    // (each time step that jumped counted as one picture), and none for a file that plays none.
    static void VerifyLengthPlays(const SPlayed& played, const QByteArray& where)
    {
        const QByteArray text = where + ": " + played.Text();
        if (played.own.count <= 0) {
            QVERIFY2(!played.lengthRead, text.constData());
            return;
        }
        QVERIFY2(played.lengthRead, text.constData());
        // A picture's time changed by less than a jump may stretch what plays by up to that much.
        QVERIFY2(played.lengthMs <= played.own.count * kStepMs + CRecordLength::kLongestStepMs, text.constData());
        QVERIFY2(played.lengthMs <= played.own.spanMs + kStepMs, text.constData());
    }

    static bool PlanMend(const std::string& path, SMendPlan* plan)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool planned = fd >= 0 && CRecordLength::PlanMend(fd, uint64_t(std::filesystem::file_size(path)), plan);
        if (fd >= 0)
            ::close(fd);
        return planned;
    }

    // An ffmpeg-made file: seconds of test pictures at 25 a second, a key picture (a fragment)
    // each second, with sound when asked; false, with why, when it cannot be made.
    bool MakeFfmpeg(const QString& path, const QString& codec, int seconds, bool sound, const QStringList& muxer,
                    QByteArray* why, bool* skip)
    {
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        *skip = ffmpeg.isEmpty();
        if (*skip) {
            *why = "the ffmpeg command is not installed: files of other muxers cannot be made";
            return false;
        }
        QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"};
        if (sound)
            args += QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000"};
        args += QStringList{"-t", QString::number(seconds), "-c:v", codec, "-g", "25", "-pix_fmt", "yuv420p"};
        if (codec == "libx265")
            args += QStringList{"-x265-params", "log-level=error:keyint=25:min-keyint=25:scenecut=0"};
        if (sound)
            args += QStringList{"-c:a", "aac", "-b:a", "32k"};
        QProcess p;
        p.start(ffmpeg, args + muxer + QStringList{path});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = "ffmpeg: " + p.readAllStandardError();
            return false;
        }
        return true;
    }

    // seconds of pictures at fps through our writer, a key picture each second.
    bool WriteOurs(const std::string& path, EMediaCodec codec, int seconds, int fps, std::string* why, int width = 160)
    {
        STestStreamSpec spec;
        spec.width = width;
        spec.height = width * 3 / 4;
        spec.codec = codec;
        spec.fps = spec.keyInterval = fps;
        spec.seconds = seconds;
        std::vector<SMediaFrame> loop;
        CRecordWriter writer;
        if (!CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, why) || !writer.Open(path, 2, why))
            return false;
        for (SMediaFrame& f : loop) {
            f.header.timestampMs += kStartMs;
            if (!writer.Write(f, why))
                return false;
        }
        return writer.Close(why);
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPlayedLength)
#include "test_playedlength.moc"

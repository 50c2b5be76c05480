// A recording's length is what plays: what our reader plays of it, never less than what
// libavformat reads, and no row for a file that plays nothing. Files of other muxers (made by the
// ffmpeg command at test time), files of our writer damaged or mended, and crafted fragment headers.
#include "mp4files.h"
#include "recordingfixture.h"
#include "recordlength.h"
#include "recordmend.h"
#include "recordreader.h"
#include "recordwriter.h"
#include "testpictureencoder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <random>

namespace {

constexpr int64_t kStartMs = 1700000000000;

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
    p.lengthRead = CRecordLength::Read(path, &p.lengthMs, &p.why);
    if (p.why.empty())
        p.why = why;
    return p;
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
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            QSKIP("the ffmpeg command is not installed: files of other muxers cannot be made");
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + ".mp4");
        QProcess p;
        p.start(ffmpeg,
                QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "8", "-c:v",
                            "libx264", "-g", "25", "-pix_fmt", "yuv420p"}
                    + args + QStringList{path});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // Eight seconds at 25 a second: every picture plays, and the length is what plays.
        const SPlayed played = Played(path.toStdString());
        QVERIFY2(played.ffmpeg.count == 200 && played.own.count == 200 && played.lengthRead
                     && played.lengthMs == played.own.spanMs + 40,
                 played.Text().constData());
    }

    // Our writer's files damaged in their head (its moov, or zeros from inside it over the first
    // fragment): the length read gives a length only where our reader plays a picture.
    void headDamage_data()
    {
        QTest::addColumn<int>("codec");
        QTest::newRow("H.264") << int(EMediaCodec::H264);
        QTest::newRow("H.265") << int(EMediaCodec::H265);
    }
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
            if (played.own.count > 0)
                continue;
            ++refused;
            QVERIFY2(!played.lengthRead && played.lengthMs == 0 && !played.why.empty(),
                     (where + ": " + played.Text()).constData());
        }
        QVERIFY2(refused > 0, "no damage the player refuses");
    }

private:
    // seconds of pictures at fps through our writer, a key picture each second.
    bool WriteOurs(const std::string& path, EMediaCodec codec, int seconds, int fps, std::string* why)
    {
        STestStreamSpec spec;
        spec.width = 160;
        spec.height = 120;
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

// Frame format, parser, cipher, G.711, test-picture encoder and the record writer and reader.
#include "frameparser.h"
#include "g711.h"
#include "mp4files.h"
#include "mp4remux.h"
#include "recordingfixture.h"
#include "recordjoin.h"
#include "recordlength.h"
#include "recordmend.h"
#include "recordreader.h"
#include "recordwriter.h"
#include "residentmemory.h"
#include "smalldisk.h"
#include "../core/filesizelimit.h"
#include "streamcipher.h"
#include "testpictureencoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <limits>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

Q_DECLARE_METATYPE(std::vector<uint8_t>)

// The kill test's child dies the moment a write to its recording would put down the byte at a
// chosen offset: the test binary's own write and pwrite stand in for the C library's (the
// writer's, FFmpeg's), and pass everything else on unchanged.
namespace killpoint {
std::atomic<bool> armed{false};
dev_t device = 0;
ino_t inode = 0;
uint64_t offset = 0;

void Check(int fd, uint64_t at, size_t n)
{
    struct stat st = {};
    if (armed && n > 0 && ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode && at <= offset
        && offset < at + n)
        ::raise(SIGKILL);
}
} // namespace killpoint

extern "C" ssize_t write(int fd, const void* data, size_t n)
{
    if (killpoint::armed) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0)
            killpoint::Check(fd, uint64_t(at), n);
    }
    return ::syscall(SYS_write, fd, data, n);
}
extern "C" ssize_t pwrite(int fd, const void* data, size_t n, off_t at)
{
    if (killpoint::armed)
        killpoint::Check(fd, uint64_t(at), n);
    return ::syscall(SYS_pwrite64, fd, data, n, at);
}
extern "C" ssize_t pwrite64(int fd, const void* data, size_t n, off_t at)
{
    return pwrite(fd, data, n, at);
}

namespace {
SMediaFrame VideoFrame(EFrameKind kind, uint32_t seq, size_t payload)
{
    SMediaFrame f;
    f.header.codec = EMediaCodec::H264;
    f.header.kind = kind;
    f.header.width = 352;
    f.header.height = 288;
    f.header.seq = seq;
    f.header.timestampMs = 1700000000000 + seq * 40;
    f.payload.resize(payload);
    for (size_t i = 0; i < payload; ++i)
        f.payload[i] = uint8_t(i * 7 + seq);
    return f;
}

std::vector<uint8_t> Bytes(std::initializer_list<SMediaFrame> frames)
{
    std::vector<uint8_t> out;
    for (const SMediaFrame& f : frames)
        AppendFrame(out, f);
    return out;
}

int CountVideoPackets(const std::string& path, int* width = nullptr)
{
    return FfmpegPictures(path, width).count;
}

// MP4 boxes: how many fragments (moof) the file holds whole, and how many of them state their
// start time (traf/tfdt), which is what lets a reader find a length from the file's tail.
void CountFragments(const std::string& path, int* fragments, int* timed)
{
    *fragments = *timed = 0;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
            | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    // Calls fn(type, body start, body end) for each box between from and to.
    auto boxes = [&](size_t from, size_t to, auto&& fn) {
        while (from + 8 <= to) {
            const size_t size = be32(from);
            if (size < 8 || from + size > to)
                return;
            fn(std::string(&bytes[from + 4], 4), from + 8, from + size);
            from += size;
        }
    };
    boxes(0, bytes.size(), [&](const std::string& type, size_t b, size_t e) {
        if (type != "moof")
            return;
        ++*fragments;
        bool hasTime = false;
        boxes(b, e, [&](const std::string& t, size_t tb, size_t te) {
            if (t == "traf")
                boxes(tb, te, [&](const std::string& u, size_t, size_t) { hasTime = hasTime || u == "tfdt"; });
        });
        if (hasTime)
            ++*timed;
    });
}

constexpr int64_t kRecordStartMs = 1700000000000;

// A filler unit of exactly `bytes` (6 or more) after a picture's own: the same picture, larger.
void PadPicture(SMediaFrame& f, size_t bytes)
{
    const uint8_t unit[5] = {0, 0, 0, 1, 0x0C};
    f.payload.insert(f.payload.end(), unit, unit + 5);
    f.payload.insert(f.payload.end(), bytes - 6, 0xFF);
    f.payload.push_back(0x80);
    f.header.payloadLength = uint32_t(f.payload.size());
}

// The child's side of the kill test: records the loop, hands each picture to the system and
// reports its time through the pipe, until it is killed (or, bounded, runs out of pictures).
[[noreturn]] void RecordUntilKilled(const std::string& path, int format, const std::vector<SMediaFrame>& loop,
                                    int report)
{
    signal(SIGPIPE, SIG_IGN);
    CRecordWriter w;
    if (!w.Open(path, format, nullptr))
        _exit(2);
    for (int i = 0; i < 20000; ++i) {
        const SMediaFrame f = recordingfixture::Picture(loop, i, kRecordStartMs);
        if (!w.Write(f))
            _exit(3);
        w.Flush();
        const int64_t at = f.header.timestampMs;
        if (write(report, &at, sizeof at) != sizeof at)
            _exit(4);
    }
    w.Close();
    _exit(0);
}
// The length a container says it has, in seconds; -1 when it does not open.
double ContainerSeconds(const std::string& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    double seconds = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->duration != AV_NOPTS_VALUE)
        seconds = double(fmt->duration) / AV_TIME_BASE;
    avformat_close_input(&fmt);
    return seconds;
}
} // namespace

class TestMediaCommon : public QObject
{
    Q_OBJECT
private slots:
    // A raw part file takes the rest of a download after its last picture: each picture once, and
    // a join whose write fails (a full disk) loses none of the whole pictures the file held.
    void rawJoinKeepsWhatTheFileHeld_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("joined") << false;
        QTest::newRow("the disk fills during the join") << true;
    }
    void rawJoinKeepsWhatTheFileHeld()
    {
        QFETCH(bool, diskFull);
        using recordingfixture::kFps;
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_dir.path().toStdString(), loop, &why), why.c_str());
        const std::string head = (m_dir.path() + (diskFull ? "/full.h264" : "/joined.h264")).toStdString();
        const std::string rest = head + ".rest";
        // The part file ends two pictures after a key picture; the rest begins at that key picture.
        const int keyAt = 5 * kFps, held = keyAt + 3, total = 10 * kFps;
        for (const auto& [path, from, to] : {std::tuple{head, 0, held}, std::tuple{rest, keyAt, total}}) {
            CRecordWriter w;
            QVERIFY(w.Open(path, 0, &why));
            for (int i = from; i < to; ++i)
                QVERIFY(w.Write(recordingfixture::Picture(loop, i, kRecordStartMs), &why));
            QVERIFY(w.Close(&why));
        }
        bool joined = false;
        if (diskFull) {
            CRecordReader before;
            QVERIFY(before.Open(head, &why));
            const rlim_t limit = rlim_t(before.Entry(size_t(keyAt)).offset + 100);
            before.Close();
            CFileSizeLimit full(limit);
            QVERIFY(full.IsSet());
            joined = CRecordJoin::Append(head, rest, &why);
        } else {
            joined = CRecordJoin::Append(head, rest, &why);
        }
        QCOMPARE(joined, !diskFull);
        CRecordReader after;
        QVERIFY2(after.Open(head, &why), why.c_str());
        QCOMPARE(int(after.Count()), diskFull ? held : total);
        for (size_t i = 0; i < after.Count(); ++i)
            QCOMPARE(after.Entry(i).header.timestampMs, kRecordStartMs + int64_t(i) * 1000 / kFps);
    }

    void initTestCase()
    {
        av_log_set_level(AV_LOG_ERROR);
        QVERIFY(m_dir.isValid());
    }

    void timeStepSaturates_data()
    {
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("step");
        const qint64 day = qint64(24) * 3600 * 1000;
        QTest::newRow("forward") << qint64(1700000000040) << qint64(1700000000000) << qint64(40);
        QTest::newRow("backward") << qint64(-5) << qint64(35) << qint64(-40);
        QTest::newRow("centuries ahead") << qint64(1700000000000) + 300 * 365 * day << qint64(1700000000000) << day;
        QTest::newRow("centuries back") << qint64(1700000000000) - 300 * 365 * day << qint64(1700000000000) << -day;
        QTest::newRow("overflowing up") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min()
                                        << day;
        QTest::newRow("overflowing down") << std::numeric_limits<qint64>::min() << qint64(1) << -day;
    }

    void timeStepSaturates()
    {
        QFETCH(qint64, to);
        QFETCH(qint64, from);
        QFETCH(qint64, step);
        QCOMPARE(qint64(TimeStepMs(to, from, qint64(24) * 3600 * 1000)), step);
    }

    void headerRoundTrip()
    {
        SMediaFrame f = VideoFrame(EFrameKind::Key, 77, 10);
        f.header.flags = kFrameFlagProtected;
        f.header.keyCheck = 0x12345678;
        f.header.timestampMs = -5; // signed times survive
        const std::vector<uint8_t> b = SerializeFrame(f);
        QCOMPARE(b.size(), kFrameHeaderSize + 10);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.data()), 4), QByteArray("LMFR"));
        SFrameHeader h;
        std::string why;
        QVERIFY2(DecodeFrameHeader(b.data(), b.size(), h, &why), why.c_str());
        QCOMPARE(h.seq, 77u);
        QCOMPARE(h.timestampMs, int64_t(-5));
        QCOMPARE(h.payloadLength, 10u);
        QCOMPARE(h.keyCheck, 0x12345678u);
        QVERIFY(h.IsProtected());
        QCOMPARE(int(h.width), 352);
    }

    void parser_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("input");
        QTest::addColumn<int>("chunk");    // feed in pieces of this size
        QTest::addColumn<int>("frames");   // frames expected
        QTest::addColumn<int>("errors");   // errors expected
        QTest::addColumn<bool>("partial"); // bytes of an incomplete frame left at the end

        const SMediaFrame a = VideoFrame(EFrameKind::Key, 0, 100);
        const SMediaFrame b = VideoFrame(EFrameKind::Delta, 1, 50);
        const std::vector<uint8_t> good = Bytes({a, b, a});
        QTest::newRow("good whole") << good << int(good.size()) << 3 << 0 << false;
        QTest::newRow("good byte by byte") << good << 1 << 3 << 0 << false;
        QTest::newRow("empty") << std::vector<uint8_t>() << 1 << 0 << 0 << false;

        std::vector<uint8_t> garbageFirst = {1, 2, 3, 'L', 'M', 9, 9, 9};
        garbageFirst.insert(garbageFirst.end(), good.begin(), good.end());
        QTest::newRow("garbage then good") << garbageFirst << 5 << 3 << 1 << false;

        std::vector<uint8_t> noise(4096);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t((i * 2654435761u) >> 13);
        QTest::newRow("only garbage") << noise << 333 << 0 << 1 << false;

        std::vector<uint8_t> truncated = good;
        truncated.resize(good.size() - 20);
        QTest::newRow("truncated payload") << truncated << 64 << 2 << 0 << true;
        std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 20);
        QTest::newRow("truncated header") << shortHeader << 7 << 0 << 0 << true;

        std::vector<uint8_t> oversized = Bytes({a});
        oversized[24] = 0xff, oversized[25] = 0xff, oversized[26] = 0xff, oversized[27] = 0x7f;
        oversized.insert(oversized.end(), good.begin(), good.end());
        QTest::newRow("oversized length then good") << oversized << 1000 << 3 << 1 << false;

        std::vector<uint8_t> badKind = Bytes({a, b});
        badKind[6] = 9;
        QTest::newRow("bad kind then good") << badKind << 17 << 1 << 1 << false;

        std::vector<uint8_t> badSize = Bytes({a, b});
        badSize[8] = 3; // odd width
        QTest::newRow("odd width then good") << badSize << 4096 << 1 << 1 << false;

        std::vector<uint8_t> badVersion = Bytes({a});
        badVersion[4] = 2;
        QTest::newRow("unknown version") << badVersion << 4096 << 0 << 1 << false;
    }

    void parser()
    {
        QFETCH(std::vector<uint8_t>, input);
        QFETCH(int, chunk);
        QFETCH(int, frames);
        QFETCH(int, errors);
        QFETCH(bool, partial);
        CFrameParser parser;
        int gotFrames = 0, gotErrors = 0;
        bool lastWasError = false;
        for (size_t at = 0; at < input.size(); at += size_t(chunk)) {
            parser.Feed(input.data() + at, std::min(size_t(chunk), input.size() - at));
            for (;;) {
                SMediaFrame f;
                std::string why;
                const auto r = parser.Next(f, &why);
                if (r == CFrameParser::EResult::NeedMore)
                    break;
                if (r == CFrameParser::EResult::Error) {
                    QVERIFY(!why.empty());
                    // One damaged stretch may be reported in a few steps; count stretches.
                    if (!lastWasError)
                        ++gotErrors;
                    lastWasError = true;
                    continue;
                }
                lastWasError = false;
                ++gotFrames;
                QCOMPARE(f.payload.size(), size_t(f.header.payloadLength));
                QCOMPARE(f.payload[1], uint8_t(7 + f.header.seq));
            }
        }
        QCOMPARE(gotFrames, frames);
        QCOMPARE(gotErrors > 0, errors > 0);
        QCOMPARE(parser.HasPartial(), partial);
        QVERIFY(parser.Buffered() < kFrameHeaderSize + 200);
    }

    void cipherRoundTrip()
    {
        const SStreamKey k = CStreamCipher::DeriveKey("secret");
        const SStreamKey same = CStreamCipher::DeriveKey("secret");
        const SStreamKey other = CStreamCipher::DeriveKey("Secret");
        QCOMPARE(k.check, same.check);
        QVERIFY(k.check != other.check);
        SMediaFrame f = VideoFrame(EFrameKind::Key, 3, 300);
        const std::vector<uint8_t> plain = f.payload;
        QVERIFY(CStreamCipher::Protect(k, f));
        QVERIFY(f.header.IsProtected());
        QCOMPARE(f.header.keyCheck, k.check);
        QVERIFY(f.payload != plain);
        std::vector<uint8_t> wrong = f.payload;
        CStreamCipher::Apply(other, f.header, wrong.data(), wrong.size());
        QVERIFY(wrong != plain);
        CStreamCipher::Apply(k, f.header, f.payload.data(), f.payload.size());
        QVERIFY(f.payload == plain);
    }

    void g711RoundTrip()
    {
        for (int s = -32768; s < 32768; s += 97) {
            const int16_t x = int16_t(s);
            const int a = CG711::AlawToLinear(CG711::LinearToAlaw(x));
            const int u = CG711::UlawToLinear(CG711::LinearToUlaw(x));
            // Companding keeps the error within a few per cent of the value.
            QVERIFY2(std::abs(a - s) <= std::max(16, std::abs(s) / 16), qPrintable(QString::number(s)));
            QVERIFY2(std::abs(u - s) <= std::max(16, std::abs(s) / 16), qPrintable(QString::number(s)));
        }
        QCOMPARE(int(CG711::LinearToUlaw(0)), 0xFF);
        QCOMPARE(int(CG711::LinearToAlaw(0)), 0xD5);
    }

    void encoderLoopAndCache()
    {
        STestStreamSpec spec;
        spec.deviceName = "Dev 1";
        spec.channel = 3;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 10;
        spec.seconds = 2;
        spec.keyInterval = 5;
        std::vector<SMediaFrame> frames;
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), frames, &why), why.c_str());
        QCOMPARE(int(frames.size()), 20);
        for (size_t i = 0; i < frames.size(); ++i) {
            QCOMPARE(frames[i].header.kind, i % 5 == 0 ? EFrameKind::Key : EFrameKind::Delta);
            QCOMPARE(frames[i].header.timestampMs, int64_t(i * 100));
            QCOMPARE(frames[i].header.seq, uint32_t(i));
            QCOMPARE(int(frames[i].header.width), 160);
        }
        // Every key frame carries its parameter sets, so a stream can start at any of them.
        QVERIFY(
            !CRecordWriter::ExtractParameterSets(EMediaCodec::H264, frames[5].payload.data(), frames[5].payload.size())
                 .empty());
        const std::string cache =
            m_dir.filePath(QString::fromStdString(CTestPictureEncoder::CacheFileName(spec))).toStdString();
        QVERIFY(std::filesystem::exists(cache));
        std::vector<SMediaFrame> again;
        QVERIFY(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), again, &why));
        QCOMPARE(again.size(), frames.size());
        QVERIFY(again[7].payload == frames[7].payload);
        // A damaged cache is not trusted: it is encoded again and rewritten.
        std::filesystem::resize_file(cache, std::filesystem::file_size(cache) / 2);
        QVERIFY(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), again, &why));
        QCOMPARE(again.size(), frames.size());
        std::vector<SMediaFrame> reread;
        QVERIFY(CRecordReader::ReadAllFrames(cache, reread, &why));
        QCOMPARE(reread.size(), frames.size());
    }

    // The picture's left and right edges stand out from black: a window that shows it at its own
    // aspect puts black margins beside it, and a black edge would make it seem off centre.
    void pictureEdgesStandOutFromBlack_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("16:9") << 640 << 360;
        QTest::newRow("portrait") << 288 << 352;
        QTest::newRow("small") << 160 << 120;
    }
    void pictureEdgesStandOutFromBlack()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        STestStreamSpec spec;
        spec.width = width;
        spec.height = height;
        std::vector<uint8_t> i420(size_t(width) * height * 3 / 2);
        CTestPictureEncoder::DrawPicture(spec, 0, i420.data());
        const uint8_t* y = i420.data();
        const uint8_t* u = y + width * height;
        const uint8_t* v = u + (width / 2) * (height / 2);
        // Rows between the text line and the moving box; the two outermost columns each side.
        for (int row = height / 3; row < height / 2; ++row)
            for (int col : {0, 1, width - 2, width - 1}) {
                const int c = (row / 2) * (width / 2) + col / 2;
                const int off = std::abs(y[row * width + col] - 16) + std::abs(u[c] - 128) + std::abs(v[c] - 128);
                QVERIFY2(off > 30, qPrintable(QStringLiteral("column %1 of row %2 is nearly black").arg(col).arg(row)));
            }
    }

    void encoderH265()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H265))
            QSKIP("no H.265 encoder in this libavcodec");
        STestStreamSpec spec;
        spec.width = 128;
        spec.height = 96;
        spec.fps = 10;
        spec.seconds = 1;
        spec.keyInterval = 5;
        spec.codec = EMediaCodec::H265;
        std::vector<SMediaFrame> frames;
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, std::string(), frames, &why), why.c_str());
        QCOMPARE(int(frames.size()), 10);
        QCOMPARE(frames[5].header.kind, EFrameKind::Key);
        QCOMPARE(frames[5].header.codec, EMediaCodec::H265);
    }

    void badSpecRefused()
    {
        STestStreamSpec spec;
        spec.width = 161;
        std::vector<SMediaFrame> frames;
        std::string why;
        QVERIFY(!CTestPictureEncoder::EncodeLoop(spec, std::string(), frames, &why));
        QVERIFY(!why.empty());
    }

    void writerFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("codec");
        QTest::newRow("raw") << 0 << int(EMediaCodec::H264);
        QTest::newRow("avi") << 1 << int(EMediaCodec::H264);
        QTest::newRow("mp4") << 2 << int(EMediaCodec::H264);
        QTest::newRow("mp4 h265") << 2 << int(EMediaCodec::H265);
        QTest::newRow("avi h265") << 1 << int(EMediaCodec::H265);
        QTest::newRow("raw h265") << 0 << int(EMediaCodec::H265);
    }

    void writerFormats()
    {
        QFETCH(int, format);
        QFETCH(int, codec);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec(codec)))
            QSKIP("encoder missing");
        STestStreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 10;
        spec.seconds = 2;
        spec.keyInterval = 5;
        spec.codec = EMediaCodec(codec);
        std::vector<SMediaFrame> frames;
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), frames, &why), why.c_str());
        const std::string path = m_dir.filePath(QStringLiteral("rec%1_%2").arg(format).arg(codec)).toStdString();
        CRecordWriter w;
        QVERIFY2(w.Open(path, format, &why), why.c_str());
        // Start mid-GOP: the two delta frames before the next key frame are left out. Every other
        // run takes the frames as a byte stream in odd pieces, as a download receives them.
        std::vector<uint8_t> stream;
        for (size_t i = 3; i < frames.size(); ++i) {
            SMediaFrame f = frames[i];
            f.header.timestampMs += 1700000000000;
            if (codec == int(EMediaCodec::H265))
                AppendFrame(stream, f);
            else
                QVERIFY(w.Write(f, &why));
            if (i == 10) {
                SMediaFrame audio;
                audio.header.codec = EMediaCodec::G711A;
                audio.header.kind = EFrameKind::Audio;
                audio.header.timestampMs = f.header.timestampMs;
                audio.payload.assign(160, 0xD5);
                if (codec == int(EMediaCodec::H265))
                    AppendFrame(stream, audio);
                else
                    QVERIFY(w.Write(audio, &why));
            }
        }
        for (size_t at = 0; at < stream.size(); at += 777)
            QVERIFY(w.WriteStream(stream.data() + at, std::min<size_t>(777, stream.size() - at), &why));
        QVERIFY2(w.Close(&why), why.c_str());
        QCOMPARE(int(w.VideoFramesWritten()), 15);
        CRecordReader r;
        QVERIFY2(r.Open(path, &why), why.c_str());
        if (format == 0) {
            QCOMPARE(int(r.Count()), 16); // the audio frame is kept in our own format
            QVERIFY(r.Damage().empty());
        } else {
            int width = 0;
            QCOMPARE(CountVideoPackets(path, &width), 15);
            QCOMPARE(width, 160);
            QCOMPARE(int(r.Count()), 15);
            QCOMPARE(r.Entry(0).header.kind, EFrameKind::Key);
            QCOMPARE(r.Entry(5).header.kind, EFrameKind::Key);
            // 10 pictures per second: timestamps 100 ms apart
            QVERIFY(std::abs(int(r.Entry(14).header.timestampMs - r.Entry(0).header.timestampMs) - 1400) <= 2);
        }
    }

    // Live pictures carry the time they were sent at: uneven steps, a first step unlike the rest,
    // a rate that changes. However they come, the file lasts as long as the recording did.
    void writerDuration_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QList<int>>("steps"); // ms between pictures, repeated after the first
        QTest::addColumn<int>("changeAt");     // from this picture on, steps of changedStep ms
        QTest::addColumn<int>("changedStep");
        QTest::addColumn<int>("gapAt"); // after this picture the recording jumps 2 s on
        QTest::newRow("slow first step") << 1 << QList<int>{50, 40} << -1 << 0 << -1;
        QTest::newRow("uneven steps") << 1 << QList<int>{55, 30, 45, 35, 50} << -1 << 0 << -1;
        QTest::newRow("pairs") << 1 << QList<int>{75, 5, 75} << -1 << 0 << -1;
        QTest::newRow("fast first step") << 1 << QList<int>{30, 40} << -1 << 0 << -1;
        QTest::newRow("rate doubles") << 1 << QList<int>{40} << 50 << 20 << -1;
        QTest::newRow("gap in the first second") << 1 << QList<int>{100} << -1 << 0 << 4;
    }

    void writerDuration()
    {
        QFETCH(int, format);
        QFETCH(QList<int>, steps);
        QFETCH(int, changeAt);
        QFETCH(int, changedStep);
        QFETCH(int, gapAt);
        const std::string path = m_dir
                                     .filePath(QStringLiteral("duration_%1.%2")
                                                   .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))
                                                   .arg(format == 1 ? "avi" : "mp4"))
                                     .toStdString();
        CRecordWriter w;
        std::string why;
        QVERIFY2(w.Open(path, format, &why), why.c_str());
        int64_t ts = 1700000000000;
        const int64_t first = ts;
        const int pictures = 1500; // about a minute
        for (int i = 0; i < pictures; ++i) {
            SMediaFrame f = VideoFrame(i % 25 == 0 ? EFrameKind::Key : EFrameKind::Delta, uint32_t(i), 64);
            f.header.timestampMs = ts;
            // An Annex B unit as the muxers expect: start code, then a slice header byte.
            const uint8_t unit[5] = {0, 0, 0, 1, uint8_t(i % 25 == 0 ? 0x65 : 0x41)};
            std::copy(unit, unit + 5, f.payload.begin());
            QVERIFY2(w.Write(f, &why), why.c_str());
            const int step = changeAt >= 0 && i >= changeAt
                ? changedStep
                : (i == 0 || steps.size() == 1 ? steps[0] : steps[1 + (i - 1) % (steps.size() - 1)]);
            ts += step + (i == gapAt ? 2000 : 0);
        }
        const double recorded = double(ts - first) / 1000.0;
        QVERIFY2(w.Close(&why), why.c_str());
        const double seconds = ContainerSeconds(path);
        QVERIFY2(std::abs(seconds - recorded) <= 1.0,
                 qPrintable(QStringLiteral("recorded %1 s, the file says %2 s").arg(recorded).arg(seconds)));
        QVERIFY(w.VideoFramesWritten() > pictures / 3); // left out only where the rate ran away
    }

    void writerErrors()
    {
        CRecordWriter w;
        std::string why;
        QVERIFY(!w.Open("/nonexistent-dir/x.mp4", 2, &why));
        QVERIFY(!why.empty());
        QVERIFY(!w.Open(m_dir.filePath("x.bin").toStdString(), 7, &why));
        // A container that never saw a key frame is not left behind as a broken file.
        const std::string path = m_dir.filePath("nokey.mp4").toStdString();
        QVERIFY(w.Open(path, 2, &why));
        QVERIFY(w.Write(VideoFrame(EFrameKind::Delta, 1, 20), &why));
        QVERIFY(!w.Close(&why));
        QVERIFY(!std::filesystem::exists(path));
        // Its path names another file by then (another disk in its disk's place): that one stays.
        for (int format : {1, 2}) {
            const QString name = m_dir.filePath(QStringLiteral("nokey-swapped%1").arg(format));
            QVERIFY(w.Open(name.toStdString(), format, &why));
            QVERIFY(w.Write(VideoFrame(EFrameKind::Delta, 1, 20), &why));
            QVERIFY(QFile::rename(name, name + QStringLiteral(".written")));
            QFile other(name);
            QVERIFY(other.open(QIODevice::WriteOnly) && other.write("another file") == 12);
            other.close();
            w.Close(&why);
            QVERIFY2(other.open(QIODevice::ReadOnly), qPrintable(name));
            QCOMPARE(other.readAll(), QByteArray("another file"));
        }
    }

    // A program started while a recording is open (the client starts the backup program) must
    // not inherit the file: it would hold it, and its disk, for as long as it runs.
    void writerFileNotInherited_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("raw") << 0;
        QTest::newRow("avi") << 1;
        QTest::newRow("mp4") << 2;
    }
    void writerFileNotInherited()
    {
        QFETCH(int, format);
        const std::string path = m_dir.filePath(QStringLiteral("inherit%1.rec").arg(format)).toStdString();
        CRecordWriter w;
        std::string why;
        QVERIFY2(w.Open(path, format, &why), why.c_str());
        int found = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            if (fd.symLinkTarget().toStdString() != path)
                continue;
            ++found;
            const int flags = ::fcntl(fd.fileName().toInt(), F_GETFD);
            QVERIFY2(flags >= 0 && (flags & FD_CLOEXEC), qPrintable(fd.fileName()));
        }
        QVERIFY(found > 0);
        w.Close(&why);
    }

    // A recording cut off by a kill -9 of its program: whatever the format, what reached the disk
    // plays, with FFmpeg and with our own reader, up to a second or two before the last picture
    // the writer took. MP4 fragments each state their start time.
    void writerSurvivesKill_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("container"); // FFmpeg reads it too
        QTest::newRow("raw") << 0 << false;
        QTest::newRow("avi") << 1 << true;
        QTest::newRow("mp4") << 2 << true;
    }
    void writerSurvivesKill()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        QFETCH(int, format);
        QFETCH(bool, container);
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_dir.path().toStdString(), loop, &why), why.c_str());
        const std::string path = m_dir.filePath(QStringLiteral("killed_%1").arg(format)).toStdString();
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        fcntl(fds[1], F_SETPIPE_SZ, 4096); // the child runs at most a pipe's worth of pictures ahead
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(fds[0]);
            RecordUntilKilled(path, format, loop, fds[1]);
        }
        close(fds[1]);
        int64_t last = -1;
        int reports = 0;
        auto readReports = [&](int timeoutMs) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                return false;
            int64_t at[64];
            const ssize_t n = read(fds[0], at, sizeof at);
            if (n <= 0)
                return false;
            reports += int(n / ssize_t(sizeof at[0]));
            last = at[n / ssize_t(sizeof at[0]) - 1];
            return true;
        };
        // A minute of pictures, several fragments on disk, the writer mid-way through the next one.
        while (reports < 240 && readReports(60000)) {}
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (readReports(10000)) {}
        close(fds[0]);
        QVERIFY2(reports >= 240, "the recording child stopped reporting");
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child was not killed mid-recording");
        const int64_t taken = last - kRecordStartMs;
        VerifyPlaysUpTo(path, container, taken, format == 1);
        if (format == 2) {
            int fragments = 0, timed = 0;
            CountFragments(path, &fragments, &timed);
            QVERIFY2(fragments >= 30, qPrintable(QString::number(fragments)));
            QCOMPARE(timed, fragments);
        }
    }

    // A disk that fills during a recording: the write fails with words, the writer takes nothing
    // more (nothing lands after a half-written picture), and the file plays up to its last whole
    // fragment.
    void writerFullDisk_data() { writerSurvivesKill_data(); }
    void writerFullDisk()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        QFETCH(int, format);
        QFETCH(bool, container);
        const CSmallDisk disk(m_dir.filePath(QStringLiteral("small%1").arg(format)).toStdString(), 256);
        if (!disk.Mounted())
            QSKIP(disk.Reason().c_str());
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_dir.path().toStdString(), loop, &why), why.c_str());
        const std::string path = m_dir.filePath(QStringLiteral("small%1/full").arg(format)).toStdString();
        CRecordWriter w;
        QVERIFY2(w.Open(path, format, &why), why.c_str());
        int64_t taken = -1;
        int i = 0;
        for (; i < 100000; ++i) {
            const SMediaFrame f = recordingfixture::Picture(loop, i, kRecordStartMs);
            if (!w.Write(f, &why))
                break;
            taken = f.header.timestampMs - kRecordStartMs;
        }
        QVERIFY2(w.Failed(), "the disk never filled");
        QVERIFY2(why.find("No space left") != std::string::npos, why.c_str());
        QVERIFY(taken > 5000);
        QVERIFY(!w.Write(recordingfixture::Picture(loop, i + 1, kRecordStartMs), &why));
        why.clear();
        QVERIFY(!w.Close(&why));
        QVERIFY2(why.find("No space left") != std::string::npos, why.c_str());
        VerifyPlaysUpTo(path, container, taken, format == 1);
    }

    // An MP4 whose last fragment is cut at any byte of its header (moof), right after it, inside
    // its mdat's header or among its pictures: our reader plays it up to its last whole picture,
    // FFmpeg plays the same wherever it opens the file at all, and the length read is what plays.
    void mp4CutInLastFragment()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::string why;
        QVERIFY2(TenSecondsOfFragments("fragments.mp4", &bytes, &boxes, &why), why.c_str());
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY2(!moofs.empty(), "no fragment");
        const size_t last = moofs.back(); // the last fragment's moof, its mdat after it
        const STopBox moof = boxes[last], mdat = boxes[last + 1];
        std::vector<uint64_t> cuts;
        for (uint64_t at = moof.start; at <= mdat.start + 8; ++at)
            cuts.push_back(at);
        for (int i = 1; i < 8; ++i)
            cuts.push_back(mdat.start + 8 + (mdat.size - 8) * uint64_t(i) / 8);
        cuts.push_back(mdat.start + mdat.size - 1);
        const std::string path = m_dir.filePath("fragment_cut.mp4").toStdString();
        const int64_t step = 1000 / recordingfixture::kFps;
        int64_t before = -1; // what plays with the last fragment cut off whole
        for (const uint64_t cut : cuts) {
            WriteBytes(path, bytes.data(), size_t(cut));
            const QByteArray where = QByteArray::number(qulonglong(cut - moof.start)) + " bytes into the fragment";
            const SPictures own = ReaderPictures(path, &why);
            QVERIFY2(own.count > 0, (where + ": " + why.c_str()).constData());
            int64_t lengthMs = -1;
            QVERIFY2(CRecordReader::ReadLengthMs(path, &lengthMs, &why), (where + ": " + why.c_str()).constData());
            // The length runs to the end of the last picture read.
            QVERIFY2(std::abs(lengthMs - (own.spanMs + step)) <= 1,
                     (where + ": length " + QByteArray::number(qlonglong(lengthMs)) + " ms, plays "
                      + QByteArray::number(qlonglong(own.spanMs + step)))
                         .constData());
            if (before < 0)
                before = own.spanMs;
            QVERIFY2(own.spanMs >= before, where.constData());
            const SPictures ffmpeg = FfmpegPictures(path);
            // FFmpeg refuses a file whose last moof is cut; past it, it must open the file.
            QVERIFY2(ffmpeg.count >= 0 || cut < moof.start + moof.size, where.constData());
            if (ffmpeg.count >= 0) {
                QVERIFY2(ffmpeg.count == own.count && ffmpeg.spanMs == own.spanMs,
                         (where + ": FFmpeg " + QByteArray::number(ffmpeg.count) + " pictures, ours "
                          + QByteArray::number(own.count))
                             .constData());
            }
        }
        QVERIFY(std::abs(before - (9750 - 1000 - step)) <= 1000);
    }

    // Cut inside its last fragment's header, a file is cut back to the fragment before it; FFmpeg
    // then opens it and plays it up to there, as long as the length read says. Cut inside the
    // pictures, or any file that is no such cut MP4, it is left byte for byte, with the reason.
    void mp4CutHeaderTrimmed()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::string why;
        QVERIFY2(TenSecondsOfFragments("trim_whole.mp4", &bytes, &boxes, &why), why.c_str());
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY2(moofs.size() >= 3, "fewer than three fragments");
        const size_t first = moofs.front(), last = moofs.back();
        const STopBox moof = boxes[last], mdat = boxes[last + 1];
        const std::string path = m_dir.filePath("trim_cut.mp4").toStdString();
        WriteBytes(path, bytes.data(), size_t(moof.start));
        const SPictures before = FfmpegPictures(path); // the file without its last fragment
        QVERIFY(before.count > 0);
        const int64_t step = 1000 / recordingfixture::kFps;

        // In the moof, in the mdat's header, and the moof alone.
        for (uint64_t cut = moof.start + 1; cut < mdat.start + 8; ++cut) {
            const QByteArray where = QByteArray::number(qulonglong(cut - moof.start)) + " bytes into the fragment";
            WriteBytes(path, bytes.data(), size_t(cut));
            SCutTrim trim;
            QVERIFY2(CRecordMend::Mend(path, &trim), (where + ": " + trim.why.c_str()).constData());
            QVERIFY2(!trim.why.empty(), where.constData());
            QCOMPARE(trim.keptBytes, moof.start);
            QCOMPARE(trim.removedBytes, cut - moof.start);
            QCOMPARE(uint64_t(std::filesystem::file_size(path)), moof.start);
            const SPictures ffmpeg = FfmpegPictures(path);
            QVERIFY2(ffmpeg.count == before.count && ffmpeg.spanMs == before.spanMs,
                     (where + ": FFmpeg plays " + QByteArray::number(ffmpeg.count) + " pictures").constData());
            int64_t lengthMs = -1;
            QVERIFY2(CRecordLength::Read(path, &lengthMs, &why), (where + ": " + why.c_str()).constData());
            QVERIFY2(std::abs(lengthMs - (ffmpeg.spanMs + step)) <= 1,
                     (where + ": length " + QByteArray::number(qlonglong(lengthMs))).constData());
        }

        // Left as they are.
        struct Kept
        {
            const char* name;
            std::vector<uint8_t> file;
            const char* why; // in the reason given
        };
        std::vector<Kept> kept;
        for (int i = 0; i < 4; ++i) {
            const uint64_t cut = mdat.start + 8 + (mdat.size - 8) * uint64_t(i) / 4;
            kept.push_back({"cut in the pictures", {bytes.begin(), bytes.begin() + long(cut)}, "mdat"});
        }
        kept.push_back({"whole", bytes, "not cut"});
        kept.push_back({"cut in the first fragment's moof",
                        {bytes.begin(), bytes.begin() + long(boxes[first].start + 20)},
                        "no whole fragment"});
        const std::string raw = m_dir.filePath("trim_raw.lmr").toStdString();
        QVERIFY2(recordingfixture::WriteRecording(raw, 0, 2, kRecordStartMs, m_dir.path().toStdString(), &why),
                 why.c_str());
        std::vector<uint8_t> rawBytes = FileBytes(raw);
        rawBytes.resize(rawBytes.size() - 3);
        kept.push_back({"raw stream, cut", rawBytes, "not an MP4"});
        kept.push_back({"too short", {0, 0, 0}, "not an MP4"});
        for (const Kept& k : kept) {
            WriteBytes(path, k.file.data(), k.file.size());
            SCutTrim trim;
            QVERIFY2(!CRecordMend::Mend(path, &trim), k.name);
            QVERIFY2(trim.why.find(k.why) != std::string::npos,
                     (QByteArray(k.name) + ": " + trim.why.c_str()).constData());
            QVERIFY2(!trim.trimmed && trim.removedBytes == 0, k.name);
            QVERIFY2(FileBytes(path) == k.file, k.name);
        }

        // Cut in its moof, but read-only, behind a link, or held by a reader.
        const std::vector<uint8_t> cutFile(bytes.begin(), bytes.begin() + long(moof.start + 20));
        WriteBytes(path, cutFile.data(), cutFile.size());
        QCOMPARE(::chmod(path.c_str(), 0444), 0);
        SCutTrim trim;
        QVERIFY(!CRecordMend::Mend(path, &trim));
        QCOMPARE(trim.why, std::string("read-only"));
        QVERIFY(FileBytes(path) == cutFile);
        QCOMPARE(::chmod(path.c_str(), 0644), 0);
        const std::string link = m_dir.filePath("trim_link.mp4").toStdString();
        QCOMPARE(::symlink(path.c_str(), link.c_str()), 0);
        QVERIFY(!CRecordMend::Mend(link, &trim));
        QCOMPARE(trim.why, std::string("a symbolic link"));
        QVERIFY(FileBytes(path) == cutFile);
        {
            const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            QVERIFY(held >= 0);
            QCOMPARE(::flock(held, LOCK_SH), 0);
            QVERIFY(!CRecordMend::Mend(path, &trim));
            QCOMPARE(trim.why, std::string("in use"));
            ::close(held);
        }
        QVERIFY(FileBytes(path) == cutFile);
        // Its last write stays the recording's.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        QVERIFY2(CRecordMend::Mend(path, &trim), trim.why.c_str());
        struct stat st = {};
        QCOMPARE(::stat(path.c_str(), &st), 0);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1600000000));
        QCOMPARE(qint64(st.st_size), qint64(moof.start));
    }

    // Zeros where the disk never got the data (a power cut on a file system that allocates late:
    // the file's size kept), or a damaged box, anywhere in the last fragment: the file is cut back
    // to the fragment before it, never further, keeps its last write time, and then FFmpeg and
    // our reader play it, as long as the length read says.
    void mp4DamagedTailTrimmed()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::string why;
        QVERIFY2(TenSecondsOfFragments("zeros_whole.mp4", &bytes, &boxes, &why), why.c_str());
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY2(moofs.size() >= 3, "fewer than three fragments");
        const STopBox moof = boxes[moofs.back()], mdat = boxes[moofs.back() + 1];
        const STopBox before = boxes[moofs[moofs.size() - 2]], beforeMdat = boxes[moofs[moofs.size() - 2] + 1];
        const STopBox traf = Inner(bytes, moof, "traf"), tfhd = Inner(bytes, traf, "tfhd"),
                      trun = Inner(bytes, traf, "trun"), tfdt = Inner(bytes, traf, "tfdt");
        QVERIFY(traf.size > 0 && tfhd.size > 0 && trun.size > 0 && tfdt.size > 0);
        bytes.resize(
            size_t(mdat.End())); // cut by a power cut: the index of fragments written at the close (mfra) is missing
        const uint64_t end = bytes.size();
        struct Zeros
        {
            const char* name;
            uint64_t from, to;
            uint64_t keep; // where the file is to end (its end: left whole); 0: the damage may be too slight to see
        };
        std::vector<Zeros> cases = {
            {"the moof's header", moof.start, moof.start + 8, moof.start},
            {"the moof's size", moof.start, moof.start + 4, moof.start},
            {"the traf's header", traf.start, traf.start + 8, moof.start},
            {"the track in tfhd", tfhd.start + 12, tfhd.start + 16, moof.start},
            // A time out of order with whole pictures plays: no damage, left whole.
            {"the time in tfdt", tfdt.start + 12, tfdt.End(), end},
            {"the trun's count", trun.start + 12, trun.start + 16, moof.start},
            {"the trun's entries", trun.start + 20, trun.End(), moof.start},
            {"the mdat's header", mdat.start, mdat.start + 8, moof.start},
            {"the first picture's head", mdat.start + 8, mdat.start + 24, moof.start},
            {"a block inside the mdat", mdat.start + mdat.size / 3, mdat.start + mdat.size * 2 / 3, 0},
            // As an encoder's trailing zeros, fewer than a disk block: FFmpeg plays them.
            {"the last byte", end - 1, end, 0},
            {"the last four bytes", end - 4, end, 0},
            {"from the moof on", moof.start, end, moof.start},
            {"from inside the moof on", moof.start + 20, end, moof.start},
            {"from inside the trun on", trun.start + 24, end, moof.start},
            {"from the mdat on", mdat.start, end, moof.start},
            {"from the middle of the pictures on", mdat.start + mdat.size / 2, end, moof.start},
            {"from the fragment before's pictures on", beforeMdat.start + beforeMdat.size / 2, end, before.start},
            {"from the fragment before's header on", before.start + 12, end, before.start},
        };
        // And from points spread over the whole fragment on, as a power cut leaves them.
        std::vector<QByteArray> names;
        for (int i = 0; i < 40; ++i)
            names.push_back("from byte " + QByteArray::number(i) + "/40 of the fragment on");
        // Zeros within the last picture's tail that cover no whole disk block are what an encoder
        // may leave there too: those may be left.
        constexpr uint64_t kBlock = 4096;
        for (int i = 0; i < 40; ++i) {
            const uint64_t from = moof.start + (end - moof.start) * uint64_t(i) / 40;
            const bool block = (from + kBlock - 1) / kBlock * kBlock + kBlock <= end;
            cases.push_back({names[size_t(i)].constData(), from, end, block ? moof.start : 0});
        }
        const std::string path = m_dir.filePath("zeros.mp4").toStdString();
        const int64_t step = 1000 / recordingfixture::kFps;
        for (const Zeros& c : cases) {
            const QByteArray where = QByteArray("zeros over ") + c.name;
            std::vector<uint8_t> file = bytes;
            std::fill(file.begin() + long(c.from), file.begin() + long(c.to), uint8_t(0));
            // Left as it is (read-only, or the backup program's), our reader plays up to the
            // fragment before, and its length read says so.
            WriteBytes(path, file.data(), file.size());
            const SPictures left = ReaderPictures(path, &why);
            int64_t leftMs = -1;
            QVERIFY2(left.count > 0 && CRecordLength::Read(path, &leftMs, &why),
                     (where + ": " + why.c_str()).constData());
            QVERIFY2(std::abs(leftMs - (left.spanMs + step)) <= step,
                     (where + ": length " + QByteArray::number(qlonglong(leftMs)) + ", our reader plays "
                      + QByteArray::number(qlonglong(left.spanMs + step)))
                         .constData());
            SCutTrim trim;
            const bool trimmed = TrimKeepingTime(path, file, &trim, where);
            const uint64_t size = std::filesystem::file_size(path);
            if (c.keep == end) {
                QVERIFY2(!trimmed && size == end, (where + ": " + trim.why.c_str()).constData());
            } else if (c.keep) {
                QVERIFY2(trimmed, (where + ": " + trim.why.c_str()).constData());
                QCOMPARE(size, c.keep);
                QCOMPARE(trim.removedBytes, end - c.keep);
            } else {
                // Never more than the damaged fragment.
                QVERIFY2(size == end || size == moof.start, (where + ": " + QByteArray::number(qulonglong(size))));
            }
            QCOMPARE(trim.holes, 0);
            // Left whole, it plays as it did (checked above); FFmpeg shows no picture whose time
            // went back, our reader plays them on.
            if (c.keep != end)
                VerifyPlaysAsLong(path, step, where);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Pictures from an encoder that leaves zeros after its units, a few or whole disk blocks of them
    // (a picture padded to a camera's size), are no damage: such a recording is left whole, its
    // length is all of it and every picture plays. (Whole blocks of zeros that end the file, after
    // a kill, cannot be told from a power cut's.)
    void mp4TrailingZerosNoDamage_data()
    {
        QTest::addColumn<int>("zeros");
        QTest::addColumn<bool>("closed");
        QTest::newRow("a few, killed after its last fragment") << 1 << false;
        QTest::newRow("a few, closed") << 1 << true;
        QTest::newRow("two disk blocks and more, closed") << 8200 << true;
    }
    void mp4TrailingZerosNoDamage()
    {
        QFETCH(int, zeros);
        QFETCH(bool, closed);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_dir.path().toStdString(), loop, &why), why.c_str());
        const std::string path = m_dir.filePath("trailing.mp4").toStdString();
        {
            CRecordWriter w;
            QVERIFY2(w.Open(path, 2, &why), why.c_str());
            for (int i = 0; i < 5 * recordingfixture::kFps; ++i) {
                SMediaFrame f = recordingfixture::Picture(loop, i, kRecordStartMs);
                f.payload.insert(f.payload.end(), size_t(zeros + i % 3), uint8_t(0));
                f.header.payloadLength = uint32_t(f.payload.size());
                QVERIFY2(w.Write(f, &why), why.c_str());
            }
            QVERIFY2(w.Close(&why), why.c_str());
        }
        std::vector<uint8_t> bytes = FileBytes(path);
        const std::vector<STopBox> boxes = TopBoxes(bytes);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY(!moofs.empty());
        const STopBox mdat = boxes[moofs.back() + 1];
        QCOMPARE(bytes[size_t(mdat.End() - 1)], uint8_t(0)); // the zeros reached the file
        if (!closed)
            bytes.resize(size_t(mdat.End())); // as a kill leaves it: no mfra
        SCutTrim trim;
        QVERIFY2(!TrimKeepingTime(path, bytes, &trim, "trailing zeros"), trim.why.c_str());
        QVERIFY(FileBytes(path) == bytes);
        const int64_t step = 1000 / recordingfixture::kFps;
        VerifyPlaysAsLong(path, step, "trailing zeros");
        QCOMPARE(FfmpegPictures(path).count, 5 * recordingfixture::kFps);
        QCOMPARE(ReaderPictures(path, &why).count, 5 * recordingfixture::kFps);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFile = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(CRecordLength::PlayableEnd(fd, bytes.size()), uint64_t(bytes.size()));
        int64_t lengthMs = 0;
        QVERIFY2(CRecordLength::Read(path, &lengthMs, &why), why.c_str());
        QCOMPARE(lengthMs, 5 * 1000);
    }

    // Damage inside the file with sound fragments after it (a box of size 0, zeros over a
    // fragment's header or across two fragments, a size smaller than its header, a type no box
    // has): FFmpeg stops there or refuses the file. The damaged span becomes a box players skip
    // and the fragments after it play on, with nothing cut off; then the length read is what
    // plays.
    void mp4DamageInsideSetAside()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::string why;
        QVERIFY2(TenSecondsOfFragments("inside_whole.mp4", &bytes, &boxes, &why), why.c_str());
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY2(moofs.size() >= 6, "fewer than six fragments");
        const SPictures whole = FfmpegPictures(m_dir.filePath("inside_whole.mp4").toStdString());
        const STopBox moof = boxes[moofs[3]], mdat = boxes[moofs[3] + 1], earlier = boxes[moofs[2] + 1];
        const STopBox traf = Inner(bytes, moof, "traf"), tfhd = Inner(bytes, traf, "tfhd");
        struct Damage
        {
            const char* name;
            uint64_t at;
            std::vector<uint8_t> with;
        };
        const std::vector<Damage> cases = {
            {"a moof of size 0", moof.start, {0, 0, 0, 0}},
            {"zeros over a moof", moof.start, std::vector<uint8_t>(size_t(moof.size), 0)},
            {"zeros over its track", tfhd.start + 12, {0, 0, 0, 0}},
            {"zeros over the mdat's header", mdat.start, std::vector<uint8_t>(8, 0)},
            {"zeros across two fragments", earlier.start + earlier.size / 2,
             std::vector<uint8_t>(size_t(moof.start + 64 - (earlier.start + earlier.size / 2)), 0)},
            {"a size smaller than its header", moof.start + 3, {4}},
            {"a type no box has", moof.start + 4, {0}},
        };
        const std::string path = m_dir.filePath("inside.mp4").toStdString();
        const int64_t step = 1000 / recordingfixture::kFps;
        for (const Damage& c : cases) {
            const QByteArray where(c.name);
            std::vector<uint8_t> file = bytes;
            std::copy(c.with.begin(), c.with.end(), file.begin() + long(c.at));
            SCutTrim trim;
            QVERIFY2(TrimKeepingTime(path, file, &trim, where), (where + ": " + trim.why.c_str()).constData());
            QVERIFY2(trim.holes >= 1 && trim.removedBytes == 0, where.constData());
            QCOMPARE(uint64_t(std::filesystem::file_size(path)), uint64_t(bytes.size()));
            // The fragments after the damage play: all but the one or two damaged.
            const SPictures ffmpeg = FfmpegPictures(path);
            QVERIFY2(ffmpeg.spanMs == whole.spanMs && ffmpeg.count >= whole.count - 2 * recordingfixture::kFps,
                     (where + ": FFmpeg plays " + QByteArray::number(ffmpeg.count) + " of "
                      + QByteArray::number(whole.count))
                         .constData());
            VerifyPlaysAsLong(path, step, where);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A damaged 64-bit size (size 1, then one that wraps past 2^64, or is less than its header):
    // a box larger than what is left of the file is damage. The trim never cuts before the
    // fragment it is in, the walk reads each header once and goes no further back, and our
    // reader plays what FFmpeg plays.
    void mp4WrappingSizes()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::string why;
        QVERIFY2(TenSecondsOfFragments("wrap_whole.mp4", &bytes, &boxes, &why), why.c_str());
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY2(moofs.size() >= 3, "fewer than three fragments");
        // Two fragments: the second is the one damaged.
        bytes.resize(size_t(boxes[moofs[2]].start));
        const STopBox first = boxes[moofs[0]], moof = boxes[moofs[1]], mdat = boxes[moofs[1] + 1];
        auto large = [](uint64_t v) {
            std::vector<uint8_t> out = {0, 0, 0, 1};
            for (int i = 0; i < 8; ++i)
                out.push_back(uint8_t(v >> (56 - 8 * i)));
            return out;
        };
        auto overwrite = [&](uint64_t at, std::vector<uint8_t> size) {
            std::vector<uint8_t> file = bytes;
            std::copy(size.begin(), size.begin() + 4, file.begin() + long(at));
            std::copy(size.begin() + 4, size.end(), file.begin() + long(at + 8));
            return file;
        };
        struct Wrap
        {
            const char* name;
            std::vector<uint8_t> file;
            uint64_t keep; // where the trim ends it; the file's size: left as it is
        };
        const uint64_t all = bytes.size();
        const std::vector<Wrap> cases = {
            {"moof wrapping to byte 8", overwrite(moof.start, large(0 - moof.start + 8)), moof.start},
            {"moof with a 64-bit size of 0", overwrite(moof.start, large(0)), moof.start},
            {"moof of 2^64 - 1", overwrite(moof.start, large(UINT64_MAX)), moof.start},
            {"moof of 15", overwrite(moof.start, large(15)), moof.start},
            {"moof of 8", overwrite(moof.start, large(8)), moof.start},
            {"moof overflowing by one", overwrite(moof.start, large(0 - moof.start)), moof.start},
            {"mdat wrapping to byte 8", overwrite(mdat.start, large(0 - mdat.start + 8)), moof.start},
            {"mdat of 2^64 - 1", overwrite(mdat.start, large(UINT64_MAX)), moof.start},
            {"first moof wrapping", overwrite(first.start, large(0 - first.start + 8)), all},
        };
        const std::string path = m_dir.filePath("wrap.mp4").toStdString();
        const int64_t step = 1000 / recordingfixture::kFps;
        for (const Wrap& c : cases) {
            const QByteArray where(c.name);
            WriteBytes(path, c.file.data(), c.file.size());
            // What our reader reads of it: each header at most once.
            {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                QVERIFY(fd >= 0);
                SLengthReadCost cost;
                const uint64_t playable = CRecordLength::PlayableEnd(fd, all, &cost);
                ::close(fd);
                QVERIFY2(playable == (c.keep == all ? first.start : c.keep),
                         (where + ": plays to " + QByteArray::number(qulonglong(playable))).constData());
                QVERIFY2(cost.reads <= 200, (where + ": " + QByteArray::number(cost.reads) + " reads").constData());
            }
            SCutTrim trim;
            TrimKeepingTime(path, c.file, &trim, where);
            const uint64_t size = std::filesystem::file_size(path);
            QVERIFY2(size == c.keep || (c.keep == all && trim.holes > 0),
                     (where + ": " + QByteArray::number(qulonglong(size)) + ", " + trim.why.c_str()).constData());
            QVERIFY2(size >= moof.start, where.constData());
            if (size < all || trim.holes > 0)
                VerifyPlaysAsLong(path, step, where);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Random damage, seeded so a failure repeats: bytes changed anywhere, or a box's size made
    // 64-bit with any value. Whatever it is, the walk our reader makes reads each header at most
    // once, the length read stays within its bound, and the trim never cuts before the fragment
    // the first damaged byte lies in.
    void mp4RandomDamageBounded()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::vector<uint8_t> bytes;
        std::vector<STopBox> boxes;
        std::string why;
        QVERIFY2(TenSecondsOfFragments("random_whole.mp4", &bytes, &boxes, &why), why.c_str());
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY2(moofs.size() >= 4, "fewer than four fragments");
        bytes.resize(size_t(boxes[moofs[3]].start)); // three fragments
        std::vector<uint64_t> starts = {0};          // of the file, its moov and each fragment
        for (const STopBox& b : boxes)
            if (b.start < bytes.size() && (b.type == "moov" || b.type == "moof"))
                starts.push_back(b.start);
        const std::string path = m_dir.filePath("random.mp4").toStdString();
        std::mt19937_64 random(96);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> file = bytes;
            uint64_t first = file.size();
            if (round % 2 == 0) {
                for (int i = 0, n = 1 + int(random() % 8); i < n; ++i) {
                    const uint64_t at = random() % file.size();
                    file[at] = uint8_t(random());
                    first = std::min(first, at);
                }
            } else {
                const STopBox& b = boxes[random() % boxes.size()];
                if (b.start + 16 > file.size())
                    continue;
                const uint64_t size = round % 3 == 0 ? random() : UINT64_MAX - random() % (2 * file.size());
                file[b.start] = file[b.start + 1] = file[b.start + 2] = 0;
                file[b.start + 3] = 1;
                for (int i = 0; i < 8; ++i)
                    file[b.start + 8 + i] = uint8_t(size >> (56 - 8 * i));
                first = b.start;
            }
            const QByteArray where = "round " + QByteArray::number(round);
            WriteBytes(path, file.data(), file.size());
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            SLengthReadCost cost;
            const uint64_t playable = CRecordLength::PlayableEnd(fd, file.size(), &cost);
            ::close(fd);
            QVERIFY2(playable <= file.size() && cost.reads <= 400,
                     (where + ": " + QByteArray::number(cost.reads) + " reads").constData());
            int64_t lengthMs = 0;
            CRecordLength::Read(path, &lengthMs, &why, &cost);
            QVERIFY2(cost.bytesRead <= CRecordLength::kMaxTailBytes + 2 * CRecordLength::kWindowBytes,
                     where.constData());
            SCutTrim trim;
            CRecordMend::Mend(path, &trim);
            const uint64_t in = *std::prev(std::upper_bound(starts.begin(), starts.end(), first));
            QVERIFY2(trim.keptBytes == 0 || trim.keptBytes >= in,
                     (where + ": kept " + QByteArray::number(qulonglong(trim.keptBytes)) + " of damage at "
                      + QByteArray::number(qulonglong(first)) + ", " + trim.why.c_str())
                         .constData());
            QCOMPARE(uint64_t(std::filesystem::file_size(path)), trim.trimmed ? trim.keptBytes : file.size());
        }
    }

    // A disk that fills while a fragment is written, wherever in it the last byte the disk takes
    // falls: the file ends where the fragment before it ends, and FFmpeg and our reader play it
    // up to there, with the length read matching. The first picture is padded (a filler unit) so
    // that the disk's last whole page ends at the point wanted in the eighth fragment.
    void writerFullDiskInFragment_data()
    {
        QTest::addColumn<int>("where"); // 0 inside the moof, 1 right after it, 2 in mdat's header, 3 in its pictures
        QTest::newRow("inside its moof") << 0;
        QTest::newRow("right after its moof") << 1;
        QTest::newRow("inside its mdat's header") << 2;
        QTest::newRow("among its pictures") << 3;
    }
    void writerFullDiskInFragment()
    {
        QFETCH(int, where);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        constexpr uint64_t kPage = 4096;
        constexpr int kPictures = 10 * recordingfixture::kFps;
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_dir.path().toStdString(), loop, &why), why.c_str());
        auto record = [&](const std::string& path, uint64_t padding, int64_t* taken) {
            CRecordWriter w;
            if (!w.Open(path, 2, &why))
                return false;
            for (int i = 0; i < kPictures; ++i) {
                SMediaFrame f = recordingfixture::Picture(loop, i, kRecordStartMs);
                if (i == 0 && padding > 0)
                    PadPicture(f, size_t(padding));
                if (!w.Write(f, &why))
                    return w.Close(), false;
                *taken = f.header.timestampMs - kRecordStartMs;
            }
            return w.Close(&why);
        };
        // Where in a fragment the disk is to fill.
        auto point = [&](const std::vector<STopBox>& boxes, size_t moof) {
            const STopBox& m = boxes[moof];
            const STopBox& d = boxes[moof + 1];
            const uint64_t at[] = {m.start + m.size / 2, m.start + m.size, m.start + m.size + 4,
                                   d.start + 8 + (d.size - 8) / 2};
            return at[where];
        };
        auto eighth = [](const std::vector<STopBox>& boxes) {
            for (size_t i = 0, n = 0; i + 1 < boxes.size(); ++i)
                if (boxes[i].type == "moof" && ++n == 8)
                    return i;
            return size_t(0);
        };
        const std::string reference = m_dir.filePath("layout.mp4").toStdString();
        int64_t taken = -1;
        QVERIFY2(record(reference, 0, &taken), why.c_str());
        std::vector<STopBox> boxes = TopBoxes(FileBytes(reference));
        size_t moof = eighth(boxes);
        QVERIFY2(moof > 0 && boxes[moof + 1].type == "mdat", "fewer than eight fragments");
        uint64_t padding = (kPage - point(boxes, moof) % kPage) % kPage;
        if (padding < 6)
            padding += kPage;
        QVERIFY2(record(reference, padding, &taken), why.c_str());
        boxes = TopBoxes(FileBytes(reference));
        moof = eighth(boxes);
        const uint64_t full = point(boxes, moof);
        QCOMPARE(full % kPage, uint64_t(0));
        const uint64_t fragmentStart = boxes[moof].start;

        const std::string folder = m_dir.filePath(QStringLiteral("fill%1").arg(where)).toStdString();
        const CSmallDisk disk(folder, int(full / 1024));
        if (!disk.Mounted())
            QSKIP(disk.Reason().c_str());
        const std::string path = folder + "/full.mp4";
        QVERIFY2(!record(path, padding, &taken), "the disk never filled");
        QVERIFY2(why.find("No space left") != std::string::npos, why.c_str());
        int64_t spanMs = -1;
        VerifyEndsAtFragment(path, fragmentStart, 1000 / recordingfixture::kFps, &spanMs);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(spanMs >= 6000 && spanMs <= taken, qPrintable(QString::number(spanMs)));
    }

    // A kill while a fragment goes to the disk, where a fragment is larger than one write of the
    // muxer's and runs to the second's bound before its next key frame: the file ends at the last
    // whole fragment, and FFmpeg and our reader play it up to there.
    void writerKilledInFragment()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        STestStreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 10;
        spec.seconds = 6;
        spec.keyInterval = 30; // three seconds: fragments end at the second's bound between
        std::vector<SMediaFrame> loop;
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, &why), why.c_str());
        constexpr int kPictures = 100;
        constexpr size_t kPadding = 12000; // a filler unit a picture: ten make 120 kB a fragment
        size_t held = 0;                   // the most bytes the writer held back at once
        auto record = [&](const std::string& path) {
            CRecordWriter w;
            const auto keep = qScopeGuard([&] { held = w.LargestHeld(); });
            if (!w.Open(path, 2, &why))
                return false;
            for (int i = 0; i < kPictures; ++i) {
                SMediaFrame f = loop[size_t(i) % loop.size()];
                f.header.seq = uint32_t(i);
                f.header.timestampMs = kRecordStartMs + i * 100;
                PadPicture(f, kPadding);
                if (!w.Write(f, &why))
                    return false;
                w.Flush();
            }
            return w.Close(&why);
        };
        const std::string reference = m_dir.filePath("killed_layout.mp4").toStdString();
        QVERIFY2(record(reference), why.c_str());
        const std::vector<STopBox> boxes = TopBoxes(FileBytes(reference));
        std::vector<size_t> moofs;
        for (size_t i = 0; i + 1 < boxes.size(); ++i)
            if (boxes[i].type == "moof" && boxes[i + 1].type == "mdat")
                moofs.push_back(i);
        QVERIFY2(moofs.size() >= 8, qPrintable(QString::number(moofs.size())));
        // Fragments end at the second's bound, not only at key frames.
        QVERIFY(moofs.size() > size_t(kPictures / spec.keyInterval + 1));
        const STopBox& moof = boxes[moofs[5]];
        const STopBox& mdat = boxes[moofs[5] + 1];
        QVERIFY2(mdat.size > 2 * 64 * 1024, "a fragment no larger than a write");
        // What waits for the disk is a fragment, not a key frame's group (three fragments).
        uint64_t largest = 0;
        for (const size_t i : moofs)
            largest = std::max(largest, boxes[i].size + boxes[i + 1].size);
        QVERIFY2(held > 0 && held <= largest + 4096, qPrintable(QStringLiteral("%1 bytes held").arg(held)));
        // Kill points: in the fragment's header, and well into its pictures, past a write's worth.
        for (const uint64_t at : {moof.start + moof.size / 2, mdat.start + 8 + (mdat.size - 8) * 3 / 4}) {
            const std::string path = m_dir.filePath(QStringLiteral("killed_at_%1.mp4").arg(at)).toStdString();
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
                struct stat st = {};
                if (fd < 0 || ::fstat(fd, &st) != 0)
                    _exit(2);
                ::close(fd);
                killpoint::device = st.st_dev;
                killpoint::inode = st.st_ino;
                killpoint::offset = at;
                killpoint::armed = true;
                record(path);
                _exit(3); // never reached the point
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child was not killed mid-recording");
            VerifyEndsAtFragment(path, moof.start, 100);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A container cut anywhere (a kill, a copy that stopped): the reader's pictures are the whole
    // file's up to the cut, the same bytes, times and kinds (an AVI cut before its index is walked
    // by its chunks, its key pictures found by their units), whatever order they are read in.
    void readerCutContainer_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("avi") << 1;
        QTest::newRow("mp4") << 2;
    }
    void readerCutContainer()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        QFETCH(int, format);
        const std::string path = m_dir.filePath(QStringLiteral("whole%1").arg(format)).toStdString();
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(path, format, 10, kRecordStartMs, m_dir.path().toStdString(), &why),
                 why.c_str());
        std::vector<SMediaFrame> whole;
        QVERIFY2(CRecordReader::ReadAllFrames(path, whole, &why), why.c_str());
        QCOMPARE(int(whole.size()), 10 * recordingfixture::kFps);
        const std::vector<uint8_t> bytes = FileBytes(path);
        const std::string cutPath = path + ".cut";
        for (int part = 1; part < 8; ++part) {
            const size_t cut = bytes.size() * size_t(part) / 8 + 13; // rarely where a picture ends
            WriteBytes(cutPath, bytes.data(), cut);
            const QString where = QStringLiteral("cut at %1 of %2").arg(cut).arg(bytes.size());
            CRecordReader r;
            QVERIFY2(r.Open(cutPath, &why), qPrintable(where + ": " + why.c_str()));
            QVERIFY2(r.Count() > 0 && r.Count() < whole.size(), qPrintable(where));
            SMediaFrame f;
            // Backwards first, then forwards: each picture alike either way.
            for (const bool back : {true, false})
                for (size_t k = 0; k < r.Count(); ++k) {
                    const size_t i = back ? r.Count() - 1 - k : k;
                    QVERIFY2(r.ReadFrame(i, f, &why), qPrintable(where + ": " + why.c_str()));
                    const QString which = where + QStringLiteral(", picture %1").arg(i);
                    QVERIFY2(f.header.kind == whole[i].header.kind, qPrintable(which));
                    QVERIFY2(f.header.timestampMs == whole[i].header.timestampMs, qPrintable(which));
                    QVERIFY2(f.payload == whole[i].payload, qPrintable(which));
                }
        }
    }

    // An MP4 of another muxer (its index in one moov, at the end or, fast-start, at the front) reads
    // the same pictures as our fragmented one it was made from: bytes, kinds and times.
    void readerOtherMuxersMp4_data()
    {
        QTest::addColumn<QString>("movflags");
        QTest::newRow("index at the end") << QString();
        QTest::newRow("fast start") << QStringLiteral("faststart");
    }
    void readerOtherMuxersMp4()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        QFETCH(QString, movflags);
        const std::string ours = m_dir.filePath(QStringLiteral("ours.mp4")).toStdString();
        const std::string other = m_dir.filePath(QStringLiteral("other.mp4")).toStdString();
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(ours, 2, 10, kRecordStartMs, m_dir.path().toStdString(), &why),
                 why.c_str());
        const QByteArray flags = movflags.toLatin1();
        QVERIFY2(RemuxMp4(ours, other, flags.isEmpty() ? nullptr : flags.constData(), &why), why.c_str());
        std::vector<SMediaFrame> a, b;
        QVERIFY2(CRecordReader::ReadAllFrames(ours, a, &why), why.c_str());
        QVERIFY2(CRecordReader::ReadAllFrames(other, b, &why), why.c_str());
        QCOMPARE(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            const QString which = QStringLiteral("picture %1").arg(i);
            QVERIFY2(b[i].header.kind == a[i].header.kind, qPrintable(which));
            QVERIFY2(b[i].header.timestampMs - b[0].header.timestampMs
                         == a[i].header.timestampMs - a[0].header.timestampMs,
                     qPrintable(which));
            QVERIFY2(b[i].payload == a[i].payload, qPrintable(which));
        }
    }

    void readerDamage()
    {
        const std::string path = m_dir.filePath("damaged.lmf").toStdString();
        std::vector<uint8_t> bytes = Bytes({VideoFrame(EFrameKind::Key, 0, 64), VideoFrame(EFrameKind::Delta, 1, 64)});
        bytes.resize(bytes.size() - 10);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        CRecordReader r;
        std::string why;
        QVERIFY(r.Open(path, &why));
        QCOMPARE(int(r.Count()), 1);
        QVERIFY(!r.Damage().empty());
        std::vector<SMediaFrame> all;
        QVERIFY(!CRecordReader::ReadAllFrames(path, all, &why));
        // Each refusal says why, by kind: what the playback window tells the operator.
        const std::string junk = m_dir.filePath("junk.avi").toStdString();
        std::ofstream(junk, std::ios::binary) << "this is no video file at all";
        const std::string noPictures = m_dir.filePath("nopictures.lmf").toStdString();
        std::ofstream(noPictures, std::ios::binary) << "LMFR and then no frame header at all";
        const std::string pipe = m_dir.filePath("pipe.mp4").toStdString();
        QVERIFY(::mkfifo(pipe.c_str(), 0600) == 0); // never waited on for a writer
        const std::vector<std::pair<std::string, ERecordFault>> refused = {
            {m_dir.filePath("missing").toStdString(), ERecordFault::Missing},
            {m_dir.path().toStdString(), ERecordFault::Unreadable},
            {pipe, ERecordFault::Unreadable},
            {junk, ERecordFault::NotRecording},
            {noPictures, ERecordFault::NoPictures},
        };
        for (const auto& [file, fault] : refused) {
            why.clear();
            QVERIFY2(!r.Open(file, &why), file.c_str());
            QVERIFY2(!why.empty(), file.c_str());
            QVERIFY2(r.Fault() == fault, file.c_str());
            QCOMPARE(int(r.Count()), 0);
        }
    }

    // A raw file's index comes from its frame headers alone: with the file out of the page cache,
    // the open brings in the pages of the headers, not the pictures between them (nor reads ahead
    // into them), however the pictures lie.
    void readerRawIndexReadsHeadersOnly()
    {
        const std::string path = m_dir.filePath("headers.lmf").toStdString();
        constexpr int kPictures = 600;
        constexpr size_t kPayload = 30000; // a camera's picture: about seven pages
        {
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < kPictures; ++i) {
                const std::vector<uint8_t> bytes = Bytes(
                    {VideoFrame(i % 25 == 0 ? EFrameKind::Key : EFrameKind::Delta, uint32_t(i), kPayload)});
                out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
            }
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFile = qScopeGuard([fd] { ::close(fd); });
        const size_t size = size_t(std::filesystem::file_size(path));
        const size_t pages = (size + 4095) / 4096;
        auto resident = [&]() -> size_t {
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (map == MAP_FAILED)
                return pages;
            std::vector<unsigned char> in(pages);
            size_t count = pages;
            if (::mincore(map, size, in.data()) == 0)
                count = size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
            ::munmap(map, size);
            return count;
        };
        QVERIFY(::fdatasync(fd) == 0);
        QCOMPARE(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
        if (resident() > pages / 10)
            QSKIP("this file system keeps the file in memory: nothing to tell headers from pictures");
        CRecordReader r;
        std::string why;
        QVERIFY2(r.Open(path, &why), why.c_str());
        QCOMPARE(int(r.Count()), kPictures);
        const size_t read = resident();
        qInfo("%zu of %zu pages read for %d headers", read, pages, kPictures);
        // A header lies on one page, or two where it crosses a page's end: well under a third.
        QVERIFY2(read < pages / 3,
                 qPrintable(QStringLiteral("%1 of %2 pages read for %3 headers").arg(read).arg(pages).arg(kPictures)));
        // The pictures are still read when asked for.
        SMediaFrame f;
        QVERIFY2(r.ReadFrame(kPictures / 2, f, &why), why.c_str());
        QCOMPARE(f.payload, VideoFrame(EFrameKind::Delta, uint32_t(kPictures / 2), kPayload).payload);
    }

    // The index holds at most so many pictures: a file with more is refused with words, in every
    // format; a raw index read a slice at a time is the same as one read whole; an open called
    // off stops and says so.
    void readerIndexBounded_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("raw") << 0;
        QTest::newRow("avi") << 1;
        QTest::newRow("mp4") << 2;
    }
    void readerIndexBounded()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        QFETCH(int, format);
        const std::string path = m_dir.filePath(QStringLiteral("bounded_%1").arg(format)).toStdString();
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(path, format, 10, kRecordStartMs, m_dir.path().toStdString(), &why),
                 why.c_str());
        CRecordReader whole;
        QVERIFY2(whole.Open(path, &why), why.c_str());
        const size_t count = whole.Count();
        QVERIFY2(count > 10, qPrintable(QString::number(count)));

        CRecordReader r;
        r.SetMaxEntries(count - 1);
        why.clear();
        QVERIFY(!r.Open(path, &why));
        QVERIFY(r.Fault() == ERecordFault::TooManyPictures);
        QVERIFY2(why.find("more than " + std::to_string(count - 1) + " pictures") != std::string::npos, why.c_str());
        QCOMPARE(int(r.Count()), 0);
        r.SetMaxEntries(count);
        QVERIFY2(r.Open(path, &why), why.c_str());
        QCOMPARE(r.Count(), count);

        CRecordReader sliced;
        QVERIFY2(sliced.Begin(path, &why), why.c_str());
        // Only an AVI is indexed whole at once; a raw file and our MP4 go on a slice at a time.
        QCOMPARE(sliced.Complete(), format == 1);
        for (int slices = 0; !sliced.Complete(); ++slices) {
            QVERIFY2(slices < 1000, "the index never completes");
            QVERIFY2(sliced.IndexMore(3, &why), why.c_str());
        }
        QCOMPARE(sliced.Count(), count);
        for (size_t i = 0; i < count; ++i) {
            QCOMPARE(sliced.Entry(i).offset, whole.Entry(i).offset);
            QCOMPARE(sliced.Entry(i).header.timestampMs, whole.Entry(i).header.timestampMs);
        }

        std::atomic<bool> cancel{true};
        CRecordReader called;
        called.SetCancel(&cancel);
        why.clear();
        QVERIFY(!called.Open(path, &why));
        QVERIFY(called.Fault() == ERecordFault::Cancelled);
        QVERIFY2(why.find("called off") != std::string::npos, why.c_str());
    }

    // Our fragmented MP4 is indexed from its fragments' headers, a fragment at a time: sound, cut
    // anywhere, with a power cut's zeros, damage inside, a fragment's time gone back, an index
    // (mfra) at its end or not, the index is entry for entry the one FFmpeg's gives, read whole or
    // a picture at a time; in H.264 and H.265.
    void readerMp4WalkAgreesWithFfmpegIndex_data()
    {
        QTest::addColumn<int>("codec");
        QTest::newRow("H.264") << int(EMediaCodec::H264);
        QTest::newRow("H.265") << int(EMediaCodec::H265);
    }
    void readerMp4WalkAgreesWithFfmpegIndex()
    {
        QFETCH(int, codec);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec(codec)))
            QSKIP("encoder missing");
        std::string why;
        STestStreamSpec spec;
        spec.codec = EMediaCodec(codec);
        spec.width = 160;
        spec.height = 120;
        spec.fps = recordingfixture::kFps;
        spec.seconds = 5;
        spec.keyInterval = recordingfixture::kFps;
        std::vector<SMediaFrame> loop;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, &why), why.c_str());
        const std::string written = m_dir.filePath("walked.mp4").toStdString();
        {
            CRecordWriter w;
            QVERIFY2(w.Open(written, 2, &why), why.c_str());
            for (int i = 0; i < 10 * recordingfixture::kFps; ++i)
                QVERIFY2(w.Write(recordingfixture::Picture(loop, i, kRecordStartMs), &why), why.c_str());
            QVERIFY2(w.Close(&why), why.c_str());
        }
        const std::vector<uint8_t> whole = FileBytes(written);
        const std::vector<STopBox> boxes = TopBoxes(whole);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY(moofs.size() >= 8);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        files.push_back({"whole", whole});
        files.push_back(
            {"no mfra", std::vector<uint8_t>(whole.begin(), whole.begin() + long(boxes[moofs.back() + 1].End()))});
        for (int part = 1; part < 8; ++part)
            files.push_back(
                {"cut at " + std::to_string(part) + "/8",
                 std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * size_t(part) / 8 + 13))});
        const STopBox middle = boxes[moofs[moofs.size() / 2]];
        const STopBox late = boxes[moofs[moofs.size() - 3] + 1];
        std::vector<uint8_t> zeros = whole;
        std::fill(zeros.begin() + long(late.start + late.size / 2), zeros.end(), uint8_t(0));
        files.push_back({"zeros over its tail", zeros});
        std::vector<uint8_t> inside = whole;
        std::fill(inside.begin() + long(middle.start), inside.begin() + long(middle.End()), uint8_t(0));
        files.push_back({"zeros over a moof inside", inside});
        std::vector<uint8_t> back = whole;
        const STopBox tfdt = Inner(back, Inner(back, middle, "traf"), "tfdt");
        QVERIFY(tfdt.size >= 16);
        std::fill(back.begin() + long(tfdt.start + 12), back.begin() + long(tfdt.End()), uint8_t(0));
        files.push_back({"a fragment's time gone back", back});
        // A box the walk does not read (FFmpeg skips it): FFmpeg's index is taken.
        std::vector<uint8_t> other(whole.begin(), whole.begin() + long(boxes[moofs.back() + 1].End()));
        const std::vector<uint8_t> uuid = {0, 0, 0, 24, 'u', 'u', 'i', 'd', 1,  2,  3,  4,
                                           5, 6, 7, 8,  9,   10,  11,  12,  13, 14, 15, 16};
        other.insert(other.begin() + long(middle.start), uuid.begin(), uuid.end());
        files.push_back({"a box of another kind between fragments", other});
        // What FFmpeg reads otherwise: a run's pictures of another sample description (left out),
        // a time of a version it reads 64 bits of, a box of another kind in a moof (refused whole).
        std::vector<uint8_t> described = whole;
        described[size_t(Inner(described, Inner(described, middle, "traf"), "tfhd").start + 11)] |= 0x02;
        files.push_back({"pictures of another description", described});
        std::vector<uint8_t> version = whole;
        version[size_t(tfdt.start + 8)] = 0x63;
        files.push_back({"a time of another version", version});
        std::vector<uint8_t> strange = whole;
        std::memcpy(&strange[size_t(Inner(strange, middle, "mfhd").start + 4)], "mdhd", 4);
        files.push_back({"a box of another kind in a moof", strange});
        std::vector<uint8_t> padded = whole;
        padded.resize(padded.size() + 300000, 0);
        files.push_back({"trailing zeros", padded});
        // Bytes changed at random in the fragments' headers and those of their pictures (mdat).
        std::mt19937_64 random(102);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> changed = whole;
            for (int i = 0, n = 1 + int(random() % 4); i < n; ++i) {
                const STopBox& moof = boxes[moofs[random() % moofs.size()]];
                changed[size_t(moof.start + random() % (moof.size + 16))] = uint8_t(random());
            }
            files.push_back({"changed at random, round " + std::to_string(round), changed});
        }

        const std::string path = m_dir.filePath("walked_variant.mp4").toStdString();
        for (const auto& [name, bytes] : files) {
            WriteBytes(path, bytes.data(), bytes.size());
            CRecordReader ffmpeg;
            ffmpeg.SetFragmentWalk(false);
            std::string ffmpegWhy;
            const bool ffmpegOpens = ffmpeg.Open(path, &ffmpegWhy);
            for (const size_t slice : {size_t(0), size_t(1)}) {
                const QString where = QString::fromStdString(name) + (slice ? ", a picture at a time" : ", whole");
                CRecordReader walked;
                why.clear();
                bool opens = walked.Begin(path, &why);
                if (opens && slice == 0)
                    QVERIFY2(!walked.Complete(), qPrintable(where + ": indexed whole at its first step"));
                for (int i = 0; opens && !walked.Complete() && i < 100000; ++i)
                    opens = walked.IndexMore(slice == 0 ? 100000 : slice, &why);
                QVERIFY2(opens == ffmpegOpens, qPrintable(where + ": " + why.c_str() + " / " + ffmpegWhy.c_str()));
                QVERIFY2(walked.Fault() == ffmpeg.Fault(), qPrintable(where));
                QVERIFY2(
                    walked.Count() == ffmpeg.Count(),
                    qPrintable(
                        where
                        + QStringLiteral(": %1 pictures, FFmpeg's index %2").arg(walked.Count()).arg(ffmpeg.Count())));
                for (size_t i = 0; i < walked.Count(); ++i) {
                    const SFrameIndexEntry& a = walked.Entry(i);
                    const SFrameIndexEntry& b = ffmpeg.Entry(i);
                    QVERIFY2(a.offset == b.offset && a.header.payloadLength == b.header.payloadLength
                                 && a.header.kind == b.header.kind && a.header.timestampMs == b.header.timestampMs
                                 && a.header.seq == b.header.seq && a.header.width == b.header.width
                                 && a.header.codec == b.header.codec,
                             qPrintable(where
                                        + QStringLiteral(": picture %1 at %2 (%3 bytes, %4, %5 ms), FFmpeg's at %6 (%7 "
                                                         "bytes, %8, %9 ms)")
                                              .arg(i)
                                              .arg(a.offset)
                                              .arg(a.header.payloadLength)
                                              .arg(a.header.kind == EFrameKind::Key ? "key" : "delta")
                                              .arg(a.header.timestampMs)
                                              .arg(b.offset)
                                              .arg(b.header.payloadLength)
                                              .arg(b.header.kind == EFrameKind::Key ? "key" : "delta")
                                              .arg(b.header.timestampMs)));
                }
                SMediaFrame fa, fb;
                if (walked.Count() > 0) {
                    QVERIFY2(walked.ReadFrame(walked.Count() - 1, fa, &why), why.c_str());
                    QVERIFY2(ffmpeg.ReadFrame(ffmpeg.Count() - 1, fb, &why), why.c_str());
                    QVERIFY2(fa.payload == fb.payload, qPrintable(where));
                }
            }
        }
    }

    // The first pictures of our fragmented MP4 come after reading its head and first fragment's
    // header, not every fragment's: a bound on the bytes read, whatever the file's length.
    void readerMp4FirstPicturesReadFirstFragments()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const std::string path = m_dir.filePath("many_fragments.mp4").toStdString();
        std::string why;
        constexpr int kSeconds = 400; // a fragment a second
        QVERIFY2(recordingfixture::WriteRecording(path, 2, kSeconds, kRecordStartMs, m_dir.path().toStdString(), &why),
                 why.c_str());
        QVERIFY(FragmentMoofs(TopBoxes(FileBytes(path))).size() >= size_t(kSeconds - 1));
        if (BytesRead() == 0)
            QSKIP("no count of bytes read here");
        constexpr uint64_t kBound = 256 * 1024;
        uint64_t firstPicture[2] = {};
        for (const bool walk : {true, false}) {
            CRecordReader r;
            r.SetFragmentWalk(walk);
            const uint64_t before = BytesRead();
            QVERIFY2(r.Begin(path, &why), why.c_str());
            if (!r.Complete())
                QVERIFY2(r.IndexMore(1, &why), why.c_str());
            QVERIFY(r.Count() > 0);
            SMediaFrame f;
            QVERIFY2(r.ReadFrame(0, f, &why), why.c_str());
            QCOMPARE(f.header.kind, EFrameKind::Key);
            firstPicture[walk ? 0 : 1] = BytesRead() - before;
            // The rest of the index still comes, every picture of it.
            while (!r.Complete())
                QVERIFY2(r.IndexMore(4096, &why), why.c_str());
            QCOMPARE(int(r.Count()), kSeconds * recordingfixture::kFps);
        }
        qInfo("before the first picture: %llu bytes read walking fragments, %llu by FFmpeg's index",
              qulonglong(firstPicture[0]), qulonglong(firstPicture[1]));
        QVERIFY2(firstPicture[0] < kBound, qPrintable(QString::number(firstPicture[0])));
        // What the bound tells apart: FFmpeg's index reads every fragment's header first.
        QVERIFY2(firstPicture[1] > kBound, qPrintable(QString::number(firstPicture[1])));
    }

    // How long a recording plays, read from the file itself in every format the writer makes;
    // a file with no readable picture has no length.
    void recordingLength_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("seconds");
        QTest::newRow("raw") << 0 << 30;
        QTest::newRow("avi") << 1 << 30;
        QTest::newRow("mp4") << 2 << 30;
        QTest::newRow("mp4, two seconds") << 2 << 2;
    }
    void recordingLength()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        QFETCH(int, format);
        QFETCH(int, seconds);
        const std::string path = m_dir.filePath(QStringLiteral("length_%1_%2").arg(format).arg(seconds)).toStdString();
        std::string why;
        QVERIFY2(
            recordingfixture::WriteRecording(path, format, seconds, 1700000000000, m_dir.path().toStdString(), &why),
            why.c_str());
        int64_t ms = -1;
        QVERIFY2(CRecordReader::ReadLengthMs(path, &ms, &why), why.c_str());
        // From the first picture to the last one, or to its end (a container counts its time).
        const int64_t lastPicture = int64_t(seconds) * 1000 - 1000 / recordingfixture::kFps;
        QVERIFY2(ms >= lastPicture - 50 && ms <= int64_t(seconds) * 1000 + 50,
                 qPrintable(QStringLiteral("%1 ms for %2 s").arg(ms).arg(seconds)));
    }

    void recordingLengthUnreadable()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::string why;
        const std::string whole = m_dir.filePath("whole.mp4").toStdString();
        QVERIFY2(recordingfixture::WriteRecording(whole, 2, 10, 1700000000000, m_dir.path().toStdString(), &why),
                 why.c_str());
        // A plain MP4 cut before its index (a copy broken off) plays nothing.
        const std::string plain = m_dir.filePath("plain.mp4").toStdString();
        QVERIFY2(RemuxMp4(whole, plain, nullptr, &why), why.c_str());
        const std::string cut = m_dir.filePath("cut.mp4").toStdString();
        std::filesystem::copy_file(plain, cut);
        std::filesystem::resize_file(cut, std::filesystem::file_size(plain) / 2);
        const std::string junk = m_dir.filePath("junk.mp4").toStdString();
        std::ofstream(junk, std::ios::binary) << std::string(4096, 'v');
        const std::string audioOnly = m_dir.filePath("audio.h264").toStdString();
        SMediaFrame audio;
        audio.header.codec = EMediaCodec::G711A;
        audio.header.kind = EFrameKind::Audio;
        audio.payload.assign(160, 0xD5);
        const std::vector<uint8_t> bytes = Bytes({audio, audio});
        std::ofstream(audioOnly, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        // Pictures without times (a bare H.264 stream): how long they play would be a guess.
        STestStreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.seconds = 2;
        std::vector<SMediaFrame> loop;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, &why), why.c_str());
        const std::string bare = m_dir.filePath("bare.h264").toStdString();
        std::ofstream bareFile(bare, std::ios::binary);
        for (const SMediaFrame& f : loop)
            bareFile.write(reinterpret_cast<const char*>(f.payload.data()), long(f.payload.size()));
        bareFile.close();
        for (const std::string& path : {cut, junk, audioOnly, bare, m_dir.filePath("missing.mp4").toStdString()}) {
            int64_t ms = -1;
            why.clear();
            QVERIFY2(!CRecordReader::ReadLengthMs(path, &ms, &why), path.c_str());
            QVERIFY2(!why.empty(), path.c_str());
            QCOMPARE(ms, int64_t(0));
        }
    }

private:
    // An MP4 ends where the fragment at fragmentStart began; FFmpeg and our reader play the same
    // pictures of it, and its length read runs to the end of the last (pictures stepMs apart).
    void VerifyEndsAtFragment(const std::string& path, uint64_t fragmentStart, int64_t stepMs,
                              int64_t* spanMs = nullptr)
    {
        QCOMPARE(qulonglong(std::filesystem::file_size(path)), qulonglong(fragmentStart));
        std::string why;
        const SPictures own = ReaderPictures(path, &why);
        QVERIFY2(own.count > 0, why.c_str());
        const SPictures ffmpeg = FfmpegPictures(path);
        QCOMPARE(ffmpeg.count, own.count);
        QCOMPARE(ffmpeg.spanMs, own.spanMs);
        int64_t lengthMs = -1;
        QVERIFY2(CRecordReader::ReadLengthMs(path, &lengthMs, &why), why.c_str());
        QVERIFY2(std::abs(lengthMs - (own.spanMs + stepMs)) <= 1, qPrintable(QString::number(lengthMs)));
        if (spanMs)
            *spanMs = own.spanMs;
    }

    // The file plays with FFmpeg (containers) and with our reader up to at most two seconds before
    // takenMs, the time of the last picture the writer took, counted from the first (or the one
    // after it, under way when the program died).
    // counted: the length is counted to the last picture, not estimated (an AVI holds its
    // writer's progress), so every picture taken is in it.
    void VerifyPlaysUpTo(const std::string& path, bool container, int64_t takenMs, bool counted)
    {
        std::string why;
        const SPictures own = ReaderPictures(path, &why);
        QVERIFY2(own.count > 0, why.c_str());
        QVERIFY2(own.spanMs >= takenMs - 2000 && own.spanMs <= takenMs + 1000 / recordingfixture::kFps,
                 qPrintable(QStringLiteral("our reader: %1 ms of %2").arg(own.spanMs).arg(takenMs)));
        // The next start enters it with the length of what plays, not as an empty row.
        int64_t lengthMs = 0;
        QVERIFY2(CRecordReader::ReadLengthMs(path, &lengthMs, &why), why.c_str());
        QVERIFY2(lengthMs >= takenMs - (counted ? 0 : 2000) && lengthMs <= takenMs + 2000 / recordingfixture::kFps,
                 qPrintable(QStringLiteral("length %1 ms of %2").arg(lengthMs).arg(takenMs)));
        if (!container)
            return;
        const SPictures ffmpeg = FfmpegPictures(path);
        QVERIFY2(ffmpeg.count > 0, "FFmpeg does not open it");
        QVERIFY2(ffmpeg.spanMs >= takenMs - 2000 && ffmpeg.spanMs <= takenMs + 1000 / recordingfixture::kFps,
                 qPrintable(QStringLiteral("FFmpeg: %1 ms of %2").arg(ffmpeg.spanMs).arg(takenMs)));
        QVERIFY(std::abs(ffmpeg.count - own.count) <= 1);
    }

    // The start's trim of bytes written to path, its last write set to a time of its own first:
    // that time stays whatever the trim does.
    bool TrimKeepingTime(const std::string& path, const std::vector<uint8_t>& bytes, SCutTrim* trim,
                         const QByteArray& where)
    {
        WriteBytes(path, bytes.data(), bytes.size());
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
            QTest::qFail(QByteArray(where + ": cannot set its last write time").constData(), __FILE__, __LINE__);
            return false;
        }
        const bool trimmed = CRecordMend::Mend(path, trim);
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec != 1600000000)
            QTest::qFail(QByteArray(where + ": its last write time changed").constData(), __FILE__, __LINE__);
        return trimmed;
    }

    // FFmpeg and our reader play the file alike, and the length read is what they play (within a
    // picture).
    void VerifyPlaysAsLong(const std::string& path, int64_t stepMs, const QByteArray& where)
    {
        std::string why;
        const SPictures ffmpeg = FfmpegPictures(path);
        QVERIFY2(ffmpeg.count > 0, (where + ": FFmpeg does not play it").constData());
        const SPictures own = ReaderPictures(path, &why);
        QVERIFY2(std::abs(own.count - ffmpeg.count) <= 1,
                 (where + ": our reader plays " + QByteArray::number(own.count) + ", FFmpeg "
                  + QByteArray::number(ffmpeg.count) + " " + why.c_str())
                     .constData());
        int64_t lengthMs = -1;
        QVERIFY2(CRecordLength::Read(path, &lengthMs, &why), (where + ": " + why.c_str()).constData());
        QVERIFY2(std::abs(lengthMs - (ffmpeg.spanMs + stepMs)) <= stepMs,
                 (where + ": length " + QByteArray::number(qlonglong(lengthMs)) + ", FFmpeg plays "
                  + QByteArray::number(qlonglong(ffmpeg.spanMs + stepMs)))
                     .constData());
    }

    // Ten seconds of a real fragmented MP4 from our writer, as bytes and top-level boxes.
    bool TenSecondsOfFragments(const char* name, std::vector<uint8_t>* bytes, std::vector<STopBox>* boxes,
                               std::string* why)
    {
        const std::string path = m_dir.filePath(name).toStdString();
        if (!recordingfixture::WriteRecording(path, 2, 10, kRecordStartMs, m_dir.path().toStdString(), why))
            return false;
        *bytes = FileBytes(path);
        *boxes = TopBoxes(*bytes);
        return true;
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestMediaCommon)
#include "test_mediacommon.moc"

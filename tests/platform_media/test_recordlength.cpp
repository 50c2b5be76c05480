// The length of a recording found on disk: what its readable pictures play, read at a cost that
// does not grow with the file, and never by opening what is no regular file.
#include "aviprogress.h"
#include "mp4boxes.h"
#include "mp4files.h"
#include "mp4remux.h"
#include "recordingfixture.h"
#include "recordlength.h"
#include "recordreader.h"
#include "residentmemory.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace {

constexpr uint64_t kGigabyte = 1024ull * 1024 * 1024;
constexpr int64_t kStartMs = 1700000000000;
// What one length read may cost on a file of any size.
constexpr uint64_t kReadBound = 24ull * 1024 * 1024;
constexpr long kMemoryBoundKb = 16 * 1024;

long PeakKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

SMediaFrame Picture(EFrameKind kind, int64_t at, uint32_t bytes)
{
    SMediaFrame f;
    f.header.codec = EMediaCodec::H264;
    f.header.kind = kind;
    f.header.width = 160;
    f.header.height = 120;
    f.header.timestampMs = at;
    f.payload.assign(bytes, 0x42);
    return f;
}

bool WriteAt(int fd, uint64_t at, const std::vector<uint8_t>& bytes)
{
    return pwrite(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
}

enum Kind {
    Raw,
    Avi,
    Mp4,          // as the writer closes it: the index at the end
    Mp4FastStart, // the index first
    Mp4Fragmented // fragments, each with its own index
};

// seconds of pictures in the kind's form.
bool WriteKind(const std::string& path, Kind kind, int seconds, const std::string& cache, std::string* why)
{
    const int format = kind == Raw ? 0 : kind == Avi ? 1 : 2;
    const std::string plain = kind >= Mp4FastStart ? path + ".plain.mp4" : path;
    if (!recordingfixture::WriteRecording(plain, format, seconds, kStartMs, cache, why))
        return false;
    if (kind < Mp4FastStart)
        return true;
    const bool ok = RemuxMp4(plain, path,
                             kind == Mp4FastStart ? "faststart" : "frag_keyframe+empty_moov+default_base_moof", why);
    std::filesystem::remove(plain);
    return ok;
}

// An AVI as the writer leaves it when its program is killed: no end counts, no index. 40 ms
// apart, the pictures of its first half are a hundred times the size of those of its second, so
// its bytes a picture say little of its count.
bool WriteKilledAvi(const std::string& path, int pictures)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        CRecordWriter w;
        if (!w.Open(path, 1, nullptr))
            _exit(2);
        for (int i = 0; i < pictures; ++i) {
            const bool key = i % 25 == 0;
            SMediaFrame f = Picture(key ? EFrameKind::Key : EFrameKind::Delta, kStartMs + i * 40,
                                    i < pictures / 2 ? 20000 : 200);
            const uint8_t unit[5] = {0, 0, 0, 1, uint8_t(key ? 0x65 : 0x41)};
            std::copy(unit, unit + 5, f.payload.begin());
            if (!w.Write(f))
                _exit(3);
        }
        _exit(0); // no close: as a kill leaves it
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the writer's progress record sits in an AVI's headers; 0 when there is none.
uint64_t FindProgress(const std::vector<uint8_t>& bytes, CAviProgress* progress)
{
    for (size_t at = 0; at + CAviProgress::kSize <= std::min<size_t>(bytes.size(), 64 * 1024); ++at)
        if (progress->Decode(bytes.data() + at, CAviProgress::kSize))
            return at;
    return 0;
}

void PutBe32(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A box of `type` around what `body` fills in.
void PutBox(std::vector<uint8_t>& out, const char* type, uint64_t bodySize)
{
    PutBe32(out, 8 + bodySize);
    out.insert(out.end(), type, type + 4);
}

// The head of a recording of our writer (ftyp, moov, its mark), then `count` crafted fragments
// whose runs each reach over every later fragment: fragment k's traf holds a run for the
// pictures of each fragment from k on, and its mdat runs to the file's end. Each fragment's
// pictures are NAL units of 16 bytes; the very last one holds three zeros, so no fragment is
// sound and a search from the end looks at every one of them.
std::vector<uint8_t> CraftedReachingFragments(const std::vector<uint8_t>& writerFile, int count)
{
    constexpr int kUnits = 100;
    constexpr uint64_t kUnit = 4 + 16, kPictures = kUnits * kUnit;
    size_t head = 0;
    for (size_t at = 0; at + 8 <= writerFile.size() && head == 0;) {
        const uint32_t size = uint32_t(writerFile[at]) << 24 | uint32_t(writerFile[at + 1]) << 16
            | uint32_t(writerFile[at + 2]) << 8 | writerFile[at + 3];
        if (std::memcmp(&writerFile[at + 4], "moof", 4) == 0 || size < 8)
            head = at;
        at += size;
    }
    auto moofSize = [&](int k) { return uint64_t(8 + 16 + 8 + 20 + 20 + 24 * (count - k)); };
    std::vector<uint64_t> moofAt(size_t(count) + 1);
    moofAt[0] = head;
    for (int k = 0; k < count; ++k)
        moofAt[size_t(k) + 1] = moofAt[size_t(k)] + moofSize(k) + 8 + kPictures;
    const uint64_t end = moofAt[size_t(count)];
    std::vector<uint8_t> out(writerFile.begin(), writerFile.begin() + long(head));
    for (int k = 0; k < count; ++k) {
        PutBox(out, "moof", moofSize(k) - 8);
        PutBox(out, "mfhd", 8);
        PutBe32(out, 0);
        PutBe32(out, uint64_t(k) + 1);
        PutBox(out, "traf", moofSize(k) - 8 - 16 - 8);
        PutBox(out, "tfhd", 12); // placed from the moof, a default duration
        PutBe32(out, 0x020008);
        PutBe32(out, 1);
        PutBe32(out, 1000);
        PutBox(out, "tfdt", 12);
        PutBe32(out, 0x01000000);
        PutBe32(out, 0);
        PutBe32(out, uint64_t(k) * 1000);
        for (int j = k; j < count; ++j) {
            PutBox(out, "trun", 16); // a data offset and a size
            PutBe32(out, 0x000201);
            PutBe32(out, 1);
            PutBe32(out, moofAt[size_t(j)] + moofSize(j) + 8 - moofAt[size_t(k)]);
            PutBe32(out, kPictures);
        }
        PutBox(out, "mdat", end - out.size() - 8);
        for (int u = 0; u < kUnits; ++u) {
            PutBe32(out, 16);
            const bool zeros = k == count - 1 && u == kUnits - 1;
            for (int i = 0; i < 16; ++i)
                out.push_back(zeros && i >= 4 && i < 7 ? 0 : 0x65);
        }
    }
    return out;
}

} // namespace

class TestRecordLength : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    std::string Path(const QString& name) const { return m_dir.filePath(name).toStdString(); }

private slots:
    // First, before anything else has raised the process's peak memory: a crafted 1 GB raw
    // recording of a million tiny pictures, then pictures of the largest size whose payloads are
    // holes, then a last real second an hour after the first picture. Its length reads a window
    // at each end: neither the reads nor the memory follow the million pictures.
    void rawLengthBounded()
    {
        const std::string path = Path(QStringLiteral("crafted.lmf"));
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        uint64_t at = 0;
        std::vector<uint8_t> bytes = SerializeFrame(Picture(EFrameKind::Key, kStartMs, 4000));
        QVERIFY(WriteAt(fd, at, bytes));
        at += bytes.size();
        std::vector<uint8_t> tiny;
        const std::vector<uint8_t> one = SerializeFrame(Picture(EFrameKind::Delta, kStartMs + 1, 1));
        for (int block = 0; block < 1024; ++block) {
            tiny.clear();
            for (int i = 0; i < 1024; ++i)
                tiny.insert(tiny.end(), one.begin(), one.end());
            QVERIFY(WriteAt(fd, at, tiny));
            at += tiny.size();
        }
        const uint64_t tailFrom = kGigabyte - 64 * 1024;
        while (at + kFrameHeaderSize + kMaxFramePayload <= tailFrom) {
            SFrameHeader h = Picture(EFrameKind::Delta, kStartMs + 2, 0).header;
            h.payloadLength = kMaxFramePayload;
            std::vector<uint8_t> header(kFrameHeaderSize);
            EncodeFrameHeader(h, header.data());
            QVERIFY(WriteAt(fd, at, header));
            at += kFrameHeaderSize + kMaxFramePayload;
        }
        // One frame fills up to the last second, which ends the file.
        SFrameHeader fill = Picture(EFrameKind::Delta, kStartMs + 3, 0).header;
        fill.payloadLength = uint32_t(tailFrom - at - kFrameHeaderSize);
        std::vector<uint8_t> header(kFrameHeaderSize);
        EncodeFrameHeader(fill, header.data());
        QVERIFY(WriteAt(fd, at, header));
        at = tailFrom;
        bytes.clear();
        for (int i = 0; i < 4; ++i)
            AppendFrame(bytes, Picture(i ? EFrameKind::Delta : EFrameKind::Key, kStartMs + 3600000 + i * 250, 4000));
        QVERIFY(WriteAt(fd, at, bytes));
        QVERIFY(ftruncate(fd, off_t(at + bytes.size())) == 0);
        ::close(fd);
        QVERIFY(std::filesystem::file_size(path) > kGigabyte - 64 * 1024);

        const uint64_t readBefore = BytesRead();
        const long peakBefore = PeakKb();
        int64_t ms = -1;
        std::string why;
        QVERIFY2(CRecordReader::ReadLengthMs(path, &ms, &why), why.c_str());
        const uint64_t read = BytesRead() - readBefore;
        const long grew = PeakKb() - peakBefore;
        QCOMPARE(ms, int64_t(3600000 + 750));
        QVERIFY2(grew <= kMemoryBoundKb, qPrintable(QStringLiteral("peak memory grew %1 kB").arg(grew)));
        QVERIFY2(read <= kReadBound, qPrintable(QStringLiteral("%1 bytes read").arg(read)));

        SLengthReadCost cost;
        QVERIFY(CRecordLength::Read(path, &ms, &why, &cost));
        QVERIFY(cost.bytesRead <= CRecordLength::kMaxTailBytes + 64 * 1024);
        QVERIFY(cost.largestBuffer <= CRecordLength::kWindowBytes + 64);
    }

    // A raw file whose tail is a crafted run of empty frames that are no pictures: the read looks
    // through the whole tail for a picture, yet keeps no more headers in view than a window or
    // two hold, whatever the tail holds.
    void rawTailOfEmptyFramesHeldInWindows()
    {
        const std::string path = Path(QStringLiteral("empty_frames.lmf"));
        std::vector<uint8_t> bytes = SerializeFrame(Picture(EFrameKind::Key, kStartMs, 4000));
        SMediaFrame empty;
        empty.header.codec = EMediaCodec::G711A;
        empty.header.kind = EFrameKind::Audio;
        empty.header.timestampMs = kStartMs + 40;
        const std::vector<uint8_t> one = SerializeFrame(empty);
        while (bytes.size() < CRecordLength::kMaxTailBytes + 1024 * 1024)
            bytes.insert(bytes.end(), one.begin(), one.end());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        int64_t ms = -1;
        std::string why;
        SLengthReadCost cost;
        bool estimated = false;
        QVERIFY2(CRecordLength::Read(path, &ms, &why, &cost, &estimated), why.c_str());
        QVERIFY(estimated); // no picture in its tail: its first picture alone is sure
        QCOMPARE(ms, int64_t(0));
        QVERIFY2(cost.bytesRead >= CRecordLength::kMaxTailBytes - CRecordLength::kWindowBytes,
                 "the read did not look through the tail");
        const size_t window = CRecordLength::kWindowBytes / kFrameHeaderSize;
        QVERIFY2(cost.headersHeld > 0 && cost.headersHeld <= 2 * window + 64,
                 qPrintable(QStringLiteral("%1 headers held at once").arg(cost.headersHeld)));
        QVERIFY(cost.largestBuffer <= CRecordLength::kWindowBytes + 64);
    }

    // A 1 GB recording: the first half of a minute's file at its head, the rest at its end, a
    // hole between (an AVI as its writer leaves it while it writes: no sizes, counts or index).
    // Its length reads a window at each end.
    void containerLengthBounded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fromMs"); // the length found; -1: any
        QTest::addColumn<int>("toMs");
        QTest::newRow("unfinished avi") << int(Avi) << -1 << -1;
        QTest::newRow("fragmented mp4") << int(Mp4Fragmented) << 59700 << 60050;
        QTest::newRow("fast-start mp4") << int(Mp4FastStart) << 59700 << 60050;
    }
    void containerLengthBounded()
    {
        QFETCH(int, kind);
        QFETCH(int, fromMs);
        QFETCH(int, toMs);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const std::string minute = Path(QStringLiteral("minute_%1").arg(kind));
        std::string why;
        QVERIFY2(WriteKind(minute, Kind(kind), 60, m_dir.path().toStdString(), &why), why.c_str());
        std::vector<uint8_t> bytes(std::filesystem::file_size(minute));
        std::ifstream(minute, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), long(bytes.size()));
        if (kind == Avi) {
            std::fill(bytes.begin() + 4, bytes.begin() + 8, 0);
            std::fill(bytes.begin() + 48, bytes.begin() + 52, 0);
        }
        const size_t half = bytes.size() / 2;
        const std::string path = Path(QStringLiteral("grown_%1").arg(kind));
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(WriteAt(fd, 0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + half)));
        QVERIFY(
            WriteAt(fd, kGigabyte - (bytes.size() - half), std::vector<uint8_t>(bytes.begin() + half, bytes.end())));
        ::close(fd);
        const uint64_t readBefore = BytesRead();
        int64_t ms = -1;
        QVERIFY2(CRecordReader::ReadLengthMs(path, &ms, &why), why.c_str());
        const uint64_t read = BytesRead() - readBefore;
        QVERIFY2(read <= kReadBound, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        QVERIFY2(fromMs < 0 || (ms >= fromMs && ms <= toMs), qPrintable(QStringLiteral("%1 ms").arg(ms)));
    }

    // An AVI of ours left unfinished is counted exactly from the progress its writer keeps in its
    // headers: its first half's big pictures make an estimate from bytes a picture far off. A
    // record that does not fit the file (past its end, not at a chunk, damaged, more pictures
    // than its bytes hold, too far behind to count on) is not believed: its pictures are counted
    // from their chunk headers, as the player walks them, so the length is still what plays.
    void unfinishedAviCounted_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("kept") << QStringLiteral("kept");
        QTest::newRow("none") << QStringLiteral("none");
        QTest::newRow("past the end") << QStringLiteral("past the end");
        QTest::newRow("inside a picture") << QStringLiteral("inside a picture");
        QTest::newRow("garbage") << QStringLiteral("garbage");
        QTest::newRow("more pictures than bytes") << QStringLiteral("more pictures than bytes");
        QTest::newRow("far behind") << QStringLiteral("far behind");
        // Made up with a right checksum: pictures its bytes could hold, but not there.
        QTest::newRow("ten times its pictures") << QStringLiteral("ten times its pictures");
        QTest::newRow("a picture each 8 bytes") << QStringLiteral("a picture each 8 bytes");
        QTest::newRow("end at a cut picture's") << QStringLiteral("end at a cut picture's");
    }
    void unfinishedAviCounted()
    {
        QFETCH(QString, record);
        constexpr int kPictures = 1512; // not a whole second: some follow the last record
        const std::string written = Path(QStringLiteral("killed.avi"));
        if (!std::filesystem::exists(written))
            QVERIFY(WriteKilledAvi(written, kPictures));
        std::vector<uint8_t> bytes(std::filesystem::file_size(written));
        std::ifstream(written, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), long(bytes.size()));
        CAviProgress progress;
        const uint64_t at = FindProgress(bytes, &progress);
        QVERIFY2(at > 0, "no progress record in the headers");
        QVERIFY(progress.pictures > 0 && progress.pictures < uint64_t(kPictures));
        const auto movi = std::search(bytes.begin(), bytes.end(), std::begin("movi"), std::end("movi") - 1);
        QVERIFY(movi != bytes.end());
        const uint64_t data = uint64_t(movi - bytes.begin()) + 4;
        const uint32_t first = uint32_t(bytes[data + 4]) | uint32_t(bytes[data + 5]) << 8
            | uint32_t(bytes[data + 6]) << 16 | uint32_t(bytes[data + 7]) << 24;
        if (record == QLatin1String("none"))
            std::fill(bytes.begin() + long(at), bytes.begin() + long(at + CAviProgress::kSize), 0);
        else if (record == QLatin1String("garbage"))
            for (size_t i = 0; i < CAviProgress::kSize; ++i)
                bytes[at + i] = uint8_t(i == 0 ? 'L' : 37 * i + 11);
        else if (record != QLatin1String("kept")) {
            if (record == QLatin1String("past the end"))
                progress.end = bytes.size() + 1000;
            else if (record == QLatin1String("inside a picture"))
                progress.end += 3;
            else if (record == QLatin1String("more pictures than bytes"))
                progress.pictures = progress.end;
            else if (record == QLatin1String("ten times its pictures"))
                progress.pictures *= 10;
            else if (record == QLatin1String("a picture each 8 bytes"))
                progress.pictures = (progress.end - data) / 8;
            else if (record == QLatin1String("end at a cut picture's")) { // the file's end, inside one
                bytes.resize(bytes.size() - 100);
                progress.end = bytes.size();
            } else { // the first picture alone: the rest lies further on than a count may walk
                progress.pictures = 1;
                progress.end = data + 8 + first + (first & 1);
            }
            progress.Encode(bytes.data() + at);
        }
        const std::string path = Path(QStringLiteral("killed_%1.avi").arg(record).replace(' ', '_'));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

        int64_t ms = -1;
        std::string why;
        SLengthReadCost cost;
        bool estimated = true;
        QVERIFY2(CRecordLength::Read(path, &ms, &why, &cost, &estimated), why.c_str());
        QVERIFY2(cost.bytesRead <= CRecordLength::kMaxTailBytes + 2 * CRecordLength::kWindowBytes,
                 qPrintable(QStringLiteral("%1 bytes read").arg(cost.bytesRead)));
        QVERIFY(cost.largestBuffer <= CRecordLength::kWindowBytes + 64);
        if (record == QLatin1String("kept")) {
            QCOMPARE(ms, int64_t(kPictures) * 40);
            QVERIFY(!estimated);
            return;
        }
        QVERIFY(!estimated);
        CRecordReader reader;
        QVERIFY2(reader.Open(path, &why), why.c_str());
        const int64_t played = reader.Entry(reader.Count() - 1).header.timestampMs - reader.Entry(0).header.timestampMs
            + 40;
        QCOMPARE(ms, played);
        QVERIFY2(played >= int64_t(kPictures - 1) * 40, qPrintable(QStringLiteral("plays %1 ms").arg(played)));
    }

    // A found recording ends where its readable pictures end: whole, it plays what it states;
    // cut (a copy broken off, a kill), it plays up to its last picture that reached the disk.
    void lengthOfReadablePictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("kept"); // the share of the file's bytes left
        QTest::addColumn<int>("fromMs");
        QTest::addColumn<int>("toMs");
        QTest::newRow("raw") << int(Raw) << 1.0 << 59700 << 60000;
        QTest::newRow("avi") << int(Avi) << 1.0 << 59700 << 60050;
        QTest::newRow("mp4") << int(Mp4) << 1.0 << 59700 << 60050;
        QTest::newRow("fast-start mp4") << int(Mp4FastStart) << 1.0 << 59700 << 60050;
        QTest::newRow("fragmented mp4") << int(Mp4Fragmented) << 1.0 << 59700 << 60050;
        QTest::newRow("raw cut at half") << int(Raw) << 0.5 << 27000 << 32000;
        QTest::newRow("avi cut at half") << int(Avi) << 0.5 << 26000 << 33000;
        QTest::newRow("fast-start mp4 cut at half") << int(Mp4FastStart) << 0.5 << 27000 << 32000;
        QTest::newRow("fragmented mp4 cut mid-fragment") << int(Mp4Fragmented) << 0.5 << 27000 << 32000;
        QTest::newRow("fragmented mp4 cut near its end") << int(Mp4Fragmented) << 0.97 << 56000 << 59800;
    }
    void lengthOfReadablePictures()
    {
        QFETCH(int, kind);
        QFETCH(double, kept);
        QFETCH(int, fromMs);
        QFETCH(int, toMs);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const std::string path = Path(QStringLiteral("readable_%1_%2").arg(kind).arg(kept));
        std::string why;
        QVERIFY2(WriteKind(path, Kind(kind), 60, m_dir.path().toStdString(), &why), why.c_str());
        const uint64_t size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, uint64_t(double(size) * kept));
        int64_t ms = -1;
        QVERIFY2(CRecordReader::ReadLengthMs(path, &ms, &why), why.c_str());
        QVERIFY2(ms >= fromMs && ms <= toMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    }

    // Where a fragment of two tracks (video, then sound) places the sound's samples: with an
    // offset of its own in its tfhd, from the moof when it says so, else (FFmpeg's
    // omit_tfhd_offset) right after the video's data, its run's offset counted from there.
    void fragmentTrackPlacement_data()
    {
        QTest::addColumn<int>("tfhdFlags");
        QTest::addColumn<int>("runOffset");
        QTest::addColumn<int>("soundAt"); // from the moof's start
        QTest::newRow("after the track before") << 0 << 0 << 1000 + 4 * 100;
        QTest::newRow("after the track before, a run offset") << 0 << 10 << 1000 + 4 * 100 + 10;
        QTest::newRow("from the moof") << 0x020000 << 3000 << 3000;
        QTest::newRow("an offset of its own") << 0x000001 << 20 << 5000 + 20;
    }
    void fragmentTrackPlacement()
    {
        QFETCH(int, tfhdFlags);
        QFETCH(int, runOffset);
        QFETCH(int, soundAt);
        constexpr uint64_t kMoofAt = 100000;
        std::vector<uint8_t> moof;
        // Video: 4 pictures of 100 bytes at 1000 from the moof. Sound: 2 samples of 10 bytes.
        auto traf = [&](uint32_t track, uint32_t flags, int count, uint32_t size, int32_t offset) {
            const bool base = flags & 0x1;
            PutBox(moof, "traf", 8 + 12 + (base ? 8 : 0) + 8 + 12);
            PutBox(moof, "tfhd", 4 + 4 + 4 + (base ? 8 : 0));
            PutBe32(moof, flags | 0x10);
            PutBe32(moof, track);
            if (base) {
                PutBe32(moof, 0);
                PutBe32(moof, kMoofAt + 5000);
            }
            PutBe32(moof, size);
            PutBox(moof, "trun", 12);
            PutBe32(moof, 0x1);
            PutBe32(moof, uint64_t(count));
            PutBe32(moof, uint32_t(offset));
        };
        traf(1, 0x020000, 4, 100, 1000);
        traf(2, uint32_t(tfhdFlags), 2, 10, runOffset);
        mp4::VideoTrack track;
        track.id = 1;
        track.defaults.duration = 40;
        const mp4::MoofRun run = mp4::ParseMoof(moof, kMoofAt, track);
        QVERIFY(run.sound && run.video);
        QCOMPARE(run.samples.size(), size_t(4));
        QCOMPARE(run.samples[0].at, kMoofAt + 1000);
        QCOMPARE(run.others.size(), size_t(2));
        QCOMPARE(run.others[0].at, kMoofAt + uint64_t(soundAt));
        QCOMPARE(run.others[1].at, kMoofAt + uint64_t(soundAt) + 10);
    }

    // The head of our writer's recording, then one fragment of 90,000 pictures (half an hour at
    // 50 a second: a long key interval), each with its own duration, size, flags and time offset,
    // so its header is over a megabyte: a whole fragment, read to its end.
    void longFragmentWhole()
    {
        const std::string ours = Path(QStringLiteral("long_ours.mp4"));
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(ours, 2, 1, kStartMs, m_dir.path().toStdString(), &why), why.c_str());
        const std::vector<uint8_t> written = FileBytes(ours);
        const std::vector<STopBox> boxes = TopBoxes(written);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QVERIFY(!moofs.empty());
        std::vector<uint8_t> bytes(written.begin(), written.begin() + long(boxes[moofs[0]].start));
        constexpr uint32_t kPictures = 90000, kTicks = 320; // 20 ms at the writer's 16,000 a second
        constexpr uint64_t kRun = 8 + 12 + 16ull * kPictures;
        constexpr uint64_t kMoof = 8 + 16 + 8 + 16 + 20 + kRun;
        PutBox(bytes, "moof", kMoof - 8);
        PutBox(bytes, "mfhd", 8);
        PutBe32(bytes, 0);
        PutBe32(bytes, 1);
        PutBox(bytes, "traf", 16 + 20 + kRun);
        PutBox(bytes, "tfhd", 8); // placed from the moof
        PutBe32(bytes, 0x020000);
        PutBe32(bytes, 1);
        PutBox(bytes, "tfdt", 12);
        PutBe32(bytes, 0x01000000);
        PutBe32(bytes, 0);
        PutBe32(bytes, 0);
        PutBox(bytes, "trun", kRun - 8);
        PutBe32(bytes, 0x000F01);
        PutBe32(bytes, kPictures);
        PutBe32(bytes, kMoof + 8);
        for (uint32_t i = 0; i < kPictures; ++i) {
            PutBe32(bytes, kTicks);
            PutBe32(bytes, 8);                       // a NAL unit of 4 bytes
            PutBe32(bytes, i == 0 ? 0 : 0x01010000); // the first a key picture
            PutBe32(bytes, 0);
        }
        PutBox(bytes, "mdat", 8ull * kPictures);
        for (uint32_t i = 0; i < kPictures; ++i) {
            PutBe32(bytes, 4);
            PutBe32(bytes, i == 0 ? 0x65888421 : 0x419a2211);
        }
        QVERIFY(kMoof > 1024 * 1024);
        const std::string path = Path(QStringLiteral("long.mp4"));
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const uint64_t readable = CRecordLength::PlayableEnd(fd, bytes.size());
        ::close(fd);
        QCOMPARE(readable, uint64_t(bytes.size()));
        int64_t lengthMs = -1;
        QVERIFY2(CRecordLength::Read(path, &lengthMs, &why), why.c_str());
        QCOMPARE(lengthMs, int64_t(kPictures) * 20);
    }

    // A crafted MP4 of 100 fragments, each one's run of pictures reaching over every later
    // fragment: the length read and the search for the readable end read each at most a few times
    // the file's bytes, never each fragment's pictures once for every fragment before them.
    void craftedReachingFragmentsBounded()
    {
        const std::string ours = Path(QStringLiteral("reaching_ours.mp4"));
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(ours, 2, 1, kStartMs, m_dir.path().toStdString(), &why), why.c_str());
        const std::vector<uint8_t> bytes = CraftedReachingFragments(FileBytes(ours), 100);
        const std::string path = Path(QStringLiteral("reaching.mp4"));
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        constexpr uint64_t kTimes = 8;
        int64_t lengthMs = -1;
        SLengthReadCost cost;
        CRecordLength::Read(path, &lengthMs, &why, &cost);
        QVERIFY2(
            cost.bytesRead <= kTimes * bytes.size(),
            qPrintable(
                QStringLiteral("the length read read %1 bytes of a file of %2").arg(cost.bytesRead).arg(bytes.size())));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        CRecordLength::PlayableEnd(fd, bytes.size(), &cost);
        ::close(fd);
        QVERIFY2(cost.bytesRead <= kTimes * bytes.size(),
                 qPrintable(QStringLiteral("the readable end read %1 bytes of a file of %2")
                                .arg(cost.bytesRead)
                                .arg(bytes.size())));
    }

    // What is no regular file is named, never opened: a pipe without a writer would block the
    // read, and with it the start's scan and the close.
    void notRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void notRegularFile()
    {
        QFETCH(QString, kind);
        const std::string path = Path(QStringLiteral("in_place_%1.mp4").arg(kind));
        QVERIFY(kind == QLatin1String("pipe") ? mkfifo(path.c_str(), 0600) == 0
                                              : std::filesystem::create_directory(path));
        auto read = std::async(std::launch::async, [&path] {
            int64_t ms = -1;
            std::string why;
            const bool ok = CRecordReader::ReadLengthMs(path, &ms, &why);
            return std::make_pair(ok, why);
        });
        const bool done = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // A blocked open goes on once a writer comes, so the test ends either way.
        for (int i = 0; !done && i < 1000 && read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
             ++i) {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        QVERIFY2(done, "the length read waits on the pipe");
        const auto [ok, why] = read.get();
        QVERIFY(!ok);
        QVERIFY2(why.find("not a regular file") != std::string::npos, why.c_str());
    }

    // Files of no readable picture have no length, and say why.
    void noReadablePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("mp4 header alone") << QByteArray("\0\0\0\x18"
                                                        "ftypisom\0\0\0\0isommp41",
                                                        24)
                                          << "moov";
        QTest::newRow("avi header alone") << QByteArray("RIFF\0\0\0\0AVI LIST\4\0\0\0hdrl", 24) << "video stream";
        QTest::newRow("other bytes") << QByteArray(4096, 'v') << "format";
        QTest::newRow("raw header of a frame cut short")
            << QByteArray(reinterpret_cast<const char*>(SerializeFrame(Picture(EFrameKind::Key, 0, 100)).data()), 60)
            << "no whole picture";
    }
    void noReadablePicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        const std::string path = Path(QStringLiteral("none_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        int64_t ms = -1;
        std::string reason;
        QVERIFY(!CRecordReader::ReadLengthMs(path, &ms, &reason));
        QVERIFY2(QString::fromStdString(reason).contains(why), reason.c_str());
        QCOMPARE(ms, int64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestRecordLength)
#include "test_recordlength.moc"

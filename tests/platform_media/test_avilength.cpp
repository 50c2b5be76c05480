// An AVI's length is what the program's player plays of it: crafted headers and indexes, a writer
// killed before its end (with zeros where a power cut left the disk unwritten), headers left all
// zeros, and files of more pictures than an index may hold, which are refused with words.
#include "avichunkwalk.h"
#include "aviprogress.h"
#include "recordingfixture.h"
#include "recordlength.h"
#include "recordreader.h"
#include "recordtimes.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

constexpr int64_t kStartMs = 1700000000000;
constexpr int kPictures = 100; // four seconds at 25 a second
constexpr int64_t kStepMs = 40;

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path)
{
    Bytes bytes(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), long(bytes.size()));
    return bytes;
}

bool WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return bool(out.flush());
}

uint32_t Le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

bool Is(const Bytes& b, size_t at, const char* four)
{
    return at + 4 <= b.size() && std::memcmp(b.data() + at, four, 4) == 0;
}

// Picture i, 40 ms apart, grown to `bytes` by a filler unit (0xFF bytes closed by the stop bit) as
// a camera's stream carries at a high rate.
SMediaFrame Padded(const std::vector<SMediaFrame>& loop, int i, size_t bytes)
{
    SMediaFrame f = recordingfixture::Picture(loop, i, 0);
    f.header.timestampMs = kStartMs + i * kStepMs;
    if (bytes > f.payload.size() + 6) {
        const uint8_t unit[5] = {0, 0, 0, 1, 0x0C};
        f.payload.insert(f.payload.end(), unit, unit + 5);
        f.payload.resize(bytes - 1, 0xFF);
        f.payload.push_back(0x80);
    }
    f.header.payloadLength = uint32_t(f.payload.size());
    return f;
}

// An AVI of `pictures` written by the program's writer; killed: its program ends before the
// close, as kill -9 leaves it (no end counts, no index, the muxer's last buffer lost).
bool WriteAvi(const std::string& path, int pictures, bool killed, const std::string& cache, std::string* why,
              size_t firstBytes = 0, size_t bytes = 0)
{
    std::vector<SMediaFrame> loop;
    if (!recordingfixture::Loop(cache, loop, why))
        return false;
    auto write = [&] {
        CRecordWriter w;
        if (!w.Open(path, 1, why))
            return false;
        for (int i = 0; i < pictures; ++i)
            if (!w.Write(Padded(loop, i, i == 0 ? firstBytes : bytes), why))
                return false;
        if (killed)
            _exit(0); // no close, not even the writer's own at its end
        return w.Close(why);
    };
    if (!killed)
        return write();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(write() ? 0 : 3);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where an AVI's chunks lie (their headers), 0 when it has none.
struct SLayout
{
    size_t avih = 0, strh = 0, strf = 0, dmlh = 0, movi = 0, idx1 = 0;
    size_t firstPicture = 0, progress = 0;
};

void LayoutOf(const Bytes& b, size_t from, size_t to, SLayout* l)
{
    for (size_t at = from; at + 8 <= to;) {
        const uint32_t n = Le32(b, at + 4);
        if (Is(b, at, "LIST") && at + 12 <= to) {
            if (Is(b, at + 8, "movi")) {
                l->movi = at;
                if (at + 20 <= b.size())
                    l->firstPicture = at + 12;
                if (n == 0) // unfinished: the pictures run to the file's end
                    return;
            } else {
                LayoutOf(b, at + 12, std::min(to, at + 8 + size_t(n)), l);
            }
        } else if (Is(b, at, "avih")) {
            l->avih = at;
        } else if (Is(b, at, "strh") && Is(b, at + 8, "vids")) {
            l->strh = at;
        } else if (Is(b, at, "strf") && l->strh && !l->strf) {
            l->strf = at;
        } else if (Is(b, at, "dmlh")) {
            l->dmlh = at;
        } else if (Is(b, at, "idx1")) {
            l->idx1 = at;
        } else if (Is(b, at, "JUNK") && !l->progress) {
            CAviProgress p;
            if (n >= CAviProgress::kSize && p.Decode(b.data() + at + 8, CAviProgress::kSize))
                l->progress = at + 8;
        }
        at += 8 + size_t(n) + (n & 1);
    }
}

SLayout Layout(const Bytes& b)
{
    SLayout l;
    LayoutOf(b, 12, b.size(), &l);
    return l;
}

// Header chunk i of the movi list (0: the first picture) and where it lies.
size_t PictureAt(const Bytes& b, const SLayout& l, int i)
{
    size_t at = l.firstPicture;
    for (int k = 0; k < i; ++k) {
        const uint32_t n = Le32(b, at + 4);
        at += 8 + n + (n & 1);
    }
    return at;
}

// What the program's player plays: ms from its first picture to the end of its last (a picture
// as long as the step between them), -1 when it opens none; step: that step; count (optional):
// how many pictures.
int64_t PlayedMs(const std::string& path, int64_t* step, std::string* why, size_t* count = nullptr)
{
    CRecordReader r;
    if (!r.Open(path, why))
        return -1;
    const size_t n = r.Count();
    if (count)
        *count = n;
    const int64_t first = r.Entry(0).header.timestampMs;
    const int64_t last = r.Entry(n - 1).header.timestampMs;
    *step = n > 1 ? std::max<int64_t>(1, (last - first) / int64_t(n - 1)) : kStepMs;
    SMediaFrame f;
    if (!r.ReadFrame(n - 1, f, why) || !r.ReadFrame(0, f, why))
        return -2; // indexed, but not there
    return last - first + *step;
}

// The length read and the player agree: the same length within a picture, or neither plays.
// Where the file's pictures are kStepMs apart, the player leaves none of its span out.
void CompareWithPlayer(const std::string& path, bool everyPicture = false)
{
    std::string playWhy, lengthWhy;
    int64_t step = kStepMs;
    size_t count = 0;
    const int64_t played = PlayedMs(path, &step, &playWhy, &count);
    QVERIFY2(played != -2, playWhy.c_str());
    int64_t ms = -1;
    const bool read = CRecordLength::Read(path, &ms, &lengthWhy);
    if (played < 0) {
        QVERIFY2(!read,
                 qPrintable(QStringLiteral("the length says %1 ms, the player opens nothing (%2)")
                                .arg(ms)
                                .arg(QString::fromStdString(playWhy))));
        return;
    }
    QVERIFY2(read,
             qPrintable(QStringLiteral("the player plays %1 ms, the length read says: %2")
                            .arg(played)
                            .arg(QString::fromStdString(lengthWhy))));
    QVERIFY2(std::abs(ms - played) <= step,
             qPrintable(QStringLiteral("the length says %1 ms, the player plays %2 ms").arg(ms).arg(played)));
    QVERIFY2(!everyPicture || int64_t(count) * kStepMs >= played - kStepMs,
             qPrintable(QStringLiteral("the player plays %1 pictures over %2 ms").arg(count).arg(played)));
}

long PeakKbOfChild(const std::function<int()>& body, int* exitCode)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(body());
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return -1;
    *exitCode = WEXITSTATUS(status);
    return usage.ru_maxrss;
}

long PeakKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestAviLength : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::string m_written; // four seconds as the writer closes them
    std::string m_killed;  // the same, its program killed before the close

    std::string Path(const QString& name) const { return m_dir.filePath(name).toStdString(); }
    std::string Cache() const { return m_dir.path().toStdString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        std::string why;
        m_written = Path(QStringLiteral("written.avi"));
        QVERIFY2(WriteAvi(m_written, kPictures, false, Cache(), &why), why.c_str());
        m_killed = Path(QStringLiteral("killed.avi"));
        QVERIFY2(WriteAvi(m_killed, kPictures, true, Cache(), &why), why.c_str());
    }

    // Every count and rate field of the main and the stream header at 0 and at 2^32-1, and
    // indexes and chunks that disagree with the file: the length read gives what the player plays.
    void craftedHeaders_data()
    {
        QTest::addColumn<QString>("part"); // avih, strh: a field; else the damage named
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("value");
        QTest::newRow("as written") << QString() << 0 << 0u;
        const int avih[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36};
        const int strh[] = {16, 20, 24, 28, 32, 36, 40, 44};
        for (const quint32 value : {0u, 0xFFFFFFFFu}) {
            for (const int at : avih)
                QTest::addRow("avih+%d=%u", at, value) << QStringLiteral("avih") << at << value;
            for (const int at : strh)
                QTest::addRow("strh+%d=%u", at, value) << QStringLiteral("strh") << at << value;
        }
        for (const char* damage :
             {"no idx1", "no idx1, a wrapped middle chunk", "a wrapped middle chunk", "first chunk 2^32-1",
              "no idx1, first chunk 2^32-1", "idx1 reversed", "idx1 sizes 2^31 on half", "idx1 oversized",
              "idx1 past the file", "idx1 absolute offsets", "idx1 one entry lost", "idx1 sizes one short",
              "rate 2^32-1 scale 1", "scale 2^32-1 rate 1", "a middle chunk of another id"})
            QTest::newRow(damage) << QString::fromLatin1(damage) << 0 << 0u;
    }
    void craftedHeaders()
    {
        QFETCH(QString, part);
        QFETCH(int, offset);
        QFETCH(quint32, value);
        Bytes b = ReadAll(m_written);
        const SLayout l = Layout(b);
        QVERIFY(l.avih && l.strh && l.movi && l.idx1 && l.firstPicture);
        const size_t idx1 = l.idx1 + 8;
        const size_t entries = Le32(b, l.idx1 + 4) / 16;
        QCOMPARE(entries, size_t(kPictures));
        auto dropIdx1 = [&] {
            b.resize(l.idx1);
            Put32(b, 4, uint32_t(b.size() - 8));
        };
        if (part == QLatin1String("avih")) {
            Put32(b, l.avih + 8 + size_t(offset), value);
        } else if (part == QLatin1String("strh")) {
            Put32(b, l.strh + 8 + size_t(offset), value);
        } else if (part == QLatin1String("no idx1")) {
            dropIdx1();
        } else if (part.contains(QLatin1String("wrapped middle chunk"))) {
            Put32(b, PictureAt(b, l, kPictures / 2) + 4, 0xFFFFFFF0u);
            if (part.startsWith(QLatin1String("no idx1")))
                dropIdx1();
        } else if (part.contains(QLatin1String("first chunk 2^32-1"))) {
            Put32(b, l.firstPicture + 4, 0xFFFFFFFFu);
            if (part.startsWith(QLatin1String("no idx1")))
                dropIdx1();
        } else if (part == QLatin1String("idx1 reversed")) {
            for (size_t i = 0; i < entries / 2; ++i)
                for (size_t k = 0; k < 16; ++k)
                    std::swap(b[idx1 + i * 16 + k], b[idx1 + (entries - 1 - i) * 16 + k]);
        } else if (part == QLatin1String("idx1 sizes 2^31 on half")) {
            for (size_t i = 1; i < entries; i += 2)
                Put32(b, idx1 + i * 16 + 12, 0x80000000u);
        } else if (part == QLatin1String("idx1 oversized")) {
            Put32(b, l.idx1 + 4, 0xFFFFFFF0u);
        } else if (part == QLatin1String("idx1 past the file")) {
            Put32(b, idx1 + (entries - 1) * 16 + 8, uint32_t(b.size()));
        } else if (part == QLatin1String("idx1 absolute offsets")) {
            for (size_t i = 0; i < entries; ++i)
                Put32(b, idx1 + i * 16 + 8, Le32(b, idx1 + i * 16 + 8) + uint32_t(l.movi + 8));
        } else if (part == QLatin1String("idx1 one entry lost")) {
            const size_t lost = entries / 2;
            b.erase(b.begin() + long(idx1 + lost * 16), b.begin() + long(idx1 + lost * 16 + 16));
            Put32(b, l.idx1 + 4, uint32_t((entries - 1) * 16));
            Put32(b, 4, uint32_t(b.size() - 8));
        } else if (part == QLatin1String("idx1 sizes one short")) {
            for (size_t i = 0; i < entries; ++i)
                Put32(b, idx1 + i * 16 + 12, Le32(b, idx1 + i * 16 + 12) - 1);
        } else if (part == QLatin1String("rate 2^32-1 scale 1")) {
            Put32(b, l.strh + 8 + 20, 1);
            Put32(b, l.strh + 8 + 24, 0xFFFFFFFFu);
        } else if (part == QLatin1String("scale 2^32-1 rate 1")) {
            Put32(b, l.strh + 8 + 20, 0xFFFFFFFFu);
            Put32(b, l.strh + 8 + 24, 1);
        } else if (part == QLatin1String("a middle chunk of another id")) {
            std::memcpy(b.data() + PictureAt(b, l, kPictures / 2), "01wb", 4);
        }
        QString name = QStringLiteral("crafted_%1.avi").arg(QString::fromLatin1(QTest::currentDataTag()));
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.+=-]")), QStringLiteral("_"));
        const std::string path = Path(name);
        QVERIFY(WriteAll(path, b));
        CompareWithPlayer(path, true);
    }

    // Seeded: in a finished file one idx1 offset and one picture chunk's size changed, or one
    // chunk's size changed with no idx1 (dropped, or its program killed): the length read judges
    // the index as the player does and gives what the player plays.
    void seededIndexDamage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("idx1 offset and chunk size") << 0;
        QTest::newRow("no idx1, chunk size") << 1;
        QTest::newRow("killed, chunk size") << 2;
    }
    void seededIndexDamage()
    {
        QFETCH(int, kind);
        const Bytes whole = ReadAll(kind == 2 ? m_killed : m_written);
        const SLayout l = Layout(whole);
        QVERIFY(l.movi && l.firstPicture && (kind == 2 || l.idx1));
        std::mt19937 random(1060 + uint32_t(kind));
        const std::string path = Path(QStringLiteral("seeded_%1.avi").arg(kind));
        for (int n = 0; n < 100; ++n) {
            Bytes b = whole;
            if (kind == 1) {
                b.resize(l.idx1);
                Put32(b, 4, uint32_t(b.size() - 8));
            }
            // A size anywhere, a few bytes off, or one that wraps past the file.
            const size_t chunk = PictureAt(b, l, int(random() % kPictures));
            const uint32_t size = Le32(b, chunk + 4);
            const uint32_t sizes[] = {uint32_t(random()), size + uint32_t(random() % 64) - 32,
                                      0xFFFFFFFFu - uint32_t(random() % 4096)};
            Put32(b, chunk + 4, sizes[random() % 3]);
            QByteArray what = "chunk at " + QByteArray::number(qulonglong(chunk)) + " of size "
                + QByteArray::number(Le32(b, chunk + 4));
            if (kind == 0) {
                const size_t entry = l.idx1 + 8 + (random() % kPictures) * 16 + 8;
                const uint32_t offset = Le32(b, entry);
                const uint32_t offsets[] = {uint32_t(random()), offset + uint32_t(random() % 64) - 32,
                                            uint32_t(random() % whole.size())};
                Put32(b, entry, offsets[random() % 3]);
                what += ", idx1 entry at " + QByteArray::number(qulonglong(entry)) + " pointing at "
                    + QByteArray::number(Le32(b, entry));
            }
            QVERIFY(WriteAll(path, b));
            CompareWithPlayer(path);
            if (QTest::currentTestFailed())
                QFAIL(("case " + QByteArray::number(n) + ": " + what).constData());
        }
    }

    // A writer killed before its close leaves zeros for the counts of its headers; a power cut or
    // a header page never written can leave zeros for all of them, rates and sizes too. No zero is
    // ever divided by: the length is what the player plays (the rate players then take).
    void unfinishedZeroHeaders_data()
    {
        QTest::addColumn<bool>("keepNote");
        QTest::addColumn<bool>("pictureSize"); // the picture size of its headers zeroed too
        QTest::newRow("as killed") << true << false;
        QTest::newRow("every count and rate zero, note kept") << true << false;
        QTest::newRow("every count and rate zero, no note") << false << false;
        QTest::newRow("every field zero") << false << true;
    }
    void unfinishedZeroHeaders()
    {
        QFETCH(bool, keepNote);
        QFETCH(bool, pictureSize);
        Bytes b = ReadAll(m_killed);
        const SLayout l = Layout(b);
        QVERIFY(l.avih && l.strh && l.strf && l.movi && !l.idx1);
        QVERIFY(Le32(b, 4) + 8u != b.size()); // its RIFF's size never written: unfinished
        if (QByteArray(QTest::currentDataTag()) != "as killed") {
            std::fill(b.begin() + long(l.avih + 8), b.begin() + long(l.avih + 8 + Le32(b, l.avih + 4)), 0);
            std::fill(b.begin() + long(l.strh + 8 + 16), b.begin() + long(l.strh + 8 + Le32(b, l.strh + 4)), 0);
            if (l.dmlh)
                Put32(b, l.dmlh + 8, 0);
        }
        if (!keepNote) {
            QVERIFY(l.progress);
            std::fill(b.begin() + long(l.progress), b.begin() + long(l.progress + CAviProgress::kSize), 0);
        }
        if (pictureSize) {
            Put32(b, l.strf + 8 + 4, 0); // width
            Put32(b, l.strf + 8 + 8, 0); // height
        }
        const std::string path = Path(
            QStringLiteral("zeros_%1.avi").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        QVERIFY(WriteAll(path, b));
        CompareWithPlayer(path);
        int64_t ms = -1;
        std::string why;
        QVERIFY2(CRecordLength::Read(path, &ms, &why), why.c_str());
        // At the rate its pictures were written (the player's 25 a second when the rate is gone).
        QVERIFY2(std::abs(ms - kPictures * kStepMs) <= 2 * kStepMs, qPrintable(QString::number(ms)));
    }

    // A recording of a 16 Mbit/s camera killed, then its last megabytes zeroed with its size kept,
    // as a power cut leaves it: the note in its headers points into the zeros. It is indexed with
    // the length that plays (the start's scan reads it through CRecordTimes), and its first
    // picture, larger than a read window, still counts.
    void killedThenZeroed_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("bytes"); // each picture's but the first (300 kB)
        QTest::addColumn<int>("zeroedKb");
        QTest::addColumn<int>("cutBytes"); // then cut short by these
        QTest::newRow("killed") << 250 << 80000 << 0 << 0;
        QTest::newRow("last 4 MB zeroed") << 250 << 80000 << 4096 << 0;
        QTest::newRow("last 1 MB zeroed") << 250 << 80000 << 1024 << 0;
        QTest::newRow("last 4 MB zeroed, cut inside a picture") << 250 << 80000 << 4096 << 3000;
        QTest::newRow("last 100 kB zeroed") << 250 << 80000 << 100 << 0;
        // No window of the head or the middle holds a whole picture.
        QTest::newRow("killed, pictures larger than a window") << 40 << 270000 << 0 << 0;
        QTest::newRow("pictures larger than a window, last 2 MB zeroed") << 40 << 270000 << 2048 << 0;
    }
    void killedThenZeroed()
    {
        QFETCH(int, pictures);
        QFETCH(int, bytes);
        QFETCH(int, zeroedKb);
        QFETCH(int, cutBytes);
        const std::string fast = Path(QStringLiteral("fast_killed_%1_%2.avi").arg(pictures).arg(bytes));
        std::string why;
        if (!std::filesystem::exists(fast)) // at most 16 MB
            QVERIFY2(WriteAvi(fast, pictures, true, Cache(), &why, 300000, size_t(bytes)), why.c_str());
        Bytes b = ReadAll(fast);
        const size_t zeroed = size_t(zeroedKb) * 1024;
        std::fill(b.end() - long(zeroed), b.end(), 0);
        b.resize(b.size() - size_t(cutBytes));
        const std::string path = Path(
            QStringLiteral("fast_%1_%2_%3_%4.avi").arg(pictures).arg(bytes).arg(zeroedKb).arg(cutBytes));
        QVERIFY(WriteAll(path, b));
        CompareWithPlayer(path);
        int64_t step = 0;
        const int64_t played = PlayedMs(path, &step, &why);
        QVERIFY(played > 1000);
        SRecordTimes times;
        const int64_t asked = kStartMs / 1000;
        QVERIFY2(CRecordTimes::Read(path, asked, kStartMs + 60000, &times, &why), why.c_str());
        QVERIFY2(std::abs(times.lengthMs - played) <= step,
                 qPrintable(QStringLiteral("indexed %1 ms, plays %2 ms").arg(times.lengthMs).arg(played)));
        QVERIFY(!times.estimated);
    }

    // A crafted file of two million ten-byte chunks: the chunk walk reads their headers a page at a
    // time and indexes pictures only. As pictures they are more than an index may hold: refused
    // with words, by the player and the length read alike, its memory bounded on the way; as
    // another stream's chunks they take no room, and the pictures around them play.
    void manyTinyChunks_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("refused");
        QTest::newRow("tiny pictures") << QByteArray("00dc") << true;
        QTest::newRow("tiny chunks of another stream") << QByteArray("01wb") << false;
    }
    void manyTinyChunks()
    {
        QFETCH(QByteArray, id);
        QFETCH(bool, refused);
        constexpr size_t kChunks = 2000000;
        Bytes b = ReadAll(m_killed);
        // Its whole pictures, then the tiny chunks.
        const SLayout l = Layout(b);
        size_t keep = l.firstPicture;
        int pictures = 0;
        while (Is(b, keep, "00dc") && keep + 8 + Le32(b, keep + 4) <= b.size()) {
            keep += 8 + Le32(b, keep + 4) + (Le32(b, keep + 4) & 1);
            ++pictures;
        }
        QVERIFY(pictures > kPictures / 2);
        b.resize(keep + kChunks * 10);
        for (size_t i = 0; i < kChunks; ++i) {
            uint8_t* c = b.data() + keep + i * 10;
            std::memcpy(c, id.constData(), 4);
            c[4] = 2; // two bytes of picture
            c[8] = 0;
            c[9] = 0;
        }
        const std::string path = Path(QStringLiteral("tiny_%1.avi").arg(QString::fromLatin1(id)));
        QVERIFY(WriteAll(path, b));
        b.clear();
        b.shrink_to_fit();

        const long before = PeakKb();
        int code = -1;
        const long peak = PeakKbOfChild(
            [&] {
                CRecordReader r;
                std::string why;
                const bool opened = r.Open(path, &why);
                if (refused)
                    return !opened && r.Fault() == ERecordFault::TooManyPictures
                            && why.find("more pictures than the program may index") != std::string::npos
                        ? 0
                        : 1;
                return opened && r.Count() == size_t(pictures) ? 0 : 2;
            },
            &code);
        QCOMPARE(code, 0);
        QVERIFY2(peak - before < 96 * 1024, qPrintable(QStringLiteral("%1 kB more at its peak").arg(peak - before)));

        int64_t ms = -1;
        std::string why;
        const bool read = CRecordLength::Read(path, &ms, &why);
        if (refused) {
            QVERIFY(!read);
            QVERIFY2(why.find("more pictures than the program may index") != std::string::npos, why.c_str());
        } else {
            QVERIFY2(read, why.c_str());
            QVERIFY2(std::abs(ms - pictures * kStepMs) <= kStepMs, qPrintable(QString::number(ms)));
        }
    }
};

QTEST_GUILESS_MAIN(TestAviLength)
#include "test_avilength.moc"

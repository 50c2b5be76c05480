// Recordings of several GB (AVI, MP4 and our raw stream) opened, read, sought and closed by the
// record reader and played and sought by the player stand-in, with the process's memory measured:
// they keep an index, never the pictures. The files lie on the real disk (AVI and MP4 from the program's writer, the raw stream
// sparse) and are removed after.
#include "playapi.h"
#include "recordingfixture.h"
#include "recordreader.h"
#include "residentmemory.h"
#include "recordwriter.h"

#include <QElapsedTimer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kPadBytes = 4 * kMiB;        // each picture's size: few pictures, many bytes
constexpr uint64_t kMaxGrowthBytes = 64 * kMiB; // what opening and reading may add to the process
constexpr uint64_t kSpareBytes = 2048 * kMiB;   // left free on the disk beside the largest file

// Picture i: the loop's encoded picture, then a unit of a kind decoders skip that names the
// picture ("PIC" and its number, no zero byte, so no start code hides in it), then zeros up to
// kPadBytes (bytes a byte stream may carry between its units).
SMediaFrame BigPicture(const std::vector<SMediaFrame>& loop, int i)
{
    SMediaFrame f = recordingfixture::Picture(loop, i, 0);
    char mark[32];
    const int n = std::snprintf(mark, sizeof mark, "PIC%07d", i);
    const uint8_t unit[] = {0, 0, 0, 1, 0x1E}; // H.264 unit type 30: unspecified, skipped
    f.payload.insert(f.payload.end(), unit, unit + sizeof unit);
    f.payload.insert(f.payload.end(), mark, mark + n);
    f.payload.resize(std::max<size_t>(f.payload.size(), kPadBytes), 0);
    f.header.payloadLength = uint32_t(f.payload.size());
    return f;
}

// The pictures a player port shows: how many, and the time of the last.
struct SShown
{
    std::atomic<int> count{0};
    std::atomic<int> lastStamp{-1};

    static void OnFrame(int, const unsigned char*, int, int, int, int, int stamp, void* user)
    {
        auto* self = static_cast<SShown*>(user);
        self->lastStamp = stamp;
        ++self->count;
    }
};

bool HasMark(const SMediaFrame& f, int i)
{
    char mark[32];
    const int n = std::snprintf(mark, sizeof mark, "PIC%07d", i);
    const auto* p = reinterpret_cast<const uint8_t*>(mark);
    return std::search(f.payload.begin(), f.payload.end(), p, p + n) != f.payload.end();
}
} // namespace

class TestBigRecordings : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    SPlayApi m_api;
    std::vector<SMediaFrame> m_loop;
    QTemporaryDir m_cache;

    // pictures of kPadBytes each through the writer; false (with a failure) when it did not go.
    bool Write(const std::string& path, int format, int pictures)
    {
        CRecordWriter writer;
        std::string why;
        if (!writer.Open(path, format, &why)) {
            qWarning("%s", why.c_str());
            return false;
        }
        for (int i = 0; i < pictures; ++i)
            if (!writer.Write(BigPicture(m_loop, i), &why)) {
                qWarning("picture %d: %s", i, why.c_str());
                return false;
            }
        if (!writer.Close(&why)) {
            qWarning("%s", why.c_str());
            return false;
        }
        return true;
    }

    // Our raw stream as the writer lays it out, its zeros left as holes (the file is sparse, so
    // it costs no disk writes).
    bool WriteSparseRaw(const std::string& path, int pictures)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        uint64_t at = 0;
        bool ok = true;
        for (int i = 0; i < pictures && ok; ++i) {
            const SMediaFrame f = BigPicture(m_loop, i);
            // The header and the picture's units up to where its zeros begin.
            size_t used = f.payload.size();
            while (used > 0 && f.payload[used - 1] == 0)
                --used;
            std::vector<uint8_t> bytes = SerializeFrame(f);
            bytes.resize(kFrameHeaderSize + used);
            ok = ::pwrite(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
            at += kFrameHeaderSize + f.payload.size();
        }
        ok = ok && ::ftruncate(fd, off_t(at)) == 0;
        return ::close(fd) == 0 && ok;
    }

    // The player stand-in opens the file paused, is sought to three quarters of it and steps:
    // the picture there is shown. It is closed again.
    void ShowAt(const std::string& path, int pictures)
    {
        SShown shown;
        const int port = 90;
        QVERIFY(m_api.OpenFileEx(port, path.c_str(), nullptr, SShown::OnFrame, &shown));
        const auto close = qScopeGuard([&] { m_api.CloseFile(port); });
        QVERIFY(m_api.PlayPause(port, 1));
        QVERIFY(m_api.StartPlay(port, 0));
        QVERIFY(m_api.SetPlayPos(port, 0.75f));
        QVERIFY(m_api.PlayOneByOneForhead(port));
        QTRY_COMPARE_WITH_TIMEOUT(shown.count.load(), 1, 20000);
        const int expected = int(std::ceil(0.75 * double(pictures - 1)));
        QCOMPARE(shown.lastStamp.load(), expected * 1000 / recordingfixture::kFps);
    }

    // Opens the file, reads pictures at its start, middle and end and seeks as the player does (to
    // the key picture before a time, then on to it); the process grows by far less than the file.
    void Play(const std::string& path, int pictures)
    {
        const uint64_t fileBytes = std::filesystem::file_size(path);
        const uint64_t before = ResidentBytes();
        QElapsedTimer opening;
        opening.start();
        CRecordReader r;
        std::string why;
        QVERIFY2(r.Open(path, &why), why.c_str());
        qInfo("%s: %.2f GB opened in %lld ms", path.c_str(), double(fileBytes) / 1e9,
              static_cast<long long>(opening.elapsed()));
        QCOMPARE(int(r.Count()), pictures);
        QCOMPARE(r.Entry(0).header.kind, EFrameKind::Key);
        const int64_t stepMs = 1000 / recordingfixture::kFps;
        QVERIFY(std::abs(r.Entry(r.Count() - 1).header.timestampMs - r.Entry(0).header.timestampMs
                         - int64_t(pictures - 1) * stepMs)
                <= 2);
        uint64_t peak = ResidentBytes();
        SMediaFrame f;
        for (const int i : {0, 1, pictures / 2, pictures - 2, pictures - 1}) {
            QVERIFY2(r.ReadFrame(size_t(i), f, &why), why.c_str());
            QVERIFY2(HasMark(f, i), qPrintable(QStringLiteral("picture %1 is not the one written").arg(i)));
            QVERIFY2(f.payload.size() + 64 >= kPadBytes && f.payload.size() < kPadBytes + 4096,
                     qPrintable(QString::number(f.payload.size())));
            QCOMPARE(f.header.kind, (i % recordingfixture::kFps) == 0 ? EFrameKind::Key : EFrameKind::Delta);
            peak = std::max(peak, ResidentBytes());
        }
        // A seek to three quarters of the way: from the key picture before it on to it.
        const int64_t target = r.Entry(0).header.timestampMs + int64_t(pictures) * 3 / 4 * stepMs + stepMs / 2;
        size_t from = 0;
        for (size_t i = 0; i < r.Count() && r.Entry(i).header.timestampMs <= target; ++i)
            if (r.Entry(i).header.kind == EFrameKind::Key)
                from = i;
        QCOMPARE(int(from) % recordingfixture::kFps, 0);
        for (size_t i = from; i < r.Count() && r.Entry(i).header.timestampMs <= target; ++i) {
            QVERIFY2(r.ReadFrame(i, f, &why), why.c_str());
            QVERIFY(HasMark(f, int(i)));
        }
        peak = std::max(peak, ResidentBytes());
        r.Close();

        // The player plays it: sought to three quarters, that picture shown.
        ShowAt(path, pictures);
        peak = std::max(peak, ResidentBytes());
        const uint64_t growth = peak > before ? peak - before : 0;
        qInfo("%s: resident memory grew by %.1f MB", path.c_str(), double(growth) / double(kMiB));
        QVERIFY2(growth < kMaxGrowthBytes,
                 qPrintable(QStringLiteral("grew by %1 MB").arg(double(growth) / double(kMiB))));
    }

private slots:
    void initTestCase()
    {
        // The real disk, not a memory file system: the files are larger than a test may hold in memory.
        const QString base = qEnvironmentVariable("LUMORA_BIG_FILE_DIR", QDir::tempPath());
        const QStorageInfo disk(base);
        const QByteArray type = disk.fileSystemType();
        if (type == "tmpfs" || type == "ramfs")
            QSKIP(qPrintable(QStringLiteral("%1 is a memory file system (%2); these tests write files of 4 GB to a "
                                            "disk (set LUMORA_BIG_FILE_DIR to a folder on one)")
                                 .arg(base, QString::fromLatin1(type))));
        const qint64 largest = qint64(4096 * kMiB + kPadBytes);
        if (!disk.isValid() || disk.bytesAvailable() < largest + qint64(kSpareBytes))
            QSKIP(qPrintable(QStringLiteral("%1 has %2 MB free; these tests write files of 4 GB and need %3 MB")
                                 .arg(base)
                                 .arg(disk.bytesAvailable() / qint64(kMiB))
                                 .arg((largest + qint64(kSpareBytes)) / qint64(kMiB))));
        m_dir = base + QStringLiteral("/lumora-bigrecordings-XXXXXX");
        QByteArray pattern = m_dir.toLocal8Bit();
        QVERIFY(::mkdtemp(pattern.data()));
        m_dir = QString::fromLocal8Bit(pattern);
        QString missing;
        QVERIFY2(m_api.Load(&missing), qPrintable(missing));
        std::string why;
        QVERIFY2(recordingfixture::Loop(m_cache.path().toStdString(), m_loop, &why), why.c_str());
        // The player's first file starts its decode thread and decoder, which later ports reuse:
        // paid here, not counted against a large file.
        const std::string small = m_cache.filePath(QStringLiteral("small.mp4")).toStdString();
        QVERIFY2(recordingfixture::WriteRecording(small, 2, 4, 0, m_cache.path().toStdString(), &why), why.c_str());
        ShowAt(small, 4 * recordingfixture::kFps);
    }

    void cleanupTestCase()
    {
        if (!m_dir.isEmpty())
            QDir(m_dir).removeRecursively();
    }

    void playsAtFullSize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("megabytes");
        for (const int mb : {2048, 4096}) {
            QTest::addRow("avi %d MB", mb) << 1 << mb;
            QTest::addRow("mp4 %d MB", mb) << 2 << mb;
        }
        QTest::addRow("raw 4096 MB") << 0 << 4096;
    }

    // Written whole (AVI and MP4 by the writer), then read as the player reads it.
    void playsAtFullSize()
    {
        QFETCH(int, format);
        QFETCH(int, megabytes);
        const int pictures = int(uint64_t(megabytes) * kMiB / kPadBytes) + recordingfixture::kFps;
        const char* const ext[] = {"lmf", "avi", "mp4"};
        const std::string path = QStringLiteral("%1/big.%2").arg(m_dir, QLatin1String(ext[format])).toStdString();
        const auto remove = qScopeGuard([&] { std::filesystem::remove(path); });
        QVERIFY(format == 0 ? WriteSparseRaw(path, pictures) : Write(path, format, pictures));
        QVERIFY(std::filesystem::file_size(path) > uint64_t(megabytes) * kMiB);
        Play(path, pictures);
        if (QTest::currentTestFailed() || format == 0)
            return;

        // The same file cut by a kill at two thirds: a cut picture at the end, and, for an AVI,
        // no index for what was written after its last whole RIFF part.
        const uint64_t cut = std::filesystem::file_size(path) / 3 * 2;
        std::filesystem::resize_file(path, cut);
        CRecordReader r;
        std::string why;
        const uint64_t before = ResidentBytes();
        QVERIFY2(r.Open(path, &why), why.c_str());
        const int left = int(r.Count());
        QVERIFY2(left > pictures / 2 && left < pictures * 2 / 3 + 1, qPrintable(QString::number(left)));
        SMediaFrame f;
        for (const int i : {0, left / 2, left - 1}) {
            QVERIFY2(r.ReadFrame(size_t(i), f, &why), why.c_str());
            QVERIFY(HasMark(f, i));
            QCOMPARE(f.header.kind, (i % recordingfixture::kFps) == 0 ? EFrameKind::Key : EFrameKind::Delta);
        }
        QVERIFY(ResidentBytes() < before + kMaxGrowthBytes);
    }
};

QTEST_GUILESS_MAIN(TestBigRecordings)
#include "test_bigrecordings.moc"

// A recording's length is the span the player plays: the length read (CRecordLength, and the
// program's length of a recording built on it, CPlayedLength) against the index the player plays
// (CRecordReader, as the player stand-in opens it), for every 4 KB disk block of a file zeroed, the
// file cut or its tail zeroed at every block: the writer's own 4 s MP4, and ffmpeg's ismv with and
// without sound (each fragment one track, without its time; the sound's first in one of them).
#include "mp4files.h"
#include "playedlength.h"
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
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBlock = 4096;

enum class EDamage {
    None,
    ZeroBlock,
    Cut,
    ZeroTail
};

// ffmpeg's ismv files: with sound (the video's fragment first), without, with the sound's first.
enum EIsmv {
    kSound,
    kSilent,
    kSoundFirst,
    kIsmvKinds
};
const char* const kIsmvNames[kIsmvKinds] = {"sound", "silent", "sound first"};

// What plays of a file and what its length reads say.
struct SCompared
{
    int pictures = -1;    // the player's, -1 when it plays none
    int64_t playedMs = 0; // from its first picture to the end of its last
    bool read = false;    // CRecordLength::Read
    int64_t readMs = 0;
    bool program = false; // CPlayedLength::Read
    int64_t programMs = 0;
    std::string why;
    QByteArray Text() const
    {
        auto ms = [](bool ok, int64_t v) { return ok ? QByteArray::number(qlonglong(v)) + " ms" : QByteArray("none"); };
        return "the player plays "
            + (pictures < 0
                   ? QByteArray("nothing")
                   : QByteArray::number(pictures) + " pictures over " + QByteArray::number(qlonglong(playedMs)) + " ms")
            + "; length read " + ms(read, readMs) + ", the program's length " + ms(program, programMs) + " ("
            + QByteArray::fromStdString(why) + ")";
    }
};

SCompared Compare(const std::string& path)
{
    SCompared c;
    CRecordReader player;
    std::string why;
    if (player.Open(path, &why) && player.Count() > 0) {
        c.pictures = int(player.Count());
        c.playedMs = player.IndexedMs();
    }
    std::string readWhy, programWhy;
    c.read = CRecordLength::Read(path, &c.readMs, &readWhy);
    c.program = CPlayedLength::Read(path, &c.programMs, &programWhy);
    c.why = why + "|" + readWhy + "|" + programWhy;
    return c;
}

// The file's bytes with the damage of a row: a disk block of zeros at `at`, the file cut there, or
// zeros from there to its end (what a power cut leaves of blocks the disk never got).
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& bytes, EDamage damage, uint64_t at)
{
    std::vector<uint8_t> out = bytes;
    const auto from = out.begin() + long(std::min<uint64_t>(at, out.size()));
    switch (damage) {
    case EDamage::None: break;
    case EDamage::ZeroBlock:
        std::fill(from, from + long(std::min<uint64_t>(kBlock, uint64_t(out.end() - from))), 0);
        break;
    case EDamage::Cut: out.erase(from, out.end()); break;
    case EDamage::ZeroTail: std::fill(from, out.end(), 0); break;
    }
    return out;
}

const char* DamageName(EDamage d)
{
    switch (d) {
    case EDamage::None: return "whole";
    case EDamage::ZeroBlock: return "zeros over block";
    case EDamage::Cut: return "cut at block";
    case EDamage::ZeroTail: return "zeros from block";
    }
    return "";
}

} // namespace

class TestLengthPlays : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_dir.isValid());
        // The writer's 4 s: 100 pictures at 25 a second, a fragment each second, about 67 KB.
        std::string why;
        m_own = m_dir.filePath("own.mp4").toStdString();
        QVERIFY2(WriteOurs(m_own, &why), why.c_str());
        m_ownBytes = FileBytes(m_own);
        QVERIFY2(m_ownBytes.size() > 60000 && m_ownBytes.size() < 75000, std::to_string(m_ownBytes.size()).c_str());
        // ffmpeg's ismv of 30 s, with sound (its fragment first or the video's) and without.
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            return;
        for (int kind = 0; kind < kIsmvKinds; ++kind) {
            const bool sound = kind != kSilent;
            const QString path = m_dir.filePath(QString::number(kind) + ".ismv");
            QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25"};
            if (sound)
                args += QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
            if (kind == kSoundFirst)
                args += QStringList{"-map", "1:a", "-map", "0:v"};
            args += QStringList{"-t", "30", "-c:v", "libx264", "-g", "25"};
            if (sound)
                args += QStringList{"-c:a", "aac"};
            args += QStringList{"-f", "ismv", path};
            QProcess p;
            p.start(ffmpeg, args);
            QVERIFY2(p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     p.readAllStandardError().constData());
            m_ismv[kind] = FileBytes(path.toStdString());
        }
    }

    // Every 4 KB block of the writer's 4 s file zeroed in turn, as found and after the start's
    // mend: the length read is what the player plays, and there is none where it plays nothing.
    void ownFileEveryBlock_data()
    {
        QTest::addColumn<qulonglong>("at");
        QTest::addColumn<bool>("mended");
        for (const bool mended : {false, true})
            for (uint64_t at = 0; at < m_ownBytes.size(); at += kBlock)
                QTest::addRow("block %llu%s", qulonglong(at / kBlock), mended ? ", mended" : "")
                    << qulonglong(at) << mended;
    }
    void ownFileEveryBlock()
    {
        QFETCH(qulonglong, at);
        QFETCH(bool, mended);
        const std::vector<uint8_t> file = Damaged(m_ownBytes, EDamage::ZeroBlock, at);
        const std::string path = m_dir.filePath("own_block.mp4").toStdString();
        std::filesystem::remove(CRecordMend::KeptPath(path));
        WriteBytes(path, file.data(), file.size());
        SCutTrim trim;
        if (mended)
            CRecordMend::Mend(path, &trim);
        VerifyLengthIsPlayed(Compare(path));
    }

    // The writer's 4 s file with zeros over the block of its second fragment's header: the first
    // fragment's whole pictures play, and the fragments after the damage, over the whole 4 s.
    void ownFileSecondHeader()
    {
        const std::vector<STopBox> boxes = TopBoxes(m_ownBytes);
        const std::vector<size_t> moofs = FragmentMoofs(boxes);
        QCOMPARE(moofs.size(), size_t(4));
        const std::vector<uint8_t> file = Damaged(m_ownBytes, EDamage::ZeroBlock,
                                                  boxes[moofs[1]].start / kBlock * kBlock);
        const std::string path = m_dir.filePath("own_second.mp4").toStdString();
        WriteBytes(path, file.data(), file.size());
        const SCompared c = Compare(path);
        QVERIFY2(c.pictures > 70 && c.playedMs == 4000, c.Text().constData());
        VerifyLengthIsPlayed(c);
    }

    // ffmpeg's ismv of 30 s with sound (its fragment first or the video's) and without: whole,
    // every 4 KB block zeroed, cut at every block and its tail zeroed from every block.
    void ismv_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("damage");
        QTest::addColumn<qulonglong>("at");
        for (int kind = 0; kind < kIsmvKinds; ++kind) {
            const char* name = kIsmvNames[kind];
            QTest::addRow("%s, whole", name) << kind << int(EDamage::None) << qulonglong(0);
            for (const EDamage d : {EDamage::ZeroBlock, EDamage::Cut, EDamage::ZeroTail})
                for (uint64_t at = d == EDamage::ZeroBlock ? 0 : kBlock; at < m_ismv[kind].size(); at += kBlock)
                    QTest::addRow("%s, %s %llu", name, DamageName(d), qulonglong(at / kBlock))
                        << kind << int(d) << qulonglong(at);
        }
    }
    void ismv()
    {
        QFETCH(int, kind);
        QFETCH(int, damage);
        QFETCH(qulonglong, at);
        if (m_ismv[kind].empty())
            QSKIP("the ffmpeg command is not installed: ismv files cannot be made");
        const std::vector<uint8_t> file = Damaged(m_ismv[kind], EDamage(damage), at);
        const std::string path = m_dir.filePath("damaged.ismv").toStdString();
        WriteBytes(path, file.data(), file.size());
        const SCompared c = Compare(path);
        // Whole, all 750 pictures play over 30 s.
        if (EDamage(damage) == EDamage::None)
            QVERIFY2(c.pictures == 750 && c.playedMs == 30000, c.Text().constData());
        VerifyLengthIsPlayed(c);
    }

private:
    static void VerifyLengthIsPlayed(const SCompared& c)
    {
        const QByteArray text = c.Text();
        if (c.pictures < 0) {
            QVERIFY2(!c.read && !c.program, text.constData());
            return;
        }
        QVERIFY2(c.read && c.readMs == c.playedMs, text.constData());
        QVERIFY2(c.program && c.programMs == c.playedMs, text.constData());
    }

    bool WriteOurs(const std::string& path, std::string* why)
    {
        STestStreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.codec = EMediaCodec::H264;
        spec.fps = spec.keyInterval = 25;
        spec.seconds = 4;
        std::vector<SMediaFrame> loop;
        CRecordWriter writer;
        if (!CTestPictureEncoder::EncodeLoop(spec, m_dir.path().toStdString(), loop, why) || !writer.Open(path, 2, why))
            return false;
        for (SMediaFrame& f : loop) {
            f.header.timestampMs += 1700000000000;
            if (!writer.Write(f, why))
                return false;
        }
        return writer.Close(why);
    }

    QTemporaryDir m_dir;
    std::string m_own;
    std::vector<uint8_t> m_ownBytes;
    std::vector<uint8_t> m_ismv[kIsmvKinds];
};

QTEST_GUILESS_MAIN(TestLengthPlays)
#include "test_lengthplays.moc"

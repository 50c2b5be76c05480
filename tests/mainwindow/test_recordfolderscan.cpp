// Recordings and pictures the recording index could not take stay on disk; the next start finds
// them in the record folders, and the backup program's in its folder, and enters them, so the
// playback search finds them and the space cleanup frees them. Files of other names are left
// alone; files of no single device are left out and named in the operation log. What the index
// says at the close reaches the operation log and holds.
#include "changelogfixture.h"
#include "containerpictures.h"
#include "filesizelimit.h"
#include "mainwindowfixture.h"
#include "recordingfixture.h"

#include "core/initlanguage.h"
#include "core/lineescape.h"
#include "data/datafoldercheck.h"
#include "data/storageindex.h"
#include "handles/localrecordfiles.h"
#include "handles/playbackhandle.h"
#include "handles/recordfolderscan.h"
#include "logic/livefilenames.h"
#include "pages/playback/recordquery.h"

#include "countedfile.h"
#include "foldermark.h"
#include "kelvofilename.h"
#include "kelvoindex.h"
#include "kelvorecovery.h"
#include "recordmend.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QtEndian>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

using namespace mwfixture;
namespace clf = changelogfixture;

namespace {

constexpr int kGate = 100, kYard = 101, kUnnamed = 102;
const QDate kDay(2024, 3, 5);

// A call held until the test lets it go, as a file system that stops answering holds it; never
// longer than kHoldMs, so a close that waits for it without bound ends late instead of hanging.
struct HeldCall
{
    static constexpr int kHoldMs = 20000;
    std::mutex mutex;
    std::condition_variable wake;
    bool held = false;
    bool released = false;
    bool back = false; // the held call returned

    void Hold()
    {
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        wake.wait_for(lock, std::chrono::milliseconds(kHoldMs), [this] { return released; });
        back = true;
    }
    bool Held()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    bool Back()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return back;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        wake.notify_all();
    }
};

QDateTime At(int hour, int minute)
{
    return QDateTime(kDay, QTime(hour, minute));
}

// Gate and Yard have names of their own (SDK 0 and 1), the third only an address, and two
// devices share the name "Twin".
QByteArray Devices()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"200\"/>\n<OrgInfo>\n"
                      "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n<DeviceInfo>\n";
    const struct
    {
        int id;
        const char* name;
        const char* address;
        int sdk;
    } devices[] = {{kGate, "Gate 3", "10.7.0.1", 0},
                   {kYard, "Yard", "10.7.0.2", 1},
                   {kUnnamed, "", "10.7.0.3", 0},
                   {103, "Twin", "10.7.0.4", 0},
                   {104, "Twin", "10.7.0.5", 0}};
    for (const auto& d : devices)
        text += "    <Device ID=\"" + QByteArray::number(d.id) + "\" bIp=\"0\" MAC=\"\" DevName=\"" + d.name
            + "\" Adress=\"" + d.address
            + "\" Port=\"8000\" UserName=\"admin\" PassWord=\"pw\" TotalChannel=\"4\" DigitChannel=\"0\" "
              "AlarmChannel=\"0\" DevFac=\""
            + QByteArray::number(d.sdk) + "\" DevType=\"2\" OrgID=\"0\"/>\n";
    return text + "</DeviceInfo>\n";
}

// A file of the program's own naming, as the live view leaves it.
struct Local
{
    QString path;
    int device = 0;
    int channel = 0;
    bool picture = false;
    int typeChoice = 2; // the record type list's entry that finds it (2: manual)
    QDateTime start, end;
};

bool WriteFile(const QString& path, int bytes, const QDateTime& written)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(bytes, 'v')) != bytes || !f.flush())
        return false;
    return f.setFileTime(written, QFileDevice::FileModificationTime);
}

bool SetLastWritten(const QString& path, const QDateTime& written)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(written, QFileDevice::FileModificationTime);
}

// seconds of real pictures from start, in the form the name's extension tells, last written then.
bool WriteRecordingFile(const QString& path, const QDateTime& start, int seconds, const QDateTime& written,
                        const QString& cache)
{
    const int format = path.endsWith(QLatin1String(".avi")) ? 1 : path.endsWith(QLatin1String(".mp4")) ? 2 : 0;
    std::string why;
    if (!recordingfixture::WriteRecording(QFile::encodeName(path).toStdString(), format, seconds,
                                          start.toMSecsSinceEpoch(), cache.toStdString(), &why)) {
        qWarning("%s", why.c_str());
        return false;
    }
    return SetLastWritten(path, written);
}

QString RecordingName(int sdk, const QString& device, int channel, const QDateTime& start, int format)
{
    return RecordFileName(sdk, device, channel, start, format == 0, format);
}

// The local panel's search for the file's channel and day, as the playback page builds it.
QList<VG_Record_File_Info> Search(CStorageIndex& index, const Local& file)
{
    const PLAYBACK_QUERY q = CRecordQuery::LocalQuery(
        1, file.picture, file.device, file.channel, QDateTime(kDay, QTime(0, 0)), QDateTime(kDay, QTime(23, 59, 59)),
        CRecordQuery::RecordTypeCode(file.typeChoice, file.picture), QByteArray());
    QVector<VG_Record_File_Info> rows(CRecordQuery::kLargestCount);
    const int n = index.QueryRecords(q, rows.data(), rows.size());
    return n > 0 ? QList<VG_Record_File_Info>(rows.begin(), rows.begin() + n) : QList<VG_Record_File_Info>();
}

// The index's manual recordings of a device channel between two times, as the playback page lists
// them.
QList<VG_Record_File_Info> SearchSpan(CStorageIndex& index, int device, const QDateTime& from, const QDateTime& to)
{
    const PLAYBACK_QUERY q = CRecordQuery::LocalQuery(1, false, device, 0, from, to,
                                                      CRecordQuery::RecordTypeCode(2, false), QByteArray());
    QVector<VG_Record_File_Info> rows(CRecordQuery::kLargestCount);
    const int n = index.QueryRecords(q, rows.data(), rows.size());
    return n > 0 ? QList<VG_Record_File_Info>(rows.begin(), rows.begin() + n) : QList<VG_Record_File_Info>();
}

int Found(CStorageIndex& index, const Local& file)
{
    int n = 0;
    for (const VG_Record_File_Info& r : Search(index, file))
        if (QString::fromUtf8(r.filePath) == file.path)
            ++n;
    return n;
}

// Every column but the id of a table's rows, by path.
QMultiMap<QString, QStringList> TableRows(const QString& folder, const QString& table)
{
    QMultiMap<QString, QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(folder + QStringLiteral("/StoryageInfo.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,filePath "
                                  "FROM ")
                   + table);
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < 9; ++i)
                    row << q.value(i).toString();
                rows.insert(row.last(), row);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return rows;
}

// The backup program's search for a row's file: its device, channel and kind over the day.
int FoundRecording(CStorageIndex& index, int device, int channel, int type, const QString& path)
{
    PLAYBACK_QUERY q;
    q.deviceId = device;
    q.channel = channel;
    q.recordType = type;
    q.startTime = qint32(QDateTime(kDay, QTime(0, 0)).toSecsSinceEpoch());
    q.endTime = qint32(QDateTime(kDay, QTime(23, 59, 59)).toSecsSinceEpoch());
    QVector<VG_Record_File_Info> rows(q.fixed320);
    const int n = index.QueryRecords(q, rows.data(), rows.size());
    int found = 0;
    for (int i = 0; i < n; ++i)
        found += QString::fromUtf8(rows[i].filePath) == path ? 1 : 0;
    return found;
}

// The start of an AVI's headers with the number of pictures its writer wrote at the close, 0
// while it writes.
QByteArray AviHead(quint32 pictures, int bytes)
{
    QByteArray head("RIFF\0\0\0\0AVI LIST\0\0\0\0hdrlavih\x38\0\0\0", 32);
    head += QByteArray(16, '\0');
    head += char(pictures & 0xFF);
    head += char((pictures >> 8) & 0xFF);
    head += QByteArray(2, '\0');
    return head + QByteArray(bytes - head.size(), 'v');
}

QByteArray FileBytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where each fragment (moof) of an MP4 begins.
QList<qint64> MoofsOf(const QByteArray& bytes)
{
    QList<qint64> moofs;
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        const qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size < 8)
            break;
        if (bytes.mid(at + 4, 4) == "moof")
            moofs << at;
        at += size;
    }
    return moofs;
}

bool WriteBytes(const QString& path, const QByteArray& bytes, const QDateTime& written)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        return false;
    return f.setFileTime(written, QFileDevice::FileModificationTime);
}

} // namespace

class TestRecordFolderScan : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QString m_records, m_pictures, m_indexFolder;
    COrganizationData* m_store = nullptr;

    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }

    // The notices naming path, but for the command that puts it back.
    static QStringList NamedBeside(const QStringList& notices, const QString& path)
    {
        QStringList named;
        for (const QString& notice : notices.filter(CLineEscape::Escape(path)))
            if (!notice.contains(QLatin1String(CRecordFolderScan::kRestoreOption)))
                named << notice;
        return named;
    }

    void LoadStore()
    {
        QVERIFY(DataFixture::Write(DataFolder() + QStringLiteral("/data.xml"), Devices()));
        m_store = clf::Load(DataFolder());
        QVERIFY(m_store);
        StartContext();
    }

    // The files of an afternoon's work: recordings of two devices (one of them twice in one
    // second) and pictures taken by hand, on a motion alarm and on a shelter alarm.
    QList<Local> Work()
    {
        QList<Local> files;
        auto recording = [&](int sdk, const QString& name, int device, int channel, const QDateTime& start, int format,
                             const QString& numbered = QString()) {
            QString file = RecordingName(sdk, name, channel, start, format);
            if (!numbered.isEmpty())
                file.insert(file.lastIndexOf(QLatin1Char('.')), numbered);
            files.append({m_records + QLatin1Char('/') + file, device, channel, false, 2, start, start.addSecs(300)});
        };
        recording(0, QStringLiteral("Gate 3"), kGate, 0, At(10, 0), 2);
        recording(0, QStringLiteral("Gate 3"), kGate, 0, At(10, 0), 2, QStringLiteral("_1"));
        recording(0, QStringLiteral("Gate 3"), kGate, 1, At(10, 10), 1);
        recording(1, QStringLiteral("Yard"), kYard, 2, At(10, 20), 0);
        auto picture = [&](int reason, const QString& name, int device, int channel, const QDateTime& when,
                           int typeChoice) {
            const QString file = SnapshotFileName(reason, name, channel, when, reason == 12);
            files.append({m_pictures + QLatin1Char('/') + file, device, channel, true, typeChoice, when, when});
        };
        picture(14, QStringLiteral("Gate 3"), kGate, 0, At(11, 0), 2);      // by hand
        picture(12, QStringLiteral("10.7.0.3"), kUnnamed, 3, At(11, 5), 4); // motion
        picture(17, QStringLiteral("Yard"), kYard, 1, At(11, 10), 3);       // shelter
        // Recordings of two seconds of real pictures: the scan reads their length.
        for (const Local& f : files)
            if (!(f.picture ? WriteFile(f.path, 4096, f.end)
                            : WriteRecordingFile(f.path, f.start, 2, f.end, m_root.path())))
                return {};
        return files;
    }

    // Two recordings of Gate 3 a minute apart from start, of the bytes of 30 s of the writer's:
    // `tail` with zeros from 20 bytes into the fragment cutMoof on (the last for -1), `inside`
    // with the sixth fragment's size zero.
    struct SPair
    {
        QString first, second;
        QByteArray bytes, tail, inside;
        QList<qint64> moofs;
    };
    SPair Pair(const QDateTime& start, int cutMoof) const
    {
        SPair p;
        p.first = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, start, 2);
        p.second = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, start.addSecs(60), 2);
        if (!WriteRecordingFile(p.first, start, 30, start.addSecs(40), m_root.path()))
            return p;
        p.bytes = FileBytesOf(p.first);
        p.moofs = MoofsOf(p.bytes);
        if (p.moofs.size() <= 10)
            return p;
        const qint64 from = p.moofs[cutMoof < 0 ? p.moofs.size() - 1 : cutMoof] + 20;
        p.tail = p.bytes;
        p.tail.replace(from, p.bytes.size() - from, QByteArray(p.bytes.size() - from, 0));
        p.inside = p.bytes;
        p.inside.replace(p.moofs[5], 4, QByteArray(4, 0));
        return p;
    }

    static VG_Record_File_Info Row(const Local& f)
    {
        VG_Record_File_Info r;
        const int type = f.picture ? CRecordQuery::RecordTypeCode(f.typeChoice, true)
                                   : CStorageIndex::kManualRecordType;
        CLocalRecordFiles::MakeRecord(f.device, QByteArray(), f.path, f.picture, type, f.channel,
                                      f.start.toSecsSinceEpoch(), f.end.toSecsSinceEpoch(), &r);
        return r;
    }

    // A scan left by its owner, once what held it returns, ends touching neither the index nor
    // its owner's end.
    void LeftScanTouchedNothing(const std::atomic<int>& done)
    {
        QTRY_COMPARE_WITH_TIMEOUT(CRecordFolderScan::LeftRunning(), 0, 20000);
        QCOMPARE(done.load(), 0);
        CStorageIndex again(m_indexFolder);
        QSet<QString> known;
        QVERIFY(again.IndexedPaths(&known));
        QVERIFY(known.isEmpty());
    }

private slots:
    void initTestCase()
    {
        Setup();
        QVERIFY(m_root.isValid());
    }

    void init()
    {
        static int n = 0;
        ++n;
        m_records = m_root.path() + QStringLiteral("/rec%1").arg(n);
        m_pictures = m_root.path() + QStringLiteral("/pic%1").arg(n);
        m_indexFolder = m_root.path() + QStringLiteral("/index%1").arg(n);
        for (const QString& folder : {m_records, m_pictures, m_indexFolder})
            QVERIFY(QDir().mkpath(folder));
        LoadStore();
    }

    // The names the live view writes read back as written, whatever the device is called.
    void namesReadBack_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("channel");
        QTest::newRow("plain") << QStringLiteral("Gate 3") << 0;
        QTest::newRow("underscores and digits") << QStringLiteral("a_12_20240305_101010") << 15;
        QTest::newRow("cleaned") << QStringLiteral("Door/2: \"east\"") << 255;
    }
    void namesReadBack()
    {
        QFETCH(QString, device);
        QFETCH(int, channel);
        const QDateTime when = At(23, 59).addSecs(59);
        for (int format : {0, 1, 2}) {
            LiveFileNameParts parts;
            QVERIFY(ParseRecordFileName(RecordingName(7, device, channel, when, format), &parts));
            QCOMPARE(parts.device, SanitizeFileNameComponent(device));
            QCOMPARE(parts.channel, channel);
            QCOMPARE(parts.when, when);
            QCOMPARE(parts.sdkNumber, 7);
            QVERIFY(!ParseSnapshotFileName(RecordingName(7, device, channel, when, format), nullptr));
        }
        for (int reason : {14, 11, 12, 16, 17}) {
            LiveFileNameParts parts;
            const QString name = SnapshotFileName(reason, device, channel, when, reason == 12);
            QVERIFY2(ParseSnapshotFileName(name, &parts), qPrintable(name));
            QCOMPARE(parts.device, SanitizeFileNameComponent(device));
            QCOMPARE(parts.channel, channel);
            QCOMPARE(parts.when, when);
            QCOMPARE(CLocalRecordFiles::PictureType(SnapshotReasonOfPrefix(parts.prefix)),
                     CLocalRecordFiles::PictureType(reason));
            QVERIFY(!ParseRecordFileName(name, nullptr));
        }
    }

    // Rows refused past the index's bounds left their files without a row; the next start's look
    // at the folders enters each once, with its device, channel, type and times, and no file
    // twice; the space cleanup then frees the recordings.
    void droppedFilesEnteredAtTheNextStart()
    {
        const QList<Local> files = Work();
        QCOMPARE(files.size(), 7);
        QStringList told;
        {
            CStorageIndex index(m_indexFolder);
            index.SetTell([&told](const QString& text) { told << text; });
            index.SetKeptLimit(1);
            index.SetHeldDropLimit(1);
            QVERIFY(index.InsertRecord(Row(files[0])));
            CFileSizeLimit fullDisk(0);
            QVERIFY(fullDisk.IsSet());
            for (int i = 1; i < files.size(); ++i)
                QVERIFY(!index.InsertRecord(Row(files[i])));
        }
        QCOMPARE(told.size(), 2); // drops began; at the end, what waits for the next start
        QVERIFY2(told[1].contains(QStringLiteral("6 recordings and pictures")), qPrintable(told[1]));

        CStorageIndex index(m_indexFolder);
        for (int i = 1; i < files.size(); ++i)
            QCOMPARE(Found(index, files[i]), 0);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        const CRecordFolderScan::Result result = scan.Run({m_records, m_pictures}, QDateTime::currentDateTime());
        QCOMPARE(result.entered, 6);
        QVERIFY(result.complete);
        for (const Local& f : files) {
            const QList<VG_Record_File_Info> rows = Search(index, f);
            int n = 0;
            for (const VG_Record_File_Info& r : rows) {
                if (QString::fromUtf8(r.filePath) != f.path)
                    continue;
                ++n;
                QCOMPARE(r.deviceId, f.device);
                QCOMPARE(int(r.channel), f.channel);
                QCOMPARE(qint64(r.startTime), f.start.toSecsSinceEpoch());
                // The first went in as it was recorded; the scan gives the others the length their
                // pictures play, two seconds (a picture its moment).
                const bool recorded = f.path == files[0].path;
                const qint64 end = recorded ? f.end.toSecsSinceEpoch()
                                            : f.start.toSecsSinceEpoch() + (f.picture ? 0 : 2);
                QCOMPARE(qint64(r.endTime), end);
                QCOMPARE(r.fileSize, qint32(QFileInfo(f.path).size() / 1024));
            }
            QVERIFY2(n == 1, qPrintable(QStringLiteral("%1 found %2 times").arg(f.path).arg(n)));
        }
        // A second look finds nothing missing.
        QCOMPARE(scan.Run({m_records, m_pictures}, QDateTime::currentDateTime()).entered, 0);
        QCOMPARE(Search(index, files[0]).size(), 2);

        index.SetRecordFolder(m_records);
        index.SetFreeSpaceCheck([&index](const QString&, int) { return index.RemovedByCleanup() < 4 ? -2 : 0; });
        index.StartCleanup(false, true);
        QCOMPARE(index.RemovedByCleanup(), 4);
        for (const Local& f : files)
            QCOMPARE(QFileInfo::exists(f.path), f.picture);
    }

    // Daily recordings copied into two record folders, listed in no time order: the scan enters
    // them by start time, so the playback search lists them in that order, and the space cleanup
    // frees the earliest.
    void foundFilesEnteredByStartTime()
    {
        const QString more = m_records + QStringLiteral("-more");
        QVERIFY(QDir().mkpath(more));
        const QDateTime first(QDate(2026, 11, 1), QTime(12, 0));
        QStringList files; // by day
        for (int day = 1; day <= 30; ++day) {
            const QDateTime start = first.addDays(day - 1);
            files << (day > 15 ? m_records : more) + QLatin1Char('/')
                    + RecordingName(0, QStringLiteral("Gate 3"), 0, start, 2);
            QVERIFY(WriteRecordingFile(files.last(), start, 1, start.addSecs(600), m_root.path()));
        }
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        QCOMPARE(scan.Run({m_records, more}, first.addYears(1)).entered, 30);
        const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, first.addDays(-1), first.addDays(31));
        QStringList listed;
        for (const VG_Record_File_Info& r : rows)
            listed << QString::fromUtf8(r.filePath);
        QCOMPARE(listed, files);

        index.SetRecordFolder(m_records);
        index.SetFreeSpaceCheck([&index](const QString&, int) { return index.RemovedByCleanup() < 10 ? -2 : 0; });
        index.StartCleanup(false, true);
        QCOMPARE(index.RemovedByCleanup(), 10);
        for (int day = 1; day <= 30; ++day)
            QVERIFY2(QFileInfo::exists(files[day - 1]) == (day > 10), qPrintable(files[day - 1]));
    }

    // A recording of 1 November copied back into the folder weeks later: its row spans what the
    // file plays, not the days up to the copy; its last write still bounds the end; a file of no
    // readable picture is left out.
    void foundRecordingTimes_data()
    {
        QTest::addColumn<int>("format");       // -1: a file that plays nothing
        QTest::addColumn<int>("writtenAfter"); // its last write, seconds after its start
        QTest::addColumn<int>("span");         // the row's end minus its start
        const int weeks = 44 * 24 * 3600;
        QTest::newRow("raw, copied weeks later") << 0 << weeks << 90;
        QTest::newRow("avi, copied weeks later") << 1 << weeks << 90;
        QTest::newRow("mp4, copied weeks later") << 2 << weeks << 90;
        QTest::newRow("mp4, last written before its length ends") << 2 << 60 << 60;
        QTest::newRow("unplayable, copied weeks later") << -1 << weeks << 0;
    }
    void foundRecordingTimes()
    {
        QFETCH(int, format);
        QFETCH(int, writtenAfter);
        QFETCH(int, span);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QDateTime start(QDate(2026, 11, 1), QTime(12, 0));
        int fileFormat = format < 0 ? 2 : format;
        const QString path = m_records + QLatin1Char('/')
            + RecordFileName(0, QStringLiteral("Gate 3"), 0, start, false, fileFormat);
        if (format < 0) {
            QVERIFY(WriteFile(path, 4096, start));
        } else {
            std::string why;
            QVERIFY2(recordingfixture::WriteRecording(QFile::encodeName(path).toStdString(), format, 90,
                                                      start.toMSecsSinceEpoch(), m_root.path().toStdString(), &why),
                     why.c_str());
        }
        QVERIFY(SetLastWritten(path, start.addSecs(writtenAfter)));
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        const CRecordFolderScan::Result result = scan.Run({m_records}, start.addYears(1));
        // A file of no readable picture is no playable recording: named, not entered.
        QCOMPARE(result.entered, format < 0 ? 0 : 1);
        QCOMPARE(result.unplayable, format < 0 ? 1 : 0);
        if (format < 0)
            return;

        const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, QDateTime(start.date(), QTime(0, 0)),
                                                           QDateTime(start.date(), QTime(23, 59, 59)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(QString::fromUtf8(rows[0].filePath), path);
        QCOMPARE(qint64(rows[0].startTime), start.toSecsSinceEpoch());
        QCOMPARE(qint64(rows[0].endTime) - qint64(rows[0].startTime), qint64(span));
        // A day between the recording and the copy finds nothing.
        const QDate between = start.date().addDays(20);
        QVERIFY(
            SearchSpan(index, kGate, QDateTime(between, QTime(0, 0)), QDateTime(between, QTime(23, 59, 59))).isEmpty());
    }

    // A file the index lacks is entered at the next start with the row its close would have
    // given it: from its first picture (1.5 s after the record click its name carries), to where
    // its pictures end; from the click when its device's clock cannot be right. The playback
    // search by time finds it where it plays, not in the second before its first picture, and the
    // time bar colours those seconds alone.
    void foundRowIsTheClosesRow_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("clockOffMs"); // how far the device's clock is off
        for (int format : {0, 1, 2}) {
            const char* name = format == 0 ? "raw" : format == 1 ? "avi" : "mp4";
            QTest::addRow("%s", name) << format << qint64(0);
            QTest::addRow("%s, device clock a day behind", name) << format << qint64(-86400 * 1000);
        }
    }
    void foundRowIsTheClosesRow()
    {
        QFETCH(int, format);
        QFETCH(qint64, clockOffMs);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QDateTime click = QDateTime(kDay, QTime(12, 0, 10, 300));
        const QDateTime asked = QDateTime(kDay, QTime(12, 0, 10));
        const QDateTime closed = QDateTime(kDay, QTime(12, 0, 19, 400));
        const qint64 firstMs = click.toMSecsSinceEpoch() + 1500;
        const QString path = m_records + QLatin1Char('/')
            + RecordingName(0, QStringLiteral("Gate 3"), 0, asked, format);
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(QFile::encodeName(path).toStdString(), format, 7,
                                                  firstMs + clockOffMs, m_root.path().toStdString(), &why),
                 why.c_str());
        QVERIFY(SetLastWritten(path, closed));

        // What the close enters.
        CLocalRecordFiles files([this] { return m_store; });
        QVector<VG_Record_File_Info> closes;
        files.SetIndexWriter([&closes](const VG_Record_File_Info& r) {
            closes.append(r);
            return true;
        });
        QCOMPARE(
            files.RecordingFinished(kGate, 0, path, asked.toSecsSinceEpoch(), closed.toSecsSinceEpoch(), m_records),
            CLocalRecordFiles::EFinished::Done);
        QCOMPARE(closes.size(), 1);
        const qint64 start = clockOffMs == 0 ? asked.toSecsSinceEpoch() + 2 : asked.toSecsSinceEpoch();
        QCOMPARE(qint64(closes[0].startTime), start);
        QCOMPARE(qint64(closes[0].endTime), start + 7);

        // What the start's look at the folder enters.
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        QCOMPARE(scan.Run({m_records}, QDateTime(kDay.addDays(1), QTime(0, 0))).entered, 1);
        const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, QDateTime(kDay, QTime(0, 0)),
                                                           QDateTime(kDay, QTime(23, 59, 59)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].startTime, closes[0].startTime);
        QCOMPARE(rows[0].endTime, closes[0].endTime);

        // Searched by time: found where it plays.
        const QDateTime from = QDateTime::fromSecsSinceEpoch(start);
        QCOMPARE(SearchSpan(index, kGate, from.addSecs(3), from.addSecs(4)).size(), 1);
        QCOMPARE(SearchSpan(index, kGate, from.addSecs(8), from.addSecs(9)).size(), 0);
        if (clockOffMs == 0)
            QCOMPARE(SearchSpan(index, kGate, asked, asked.addSecs(1)).size(), 0);
        QVector<quint32> bar(CPlaybackHandle::kSecondsPerDay, 0);
        CPlaybackHandle::BuildTimeBar(bar.data(), QVector<VG_Record_File_Info>(rows.begin(), rows.end()),
                                      QTimeZone::systemTimeZone());
        const int second = from.time().msecsSinceStartOfDay() / 1000;
        QCOMPARE(bar[second - 1], quint32(0));
        QVERIFY(bar[second] != 0 && bar[second + 6] != 0);
        QCOMPARE(bar[second + 7], quint32(0));
    }

    // A recording of ours whose last fragment was cut inside its header (a power cut) is cut back
    // to the fragment before it and entered with the length that then plays in FFmpeg; the
    // operation log names it. A read-only one and one of the backup program's are left as they are.
    void cutFragmentHeaderTrimmed()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QDateTime start(kDay, QTime(12, 0));
        const QString backup = m_records + QStringLiteral("-backup");
        QVERIFY(QDir().mkpath(backup));
        const QString own = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, start, 2);
        const QString readOnly = m_records + QLatin1Char('/') + RecordingName(1, QStringLiteral("Yard"), 2, start, 2);
        const QString theirs = CKelvoFileName::Make(backup, kGate, QStringLiteral("Gate 3"), 1, start, 3);
        QVERIFY(WriteRecordingFile(own, start, 30, start.addSecs(40), m_root.path()));
        QFile whole(own);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        whole.close();
        qint64 lastMoof = -1; // where the last fragment begins
        for (qint64 at = 0; at + 8 <= bytes.size();) {
            const qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
            if (size < 8)
                break;
            if (bytes.mid(at + 4, 4) == "moof")
                lastMoof = at;
            at += size;
        }
        QVERIFY(lastMoof > 0);
        const QByteArray cut = bytes.left(lastMoof + 40); // inside the moof
        for (const QString& path : {own, readOnly, theirs})
            QVERIFY(WriteBytes(path, cut, start.addSecs(40)));
        QCOMPARE(CountContainerPictures(own), -1); // FFmpeg refuses it whole
        QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0444) == 0);

        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetBackupFolder(backup);
        const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
        QCOMPARE(result.trimmed, 1);
        QCOMPARE(result.entered, 3);
        QCOMPARE(QFileInfo(own).size(), lastMoof);
        QCOMPARE(QFileInfo(own).lastModified(), start.addSecs(40));
        for (const QString& path : {readOnly, theirs}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.readAll() == cut, qPrintable(path));
        }
        const int pictures = CountContainerPictures(own);
        QVERIFY2(pictures >= 25 * recordingfixture::kFps, qPrintable(QString::number(pictures)));
        const qint64 playsMs = qint64(pictures) * 1000 / recordingfixture::kFps;
        const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, QDateTime(kDay, QTime(11, 0)),
                                                           QDateTime(kDay, QTime(13, 0)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(QString::fromUtf8(rows[0].filePath), own);
        QCOMPARE(qint64(rows[0].endTime) - qint64(rows[0].startTime), (playsMs + 500) / 1000);
        const QStringList notices = CRecordFolderScan::Notices(result);
        const QStringList named = NamedBeside(notices, own);
        QVERIFY2(named.size() == 1 && named[0].contains(QString::number(cut.size() - lastMoof)),
                 qPrintable(notices.join(QLatin1Char('\n'))));

        // Entered now, they are not looked at again.
        QCOMPARE(scan.Run({m_records}, QDateTime::currentDateTime()).trimmed, 0);
    }

    // A power cut's damage to recordings of ours, their size kept: zeros from inside the last
    // fragment on are cut back to the fragment before; a box of size 0 inside one (FFmpeg stops
    // there) is set aside, and the fragments after it still play. Each keeps its last write time,
    // is named in the operation log with the bytes and where the bytes changed are kept (from
    // which it comes back byte for byte), and is entered with the length that plays. One of which
    // nothing plays (zeros from its first pictures on) is left as it is and not entered.
    void powerCutDamageMended()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QDateTime start(kDay, QTime(14, 0));
        const SPair pair = Pair(start, -1);
        QVERIFY(!pair.tail.isEmpty());
        const QString zeroed = pair.first, inside = pair.second;
        const QByteArray &bytes = pair.bytes, &tail = pair.tail, &middle = pair.inside;
        const QList<qint64>& moofs = pair.moofs;
        const QString none = m_records + QLatin1Char('/')
            + RecordingName(0, QStringLiteral("Gate 3"), 0, start.addSecs(120), 2);
        QByteArray nothing = bytes;
        nothing.replace(moofs[0] + 200, bytes.size() - moofs[0] - 200, QByteArray(bytes.size() - moofs[0] - 200, 0));
        QVERIFY(WriteBytes(zeroed, tail, start.addSecs(40)));
        QVERIFY(WriteBytes(inside, middle, start.addSecs(100)));
        QVERIFY(WriteBytes(none, nothing, start.addSecs(150)));

        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
        QCOMPARE(result.trimmed, 2);
        QCOMPARE(result.entered, 2);
        QCOMPARE(result.unplayable, 1);
        QCOMPARE(result.leftOut, QStringList{none});
        QFile left(none);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QVERIFY(left.readAll() == nothing);
        QCOMPARE(QFileInfo(zeroed).size(), moofs.last());
        QCOMPARE(QFileInfo(inside).size(), qint64(bytes.size()));
        QCOMPARE(QFileInfo(zeroed).lastModified(), start.addSecs(40));
        QCOMPARE(QFileInfo(inside).lastModified(), start.addSecs(100));
        const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, QDateTime(kDay, QTime(13, 0)),
                                                           QDateTime(kDay, QTime(15, 0)));
        QCOMPARE(rows.size(), 2);
        for (const VG_Record_File_Info& row : rows) {
            const QString path = QString::fromUtf8(row.filePath);
            const qint64 playsMs = ContainerPlayMs(path);
            QVERIFY2(playsMs >= 25000, qPrintable(path + QStringLiteral(": ") + QString::number(playsMs)));
            QCOMPARE(qint64(row.endTime) - qint64(row.startTime), (playsMs + 500) / 1000);
        }
        const QStringList notices = CRecordFolderScan::Notices(result);
        const QStringList cut = NamedBeside(notices, zeroed);
        QVERIFY2(cut.size() == 1 && cut[0].contains(QString::number(bytes.size() - moofs.last())),
                 qPrintable(notices.join(QLatin1Char('\n'))));
        const QStringList setAside = NamedBeside(notices, inside);
        QVERIFY2(setAside.size() == 1 && setAside[0].contains(QStringLiteral("set aside")),
                 qPrintable(notices.join(QLatin1Char('\n'))));
        // Where the bytes changed lay, and the file they are kept in, which puts them back.
        const struct
        {
            QString path;
            QByteArray before;
            QString place;
        } mended[] = {
            {zeroed, tail, QStringLiteral("at %1, %2 bytes").arg(moofs.last()).arg(bytes.size() - moofs.last())},
            {inside, middle, QStringLiteral("at %1, 8 bytes").arg(moofs[5])}};
        for (const auto& m : mended) {
            const QString kept = QFile::decodeName(
                CRecordMend::KeptPath(QFile::encodeName(m.path).toStdString()).c_str());
            const QStringList named = NamedBeside(notices, m.path);
            QVERIFY2(named.size() == 1 && named[0].contains(CLineEscape::Escape(kept)) && named[0].contains(m.place),
                     qPrintable(notices.join(QLatin1Char('\n'))));
            // With the command that puts it back, whole in one record of the operation log.
            const QStringList command = notices.filter(CRecordFolderScan::RestoreCommand(m.path));
            QVERIFY2(command.size() == 1 && command[0].toUtf8().size() < 256
                         && command[0].contains(QLatin1String(CRecordFolderScan::kRestoreOption)),
                     qPrintable(notices.join(QLatin1Char('\n'))));
            std::string why;
            QVERIFY2(CRecordMend::Restore(QFile::encodeName(m.path).toStdString(), &why), why.c_str());
            QFile back(m.path);
            QVERIFY(back.open(QIODevice::ReadOnly));
            QVERIFY2(back.readAll() == m.before, qPrintable(m.path));
        }
    }

    // An MP4 of another encoder named like a recording of ours (FFmpeg's command, its sound from
    // 1.5 s, no offsets in its track fragments) is no file the program wrote: over two starts it
    // stays byte for byte, the program log says it is not ours to mend (the operation log names
    // no power cut), and it is entered with the length FFmpeg plays.
    void otherEncoderNotMended()
    {
        const QDateTime start(kDay, QTime(16, 0));
        const QString made = m_root.path() + QStringLiteral("/other.mp4");
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",         "error",
                                                "-nostdin",   "-y",
                                                "-f",         "lavfi",
                                                "-i",         "testsrc2=size=96x64:rate=25",
                                                "-itsoffset", "1.5",
                                                "-f",         "lavfi",
                                                "-i",         "sine=frequency=440:sample_rate=22050",
                                                "-t",         "30",
                                                "-map",       "0:v",
                                                "-map",       "1:a",
                                                "-c:v",       "libx264",
                                                "-preset",    "ultrafast",
                                                "-g",         "25",
                                                "-c:a",       "aac",
                                                "-movflags",  "frag_keyframe+empty_moov+omit_tfhd_offset",
                                                made});
        if (!ffmpeg.waitForStarted(10000))
            QSKIP("the ffmpeg command is missing: a file of another encoder cannot be made");
        QVERIFY2(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
        QFile file(made);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QString path = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, start, 2);
        QVERIFY(WriteBytes(path, bytes, start.addSecs(40)));
        const qint64 playsMs = ContainerPlayMs(path);
        QVERIFY2(playsMs >= 29000, qPrintable(QString::number(playsMs)));

        CStorageIndex index(m_indexFolder);
        for (int run = 1; run <= 2; ++run) {
            CRecordFolderScan scan(&index, [this] { return m_store; });
            if (run == 1)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not ours to mend")));
            const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
            QCOMPARE(result.trimmed, 0);
            QCOMPARE(result.entered, run == 1 ? 1 : 0);
            QVERIFY(CRecordFolderScan::Notices(result).filter(CLineEscape::Escape(path)).isEmpty());
            QFile after(path);
            QVERIFY(after.open(QIODevice::ReadOnly));
            QVERIFY2(after.readAll() == bytes, qPrintable(QStringLiteral("changed by start %1").arg(run)));
            QCOMPARE(QFileInfo(path).lastModified(), start.addSecs(40));
            QVERIFY(!QFileInfo::exists(path + QLatin1String(CRecordMend::kKeptSuffix)));
        }
        const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, start.addSecs(-60), start.addSecs(120));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(QString::fromUtf8(rows[0].filePath), path);
        QCOMPARE(qint64(rows[0].endTime) - qint64(rows[0].startTime), (playsMs + 500) / 1000);
    }

    // Files the program did not name, or whose name tells no single device, are left as they are
    // and not entered; so are recordings without data or without a picture that plays, and files
    // written since the start. A file last written in the future (a clock set wrong) is entered.
    void filesLeftAlone_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bytes");   // -1: two seconds of real pictures
        QTest::addColumn<int>("written"); // 0 before the start, 1 since, 2 a day ahead of the clock
        QTest::addColumn<int>("entered");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<int>("unmatched");
        QTest::addColumn<int>("unplayable");
        const QString gate = RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 0), 2);
        QTest::newRow("ours") << false << gate << -1 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("other name") << false << QStringLiteral("holiday.mp4") << 4096 << 0 << 0 << 1 << 0 << 0;
        QTest::newRow("impossible time") << false << QStringLiteral("00_Gate 3_1_20241399_250000.mp4") << 4096 << 0 << 0
                                         << 1 << 0 << 0;
        QTest::newRow("channel zero") << false << QStringLiteral("00_Gate 3_0_20240305_090000.mp4") << 4096 << 0 << 0
                                      << 1 << 0 << 0;
        QTest::newRow("two devices of the name")
            << false << RecordingName(0, QStringLiteral("Twin"), 0, At(9, 0), 2) << 4096 << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("no such device") << false << RecordingName(0, QStringLiteral("Nobody"), 0, At(9, 0), 2) << 4096
                                        << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("picture of two devices")
            << true << SnapshotFileName(14, QStringLiteral("Twin"), 0, At(9, 0), false) << 4096 << 0 << 0 << 0 << 1
            << 0;
        QTest::newRow("recording without data") << false << gate << 1000 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("no picture plays") << false << gate << 4096 << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("written since the start") << false << gate << -1 << 1 << 0 << 0 << 0 << 0;
        QTest::newRow("written in the future") << false << gate << -1 << 2 << 1 << 0 << 0 << 0;
    }
    void filesLeftAlone()
    {
        QFETCH(bool, picture);
        QFETCH(QString, name);
        QFETCH(int, bytes);
        QFETCH(int, written);
        const QString path = (picture ? m_pictures : m_records) + QLatin1Char('/') + name;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime lastWritten = written == 2 ? now.addDays(1) : At(9, 5);
        QVERIFY(bytes < 0 ? WriteRecordingFile(path, At(9, 0), 2, lastWritten, m_root.path())
                          : WriteFile(path, bytes, lastWritten));
        const qint64 size = QFileInfo(path).size();
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        const CRecordFolderScan::Result result = scan.Run({m_records, m_pictures}, written == 1 ? lastWritten : now);
        QTEST(result.entered, "entered");
        QTEST(result.unknown, "unknown");
        QTEST(result.unmatched, "unmatched");
        QTEST(result.unplayable, "unplayable");
        QCOMPARE(result.future, written == 2 ? 1 : 0);
        QSet<QString> known;
        QVERIFY(index.IndexedPaths(&known));
        QCOMPARE(known.size(), result.entered);
        QCOMPARE(QFileInfo(path).size(), size); // left as it was
        if (result.entered > 0) {
            const QList<VG_Record_File_Info> rows = SearchSpan(index, kGate, At(0, 0), At(23, 0));
            QCOMPARE(rows.size(), 1);
            QCOMPARE(qint64(rows[0].endTime - rows[0].startTime), qint64(2));
        }
    }

    // The backup program wrote its files and their rows; then the index was damaged and made anew.
    // The start enters its files as it had: same table, device, address, channel, kind, times,
    // size and path; the playback search finds them under their kind and the backup program's
    // cleanup sees them. A file it left unfinished is left to its own start, which rewrites it.
    void backupFilesEnteredInRemadeIndex()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QString backup = m_records + QStringLiteral("-backup");
        QVERIFY(QDir().mkpath(backup));
        struct Backup
        {
            int device;
            const char* name;
            int channel;
            QTime start;
            int type;
        } const made[] = {{kGate, "Gate 3", 0, QTime(8, 0), 3},
                          {kGate, "Gate 3", 0, QTime(8, 10), 2},
                          {kYard, "Yard", 2, QTime(8, 20), 1},
                          {103, "Twin", 1, QTime(8, 30), 3},  // one of two devices of one name
                          {150, "Gone", 0, QTime(8, 40), 3}}; // deleted since
        struct Written
        {
            QString path;
            int device, channel, type;
        };
        QList<Written> files;
        {
            CKelvoIndex kelvo(m_indexFolder);
            for (const Backup& b : made) {
                const QDateTime start(kDay, b.start);
                const QString path = CKelvoFileName::Make(backup, b.device, QString::fromUtf8(b.name), b.channel, start,
                                                          b.type);
                // A real minute of pictures, as the backup program writes it, last written later.
                std::string why;
                QVERIFY2(recordingfixture::WriteRecording(QFile::encodeName(path).toStdString(), 1, 60,
                                                          start.toMSecsSinceEpoch(), m_root.path().toStdString(), &why),
                         why.c_str());
                QVERIFY(SetLastWritten(path, start.addSecs(600)));
                CKelvoIndex::Row row;
                row.deviceId = b.device;
                row.address = b.device == kGate ? QStringLiteral("10.7.0.1")
                    : b.device == kYard         ? QStringLiteral("10.7.0.2")
                    : b.device == 103           ? QStringLiteral("10.7.0.4")
                                                : QString();
                row.channel = b.channel;
                row.start = start.toSecsSinceEpoch();
                row.end = start.addSecs(60).toSecsSinceEpoch();
                row.path = path;
                row.recordType = b.type;
                QString error;
                QVERIFY2(kelvo.Insert(row, &error), qPrintable(error));
                files.append({path, b.device, b.channel, b.type});
            }
        }
        // Left by a crash: its writer never wrote how many pictures it holds.
        const QString unfinished = CKelvoFileName::Make(backup, kGate, QStringLiteral("Gate 3"), 1,
                                                        QDateTime(kDay, QTime(9, 0)), 3);
        QVERIFY(WriteBytes(unfinished, AviHead(0, 8192), At(9, 5)));
        QVERIFY(CKelvoFileName::IsUnfinished(unfinished));
        QVERIFY(!CKelvoFileName::IsUnfinished(files[0].path));
        const QMultiMap<QString, QStringList> written = TableRows(m_indexFolder, QStringLiteral("TimeRecord"));
        QCOMPARE(written.size(), files.size());

        // Damaged: the start moves it aside and makes a new one.
        QVERIFY(WriteBytes(m_indexFolder + QStringLiteral("/StoryageInfo.db"), QByteArray(4096, 'x'), At(9, 0)));
        const CDataFolderCheck::Result check = CDataFolderCheck::Run(m_indexFolder);
        QCOMPARE(check.databases.size(), 1);
        CStorageIndex index(m_indexFolder);
        for (const Written& f : files)
            QCOMPARE(FoundRecording(index, f.device, f.channel, f.type, f.path), 0);

        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetBackupFolder(backup);
        const CRecordFolderScan::Result result = scan.Run({m_records, m_pictures}, QDateTime::currentDateTime());
        QCOMPARE(result.entered, files.size());
        QCOMPARE(result.unfinished, 1);
        QCOMPARE(result.unmatched, 0);
        QCOMPARE(TableRows(m_indexFolder, QStringLiteral("TimeRecord")), written);
        for (const Written& f : files)
            QVERIFY2(FoundRecording(index, f.device, f.channel, f.type, f.path) == 1, qPrintable(f.path));

        // The backup program's cleanup finds them, and its own entering adds none twice.
        CKelvoIndex kelvo(m_indexFolder);
        QString error;
        QCOMPARE(kelvo.OldestIn(backup, 100, &error).size(), files.size());
        CKelvoIndex::Row again;
        again.deviceId = kGate;
        again.path = files[0].path;
        QVERIFY2(kelvo.Insert(again, &error), qPrintable(error));
        QCOMPARE(TableRows(m_indexFolder, QStringLiteral("TimeRecord")).size(), files.size());
        // Nor the start's, should the backup program have entered a file since the start looked.
        VG_Record_File_Info found;
        QVERIFY(CLocalRecordFiles::MakeRecord(kGate, QByteArray(), files[1].path, false, files[1].type,
                                              files[1].channel, 0, 0, &found));
        QVERIFY(index.EnterFound(found));
        QCOMPARE(TableRows(m_indexFolder, QStringLiteral("TimeRecord")), written);
        QCOMPARE(scan.Run({m_records, m_pictures}, QDateTime::currentDateTime()).entered, 0);
    }

    // Files whose name fits no single device (two devices of one name and SDK, a device renamed
    // or deleted since) are left out: the operation log says how many and why, where they are all
    // listed, and names the first of them; the list holds every one.
    void leftOutFilesNamed()
    {
        const QString list = m_indexFolder + QStringLiteral("/left.txt");
        QStringList leftOut;
        for (int i = 0; i < CRecordFolderScan::kNamed + 2; ++i) {
            const QString device = i == 0 ? QStringLiteral("Twin") : QStringLiteral("Renamed %1").arg(i);
            const QString path = m_records + QLatin1Char('/') + RecordingName(0, device, 0, At(9, i), 2);
            QVERIFY(WriteFile(path, 4096, At(9, 30)));
            leftOut << path;
        }
        const QString gate = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 0), 2);
        QVERIFY(WriteRecordingFile(gate, At(9, 0), 2, At(9, 30), m_root.path()));
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetListFile(list);
        const CRecordFolderScan::Result result = scan.Run({m_records, m_pictures}, QDateTime::currentDateTime());
        QCOMPARE(result.entered, 1);
        QCOMPARE(result.unmatched, leftOut.size());
        QCOMPARE(result.listFile, list);

        QFile file(list);
        // The paths of the operator's recordings: the operator's alone, as the data folder is.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Under a heading line that says why.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() > 1 && lines[1].contains(QStringLiteral("fit no single device")),
                 qPrintable(lines.join('\n')));
        QStringList listed;
        for (const QString& line : std::as_const(lines))
            if (!line.startsWith(QLatin1Char('#')))
                listed << line;
        listed.sort();
        leftOut.sort();
        QCOMPARE(listed, leftOut);

        const QStringList notices = CRecordFolderScan::Notices(result);
        QCOMPARE(notices.size(), 3 + CRecordFolderScan::kNamed);
        QVERIFY2(notices[1].startsWith(QString::number(leftOut.size())), qPrintable(notices[1]));
        QVERIFY2(notices[2].contains(QDir::toNativeSeparators(list)), qPrintable(notices[2]));
        for (int i = 0; i < CRecordFolderScan::kNamed; ++i) {
            QVERIFY2(leftOut.contains(notices[3 + i].section(QStringLiteral(": "), 1)), qPrintable(notices[3 + i]));
            // Each fits one record of the operation log whole.
            QVERIFY(notices[3 + i].toUtf8().size() < 256);
        }
        QVERIFY(notices[1].toUtf8().size() < 256);

        // Once none is left out, the list goes: it would name files entered since.
        for (const QString& path : std::as_const(leftOut))
            QVERIFY(QFile::remove(path));
        // The record folder's mark, left by the file entered, is no file of the list either.
        QVERIFY(QFileInfo::exists(CFolderMark::PathIn(m_records)));
        const CRecordFolderScan::Result after = scan.Run({m_records, m_pictures}, QDateTime::currentDateTime());
        QCOMPARE(after.unmatched, 0);
        QCOMPARE(after.unknown, 0);
        QVERIFY(CRecordFolderScan::Notices(after).isEmpty());
        QVERIFY(!QFileInfo::exists(list));
    }

    // A record folder whose path is longer than the index holds: its recording of a known device
    // is left out for that, and the list and the notice say so, not that its name fits no device.
    void longFolderPathNamedForItsLength()
    {
        QString folder = m_root.path();
        while (folder.toUtf8().size() <= CLocalRecordFiles::kMaxPathBytes)
            folder += QLatin1Char('/') + QString(60, QLatin1Char('r'));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 0), 2);
        QVERIFY(WriteRecordingFile(path, At(9, 0), 2, At(9, 5), m_root.path()));
        const QString list = m_indexFolder + QStringLiteral("/left.txt");
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetListFile(list);
        const CRecordFolderScan::Result result = scan.Run({folder}, QDateTime::currentDateTime());
        QCOMPARE(result.entered, 0);
        QCOMPARE(result.unmatched, 0);
        QCOMPARE(result.unindexable, 1);
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString listed = QString::fromUtf8(file.readAll());
        QVERIFY2(listed.contains(QStringLiteral("cannot hold")) && !listed.contains(QStringLiteral("fit no single")),
                 qPrintable(listed));
        const QStringList notices = CRecordFolderScan::Notices(result);
        QVERIFY2(notices.size() > 1 && notices[0].contains(QStringLiteral("1 recordings and pictures"))
                     && notices[0].contains(QString::number(CLocalRecordFiles::kMaxPathBytes))
                     && notices.filter(QStringLiteral("fit no single device")).isEmpty(),
                 qPrintable(notices.join('\n')));
        QVERIFY(notices[0].toUtf8().size() < 256);
    }

    // A start enters at most so many files of a folder; the rest wait, named, and the next start
    // enters them, as the notice says: files already entered, and files of other names, do not
    // count. The backup program's folder is looked at all the same.
    void filesPastTheBoundWaitForTheNextStart()
    {
        const QString backup = m_records + QStringLiteral("-backup");
        QVERIFY(QDir().mkpath(backup));
        for (int i = 0; i < 30; ++i)
            QVERIFY(WriteFile(m_records + QStringLiteral("/other%1.txt").arg(i), 10, At(9, 0)));
        QStringList recordings;
        for (int i = 0; i < 5; ++i) {
            recordings << m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, i), 2);
            QVERIFY(WriteRecordingFile(recordings.last(), At(9, i), 1, At(9, 30), m_root.path()));
        }
        for (int i = 0; i < 2; ++i) {
            recordings << CKelvoFileName::Make(backup, kYard, QStringLiteral("Yard"), 0, At(10, i), 3);
            QVERIFY(WriteRecordingFile(recordings.last(), At(10, i), 1, At(10, 30), m_root.path()));
        }
        const QString list = m_indexFolder + QStringLiteral("/left.txt");
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetMaxFiles(3);
        scan.SetBackupFolder(backup);
        scan.SetListFile(list);
        const CRecordFolderScan::Result first = scan.Run({m_records}, QDateTime::currentDateTime());
        QCOMPARE(first.entered, 5); // three of the record folder, both of the backup program's
        QCOMPARE(first.waiting, 2);
        QCOMPARE(first.unknown, 30);
        QVERIFY(!first.complete);
        const QStringList notices = CRecordFolderScan::Notices(first);
        const QString waits = Tr("Tip.%1 more files of the record folders are not in the recording index yet: a start "
                                 "enters at most %2 files of a folder. The next start enters them.")
                                  .arg(2)
                                  .arg(3);
        QVERIFY2(notices.contains(waits), qPrintable(notices.join('\n')));
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        const QString waiting =
            text.section(QStringLiteral("# Past the files"), 1).section(QStringLiteral("\n#"), 0, 0);
        QCOMPARE(waiting.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 1, 2);

        // The next start goes on where this one stopped.
        const CRecordFolderScan::Result next = scan.Run({m_records}, QDateTime::currentDateTime());
        QCOMPARE(next.entered, 2);
        QCOMPARE(next.waiting, 0);
        QVERIFY(next.complete);
        QSet<QString> known;
        QVERIFY(index.IndexedPaths(&known));
        for (const QString& path : std::as_const(recordings))
            QVERIFY2(known.contains(path), qPrintable(path));
    }

    // Files left out are named one a line, with why, whatever their names hold: a line feed in a
    // name writes no line of its own; a recording of no playable picture, and a pipe put in a
    // found recording's place, are named, and neither the scan nor its stop waits on the pipe.
    void leftOutNamedOneALine()
    {
        const QString forged = m_pictures + QLatin1Char('/')
            + SnapshotFileName(14, QStringLiteral("Twin"), 0, At(9, 0), false)
                  .replace(QStringLiteral("]["), QStringLiteral("\nFORGED: a file was left out too\n]["));
        QVERIFY(WriteFile(forged, 4096, At(9, 5)));
        const QString junk = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 10), 2);
        QVERIFY(WriteFile(junk, 4096, At(9, 15)));
        const QString piped = m_records + QLatin1Char('/')
            + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 20), 1);
        QVERIFY(WriteRecordingFile(piped, At(9, 20), 2, At(9, 25), m_root.path()));
        // A pipe of a recording's name there from the first, and one in the backup program's folder.
        const QString pipe = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 30), 2);
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString backup = m_records + QStringLiteral("-backup");
        QVERIFY(QDir().mkpath(backup));
        const QString backupPipe = CKelvoFileName::Make(backup, kGate, QStringLiteral("Gate 3"), 0, At(9, 40), 3);
        QCOMPARE(mkfifo(QFile::encodeName(backupPipe).constData(), 0600), 0);
        // Named for a time the index cannot hold: listed with that reason, never wrapped.
        const QString far = m_records + QLatin1Char('/')
            + RecordingName(0, QStringLiteral("Gate 3"), 0, QDateTime(QDate(2100, 1, 1), QTime(9, 0)), 2);
        QVERIFY(WriteFile(far, 4096, At(9, 45)));
        const QString list = m_indexFolder + QStringLiteral("/left.txt");
        CStorageIndex index(m_indexFolder);
        auto scan = std::make_unique<CRecordFolderScan>(&index, [this] { return m_store; });
        scan->SetListFile(list);
        scan->SetBackupFolder(backup);
        // Between the look at the folder and the length read, a pipe takes the recording's place.
        scan->SetRecordingEnd(
            [&](const QString& path, qint64 asked, qint64 lastWrittenMs, qint64* start, qint64* end, QString* why) {
                if (path == piped && QFile::remove(path))
                    mkfifo(QFile::encodeName(path).constData(), 0600);
                return CLocalRecordFiles::RecordingTimes(path, asked, lastWrittenMs, start, end, why);
            });
        CRecordFolderScan::Result result;
        scan->Start({m_records, m_pictures}, QDateTime::currentDateTime(),
                    [&result](const CRecordFolderScan::Result& r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(!scan->IsRunning(), 60000);
        QElapsedTimer stop;
        stop.start();
        scan.reset();
        QVERIFY(stop.elapsed() < 10000);
        QCOMPARE(result.entered, 0);
        QCOMPARE(result.unmatched, 1);
        QCOMPARE(result.unindexable, 1);
        QCOMPARE(result.unplayable, 4);

        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList named;
        for (const QString& line : lines)
            if (!line.startsWith(QLatin1Char('#')))
                named << line;
        QCOMPARE(named.size(), 6);
        const QStringList farLine = named.filter(CLineEscape::Escape(far) + QLatin1Char('\t'));
        QCOMPARE(farLine.size(), 1);
        QVERIFY2(farLine[0].contains(QStringLiteral("2100-01-01")), qPrintable(farLine[0]));
        QVERIFY2(lines.filter(QStringLiteral("FORGED")).size() == 1, qPrintable(lines.join('\n')));
        QVERIFY(!lines.filter(QStringLiteral("FORGED")).first().startsWith(QStringLiteral("FORGED")));
        QVERIFY(named.contains(CLineEscape::Escape(forged)));
        QCOMPARE(CLineEscape::Unescape(CLineEscape::Escape(forged)), forged);
        const QStringList swapped = named.filter(CLineEscape::Escape(piped) + QLatin1Char('\t'));
        QCOMPARE(swapped.size(), 1);
        QVERIFY2(swapped[0].contains(QStringLiteral("not a regular file")), qPrintable(swapped[0]));
        QCOMPARE(named.filter(CLineEscape::Escape(junk) + QLatin1Char('\t')).size(), 1);
        for (const QString& path : {pipe, backupPipe})
            QCOMPARE(named.filter(CLineEscape::Escape(path) + QStringLiteral("\tnot a regular file")).size(), 1);
        // Where the operator reads, too, one record a file.
        for (const QString& notice : CRecordFolderScan::Notices(result))
            QVERIFY2(!notice.contains(QLatin1Char('\n')), qPrintable(notice));
    }

    // The backup program's folder set with a trailing "/": its recordings are one row each, after
    // its restart and after the client's look alike.
    void backupFolderOfAnyFormOneRowEach()
    {
        const QString setting = m_records + QStringLiteral("-backup//");
        const QString folder = CKelvoFileName::RecordFolder(m_indexFolder, setting);
        QVERIFY(QDir().mkpath(folder));
        const QString path = CKelvoFileName::Make(folder, kGate, QStringLiteral("Gate 3"), 0, At(8, 0), 3);
        QVERIFY(WriteRecordingFile(path, At(8, 0), 2, At(8, 5), m_root.path()));
        {
            CKelvoIndex kelvo(m_indexFolder);
            CKelvoIndex::Row row;
            row.deviceId = kGate;
            row.channel = 0;
            row.start = At(8, 0).toSecsSinceEpoch();
            row.end = row.start + 2;
            row.path = path;
            QString error;
            QVERIFY2(kelvo.Insert(row, &error), qPrintable(error));
            // Its restart: the files of its folder it finds unindexed go in.
            const CKelvoRecovery::Result again = CKelvoRecovery::Run(folder, kelvo, {});
            QCOMPARE(again.indexed, 0);
        }
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetBackupFolder(setting);
        QCOMPARE(scan.Run({m_records}, QDateTime::currentDateTime()).entered, 0);
        QCOMPARE(TableRows(m_indexFolder, QStringLiteral("TimeRecord")).size(), 1);
        QCOMPARE(FoundRecording(index, kGate, 0, 3, QDir::cleanPath(path)), 1);
    }

    // Another program holds the recording index: the window neither opens nor closes any slower,
    // though the scan of the record folders is still waiting for the index when it closes.
    void heldIndexHoldsUpNeitherStartNorClose()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_records;
        ctx->strPicturePath = m_pictures;
        QCOMPARE(Work().size(), 7);
        const FatherTabWidget::Services services = QuietServices();
        clf::HeldDatabase held(DataFolder(), QStringLiteral("StoryageInfo.db"));
        QVERIFY(held.held());
        QElapsedTimer took;
        took.start();
        auto w = std::make_unique<FatherTabWidget>(nullptr, services);
        const qint64 opened = took.elapsed();
        QVERIFY(w->RecordFolderScan()->IsRunning());
        took.restart();
        w.reset();
        const qint64 closed = took.elapsed();
        // Well under the ten seconds a statement of the other threads may wait for the index.
        QVERIFY2(opened < 3000, qPrintable(QString::number(opened)));
        QVERIFY2(closed < 3000, qPrintable(QString::number(closed)));
    }

    // What a mend kept beside a recording goes with it: the start neither lists it among files of
    // other names nor enters it. One whose recording is gone is listed, saying so.
    void keptBytesKnown()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QString list = m_indexFolder + QStringLiteral("/left.txt");
        const QString gate = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 0), 2);
        QVERIFY(WriteRecordingFile(gate, At(9, 0), 2, At(9, 30), m_root.path()));
        const QString kept = gate + QLatin1String(CRecordMend::kKeptSuffix);
        QVERIFY(WriteFile(kept, 4096, At(9, 30)));
        const QString orphan = m_records + QLatin1Char('/')
            + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 10), 2) + QLatin1String(CRecordMend::kKeptSuffix);
        QVERIFY(WriteFile(orphan, 4096, At(9, 30)));
        CStorageIndex index(m_indexFolder);
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetListFile(list);
        const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
        QCOMPARE(result.entered, 1);
        QCOMPARE(result.unknown, 1);
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList listed;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1Char('#')))
                listed << line;
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed[0].startsWith(orphan + QLatin1Char('\t')) && listed[0].contains(QStringLiteral("no longer")),
                 qPrintable(listed[0]));
        QSet<QString> known;
        QVERIFY(index.IndexedPaths(&known));
        QCOMPARE(known, QSet<QString>{gate});
    }

    // A recording mended at a start and put back by the road back: at the next start its row is
    // what it plays again (damage at its end cut back, damage inside set aside; a set-aside file
    // keeps its size and its last write time, so only the kept file's going tells).
    void putBackRowIsWhatPlays()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QDateTime start(kDay, QTime(16, 0));
        const SPair pair = Pair(start, 8);
        QVERIFY(!pair.tail.isEmpty());
        const QString tailPath = pair.first, insidePath = pair.second;
        const QByteArray &tail = pair.tail, &inside = pair.inside;
        QVERIFY(WriteBytes(tailPath, tail, start.addSecs(40)));
        QVERIFY(WriteBytes(insidePath, inside, start.addSecs(100)));
        const QString keptList = m_indexFolder + QStringLiteral("/kept.txt");

        CStorageIndex index(m_indexFolder);
        const auto rowSecs = [&](const QString& path) {
            for (const VG_Record_File_Info& row :
                 SearchSpan(index, kGate, QDateTime(kDay, QTime(15, 0)), QDateTime(kDay, QTime(17, 0))))
                if (QString::fromUtf8(row.filePath) == path)
                    return qint64(row.endTime) - qint64(row.startTime);
            return qint64(-1);
        };
        {
            CRecordFolderScan scan(&index, [this] { return m_store; });
            scan.SetKeptList(keptList);
            const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
            QCOMPARE(result.trimmed, 2);
            QCOMPARE(result.keptNamed, 0); // named as mended
        }
        for (const QString& path : {tailPath, insidePath}) {
            std::string why;
            QVERIFY2(CRecordMend::Restore(QFile::encodeName(path).toStdString(), &why), why.c_str());
        }
        // Each put back is read anew, and its row is what the length read says of it now.
        QHash<QString, qint64> readSecs;
        CRecordFolderScan scan(&index, [this] { return m_store; });
        scan.SetKeptList(keptList);
        scan.SetRecordingEnd(
            [&](const QString& path, qint64 asked, qint64 lastWrittenMs, qint64* from, qint64* to, QString* why) {
                const bool plays = CLocalRecordFiles::RecordingTimes(path, asked, lastWrittenMs, from, to, why);
                readSecs[path] = *to - *from;
                return plays;
            });
        const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
        QCOMPARE(result.putBack, 2);
        QCOMPARE(readSecs.size(), 2);
        for (const QString& path : {tailPath, insidePath}) {
            QVERIFY2(readSecs.contains(path), qPrintable(path));
            QCOMPARE(rowSecs(path), readSecs[path]);
        }
        // Cut back, it plays what it played before the mend: up to the damage.
        const qint64 playsMs = ContainerPlayMs(tailPath);
        QVERIFY2(playsMs > 0, qPrintable(tailPath));
        QCOMPARE(rowSecs(tailPath), (playsMs + 500) / 1000);
        // Read anew once.
        QCOMPARE(scan.Run({m_records}, QDateTime::currentDateTime()).putBack, 0);
    }

    // Kept bytes found at a start that no start has named (an earlier version's kept file beside
    // a recording it cut) are named once: the operation log names the recording and says what its
    // command does, by the command's own check: the command that puts it back where it will, and
    // that it puts nothing back where it will not (another recording of the size its mend left put
    // there since, a record of another size); the next start names it no more.
    void earlierKeptFilesNamedOnce_data()
    {
        QTest::addColumn<QByteArray>("now");
        QTest::newRow("the file its mend left") << QByteArray("left");
        QTest::newRow("a file put there since the mend") << QByteArray("since");
        QTest::newRow("a record of another size") << QByteArray("size");
    }
    void earlierKeptFilesNamedOnce()
    {
        QFETCH(QByteArray, now);
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        // A recording and a list of kept files of each row's own.
        const int minute = now == "left" ? 0 : now == "since" ? 2 : 4;
        const QString gate = m_records + QLatin1Char('/')
            + RecordingName(0, QStringLiteral("Gate 3"), 0, At(8, minute), 2);
        QVERIFY(WriteRecordingFile(gate, At(8, minute), 2, At(8, 30), m_root.path()));
        const QString kept = gate + QLatin1String(CRecordMend::kKeptSuffix);
        const auto readAll = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The first version's record of a cut: the size before it, one span (the cut) and its bytes.
        const auto be = [](quint64 v, int bytes) {
            QByteArray out;
            for (int i = bytes - 1; i >= 0; --i)
                out += char(v >> (8 * i));
            return out;
        };
        const quint64 size = quint64(QFileInfo(gate).size()) + (now == "size" ? 10 : 0);
        const QByteArray record = QByteArray("LMKEPT1\0", 8) + be(size + 100, 8) + be(1, 4) + be(size, 8) + be(100, 8)
            + QByteArray(100, 'k');
        // Written moments before the start, as a mend leaves it; an hour before the file put there.
        QVERIFY(WriteBytes(kept, record, QDateTime::currentDateTime().addSecs(now == "since" ? -3600 : -2)));
        const bool putsBack = now == "left";
        const QString keptList = m_indexFolder + QStringLiteral("/kept_") + QString::fromLatin1(now) + ".txt";
        CStorageIndex index(m_indexFolder);
        for (int start = 0; start < 2; ++start) {
            CRecordFolderScan scan(&index, [this] { return m_store; });
            scan.SetKeptList(keptList);
            const CRecordFolderScan::Result result = scan.Run({m_records}, QDateTime::currentDateTime());
            const QStringList notices = CRecordFolderScan::Notices(result);
            const QStringList command = notices.filter(CRecordFolderScan::RestoreCommand(gate));
            const QStringList nothing = notices.filter(QStringLiteral("puts nothing back"));
            QCOMPARE(result.keptNamed, start == 0 ? 1 : 0);
            QCOMPARE(command.size(), start == 0 && putsBack ? 1 : 0);
            QCOMPARE(nothing.size(), start == 0 && !putsBack ? 1 : 0);
            QCOMPARE(NamedBeside(notices, gate).size(), start == 0 ? 1 : 0);
        }
        QVERIFY(QFileInfo::exists(kept));
        // The command does what the notice said.
        const std::string path = QFile::encodeName(gate).toStdString();
        const QByteArray before = readAll(gate);
        const SRestore done = CRecordMend::PutBack(path);
        QVERIFY2((done.done == SRestore::EDone::Whole) == putsBack, done.why.c_str());
        QCOMPARE(readAll(gate), putsBack ? before + QByteArray(100, 'k') : before);
        QCOMPARE(QFileInfo::exists(kept), !putsBack);
        QFile::remove(kept);
        QFile::remove(gate);
    }

    // The close stops a scan in a long read of a file (the length read of a crafted file takes
    // minutes): its reads stop, it ends, and what it read after the stop is not entered.
    void closeStopsAScanInARead()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QString gate = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 0), 2);
        QVERIFY(WriteRecordingFile(gate, At(9, 0), 2, At(9, 30), m_root.path()));
        CStorageIndex index(m_indexFolder);
        auto scan = std::make_unique<CRecordFolderScan>(&index, [this] { return m_store; });
        std::atomic<bool> reading{false}, release{false}, closed{false};
        std::atomic<int> done{0};
        scan->SetRecordingEnd([&](const QString& path, qint64 asked, qint64, qint64* start, qint64* end, QString*) {
            // The same bytes read over and over: only a stop of the reads ends it here.
            CCountedFile f;
            std::string error;
            std::vector<uint8_t> bytes;
            reading = f.Open(QFile::encodeName(path).toStdString(), &error);
            while (reading && !release && f.Read(0, 4096, bytes)) {}
            *start = *end = asked;
            return true;
        });
        scan->Start({m_records}, QDateTime::currentDateTime(), [&](const CRecordFolderScan::Result&) { ++done; });
        QTRY_VERIFY_WITH_TIMEOUT(reading, 20000);
        std::thread closer([&] {
            scan.reset();
            closed = true;
        });
        struct Released
        {
            std::atomic<bool>& release;
            std::thread& closer;
            ~Released()
            {
                release = true;
                closer.join();
            }
        } released{release, closer};
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
        QCOMPARE(done.load(), 1);
        QSet<QString> known;
        QVERIFY(index.IndexedPaths(&known));
        QVERIFY(known.isEmpty());
    }

    // A scan held in a read the stop does not reach does not hold the close: the close leaves it
    // after a short wait, and once it returns it touches neither the index nor the store, nor
    // tells its end.
    void closeLeavesAHeldScan()
    {
        if (!CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H264))
            QSKIP("encoder missing");
        const QString gate = m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Gate 3"), 0, At(9, 0), 2);
        QVERIFY(WriteRecordingFile(gate, At(9, 0), 2, At(9, 30), m_root.path()));
        auto index = std::make_unique<CStorageIndex>(m_indexFolder);
        auto scan = std::make_unique<CRecordFolderScan>(index.get(), [this] { return m_store; });
        HeldCall read;
        std::atomic<int> done{0};
        scan->SetRecordingEnd([&](const QString&, qint64 asked, qint64, qint64* start, qint64* end, QString*) {
            read.Hold();
            *start = *end = asked;
            return true;
        });
        scan->Start({m_records}, QDateTime::currentDateTime(), [&](const CRecordFolderScan::Result&) { ++done; });
        QTRY_VERIFY_WITH_TIMEOUT(read.Held(), 20000);
        QVERIFY(!scan->Stop(100));
        QCOMPARE(CRecordFolderScan::LeftRunning(), 1);
        scan.reset(); // the close: nothing is left to wait for
        index.reset();
        read.Release();
        LeftScanTouchedNothing(done);
    }

    // A record folder on a share that stops answering holds the scan in the folder's listing or in
    // a file's attributes: the close still ends within its bound and names the folder it left, and
    // once the share answers the scan touches neither the index nor the store, nor tells its end.
    void closeLeavesAScanInAFolderThatDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::newRow("listing") << true;
        QTest::newRow("attributes") << false;
    }

    void closeLeavesAScanInAFolderThatDoesNotAnswer()
    {
        QFETCH(bool, listing);
        const QString picture = m_records + QLatin1Char('/')
            + SnapshotFileName(14, QStringLiteral("Gate 3"), 0, At(11, 0), false);
        QVERIFY(WriteFile(picture, 4096, At(11, 0)));
        const QString hangs = listing ? m_records : picture;
        auto index = std::make_unique<CStorageIndex>(m_indexFolder);
        auto scan = std::make_unique<CRecordFolderScan>(index.get(), [this] { return m_store; });
        HeldCall share;
        std::atomic<int> done{0};
        scan->SetLook([&](const QString& path) {
            if (path == hangs)
                share.Hold();
        });
        scan->Start({m_records}, QDateTime::currentDateTime(), [&](const CRecordFolderScan::Result&) { ++done; });
        QTRY_VERIFY_WITH_TIMEOUT(share.Held(), 20000);
        constexpr int kBoundMs = 300;
        std::atomic<bool> closed{false}, stopped{true};
        std::atomic<qint64> took{0};
        QString heldIn;
        std::thread closer([&] {
            QElapsedTimer clock;
            clock.start();
            stopped = scan->Stop(kBoundMs, &heldIn);
            scan.reset();
            took = clock.elapsed();
            closed = true;
        });
        // The share answers at the end whatever happened, so nothing is left waiting.
        const auto answers = qScopeGuard([&] {
            share.Release();
            closer.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(closed, kBoundMs + 10000);
        QVERIFY(!stopped);
        // Its own wait, and no more than a busy machine's slack.
        QVERIFY2(took < kBoundMs + 2000, qPrintable(QString::number(took)));
        QCOMPARE(heldIn, m_records);
        QCOMPARE(CRecordFolderScan::LeftRunning(), 1);
        index.reset();
        share.Release();
        LeftScanTouchedNothing(done);
    }

    // The close stops the message thread before the index goes: what the index says then is
    // written to the operation log all the same, and it holds: the next start's window enters the
    // files whose names fit a single device, the backup program's too, and names the others.
    void closingNoticeReachesTheLog()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_records;
        ctx->strPicturePath = m_pictures;
        ctx->strBackupRecordPath = m_records + QStringLiteral("-backup");
        QVERIFY(QDir().mkpath(ctx->strBackupRecordPath));
        const FatherTabWidget::Services services = QuietServices();
        auto w = std::make_unique<FatherTabWidget>(nullptr, services);
        QTRY_VERIFY_WITH_TIMEOUT(!w->RecordFolderScan()->IsRunning(), 30000);
        const QList<Local> files = Work();
        QCOMPARE(files.size(), 7);
        // One of two devices of one name: its name cannot tell which.
        Local twin{m_records + QLatin1Char('/') + RecordingName(0, QStringLiteral("Twin"), 0, At(10, 30), 2),
                   103,
                   0,
                   false,
                   2,
                   At(10, 30),
                   At(10, 35)};
        QVERIFY(WriteFile(twin.path, 4096, twin.end));
        // The backup program's file, not indexed (its index refused it).
        const QString backup = CKelvoFileName::Make(ctx->strBackupRecordPath, kYard, QStringLiteral("Yard"), 1,
                                                    At(10, 40), 2);
        QVERIFY(WriteRecordingFile(backup, At(10, 40), 2, At(10, 50), m_root.path()));

        CStorageIndex* index = CStorageIndex::GetInstance();
        index->SetKeptLimit(1);
        {
            // The index refuses rows (its table is gone); the log database is untouched.
            QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
            side.setDatabaseName(DataFolder() + QStringLiteral("/StoryageInfo.db"));
            QVERIFY(side.open());
            QVERIFY(QSqlQuery(side).exec(QStringLiteral("DROP TABLE ManualRecord")));
            side.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("side"));
        QVERIFY(!index->InsertRecord(Row(files[0])));
        QVERIFY(!index->InsertRecord(Row(files[1])));
        QVERIFY(!index->InsertRecord(Row(twin)));
        QCOMPARE(index->DroppedFiles(), (QStringList{files[1].path, twin.path}));
        w.reset();

        m_store = clf::Load(DataFolder());
        QVERIFY(m_store);
        const QStringList records = clf::Records(m_store, 256);
        // One record, cut to a record's length: the count first, then the files. It promises the
        // next start enters only what it can match, and names the rest.
        const QString promise = Tr("Tip.%1 recordings and pictures on disk are not in the recording "
                                   "index yet; the next start enters those whose names fit a single device and names "
                                   "the others in the operation log: %2")
                                    .section(QStringLiteral("%2"), 0, 0)
                                    .arg(3);
        const QStringList closing = records.filter(promise);
        QVERIFY2(closing.size() == 1, qPrintable(records.join('\n')));
        QVERIFY2(closing[0].contains(QDir::toNativeSeparators(files[0].path)), qPrintable(closing[0]));
        QVERIFY(records.filter(QStringLiteral("the next start enters them")).isEmpty());

        // The next start: the window's look enters every file it can match, the refused ones and
        // the backup program's too, and names the one it cannot where the operator reads.
        w = std::make_unique<FatherTabWidget>(nullptr, services);
        QTRY_VERIFY_WITH_TIMEOUT(!w->RecordFolderScan()->IsRunning(), 30000);
        for (const Local& f : files)
            QVERIFY2(Found(*CStorageIndex::GetInstance(), f) == 1, qPrintable(f.path));
        QCOMPARE(FoundRecording(*CStorageIndex::GetInstance(), kYard, 1, 2, backup), 1);
        QCOMPARE(Found(*CStorageIndex::GetInstance(), twin), 0);
        const QString entered = Tr("Tip.%1 recordings and pictures of the record folders that were not in the "
                                   "recording index are entered now.")
                                    .arg(8);
        const QString named = Tr("Tip.Left out of the recording index: %1").arg(QDir::toNativeSeparators(twin.path));
        const QString listFile = DataFolder() + QLatin1Char('/') + QLatin1String(CRecordFolderScan::kListName);
        const QString listed = Tr("Tip.Every file left out of the recording index is listed in %1")
                                   .arg(QDir::toNativeSeparators(listFile));
        QTRY_VERIFY_WITH_TIMEOUT(!clf::Records(m_store, 256).filter(named).isEmpty(), 30000);
        const QStringList after = clf::Records(m_store, 256);
        QVERIFY2(!after.filter(entered).isEmpty(), qPrintable(after.join('\n')));
        QVERIFY2(!after.filter(listed).isEmpty(), qPrintable(after.join('\n')));
        QFile list(listFile);
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(
            QString::fromUtf8(list.readAll()).split(QLatin1Char('\n')).contains(QDir::toNativeSeparators(twin.path)));
        w.reset();
    }

    // The window's close while the scan it started is held in a record folder that does not
    // answer (a share gone from the network): the close ends within the scan's wait, and the
    // operation log names the folder that was left.
    void windowCloseLeavesAScanThatDoesNotAnswer()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_records;
        ctx->strPicturePath = m_pictures;
        HeldCall share;
        FatherTabWidget::Services services = QuietServices();
        services.recordScanLook = [this, &share](const QString& path) {
            if (path == m_records)
                share.Hold();
        };
        // The share answers at the end whatever happened, so nothing is left waiting.
        const auto answers = qScopeGuard([&share] { share.Release(); });
        auto w = std::make_unique<FatherTabWidget>(nullptr, services);
        QTRY_VERIFY_WITH_TIMEOUT(share.Held(), 20000);
        QElapsedTimer clock;
        clock.start();
        w.reset();
        const qint64 took = clock.elapsed();
        // The scan's own wait, and no more than a busy machine's slack for the rest of the close.
        QVERIFY2(took < CRecordFolderScan::kStopWaitMs + 3000, qPrintable(QString::number(took)));
        QCOMPARE(CRecordFolderScan::LeftRunning(), 1);
        share.Release();
        QTRY_COMPARE_WITH_TIMEOUT(CRecordFolderScan::LeftRunning(), 0, 20000);

        m_store = clf::Load(DataFolder());
        QVERIFY(m_store);
        const QString left = Tr("Tip.The scan of the record folder %1 did not answer and was left at the close; the "
                                "next start goes on.")
                                 .arg(QDir::toNativeSeparators(m_records));
        const QStringList records = clf::Records(m_store, 256);
        QVERIFY2(records.filter(left).size() == 1, qPrintable(records.join('\n')));
    }

    // The window's close while a thread of the recording index is held in a record folder that
    // does not answer: a search or record-disk look, the cleanup measuring the record disk, the
    // writer reading a folder's mark for a row that waited. The close ends within the index's
    // wait, the operation log names what was left, and the index left behind is never freed
    // under the thread, which ends by itself once the folder answers.
    void windowCloseLeavesAnIndexThreadThatDoesNotAnswer_data()
    {
        QTest::addColumn<QString>("thread");
        QTest::newRow("search") << QStringLiteral("Tip.the searches and looks at the record disk");
        QTest::newRow("look") << QStringLiteral("Tip.the looks at %1");
        QTest::newRow("cleanup") << QStringLiteral("Tip.the cleanup of the record disk");
        QTest::newRow("writer") << QStringLiteral("Tip.the entry of recordings that waited for the index");
    }
    void windowCloseLeavesAnIndexThreadThatDoesNotAnswer()
    {
        QFETCH(QString, thread);
        // The words of what was left; a held look's name its folder.
        const auto Named = [this](const QString& key) {
            const QString words = CInitLanguage::GetInstance()->Translate(key);
            return words.contains(QLatin1String("%1")) ? words.arg(QDir::toNativeSeparators(QDir::cleanPath(m_records)))
                                                       : words;
        };
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_records;
        ctx->strPicturePath = m_pictures;
        HeldCall share;
        const auto answers = qScopeGuard([&share] { share.Release(); });
        auto w = std::make_unique<FatherTabWidget>(nullptr, QuietServices());
        QTRY_VERIFY_WITH_TIMEOUT(!w->RecordFolderScan()->IsRunning(), 30000);
        CStorageIndex* index = CStorageIndex::PeekInstance();
        QVERIFY(index);
        // Every look at the share off the window's thread is held, as a share gone from the network.
        const QString share1 = m_records;
        QThread* window = QThread::currentThread();
        index->SetFileLook([&share, share1, window](const QString& path, struct stat* st) {
            if (QThread::currentThread() != window && path.startsWith(share1))
                share.Hold();
            return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
        });
        std::unique_ptr<clf::HeldDatabase> otherProgram;
        if (QTest::currentDataTag() == QLatin1String("search")) {
            // A job of the index's own that looks at the record disk.
            index->Later([index, share1] { (void)index->Place(share1, false); });
        } else if (QTest::currentDataTag() == QLatin1String("look")) {
            // A look at the record folder, as the record click's and Settings' are: named by it.
            index->Later(share1, [index, share1] { (void)index->Place(share1, false); });
        } else if (QTest::currentDataTag() == QLatin1String("cleanup")) {
            index->SetRecordFolder(m_records);
            index->StartCleanup(false, false);
        } else {
            // Another program holds the index: the row waits and the writer takes it over.
            otherProgram = std::make_unique<clf::HeldDatabase>(DataFolder(), QStringLiteral("StoryageInfo.db"));
            QVERIFY(otherProgram->held());
            index->SetRetryMs(10);
            VG_Record_File_Info row = {};
            row.deviceId = kGate;
            row.recordType = quint8(CStorageIndex::kManualRecordType);
            Inner_Msg_t::SetBlockText(row.filePath, (m_records + QStringLiteral("/held.mp4")).toUtf8());
            QVERIFY(index->InsertRecord(row));
        }
        QTRY_VERIFY_WITH_TIMEOUT(share.Held(), 20000);
        QElapsedTimer clock;
        clock.start();
        w.reset();
        const qint64 took = clock.elapsed();
        // The index's wait, and no more than a busy machine's slack for the rest of the close.
        QVERIFY2(took < CStorageIndex::kStopWaitMs + 3000, qPrintable(QString::number(took)));
        QVERIFY(!CStorageIndex::PeekInstance());
        share.Release();
        QTRY_VERIFY_WITH_TIMEOUT(share.Back(), 20000);
        if (otherProgram)
            otherProgram->Release();

        m_store = clf::Load(DataFolder());
        QVERIFY(m_store);
        const QString left = Tr("Tip.The recording index did not end at the close (%1 did not answer: a record folder "
                                "does not answer) and was left; the next start enters the recordings it had not.")
                                 .arg(Named(thread));
        const QStringList records = clf::Records(m_store, 256);
        QVERIFY2(records.filter(left).size() == 1, qPrintable(records.join('\n')));
    }
};

QTEST_MAIN(TestRecordFolderScan)
#include "test_recordfolderscan.moc"

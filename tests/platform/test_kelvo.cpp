// The backup program's recording rules run in-process against the simulator, on a clock and a
// disk the test sets: bounded file length, motion and alarm periods, the disk's free space, the
// modes of what it writes, and files a crash left unindexed.
#include "kelvo.h"
#include "clientcleanup.h"
#include "diskdrop.h"
#include "foldermark.h"
#include "core/appcontext.h"
#include "core/filesinuse.h"
#include "core/freespacerule.h"
#include "core/recordingwrites.h"
#include "indexsql.h"
#include "kelvofilename.h"
#include "kelvolink.h"
#include "kelvoindex.h"
#include "recordlength.h"
#include "recordwriter.h"
#include "simfixture.h"
#include "smalldisk.h"
#include "testdisks.h"
#include "testpictureencoder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="1" address="@ADDR1@" port="@PORT1@" channels="2" alarmIn="2" mainSize="176x144" subSize="176x144" loopSeconds="1">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

constexpr int kDevice = 7;
// The margin above the minimum where a test sets its own: its figures do not follow the stream.
constexpr qint64 kMargin = 64LL * 1024 * 1024;

bool Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Every day one period of the given type mask from 0:00 to 24:00.
QByteArray Week(int type)
{
    QByteArray weeks;
    for (int d = 0; d < 7; ++d)
        weeks += "<Week WeekNo=\"" + QByteArray::number(d)
            + "\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" type=\"" + QByteArray::number(type)
            + "\"/></Week>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Weeks>" + weeks + "</Weeks></BackupManager>";
}

struct Row
{
    QString path;
    qint64 start = 0;
    qint64 end = 0;
    int type = 0;
};

QList<Row> Rows(const QString& data)
{
    QList<Row> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(data + QStringLiteral("/StoryageInfo.db"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT filePath,startTime,endTime,recordType FROM TimeRecord ORDER BY id"), db);
            while (q.next())
                rows.append(
                    {q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toInt()});
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// The client's operation log of a user, as its record database keeps it.
bool MakeOperationLog(const QString& data, const QString& user)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("oplog"));
        db.setDatabaseName(data + QStringLiteral("/ProcessInfo.db"));
        ok = db.open()
            && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE \"operater%1\"(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                 "receiveTime datetime, description VARCHAR(256) NOT NULL)")
                                      .arg(user));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("oplog"));
    return ok;
}

QStringList OperationLog(const QString& data, const QString& user)
{
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("oplog"));
        db.setDatabaseName(data + QStringLiteral("/ProcessInfo.db"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT description FROM \"operater%1\" ORDER BY id").arg(user), db);
            while (q.next())
                lines << q.value(0).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("oplog"));
    return lines;
}

qint64 FolderBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// A disk the client and the backup program share (a tmpfs of its own) with 96 MB above the 1 GB
// they keep free; someone else's file takes it down to where a test wants it.
class CSharedDisk
{
public:
    static constexpr qint64 kMb = 1024 * 1024;
    explicit CSharedDisk(const QString& path)
        : m_path(path), m_disk(path.toStdString(), int((CKelvo::kGigabyte + 96 * kMb) / 1024))
    {
    }
    bool Mounted() const { return m_disk.Mounted(); }
    const std::string& Reason() const { return m_disk.Reason(); }
    const QString& Path() const { return m_path; }
    qint64 Free() const { return CFreeSpaceRule::FreeBytes(m_path); }
    // Down to the minimum and aboveMinimum (below it when negative).
    bool FillTo(qint64 aboveMinimum) const
    {
        QFile f(m_path + QStringLiteral("/filler"));
        if (!f.open(QIODevice::Append))
            return false;
        for (qint64 left = Free() - CKelvo::kGigabyte - aboveMinimum; left > 0; left -= kMb)
            if (f.write(QByteArray(int(qMin(left, kMb)), 'f')) <= 0)
                return false;
        return f.flush();
    }

private:
    QString m_path;
    CSmallDisk m_disk;
};

// The client's cleanup's line on removing path for room, while the client writes 2 MB a second.
bool ClientSaysRemoved(const QString& line, const QString& path)
{
    return line.contains(path) && line.contains(QLatin1String("free, less than the "))
        && line.contains(QLatin1String("(the minimum of 1.0 GB and 10.0 MB for what"));
}

// Pictures FFmpeg reads from a file, and whether the file has an index of its own.
int Pictures(const QString& path, bool* indexed = nullptr)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    int n = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams >= 1) {
        if (indexed)
            *indexed = fmt->streams[0]->nb_frames > 0;
        n = 0;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            n += pkt->size > 0 ? 1 : 0;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return n;
}

} // namespace

class TestKelvo : public QObject
{
    Q_OBJECT

    CSimFixture m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    QString m_records;
    QDateTime m_now;

    // A fresh data folder: the camera, channel 0 (and alarm input 0) on the backup list, a week of
    // the given period type, the given storage settings.
    void Prepare(int periodType, const QByteArray& storage)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_data = m_dir->filePath(QStringLiteral("Organization"));
        m_records = m_dir->filePath(QStringLiteral("disk/records"));
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(Write(
            m_data + QStringLiteral("/data.xml"),
            QStringLiteral("<?xml version=\"1.0\"?><DeviceInfo><Device ID=\"%3\" DevName=\"Gate 1\" Adress=\"%1\" "
                           "Port=\"%2\" UserName=\"admin\" PassWord=\"Adm1n-pass\"/></DeviceInfo>")
                .arg(m_sim.Address(1))
                .arg(m_sim.Port(1))
                .arg(kDevice)
                .toUtf8()));
        QVERIFY(Write(m_data + QStringLiteral("/backup.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Maininfo Name=\"\" PacketTime=\"15\" "
                      "Cover=\"0\" Reservetime=\"5\" Linkpackettime=\"1\"/><ChannelS>"
                      "<Channel DevID=\"7\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\"/>"
                      "<Channel DevID=\"7\" ChannelNo=\"0\" Name=\"Port0\" channeltype=\"3\"/>"
                      "</ChannelS></BackupManager>"));
        QVERIFY(Write(m_data + QStringLiteral("/backupPeriod.xml"), Week(periodType)));
        QVERIFY(Write(m_data + QStringLiteral("/Config.ini"),
                      "[Storage]\nBackupRecordPath=" + m_records.toUtf8() + "\n" + storage));
        m_now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    }
    std::unique_ptr<CKelvo> Run(bool timeRecord = true)
    {
        auto kelvo = std::make_unique<CKelvo>(m_data, timeRecord);
        kelvo->SetClock([this] { return m_now; });
        QString error;
        if (!kelvo->Begin(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return kelvo;
    }
    QStringList Files() const
    {
        return QDir(m_records).entryList({QStringLiteral("*.avi")}, QDir::Files, QDir::Time); // newest first
    }
    qint64 Size(const QString& name) const { return QFileInfo(m_records + QLatin1Char('/') + name).size(); }
    // The newest file holds pictures and grows.
    bool Grows()
    {
        const QStringList files = Files();
        if (files.isEmpty())
            return false;
        const qint64 first = Size(files.first());
        return first > 0 && QTest::qWaitFor([&] { return Size(files.first()) > first; }, 10000);
    }

    // The backup program recording on the test's clock, its first file indexed as usual and the
    // index refusing rows from then on; keptLimit 0 leaves the program's own bound.
    void StartWithRefusingIndex(std::unique_ptr<CKelvo>* kelvo, QStringList* finished, int keptLimit = 0)
    {
        Prepare(4, "TimePackInterval=3\n");
        QVERIFY(MakeOperationLog(m_data, QStringLiteral("admin user")));
        *kelvo = std::make_unique<CKelvo>(m_data, true, QStringLiteral("admin user"));
        (*kelvo)->SetClock([this] { return m_now; });
        if (keptLimit > 0)
            (*kelvo)->SetIndexKeptLimit(keptLimit);
        QString error;
        QVERIFY2((*kelvo)->Begin(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        *finished = QStringList{m_records + QLatin1Char('/') + Files().first()};
        m_now = m_now.addSecs(180);
        (*kelvo)->Tick();
        QCOMPARE(Rows(m_data).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        QVERIFY(ExecIndex(m_data,
                          QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TimeRecord "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    // count more files finished on the test's clock; each stays on the disk with what it holds.
    void FinishFiles(CKelvo& kelvo, int count, QStringList* finished)
    {
        for (int i = 0; i < count; ++i) {
            finished->append(m_records + QLatin1Char('/') + Files().first());
            m_now = m_now.addSecs(180);
            kelvo.Tick();
            QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000); // the next file
            QVERIFY(QFileInfo(finished->last()).size() > 0);
        }
    }
    // A disk of fixed size: what the record folder holds is taken from it.
    qint64 m_capacity = 0;
    // The backup program recording on the test's clock and disk, count earlier recordings of ours
    // indexed beside it, one a day from first on, oldest first, 1 MB each, and a file of someone
    // else (holiday.avi).
    void StartOnSmallDisk(bool overwrite, const QDate& first, int count, std::unique_ptr<CKelvo>* kelvo,
                          QStringList* old)
    {
        Prepare(4, "MiniLimitSpace=2\nisCover=" + QByteArray(overwrite ? "true" : "false") + "\n");
        QVERIFY(QDir().mkpath(m_records));
        CKelvoIndex index(m_data);
        for (int i = 0; i < count; ++i) {
            const QDateTime start(first.addDays(i), QTime(8, 0));
            old->append(
                m_records
                + QStringLiteral("/7_Gate_1_1_%1_regular.avi").arg(start.toString(QStringLiteral("yyyyMMdd_hhmmss"))));
            QVERIFY(Write(old->last(), QByteArray(1000000, 'x')));
            CKelvoIndex::Row row;
            row.deviceId = kDevice;
            row.start = start.toSecsSinceEpoch();
            row.end = row.start + 600;
            row.path = old->last();
            QString error;
            QVERIFY2(index.Insert(row, &error), qPrintable(error));
        }
        QVERIFY(Write(m_records + QStringLiteral("/holiday.avi"), QByteArray(100000, 'y'))); // someone else's
        m_capacity = std::numeric_limits<qint64>::max() / 2;
        QVERIFY(MakeOperationLog(m_data, QStringLiteral("admin user")));
        *kelvo = std::make_unique<CKelvo>(m_data, true, QStringLiteral("admin user"));
        (*kelvo)->SetClock([this] { return m_now; });
        (*kelvo)->SetFreeSpace([this](const QString&) { return m_capacity - FolderBytes(m_records); });
        (*kelvo)->SetMarginBytes(kMargin);
        QString error;
        QVERIFY2((*kelvo)->Begin(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
    }
    // Free space just short of the minimum and its margin: removing one old file is enough.
    void ShortByOneFile() { m_capacity = FolderBytes(m_records) + 2 * CKelvo::kGigabyte + kMargin - 500000; }

    // A data folder whose backup program records with overwriting, files of three minutes and 1 GB
    // kept free, on a shared disk (see Mounted).
    std::unique_ptr<CSharedDisk> PrepareSharedDisk()
    {
        Prepare(4, "MiniLimitSpace=1\nisCover=true\nTimePackInterval=3\n");
        return std::make_unique<CSharedDisk>(m_dir->filePath(QStringLiteral("disk")));
    }
    // The client's record folder on a shared disk, beside the backup program's; empty when it
    // cannot be made.
    QString ClientFolderOn(const CSharedDisk& disk)
    {
        const QString folder = disk.Path() + QStringLiteral("/client");
        if (!QDir().mkpath(folder) || !QDir().mkpath(m_records))
            return QString();
        CAppContext::SetProgramFolder(m_dir->filePath(QStringLiteral("bin")));
        return folder;
    }

    // Lines of the operator's log holding part.
    // The backup program recording into a record folder of its own, its first file growing there.
    void StartMarked(std::unique_ptr<CKelvo>* kelvo)
    {
        Prepare(4, "TimePackInterval=3\n");
        BeginMarked(kelvo);
    }
    // The same after Prepare; small: a disk taken to have room, whatever it holds.
    void BeginMarked(std::unique_ptr<CKelvo>* kelvo, bool small = false)
    {
        QVERIFY(MakeOperationLog(m_data, QStringLiteral("admin user")));
        *kelvo = std::make_unique<CKelvo>(m_data, true, QStringLiteral("admin user"));
        (*kelvo)->SetClock([this] { return m_now; });
        if (small)
            (*kelvo)->SetFreeSpace([](const QString&) { return 2 * CKelvo::kGigabyte; });
        QString error;
        QVERIFY2((*kelvo)->Begin(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
    }

    int Said(const QString& part) const
    {
        int n = 0;
        for (const QString& line : OperationLog(m_data, QStringLiteral("admin user")))
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase() { QVERIFY2(m_sim.Start(QString::fromUtf8(kRoster)), qPrintable(m_sim.ErrorText())); }

    // Without a folder in Config.ini the program records where the first-run wizard would have
    // pointed it, beside the other record folders of the data folder.
    void defaultRecordFolder()
    {
        Prepare(0, QByteArray());
        QVERIFY(Write(m_data + QStringLiteral("/Config.ini"), "[Storage]\nBackupRecordPath=\n"));
        const std::unique_ptr<CKelvo> kelvo = Run();
        QVERIFY(kelvo);
        QCOMPARE(kelvo->RecordFolder(), m_data + QStringLiteral("/BackupRecordPath"));
    }

    // A file closes and is indexed once it is as long as the setting asks (a sensible length
    // when the setting is 0); recording goes on in the next file. What is written is the
    // operator's alone.
    void fileLength_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<int>("seconds");
        QTest::newRow("0: the default") << QByteArray("0") << 600;
        QTest::newRow("missing") << QByteArray() << 600;
        QTest::newRow("3 minutes") << QByteArray("3") << 180;
        QTest::newRow("above the dialog's 120") << QByteArray("500") << 7200;
    }
    void fileLength()
    {
        QFETCH(QByteArray, setting);
        QFETCH(int, seconds);
        Prepare(4, setting.isNull() ? QByteArray() : "TimePackInterval=" + setting + "\n");
        auto kelvo = Run();
        QVERIFY(kelvo);
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        const QString first = Files().first();
        m_now = m_now.addSecs(seconds - 1);
        kelvo->Tick();
        QCOMPARE(Rows(m_data).size(), 0); // not yet
        QCOMPARE(Files().size(), 1);
        m_now = m_now.addSecs(1);
        kelvo->Tick();
        const QList<Row> rows = Rows(m_data);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].path, m_records + QLatin1Char('/') + first);
        // The row spans what the file plays (seconds of the test's run), not the file length on
        // the test's clock, whose ticks come faster than pictures.
        int64_t playsMs = 0;
        std::string why;
        QVERIFY2(CRecordLength::Read(QFile::encodeName(rows[0].path).toStdString(), &playsMs, &why), why.c_str());
        QVERIFY2(
            qAbs((rows[0].end - rows[0].start) * 1000 - playsMs) <= 500,
            qPrintable(QStringLiteral("row of %1 s, file of %2 ms").arg(rows[0].end - rows[0].start).arg(playsMs)));
        QVERIFY(rows[0].end - rows[0].start < seconds);
        QCOMPARE(rows[0].type, 3);
        QVERIFY(Pictures(rows[0].path) > 0);
        QCOMPARE(Files().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000); // the next file, from the same stream

        // User, group and other bits: only the user's.
        const auto modes = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x0fff); };
        QCOMPARE(modes(rows[0].path), int(QFileDevice::ReadUser | QFileDevice::WriteUser));
        QCOMPARE(modes(m_records), int(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
        QCOMPARE(modes(QFileInfo(m_records).path()), modes(m_records)); // the folder made for it too
        kelvo.reset();
        QCOMPARE(Rows(m_data).size(), 2); // the last one indexed at the end
    }

    // Motion and alarm periods record while the event is on and for Linkpackettime minutes
    // after, indexed as motion or alarm recordings; a regular period's file gives way to one of
    // the event's kind.
    void eventPeriods_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("recordType");
        QTest::newRow("motion period, motion") << 2 << QStringLiteral("1 0") << 2;
        QTest::newRow("alarm period, listed input") << 1 << QStringLiteral("0 0") << 1;
        QTest::newRow("every kind, motion") << 7 << QStringLiteral("1 0") << 2;
    }
    void eventPeriods()
    {
        QFETCH(int, period);
        QFETCH(QString, event);
        QFETCH(int, recordType);
        Prepare(period, QByteArray());
        auto kelvo = Run();
        QVERIFY(kelvo);
        const bool regular = period & 4;
        if (regular)
            QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        else
            QVERIFY(Files().isEmpty());
        const int before = Files().size();
        QCOMPARE(m_sim.Control(QStringLiteral("alarm CAM %1 on").arg(event)), QStringLiteral("OK"));
        QTRY_VERIFY_WITH_TIMEOUT(Files().size() == before + 1, 20000);
        QVERIFY(Files().first().contains(recordType == 2 ? QLatin1String("_motion") : QLatin1String("_alarm")));
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        const qint64 eventStart = m_now.toSecsSinceEpoch();
        QCOMPARE(m_sim.Control(QStringLiteral("alarm CAM %1 off").arg(event)), QStringLiteral("OK"));
        m_now = m_now.addSecs(30);
        kelvo->Tick();
        QCOMPARE(Files().size(), before + 1); // a minute after the event is still recorded
        QCOMPARE(Rows(m_data).size(), regular ? 1 : 0);
        // The end of the event comes in at some moment of the test's clock: each look a minute
        // later, until the file closes.
        QTRY_VERIFY_WITH_TIMEOUT((m_now = m_now.addSecs(61), kelvo->Tick(), Rows(m_data).size() == (regular ? 2 : 1)),
                                 20000);
        const Row last = Rows(m_data).last();
        QCOMPARE(last.type, recordType);
        QCOMPARE(last.start, eventStart);
        QVERIFY(Pictures(last.path) > 0);
        QCOMPARE(Files().size(), before + 1 + (regular ? 1 : 0)); // back to regular, or nothing
    }

    // Below the minimum free space the oldest recordings of ours go first when overwriting is
    // on; otherwise recording stops until there is room, and another program's file is never
    // touched.
    void diskPolicy_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("overwrite") << true;
        QTest::newRow("no overwrite") << false;
    }
    void diskPolicy()
    {
        QFETCH(bool, overwrite);
        // Three earlier recordings of ours, oldest first, and a file of someone else.
        std::unique_ptr<CKelvo> kelvo;
        QStringList old;
        StartOnSmallDisk(overwrite, QDate(2026, 12, 10), 3, &kelvo, &old);
        if (QTest::currentTestFailed())
            return;
        qint64& capacity = m_capacity;
        const QString foreign = m_records + QStringLiteral("/holiday.avi");
        const QString recording = m_records + QLatin1Char('/') + Files().first();

        // Just short of the minimum and its margin: one old file more would be enough. The oldest
        // is read-only: the operator keeps it, and the next oldest goes instead, named in the log.
        QVERIFY(QFile::setPermissions(old[0], QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        capacity = FolderBytes(m_records) + 2 * CKelvo::kGigabyte + (overwrite ? kMargin : 0) - 500000;
        kelvo->Tick();
        if (overwrite) {
            QVERIFY(QFile::exists(old[0]) && QFile::exists(old[2]));
            QVERIFY(!QFile::exists(old[1]));
            QCOMPARE(Rows(m_data).size(), 2); // its row went with it
            const QString said = OperationLog(m_data, QStringLiteral("admin user")).join('\n');
            QVERIFY2(said.contains(old[1]) && said.contains(QLatin1String("2026-12-11 08:00:00"))
                         && said.contains(QLatin1String("minimum free space")) && !said.contains(old[0]),
                     qPrintable(said));
            QVERIFY(!kelvo->IsDiskFull());
            QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000); // still recording
        } else {
            QVERIFY(kelvo->IsDiskFull());
            // The operator's log says why.
            QVERIFY2(OperationLog(m_data, QStringLiteral("admin user"))
                         .join('\n')
                         .contains(QLatin1String("overwriting is off")),
                     qPrintable(OperationLog(m_data, QStringLiteral("admin user")).join('\n')));
            for (const QString& path : old)
                QVERIFY(QFile::exists(path));
            // The file being written is closed and indexed; no new one starts.
            QCOMPARE(Rows(m_data).size(), 4);
            QCOMPARE(Rows(m_data).last().path, recording);
            const int files = Files().size();
            m_now = m_now.addSecs(5);
            kelvo->Tick();
            QCOMPARE(Files().size(), files);
            // Room again: recording goes on.
            capacity = std::numeric_limits<qint64>::max() / 2;
            kelvo->Tick();
            QVERIFY(!kelvo->IsDiskFull());
            QTRY_VERIFY_WITH_TIMEOUT(Files().size() == files + 1, 20000);
        }
        // Nothing left of ours to remove and still short: recording stops in both cases.
        capacity = FolderBytes(m_records) + CKelvo::kGigabyte;
        kelvo->Tick();
        kelvo->Tick();
        QVERIFY(kelvo->IsDiskFull());
        QVERIFY(QFile::exists(foreign));
        const QStringList log = OperationLog(m_data, QStringLiteral("admin user"));
        // The last word on recording says it stopped; the files removed on the way are named around it.
        const QStringList states = log.filter(
            QRegularExpression(QStringLiteral("^Backup recording (stopped|goes on)")));
        QVERIFY2(!states.isEmpty() && states.last().startsWith(QLatin1String("Backup recording stopped")),
                 qPrintable(log.join('\n')));
    }

    // A recording open in the client's player stays while the cleanup makes room, and the next
    // oldest goes instead; the operator's log names it when nothing else is left. Once the player
    // lets it go, it goes.
    void cleanupPassesPlayedFiles_data()
    {
        QTest::addColumn<bool>("otherProcess");
        QTest::newRow("shared lock of another open file") << false;
        QTest::newRow("the client's player in another process") << true;
    }
    void cleanupPassesPlayedFiles()
    {
        QFETCH(bool, otherProcess);
        std::unique_ptr<CKelvo> kelvo;
        QStringList old;
        StartOnSmallDisk(true, QDate(2026, 12, 10), 3, &kelvo, &old);
        if (QTest::currentTestFailed())
            return;
        int fd = -1;
        QProcess player;
        auto release = [&] {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            if (player.state() != QProcess::NotRunning) {
                player.closeWriteChannel(); // the player ends with its input
                if (!player.waitForFinished(30000))
                    player.kill();
            }
        };
        const auto end = qScopeGuard(release);
        if (otherProcess) {
            player.start(QStringLiteral(FILE_HOLDER), {old[0]});
            QVERIFY(player.waitForStarted(30000));
            QTRY_VERIFY_WITH_TIMEOUT(player.canReadLine() || player.state() != QProcess::Running, 30000);
            QCOMPARE(player.readLine().trimmed(), QByteArray("held"));
        } else {
            fd = ::open(QFile::encodeName(old[0]).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QVERIFY(::flock(fd, LOCK_SH | LOCK_NB) == 0);
        }

        ShortByOneFile();
        kelvo->Tick();
        QVERIFY(QFile::exists(old[0]));
        QVERIFY(!QFile::exists(old[1]));
        QVERIFY(QFile::exists(old[2]));
        QVERIFY(!kelvo->IsDiskFull());

        // Far too short: the rest goes, the played file stays and is named.
        m_capacity = FolderBytes(m_records) + CKelvo::kGigabyte;
        kelvo->Tick();
        QVERIFY(QFile::exists(old[0]));
        QVERIFY(!QFile::exists(old[2]));
        QVERIFY(kelvo->IsDiskFull());
        const QStringList log = OperationLog(m_data, QStringLiteral("admin user"));
        const int stop = log.indexOf(QRegularExpression(QStringLiteral("Backup recording stopped.*")));
        QVERIFY2(stop >= 0 && stop + 1 < log.size()
                     && log[stop + 1].contains(QLatin1String("kept because they are read-only or open in a player"))
                     && log[stop + 1].contains(QFileInfo(old[0]).fileName()),
                 qPrintable(log.join('\n')));

        release();
        kelvo->Tick();
        QVERIFY(!QFile::exists(old[0]));
        for (const Row& row : Rows(m_data))
            QVERIFY(row.path != old[0]);
    }

    // What the start's mend kept of a recording (its name and ".kept") goes with it and counts in
    // the room made: the oldest recording and its kept bytes free enough together, so the next
    // oldest stays.
    void keptBytesGoWithTheirRecording()
    {
        std::unique_ptr<CKelvo> kelvo;
        QStringList old;
        StartOnSmallDisk(true, QDate(2026, 12, 10), 3, &kelvo, &old);
        if (QTest::currentTestFailed())
            return;
        const QString kept = old[0] + QStringLiteral(".kept");
        QVERIFY(Write(kept, QByteArray(2000000, 'k')));
        // Short by more than one recording, less than one with its kept bytes.
        m_capacity = FolderBytes(m_records) + 2 * CKelvo::kGigabyte + kMargin - 2500000;
        kelvo->Tick();
        QVERIFY(!QFile::exists(old[0]));
        QVERIFY(!QFile::exists(kept));
        QVERIFY(QFile::exists(old[1]) && QFile::exists(old[2]));
        QVERIFY(!kelvo->IsDiskFull());
    }

    // The margin above the minimum is what the channel being recorded writes until the next look
    // (a second), measured from its file: a disk 16 MB above the minimum keeps every recording,
    // however fresh or old.
    void marginFollowsTheRecording()
    {
        std::unique_ptr<CKelvo> kelvo;
        QStringList old;
        StartOnSmallDisk(true, QDate(2026, 12, 10), 3, &kelvo, &old);
        if (QTest::currentTestFailed())
            return;
        kelvo->SetMarginBytes(-1); // measured
        m_capacity = FolderBytes(m_records) + 2 * CKelvo::kGigabyte + 16 * 1024 * 1024;
        QTRY_VERIFY_WITH_TIMEOUT((m_now = m_now.addSecs(1), kelvo->Tick(), kelvo->LastMarginBytes() > 0), 20000);
        for (int look = 0; look < 5; ++look) {
            m_now = m_now.addSecs(1);
            kelvo->Tick();
            QVERIFY2(kelvo->LastMarginBytes() > 0 && kelvo->LastMarginBytes() < 16 * 1024 * 1024,
                     qPrintable(QString::number(kelvo->LastMarginBytes())));
        }
        for (const QString& path : std::as_const(old))
            QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(Said(QStringLiteral("was removed")), 0);
        QVERIFY(!kelvo->IsDiskFull());
        // Nothing recorded: nothing kept above the minimum.
        kelvo->Handle(CKelvoLink::Pause);
        kelvo->Tick();
        QCOMPARE(kelvo->LastMarginBytes(), qint64(0));
    }

    // On a disk shared with the client the disk loses what both write: while the client writes
    // faster than the channel, the margin kept until the next look is the disk's measured fall, so
    // the client's writes between two looks never take free space under the minimum while older
    // recordings may go; they go oldest first.
    void marginCountsTheClientsWrites()
    {
        std::unique_ptr<CKelvo> kelvo;
        QStringList old;
        StartOnSmallDisk(true, QDate(2026, 12, 1), 12, &kelvo, &old);
        if (QTest::currentTestFailed())
            return;
        constexpr qint64 kMb = 1024 * 1024, kClientPerSecond = 2 * kMb;
        kelvo->SetMarginBytes(-1); // measured
        const QDateTime begun = m_now;
        kelvo->Writes().SetClock([&] { return begun.msecsTo(m_now); });
        const qint64 minimum = 2 * CKelvo::kGigabyte;
        // Free space 6 MB above the minimum; the client's file, elsewhere on the disk, is the part
        // of the capacity taken.
        m_capacity = FolderBytes(m_records) + minimum + 6 * kMb;
        const auto free = [&] { return m_capacity - FolderBytes(m_records); };
        for (int second = 0; second < 8; ++second) {
            m_capacity -= kClientPerSecond;
            QVERIFY2(
                free() >= minimum,
                qPrintable(QStringLiteral("second %1: %2 bytes under the minimum").arg(second).arg(minimum - free())));
            m_now = m_now.addSecs(1);
            kelvo->Tick();
        }
        QVERIFY2(kelvo->LastMarginBytes() >= kClientPerSecond, qPrintable(QString::number(kelvo->LastMarginBytes())));
        QVERIFY(!kelvo->IsDiskFull());
        int gone = 0;
        while (gone < old.size() && !QFile::exists(old[gone]))
            ++gone;
        QVERIFY2(gone >= 8, qPrintable(QString::number(gone)));
        for (int i = gone; i < old.size(); ++i)
            QVERIFY2(QFile::exists(old[i]), qPrintable(old[i]));
    }

    // The client and the backup program record on one disk near the minimum (a tmpfs of its own,
    // both keeping 1 GB free), each keeping above it what its own running recordings write until
    // its next look. The backup program's fresh files stay while the disk holds that; as the
    // client's recording fills the disk, the oldest recordings there go first, whichever program
    // made them: the backup program's of two days ago, then the client's of yesterday; once the
    // backup program is short itself, the client's older recordings go before its fresh ones.
    // Each removal's line says the free space and the margin kept.
    void sharedDiskKeepsFreshFiles()
    {
        const std::unique_ptr<CSharedDisk> shared = PrepareSharedDisk();
        if (!shared->Mounted())
            QSKIP(shared->Reason().c_str());
        const CSharedDisk& disk = *shared;
        constexpr qint64 kMb = CSharedDisk::kMb;
        const auto freeNow = [&] { return disk.Free(); };
        const auto fillTo = [&](qint64 aboveMinimum) { return disk.FillTo(aboveMinimum); };
        const QString clientFolder = ClientFolderOn(disk);
        QVERIFY(!clientFolder.isEmpty());

        // The client's recordings of yesterday, a minute apart, 1 MB each.
        CClientCleanup client(m_data, clientFolder, CFreeSpaceRule::MinimumBytes(1));
        QStringList yesterday;
        for (int i = 0; i < 20; ++i) {
            const QDateTime start(QDate(2026, 12, 13), QTime(8, i));
            yesterday << clientFolder + QStringLiteral("/rec%1.h264").arg(i, 2, 10, QChar('0'));
            QVERIFY(Write(yesterday.last(), QByteArray(int(kMb), 'c')));
            QVERIFY(client.Enter(kDevice, yesterday.last(), start.toSecsSinceEpoch(), start.toSecsSinceEpoch() + 60));
        }
        // The backup program's recordings of two days ago, 2 MB each.
        QStringList older;
        {
            CKelvoIndex index(m_data);
            for (int i = 0; i < 3; ++i) {
                const QDateTime start(QDate(2026, 12, 12), QTime(8, i));
                older << m_records
                        + QStringLiteral("/7_Gate_1_1_%1_regular.avi")
                              .arg(start.toString(QStringLiteral("yyyyMMdd_hhmmss")));
                QVERIFY(Write(older.last(), QByteArray(int(2 * kMb), 'x')));
                CKelvoIndex::Row row;
                row.deviceId = kDevice;
                row.start = start.toSecsSinceEpoch();
                row.end = row.start + 60;
                row.path = older.last();
                QString error;
                QVERIFY2(index.Insert(row, &error), qPrintable(error));
            }
        }
        // The backup program records, on its real disk, with files of the last minutes.
        QVERIFY(MakeOperationLog(m_data, QStringLiteral("admin user")));
        auto kelvo = std::make_unique<CKelvo>(m_data, true, QStringLiteral("admin user"));
        kelvo->SetClock([this] { return m_now; });
        QString error;
        QVERIFY2(kelvo->Begin(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        QStringList fresh;
        FinishFiles(*kelvo, 3, &fresh);
        QVERIFY(!QTest::currentTestFailed());

        // 24 MB above the minimum; the client records 2 MB a second, so it keeps 10 MB.
        QVERIFY(fillTo(24 * kMb));
        qint64 nowMs = 0;
        CRecordingWrites::SetClock([&] { return nowMs; });
        const auto restoreClock = qScopeGuard([] { CRecordingWrites::SetClock(nullptr); });
        // Both programs measure the disk's fall on the test's time.
        kelvo->Writes().SetClock([&] { return nowMs; });
        const auto restoreBackupClock = qScopeGuard([&] {
            if (kelvo)
                kelvo->Writes().SetClock(nullptr);
        });
        const QString live = clientFolder + QStringLiteral("/live.h264");
        auto recording = std::make_unique<CRecordingWrites::Entry>(live);
        QFile out(live);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (int second = 0; second < 12; ++second) {
            QCOMPARE(out.write(QByteArray(int(2 * kMb), 'l')), 2 * kMb);
            QVERIFY(out.flush());
            nowMs += 1000;
            m_now = m_now.addSecs(1);
            kelvo->Tick();
            client.Look();
            for (const QString& path : std::as_const(fresh))
                QVERIFY2(QFile::exists(path), qPrintable(QStringLiteral("second %1: %2").arg(second).arg(path)));
            QVERIFY2(kelvo->LastMarginBytes() < 8 * kMb, qPrintable(QString::number(kelvo->LastMarginBytes())));
            QVERIFY(freeNow() >= CKelvo::kGigabyte);
        }
        QCOMPARE(Said(QStringLiteral("was removed")), 0);
        // The oldest on the disk went first: the backup program's of two days ago, then yesterday's.
        for (const QString& path : std::as_const(older))
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        int gone = 0;
        while (gone < yesterday.size() && !QFile::exists(yesterday[gone]))
            ++gone;
        // 24 MB written from 24 MB above the minimum, 10 MB kept above it: 6 MB of the backup
        // program's and 4 files of the client's at least.
        QVERIFY2(gone >= 4, qPrintable(QString::number(gone)));
        for (int i = gone; i < yesterday.size(); ++i)
            QVERIFY2(QFile::exists(yesterday[i]), qPrintable(yesterday[i])); // the oldest went first
        const QStringList told = client.Told();
        const QStringList removedByClient = older + yesterday.mid(0, gone);
        QCOMPARE(told.size(), removedByClient.size());
        for (int i = 0; i < told.size(); ++i)
            QVERIFY2(ClientSaysRemoved(told[i], removedByClient[i]), qPrintable(told[i]));

        // The client stops; once its writes are older than the looks the margin counts, the disk
        // falls 3 MB short of what the backup program keeps.
        recording.reset();
        out.close();
        for (qint64 ms = 0; ms <= CDiskDrop::kSpanMs; ms += 1000) {
            nowMs += 1000;
            m_now = m_now.addSecs(1);
            kelvo->Tick();
        }
        const qint64 margin = kelvo->LastMarginBytes();
        QVERIFY2(margin < 2 * kMb, qPrintable(QString::number(margin)));
        QVERIFY(fillTo(margin - 3 * kMb));
        m_now = m_now.addSecs(1);
        kelvo->Tick();
        QVERIFY(!QFile::exists(yesterday[gone]));
        for (const QString& path : std::as_const(fresh))
            QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(!kelvo->IsDiskFull());
        QVERIFY(freeNow() >= CKelvo::kGigabyte);
        const QStringList removals =
            OperationLog(m_data, QStringLiteral("admin user")).filter(QStringLiteral("was removed"));
        // 3 MB short: three or four files of 1 MB, the client's oldest ones.
        QVERIFY(removals.size() >= 3 && removals.size() <= 4);
        for (int i = 0; i < removals.size(); ++i)
            QVERIFY2(removals[i].contains(yesterday[gone + i]) && removals[i].contains(QLatin1String("its disk had "))
                         && removals[i].contains(QLatin1String("the minimum free space of 1.0 GB")),
                     qPrintable(removals[i]));
        // The later ones stay.
        for (int i = gone + int(removals.size()); i < yesterday.size(); ++i)
            QVERIFY(QFile::exists(yesterday[i]));
        kelvo.reset();
    }

    // Both programs record on one disk past the minimum (a tmpfs of its own, 1 GB kept free),
    // with recordings of either from yesterday lying there, a minute apart and interleaved. The
    // oldest recording goes first whichever program made it: the client's cleanup takes the backup
    // program's and the backup program's takes the client's, each removal logged with the file,
    // its recording time, the free space and what is kept. Neither stops while an older recording
    // may go. What must stay stays: read-only files of either, a client's file open in its player,
    // and the files both programs write now, even with rows of an older time (as a start's scan
    // would enter them). Once only those are left, both say so with the words of the README and the
    // backup program stops.
    void sharedDiskOldestGoesFirst()
    {
        const std::unique_ptr<CSharedDisk> shared = PrepareSharedDisk();
        if (!shared->Mounted())
            QSKIP(shared->Reason().c_str());
        const CSharedDisk& disk = *shared;
        constexpr qint64 kMb = CSharedDisk::kMb;
        const QString clientFolder = ClientFolderOn(disk);
        QVERIFY(!clientFolder.isEmpty());
        CClientCleanup client(m_data, clientFolder, CFreeSpaceRule::MinimumBytes(1));
        CKelvoIndex index(m_data);
        const auto at = [](int hour, int minute) { return QDateTime(QDate(2026, 12, 13), QTime(hour, minute)); };
        const auto clientFile = [&](const QString& name, const QDateTime& start) {
            const QString path = clientFolder + QLatin1Char('/') + name;
            return Write(path, QByteArray(int(kMb), 'c'))
                    && client.Enter(kDevice, path, start.toSecsSinceEpoch(), start.toSecsSinceEpoch() + 60)
                ? path
                : QString();
        };
        const auto backupRow = [&](const QString& path, const QDateTime& start) {
            CKelvoIndex::Row row;
            row.deviceId = kDevice;
            row.start = start.toSecsSinceEpoch();
            row.end = row.start + 60;
            row.path = path;
            QString error;
            return index.Insert(row, &error);
        };
        const auto backupFile = [&](const QDateTime& start) {
            const QString path = m_records
                + QStringLiteral("/7_Gate_1_1_%1_regular.avi").arg(start.toString(QStringLiteral("yyyyMMdd_hhmmss")));
            return Write(path, QByteArray(int(kMb), 'x')) && backupRow(path, start) ? path : QString();
        };
        // Yesterday's recordings that may go, in the order they began: the client's at even
        // minutes, the backup program's at odd ones.
        QStringList mayGo;
        for (int i = 0; i < 24; ++i) {
            mayGo << (i % 2 == 0 ? clientFile(QStringLiteral("rec%1.h264").arg(i, 2, 10, QChar('0')), at(8, i))
                                 : backupFile(at(8, i)));
            QVERIFY(!mayGo.last().isEmpty());
        }
        // Older ones that must stay: read-only of either program, one open in the client's player.
        const QString clientReadOnly = clientFile(QStringLiteral("kept.h264"), at(7, 0));
        const QString backupReadOnly = backupFile(at(7, 1));
        const QString played = clientFile(QStringLiteral("played.h264"), at(7, 2));
        QVERIFY(!clientReadOnly.isEmpty() && !backupReadOnly.isEmpty() && !played.isEmpty());
        for (const QString& path : {clientReadOnly, backupReadOnly})
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        const CFilesInUse::Hold player(played);

        // The backup program records.
        QVERIFY(MakeOperationLog(m_data, QStringLiteral("admin user")));
        auto kelvo = std::make_unique<CKelvo>(m_data, true, QStringLiteral("admin user"));
        kelvo->SetClock([this] { return m_now; });
        QString error;
        QVERIFY2(kelvo->Begin(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        const QString backupLive = m_records + QLatin1Char('/') + Files().first();
        // The client records, its file held as its recorder holds it.
        const QString clientLive = clientFolder + QStringLiteral("/live.h264");
        QFile out(clientLive);
        QVERIFY(out.open(QIODevice::WriteOnly));
        auto recorder = std::make_unique<CFilesInUse::Hold>(clientLive);
        qint64 nowMs = 0;
        CRecordingWrites::SetClock([&] { return nowMs; });
        const auto restoreClock = qScopeGuard([] { CRecordingWrites::SetClock(nullptr); });
        // Both programs measure the disk's fall on the test's time.
        kelvo->Writes().SetClock([&] { return nowMs; });
        const auto restoreBackupClock = qScopeGuard([&] {
            if (kelvo)
                kelvo->Writes().SetClock(nullptr);
        });
        auto recording = std::make_unique<CRecordingWrites::Entry>(clientLive);
        // Both files being written have rows of an older time too.
        QVERIFY(client.Enter(kDevice, clientLive, at(6, 0).toSecsSinceEpoch(), at(6, 1).toSecsSinceEpoch()));
        QVERIFY(backupRow(backupLive, at(6, 1)));
        const QStringList mustStay{clientReadOnly, backupReadOnly, played, clientLive, backupLive};

        // What is gone is always the oldest of what may go, whichever program made it.
        const auto goneInOrder = [&](int* gone) {
            *gone = 0;
            while (*gone < mayGo.size() && !QFile::exists(mayGo[*gone]))
                ++*gone;
            for (int i = *gone; i < mayGo.size(); ++i)
                if (!QFile::exists(mayGo[i]))
                    return false;
            return true;
        };
        const auto backupLog = [&] { return OperationLog(m_data, QStringLiteral("admin user")); };

        // 24 MB above the minimum; the client writes 2 MB a second and keeps 10 MB above it.
        QVERIFY(disk.FillTo(24 * kMb));
        int gone = 0;
        for (int second = 0; second < 12; ++second) {
            QCOMPARE(out.write(QByteArray(int(2 * kMb), 'l')), 2 * kMb);
            QVERIFY(out.flush());
            nowMs += 1000;
            m_now = m_now.addSecs(1);
            kelvo->Tick();
            client.Look();
            QVERIFY2(goneInOrder(&gone), qPrintable(QStringLiteral("second %1").arg(second)));
            for (const QString& path : mustStay)
                QVERIFY2(QFile::exists(path), qPrintable(QStringLiteral("second %1: %2").arg(second).arg(path)));
            QVERIFY(!kelvo->IsDiskFull());
            QVERIFY(disk.Free() >= CKelvo::kGigabyte);
        }
        QVERIFY2(gone >= 10, qPrintable(QString::number(gone)));
        // The client's cleanup took the backup program's recordings in their turn, and said so.
        QStringList told = client.Told();
        QVERIFY2(told.size() == gone, qPrintable(told.join('\n')));
        for (int i = 0; i < gone; ++i)
            QVERIFY2(ClientSaysRemoved(told[i], mayGo[i])
                         && told[i].contains(at(8, i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                     qPrintable(told[i]));

        // The client stops writing; the disk falls 3.5 MB short of what the backup program keeps:
        // it removes the oldest, the client's as well as its own.
        recording.reset();
        out.close();
        m_now = m_now.addSecs(1);
        kelvo->Tick();
        const int before = gone;
        QVERIFY(disk.FillTo(kelvo->LastMarginBytes() - 3 * kMb - kMb / 2));
        m_now = m_now.addSecs(1);
        kelvo->Tick();
        QVERIFY(goneInOrder(&gone));
        QVERIFY2(gone >= before + 4, qPrintable(QStringLiteral("%1 of %2").arg(gone).arg(before)));
        QVERIFY(!kelvo->IsDiskFull());
        QVERIFY(disk.Free() >= CKelvo::kGigabyte);
        for (const QString& path : mustStay)
            QVERIFY2(QFile::exists(path), qPrintable(path));
        const QStringList removals = backupLog().filter(QStringLiteral("was removed"));
        QCOMPARE(removals.size(), gone - before);
        for (int i = before; i < gone; ++i) {
            const QString& line = removals[i - before];
            QVERIFY2(line.contains(mayGo[i]) && line.contains(at(8, i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                         && line.contains(QLatin1String("its disk had "))
                         && line.contains(QLatin1String("the minimum free space of 1.0 GB"))
                         && line.startsWith(i % 2 == 0 ? QLatin1String("The client's recording ")
                                                       : QLatin1String("The backup recording ")),
                     qPrintable(line));
        }

        // Far short: everything that may go goes, by either program; then only what must stay is
        // left, and both say so. The backup program stops.
        QVERIFY(disk.FillTo(-64 * kMb));
        for (int look = 0; look < 5 && !kelvo->IsDiskFull(); ++look) {
            m_now = m_now.addSecs(1);
            kelvo->Tick();
            client.Look();
        }
        client.Look();
        QVERIFY(kelvo->IsDiskFull());
        QVERIFY(goneInOrder(&gone));
        QCOMPARE(gone, int(mayGo.size()));
        for (const QString& path : {clientReadOnly, backupReadOnly, played, clientLive})
            QVERIFY2(QFile::exists(path), qPrintable(path));
        const QStringList log = backupLog();
        const int stop = log.indexOf(QRegularExpression(
            QStringLiteral("^Backup recording stopped: the disk of .* less than the 1 GB kept free \\(no older "
                           "recording is left that may be removed\\)$")));
        QVERIFY2(stop >= 0 && stop + 1 < log.size() && log[stop + 1].contains(QLatin1String("are kept because"))
                     && log[stop + 1].contains(QFileInfo(clientReadOnly).fileName())
                     && log[stop + 1].contains(QFileInfo(backupReadOnly).fileName())
                     && log[stop + 1].contains(QFileInfo(played).fileName())
                     && log[stop + 1].contains(QFileInfo(clientLive).fileName()),
                 qPrintable(log.join('\n')));
        told = client.Told();
        QVERIFY2(!told.isEmpty()
                     && told.last().contains(QLatin1String("no older recording is left that may be removed"))
                     && told.last().contains(QLatin1String("Kept because they are read-only, recorded or played now"))
                     && told.last().contains(clientReadOnly) && told.last().contains(backupReadOnly)
                     && told.last().contains(played) && told.last().contains(clientLive),
                 qPrintable(told.join('\n')));
        recorder.reset();
        kelvo.reset();
    }

    // However many of the oldest stay (read-only here), the cleanup goes on to the next oldest.
    void cleanupGoesPastManyKept()
    {
        std::unique_ptr<CKelvo> kelvo;
        QStringList old;
        StartOnSmallDisk(true, QDate(2026, 11, 1), CKelvo::kRemovedPerLook + 2, &kelvo, &old);
        if (QTest::currentTestFailed())
            return;
        const QString newest = old.takeLast();
        for (const QString& path : std::as_const(old))
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        ShortByOneFile();
        kelvo->Tick();
        QVERIFY(!QFile::exists(newest));
        for (const QString& path : std::as_const(old))
            QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(!kelvo->IsDiskFull());
    }

    // Files the index does not take are kept with their rows: the operator's log says so once,
    // the rows go in, in order, when the index takes them again, and the log says that too.
    void refusedIndexRowsKept()
    {
        std::unique_ptr<CKelvo> kelvo;
        QStringList finished;
        StartWithRefusingIndex(&kelvo, &finished);
        QVERIFY(!QTest::currentTestFailed());
        FinishFiles(*kelvo, 2, &finished);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(Rows(m_data).size(), 1);
        QCOMPARE(Said(QStringLiteral("Backup recordings are kept but the index does not take them")), 1);

        QVERIFY(ExecIndex(m_data, QStringLiteral("DROP TRIGGER refuse")));
        m_now = m_now.addSecs(30); // tried again a minute after the last refusal, not before
        kelvo->Tick();
        QCOMPARE(Rows(m_data).size(), 1);
        m_now = m_now.addSecs(31);
        kelvo->Tick();
        const QList<Row> rows = Rows(m_data);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].path, finished[1]);
        QCOMPARE(rows[2].path, finished[2]);
        QCOMPARE(Said(QStringLiteral("The index takes backup recordings again")), 1);
    }

    // Past the bound of kept rows a refused file is dropped from the index (it stays on disk for
    // the next start's scan): the operator's log says so once when the drops begin, and once with
    // the count and the files when the index takes rows again; the kept row goes in.
    void refusedIndexRowsBounded()
    {
        std::unique_ptr<CKelvo> kelvo;
        QStringList finished;
        StartWithRefusingIndex(&kelvo, &finished, 1);
        QVERIFY(!QTest::currentTestFailed());
        FinishFiles(*kelvo, 3, &finished);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(Said(QStringLiteral("Backup recordings are kept but the index does not take them")), 1);
        QCOMPARE(Said(QStringLiteral("1 backup recordings wait for the index")), 1);
        QCOMPARE(Said(QStringLiteral("were not entered in the index")), 0);

        QVERIFY(ExecIndex(m_data, QStringLiteral("DROP TRIGGER refuse")));
        m_now = m_now.addSecs(61);
        kelvo->Tick();
        const QList<Row> rows = Rows(m_data);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].path, finished[1]);
        QCOMPARE(Said(QStringLiteral("The index takes backup recordings again")), 1);
        const QString dropped = QStringLiteral("2 backup recordings were not entered in the index (%1, %2)")
                                    .arg(QFileInfo(finished[2]).fileName(), QFileInfo(finished[3]).fileName());
        QCOMPARE(Said(dropped), 1);
    }

    // A recording still open when the program ended is read as far as it can be, given an index
    // of its own and indexed with the time it holds; nothing readable is lost, a file with no
    // readable picture is kept as it is, files of other programs are left alone.
    void crashedFilesIndexed()
    {
        Prepare(0, QByteArray());
        QVERIFY(QDir().mkpath(m_records));
        STestStreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 10;
        spec.seconds = 4;
        spec.keyInterval = 10;
        std::vector<SMediaFrame> frames;
        std::string why;
        QVERIFY2(CTestPictureEncoder::EncodeLoop(spec, std::string(), frames, &why), why.c_str());
        // The writer ends mid-file: what it had handed to the file is all there is, the last
        // picture cut short.
        const QString writing = m_dir->filePath(QStringLiteral("writing.avi"));
        CRecordWriter w;
        QVERIFY2(w.Open(QFile::encodeName(writing).toStdString(), 1, &why), why.c_str());
        for (SMediaFrame f : frames) {
            f.header.timestampMs += 1700000000000;
            QVERIFY(w.Write(f, &why));
        }
        w.Flush();
        QFile partial(writing);
        QVERIFY(partial.open(QIODevice::ReadOnly));
        const QByteArray bytes = partial.readAll();
        partial.close();
        // Closed by the writer the program records with, the header says what the file holds.
        QVERIFY(w.Close());
        QVERIFY(!CKelvoFileName::IsUnfinished(writing));
        const QString crashed = m_records + QStringLiteral("/7_Gate_1_2_20261214_093000_motion.avi");
        QVERIFY(Write(crashed, bytes.left(bytes.size() - 300)));
        bool indexed = true;
        const int readable = Pictures(crashed, &indexed);
        QVERIFY(readable >= 30);
        QVERIFY(!indexed);
        // The client's start tells it by its header alone and leaves it to this program.
        QVERIFY(CKelvoFileName::IsUnfinished(crashed));
        const QString garbage = m_records + QStringLiteral("/7_Gate_1_1_20261214_093000_regular.avi");
        QVERIFY(Write(garbage, QByteArray(5000, 'z')));
        const QString foreign = m_records + QStringLiteral("/holiday.avi");
        QVERIFY(Write(foreign, bytes.left(bytes.size() - 300)));

        auto kelvo = Run(false);
        QVERIFY(kelvo);
        const QList<Row> rows = Rows(m_data);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].path, crashed);
        QCOMPARE(rows[0].type, 2);
        QCOMPARE(rows[0].start, QDateTime(QDate(2026, 12, 14), QTime(9, 30)).toSecsSinceEpoch());
        const qint64 held = (readable + spec.fps - 1) / spec.fps; // seconds of readable pictures
        QVERIFY2(qAbs(rows[0].end - rows[0].start - held) <= 1,
                 qPrintable(QStringLiteral("%1 s indexed, %2 s readable").arg(rows[0].end - rows[0].start).arg(held)));
        QCOMPARE(Pictures(crashed, &indexed), readable); // every readable picture kept
        QVERIFY(indexed);
        QVERIFY(!CKelvoFileName::IsUnfinished(crashed));
        QCOMPARE(QFileInfo(garbage).size(), qint64(5000));
        QCOMPARE(QFileInfo(foreign).size(), qint64(bytes.size() - 300));
        // A second start finds nothing more to do.
        kelvo.reset();
        kelvo = Run(false);
        QVERIFY(kelvo);
        QCOMPARE(Rows(m_data).size(), 1);
    }

    // The record disk fills while the free-space look still sees room (another program filled
    // it since): the file ends where the write failed, is indexed up to its last picture, the
    // operator's log says why, and once the disk has room a new file records again.
    void fullDiskEndsTheFile()
    {
        Prepare(4, "TimePackInterval=3\n");
        const CSmallDisk disk(m_dir->filePath(QStringLiteral("disk")).toStdString(), 1024);
        if (!disk.Mounted())
            QSKIP(disk.Reason().c_str());
        QVERIFY(disk.Fill(850));
        QVERIFY(MakeOperationLog(m_data, QStringLiteral("admin user")));
        auto kelvo = std::make_unique<CKelvo>(m_data, true, QStringLiteral("admin user"));
        kelvo->SetClock([this] { return m_now; });
        kelvo->SetFreeSpace([](const QString&) { return qint64(100) * 1024 * 1024 * 1024; });
        QString error;
        QVERIFY2(kelvo->Begin(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!Files().isEmpty(), 20000);
        const QString first = m_records + QLatin1Char('/') + Files().first();
        m_now = m_now.addSecs(60); // noticed a minute later, in a look of the usual round
        QTRY_VERIFY_WITH_TIMEOUT((kelvo->Tick(), Rows(m_data).size() == 1), 60000);
        const Row row = Rows(m_data).first();
        QCOMPARE(row.path, first);
        const int pictures = Pictures(first);
        QVERIFY2(pictures > 10, qPrintable(QString::number(pictures)));
        // The disk held a few seconds of pictures: the row ends with them, not with the look a
        // minute later.
        QVERIFY2(row.end - row.start < 30,
                 qPrintable(QStringLiteral("%1 s for %2 pictures").arg(row.end - row.start).arg(pictures)));
        QCOMPARE(Said(QStringLiteral("could not be written on")), 1);
        // Room again: the next look records into a new file.
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("disk/filler"))));
        kelvo->Tick();
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        QVERIFY(Files().first() != QFileInfo(first).fileName());
        kelvo.reset();
    }

    // The record folder loses its mark (its disk away, an empty folder in its place): the next file
    // is not made there, the operator's log says why once, and recording goes on by itself into the
    // folder once it is back. Rows keep the mark of the folder they were written in.
    void noFileIntoAFolderWithoutItsMark()
    {
        std::unique_ptr<CKelvo> kelvo;
        StartMarked(&kelvo);
        if (QTest::currentTestFailed())
            return;
        const QString mark = CFolderMark::Read(m_records);
        QVERIFY(!mark.isEmpty());
        m_now = m_now.addSecs(180);
        kelvo->Tick();
        QCOMPARE(Rows(m_data).size(), 1);
        QCOMPARE(IndexValue(m_data, QStringLiteral("SELECT folderMark FROM TimeRecord")), mark);
        // The file being written when the folder goes keeps going into it and is closed there.
        QTRY_VERIFY_WITH_TIMEOUT(Grows(), 20000);
        const QString caught = m_records + QLatin1Char('/') + Files().first();
        const qint64 caughtAt = m_now.toSecsSinceEpoch();

        const QString aside = m_records + QStringLiteral("-away");
        QVERIFY(QDir().rename(m_records, aside));
        QVERIFY(QDir().mkpath(m_records));
        for (int look = 0; look < 2; ++look) {
            m_now = m_now.addSecs(180);
            kelvo->Tick();
            QVERIFY(kelvo->IsDiskAway());
            QVERIFY(QDir(m_records).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        }
        QCOMPARE(Said(QStringLiteral("waits: the record disk")), 1);
        // Its close could not look at it: its row comes from when it was recorded, with the mark of
        // the folder it was written in, so the client lists it once the folder is back.
        const QList<Row> rows = Rows(m_data);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last().path, caught);
        QCOMPARE(qint64(rows.last().start), caughtAt);
        QCOMPARE(qint64(rows.last().end), caughtAt + 180);
        QCOMPARE(IndexValue(m_data, QStringLiteral("SELECT folderMark FROM TimeRecord ORDER BY id DESC")), mark);

        QVERIFY(QDir(m_records).removeRecursively());
        QVERIFY(QDir().rename(aside, m_records));
        const int before = int(Files().size());
        kelvo->Tick();
        QVERIFY(!kelvo->IsDiskAway());
        QCOMPARE(Said(QStringLiteral("goes on: the record disk")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(Files().size() > before && Grows(), 20000);
        QCOMPARE(CFolderMark::Read(m_records), mark);
        kelvo.reset();
    }

    // Another disk is mounted in the record disk's place while a file is written: a copy of the
    // disk taken earlier, which holds a shorter copy of that file at its path, and the record disk
    // went on being written elsewhere. At the close (the next file, or recording stopped) the file
    // at the path is not the one written: that copy is neither read nor changed, and the recording
    // gets its row from its recording times, with the size of its own file. With the record disk
    // back, the next start keeps that one row as it is.
    void fileReplacedAtItsPathKeepsItsRow_data()
    {
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<bool>("emptyCopy");
        QTest::addColumn<bool>("disks"); // real disks; otherwise the folder renamed aside
        QTest::newRow("next file, copy holding its first pictures") << true << false << false;
        QTest::newRow("next file, copy from before its first picture") << true << true << false;
        QTest::newRow("recording stopped, copy holding its first pictures") << false << false << false;
        QTest::newRow("real disks, next file") << true << false << true;
    }
    void fileReplacedAtItsPathKeepsItsRow()
    {
        QFETCH(bool, rotated);
        QFETCH(bool, emptyCopy);
        QFETCH(bool, disks);
        CTestDisks mounts;
        if (disks && !CTestDisks::WhyNot().isEmpty())
            QSKIP(qPrintable(CTestDisks::WhyNot()));
        Prepare(4, "TimePackInterval=3\n");
        // The record disk A: an ext4 image mounted above the record folder.
        const QString disk = m_dir->filePath(QStringLiteral("disk"));
        const QString image = m_dir->filePath(QStringLiteral("a.img"));
        if (disks)
            QVERIFY(QDir().mkpath(disk) && CTestDisks::MakeImage(image, 64) && mounts.MountImage(image, disk));
        std::unique_ptr<CKelvo> kelvo;
        BeginMarked(&kelvo, disks);
        if (QTest::currentTestFailed())
            return;
        const QString name = Files().first();
        const QString path = m_records + QLatin1Char('/') + name;
        const qint64 startedAt = m_now.toSecsSinceEpoch();
        const auto readAll = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        const QByteArray copy = emptyCopy ? QByteArray() : readAll(path);
        QVERIFY(!CFolderMark::Read(m_records).isEmpty());

        // The record disk taken away with the file open (unmounted lazily, or the folder renamed
        // aside), its copy (hidden files too) in its place.
        const QByteArray mark = readAll(CFolderMark::PathIn(m_records));
        const QString away = m_records + QStringLiteral("-away");
        const QString written = (disks ? m_records : away) + QLatin1Char('/') + name;
        qint64 writtenAtLeast = 0;
        if (disks) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(written).size() > copy.size() + 10000, 20000);
            writtenAtLeast = QFileInfo(written).size();
            QVERIFY(mounts.Unmount(disk));
            QVERIFY(mounts.MountTmpfs(disk, 64));
        } else {
            QVERIFY(QDir().rename(m_records, away));
        }
        QVERIFY(QDir().mkpath(m_records));
        QVERIFY(Write(CFolderMark::PathIn(m_records), mark));
        QVERIFY(Write(path, copy));
        if (!disks) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(written).size() > copy.size() + 10000, 20000);
            writtenAtLeast = QFileInfo(written).size();
        }

        m_now = m_now.addSecs(180);
        if (rotated) {
            kelvo->Tick();
            QVERIFY(!kelvo->IsDiskAway()); // the copy holds the mark
        } else {
            kelvo.reset();
        }
        QCOMPARE(readAll(path), copy);
        QCOMPARE(Said(QStringLiteral("holds no picture that plays")), 0);
        const auto rowsOf = [&] {
            QList<Row> of;
            for (const Row& row : Rows(m_data))
                if (row.path == path)
                    of << row;
            return of;
        };
        QList<Row> rows = rowsOf();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().start, startedAt);
        QCOMPARE(rows.first().end, startedAt + 180);
        const qint64 rowKb =
            IndexValue(m_data, QStringLiteral("SELECT fileSize FROM TimeRecord ORDER BY id LIMIT 1")).toLongLong();
        QVERIFY2(rowKb >= writtenAtLeast / 1024, qPrintable(QString::number(rowKb)));
        kelvo.reset();

        // The record disk back: its file is the row's, entered once and kept.
        if (disks) {
            QVERIFY(mounts.Unmount(disk));
            QVERIFY(mounts.MountImage(image, disk));
        } else {
            QVERIFY(QDir(m_records).removeRecursively());
            QVERIFY(QDir().rename(away, m_records));
        }
        QCOMPARE(QFileInfo(path).size() / 1024, rowKb);
        kelvo = Run(false);
        QVERIFY(kelvo);
        rows = rowsOf();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().end, startedAt + 180);
        kelvo.reset();
    }

    // The record folder's disk is gone for good and the operator takes the empty folder now in its
    // place as the record disk (the client's settings leave a new mark there and note it in the
    // index): recording goes on into it by itself, and the files there are known by the new mark.
    void goesOnOntoTheDiskTheOperatorTook()
    {
        std::unique_ptr<CKelvo> kelvo;
        StartMarked(&kelvo);
        if (QTest::currentTestFailed())
            return;
        const QString old = CFolderMark::Read(m_records);
        QVERIFY(!old.isEmpty());

        QVERIFY(QDir().rename(m_records, m_records + QStringLiteral("-gone")));
        QVERIFY(QDir().mkpath(m_records));
        m_now = m_now.addSecs(180);
        kelvo->Tick();
        QVERIFY(kelvo->IsDiskAway());

        const QString taken = CFolderMark::Write(m_records);
        QVERIFY(!taken.isEmpty());
        QVERIFY(taken != old);
        QVERIFY(ExecIndex(m_data, QStringLiteral("UPDATE RecordFolderMark SET mark='%1'").arg(taken)));
        m_now = m_now.addSecs(180);
        kelvo->Tick();
        QVERIFY(!kelvo->IsDiskAway());
        // Another disk than the one that went: not said to be back.
        QCOMPARE(Said(QStringLiteral("goes on: the record disk")), 0);
        QCOMPARE(Said(QStringLiteral("taken as the record disk")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!Files().isEmpty() && Grows(), 20000);
        QCOMPARE(CFolderMark::Read(m_records), taken);
        m_now = m_now.addSecs(180);
        kelvo->Tick();
        QCOMPARE(IndexValue(m_data, QStringLiteral("SELECT folderMark FROM TimeRecord ORDER BY id DESC")), taken);
        kelvo.reset();
    }

    void cleanupTestCase() { m_sim.Stop(); }
};

QTEST_GUILESS_MAIN(TestKelvo)
#include "test_kelvo.moc"

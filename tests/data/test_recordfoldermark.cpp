#include "dbfixture.h"
#include "testdisks.h"
#include "data/storageindex.h"

#include "core/innermsg.h"

#include "foldermark.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

VG_Record_File_Info Record(const QString& path, int type, int start)
{
    VG_Record_File_Info r;
    r.deviceId = 1;
    r.channel = 0;
    r.recordType = quint8(type);
    r.startTime = start;
    r.endTime = start + 60;
    r.fileSize = 4;
    Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
    Inner_Msg_t::SetBlockText(r.address, "10.0.0.5");
    return r;
}

PLAYBACK_QUERY Query(int type)
{
    PLAYBACK_QUERY q;
    q.deviceId = 1;
    q.channel = 0;
    q.recordType = type;
    q.startTime = 0;
    q.endTime = 100000;
    return q;
}

bool Write(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("data") == 4;
}

QString Skip(const QString& why)
{
    return QStringLiteral("%1: real disks are mounted here").arg(why);
}

} // namespace

// A record folder is known by the mark left in it, not by the device number of what is mounted
// there: another disk in its place, a recording made while it is away, rows entered without a mark
// and a folder moved aside keep their rows, and the disk found back is searched at once.
class TestRecordFolderMark : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QString m_data, m_folder;
    std::unique_ptr<CStorageIndex> m_index;

    int Find(int type, QStringList* missing = nullptr)
    {
        VG_Record_File_Info out[64];
        QStringList dummy;
        if (missing)
            missing->clear();
        return m_index->QueryRecords(Query(type), out, 64, missing ? missing : &dummy);
    }

    qint64 Rows(const QString& table) const
    {
        qint64 rows = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            QSqlQuery q(db);
            if (db.open() && q.exec("SELECT COUNT(*) FROM " + table) && q.next())
                rows = q.value(0).toLongLong();
            db.close();
        }
        QSqlDatabase::removeDatabase("count");
        return rows;
    }

    // A cleanup on a disk with no room left: only files surely gone or on the record disk go.
    void CleanUpFull()
    {
        m_index->SetFreeBytesProbe([](const QString&) -> qint64 { return 0; });
        m_index->StartCleanup(true, true);
        m_index->SetFreeBytesProbe(nullptr);
    }

    // count files written into the folder, each with its row.
    QStringList Recordings(int count, int type = CStorageIndex::kManualRecordType)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << m_folder + QStringLiteral("/rec%1.h264").arg(i);
            if (!Write(files.last()) || !m_index->InsertRecord(Record(files.last(), type, 1000 + i)))
                return {};
        }
        return files;
    }

    // count files in the record folder with the rows the backup program enters (no disk, no mark),
    // into the table as an earlier version made it when there is none yet.
    bool BackupRows(int count, int start)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rows");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            QSqlQuery q(db);
            ok = db.open()
                && q.exec("CREATE TABLE IF NOT EXISTS TimeRecord (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER "
                          "NOT NULL, ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, "
                          "endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
                          "fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL)");
            for (int i = 0; ok && i < count; ++i) {
                const QString path = m_folder + QStringLiteral("/backup%1.avi").arg(start + i);
                q.prepare("INSERT INTO TimeRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                          "fileDriver,filePath) VALUES (1,'10.0.0.5',0,?,?,3,1,'',?)");
                q.addBindValue(start + i);
                q.addBindValue(start + i + 60);
                q.addBindValue(path);
                ok = Write(path) && q.exec();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("rows");
        return ok;
    }

    // A new ext4 disk of the test's folder mounted at the record folder: empty when it is, else
    // why not (for QSKIP).
    QString MountRecordDisk(CTestDisks& disks, const QString& name, QString* image, QString* loop = nullptr)
    {
        if (const QString why = CTestDisks::WhyNot(); !why.isEmpty())
            return why;
        *image = m_root.path() + "/" + name + ".img";
        if (!CTestDisks::MakeImage(*image, 16))
            return QStringLiteral("no ext4 image can be made here");
        if (!disks.MountImage(*image, m_folder, QString(), loop))
            return Skip("the loop disk cannot be mounted");
        return QString();
    }

private slots:
    void initTestCase() { SetUpProgramFolder(m_root); }

    void init()
    {
        FailOnDatabaseWarnings();
        static int n = 0;
        m_data = m_root.path() + QString("/data%1").arg(++n);
        m_folder = m_root.path() + QString("/records%1").arg(n);
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(QDir().mkpath(m_folder));
        m_index = std::make_unique<CStorageIndex>(m_data);
        m_index->SetRecordFolder(m_folder);
        m_index->SetMinimumFreeBytes(1);
        m_index->SetMarginBytes(0);
    }

    void cleanup() { m_index.reset(); }

    // The mark: made once, never replaced, read back; a folder with another mark is not the one
    // known; the mark is no recording.
    void markIsLeftOnceAndKnownAgain()
    {
        const QString folder = m_root.path() + "/marked";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(CFolderMark::Read(folder).isEmpty());
        const QString id = CFolderMark::Claim(folder, QString());
        QVERIFY(!id.isEmpty());
        QCOMPARE(CFolderMark::Read(folder), id);
        QCOMPARE(CFolderMark::Claim(folder, id), id);
        QCOMPARE(CFolderMark::Claim(folder, QString()), id); // a mark there is adopted, not replaced
        QCOMPARE(CFolderMark::Write(folder), id);            // and never replaced by a new one
        QVERIFY(CFolderMark::Claim(folder, QStringLiteral("7d1f6a52-0000-4000-8000-000000000000")).isEmpty());
        QCOMPARE(CFolderMark::Judge(id, id), CFolderMark::EState::Here);
        QCOMPARE(CFolderMark::Judge(id, QString()), CFolderMark::EState::Away);
        QCOMPARE(CFolderMark::Judge(QString(), id), CFolderMark::EState::Unknown);
        QVERIFY(CFolderMark::IsMarkFile(CFolderMark::PathIn(folder)));
        QVERIFY(!CFolderMark::IsMarkFile(folder + "/rec0.h264"));
        // Nothing but the mark is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{CFolderMark::kFileName});
        // A mark that is no id is none.
        const QString other = m_root.path() + "/badmark";
        QVERIFY(QDir().mkpath(other));
        QVERIFY(Write(CFolderMark::PathIn(other)));
        QVERIFY(CFolderMark::Read(other).isEmpty());
        // A folder that is not there gets none.
        QVERIFY(CFolderMark::Write(m_root.path() + "/not-there").isEmpty());
    }

    // Disk A (a loop ext4 disk) is the record folder's mount point with 4 recordings; A goes and an
    // empty disk B takes its place on the same loop device (the same device number): a search and
    // a cleanup keep A's rows and name the folder; A mounted back is searched at once.
    void anotherDiskInItsPlace()
    {
        CTestDisks disks;
        QString a, loop;
        if (const QString why = MountRecordDisk(disks, "a", &a, &loop); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString b = m_root.path() + "/b.img";
        QVERIFY(CTestDisks::MakeImage(b, 16));
        QCOMPARE(Recordings(4).size(), 4);
        QCOMPARE(Find(4), 4);
        struct stat onA = {};
        QCOMPARE(::stat(QFile::encodeName(m_folder).constData(), &onA), 0);

        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountImage(b, m_folder, loop));
        struct stat onB = {};
        QCOMPARE(::stat(QFile::encodeName(m_folder).constData(), &onB), 0);
        if (onB.st_dev != onA.st_dev)
            qInfo("the loop device went to another program meanwhile: B has another device number");
        QStringList missing;
        QCOMPARE(Find(4, &missing), 0);
        QCOMPARE(missing, QStringList{m_folder});
        QCOMPARE(Rows("ManualRecord"), qint64(4));
        CleanUpFull();
        QCOMPARE(Rows("ManualRecord"), qint64(4));

        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountImage(a, m_folder));
        QCOMPARE(Find(4, &missing), 4);
        QVERIFY(missing.isEmpty());
        QCOMPARE(Rows("ManualRecord"), qint64(4));
    }

    // Rows entered without a mark (the backup program's rows, an index of an earlier version) are
    // never judged gone while no mark is known for their folder: the disk unmounted, a search and a
    // cleanup keep them, and they are found once it is back.
    void rowsWithoutAMarkStay_data()
    {
        QTest::addColumn<bool>("earlierIndex");
        QTest::newRow("the backup program's rows") << false;
        QTest::newRow("an index of an earlier version") << true;
    }
    void rowsWithoutAMarkStay()
    {
        QFETCH(bool, earlierIndex);
        CTestDisks disks;
        QString image;
        if (const QString why = MountRecordDisk(disks, "backup", &image); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (earlierIndex) {
            // The tables as an earlier version made them, before this start.
            m_index.reset();
            QFile::remove(m_data + "/StoryageInfo.db");
        }
        QVERIFY(BackupRows(10, 1000));
        if (earlierIndex) {
            m_index = std::make_unique<CStorageIndex>(m_data);
            m_index->SetRecordFolder(m_folder);
            m_index->SetMinimumFreeBytes(1);
            m_index->SetMarginBytes(0);
        }

        QVERIFY(disks.Unmount(m_folder));
        QStringList missing;
        QCOMPARE(Find(3, &missing), 0);
        QCOMPARE(missing, QStringList{m_folder});
        QCOMPARE(Rows("TimeRecord"), qint64(10));
        CleanUpFull();
        QCOMPARE(Rows("TimeRecord"), qint64(10));

        QVERIFY(disks.MountImage(image, m_folder));
        QCOMPARE(Find(3, &missing), 10);
        QVERIFY(missing.isEmpty());
        // Seen there, the folder is known by its mark from now on.
        QVERIFY(!m_index->KnownMark(m_folder).isEmpty());
        QCOMPARE(CFolderMark::Read(m_folder), m_index->KnownMark(m_folder));
    }

    // The record folder is moved aside on its own disk while the client records on, and a folder of
    // its name is made again: the rows whose files now sit in the moved folder stay, and are found
    // when it is moved back.
    void folderMovedAsideKeepsItsRows()
    {
        const QStringList files = Recordings(3);
        QCOMPARE(files.size(), 3);
        QCOMPARE(Find(4), 3);
        const QString aside = m_folder + "-aside";
        QVERIFY(QDir().rename(m_folder, aside));
        QVERIFY(QDir().mkpath(m_folder));
        QStringList missing;
        QCOMPARE(Find(4, &missing), 0);
        QCOMPARE(missing, QStringList{m_folder});
        QCOMPARE(Rows("ManualRecord"), qint64(3));
        CleanUpFull();
        QCOMPARE(Rows("ManualRecord"), qint64(3));
        for (const QString& file : files)
            QVERIFY(QFile::exists(aside + "/" + QFileInfo(file).fileName()));

        QVERIFY(QDir(m_folder).removeRecursively());
        QVERIFY(QDir().rename(aside, m_folder));
        QCOMPARE(Find(4, &missing), 3);
        QVERIFY(missing.isEmpty());
    }

    // The operator takes the disk now at the record folder as its record disk (a disk gone for good,
    // a new empty one in its place): the folder gets the new disk's mark and recordings start there;
    // every row of the old disk stays, the backup program's rows without a mark too, unlisted and
    // never judged gone; the old disk mounted elsewhere keeps them; mounted back in its place they are
    // found again, and taking it again adopts its own mark.
    void newDiskTakenForGood()
    {
        CTestDisks disks;
        QString a;
        if (const QString why = MountRecordDisk(disks, "old", &a); !why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(Recordings(4).size(), 4);
        QVERIFY(BackupRows(2, 2000));
        QCOMPARE(Find(4), 4);
        QCOMPARE(Find(3), 2);
        const QString markA = m_index->KnownMark(m_folder);
        QVERIFY(!markA.isEmpty());
        QVERIFY(!m_index->RecordDiskAway(m_folder));

        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountTmpfs(m_folder));
        QVERIFY(m_index->RecordDiskAway(m_folder));
        QVERIFY(!m_index->ClaimFolder(m_folder));
        QString error;
        QVERIFY2(m_index->TakeDiskAt(m_folder, &error), qPrintable(error));
        const QString markB = CFolderMark::Read(m_folder);
        QVERIFY(!markB.isEmpty());
        QVERIFY(markB != markA);
        QCOMPARE(m_index->KnownMark(m_folder), markB);
        QVERIFY(!m_index->RecordDiskAway(m_folder));
        QVERIFY(m_index->ClaimFolder(m_folder));
        QStringList missing;
        for (int look = 0; look < 2; ++look) {
            QCOMPARE(Find(4, &missing), 0);
            QCOMPARE(missing, QStringList{m_folder});
            QCOMPARE(Find(3, &missing), 0);
            QCOMPARE(missing, QStringList{m_folder});
            CleanUpFull();
            QCOMPARE(Rows("ManualRecord"), qint64(4));
            QCOMPARE(Rows("TimeRecord"), qint64(2));
        }
        const QString onB = m_folder + "/new.h264";
        QVERIFY(Write(onB));
        QVERIFY(m_index->InsertRecord(Record(onB, CStorageIndex::kManualRecordType, 3000)));
        QCOMPARE(Find(4), 1);

        // The old disk turns up at another place: its rows stay where they were.
        QVERIFY(disks.Unmount(m_folder));
        const QString elsewhere = m_root.path() + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(disks.MountImage(a, elsewhere));
        QCOMPARE(CFolderMark::Read(elsewhere), markA);
        QCOMPARE(Find(4), 0);
        QCOMPARE(Find(3), 0);
        CleanUpFull();
        QCOMPARE(Rows("ManualRecord"), qint64(5));
        QCOMPARE(Rows("TimeRecord"), qint64(2));

        // Back in its place: its rows are found at once, the new disk's row is the one away; nothing
        // is recorded onto it until the operator takes it again, which keeps its mark.
        QVERIFY(disks.Unmount(elsewhere));
        QVERIFY(disks.MountImage(a, m_folder));
        QCOMPARE(Find(4, &missing), 4);
        QCOMPARE(missing, QStringList{m_folder});
        QCOMPARE(Find(3), 2);
        QCOMPARE(Rows("ManualRecord"), qint64(5));
        QVERIFY(m_index->RecordDiskAway(m_folder));
        QVERIFY(!m_index->ClaimFolder(m_folder));
        QVERIFY2(m_index->TakeDiskAt(m_folder, &error), qPrintable(error));
        QCOMPARE(m_index->KnownMark(m_folder), markA);
        QCOMPARE(CFolderMark::Read(m_folder), markA);
        QVERIFY(m_index->ClaimFolder(m_folder));
        QCOMPARE(Find(4), 4);
    }

    // The same road without real disks: a folder whose disk is there is left as it is; one gone
    // with its disk is made and marked anew; one that cannot be made is refused with words and
    // keeps the mark it is known by.
    void takeDiskAtTheFolder()
    {
        QCOMPARE(Recordings(2).size(), 2);
        const QString markA = m_index->KnownMark(m_folder);
        QVERIFY(!markA.isEmpty());
        QString error;
        QVERIFY(m_index->TakeDiskAt(m_folder, &error));
        QCOMPARE(m_index->KnownMark(m_folder), markA);
        QCOMPARE(CFolderMark::Read(m_folder), markA);
        QVERIFY(!m_index->RecordDiskAway(m_root.path() + "/never-known"));

        QVERIFY(QDir(m_folder).removeRecursively());
        QVERIFY(m_index->RecordDiskAway(m_folder));
        QVERIFY(QFileInfo::exists(m_folder) == false);
        QVERIFY(Write(m_folder)); // a file where the folder was: nothing can be made there
        QVERIFY(!m_index->TakeDiskAt(m_folder, &error));
        QVERIFY2(error.contains(m_folder), qPrintable(error));
        QCOMPARE(m_index->KnownMark(m_folder), markA);

        QVERIFY(QFile::remove(m_folder));
        error.clear();
        QVERIFY2(m_index->TakeDiskAt(m_folder + "/", &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        const QString markB = CFolderMark::Read(m_folder);
        QVERIFY(!markB.isEmpty());
        QVERIFY(markB != markA);
        QCOMPARE(m_index->KnownMark(m_folder), markB);
        QVERIFY(m_index->ClaimFolder(m_folder));
        QStringList missing;
        QCOMPARE(Find(4, &missing), 0);
        QCOMPARE(missing, QStringList{m_folder});
        QCOMPARE(Rows("ManualRecord"), qint64(2));
    }

    // What a recording asks before it writes: a brand-new folder is made and marked; one whose mark
    // is known and missing (the empty mount point of a disk that is away) gets no file and no mark;
    // one an earlier version knew on another disk is taken for away until it shows a mark.
    void recordingClaimsOnlyItsOwnDisk()
    {
        const QString fresh = m_root.path() + "/fresh/records";
        QVERIFY(m_index->ClaimFolder(fresh));
        QVERIFY(!CFolderMark::Read(fresh).isEmpty());
        QCOMPARE(m_index->KnownMark(fresh), CFolderMark::Read(fresh));
        QVERIFY(m_index->ClaimFolder(fresh + "/"));

        // The mark gone (the empty mount point in the disk's place).
        QVERIFY(QFile::remove(CFolderMark::PathIn(fresh)));
        QVERIFY(!m_index->ClaimFolder(fresh));
        QVERIFY(QDir(fresh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // A folder gone with it is not made again on whatever is there now.
        QVERIFY(QDir(fresh).removeRecursively());
        QVERIFY(!m_index->ClaimFolder(fresh));
        QVERIFY(!QFileInfo::exists(fresh));

        // An index of an earlier version noted the folder's disk: another one there now is not it.
        const QString noted = m_root.path() + "/noted";
        QVERIFY(QDir().mkpath(noted));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(noted).constData(), &st), 0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "disk");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.prepare("INSERT INTO RecordDisk (folder, disk) VALUES (?, ?)");
            q.addBindValue(noted);
            q.addBindValue(qulonglong(st.st_dev) + 1);
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase("disk");
        m_index = std::make_unique<CStorageIndex>(m_data);
        QVERIFY(!m_index->ClaimFolder(noted));
        QVERIFY(CFolderMark::Read(noted).isEmpty());
    }

    // The same on a real disk: its mount point left empty takes no mark and no file; the disk back
    // takes recordings again.
    void emptyMountPointTakesNoRecording()
    {
        CTestDisks disks;
        QString image;
        if (const QString why = MountRecordDisk(disks, "claim", &image); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(m_index->ClaimFolder(m_folder));
        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(!m_index->ClaimFolder(m_folder));
        QVERIFY(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(disks.MountTmpfs(m_folder));
        QVERIFY(!m_index->ClaimFolder(m_folder));
        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountImage(image, m_folder));
        QVERIFY(m_index->ClaimFolder(m_folder));
    }
};

QTEST_GUILESS_MAIN(TestRecordFolderMark)
#include "test_recordfoldermark.moc"

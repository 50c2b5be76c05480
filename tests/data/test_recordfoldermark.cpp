#include "dbfixture.h"
#include "testdisks.h"
#include "data/storageindex.h"

#include "core/innermsg.h"

#include "foldermark.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // The index as the last release left it: rows without a mark and the disk it noted for the
    // record folder (disk: its device number then), no mark known.
    bool LastReleaseIndex(int count, quint64 disk, bool files)
    {
        m_index.reset();
        QFile::remove(m_data + "/StoryageInfo.db");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "last");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            QSqlQuery q(db);
            ok = db.open()
                && q.exec("CREATE TABLE ManualRecord (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, "
                          "ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, endTime "
                          "INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, fileDriver "
                          "VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL)")
                && q.exec("CREATE TABLE RecordDisk (folder TEXT PRIMARY KEY, disk INTEGER NOT NULL)");
            q.prepare("INSERT INTO RecordDisk (folder, disk) VALUES (?, ?)");
            q.addBindValue(m_folder);
            q.addBindValue(qulonglong(disk));
            ok = ok && q.exec();
            for (int i = 0; ok && i < count; ++i) {
                const QString path = m_folder + QStringLiteral("/old%1.h264").arg(i);
                q.prepare("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                          "fileDriver,filePath) VALUES (1,'10.0.0.5',0,?,?,4,1,'',?)");
                q.addBindValue(1000 + i);
                q.addBindValue(1060 + i);
                q.addBindValue(path);
                ok = (!files || Write(path)) && q.exec();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("last");
        m_index = std::make_unique<CStorageIndex>(m_data);
        m_index->SetRecordFolder(m_folder);
        m_index->SetMinimumFreeBytes(1);
        m_index->SetMarginBytes(0);
        return ok;
    }

    // Everything in folder but the hidden mark.
    static QStringList Entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Rows of the manual recordings of channel 0, one a minute from start, entered under mark in
    // one statement each in one transaction; their files are written when files is set.
    bool MarkedRows(const QString& folder, const QString& mark, int start, int count, bool files)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "marked");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            ok = db.open() && db.transaction();
            QSqlQuery q(db);
            for (int i = 0; ok && i < count; ++i) {
                const QString path = folder + QStringLiteral("/r%1.h264").arg(start + i * 60);
                q.prepare("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                          "fileDriver,filePath,folderMark) VALUES (1,'10.0.0.5',0,?,?,4,4,'',?,?)");
                q.addBindValue(start + i * 60);
                q.addBindValue(start + i * 60 + 59);
                q.addBindValue(path);
                q.addBindValue(mark);
                ok = (!files || Write(path)) && q.exec();
            }
            ok = ok && db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase("marked");
        return ok;
    }

    // Every page of the local search, as the panel asks them (a page and one row more, the next
    // from the start of the first row left out): the rows listed on each page and their starts.
    QList<int> Pages(QList<qint32>* starts)
    {
        constexpr int kPage = 320;
        QList<int> pages;
        PLAYBACK_QUERY q = Query(CStorageIndex::kManualRecordType);
        q.fixed320 = kPage + 1;
        QVector<VG_Record_File_Info> out(kPage + 1);
        for (int n = 0; n < 20; ++n) {
            const int count = m_index->QueryRecords(q, out.data(), int(out.size()));
            if (count < 0)
                return {count};
            pages << qMin(count, kPage);
            for (int i = 0; i < pages.last(); ++i)
                *starts << out[i].startTime;
            if (count <= kPage)
                break;
            q.startTime = out[kPage].startTime;
        }
        return pages;
    }

    // What the index says in the operator's log.
    QStringList* Told()
    {
        auto told = std::make_shared<QStringList>();
        m_told = told;
        m_index->SetTell([told](const QString& text) { told->append(text); });
        return told.get();
    }
    std::shared_ptr<QStringList> m_told;

    // The lines that say path was deleted outside the program.
    static int SaidDeleted(const QStringList& told, const QString& path)
    {
        int n = 0;
        for (const QString& line : told)
            n += line.contains(QDir::toNativeSeparators(path) + " ") && line.contains("deleted outside the program");
        return n;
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
        // Its rows' files there, the folder is known by its mark from its next recording on.
        QVERIFY(m_index->ClaimFolder(m_folder));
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

        // Back in its place: its rows are found at once, the new disk's row is the one away; it
        // holds files of the index's rows, so it is the record disk again, known by its own mark.
        QVERIFY(disks.Unmount(elsewhere));
        QVERIFY(disks.MountImage(a, m_folder));
        QCOMPARE(Find(4, &missing), 4);
        QCOMPARE(missing, QStringList{m_folder});
        QCOMPARE(Find(3), 2);
        QCOMPARE(Rows("ManualRecord"), qint64(5));
        QVERIFY(!m_index->RecordDiskAway(m_folder));
        QVERIFY(m_index->ClaimFolder(m_folder));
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
    // A recording is there when its file is: the mark removed (a hidden-file cleaner), or something
    // that is no mark in its place, hides no row and deletes none. A folder holding files of the
    // index's rows is the record disk: the mark it is known by is left there again; a mark that
    // cannot be read is said as what it is, never taken for another disk (the settings ask nothing).
    void filesListedWhateverTheMark_data()
    {
        QTest::addColumn<QString>("put"); // what takes the mark's place
        QTest::addColumn<QString>("words");
        QTest::newRow("mark removed") << QString() << QString();
        QTest::newRow("a folder in its place")
            << QStringLiteral("folder") << QStringLiteral("a folder is in its place");
        QTest::newRow("a FIFO in its place") << QStringLiteral("fifo") << QStringLiteral("no regular file");
        QTest::newRow("a file of another program") << QStringLiteral("foreign") << QStringLiteral("no mark of this");
    }
    void filesListedWhateverTheMark()
    {
        QFETCH(QString, put);
        QFETCH(QString, words);
        QCOMPARE(Recordings(4).size(), 4);
        QCOMPARE(Find(4), 4);
        const QString known = m_index->KnownMark(m_folder);
        QVERIFY(!known.isEmpty());
        const QString mark = CFolderMark::PathIn(m_folder);
        QVERIFY(QFile::remove(mark));
        if (put == "folder")
            QVERIFY(QDir().mkpath(mark));
        else if (put == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(mark).constData(), 0600), 0);
        else if (put == "foreign")
            QVERIFY(Write(mark));

        QStringList missing;
        QCOMPARE(Find(4, &missing), 4);
        QVERIFY(missing.isEmpty());
        QCOMPARE(Rows("ManualRecord"), qint64(4));
        QVERIFY(!m_index->RecordDiskAway(m_folder));
        QString why;
        if (put.isEmpty()) {
            QVERIFY(m_index->ClaimFolder(m_folder, &why));
            QVERIFY(why.isEmpty());
            QCOMPARE(CFolderMark::Read(m_folder), known);
            QCOMPARE(m_index->KnownMark(m_folder), known);
        } else {
            QVERIFY(!m_index->ClaimFolder(m_folder, &why));
            QVERIFY2(why.contains(QDir::toNativeSeparators(mark)) && why.contains(words), qPrintable(why));
            QString error;
            QVERIFY(!m_index->TakeDiskAt(m_folder, &error));
            QVERIFY2(error.contains(words), qPrintable(error));
            QCOMPARE(m_index->KnownMark(m_folder), known);
        }
        QCOMPARE(Find(4), 4);
    }

    // Files moved off their disk by hand, the disk in place with its mark: their rows are forgotten,
    // each said once, and the cleanup takes nothing for them; the files put back are not listed
    // by the index any more (the next start's scan enters them).
    void rowsOfFilesMovedOffTheDiskGo()
    {
        const QStringList files = Recordings(4);
        QCOMPARE(files.size(), 4);
        QStringList* told = Told();
        const QString aside = m_root.path() + "/aside" + QFileInfo(m_folder).fileName();
        QVERIFY(QDir().mkpath(aside));
        for (const QString& file : files)
            QVERIFY(QFile::rename(file, aside + "/" + QFileInfo(file).fileName()));
        QStringList missing;
        QCOMPARE(Find(4, &missing), 0);
        QVERIFY(missing.isEmpty()); // its disk is there: the files went, not the disk
        QCOMPARE(Rows("ManualRecord"), qint64(0));
        for (const QString& file : files)
            QCOMPARE(SaidDeleted(*told, file), 1);
        CleanUpFull();
        QCOMPARE(Find(4), 0);
        for (const QString& file : files)
            QVERIFY(QFile::exists(aside + "/" + QFileInfo(file).fileName()));
        QCOMPARE(told->size(), 4 + 1); // and the cleanup's "nothing left"
    }

    // After the upgrade from the last release (rows without a mark, the disk it noted) the record
    // disk back on another device number is the record disk: its rows' files are there. The same
    // folder without them (its disk away) takes nothing and no mark.
    void renumberedDiskAfterTheUpgrade_data()
    {
        QTest::addColumn<bool>("files");
        QTest::newRow("its files there") << true;
        QTest::newRow("its disk away") << false;
    }
    void renumberedDiskAfterTheUpgrade()
    {
        QFETCH(bool, files);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(m_folder).constData(), &st), 0);
        QVERIFY(LastReleaseIndex(4, quint64(st.st_dev) + 1, files));
        QCOMPARE(m_index->ClaimFolder(m_folder), files);
        QCOMPARE(Find(4), files ? 4 : 0);
        QCOMPARE(Rows("ManualRecord"), qint64(4));
        if (files) {
            QVERIFY(!CFolderMark::Read(m_folder).isEmpty());
            QCOMPARE(m_index->KnownMark(m_folder), CFolderMark::Read(m_folder));
        } else {
            QVERIFY(Entries(m_folder).isEmpty());
            QVERIFY(m_index->KnownMark(m_folder).isEmpty());
        }
    }

    // A mark another account left readable only to it (0600 as the last releases wrote it, the
    // shared folder 3775, none of the index's rows there): said as a mark that cannot be read, with
    // its reason, never taken for another disk.
    void markOfAnotherAccount()
    {
        const QString folder = m_root.path() + "/shared";
        QVERIFY(QDir().mkpath(folder));
        const QString id = CFolderMark::Write(folder);
        QVERIFY(!id.isEmpty());
        // Readable to its owner alone, as the last releases left it.
        QCOMPARE(::chmod(QFile::encodeName(CFolderMark::PathIn(folder)).constData(), 0600), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 03775), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Root reads whatever it likes: the look runs as another account, or without rights.
            if (::geteuid() == 0)
                (void)(::setgid(65534) + ::setuid(65534));
            else
                ::chmod(QFile::encodeName(CFolderMark::PathIn(folder)).constData(), 0);
            CFolderMark::Known known;
            known.mark = id;
            const CFolderMark::Verdict verdict = CFolderMark::Decide(folder, known, true);
            const int answer[3] = {int(verdict.place), int(verdict.why), verdict.error};
            (void)!::write(pipeEnds[1], answer, sizeof answer);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        int answer[3] = {-1, -1, -1};
        QCOMPARE(::read(pipeEnds[0], answer, sizeof answer), ssize_t(sizeof answer));
        ::close(pipeEnds[0]);
        ::waitpid(child, nullptr, 0);
        ::chmod(QFile::encodeName(CFolderMark::PathIn(folder)).constData(), 0600);
        QCOMPARE(answer[0], int(CFolderMark::Verdict::EPlace::Refused));
        QCOMPARE(answer[1], int(CFolderMark::EWhy::Denied));
        QCOMPARE(answer[2], EACCES);
        CFolderMark::Verdict verdict;
        verdict.place = CFolderMark::Verdict::EPlace::Refused;
        verdict.why = CFolderMark::EWhy::Denied;
        verdict.error = answer[2];
        const QString words = CStorageIndex::RefusalWords(folder, verdict);
        QVERIFY2(words.contains(QDir::toNativeSeparators(CFolderMark::PathIn(folder))) && words.contains("read rights"),
                 qPrintable(words));
        QCOMPARE(CFolderMark::Read(folder), id); // untouched
    }

    // The local search lists, a page of 320 at a time, every recording whose file is there however
    // many rows of files not there lie ahead of or between them: rows of a disk away (an empty mount
    // point) stay; rows of the oldest files deleted from the disk in place go, each said once; rows
    // of files missing among ones that are there (as on a copy of the disk) stay.
    void searchListsEveryFileThere_data()
    {
        QTest::addColumn<QList<int>>("runs"); // rows hidden, rows there, hidden, there... by start
        QTest::addColumn<bool>("away");       // the hidden rows' disk is away, else their files deleted
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("forgotten");
        QTest::newRow("330 of a disk away ahead of 10") << QList<int>{330, 10} << true << QList<int>{10} << 0;
        QTest::newRow("100 of a disk away ahead of 300") << QList<int>{100, 300} << true << QList<int>{300} << 0;
        QTest::newRow("100 of a disk away ahead of 400") << QList<int>{100, 400} << true << QList<int>{320, 80} << 0;
        QTest::newRow("600 of a disk away between pages")
            << QList<int>{0, 200, 600, 200} << true << QList<int>{320, 80} << 0;
        QTest::newRow("330 deleted ahead of 10") << QList<int>{330, 10} << false << QList<int>{10} << 330;
        QTest::newRow("100 deleted ahead of 300") << QList<int>{100, 300} << false << QList<int>{300} << 100;
        QTest::newRow("100 deleted ahead of 400, 600 missing between")
            << QList<int>{100, 200, 600, 200} << false << QList<int>{320, 80} << 100;
    }
    void searchListsEveryFileThere()
    {
        QFETCH(QList<int>, runs);
        QFETCH(bool, away);
        QFETCH(QList<int>, pages);
        QFETCH(int, forgotten);
        QVERIFY(m_index->ClaimFolder(m_folder));
        const QString mark = m_index->KnownMark(m_folder);
        QVERIFY(!mark.isEmpty());
        // The disk of the hidden rows when it is away: its empty mount point.
        const QString awayFolder = m_root.path() + "/away" + QFileInfo(m_folder).fileName();
        QVERIFY(QDir().mkpath(awayFolder));
        const QString awayMark = QStringLiteral("5b0c2f1e-1111-4000-8000-000000000001");
        QList<qint32> there;
        int start = 1000;
        for (int i = 0; i < runs.size(); ++i) {
            const bool hidden = i % 2 == 0;
            QVERIFY(MarkedRows(hidden && away ? awayFolder : m_folder, hidden && away ? awayMark : mark, start, runs[i],
                               !hidden));
            for (int j = 0; !hidden && j < runs[i]; ++j)
                there << start + j * 60;
            start += runs[i] * 60;
        }
        const qint64 rows = Rows("ManualRecord");
        QStringList* told = Told();
        QList<qint32> listed;
        QCOMPARE(Pages(&listed), pages);
        QCOMPARE(listed, there);
        QCOMPARE(Rows("ManualRecord"), rows - forgotten);
        QCOMPARE(told->size(), forgotten);
        for (int j = 0; j < forgotten; ++j)
            QCOMPARE(SaidDeleted(*told, m_folder + QStringLiteral("/r%1.h264").arg(1000 + j * 60)), 1);
        // Searched again: the same pages, nothing more said or forgotten.
        listed.clear();
        QCOMPARE(Pages(&listed), pages);
        QCOMPARE(listed, there);
        QCOMPARE(told->size(), forgotten);
        QCOMPARE(Rows("ManualRecord"), rows - forgotten);
    }

    // The oldest file deleted from a disk in place: its row goes, said once. Kept: the rows of a
    // disk away (its folder gone, or an empty mount point), of a copy without hidden files, of a
    // folder whose mark or file cannot be looked at (refused, an I/O error), and that of a newest
    // file missing while older ones are there (a copy or clone of the disk lacks those).
    void deletedFileGoesOnlyFromItsDiskInPlace()
    {
        const auto recordIn = [&](const QString& folder, int start, int count) {
            QStringList files;
            for (int i = 0; i < count; ++i) {
                files << folder + QStringLiteral("/rec%1.h264").arg(start + i);
                if (!QDir().mkpath(folder) || !Write(files.last())
                    || !m_index->InsertRecord(Record(files.last(), 4, start + i)))
                    return QStringList();
            }
            return files;
        };
        const QString root = m_root.path() + "/" + QFileInfo(m_folder).fileName();
        const QStringList here = recordIn(m_folder, 1000, 3);
        const QStringList gone = recordIn(root + "-gone", 2000, 2);
        const QStringList empty = recordIn(root + "-empty", 3000, 2);
        const QStringList copy = recordIn(root + "-copy", 4000, 2);
        const QStringList refused = recordIn(root + "-refused", 5000, 2);
        const QStringList failing = recordIn(root + "-eio", 6000, 2);
        for (const QStringList* files : {&here, &gone, &empty, &copy, &refused, &failing})
            QVERIFY(!files->isEmpty());
        QCOMPARE(Find(4), 13);
        QStringList* told = Told();
        for (const QString& file : {here[0], here[2], empty[0], empty[1], copy[0], refused[0], failing[0]})
            QVERIFY(QFile::remove(file));
        QVERIFY(QDir(root + "-gone").removeRecursively());
        QVERIFY(QFile::remove(CFolderMark::PathIn(root + "-empty")));
        QVERIFY(QFile::remove(CFolderMark::PathIn(root + "-copy")));
        m_index->SetFileLook([&](const QString& path, struct stat* st) {
            if (path == CFolderMark::PathIn(root + "-refused"))
                return EACCES;
            if (path == failing[0])
                return EIO;
            return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
        });
        QStringList missing;
        for (int look = 0; look < 2; ++look) {
            QCOMPARE(Find(4, &missing), 4); // here[1], copy[1], refused[1], failing[1]
            QCOMPARE(Rows("ManualRecord"), qint64(12));
            QCOMPARE(told->size(), 1);
            QCOMPARE(SaidDeleted(*told, here[0]), 1);
            missing.sort();
            QCOMPARE(missing, (QStringList{root + "-copy", root + "-empty", root + "-gone", root + "-refused"}));
        }
        // Looked at once they answer: the oldest files of those folders are gone for good.
        m_index->SetFileLook(nullptr);
        QCOMPARE(Find(4), 4);
        QCOMPARE(Rows("ManualRecord"), qint64(10));
        QCOMPARE(SaidDeleted(*told, refused[0]), 1);
        QCOMPARE(SaidDeleted(*told, failing[0]), 1);
        QCOMPARE(told->size(), 3);
    }

    // Oldest is the recordings' own time, not the order their rows were entered in (the start's scan
    // enters a folder in the order it lists): the newest recording missing alone (a copy of the disk
    // without its last file) keeps its row though it was entered first; the oldest deleted by hand
    // goes though it was entered last.
    void oldestGoesByRecordingTime()
    {
        QStringList files;
        for (int start : {1300, 1200, 1100}) {
            files << m_folder + QStringLiteral("/rec%1.h264").arg(start);
            QVERIFY(Write(files.last()));
            QVERIFY(m_index->InsertRecord(Record(files.last(), 4, start)));
        }
        QStringList* told = Told();
        QVERIFY(QFile::remove(files[0])); // the newest, entered first
        QCOMPARE(Find(4), 2);
        QCOMPARE(Rows("ManualRecord"), qint64(3));
        QCOMPARE(told->size(), 0);
        QVERIFY(Write(files[0]));
        QVERIFY(QFile::remove(files[2])); // the oldest, entered last
        QCOMPARE(Find(4), 2);
        QCOMPARE(Rows("ManualRecord"), qint64(2));
        QCOMPARE(SaidDeleted(*told, files[2]), 1);
        QCOMPARE(told->size(), 1);
    }

    // A record folder shared by two accounts (sticky, group-writable, 3775): the mark one account
    // leaves (under a umask of 077) is read by the other, which records there and finds its
    // recordings; a mark left readable to its owner alone (as the last releases did) does not keep
    // the second account from the folder holding its rows' files.
    void secondAccountRecordsInASharedFolder()
    {
        if (::geteuid() != 0)
            QSKIP("acting as two accounts needs root");
        constexpr uid_t kOwner = 64201, kSecond = 64202;
        constexpr gid_t kGroup = 64200;
        const QString folder = m_root.path() + "/shared" + QFileInfo(m_folder).fileName();
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), kOwner, kGroup), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 03775), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
        // Each account's data folder, its own.
        const auto dataOf = [&](uid_t uid) {
            const QString data = m_root.path()
                + QStringLiteral("/data-of-%1-%2").arg(uid).arg(QFileInfo(m_folder).fileName());
            QDir().mkpath(data);
            ::chown(QFile::encodeName(data).constData(), uid, kGroup);
            return data;
        };
        // Records one file as uid in a child: 0, or what went wrong (said through a pipe).
        const auto recordAs = [&](uid_t uid, const QString& name, int start, QString* said) {
            const QString data = dataOf(uid);
            int ends[2];
            if (::pipe(ends) != 0)
                return -1;
            const pid_t child = ::fork();
            if (child < 0)
                return -1;
            if (child == 0) {
                ::close(ends[0]);
                // The child's exit status says which step went wrong.
                enum Step { kDone = 0, kNoAccount = 2, kRefused = 3, kNotEntered = 4, kNotListed = 5 };
                const auto fail = [&](Step code, const QString& why) {
                    const QByteArray text = why.toUtf8();
                    (void)!::write(ends[1], text.constData(), size_t(text.size()));
                    ::_exit(code);
                };
                const gid_t groups[] = {kGroup};
                if (::setgroups(1, groups) != 0 || ::setgid(kGroup) != 0 || ::setuid(uid) != 0)
                    fail(kNoAccount, "cannot act as the account");
                ::umask(077);
                CStorageIndex index(data);
                index.SetRecordFolder(folder);
                QString why;
                if (!index.ClaimFolder(folder, &why))
                    fail(kRefused, "the record click is refused: " + why);
                const QString file = folder + "/" + name;
                if (!Write(file) || !index.InsertRecord(Record(file, 4, start)))
                    fail(kNotEntered, "the recording is not written or entered");
                VG_Record_File_Info out[8];
                const int n = index.QueryRecords(Query(4), out, 8);
                if (n < 1 || QString::fromUtf8(out[n - 1].filePath) != file)
                    fail(kNotListed, QStringLiteral("its search lists %1").arg(n));
                fail(kDone, QString());
            }
            ::close(ends[1]);
            char text[1024];
            const ssize_t n = ::read(ends[0], text, sizeof text);
            ::close(ends[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            *said = n > 0 ? QString::fromUtf8(text, int(n)) : QString();
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        QString said;
        QCOMPARE(recordAs(kOwner, "owner.h264", 1000, &said), 0);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(CFolderMark::PathIn(folder)).constData(), &st), 0);
        QCOMPARE(st.st_uid, kOwner);
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
        QVERIFY2(recordAs(kSecond, "second.h264", 2000, &said) == 0, qPrintable(said));
        // The mark closed to its owner alone: the second account's folder holds its rows' files.
        QCOMPARE(::chmod(QFile::encodeName(CFolderMark::PathIn(folder)).constData(), 0600), 0);
        QVERIFY2(recordAs(kSecond, "second2.h264", 3000, &said) == 0, qPrintable(said));
        // The owner's next recording opens its mark to the others again.
        QCOMPARE(recordAs(kOwner, "owner2.h264", 4000, &said), 0);
        QCOMPARE(::stat(QFile::encodeName(CFolderMark::PathIn(folder)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
    }

    // A copy of the record disk without its hidden files, mounted in its place: every recording is
    // listed and recorded into; the folder is marked with the mark it is known by.
    void copyWithoutHiddenFiles()
    {
        CTestDisks disks;
        QString a;
        if (const QString why = MountRecordDisk(disks, "orig", &a); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QStringList files = Recordings(4);
        QCOMPARE(files.size(), 4);
        const QString known = m_index->KnownMark(m_folder);
        const QString b = m_root.path() + "/copy.img";
        QVERIFY(CTestDisks::MakeImage(b, 16));
        const QString copy = m_root.path() + "/copy";
        QVERIFY(QDir().mkpath(copy));
        QVERIFY(disks.MountImage(b, copy));
        for (const QString& file : files) // a file manager's copy: the hidden mark stays behind
            QVERIFY(QFile::copy(file, copy + "/" + QFileInfo(file).fileName()));
        QVERIFY(disks.Unmount(copy));
        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountImage(b, m_folder));
        QVERIFY(CFolderMark::Read(m_folder).isEmpty());

        QStringList missing;
        QCOMPARE(Find(4, &missing), 4);
        QVERIFY(missing.isEmpty());
        QVERIFY(!m_index->RecordDiskAway(m_folder));
        QVERIFY(m_index->ClaimFolder(m_folder));
        QCOMPARE(CFolderMark::Read(m_folder), known);
        QCOMPARE(Rows("ManualRecord"), qint64(4));
    }

    // Disk A block-copied to B; A records 2 more; B mounted in A's place lists its 4 and takes
    // recordings, and deletes none of A's; A back lists its 6 at once; no row is lost.
    void cloneInPlace()
    {
        CTestDisks disks;
        QString a;
        if (const QString why = MountRecordDisk(disks, "clonea", &a); !why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(Recordings(4).size(), 4);
        QVERIFY(disks.Unmount(m_folder));
        const QString b = m_root.path() + "/cloneb.img";
        QVERIFY(QFile::copy(a, b));
        QVERIFY(disks.MountImage(a, m_folder));
        for (int i = 4; i < 6; ++i) {
            const QString file = m_folder + QStringLiteral("/rec%1.h264").arg(i);
            QVERIFY(Write(file));
            QVERIFY(m_index->InsertRecord(Record(file, CStorageIndex::kManualRecordType, 1000 + i)));
        }
        QCOMPARE(Find(4), 6);

        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountImage(b, m_folder));
        QCOMPARE(Find(4), 4);
        QCOMPARE(Rows("ManualRecord"), qint64(6));
        QVERIFY(m_index->ClaimFolder(m_folder));
        const QString onB = m_folder + "/onb.h264";
        QVERIFY(Write(onB));
        QVERIFY(m_index->InsertRecord(Record(onB, CStorageIndex::kManualRecordType, 2000)));
        QCOMPARE(Find(4), 5);

        QVERIFY(disks.Unmount(m_folder));
        QVERIFY(disks.MountImage(a, m_folder));
        QCOMPARE(Find(4), 6);
        QVERIFY(m_index->ClaimFolder(m_folder));
        QCOMPARE(Rows("ManualRecord"), qint64(7));
    }

    // A record disk mounted read-only is said as read-only, not as away; its recordings are listed.
    void readOnlyMount()
    {
        CTestDisks disks;
        QString a;
        if (const QString why = MountRecordDisk(disks, "ro", &a); !why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(Recordings(3).size(), 3);
        QProcess remount;
        remount.start("mount", {"-o", "remount,ro", m_folder});
        QVERIFY(remount.waitForFinished(30000) && remount.exitCode() == 0);
        QVERIFY(CFolderMark::ReadOnlyMount(m_folder));
        QString why;
        QVERIFY(!m_index->ClaimFolder(m_folder, &why));
        QVERIFY2(why.contains("read-only"), qPrintable(why));
        QVERIFY(!m_index->RecordDiskAway(m_folder));
        QStringList missing;
        QCOMPARE(Find(4, &missing), 3);
        QVERIFY(missing.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordFolderMark)
#include "test_recordfoldermark.moc"

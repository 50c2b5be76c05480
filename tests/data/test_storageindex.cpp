#include "dbfixture.h"
#include "filesizelimit.h"
#include "docfixture.h"
#include "helddatabase.h"
#include "lockrefusal.h"
#include "data/storageindex.h"

#include "core/appcontext.h"
#include "core/filesinuse.h"
#include "core/freespacerule.h"
#include "core/recordingwrites.h"
#include "core/innermsg.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

VG_Record_File_Info Record(const QString& path, int dev, int channel, int type, int start, int end,
                           bool picture = false)
{
    VG_Record_File_Info r;
    r.deviceId = dev;
    r.channel = quint8(channel);
    r.recordType = quint8(type);
    r.picture = picture ? 1 : 0;
    r.startTime = start;
    r.endTime = end;
    r.fileSize = 1234;
    Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
    Inner_Msg_t::SetBlockText(r.address, "10.0.0.5");
    return r;
}

PLAYBACK_QUERY Query(int dev, int channel, int type, int start, int end, bool picture = false)
{
    PLAYBACK_QUERY q;
    q.deviceId = dev;
    q.channel = channel;
    q.recordType = type;
    q.startTime = start;
    q.endTime = end;
    q.pictureMode = picture ? 1 : 0;
    return q;
}

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("data");
}

// What the index tells the operator, from whichever thread tells it.
class ToldTexts
{
public:
    CStorageIndex::Tell Sink()
    {
        return [this](const QString& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts << text;
        };
    }
    QStringList Texts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    int Containing(const QString& part) const { return int(Texts().filter(part).size()); }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
};

// Well under the busy time a statement may wait (CSqlConnection::kBusyTimeoutMs).
constexpr qint64 kMomentMs = 1000;

QStringList Paths(const VG_Record_File_Info* out, int n)
{
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << QString::fromUtf8(out[i].filePath);
    return p;
}

} // namespace

class TestStorageIndex : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QString m_data, m_files;
    std::unique_ptr<CStorageIndex> m_index;

    int Find(const PLAYBACK_QUERY& q, QStringList* paths = nullptr)
    {
        VG_Record_File_Info out[64];
        const int n = m_index->QueryRecords(q, out, 64);
        if (paths)
            *paths = Paths(out, qMax(0, n));
        return n;
    }

    // count recording files in the files folder, rec0.h264 on.
    QStringList Recordings(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << m_files + QStringLiteral("/rec%1.h264").arg(i);
            Touch(files.last());
        }
        return files;
    }

private slots:
    void initTestCase() { SetUpProgramFolder(m_root); }

    void init()
    {
        FailOnDatabaseWarnings();
        static int n = 0;
        m_data = m_root.path() + QString("/data%1").arg(++n);
        m_files = m_root.path() + QString("/files%1").arg(n);
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(QDir().mkpath(m_files));
        m_index = std::make_unique<CStorageIndex>(m_data);
        m_index->SetRecordFolder(m_files);
        m_index->SetMinimumFreeBytes(100 * 1024 * 1024);
        m_index->SetMarginBytes(0);
    }

    void cleanup() { m_index.reset(); }

    // The index is the user's alone, also when an earlier version left it readable to others.
    void databaseFileIsPrivate()
    {
        const QString path = m_data + "/StoryageInfo.db";
        QCOMPARE(docfixture::ModeOf(path), docfixture::kOwnerOnly);
        m_index.reset();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        m_index = std::make_unique<CStorageIndex>(m_data);
        QCOMPARE(docfixture::ModeOf(path), docfixture::kOwnerOnly);
    }

    void insertAndQueryByTable()
    {
        const QString manual = m_files + "/rec 'quoted'; DROP TABLE Picture;--.h264";
        const QString picture = m_files + "/snap.jpg";
        const QString timed = m_files + "/timed.h264";
        for (const QString& p : {manual, picture, timed})
            Touch(p);
        QVERIFY(m_index->InsertRecord(Record(manual, 3, 1, 4, 1000, 2000)));
        QVERIFY(m_index->InsertRecord(Record(picture, 3, 1, 4, 1500, 1500, true)));
        QVERIFY(m_index->InsertRecord(Record(timed, 3, 1, 11, 1000, 2000))); // all three tables exist

        VG_Record_File_Info out[4];
        out[0].address[0] = 'x';
        QCOMPARE(m_index->QueryRecords(Query(3, 1, 4, 1200, 1300), out, 4), 1);
        QCOMPARE(QString::fromUtf8(out[0].filePath), manual);
        QCOMPARE(out[0].sourceKind, quint8(1));
        QCOMPARE(out[0].picture, quint8(0));
        QCOMPARE(out[0].recordType, quint8(4));
        QCOMPARE(out[0].channel, quint8(1));
        QCOMPARE(out[0].deviceId, 3);
        QCOMPARE(out[0].startTime, 1000);
        QCOMPARE(out[0].endTime, 2000);
        QCOMPARE(out[0].fileSize, 1234);
        QCOMPARE(out[0].address[0], '\0'); // the record read back is zeroed outside its fields

        QStringList paths;
        QCOMPARE(Find(Query(3, 1, 4, 1000, 2000, true), &paths), 1); // picture mode, whatever the type
        QCOMPARE(paths, QStringList{picture});
        QCOMPARE(Find(Query(3, 1, 11, 0, 5000), &paths), 1);
        QCOMPARE(paths, QStringList{timed});
    }

    void timeSpansOverlap_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("found");
        QTest::newRow("inside") << 1200 << 1300 << 1;
        QTest::newRow("touches start") << 500 << 1000 << 1;
        QTest::newRow("touches end") << 2000 << 2500 << 1;
        QTest::newRow("before") << 100 << 999 << 0;
        QTest::newRow("after") << 2001 << 3000 << 0;
    }
    void timeSpansOverlap()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        const QString path = m_files + "/a.h264";
        Touch(path);
        QVERIFY(m_index->InsertRecord(Record(path, 1, 0, 4, 1000, 2000)));
        QTEST(Find(Query(1, 0, 4, start, end)), "found");
        QCOMPARE(Find(Query(2, 0, 4, start, end)), 0);
    }

    void limitAndCapacity()
    {
        for (int i = 0; i < 5; ++i) {
            const QString path = m_files + QString("/%1.h264").arg(i);
            Touch(path);
            QVERIFY(m_index->InsertRecord(Record(path, 1, 0, 4, 1000 + i, 2000)));
        }
        PLAYBACK_QUERY q = Query(1, 0, 4, 0, 5000);
        q.fixed320 = 3;
        VG_Record_File_Info out[5];
        QCOMPARE(m_index->QueryRecords(q, out, 5), 3);
        q.fixed320 = 320;
        QCOMPARE(m_index->QueryRecords(q, out, 2), 2);
        QCOMPARE(m_index->QueryRecords(q, nullptr, 2), -1);
    }

    // A file deleted outside the client is hidden, not forgotten: listed again once it is back, as
    // the files of a folder that is missing as a whole (an unmounted disk).
    void vanishedFileVersusMissingFolder()
    {
        const QString kept = m_files + "/kept.h264";
        const QString gone = m_files + "/gone.h264";
        const QString disk = m_root.path() + "/usbdisk/rec/ext.h264";
        for (const QString& p : {kept, gone, disk})
            Touch(p);
        for (const QString& p : {kept, gone, disk})
            QVERIFY(m_index->InsertRecord(Record(p, 1, 0, 4, 1000, 2000)));
        QVERIFY(QFile::remove(gone));
        QVERIFY(QDir().rename(m_root.path() + "/usbdisk", m_root.path() + "/usbdisk-away"));

        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 1);
        QCOMPARE(paths, QStringList{kept});

        Touch(gone);
        QVERIFY(QDir().rename(m_root.path() + "/usbdisk-away", m_root.path() + "/usbdisk")); // the disk is back
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 3);
        QCOMPARE(paths, (QStringList{kept, gone, disk}));
    }

    // Rows the index refuses on a full disk are kept and go in, in order, with the next insert
    // the index takes.
    void refusedRowsKeptInOrder()
    {
        const QStringList files = Recordings(4);
        QVERIFY(m_index->InsertRecord(Record(files[0], 1, 0, 4, 1000, 1100)));
        {
            CFileSizeLimit fullDisk(0);
            QVERIFY(fullDisk.IsSet());
            QVERIFY(!m_index->InsertRecord(Record(files[1], 1, 0, 4, 1100, 1200)));
            QVERIFY(!m_index->InsertRecord(Record(files[2], 1, 0, 4, 1200, 1300)));
            QCOMPARE(m_index->KeptCount(), 2);
        }
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 1);
        QVERIFY(m_index->InsertRecord(Record(files[3], 1, 0, 4, 1300, 1400)));
        QCOMPARE(m_index->KeptCount(), 0);
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 4);
        QCOMPARE(paths, files);
    }

    // Refused rows wait up to a bound: past it a file is dropped for now (it stays on disk), said
    // once in the operator's log when the drops begin; once the index takes rows again the kept
    // ones go in first, then the dropped ones, in order, and the log says so.
    void keptRowsBounded()
    {
        QStringList told;
        m_index->SetTell([&told](const QString& text) { told << text; });
        m_index->SetKeptLimit(3);
        const QStringList files = Recordings(8);
        QVERIFY(m_index->InsertRecord(Record(files[0], 1, 0, 4, 1000, 1100)));
        {
            CFileSizeLimit fullDisk(0);
            QVERIFY(fullDisk.IsSet());
            for (int i = 1; i <= 6; ++i)
                QVERIFY(!m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i)));
        }
        QCOMPARE(m_index->KeptCount(), 3);
        QCOMPARE(m_index->DroppedFiles(), files.mid(4, 3));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("3 already wait")), qPrintable(told[0]));
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 1);

        QVERIFY(m_index->InsertRecord(Record(files[7], 1, 0, 4, 1800, 1900)));
        QCOMPARE(m_index->KeptCount(), 0);
        QCOMPARE(m_index->DroppedFiles(), QStringList());
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[1].contains(QStringLiteral("3 recordings and pictures")), qPrintable(told[1]));
        QVERIFY2(!told[1].contains(QStringLiteral("next start")), qPrintable(told[1]));
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 8);
        QCOMPARE(paths, files);
        // A later refusal is an episode of its own: said again.
        {
            CFileSizeLimit fullDisk(0);
            for (int i = 0; i < 4; ++i)
                m_index->InsertRecord(Record(files[i], 2, 0, 4, 1000, 1100));
        }
        QCOMPARE(told.size(), 3);
        QCOMPARE(m_index->DroppedFiles(), QStringList{files[3]});
        m_index->SetTell({});
    }

    // Dropped rows are held up to a second bound; the files past it are named and left to the
    // next start, and the log says how many and which.
    void heldDropsBounded()
    {
        QStringList told;
        m_index->SetTell([&told](const QString& text) { told << text; });
        m_index->SetKeptLimit(2);
        m_index->SetHeldDropLimit(2);
        const QStringList files = Recordings(7);
        {
            CFileSizeLimit fullDisk(0);
            QVERIFY(fullDisk.IsSet());
            for (int i = 0; i < 6; ++i)
                QVERIFY(!m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i)));
        }
        QCOMPARE(m_index->KeptCount(), 2);
        QCOMPARE(m_index->DroppedFiles(), files.mid(2, 4));
        QVERIFY(m_index->InsertRecord(Record(files[6], 1, 0, 4, 1700, 1800)));
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[1].contains(QStringLiteral("2 recordings and pictures")), qPrintable(told[1]));
        QVERIFY2(told[1].contains(QStringLiteral("2 recordings and pictures the recording index could not take are "
                                                 "left to the next start, which enters those whose names fit a "
                                                 "single device")),
                 qPrintable(told[1]));
        for (int i = 4; i < 6; ++i)
            QVERIFY2(told[1].contains(QDir::toNativeSeparators(files[i])), qPrintable(told[1]));
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 5);
        QCOMPARE(paths, QStringList({files[0], files[1], files[2], files[3], files[6]}));
        m_index->SetTell({});
    }

    // What still waits at the end is said in the operator's log, with the next start's promise.
    void waitingAtTheEndIsSaid()
    {
        QStringList told;
        m_index->SetTell([&told](const QString& text) { told << text; });
        m_index->SetKeptLimit(1);
        const QStringList files = Recordings(3);
        {
            CFileSizeLimit fullDisk(0);
            for (const QString& file : files)
                QVERIFY(!m_index->InsertRecord(Record(file, 1, 0, 4, 1000, 1100)));
        }
        m_index.reset();
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[1].contains(QStringLiteral("3 recordings and pictures")), qPrintable(told[1]));
        QVERIFY2(told[1].contains(QStringLiteral("next start")), qPrintable(told[1]));
        for (const QString& file : files)
            QVERIFY2(told[1].contains(QDir::toNativeSeparators(file)), qPrintable(told[1]));
    }

    // A file found on disk goes in only while nothing waits (the waiting rows go first); the
    // paths the index knows include the waiting ones, cleaned.
    void foundFilesAfterWaitingRows()
    {
        const QStringList files = Recordings(3);
        QVERIFY(m_index->InsertRecord(Record(m_files + QStringLiteral("//rec0.h264"), 1, 0, 4, 1000, 1100)));
        {
            CFileSizeLimit fullDisk(0);
            QVERIFY(!m_index->InsertRecord(Record(files[1], 1, 0, 4, 1100, 1200)));
        }
        QSet<QString> known;
        QVERIFY(m_index->IndexedPaths(&known));
        QCOMPARE(known, (QSet<QString>{files[0], files[1]}));
        QVERIFY(!m_index->EnterFound(Record(files[2], 1, 0, 4, 1200, 1300)));
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 1);
        QVERIFY(m_index->InsertRecord(Record(files[0] + QStringLiteral(".x"), 2, 0, 4, 1000, 1100))); // drains
        QVERIFY(m_index->EnterFound(Record(files[2], 1, 0, 4, 1200, 1300)));
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 3);
        CStorageIndex none{QString()};
        QVERIFY(!none.IndexedPaths(&known));
    }

    // Another program holds the index far longer than a statement waits: neither opening it nor
    // any insert or search keeps the caller (the window's thread) waiting; the recordings and
    // pictures wait, go in, in order, once it is free, and the operator is told once.
    void heldIndexKeepsNoCallerWaiting()
    {
        ToldTexts told;
        m_index.reset();
        const QStringList files = Recordings(4);
        const QString picture = m_files + QStringLiteral("/snap.jpg");
        Touch(picture);
        HeldDatabase held(m_data, QStringLiteral("StoryageInfo.db"));
        QVERIFY(held.held());
        QElapsedTimer took;
        took.start();
        m_index = std::make_unique<CStorageIndex>(m_data);
        QVERIFY2(took.elapsed() < kMomentMs, qPrintable(QString::number(took.elapsed())));
        m_index->SetTell(told.Sink());
        m_index->SetRetryMs(50);
        for (int i = 0; i < files.size(); ++i) {
            took.restart();
            // Taken: it goes in by itself, so the caller has nothing to report for it.
            QVERIFY(m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i)));
            QVERIFY2(took.elapsed() < kMomentMs, qPrintable(QString::number(took.elapsed())));
            if (i == 1) {
                took.restart();
                QVERIFY(m_index->InsertRecord(Record(picture, 1, 0, 11, 1150, 1150, true)));
                QVERIFY2(took.elapsed() < kMomentMs, qPrintable(QString::number(took.elapsed())));
            }
        }
        took.restart();
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000)), CStorageIndex::kQueryBusy);
        QVERIFY2(took.elapsed() < kMomentMs, qPrintable(QString::number(took.elapsed())));
        // The hold outlasts the writer's retry: said once, however often it tries meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(told.Containing(QStringLiteral("in use by another program")), 1, 10000);
        QVERIFY(m_index->InsertRecord(Record(files[0] + QStringLiteral(".a"), 2, 0, 4, 1000, 1100)));
        QCOMPARE(m_index->KeptCount(), 6);
        QCOMPARE(told.Texts().size(), 1);

        held.Release();
        QVERIFY(m_index->WaitDrained(30000));
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 4);
        QCOMPARE(paths, files);
        QCOMPARE(Find(Query(1, 0, 11, 0, 5000, true), &paths), 1);
        QCOMPARE(paths, QStringList{picture});
        QCOMPARE(told.Containing(QStringLiteral("in use by another program")), 1);
        QCOMPARE(told.Containing(QStringLiteral("takes files again: 6 recordings")), 1);
        // Free again, rows go straight in.
        QVERIFY(m_index->InsertRecord(Record(files[0] + QStringLiteral(".b"), 2, 0, 4, 1000, 1100)));
        QCOMPARE(m_index->KeptCount(), 0);
        QCOMPARE(Find(Query(2, 0, 4, 0, 5000), &paths), 0); // neither file is on disk
        m_index->SetTell({});
    }

    // A look held by a folder that does not answer (a share gone from the network) holds only the
    // jobs of that folder: a search of the index and a look at another folder are answered
    // meanwhile, and the held folder is what a job of it waits for. The close leaves the held
    // lane after its wait and names its folder; the others ended.
    void heldFolderHoldsOnlyItsOwnJobs()
    {
        const QStringList files = Recordings(2);
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i)));
        struct Share
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool held = false;
            bool open = false;
        };
        const auto share = std::make_shared<Share>();
        const auto release = [share] {
            std::lock_guard<std::mutex> lock(share->mutex);
            share->open = true;
            share->changed.notify_all();
        };
        const auto released = qScopeGuard(release);
        const QString away = m_root.path() + QStringLiteral("/share/records/");
        m_index->Later(away, [share] {
            std::unique_lock<std::mutex> lock(share->mutex);
            share->held = true;
            share->changed.notify_all();
            // Bounded: a fault ends the test instead of holding it.
            share->changed.wait_for(lock, std::chrono::seconds(20), [&] { return share->open; });
        });
        {
            std::unique_lock<std::mutex> lock(share->mutex);
            QVERIFY(share->changed.wait_for(lock, std::chrono::seconds(10), [&] { return share->held; }));
        }
        std::atomic<int> found{-9};
        std::atomic<int> looked{0};
        std::atomic<bool> heldFolderRan{false};
        QElapsedTimer took;
        took.start();
        m_index->Later(away, [&heldFolderRan] { heldFolderRan = true; });
        m_index->Later([this, &found] { found = Find(Query(1, 0, 4, 0, 5000)); });
        m_index->Later(m_files, [this, &looked] {
            looked = m_index->Place(m_files, false).place == CFolderMark::Verdict::EPlace::Here ? 1 : 2;
        });
        QTRY_VERIFY_WITH_TIMEOUT(found.load() != -9 && looked.load() != 0, 10000);
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(found.load(), 2);
        QCOMPARE(looked.load(), 1);
        QVERIFY(!heldFolderRan);
        QCOMPARE(m_index->Holding(away), QStringList{QDir::cleanPath(away)});
        QVERIFY(m_index->Holding(m_files).isEmpty());

        QStringList held;
        took.restart();
        QVERIFY(!m_index->StopWithin(300, &held));
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(held.size(), 1);
        QVERIFY2(held.first().contains(QDir::toNativeSeparators(QDir::cleanPath(away))), qPrintable(held.first()));
        release();
        // The lane ends by itself once its folder answers; its later job was dropped at the close.
        m_index.reset();
        QVERIFY(!heldFolderRan);
    }

    // SQLite calls the index busy also on a file system that refuses file locks, where no other
    // program holds it and it never frees: said as that refusal while it runs and at the close,
    // without a promise that it takes the files once free or at the next start.
    void lockRefusingFileSystemSaidAsSuch()
    {
        if (!CLockRefusal::Available())
            QSKIP("the lock-refusing file system is not preloaded");
        const CLockRefusal refusing(m_data);
        ToldTexts told;
        m_index->SetTell(told.Sink());
        m_index->SetRetryMs(50);
        const QStringList files = Recordings(2);
        for (int i = 0; i < files.size(); ++i)
            m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i));
        QTRY_COMPARE_WITH_TIMEOUT(told.Containing(QStringLiteral("refuses file locks")), 1, 10000);
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000)), CStorageIndex::kQueryLocksRefused);
        m_index->StopWaiting();
        m_index.reset();
        const QStringList texts = told.Texts();
        QCOMPARE(texts.size(), 2);
        for (const QString& text : texts)
            QVERIFY2(text.contains(QStringLiteral("refuses file locks")) && !text.contains(QStringLiteral("next start"))
                         && !text.contains(QStringLiteral("once it is free")),
                     qPrintable(text));
        for (const QString& file : files)
            QVERIFY2(texts[1].contains(QDir::toNativeSeparators(file)), qPrintable(texts[1]));
    }

    // The close with the index held waits for nothing: the writer and the scan's read give up,
    // the close's last try is short, and the files that still wait are named for the next start.
    void closeWhileHeldIsBounded()
    {
        ToldTexts told;
        m_index->SetTell(told.Sink());
        m_index->SetRetryMs(50);
        const QStringList files = Recordings(2);
        HeldDatabase held(m_data, QStringLiteral("StoryageInfo.db"));
        QVERIFY(held.held());
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i)));
        QTRY_COMPARE_WITH_TIMEOUT(told.Containing(QStringLiteral("in use by another program")), 1, 10000);
        std::atomic<bool> reading{false};
        std::atomic<bool> read{true};
        std::thread scan([&] {
            reading = true;
            QSet<QString> paths;
            read = m_index->IndexedPaths(&paths);
            m_index->ReleaseThread();
        });
        QTRY_VERIFY_WITH_TIMEOUT(reading, 10000);
        QElapsedTimer took;
        took.start();
        m_index->StopWaiting();
        scan.join();
        m_index.reset();
        QVERIFY2(took.elapsed() < kMomentMs, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!read);
        const QStringList texts = told.Texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[1].contains(QStringLiteral("2 recordings and pictures")), qPrintable(texts[1]));
        QVERIFY2(texts[1].contains(QStringLiteral("next start")), qPrintable(texts[1]));
        for (const QString& file : files)
            QVERIFY2(texts[1].contains(QDir::toNativeSeparators(file)), qPrintable(texts[1]));
    }

    // A hold shorter than the writer's retry, ended just before the close: the close's last try
    // enters what waited, and nothing is said.
    void closeEntersWhatWaitedOnceFree()
    {
        ToldTexts told;
        m_index->SetTell(told.Sink());
        m_index->SetRetryMs(600000); // only the close tries again
        const QStringList files = Recordings(2);
        {
            HeldDatabase held(m_data, QStringLiteral("StoryageInfo.db"));
            QVERIFY(held.held());
            for (int i = 0; i < files.size(); ++i)
                QVERIFY(m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + 100 * i, 1100 + 100 * i)));
        }
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 0);
        m_index->StopWaiting();
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 2);
        QCOMPARE(paths, files);
        m_index.reset();
        QCOMPARE(told.Texts(), QStringList());
    }

    // A scan whose look at a folder's mark does not answer holds only itself: the window's thread
    // enters a row meanwhile, and the scan's row goes in once that folder answers.
    void scanHeldInAFolderLetsRowsIn()
    {
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable released;
            bool held = true;
            std::atomic<int> looks{0};
        };
        const auto hold = std::make_shared<Hold>();
        const auto release = [hold] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->held = false;
            hold->released.notify_all();
        };
        const auto released = qScopeGuard(release);
        const QString share = m_files + QStringLiteral("/share");
        const QString found = share + QStringLiteral("/found.h264");
        Touch(found);
        const QString closed = Recordings(1).constFirst();
        m_index->SetFileLook([hold, markPath = CFolderMark::PathIn(share)](const QString& path, struct stat* st) {
            if (path == markPath) {
                ++hold->looks;
                std::unique_lock<std::mutex> lock(hold->mutex);
                // Bounded, so that a lock held across the look ends the test instead of holding it.
                hold->released.wait_for(lock, std::chrono::seconds(3), [&] { return !hold->held; });
            }
            return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
        });
        std::atomic<bool> entered{false};
        std::thread scan([&] {
            entered = m_index->EnterFound(Record(found, 1, 0, 4, 900, 1000));
            m_index->ReleaseThread();
        });
        QTRY_VERIFY_WITH_TIMEOUT(hold->looks.load() > 0, 10000);
        QElapsedTimer took;
        took.start();
        const bool in = m_index->InsertRecord(Record(closed, 1, 0, 4, 1000, 1100));
        const qint64 ms = took.elapsed();
        release();
        scan.join();
        QVERIFY(in);
        QVERIFY2(ms < kMomentMs, qPrintable(QString::number(ms)));
        QVERIFY(entered);
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 2);
        QCOMPARE(paths, (QStringList{found, closed}));
    }

    void missingDataFolderFails()
    {
        CStorageIndex none{QString()};
        VG_Record_File_Info out[1];
        QCOMPARE(none.QueryRecords(Query(1, 0, 4, 0, 5000), out, 1), -1);
        QVERIFY(!none.InsertRecord(Record(m_files + "/x.h264", 1, 0, 4, 1, 2)));
        none.SetRecordFolder(m_files);
        none.StartCleanup(true, true);
        QVERIFY(!none.IsCleanupRunning());
    }

private:
    // The disk of the record folder as the cleanup sees it: a fixed size, less what the folder
    // holds. Recordings of kFileBytes each, a minute apart.
    static constexpr qint64 kFileBytes = 64 * 1024;
    qint64 m_capacity = 0;
    qint64 FolderBytes() const
    {
        qint64 bytes = 0;
        for (const QFileInfo& f : QDir(m_files).entryInfoList(QDir::Files))
            bytes += f.size();
        return bytes;
    }
    void UseDisk(qint64 freeNow)
    {
        m_capacity = FolderBytes() + freeNow;
        m_index->SetFreeBytesProbe([this](const QString&) { return m_capacity - FolderBytes(); });
    }
    // Rows of the manual recordings table, read on a connection of the test's own.
    qint64 ManualRows() const
    {
        qint64 rows = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("SELECT COUNT(*) FROM ManualRecord") && q.next())
                    rows = q.value(0).toLongLong();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("count");
        return rows;
    }
    QStringList SizedRecordings(int count, int firstStart = 1000000)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << m_files + QStringLiteral("/rec%1.h264").arg(i, 2, 10, QChar('0'));
            QFile f(files.last());
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(kFileBytes, 'r')) != kFileBytes)
                return {};
            f.close();
            const int start = firstStart + 60 * i;
            if (!m_index->InsertRecord(Record(files.last(), 1, 0, 4, start, start + 60)))
                return {};
        }
        return files;
    }

private slots:
    // The minimum is the settings' GB; the cleanup starts below it plus the margin, takes the
    // oldest one at a time and stops as soon as both are free; each removal is in the operation
    // log with its file, its recording time and why.
    void cleanupKeepsTheMinimumInGigabytes_data()
    {
        QTest::addColumn<qint64>("lacking"); // below the minimum plus the margin
        QTest::addColumn<int>("removed");
        QTest::newRow("enough") << qint64(0) << 0;
        QTest::newRow("a byte short") << qint64(1) << 1;
        QTest::newRow("one file short") << kFileBytes << 1;
        QTest::newRow("a byte more") << kFileBytes + 1 << 2;
        QTest::newRow("five and a half") << 5 * kFileBytes + kFileBytes / 2 << 6;
    }
    void cleanupKeepsTheMinimumInGigabytes()
    {
        QFETCH(qint64, lacking);
        QFETCH(int, removed);
        const QStringList files = SizedRecordings(10);
        QCOMPARE(files.size(), 10);
        ToldTexts told;
        m_index->SetTell(told.Sink());
        CAppContext* ctx = CAppContext::GetInstance();
        const int saved = ctx->nMiniLimitSpace;
        ctx->nMiniLimitSpace = 2;
        m_index->SetMinimumFreeBytes(-1); // as the settings say
        constexpr qint64 kMargin = 3 * kFileBytes;
        m_index->SetMarginBytes(kMargin);
        const qint64 minimum = 2 * 1024LL * 1024 * 1024;
        UseDisk(minimum + kMargin - lacking);
        m_index->StartCleanup(true, true);
        ctx->nMiniLimitSpace = saved;
        QCOMPARE(m_index->RemovedByCleanup(), removed);
        QVERIFY(m_capacity - FolderBytes() >= minimum + kMargin);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(QFile::exists(files[i]), i >= removed);
        const QStringList texts = told.Texts();
        QCOMPARE(texts.size(), removed);
        for (int i = 0; i < removed; ++i) {
            const QDateTime start = QDateTime::fromSecsSinceEpoch(1000000 + 60 * i);
            QVERIFY2(texts[i].contains(files[i]) && texts[i].contains(start.toString("yyyy-MM-dd HH:mm:ss"))
                         && texts[i].contains(start.addSecs(60).toString("yyyy-MM-dd HH:mm:ss"))
                         && texts[i].contains(QStringLiteral("(the minimum of 2.0 GB and %1 for what")
                                                  .arg(CFreeSpaceRule::SizeText(kMargin))),
                     qPrintable(texts[i]));
        }
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 2000000), &paths), 10 - removed);
    }

    // What the start's mend kept of a recording (its name and ".kept") goes with it and counts in
    // the room made: the oldest and its kept bytes free enough together, so the next ones stay.
    void cleanupTakesKeptBytesWithTheirRecording()
    {
        const QStringList files = SizedRecordings(3);
        QCOMPARE(files.size(), 3);
        const QString kept = files[0] + QStringLiteral(".kept");
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(2 * kFileBytes, 'k')) == 2 * kFileBytes);
        f.close();
        m_index->SetMinimumFreeBytes(4 * kFileBytes);
        m_index->SetMarginBytes(0);
        UseDisk(4 * kFileBytes - 2 * kFileBytes - kFileBytes / 2); // more than a recording short
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 1);
        QVERIFY(!QFile::exists(files[0]) && !QFile::exists(kept));
        QVERIFY(QFile::exists(files[1]) && QFile::exists(files[2]));
    }

    // Files the operator keeps (read-only) and files in use (recorded, played) stay: the cleanup
    // goes on to the next oldest, and says once when nothing else is left.
    void cleanupPassesFilesItMustKeep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("recorded or played") << "held";
        QTest::newRow("held twice, let go once") << "held twice";
    }
    void cleanupPassesFilesItMustKeep()
    {
        QFETCH(QString, kind);
        const QStringList files = SizedRecordings(4);
        QCOMPARE(files.size(), 4);
        ToldTexts told;
        m_index->SetTell(told.Sink());
        m_index->SetMinimumFreeBytes(kFileBytes);
        m_index->SetMarginBytes(0);
        std::vector<CFilesInUse::Hold> holds;
        for (int i : {0, 2}) {
            if (kind == "read-only") {
                QVERIFY(QFile::setPermissions(files[i], QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            } else {
                holds.emplace_back(files[i]);
                if (kind == "held twice") {
                    holds.emplace_back(QDir(m_files).filePath("./" + QFileInfo(files[i]).fileName()));
                    holds.pop_back();
                }
            }
        }
        UseDisk(0);
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 1);
        QVERIFY(QFile::exists(files[0]) && !QFile::exists(files[1]) && QFile::exists(files[2]));
        QVERIFY(QFile::exists(files[3]));
        QCOMPARE(told.Texts().size(), 1);
        QVERIFY(told.Texts().at(0).contains(files[1]));

        // More wanted: the last one goes, then nothing else may; said once, naming what stayed.
        m_index->SetMinimumFreeBytes(2 * kFileBytes);
        UseDisk(0);
        m_index->StartCleanup(true, true);
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 2);
        QVERIFY(QFile::exists(files[0]) && QFile::exists(files[2]) && !QFile::exists(files[3]));
        const QStringList texts = told.Texts();
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts[2].contains("no older recording is left") && texts[2].contains(files[0])
                     && texts[2].contains(files[2]),
                 qPrintable(texts[2]));
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 2000000), &paths), 2); // the kept files keep their rows
        holds.clear();
        for (const QString& f : files)
            QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The index holds days 11-30; days 1-5 are entered while the first cleanup runs (the start's
    // scan after a remade index does this): they started first, so they go first.
    void cleanupTakesRowsEnteredBehindIt()
    {
        const QDateTime first(QDate(2026, 11, 1), QTime(12, 0), Qt::UTC);
        QStringList files; // by day
        for (int day = 1; day <= 30; ++day) {
            files << m_files + QStringLiteral("/day%1.h264").arg(day, 2, 10, QChar('0'));
            Touch(files.last());
        }
        const auto row = [&](int day) {
            const int start = int(first.addDays(day - 1).toSecsSinceEpoch());
            return Record(files[day - 1], 1, 0, 4, start, start + 600);
        };
        for (int day = 11; day <= 30; ++day)
            QVERIFY(m_index->InsertRecord(row(day)));
        std::atomic<bool> entered{false};
        m_index->SetFreeSpaceCheck([&](const QString&, int) {
            if (!entered.exchange(true))
                for (int day = 1; day <= 5; ++day)
                    m_index->EnterFound(row(day));
            return m_index->RemovedByCleanup() < 5 ? -2 : 0;
        });
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 5);
        for (int day = 1; day <= 30; ++day)
            QVERIFY2(QFile::exists(files[day - 1]) == (day > 5), qPrintable(files[day - 1]));
    }

    // A recording on the small disk of the record folder (a tmpfs of its own): whenever it nears
    // the minimum the cleanup makes room, so the disk never goes below the minimum, and it never
    // takes the recording, the file being played or the operator's read-only file.
    void smallDiskWhileRecording()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small disk needs root");
        const QString disk = m_root.path() + "/small-disk";
        QVERIFY(QDir().mkpath(disk));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=24m", "tmpfs", disk}) != 0)
            QSKIP("tmpfs cannot be mounted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
        m_files = disk;
        m_index->SetRecordFolder(disk);
        m_index->SetFreeBytesProbe(nullptr); // the real disk
        constexpr qint64 kChunk = 256 * 1024;
        const qint64 minimum = 4 * 1024 * 1024, margin = 2 * kChunk;
        m_index->SetMinimumFreeBytes(minimum);
        m_index->SetMarginBytes(margin);
        ToldTexts told;
        m_index->SetTell(told.Sink());
        // Older recordings fill most of the disk.
        QStringList old;
        for (int i = 0; i < 16; ++i) {
            old << disk + QStringLiteral("/old%1.h264").arg(i, 2, 10, QChar('0'));
            QFile f(old.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(1024 * 1024, 'o')), qint64(1024 * 1024));
            f.close();
            QVERIFY(m_index->InsertRecord(Record(old.last(), 1, 0, 4, 1000 + 60 * i, 1060 + 60 * i)));
        }
        QVERIFY(QFile::setPermissions(old[0], QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        CFilesInUse::Hold played(old[1]);
        const QString recording = disk + "/now.h264";
        CFilesInUse::Hold recorded(recording);
        QFile out(recording);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(m_index->InsertRecord(Record(recording, 1, 0, 4, 500, 500))); // a row entered early, the oldest
        // The recording writes 12 MB, a chunk at a time; the monitor looks before each chunk.
        qint64 lowest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 48; ++i) {
            const qint64 free = CFreeSpaceRule::FreeBytes(disk);
            if (free < minimum + margin) {
                m_index->StartCleanup(true, false);
                QVERIFY(m_index->WaitCleanup(30000));
            }
            QCOMPARE(out.write(QByteArray(kChunk, 'n')), kChunk);
            QVERIFY(out.flush());
            lowest = qMin(lowest, CFreeSpaceRule::FreeBytes(disk));
        }
        out.close();
        QVERIFY2(lowest >= minimum, qPrintable(QString::number(lowest)));
        QVERIFY(QFile::exists(old[0]) && QFile::exists(old[1]) && QFile::exists(recording));
        const int removed = m_index->RemovedByCleanup();
        QVERIFY(removed >= 8);
        const QStringList texts = told.Texts();
        QCOMPARE(texts.size(), removed);
        for (int i = 0; i < removed; ++i) {
            QVERIFY(!QFile::exists(old[2 + i]));
            QVERIFY2(texts[i].contains(old[2 + i]), qPrintable(texts[i]));
        }
    }

    // Two programs write on one small disk (a tmpfs of its own): the client's recording 256 kB a
    // second, the backup program 1 MB a second, and the client looks every 5 s. The margin kept
    // until the next look is what the disk lost a second over the last looks, not only the
    // client's own writes, so free space never falls under the minimum between two looks while
    // older recordings may go.
    void sharedDiskMarginCountsOthersWrites()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small disk needs root");
        const QString disk = m_root.path() + "/shared-disk";
        QVERIFY(QDir().mkpath(disk));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=128m", "tmpfs", disk}) != 0)
            QSKIP("tmpfs cannot be mounted here");
        const auto unmount = qScopeGuard([&] {
            CRecordingWrites::SetClock(nullptr);
            QProcess::execute("umount", {disk});
        });
        constexpr qint64 kMb = 1024 * 1024, kOwn = 256 * 1024, kOther = kMb;
        const qint64 minimum = 8 * kMb;
        m_index->SetRecordFolder(disk);
        m_index->SetFreeBytesProbe(nullptr); // the real disk
        m_index->SetMinimumFreeBytes(minimum);
        m_index->SetMarginBytes(-1); // what the disk loses
        qint64 nowMs = 0;
        CRecordingWrites::SetClock([&] { return nowMs; });
        // The client's older recordings, a megabyte each: 64 MB free.
        QStringList old;
        for (int i = 0; i < 64; ++i) {
            old << disk + QStringLiteral("/old%1.mp4").arg(i, 2, 10, QChar('0'));
            QFile f(old.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(kMb, 'o')), kMb);
            f.close();
            QVERIFY(m_index->InsertRecord(Record(old.last(), 1, 0, 4, 1000 + 60 * i, 1060 + 60 * i)));
        }
        const QString recording = disk + "/now.mp4";
        CFilesInUse::Hold recorded(recording);
        QFile own(recording);
        QVERIFY(own.open(QIODevice::WriteOnly));
        CRecordingWrites::Entry writes(recording);
        QFile other(disk + "/backup.avi"); // not the client's: no row of it
        QVERIFY(other.open(QIODevice::WriteOnly));
        qint64 lowest = std::numeric_limits<qint64>::max();
        for (int second = 0; second < 80; ++second) {
            if (second % (CFreeSpaceRule::kCheckMs / 1000) == 0)
                m_index->StartCleanup(true, true);
            QCOMPARE(own.write(QByteArray(kOwn, 'n')), kOwn);
            QCOMPARE(other.write(QByteArray(kOther, 'b')), kOther);
            QVERIFY(own.flush() && other.flush());
            nowMs += 1000;
            lowest = qMin(lowest, CFreeSpaceRule::FreeBytes(disk));
        }
        QVERIFY2(lowest >= minimum, qPrintable(QStringLiteral("%1 bytes under the minimum").arg(minimum - lowest)));
        // 100 MB written from 64 MB free: the oldest went first, and some are left.
        int gone = 0;
        while (gone < old.size() && !QFile::exists(old[gone]))
            ++gone;
        QVERIFY2(gone >= 40 && gone < old.size(), qPrintable(QString::number(gone)));
        for (int i = gone; i < old.size(); ++i)
            QVERIFY2(QFile::exists(old[i]), qPrintable(old[i]));
    }

    // Rows enter out of recording order (a folder scan, a database made anew): the cleanup still
    // frees the recordings that started first, and among equal starts those entered first.
    void cleanupTakesEarliestStartsFirst_data()
    {
        QTest::addColumn<QList<int>>("days"); // the day of November of each row, in entry order
        QList<int> newestFirst, oneDay(30, 7);
        for (int day = 30; day >= 1; --day)
            newestFirst << day;
        QTest::newRow("newest entered first") << newestFirst;
        QTest::newRow("shuffled") << QList<int>{17, 3,  29, 11, 1,  24, 8,  30, 14, 5, 21, 2,  27, 9,  19,
                                                12, 26, 6,  15, 23, 4,  28, 10, 18, 7, 25, 13, 22, 16, 20};
        QTest::newRow("equal starts") << oneDay;
        QTest::newRow("equal starts across cycles")
            << QList<int>{30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 3, 2, 1};
    }
    void cleanupTakesEarliestStartsFirst()
    {
        QFETCH(QList<int>, days);
        const QDateTime first(QDate(2026, 11, 1), QTime(12, 0), Qt::UTC);
        QList<int> order; // entry indexes, earliest recording first
        QStringList files;
        for (int i = 0; i < days.size(); ++i) {
            files << m_files + QString("/rec%1.h264").arg(i, 2, 10, QChar('0'));
            Touch(files.last());
            const int start = int(first.addDays(days[i] - 1).toSecsSinceEpoch());
            QVERIFY(m_index->InsertRecord(Record(files.last(), 1, 0, 4, start, start + 600)));
            order << i;
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return days[a] < days[b]; });
        m_index->SetFreeSpaceCheck([&](const QString&, int) { return m_index->RemovedByCleanup() < 12 ? -2 : 0; });
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 12); // only as many as needed
        for (int rank = 0; rank < order.size(); ++rank) {
            const QString& file = files[order[rank]];
            QVERIFY2(QFile::exists(file) == (rank >= 12),
                     qPrintable(QString("%1 (day %2)").arg(file).arg(days[order[rank]])));
        }
    }

    // The margin above the minimum is what the recordings running now write until the next
    // look: with four windows recording a megabyte a second and a minimum of 1 GB, nothing goes
    // while 1.34 GB are free; with none running, nothing goes at the minimum itself. The notice
    // when nothing may go names what is kept: the minimum and the margin.
    void cleanupKeepsWhatRunningRecordingsWrite_data()
    {
        QTest::addColumn<int>("recordings");
        QTest::addColumn<qint64>("free"); // bytes above the minimum
        QTest::addColumn<int>("removed");
        constexpr qint64 kMb = 1024 * 1024, kGb = 1024 * kMb;
        const qint64 margin = 4 * kMb * CFreeSpaceRule::kCheckMs / 1000;
        QTest::newRow("none running, at the minimum") << 0 << qint64(0) << 0;
        QTest::newRow("none running, a byte short") << 0 << qint64(-1) << 1;
        QTest::newRow("four running, 1.34 GB free") << 4 << qint64(1340LL * 1000 * 1000) - kGb << 0;
        QTest::newRow("four running, their next writes fit") << 4 << margin << 0;
        QTest::newRow("four running, a byte short of their next writes") << 4 << margin - 1 << 1;
    }
    void cleanupKeepsWhatRunningRecordingsWrite()
    {
        QFETCH(int, recordings);
        QFETCH(qint64, free);
        QFETCH(int, removed);
        constexpr qint64 kMb = 1024 * 1024;
        const QStringList files = SizedRecordings(4);
        QCOMPARE(files.size(), 4);
        QVERIFY(QFile::setPermissions(files[3], QFileDevice::ReadOwner)); // the last one stays
        ToldTexts told;
        m_index->SetTell(told.Sink());
        CAppContext* ctx = CAppContext::GetInstance();
        const int saved = ctx->nMiniLimitSpace;
        ctx->nMiniLimitSpace = 1;
        const auto restore = qScopeGuard([&] {
            ctx->nMiniLimitSpace = saved;
            CRecordingWrites::SetClock(nullptr);
            QFile::setPermissions(files[3], QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        m_index->SetMinimumFreeBytes(-1); // as the settings say
        m_index->SetMarginBytes(-1);      // what the running recordings write
        qint64 nowMs = 0;
        CRecordingWrites::SetClock([&] { return nowMs; });
        // Windows recording for 72 s at a megabyte a second, elsewhere than the old recordings.
        const QString live = m_files + "-live";
        QVERIFY(QDir().mkpath(live));
        std::vector<CRecordingWrites::Entry> running;
        for (int i = 0; i < recordings; ++i) {
            const QString path = live + QStringLiteral("/now%1.mp4").arg(i);
            running.emplace_back(path);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(72 * kMb)); // its size is what counts
        }
        nowMs += 72000;
        const qint64 minimum = CFreeSpaceRule::kGigabyte;
        UseDisk(minimum + free);
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), removed);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(QFile::exists(files[i]), i >= removed);
        // More wanted than may go: the notice says what is kept, never less than what is free.
        UseDisk(minimum / 2);
        m_index->StartCleanup(true, true);
        const QStringList texts = told.Texts();
        QVERIFY(!texts.isEmpty());
        const QString margin = CFreeSpaceRule::SizeText(recordings * kMb * CFreeSpaceRule::kCheckMs / 1000);
        QVERIFY2(texts.last().contains("no older recording is left")
                     && texts.last().contains(recordings == 0
                                                  ? QStringLiteral("less than the 1.0 GB kept free")
                                                  : QStringLiteral("(the minimum of 1.0 GB and %1 for").arg(margin)),
                 qPrintable(texts.last()));
        QVERIFY(QDir(live).removeRecursively());
    }

    // One run goes past rows it must keep, whatever their number, at a cost per row that does not
    // grow with those it passed: 99,000 of 100,000 rows are of a folder no longer there (a disk not
    // mounted now, an old record folder), of another disk, or files the operator made read-only.
    // Each row is read once, each folder looked at once, and only the files on the record folder's
    // disk are looked at.
    void cleanupPassesManyRowsOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("readOnly"); // of the rows passed, read-only files in the record folder
        QTest::newRow("a disk not mounted now") << "missing" << 0;
        QTest::newRow("another disk") << "other disk" << 0;
        QTest::newRow("read-only files among them") << "missing" << 3000;
    }
    void cleanupPassesManyRowsOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, readOnly);
        constexpr int kRows = 100000, kPassed = 99000, kNeeded = 5;
        QString away = m_root.path() + "/moved-away/records";
        std::function<void()> unmount;
        const auto cleanupDisk = qScopeGuard([&] {
            if (unmount)
                unmount();
        });
        if (kind == "other disk") {
            if (geteuid() != 0)
                QSKIP("mounting another disk needs root");
            away = m_root.path() + "/other-disk";
            QVERIFY(QDir().mkpath(away));
            if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", away}) != 0)
                QSKIP("tmpfs cannot be mounted here");
            unmount = [away] { QProcess::execute("umount", {away}); };
            Touch(away + "/first.h264"); // files there exist: only the disk tells them apart
        }
        // The rows in one transaction of our own (the index enters one row a statement).
        QStringList kept, removable;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bulk");
            db.setDatabaseName(m_data + "/StoryageInfo.db");
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            QSqlQuery q(db);
            QVERIFY(q.prepare("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                              "fileDriver,filePath) VALUES (1,'10.0.0.5',0,?,?,4,1,'',?)"));
            // Newest first, so ids run against the recording order.
            for (int i = kRows - 1; i >= 0; --i) {
                QString path;
                if (i >= kPassed) {
                    path = m_files + QStringLiteral("/new%1.h264").arg(i);
                    removable.prepend(path);
                } else if (i % 33 == 0 && kept.size() < readOnly) {
                    path = m_files + QStringLiteral("/kept%1.h264").arg(i);
                    kept << path;
                } else {
                    path = away + (kind == "other disk" ? "/first.h264" : QStringLiteral("/rec%1.h264").arg(i));
                }
                // Those passed start a thousand at a time: pages end within equal starts.
                const int start = i >= kPassed ? 2000000 + i : 1000000 + i / 1000;
                q.addBindValue(start);
                q.addBindValue(start + 60);
                q.addBindValue(path);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase("bulk");
        QCOMPARE(kept.size(), readOnly);
        for (const QString& path : std::as_const(kept)) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        }
        for (const QString& path : std::as_const(removable))
            Touch(path);
        const auto writable = qScopeGuard([&] {
            for (const QString& path : std::as_const(kept))
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        m_index->SetFreeSpaceCheck([&](const QString&, int) { return m_index->RemovedByCleanup() < kNeeded ? -2 : 0; });
        const CStorageIndex::CleanupWork before = m_index->WorkDone();
        m_index->StartCleanup(true, true);
        const CStorageIndex::CleanupWork work = m_index->WorkDone();
        QCOMPARE(m_index->RemovedByCleanup(), kNeeded);
        for (int i = 0; i < removable.size(); ++i)
            QVERIFY2(QFile::exists(removable[i]) == (i >= kNeeded), qPrintable(removable[i]));
        for (const QString& path : std::as_const(kept))
            QVERIFY(QFile::exists(path));
        const qint64 rows = work.rows - before.rows, statements = work.statements - before.statements;
        const QString said = QStringLiteral("rows read %1, statements %2, folders looked at %3, files looked at %4")
                                 .arg(rows)
                                 .arg(statements)
                                 .arg(work.folderLooks - before.folderLooks)
                                 .arg(work.fileLooks - before.fileLooks);
        // Each row once, none left out, and a page's worth past the last one removed.
        QVERIFY2(rows >= kPassed + kNeeded && rows <= kPassed + kNeeded + CStorageIndex::kCleanupPage,
                 qPrintable(said));
        QVERIFY2(statements <= 3 * (kRows / CStorageIndex::kCleanupPage + 1) + 3 * kNeeded, qPrintable(said));
        QVERIFY2(work.folderLooks - before.folderLooks <= 3, qPrintable(said));
        QVERIFY2(work.fileLooks - before.fileLooks <= readOnly + kNeeded, qPrintable(said));
        QCOMPARE(ManualRows(), qint64(kRows - kNeeded)); // the rows passed are all still there
    }

    // With the disk low for good, the walk ends at the last row instead of spinning; rows of a
    // missing folder stay.
    void cleanupEndsWhenNothingIsLeft()
    {
        const QString a = m_files + "/a.h264", b = m_files + "/b.h264";
        const QString away = m_root.path() + "/gone-disk/c.h264";
        for (const QString& p : {a, away, b}) {
            Touch(p);
            QVERIFY(m_index->InsertRecord(Record(p, 1, 0, 4, 1000, 2000)));
        }
        QVERIFY(QDir().rename(m_root.path() + "/gone-disk", m_root.path() + "/gone-disk-away"));
        std::atomic<int> checks{0};
        m_index->SetFreeSpaceCheck([&](const QString&, int) {
            ++checks;
            return -2;
        });
        m_index->StartCleanup(false, true);
        QVERIFY(!m_index->IsCleanupRunning());
        QCOMPARE(m_index->RemovedByCleanup(), 2);
        QVERIFY(checks >= 1);
        QVERIFY(QDir().rename(m_root.path() + "/gone-disk-away", m_root.path() + "/gone-disk")); // back
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 1);
        QCOMPARE(paths, QStringList{away});
    }

    // An earlier record folder on the record folder's disk is moved aside while the cleanup runs,
    // after the first of its files went: its other rows stay (their files live on elsewhere) and
    // the cleanup goes on to the next oldest it may remove.
    void cleanupKeepsRowsOfAFolderMovedAside()
    {
        const QString earlier = m_root.path() + "/earlier-records", aside = earlier + "-aside";
        QStringList files;
        for (int i = 0; i < 5; ++i) {
            files << earlier + QStringLiteral("/rec%1.h264").arg(i);
            Touch(files.last());
            QVERIFY(m_index->InsertRecord(Record(files.last(), 1, 0, 4, 1000 + i, 1060 + i)));
        }
        const QString later = m_files + "/later.h264";
        Touch(later);
        QVERIFY(m_index->InsertRecord(Record(later, 1, 0, 4, 2000, 2060)));
        bool moved = false; // on the cleanup's thread, read after it ended
        m_index->SetFreeBytesProbe([&](const QString&) -> qint64 {
            const int removed = m_index->RemovedByCleanup();
            if (removed == 1 && !moved)
                moved = QDir().rename(earlier, aside);
            return removed < 2 ? 0 : std::numeric_limits<qint64>::max() / 2;
        });
        m_index->StartCleanup(true, true);
        QVERIFY(moved);
        QCOMPARE(m_index->RemovedByCleanup(), 2);
        QVERIFY(!QFile::exists(aside + "/rec0.h264"));
        QVERIFY(!QFile::exists(later));
        QCOMPARE(ManualRows(), qint64(4));
        // Back in place: the rows find their files.
        QVERIFY(QDir().rename(aside, earlier));
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 4);
        QCOMPARE(paths, files.mid(1));
    }

    int FindMissing(const PLAYBACK_QUERY& q, QStringList* missing)
    {
        VG_Record_File_Info out[64];
        missing->clear();
        return m_index->QueryRecords(q, out, 64, missing);
    }

    // A record folder that is a disk's mount point: with the disk unmounted the empty mount point
    // is there, on another file system. Its rows stay through searches, cleanups and a restart, the
    // search names the folder, and they find their files once the disk is back; a file that turns
    // up on another disk in its place does not make that disk the folder's.
    void rowsOfADiskNotThereStay()
    {
        const QStringList files = Recordings(3);
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + i, 1060 + i)));
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000)), 3);

        struct stat real = {};
        QCOMPARE(::stat(QFile::encodeName(m_files).constData(), &real), 0);
        const dev_t other = real.st_dev + 1;
        QStringList onOther; // files of the disk now in the folder's place
        const auto unmounted = [&](const QString& path, struct stat* st) {
            if (path == m_files) {
                const int error = ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
                st->st_dev = other;
                return error;
            }
            if (path.startsWith(m_files + '/')) {
                if (!onOther.contains(path))
                    return ENOENT;
                *st = real;
                st->st_mode = S_IFREG | 0644;
                st->st_dev = other;
                return 0;
            }
            return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
        };
        m_index->SetFileLook(unmounted);
        QStringList missing;
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 0);
        QCOMPARE(missing, QStringList{m_files});
        QCOMPARE(ManualRows(), qint64(3));
        m_index->SetFreeBytesProbe([](const QString&) -> qint64 { return 0; });
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 0);
        QCOMPARE(ManualRows(), qint64(3));
        for (const QString& f : files)
            QVERIFY(QFile::exists(f));

        // A start with the disk still unmounted knows it from the index.
        m_index = std::make_unique<CStorageIndex>(m_data);
        m_index->SetRecordFolder(m_files);
        m_index->SetFileLook(unmounted);
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 0);
        QCOMPARE(missing, QStringList{m_files});
        QCOMPARE(ManualRows(), qint64(3));

        // Back: every row finds its file.
        m_index->SetFileLook(nullptr);
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 3);
        QVERIFY(missing.isEmpty());

        // A file that turns up on another disk in its place is listed (its file is there); the old
        // rows stay, hidden, until their disk is back.
        m_index->SetFileLook(unmounted);
        onOther << m_files + "/new.h264";
        QVERIFY(m_index->InsertRecord(Record(onOther.first(), 1, 0, 4, 3000, 3060)));
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 1);
        QCOMPARE(missing, QStringList{m_files});
        QCOMPARE(ManualRows(), qint64(4));
        m_index->SetFileLook(nullptr);
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 3);
    }

    // The same on a real disk unmounted between the search's look at a file and its folder.
    void searchWhileTheDiskIsUnmounted()
    {
        if (geteuid() != 0)
            QSKIP("mounting a disk needs root");
        const QString disk = m_root.path() + "/record-disk";
        QVERIFY(QDir().mkpath(disk));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", disk}) != 0)
            QSKIP("tmpfs cannot be mounted here");
        bool mounted = true;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                QProcess::execute("umount", {disk});
        });
        m_files = disk;
        m_index->SetRecordFolder(disk);
        const QStringList files = Recordings(10);
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(m_index->InsertRecord(Record(files[i], 1, 0, 4, 1000 + i, 1060 + i)));
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000)), 10);

        m_index->SetFileLook([&](const QString& path, struct stat* st) {
            if (mounted && path.startsWith(disk + '/'))
                mounted = QProcess::execute("umount", {disk}) != 0;
            return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
        });
        QStringList missing;
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 0);
        QVERIFY(!mounted);
        QCOMPARE(missing, QStringList{disk});
        QCOMPARE(ManualRows(), qint64(10));
        QCOMPARE(FindMissing(Query(1, 0, 4, 0, 5000), &missing), 0);
        QCOMPARE(ManualRows(), qint64(10));
        m_index->SetFreeBytesProbe([](const QString&) -> qint64 { return 0; });
        m_index->StartCleanup(true, true);
        QCOMPARE(ManualRows(), qint64(10));
    }

    // A look at a file that fails never takes its row: a refusal, an I/O error or a stale network
    // handle keeps the row, hidden, in a query and in the cleanup, which goes on to the next oldest.
    // The file gone (ENOENT) from its folder with its mark is deleted for good: the query forgets it.
    void rowStaysUnlessItsFileIsSurelyGone_data()
    {
        QTest::addColumn<int>("error"); // 0: the file is removed for real
        QTest::newRow("refused (EACCES)") << EACCES;
        QTest::newRow("I/O error (EIO)") << EIO;
        QTest::newRow("stale handle (ESTALE)") << ESTALE;
        QTest::newRow("removed, its folder there (ENOENT)") << 0;
    }
    void rowStaysUnlessItsFileIsSurelyGone()
    {
        QFETCH(int, error);
        const QString unreached = m_files + "/unreached.h264", next = m_files + "/next.h264";
        Touch(unreached);
        Touch(next);
        QVERIFY(m_index->InsertRecord(Record(unreached, 1, 0, 4, 1000, 1060)));
        QVERIFY(m_index->InsertRecord(Record(next, 1, 0, 4, 2000, 2060)));
        if (error == 0)
            QVERIFY(QFile::remove(unreached));
        m_index->SetFileLook([&](const QString& path, struct stat* st) {
            if (error != 0 && path == unreached)
                return error;
            return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
        });
        QStringList paths;
        QCOMPARE(Find(Query(1, 0, 4, 0, 5000), &paths), 1);
        QCOMPARE(paths, QStringList{next});
        QCOMPARE(ManualRows(), qint64(error == 0 ? 1 : 2));
        m_index->SetFreeBytesProbe([&](const QString&) -> qint64 {
            return m_index->RemovedByCleanup() < 1 ? 0 : std::numeric_limits<qint64>::max() / 2;
        });
        m_index->StartCleanup(true, true);
        QCOMPARE(m_index->RemovedByCleanup(), 1);
        QVERIFY(!QFile::exists(next));
        QCOMPARE(ManualRows(), qint64(error == 0 ? 0 : 1));
        QCOMPARE(QFile::exists(unreached), error != 0);
    }

    // Sizes compared in the cleanup's words read apart when they differ ("has 1.0 GB free, less
    // than the 1.0 GB kept free" said nothing): in the line of a removal and in the one that says
    // nothing more may go.
    void cleanupWordsTellFiguresApart_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("margin");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<QString>("keptText");
        constexpr qint64 kMb = 1024 * 1024, kGb = 1024 * kMb;
        QTest::newRow("a megabyte short of a 2 MB margin") << kGb + kMb << kGb << 2 * kMb << "1.001 GB"
                                                           << "1.002 GB (the minimum of 1.0 GB and 2.0 MB for what";
        QTest::newRow("10 KB short of the minimum") << kGb - 10 * 1024 << kGb << qint64(0) << "1023.99 MB"
                                                    << "1024.00 MB kept free";
        QTest::newRow("far apart") << 3 * kGb / 2 << 2 * kGb << qint64(0) << "1.5 GB"
                                   << "2.0 GB kept free";
    }
    void cleanupWordsTellFiguresApart()
    {
        QFETCH(qint64, free);
        QFETCH(qint64, minimum);
        QFETCH(qint64, margin);
        QFETCH(QString, freeText);
        QFETCH(QString, keptText);
        const QString file = m_files + "/one.h264";
        Touch(file);
        QVERIFY(m_index->InsertRecord(Record(file, 1, 0, 4, 1000, 1060)));
        ToldTexts told;
        m_index->SetTell(told.Sink());
        m_index->SetMinimumFreeBytes(minimum);
        m_index->SetMarginBytes(margin);
        m_index->SetFreeBytesProbe([free](const QString&) { return free; });
        m_index->StartCleanup(true, true);
        const QStringList texts = told.Texts();
        QCOMPARE(texts.size(), 2);
        // (The kept figure with the margin is a text of its own, translated apart.)
        QVERIFY2(texts[0].contains(file)
                     && texts[0].contains(QStringLiteral("its disk had %1 free, less than the ").arg(freeText))
                     && texts[0].contains(keptText),
                 qPrintable(texts[0]));
        QVERIFY2(texts[1].contains(QStringLiteral("has %1 free, less than the ").arg(freeText))
                     && texts[1].contains(keptText),
                 qPrintable(texts[1]));
    }

    void cleanupStopsWhenSpaceCannotBeMeasured()
    {
        const QString a = m_files + "/a.h264";
        Touch(a);
        QVERIFY(m_index->InsertRecord(Record(a, 1, 0, 4, 1000, 2000)));
        Touch(m_files + "/b.h264");
        QVERIFY(m_index->InsertRecord(Record(m_files + "/b.h264", 1, 0, 4, 1000, 2000)));
        int calls = 0;
        m_index->SetFreeSpaceCheck([&](const QString&, int) {
            ++calls;
            return -1;
        });
        m_index->StartCleanup(true, true);
        QCOMPARE(calls, 1);
    }

    // A request made while the thread runs is taken up by the running thread, which looks at the
    // disk again once its run ends; a bounded wait tells whether it ended.
    void requestWhileRunningJoinsTheRun()
    {
        for (int i = 0; i < 25; ++i) {
            const QString p = m_files + QString("/%1.h264").arg(i);
            Touch(p);
            QVERIFY(m_index->InsertRecord(Record(p, 1, 0, 4, 1000, 2000)));
        }
        QSemaphore entered, release;
        std::atomic<int> calls{0};
        m_index->SetFreeSpaceCheck([&](const QString&, int) {
            if (++calls == 1) {
                entered.release();
                release.acquire();
            }
            return 0;
        });
        m_index->StartCleanup(true, false);
        QVERIFY(entered.tryAcquire(1, 10000));
        QVERIFY(m_index->IsCleanupRunning());
        QVERIFY(!m_index->WaitCleanup(0));
        m_index->StartCleanup(false, false);
        release.release();
        QVERIFY(m_index->WaitCleanup(10000));
        QVERIFY(!m_index->IsCleanupRunning());
        QCOMPARE(calls.load(), 2);                // the request was looked at by the one thread
        QCOMPARE(m_index->RemovedByCleanup(), 0); // enough room: nothing goes
        m_index->SetFreeSpaceCheck([&](const QString&, int) { return m_index->RemovedByCleanup() < 3 ? -2 : 0; });
        m_index->StartCleanup(false, true); // and it starts again after it ended
        QCOMPARE(m_index->RemovedByCleanup(), 3);
    }

    void logTextGoesToTheMessageMap()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        Inner_Msg_t m;
        while (ctx->PopInnerMessage(m) == 0) {}
        CStorageIndex::PostLogText("Disk 'full'");
        QCOMPARE(ctx->PopInnerMessage(m), 0);
        QCOMPARE(m.code, int(NOTIFY_LOG_RECORD));
        QCOMPARE(m.kind, int(MSG_KIND_NOTIFY));
        QCOMPARE(m.arg2, 10);
        QVERIFY(m.value > 0);
        QCOMPARE(Inner_Msg_t::BlockText(m.block1), QByteArray("Disk 'full'"));
    }
};

QTEST_GUILESS_MAIN(TestStorageIndex)
#include "test_storageindex.moc"

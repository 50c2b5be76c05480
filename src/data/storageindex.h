#pragma once

#include "core/joblanes.h"
#include "core/jobthread.h"
#include "core/playbackrecords.h"
#include "data/sqlconnection.h"

#include "foldermark.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

// Index of the files this client writes to the local disk (manual recordings, snapshots) in
// StoryageInfo.db: tables "ManualRecord", "TimeRecord" and "Picture", one layout. Queries find
// local files by device, channel, type and time; a cleanup thread keeps the operator's minimum free
// on the record folder's disk.
//
// The cleanup starts before a recording can fill the disk: when less than the minimum plus a margin
// is free (what the recordings running now write until the next look). It removes the recording
// that started first, one at a time, measuring again after each, until the minimum and the margin
// are free; each removal is said in the operation log. On a disk shared with the backup program
// that is the oldest recording there of either program: the client's manual recordings and the
// backup program's finished ones ("TimeRecord" rows of its names), as the backup program's cleanup
// takes the client's when they are older. It never removes a read-only file, nor one being recorded
// or played, by this program or the backup program (CFilesInUse, CRecordRemoval): it goes on to
// the next oldest. It walks the rows of both tables once, in order of their start, a page at a time
// from where the last page ended, and looks after each removal for rows entered meanwhile, so those
// are taken in their turn. Rows whose folder is on
// another disk or missing (a disk not mounted now) are passed on one look at the folder.
//
// A recording is there when its file is: a row is listed while its file is in its folder and
// hidden while it is not, whatever mark the folder holds (a copy without hidden files, a clone, a
// mark removed), and listed again as soon as the file is back. Each row keeps the mark its folder
// had when it was entered: a search forgets the row of a file deleted outside the program (its
// folder holds that mark, the file is not there, nor those of the rows entered there before it),
// and says so; the rows of a folder without it (its disk away, a copy without hidden files) stay,
// and the search names the folder. Otherwise a row goes only with the file the cleanup removed.
// Where new recordings may go is decided by the mark (ClaimFolder, CFolderMark::Decide). Every
// value is bound; each thread uses its own connection.
//
// The file may be held by another program (the backup program, a viewer) for longer than a
// statement waits. A statement waits at most kBusyMs for it, so a caller on the window's thread
// never waits longer; rows refused so wait, in order, and a writer thread tries them again every
// retry interval until they are in. The background threads (scan, cleanup) keep trying for up to
// CSqlConnection::kBusyTimeoutMs, and give up at once when StopWaiting was called.
class CStorageIndex
{
public:
    enum TableType {
        kManual = 0,
        kTime = 1,
        kPicture = 2
    };
    static constexpr int kManualRecordType = 4;
    // How long one statement waits for another program's lock.
    static constexpr int kBusyMs = 100;
    // How often the writer tries the rows that wait for a held file.
    static constexpr int kRetryMs = 1000;
    // QueryRecords' answer while another program holds the file.
    static constexpr int kQueryBusy = -2;
    // QueryRecords' answer on a file system that refuses file locks: no moment later is better.
    static constexpr int kQueryLocksRefused = -3;

    // 0 enough free space, -1 the path cannot be measured, -2 low (CheckDiskFreeSpace's answers);
    // minimumMb is what the cleanup wants free.
    using FreeSpaceCheck = std::function<int(const QString& path, int minimumMb)>;
    // Bytes free on the disk of path, -1 when it cannot be measured.
    using FreeBytesProbe = std::function<qint64(const QString& path)>;
    // A look at a file or folder as stat(2) takes it: 0, or the errno of the failure.
    using FileLook = std::function<int(const QString& path, struct stat* st)>;

    // The settings' data folder's; null after DestroyInstance until AllowInstance: nothing makes
    // an index anew while the program closes.
    static CStorageIndex* GetInstance();
    static CStorageIndex* PeekInstance(); // null when none was made
    // Deletes the instance; one whose threads did not end in StopWithin is left (never freed).
    static void DestroyInstance();
    // GetInstance makes one again (a main window that starts).
    static void AllowInstance();

    // Opens dataFolder + "/StoryageInfo.db" (no folder: every statement fails) and creates
    // the three tables.
    explicit CStorageIndex(const QString& dataFolder);
    ~CStorageIndex(); // stops the cleanup, closes the connections

    // Local files of the query in the order they were recorded, at most min(query.fixed320 (the
    // query's limit), capacity) records, the files there only, however many rows of files not there
    // lie between them; -1 for a null output or a failed statement, kQueryBusy while another program
    // holds the file, kQueryLocksRefused when its file system refuses file locks. missingFolders:
    // the folders of rows passed because their disk is not there now (not mounted, or another file
    // system at the folder than the one their files were seen on); those rows stay. A row whose
    // folder holds the mark it was entered with and whose file is not there (ENOENT) is a file
    // deleted outside the program: it goes, said once in the operator's log, when the rows entered
    // there before it are all of files not there (a site frees its disk oldest first; a copy or a
    // clone of the disk in its place lacks the newest instead, whose rows stay).
    static constexpr int kQueryBatch = 512; // rows read at a time
    int QueryRecords(PLAYBACK_QUERY query, VG_Record_File_Info* out, int capacity,
                     QStringList* missingFolders = nullptr);
    // Adds the row of a local file. A row the index refuses while another program holds it waits
    // and goes in, in order, by the writer thread once the file is free: true, as for a row that
    // went in. A hold that outlasts the writer's first retry is said once in the operator's log,
    // and how many went in after it. A row refused otherwise (disk full) is kept and goes in, in
    // its turn, with the next insert: false while this record is kept. Past the kept limit a
    // refused row is dropped for now: its file stays on disk, named in the program log, and the
    // operator's log says when drops begin. Dropped rows (at most the held limit of them) go in as
    // soon as the index takes rows again, after the kept ones; the others, and whatever still
    // waits at the end, are left to the next start (EnterFound), which enters those whose names
    // tell their device.
    // The row keeps the mark RowMark gives for its path, read here on the caller's thread.
    bool InsertRecord(VG_Record_File_Info record);
    // The same with the mark RowMark gave before, off the caller's thread: no folder is touched,
    // only the index (the window's thread enters its rows so).
    bool InsertRecord(VG_Record_File_Info record, const QString& mark);
    // The mark a row of path keeps: the mark in its folder; for a file there in a folder no mark is
    // known for, one left there now (the folder is known by it once the row is in); for a file not
    // there, the mark its folder is known by; empty while the index cannot say. Looks at the folder.
    QString RowMark(const QString& path);
    int KeptCount() const;
    static constexpr int kMaxKept = 1000;
    static constexpr int kMaxHeldDrops = 10000;
    void SetKeptLimit(int rows);
    void SetHeldDropLimit(int rows);
    // Files dropped in the current episode and not entered yet (past the held limit only the
    // first few).
    QStringList DroppedFiles() const;
    // Where the drops are said (the operator's log through PostLogText by default).
    using Tell = std::function<void(const QString& text)>;
    void SetTell(Tell tell);
    void SetRetryMs(int ms);
    // The writer tried the waiting rows and none is left (true), or ms passed (false).
    bool WaitDrained(int ms);
    // The close: nothing waits for a held file any more (the writer, the scan's and the cleanup's
    // waits end); the waiting rows get one last try on the calling thread, a moment at most, and
    // those still refused stay for the end's notice.
    void StopWaiting();
    // The close within a bound: the writer, the cleanup and the job thread (searches, record-disk
    // looks) are told to end and waited for ms at most together, then StopWaiting. False when one
    // of them did not end (held by a folder that does not answer): held names them, and this
    // index is left to them, never freed; what waits then is said and left to the next start.
    bool StopWithin(int ms, QStringList* held = nullptr);
    // The most the close waits for the index's threads.
    static constexpr int kStopWaitMs = 2000;
    // What each of them has at least, to see the stop and end.
    static constexpr int kEndMomentMs = 100;

    // Before a recording or picture is written into folder: true when it may be (CFolderMark::
    // Decide): it holds the mark the index knows for it, or files of the index's rows (marked now),
    // or it is a folder the index knows nothing of (made and marked now). False when its disk is
    // away (an empty mount point, another disk in its place), and with the operator's words in why
    // when its mark cannot be read or left or its disk is mounted read-only.
    bool ClaimFolder(const QString& folder, QString* why = nullptr);
    // The same look without writing anything: where new recordings would go now.
    CFolderMark::Verdict Place(const QString& folder, bool write = false, QString* knownMark = nullptr);
    // The operator's words for a folder Place refused (not for one that is away).
    static QString RefusalWords(const QString& folder, const CFolderMark::Verdict& verdict);
    // The mark the index knows folder by; empty when none.
    QString KnownMark(const QString& folder);
    // The disk folder is known by is not there: neither the mark nor a file of its rows is in it.
    bool RecordDiskAway(const QString& folder);
    // The operator's answer to an away disk that is gone for good: the disk now at folder is its
    // record disk from now on. Its mark (one left there now when it has none) becomes the
    // folder's; the rows entered without a mark take the old one first, so that every row of the
    // other disk stays, unlisted and never judged gone, and is found again once that disk is back
    // there. True when folder is known by the mark there now (also when its disk was not away);
    // false with error when the index cannot say or take it, or no mark can be left there.
    bool TakeDiskAt(const QString& folder, QString* error);

    // The paths of every row, cleaned (QDir::cleanPath), with those of the rows that wait; false
    // when a table cannot be read.
    bool IndexedPaths(QSet<QString>* paths);
    // Enters the row of a file found on disk that IndexedPaths did not name, unless a row names it
    // by now (the backup program enters its own). False when the statement fails, and without
    // trying while refused rows wait (they go first).
    bool EnterFound(const VG_Record_File_Info& record);
    // The times and size of the row of a recording whose file changed since it was entered (put
    // back from what a mend kept), from record; its path names the row. False when the statement
    // fails, and without trying while refused rows wait.
    bool UpdateFound(const VG_Record_File_Info& record);
    // A thread of the caller's that used the index ends: its connection goes.
    void ReleaseThread() { m_conn.ReleaseThread(); }
    // Runs job on a thread of the index's (CJobLanes), after the jobs posted before it for the
    // same folder: a search that reads many rows, or a look at a folder that may stop answering,
    // never runs on the window's thread, and a folder that does not answer holds only the jobs of
    // that folder. Without a folder the job touches the index only. Jobs still waiting when the
    // index goes are dropped; a running one ends first.
    void Later(std::function<void()> job);
    void Later(const QString& folder, std::function<void()> job);
    // What a job posted now for folder waits for: the folders whose jobs do not end yet (folder
    // itself while a job of it runs); empty when it runs at once.
    QStringList Holding(const QString& folder) const;
    // The lane a job for folder goes to.
    static QString LaneOf(const QString& folder);

    // Asks for the cleanup (both kinds make room the same way) and starts its thread when it is not
    // running; wait blocks until it ends.
    void StartCleanup(bool kind, bool wait);
    bool IsCleanupRunning() const;
    // The cleanup ended within ms (or was not running).
    bool WaitCleanup(int ms);
    void StopCleanup();
    // The free space seam: bytes, or the answers of CheckDiskFreeSpace. The last one set holds.
    void SetFreeBytesProbe(FreeBytesProbe probe);
    void SetFreeSpaceCheck(FreeSpaceCheck check);
    // The file system as the cleanup and the queries look at it (null: stat(2)).
    void SetFileLook(FileLook look);
    // The manual recording folder ([Storage] HandleRecordPath when empty), the space to keep
    // free ([Storage] MiniLimitSpace in GB when negative) and the margin above it (when negative,
    // what the running recordings write in the default check interval).
    void SetRecordFolder(const QString& folder);
    void SetMinimumFreeBytes(qint64 bytes);
    void SetMarginBytes(qint64 bytes);
    int RemovedByCleanup() const { return m_removed; }
    // Whether a run of the cleanup ended, since the run count in seen, with less free than it
    // wanted and nothing left that may go (or failed to look); seen becomes the runs ended now. The
    // recordings stop for space only then.
    bool EndedShortSince(quint64* seen) const;
    // What the cleanup did so far: statements run, rows read, folders and files looked at.
    struct CleanupWork
    {
        qint64 statements = 0;
        qint64 rows = 0;
        qint64 folderLooks = 0;
        qint64 fileLooks = 0;
    };
    CleanupWork WorkDone() const;
    // Rows the cleanup reads at a time.
    static constexpr int kCleanupPage = 256;

    // Posts a log notification (code 5) for the operation log into the GUI's message map.
    static void PostLogText(const QString& text);

    static QString TableName(int type);
    bool CreateTable(int type, bool* busy = nullptr);
    // The three tables, made when missing; false when the file refused (busy: held by another
    // program).
    bool MakeTables(bool* busy = nullptr);

private:
    struct Row
    {
        qint64 id = 0;
        qint64 start = 0; // as stored
        qint64 end = 0;
        QString mark; // of its folder when it was entered; empty when not known
        VG_Record_File_Info info;
    };
    static bool IsBusy(const QSqlError& error);
    // A statement on this thread's connection (CSqlConnection::Run) that waits at most kBusyMs
    // for another program's lock; busy says that was why it failed.
    std::optional<QSqlQuery> Run(const QString& sql, const QVariantList& values, bool* busy);
    bool Exec(const QString& sql, const QVariantList& values, bool* busy) { return Run(sql, values, busy).has_value(); }
    static void ReadRows(QSqlQuery& q, QList<Row>& rows);
    bool SelectRows(const QString& tableAndCondition, const QVariantList& values, QList<Row>& rows, bool* busy);
    // The query's rows in order of (start, id), after the row after when one is given.
    bool SelectRecords(const PLAYBACK_QUERY& query, int limit, int table, const Row* after, QList<Row>& rows,
                       bool* busy);
    // The mark in folder now, read once a query (found).
    QString FolderMarkOf(const QString& folder, QHash<QString, QString>* found) const;
    // The (start, id) of the oldest recording of table in folder under mark whose file is there (or
    // cannot be looked at); the rows before it are files deleted from that disk, as a site frees
    // its disk by hand, oldest recording first. A copy or a clone of the disk in place (the same
    // mark) lacks the newest files instead: their rows stay. (-1, -1) while the index cannot say.
    // seen: the answers of this query.
    std::pair<qint64, qint64> OldestThere(int table, const QString& folder, const QString& mark,
                                          QHash<QString, std::pair<qint64, qint64>>* seen);
    // The row of a file deleted outside the program from its disk in place goes, said once.
    void ForgetDeleted(const Row& row, int table);
    // A run of the cleanup through the rows of a drive, oldest start first.
    struct Walk
    {
        int table = kManual;
        QString drive;
        QList<Row> pending;    // read, not handled yet, in order of (start, id)
        qint64 boundStart = 0; // the key of the last row read by a page
        qint64 boundId = -1;   // -1 before the first page
        bool lastPage = false; // no row after the bound when it was read
        qint64 newestId = 0;   // rows with a higher id were entered after the last look for them
        bool lookForNew = true;
    };
    // Starts a walk: the highest id now.
    bool BeginWalk(Walk& walk);
    // The next row of the walk; found false when none is left.
    bool NextOldest(Walk& walk, Row* row, bool* found);
    // Rows entered since the walk last looked that sort within what it read go in their place.
    bool TakeNewRows(Walk& walk);
    bool ReadPage(Walk& walk);
    // The cleanup's statement, counted.
    bool CleanupSelect(const QString& tableAndCondition, const QVariantList& values, QList<Row>& rows);
    // once: not when a row of the table names the file already. mark: RowMark's; no folder is
    // touched.
    bool InsertRow(const VG_Record_File_Info& record, int table, const QString& mark, bool* busy = nullptr,
                   bool once = false);
    bool DeleteByPath(const QString& path, int table, bool* busy = nullptr);
    // Tries attempt again while another program holds the file, up to kBusyTimeoutMs, until
    // StopWaiting (or the cleanup's stop when cleanup). attempt says busy through its argument.
    bool Patiently(const std::function<bool(bool* busy)>& attempt, bool cleanup = false);
    void CleanupThread();
    // Removes the oldest recordings until the minimum and the margin are free, or none is left;
    // false when it ended short of them.
    bool MakeRoom();
    // The oldest row of the two walks (the client's and the backup program's recordings), which of
    // them in which; found false when none is left.
    bool NextOfBoth(Walk* walks, std::optional<Row>* heads, Row* row, int* which, bool* found);
    qint64 FreeBytes(const QString& folder, qint64 wanted) const;
    int Look(const QString& path, struct stat* st) const;
    // The mark in folder now (through Look); empty when none.
    QString MarkIn(const QString& folder) const;
    // Where a row's folder is: Here with the mark it is known by, Away without it, Unknown while no
    // mark is known for it. found: the marks read in this run, by folder. known: the mark.
    CFolderMark::EState RowState(const Row& row, QHash<QString, QString>* found, QString* known);
    // The marks known may have changed (the backup program noted one): read them again at the next use.
    void ForgetMarks();
    // folder is known by id from now on unless it was known by another already; the mark known now.
    QString NoteMark(const QString& folder, const QString& id);
    bool ReadMarksLocked();
    // false when the index cannot be read now (held by another program).
    bool KnownMarkOf(const QString& folder, QString* mark);
    // An index of an earlier version noted the disk a folder's recordings were on, and folder is
    // on another one now.
    bool NotedElsewhere(const QString& folder);
    // Some paths of the rows whose files were written into folder (the newest and the oldest).
    QStringList RowFilesIn(const QString& folder);
    static constexpr int kRowFilesLooked = 8;
    bool ReadDisksLocked();
    QString RecordFolder() const;
    qint64 MinimumFreeBytes() const;
    qint64 MarginBytes() const;
    // Tells the operator's log from any thread.
    void Say(const QString& text);

    CSqlConnection m_conn;
    std::unique_ptr<CJobLanes> m_later; // Later's threads, each with a connection of its own
    std::atomic<bool> m_tablesMade{false};
    std::thread m_thread;
    std::mutex m_threadMutex;       // start and join of the thread
    mutable std::mutex m_flagMutex; // the thread's decision to end against a new request
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_running{false};
    std::condition_variable m_cleanupEnded; // with m_flagMutex
    bool m_shortSaid = false;               // the cleanup thread only: the lack of room was said
    std::atomic<int> m_removed{0};
    // A file the cleanup removes and its row, against a search that would forget the row.
    std::mutex m_forgetMutex;
    // Runs ended, and whether the last one ended short (both under m_flagMutex).
    quint64 m_runsEnded = 0;
    bool m_lastRunShort = true;
    std::atomic<qint64> m_workStatements{0};
    std::atomic<qint64> m_workRows{0};
    std::atomic<qint64> m_workFolderLooks{0};
    std::atomic<qint64> m_workFileLooks{0};

    // The rows that wait go in, oldest first, until one is refused (m_keptMutex held); busy: it
    // was refused because another program holds the file.
    void DrainLocked(bool* busy);
    // The writer's pass: the same, without holding the lock during a statement; true when none
    // is left.
    bool DrainUnlocking(std::unique_lock<std::mutex>& lock, bool* busy);
    // Another program holds the file: the writer takes the waiting rows over (said once).
    void BeginBusyLocked();
    // Every row that waited for it is in: said with how many.
    void EndBusyLocked();
    void WriterThread();
    // Once nothing waits: says how the episode's dropped files went and starts a new one.
    void EndDropEpisodeLocked();
    void TellLocked(const QString& text);
    // The end's notice of the rows that wait (left to the next start).
    void SayWaitingLocked();
    // Whether the index's file system refuses the file locks SQLite takes.
    bool LocksRefused() const;
    QStringList WaitingFilesLocked() const;

    // A row that waits, with the mark its folder gave when its file was looked at.
    struct Waiting
    {
        VG_Record_File_Info info;
        QString mark;
    };
    mutable std::mutex m_keptMutex;
    QList<Waiting> m_kept; // refused rows, oldest first
    int m_keptLimit = kMaxKept;
    QList<Waiting> m_held; // dropped rows, after the kept ones
    int m_heldLimit = kMaxHeldDrops;
    int m_dropped = 0;         // dropped in the current episode
    int m_unheld = 0;          // of them past the held limit: left to the next start
    QStringList m_unheldNamed; // the first of those
    Tell m_tell;
    bool m_busy = false;     // rows wait for a held file; only the writer enters them
    int m_busyEntered = 0;   // of them entered in this episode
    bool m_busySaid = false; // the operator was told that the index is in use
    // The index's file system refuses file locks (SQLite calls that busy): no start takes rows there.
    bool m_locksRefused = false;
    bool m_writerStop = false;
    int m_retryMs = kRetryMs;
    std::condition_variable m_writerWake;
    std::condition_variable m_drained;
    std::thread m_writer;
    bool m_writerEnded = false; // with m_keptMutex and m_drained
    std::atomic<bool> m_closing{false};
    // StopWithin left a thread running: the index is never freed.
    bool m_left = false;

    std::mutex m_diskMutex;
    QHash<QString, quint64> m_disks; // folder -> st_dev its recordings had (an earlier version's note)
    bool m_disksRead = false;
    QHash<QString, QString> m_marks; // folder -> the mark it is known by
    bool m_marksRead = false;

    mutable std::mutex m_settingsMutex;
    FreeSpaceCheck m_freeSpace;
    FreeBytesProbe m_freeBytes;
    FileLook m_look;
    QString m_recordFolder;
    qint64 m_minimumBytes = -1;
    qint64 m_marginBytes = -1;
};

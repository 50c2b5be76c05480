#pragma once

#include "core/playbackrecords.h"
#include "data/sqlconnection.h"

#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// Index of the files this client writes to the local disk (manual recordings, snapshots) in
// StoryageInfo.db: tables "ManualRecord", "TimeRecord" and "Picture", one layout. Queries find
// local files by device, channel, type and time; a cleanup thread removes the oldest manual
// recordings of the recording folder's disk, file and row, while free space is low.
//
// A row whose file is gone is dropped only when the file's folder still exists: a folder that
// is missing (an unmounted disk) keeps its rows. Every value is bound; each thread uses its
// own connection.
class CStorageIndex
{
public:
    enum TableType {
        kManual = 0,
        kTime = 1,
        kPicture = 2
    };
    static constexpr int kManualRecordType = 4;
    static constexpr int kFilesPerCycle = 10;

    // 0 enough free space, -1 the path cannot be measured, -2 low (CheckDiskFreeSpace's answers).
    using FreeSpaceCheck = std::function<int(const QString& path, int minimumMb)>;

    static CStorageIndex* GetInstance();  // the settings' data folder
    static CStorageIndex* PeekInstance(); // null when none was made
    static void DestroyInstance();

    // Opens dataFolder + "/StoryageInfo.db" (no folder: every statement fails) and creates
    // the three tables.
    explicit CStorageIndex(const QString& dataFolder);
    ~CStorageIndex(); // stops the cleanup, closes the connections

    // Local files of the query, at most min(query.fixed320 (the query's limit), capacity)
    // records; -1 for a null output or a failed statement.
    int QueryRecords(PLAYBACK_QUERY query, VG_Record_File_Info* out, int capacity);
    // Adds the row of a local file. A row the index refuses (disk full, database locked) is kept
    // and goes in, in its turn, with the next insert: false while this record is kept. Past the
    // kept limit a refused row is dropped for now: its file stays on disk, named in the program
    // log, and the operator's log says when drops begin. Dropped rows (at most the held limit of
    // them) go in as soon as the index takes rows again, after the kept ones; the others, and
    // whatever still waits at the end, are left to the next start (EnterFound), which enters
    // those whose names tell their device.
    bool InsertRecord(VG_Record_File_Info record);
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

    // The paths of every row, cleaned (QDir::cleanPath), with those of the rows that wait; false
    // when a table cannot be read.
    bool IndexedPaths(QSet<QString>* paths);
    // Enters the row of a file found on disk that IndexedPaths did not name, unless a row names it
    // by now (the backup program enters its own). False when the statement fails, and without
    // trying while refused rows wait (they go first).
    bool EnterFound(const VG_Record_File_Info& record);
    // A thread of the caller's that used the index ends: its connection goes.
    void ReleaseThread() { m_conn.ReleaseThread(); }

    // kind true: the larger pass (50 rows looked at per cycle), false: the smaller (10). Starts
    // the cleanup thread when it is not running; wait blocks until it ends.
    void StartCleanup(bool kind, bool wait);
    bool IsCleanupRunning() const;
    void StopCleanup();
    void SetFreeSpaceCheck(FreeSpaceCheck check);
    // The manual recording folder ([Storage] HandleRecordPath when empty) and the space to
    // keep free ([Storage] MiniLimitSpace when negative; 0 counts as 1 MB).
    void SetRecordFolder(const QString& folder);
    void SetMinimumFreeMb(int mb);
    int RemovedByCleanup() const { return m_removed; }

    // Posts a log notification (code 5) for the operation log into the GUI's message map.
    static void PostLogText(const QString& text);

    static QString TableName(int type);
    bool CreateTable(int type);
    // The three tables, made when missing; false when the file refused (held by another program).
    bool MakeTables();

private:
    struct Row
    {
        qint64 id = 0;
        VG_Record_File_Info info;
    };
    static void ReadRows(QSqlQuery& q, QList<Row>& rows);
    bool SelectRows(const QString& tableAndCondition, const QVariantList& values, QList<Row>& rows);
    bool SelectRecords(const PLAYBACK_QUERY& query, int limit, int table, QList<Row>& rows);
    bool SelectByDrive(const QString& drive, qint64 afterId, int limit, QList<Row>& rows);
    // once: not when a row of the table names the file already.
    bool InsertRow(const VG_Record_File_Info& record, int table, bool once = false);
    bool DeleteByPath(const QString& path, int table);
    void CleanupThread();
    bool CleanupPass(bool large, qint64& lastId);
    QString RecordFolder() const;
    int MinimumFreeMb() const;

    CSqlConnection m_conn;
    std::atomic<bool> m_tablesMade{false};
    std::thread m_thread;
    std::mutex m_threadMutex; // start and join of the thread
    std::mutex m_flagMutex;   // the thread's decision to end against a new request
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_passLarge{false};
    std::atomic<bool> m_passSmall{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_removed{0};

    // The rows that wait go in, oldest first, until one is refused (m_keptMutex held).
    void DrainLocked();
    // Once nothing waits: says how the episode's dropped files went and starts a new one.
    void EndDropEpisodeLocked();
    void TellLocked(const QString& text);
    QStringList WaitingFilesLocked() const;

    mutable std::mutex m_keptMutex;
    QList<VG_Record_File_Info> m_kept; // refused rows, oldest first
    int m_keptLimit = kMaxKept;
    QList<VG_Record_File_Info> m_held; // dropped rows, after the kept ones
    int m_heldLimit = kMaxHeldDrops;
    int m_dropped = 0;         // dropped in the current episode
    int m_unheld = 0;          // of them past the held limit: left to the next start
    QStringList m_unheldNamed; // the first of those
    Tell m_tell;

    mutable std::mutex m_settingsMutex;
    FreeSpaceCheck m_freeSpace;
    QString m_recordFolder;
    int m_minimumMb = -1;
};

#pragma once

#include "data/alarmquerycond.h"
#include "core/appcontext.h"
#include "data/operationrow.h"
#include "data/pendingoperations.h"
#include "data/sqlconnection.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One row of an operation search: the row's time goes into the slot, its text into description.
struct OPERATION_ENTRY
{
    LOG_SLOT* slot = nullptr;
    char description[256] = {};
};

// The alarm and operation records of ProcessInfo.db: per user the tables alarm<user> and
// operater<user>, times stored as local-time text "yyyy-MM-dd hh:mm:ss".
//
// Table names are quoted identifiers (embedded quotes doubled), so a user name can never
// change what a statement does and ordinary names keep their table names; every value is
// bound. Searches return the newest rows first. Each thread uses its own connection.
//
// A retention thread purges, at most once a day, the rows older than the keep times
// ([Logs] AlarmLogSaveTime / SystemLogSaveTime of CAppContext); a keep time <= 0 keeps
// everything. A writer thread runs queued statements in one transaction every 30 seconds.
//
// Alarm records may also be queued (QueueAlarm): an alarm writer thread, started on first use,
// writes whatever is waiting in one transaction, so a burst costs a few commits instead of one
// per row. A failed transaction is rolled back and reported; its rows stay queued, in order, and
// are tried again after the retry time. Close tries once more; rows still unwritten then are
// reported and kept for the next Open.
class CProcessInfoDb
{
public:
    // Seconds since 1970; injectable so purges and flushes can be tested without waiting.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kPurgeIntervalSecs = 86400;
    static constexpr qint64 kFlushIntervalSecs = 30;
    static constexpr const char* kTimeFormat = "yyyy-MM-dd hh:mm:ss";
    // Queued alarm records beyond this (by default) are refused and reported rather than piling
    // up while the database cannot be written.
    static constexpr int kMaxQueuedAlarms = 100000;
    // Rows of one transaction at most.
    static constexpr int kMaxAlarmBatch = 1000;

    CProcessInfoDb();
    ~CProcessInfoDb(); // Close

    // Opens dataFolder + "/ProcessInfo.db" (the settings' data folder when empty; no folder
    // leaves every statement failing) and starts the retention thread either way. Opening
    // again (a new login) replaces the connections; a running writer is restarted.
    bool Open(const QString& dataFolder = QString());
    // Stops the writer and retention threads (each waits at most one pass) and closes.
    void Close();
    bool IsOpen();

    void SetCurrentUser(const QString& name);
    QString CurrentUser() const;
    // Both tables of the current user; false for an empty name or a failed statement.
    bool CreateTables();
    bool DropUserTables(const QString& userName);
    static QString AlarmTable(const QString& userName);
    static QString OperationTable(const QString& userName);
    // prefix + userName as a quoted identifier.
    static QString QuotedTable(const QString& prefix, const QString& userName);
    // The statements that make (create) or drop the search indexes of a user's two record tables.
    static QStringList IndexStatements(const QString& userName, bool create);

    bool InsertAlarm(LOG_SLOT slot);
    // Many alarms in one transaction (all or none).
    bool InsertAlarms(const QVector<LOG_SLOT>& entries);

    // ---- queued alarm records
    // Queues a record for the current user (written to that user's table); false, and reported,
    // without a user or when kMaxQueuedAlarms are already waiting.
    bool QueueAlarm(const LOG_SLOT& slot);
    int PendingAlarms() const;
    // Waits until no queued record is left or ms passed; true when none is left.
    bool WaitAlarmsWritten(int ms);
    void SetAlarmRetryMs(int ms);
    void SetAlarmQueueLimit(int rows);
    int AlarmCommits() const { return m_alarmCommits; }
    int AlarmFailures() const { return m_alarmFailures; }
    // One operation record of the current user; false when the database refused it.
    bool InsertOperation(LOG_SLOT slot, const QString& description);
    // The same for a caller that does not try again: a record the database refuses waits in
    // order with the others (Pending()) and is kept through a kill; false then.
    bool RecordOperation(LOG_SLOT slot, const QString& description);
    // Records of RecordOperation waiting at most; more are dropped and said.
    static constexpr int kMaxUnwrittenOperations = CPendingOperations::kMaxWaitingRecords;
    int UnwrittenOperations() const;
    using OperationRow = ::OperationRow;
    // The operation records of one change in one transaction (all or none); true for none.
    bool InsertOperations(const QVector<OperationRow>& rows);

    // ---- pending operation records
    // A change's records are written here before data.xml takes the change and moved into their
    // users' tables once it has, so a kill between the two loses none; the next start settles
    // what is left against data.xml (SettlePending). busyMs: how long a write waits for another
    // connection's lock, so a caller on the GUI thread never waits long for a busy database.
    static constexpr const char* kPendingTable = "pendingoperation";
    // The token of the last journal of waiting records whose records a transaction took.
    static constexpr const char* kJournalTable = "pendingjournal";
    // The records that wait for this database (CPendingOperations).
    CPendingOperations& Pending() { return m_pending; }
    QString DatabasePath() const { return m_conn.Path(); }
    // Writes the rows without a pending id in one transaction and gives them their ids; false
    // (rows unchanged) when the database refused them.
    bool InsertPending(QVector<OperationRow>& rows, int busyMs);
    // The rows into their users' tables, in order, and their pending rows removed: one
    // transaction, all or none.
    bool CommitOperations(const QVector<OperationRow>& rows, int busyMs);
    bool DropPending(const QVector<qint64>& ids, int busyMs);
    int PendingCount();
    // One transaction, all or none: commit into their users' tables (their pending rows removed),
    // pend into the pending table (given their ids), drop's pending rows removed, and journal
    // noted as taken. When one of the loaded journals was taken already nothing is written and
    // loadedTaken names it.
    struct WaitingWrite
    {
        QVector<OperationRow> commit;
        QVector<OperationRow> pend;
        QVector<qint64> drop;
        QString journal;
        QStringList loaded;
        QString loadedTaken;
    };
    bool WriteWaiting(WaitingWrite& write, int busyMs);
    // Whether this thread's connection could begin a write now, waiting at most busyMs for
    // another connection's lock; writes nothing.
    bool Writable(int busyMs);
    // Every pending row, oldest first; false when they could not be read.
    bool ReadPending(QVector<OperationRow>* rows);
    // The token of the journal a transaction took last (empty: none); false when unreadable.
    bool TakenJournal(QString* token);
    // Every pending row and waiting record, oldest first: those holds() accepts go into their
    // users' tables, the others are dropped; one transaction. False when it failed (the rows stay
    // for the next time).
    bool SettlePending(const std::function<bool(const OperationRow&)>& holds);
    // A thread that wrote here and ends gives its connection back.
    void ReleaseThread() { m_conn.ReleaseThread(); }
    bool DeleteDeviceAlarms(qint32 devId);
    bool DeleteAlarm(LOG_SLOT slot);
    bool DeleteOperationsAt(qint64 time);

    // Newest first, at most min(cond.limit, capacity) rows into out; -1 for a null output or
    // a failed statement. Type kAllTypes filters no type (also with a channel); disconnection,
    // disk full and disk error concern the whole device, so their channel is not used.
    int QueryAlarms(AlarmQueryCond cond, LOG_SLOT* out, int capacity);
    // Newest first; user empty = the current user.
    int QueryOperations(const QString& userName, qint64 from, qint64 to, OPERATION_ENTRY* out, qint32 limit);

    // ---- retention
    void SetClock(Clock clock);
    void SetRetentionPassMs(int ms); // one pass of the thread; every tenth pass checks
    void StartRetention();
    void StopRetention();
    bool IsRetentionRunning() const;
    // Purges when the last purge is more than a day ago (or in the future); true when it ran.
    bool PurgeIfDue();
    int PurgeCount() const { return m_purgeCount; }

    // ---- queued statements
    void QueueStatement(const QString& sql, const QVariantList& values);
    int QueuedCount() const;
    void StartWriter();
    void StopWriter();
    // Runs the queue in one transaction when more than 30 s passed since the last flush.
    bool FlushIfDue();

private:
    // The current user for a write; an empty one is reported in the log (what: the record).
    QString WritingUser(const char* what) const;
    // Raises the worker's stop flag, wakes the waits and joins it.
    void StopThread(std::thread& worker, std::atomic<bool>& stop);
    bool Exec(const QString& sql, const QVariantList& values);
    // Runs write() in one transaction on this thread's connection, waiting at most busyMs for
    // another connection's lock; committed when it returns true, rolled back otherwise.
    bool InTransaction(int busyMs, const std::function<bool(QSqlDatabase&)>& write);
    // The pending and journal tables, made when missing (files from before them).
    static bool CreateWaitingTables(QSqlDatabase& db);
    // The token of the journal taken last on db; empty for none, null when unreadable.
    static QString TakenJournalIn(QSqlDatabase& db);
    // Both record tables of a user (created when missing) and their indexes.
    bool CreateTablesFor(const QString& user);
    // The rows into their users' operation tables (the current user's for an empty user).
    static bool AppendOperations(QSqlDatabase& db, const QString& user, const QVector<OperationRow>& rows);
    // The rows into userName's alarm table in one transaction; rolled back on any failure.
    bool WriteAlarms(const QString& userName, const QVector<LOG_SLOT>& entries);
    // Starts the alarm writer when rows wait and it does not run.
    void StartAlarmWriter();
    void LaunchAlarmWriter(); // with m_alarmMutex held
    // Lets the alarm writer try the queue once more and ends it.
    void StopAlarmWriter();
    void RunAlarmWriter();
    // Creates the search indexes of one user's tables when missing; false when one failed.
    bool IndexUserTables(const QString& userName);
    // The same for every user's tables in the open database; false when one failed.
    bool IndexRecordTables();
    bool PurgeTable(const QString& table, int keepDays, qint64 now);
    void RunRetention();
    void RunSqlWriter();
    qint64 Now() const;
    // Waits up to ms or until stop is set; true when stopped.
    bool WaitStop(std::atomic<bool>& stop, int ms);

    CSqlConnection m_conn;
    // The file could not be prepared at Open (held by another program): the login's table
    // statements wait briefly too, and the waiting records make the tables once it frees.
    std::atomic<bool> m_heldAtOpen{false};
    mutable std::mutex m_userMutex;
    QString m_user;

    mutable std::mutex m_clockMutex;
    Clock m_clock;

    std::mutex m_waitMutex;
    std::condition_variable m_waitCond;

    std::thread m_writer;
    std::atomic<bool> m_writerStop{false};
    std::thread m_retention;
    std::atomic<bool> m_retentionStop{false};
    std::atomic<int> m_retentionPassMs{1000};
    std::atomic<qint64> m_lastPurge{0};
    std::atomic<int> m_purgeCount{0};

    struct Statement
    {
        QString sql;
        QVariantList values;
    };
    mutable std::mutex m_queueMutex;
    QVector<Statement> m_queue;
    qint64 m_lastFlush = 0;

    struct QueuedAlarm
    {
        QString user;
        LOG_SLOT slot;
    };
    mutable std::mutex m_alarmMutex;
    std::condition_variable m_alarmWake; // rows queued, or stop
    std::condition_variable m_alarmDone; // the queue shrank
    QVector<QueuedAlarm> m_alarmQueue;
    bool m_alarmStop = false;
    bool m_alarmRefusing = false; // the cap was reached; reported once until the queue shrinks
    std::thread m_alarmWriter;
    std::atomic<int> m_alarmRetryMs{1000};
    int m_alarmQueueLimit = kMaxQueuedAlarms; // under m_alarmMutex

    std::atomic<int> m_alarmCommits{0};
    std::atomic<int> m_alarmFailures{0};
    // Last: it writes through the connections above, so it goes first.
    CPendingOperations m_pending;
};

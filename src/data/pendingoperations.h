#pragma once

#include "data/operationrow.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CProcessInfoDb;

// The operation records that wait for the log database (ProcessInfo.db): those of a device change
// until data.xml holds the change, and those the database refused.
//
// A change's records are proposed before the change is made and written as pending rows, each
// saying what data.xml holds once the change is written. Once data.xml holds it (whoever saved:
// the change itself, a later change, the autosave or the close; the document's save count moved
// past the change, or it holds nothing unsaved) they go into their users' tables with every
// record due, in order, in one transaction. A start settles the rows a kill left against data.xml.
//
// A database that refuses writes (held by another process, read-only, full) loses nothing to a
// kill: every waiting record is then kept in a journal beside it (kJournalName: written whole
// through a temporary file, then new records appended to it), and a thread tries the database
// again every retry interval and puts the appended records on the disk. While the database
// refuses, a caller never waits for it: it only checks, without waiting, whether the database
// takes writes again (and writes what waits itself only while that is little), so adding a record
// costs the same however many wait. Before data.xml is written (the document's hook, Secure),
// records kept nowhere yet are journalled, so data.xml never holds a change whose records a kill
// could lose.
// Each journal carries a token which the transaction that takes its records notes in the
// database: a journal left behind after that transaction is known as taken and never read twice.
// The next start reads a journal not taken: records whose change data.xml holds (or held when
// journalled) are written, the others dropped. A damaged journal is copied aside and its whole
// records are read (COperationJournal); one that cannot be opened is left alone and not replaced.
// When neither the database nor the journal takes records they wait in memory only (TakeUnkept);
// past kMaxWaitingRecords records without a change they are dropped (TakeDropped). Both are told
// through the notice (SetNotice) as they happen.
//
// Threads: any. One lock keeps the records in order; it is never held while the store's or the
// document's locks are taken, and the document probe reads atomics only.
class CPendingOperations
{
public:
    using Ticket = quint64;
    static constexpr int kBusyMs = 200;
    static constexpr int kRetryMs = 2000;
    // The wait of a caller's write for a busy database while it does not refuse.
    static constexpr int kCallerBusyMs = 20;
    // While the database refuses, a caller writes what waits only up to this many records.
    static constexpr int kCallerWriteMost = 100;
    // Records without a change that wait at most; more are dropped.
    static constexpr int kMaxWaitingRecords = 10000;
    static constexpr const char* kJournalName = "ProcessInfo.waiting";

    // What the queue reads of data.xml's document: its successful saves so far and whether it
    // holds changes not written yet.
    struct DocumentState
    {
        qint64 saves = 0;
        bool dirty = false;
    };
    using DocumentProbe = std::function<DocumentState()>;

    explicit CPendingOperations(CProcessInfoDb& db);
    ~CPendingOperations();
    CPendingOperations(const CPendingOperations&) = delete;
    CPendingOperations& operator=(const CPendingOperations&) = delete;

    // Without a probe a change counts as written once made.
    void SetDocumentProbe(DocumentProbe probe);
    void SetRetryMs(int ms);
    int RetryMs() const;

    // The journal of the data folder: records a run left in it wait again here.
    void Open(const QString& dataFolder);
    // Stops the retry; one more write waits at most busyMs, and what is left stays journalled
    // (and in memory, for the next Open).
    void Close(int busyMs);

    // Records of a change about to be made.
    Ticket Propose(const QVector<OperationRow>& rows);
    // The proposed change is made: made[i] false withdraws record i (all were made when empty).
    // A modification replaces the record of an earlier modification of the device that no save
    // carried before this one was proposed: data.xml only ever held the last one.
    void Made(Ticket ticket, const QVector<bool>& made);
    // A record with no change behind it; false when it waits (or, without a user, is dropped).
    bool Record(const OperationRow& row);
    // Writes what is due; false when the database refused (the records wait, journalled).
    bool Settle(int busyMs);
    // Before data.xml is written: records kept nowhere yet go into the journal.
    void Secure();
    // At start, with data.xml read whole: the pending rows and journalled records are settled
    // against it (holds) and written, in order, or dropped. False when that could not be done.
    bool SettleLoaded(const std::function<bool(const OperationRow&)>& holds);

    int Waiting() const;
    // The records that wait for the database itself (their change is in data.xml, or there is
    // none), by kind, and where they are: keptIn the journal (or the database's pending table
    // when the journal could not be written), lost those kept nowhere.
    struct Summary
    {
        int added = 0;
        int deleted = 0;
        int modified = 0;
        int other = 0;
        int lost = 0;
        QString keptIn;
        // The database's file system refuses file locks: it takes none of them there, at no start.
        bool locksRefused = false;
        int Total() const { return added + deleted + modified + other; }
    };
    Summary Refused() const;
    // The close of the program, before it tells what is left: the retry stops (nothing is written
    // behind the message), one more write waits at most busyMs, and what the database refuses is
    // summed up. Close makes the last try.
    Summary Finish(int busyMs);
    QString JournalPath() const;

    // Records a kill would lose: neither the database nor the journal took them (the journal cannot
    // be written), so they are in memory only. True once for such records, with how many and the
    // journal's path; not again until the journal or the database took what waited, so a refusal
    // after that is told again.
    struct Unkept
    {
        int records = 0;
        QString journal;
    };
    bool TakeUnkept(Unkept* out);
    // Records dropped because kMaxWaitingRecords (SetRecordLimit) waited: true once when drops
    // begin, with how many waited; again only after the database took what waited.
    bool TakeDropped(int* waited);
    void SetRecordLimit(int records);

    // Called, on any thread and without the queue's lock, when there is something TakeUnkept or
    // TakeDropped tells; owner names who set it, so only that one clears it.
    void SetNotice(const void* owner, std::function<void()> notice);
    void ClearNotice(const void* owner);

    // What the queue did, for tests and benchmarks: journal bytes written (whole or appended),
    // journal syncs, and the milliseconds callers could have waited for a busy database (the retry
    // thread's waits are not counted).
    struct Work
    {
        qint64 journalBytes = 0;
        int journalSyncs = 0;
        qint64 callerWaitMs = 0;
    };
    Work WorkDone() const;

    // A start that gives users new names, before any run reads the journal at path: its records
    // of a user "from" become the user "to"'s; its token and everything else stay, so a journal a
    // transaction took stays known as taken. 1 rewritten (the file as it was copied aside first:
    // copy; users: the names that had records), 0 nothing to change (no journal, none of those
    // users, or one that cannot be read: the read at open says so), -1 it could not be written
    // (unchanged).
    static int RenameUsers(const QString& path, const QVector<QPair<QString, QString>>& renames, QString* copy,
                           QStringList* users);

private:
    struct Entry
    {
        OperationRow row;
        Ticket ticket = 0;
        bool made = false;
        bool saved = false;   // data.xml holds the change, or there is none
        quint64 savedSeq = 0; // when saved became true
        quint64 proposedSeq = 0;
        qint64 mark = 0;        // the document's saves once the change was made
        QString source;         // the journal it was read from, while not known whether it was taken
        bool undecided = false; // from an earlier run, not yet settled against data.xml
    };
    DocumentState Probe() const;
    Summary RefusedCount() const;
    Ticket Enqueue(const QVector<OperationRow>& rows);
    // Puts appended journal records on the disk, without the lock while it waits.
    void SyncLocked(std::unique_lock<std::mutex>& lock);
    void RefreshLocked();
    // Everything due in one transaction; on a refusal the journal takes what waits.
    bool WriteLocked(int busyMs, bool tell);
    // A write on a caller's thread: while the database refuses, only a check that does not wait;
    // what it does not write is journalled.
    bool CallerWriteLocked();
    bool NeedsWriteLocked() const;
    void KeepLocked();
    // Appends the records not in the journal yet; false when the journal must be written whole.
    bool AppendLocked();
    void CountOthersLocked();
    // Calls the notice when something waits to be told; without the lock.
    void NoticeIfDue();
    int UnkeptLocked() const;
    void RemoveJournalLocked();
    // taken is the journal a transaction took last: the records of it and of the journals it
    // took in are in the database. Every record read is then known as in or not.
    void DropTakenLocked(const QString& taken);
    void EnsureRetryLocked();
    void StopRetry();
    void RunRetry();

    CProcessInfoDb& m_db;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_retry;
    bool m_stop = false;
    bool m_kick = false;
    bool m_closed = true;
    int m_retryMs = kRetryMs;
    DocumentProbe m_probe;
    QVector<Entry> m_entries; // oldest first
    QVector<qint64> m_drop;   // pending rows of withdrawn records
    Ticket m_lastTicket = 0;
    quint64 m_seq = 0;
    QString m_journalPath;
    QString m_token; // of the journal on the disk; empty: none
    // Journals read at Open (oldest first) not known yet as taken or not: the database was not
    // readable then. A transaction checks them before it writes.
    QStringList m_loadedTokens;
    bool m_stale = false;          // the journal does not hold what waits
    bool m_unsecured = false;      // records are neither in the database nor in the journal
    bool m_refusing = false;       // a refusal was said; the next success is said too
    bool m_journalFailing = false; // said once until the journal is written again
    // The journal there could not be opened, or is damaged with no copy made: it is not replaced.
    bool m_journalBlocked = false;
    bool m_unkeptSaid = false;    // TakeUnkept told of records kept nowhere
    bool m_unkeptNoticed = false; // the notice was called for them
    int m_inJournal = 0;          // the first records, in order, that the journal holds (while not stale)
    int m_others = 0;             // records without a change
    int m_recordLimit = kMaxWaitingRecords;
    int m_dropped = 0;          // records dropped since the database last took what waited
    bool m_droppedSaid = false; // TakeDropped told of them
    bool m_noticeDue = false;
    bool m_syncDue = false; // records were appended to the journal and are not synced
    Work m_work;
    std::mutex m_noticeMutex; // held while the notice runs, so ClearNotice waits for it
    const void* m_noticeOwner = nullptr;
    std::function<void()> m_notice;
};

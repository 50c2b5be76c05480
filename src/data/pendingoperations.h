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
// kill: every waiting record is then kept in a journal beside it (kJournalName, replaced whole
// through a temporary file), and a thread tries the database again every retry interval, as every
// change and the close do. Before data.xml is written (the document's hook, Secure), records kept
// nowhere yet are journalled, so data.xml never holds a change whose records a kill could lose.
// Each journal carries a token which the transaction that takes its records notes in the
// database: a journal left behind after that transaction is known as taken and never read twice.
// The next start reads a journal not taken: records whose change data.xml holds (or held when
// journalled) are written, the others dropped. A damaged journal is copied aside and its whole
// records are read (COperationJournal); one that cannot be opened is left alone and not replaced.
// When neither the database nor the journal takes records they wait in memory only (TakeUnkept).
//
// Threads: any. One lock keeps the records in order; it is never held while the store's or the
// document's locks are taken, and the document probe reads atomics only.
class CPendingOperations
{
public:
    using Ticket = quint64;
    static constexpr int kBusyMs = 200;
    static constexpr int kRetryMs = 2000;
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
        int Total() const { return added + deleted + modified + other; }
    };
    Summary Refused() const;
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
    void RefreshLocked();
    // Everything due in one transaction; on a refusal the journal takes what waits.
    bool WriteLocked(int busyMs, bool tell);
    bool NeedsWriteLocked() const;
    void KeepLocked();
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
    bool m_unkeptSaid = false; // TakeUnkept told of records kept nowhere
};

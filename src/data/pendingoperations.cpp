/*
 * Holds operation records in memory until the database behind m_db takes them, and keeps them in a
 * journal file while it refuses. A document change is proposed by Propose, confirmed or dropped by
 * Made, and counts as saved once the probe reports a later save or a clean document; Record adds
 * rows that need no save. WriteLocked hands what waits to the database, and KeepLocked falls back
 * to the journal when that fails. A retry thread repeats the attempt and syncs appended journal
 * rows. m_mutex guards the shared state, and methods ending in Locked expect it held. At start
 * Open comes before SettleLoaded; Close or Finish ends the work.
 */
#include "data/pendingoperations.h"

#include "core/crashdump.h"
#include "core/folderprobe.h"
#include "core/privatefile.h"
#include "data/datafile.h"
#include "data/operationjournal.h"
#include "data/processinfodb.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <chrono>

namespace {

// ChangeCheck of the store: none, added, deleted, modified.
enum Kind {
    // Record stamps this kind on its rows, and the record limit counts only rows of this kind.
    kOther = 0,
    kAdded = 1,
    kDeleted = 2,
    kModified = 3
};

} // namespace

CPendingOperations::CPendingOperations(CProcessInfoDb& db) : m_db(db)
{
}

CPendingOperations::~CPendingOperations()
{
    // The retry thread works on this object's members, so it is joined before they are destroyed.
    StopRetry();
}

void CPendingOperations::SetDocumentProbe(DocumentProbe probe)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_probe = std::move(probe);
}

void CPendingOperations::SetRetryMs(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // At least 1 ms, so the retry loop cannot spin. The kick makes a sleeping thread count its
        // due time afresh from the new interval.
        m_retryMs = qMax(1, ms);
        m_kick = true;
    }
    m_wake.notify_all();
}

int CPendingOperations::RetryMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_retryMs;
}

QString CPendingOperations::JournalPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_journalPath;
}

// Without a probe the default state is returned; RefreshLocked tests for the missing probe itself
// and then counts made changes as saved at once.
CPendingOperations::DocumentState CPendingOperations::Probe() const
{
    return m_probe ? m_probe() : DocumentState();
}

// ---- journal

void CPendingOperations::Open(const QString& dataFolder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
    m_journalPath = dataFolder.isEmpty() ? QString() : dataFolder + QLatin1Char('/') + QLatin1String(kJournalName);
    m_journalBlocked = false;
    COperationJournal::Reading read = COperationJournal::Read(m_journalPath);
    if (read.state == COperationJournal::State::Unopened) {
        // Not damage: its records stay in it for a start that can read it, and nothing of this
        // run takes its place.
        m_journalBlocked = true;
        // With no token and the journal blocked, neither AppendLocked nor RemoveJournalLocked
        // touches the file.
        m_token.clear();
        qWarning().noquote() << m_journalPath << "cannot be opened (" << read.why
                             << "); it is left as it is, and operation records the log refuses wait in memory only";
    }
    if (read.state == COperationJournal::State::Damaged) {
        const QString copy = CDataFile::CopyAside(m_journalPath);
        qWarning().noquote() << m_journalPath << "is damaged (" << read.why << "):" << read.content.rows.size()
                             << "records in it could be read; a copy is in" << (copy.isEmpty() ? "none" : copy);
        if (copy.isEmpty()) {
            m_journalBlocked = true; // never replaced without its copy
            m_token.clear();
            read.content = COperationJournal::Content();
        } else if (read.content.token.isEmpty()) {
            // Nothing in it can be read: kept as its copy, it does not meet the next start again.
            QFile::remove(m_journalPath);
        }
    }
    const COperationJournal::Content& journal = read.content;
    // This run's own records are already in m_entries; loading them again would double them.
    if (journal.token.isEmpty() || journal.token == m_token) { // none, or this run's own (a second login)
        EnsureRetryLocked();
        return;
    }
    // Oldest journal first, the one just read last. DropTakenLocked relies on this order.
    QStringList tokens = journal.loaded;
    tokens << journal.token;
    QVector<Entry> loaded;
    for (const COperationJournal::Row& row : journal.rows) {
        Entry e;
        e.row = row.row;
        e.saved = row.saved;
        e.savedSeq = e.saved ? ++m_seq : 0;
        // A row that came from a still earlier journal keeps that journal's token, so it can be
        // dropped if the database took that one.
        e.source = row.from.isEmpty() ? journal.token : row.from;
        // Whether the document holds an unsaved change is not known yet; SettleLoaded decides it.
        e.undecided = !e.saved;
        loaded.append(e);
    }
    // A damaged journal is written again whole, with what could be read of it.
    m_stale = !m_entries.isEmpty() || read.state == COperationJournal::State::Damaged;
    m_entries = loaded + m_entries;
    m_inJournal = m_stale ? 0 : int(m_entries.size());
    m_token = journal.token;
    m_loadedTokens = tokens;
    QString taken;
    // A run can end after its transaction and before its journal is removed. The database names
    // the journal it took last, and those records must not be written twice.
    if (m_db.TakenJournal(&taken))
        DropTakenLocked(taken);
    if (!m_entries.isEmpty())
        qInfo().noquote() << m_journalPath << "holds" << m_entries.size()
                          << "operation records a run could not write; they wait";
    CountOthersLocked();
    if (read.state == COperationJournal::State::Damaged)
        KeepLocked();
    EnsureRetryLocked();
}

// Returns 0 when the journal is not whole or names none of the users, 1 when it was rewritten, and
// -1 when the write failed. The two outputs are set only with 1.
int CPendingOperations::RenameUsers(const QString& path, const QVector<QPair<QString, QString>>& renames, QString* copy,
                                    QStringList* users)
{
    // A damaged journal is the start's to name and copy aside; it is read as it is at login.
    COperationJournal::Reading journal = COperationJournal::Read(path);
    if (journal.state != COperationJournal::State::Whole)
        return 0;
    QStringList renamed;
    for (COperationJournal::Row& r : journal.content.rows) {
        for (const auto& [from, to] : renames) {
            if (r.row.user != from)
                continue;
            r.row.user = to;
            if (!renamed.contains(from))
                renamed << from;
            // The first match ends the search, so renames do not chain: with A to B and B to C, a
            // row of A becomes B and not C.
            break;
        }
    }
    if (renamed.isEmpty())
        return 0;
    const QString kept = CDataFile::CopyAside(path);
    if (!COperationJournal::Write(path, journal.content))
        return -1;
    *copy = kept;
    *users = renamed;
    return 1;
}

// Forgets the records of a loaded journal that the database already took, and of those before it.
// An unknown token drops nothing, but either way the loaded journals are settled afterwards and
// what remains counts as this run's own.
void CPendingOperations::DropTakenLocked(const QString& taken)
{
    const int at = m_loadedTokens.indexOf(taken);
    if (at >= 0) {
        // With loaded tokens A, B, C and B taken, the index is 1 and the first two are cut out:
        // records from A and B go, those from C stay.
        const QStringList in = m_loadedTokens.mid(0, at + 1);
        m_entries.erase(
            std::remove_if(m_entries.begin(), m_entries.end(), [&in](const Entry& e) { return in.contains(e.source); }),
            m_entries.end());
        // The journal read at start holds nothing that is not in the database now. One written
        // since holds this run's records too: it is written again, without the taken ones.
        if (m_token == taken)
            RemoveJournalLocked();
        m_stale = true; // nothing joins a journal that was taken
        CountOthersLocked();
    }
    m_loadedTokens.clear();
    for (Entry& e : m_entries)
        e.source.clear();
}

// Brings the journal in line with m_entries. m_stale asks for a whole rewrite, m_unsecured only
// says that new records are missing from it. Both stay set when writing fails, so the next call
// tries again.
void CPendingOperations::KeepLocked()
{
    if (!m_stale && !m_unsecured)
        return;
    if (m_journalPath.isEmpty())
        return;
    if (m_entries.isEmpty()) {
        if (!m_journalBlocked)
            RemoveJournalLocked();
        m_stale = m_unsecured = false;
        m_unkeptSaid = m_unkeptNoticed = false;
        return;
    }
    // Adding the new rows at the end is enough while the rows already there are unchanged;
    // otherwise, or when that fails, the file is written whole.
    if (!m_stale && AppendLocked()) {
        m_journalFailing = false;
        m_unsecured = false;
        m_unkeptSaid = m_unkeptNoticed = false;
        return;
    }
    COperationJournal::Content journal;
    if (!m_journalBlocked) { // not built for a journal that is not written
        // Each whole write gets a new token, so a database that names an earlier journal as taken
        // does not claim these rows too.
        journal.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        journal.loaded = m_loadedTokens;
        for (const Entry& e : std::as_const(m_entries))
            journal.rows.append({e.row, e.saved, e.source});
    }
    QString error = QStringLiteral("a journal that could not be opened is there");
    qint64 bytes = 0;
    const bool written = !m_journalBlocked && COperationJournal::Write(m_journalPath, journal, &error, &bytes);
    m_work.journalBytes += bytes;
    if (!written) {
        // One warning for each spell of failure; a later success clears the flag.
        if (!m_journalFailing)
            qWarning().noquote() << m_journalPath << "cannot be written (" << error << "):" << m_entries.size()
                                 << "operation records wait in memory only";
        m_journalFailing = true;
        // The notice is raised once and not again until the records have been kept or written.
        if (!m_unkeptSaid && !m_unkeptNoticed && UnkeptLocked() > 0)
            m_noticeDue = m_unkeptNoticed = true;
        return;
    }
    m_journalFailing = false;
    m_token = journal.token;
    m_inJournal = int(m_entries.size());
    m_stale = m_unsecured = false;
    m_unkeptSaid = m_unkeptNoticed = false;
}

bool CPendingOperations::AppendLocked()
{
    // Appending needs a journal of this run's token whose rows are the first m_inJournal entries.
    // With 3 of 5 entries in it, the loop below adds those at index 3 and 4.
    if (m_token.isEmpty() || m_journalBlocked || m_inJournal <= 0 || m_inJournal > m_entries.size())
        return false;
    QVector<COperationJournal::Row> rows;
    rows.reserve(m_entries.size() - m_inJournal);
    for (int i = m_inJournal; i < m_entries.size(); ++i)
        rows.append({m_entries[i].row, m_entries[i].saved, m_entries[i].source});
    qint64 bytes = 0;
    QString error;
    if (!COperationJournal::Append(m_journalPath, m_token, rows, &error, &bytes)) {
        qWarning().noquote() << m_journalPath << "could not be appended to (" << error << "); it is written whole";
        return false;
    }
    m_work.journalBytes += bytes;
    m_inJournal = int(m_entries.size());
    m_syncDue = true; // the retry thread puts it on the disk, many records at a time
    m_wake.notify_all();
    return true;
}

void CPendingOperations::RemoveJournalLocked()
{
    if (m_token.isEmpty() || m_journalBlocked)
        return;
    // The token is cleared only once the file is gone. Otherwise it makes NeedsWriteLocked stay
    // true, and a later round tries the removal again.
    if (QFile::remove(m_journalPath) || !QFile::exists(m_journalPath)) {
        m_token.clear();
        m_inJournal = 0;
        m_syncDue = false;
    }
}

void CPendingOperations::CountOthersLocked()
{
    m_others = 0;
    for (const Entry& e : std::as_const(m_entries))
        m_others += e.row.check == kOther ? 1 : 0;
}

void CPendingOperations::SetNotice(const void* owner, std::function<void()> notice)
{
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    m_noticeOwner = owner;
    m_notice = std::move(notice);
}

void CPendingOperations::ClearNotice(const void* owner)
{
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    // An owner that goes late must not clear the notice another owner has set since.
    if (m_noticeOwner != owner)
        return;
    m_noticeOwner = nullptr;
    m_notice = nullptr;
}

void CPendingOperations::NoticeIfDue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_noticeDue)
            return;
        // The flag is taken and m_mutex released before the callback runs, so the callback may
        // call methods that lock m_mutex, such as TakeUnkept.
        m_noticeDue = false;
    }
    // Held during the call, so ClearNotice returns only after a running notice has ended. The
    // callback itself must therefore not set or clear the notice.
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    if (m_notice)
        m_notice();
}

CPendingOperations::Work CPendingOperations::WorkDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_work;
}

void CPendingOperations::SetRecordLimit(int records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordLimit = qMax(1, records);
}

// Puts records in the journal that neither it nor a successful write has covered yet, without
// trying the database.
void CPendingOperations::Secure()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unsecured)
            KeepLocked();
    }
    NoticeIfDue();
}

// ---- records

void CPendingOperations::RefreshLocked()
{
    const DocumentState now = Probe();
    for (Entry& e : m_entries) {
        // A change made at save count 4 is saved once the count is 5, or as soon as the document
        // has no unsaved changes.
        if (e.made && !e.saved && (!m_probe || now.saves > e.mark || !now.dirty)) {
            e.saved = true;
            e.savedSeq = ++m_seq;
            // The journal stores the saved flag of each row, and appending cannot alter a row
            // already there.
            m_stale = true;
        }
    }
}

CPendingOperations::Ticket CPendingOperations::Propose(const QVector<OperationRow>& rows)
{
    const Ticket ticket = Enqueue(rows);
    NoticeIfDue();
    return ticket;
}

CPendingOperations::Ticket CPendingOperations::Enqueue(const QVector<OperationRow>& rows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty proposal still gets its own ticket, so the caller can pass it to Made like another.
    const Ticket ticket = ++m_lastTicket;
    if (rows.isEmpty())
        return ticket;
    // Whatever a save carried so far counts as written before this change.
    RefreshLocked();
    // One number for the whole batch, taken after the refresh: a save seen before this proposal
    // has a smaller savedSeq, which Made compares.
    const quint64 proposed = ++m_seq;
    m_entries.reserve(m_entries.size() + rows.size());
    for (const OperationRow& r : rows) {
        Entry e;
        e.row = r;
        e.row.pendingId = 0;
        e.ticket = ticket;
        e.proposedSeq = proposed;
        m_entries.append(e);
        m_others += e.row.check == kOther ? 1 : 0;
    }
    m_unsecured = true;
    // The rows are not saved yet, so a successful write stores them as pending rows and they stay
    // in m_entries.
    CallerWriteLocked();
    EnsureRetryLocked();
    return ticket;
}

// Settles the rows of a ticket: made holds one flag for each in the order proposed, and an empty
// vector means all were made. Nothing is written here; the next write carries the result.
void CPendingOperations::Made(Ticket ticket, const QVector<bool>& made)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const DocumentState now = Probe();
    QVector<Entry> kept;
    kept.reserve(m_entries.size());
    int k = 0;
    for (Entry& e : m_entries) {
        if (e.ticket != ticket) {
            kept.append(e);
            continue;
        }
        // A flag missing at the end of a shorter vector reads as false, so its row is dropped.
        if (!made.isEmpty() && !made.value(k++)) {
            // The pending row in the database is only noted here and deleted with the next write.
            if (e.row.pendingId != 0)
                m_drop.append(e.row.pendingId);
            continue;
        }
        e.made = true;
        e.mark = now.saves;
        if (e.row.check == kModified) {
            for (int i = int(kept.size()) - 1; i >= 0; --i) {
                const Entry& earlier = kept[i];
                // Two modifications of a device become one record unless a save came between them.
                // Saved at 5 and proposed at 6, the earlier one stays; unsaved, or saved at 8, it
                // is replaced by the later.
                const bool carried = earlier.saved && earlier.savedSeq < e.proposedSeq;
                if (earlier.made && !carried && earlier.row.check == kModified
                    && earlier.row.deviceId == e.row.deviceId) {
                    if (earlier.row.pendingId != 0)
                        m_drop.append(earlier.row.pendingId);
                    kept.remove(i);
                }
            }
        }
        kept.append(e);
    }
    // The journal holds each record and whether it is saved: only records gone change it here.
    if (kept.size() != m_entries.size())
        m_stale = true;
    m_entries.swap(kept);
    CountOthersLocked();
    RefreshLocked();
}

// Returns true only if the write succeeded now; false covers both a record that waits and one
// dropped at the limit.
bool CPendingOperations::Record(const OperationRow& row)
{
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_others >= m_recordLimit) {
            qWarning().noquote() << "ProcessInfo.db:" << m_others
                                 << "operation records wait to be written; this one is dropped:" << row.description;
            // Only the first drop raises the notice; the count goes on until a write succeeds.
            if (m_dropped++ == 0 && !m_droppedSaid)
                m_noticeDue = true;
        } else {
            Entry e;
            e.row = row;
            e.row.check = kOther;
            e.row.pendingId = 0;
            // No document save is needed for such a record, so the next write commits it.
            e.saved = true;
            e.savedSeq = ++m_seq;
            m_entries.append(e);
            ++m_others;
            m_unsecured = true;
            written = CallerWriteLocked();
            EnsureRetryLocked();
        }
    }
    NoticeIfDue();
    return written;
}

bool CPendingOperations::Settle(int busyMs)
{
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A short wait takes the callers' path, which does not wait while the log refuses. A
        // longer one tries the database for the full time.
        written = busyMs <= kBusyMs ? CallerWriteLocked() : WriteLocked(busyMs, true);
    }
    NoticeIfDue();
    return written;
}

bool CPendingOperations::CallerWriteLocked()
{
    if (!m_refusing) {
        // Adds the longest wait allowed, not the time actually spent.
        m_work.callerWaitMs += kCallerBusyMs;
        return WriteLocked(kCallerBusyMs, true);
    }
    // The retry thread waits for the database. A caller only looks whether it takes writes again,
    // and writes what waits itself only while that is little: more is the retry thread's.
    if (m_entries.size() > kCallerWriteMost || !m_db.Writable(0)) {
        // The database is left alone here, so the journal is what keeps the new record.
        KeepLocked();
        return false;
    }
    return WriteLocked(0, true);
}

// A journal still there counts as work, since a write must take it before it is removed. An
// unsaved entry that already has its pending row needs nothing.
bool CPendingOperations::NeedsWriteLocked() const
{
    if (!m_drop.isEmpty() || !m_token.isEmpty())
        return true;
    for (const Entry& e : m_entries)
        if (e.saved || e.row.pendingId == 0)
            return true;
    return false;
}

// Hands all that waits to the database in one call: saved entries to commit, new unsaved ones as
// pending rows, and rows to drop. On failure everything stays in m_entries and goes to the
// journal. tell makes each refusal warn; without it only the first does.
bool CPendingOperations::WriteLocked(int busyMs, bool tell)
{
    RefreshLocked();
    if (!NeedsWriteLocked())
        return true;
    bool ok = false;
    QVector<int> pended;
    // A second round is needed when the database reports a loaded journal as already taken: its
    // entries are dropped and the lists built anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CProcessInfoDb::WaitingWrite w;
        pended.clear();
        for (int i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.saved) {
                w.commit.append(e.row);
            } else if (e.row.pendingId == 0) {
                w.pend.append(e.row);
                pended.append(i);
            }
        }
        w.drop = m_drop;
        w.journal = m_token;
        w.loaded = m_loadedTokens;
        ok = m_db.WriteWaiting(w, busyMs);
        if (!w.loadedTaken.isEmpty()) {
            // A transaction of an earlier run took a journal read at start: its records are in.
            DropTakenLocked(w.loadedTaken);
            continue;
        }
        if (ok) {
            // pended and w.pend run in step. The ids are set before the erase below, which would
            // shift the indexes.
            for (int i = 0; i < pended.size(); ++i)
                m_entries[pended[i]].row.pendingId = w.pend[i].pendingId;
        }
        break;
    }
    if (!ok) {
        if (tell || !m_refusing)
            qWarning().noquote() << "ProcessInfo.db:" << m_entries.size()
                                 << "operation records could not be written; they wait and are tried again";
        m_refusing = true;
        KeepLocked();
        return false;
    }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.saved; }),
                    m_entries.end());
    m_drop.clear();
    DropTakenLocked(QString());
    // Only after the database has taken the records; removed earlier, a failed write would leave
    // them in memory alone.
    RemoveJournalLocked();
    m_unsecured = false;
    m_unkeptSaid = m_unkeptNoticed = false;
    m_stale = true; // a journal that could not be removed was taken: nothing joins it
    CountOthersLocked();
    if (m_dropped > 0) {
        qInfo().noquote() << "ProcessInfo.db:" << m_dropped << "operation records were dropped while the log refused";
        m_dropped = 0;
    }
    m_droppedSaid = false;
    if (m_refusing) {
        qInfo("ProcessInfo.db: the operation records that waited are written");
        m_refusing = false;
    }
    return true;
}

// Decides the records earlier runs left unsaved: those holds confirms become saved, the others are
// dropped. It returns false with them still undecided if the database cannot be read. holds runs
// under m_mutex and must not call back into this object.
bool CPendingOperations::SettleLoaded(const std::function<bool(const OperationRow&)>& holds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loadedTokens.isEmpty()) {
        QString taken;
        if (!m_db.TakenJournal(&taken))
            return false;
        DropTakenLocked(taken);
    }
    QVector<OperationRow> table;
    if (!m_db.ReadPending(&table))
        return false;
    // Rows no journal names are older than every record waiting here.
    QSet<qint64> known;
    // A journal row with a pending id also stands in the table; without this check it would be
    // entered twice.
    for (const Entry& e : std::as_const(m_entries))
        if (e.row.pendingId != 0)
            known.insert(e.row.pendingId);
    QVector<Entry> older;
    for (const OperationRow& r : std::as_const(table)) {
        if (known.contains(r.pendingId))
            continue;
        Entry e;
        e.row = r;
        e.undecided = true;
        older.append(e);
    }
    m_entries = older + m_entries;
    int dropped = 0;
    QVector<Entry> kept;
    kept.reserve(m_entries.size());
    for (Entry& e : m_entries) {
        if (e.undecided) {
            e.undecided = false;
            if (e.row.user.isEmpty() || !holds(e.row)) {
                if (e.row.pendingId != 0)
                    m_drop.append(e.row.pendingId);
                ++dropped;
                continue;
            }
            e.saved = true;
            e.savedSeq = ++m_seq;
        }
        kept.append(e);
    }
    m_entries.swap(kept);
    m_stale = true;
    CountOthersLocked();
    if (dropped > 0)
        qInfo().noquote() << "ProcessInfo.db:" << dropped
                          << "operation records of changes data.xml does not hold were dropped";
    const bool ok = WriteLocked(CSqlConnection::kBusyTimeoutMs, true);
    // Needed after a failed write too, since the entries then wait for the retry thread.
    EnsureRetryLocked();
    return ok;
}

int CPendingOperations::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_entries.size());
}

CPendingOperations::Summary CPendingOperations::Refused() const
{
    Summary s = RefusedCount();
    // SQLite reports a refused lock as a database another program holds: the folder tells which.
    const QString database = m_db.DatabasePath();
    // The folder is probed only if something waits, and after RefusedCount has released m_mutex,
    // so no caller waits behind it.
    if (s.Total() > 0 && !database.isEmpty())
        s.locksRefused = CFolderProbe::Locks(QFileInfo(database).absolutePath()) > 0;
    return s;
}

CPendingOperations::Summary CPendingOperations::RefusedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Summary s;
    // The journal counts only when it is complete; one stale or lacking new records is not named
    // as their place.
    const bool journalled = !m_stale && !m_unsecured && !m_token.isEmpty();
    for (const Entry& e : m_entries) {
        if (!e.saved)
            continue; // waits for data.xml: said with it
        switch (e.row.check) {
        case kAdded: ++s.added; break;
        case kDeleted: ++s.deleted; break;
        case kModified: ++s.modified; break;
        default: ++s.other; break;
        }
        // A saved record with no pending row and no complete journal exists in memory alone and
        // would go with the process.
        if (!journalled && e.row.pendingId == 0)
            ++s.lost;
    }
    s.keptIn = journalled ? m_journalPath : m_db.DatabasePath();
    return s;
}

// Unsaved changes count here as well, unlike in RefusedCount.
int CPendingOperations::UnkeptLocked() const
{
    // Kept in the journal, or in the database (a record's pending row or the record itself).
    if (!m_journalFailing || (!m_stale && !m_unsecured))
        return 0;
    int n = 0;
    for (const Entry& e : m_entries)
        n += e.row.pendingId == 0 ? 1 : 0;
    return n;
}

// Reports the unkept records once; the next successful journal or database write allows a new
// report.
bool CPendingOperations::TakeUnkept(Unkept* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int n = UnkeptLocked();
    if (n == 0 || m_unkeptSaid)
        return false;
    m_unkeptSaid = true;
    if (out)
        *out = Unkept{n, m_journalPath};
    return true;
}

bool CPendingOperations::TakeDropped(int* waited)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropped == 0 || m_droppedSaid)
        return false;
    // The count of dropped records is left as it is; WriteLocked logs and resets it when the log
    // takes writes again.
    m_droppedSaid = true;
    if (waited)
        *waited = m_others;
    return true;
}

// ---- retry

void CPendingOperations::EnsureRetryLocked()
{
    // Wakes a thread that sleeps because nothing waited. One in its timed wait goes on sleeping
    // until it is due.
    if (m_retry.joinable())
        m_wake.notify_all();
    // After Close or Finish no thread starts until Open is called again.
    if (m_closed || m_retry.joinable() || (m_entries.isEmpty() && m_token.isEmpty()))
        return;
    m_stop = false;
    m_retry = std::thread([this] {
        InstallCrashStack();
        RunRetry();
    });
}

void CPendingOperations::StopRetry()
{
    std::thread retry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Taken out under the lock, so two callers cannot join the same thread. The join comes
        // after the lock is released, because the thread needs it to end.
        retry.swap(m_retry);
    }
    m_wake.notify_all();
    if (retry.joinable())
        retry.join();
}

// Releases the lock while the disk works, so callers must not rely on state read before the call.
void CPendingOperations::SyncLocked(std::unique_lock<std::mutex>& lock)
{
    if (!m_syncDue)
        return;
    // Cleared before unlocking: an append during the sync sets it again and gets its own round.
    m_syncDue = false;
    const QString path = m_journalPath;
    lock.unlock();
    QString error;
    const bool synced = CPrivateFile::Sync(path, &error);
    lock.lock();
    ++m_work.journalSyncs;
    // A journal removed in the meantime is no failure, as its records were written.
    if (!synced && QFile::exists(path))
        qWarning().noquote() << path << "could not be put on the disk:" << error;
}

void CPendingOperations::RunRetry()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(m_retryMs);
    while (!m_stop) {
        // Records appended to the journal reach the disk together, off the callers' threads.
        SyncLocked(lock);
        if (m_kick) {
            m_kick = false;
            due = Clock::now() + std::chrono::milliseconds(m_retryMs);
        }
        if (m_entries.isEmpty() && m_token.isEmpty() && m_drop.isEmpty()) {
            // With nothing to write it sleeps without a time limit, and the interval starts anew
            // when a record arrives.
            m_wake.wait(lock, [this] { return m_stop || m_kick || m_syncDue || !m_entries.isEmpty(); });
            due = Clock::now() + std::chrono::milliseconds(m_retryMs);
            continue;
        }
        // True means a stop, a new interval or a due sync, which the loop head handles. due is
        // kept, so appends do not put off the next attempt.
        if (m_wake.wait_until(lock, due, [this] { return m_stop || m_kick || m_syncDue; }))
            continue;
        due = Clock::now() + std::chrono::milliseconds(m_retryMs);
        RefreshLocked(); // changes a save carried since are due now
        if (!NeedsWriteLocked())
            continue;
        // The wait for a busy database happens without the lock, so no caller waits behind it.
        lock.unlock();
        const bool writable = m_db.Writable(kBusyMs);
        lock.lock();
        // StopRetry may have run while the lock was released; the final write is then left to
        // Close or Finish.
        if (m_stop)
            break;
        if (writable) {
            // The database has just answered, so a short wait will do while the lock is held.
            WriteLocked(kCallerBusyMs, false);
        } else {
            m_refusing = true;
            KeepLocked();
        }
        if (m_noticeDue) {
            // NoticeIfDue takes m_mutex itself and would deadlock if it were still held.
            lock.unlock();
            NoticeIfDue();
            lock.lock();
        }
    }
    // Rows appended just before the stop still reach the disk.
    SyncLocked(lock);
    lock.unlock();
    m_db.ReleaseThread();
}

void CPendingOperations::Close(int busyMs)
{
    // Stopped first, so the last write does not compete with the thread; m_closed then keeps a new
    // one from starting.
    StopRetry();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    if (!m_entries.isEmpty() || !m_drop.isEmpty() || !m_token.isEmpty()) {
        if (!WriteLocked(busyMs, false))
            qWarning().noquote() << "ProcessInfo.db:" << m_entries.size()
                                 << "operation records are not written; kept in"
                                 << (m_stale || m_unsecured ? QStringLiteral("memory only") : m_journalPath);
    }
    // A failed write may just have appended to the journal, and no thread is left to sync it.
    SyncLocked(lock);
}

CPendingOperations::Summary CPendingOperations::Finish(int busyMs)
{
    StopRetry();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closed = true;
        if (NeedsWriteLocked())
            WriteLocked(busyMs, false);
        SyncLocked(lock);
    }
    // Called after the block has released m_mutex, which RefusedCount locks again.
    return Refused();
}

/*
 * Stores alarm and operation records in the SQLite file ProcessInfo.db, with two tables for each
 * user. Alarm records queue in memory and one thread writes them in batches, while operation
 * records pass through m_pending, which hands them back to WriteWaiting for one transaction with
 * the pending rows and the journal token. Two more threads delete old records and flush queued
 * statements. The current user, set before records are written, chooses the tables. Open closes
 * what was open, sets the path and starts the threads again; Close stops the threads before their
 * connections go.
 */
#include "data/processinfodb.h"

#include "core/alarmlosscount.h"
#include "core/crashdump.h"
#include "core/folderprobe.h"

#include <QDebug>

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <iterator>
#include <tuple>

namespace {

// The tables store this local-time text and the searches compare it as text, so the format has to
// sort the way time does, and inserts and deletes by time must build it the same way to match. A
// time of 4294967297 is stored as second 1 after the epoch, since only the low 32 bits count.
QString TimeText(qint64 time)
{
    // Records keep 32-bit times; the low 32 bits count as an unsigned value.
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(time))).toString(QLatin1String(CProcessInfoDb::kTimeFormat));
}

// Reverses TimeText for rows read back. Text that does not parse gives 0, which a caller cannot
// tell from a record made at the epoch itself.
qint64 ParseTime(const QString& text)
{
    const QDateTime t = QDateTime::fromString(text, QLatin1String(CProcessInfoDb::kTimeFormat));
    return t.isValid() ? qint64(quint32(t.toSecsSinceEpoch())) : 0;
}

// Table and index names cannot be bound as statement parameters, so they are put into the SQL as
// quoted identifiers. A double quote inside the name is doubled to keep it part of the name:
// prefix alarm and user a"b give "alarma""b".
QString Quoted(const QString& prefix, const QString& userName)
{
    QString name = prefix + userName;
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Indexes that fit the searches' filters and their newest-first order; each ends with the time,
// and the row id follows it inside the index. Named with a prefix no record table has.
struct RecordIndex
{
    // Follows the user name in the index name, so the time index on the alarm table of user bob is
    // idx_alarmbob_time.
    const char* suffix;
    const char* columns;
};
// Few enough that writing the log stays cheap: a type alone, or a device alone, is common enough
// to be found quickly along the time index.
const RecordIndex kAlarmIndexes[] = {
    {"_time", "receiveTime"},
    {"_dev_type_time", "devID, alarmType, receiveTime"},
    {"_dev_channel_type_time", "devID, channelNo, alarmType, receiveTime"},
};
// QueryOperations filters by time alone, so one index is enough here.
const RecordIndex kOperationIndexes[] = {
    {"_time", "receiveTime"},
};

// The statements that make (or drop) the indexes of one user's two record tables.
QStringList IndexesOf(const QString& userName, bool create)
{
    QStringList statements;
    // make_tuple turns the arrays into pointers, so each length has to travel beside its array.
    // One user gets four statements: three for the alarm table and one for the operation table.
    for (const auto& [prefix, indexes, count] :
         {std::make_tuple(QStringLiteral("alarm"), kAlarmIndexes, std::size(kAlarmIndexes)),
          std::make_tuple(QStringLiteral("operater"), kOperationIndexes, std::size(kOperationIndexes))}) {
        for (size_t i = 0; i < count; ++i) {
            const QString index = Quoted(QStringLiteral("idx_") + prefix, userName + QLatin1String(indexes[i].suffix));
            // IF NOT EXISTS goes by the name alone: an index already in the file keeps its old
            // columns. Changing the columns of an entry above therefore needs a new suffix, or a
            // drop first.
            statements << (create ? QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                                        .arg(index, Quoted(prefix, userName), QLatin1String(indexes[i].columns))
                                  : QStringLiteral("DROP INDEX IF EXISTS %1").arg(index));
        }
    }
    return statements;
}

} // namespace

CProcessInfoDb::CProcessInfoDb() : m_conn(QStringLiteral("ProcessInfo")), m_pending(*this)
{
}

CProcessInfoDb::~CProcessInfoDb()
{
    // The threads must be joined before the members go, because destroying a std::thread that is
    // still joinable ends the program.
    Close();
}

// An empty dataFolder means the folder of the application context. The result tells only whether
// the connection opened: a file held by another program still gives true, with m_heldAtOpen set,
// and the threads and the pending queue start in either case.
bool CProcessInfoDb::Open(const QString& dataFolder)
{
    const QString folder = dataFolder.isEmpty() ? CAppContext::GetInstance()->strDataFolder : dataFolder;
    // The threads' connections are replaced too: stop the threads before they lose them.
    const bool writer = m_writer.joinable();
    Close();
    m_conn.SetPath(folder.isEmpty() ? QString() : folder + QStringLiteral("/ProcessInfo.db"));
    const bool open = m_conn.IsOpen();
    m_heldAtOpen = false;
    if (open) {
        // Files from before pending records or indexes gain them here; the record tables stay as
        // they are. Another program holding the file (the backup program writes the same log)
        // does not hold up the login: this waits briefly, and what waits is written, with the
        // tables it needs, once the file is free.
        m_heldAtOpen = !InTransaction(CPendingOperations::kBusyMs, [this](QSqlDatabase& db) {
            return IndexRecordTables() && CreateWaitingTables(db);
        });
        if (m_heldAtOpen)
            qWarning("ProcessInfo.db could not be prepared now (%s); records wait for it",
                     CFolderProbe::Locks(folder) > 0 ? "its file system refuses file locks"
                                                     : "in use by another program?");
    }
    StartRetention();
    // The statement writer comes back only when it was running before this call; a first Open
    // leaves it to StartWriter.
    if (writer)
        StartWriter();
    StartAlarmWriter(); // records kept from before, if any
    // Comes after the path is set and the waiting tables were tried, because the queue reaches the
    // database through this object.
    m_pending.Open(folder);
    return open;
}

void CProcessInfoDb::Close()
{
    // Those still refused stay journalled for the next open or start.
    m_pending.Close(CPendingOperations::kBusyMs);
    // The alarm thread does not stop at once: it goes on writing batches until the queue is empty
    // or a write fails, so its connection must still be there.
    StopAlarmWriter();
    StopWriter();
    StopRetention();
    m_conn.CloseAll();
}

bool CProcessInfoDb::IsOpen()
{
    return m_conn.IsOpen();
}

void CProcessInfoDb::SetCurrentUser(const QString& name)
{
    // The worker threads read the name while a login may change it, so it is set and copied under
    // its own lock.
    std::lock_guard<std::mutex> lock(m_userMutex);
    m_user = name;
}

QString CProcessInfoDb::CurrentUser() const
{
    std::lock_guard<std::mutex> lock(m_userMutex);
    return m_user;
}

QString CProcessInfoDb::QuotedTable(const QString& prefix, const QString& userName)
{
    return Quoted(prefix, userName);
}

QStringList CProcessInfoDb::IndexStatements(const QString& userName, bool create)
{
    return IndexesOf(userName, create);
}

QString CProcessInfoDb::AlarmTable(const QString& userName)
{
    return QuotedTable(QStringLiteral("alarm"), userName);
}

// The spelling is part of the table names in existing files. IndexRecordTables looks for the same
// prefix and cuts off its 8 characters, so the two places must agree.
QString CProcessInfoDb::OperationTable(const QString& userName)
{
    return QuotedTable(QStringLiteral("operater"), userName);
}

bool CProcessInfoDb::Exec(const QString& sql, const QVariantList& values)
{
    return m_conn.Exec(sql, values);
}

// An empty result means that nobody is logged in and the caller must give up. The text passed in
// carries its own verb, as "the alarm record is", because the warning goes on with "not written".
QString CProcessInfoDb::WritingUser(const char* what) const
{
    const QString user = CurrentUser();
    if (user.isEmpty())
        qWarning().noquote() << "ProcessInfo.db: no user is logged in;" << what << "not written";
    return user;
}

bool CProcessInfoDb::CreateTables()
{
    const QString user = WritingUser("the record tables are");
    // One transaction: a held file is waited for once, not once a statement.
    const int busyMs = m_heldAtOpen ? CPendingOperations::kBusyMs : CSqlConnection::kBusyTimeoutMs;
    // CreateTablesFor runs its statements through Exec, which has to use the same connection of
    // this thread that the transaction was opened on.
    return !user.isEmpty() && InTransaction(busyMs, [&](QSqlDatabase&) { return CreateTablesFor(user); });
}

// Can be repeated for a user whose tables exist. WriteWaiting calls it inside its own transaction,
// so it must not begin one: SQLite does not nest them.
bool CProcessInfoDb::CreateTablesFor(const QString& user)
{
    // Stops at the first failure: each statement would wait for a held file again.
    return Exec(
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER "
                              "NOT NULL, channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)")
                   .arg(AlarmTable(user)),
               {})
        && Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime "
                               "datetime, description VARCHAR(256) NOT NULL)")
                    .arg(OperationTable(user)),
                {})
        && IndexUserTables(user);
}

// Both record tables of the user must exist already, since an index cannot be made on a missing
// table.
bool CProcessInfoDb::IndexUserTables(const QString& userName)
{
    for (const QString& sql : IndexStatements(userName, true))
        if (!Exec(sql, {}))
            return false;
    return true;
}

bool CProcessInfoDb::IndexRecordTables()
{
    // Databases written before the indexes existed gain them here; the tables stay as they are.
    auto q = m_conn.Run(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), {});
    if (!q)
        return false;
    // The user names are recovered from the table names: alarmbob puts bob into the first set and
    // operaterbob puts bob into the second.
    QSet<QString> alarmUsers;
    QSet<QString> operationUsers;
    while (q->next()) {
        const QString name = q->value(0).toString();
        if (name.startsWith(QLatin1String("alarm")))
            alarmUsers.insert(name.mid(5));
        else if (name.startsWith(QLatin1String("operater")))
            operationUsers.insert(name.mid(8));
    }
    // Ends the read of sqlite_master before the CREATE INDEX statements below change that same
    // table.
    q.reset();
    // Only users with both tables are record users; other tables are left alone.
    for (const QString& user : alarmUsers)
        if (operationUsers.contains(user) && !IndexUserTables(user))
            return false;
    return true;
}

// The second table is dropped even when the first drop fails, and the result is true only when
// both worked. A missing table counts as a failure because there is no IF EXISTS. SQLite removes
// the indexes along with their table.
bool CProcessInfoDb::DropUserTables(const QString& userName)
{
    // Without a name the statements would go to tables called just alarm and operater.
    if (userName.isEmpty())
        return false;
    const bool alarm = Exec(QStringLiteral("DROP TABLE %1").arg(AlarmTable(userName)), {});
    const bool operation = Exec(QStringLiteral("DROP TABLE %1").arg(OperationTable(userName)), {});
    return alarm && operation;
}

// Writes on the caller's thread and may wait there for a busy file; QueueAlarm leaves that wait to
// the writer thread.
bool CProcessInfoDb::InsertAlarm(LOG_SLOT slot)
{
    const QString user = WritingUser("the alarm record is");
    if (user.isEmpty())
        return false;
    return Exec(
        QStringLiteral("INSERT INTO %1(devID,channelNo,alarmType,receiveTime)VALUES(?,?,?,?)").arg(AlarmTable(user)),
        {slot.devId, int(slot.channel), int(slot.alarmType), TimeText(slot.time)});
}

bool CProcessInfoDb::InsertAlarms(const QVector<LOG_SLOT>& entries)
{
    const QString user = WritingUser("the alarm records are");
    return !user.isEmpty() && WriteAlarms(user, entries);
}

// All the records or none. The user is passed in because the alarm thread writes for whoever was
// logged in when the rows were queued, which need not be the current user.
bool CProcessInfoDb::WriteAlarms(const QString& userName, const QVector<LOG_SLOT>& entries)
{
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen() || !db.transaction())
        return false;
    bool ok = true;
    {
        // The block destroys the query before the commit or rollback below, so no statement is
        // still open on the connection then.
        QSqlQuery q(db);
        ok = q.prepare(QStringLiteral("INSERT INTO %1(devID,channelNo,alarmType,receiveTime)VALUES(?,?,?,?)")
                           .arg(AlarmTable(userName)));
        for (int i = 0; ok && i < entries.size(); ++i) {
            const LOG_SLOT& s = entries[i];
            q.bindValue(0, s.devId);
            q.bindValue(1, int(s.channel));
            q.bindValue(2, int(s.alarmType));
            q.bindValue(3, TimeText(s.time));
            ok = q.exec();
        }
    }
    if (ok && db.commit())
        return true;
    // A failed commit leaves the transaction open: nothing of it may stay.
    db.rollback();
    return false;
}

// ---- queued alarm records

bool CProcessInfoDb::QueueAlarm(const LOG_SLOT& slot)
{
    // The name is taken now and kept with the row, so a change of user before the write does not
    // move the record to another table.
    const QString user = WritingUser("the alarm record is");
    if (user.isEmpty())
        return false;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        if (m_alarmQueue.size() >= m_alarmQueueLimit) {
            // Said once for each spell of refusals: the flag stays set until the writer commits a
            // batch.
            if (!m_alarmRefusing)
                qWarning().noquote() << "ProcessInfo.db:" << m_alarmQueue.size()
                                     << "alarm records wait to be written; further records are refused and counted";
            m_alarmRefusing = true;
            refused = true;
        }
    }
    if (refused) {
        // Counted outside the queue's lock: the count wakes the recorder, which writes here.
        CAlarmLossCount::Instance().Add(CAlarmLossCount::kLogQueueFull);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        m_alarmQueue.append({user, slot});
        // The thread starts with the first alarm. Checking and launching under the queue's lock
        // keeps two callers from starting one each.
        if (!m_alarmWriter.joinable())
            LaunchAlarmWriter();
    }
    m_alarmWake.notify_one();
    return true;
}

int CProcessInfoDb::PendingAlarms() const
{
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    return int(m_alarmQueue.size());
}

// Rows stay in the queue until their batch is committed, so an empty queue means they are in the
// database. Rows queued during the wait count too; false means the time ran out first.
bool CProcessInfoDb::WaitAlarmsWritten(int ms)
{
    std::unique_lock<std::mutex> lock(m_alarmMutex);
    return m_alarmDone.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_alarmQueue.isEmpty(); });
}

void CProcessInfoDb::SetAlarmRetryMs(int ms)
{
    // At least 1 ms, so that a failing database is not tried in a tight loop. A new value counts
    // from the next failed write on.
    m_alarmRetryMs = qMax(1, ms);
}

void CProcessInfoDb::SetAlarmQueueLimit(int rows)
{
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    m_alarmQueueLimit = qMax(1, rows);
}

// Needed only for rows left from before a close; with an empty queue the thread waits for the
// first QueueAlarm.
void CProcessInfoDb::StartAlarmWriter()
{
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    if (!m_alarmWriter.joinable() && !m_alarmQueue.isEmpty())
        LaunchAlarmWriter();
}

// The caller holds m_alarmMutex, which guards both the flag and the thread object. The new thread
// waits for that lock before it looks at the queue.
void CProcessInfoDb::LaunchAlarmWriter()
{
    m_alarmStop = false;
    m_alarmWriter = std::thread([this] {
        InstallCrashStack();
        RunAlarmWriter();
    });
}

void CProcessInfoDb::StopAlarmWriter()
{
    std::thread writer;
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        m_alarmStop = true;
        // The thread is moved out under the lock but joined without it, because it needs the lock
        // to finish its last batches.
        writer.swap(m_alarmWriter);
    }
    m_alarmWake.notify_all();
    if (!writer.joinable())
        return;
    writer.join();
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    if (!m_alarmQueue.isEmpty())
        qWarning().noquote() << "ProcessInfo.db:" << m_alarmQueue.size()
                             << "alarm records are not written yet; kept for the next open";
}

// Only the copying and removing of rows happen under the lock; the database write runs without it,
// so QueueAlarm does not wait for a slow file. Rows leave the queue after their commit, so a
// failed batch keeps its place and is tried again first.
void CProcessInfoDb::RunAlarmWriter()
{
    std::unique_lock<std::mutex> lock(m_alarmMutex);
    for (;;) {
        m_alarmWake.wait(lock, [this] { return m_alarmStop || !m_alarmQueue.isEmpty(); });
        // The wait ends for a stop or for rows, so an empty queue here means a stop with nothing
        // left to write.
        if (m_alarmQueue.isEmpty())
            break;
        // Whatever waits, up to one batch, of the user who queued the oldest row.
        const QString user = m_alarmQueue.first().user;
        QVector<LOG_SLOT> batch;
        // The batch ends at the first row of another user, which keeps the queue's order: rows of
        // users A, A, B, A are written as AA, then B, then A.
        for (int i = 0; i < m_alarmQueue.size() && batch.size() < kMaxAlarmBatch && m_alarmQueue[i].user == user; ++i)
            batch.append(m_alarmQueue[i].slot);
        // Read before the write, so a stop that arrives during a failing write still gets one more
        // try. That next round sees the flag set and ends the loop if it fails as well.
        const bool last = m_alarmStop;
        lock.unlock();
        const bool ok = WriteAlarms(user, batch);
        lock.lock();
        if (ok) {
            // Only this thread removes rows, so the batch is still the head of the queue.
            m_alarmQueue.remove(0, batch.size());
            m_alarmRefusing = false;
            ++m_alarmCommits;
            m_alarmDone.notify_all();
            continue;
        }
        ++m_alarmFailures;
        qWarning().noquote() << "ProcessInfo.db: writing" << batch.size() << "alarm records failed;"
                             << (last ? "not tried again before the next open" : "they are tried again");
        if (last)
            break;
        // Only a stop cuts this pause short; new rows do not, so a refusing database is left alone
        // for the whole retry time.
        m_alarmWake.wait_for(lock, std::chrono::milliseconds(m_alarmRetryMs.load()), [this] { return m_alarmStop; });
    }
    lock.unlock();
    // The connection belongs to this thread and is given up before the thread ends.
    m_conn.ReleaseThread();
}

bool CProcessInfoDb::InsertOperation(LOG_SLOT slot, const QString& description)
{
    const QString user = WritingUser("the operation record is");
    if (user.isEmpty())
        return false;
    return Exec(QStringLiteral("INSERT INTO %1(receiveTime , description)VALUES(?,?)").arg(OperationTable(user)),
                {TimeText(slot.time), description});
}

// Unlike InsertOperation, which only reports a failed write, this hands the record to the pending
// queue, where it can wait while the database refuses.
bool CProcessInfoDb::RecordOperation(LOG_SLOT slot, const QString& description)
{
    const QString user = WritingUser("the operation record is");
    if (user.isEmpty())
        return false;
    OperationRow row;
    row.time = slot.time;
    row.description = description;
    // Fixed here because the write may come later, when another user is logged in.
    row.user = user;
    return m_pending.Record(row);
}

int CProcessInfoDb::UnwrittenOperations() const
{
    return m_pending.Waiting();
}

bool CProcessInfoDb::InsertOperations(const QVector<OperationRow>& rows)
{
    if (rows.isEmpty())
        return true;
    const QString user = WritingUser("the operation records are");
    if (user.isEmpty())
        return false;
    // Waits the full default time for a busy file, on the caller's thread, and writes either all
    // the rows or none.
    return InTransaction(CSqlConnection::kBusyTimeoutMs,
                         [&](QSqlDatabase& db) { return AppendOperations(db, user, rows); });
}

// Must run inside the caller's transaction: on false some rows may already be inserted, and the
// caller's rollback has to remove them. A row without a user goes to the given one, and the order
// of the rows is kept.
bool CProcessInfoDb::AppendOperations(QSqlDatabase& db, const QString& user, const QVector<OperationRow>& rows)
{
    // Many rows a statement: a change of thousands of devices costs a few statements, not one per
    // record, on the thread that made the change.
    constexpr int kRowsPerStatement = 250;
    auto userOf = [&](int i) { return rows[i].user.isEmpty() ? user : rows[i].user; };
    QSqlQuery full(db);
    int prepared = 0; // rows of the statement full holds, for preparedUser
    QString preparedUser;
    for (int first = 0; first < rows.size();) {
        const QString table = userOf(first);
        if (table.isEmpty())
            return false;
        int count = 1;
        // Takes the following rows while they belong to the same table. 600 rows of one user go
        // out as 250, 250 and 100, which costs three statements but only two prepares.
        while (count < kRowsPerStatement && first + count < rows.size() && userOf(first + count) == table)
            ++count;
        if (count != prepared || table != preparedUser) {
            QString sql = QStringLiteral("INSERT INTO %1(receiveTime , description)VALUES").arg(OperationTable(table));
            for (int i = 0; i < count; ++i)
                sql += i == 0 ? QStringLiteral("(?,?)") : QStringLiteral(",(?,?)");
            if (!full.prepare(sql))
                return false;
            prepared = count;
            preparedUser = table;
        }
        for (int i = 0; i < count; ++i) {
            // Each row uses two places, so row 3 of a statement binds places 6 and 7.
            full.bindValue(2 * i, TimeText(rows[first + i].time));
            full.bindValue(2 * i + 1, rows[first + i].description);
        }
        if (!full.exec())
            return false;
        first += count;
    }
    return true;
}

// Commits only when write returns true; its false, or a failed commit, rolls everything back.
// write must not begin or end a transaction itself.
bool CProcessInfoDb::InTransaction(int busyMs, const std::function<bool(QSqlDatabase&)>& write)
{
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen())
        return false;
    // The timeout belongs to the connection, which later statements of this thread use too, so a
    // shorter one is set for this call and the default put back afterwards, whether the write
    // worked or not.
    const bool shortWait = busyMs != CSqlConnection::kBusyTimeoutMs;
    auto wait = [&db](int ms) { QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(ms)); };
    if (shortWait)
        wait(busyMs);
    // Qt begins a plain SQLite transaction, which takes no lock yet. A held file therefore shows
    // at the first statement inside write, and that is where the wait happens.
    bool ok = db.transaction();
    if (ok) {
        ok = write(db) && db.commit();
        // A failed commit leaves the transaction open: nothing of it may stay.
        if (!ok)
            db.rollback();
    }
    if (shortWait)
        wait(CSqlConnection::kBusyTimeoutMs);
    return ok;
}

// ---- pending operation records

namespace {
// Rows a statement for the pending table: a change of thousands of devices costs a few statements.
constexpr int kPendingPerStatement = 100;

// Joins count items with commas between head and tail: the item ? three times between "IN (" and
// ")" gives "IN (?,?,?)".
QString Repeated(const QString& head, const QString& item, int count, const QString& tail = QString())
{
    QString sql = head;
    for (int i = 0; i < count; ++i)
        sql += i == 0 ? item : QLatin1Char(',') + item;
    return sql + tail;
}

// An id of 0 marks a record that has no pending row, so those are taken out first; the list is
// passed by value for that. An id no longer in the table deletes nothing and is not an error.
bool DeletePendingRows(QSqlDatabase& db, QVector<qint64> ids)
{
    ids.removeAll(0);
    QSqlQuery q(db);
    int prepared = 0;
    for (int first = 0; first < ids.size(); first += kPendingPerStatement) {
        const int count = qMin(kPendingPerStatement, int(ids.size()) - first);
        if (count != prepared
            && !q.prepare(Repeated(
                QStringLiteral("DELETE FROM %1 WHERE id IN (").arg(QLatin1String(CProcessInfoDb::kPendingTable)),
                QStringLiteral("?"), count, QStringLiteral(")"))))
            return false;
        prepared = count;
        for (int i = 0; i < count; ++i)
            q.bindValue(i, ids[first + i]);
        if (!q.exec())
            return false;
    }
    return true;
}

// The rows into the pending table, in order, their ids into ids; user for the rows without one.
bool InsertPendingRows(QSqlDatabase& db, const QString& user, const QVector<OperationRow>& rows, QVector<qint64>* ids)
{
    QSqlQuery q(db);
    int prepared = 0;
    ids->fill(0, rows.size());
    for (int first = 0; first < rows.size(); first += kPendingPerStatement) {
        const int count = qMin(kPendingPerStatement, int(rows.size()) - first);
        if (count != prepared
            && !q.prepare(Repeated(QStringLiteral("INSERT INTO %1(user,receiveTime,description,checkKind,devID,"
                                                  "checkKey)VALUES")
                                       .arg(QLatin1String(CProcessInfoDb::kPendingTable)),
                                   QStringLiteral("(?,?,?,?,?,?)"), count)))
            return false;
        prepared = count;
        for (int i = 0; i < count; ++i) {
            const OperationRow& r = rows[first + i];
            // Six places a row: row 2 of a statement starts at place 12, and a full statement
            // binds 600. SQLite limits the parameters of a statement, with 999 a common limit, so
            // more columns or more rows must be weighed against that.
            q.bindValue(6 * i, r.user.isEmpty() ? user : r.user);
            q.bindValue(6 * i + 1, r.time);
            q.bindValue(6 * i + 2, r.description);
            q.bindValue(6 * i + 3, r.check);
            q.bindValue(6 * i + 4, r.deviceId);
            q.bindValue(6 * i + 5, r.key);
        }
        if (!q.exec())
            return false;
        // One statement inside the transaction that holds the write lock: its rows take
        // consecutive ids ending with the last one.
        const qint64 last = q.lastInsertId().toLongLong();
        // With 3 rows and a last id of 57 the rows get 55, 56 and 57.
        for (int i = 0; i < count; ++i)
            (*ids)[first + i] = last - count + 1 + i;
    }
    return true;
}
} // namespace

// One transaction moves the due records into their users' tables, removes their pending rows, adds
// new pending rows and notes the journal's token. A kill therefore leaves all of it or nothing,
// and no record is both in a user's table and still pending.
bool CProcessInfoDb::WriteWaiting(WaitingWrite& w, int busyMs)
{
    // Lets the caller tell two kinds of false apart: when this is set afterwards, the write was
    // refused because the journal named there had been taken already.
    w.loadedTaken.clear();
    const QString current = CurrentUser();
    QSet<QString> users;
    for (const OperationRow& r : std::as_const(w.commit)) {
        const QString user = r.user.isEmpty() ? current : r.user;
        // A record that belongs to nobody fails the whole write before the database is touched.
        if (user.isEmpty())
            return false;
        users.insert(user);
    }
    for (const OperationRow& r : std::as_const(w.pend))
        if (r.user.isEmpty() && current.isEmpty())
            return false;
    // Withdrawn rows and rows about to be committed leave the pending table together. Records that
    // had no pending row add a 0 here, which DeletePendingRows skips.
    QVector<qint64> gone = w.drop;
    for (const OperationRow& r : std::as_const(w.commit))
        gone.append(r.pendingId);
    QVector<qint64> ids;
    const bool ok = InTransaction(busyMs, [&](QSqlDatabase& db) {
        if (!CreateWaitingTables(db))
            return false;
        // Records go into their users' tables, made when missing (an earlier run's user, or the
        // current one when the file was held at login); inside, so a busy database holds this up
        // no longer than busyMs.
        for (const QString& user : std::as_const(users))
            if (!CreateTablesFor(user))
                return false;
        const QString taken = TakenJournalIn(db);
        if (taken.isNull())
            return false;
        // The database already holds the records of a journal read at start. Nothing is written,
        // so they cannot go in twice, and the caller gets the token to sort them out before it
        // tries again.
        if (w.loaded.contains(taken)) {
            w.loadedTaken = taken;
            return false;
        }
        if (!AppendOperations(db, current, w.commit) || !DeletePendingRows(db, gone)
            || !InsertPendingRows(db, current, w.pend, &ids))
            return false;
        // Without a journal behind this write the token noted earlier stays in the table.
        if (w.journal.isEmpty())
            return true;
        // The old token is removed first, so the table holds one token at most: that of the
        // journal taken last.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kJournalTable))))
            return false;
        q.prepare(QStringLiteral("INSERT INTO %1(token)VALUES(?)").arg(QLatin1String(kJournalTable)));
        q.bindValue(0, w.journal);
        return q.exec();
    });
    if (!ok)
        return false;
    // Ids are handed out only after the commit. After a rollback they would point at rows that do
    // not exist.
    for (int i = 0; i < w.pend.size(); ++i)
        w.pend[i].pendingId = ids[i];
    return true;
}

// BEGIN IMMEDIATE asks for the write lock at once, so this finds out whether the file is free
// without changing it. The answer holds for that moment only, as another process may take the lock
// right after. Not for use inside a transaction, where a second BEGIN fails.
bool CProcessInfoDb::Writable(int busyMs)
{
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(busyMs));
    const bool free = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (free)
        q.exec(QStringLiteral("ROLLBACK"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(CSqlConnection::kBusyTimeoutMs));
    return free;
}

// receiveTime is a plain number of seconds here, not the text of the record tables, because these
// rows are read back into OperationRow and turned into text only when they are committed.
bool CProcessInfoDb::CreateWaitingTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT NOT "
                                 "NULL, receiveTime INTEGER NOT NULL, description TEXT NOT NULL, checkKind INTEGER NOT "
                                 "NULL, devID INTEGER NOT NULL, checkKey BLOB)")
                      .arg(QLatin1String(kPendingTable)))
        && q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1(token TEXT NOT NULL)").arg(QLatin1String(kJournalTable)));
}

// A null string means that the table could not be read, while an empty but not null one means that
// no token is noted. Callers test isNull, so the two must stay apart.
QString CProcessInfoDb::TakenJournalIn(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT token FROM %1").arg(QLatin1String(kJournalTable))))
        return QString();
    return q.next() ? q.value(0).toString() : QStringLiteral("");
}

bool CProcessInfoDb::TakenJournal(QString* token)
{
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen())
        return false;
    *token = TakenJournalIn(db);
    return !token->isNull();
}

// Rows that already have a pending id are left out, so a repeated call does not insert them twice.
bool CProcessInfoDb::InsertPending(QVector<OperationRow>& rows, int busyMs)
{
    WaitingWrite w;
    QVector<int> fresh;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].pendingId == 0) {
            fresh.append(i);
            w.pend.append(rows[i]);
        }
    }
    if (fresh.isEmpty())
        return true;
    if (!WriteWaiting(w, busyMs))
        return false;
    // fresh maps the new rows back to their places: with pending ids 5, 0, 7, 0 it holds 1 and 3,
    // and those two rows receive the new ids.
    for (int i = 0; i < fresh.size(); ++i)
        rows[fresh[i]].pendingId = w.pend[i].pendingId;
    return true;
}

// Any pending rows of these records go in the same transaction. Somebody must be logged in even
// when each row names its own user.
bool CProcessInfoDb::CommitOperations(const QVector<OperationRow>& rows, int busyMs)
{
    if (rows.isEmpty())
        return true;
    if (WritingUser("the operation records are").isEmpty())
        return false;
    WaitingWrite w;
    w.commit = rows;
    return WriteWaiting(w, busyMs);
}

bool CProcessInfoDb::DropPending(const QVector<qint64>& ids, int busyMs)
{
    WaitingWrite w;
    w.drop = ids;
    return ids.isEmpty() || WriteWaiting(w, busyMs);
}

// Gives -1 when the table cannot be read, to keep that apart from an empty table.
int CProcessInfoDb::PendingCount()
{
    auto q = m_conn.Run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(kPendingTable)), {});
    return q && q->next() ? q->value(0).toInt() : -1;
}

// Adds to rows without clearing it. The order by id is the order in which the records were
// inserted, which settling them depends on.
bool CProcessInfoDb::ReadPending(QVector<OperationRow>* rows)
{
    auto q = m_conn.Run(QStringLiteral("SELECT id,user,receiveTime,description,checkKind,devID,checkKey FROM %1 "
                                       "ORDER BY id")
                            .arg(QLatin1String(kPendingTable)),
                        {});
    if (!q)
        return false;
    while (q->next()) {
        OperationRow r;
        r.pendingId = q->value(0).toLongLong();
        r.user = q->value(1).toString();
        r.time = q->value(2).toLongLong();
        r.description = q->value(3).toString();
        r.check = q->value(4).toInt();
        r.deviceId = q->value(5).toInt();
        r.key = q->value(6).toByteArray();
        rows->append(r);
    }
    return true;
}

bool CProcessInfoDb::SettlePending(const std::function<bool(const OperationRow&)>& holds)
{
    return m_pending.SettleLoaded(holds);
}

bool CProcessInfoDb::DeleteDeviceAlarms(qint32 devId)
{
    const QString user = CurrentUser();
    if (user.isEmpty())
        return false;
    return Exec(QStringLiteral("DELETE from %1 where devID=?").arg(AlarmTable(user)), {devId});
}

// Stored times have whole seconds, so all records with the same device, channel, type and second
// go together. True means that the statement ran, even if it matched nothing.
bool CProcessInfoDb::DeleteAlarm(LOG_SLOT slot)
{
    const QString user = CurrentUser();
    if (user.isEmpty())
        return false;
    return Exec(QStringLiteral("DELETE from %1 where devID=? and channelNo=? and alarmType=? and receiveTime=?")
                    .arg(AlarmTable(user)),
                {slot.devId, int(slot.channel), int(slot.alarmType), TimeText(slot.time)});
}

bool CProcessInfoDb::DeleteOperationsAt(qint64 time)
{
    const QString user = CurrentUser();
    if (user.isEmpty())
        return false;
    return Exec(QStringLiteral("DELETE from %1 where receiveTime=?").arg(OperationTable(user)), {TimeText(time)});
}

// Returns the number of records put into out, newest first, or -1 when there is no buffer, no user
// or a failed query. The range includes fromTime but not toTime, so neighbouring ranges do not
// share a record.
int CProcessInfoDb::QueryAlarms(AlarmQueryCond cond, LOG_SLOT* out, int capacity)
{
    if (!out)
        return -1;
    const QString user = cond.userName.isEmpty() ? CurrentUser() : cond.userName;
    if (user.isEmpty())
        return -1;
    QString sql = QStringLiteral(
                      "SELECT devID,channelNo,alarmType,receiveTime FROM %1 WHERE receiveTime>=? AND receiveTime<?")
                      .arg(AlarmTable(user));
    QVariantList values{TimeText(cond.fromTime), TimeText(cond.toTime)};
    if (cond.alarmType != AlarmQueryCond::kAllTypes) {
        sql += QStringLiteral(" AND alarmType=?");
        values << cond.alarmType;
    }
    if (cond.devId != 0) {
        sql += QStringLiteral(" AND devID=?");
        values << cond.devId;
        // The channel counts only together with a device, and not for types 4, 5 and 7: a search
        // for type 4 on device 12, channel 3 finds that type on every channel of device 12.
        const bool wholeDevice = cond.alarmType == 7 || cond.alarmType == 4 || cond.alarmType == 5;
        if (cond.channel != -1 && !wholeDevice) {
            sql += QStringLiteral(" AND channelNo=?");
            values << cond.channel;
        }
    }
    // Records of the same second come in reverse order of insertion, which keeps the result the
    // same from one search to the next.
    sql += QStringLiteral(" ORDER BY receiveTime DESC, id DESC LIMIT ?");
    // The smaller of the two, so out is not overrun: a limit of 500 with room for 100 asks for
    // 100. A negative value becomes 0 because SQLite reads a negative LIMIT as no limit.
    const int limit = qMax(0, qMin(cond.limit, capacity));
    values << limit;
    auto q = m_conn.Run(sql, values);
    if (!q)
        return -1;
    int n = 0;
    while (n < limit && q->next()) {
        LOG_SLOT& s = out[n++];
        s.devId = q->value(0).toInt();
        s.channel = quint8(q->value(1).toInt());
        s.alarmType = quint8(q->value(2).toInt());
        s.time = ParseTime(q->value(3).toString());
    }
    return n;
}

// The caller must provide room for limit entries in out. The range and the results -1 and 0 or
// more work as in QueryAlarms.
int CProcessInfoDb::QueryOperations(const QString& userName, qint64 from, qint64 to, OPERATION_ENTRY* out, qint32 limit)
{
    if (!out)
        return -1;
    const QString user = userName.isEmpty() ? CurrentUser() : userName;
    if (user.isEmpty())
        return -1;
    limit = qMax(0, limit);
    auto q = m_conn.Run(QStringLiteral("SELECT receiveTime,description FROM %1 WHERE receiveTime>=? AND receiveTime<? "
                                       "ORDER BY receiveTime DESC, id DESC LIMIT ?")
                            .arg(OperationTable(user)),
                        {TimeText(from), TimeText(to), limit});
    if (!q)
        return -1;
    int n = 0;
    while (n < limit && q->next()) {
        OPERATION_ENTRY& e = out[n++];
        // slot belongs to the caller and may be null; the description is filled in all the same.
        if (e.slot)
            e.slot->time = ParseTime(q->value(0).toString());
        Inner_Msg_t::SetBlockText(e.description, q->value(1).toString().toUtf8());
    }
    return n;
}

// ---- retention

void CProcessInfoDb::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_clock = std::move(clock);
}

qint64 CProcessInfoDb::Now() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    // The clock runs with m_clockMutex held, so it must not call Now or SetClock itself.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void CProcessInfoDb::SetRetentionPassMs(int ms)
{
    m_retentionPassMs = qMax(1, ms);
}

// True when the stop flag was set, false when the time ran out. The retention and statement
// threads share this lock and condition, so a stop of one wakes both, and the other finds its own
// flag unset and sleeps on.
bool CProcessInfoDb::WaitStop(std::atomic<bool>& stop, int ms)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    return m_waitCond.wait_for(lock, std::chrono::milliseconds(ms), [&stop] { return stop.load(); });
}

void CProcessInfoDb::StartRetention()
{
    if (m_retention.joinable())
        return; // a second login keeps the running thread
    m_retentionStop = false;
    m_retention = std::thread([this] {
        InstallCrashStack();
        RunRetention();
    });
}

void CProcessInfoDb::StopThread(std::thread& worker, std::atomic<bool>& stop)
{
    {
        // Set under the wait lock so a worker between its check and its wait cannot miss the wake.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        stop = true;
    }
    m_waitCond.notify_all();
    // Joins without the wait lock, which the worker needs to leave its wait. A worker in the
    // middle of a statement finishes it first, and a thread that was not started is passed over.
    if (worker.joinable())
        worker.join();
}

void CProcessInfoDb::StopRetention()
{
    StopThread(m_retention, m_retentionStop);
}

bool CProcessInfoDb::IsRetentionRunning() const
{
    return m_retention.joinable() && !m_retentionStop;
}

void CProcessInfoDb::RunRetention()
{
    int pass = 0;
    while (!m_retentionStop) {
        // Nine rounds wait and the tenth checks for a purge without waiting. With a pass of 1000
        // ms that is a check about every 9 seconds, the first one 9 seconds after the start, while
        // a stop is still noticed at once.
        if (++pass >= 10) {
            pass = 0;
            PurgeIfDue();
        } else if (WaitStop(m_retentionStop, m_retentionPassMs)) {
            break;
        }
    }
    m_conn.ReleaseThread();
}

bool CProcessInfoDb::PurgeTable(const QString& table, int keepDays, qint64 now)
{
    if (keepDays <= 0) // a missing or zero keep time keeps everything
        return true;
    // The limit is text in the same format as the stored times and is compared as text. With
    // keepDays 30 a record exactly 30 days old is deleted too.
    const QString limit = QDateTime::fromSecsSinceEpoch(now).addDays(-keepDays).toString(QLatin1String(kTimeFormat));
    return Exec(QStringLiteral("DELETE from %1 where receiveTime<=?").arg(table), {limit});
}

// True means that a purge was due, not that rows went: it is also true without a user or when a
// delete failed, and the next one then comes after the full interval. Only the current user's
// tables are purged.
bool CProcessInfoDb::PurgeIfDue()
{
    const qint64 now = Now();
    const qint64 since = now - m_lastPurge;
    // A clock set back to before the last purge purges at once.
    if (since >= 0 && since <= kPurgeIntervalSecs)
        return false;
    const QString user = CurrentUser();
    if (!user.isEmpty()) {
        const CAppContext* ctx = CAppContext::GetInstance();
        PurgeTable(OperationTable(user), ctx->nSystemLogSaveTime, now);
        PurgeTable(AlarmTable(user), ctx->nAlarmLogSaveTime, now);
    }
    m_lastPurge = now;
    ++m_purgeCount;
    return true;
}

// ---- queued statements

void CProcessInfoDb::QueueStatement(const QString& sql, const QVariantList& values)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.append({sql, values});
}

int CProcessInfoDb::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return int(m_queue.size());
}

// Holds the queue's lock until the transaction ends, so QueueStatement waits while a flush runs.
// When no transaction can begin, the time of the last flush stays as it was and the next pass
// tries again.
bool CProcessInfoDb::FlushIfDue()
{
    const qint64 now = Now();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queue.isEmpty() || now - m_lastFlush <= kFlushIntervalSecs)
        return false;
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen() || !db.transaction())
        return false; // kept for the next flush
    bool ok = true;
    // Exec stands before ok so that a failed statement does not keep the later ones from running;
    // the result still becomes false.
    for (const Statement& s : std::as_const(m_queue))
        ok = Exec(s.sql, s.values) && ok;
    ok = db.commit() && ok;
    m_queue.clear();
    m_lastFlush = now;
    return ok;
}

void CProcessInfoDb::StartWriter()
{
    if (m_writer.joinable())
        return;
    m_writerStop = false;
    m_writer = std::thread([this] {
        InstallCrashStack();
        RunSqlWriter();
    });
}

void CProcessInfoDb::StopWriter()
{
    StopThread(m_writer, m_writerStop);
}

// Looks at the queue at once and then every 10 seconds, while FlushIfDue decides whether enough
// time has passed. A stop ends the loop without a last flush, and statements still queued stay in
// memory.
void CProcessInfoDb::RunSqlWriter()
{
    constexpr int kPassMs = 10000;
    do {
        FlushIfDue();
    } while (!WaitStop(m_writerStop, kPassMs));
    m_conn.ReleaseThread();
}

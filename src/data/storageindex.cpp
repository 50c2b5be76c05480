#include "data/storageindex.h"

#include "core/crashdump.h"
#include "core/folderprobe.h"
#include "core/appcontext.h"
#include "core/filesinuse.h"
#include "core/freespacerule.h"
#include "core/recordingwrites.h"
#include "core/initlanguage.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "core/toolfunction.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

std::atomic<CStorageIndex*> g_instance{nullptr};
std::mutex g_instanceMutex;
bool g_destroyed = false; // GetInstance makes none until AllowInstance

// Files named in the operator's log when drops end; the program log names every one.
constexpr int kNamedDrops = 10;

template <std::size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

// The table of a record or query: pictures first, then manual recordings, else the rest.
int TableOf(int pictureFlag, int recordType)
{
    if (pictureFlag != 0)
        return CStorageIndex::kPicture;
    return recordType == CStorageIndex::kManualRecordType ? CStorageIndex::kManual : CStorageIndex::kTime;
}

// The drive text of a path: empty (never null, which SQL would take as NULL) without one.
QString DriveOf(const QString& path)
{
    const QString drive = GetDriveName(path);
    return drive.isNull() ? QStringLiteral("") : drive;
}

QString TakesFilesAgain(int entered)
{
    return CInitLanguage::GetInstance()
        ->Translate(QStringLiteral(LANG_KEY("Tip.The recording index takes files again: %1 recordings and pictures "
                                            "that waited for it are entered now.")))
        .arg(entered);
}

// The folder of a row's path, as the row names it.
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

CStorageIndex* CStorageIndex::GetInstance()
{
    if (CStorageIndex* index = g_instance.load())
        return index;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // A thread left at the close (a look held by a folder) makes no index during the teardown.
    if (!g_instance && !g_destroyed)
        g_instance = new CStorageIndex(CAppContext::GetInstance()->strDataFolder);
    return g_instance;
}

CStorageIndex* CStorageIndex::PeekInstance()
{
    return g_instance;
}

void CStorageIndex::DestroyInstance()
{
    CStorageIndex* index = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        index = g_instance.exchange(nullptr);
        g_destroyed = true;
    }
    // A thread held by a folder that does not answer still uses the index when it returns: it is
    // left to it, as the process ends anyway; its rows are entered by the next start's scan.
    if (index && !index->m_left)
        delete index;
}

void CStorageIndex::AllowInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_destroyed = false;
}

CStorageIndex::CStorageIndex(const QString& dataFolder)
    : m_conn(QStringLiteral("StoryageInfo")), m_later(std::make_unique<CJobLanes>([this] { ReleaseThread(); }))
{
    m_conn.SetPath(dataFolder.isEmpty() ? QString() : dataFolder + QStringLiteral("/StoryageInfo.db"));
    MakeTables();
}

void CStorageIndex::Later(std::function<void()> job)
{
    m_later->Post(QString(), std::move(job));
}

void CStorageIndex::Later(const QString& folder, std::function<void()> job)
{
    m_later->Post(LaneOf(folder), std::move(job));
}

QStringList CStorageIndex::Holding(const QString& folder) const
{
    return m_later->Holding(LaneOf(folder));
}

QString CStorageIndex::LaneOf(const QString& folder)
{
    // By its name alone: a look at the folder itself could be held by it.
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

bool CStorageIndex::MakeTables(bool* busy)
{
    // One transaction, stopped at the first refusal: a file another program holds is waited for
    // once, not once a table; rows wait as any refused row does, and the next insert tries again.
    if (busy)
        *busy = false;
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen())
        return false;
    if (!db.transaction()) {
        if (busy)
            *busy = IsBusy(db.lastError());
        return false;
    }
    bool made = true;
    for (int type : {kManual, kTime, kPicture})
        made = made && CreateTable(type, busy);
    // The cleanup walks a drive's recordings, the client's and the backup program's, by their start.
    for (int type : {kManual, kTime})
        made = made
            && Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1ByStart ON %1 (fileDriver, startTime, id)")
                        .arg(TableName(type)),
                    {}, busy);
    // The search reads a channel's rows by their start, a batch at a time from where it stopped.
    for (int type : {kManual, kTime, kPicture})
        made = made
            && Exec(QStringLiteral(
                        "CREATE INDEX IF NOT EXISTS %1BySearch ON %1 (devID, channelNo, recordType, startTime)")
                        .arg(TableName(type)),
                    {}, busy);
    // Each row keeps the mark its folder had; rows of an earlier version have none.
    for (int type : {kManual, kTime, kPicture}) {
        // No statement after a refusal: a later one that goes through would clear busy.
        if (!made)
            break;
        bool has = false;
        if (auto q = Run(QStringLiteral("PRAGMA table_info(%1)").arg(TableName(type)), {}, busy)) {
            while (q->next())
                has = has || q->value(1).toString() == QLatin1String("folderMark");
        } else {
            made = false;
        }
        made = made
            && (has
                || Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN folderMark TEXT").arg(TableName(type)), {}, busy));
    }
    // The mark each record folder is known by; the disk an earlier version noted for it.
    made = made
        && Exec(QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS RecordFolderMark (folder TEXT PRIMARY KEY, mark TEXT NOT NULL)"),
                {}, busy)
        && Exec(
               QStringLiteral("CREATE TABLE IF NOT EXISTS RecordDisk (folder TEXT PRIMARY KEY, disk INTEGER NOT NULL)"),
               {}, busy);
    if (made && !db.commit()) {
        made = false;
        if (busy)
            *busy = IsBusy(db.lastError());
    }
    if (!made) {
        db.rollback();
        qWarning("storage index: the tables could not be made now; rows wait until they are");
        return false;
    }
    m_tablesMade = true;
    return true;
}

CStorageIndex::~CStorageIndex()
{
    StopWaiting();
    m_later.reset();
    {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        SayWaitingLocked();
    }
    m_conn.CloseAll();
}

void CStorageIndex::SayWaitingLocked()
{
    const QStringList waiting = WaitingFilesLocked();
    const int count = int(m_kept.size() + m_held.size()) + m_unheld;
    if (count == 0)
        return;
    const bool refused = m_locksRefused || LocksRefused();
    QStringList named = waiting.mid(0, kNamedDrops);
    if (count > named.size())
        named << QStringLiteral("...");
    for (QString& file : named)
        file = QDir::toNativeSeparators(file);
    // clang-format off
    const QString text =
        CInitLanguage::GetInstance()
            ->Translate(refused
                ? QStringLiteral(LANG_KEY("Tip.%1 recordings and pictures on disk are not in the recording index: the file system of the data folder refuses file locks, so the index cannot take them there. The first start after the data folder is moved to a local disk enters those whose names fit a single device and names the others in the operation log: %2"))
                : QStringLiteral(LANG_KEY("Tip.%1 recordings and pictures on disk are not in the recording index yet; the next start enters those whose names fit a single device and names the others in the operation log: %2")))
            .arg(count)
            .arg(named.join(QStringLiteral(", ")));
    // clang-format on
    qWarning("storage index: %s; waiting: %s", qPrintable(text), qPrintable(waiting.join(QStringLiteral(", "))));
    TellLocked(text);
}

QString CStorageIndex::TableName(int type)
{
    switch (type) {
    case kManual: return QStringLiteral("ManualRecord");
    case kTime: return QStringLiteral("TimeRecord");
    case kPicture: return QStringLiteral("Picture");
    default: return QString();
    }
}

bool CStorageIndex::CreateTable(int type, bool* busy)
{
    const QString table = TableName(type);
    if (table.isEmpty())
        return false;
    return Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT "
                               "NULL, ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, "
                               "endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
                               "fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL, folderMark TEXT)")
                    .arg(table),
                {}, busy);
}

bool CStorageIndex::SelectRows(const QString& tableAndCondition, const QVariantList& values, QList<Row>& rows,
                               bool* busy)
{
    auto q = Run(QStringLiteral("SELECT id,devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
                                "filePath,folderMark FROM ")
                     + tableAndCondition,
                 values, busy);
    if (!q)
        return false;
    ReadRows(*q, rows);
    return true;
}

bool CStorageIndex::SelectRecords(const PLAYBACK_QUERY& query, int limit, int table, const Row* after, QList<Row>& rows,
                                  bool* busy)
{
    QVariantList values{query.deviceId, query.channel, query.recordType, query.endTime, query.startTime};
    // From the last row read: the search index starts there, whatever lies before it.
    if (after)
        values << after->start << after->start << after->id;
    values << limit;
    return SelectRows(
        TableName(table)
            + QStringLiteral(" WHERE devID=? AND channelNo=? AND recordType=? AND startTime<=? "
                             "AND endTime>=?%1 ORDER BY startTime, id LIMIT ?")
                  .arg(after ? QStringLiteral(" AND startTime>=? AND (startTime, id) > (?, ?)") : QString()),
        values, rows, busy);
}

bool CStorageIndex::CleanupSelect(const QString& tableAndCondition, const QVariantList& values, QList<Row>& rows)
{
    const int before = int(rows.size());
    const bool read = Patiently(
        [&](bool* busy) {
            rows.resize(before);
            ++m_workStatements;
            return SelectRows(tableAndCondition, values, rows, busy);
        },
        true);
    m_workRows += rows.size() - before;
    return read;
}

bool CStorageIndex::BeginWalk(Walk& walk)
{
    ++m_workStatements;
    return Patiently(
        [&](bool* busy) {
            auto q = Run(QStringLiteral("SELECT MAX(id) FROM %1").arg(TableName(walk.table)), {}, busy);
            if (!q)
                return false;
            walk.newestId = q->next() ? q->value(0).toLongLong() : 0;
            return true;
        },
        true);
}

bool CStorageIndex::ReadPage(Walk& walk)
{
    // From where the last page ended: each row is read once a run, whatever the run passes.
    QList<Row> rows;
    const bool first = walk.boundId < 0;
    if (!CleanupSelect(
            QStringLiteral("%1 WHERE fileDriver=?%2 ORDER BY startTime, id LIMIT ?")
                .arg(TableName(walk.table), first ? QString() : QStringLiteral(" AND (startTime, id) > (?, ?)")),
            first ? QVariantList{walk.drive, kCleanupPage}
                  : QVariantList{walk.drive, walk.boundStart, walk.boundId, kCleanupPage},
            rows))
        return false;
    walk.lastPage = rows.size() < kCleanupPage;
    if (!rows.isEmpty()) {
        walk.boundStart = rows.constLast().start;
        walk.boundId = rows.constLast().id;
    }
    walk.pending += rows;
    walk.lookForNew = true; // rows entered since the last look may sort within this page
    return true;
}

bool CStorageIndex::TakeNewRows(Walk& walk)
{
    // By id, past the newest the walk knows: few rows, whatever the table holds ("+" keeps the
    // drive's index out of it). Ids follow the order rows were entered in (a folder scan, a
    // remade database), so a new row may have started before any the walk read.
    QList<Row> rows;
    if (!CleanupSelect(QStringLiteral("%1 WHERE id>? AND +fileDriver=? ORDER BY id").arg(TableName(walk.table)),
                       {walk.newestId, walk.drive}, rows))
        return false;
    walk.lookForNew = false;
    const auto before = [](const Row& a, const Row& b) { return a.start != b.start ? a.start < b.start : a.id < b.id; };
    for (const Row& row : std::as_const(rows)) {
        walk.newestId = qMax(walk.newestId, row.id);
        // Past what was read, the next page takes it; a row of the page read last is there already.
        if (walk.boundId < 0 || row.start > walk.boundStart || (row.start == walk.boundStart && row.id > walk.boundId))
            continue;
        if (std::any_of(walk.pending.cbegin(), walk.pending.cend(), [&](const Row& r) { return r.id == row.id; }))
            continue;
        walk.pending.insert(std::upper_bound(walk.pending.begin(), walk.pending.end(), row, before), row);
    }
    return true;
}

bool CStorageIndex::NextOldest(Walk& walk, Row* row, bool* found)
{
    *found = false;
    if (walk.pending.isEmpty() && !walk.lastPage && !ReadPage(walk))
        return false;
    if (walk.lookForNew && !TakeNewRows(walk))
        return false;
    if (walk.pending.isEmpty())
        return true;
    *row = walk.pending.takeFirst();
    *found = true;
    return true;
}

void CStorageIndex::ReadRows(QSqlQuery& q, QList<Row>& rows)
{
    while (q.next()) {
        Row row;
        row.id = q.value(0).toLongLong();
        row.start = q.value(4).toLongLong();
        row.end = q.value(5).toLongLong();
        row.mark = q.value(10).toString();
        VG_Record_File_Info& r = row.info;
        r.deviceId = q.value(1).toInt();
        r.sourceKind = 1; // a local file
        r.recordType = quint8(q.value(6).toInt());
        r.channel = quint8(q.value(3).toInt());
        r.startTime = q.value(4).toInt();
        r.endTime = q.value(5).toInt();
        Inner_Msg_t::SetBlockText(r.filePath, q.value(9).toString().toUtf8());
        r.fileSize = q.value(7).toInt();
        rows.append(row);
    }
}

QString CStorageIndex::RowMark(const QString& path)
{
    // The mark of the folder it was written into; a file of ours in a folder no mark is known for
    // makes the folder known by its mark. An index that cannot say (held) marks nothing.
    const QString folder = FolderOf(path);
    QString mark = MarkIn(folder);
    if (!mark.isEmpty())
        return mark;
    struct stat st = {};
    const bool there = Look(path, &st) == 0;
    QString known;
    if (!KnownMarkOf(folder, &known))
        return mark;
    if (there && known.isEmpty())
        return CFolderMark::Claim(folder, QString());
    // A recording closed after its disk went away was written under the mark known.
    return there ? QString() : known;
}

bool CStorageIndex::InsertRow(const VG_Record_File_Info& r, int table, const QString& mark, bool* busy, bool once)
{
    const QString path = FieldText(r.filePath);
    if (!m_tablesMade && !MakeTables(busy))
        return false;
    const QString folder = FolderOf(path);
    QString known;
    const QVariant markValue = mark.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(mark);
    QVariantList values{r.deviceId,        FieldText(r.address), int(r.channel), r.startTime, r.endTime,
                        int(r.recordType), r.fileSize,           DriveOf(path),  path,        markValue};
    // once: the backup program enters files the start finds as well; whichever comes second adds
    // nothing.
    if (once)
        values << path;
    const bool in = Exec(
        QStringLiteral("INSERT INTO %1 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,fileDriver,"
                       "filePath,folderMark) SELECT ?,?,?,?,?,?,?,?,?,?%2")
            .arg(TableName(table),
                 once ? QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE filePath=?)").arg(TableName(table))
                      : QString()),
        values, busy);
    if (in && !mark.isEmpty() && KnownMarkOf(folder, &known) && known.isEmpty())
        NoteMark(folder, mark);
    return in;
}

bool CStorageIndex::DeleteByPath(const QString& path, int table, bool* busy)
{
    return Exec(QStringLiteral("DELETE FROM %1 WHERE filePath=?").arg(TableName(table)), {path}, busy);
}

bool CStorageIndex::IsBusy(const QSqlError& error)
{
    // SQLITE_BUSY and SQLITE_LOCKED: the driver gives the primary result code.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

std::optional<QSqlQuery> CStorageIndex::Run(const QString& sql, const QVariantList& values, bool* busy)
{
    if (busy)
        *busy = false;
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    // The waits for a held file are this class's own (the writer, Patiently): one statement never
    // keeps the window's thread longer than kBusyMs.
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(kBusyMs));
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec())
            return q;
    }
    if (busy)
        *busy = IsBusy(q.lastError());
    return std::nullopt;
}

bool CStorageIndex::Patiently(const std::function<bool(bool* busy)>& attempt, bool cleanup)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool busy = false;
        if (attempt(&busy))
            return true;
        // Each attempt waited kBusyMs for the lock already.
        if (!busy || m_closing || (cleanup && m_stop) || waited.elapsed() >= CSqlConnection::kBusyTimeoutMs)
            return false;
    }
}

int CStorageIndex::QueryRecords(PLAYBACK_QUERY query, VG_Record_File_Info* out, int capacity,
                                QStringList* missingFolders)
{
    if (!out)
        return -1;
    const int table = TableOf(query.pictureMode, query.recordType);
    const int limit = qMax(0, qMin(query.fixed320, capacity));
    // Rows whose files are not there are passed: the rows are read a batch at a time, from where the
    // last batch ended, until the limit is listed or none is left.
    const int batch = qMax(limit, kQueryBatch);
    int n = 0;
    ForgetMarks();
    QHash<QString, QString> found; // the marks of the folders, read once a query
    QHash<QString, std::pair<qint64, qint64>> oldest; // OldestThere's answers, once a query
    std::optional<Row> last;
    while (n < limit) {
        QList<Row> rows;
        bool busy = false;
        if (!SelectRecords(query, batch, table, last ? &*last : nullptr, rows, &busy))
            return !busy ? -1 : LocksRefused() ? kQueryLocksRefused : kQueryBusy;
        for (Row& row : rows) {
            if (n == limit)
                break;
            // A recording is there when its file is: whatever mark its folder holds now (a copy, a
            // clone, the mark lost).
            const QString path = FieldText(row.info.filePath);
            struct stat st = {};
            const int look = Look(path, &st);
            if (look == 0 && !S_ISDIR(st.st_mode)) {
                row.info.picture = query.pictureMode;
                out[n++] = row.info;
                continue;
            }
            // Its folder there with the mark it was written under, and no file: deleted outside the
            // program, for good. Any other case (the disk away, a copy without hidden files, a look
            // that failed) keeps the row, hidden.
            const QString folder = FolderOf(path);
            if (look == ENOENT && !row.mark.isEmpty() && FolderMarkOf(folder, &found) == row.mark
                && std::make_pair(row.start, row.id) < OldestThere(table, folder, row.mark, &oldest)) {
                ForgetDeleted(row, table);
                continue;
            }
            // Its folder named when it lacks the row's mark: its disk is not there now.
            QString known;
            if (missingFolders && !missingFolders->contains(folder)
                && RowState(row, &found, &known) != CFolderMark::EState::Here)
                missingFolders->append(folder);
        }
        if (rows.size() < batch || m_closing || m_stop)
            break;
        last = rows.constLast();
    }
    return n;
}

QString CStorageIndex::FolderMarkOf(const QString& folder, QHash<QString, QString>* found) const
{
    auto it = found->constFind(folder);
    if (it == found->constEnd())
        it = found->insert(folder, MarkIn(folder));
    return it.value();
}

std::pair<qint64, qint64> CStorageIndex::OldestThere(int table, const QString& folder, const QString& mark,
                                                     QHash<QString, std::pair<qint64, qint64>>* seen)
{
    const QString key = folder + QLatin1Char('\n') + mark;
    if (const auto it = seen->constFind(key); it != seen->constEnd())
        return it.value();
    // In the recordings' own order (their start, then their entry): the first whose file is there,
    // or cannot be looked at. A site frees its disk oldest recording first, whatever order the rows
    // were entered in.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::optional<std::pair<qint64, qint64>> after;
    std::pair<qint64, qint64> answer{-1, -1};
    for (;;) {
        QVariantList values{mark, prefix, prefix, prefix};
        if (after)
            values << after->first << after->second;
        values << kQueryBatch;
        auto q = Run(QStringLiteral("SELECT startTime, id, filePath FROM %1 WHERE folderMark=? AND "
                                    "substr(filePath,1,length(?))=? AND instr(substr(filePath,length(?)+1),'/')=0%2 "
                                    "ORDER BY startTime, id LIMIT ?")
                         .arg(TableName(table), after ? QStringLiteral(" AND (startTime, id) > (?, ?)") : QString()),
                     values, nullptr);
        if (!q)
            break; // the index cannot say now: nothing is taken for gone
        int read = 0;
        bool there = false;
        while (!there && q->next()) {
            ++read;
            after = std::make_pair(q->value(0).toLongLong(), q->value(1).toLongLong());
            struct stat st = {};
            there = Look(q->value(2).toString(), &st) != ENOENT;
        }
        if (there) {
            answer = *after;
            break;
        }
        if (read < kQueryBatch) {
            // none is there: all were deleted
            answer = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
            break;
        }
        if (m_closing || m_stop)
            break;
    }
    seen->insert(key, answer);
    return answer;
}

void CStorageIndex::ForgetDeleted(const Row& row, int table)
{
    const QString path = FieldText(row.info.filePath);
    // The cleanup removes a file and then its row under this lock: a file it took is never said to
    // be deleted outside the program.
    std::lock_guard<std::mutex> lock(m_forgetMutex);
    if (struct stat st = {}; Look(path, &st) != ENOENT)
        return;
    // One try: an index held now forgets it at the next search. Said once, by whoever took the row.
    auto q = Run(QStringLiteral("DELETE FROM %1 WHERE id=?").arg(TableName(table)), {row.id}, nullptr);
    if (!q || q->numRowsAffected() != 1)
        return;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    Say(CInitLanguage::GetInstance()
            ->Translate(QStringLiteral(LANG_KEY("Tip.A file deleted outside the program is no longer in the recording "
                                                "index: %1 (recorded %2 to %3, its disk in place).")))
            .arg(QDir::toNativeSeparators(path), QDateTime::fromSecsSinceEpoch(row.start).toString(format),
                 QDateTime::fromSecsSinceEpoch(row.end).toString(format)));
}

void CStorageIndex::DrainLocked(bool* busy)
{
    // In order: a later row never goes in before an earlier one was taken.
    for (QList<Waiting>* rows : {&m_kept, &m_held}) {
        while (!rows->isEmpty()) {
            const Waiting& first = rows->constFirst();
            if (!InsertRow(first.info, TableOf(first.info.picture, first.info.recordType), first.mark, busy))
                return;
            rows->removeFirst();
        }
    }
}

bool CStorageIndex::DrainUnlocking(std::unique_lock<std::mutex>& lock, bool* busy)
{
    // Only the writer takes rows off while m_busy is set; the others only append.
    for (QList<Waiting>* rows : {&m_kept, &m_held}) {
        while (!rows->isEmpty()) {
            const Waiting first = rows->constFirst();
            lock.unlock();
            // Off the window's thread: a row that came without a mark (the index could not say
            // while held) is looked at again, as it goes in.
            const QString mark = first.mark.isEmpty() ? RowMark(FieldText(first.info.filePath)) : first.mark;
            const bool in = InsertRow(first.info, TableOf(first.info.picture, first.info.recordType), mark, busy);
            lock.lock();
            if (!in)
                return false;
            rows->removeFirst();
            ++m_busyEntered;
        }
    }
    return true;
}

void CStorageIndex::BeginBusyLocked()
{
    m_busy = true;
    m_busyEntered = 0;
    m_busySaid = false;
    if (!m_writer.joinable())
        m_writer = std::thread([this] {
            InstallCrashStack();
            WriterThread();
        });
    m_writerWake.notify_all();
}

void CStorageIndex::WriterThread()
{
    std::unique_lock<std::mutex> lock(m_keptMutex);
    for (;;) {
        m_writerWake.wait(lock, [this] { return m_writerStop || m_busy; });
        if (!m_busy)
            break;
        // The closing thread makes the last try. A hold that ends within the retry interval
        // (the backup program's own write) is not worth a word.
        if (m_writerStop
            || m_writerWake.wait_for(lock, std::chrono::milliseconds(m_retryMs), [this] { return m_writerStop; }))
            break;
        bool busy = false;
        if (DrainUnlocking(lock, &busy)) {
            EndBusyLocked();
            continue;
        }
        if (!busy) {
            // Refused for another reason (a full disk): the next insert tries, as before.
            m_busy = false;
            m_drained.notify_all();
            continue;
        }
        if (!m_busySaid) {
            m_busySaid = true;
            // SQLite says busy on a file system that refuses locks too: the folder tells which.
            lock.unlock();
            const bool refused = LocksRefused();
            lock.lock();
            m_locksRefused = refused;
            // clang-format off
            const QString text = CInitLanguage::GetInstance()->Translate(refused
                ? QStringLiteral(LANG_KEY("Tip.The file system of the data folder refuses file locks: the recording index cannot take new recordings and pictures there. They stay on disk; move the data folder to a local disk to have them entered."))
                : QStringLiteral(LANG_KEY("Tip.The recording index is in use by another program: new recordings and pictures wait and are entered, in order, once it is free.")));
            // clang-format on
            qWarning("storage index: %s", qPrintable(text));
            TellLocked(text);
        }
    }
    lock.unlock();
    m_conn.ReleaseThread();
    lock.lock();
    m_writerEnded = true;
    m_drained.notify_all();
}

void CStorageIndex::EndBusyLocked()
{
    m_busy = false;
    if (m_busySaid) {
        const QString text = TakesFilesAgain(m_busyEntered);
        qInfo("storage index: %s", qPrintable(text));
        TellLocked(text);
        // The dropped rows that went in are counted above; only those left to the next start
        // are still to be said.
        m_dropped = m_unheld;
    }
    EndDropEpisodeLocked();
    m_drained.notify_all();
}

bool CStorageIndex::WaitDrained(int ms)
{
    std::unique_lock<std::mutex> lock(m_keptMutex);
    return m_drained.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return !m_busy && m_kept.isEmpty() && m_held.isEmpty(); });
}

void CStorageIndex::SetRetryMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_retryMs = qMax(1, ms);
}

void CStorageIndex::StopWaiting()
{
    const bool first = !m_closing.exchange(true);
    {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        m_writerStop = true;
        m_writerWake.notify_all();
    }
    // The writer's try in progress and the cleanup's cycle wait kBusyMs at most for a held file.
    if (m_writer.joinable())
        m_writer.join();
    StopCleanup();
    std::lock_guard<std::mutex> lock(m_keptMutex);
    if (!first || !m_busy)
        return;
    // One last try, here: a moment at most while the file is still held. What it tells goes
    // through the closing thread's Tell.
    const int waiting = int(m_kept.size() + m_held.size());
    bool busy = false;
    DrainLocked(&busy);
    m_busyEntered += waiting - int(m_kept.size() + m_held.size());
    if (m_kept.isEmpty() && m_held.isEmpty())
        EndBusyLocked();
}

bool CStorageIndex::StopWithin(int ms, QStringList* held)
{
    // StopWaiting's last try comes after, when every thread ended. Each wait has a moment at least,
    // for a thread that only has to wake to end.
    QDeadlineTimer deadline(qMax(0, ms));
    const auto left = [&deadline] { return int(qMax<qint64>(kEndMomentMs, deadline.remainingTime())); };
    QStringList names;
    QStringList words;
    const auto notEnded = [&](const char* name, const QString& key) {
        names << QLatin1String(name);
        words << CInitLanguage::GetInstance()->Translate(key);
    };
    m_stop = true;
    {
        std::unique_lock<std::mutex> lock(m_keptMutex);
        m_writerStop = true;
        m_writerWake.notify_all();
        // Between two looks the writer waits on m_keptMutex's conditions: it sees the stop at once.
        if (m_writer.joinable()
            && !m_drained.wait_for(lock, std::chrono::milliseconds(left()), [this] { return m_writerEnded; }))
            notEnded("writer", QStringLiteral(LANG_KEY("Tip.the entry of recordings that waited for the index")));
    }
    if (!WaitCleanup(left()))
        notEnded("cleanup", QStringLiteral(LANG_KEY("Tip.the cleanup of the record disk")));
    // Each folder whose look does not end is named; the others' lanes ended.
    if (QStringList lanes; !m_later->StopWithin(left(), &lanes)) {
        QStringList folders;
        for (const QString& lane : lanes)
            if (!lane.isEmpty())
                folders << QDir::toNativeSeparators(lane);
        if (folders.size() < lanes.size() || lanes.isEmpty())
            notEnded("search", QStringLiteral(LANG_KEY("Tip.the searches and looks at the record disk")));
        if (!folders.isEmpty()) {
            names << QStringLiteral("looks at %1").arg(folders.join(QStringLiteral(", ")));
            words << CInitLanguage::GetInstance()
                         ->Translate(QStringLiteral(LANG_KEY("Tip.the looks at %1")))
                         .arg(folders.join(QStringLiteral(", ")));
        }
    }
    if (names.isEmpty()) {
        StopWaiting();
        return true;
    }
    // Nothing waits for a held file any more (the scan gives up at once).
    m_closing = true;
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_left = true;
    qWarning("storage index: its %s thread did not end within %d ms (a record folder does not answer); the index "
             "is left to it",
             qPrintable(names.join(QStringLiteral(", "))), ms);
    // The rows that wait stay so: the next start's scan finds their files and enters them.
    SayWaitingLocked();
    // What a thread left here says later goes to the program log only: the operation log's store
    // goes with the close.
    m_tell = [](const QString& text) { qInfo("storage index: after the close: %s", qPrintable(text)); };
    if (held)
        *held = words;
    return false;
}

bool CStorageIndex::InsertRecord(VG_Record_File_Info record)
{
    return InsertRecord(record, RowMark(FieldText(record.filePath)));
}

bool CStorageIndex::InsertRecord(VG_Record_File_Info record, const QString& mark)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    if (!m_busy) {
        bool busy = false;
        DrainLocked(&busy);
        if (!busy && m_kept.isEmpty() && m_held.isEmpty()) {
            EndDropEpisodeLocked();
            if (InsertRow(record, TableOf(record.picture, record.recordType), mark, &busy))
                return true;
        }
        if (busy && !m_closing)
            BeginBusyLocked();
    }
    // Once drops began, later rows queue behind the dropped ones.
    if (m_dropped == 0 && m_kept.size() < m_keptLimit) {
        m_kept.append({record, mark});
        m_writerWake.notify_all();
        return m_busy && !m_closing; // after the close the end's notice names it instead
    }
    const QString path = FieldText(record.filePath);
    if (m_dropped == 0) {
        const QString text =
            CInitLanguage::GetInstance()
                ->Translate(QStringLiteral(LANG_KEY(
                    "Tip.The recording index does not take files now and %1 already wait for it: later recordings "
                    "and pictures stay on disk and are entered once it takes files again, or by the next start "
                    "where their names fit a single device (the program log names them).")))
                .arg(m_kept.size());
        qWarning("storage index: %s", qPrintable(text));
        TellLocked(text);
    }
    ++m_dropped;
    if (m_held.size() < m_heldLimit) {
        m_held.append({record, mark});
        qWarning("storage index: %s is not indexed yet (%d files wait for the index)", qPrintable(path),
                 int(m_kept.size() + m_held.size()));
        if (m_busy && !m_closing)
            return true; // the writer enters it once the file is free
    } else {
        // Bounded: the next start finds this file in its folder and enters it.
        ++m_unheld;
        if (m_unheldNamed.size() < kNamedDrops)
            m_unheldNamed << path;
        qWarning("storage index: %s is not indexed; the next start enters it", qPrintable(path));
    }
    return false;
}

void CStorageIndex::EndDropEpisodeLocked()
{
    if (m_dropped == 0)
        return;
    const int entered = m_dropped - m_unheld;
    QStringList parts;
    if (entered > 0)
        parts << TakesFilesAgain(entered);
    if (m_unheld > 0) {
        QStringList named;
        for (const QString& file : std::as_const(m_unheldNamed))
            named << QDir::toNativeSeparators(file);
        if (m_unheld > named.size())
            named << QStringLiteral("...");
        parts << CInitLanguage::GetInstance()
                     ->Translate(QStringLiteral(LANG_KEY("Tip.%1 recordings and pictures the recording index could "
                                                         "not take are left to the next start, which enters those "
                                                         "whose names fit a single device and names the others in "
                                                         "the operation log: %2")))
                     .arg(m_unheld)
                     .arg(named.join(QStringLiteral(", ")));
    }
    const QString text = parts.join(QLatin1Char(' '));
    qWarning("storage index: %s", qPrintable(text));
    TellLocked(text);
    m_dropped = 0;
    m_unheld = 0;
    m_unheldNamed.clear();
}

bool CStorageIndex::LocksRefused() const
{
    const QString path = m_conn.Path();
    return !path.isEmpty() && CFolderProbe::Locks(QFileInfo(path).absolutePath()) > 0;
}

void CStorageIndex::TellLocked(const QString& text)
{
    if (m_tell)
        m_tell(text);
    else
        PostLogText(text);
}

QStringList CStorageIndex::WaitingFilesLocked() const
{
    QStringList files;
    for (const QList<Waiting>* rows : {&m_kept, &m_held})
        for (const Waiting& r : *rows)
            files << FieldText(r.info.filePath);
    return files + m_unheldNamed;
}

int CStorageIndex::KeptCount() const
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    return int(m_kept.size());
}

void CStorageIndex::SetKeptLimit(int rows)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_keptLimit = qMax(1, rows);
}

void CStorageIndex::SetHeldDropLimit(int rows)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_heldLimit = qMax(0, rows);
}

QStringList CStorageIndex::DroppedFiles() const
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    QStringList files;
    for (const Waiting& r : m_held)
        files << FieldText(r.info.filePath);
    return files + m_unheldNamed;
}

void CStorageIndex::SetTell(Tell tell)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_tell = std::move(tell);
}

bool CStorageIndex::IndexedPaths(QSet<QString>* paths)
{
    if (!paths)
        return false;
    for (int type : {kManual, kTime, kPicture}) {
        const bool read = Patiently([&](bool* busy) {
            auto q = Run(QStringLiteral("SELECT filePath FROM %1").arg(TableName(type)), {}, busy);
            if (!q)
                return false;
            while (q->next())
                paths->insert(QDir::cleanPath(q->value(0).toString()));
            return true;
        });
        if (!read)
            return false;
    }
    std::lock_guard<std::mutex> lock(m_keptMutex);
    for (const QString& file : WaitingFilesLocked())
        paths->insert(QDir::cleanPath(file));
    return true;
}

bool CStorageIndex::EnterFound(const VG_Record_File_Info& record)
{
    const auto waiting = [this] { return !m_kept.isEmpty() || !m_held.isEmpty() || m_dropped > 0; };
    {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        if (waiting())
            return false;
    }
    // The folder is looked at without the lock: the window's thread takes it to enter its rows,
    // and a folder that stops answering holds only this scan.
    const QString mark = RowMark(FieldText(record.filePath));
    // The lock is given up between tries, so an insert of the window's waits kBusyMs at most.
    return Patiently([&](bool* busy) {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        if (waiting())
            return false;
        return InsertRow(record, TableOf(record.picture, record.recordType), mark, busy, true);
    });
}

bool CStorageIndex::UpdateFound(const VG_Record_File_Info& record)
{
    const QVariantList values{record.startTime, record.endTime, record.fileSize, FieldText(record.filePath)};
    return Patiently([&](bool* busy) {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        if (!m_kept.isEmpty() || !m_held.isEmpty() || m_dropped > 0)
            return false;
        for (const int table : {kManual, kTime})
            if (!Exec(QStringLiteral("UPDATE %1 SET startTime=?,endTime=?,fileSize=? WHERE filePath=?")
                          .arg(TableName(table)),
                      values, busy))
                return false;
        return true;
    });
}

// ---- cleanup

void CStorageIndex::SetFreeSpaceCheck(FreeSpaceCheck check)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_freeSpace = std::move(check);
    m_freeBytes = nullptr;
}

void CStorageIndex::SetFreeBytesProbe(FreeBytesProbe probe)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_freeBytes = std::move(probe);
    m_freeSpace = nullptr;
}

void CStorageIndex::SetFileLook(FileLook look)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_look = std::move(look);
}

int CStorageIndex::Look(const QString& path, struct stat* st) const
{
    FileLook look;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        look = m_look;
    }
    if (look)
        return look(path, st);
    return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
}

bool CStorageIndex::ReadDisksLocked()
{
    if (m_disksRead)
        return true;
    if (!m_tablesMade && !MakeTables())
        return false;
    auto q = Run(QStringLiteral("SELECT folder, disk FROM RecordDisk"), {}, nullptr);
    if (!q)
        return false;
    while (q->next())
        m_disks.insert(q->value(0).toString(), q->value(1).toULongLong());
    m_disksRead = true;
    return true;
}

bool CStorageIndex::NotedElsewhere(const QString& folder)
{
    struct stat st = {};
    if (Look(folder, &st) != 0)
        return false;
    std::lock_guard<std::mutex> lock(m_diskMutex);
    if (!ReadDisksLocked())
        return true; // unread (held by another program): not taken for theirs now
    const auto it = m_disks.constFind(folder);
    return it != m_disks.constEnd() && it.value() != quint64(st.st_dev);
}

QStringList CStorageIndex::RowFilesIn(const QString& folder)
{
    // The newest and the oldest few of each table: enough to know a copy, a clone or the disk of
    // an earlier version, whatever was removed or added since.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList paths;
    for (int type : {kManual, kTime, kPicture})
        for (const char* order : {"DESC", "ASC"}) {
            auto q = Run(QStringLiteral("SELECT filePath FROM %1 WHERE substr(filePath,1,length(?))=? AND "
                                        "instr(substr(filePath,length(?)+1),'/')=0 ORDER BY id %2 LIMIT %3")
                             .arg(TableName(type), QLatin1String(order))
                             .arg(kRowFilesLooked),
                         {prefix, prefix, prefix}, nullptr);
            while (q && q->next())
                paths << q->value(0).toString();
        }
    paths.removeDuplicates();
    return paths;
}

bool CStorageIndex::ReadMarksLocked()
{
    if (m_marksRead)
        return true;
    if (!m_tablesMade && !MakeTables())
        return false;
    auto q = Run(QStringLiteral("SELECT folder, mark FROM RecordFolderMark"), {}, nullptr);
    if (!q)
        return false;
    m_marks.clear();
    while (q->next())
        m_marks.insert(q->value(0).toString(), q->value(1).toString());
    m_marksRead = true;
    return true;
}

void CStorageIndex::ForgetMarks()
{
    std::lock_guard<std::mutex> lock(m_diskMutex);
    m_marksRead = false;
}

QString CStorageIndex::KnownMark(const QString& folder)
{
    QString mark;
    KnownMarkOf(folder, &mark);
    return mark;
}

bool CStorageIndex::KnownMarkOf(const QString& folder, QString* mark)
{
    std::lock_guard<std::mutex> lock(m_diskMutex);
    const bool read = ReadMarksLocked();
    *mark = m_marks.value(QDir::cleanPath(folder));
    return read;
}

QString CStorageIndex::MarkIn(const QString& folder) const
{
    struct stat st = {};
    if (Look(CFolderMark::PathIn(folder), &st) != 0)
        return QString();
    return CFolderMark::Read(folder);
}

QString CStorageIndex::NoteMark(const QString& folder, const QString& id)
{
    if (id.isEmpty())
        return KnownMark(folder);
    // The first noted stays: the other program may have noted the folder meanwhile. One try, a
    // moment at most: an index held now notes it at the next look.
    Exec(QStringLiteral("INSERT OR IGNORE INTO RecordFolderMark (folder, mark) VALUES (?, ?)"),
         {QDir::cleanPath(folder), id}, nullptr);
    ForgetMarks();
    return KnownMark(folder);
}

CFolderMark::Verdict CStorageIndex::Place(const QString& folder, bool write, QString* knownMark)
{
    using EPlace = CFolderMark::Verdict::EPlace;
    const QString clean = QDir::cleanPath(folder);
    ForgetMarks();
    CFolderMark::Known known;
    if (!KnownMarkOf(clean, &known.mark)) {
        // The index cannot say now (held a moment by the backup program): a folder with a mark is
        // taken, one without waits for the next look; without an index at all nothing is known.
        CFolderMark::Verdict verdict;
        if (m_conn.Path().isEmpty() && (!write || QDir().mkpath(clean)))
            verdict.place = EPlace::Here;
        else if (verdict.mark = MarkIn(clean); !verdict.mark.isEmpty())
            verdict.place = EPlace::Here;
        return verdict;
    }
    if (knownMark)
        *knownMark = known.mark;
    known.rowFiles = [this, clean] { return RowFilesIn(clean); };
    known.elsewhere = known.mark.isEmpty() && NotedElsewhere(clean);
    return CFolderMark::Decide(clean, known, write);
}

bool CStorageIndex::ClaimFolder(const QString& folder, QString* why)
{
    if (why)
        why->clear();
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(folder);
    QString known;
    const CFolderMark::Verdict verdict = Place(clean, true, &known);
    if (verdict.place != CFolderMark::Verdict::EPlace::Here) {
        if (why && verdict.place == CFolderMark::Verdict::EPlace::Refused)
            *why = RefusalWords(clean, verdict);
        return false;
    }
    if (verdict.mark.isEmpty() || verdict.mark == known)
        return true;
    if (known.isEmpty()) {
        // An index that cannot note it now (held, no data folder) does not keep recordings from it.
        const QString noted = NoteMark(clean, verdict.mark);
        return noted.isEmpty() || noted == verdict.mark;
    }
    // The disk of its rows with another mark (a copy, a clone): the folder is known by it from now
    // on. One try: an index held now notes it at the next look.
    Exec(QStringLiteral("INSERT OR REPLACE INTO RecordFolderMark (folder, mark) VALUES (?, ?)"), {clean, verdict.mark},
         nullptr);
    ForgetMarks();
    return true;
}

bool CStorageIndex::RecordDiskAway(const QString& folder)
{
    return !folder.isEmpty() && Place(folder, false).place == CFolderMark::Verdict::EPlace::Away;
}

QString CStorageIndex::RefusalWords(const QString& folder, const CFolderMark::Verdict& verdict)
{
    using EWhy = CFolderMark::EWhy;
    CInitLanguage* language = CInitLanguage::GetInstance();
    const QString native = QDir::toNativeSeparators(folder);
    switch (verdict.why) {
    case EWhy::ReadOnly:
        return language
            ->Translate(QStringLiteral(LANG_KEY("Tip.The folder %1 is on a disk mounted read-only. Mount it "
                                                "writable, or choose another folder in the settings.")))
            .arg(native);
    case EWhy::NotWritten:
        return language
            ->Translate(QStringLiteral(LANG_KEY("Tip.No mark can be left in the folder %1: %2. Give the program's "
                                                "account write rights there, or choose another folder in the "
                                                "settings.")))
            .arg(native, qt_error_string(verdict.error));
    case EWhy::None: return QString();
    case EWhy::Denied:
    case EWhy::IsFolder:
    case EWhy::Special:
    case EWhy::Foreign: break;
    }
    QString reason;
    if (verdict.why == EWhy::IsFolder)
        reason = language->Translate(QStringLiteral(LANG_KEY("Tip.a folder is in its place")));
    else if (verdict.why == EWhy::Special)
        reason = language->Translate(
            QStringLiteral(LANG_KEY("Tip.it is no regular file (a pipe, a device or a socket)")));
    else if (verdict.why == EWhy::Foreign)
        reason = language->Translate(QStringLiteral(LANG_KEY("Tip.it holds no mark of this program")));
    else
        reason = qt_error_string(verdict.error);
    return language
        ->Translate(
            QStringLiteral(LANG_KEY("Tip.The mark file %1 cannot be read: %2. Give the program's account read "
                                    "rights on it, or remove it if no program of this computer left it there.")))
        .arg(QDir::toNativeSeparators(CFolderMark::PathIn(folder)), reason);
}

bool CStorageIndex::TakeDiskAt(const QString& folder, QString* error)
{
    const QString clean = QDir::cleanPath(folder);
    CInitLanguage* language = CInitLanguage::GetInstance();
    const auto refuse = [&](const char* key) {
        if (error)
            *error = language->Translate(QString::fromUtf8(key)).arg(QDir::toNativeSeparators(clean));
        return false;
    };
    const auto unread = [&] {
        return refuse(LANG_KEY("Tip.The recording index cannot be changed now (another program holds it, or its "
                               "disk refuses it): %1 stays as it was. Try again in a moment."));
    };
    if (clean.isEmpty() || m_conn.Path().isEmpty())
        return unread();
    ForgetMarks();
    QString known;
    if (!KnownMarkOf(clean, &known))
        return unread();
    QString there;
    CFolderMark::Verdict refusal;
    const auto said = [&] {
        if (error)
            *error = RefusalWords(clean, refusal);
        return false;
    };
    // A mark that cannot be read is said as what it is, never taken for none.
    if (QFileInfo(clean).isDir() && !CFolderMark::ReadMark(clean, &there, &refusal.why, &refusal.error))
        return said();
    if (!known.isEmpty() && there == known)
        return true;
    // A disk that holds a mark already keeps it (it may be the disk of rows of its own: an older
    // record disk of this folder put back, or one moved here from another folder).
    if (there.isEmpty() && QDir().mkpath(clean)) {
        there = CFolderMark::Write(clean, QString(), &refusal.error);
        if (there.isEmpty()) {
            refusal.why = refusal.error == EROFS ? CFolderMark::EWhy::ReadOnly : CFolderMark::EWhy::NotWritten;
            return said();
        }
    }
    if (there.isEmpty())
        return refuse(LANG_KEY("Tip.No mark can be left in %1: the folder cannot be made or written there."));
    // The rows of the other disk entered without a mark go by the old one from now on, never by
    // the new disk's: their files are not on it, and they are not judged gone.
    const QString prefix = clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
    const bool taken = Patiently(
        [&](bool* busy) {
            QSqlDatabase db = m_conn.Database();
            if (!db.isOpen())
                return false;
            if (!db.transaction()) {
                *busy = IsBusy(db.lastError());
                return false;
            }
            bool done = true;
            if (!known.isEmpty())
                for (int type : {kManual, kTime, kPicture})
                    done = done
                        && Exec(QStringLiteral("UPDATE %1 SET folderMark=? WHERE folderMark IS NULL AND "
                                               "substr(filePath,1,length(?))=? AND "
                                               "instr(substr(filePath,length(?)+1),'/')=0")
                                    .arg(TableName(type)),
                                {known, prefix, prefix, prefix}, busy);
            done = done
                && Exec(QStringLiteral("INSERT OR REPLACE INTO RecordFolderMark (folder, mark) VALUES (?, ?)"),
                        {clean, there}, busy);
            if (done && !db.commit()) {
                done = false;
                *busy = IsBusy(db.lastError());
            }
            if (!done)
                db.rollback();
            return done;
        },
        false);
    ForgetMarks();
    if (!taken)
        return unread();
    return true;
}

CFolderMark::EState CStorageIndex::RowState(const Row& row, QHash<QString, QString>* found, QString* known)
{
    const QString folder = FolderOf(FieldText(row.info.filePath));
    *known = row.mark.isEmpty() ? KnownMark(folder) : row.mark;
    if (known->isEmpty())
        return CFolderMark::EState::Unknown;
    auto it = found->constFind(folder);
    if (it == found->constEnd())
        it = found->insert(folder, MarkIn(folder));
    return CFolderMark::Judge(*known, it.value());
}

void CStorageIndex::SetRecordFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_recordFolder = folder;
}

void CStorageIndex::SetMinimumFreeBytes(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_minimumBytes = bytes;
}

void CStorageIndex::SetMarginBytes(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_marginBytes = bytes;
}

QString CStorageIndex::RecordFolder() const
{
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (!m_recordFolder.isEmpty())
            return m_recordFolder;
    }
    return CAppContext::GetInstance()->Text(&CAppContext::strHandleRecordPath);
}

qint64 CStorageIndex::MinimumFreeBytes() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_minimumBytes >= 0 ? m_minimumBytes : CFreeSpaceRule::SettingsMinimumBytes();
}

qint64 CStorageIndex::MarginBytes() const
{
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (m_marginBytes >= 0)
            return m_marginBytes;
    }
    return CFreeSpaceRule::MarginBytes(RecordFolder());
}

qint64 CStorageIndex::FreeBytes(const QString& folder, qint64 wanted) const
{
    FreeBytesProbe probe;
    FreeSpaceCheck check;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        probe = m_freeBytes;
        check = m_freeSpace;
    }
    if (probe)
        return probe(folder);
    if (check) {
        constexpr qint64 kMb = 1024 * 1024;
        const int answer = check(folder, int(qMin<qint64>((wanted + kMb - 1) / kMb, std::numeric_limits<int>::max())));
        return answer == -1 ? -1 : answer == -2 ? 0 : std::numeric_limits<qint64>::max();
    }
    return CFreeSpaceRule::FreeBytes(folder);
}

void CStorageIndex::Say(const QString& text)
{
    qInfo("storage index: %s", qPrintable(text));
    Tell tell;
    {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        tell = m_tell;
    }
    if (tell)
        tell(text);
    else
        PostLogText(text);
}

void CStorageIndex::StartCleanup(bool, bool wait)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> flags(m_flagMutex);
        m_requested = true;
        // A running thread measures again once its run ends.
        start = !m_running;
        if (start) {
            m_running = true;
            m_stop = false;
        }
    }
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (start) {
        if (m_thread.joinable())
            m_thread.join(); // the last run, which has ended by itself
        m_thread = std::thread([this] {
            InstallCrashStack();
            CleanupThread();
        });
    }
    if (wait && m_thread.joinable())
        m_thread.join();
}

bool CStorageIndex::EndedShortSince(quint64* seen) const
{
    std::lock_guard<std::mutex> flags(m_flagMutex);
    const bool endedShort = m_runsEnded != *seen && m_lastRunShort;
    *seen = m_runsEnded;
    return endedShort;
}

bool CStorageIndex::IsCleanupRunning() const
{
    return m_running;
}

bool CStorageIndex::WaitCleanup(int ms)
{
    std::unique_lock<std::mutex> flags(m_flagMutex);
    return m_cleanupEnded.wait_for(flags, std::chrono::milliseconds(qMax(0, ms)), [this] { return !m_running; });
}

void CStorageIndex::StopCleanup()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

bool CStorageIndex::NextOfBoth(Walk* walks, std::optional<Row>* heads, Row* row, int* which, bool* found)
{
    *found = false;
    for (int i = 0; i < 2; ++i) {
        if (heads[i])
            continue;
        Row next;
        bool more = false;
        if (!NextOldest(walks[i], &next, &more))
            return false;
        if (more)
            heads[i] = next;
    }
    // By start, whichever program made it; at one start the client's first.
    int oldest = -1;
    for (int i = 0; i < 2; ++i)
        if (heads[i] && (oldest < 0 || heads[i]->start < heads[oldest]->start))
            oldest = i;
    if (oldest < 0)
        return true;
    *row = *heads[oldest];
    heads[oldest].reset();
    *which = oldest;
    *found = true;
    return true;
}

bool CStorageIndex::MakeRoom()
{
    const QString folder = RecordFolder();
    const qint64 minimum = MinimumFreeBytes();
    const qint64 margin = MarginBytes();
    const qint64 wanted = minimum + margin;
    // Drive letters do not tell disks apart here: only files on the record folder's disk free
    // space there. Each folder of the rows is looked at once a run.
    struct stat recordDisk = {};
    if (Look(folder, &recordDisk) != 0)
        return false; // no disk to make room on: the next look tries again
    // Its disk is away: nothing is recorded on what is in its place.
    if (Place(folder, false).place != CFolderMark::Verdict::EPlace::Here)
        return false;
    enum FolderKind {
        kHere,
        kElsewhere,
        kMissing
    };
    QHash<QString, FolderKind> folders;
    const auto kindOf = [&](const QString& path) {
        const QString dir = FolderOf(path);
        const auto it = folders.constFind(dir);
        if (it != folders.constEnd())
            return it.value();
        ++m_workFolderLooks;
        struct stat st = {};
        // A folder that cannot be reached keeps its rows, as a missing one (a disk not mounted now).
        const FolderKind kind = Look(dir, &st) != 0 ? kMissing : st.st_dev == recordDisk.st_dev ? kHere : kElsewhere;
        folders.insert(dir, kind);
        return kind;
    };
    // The client's manual recordings and the backup program's, walked side by side by their start.
    Walk walks[2];
    walks[0].table = kManual;
    walks[1].table = kTime;
    std::optional<Row> heads[2];
    for (Walk& walk : walks)
        walk.drive = DriveOf(folder);
    QStringList kept; // the first of the operator's read-only files and those in use it passed
    int keptCount = 0;
    const auto keep = [&](const QString& path) {
        if (keptCount++ < kNamedDrops)
            kept << QDir::toNativeSeparators(path);
    };
    bool begun = false;
    int removedHere = 0;
    while (!m_stop) {
        const qint64 free = FreeBytes(folder, wanted);
        if (free < 0)
            return false; // cannot be measured: the next look tries again
        if (free >= wanted) {
            m_shortSaid = false;
            // The disk's next fall (the margin) counts from the room made.
            if (removedHere > 0)
                CRecordingWrites::Rate().Look(folder);
            return true;
        }
        if (!begun && !(begun = BeginWalk(walks[0]) && BeginWalk(walks[1])))
            return false;
        Row row;
        int which = 0;
        bool found = false;
        // Rows passed take no new look at the disk: only a removal changes what is free.
        for (;;) {
            if (m_stop || !NextOfBoth(walks, heads, &row, &which, &found))
                return false;
            if (!found)
                break;
            const int table = walks[which].table;
            const QString path = FieldText(row.info.filePath);
            // "TimeRecord" rows are the backup program's recordings (its own and those of its
            // folder a start entered).
            const FolderKind kind = kindOf(path);
            if (kind != kHere)
                continue; // another disk, or one not mounted now: its rows stay
            // A file there on the record disk is the row's, whatever mark its folder holds; a row
            // whose file is not there now stays, hidden, for when it is back.
            ++m_workFileLooks;
            struct stat st = {};
            if (Look(path, &st) != 0)
                continue;
            if (st.st_dev != recordDisk.st_dev)
                continue;
            if (!(st.st_mode & S_IWUSR)) {
                keep(path); // the operator made it read-only to keep it
                continue;
            }
            // A search does not take the row of the file removed here for one deleted by hand.
            std::unique_lock<std::mutex> forget(m_forgetMutex);
            bool inUse = false;
            if (!CFilesInUse::RemoveUnlessInUse(path, &inUse)) {
                forget.unlock();
                struct stat now = {};
                if (inUse) {
                    keep(path);
                } else if (Look(path, &now) != 0) {
                    // The backup program's cleanup took it at the same moment (and its row): the
                    // disk is measured again before the next.
                    break;
                } else {
                    qWarning("storage index: %s cannot be removed to make room; it stays", qPrintable(path));
                }
                continue;
            }
            ++m_workStatements;
            Patiently([&](bool* busy) { return DeleteByPath(path, table, busy); }, true);
            forget.unlock();
            ++m_removed;
            ++removedHere;
            // Rows entered meanwhile may have started before the next: the heads go back in their
            // place and are read again with them.
            for (int i = 0; i < 2; ++i) {
                if (heads[i])
                    walks[i].pending.prepend(*heads[i]);
                heads[i].reset();
                walks[i].lookForNew = true;
            }
            const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
            Say(CInitLanguage::GetInstance()
                    ->Translate(QStringLiteral(LANG_KEY("Tip.The recording %1 (recorded %2 to %3) was removed: its "
                                                        "disk had %4 free, less than the %5 kept free.")))
                    .arg(QDir::toNativeSeparators(path), QDateTime::fromSecsSinceEpoch(row.start).toString(format),
                         QDateTime::fromSecsSinceEpoch(row.end).toString(format),
                         CFreeSpaceRule::FreeText(free, minimum, margin),
                         CFreeSpaceRule::KeptText(minimum, margin, free)));
            break;
        }
        if (found)
            continue; // measured again before the next
        if (!m_shortSaid) {
            m_shortSaid = true;
            QString text = CInitLanguage::GetInstance()
                               ->Translate(QStringLiteral(LANG_KEY(
                                   "Tip.The disk of the record folder %1 has %2 free, less than the %3 kept free, and "
                                   "no older recording is left that may be removed.")))
                               .arg(QDir::toNativeSeparators(folder), CFreeSpaceRule::FreeText(free, minimum, margin),
                                    CFreeSpaceRule::KeptText(minimum, margin, free));
            if (keptCount > kept.size())
                kept << QStringLiteral("...");
            if (!kept.isEmpty())
                text += QLatin1Char(' ')
                    + CInitLanguage::GetInstance()
                          ->Translate(QStringLiteral(
                              LANG_KEY("Tip.Kept because they are read-only, recorded or played now: %1")))
                          .arg(kept.join(QStringLiteral(", ")));
            Say(text);
        }
        return false;
    }
    return false;
}

CStorageIndex::CleanupWork CStorageIndex::WorkDone() const
{
    CleanupWork work;
    work.statements = m_workStatements;
    work.rows = m_workRows;
    work.folderLooks = m_workFolderLooks;
    work.fileLooks = m_workFileLooks;
    return work;
}

void CStorageIndex::CleanupThread()
{
    for (;;) {
        m_requested = false;
        const bool room = !m_stop && MakeRoom();
        std::lock_guard<std::mutex> flags(m_flagMutex);
        ++m_runsEnded;
        m_lastRunShort = !room;
        if (m_stop || !m_requested) {
            m_running = false;
            m_cleanupEnded.notify_all();
            break;
        }
    }
    m_conn.ReleaseThread();
}

void CStorageIndex::PostLogText(const QString& text)
{
    InnerMsgCodec::LogNotice notice;
    notice.type = InnerMsgCodec::kOperationLog;
    notice.time = qint32(QDateTime::currentSecsSinceEpoch());
    notice.text = text.toUtf8();
    CAppContext::GetInstance()->PushInnerMessage(InnerMsgCodec::Encode(notice));
}

#include "data/storageindex.h"

#include "core/crashdump.h"
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "core/toolfunction.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QVariant>

namespace {

CStorageIndex* g_instance = nullptr;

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

bool FolderExists(const QString& filePath)
{
    return QFileInfo(filePath).absoluteDir().exists();
}

} // namespace

CStorageIndex* CStorageIndex::GetInstance()
{
    if (!g_instance)
        g_instance = new CStorageIndex(CAppContext::GetInstance()->strDataFolder);
    return g_instance;
}

CStorageIndex* CStorageIndex::PeekInstance()
{
    return g_instance;
}

void CStorageIndex::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CStorageIndex::CStorageIndex(const QString& dataFolder) : m_conn(QStringLiteral("StoryageInfo"))
{
    m_conn.SetPath(dataFolder.isEmpty() ? QString() : dataFolder + QStringLiteral("/StoryageInfo.db"));
    MakeTables();
}

bool CStorageIndex::MakeTables()
{
    // One transaction, stopped at the first refusal: a file another program holds is waited for
    // once, not once a table; rows wait as any refused row does, and the next insert tries again.
    QSqlDatabase db = m_conn.Database();
    if (!db.isOpen() || !db.transaction())
        return false;
    bool made = true;
    for (int type : {kManual, kTime, kPicture})
        made = made && CreateTable(type);
    if (!made || !db.commit()) {
        db.rollback();
        qWarning("storage index: the tables could not be made now; rows wait until they are");
        return false;
    }
    m_tablesMade = true;
    return true;
}

CStorageIndex::~CStorageIndex()
{
    StopCleanup();
    {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        const QStringList waiting = WaitingFilesLocked();
        const int count = int(m_kept.size() + m_held.size()) + m_unheld;
        if (count > 0) {
            QStringList named = waiting.mid(0, kNamedDrops);
            if (count > named.size())
                named << QStringLiteral("...");
            for (QString& file : named)
                file = QDir::toNativeSeparators(file);
            const QString text =
                CInitLanguage::GetInstance()
                    ->Translate(QStringLiteral(LANG_KEY(
                        "Tip.%1 recordings and pictures on disk are not in the recording index yet; "
                        "the next start enters those whose names fit a single device and names the others in the "
                        "operation log: %2")))
                    .arg(count)
                    .arg(named.join(QStringLiteral(", ")));
            qWarning("storage index: %s; waiting: %s", qPrintable(text),
                     qPrintable(waiting.join(QStringLiteral(", "))));
            TellLocked(text);
        }
    }
    m_conn.CloseAll();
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

bool CStorageIndex::CreateTable(int type)
{
    const QString table = TableName(type);
    if (table.isEmpty())
        return false;
    return m_conn.Exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT "
                       "NULL, ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, "
                       "endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
                       "fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL)")
            .arg(table),
        {});
}

bool CStorageIndex::SelectRows(const QString& tableAndCondition, const QVariantList& values, QList<Row>& rows)
{
    auto q = m_conn.Run(QStringLiteral("SELECT id,devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
                                       "filePath FROM ")
                            + tableAndCondition,
                        values);
    if (!q)
        return false;
    ReadRows(*q, rows);
    return true;
}

bool CStorageIndex::SelectRecords(const PLAYBACK_QUERY& query, int limit, int table, QList<Row>& rows)
{
    return SelectRows(TableName(table)
                          + QStringLiteral(" WHERE devID=? AND channelNo=? AND recordType=? AND startTime<=? "
                                           "AND endTime>=? ORDER BY id LIMIT ?"),
                      {query.deviceId, query.channel, query.recordType, query.endTime, query.startTime, limit}, rows);
}

bool CStorageIndex::SelectByDrive(const QString& drive, qint64 afterId, int limit, QList<Row>& rows)
{
    return SelectRows(QStringLiteral("ManualRecord WHERE fileDriver=? AND id>? ORDER BY id LIMIT ?"),
                      {drive, afterId, limit}, rows);
}

void CStorageIndex::ReadRows(QSqlQuery& q, QList<Row>& rows)
{
    while (q.next()) {
        Row row;
        row.id = q.value(0).toLongLong();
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

bool CStorageIndex::InsertRow(const VG_Record_File_Info& r, int table, bool once)
{
    const QString path = FieldText(r.filePath);
    if (!m_tablesMade && !MakeTables())
        return false;
    QVariantList values{r.deviceId,        FieldText(r.address), int(r.channel), r.startTime, r.endTime,
                        int(r.recordType), r.fileSize,           DriveOf(path),  path};
    // once: the backup program enters files the start finds as well; whichever comes second adds
    // nothing.
    if (once)
        values << path;
    return m_conn.Exec(
        QStringLiteral("INSERT INTO %1 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,fileDriver,"
                       "filePath) SELECT ?,?,?,?,?,?,?,?,?%2")
            .arg(TableName(table),
                 once ? QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE filePath=?)").arg(TableName(table))
                      : QString()),
        values);
}

bool CStorageIndex::DeleteByPath(const QString& path, int table)
{
    return m_conn.Exec(QStringLiteral("DELETE FROM %1 WHERE filePath=?").arg(TableName(table)), {path});
}

int CStorageIndex::QueryRecords(PLAYBACK_QUERY query, VG_Record_File_Info* out, int capacity)
{
    if (!out)
        return -1;
    const int table = TableOf(query.pictureMode, query.recordType);
    const int limit = qMax(0, qMin(query.fixed320, capacity));
    QList<Row> rows;
    if (!SelectRecords(query, limit, table, rows))
        return -1;
    int n = 0;
    for (Row& row : rows) {
        const QString path = FieldText(row.info.filePath);
        if (QFileInfo::exists(path)) {
            row.info.picture = query.pictureMode;
            out[n++] = row.info;
        } else if (FolderExists(path)) {
            DeleteByPath(path, table); // deleted outside the client
        }
        // A missing folder (a disk not mounted now) keeps its rows for later.
    }
    return n;
}

void CStorageIndex::DrainLocked()
{
    // In order: a later row never goes in before an earlier one was taken.
    for (QList<VG_Record_File_Info>* rows : {&m_kept, &m_held}) {
        while (!rows->isEmpty()) {
            const VG_Record_File_Info& first = rows->constFirst();
            if (!InsertRow(first, TableOf(first.picture, first.recordType)))
                return;
            rows->removeFirst();
        }
    }
}

bool CStorageIndex::InsertRecord(VG_Record_File_Info record)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    DrainLocked();
    if (m_kept.isEmpty() && m_held.isEmpty()) {
        EndDropEpisodeLocked();
        if (InsertRow(record, TableOf(record.picture, record.recordType)))
            return true;
    }
    // Once drops began, later rows queue behind the dropped ones.
    if (m_dropped == 0 && m_kept.size() < m_keptLimit) {
        m_kept.append(record);
        return false;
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
        m_held.append(record);
        qWarning("storage index: %s is not indexed yet (%d files wait for the index)", qPrintable(path),
                 int(m_kept.size() + m_held.size()));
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
        parts << CInitLanguage::GetInstance()
                     ->Translate(QStringLiteral(LANG_KEY("Tip.The recording index takes files again: %1 recordings "
                                                         "and pictures that waited for it are entered now.")))
                     .arg(entered);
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
    for (const QList<VG_Record_File_Info>* rows : {&m_kept, &m_held})
        for (const VG_Record_File_Info& r : *rows)
            files << FieldText(r.filePath);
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
    for (const VG_Record_File_Info& r : m_held)
        files << FieldText(r.filePath);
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
        auto q = m_conn.Run(QStringLiteral("SELECT filePath FROM %1").arg(TableName(type)), {});
        if (!q)
            return false;
        while (q->next())
            paths->insert(QDir::cleanPath(q->value(0).toString()));
    }
    std::lock_guard<std::mutex> lock(m_keptMutex);
    for (const QString& file : WaitingFilesLocked())
        paths->insert(QDir::cleanPath(file));
    return true;
}

bool CStorageIndex::EnterFound(const VG_Record_File_Info& record)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    if (!m_kept.isEmpty() || !m_held.isEmpty() || m_dropped > 0)
        return false;
    return InsertRow(record, TableOf(record.picture, record.recordType), true);
}

// ---- cleanup

void CStorageIndex::SetFreeSpaceCheck(FreeSpaceCheck check)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_freeSpace = std::move(check);
}

void CStorageIndex::SetRecordFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_recordFolder = folder;
}

void CStorageIndex::SetMinimumFreeMb(int mb)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_minimumMb = mb;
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

int CStorageIndex::MinimumFreeMb() const
{
    int mb;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        mb = m_minimumMb;
    }
    if (mb < 0)
        mb = CAppContext::GetInstance()->nMiniLimitSpace;
    return mb == 0 ? 1 : mb;
}

void CStorageIndex::StartCleanup(bool kind, bool wait)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> flags(m_flagMutex);
        if (kind)
            m_passLarge = true;
        else
            m_passSmall = true;
        // A running thread picks the request up at its next cycle.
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

bool CStorageIndex::IsCleanupRunning() const
{
    return m_running;
}

void CStorageIndex::StopCleanup()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

// One cycle of one pass: up to ten of the oldest rows after lastId. False when the pass is done
// (enough space, nothing left to remove, or the space cannot be measured).
bool CStorageIndex::CleanupPass(bool large, qint64& lastId)
{
    const QString folder = RecordFolder();
    const QString drive = DriveOf(folder);
    QList<Row> rows;
    if (!SelectByDrive(drive, lastId, large ? 50 : 10, rows) || rows.isEmpty())
        return false;
    const QString folderRoot = QStorageInfo(folder).rootPath();
    for (int i = 0; i < rows.size() && i < kFilesPerCycle; ++i) {
        lastId = rows[i].id;
        const QString path = FieldText(rows[i].info.filePath);
        if (QFileInfo::exists(path)) {
            // Drive letters do not tell disks apart here: only files on the recording folder's
            // disk free space there.
            if (QStorageInfo(path).rootPath() != folderRoot)
                continue;
            if (QFile::remove(path)) {
                DeleteByPath(path, kManual);
                ++m_removed;
            }
            // A file that cannot be removed keeps its row; the walk goes on past it.
        } else if (FolderExists(path)) {
            DeleteByPath(path, kManual);
        }
    }
    FreeSpaceCheck check;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        check = m_freeSpace;
    }
    const int space = check ? check(folder, MinimumFreeMb()) : CheckDiskFreeSpace(folder, MinimumFreeMb());
    return space == -2;
}

void CStorageIndex::CleanupThread()
{
    qint64 lastLarge = 0, lastSmall = 0;
    for (;;) {
        if (!m_stop && m_passSmall && !CleanupPass(false, lastSmall))
            m_passSmall = false;
        if (!m_stop && m_passLarge && !CleanupPass(true, lastLarge))
            m_passLarge = false;
        std::lock_guard<std::mutex> flags(m_flagMutex);
        if (m_stop || (!m_passSmall && !m_passLarge)) {
            m_running = false;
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

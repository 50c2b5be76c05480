#include "kelvoindex.h"

#include "foldermark.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sys/stat.h>

CKelvoIndex::CKelvoIndex(const QString& dataFolder)
    : m_connection(QStringLiteral("KelvoIndex")), m_path(dataFolder + QStringLiteral("/StoryageInfo.db"))
{
}

CKelvoIndex::~CKelvoIndex()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool CKelvoIndex::Open(QString* error)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
        ? QSqlDatabase::database(m_connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (db.isOpen())
        return true;
    const bool created = !QFile::exists(m_path);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    if (created) // a file of the data folder: the operator's alone
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery q(db);
    // The client's table layout; created here when the client has not run yet (its manual
    // recordings' table too, which the space cleanup reads).
    for (const QString& table : {QStringLiteral("TimeRecord"), QStringLiteral("ManualRecord")}) {
        if (!q.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT "
                               "NULL, ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, "
                               "endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
                               "fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL, folderMark TEXT)")
                    .arg(table))) {
            *error = q.lastError().text();
            db.close();
            return false;
        }
        // Tables of an earlier version: each row keeps the mark of its folder from now on.
        bool has = false;
        if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            while (q.next())
                has = has || q.value(1).toString() == QLatin1String("folderMark");
        if (!has && !q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN folderMark TEXT").arg(table))) {
            *error = q.lastError().text();
            db.close();
            return false;
        }
    }
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS RecordFolderMark (folder TEXT PRIMARY KEY, mark TEXT NOT "
                               "NULL)"))) {
        *error = q.lastError().text();
        db.close();
        return false;
    }
    return true;
}

bool CKelvoIndex::Insert(const Row& row, QString* error)
{
    // The kept rows first: a later row never goes in before an earlier one was taken.
    if (RetryKept(error) == 0) {
        m_kept.append(row);
        return RetryKept(error) == 0;
    }
    if (m_kept.size() < m_keptLimit) {
        m_kept.append(row);
        return false;
    }
    m_dropped << row.path;
    *error =
        QStringLiteral("%1 rows wait for the index already, this one is not kept (%2)").arg(m_kept.size()).arg(*error);
    return false;
}

QStringList CKelvoIndex::TakeDropped()
{
    QStringList out;
    out.swap(m_dropped);
    return out;
}

int CKelvoIndex::RetryKept(QString* error)
{
    // In order: a later row never goes in before an earlier one was taken.
    while (!m_kept.isEmpty() && InsertRow(m_kept.constFirst(), error))
        m_kept.removeFirst();
    return KeptCount();
}

bool CKelvoIndex::InsertRow(const Row& row, QString* error)
{
    if (!Open(error))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The client's start enters files of this folder the index lacks too: a file one of us entered
    // is not entered twice.
    q.prepare(
        QStringLiteral("INSERT INTO TimeRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,fileDriver,"
                       "filePath,folderMark) SELECT ?,?,?,?,?,?,?,?,?,? WHERE NOT EXISTS (SELECT 1 FROM TimeRecord "
                       "WHERE filePath=?)"));
    // A device gone from the device list has no address: an empty text, never NULL, which the
    // table refuses.
    const QString address = row.address.isNull() ? QStringLiteral("") : row.address;
    // One form of a path, whatever form the folder setting had ("/", "//", "."): the same file is
    // never two rows.
    const QString path = QDir::cleanPath(row.path);
    // The mark of the folder it was written into: the client judges the row by it.
    const bool away = row.awayBytes >= 0;
    // A file closed after its disk went away (or another took its place) was written under the mark
    // its folder is known by.
    const QString folder = QFileInfo(path).path();
    QString unknown;
    QString mark = away ? KnownMark(folder, &unknown) : QString();
    if (mark.isEmpty())
        mark = CFolderMark::Read(folder);
    if (mark.isEmpty() && !QFileInfo::exists(path))
        mark = KnownMark(folder, &unknown);
    const QVariant markValue = mark.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(mark);
    const qint64 bytes = away ? row.awayBytes : QFileInfo(path).size();
    for (const QVariant& v : {QVariant(row.deviceId), QVariant(address), QVariant(row.channel), QVariant(row.start),
                              QVariant(row.end), QVariant(row.recordType), QVariant(bytes / 1024),
                              QVariant(QStringLiteral("")), QVariant(path), markValue, QVariant(path)})
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

bool CKelvoIndex::Contains(const QString& path, QString* error)
{
    if (!Open(error))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM TimeRecord WHERE filePath=?"));
    q.addBindValue(QDir::cleanPath(path));
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return false;
    }
    return q.value(0).toInt() > 0;
}

QStringList CKelvoIndex::OldestIn(const QString& folder, int limit, QString* error, int skip)
{
    QStringList paths;
    for (const Recording& r : Oldest(folder, false, limit, error, skip))
        paths << r.path;
    return paths;
}

QList<CKelvoIndex::Recording> CKelvoIndex::OldestWithClients(const QString& folder, int limit, QString* error, int skip)
{
    return Oldest(folder, true, limit, error, skip);
}

QList<CKelvoIndex::Recording> CKelvoIndex::Oldest(const QString& folder, bool clients, int limit, QString* error,
                                                  int skip)
{
    QList<Recording> found;
    if (!Open(error))
        return found;
    const QString clean = QDir::cleanPath(folder);
    const QString prefix = clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A prefix compare, not LIKE: folder names may hold "%" or "_".
    q.prepare(QStringLiteral("SELECT filePath, startTime, 0 AS client, id FROM TimeRecord WHERE "
                             "substr(filePath,1,length(?))=? %1 ORDER BY 2, 3, 4 LIMIT ? OFFSET ?")
                  .arg(clients ? QStringLiteral("UNION ALL SELECT filePath, startTime, 1, id FROM ManualRecord")
                               : QString()));
    q.addBindValue(prefix);
    q.addBindValue(prefix);
    q.addBindValue(limit);
    q.addBindValue(qMax(0, skip));
    if (!q.exec()) {
        *error = q.lastError().text();
        return found;
    }
    while (q.next())
        found.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toInt() != 0});
    return found;
}

bool CKelvoIndex::RemoveClients(const QString& path, QString* error)
{
    if (!Open(error))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The client's own spelling of the path, as it entered it.
    q.prepare(QStringLiteral("DELETE FROM ManualRecord WHERE filePath=?"));
    q.addBindValue(path);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

bool CKelvoIndex::Remove(const QString& path, QString* error)
{
    if (!Open(error))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM TimeRecord WHERE filePath=?"));
    q.addBindValue(QDir::cleanPath(path));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

QString CKelvoIndex::KnownMark(const QString& folder, QString* error)
{
    if (!Open(error))
        return QString();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT mark FROM RecordFolderMark WHERE folder=?"));
    q.addBindValue(QDir::cleanPath(folder));
    if (!q.exec()) {
        *error = q.lastError().text();
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

QStringList CKelvoIndex::RowFilesIn(const QString& folder)
{
    // The newest and the oldest few of each table, as the client looks.
    QStringList paths;
    QString error;
    if (!Open(&error))
        return paths;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    for (const char* table : {"TimeRecord", "ManualRecord", "Picture"})
        for (const char* order : {"DESC", "ASC"}) {
            // A table the client has not made yet has no rows.
            if (!q.prepare(QStringLiteral("SELECT filePath FROM %1 WHERE substr(filePath,1,length(?))=? AND "
                                          "instr(substr(filePath,length(?)+1),'/')=0 ORDER BY id %2 LIMIT 8")
                               .arg(QLatin1String(table), QLatin1String(order))))
                continue;
            for (int i = 0; i < 3; ++i)
                q.addBindValue(prefix);
            if (q.exec())
                while (q.next())
                    paths << q.value(0).toString();
        }
    paths.removeDuplicates();
    return paths;
}

bool CKelvoIndex::NotedElsewhere(const QString& folder)
{
    // The disk an earlier version of the client noted for the folder.
    struct stat st = {};
    QString error;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !Open(&error))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(QStringLiteral("SELECT disk FROM RecordDisk WHERE folder=?")))
        return false; // no such table: nothing noted
    q.addBindValue(folder);
    return q.exec() && q.next() && q.value(0).toULongLong() != quint64(st.st_dev);
}

bool CKelvoIndex::ClaimFolder(const QString& folder, QString* error, CFolderMark::Verdict* verdict)
{
    const QString clean = QDir::cleanPath(folder);
    // The mark known is read again at each look: the operator may have taken the disk now there
    // as the record disk (the client's settings).
    CFolderMark::Known known;
    known.mark = KnownMark(clean, error);
    if (!error->isEmpty())
        return false;
    known.rowFiles = [this, clean] { return RowFilesIn(clean); };
    known.elsewhere = known.mark.isEmpty() && NotedElsewhere(clean);
    const CFolderMark::Verdict found = CFolderMark::Decide(clean, known, true);
    if (verdict)
        *verdict = found;
    if (found.place != CFolderMark::Verdict::EPlace::Here)
        return false;
    m_mark = found.mark;
    if (found.mark == known.mark)
        return true;
    // The first noted stays (the client may have noted the folder meanwhile); the disk of its rows
    // with another mark (a copy, a clone) is known by that one from now on.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(known.mark.isEmpty()
                  ? QStringLiteral("INSERT OR IGNORE INTO RecordFolderMark (folder, mark) VALUES (?, ?)")
                  : QStringLiteral("INSERT OR REPLACE INTO RecordFolderMark (folder, mark) VALUES (?, ?)"));
    q.addBindValue(clean);
    q.addBindValue(found.mark);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    m_mark = KnownMark(clean, error);
    return m_mark == found.mark;
}

#include "kelvoindex.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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

bool CKelvoIndex::Insert(const Row& row, QString* error)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
        ? QSqlDatabase::database(m_connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isOpen()) {
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
    }
    QSqlQuery q(db);
    // The client's table layout; created here when the client has not run yet.
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS TimeRecord (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT "
            "NULL, ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, "
            "endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
            "fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL)"))) {
        *error = q.lastError().text();
        return false;
    }
    q.prepare(
        QStringLiteral("INSERT INTO TimeRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,fileDriver,"
                       "filePath)VALUES(?,?,?,?,?,?,?,?,?)"));
    for (const QVariant& v : {QVariant(row.deviceId), QVariant(row.address), QVariant(row.channel), QVariant(row.start),
                              QVariant(row.end), QVariant(kTimeRecordType), QVariant(QFileInfo(row.path).size() / 1024),
                              QVariant(QStringLiteral("")), QVariant(row.path)})
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

/*
 * Appends single rows to a per-user table in an SQLite file, leaving the making of both file and
 * table to the client. Each write checks for the user, the file and the table in turn, and every
 * refusal returns false with a reason in error. The connection is opened by the first write that
 * gets that far and is kept under its name until the destructor.
 */
#include "kelvooplog.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

CKelvoOpLog::CKelvoOpLog(const QString& dataFolder, const QString& userName)
    : m_connection(QStringLiteral("KelvoOpLog")), m_path(dataFolder + QStringLiteral("/ProcessInfo.db")),
      m_user(userName)
{
}

CKelvoOpLog::~CKelvoOpLog()
{
    // The handle from database() dies at the end of its statement, which matters because Qt wants
    // no handle left when removeDatabase runs.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool CKelvoOpLog::Write(const QString& text, qint64 when, QString* error)
{
    if (m_user.isEmpty()) {
        *error = QStringLiteral("no user");
        return false;
    }
    // SQLite creates a missing file on opening it, so this check has to come before the open.
    if (!QFile::exists(m_path)) { // the client's to make, with its modes
        *error = QStringLiteral("no record database yet");
        return false;
    }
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
    // The client's table of the user: its name quoted, quotes inside doubled.
    const QString table = QStringLiteral("operater") + m_user;
    QSqlQuery q(db);
    // The name is a bound value here and needs no quoting. In the INSERT it is an identifier,
    // which cannot be bound.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?"));
    q.addBindValue(table);
    if (!q.exec() || !q.next() || q.value(0).toInt() == 0) {
        *error = QStringLiteral("no operation log for %1 yet").arg(m_user);
        return false;
    }
    QString quoted = table;
    // A user a"b has the table operatera"b, written "operatera""b" in the statement.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    q.prepare(QStringLiteral("INSERT INTO \"%1\"(receiveTime, description)VALUES(?,?)").arg(quoted));
    // The client's record times: 32-bit, local, as text.
    q.addBindValue(
        QDateTime::fromSecsSinceEpoch(qint64(quint32(when))).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    q.addBindValue(text.left(255));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

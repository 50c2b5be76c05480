/*
 * Keeps a separate SQLite connection for each thread in Qt's registry and runs statements on it.
 * Run asks Database for the connection, which is found by a name built from the owner's and the
 * thread's numbers and opened on demand. The mutex guards the path and the set of names, not the
 * connections or their queries.
 */
#include "data/sqlconnection.h"

#include "core/toolfunction.h"

#include <QAtomicInteger>
#include <QMutexLocker>

namespace {

QAtomicInteger<quint64> g_owners{0};
QAtomicInteger<quint64> g_threads{0};

quint64 ThreadToken()
{
    // Drawn once, at the thread's first call: the first thread gets 1, the next 2.
    thread_local const quint64 token = g_threads.fetchAndAddOrdered(1) + 1;
    return token;
}

const QString kDriver = QStringLiteral("QSQLITE");

} // namespace

CSqlConnection::CSqlConnection(const QString& baseName)
    : m_base(baseName + QLatin1Char('/') + QString::number(g_owners.fetchAndAddOrdered(1) + 1))
{
}

CSqlConnection::~CSqlConnection()
{
    CloseAll();
}

void CSqlConnection::SetPath(const QString& path)
{
    // Before the lock, since CloseAll takes the same non-recursive mutex.
    CloseAll();
    QMutexLocker lock(&m_mutex);
    m_path = path;
}

QString CSqlConnection::Path() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString CSqlConnection::NameForThread() const
{
    return m_base + QLatin1Char('/') + QString::number(ThreadToken());
}

QSqlDatabase CSqlConnection::Database()
{
    const QString name = NameForThread();
    QString path;
    bool known = false;
    {
        QMutexLocker lock(&m_mutex);
        path = m_path;
        known = m_names.contains(name);
        if (!known)
            m_names.insert(name);
    }
    QSqlDatabase db;
    if (!known) {
        db = QSqlDatabase::addDatabase(kDriver, name);
        db.setDatabaseName(path);
        // Other threads hold their own connections to the same file: wait for their locks.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    } else {
        // false keeps Qt from opening it here, so a reopening also passes through CreateOwnerOnly
        // below.
        db = QSqlDatabase::database(name, false);
    }
    if (!db.isOpen() && !path.isEmpty()) {
        CreateOwnerOnly(path); // SQLite would create it readable to all; its journals follow its mode
        db.open();
    }
    return db;
}

void CSqlConnection::ReleaseThread()
{
    const QString name = NameForThread();
    {
        QMutexLocker lock(&m_mutex);
        if (!m_names.remove(name))
            return;
    }
    {
        // The handle must go out of scope before removeDatabase, or Qt warns that the connection
        // is still in use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void CSqlConnection::CloseAll()
{
    QSet<QString> names;
    {
        QMutexLocker lock(&m_mutex);
        // Emptying the set makes a later Database call register its connection anew, with the path
        // set by then.
        names.swap(m_names);
    }
    // Connections of threads that are gone are only removed here; their threads no longer run.
    for (const QString& name : names)
        QSqlDatabase::removeDatabase(name);
}

std::optional<QSqlQuery> CSqlConnection::Run(const QString& sql, const QVariantList& values)
{
    QSqlDatabase db = Database();
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    // Rows are not cached, so callers can only step through them with next().
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return std::nullopt;
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return std::nullopt;
    return q;
}

#pragma once

#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

// SQLite connections to one database file, one per thread: Qt refuses a connection on a thread
// that did not open it. Each thread gets its own named connection on first use ("<base>/<n>/<t>",
// n the owner, t a number never reused for another thread), so no statement ever crosses
// threads. A thread that ends calls ReleaseThread; CloseAll removes whatever is left.
class CSqlConnection
{
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 10000;

    explicit CSqlConnection(const QString& baseName);
    ~CSqlConnection();
    CSqlConnection(const CSqlConnection&) = delete;
    CSqlConnection& operator=(const CSqlConnection&) = delete;

    // The database file; an empty path leaves every connection closed, so statements fail.
    // Changing it closes the connections of the old file.
    void SetPath(const QString& path);
    QString Path() const;

    // The calling thread's connection; opened (again) when it is closed and a path is set.
    QSqlDatabase Database();
    bool IsOpen() { return Database().isOpen(); }
    void ReleaseThread();
    // Prepares the statement on this thread's connection, binds the values in order and runs
    // it; empty when the connection is closed or the statement fails.
    std::optional<QSqlQuery> Run(const QString& sql, const QVariantList& values);
    bool Exec(const QString& sql, const QVariantList& values) { return Run(sql, values).has_value(); }
    void CloseAll();

private:
    QString NameForThread() const;

    const QString m_base;
    mutable QMutex m_mutex;
    QString m_path;
    QSet<QString> m_names;
};

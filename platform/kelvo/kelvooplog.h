#pragma once

#include <QString>

// Lines for the operator's log: the operation records of the client's record database
// (ProcessInfo.db), in the table of the user the program records for, which the client makes at
// login. The Log page lists them with the client's own.
class CKelvoOpLog
{
public:
    CKelvoOpLog(const QString& dataFolder, const QString& userName);
    ~CKelvoOpLog();
    CKelvoOpLog(const CKelvoOpLog&) = delete;
    CKelvoOpLog& operator=(const CKelvoOpLog&) = delete;

    // False with the reason when there is no such log (no user, no database, no table yet).
    bool Write(const QString& text, qint64 when, QString* error);

private:
    QString m_connection;
    QString m_path;
    QString m_user;
};

#pragma once

#include <QString>
#include <QStringList>

// List of backup drive paths with its file (root DrivesInfo, one Drive per path).
// Codes: 0 success; -101 no path; -102 file cannot be read or written; -103 save refused over a file
// that could not be read; -201 no DrivesInfo root; -202 a Drive without FilePath.
class CBackupDriveList
{
public:
    int Load(const char* path);
    int Save(const char* path, bool overwriteDamaged = false);
    bool IsDamaged() const { return m_damaged; }

    bool AddDrive(const QString& path);
    bool Contains(const QString& path) const { return m_drives.contains(path); }
    void RemoveDrive(const QString& path);
    int GetFirstDrive(QString& out);
    int GetNextDrive(QString& out);
    void Clear();
    int Count() const { return static_cast<int>(m_drives.size()); }

private:
    QStringList m_drives;
    int m_cursor = -1;
    bool m_damaged = false;
};

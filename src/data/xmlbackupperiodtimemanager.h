#pragma once

#include "data/xmlbackupweek.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// backupPeriod.xml: the week plan of the backup program's recording periods.
// Codes as CXmlBackUpManager.
class CXmlBackupPeriodTimeManager
{
public:
    enum {
        PathBytes = 256
    };

    CXmlBackupPeriodTimeManager() = default;
    virtual ~CXmlBackupPeriodTimeManager();
    CXmlBackupPeriodTimeManager(const CXmlBackupPeriodTimeManager&) = delete;
    CXmlBackupPeriodTimeManager& operator=(const CXmlBackupPeriodTimeManager&) = delete;

    int Load(const char* path);
    int Save(bool overwriteDamaged = false);
    bool IsDamaged() const { return m_damaged; }
    // The file of the last load, which Save writes.
    QString Path() const { return QString::fromUtf8(m_path); }

    void Clear();
    CXmlBackupWeek* AddWeek(int weekNo);
    CXmlBackupWeek* FindWeek(int weekNo) const;
    int GetWeekCount() const { return static_cast<int>(m_weeks.size()); }

private:
    QByteArray m_path;
    std::vector<std::unique_ptr<CXmlBackupWeek>> m_weeks;
    bool m_damaged = false;
};

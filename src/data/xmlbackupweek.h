/*
 * Declares a day that owns its periods, hands out plain pointers to them and remembers one walk
 * position.
 */
#pragma once

#include "data/xmlbackupperiod.h"

#include <cstdint>
#include <memory>
#include <vector>

// One day of the backup week plan (0 Sunday .. 6 Saturday) with its periods.
class CXmlBackupWeek
{
public:
    explicit CXmlBackupWeek(int weekNo) : WeekNo(weekNo) {}
    virtual ~CXmlBackupWeek();

    CXmlBackupPeriod* AddPeriod(int index, int status, int startTime, int endTime, int type);
    CXmlBackupPeriod* FindPeriod(int index) const;
    CXmlBackupPeriod* GetFirstPeriod();
    CXmlBackupPeriod* GetNextPeriod();
    void ClearPeriods();
    int GetPeriodCount() const { return static_cast<int>(m_periods.size()); }

    int32_t WeekNo;

private:
    std::vector<std::unique_ptr<CXmlBackupPeriod>> m_periods;
    // Position of the walk by GetFirstPeriod and GetNextPeriod; -1 before a walk starts and after
    // ClearPeriods.
    int m_cursor = -1;
};

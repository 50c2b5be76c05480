/*
 * Owns the periods of one day in the order they were added and lets callers find one by index or
 * walk them with a single shared cursor.
 */
#include "data/xmlbackupweek.h"

#include "data/listwalk.h"

CXmlBackupWeek::~CXmlBackupWeek()
{
    ClearPeriods();
}

CXmlBackupPeriod* CXmlBackupWeek::AddPeriod(int index, int status, int startTime, int endTime, int type)
{
    m_periods.push_back(std::make_unique<CXmlBackupPeriod>(index, status, startTime, endTime, type));
    return m_periods.back().get();
}

CXmlBackupPeriod* CXmlBackupWeek::FindPeriod(int index) const
{
    for (const auto& p : m_periods) {
        if (p->index == index)
            return p.get();
    }
    return nullptr;
}

CXmlBackupPeriod* CXmlBackupWeek::GetFirstPeriod()
{
    return listwalk::First(m_periods, m_cursor);
}

CXmlBackupPeriod* CXmlBackupWeek::GetNextPeriod()
{
    return listwalk::Next(m_periods, m_cursor);
}

void CXmlBackupWeek::ClearPeriods()
{
    m_periods.clear();
    // The cursor is a position in the list just emptied, so it goes back to its starting value.
    m_cursor = -1;
}

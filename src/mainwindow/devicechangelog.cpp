#include "mainwindow/devicechangelog.h"

#include "data/organizationdata.h"
#include "mainwindow/logservice.h"

#include <QDateTime>

CDeviceChangeLog::CDeviceChangeLog(Clock clock, COrganizationData* store) : m_clock(std::move(clock)), m_store(store)
{
}

COrganizationData* CDeviceChangeLog::Store() const
{
    return m_store ? m_store : COrganizationData::GetInstance();
}

int CDeviceChangeLog::Add(const QVector<Record>& records, bool save)
{
    const qint64 now = m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.reserve(m_waiting.size() + records.size());
    for (const Record& r : records)
        m_waiting.append({now, r.text});
    return save ? SaveLocked() : 0;
}

int CDeviceChangeLog::Save()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return SaveLocked();
}

int CDeviceChangeLog::SaveLocked()
{
    // A document with nothing unsaved is on the disk already: another thread's save carried the
    // change, or the store's own.
    const int saved = Store()->SaveChange();
    if (saved != 0 || m_waiting.isEmpty())
        return saved;
    CLogService::WriteOperations(m_waiting, m_store);
    m_waiting.clear();
    return 0;
}

int CDeviceChangeLog::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_waiting.size());
}

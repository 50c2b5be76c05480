/*
 * Keeps one process-wide map from device to next login try, guarded by a mutex; a time of 0 or
 * below erases the entry.
 */
#include "data/logintrytimes.h"

#include <QMutexLocker>

CLoginTryTimes& CLoginTryTimes::Instance()
{
    static CLoginTryTimes times;
    return times;
}

void CLoginTryTimes::Set(int device, qint64 when)
{
    QMutexLocker lock(&m_lock);
    if (when > 0)
        m_times[device] = when;
    else
        m_times.erase(device);
}

qint64 CLoginTryTimes::At(int device) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_times.find(device);
    return it == m_times.end() ? 0 : it->second;
}

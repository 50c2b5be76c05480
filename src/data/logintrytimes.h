#pragma once

#include <QMutex>
#include <QtGlobal>

#include <map>

// When the login module tries again, by itself, a device that locked or blacklisted the account
// (seconds since 1970): written by the login module, read by the windows of the device, which say
// it. Run-time only, one table for the process.
class CLoginTryTimes
{
public:
    static CLoginTryTimes& Instance();

    // when 0: no such try.
    void Set(int device, qint64 when);
    // 0 when none.
    qint64 At(int device) const;

private:
    mutable QMutex m_lock;
    std::map<int, qint64> m_times;
};

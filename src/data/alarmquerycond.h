#pragma once

#include <QString>
#include <QtGlobal>

// What the log page searches the alarm records for.
struct AlarmQueryCond
{
    static constexpr qint32 kAllTypes = 13;

    QString userName;     // empty: the current user's records
    qint32 devId = 0;     // 0: all devices
    qint32 channel = -1;  // 0-based, -1: all channels
    qint32 alarmType = 0; // kAllTypes: every type
    qint64 fromTime = 0;  // seconds since 1970, included
    qint64 toTime = 0;    // excluded
    qint32 limit = 100;   // rows at most
};

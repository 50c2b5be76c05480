#pragma once

#include <cstdint>

// One recording period of a day of the backup week plan.
class CXmlBackupPeriod
{
public:
    CXmlBackupPeriod(int index_, int status, int startTime, int endTime, int type_)
        : index(index_), Status(status), StartTime(startTime), EndTime(endTime), type(type_)
    {
    }
    virtual ~CXmlBackupPeriod() = default;

    int32_t index; // position within the day
    int32_t Status;
    int32_t StartTime; // seconds since midnight
    int32_t EndTime;
    int32_t type; // record type mask: 4 timed, 2 motion, 1 alarm
};

#pragma once

#include <cstdint>

// One item of a tour schedule: from minute beginTime of the day, plan id runs.
class XMLItemTask
{
public:
    XMLItemTask() = default;
    XMLItemTask(int id_, int beginTime_, int endTime_) : id(id_), beginTime(beginTime_), endTime(endTime_) {}
    virtual ~XMLItemTask() = default;

    XMLItemTask* Clone() const { return new XMLItemTask(*this); }

    int32_t id = 0;
    int32_t beginTime = 0;
    int32_t endTime = 0;
};

#pragma once

#include <cstdint>

// One disk of the backup program's main information.
class CXmlBackupDisk
{
public:
    explicit CXmlBackupDisk(int diskId) : Diskid(diskId) {}
    virtual ~CXmlBackupDisk() = default;

    int32_t Diskid;
};

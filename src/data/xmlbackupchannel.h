#pragma once

#include "data/xmldocfile.h"

#include <QString>

#include <cstdint>

// One channel or alarm input that the backup program records.
class CXmlBackupChannel
{
public:
    enum {
        NameBytes = 36
    };
    enum Type {
        VideoChannel = 2,
        AlarmInput = 3
    };

    CXmlBackupChannel(int devId, int channelNo, const QString& name, int type)
        : channeltype(type), DevID(devId), ChannelNo(channelNo), Name(CXmlDocFile::Cut(name, NameBytes))
    {
    }
    virtual ~CXmlBackupChannel() = default;

    int32_t channeltype;
    int32_t DevID;
    int32_t ChannelNo; // 0-based
    QString Name;      // at most 35 bytes of UTF-8
};

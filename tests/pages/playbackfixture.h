#pragma once

#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"

#include <QDateTime>

#include <cstring>

// What the playback page tests build their answers and replies from.
namespace playbackfixture {

// A record of a device channel from start, seconds long, with a name (its record type tag).
inline VG_Record_File_Info Entry(int device, int channel, const QDateTime& start, int seconds, const char* name = "")
{
    VG_Record_File_Info e;
    e.deviceId = device;
    e.channel = quint8(channel);
    e.startTime = qint32(start.toSecsSinceEpoch());
    e.endTime = e.startTime + seconds;
    e.fileSize = seconds * 32768;
    std::strncpy(e.filePath, name, sizeof e.filePath - 1);
    return e;
}

// A playback request as the handle keeps it: code and query or session id.
inline Inner_Msg_t Request(int code, int id)
{
    InnerMsgCodec::PlaybackRequest request;
    request.code = code;
    request.id = id;
    return InnerMsgCodec::Encode(request);
}

inline Inner_Msg_t Reply(int result)
{
    Inner_Msg_t m;
    m.kind = MSG_KIND_REPLY;
    m.result = result;
    return m;
}

} // namespace playbackfixture

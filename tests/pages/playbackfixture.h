#pragma once

#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"
#include "pages/playback/downloadtask.h"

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

// A download of one whole record file of a device channel, 600 s long from start.
inline DOWNLOAD_TASK FileTask(int device, int channel, const QDateTime& start)
{
    DOWNLOAD_TASK t;
    t.entryFlag = true;
    t.kind = DOWNLOAD_TASK::kByFile;
    t.deviceId = device;
    t.channel = channel;
    t.entries = {Entry(device, channel, start, 600)};
    return t;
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

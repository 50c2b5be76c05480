#pragma once

#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"
#include "pages/playback/downloadtask.h"

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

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

// Holds the steps that call its hook (a folder that stopped answering) until answered, at most
// holdSeconds, so that a step that holds the window's thread ends by itself.
struct HeldLooks
{
    explicit HeldLooks(int holdSeconds = 30) : bound(holdSeconds) {}
    std::mutex mutex;
    std::condition_variable wake;
    const std::chrono::seconds bound;
    int holding = 0;
    bool answered = false;
    std::function<void()> Hook()
    {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            ++holding;
            wake.notify_all();
            wake.wait_for(lock, bound, [this] { return answered; });
        };
    }
    bool Held()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return wake.wait_for(lock, std::chrono::seconds(20), [this] { return holding > 0; });
    }
    void Answer()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answered = true;
        wake.notify_all();
    }
    ~HeldLooks() { Answer(); }
};

} // namespace playbackfixture

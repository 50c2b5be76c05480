// Entry points of record search, playback and download.
#include "answerqueue.h"
#include "norvcodec.h"
#include "norvsdk.h"
#include "recordjob.h"
#include "recordmsgs.h"
#include "sdkcontext.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace norvwire;

extern "C" {

// The device answers at once; the list goes to the callback on the answer thread, so the caller
// learns about a refused query (bad channel, reversed range, no session) from the result.
NORV_API int Norv_QueryRecrodFile(const PLAYBACK_QUERY* query, NORV_RECORD_ANSWER_CB cb, void* user)
{
    if (!query || !cb)
        return NORV_ERR_PARAMETER;
    // Equal times pass; only a reversed range is refused.
    if (query->start > query->end)
        return NORV_ERR_PARAMETER;
    auto session = CSdkContext::Get().Find(query->loginHandle);
    if (!session)
        return NORV_ERR_NOT_LOGGED_IN;
    Writer w;
    // The query goes out as the raw bytes of the struct, so its layout is part of the message.
    w.Blob(query, sizeof *query);
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!session->Call(kQueryRecords, w.Data(), result, data))
        return session->Conn().IsClosed() ? NORV_ERR_NETWORK : NORV_ERR_TIMEOUT;
    // Only 1 means success on the wire, while this function returns 0 for success. A refusal that
    // carries 0 must therefore be turned into an error code, or the caller would wait for a
    // callback that never comes.
    if (result != 1)
        return result != 0 ? result : NORV_ERR_PARAMETER;
    // The division rounds down, so a partial record at the end is dropped and the copy below never
    // reads past the received bytes: two and a half records give a count of 2.
    const size_t count = data.size() / sizeof(VG_Record_File_Info);
    // Shared with the posted lambda, which keeps the list alive after this function returns.
    // Nothing here holds it longer, so the callback has to copy whatever it wants to keep.
    auto files = std::make_shared<std::vector<VG_Record_File_Info>>(count);
    if (count)
        std::memcpy(files->data(), data.data(), count * sizeof(VG_Record_File_Info));
    for (VG_Record_File_Info& f : *files)
        f.deviceId = query->deviceId; // the caller's own id of the device
    // The callback also runs when nothing was found, with a null pointer and a count of 0, so the
    // caller can tell an empty answer from one still on its way.
    CAnswerQueue::Get().Post(
        [files, cb, user] { cb(files->empty() ? nullptr : files->data(), int(files->size()), user); });
    return 0;
}

} // extern "C"

namespace {
// Downloads by file get no format argument: the file name's extension chooses it.
int FormatOfPath(const std::string& path)
{
    auto endsWith = [&path](const char* ext) {
        const size_t n = std::strlen(ext);
        if (path.size() < n)
            return false;
        // Only the path is lowered, so ext must be given in lower case. For "a.MP4" the size is 5
        // and n is 4, so the comparison starts at index 1. The cast matters because tolower is
        // undefined for negative char values.
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i])
                return false;
        return true;
    };
    // Only the very end of the name counts: "CLIP.AVI" gives 1, while "clip.avi.tmp" gives 0, the
    // raw stream.
    return endsWith(".avi") ? 1 : endsWith(".mp4") ? 2 : 0;
}

// One job: a file (file set) or a time range; a download (path set) or a playback (data set).
int StartJob(int loginId, int channel, const VG_Record_File_Info* file, int start, int end, const char* path,
             int format, NORV_PROGRESS_CB progress, NORV_STREAM_DATA_CB data, void* user, int streamType = 0)
{
    CRecordJob::SRequest r;
    r.loginId = loginId;
    r.channel = channel;
    // The file pointer alone decides between file and time range. The record is copied, so the
    // caller's struct may go once the call returns.
    r.byFile = file != nullptr;
    if (file)
        r.file = *file;
    r.start = start;
    r.end = end;
    r.streamType = streamType;
    r.download = path != nullptr;
    if (path)
        r.path = path;
    r.format = format;
    r.progress = progress;
    r.data = data;
    r.user = user;
    int error = 0;
    // The playback and download entry points have no error parameter, so the reason for a refusal
    // goes to stderr and the caller sees only 0.
    const int handle = CRecordJob::Start(r, &error);
    if (!handle)
        std::fprintf(stderr, "norv: %s of channel %d refused: %d\n", r.download ? "download" : "playback", channel,
                     error);
    return handle;
}
} // namespace

extern "C" {

NORV_API int Norv_PlaybackByRecordFile(int loginId, int channel, const VG_Record_File_Info* file,
                                       NORV_PROGRESS_CB progress, NORV_STREAM_DATA_CB data, void* user)
{
    // The zero times are placeholders: CRecordJob::Start checks the range only for jobs by time.
    return file ? StartJob(loginId, channel, file, 0, 0, nullptr, 0, progress, data, user) : 0;
}

NORV_API int Norv_DownLoadByRecordFile(int loginId, int channel, const VG_Record_File_Info* file, const char* localPath,
                                       NORV_PROGRESS_CB progress, void* user)
{
    if (!file || !localPath || !*localPath)
        return 0;
    // No data callback is passed, because a download's bytes go to the file writer.
    return StartJob(loginId, channel, file, 0, 0, localPath, FormatOfPath(localPath), progress, nullptr, user);
}

NORV_API int Norv_PlaybackByTime(int loginId, int channel, int start, int end, NORV_PROGRESS_CB progress,
                                 NORV_STREAM_DATA_CB data, void* user, intptr_t, int streamType)
{
    // A reversed range is refused in CRecordJob::Start and comes back as handle 0.
    return StartJob(loginId, channel, nullptr, start, end, nullptr, 0, progress, data, user, streamType);
}

NORV_API int NORV_DownLoadByTime(int loginId, int channel, int start, int end, int, const char* localPath, int,
                                 NORV_PROGRESS_CB progress, void* user, int fileFormat)
{
    // Here the caller's format decides and the extension is ignored: "x.mp4" with format 1 is
    // written as AVI.
    if (!localPath || !*localPath || fileFormat < 0 || fileFormat > 2)
        return 0;
    return StartJob(loginId, channel, nullptr, start, end, localPath, fileFormat, progress, nullptr, user);
}

NORV_API int Norv_PlaybackControl(int playHandle, int code, int value, int, int)
{
    // The false asks for a playback, so a download handle finds nothing. The shared pointer keeps
    // the job alive if another thread stops it during the call.
    auto job = CRecordJob::Find(playHandle, false);
    return job && job->Speed(code, value) ? 1 : 0;
}

NORV_API int Norv_PausePlayback(int playHandle, int, int, int pause)
{
    auto job = CRecordJob::Find(playHandle, false);
    if (!job)
        job = CRecordJob::Find(playHandle, true); // downloads pause the same way
    return job && job->Pause(pause != 0) ? 1 : 0;
}

NORV_API int Norv_SeekPlayBack(int playHandle, int time, int offset, int, int)
{
    auto job = CRecordJob::Find(playHandle, false);
    // The position not used must be -1: time -1 with offset 500 seeks by offset, while two
    // positions or none return 0.
    return job && job->Seek(time, offset) ? 1 : 0;
}

NORV_API int Norv_StopPlayback(int playHandle, int, int)
{
    // The kind must match: a download handle given here returns 0 and the download goes on.
    return CRecordJob::Stop(playHandle, false) ? 1 : 0;
}
NORV_API int Norv_StopDownLoad(int downloadHandle, int, int)
{
    return CRecordJob::Stop(downloadHandle, true) ? 1 : 0;
}

} // extern "C"

// Entry points of record search, playback and download.
#include "answerqueue.h"
#include "norvcodec.h"
#include "norvsdk.h"
#include "recordmsgs.h"
#include "sdkcontext.h"

#include <cstring>

using namespace norvwire;

extern "C" {

// The device answers at once; the list goes to the callback on the answer thread, so the caller
// learns about a refused query (bad channel, reversed range, no session) from the result.
NORV_API int Norv_QueryRecrodFile(const PLAYBACK_QUERY *query, NORV_RECORD_ANSWER_CB cb, void *user)
{
    if (!query || !cb)
        return NORV_ERR_PARAMETER;
    if (query->start > query->end)
        return NORV_ERR_PARAMETER;
    auto session = CSdkContext::Get().Find(query->loginHandle);
    if (!session)
        return NORV_ERR_NOT_LOGGED_IN;
    Writer w;
    w.Blob(query, sizeof *query);
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!session->Call(kQueryRecords, w.Data(), result, data))
        return session->Conn().IsClosed() ? NORV_ERR_NETWORK : NORV_ERR_TIMEOUT;
    if (result != 1)
        return result != 0 ? result : NORV_ERR_PARAMETER;
    const size_t count = data.size() / sizeof(VG_Record_File_Info);
    auto files = std::make_shared<std::vector<VG_Record_File_Info>>(count);
    if (count)
        std::memcpy(files->data(), data.data(), count * sizeof(VG_Record_File_Info));
    for (VG_Record_File_Info &f : *files)
        f.deviceId = query->deviceId; // the caller's own id of the device
    CAnswerQueue::Get().Post([files, cb, user] { cb(files->empty() ? nullptr : files->data(), int(files->size()), user); });
    return 0;
}

} // extern "C"

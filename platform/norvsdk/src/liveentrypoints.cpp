// Live view and talk entry points: each stream runs on a connection of its own (CStreamLink).
#include "norvcodec.h"
#include "norvsdk.h"
#include "sdkcontext.h"

using namespace norvwire;

namespace {
CSdkContext& Ctx()
{
    return CSdkContext::Get();
}

// Largest talk packet: the 8-byte header and a 16-bit payload length.
constexpr int kMaxTalkPacket = 8 + 65535;
} // namespace

extern "C" {

NORV_API int Norv_StartRealPlay(int loginId, int channel, int stream, int, NORV_STREAM_DATA_CB cb, void* user,
                                int* error)
{
    if (stream != NORV_STREAM_MAIN && stream != NORV_STREAM_SUB) {
        if (error)
            *error = NORV_ERR_PARAMETER;
        return 0;
    }
    // Reported both for an unknown login and for a negative channel; the same variable is then
    // handed to Open, so a failed open reports what it holds afterwards.
    int err = NORV_ERR_OPEN_CHANNEL;
    auto session = Ctx().Find(loginId);
    if (!session || channel < 0) {
        if (error)
            *error = err;
        return 0;
    }
    // Both handlers capture this number by value, so the callbacks name the same handle that the
    // caller gets back as the result.
    const int handle = CSdkContext::NewHandle();
    CStreamLink::SHandlers h;
    h.onData = [cb, user, handle](int dataType, uint8_t* data, int length) {
        if (cb)
            cb(handle, dataType, data, length, user);
    };
    h.onEnded = [handle](int status) {
        // The stream is gone: a later stop finds nothing to do.
        auto gone = Ctx().TakeStream(handle);
        Ctx().RaiseStreamMessage(handle, status);
    };
    Writer w;
    // Field order is kind, channel, stream, blob. A talk open fills the same four fields, so a
    // change here has to be made there as well.
    w.I32(kStreamLive).I32(channel).I32(stream).Blob(nullptr, 0);
    auto link = CStreamLink::Open(session, kStreamOpen, w.Data(), std::move(h), err);
    if (!link) {
        if (error)
            *error = err;
        return 0;
    }
    Ctx().AddStream(handle, link);
    // If onEnded ran before AddStream, its TakeStream found nothing, and the entry added
    // afterwards would stay in the table with nobody to remove it.
    if (link->Ended()) // ended while we registered it
        Ctx().TakeStream(handle);
    return handle;
}

NORV_API int Norv_StopRealPlay(int playHandle, int, int)
{
    auto link = Ctx().TakeStream(playHandle);
    // Whoever takes the link out of the table closes it: a second stop, or one after the stream
    // ended, gets null here and returns 0.
    if (!link)
        return 0;
    link->Close();
    return 1;
}

NORV_API int NORV_AudioEnableSend(int playHandle, int enable)
{
    auto link = Ctx().FindStream(playHandle);
    return link && link->Control(kControlAudio, enable ? 1 : 0) ? 1 : 0;
}

NORV_API int Norv_StartTalk(int loginId, const TALK_PARAM* param, NORV_TALK_AUDIO_CB cb, void* user)
{
    auto session = Ctx().Find(loginId);
    if (!session || !param)
        return 0;
    const int handle = CSdkContext::NewHandle();
    CStreamLink::SHandlers h;
    // The talk callback takes the data type after the length, while the live callback takes it
    // before the data.
    h.onData = [cb, user, handle](int dataType, uint8_t* data, int length) {
        if (cb)
            cb(handle, data, length, dataType, user);
    };
    h.onEnded = [handle](int) { auto gone = Ctx().TakeStream(handle); };
    Writer w;
    // The struct travels as raw bytes, so changing the layout of TALK_PARAM changes the message.
    w.I32(kStreamTalk).I32(0).I32(0).Blob(param, sizeof(TALK_PARAM));
    int err = 0;
    auto link = CStreamLink::Open(session, kStreamOpen, w.Data(), std::move(h), err);
    if (!link)
        return 0;
    Ctx().AddStream(handle, link);
    return handle;
}

NORV_API int Norv_SendTalkData(int talkHandle, const void* packet, int length)
{
    // 8 + 65535 = 65543 bytes still pass; 65544 are refused before the stream is looked up.
    if (!packet || length <= 0 || length > kMaxTalkPacket)
        return 0;
    auto link = Ctx().FindStream(talkHandle);
    if (!link)
        return 0;
    Writer w;
    w.Blob(packet, size_t(length));
    return link->Send(kTalkData, w.Data()) ? 1 : 0;
}

NORV_API int Norv_StopTalk(int talkHandle, int)
{
    auto link = Ctx().TakeStream(talkHandle);
    if (!link)
        return 0;
    link->Close();
    return 1;
}

} // extern "C"

// The PlayApi_ entry points: argument checks and dispatch to the port's session.
#include "playsdk.h"

#include "audiorecorder.h"
#include "playsession.h"
#include "porttable.h"

#include <cstring>
#include <memory>

namespace {
CPortTable& Table()
{
    return CPortTable::Instance();
}
// The returned shared_ptr keeps the session alive for the length of a call, even if another thread
// closes the port meanwhile.
std::shared_ptr<CPlaySession> SessionOf(int port)
{
    return Table().Session(port);
}

// Shared by both stream opens. Fails for a port without settings, a buffer size of zero or less,
// an unknown mode, or a port that already has a session.
int OpenStreamOn(int port, int bufferSize, int mode, PlayApiFrameCallback callback, void* user)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings || bufferSize <= 0 || (mode != PLAYAPI_MODE_REALTIME && mode != PLAYAPI_MODE_FILE))
        return 0;
    auto session = std::make_shared<CPlaySession>(port, settings, mode, size_t(bufferSize), callback, user);
    // Install comes before Start, so a session that loses the port to an existing one is dropped
    // without ever being started.
    if (!Table().Install(port, session))
        return 0; // the port is in use
    session->Start();
    return 1;
}

// Serves streams and files alike. The session leaves the table before it is shut down, so later
// calls on the port no longer find it; a second close finds nothing and returns 0. The object
// itself goes when its last holder lets go.
int ClosePort(int port)
{
    std::shared_ptr<CPlaySession> session = Table().Remove(port);
    if (!session)
        return 0;
    session->Shutdown();
    return 1;
}

// Runs fn on the port's session, holding a reference until fn returns. Without a session the
// result is the zero value of fn's return type: 0 for the int calls, 0.0f for PlayApi_GetPlayPos.
// Calls where zero must not stand for a closed port look the session up themselves.
template <typename Fn>
auto WithSession(int port, Fn fn) -> decltype(fn(std::declval<CPlaySession&>()))
{
    std::shared_ptr<CPlaySession> s = SessionOf(port);
    if (!s)
        return {};
    return fn(*s);
}
} // namespace

extern "C" {

int PlayApi_InitDDraw(int)
{
    return 1; // nothing to set up: pictures go out through the decoded-frame callback
}

// The mode is kept with the port for a later PlayApi_OpenStream, so it can be set before anything
// is open, and a session that exists already gets it at once.
int PlayApi_SetStreamOpenMode(int port, int mode)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings || (mode != PLAYAPI_MODE_REALTIME && mode != PLAYAPI_MODE_FILE))
        return 0;
    settings->openMode = mode;
    if (std::shared_ptr<CPlaySession> s = SessionOf(port))
        s->SetMode(mode);
    return 1;
}

// Ignores the header and takes the mode kept by PlayApi_SetStreamOpenMode. It registers no frame
// callback; a caller that wants pictures handed over uses PlayApi_OpenStreamEx.
int PlayApi_OpenStream(int port, const unsigned char*, int, int bufferSize)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings)
        return 0;
    return OpenStreamOn(port, bufferSize, settings->openMode.load(), nullptr, nullptr);
}

// The mode given here applies to this session and does not replace the one kept in the port's
// settings.
int PlayApi_OpenStreamEx(int port, int bufferSize, int mode, PlayApiFrameCallback callback, int, void* user)
{
    return OpenStreamOn(port, bufferSize, mode, callback, user);
}

int PlayApi_CloseStream(int port)
{
    return ClosePort(port);
}

int PlayApi_OpenFile(int, const char*)
{
    return 0; // files open through PlayApi_OpenFileEx, which carries the callbacks
}

// The mode is fixed to file playback whatever PlayApi_SetStreamOpenMode kept, and the buffer size
// of 0 is passed for files only. The two-value callback is ignored.
int PlayApi_OpenFileEx(int port, const char* path, PlayApiFileRefCallback, PlayApiFrameCallback callback, void* user)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings || !path || !*path)
        return 0;
    auto session = std::make_shared<CPlaySession>(port, settings, PLAYAPI_MODE_FILE, 0, callback, user);
    // Tried before the session is installed, so a path that is refused leaves the port as it was.
    // As with streams, the session starts only once it owns the port.
    if (!session->OpenFile(path, nullptr))
        return 0;
    if (!Table().Install(port, session))
        return 0;
    session->Start();
    return 1;
}

int PlayApi_CloseFile(int port)
{
    return ClosePort(port);
}

// The display target is ignored, since nothing is drawn here.
int PlayApi_StartPlay(int port, intptr_t)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.StartPlay()); });
}

int PlayApi_StopPlay(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.StopPlay()); });
}

int PlayApi_PlayFast(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.Faster()); });
}

int PlayApi_PlaySlow(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.Slower()); });
}

int PlayApi_PlayPause(int port, int pause)
{
    return WithSession(port, [pause](CPlaySession& s) { return int(s.Pause(pause != 0)); });
}

int PlayApi_PlayOneByOneForhead(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.StepForward()); });
}

int PlayApi_PlayOneByOneBack(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.StepBack()); });
}

float PlayApi_GetPlayPos(int port)
{
    return WithSession(port, [](CPlaySession& s) { return s.Position(); });
}

int PlayApi_SetPlayPos(int port, float position)
{
    return WithSession(port, [position](CPlaySession& s) { return int(s.SetPosition(position)); });
}

// Needs an open session, although the flag lives in the port's settings. It changes no other port,
// so several can have sound on together.
int PlayApi_PlaySound(int port)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings || !SessionOf(port))
        return 0;
    settings->sound = true;
    return 1;
}

// Turns off this port's sound alone and, unlike PlayApi_PlaySound, works without a session.
int PlayApi_StopSoundShare(int port)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings)
        return 0;
    settings->sound = false;
    return 1;
}

int PlayApi_StopSound(void)
{
    Table().StopAllSound();
    return 1;
}

int PlayApi_InputData(int port, const unsigned char* data, int length, int dataType)
{
    // Checked before the cast to size_t, where a negative length would turn into a huge one.
    if (!data || length <= 0)
        return 0;
    return WithSession(port, [&](CPlaySession& s) { return int(s.InputData(data, size_t(length), dataType)); });
}

// Recording belongs to one process-wide recorder, not to a port. The error text is not asked for,
// so the caller learns only success or failure.
int PlayApi_OpenAudioRecord(PlayApiAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength,
                            int, void* user)
{
    return int(CAudioRecorder::Instance().Open(callback, bitsPerSample, sampleRate, bufferLength, user, nullptr));
}

int PlayApi_CloseAudioRecord(void)
{
    return int(CAudioRecorder::Instance().Close());
}

int PlayApi_SetDisplayCallBack(int, void*, void*)
{
    return 0; // no display callback: pictures go out through the decoded-frame callback
}

int PlayApi_CatchPic(int port, const char* path, int pictureType)
{
    if (!path || !*path)
        return 0;
    return WithSession(port, [&](CPlaySession& s) { return int(s.CatchPicture(path, pictureType, nullptr)); });
}

// The region is ignored. All four values are checked before the first is stored, so a refused call
// changes nothing: 128 is accepted, 129 fails the whole call. No session is needed, as the values
// belong to the port.
int PlayApi_SetColor(int port, int, int brightness, int contrast, int saturation, int hue)
{
    SPortSettings* settings = Table().Settings(port);
    auto inRange = [](int v) { return v >= 0 && v <= 128; };
    if (!settings || !inRange(brightness) || !inRange(contrast) || !inRange(saturation) || !inRange(hue))
        return 0;
    settings->brightness = brightness;
    settings->contrast = contrast;
    settings->saturation = saturation;
    settings->hue = hue;
    return 1;
}

// All four pointers are required; if one is null, none of the others is written.
int PlayApi_GetColor(int port, int, int* brightness, int* contrast, int* saturation, int* hue)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings || !brightness || !contrast || !saturation || !hue)
        return 0;
    *brightness = settings->brightness;
    *contrast = settings->contrast;
    *saturation = settings->saturation;
    *hue = settings->hue;
    return 1;
}

// Returns -1 without a session, so that a closed port can be told from an empty buffer, which
// WithSession's 0 would not allow.
int PlayApi_GetBufferValue(int port, int kind)
{
    std::shared_ptr<CPlaySession> s = SessionOf(port);
    return s ? s->BufferValue(kind) : -1;
}

int PlayApi_GetSourceBufferRemain(int port)
{
    std::shared_ptr<CPlaySession> s = SessionOf(port);
    return s ? s->BufferValue(PLAYAPI_BUF_SOURCE_BYTES) : -1;
}

int PlayApi_ResetBuffer(int port, int kind)
{
    return WithSession(port, [kind](CPlaySession& s) { return int(s.ResetBuffer(kind)); });
}

int PlayApi_ResetSourceBuffer(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.ResetBuffer(PLAYAPI_BUF_SOURCE_BYTES)); });
}

int PlayApi_RefreshPlay(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.Refresh()); });
}

// Collects the answer in a local array first and copies it out only when it fits. An unknown code,
// a missing session, a null buffer or a short one returns 0 and leaves the caller's memory
// untouched.
int PlayApi_QueryInfo(int port, int code, void* buffer, int bufferLength, int* returnedLength)
{
    std::shared_ptr<CPlaySession> s = SessionOf(port);
    if (!s || !buffer)
        return 0;
    int32_t values[6] = {};
    int count = 1;
    switch (code) {
    case PLAYAPI_QUERY_PICTURE_TIME:
        // The one query that can itself fail; it fills all six values.
        if (!s->PictureTime(values))
            return 0;
        count = 6;
        break;
    case PLAYAPI_QUERY_PICTURE_COUNT: values[0] = s->PictureCount(); break;
    case PLAYAPI_QUERY_AUDIO_SAMPLES: values[0] = s->AudioSamples(); break;
    case PLAYAPI_QUERY_DROPPED: values[0] = s->DroppedCount(); break;
    case PLAYAPI_QUERY_DECODER_OPEN: values[0] = s->DecoderOpen() ? 1 : 0; break;
    case PLAYAPI_QUERY_HELD_BACK: values[0] = s->HeldBackCount(); break;
    case PLAYAPI_QUERY_DECODER_WARM: values[0] = s->DecoderWarm() ? 1 : 0; break;
    case PLAYAPI_QUERY_RECORD_FAILED: values[0] = s->RecordFailed() ? 1 : 0; break;
    case PLAYAPI_QUERY_OPEN_STATE: values[0] = s->OpenState(); break;
    default: return 0;
    }
    // The picture time needs 24 bytes, every other code 4.
    const int bytes = count * int(sizeof(int32_t));
    if (bufferLength < bytes)
        return 0;
    // Copied as bytes, so the caller's buffer need not be aligned for int32.
    std::memcpy(buffer, values, size_t(bytes));
    if (returnedLength)
        *returnedLength = bytes;
    return 1;
}

int PlayApi_GetH265(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.IsH265()); });
}

int PlayApi_StartDataRecord(int port, const char* path, int fileType)
{
    if (!path || !*path)
        return 0;
    return WithSession(port, [&](CPlaySession& s) { return int(s.StartRecord(path, fileType, nullptr)); });
}

int PlayApi_StopDataRecord(int port)
{
    return WithSession(port, [](CPlaySession& s) { return int(s.StopRecord()); });
}

int PlayApi_SetFileRefCallBack(int, void*, void*)
{
    return 0; // no file index callback: files are indexed when they are opened
}

// Kept with the port, so it can be set before opening. Callback and user pointer change under one
// lock, so a reader holding the same mutex never sees a new callback with an old user pointer.
int PlayApi_SetFileEndCallBack(int port, PlayApiFileEndCallback callback, void* user)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings)
        return 0;
    std::lock_guard<std::mutex> lock(settings->mutex);
    settings->fileEnd = callback;
    settings->fileEndUser = user;
    return 1;
}

int PlayApi_SetVolume(int port, int volume)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings)
        return 0;
    // Keeps the low 16 bits instead of refusing the call: 65535 stays as it is, 65536 becomes 0.
    settings->volume = volume & 0xFFFF;
    return 1;
}

// A port without settings also reads as 0, the same as a volume of zero.
int PlayApi_GetVolume(int port)
{
    SPortSettings* settings = Table().Settings(port);
    return settings ? settings->volume.load() : 0;
}

int PlayApi_SetDisplayBuf(int port, int count)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings || count < 1 || count > 50)
        return 0;
    settings->displayBuffers = count;
    return 1;
}

// The code decides how value is read: as a number for the display mode and picture by reference,
// as a pointer for the display block and the password. Settings go to the port and need no
// session.
int PlayApi_SetParam(int port, int code, intptr_t value)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings)
        return 0;
    switch (code) {
    case PLAYAPI_PARAM_DISPLAY_MODE:
        if (value < 0 || value > 2)
            return 0;
        settings->displayMode = int(value);
        return 1;
    // Only checks that the pointer is not null; the block is neither read nor stored.
    case PLAYAPI_PARAM_DISPLAY_BLOCK: return value != 0;
    case PLAYAPI_PARAM_PICTURE_BY_REFERENCE:
        // Values other than 0 and 1 are refused rather than taken as true.
        if (value != 0 && value != 1)
            return 0;
        settings->pictureByReference = value == 1;
        return 1;
    case PLAYAPI_PARAM_DECODE_PASSWORD: {
        // Only the derived key is kept, never the password itself.
        const char* text = reinterpret_cast<const char*>(value);
        // Stays default-constructed for a null password, which replaces the earlier key and so
        // clears it.
        SStreamKey key;
        // Reads at most 256 bytes, so only the first 256 of a longer password count. The key is
        // derived before the lock is taken, which is then held just for the assignment.
        if (text)
            key = CStreamCipher::DeriveKey(std::string(text, strnlen(text, 256)));
        std::lock_guard<std::mutex> lock(settings->mutex);
        settings->key = key;
        return 1;
    }
    default: return 0;
    }
}

// The pair is replaced under the settings lock for the same reason as in
// PlayApi_SetFileEndCallBack.
int PlayApi_SetNeedDecodePasswordCallbackFun(int port, PlayApiDecodePasswordCallback callback, void* user)
{
    SPortSettings* settings = Table().Settings(port);
    if (!settings)
        return 0;
    std::lock_guard<std::mutex> lock(settings->mutex);
    settings->password = callback;
    settings->passwordUser = user;
    return 1;
}

} // extern "C"

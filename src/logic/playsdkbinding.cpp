/*
 * Forwards the player calls to entry points of a loaded SDK library, looked up by name through
 * CSdkLibrary::Call on the handle stored at construction. CallBool runs through CallInt and reads
 * a result other than 0 as true; the buffer and volume readings hand the int back as it is, and
 * GetPlayPos asks for a float. No playback state is kept here: port numbers, buffers and callbacks
 * pass straight through, so the order of calls is up to the caller. The argument types handed on
 * are deduced from the members' parameters, which is why those declare exact widths.
 */
#include "logic/playsdkbinding.h"

#include "logic/sdklibrary.h"

// Defined in this source file although the header's CallBool uses it, so it can be instantiated
// from here alone; both are private. The 0 is the result of a call that cannot be made, so a
// caller sees a missing entry point and one that returned 0 as the same thing.
template <typename... Args>
int CPlaySdk::CallInt(const char* name, Args... args)
{
    return CSdkLibrary::Call<int>(m_library, name, 0, args...);
}

// Takes no ownership: there is no destructor that unloads the library, so whoever loaded it keeps
// it loaded for as long as calls are made through this object.
CPlaySdk::CPlaySdk(int sdkNumber, void* library) : m_library(library), m_sdkNumber(sdkNumber)
{
}

bool CPlaySdk::InitDDraw(int value)
{
    return CallBool("PlayApi_InitDDraw", value);
}

bool CPlaySdk::SetStreamOpenMode(int port, int mode)
{
    return CallBool("PlayApi_SetStreamOpenMode", port, mode);
}

bool CPlaySdk::OpenStream(int port, const unsigned char* header, int headerLength, int bufferSize)
{
    return CallBool("PlayApi_OpenStream", port, header, headerLength, bufferSize);
}

bool CPlaySdk::OpenStreamEx(int port, int bufferSize, int mode, PlaySdkFrameCallback callback, int reserved, void* user)
{
    return CallBool("PlayApi_OpenStreamEx", port, bufferSize, mode, callback, reserved, user);
}

bool CPlaySdk::CloseStream(int port)
{
    return CallBool("PlayApi_CloseStream", port);
}

bool CPlaySdk::OpenFile(int port, const char* path)
{
    return CallBool("PlayApi_OpenFile", port, path);
}

bool CPlaySdk::OpenFileEx(int port, const char* path, PlaySdkFileRefCallback refCallback, PlaySdkFrameCallback callback,
                          void* user)
{
    return CallBool("PlayApi_OpenFileEx", port, path, refCallback, callback, user);
}

bool CPlaySdk::CloseFile(int port)
{
    return CallBool("PlayApi_CloseFile", port);
}

// The target is pointer-wide, so a window handle keeps all its bits on a 64-bit platform; an int
// parameter would cut it.
bool CPlaySdk::StartPlay(int port, intptr_t displayTarget)
{
    return CallBool("PlayApi_StartPlay", port, displayTarget);
}

bool CPlaySdk::StopPlay(int port)
{
    return CallBool("PlayApi_StopPlay", port);
}

bool CPlaySdk::PlayFast(int port)
{
    return CallBool("PlayApi_PlayFast", port);
}

bool CPlaySdk::PlaySlow(int port)
{
    return CallBool("PlayApi_PlaySlow", port);
}

bool CPlaySdk::PlayPause(int port, bool pause)
{
    // Converted so that the argument pack deduces int and not bool: true goes out as 1, false as
    // 0.
    return CallBool("PlayApi_PlayPause", port, int(pause));
}

bool CPlaySdk::PlayOneByOneForhead(int port)
{
    return CallBool("PlayApi_PlayOneByOneForhead", port);
}

bool CPlaySdk::PlayOneByOneBack(int port)
{
    return CallBool("PlayApi_PlayOneByOneBack", port);
}

// Goes round CallInt, because a float result read as an int would be wrong. A 0.0 can mean either
// the position 0 or an entry point that is not there.
float CPlaySdk::GetPlayPos(int port)
{
    return CSdkLibrary::Call<float>(m_library, "PlayApi_GetPlayPos", 0.0f, port);
}

// The position stays a float on its way through the template; a C ellipsis would have promoted it
// to double.
bool CPlaySdk::SetPlayPos(int port, float position)
{
    return CallBool("PlayApi_SetPlayPos", port, position);
}

bool CPlaySdk::PlaySound(int port)
{
    return CallBool("PlayApi_PlaySound", port);
}

bool CPlaySdk::StopSoundShare(int port)
{
    return CallBool("PlayApi_StopSoundShare", port);
}

bool CPlaySdk::StopSound()
{
    return CallBool("PlayApi_StopSound");
}

bool CPlaySdk::InputData(int port, const unsigned char* data, int length, int dataType)
{
    return CallBool("PlayApi_InputData", port, data, length, dataType);
}

bool CPlaySdk::OpenAudioRecord(PlaySdkAudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                               int bufferLength, int reserved, void* user)
{
    return CallBool("PlayApi_OpenAudioRecord", callback, bitsPerSample, sampleRate, bufferLength, reserved, user);
}

bool CPlaySdk::CloseAudioRecord()
{
    return CallBool("PlayApi_CloseAudioRecord");
}

// The callback is an untyped pointer, so the compiler does not check its signature as it does for
// SetFileEndCallBack.
bool CPlaySdk::SetDisplayCallBack(int port, void* callback, void* user)
{
    return CallBool("PlayApi_SetDisplayCallBack", port, callback, user);
}

bool CPlaySdk::CatchPic(int port, const char* path, int pictureType)
{
    return CallBool("PlayApi_CatchPic", port, path, pictureType);
}

bool CPlaySdk::SetColor(int port, int region, int brightness, int contrast, int saturation, int hue)
{
    return CallBool("PlayApi_SetColor", port, region, brightness, contrast, saturation, hue);
}

// Without the entry point the four outputs stay untouched, so a caller sets its own defaults and
// checks the result before using them.
bool CPlaySdk::GetColor(int port, int region, int* brightness, int* contrast, int* saturation, int* hue)
{
    return CallBool("PlayApi_GetColor", port, region, brightness, contrast, saturation, hue);
}

int CPlaySdk::GetBufferValue(int port, int kind)
{
    return CallInt("PlayApi_GetBufferValue", port, kind);
}

int CPlaySdk::GetSourceBufferRemain(int port)
{
    return CallInt("PlayApi_GetSourceBufferRemain", port);
}

bool CPlaySdk::ResetBuffer(int port, int kind)
{
    return CallBool("PlayApi_ResetBuffer", port, kind);
}

bool CPlaySdk::ResetSourceBuffer(int port)
{
    return CallBool("PlayApi_ResetSourceBuffer", port);
}

bool CPlaySdk::RefreshPlay(int port)
{
    return CallBool("PlayApi_RefreshPlay", port);
}

bool CPlaySdk::QueryInfo(int port, int code, void* buffer, int bufferLength, int* returnedLength)
{
    return CallBool("PlayApi_QueryInfo", port, code, buffer, bufferLength, returnedLength);
}

bool CPlaySdk::GetH265(int port)
{
    return CallBool("PlayApi_GetH265", port);
}

bool CPlaySdk::StartDataRecord(int port, const char* path, int fileType)
{
    return CallBool("PlayApi_StartDataRecord", port, path, fileType);
}

bool CPlaySdk::StopDataRecord(int port)
{
    return CallBool("PlayApi_StopDataRecord", port);
}

bool CPlaySdk::SetFileRefCallBack(int port, void* callback, void* user)
{
    return CallBool("PlayApi_SetFileRefCallBack", port, callback, user);
}

bool CPlaySdk::SetFileEndCallBack(int port, PlaySdkFileEndCallback callback, void* user)
{
    return CallBool("PlayApi_SetFileEndCallBack", port, callback, user);
}

bool CPlaySdk::SetVolume(int port, int volume)
{
    return CallBool("PlayApi_SetVolume", port, volume);
}

int CPlaySdk::GetVolume(int port)
{
    return CallInt("PlayApi_GetVolume", port);
}

bool CPlaySdk::SetDisplayBuf(int port, int count)
{
    return CallBool("PlayApi_SetDisplayBuf", port, count);
}

// The value is widened to intptr_t by this parameter, before the argument pack is deduced:
// SetParam(port, kPlaySdkParamPictureByReference, 1) passes a pointer-wide 1.
bool CPlaySdk::SetParam(int port, int code, intptr_t value)
{
    return CallBool("PlayApi_SetParam", port, code, value);
}

bool CPlaySdk::SetNeedDecodePasswordCallbackFun(int port, PlaySdkDecodePasswordCallback callback, void* user)
{
    return CallBool("PlayApi_SetNeedDecodePasswordCallbackFun", port, callback, user);
}

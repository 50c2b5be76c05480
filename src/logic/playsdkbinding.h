#pragma once

#include <cstdint>

// Callbacks handed to a player SDK.
typedef void (*PlaySdkFrameCallback)(int port, const unsigned char* data, int length, int width, int height, int kind,
                                     int stamp, void* user);
typedef void (*PlaySdkDecodePasswordCallback)(int port, int value, void* user);
typedef void (*PlaySdkFileEndCallback)(int port, void* user);
typedef void (*PlaySdkAudioCaptureCallback)(const void* data, int length, void* user);
typedef void (*PlaySdkFileRefCallback)(int port, void* user);

// Pictures by reference, for a player that offers them: after SetParam(port,
// kPlaySdkParamPictureByReference, 1) succeeds, the decoded-frame callback's kind
// kPlaySdkFramePicture means its data points to an SPlaySdkPicture (the library's C layout).
// keep() holds the planes past the callback, until release().
constexpr int kPlaySdkParamPictureByReference = 21;
constexpr int kPlaySdkFramePicture = 4;
struct SPlaySdkPicture
{
    const unsigned char* plane[3]; // Y, U, V of 4:2:0
    int stride[3];
    int width;
    int height;
    SPlaySdkPicture* (*keep)(const SPlaySdkPicture* picture);
    void (*release)(SPlaySdkPicture* picture);
    void* owner;
};

// QueryInfo: pictures delivered since the open (int32).
constexpr int kPlaySdkQueryPictureCount = 2;
// QueryInfo: how far a file's open got (int32): the player reads the file on its own thread.
constexpr int kPlaySdkQueryOpenState = 9;
constexpr int kPlaySdkOpenOpening = 0;
constexpr int kPlaySdkOpenPlaying = 1; // playing while the rest of its index is read
constexpr int kPlaySdkOpenIndexed = 2;
// Below 0: failed, -1 missing, -2 unreadable, -3 no recording, -4 no video, -5 no picture, -6 too long.

// The binding of one loaded player SDK library (class CPlaySdk): one member per entry point, named
// as the entry point without "PlayApi_". Each call looks the entry point up by name; a missing
// library or entry point gives false, 0 or 0.0 without a call. Nothing is traced.
class CPlaySdk
{
public:
    // Records the two values; calls nothing.
    CPlaySdk(int sdkNumber, void* library);
    CPlaySdk(const CPlaySdk&) = delete;
    CPlaySdk& operator=(const CPlaySdk&) = delete;

    void* Library() const { return m_library; }
    int SdkNumber() const { return m_sdkNumber; }

    bool InitDDraw(int value);
    bool SetStreamOpenMode(int port, int mode);
    bool OpenStream(int port, const unsigned char* header, int headerLength, int bufferSize);
    bool OpenStreamEx(int port, int bufferSize, int mode, PlaySdkFrameCallback callback, int reserved, void* user);
    bool CloseStream(int port);
    bool OpenFile(int port, const char* path);
    bool OpenFileEx(int port, const char* path, PlaySdkFileRefCallback refCallback, PlaySdkFrameCallback callback,
                    void* user);
    bool CloseFile(int port);
    bool StartPlay(int port, intptr_t displayTarget);
    bool StopPlay(int port);
    bool PlayFast(int port);
    bool PlaySlow(int port);
    bool PlayPause(int port, bool pause);
    bool PlayOneByOneForhead(int port);
    bool PlayOneByOneBack(int port);
    float GetPlayPos(int port);
    bool SetPlayPos(int port, float position);
    bool PlaySound(int port);
    bool StopSoundShare(int port);
    bool StopSound();
    bool InputData(int port, const unsigned char* data, int length, int dataType);
    bool OpenAudioRecord(PlaySdkAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength,
                         int reserved, void* user);
    bool CloseAudioRecord();
    bool SetDisplayCallBack(int port, void* callback, void* user);
    bool CatchPic(int port, const char* path, int pictureType);
    bool SetColor(int port, int region, int brightness, int contrast, int saturation, int hue);
    bool GetColor(int port, int region, int* brightness, int* contrast, int* saturation, int* hue);
    int GetBufferValue(int port, int kind);
    int GetSourceBufferRemain(int port);
    bool ResetBuffer(int port, int kind);
    bool ResetSourceBuffer(int port);
    bool RefreshPlay(int port);
    bool QueryInfo(int port, int code, void* buffer, int bufferLength, int* returnedLength);
    bool GetH265(int port);
    bool StartDataRecord(int port, const char* path, int fileType);
    bool StopDataRecord(int port);
    bool SetFileRefCallBack(int port, void* callback, void* user);
    bool SetFileEndCallBack(int port, PlaySdkFileEndCallback callback, void* user);
    bool SetVolume(int port, int volume);
    int GetVolume(int port);
    bool SetDisplayBuf(int port, int count);
    bool SetParam(int port, int code, intptr_t value);
    bool SetNeedDecodePasswordCallbackFun(int port, PlaySdkDecodePasswordCallback callback, void* user);

private:
    template <typename... Args>
    int CallInt(const char* name, Args... args);
    template <typename... Args>
    bool CallBool(const char* name, Args... args)
    {
        return CallInt(name, args...) != 0;
    }

    void* m_library;
    int32_t m_sdkNumber;
};

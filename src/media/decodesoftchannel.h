#pragma once

#include "core/filesinuse.h"
#include "media/decodechannel.h"

#include <QByteArray>

#include <mutex>

class CPlaySdk;

// A decode channel over a player SDK library (CPlaySdk) chosen at open time. Every operation goes
// to the player that opened the port; without one it gives false or 0 and calls nothing.
class CDecodeSoftChannel : public CDecodeChannel
{
    Q_OBJECT

public:
    explicit CDecodeSoftChannel(int port);
    ~CDecodeSoftChannel() override;

    bool OpenStream(int ignored, int deviceSdk, bool live) override;
    bool CloseStream(int ignored) override;
    bool OpenFile(int ignored, int ignored2, const char* pathUtf8) override;
    bool CloseFile(int ignored) override;
    bool StartPlay(intptr_t displayTarget) override;
    bool StopPlay(int ignored) override;
    bool InputData(int ignored, const unsigned char* data, int length, int dataType) override;
    bool PlaySound(int ignored) override;
    bool StopSoundShare(int ignored) override;
    bool CatchPic(int ignored, const char* path, int pictureType) override;
    bool SetColor(int ignored, int brightness, int contrast, int saturation, int hue) override;
    bool GetColor(int ignored, int* brightness, int* contrast, int* saturation, int* hue) override;
    bool PlayFast(int ignored) override;
    bool PlaySlow(int ignored) override;
    bool Pause(int ignored, bool pause) override;
    bool SetPlayPos(int ignored, float position) override;
    float GetPlayPos(int ignored) override;
    bool StepForward(int ignored) override;
    bool StepBackward(int ignored) override;
    int GetBufferValue(int ignored, int kind) override;
    int GetSourceBufferRemain(int ignored) override;
    bool ResetSourceBuffer(int ignored) override;
    bool ResetBuffers(int ignored) override;
    bool RefreshPlay(int ignored) override;
    bool QueryInfo(int ignored, int code, void* buffer, int bufferLength, int* returnedLength) override;
    bool IsH265() override;
    bool StartDataRecord(int ignored, const char* path, int format) override;
    bool StopDataRecord(int ignored) override;
    bool SetVolume(int ignored, int volume) override;
    int GetVolume(int ignored) override;
    bool SetParam(int ignored, int id, intptr_t value) override;
    // The callback runs on the channel's thread (the GUI thread), never inside the player's own
    // callback, so it may stop, close and reopen this port.
    bool SetFileEndCallBack(int ignored, PlaySdkFileEndCallback callback, void* user) override;
    bool SetNeedDecodePasswordCallback(int ignored, PlaySdkDecodePasswordCallback callback, void* user) override;

    int PauseFlag() const { return m_pause.load(); }
    // The file a recording of this port writes, from its start until its close has returned
    // (empty when none): a close held by its folder still names it.
    QString RecordPath() const;

    // The player SDK number that decodes a file: "avi" and "mp4" files are player 0's; other
    // names start with the device SDK number that recorded them ("7_..."), mapped through the
    // decoder table; a file that starts with the "264DV" marker is player 0's whatever its name.
    static int ChoosePlayerForFile(const QByteArray& pathUtf8);

    // kind kPlaySdkFramePicture, from a player that agreed to hand pictures by reference: data is
    // an SPlaySdkPicture whose planes the windows keep without copying. Anything else: one
    // contiguous I420 picture, valid during the call.
    static void DecodeCallback(int port, const unsigned char* data, int length, int width, int height, int kind, int,
                               void* user);

private:
    CPlaySdk* Player() const;
    static int DecoderOf(int deviceSdk);
    // After an open: the decode-password callback goes to the player that decodes this port.
    void RegisterPasswordCallback(CPlaySdk* sdk);
    // Before an open: asks the player for pictures by reference.
    void AskForPicturesByReference(CPlaySdk* sdk);
    static void FileEndTrampoline(int port, void* user);
    void SetRecordPath(const QString& path);

    std::atomic<int> m_pause{0};
    std::atomic<bool> m_byReference{false};
    std::mutex m_callbackMutex;
    PlaySdkFileEndCallback m_fileEnd = nullptr;
    void* m_fileEndUser = nullptr;
    PlaySdkDecodePasswordCallback m_password = nullptr;
    void* m_passwordUser = nullptr;
    CFilesInUse::Hold m_fileHold; // the file open for playback
    mutable std::mutex m_recordPathMutex;
    QString m_recordPath;
};

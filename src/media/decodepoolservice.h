#pragma once

#include "logic/decodeservice.h"

class CDecodeChannel;
class CDecodeChannelPool;

// The logic layer's view of the decode channels, over the process-wide channel pool. The pool is
// looked up on every call: the main window destroys it and a later one makes a new one.
class CDecodePoolService : public CDecodeService
{
public:
    CDecodePoolService() = default;

    // Creates the pool's channels when it has none, and installs one service for the process
    // (also as the logic layer's instance). Idempotent; safe from any thread.
    static CDecodePoolService* Install();
    // Installs null and deletes the service; the pool stays.
    static void Uninstall();

    int AcquirePort() override;
    void ReleasePort(int port) override;
    bool HasChannel(int port) const override;
    uint64_t ClaimPort(int port, const std::function<bool()>& open) override;
    bool ReleaseClaim(int port, uint64_t holder) override;
    void AddWindow(int port, int windowId, int kind) override;
    int RemoveWindow(int port, int windowId, int value) override;
    void RemoveAllWindows(int port) override;
    int WindowCount(int port) const override;
    bool HasWindow(int port, int windowId) const override;
    bool OpenStream(int port, int deviceSdk, bool live) override;
    bool CloseStream(int port) override;
    bool IsStreamOpen(int port) const override;
    bool StartPlay(int port, intptr_t displayTarget) override;
    bool StopPlay(int port) override;
    bool InputData(int port, const unsigned char* data, int length, int dataType) override;
    bool Pause(int port, bool pause) override;
    bool QueryPlayTime(int port, int32_t fields[6]) override;
    bool PlaySound(int port) override;
    bool CatchPic(int port, const char* pathUtf8, int pictureType) override;
    bool SetColor(int port, int brightness, int contrast, int saturation, int hue) override;
    bool GetColor(int port, int* brightness, int* contrast, int* saturation, int* hue) override;
    bool SetVolume(int port, int volume) override;
    int GetVolume(int port) override;
    bool IsH265(int port) override;
    bool StartDataRecord(int port, const char* pathUtf8, int format) override;
    bool StopDataRecord(int port) override;
    bool DataRecordFailed(int port) override;
    void DrawRect(int port, int windowId, QPoint p1, QPoint p2) override;
    void SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool enable) override;
    void SetDrawBack(int port, int windowId, int pairId) override;

private:
    static CDecodeChannelPool* Pool();
    CDecodeChannel* Channel(int port) const;
};

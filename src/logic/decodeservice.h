#pragma once

#include <QPoint>

#include <atomic>
#include <cstdint>
#include <functional>

// The decode channels as the live and playback sessions need them, addressed by player port
// (live ports 0..63, playback window n on port n + 75). Windows are the registry ids of video
// windows. The media library implements it over its channel pool and installs it with
// SetInstance; until one is installed nothing can be opened.
class CDecodeService
{
public:
    static constexpr int kPlaybackPortBase = 75;

    virtual ~CDecodeService() = default;

    // Finds and marks a free live port in one step; -1 when none is free.
    virtual int AcquirePort() = 0;
    virtual void ReleasePort(int port) = 0;
    // Whether the port has a decode channel.
    virtual bool HasChannel(int port) const = 0;

    // The holder of a port (see CDecodeChannel::Claim): the claim closes what the last holder
    // left open and runs open for the new one before any other claim can come between; a
    // release by a holder that was displaced since does nothing. 0: no channel, or open failed
    // (what it opened is closed again).
    virtual uint64_t ClaimPort(int port, const std::function<bool()>& open) = 0;
    virtual bool ReleaseClaim(int port, uint64_t holder) = 0;

    virtual void AddWindow(int port, int windowId, int kind) = 0;
    // The number of windows still attached.
    virtual int RemoveWindow(int port, int windowId, int value) = 0;
    virtual void RemoveAllWindows(int port) = 0;
    virtual int WindowCount(int port) const = 0;
    virtual bool HasWindow(int port, int windowId) const = 0;

    virtual bool OpenStream(int port, int deviceSdk, bool live) = 0;
    virtual bool CloseStream(int port) = 0;
    virtual bool IsStreamOpen(int port) const = 0;
    virtual bool StartPlay(int port, intptr_t displayTarget) = 0;
    virtual bool StopPlay(int port) = 0;
    // Stream-data hot path: no allocation, no copy.
    virtual bool InputData(int port, const unsigned char* data, int length, int dataType) = 0;
    virtual bool Pause(int port, bool pause) = 0;
    // Local date and time of the picture on screen (six int32: year .. second).
    virtual bool QueryPlayTime(int port, int32_t fields[6]) = 0;

    virtual bool PlaySound(int port) = 0;
    virtual bool CatchPic(int port, const char* pathUtf8, int pictureType) = 0;
    virtual bool SetColor(int port, int brightness, int contrast, int saturation, int hue) = 0;
    virtual bool GetColor(int port, int* brightness, int* contrast, int* saturation, int* hue) = 0;
    virtual bool SetVolume(int port, int volume) = 0;
    virtual int GetVolume(int port) = 0;
    virtual bool IsH265(int port) = 0;
    virtual bool StartDataRecord(int port, const char* pathUtf8, int format) = 0;
    virtual bool StopDataRecord(int port) = 0;
    // The data record on the port could not write its file (a full disk, a lost drive): it took
    // nothing since, and its file ends where the write failed.
    virtual bool DataRecordFailed(int port) = 0;
    virtual void DrawRect(int port, int windowId, QPoint p1, QPoint p2) = 0;
    virtual void SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool enable) = 0;
    // Hands the draw-back pair registered under pairId (a registry entry the media library
    // defines) to the renderer of the window on the port. The entry leaves the registry in any
    // case, also when the port (-1: none) has no channel or the window is not on it.
    virtual void SetDrawBack(int port, int windowId, int pairId) = 0;

    static CDecodeService* Instance() { return s_instance.load(std::memory_order_acquire); }
    // The owner keeps the service alive while it is installed and installs null before it goes.
    static void SetInstance(CDecodeService* service) { s_instance.store(service, std::memory_order_release); }

private:
    static inline std::atomic<CDecodeService*> s_instance{nullptr};
};

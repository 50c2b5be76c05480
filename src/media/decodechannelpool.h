#pragma once

#include "logic/playsdkbinding.h"
#include "media/pooltalkaudio.h"

#include <QStringList>
#include <QtGlobal>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

class CDecodeChannel;
class CDecodeSoftChannel;

// Owner of the decode channels (channel index = player port) and allocator of the live ports
// 0..63; playback window n uses channel n + 75. Also the player services that belong to no
// channel: the talk-audio port, microphone capture and the decode-password notice.
class CDecodeChannelPool
{
public:
    static constexpr int kMaxChannels = 90;
    static constexpr int kLivePorts = 64;
    static constexpr int kPlaybackBase = 75;

    // Created on first call; safe from any thread.
    static CDecodeChannelPool* GetInstance();
    // Stops every open port (no player callback runs afterwards) and deletes the pool. A close
    // CloseWithin left is waited for first.
    static void DestroyInstance();
    // The program's close: every open port is closed on a thread of its own, waited for at most
    // ms. True when all closed; the pool is then deleted unless keep (a thread left at the close
    // still uses it). False when a close did not return in time (a recording's folder does not
    // answer, or a thread left at the close holds the port): that close and the pool are left,
    // never freed, and unclosed gets the files still being recorded.
    static bool CloseWithin(int ms, bool keep, QStringList* unclosed = nullptr);
    static constexpr int kCloseWaitMs = 2000;

    CDecodeChannelPool();
    ~CDecodeChannelPool();
    CDecodeChannelPool(const CDecodeChannelPool&) = delete;
    CDecodeChannelPool& operator=(const CDecodeChannelPool&) = delete;

    bool CreateChannels(int count);
    // Stops and closes every open port; the channels stay.
    void CloseChannels();
    // The files the channels' recordings write now.
    QStringList RecordPaths() const;
    CDecodeChannel* GetChannel(int index) const;

    // Lowest free live port into *out (0), or -1 when none is free; does not mark it.
    int GetFreePort(int* out);
    // flag 0: in use, 1: free. Ports outside 0..63 are ignored. Always 0.
    int SetPortFlag(int port, int flag);
    // Finds and marks a free live port in one step, so two openers never get the same port;
    // -1 when none is free. ReleasePort gives it back.
    int AcquirePort();
    void ReleasePort(int port);

    bool OpenTalkAudioPort(int port, int deviceSdk);
    bool CloseTalkAudioPort(int port, int deviceSdk);
    bool InputTalkAudio(int port, int deviceSdk, const unsigned char* data, int length, int dataType);
    bool OpenAudioCapture(PlaySdkAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength,
                          int reserved, void* user, int deviceSdk);
    bool CloseAudioCapture(int deviceSdk);

    static void DecodePasswordCallback(int port, int value, void* user);
    // Player thread: a stream needs a decode password. The same request on the same port is
    // reported at most once in 11 seconds.
    void OnNeedDecodePassword(int port, int value);
    // Seconds since 1970 (tests inject their own clock).
    void SetClock(std::function<qint64()> clock);
    // The first window attached to the channel of a port (0: none), for the password prompt.
    int WindowOfPort(int port) const;

private:
    CPlaySdk* TalkPlayer(int deviceSdk) const;

    std::array<CDecodeSoftChannel*, kMaxChannels> m_channels{};
    int m_count = 0;
    std::array<char, kLivePorts> m_portFree;
    mutable std::mutex m_portMutex;
    std::mutex m_throttleMutex;
    std::map<int, std::pair<int, qint64>> m_throttle; // port -> {last value, time of the notice}
    std::function<qint64()> m_clock;
    CPoolTalkAudio m_talkAudio{this};
};

// Sound off on every loaded player; true when at least one is loaded and every one agreed.
bool StopAllSound();

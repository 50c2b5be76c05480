#pragma once
// What a device's media streams (live, talk, playback) take from the hub that owns them.
#include "frameheader.h"
#include "loopcache.h"
#include "streamcipher.h"

#include <functional>

class QObject;

class CStreamHost
{
public:
    virtual ~CStreamHost() = default;

    // Live pictures: the loop for (channel, stream type 1 main / 2 sub), answered on this thread.
    virtual void Loop(int channel, int streamType, QObject* context, std::function<void(LoopPtr)> done) = 0;
    virtual int Fps() const = 0;
    // Key of protected streams (valid only when the roster gives a stream password).
    virtual const SStreamKey& Key() const = 0;
    virtual EMediaCodec AudioCodec() const = 0;
    virtual bool DeviceStalled() const = 0;
    virtual bool ChannelStalled(int channel) const = 0;
    // Downloads of the channel stop sending once this share of their range (percent, 1-99) is
    // sent; 0 none.
    virtual int DownloadStallPercent(int channel) const = 0;
    virtual void CountTalk(bool good, int bytes) = 0;
};

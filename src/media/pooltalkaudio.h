#pragma once

#include "logic/talkaudioservice.h"

class CDecodeChannelPool;

// The talk session's view of the decode pool: microphone capture and the talk-audio port. The
// pool owns one and installs it for as long as the pool lives.
class CPoolTalkAudio : public CTalkAudioService
{
public:
    explicit CPoolTalkAudio(CDecodeChannelPool* pool) : m_pool(pool) {}

    bool OpenAudioCapture(CaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength, int reserved,
                          void* user, int sdkNumber) override;
    void CloseAudioCapture(int sdkNumber) override;
    bool OpenTalkAudioPort(int port, int sdkNumber) override;
    void CloseTalkAudioPort(int port, int sdkNumber) override;
    bool InputTalkAudio(int port, int sdkNumber, const void* data, int length, int dataType) override;

private:
    CDecodeChannelPool* m_pool;
};

/*
 * Forwards the talk session's calls to the decode pool and returns its results, holding no state
 * but the pool pointer, which must stay valid for every call.
 */
#include "media/pooltalkaudio.h"

#include "media/decodechannelpool.h"

bool CPoolTalkAudio::OpenAudioCapture(CaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength,
                                      int reserved, void* user, int sdkNumber)
{
    return m_pool->OpenAudioCapture(callback, bitsPerSample, sampleRate, bufferLength, reserved, user, sdkNumber);
}

void CPoolTalkAudio::CloseAudioCapture(int sdkNumber)
{
    m_pool->CloseAudioCapture(sdkNumber);
}

bool CPoolTalkAudio::OpenTalkAudioPort(int port, int sdkNumber)
{
    return m_pool->OpenTalkAudioPort(port, sdkNumber);
}

void CPoolTalkAudio::CloseTalkAudioPort(int port, int sdkNumber)
{
    m_pool->CloseTalkAudioPort(port, sdkNumber);
}

bool CPoolTalkAudio::InputTalkAudio(int port, int sdkNumber, const void* data, int length, int dataType)
{
    // The cast changes only the pointer type: the pool gets the caller's own buffer, with no copy
    // made here.
    return m_pool->InputTalkAudio(port, sdkNumber, static_cast<const unsigned char*>(data), length, dataType);
}

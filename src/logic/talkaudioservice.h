#pragma once

#include <atomic>

// Microphone capture and the playback port of the device's audio, as the talk session needs
// them. The decode channel pool implements it and installs itself with SetInstance; until one is
// installed nobody can talk (Start fails).
class CTalkAudioService
{
public:
    // Receives captured PCM buffers of the requested length on the capture thread.
    typedef void (*CaptureCallback)(const void* data, int length, void* user);

    virtual ~CTalkAudioService() = default;

    // Opens microphone capture through the player SDK that serves the device SDK number.
    virtual bool OpenAudioCapture(CaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength,
                                  int reserved, void* user, int sdkNumber) = 0;
    // Ends the capture; no callback runs once it has returned.
    virtual void CloseAudioCapture(int sdkNumber) = 0;
    // Opens the player port for the device's audio; on failure nothing stays open.
    virtual bool OpenTalkAudioPort(int port, int sdkNumber) = 0;
    virtual void CloseTalkAudioPort(int port, int sdkNumber) = 0;
    // Feeds audio received from the device into that port.
    virtual bool InputTalkAudio(int port, int sdkNumber, const void* data, int length, int dataType) = 0;

    static CTalkAudioService* Instance() { return s_instance.load(std::memory_order_acquire); }
    // The owner keeps the service alive while it is installed and installs null before it goes.
    static void SetInstance(CTalkAudioService* service) { s_instance.store(service, std::memory_order_release); }

private:
    static inline std::atomic<CTalkAudioService*> s_instance{nullptr};
};

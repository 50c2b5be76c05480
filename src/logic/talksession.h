#pragma once

#include "data/runtimetypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CNetSdk;
class COrganizationData;
class CSdkManager;
class CTalkAudioService;
struct DEVICE_INFO;

// One two-way voice talk with a device: microphone buffers go to the device as talk packets
// (PCM or G.711), the device's audio goes to the talk playback port.
//
// Threads: Start and Stop run on the talk module's thread, Send on the capture thread, Receive on
// a device SDK thread. The talk handle is the only state they share.
class CTalkSession
{
public:
    static constexpr int kSendBufferSize = 4096;
    static constexpr int kPacketHeaderSize = 8;
    // Codec byte of the packet header.
    static constexpr uint8_t kCodecPcm8 = 7;
    static constexpr uint8_t kCodecPcm16 = 12;
    static constexpr uint8_t kCodecALaw = 14;
    static constexpr uint8_t kCodecULaw = 10;

    CTalkSession(COrganizationData* store, CSdkManager* sdks, CTalkAudioService* audio);
    ~CTalkSession();
    CTalkSession(const CTalkSession&) = delete;
    CTalkSession& operator=(const CTalkSession&) = delete;

    void SetDeviceId(int id) { m_deviceId = id; }
    int DeviceId() const { return m_deviceId; }
    void SetAudioType(int type) { m_audioType = type; }
    int AudioType() const { return m_audioType; }
    int TalkHandle() const { return m_talkHandle.load(); }
    int PlaybackPort() const { return m_port; }

    bool Start();
    bool Stop();
    // A captured buffer: wrapped into a talk packet and sent to the device.
    void Send(const uint8_t* data, int length);
    // Audio from the device: into the talk playback port.
    void Receive(int talkHandle, const void* data, int length, int dataType);

    // Builds the talk packet of one captured buffer into out (kSendBufferSize bytes) and returns
    // its length. PCM bytes are offset by 0x80 each; G.711 types take 16-bit samples; any other
    // type gives 0 (an empty packet). A payload that does not fit the buffer is cut.
    static int BuildPacket(int audioType, int bitsPerSample, const uint8_t* data, int length, uint8_t* out);

    // Capture length and playback port of an audio type.
    static int CaptureLengthOf(int audioType);
    static int PortOf(int audioType);

private:
    static void OnCapture(const void* data, int length, void* user);
    static void OnTalkAudio(int talkHandle, void* data, int length, int dataType, void* user);

    COrganizationData* m_store;
    CSdkManager* m_sdks;
    CTalkAudioService* m_audio;

    int m_audioType = 2;
    int m_deviceId = 0;
    std::atomic<int> m_talkHandle{0};
    int m_port = 100;
    std::unique_ptr<DEVICE_INFO> m_device; // copy taken at start, cleared at stop
    CNetSdk* m_sdk = nullptr;              // binding of the copy's SDK number
    int m_sdkNumber = 0;
    std::vector<uint8_t> m_sendBuffer; // touched by the capture thread only
    TALK_PARAM m_param{};
    int m_sampleRate = 0;
    int m_bitsPerSample = 0;
};

/*
 * Runs a two-way talk with a device: microphone buffers are encoded, framed and sent, and the
 * device's audio goes to a player port. Start opens the capture, the port and the talk in that
 * order and undoes the earlier steps when a later one fails. The atomic talk handle gates both
 * directions, since Send and Receive drop audio while it is 0. A set m_device marks a session that
 * Stop has to close.
 */
#include "logic/talksession.h"

#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "logic/g711encoder.h"
#include "logic/netsdk.h"
#include "logic/sdkmanager.h"
#include "logic/talkaudioservice.h"

#include <algorithm>
#include <cstring>

namespace {

enum TalkAudioType {
    kPcm0 = 0,
    kPcm1 = 1,
    kALaw = 2,
    kULaw = 4
};

} // namespace

CTalkSession::CTalkSession(COrganizationData* store, CSdkManager* sdks, CTalkAudioService* audio)
    : m_store(store), m_sdks(sdks), m_audio(audio)
{
}

CTalkSession::~CTalkSession()
{
    // The capture and the talk hold this object as a raw user pointer, so both must end before its
    // members go.
    Stop();
}

int CTalkSession::CaptureLengthOf(int audioType)
{
    switch (audioType) {
    case 2: return 960;
    case 3:
    case 4: return 320;
    default: return 1024;
    }
}

int CTalkSession::PortOf(int audioType)
{
    return audioType == 0 ? 100 : 99;
}

bool CTalkSession::Start()
{
    if (!m_audio)
        return false;
    {
        CDeviceRef dev(m_store->GetDevice(m_deviceId));
        if (!dev)
            return false;
        // A copy of the record gives the session its own login handle and SDK number, which Stop
        // still needs after dev has gone out of scope.
        m_device = std::make_unique<DEVICE_INFO>(*dev.get());
    }
    const int sdkNumber = m_device->DevFac;
    CNetSdk* sdk = m_sdks->GetNetSdk(sdkNumber);
    TALK_PARAM param{};
    if (!sdk || m_store->GetDeviceState(m_deviceId) != DEVICE_STATE_LOGGED_IN
        || m_store->GetTalkParam(m_deviceId, m_audioType, &param) != 0) {
        // Each failure path clears the copy; otherwise Stop would close a capture and a port that
        // are not open.
        m_device.reset();
        return false;
    }
    // The fields Send uses are set before the capture opens, as its thread may call back at once.
    // Until the handle is stored at the end of Start, such buffers are dropped.
    m_sdk = sdk;
    m_sdkNumber = sdkNumber;
    m_param = param;
    m_sampleRate = param.SampleRate;
    m_bitsPerSample = param.BitsPerSample;
    const int captureLength = CaptureLengthOf(m_audioType);
    if (!m_audio->OpenAudioCapture(&CTalkSession::OnCapture, m_bitsPerSample, m_sampleRate, captureLength, 0, this,
                                   sdkNumber)) {
        m_device.reset();
        return false;
    }
    m_port = PortOf(m_audioType);
    if (!m_audio->OpenTalkAudioPort(m_port, sdkNumber)) {
        m_audio->CloseAudioCapture(sdkNumber);
        m_device.reset();
        return false;
    }
    const int handle = sdk->StartTalk(m_device->LoginHandle, &m_param, &CTalkSession::OnTalkAudio, this);
    if (handle == 0) {
        m_audio->CloseTalkAudioPort(m_port, sdkNumber);
        m_audio->CloseAudioCapture(sdkNumber);
        m_device.reset();
        return false;
    }
    m_talkHandle = handle;
    return true;
}

bool CTalkSession::Stop()
{
    if (!m_device)
        return true;
    const int sdkNumber = m_device->DevFac;
    // Capture first, so no buffer is being sent while the talk ends.
    m_audio->CloseAudioCapture(sdkNumber);
    m_audio->CloseTalkAudioPort(m_port, sdkNumber);
    if (m_sdk) {
        // Takes the handle and zeroes it in one step, so callbacks that start from now on drop
        // their audio while the old value still ends the talk.
        const int handle = m_talkHandle.exchange(0);
        m_sdk->StopTalk(handle, 0);
    }
    m_talkHandle = 0;
    m_device.reset();
    return true;
}

// Writes header and payload to out, which must hold kSendBufferSize bytes, and returns their total
// length. An unknown audio type gives 0.
int CTalkSession::BuildPacket(int audioType, int bitsPerSample, const uint8_t* data, int length, uint8_t* out)
{
    std::memset(out, 0, kSendBufferSize);
    constexpr int kRoom = kSendBufferSize - kPacketHeaderSize;
    // A negative length counts as no audio and gives a packet with an empty payload.
    length = std::max(0, length);
    uint8_t* payload = out + kPacketHeaderSize;
    int payloadLength = 0;
    uint8_t codec = 0;
    switch (audioType) {
    case kPcm0:
    case kPcm1:
        // PCM beyond the room is cut off. Each byte is shifted by 0x80 modulo 256, so 0x00 becomes
        // 0x80 and 0xFF becomes 0x7F; bitsPerSample only picks the codec byte.
        payloadLength = std::min(length, kRoom);
        for (int i = 0; i < payloadLength; ++i)
            payload[i] = uint8_t(data[i] + 0x80);
        codec = bitsPerSample == 16 ? kCodecPcm16 : kCodecPcm8;
        break;
    case kALaw:
        // G.711 makes one byte of each 16-bit sample, so the input may be twice the room: 960
        // captured bytes become 480.
        CG711Encoder::EncodeALaw(data, std::min(length, 2 * kRoom), payload, &payloadLength);
        codec = kCodecALaw;
        break;
    case kULaw:
        CG711Encoder::EncodeULaw(data, std::min(length, 2 * kRoom), payload, &payloadLength);
        codec = kCodecULaw;
        break;
    default: return 0;
    }
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = 0xF0;
    out[4] = codec;
    out[5] = 2;
    // The length goes low byte first and leaves out the header: a payload of 320 bytes (0x0140) is
    // written as 0x40, 0x01.
    out[6] = uint8_t(payloadLength & 0xFF);
    out[7] = uint8_t((payloadLength >> 8) & 0xFF);
    return kPacketHeaderSize + payloadLength;
}

void CTalkSession::Send(const uint8_t* data, int length)
{
    const int handle = m_talkHandle.load();
    if (handle == 0 || !m_sdk)
        return;
    // Allocated with the first buffer sent and reused afterwards, so later buffers need no
    // allocation.
    if (m_sendBuffer.empty())
        m_sendBuffer.resize(kSendBufferSize);
    const int packetLength = BuildPacket(m_audioType, m_bitsPerSample, data, length, m_sendBuffer.data());
    m_sdk->SendTalkData(handle, m_sendBuffer.data(), packetLength);
}

void CTalkSession::Receive(int talkHandle, const void* data, int length, int dataType)
{
    const int handle = m_talkHandle.load();
    // Also drops audio that belongs to another talk than the current one.
    if (handle == 0 || talkHandle != handle)
        return;
    m_audio->InputTalkAudio(m_port, m_sdkNumber, data, length, dataType);
}

void CTalkSession::OnCapture(const void* data, int length, void* user)
{
    static_cast<CTalkSession*>(user)->Send(static_cast<const uint8_t*>(data), length);
}

void CTalkSession::OnTalkAudio(int talkHandle, void* data, int length, int dataType, void* user)
{
    static_cast<CTalkSession*>(user)->Receive(talkHandle, data, length, dataType);
}

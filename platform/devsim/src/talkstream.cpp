/*
 * Echoes talk audio: each talk frame is unpacked to 16-bit samples, encoded again in the reply
 * codec and sent back on the same stream connection. The hub is told of good and malformed packets
 * alike, and no audio is kept from one packet to the next.
 */
#include "talkstream.h"

#include "g711.h"
#include "streamhost.h"
#include "norvcodec.h"
#include "norvwiretypes.h"

#include <QDateTime>
#include <QDebug>

namespace {
// Talk packet codec byte.
enum {
    kTalkPcm8 = 7,
    kTalkUlaw = 10,
    kTalkPcm16 = 12,
    kTalkAlaw = 14
};
constexpr size_t kTalkHeader = 8;
} // namespace

CTalkStream::CTalkStream(CStreamHost* hub, CDeviceConnection* owner, EMediaCodec replyCodec)
    : CSimStream(owner, 0), m_hub(hub), m_codec(replyCodec)
{
}

bool CTalkStream::DecodePacket(const uint8_t* p, size_t length, std::vector<int16_t>& samples)
{
    samples.clear();
    if (length < kTalkHeader || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xF0)
        return false;
    // The payload length is little-endian and must match exactly: bytes 40 01 mean 320, so the
    // whole packet has to be 328 bytes.
    const size_t n = size_t(p[6]) | size_t(p[7]) << 8;
    if (n != length - kTalkHeader)
        return false;
    const uint8_t* d = p + kTalkHeader;
    switch (p[4]) {
    case kTalkAlaw: CG711::DecodeAlaw(d, n, samples); return true;
    case kTalkUlaw: CG711::DecodeUlaw(d, n, samples); return true;
    // Bytes 80 90 become 00 10, the sample 0x1000 (4096). An odd last byte is dropped.
    case kTalkPcm16:
        // The sender offsets every byte by 0x80; undo it, then little-endian samples.
        for (size_t i = 0; i + 1 < n; i += 2)
            samples.push_back(int16_t(uint16_t(uint8_t(d[i] - 0x80)) | uint16_t(uint8_t(d[i + 1] - 0x80)) << 8));
        return true;
    // The same offset, then unsigned 8-bit centred on 128 and scaled to 16 bits: byte 00 becomes
    // 128 and gives 0 (silence), byte 80 becomes 0 and gives -32768.
    case kTalkPcm8:
        for (size_t i = 0; i < n; ++i)
            samples.push_back(int16_t((int(uint8_t(d[i] - 0x80)) - 128) << 8));
        return true;
    default: return false;
    }
}

void CTalkStream::OnClientFrame(const norvwire::Frame& f)
{
    if (f.type != norvwire::kTalkData)
        return;
    norvwire::Reader r(f.payload);
    std::vector<uint8_t> packet;
    std::vector<int16_t> samples;
    // The limit is the header plus the largest length its 16-bit field can hold.
    if (!r.Blob(packet, kTalkHeader + 65535) || !DecodePacket(packet.data(), packet.size(), samples)) {
        m_hub->CountTalk(false, int(packet.size()));
        qInfo().noquote() << "devsim: talk stream" << Id() << "drops a malformed talk packet of" << packet.size()
                          << "bytes";
        return;
    }
    m_hub->CountTalk(true, int(packet.size()));
    ++m_packets;
    // A packet with a header and no audio counts as good but gets no echo.
    if (samples.empty())
        return;
    SMediaFrame a;
    a.header.kind = EFrameKind::Audio;
    a.header.codec = m_codec;
    a.header.timestampMs = QDateTime::currentMSecsSinceEpoch();
    // Any other reply codec gets the samples' raw bytes, in the host's byte order.
    if (m_codec == EMediaCodec::G711A)
        a.payload = CG711::EncodeAlaw(samples.data(), samples.size());
    else if (m_codec == EMediaCodec::G711U)
        a.payload = CG711::EncodeUlaw(samples.data(), samples.size());
    else
        a.payload.assign(reinterpret_cast<const uint8_t*>(samples.data()),
                         reinterpret_cast<const uint8_t*>(samples.data() + samples.size()));
    SendData(NORV_DATA_STREAM, SerializeFrame(a));
}

QString CTalkStream::Describe() const
{
    return QStringLiteral("%1:talk,codec=%2,attached=%3,packets=%4")
        .arg(Id())
        .arg(QString::fromLatin1(MediaCodecName(m_codec)))
        .arg(Attached() ? 1 : 0)
        .arg(m_packets);
}

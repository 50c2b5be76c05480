#pragma once
// A talk stream: takes the client's talk packets (8-byte header, then PCM or G.711) and sends the
// audio back as framed audio in the codec of the device's talk ability (an echo).
#include "frameheader.h"
#include "simstream.h"

class CStreamHost;

class CTalkStream : public CSimStream
{
    Q_OBJECT
public:
    CTalkStream(CStreamHost* hub, CDeviceConnection* owner, EMediaCodec replyCodec);
    // Samples of one talk packet; false for a packet that is not one.
    static bool DecodePacket(const uint8_t* data, size_t length, std::vector<int16_t>& samples);
    QString Describe() const override;

protected:
    void OnClientFrame(const norvwire::Frame& f) override;

private:
    CStreamHost* m_hub;
    EMediaCodec m_codec;
    qint64 m_packets = 0;
};

/*
 * Builds and parses the frames that carry messages over a byte stream. The little-endian header
 * holds magic at offset 0, version at 4, type at 6, sequence number at 8 and payload length at 12,
 * followed by the payload. The receiver passes whatever arrives to Feed and then calls Next until
 * it stops returning Ready. An error is final, since the start of the next frame is no longer
 * known.
 */
#include "norvframe.h"

#include <cstring>

namespace norvwire {

namespace {
void PutU16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
uint16_t GetU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

std::vector<uint8_t> EncodeFrame(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + payload.size());
    PutU32(out, kMagic);
    PutU16(out, kVersion);
    PutU16(out, type);
    PutU32(out, seq);
    PutU32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void FrameReader::Feed(const uint8_t* data, size_t len)
{
    if (!m_error.empty() || len == 0)
        return;
    // Drop consumed bytes before growing, so the buffer stays bounded by one frame.
    if (m_pos > 0 && m_pos == m_buf.size()) {
        m_buf.clear();
        m_pos = 0;
    } else if (m_pos > 65536) {
        // Shorter consumed prefixes stay in place, which saves moving the remaining bytes on every
        // call.
        m_buf.erase(m_buf.begin(), m_buf.begin() + long(m_pos));
        m_pos = 0;
    }
    m_buf.insert(m_buf.end(), data, data + len);
}

FrameReader::Status FrameReader::Next(Frame& out)
{
    if (!m_error.empty())
        return Error;
    const size_t avail = m_buf.size() - m_pos;
    if (avail < 4) {
        // Reject garbage as soon as the magic cannot match.
        for (size_t i = 0; i < avail; ++i)
            if (m_buf[m_pos + i] != uint8_t(kMagic >> (8 * i))) {
                m_error = "bad frame magic";
                return Error;
            }
        return NeedMore;
    }
    const uint8_t* h = m_buf.data() + m_pos;
    if (GetU32(h) != kMagic) {
        m_error = "bad frame magic";
        return Error;
    }
    if (avail < kHeaderSize)
        return NeedMore;
    if (GetU16(h + 4) != kVersion) {
        m_error = "unsupported frame version " + std::to_string(GetU16(h + 4));
        return Error;
    }
    const uint32_t len = GetU32(h + 12);
    // Checked before waiting for the payload; otherwise a huge announced length would keep the
    // buffer growing.
    if (len > m_maxPayload) {
        m_error = "oversized frame (" + std::to_string(len) + " bytes)";
        return Error;
    }
    // Nothing is consumed until the frame is complete, so the next call parses the same header
    // again.
    if (avail < kHeaderSize + len)
        return NeedMore;
    out.type = GetU16(h + 6);
    out.seq = GetU32(h + 8);
    // The payload is copied out, so the frame stays valid when a later Feed moves the buffer.
    out.payload.assign(h + kHeaderSize, h + kHeaderSize + len);
    m_pos += kHeaderSize + len;
    return Ready;
}

} // namespace norvwire

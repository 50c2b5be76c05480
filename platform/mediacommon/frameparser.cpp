/*
 * Buffers stream bytes and cuts them into frames. Feed appends to m_data, and Next either takes
 * one whole frame from position m_pos or drops bytes up to the next magic. Taken bytes stay in the
 * buffer until the next Feed compacts it. After each Feed, call Next until it answers NeedMore, or
 * finished frames stay behind.
 */
#include "frameparser.h"

#include <algorithm>
#include <cstring>

CFrameParser::CFrameParser(uint32_t maxPayload) : m_maxPayload(std::min(maxPayload, kMaxFramePayload))
{
}

void CFrameParser::Feed(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return;
    // Compacting here rather than after each frame moves the remaining bytes once per Feed,
    // however many frames Next took out.
    Compact();
    m_data.insert(m_data.end(), data, data + length);
}

void CFrameParser::Reset()
{
    // m_skipped is left alone, so its count runs on across a reset.
    m_data.clear();
    m_pos = 0;
}

void CFrameParser::Compact()
{
    if (m_pos == 0)
        return;
    if (m_pos >= m_data.size()) {
        m_data.clear();
    } else {
        m_data.erase(m_data.begin(), m_data.begin() + std::ptrdiff_t(m_pos));
    }
    m_pos = 0;
}

size_t CFrameParser::FindMagic(size_t from) const
{
    // A partial magic at the very end is kept: the rest may still arrive.
    for (size_t i = from; i < m_data.size(); ++i) {
        const size_t n = std::min<size_t>(4, m_data.size() - i);
        if (std::memcmp(m_data.data() + i, kFrameMagic, n) == 0)
            return i;
    }
    return m_data.size();
}

CFrameParser::EResult CFrameParser::Next(SMediaFrame& out, std::string* error)
{
    const size_t avail = Buffered();
    if (avail == 0)
        return EResult::NeedMore;
    const uint8_t* p = m_data.data() + m_pos;
    if (avail < 4 || std::memcmp(p, kFrameMagic, 4) != 0) {
        // Searching from one past the front makes each Error consume at least one byte, so a
        // caller looping on Next comes to an end.
        const size_t at = FindMagic(m_pos + 1);
        if (avail >= 4 || std::memcmp(p, kFrameMagic, avail) != 0) {
            m_skipped += at - m_pos;
            m_pos = at;
            // m_pos has already moved, so the old front is worked out from p.
            if (error)
                *error = "garbage in stream: skipped " + std::to_string(at - (p - m_data.data())) + " bytes";
            return EResult::Error;
        }
        return EResult::NeedMore;
    }
    if (avail < kFrameHeaderSize)
        return EResult::NeedMore;
    SFrameHeader h;
    std::string why;
    if (!DecodeFrameHeader(p, avail, h, &why, m_maxPayload)) {
        // Skip this false start and resynchronise on the next magic.
        const size_t at = FindMagic(m_pos + 1);
        m_skipped += at - m_pos;
        m_pos = at;
        if (error)
            *error = why;
        return EResult::Error;
    }
    // Nothing is consumed while the payload is incomplete; the next call decodes the same header
    // again.
    if (avail < kFrameHeaderSize + h.payloadLength)
        return EResult::NeedMore;
    out.header = h;
    out.payload.assign(p + kFrameHeaderSize, p + kFrameHeaderSize + h.payloadLength);
    m_pos += kFrameHeaderSize + h.payloadLength;
    if (m_pos == m_data.size()) {
        m_data.clear();
        m_pos = 0;
    }
    return EResult::Frame;
}

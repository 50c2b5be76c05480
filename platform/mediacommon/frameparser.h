#pragma once
// Incremental parser of our framed stream. Input may arrive in pieces of any size; garbage is
// skipped up to the next frame magic and reported once per damaged stretch, so one bad frame
// costs only itself.
#include "frameheader.h"

#include <cstdint>
#include <string>
#include <vector>

class CFrameParser
{
public:
    enum class EResult {
        NeedMore,
        Frame,
        Error
    };

    explicit CFrameParser(uint32_t maxPayload = kMaxFramePayload);

    void Feed(const uint8_t* data, size_t length);
    // Frame: out holds the next frame. Error: the bytes at the front were no valid frame; they are
    // skipped (call again to go on). NeedMore: everything buffered is part of an incomplete frame.
    EResult Next(SMediaFrame& out, std::string* error = nullptr);
    void Reset();

    size_t Buffered() const { return m_data.size() - m_pos; }
    // True when bytes of an incomplete frame are waiting (at the end of a file: a truncated frame).
    bool HasPartial() const { return Buffered() > 0; }
    uint64_t SkippedBytes() const { return m_skipped; }

private:
    void Compact();
    size_t FindMagic(size_t from) const;

    std::vector<uint8_t> m_data;
    size_t m_pos = 0;
    uint32_t m_maxPayload;
    uint64_t m_skipped = 0;
};

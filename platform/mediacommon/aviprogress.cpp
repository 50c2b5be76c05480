/*
 * Turns two counts into a 32-byte record and back: the tag at 0, the counts low byte first at 8
 * and 16, the checksum at 24, zeros from 28. Encode places the counts before it sums them; Decode
 * changes neither count unless size, tag and checksum all hold.
 */
#include "aviprogress.h"

#include <cstring>

namespace {

constexpr uint8_t kTag[8] = {'L', 'M', 'A', 'V', 'P', 'R', 'G', '1'};

void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint64_t Get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// FNV-1a over the tag and both counts.
uint32_t Check(const uint8_t* p)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < 24; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

} // namespace

void CAviProgress::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    std::memcpy(out, kTag, sizeof kTag);
    Put64(out + 8, pictures);
    Put64(out + 16, end);
    const uint32_t c = Check(out);
    for (int i = 0; i < 4; ++i)
        out[24 + i] = uint8_t(c >> (8 * i));
}

bool CAviProgress::Decode(const uint8_t* in, size_t size)
{
    // Longer input is fine: nothing from byte 28 on is looked at.
    if (size < kSize || std::memcmp(in, kTag, sizeof kTag) != 0)
        return false;
    const uint32_t c = uint32_t(in[24]) | uint32_t(in[25]) << 8 | uint32_t(in[26]) << 16 | uint32_t(in[27]) << 24;
    if (c != Check(in))
        return false;
    pictures = Get64(in + 8);
    end = Get64(in + 16);
    return true;
}

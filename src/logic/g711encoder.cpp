#include "logic/g711encoder.h"

#include <array>
#include <cstring>

namespace {

int Segment(int value, const int (&ends)[8])
{
    for (int i = 0; i < 8; ++i) {
        if (value <= ends[i])
            return i;
    }
    return 8;
}

// A-law code of a magnitude 0..32767 (of the sample >> 3, 13 bits).
uint8_t ALawOfMagnitude(int magnitude)
{
    static const int kEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    const int v = magnitude >> 3;
    const int seg = Segment(v, kEnds);
    if (seg >= 8)
        return 0x7F ^ 0xD5;
    const int mantissa = seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F;
    return uint8_t(((seg << 4) | mantissa) ^ 0xD5);
}

// mu-law code of a magnitude 0..32767 (of the sample >> 2, with bias and clipping).
uint8_t ULawOfMagnitude(int magnitude)
{
    static const int kEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    constexpr int kClip = 8159;
    constexpr int kBias = 0x21;
    int v = magnitude >> 2;
    if (v > kClip)
        v = kClip;
    v += kBias;
    const int seg = Segment(v, kEnds);
    if (seg >= 8)
        return 0x7F ^ 0xFF;
    return uint8_t(((seg << 4) | ((v >> (seg + 1)) & 0x0F)) ^ 0xFF);
}

// A-law codes by magnitude >> 4: every magnitude in one step of 16 has the same code.
const std::array<uint8_t, 2048>& ALawTable()
{
    static const std::array<uint8_t, 2048> table = [] {
        std::array<uint8_t, 2048> t{};
        for (int i = 0; i < 2048; ++i)
            t[size_t(i)] = ALawOfMagnitude(i << 4);
        return t;
    }();
    return table;
}

// mu-law codes by (magnitude - 4) >> 3 for magnitudes of 4 and more.
const std::array<uint8_t, 4096>& ULawTable()
{
    static const std::array<uint8_t, 4096> table = [] {
        std::array<uint8_t, 4096> t{};
        for (int i = 0; i < 4096; ++i)
            t[size_t(i)] = ULawOfMagnitude((i << 3) + 4);
        return t;
    }();
    return table;
}

// |sample|, with -32768 taken as -32767 so that it stays inside the tables.
int Magnitude(int16_t sample)
{
    return sample < 0 ? (sample == -32768 ? 32767 : -sample) : sample;
}

int16_t SampleAt(const uint8_t* in, int i)
{
    int16_t s;
    std::memcpy(&s, in + 2 * i, sizeof s);
    return s;
}

} // namespace

uint8_t CG711Encoder::ALaw(int16_t sample)
{
    const uint8_t code = ALawTable()[size_t(Magnitude(sample) >> 4)];
    return sample < 0 ? uint8_t(code & 0x7F) : code;
}

uint8_t CG711Encoder::ULaw(int16_t sample)
{
    const int m = Magnitude(sample);
    const uint8_t code = m < 4 ? uint8_t(0xFF) : ULawTable()[size_t((m - 4) >> 3)];
    return sample < 0 ? uint8_t(code & 0x7F) : code;
}

bool CG711Encoder::EncodeALaw(const uint8_t* in, int length, uint8_t* out, int* outLength)
{
    const int n = length > 0 ? length / 2 : 0;
    for (int i = 0; i < n; ++i)
        out[i] = ALaw(SampleAt(in, i));
    if (outLength)
        *outLength = n;
    return true;
}

bool CG711Encoder::EncodeULaw(const uint8_t* in, int length, uint8_t* out, int* outLength)
{
    const int n = length > 0 ? length / 2 : 0;
    for (int i = 0; i < n; ++i)
        out[i] = ULaw(SampleAt(in, i));
    if (outLength)
        *outLength = n;
    return true;
}

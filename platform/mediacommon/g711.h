/*
 * Static converters without state: one byte stands for one sample in both directions. Decoding
 * resizes the caller's vector to count and overwrites it, while encoding returns a new vector of
 * count bytes.
 */
#pragma once
// G.711 A-law and mu-law sample conversion (ITU-T G.711), 8 kHz mono.
#include <cstddef>
#include <cstdint>
#include <vector>

class CG711
{
public:
    static int16_t AlawToLinear(uint8_t value);
    static int16_t UlawToLinear(uint8_t value);
    static uint8_t LinearToAlaw(int16_t sample);
    static uint8_t LinearToUlaw(int16_t sample);
    static void DecodeAlaw(const uint8_t* in, size_t count, std::vector<int16_t>& out);
    static void DecodeUlaw(const uint8_t* in, size_t count, std::vector<int16_t>& out);
    static std::vector<uint8_t> EncodeAlaw(const int16_t* in, size_t count);
    static std::vector<uint8_t> EncodeUlaw(const int16_t* in, size_t count);
};

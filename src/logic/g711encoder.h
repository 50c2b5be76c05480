#pragma once

#include <cstdint>

// G.711 A-law and mu-law encoding of 16-bit samples by table look-up, as the talk packets carry
// them. A sample s >= 0 becomes the ITU-T G.711 code of s; a negative sample the code of -s with
// bit 7 cleared. -32768 is coded as -32767.
class CG711Encoder
{
public:
    static uint8_t ALaw(int16_t sample);
    static uint8_t ULaw(int16_t sample);

    // Encodes length / 2 samples of in into as many bytes of out; outLength gets length / 2.
    // Always succeeds.
    static bool EncodeALaw(const uint8_t* in, int length, uint8_t* out, int* outLength);
    static bool EncodeULaw(const uint8_t* in, int length, uint8_t* out, int* outLength);
};

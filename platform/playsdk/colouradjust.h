#pragma once
// Brightness, contrast, saturation and hue applied to a 4:2:0 picture in place (values 0..128,
// 64 leaves the picture as it is).
#include <cstdint>

class CColourAdjust
{
public:
    static bool IsNeutral(int brightness, int contrast, int saturation, int hue);
    // On three planes with their row lengths in bytes.
    static void Apply(uint8_t* const planes[3], const int strides[3], int width, int height, int brightness,
                      int contrast, int saturation, int hue);
};

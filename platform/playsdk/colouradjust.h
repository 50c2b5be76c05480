#pragma once
// Brightness, contrast, saturation and hue applied to an I420 picture in place (values 0..128,
// 64 leaves the picture as it is).
#include <cstdint>

class CColourAdjust {
public:
    static bool IsNeutral(int brightness, int contrast, int saturation, int hue);
    static void Apply(uint8_t* i420, int width, int height, int brightness, int contrast, int saturation, int hue);
};

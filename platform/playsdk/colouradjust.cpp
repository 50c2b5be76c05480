/*
 * Adjusts a planar 4:2:0 picture in place: brightness and contrast go through a 256-entry table
 * over the Y plane, while saturation and hue scale and turn each U/V pair as a vector around 128.
 */
#include "colouradjust.h"

#include <algorithm>
#include <cmath>

bool CColourAdjust::IsNeutral(int b, int c, int s, int h)
{
    return b == 64 && c == 64 && s == 64 && h == 64;
}

void CColourAdjust::Apply(uint8_t* const planes[3], const int strides[3], int w, int h, int b, int c, int s, int hue)
{
    if (IsNeutral(b, c, s, hue))
        return;
    uint8_t lut[256];
    // With c = 128 and b = 74, a luma of 100 becomes -56 + 128 + 20 = 92.
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(std::clamp((i - 128) * c / 64 + 128 + (b - 64) * 2, 0, 255));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = planes[0] + size_t(y) * size_t(strides[0]);
        for (int x = 0; x < w; ++x)
            row[x] = lut[row[x]];
    }
    if (s == 64 && hue == 64)
        return;
    const double angle = (hue - 64) * M_PI / 64.0;
    // Fixed point with 256 for 1.0, undone by the >> 8 below.
    const int cs = int(std::lround(std::cos(angle) * s / 64.0 * 256));
    const int sn = int(std::lround(std::sin(angle) * s / 64.0 * 256));
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* u = planes[1] + size_t(y) * size_t(strides[1]);
        uint8_t* v = planes[2] + size_t(y) * size_t(strides[2]);
        for (int x = 0; x < w / 2; ++x) {
            // Both samples are read before either is written, since each result needs both.
            const int u0 = u[x] - 128, v0 = v[x] - 128;
            u[x] = uint8_t(std::clamp(((u0 * cs - v0 * sn) >> 8) + 128, 0, 255));
            v[x] = uint8_t(std::clamp(((u0 * sn + v0 * cs) >> 8) + 128, 0, 255));
        }
    }
}

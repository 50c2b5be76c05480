#include "colouradjust.h"

#include <algorithm>
#include <algorithm>
#include <cmath>

bool CColourAdjust::IsNeutral(int b, int c, int s, int h)
{
    return b == 64 && c == 64 && s == 64 && h == 64;
}

void CColourAdjust::Apply(uint8_t* i420, int w, int h, int b, int c, int s, int hue)
{
    if (IsNeutral(b, c, s, hue))
        return;
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(std::clamp((i - 128) * c / 64 + 128 + (b - 64) * 2, 0, 255));
    const int ySize = w * h;
    for (int i = 0; i < ySize; ++i)
        i420[i] = lut[i420[i]];
    if (s == 64 && hue == 64)
        return;
    const double angle = (hue - 64) * M_PI / 64.0;
    const int cs = int(std::lround(std::cos(angle) * s / 64.0 * 256));
    const int sn = int(std::lround(std::sin(angle) * s / 64.0 * 256));
    uint8_t* u = i420 + ySize;
    uint8_t* v = u + ySize / 4;
    for (int i = 0; i < ySize / 4; ++i) {
        const int u0 = u[i] - 128, v0 = v[i] - 128;
        u[i] = uint8_t(std::clamp(((u0 * cs - v0 * sn) >> 8) + 128, 0, 255));
        v[i] = uint8_t(std::clamp(((u0 * sn + v0 * cs) >> 8) + 128, 0, 255));
    }
}

/*
 * Converts between 16-bit linear samples and 8-bit logarithmic codes of a sign, a 3-bit segment
 * and a 4-bit step. The single-sample functions do the arithmetic and the buffer functions apply
 * them byte by byte, with no state between calls.
 */
#include "g711.h"

int16_t CG711::AlawToLinear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0f) << 4;
    const int seg = (a & 0x70) >> 4;
    switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    // From segment 2 on the step doubles each time: 0x108 is the implied leading bit plus half a
    // step, shifted into place. Code 0xFA becomes 0xAF after the XOR, segment 2, and gives (0xF0 +
    // 0x108) << 1 = 1008.
    default:
        t += 0x108;
        t <<= seg - 1;
        break;
    }
    return int16_t((a & 0x80) ? t : -t);
}

int16_t CG711::UlawToLinear(uint8_t u)
{
    u = uint8_t(~u);
    // The bias 0x84 goes in before the shift and comes off after it, so code 0xFF gives exactly 0.
    int t = ((u & 0x0f) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

namespace {
int SegmentOf(int value, const int* ends)
{
    for (int i = 0; i < 8; ++i)
        if (value <= ends[i])
            return i;
    return 8;
}
} // namespace

uint8_t CG711::LinearToAlaw(int16_t sample)
{
    static const int kEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int pcm = sample >> 3;
    int mask;
    if (pcm >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // One's complement keeps -32768 in range: it becomes -4096, then 4095, the last segment
        // end.
        pcm = -pcm - 1;
    }
    const int seg = SegmentOf(pcm, kEnds);
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    int aval = seg << 4;
    aval |= (seg < 2) ? ((pcm >> 1) & 0x0F) : ((pcm >> seg) & 0x0F);
    return uint8_t(aval ^ mask);
}

uint8_t CG711::LinearToUlaw(int16_t sample)
{
    static const int kEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int pcm = sample >> 2;
    int mask;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    if (pcm > 8159)
        pcm = 8159;
    pcm += 0x21;
    const int seg = SegmentOf(pcm, kEnds);
    // The clipped 8159 plus the bias 0x21 is 8192, just past the last end. Without this return,
    // segment 8 would spill into the sign bit and turn a loud positive sample negative.
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    const int uval = (seg << 4) | ((pcm >> (seg + 1)) & 0x0F);
    return uint8_t(uval ^ mask);
}

void CG711::DecodeAlaw(const uint8_t* in, size_t count, std::vector<int16_t>& out)
{
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = AlawToLinear(in[i]);
}

void CG711::DecodeUlaw(const uint8_t* in, size_t count, std::vector<int16_t>& out)
{
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = UlawToLinear(in[i]);
}

std::vector<uint8_t> CG711::EncodeAlaw(const int16_t* in, size_t count)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = LinearToAlaw(in[i]);
    return out;
}

std::vector<uint8_t> CG711::EncodeUlaw(const int16_t* in, size_t count)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = LinearToUlaw(in[i]);
    return out;
}

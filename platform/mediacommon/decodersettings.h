#pragma once
#include <cstdint>
// Decoder threads per stream: one for pictures up to 720p (many channels share the cores), two
// above. The player and the decode benchmark's reference use the same rule.
inline int RecommendedDecoderThreads(int width, int height)
{
    return int64_t(width) * height > 1280 * 720 ? 2 : 1;
}

#pragma once
#include <cstdint>
// Decoder threads per stream. A client decodes many channels at once, so one thread per stream
// keeps every core busy without the extra picture of delay that frame threads add to live video;
// only pictures above 1080p get a second thread.
inline int RecommendedDecoderThreads(int width, int height)
{
    return int64_t(width) * height > 1920 * 1088 ? 2 : 1;
}

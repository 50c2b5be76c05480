#pragma once
// The position an FFmpeg I/O seek asks for, on an output or input of `end` bytes held by us.
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdint>
#include <cstdio>

// Moves *pos as whence says and returns it; AVSEEK_SIZE returns end and moves nothing.
inline int64_t AvioSeekTo(uint64_t* pos, uint64_t end, int64_t offset, int whence)
{
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return int64_t(end);
    case SEEK_SET: break;
    case SEEK_CUR: offset += int64_t(*pos); break;
    case SEEK_END: offset += int64_t(end); break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    *pos = uint64_t(offset);
    return offset;
}

#pragma once
// MP4 files of the tests, as players see them: the pictures libavformat and our reader read,
// the top-level boxes, and the bytes.
#include "recordreader.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The video packets of a container as libavformat reads them: how many (-1 when it does not
// open) and the time from the first to the last one.
struct SPictures
{
    int count = -1;
    int64_t spanMs = 0;
};
inline SPictures FfmpegPictures(const std::string& path, int* width = nullptr)
{
    SPictures out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return out;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vs >= 0) {
            if (width)
                *width = fmt->streams[vs]->codecpar->width;
            out.count = 0;
            int64_t first = AV_NOPTS_VALUE;
            AVPacket* pkt = av_packet_alloc();
            while (av_read_frame(fmt, pkt) >= 0) {
                // A picture cut off by the file's end is no picture a player shows.
                if (pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_CORRUPT)) {
                    ++out.count;
                    const int64_t at = av_rescale_q(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts,
                                                    fmt->streams[vs]->time_base, AVRational{1, 1000});
                    if (first == AV_NOPTS_VALUE)
                        first = at;
                    out.spanMs = std::max(out.spanMs, at - first);
                }
                av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
        }
    }
    avformat_close_input(&fmt);
    return out;
}
// The same pictures as our own reader (and the player, which plays what it reads) finds them.
inline SPictures ReaderPictures(const std::string& path, std::string* why)
{
    SPictures out;
    CRecordReader r;
    if (!r.Open(path, why))
        return out;
    out.count = 0;
    for (size_t i = 0; i < r.Count(); ++i)
        if (r.Entry(i).header.IsVideo()) {
            ++out.count;
            out.spanMs = std::max(out.spanMs, r.Entry(i).header.timestampMs - r.Entry(0).header.timestampMs);
        }
    return out;
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
}

// The top-level boxes of an MP4 held in memory that lie whole in it: type and where each starts.
struct STopBox
{
    std::string type;
    uint64_t start = 0;
    uint64_t size = 0;
    uint64_t End() const { return start + size; }
};
inline std::vector<STopBox> TopBoxes(const std::vector<uint8_t>& bytes)
{
    std::vector<STopBox> out;
    for (uint64_t at = 0; at + 8 <= bytes.size();) {
        const uint64_t size = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8
            | bytes[at + 3];
        if (size < 8 || at + size > bytes.size())
            break;
        out.push_back({std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4), at, size});
        at += size;
    }
    return out;
}

// Where the moof of each fragment lies among the boxes, its mdat right after it.
inline std::vector<size_t> FragmentMoofs(const std::vector<STopBox>& boxes)
{
    std::vector<size_t> out;
    for (size_t i = 0; i + 1 < boxes.size(); ++i)
        if (boxes[i].type == "moof" && boxes[i + 1].type == "mdat")
            out.push_back(i);
    return out;
}

// The first box of a type inside another one held in bytes (size 0 when none).
inline STopBox Inner(const std::vector<uint8_t>& bytes, const STopBox& in, const char* type)
{
    for (uint64_t at = in.start + 8; in.size > 0 && at + 8 <= in.start + in.size;) {
        const uint64_t size = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8
            | bytes[at + 3];
        if (size < 8)
            break;
        if (std::memcmp(&bytes[at + 4], type, 4) == 0)
            return {type, at, size};
        at += size;
    }
    return {};
}

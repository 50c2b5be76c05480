#pragma once
// The picture chunks of an AVI found by walking its chunk headers: for a file that has no index
// (a writer killed before its end) or whose index stops early (RIFF parts closed before a kill).
// Each chunk costs one small read at its header; no picture is read whole. The walk ends at the
// file's end, at a chunk cut by it (that picture is left out) or at bytes that are no chunk.
#include <cstddef>
#include <cstdint>
#include <functional>

class CAviChunkWalk
{
public:
    struct SChunk
    {
        uint64_t payload = 0; // where the picture's bytes start
        uint32_t size = 0;
        bool key = false; // its first units hold parameter sets or a key picture
    };

    // stream: the AVI's video stream number; end: the bytes of the file that may be read.
    CAviChunkWalk(int fd, int stream, uint64_t end, bool h265) : m_fd(fd), m_stream(stream), m_end(end), m_h265(h265) {}

    // Walks from `from` (a chunk header at the file's top level or inside a movi list) and calls
    // each(chunk) for each chunk of the stream, in order, empty ones too (they still take a tick).
    // False when the walk could not read the file.
    bool Walk(uint64_t from, const std::function<void(const SChunk&)>& each) const;

    // A key picture by its first bytes: H.264 or H.265 units, with start codes or length-prefixed.
    static bool LooksKey(const uint8_t* data, size_t size, bool h265);

private:
    int m_fd;
    int m_stream;
    uint64_t m_end;
    bool m_h265;
};

#pragma once
// The picture chunks of an AVI found by walking its chunk headers: for a file that has no index
// (a writer killed before its end), whose index stops early (RIFF parts closed before a kill) or
// whose index disagrees with the file. Only headers are read, a few bytes each (small chunks are
// read many at once), never a picture whole. The walk ends at the file's end; at a chunk cut by it
// or bytes that are no chunk (damage) it goes on at the next picture chunk, as players do, and the
// damaged one is left out.
// An index is only believed where it agrees with the file (CheckEntry): the player and the length
// read judge it by the same rule, so a length is what plays.
#include <cstddef>
#include <cstdint>
#include <functional>

#include <sys/types.h>

class CAviChunkWalk
{
public:
    // The most pictures a file may have indexed: what its index holds in memory stays bounded
    // whatever the file's size (about eleven hours at 25 pictures a second).
    static constexpr uint64_t kMaxPictures = 1000000;

    struct SChunk
    {
        uint64_t payload = 0; // where the picture's bytes start
        uint32_t size = 0;
        bool key = false; // its first units hold parameter sets or a key picture
    };

    // Where a check of an index has got to.
    struct SIndexCheck
    {
        uint64_t next = 0; // where the chunk after the last entry's may start; 0 before the first
        uint64_t lastPayload = 0;
        uint32_t lastSize = 0;
        bool sound = true;
    };

    // stream: the AVI's video stream number; end: the bytes of the file that may be read.
    CAviChunkWalk(int fd, int stream, uint64_t end, bool h265) : m_fd(fd), m_stream(stream), m_end(end), m_h265(h265) {}

    // Walks from `from` (a chunk header at the file's top level or inside a movi list) up to
    // `until` and calls each(chunk) for each chunk of the stream, in order, empty ones too (they
    // still take a tick), until it answers false. False when the walk could not read the file.
    bool Walk(uint64_t from, uint64_t until, const std::function<bool(const SChunk&)>& each) const;
    bool Walk(uint64_t from, const std::function<bool(const SChunk&)>& each) const { return Walk(from, m_end, each); }

    // One picture of an index, in the index's order (empty ones left out): false, and the check
    // unsound from then on, when it disagrees with the file: a size no picture has, a picture not
    // after the one before it or past the file's end, a picture of the stream in the bytes between
    // the two (an entry the index lost), or, for the first, no chunk of the stream of that size there.
    bool CheckEntry(SIndexCheck& check, uint64_t payload, int64_t size) const;
    // After the last entry: the last one's chunk is there too.
    bool CheckDone(SIndexCheck& check) const;

    // Bytes the walks and checks have read.
    uint64_t BytesRead() const { return m_read; }

    // A stream's tick of num/den seconds that a camera's pictures could have: from a millisecond
    // to ten seconds. Players take 25 pictures a second for any other (a rate of 0 or 2^32-1).
    static bool PlausibleTick(uint64_t num, uint64_t den) { return den > 0 && num * 1000 >= den && num <= den * 10; }

    // A key picture by its first bytes: H.264 or H.265 units, with start codes or length-prefixed.
    static bool LooksKey(const uint8_t* data, size_t size, bool h265);

private:
    bool ChunkThere(uint64_t payload, uint32_t size) const;
    // The first picture chunk of the stream from `from` on whose size ends it at the file's end or
    // at another chunk, looked for as far as the largest picture reaches; past until when none.
    uint64_t NextPicture(uint64_t from, uint64_t until) const;
    ssize_t ReadAt(uint64_t at, uint8_t* out, size_t n) const;

    int m_fd;
    int m_stream;
    uint64_t m_end;
    bool m_h265;
    mutable uint64_t m_read = 0;
};

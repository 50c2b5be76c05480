#include "avichunkwalk.h"

#include "frameheader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t kLook = 64;    // bytes of a picture looked at for its kind: a few units' headers
constexpr size_t kBatch = 4096; // read at once after a small chunk: many small chunks' headers
// How far past damage the next picture chunk is looked for: past the largest picture.
constexpr uint64_t kResyncBytes = 2ull * kMaxFramePayload;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool Is(const uint8_t* p, const char* four)
{
    return std::memcmp(p, four, 4) == 0;
}

bool IsKeyUnit(uint8_t header, bool h265)
{
    if (h265) {
        const int type = (header >> 1) & 0x3F;
        return (type >= 16 && type <= 21) || type == 32 || type == 33; // IRAP pictures, VPS, SPS
    }
    const int type = header & 0x1F;
    return type == 5 || type == 7; // IDR picture, SPS
}
} // namespace

bool CAviChunkWalk::LooksKey(const uint8_t* data, size_t size, bool h265)
{
    const bool annexB = size >= 4
        && ((data[0] == 0 && data[1] == 0 && data[2] == 1)
            || (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1));
    if (!annexB) {
        // Units with a four-byte length before each.
        for (size_t at = 0; at + 5 <= size;) {
            if (IsKeyUnit(data[at + 4], h265))
                return true;
            const uint64_t next = at + 4 + uint64_t(Be32(data + at));
            if (next <= at || next >= size)
                break;
            at = size_t(next);
        }
        return false;
    }
    for (size_t at = 0; at + 3 < size; ++at)
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && IsKeyUnit(data[at + 3], h265))
            return true;
    return false;
}

ssize_t CAviChunkWalk::ReadAt(uint64_t at, uint8_t* out, size_t n) const
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(m_fd, out + got, n - got, off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += size_t(r);
    }
    m_read += got;
    return ssize_t(got);
}

bool CAviChunkWalk::Walk(uint64_t from, uint64_t until, const std::function<bool(const SChunk&)>& each) const
{
    const uint8_t id[2] = {uint8_t('0' + m_stream / 10 % 10), uint8_t('0' + m_stream % 10)};
    until = std::min(until, m_end);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL); // the headers lie in file order
    std::vector<uint8_t> buffer(kBatch);
    uint64_t bufferAt = 0;
    size_t held = 0;
    uint32_t last = 0; // the size of the chunk before
    for (uint64_t at = from; at + 8 <= until;) {
        const uint64_t want = std::min<uint64_t>(8 + kLook, m_end - at);
        if (at < bufferAt || at + want > bufferAt + held) {
            // After a small chunk the next ones are likely small too: a page of them at once;
            // after a picture, its next header alone.
            const size_t n = size_t(std::min<uint64_t>(last < kBatch / 2 ? kBatch : want, m_end - at));
            const ssize_t got = ReadAt(at, buffer.data(), n);
            if (got < 0)
                return false;
            bufferAt = at;
            held = size_t(got);
        }
        const size_t got = size_t(std::min<uint64_t>(bufferAt + held - at, 8 + kLook));
        if (got < 8)
            return true;
        const uint8_t* h = buffer.data() + (at - bufferAt);
        const uint32_t n = Le32(h + 4);
        if ((Is(h, "RIFF") || Is(h, "LIST")) && got >= 12) {
            // The pictures of a movi list or a later RIFF part follow in it; other lists are headers.
            if (Is(h + 8, "movi") || Is(h + 8, "rec ") || Is(h, "RIFF")) {
                at += 12;
                last = 12;
                continue;
            }
        } else if (!(Is(h, "JUNK") || Is(h, "idx1") || (h[0] == 'i' && h[1] == 'x')
                     || (h[0] >= '0' && h[0] <= '9' && h[1] >= '0' && h[1] <= '9' && h[2] >= 'a' && h[2] <= 'z'
                         && h[3] >= 'a' && h[3] <= 'z'))) {
            // No chunk: damage, or the zeros of space never written. Players go on at the next
            // picture chunk after it.
            at = NextPicture(at + 1, until);
            last = 0;
            continue;
        }
        if (at + 8 + uint64_t(n) > m_end) {
            // Cut by the file's end, or a size damaged: the next picture after its header.
            at = NextPicture(at + 8, until);
            last = 0;
            continue;
        }
        if (h[0] == id[0] && h[1] == id[1] && h[2] == 'd' && (h[3] == 'c' || h[3] == 'b')) {
            SChunk c;
            c.payload = at + 8;
            c.size = n;
            const size_t seen = std::min<size_t>(got - 8, n);
            c.key = n > 0 && LooksKey(h + 8, seen, m_h265);
            if (!each(c))
                return true;
        }
        at += 8 + uint64_t(n) + (n & 1);
        last = n;
    }
    return true;
}

uint64_t CAviChunkWalk::NextPicture(uint64_t from, uint64_t until) const
{
    const uint8_t id[2] = {uint8_t('0' + m_stream / 10 % 10), uint8_t('0' + m_stream % 10)};
    const uint64_t limit = std::min(until, from > UINT64_MAX - kResyncBytes ? UINT64_MAX : from + kResyncBytes);
    std::vector<uint8_t> window(64 * 1024);
    for (uint64_t at = from; at + 8 <= limit;) {
        const ssize_t got = ReadAt(at, window.data(), size_t(std::min<uint64_t>(window.size(), m_end - at)));
        if (got < 8)
            break;
        for (size_t p = 0; p + 8 <= size_t(got) && at + p + 8 <= limit; ++p) {
            const uint8_t* h = window.data() + p;
            if (h[0] != id[0] || h[1] != id[1] || h[2] != 'd' || (h[3] != 'c' && h[3] != 'b'))
                continue;
            // Taken where its size ends it at the file's end or at another chunk's header.
            const uint32_t n = Le32(h + 4);
            const uint64_t next = at + p + 8 + n + (n & 1);
            uint8_t after[4];
            if (n > kMaxFramePayload || at + p + 8 + n > m_end)
                continue;
            if (next >= m_end
                || (ReadAt(next, after, 4) == 4
                    && ((after[0] >= '0' && after[0] <= '9' && after[1] >= '0' && after[1] <= '9') || Is(after, "idx1")
                        || Is(after, "JUNK") || Is(after, "LIST") || Is(after, "RIFF")
                        || (after[0] == 'i' && after[1] == 'x'))))
                return at + p;
        }
        at += uint64_t(got) - 7;
    }
    return UINT64_MAX - 8; // none: the walk ends
}

bool CAviChunkWalk::ChunkThere(uint64_t payload, uint32_t size) const
{
    uint8_t h[8];
    if (payload < 8 || ReadAt(payload - 8, h, sizeof h) != ssize_t(sizeof h))
        return false;
    return h[0] == uint8_t('0' + m_stream / 10 % 10) && h[1] == uint8_t('0' + m_stream % 10) && h[2] == 'd'
        && (h[3] == 'c' || h[3] == 'b') && Le32(h + 4) == size;
}

bool CAviChunkWalk::CheckEntry(SIndexCheck& check, uint64_t payload, int64_t size) const
{
    if (!check.sound)
        return false;
    check.sound = false;
    if (size <= 0 || uint64_t(size) > kMaxFramePayload || payload < 8 || payload > m_end
        || uint64_t(size) > m_end - payload)
        return false;
    const uint64_t header = payload - 8;
    if (check.next == 0) {
        if (!ChunkThere(payload, uint32_t(size)))
            return false;
    } else if (header < check.next) {
        return false; // before the end of the picture before it: out of order, or overlapping
    } else if (header > check.next) {
        // Bytes between two pictures: other streams' chunks, lists, empty ticks; never a picture.
        bool hidden = false;
        if (!Walk(check.next, header,
                  [&](const SChunk& c) {
                      hidden = c.size > 0;
                      return !hidden;
                  })
            || hidden)
            return false;
    }
    check.next = payload + uint64_t(size) + uint64_t(size & 1);
    check.lastPayload = payload;
    check.lastSize = uint32_t(size);
    check.sound = true;
    return true;
}

bool CAviChunkWalk::CheckDone(SIndexCheck& check) const
{
    if (check.sound && check.next > 0 && !ChunkThere(check.lastPayload, check.lastSize))
        check.sound = false;
    return check.sound;
}

#include "avichunkwalk.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t kLook = 64; // bytes of a picture looked at for its kind: a few units' headers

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

bool CAviChunkWalk::Walk(uint64_t from, const std::function<void(const SChunk&)>& each) const
{
    const uint8_t id[2] = {uint8_t('0' + m_stream / 10 % 10), uint8_t('0' + m_stream % 10)};
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL); // the headers lie in file order
    uint8_t h[8 + kLook];
    for (uint64_t at = from; at + 8 <= m_end;) {
        const size_t want = size_t(std::min<uint64_t>(sizeof h, m_end - at));
        const ssize_t got = ::pread(m_fd, h, want, off_t(at));
        if (got < 0)
            return false;
        if (size_t(got) < 8)
            return true;
        const uint32_t n = Le32(h + 4);
        if ((Is(h, "RIFF") || Is(h, "LIST")) && got >= 12) {
            // The pictures of a movi list or a later RIFF part follow in it; other lists are headers.
            if (Is(h + 8, "movi") || Is(h + 8, "rec ") || Is(h, "RIFF")) {
                at += 12;
                continue;
            }
        } else if (!(Is(h, "JUNK") || Is(h, "idx1") || (h[0] == 'i' && h[1] == 'x')
                     || (h[0] >= '0' && h[0] <= '9' && h[1] >= '0' && h[1] <= '9' && h[2] >= 'a' && h[2] <= 'z'
                         && h[3] >= 'a' && h[3] <= 'z'))) {
            return true; // no chunk: damage, or the zeros of space never written
        }
        if (at + 8 + uint64_t(n) > m_end)
            return true; // cut by the file's end
        if (h[0] == id[0] && h[1] == id[1] && h[2] == 'd' && (h[3] == 'c' || h[3] == 'b')) {
            SChunk c;
            c.payload = at + 8;
            c.size = n;
            const size_t seen = std::min<size_t>(size_t(got) - 8, n);
            c.key = n > 0 && LooksKey(h + 8, seen, m_h265);
            each(c);
        }
        at += 8 + uint64_t(n) + (n & 1);
    }
    return true;
}

#include "mp4fragmentwalk.h"

#include <algorithm>
#include <initializer_list>

#include <fcntl.h>

using namespace mp4;

namespace {
bool Skippable(const uint8_t* type)
{
    return Is(type, "free") || Is(type, "skip") || Is(type, "wide");
}

// Boxes that fill [p, p + n) exactly, each given to `each` (type, body, its size) until it answers false.
template <typename Each>
bool Fills(const uint8_t* p, size_t n, Each each)
{
    for (size_t at = 0; at < n;) {
        if (n - at < 8)
            return false;
        const uint32_t size = Be32(p + at);
        if (size < 8 || size > n - at || !each(p + at + 4, p + at + 8, size_t(size - 8)))
            return false;
        at += size;
    }
    return true;
}

int Bits(uint32_t flags, std::initializer_list<uint32_t> bits)
{
    int n = 0;
    for (uint32_t bit : bits)
        n += (flags & bit) != 0;
    return n;
}

// A moof holds what our writer puts in one, and nothing else: its number (mfhd) and the runs of
// its tracks (traf: tfhd, tfdt, trun), each box exactly as long as its fields. FFmpeg reads a
// box's fields whatever its size says (a run's entries past its box), so only then do the two
// read the same; any other fragment is for FFmpeg to judge.
bool OnlyOurBoxes(const std::vector<uint8_t>& moof)
{
    return Fills(moof.data(), moof.size(), [](const uint8_t* type, const uint8_t* body, size_t n) {
        if (Is(type, "mfhd"))
            return n == 8;
        return Is(type, "traf") && Fills(body, n, [](const uint8_t* t, const uint8_t* b, size_t m) {
                   if (m < 8)
                       return false;
                   const uint32_t flags = Be32(b) & 0xFFFFFF;
                   if (Is(t, "tfhd"))
                       return m == size_t(8 + 8 * Bits(flags, {0x1}) + 4 * Bits(flags, {0x2, 0x8, 0x10, 0x20}));
                   if (Is(t, "tfdt"))
                       return m == (b[0] == 1 ? 12u : 8u);
                   if (!Is(t, "trun"))
                       return false;
                   const uint64_t entry = 4 * uint64_t(Bits(flags, {0x100, 0x200, 0x400, 0x800}));
                   return m == 8 + 4 * uint64_t(Bits(flags, {0x1, 0x4})) + uint64_t(Be32(b + 4)) * entry;
               });
    });
}
} // namespace

bool CMp4FragmentWalk::Open(const std::string& path)
{
    if (!m_file.Open(path, nullptr))
        return false;
    // Only the headers are wanted: reading ahead would bring the pictures between them in too.
    ::posix_fadvise(m_file.Fd(), 0, 0, POSIX_FADV_RANDOM);
    const uint64_t size = m_file.Size();
    Box b;
    if (!ReadBox(m_file, 0, size, &b) || !Is(reinterpret_cast<const uint8_t*>(b.type), "ftyp") || b.open)
        return false;
    for (int i = 0; i < kMaxBoxes && b.End() <= size; ++i) {
        const auto* type = reinterpret_cast<const uint8_t*>(b.type);
        if (Is(type, "moov")) {
            int videoTracks = 0;
            EachBox(m_file, b.Payload(), b.End(), [&](const Box& t) {
                VideoTrack one;
                if (Is(reinterpret_cast<const uint8_t*>(t.type), "trak"))
                    ReadTrak(m_file, t, &one);
                videoTracks += one.found ? 1 : 0;
                return true;
            });
            m_track = ReadMoov(m_file, b);
            uint8_t stsz[12] = {};
            const bool noPictures = m_track.stsz.size == 0
                || (m_file.ReadExact(m_track.stsz.Payload(), 12, stsz) && Be32(stsz + 8) == 0);
            if (videoTracks != 1 || !m_track.found || !m_track.fragmented || m_track.edits || m_track.nalLength == 0
                || !noPictures)
                return false;
            m_headEnd = m_at = b.End();
            return true;
        }
        if (b.open || !(Is(type, "ftyp") || Skippable(type)) || !ReadBox(m_file, b.End(), size, &b))
            return false;
    }
    return false;
}

bool CMp4FragmentWalk::Stop()
{
    m_ended = true;
    return false;
}

bool CMp4FragmentWalk::Next(std::vector<SPicture>* pictures)
{
    pictures->clear();
    const uint64_t size = m_file.Size();
    while (!m_ended && m_at < size) {
        Box b;
        if (!ReadBox(m_file, m_at, size, &b) || b.End() > size || b.open)
            return Stop();
        const auto* type = reinterpret_cast<const uint8_t*>(b.type);
        if (!Is(type, "moof")) {
            if (!Skippable(type) && !Is(type, "mdat") && !Is(type, "mfra"))
                return Stop();
            m_at = b.End();
            continue;
        }
        // The moof and the header of the mdat after it in one read.
        const uint64_t body = b.size - b.header;
        const uint64_t after = std::min<uint64_t>(16, size - b.End());
        if (body > kMaxSmallBoxBytes || !m_file.Read(b.Payload(), size_t(body + after), m_buf)
            || m_buf.size() != body + after)
            return Stop();
        uint8_t next[16] = {};
        std::copy(m_buf.begin() + ptrdiff_t(body), m_buf.end(), next);
        m_buf.resize(size_t(body));
        const MoofRun run = ParseMoof(m_buf, b.start, m_track);
        // Boxes our writer does not write, or a layout FFmpeg reads otherwise (pictures of another
        // description, which it leaves out; the video in more than one run; a time of another
        // version), end the walk: FFmpeg indexes such a file.
        if (!OnlyOurBoxes(m_buf) || !run.sound || !run.placedFromMoof || run.videoTrafs > 1
            || (run.video && run.description != 1) || run.oddTime)
            return Stop();
        if (!run.video || run.samples.empty())
            return Stop();
        // On past its pictures: the mdat that follows is skipped by its header alone. Its pictures
        // lie in it, each with bytes and a time, or FFmpeg reads them otherwise (it stops at a
        // picture past the file, leaves out one of no bytes): it judges the fragment.
        if (after < 8 || !Is(next + 4, "mdat"))
            return Stop();
        uint64_t mdat = Be32(next);
        uint64_t header = 8;
        if (mdat == 1) {
            mdat = after >= 16 ? Be64(next + 8) : 0;
            header = 16;
        } else if (mdat == 0) {
            mdat = size - b.End(); // open: its pictures run to the file's end
        }
        if (mdat < header)
            return Stop();
        const uint64_t payload = b.End() + header;
        const uint64_t mdatEnd = mdat > UINT64_MAX - b.End() ? UINT64_MAX : b.End() + mdat;
        for (const Sample& s : run.samples)
            if (s.size == 0 || s.duration == 0 || s.at < payload || s.at > mdatEnd || s.size > mdatEnd - s.at)
                return Stop();
        int64_t tick = run.timed ? int64_t(run.decodeTime) : m_trackEnd;
        for (const Sample& s : run.samples) {
            pictures->push_back({s.at, s.size, tick, s.key});
            tick += int64_t(s.duration);
        }
        m_trackEnd = tick;
        m_at = std::min(mdatEnd, size); // a cut mdat: its pictures run to the file's end
        return true;
    }
    return Stop();
}

#include "mp4fragmentwalk.h"

#include <algorithm>

#include <fcntl.h>

using namespace mp4;

namespace {
bool Skippable(const uint8_t* type)
{
    return Is(type, "free") || Is(type, "skip") || Is(type, "wide");
}

// A moof holds what our writer puts in one, and nothing else: its number (mfhd) and the runs of
// its tracks (traf: tfhd, tfdt, trun). Any other box is for FFmpeg to judge.
bool OnlyOurBoxes(const std::vector<uint8_t>& moof)
{
    bool ours = true;
    EachBoxIn(moof.data(), moof.size(), [&](const char* type, const uint8_t* traf, size_t size) {
        const auto* t = reinterpret_cast<const uint8_t*>(type);
        ours = Is(t, "mfhd") || Is(t, "traf");
        if (ours && Is(t, "traf"))
            EachBoxIn(traf, size, [&](const char* inner, const uint8_t*, size_t) {
                const auto* i = reinterpret_cast<const uint8_t*>(inner);
                ours = Is(i, "tfhd") || Is(i, "tfdt") || Is(i, "trun");
                return ours;
            });
        return ours;
    });
    return ours;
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
        int64_t tick = run.timed ? int64_t(run.decodeTime) : m_trackEnd;
        for (const Sample& s : run.samples) {
            pictures->push_back({s.at, s.size, tick, s.key});
            tick += int64_t(s.duration);
        }
        if (run.video)
            m_trackEnd = tick;
        // On past its pictures: the mdat that follows is skipped by its header alone.
        m_at = b.End();
        if (after >= 8 && Is(next + 4, "mdat")) {
            uint64_t mdat = Be32(next);
            if (mdat == 1 && after >= 16)
                mdat = Be64(next + 8);
            if (mdat < 8)
                m_at = size; // an open or cut header: its pictures run to the file's end
            else
                m_at = mdat > size - m_at ? size : m_at + mdat;
        }
        return true;
    }
    return Stop();
}

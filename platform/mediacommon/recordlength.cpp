#include "recordlength.h"

#include "avichunkwalk.h"
#include "aviprogress.h"
#include "frameheader.h"
#include "mp4boxes.h"
#include "mp4writershape.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

// Time stamps come from devices: a clock that jumped years cannot make a length overflow.
constexpr int64_t kLongestLengthMs = 366ll * 24 * 3600 * 1000;
constexpr uint64_t kMaxHeadBytes = 64 * 1024; // an AVI's headers, or the frames before the first picture
constexpr int kAviSamples = 6;                // windows counted through an unfinished AVI
// An unfinished AVI of ours is counted from its writer's progress record on for this far at most
// (it writes one each second or 2 MB); past it, its chunks are walked from the start.
constexpr uint64_t kMaxAviWalkBytes = 4 * 1024 * 1024;
// What the search of an MP4's tail for its last sound fragment may read, per byte of the tail.
constexpr uint64_t kTailReadsPerByte = 4;
// What the mend's walk may read, per byte of the file: past it the file is left as it is.
constexpr uint64_t kMendReadsPerByte = 8;

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t ToMs(uint64_t ticks, uint32_t timescale)
{
    if (timescale == 0)
        return 0;
    const unsigned __int128 ms = (unsigned __int128)ticks * 1000 / timescale;
    return ms > uint64_t(kLongestLengthMs) ? kLongestLengthMs : int64_t(ms);
}

using Source = CCountedFile;
using namespace mp4;

// ---- our raw stream

struct RawFrame
{
    uint64_t offset;
    uint64_t end;
    SFrameHeader header;
};

// The time of the last whole picture in the tail: a header counts when it checks out and is
// chained to the one after it (or to the file's end), or the one before it ends where it starts,
// so the bytes "LMFR" inside a picture never pass for a header. The tail is looked through a
// window at a time from its end; only the headers of the window at hand and of the one after it
// are kept, with a few pictures still waiting for the frame before them, so what a read holds
// does not follow what the tail holds.
bool LastRawPicture(Source& f, int64_t* last)
{
    constexpr size_t kMaxWaiting = 64;
    const uint64_t size = f.Size();
    std::vector<RawFrame> here, after, waiting; // by offset; waiting: highest first
    std::vector<uint64_t> ends;                 // where the frames of the window end, sorted
    std::vector<uint8_t> window;
    auto held = [&] { f.cost.headersHeld = std::max(f.cost.headersHeld, here.size() + after.size() + waiting.size()); };
    auto headerAt = [&](uint64_t at) {
        for (const std::vector<RawFrame>* frames : {&here, &after}) {
            const auto it = std::lower_bound(frames->begin(), frames->end(), at,
                                             [](const RawFrame& r, uint64_t v) { return r.offset < v; });
            if (it != frames->end() && it->offset == at)
                return true;
        }
        if (!after.empty() && at <= after.back().offset)
            return false; // within the windows held: none starts there
        uint8_t h[kFrameHeaderSize];
        SFrameHeader header;
        return f.ReadExact(at, kFrameHeaderSize, h) && DecodeFrameHeader(h, kFrameHeaderSize, header, nullptr);
    };
    uint64_t lookedFrom = size;
    while (lookedFrom > 0 && size - lookedFrom < CRecordLength::kMaxTailBytes) {
        const uint64_t from = lookedFrom > CRecordLength::kWindowBytes ? lookedFrom - CRecordLength::kWindowBytes : 0;
        // The window reaches a header's length past where the last one began, for a header across.
        const uint64_t to = std::min(size, lookedFrom + kFrameHeaderSize - 1);
        if (!f.Read(from, size_t(to - from), window))
            return false;
        after.swap(here);
        here.clear();
        ends.clear();
        for (size_t p = 0; p + kFrameHeaderSize <= window.size(); ++p) {
            if (from + p >= lookedFrom || std::memcmp(window.data() + p, kFrameMagic, 4) != 0)
                continue;
            SFrameHeader h;
            if (!DecodeFrameHeader(window.data() + p, kFrameHeaderSize, h, nullptr))
                continue;
            const uint64_t at = from + p;
            here.push_back({at, at + kFrameHeaderSize + h.payloadLength, h});
            ends.push_back(at + kFrameHeaderSize + h.payloadLength);
        }
        std::sort(ends.begin(), ends.end());
        held();
        const auto endsAt = [&](uint64_t at) { return std::binary_search(ends.begin(), ends.end(), at); };
        // Pictures of the windows after this one come first: one whose frame before it is here.
        for (const RawFrame& frame : waiting)
            if (endsAt(frame.offset)) {
                *last = frame.header.timestampMs;
                return true;
            }
        for (auto it = here.rbegin(); it != here.rend(); ++it) {
            const RawFrame& frame = *it;
            if (!frame.header.IsVideo() || frame.end > size)
                continue;
            if (frame.end == size || endsAt(frame.offset) || headerAt(frame.end)) {
                *last = frame.header.timestampMs;
                return true;
            }
            if (waiting.size() < kMaxWaiting)
                waiting.push_back(frame); // its frame before it may lie in a window further back
        }
        held();
        lookedFrom = from;
    }
    return false;
}

bool RawLength(Source& f, int64_t* lengthMs, bool* estimated, std::string* error)
{
    // The writer starts with a key picture; other streams may begin with a few audio frames.
    uint64_t at = 0;
    bool any = false;
    int64_t first = 0;
    uint8_t head[kFrameHeaderSize];
    for (int i = 0; i < kMaxBoxes && at < kMaxHeadBytes && f.ReadExact(at, kFrameHeaderSize, head); ++i) {
        SFrameHeader h;
        if (!DecodeFrameHeader(head, kFrameHeaderSize, h, nullptr)
            || at + kFrameHeaderSize + h.payloadLength > f.Size())
            break;
        if (h.IsVideo()) {
            first = h.timestampMs;
            any = true;
            break;
        }
        at += kFrameHeaderSize + h.payloadLength;
    }
    if (!any) {
        SetError(error, "no whole picture at its start");
        return false;
    }
    int64_t last = first;
    if (!LastRawPicture(f, &last))
        *estimated = true; // its end is lost in damage: its first picture alone is sure
    *lengthMs = std::max<int64_t>(0, TimeStepMs(last, first, kLongestLengthMs));
    return true;
}

// ---- MP4 (ISO base media)

// A table's entries after its version/flags and count: count and where the first one starts.
bool TableHead(Source& f, const Box& table, uint32_t skip, uint32_t* count, uint64_t* entries)
{
    uint8_t h[12];
    if (table.size < table.header + 8 + skip || !f.ReadExact(table.Payload(), 8 + skip, h))
        return false;
    *count = Be32(h + 4 + skip);
    *entries = table.Payload() + 8 + skip;
    return true;
}

// A table's entries read forward a window at a time: memory stays one window whatever the table.
class TableCursor
{
public:
    TableCursor(Source& f, size_t entryBytes) : m_f(f), m_entryBytes(entryBytes) {}

    bool Open(const Box& table, uint32_t skip)
    {
        return TableHead(m_f, table, skip, &m_count, &m_at) && m_at + uint64_t(m_count) * m_entryBytes <= table.End();
    }
    uint32_t Count() const { return m_count; }

    // Entry i, at or after the first of the window held; null past the table or on a failed read.
    const uint8_t* Entry(uint32_t i)
    {
        if (i >= m_count)
            return nullptr;
        if (i < m_first || i >= m_first + m_held) {
            const uint32_t n = uint32_t(std::min<uint64_t>(m_count - i, CRecordLength::kWindowBytes / m_entryBytes));
            if (!m_f.Read(m_at + uint64_t(i) * m_entryBytes, size_t(n) * m_entryBytes, m_window)
                || m_window.size() != size_t(n) * m_entryBytes)
                return nullptr;
            m_first = i;
            m_held = n;
        }
        return m_window.data() + size_t(i - m_first) * m_entryBytes;
    }

private:
    Source& m_f;
    size_t m_entryBytes;
    uint32_t m_count = 0;
    uint64_t m_at = 0;
    uint32_t m_first = 0, m_held = 0;
    std::vector<uint8_t> m_window;
};

// A cut file: the pictures whose bytes all reached the disk, in order, and the time they span.
bool ReadablePrefixMs(Source& f, const VideoTrack& t, int64_t* lengthMs, std::string* error)
{
    uint8_t h[12];
    if (!f.ReadExact(t.stsz.Payload(), 12, h)) {
        SetError(error, "its index of pictures is damaged");
        return false;
    }
    const uint32_t uniform = Be32(h + 4);
    TableCursor chunks(f, t.co64 ? 8 : 4), runs(f, 12), sizes(f, 4), steps(f, 8);
    if (!chunks.Open(t.stco, 0) || !runs.Open(t.stsc, 0) || (!uniform && !sizes.Open(t.stsz, 4))
        || !steps.Open(t.stts, 0)) {
        SetError(error, "its index of pictures is damaged");
        return false;
    }
    const uint64_t samples = uniform ? Be32(h + 8) : sizes.Count();
    uint64_t readable = 0;
    bool cut = false;
    for (uint32_t c = 0, run = 0; c < chunks.Count() && !cut; ++c) {
        const uint8_t* next = nullptr;
        while ((next = runs.Entry(run + 1)) && Be32(next) <= c + 1)
            ++run;
        const uint8_t* chunk = chunks.Entry(c);
        const uint8_t* runEntry = runs.Entry(run);
        if (!chunk || !runEntry)
            break;
        uint64_t at = t.co64 ? Be64(chunk) : Be32(chunk);
        for (uint32_t s = 0, in = Be32(runEntry + 4); s < in && readable < samples; ++s) {
            const uint8_t* size = uniform ? nullptr : sizes.Entry(uint32_t(readable));
            const uint64_t bytes = uniform ? uniform : size ? Be32(size) : UINT64_MAX / 2;
            if (at > f.Size() || bytes > f.Size() - at) { // an offset from the file never wraps past it
                cut = true;
                break;
            }
            at += bytes;
            ++readable;
        }
    }
    if (readable == 0) {
        SetError(error, "no picture of it reached the disk whole");
        return false;
    }
    uint64_t ticks = 0, counted = 0;
    for (uint32_t i = 0; counted < readable; ++i) {
        const uint8_t* step = steps.Entry(i);
        if (!step)
            break;
        const uint64_t n = std::min<uint64_t>(Be32(step), readable - counted);
        ticks += n * Be32(step + 4);
        counted += n;
    }
    *lengthMs = ToMs(ticks, t.timescale);
    return true;
}

// A file with its whole index: its length as stated, unless its last pictures lie past its end.
bool SampleTableLength(Source& f, const VideoTrack& t, int64_t* lengthMs, std::string* error)
{
    uint32_t samples = 0, chunks = 0, runs = 0;
    uint64_t sizesAt = 0, chunksAt = 0, runsAt = 0;
    uint8_t h[12];
    if (!t.stsz.size || !t.stco.size || !t.stsc.size || !t.stts.size || !f.ReadExact(t.stsz.Payload(), 12, h)
        || !TableHead(f, t.stco, 0, &chunks, &chunksAt) || !TableHead(f, t.stsc, 0, &runs, &runsAt)) {
        SetError(error, "its index of pictures is incomplete");
        return false;
    }
    const uint32_t uniform = Be32(h + 4);
    samples = Be32(h + 8);
    sizesAt = t.stsz.Payload() + 12;
    if (samples == 0 || chunks == 0 || runs == 0) {
        SetError(error, "no pictures");
        return false;
    }
    // The last chunk: its offset, how many pictures it holds and their sizes.
    uint8_t e[12];
    bool whole = f.ReadExact(chunksAt + uint64_t(chunks - 1) * (t.co64 ? 8 : 4), t.co64 ? 8 : 4, e);
    const uint64_t lastChunk = t.co64 ? Be64(e) : Be32(e);
    whole = whole && f.ReadExact(runsAt + uint64_t(runs - 1) * 12, 12, e);
    const uint32_t inLast = std::min(Be32(e + 4), samples);
    uint64_t bytes = uint64_t(uniform) * inLast;
    if (whole && uniform == 0) {
        std::vector<uint8_t> sizes;
        whole = uint64_t(inLast) * 4 <= CRecordLength::kWindowBytes
            && f.Read(sizesAt + uint64_t(samples - inLast) * 4, size_t(inLast) * 4, sizes)
            && sizes.size() == size_t(inLast) * 4;
        for (size_t i = 0; whole && i < inLast; ++i)
            bytes += Be32(sizes.data() + i * 4);
    }
    if (whole && lastChunk <= f.Size() && bytes <= f.Size() - lastChunk && t.duration > 0) {
        *lengthMs = ToMs(t.duration, t.timescale);
        return true;
    }
    return ReadablePrefixMs(f, t, lengthMs, error);
}

struct Fragment
{
    uint64_t decodeTime = 0; // tfdt: where its first picture starts
    uint64_t end = 0;        // where its last picture whose bytes are in the file ends
    uint64_t readable = 0;
    bool video = false;
    bool timed = false;
};

// A moof of the video track, read whole, and the pictures of it whose bytes are in the file. One
// without its time (tfdt) is taken, when `needTime` is not set, to start at 0, as players take a
// first fragment without it.
bool ReadFragment(Source& f, const Box& moof, const VideoTrack& track, Fragment* out, bool needTime = true)
{
    std::vector<uint8_t> buf;
    if (moof.End() > f.Size() || !ReadSmallBox(f, moof, buf, kMaxMoofBytes))
        return false;
    const MoofRun run = ParseMoof(buf, moof.start, track);
    Fragment frag;
    frag.video = run.video;
    frag.timed = run.timed;
    frag.decodeTime = run.decodeTime;
    // A picture longer than any of a camera's stream (its time damaged) lasts as the one before it.
    const uint64_t longest = uint64_t(CRecordLength::kLongestStepMs) * track.timescale / 1000;
    uint64_t duration = 0, step = 0;
    for (const Sample& s : run.samples) {
        if (s.at > f.Size() || s.size > f.Size() - s.at)
            break;
        if (s.duration <= longest)
            step = s.duration;
        duration += step;
        ++frag.readable;
    }
    frag.end = run.decodeTime + duration;
    *out = frag;
    return run.sound && run.video && (run.timed || !needTime);
}

// A picture of H.264 or H.265 as it reached the disk: its NAL units, each with its length before
// it, fill it exactly, and none holds the zeros a power cut leaves where the disk never got the
// data. A unit's bytes are escaped, so three zeros in a row followed by more of the unit never
// occur in one; zeros at its end are an encoder's (a byte stream may carry any number after a
// unit), unless they cover a whole disk block, which only a power cut leaves. The head and tail of
// each unit are read, a few bytes each; a tail of zeros is followed back at most two blocks.
bool PictureSound(Source& f, const Sample& s, int nalLength)
{
    constexpr uint64_t kLooked = 16;
    constexpr uint64_t kDiskBlock = 4096;
    constexpr int kMaxUnits = 4096;
    const uint64_t end = s.at + s.size;
    uint8_t buf[4 + kLooked];
    std::vector<uint8_t> back;
    // Three zeros with more of the unit after them.
    auto zerosInside = [](const uint8_t* p, size_t n) {
        size_t trailing = 0;
        while (trailing < n && p[n - 1 - trailing] == 0)
            ++trailing;
        for (size_t i = 0; i + 3 <= n - trailing; ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0)
                return true;
        return false;
    };
    // The zeros that end the unit [from, to) cover a whole disk block and run on past its end to
    // that of the block (or the file's), or they are the whole unit. A power cut's zeros fill whole
    // blocks; those an encoder leaves after a picture, however many, end where the picture does,
    // and the next unit's length or a box's header follows them.
    auto blockOfZeros = [&](uint64_t from, uint64_t to) {
        const uint64_t n = std::min<uint64_t>(to - from, 2 * kDiskBlock);
        if (!f.Read(to - n, size_t(n), back) || back.size() != n)
            return true;
        size_t trailing = 0;
        while (trailing < n && back[n - 1 - trailing] == 0)
            ++trailing;
        if (trailing == to - from)
            return true; // a unit of zeros alone has no header: no encoder writes one
        const uint64_t zerosFrom = to - trailing;
        const uint64_t block = (zerosFrom + kDiskBlock - 1) / kDiskBlock * kDiskBlock;
        if (block + kDiskBlock > to)
            return false;
        // Past the unit's end: to the block's end, and at least over the length and header of a
        // unit or a box's size and type, so a block's end right after it tells nothing.
        const uint64_t blockEnd = (to + kDiskBlock - 1) / kDiskBlock * kDiskBlock;
        const uint64_t reach = std::min(f.Size(), std::max(blockEnd, to + 8));
        if (reach <= to)
            return true;
        if (!f.Read(to, size_t(reach - to), back) || back.size() != reach - to)
            return true;
        return std::all_of(back.begin(), back.end(), [](uint8_t c) { return c == 0; });
    };
    uint64_t at = s.at;
    for (int units = 0; at < end; ++units) {
        if (units >= kMaxUnits || end - at <= uint64_t(nalLength))
            return false;
        const size_t head = size_t(std::min<uint64_t>(end - at, nalLength + kLooked));
        if (!f.ReadExact(at, head, buf))
            return false;
        uint64_t length = 0;
        for (int i = 0; i < nalLength; ++i)
            length = length << 8 | buf[i];
        if (length == 0 || length > end - at - nalLength)
            return false;
        const size_t shown = size_t(std::min<uint64_t>(length, head - nalLength));
        const uint8_t* unit = buf + nalLength;
        if ((shown >= 3 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0) || zerosInside(unit, shown))
            return false;
        const uint64_t unitStart = at + nalLength;
        const uint64_t unitEnd = unitStart + length;
        const size_t tail = size_t(std::min<uint64_t>(length, kLooked));
        if (!f.ReadExact(unitEnd - tail, tail, buf) || zerosInside(buf, tail))
            return false;
        if (buf[tail - 1] == 0 && blockOfZeros(unitStart, unitEnd))
            return false;
        at = unitEnd;
    }
    return true;
}

// Where the first picture of a fragment that holds a power cut's zeros starts (PictureSound);
// UINT64_MAX when every picture of it in the file is whole.
uint64_t FirstUnsoundPicture(Source& f, const Box& moof, const VideoTrack& track)
{
    std::vector<uint8_t> buf;
    if (track.nalLength <= 0 || moof.End() > f.Size() || !ReadSmallBox(f, moof, buf, kMaxMoofBytes))
        return UINT64_MAX;
    for (const Sample& s : ParseMoof(buf, moof.start, track).samples) {
        if (s.at > f.Size() || s.size > f.Size() - s.at)
            break; // cut off by the file's end: players leave it out
        if (!PictureSound(f, s, track.nalLength))
            return s.at;
    }
    return UINT64_MAX;
}

// Where a sound fragment ends in the file (a cut mdat: the file's end) and when it starts.
struct FragmentSeen
{
    uint64_t end = 0;
    bool timed = false; // it holds the video track with its time
    uint64_t decodeTime = 0;
    bool cutOff = false;     // its mdat runs past the file's end
    uint64_t mdatSize = 0;   // as its header says
    uint32_t mdatHeader = 0; // 8 or 16
    bool ours = false;       // laid out as the record writer lays out a fragment
    std::string notOurs;     // else how it differs
};

// Why the fragment of `moof` is damaged, empty when it is sound: it starts no earlier than
// notBefore, its video pictures, each with bytes and a duration, lie in the mdat right after it,
// and, with `pictures`, those that reached the disk hold sound NAL units.
std::string FragmentDamage(Source& f, const Box& moof, const VideoTrack& track, bool pictures, uint64_t notBefore,
                           FragmentSeen* seen)
{
    const uint64_t size = f.Size();
    if (moof.End() > size)
        return "header (moof) is cut";
    // The moof and the header after it in one read.
    std::vector<uint8_t> buf;
    const uint64_t body = moof.size - moof.header;
    if (body > kMaxMoofBytes)
        return "header (moof) is damaged: too large";
    const uint64_t after = std::min<uint64_t>(16, size - moof.End());
    if (!f.Read(moof.Payload(), size_t(body + after), buf) || buf.size() != body + after)
        return "header (moof) cannot be read";
    uint8_t next[16] = {};
    std::memcpy(next, buf.data() + body, size_t(after));
    buf.resize(size_t(body));
    const MoofRun run = ParseMoof(buf, moof.start, track);
    seen->ours = CMp4WriterShape::FragmentIsOurs(buf, track, &seen->notOurs);
    if (!run.sound || (run.samples.empty() && run.others.empty()))
        return "header (moof) is damaged";
    if (run.timed && run.decodeTime < notBefore)
        return "time (tfdt) lies before the fragment before it";
    for (const Sample& s : run.samples)
        if (s.size == 0 || s.duration == 0)
            return "header (moof) is damaged: a picture without bytes or time";
    for (const Sample& s : run.others)
        if (s.size == 0)
            return "header (moof) is damaged: a sample without bytes";
    if (after < 8)
        return "pictures' header (mdat) is cut";
    uint64_t mdatSize = Be32(next);
    uint64_t mdatHeader = 8;
    if (!Is(next + 4, "mdat") || mdatSize == 0)
        return "pictures' header (mdat) is damaged";
    if (mdatSize == 1) {
        if (after < 16)
            return "pictures' header (mdat) is cut";
        mdatSize = Be64(next + 8);
        mdatHeader = 16;
    }
    if (mdatSize < mdatHeader)
        return "pictures' header (mdat) is damaged";
    const uint64_t payload = moof.End() + mdatHeader;
    const uint64_t mdatEnd = mdatSize > UINT64_MAX - moof.End() ? UINT64_MAX : moof.End() + mdatSize;
    uint64_t picturesEnd = payload;
    for (const std::vector<Sample>* samples : {&run.samples, &run.others})
        for (const Sample& s : *samples) {
            if (s.at < payload || s.at > mdatEnd || s.size > mdatEnd - s.at)
                return "pictures lie outside their mdat";
            picturesEnd = std::max(picturesEnd, s.at + s.size);
        }
    // An mdat whose size runs over the next fragment hides it from players.
    uint8_t beyond[8];
    if (mdatEnd > picturesEnd && picturesEnd < size && size - picturesEnd >= 8 && f.ReadExact(picturesEnd, 8, beyond)
        && Is(beyond + 4, "moof"))
        return "pictures' header (mdat) runs over the fragment after it";
    if (pictures && track.nalLength > 0)
        for (const Sample& s : run.samples) {
            if (s.at > size || s.size > size - s.at)
                break; // cut off by the file's end: players leave it out
            if (!PictureSound(f, s, track.nalLength))
                return "pictures are damaged (zeros where the disk never got them)";
        }
    seen->end = std::min(mdatEnd, size);
    seen->timed = run.timed;
    seen->decodeTime = run.decodeTime;
    seen->cutOff = mdatEnd > size;
    seen->mdatSize = mdatSize;
    seen->mdatHeader = uint32_t(mdatHeader);
    return {};
}

// The last sound fragment of the tail, one that starts no earlier than the sound one before it
// (or, the tail's first, than notBefore): where the pictures of the file end. Those after it whose
// time went back play on after it (as our reader plays them): their length is added.
bool LastFragmentEnd(Source& f, const VideoTrack& track, uint64_t notBefore, uint64_t* end)
{
    const uint64_t size = f.Size();
    // A few reads of each byte of the tail at most: a crafted fragment's run of pictures may reach
    // over every later fragment, and each of them would read it again.
    const uint64_t limit = f.readLimit;
    f.readLimit = std::min(limit, f.cost.bytesRead + kTailReadsPerByte * std::min(size, CRecordLength::kMaxTailBytes));
    const auto restore = [&](bool found) {
        f.readLimit = limit;
        return found;
    };
    const uint64_t longestStep = uint64_t(CRecordLength::kLongestStepMs) * track.timescale / 1000;
    std::vector<uint8_t> window;
    bool waiting = false; // a candidate whose time is yet to be held against the fragment before it
    Fragment candidate;
    uint64_t behind = 0; // the length of the fragments after the candidate whose time went back
    uint64_t lookedFrom = size;
    while (lookedFrom > 0 && size - lookedFrom < CRecordLength::kMaxTailBytes) {
        const uint64_t from = lookedFrom > CRecordLength::kWindowBytes ? lookedFrom - CRecordLength::kWindowBytes : 0;
        const uint64_t to = std::min(size, lookedFrom + 8);
        if (!f.Read(from, size_t(to - from), window))
            break;
        for (size_t p = window.size() >= 8 ? window.size() - 8 + 1 : 0; p-- > 0;) {
            if (from + p >= lookedFrom || !Is(window.data() + p + 4, "moof"))
                continue;
            Box moof;
            Fragment frag;
            FragmentSeen seen;
            // A fragment whose pictures a power cut left as zeros plays nowhere: the one before it.
            if (!ReadBox(f, from + p, size, &moof) || !FragmentDamage(f, moof, track, true, notBefore, &seen).empty()
                || !ReadFragment(f, moof, track, &frag))
                continue;
            // One that starts long after the one before it ends (its time jumped on) follows on
            // from it in a length, as one whose time went back plays on after it.
            if (waiting && candidate.decodeTime >= frag.decodeTime
                && (candidate.decodeTime <= frag.end || candidate.decodeTime - frag.end <= longestStep)) {
                *end = candidate.end + behind;
                return restore(true);
            }
            if (waiting)
                behind += candidate.end - candidate.decodeTime;
            candidate = frag; // the first found, or one before one whose time went back or jumped
            waiting = true;
        }
        lookedFrom = from;
    }
    if (waiting)
        *end = candidate.end + behind;
    return restore(waiting);
}

// The video's fragments walked as the player reads them: defined with that walk.
bool WalkedVideoTicks(Source& f, const VideoTrack& track, uint64_t from, uint64_t* ticks);

// The first fragment of the video track from `moof` on: one of another track (sound) may come
// before it (*otherFirst). False, `moof` left as it is, when none is found before damage or among
// the boxes that follow.
bool FirstVideoMoof(Source& f, const VideoTrack& track, Box* moof, bool* otherFirst)
{
    *otherFirst = false;
    Box b = *moof;
    std::vector<uint8_t> buf;
    for (int i = 0; i < kMaxBoxes; ++i) {
        if (Is(reinterpret_cast<const uint8_t*>(b.type), "moof")) {
            if (b.End() > f.Size() || !ReadSmallBox(f, b, buf, kMaxMoofBytes))
                return false;
            const MoofRun run = ParseMoof(buf, b.start, track);
            if (run.sound && run.video)
                *moof = b;
            if (!run.sound || run.video)
                return run.sound;
            *otherFirst = true;
        }
        if (b.open || !ReadBox(f, b.End(), f.Size(), &b))
            return false;
    }
    return false;
}

bool Mp4Length(Source& f, int64_t* lengthMs, std::string* error)
{
    Box moov, firstMoof;
    bool haveMoov = false, haveMoof = false, cutMoov = false;
    EachBox(f, 0, f.Size(), [&](const Box& b) {
        const auto* type = reinterpret_cast<const uint8_t*>(b.type);
        if (Is(type, "moov")) {
            haveMoov = b.End() <= f.Size();
            cutMoov = !haveMoov;
            moov = b;
        } else if (Is(type, "moof")) {
            haveMoof = true;
            firstMoof = b;
            return false; // the fragments that follow are found from the tail
        }
        return b.End() < f.Size();
    });
    if (!haveMoov) {
        SetError(error,
                 cutMoov ? "its index of pictures (moov) is cut off"
                         : "it holds no index of its pictures (moov): its writer never finished it");
        return false;
    }
    const VideoTrack track = ReadMoov(f, moov);
    if (!track.found) {
        SetError(error, "no video track");
        return false;
    }
    if (!track.fragmented)
        return SampleTableLength(f, track, lengthMs, error);
    const Box firstOfAny = firstMoof;
    bool otherFirst = false;
    const bool videoFound = haveMoof && FirstVideoMoof(f, track, &firstMoof, &otherFirst);
    // Fragmented: from the first fragment's time (or the pictures in the moov itself) to the end
    // of the last whole one.
    int64_t inMoov = 0;
    std::string none;
    const bool moovPictures = SampleTableLength(f, track, &inMoov, &none);
    Fragment first;
    FragmentSeen seen;
    // A first fragment that is damaged plays nowhere, nor what follows it.
    uint64_t end = 0;
    if (!moovPictures
        && !(haveMoof && ReadFragment(f, firstMoof, track, &first, false) && first.readable > 0
             && FragmentDamage(f, firstMoof, track, false, 0, &seen).empty())) {
        // Fragments of another track before damage that took the video's first: the player reads
        // on past it.
        if (otherFirst && !videoFound && WalkedVideoTicks(f, track, firstOfAny.start, &end)) {
            *lengthMs = ToMs(end, track.timescale);
            return true;
        }
        SetError(error, "no picture of it reached the disk whole");
        return false;
    }
    uint64_t from = moovPictures ? 0 : first.decodeTime;
    uint64_t notBefore = from;
    Box next;
    Fragment second;
    if (!moovPictures && ReadBox(f, seen.end, f.Size(), &next)
        && Is(reinterpret_cast<const uint8_t*>(next.type), "moof") && ReadFragment(f, next, track, &second)
        && second.decodeTime < first.decodeTime) {
        // The first fragment's time lies after the second's (damaged): our reader plays it, then
        // the rest on from the second's time.
        from = second.decodeTime - std::min(second.decodeTime, first.end - first.decodeTime);
        notBefore = second.decodeTime;
    }
    if (!moovPictures && !first.timed) {
        if (!WalkedVideoTicks(f, track, firstMoof.start, &end)) {
            SetError(error, "no picture of it reached the disk whole");
            return false;
        }
        *lengthMs = ToMs(end, track.timescale);
        return true;
    }
    if (!haveMoof || !LastFragmentEnd(f, track, notBefore, &end)) {
        // No whole fragment in the tail (damage past its last one): what the first one shows,
        // unless its pictures hold a power cut's zeros too.
        if (!moovPictures && !FragmentDamage(f, firstMoof, track, true, 0, &seen).empty()) {
            SetError(error, "no picture of it reached the disk whole");
            return false;
        }
        *lengthMs = moovPictures ? inMoov : ToMs(first.end - first.decodeTime, track.timescale);
        return true;
    }
    *lengthMs = end > from ? ToMs(end - from, track.timescale) : 0;
    return true;
}

// ---- AVI

struct AviHeaders
{
    uint32_t totalFrames = 0; // avih, first RIFF only
    uint32_t odmlFrames = 0;  // dmlh, every RIFF
    uint32_t length = 0;      // the stream's, in ticks
    int streams = 0;
    uint32_t usPerFrame = 0;      // avih
    uint32_t scale = 0, rate = 0; // the stream's tick: scale / rate seconds
    int stream = -1;              // the first video stream's number
    uint64_t movi = 0;
    uint32_t moviSize = 0;
    bool haveMovi = false;
    uint64_t superTicks = 0; // OpenDML: the ticks its standard indexes hold, by its super index
    bool haveSuper = false;
    CAviProgress progress; // kept by our writer while it records
    bool haveProgress = false;
};

// The chunks of a list held in memory: id, data and its size.
void EachChunkIn(const uint8_t* data, size_t size,
                 const std::function<void(const uint8_t*, const uint8_t*, size_t)>& each)
{
    size_t at = 0;
    for (int i = 0; i < kMaxBoxes && at + 8 <= size; ++i) {
        const uint32_t n = Le32(data + at + 4);
        if (n > size - at - 8)
            return;
        each(data + at, data + at + 8, n);
        at += 8 + n + (n & 1);
    }
}

bool ReadAviHeaders(Source& f, AviHeaders* out, std::string* error)
{
    uint64_t at = 12;
    std::vector<uint8_t> buf;
    uint8_t h[12];
    for (int i = 0; i < kMaxBoxes && !out->haveMovi && f.ReadExact(at, 12, h); ++i) {
        const uint32_t size = Le32(h + 4);
        if (Is(h, "LIST") && Is(h + 8, "movi")) {
            out->movi = at;
            out->moviSize = size;
            out->haveMovi = true;
        } else if (Is(h, "JUNK") && size >= CAviProgress::kSize && !out->haveProgress) {
            uint8_t record[CAviProgress::kSize];
            out->haveProgress = f.ReadExact(at + 8, sizeof record, record)
                && out->progress.Decode(record, sizeof record);
        } else if (Is(h, "LIST") && Is(h + 8, "hdrl")) {
            if (size > kMaxSmallBoxBytes || !f.Read(at + 12, size - 4, buf) || buf.size() != size - 4) {
                SetError(error, "its headers are cut or damaged");
                return false;
            }
            int streams = 0;
            EachChunkIn(buf.data(), buf.size(), [&](const uint8_t* id, const uint8_t* d, size_t n) {
                if (Is(id, "avih") && n >= 20) {
                    out->usPerFrame = Le32(d);
                    out->totalFrames = Le32(d + 16);
                }
                if (!Is(id, "LIST") || n < 4)
                    return;
                if (Is(d, "odml"))
                    EachChunkIn(d + 4, n - 4, [&](const uint8_t* id2, const uint8_t* d2, size_t n2) {
                        if (Is(id2, "dmlh") && n2 >= 4)
                            out->odmlFrames = Le32(d2);
                    });
                if (!Is(d, "strl"))
                    return;
                const int number = streams++;
                out->streams = streams;
                bool video = false;
                EachChunkIn(d + 4, n - 4, [&](const uint8_t* id2, const uint8_t* d2, size_t n2) {
                    if (Is(id2, "strh") && n2 >= 36 && Is(d2, "vids") && out->stream < 0) {
                        out->stream = number;
                        out->scale = Le32(d2 + 20);
                        out->rate = Le32(d2 + 24);
                        out->length = Le32(d2 + 32);
                        video = true;
                    }
                    // The super index: per standard index its offset, size and ticks.
                    if (video && Is(id2, "indx") && n2 >= 24) {
                        const uint32_t count = std::min<uint32_t>(Le32(d2 + 4), uint32_t((n2 - 24) / 16));
                        for (uint32_t k = 0; k < count; ++k)
                            out->superTicks += Le32(d2 + 24 + size_t(k) * 16 + 12);
                        out->haveSuper = count > 0;
                    }
                });
            });
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    if (out->stream < 0) {
        SetError(error, "no video stream in its headers");
        return false;
    }
    // A tick of 0 (a writer that never got to write it, damage) is taken as players take it: the
    // time a picture that the main header gives, else 25 pictures a second; so is one no camera has.
    if (out->scale == 0 || out->rate == 0) {
        out->scale = out->usPerFrame > 0 ? out->usPerFrame : 1;
        out->rate = out->usPerFrame > 0 ? 1000000 : 25;
    }
    if (!CAviChunkWalk::PlausibleTick(out->scale, out->rate)) {
        out->scale = 1;
        out->rate = 25;
    }
    if (!out->haveMovi) {
        SetError(error, "no pictures (its list of pictures is missing)");
        return false;
    }
    return true;
}

// Every RIFF of the file whole, one after the other up to its end: the writer finished it. How
// many there are in *riffs.
bool RiffsWhole(Source& f, int* riffs)
{
    uint64_t at = 0;
    uint8_t h[12];
    *riffs = 0;
    for (int i = 0; i < 4096 && at < f.Size(); ++i) {
        if (!f.ReadExact(at, 12, h) || !Is(h, "RIFF") || Le32(h + 4) < 4)
            return false;
        const uint32_t size = Le32(h + 4);
        at += 8 + uint64_t(size) + (size & 1);
        ++*riffs;
    }
    return at == f.Size() || at == f.Size() + 1;
}

// Pictures of the stream among the chunks of [from, from + window): their count, and where the
// last whole chunk ends.
void CountAviPictures(const std::vector<uint8_t>& data, int stream, uint64_t* pictures, uint64_t* wholeBytes,
                      uint64_t fileBytesLeft)
{
    char id[2] = {char('0' + stream / 10), char('0' + stream % 10)};
    size_t at = 0;
    while (at + 8 <= data.size()) {
        const uint8_t* c = data.data() + at;
        if (Is(c, "LIST")) {
            at += 12; // the chunks of a "rec " list are counted as they come
            continue;
        }
        const uint32_t n = Le32(c + 4);
        const uint64_t next = at + 8 + uint64_t(n) + (n & 1);
        if (at + 8 + uint64_t(n) > std::min<uint64_t>(data.size(), fileBytesLeft))
            break;
        if (c[0] == uint8_t(id[0]) && c[1] == uint8_t(id[1]) && c[2] == 'd' && (c[3] == 'c' || c[3] == 'b'))
            ++*pictures;
        *wholeBytes = std::min<uint64_t>(next, fileBytesLeft);
        at = size_t(next);
    }
}

bool IsChunkId(const uint8_t* c)
{
    auto digit = [](uint8_t x) { return x >= '0' && x <= '9'; };
    auto lower = [](uint8_t x) { return x >= 'a' && x <= 'z'; };
    return (digit(c[0]) && digit(c[1]) && lower(c[2]) && lower(c[3])) || Is(c, "ix00") || Is(c, "LIST") || Is(c, "JUNK")
        || Is(c, "idx1") || Is(c, "RIFF");
}

bool IsPictureOf(const uint8_t* c, int stream)
{
    return c[0] == uint8_t('0' + stream / 10) && c[1] == uint8_t('0' + stream % 10) && c[2] == 'd'
        && (c[3] == 'c' || c[3] == 'b');
}

// Calls fn(at, size) for the picture chunk headers of the stream that begin before end, from the
// last one back, a window at a time and no further back than reach, until fn answers true.
template <typename Fn>
bool EachPictureBack(Source& f, int stream, uint64_t dataStart, uint64_t end, uint64_t reach, Fn fn)
{
    std::vector<uint8_t> window;
    uint64_t lookedFrom = end;
    while (lookedFrom > dataStart && end - lookedFrom < reach) {
        const uint64_t from = std::max(
            dataStart, lookedFrom > CRecordLength::kWindowBytes ? lookedFrom - CRecordLength::kWindowBytes : 0);
        const uint64_t to = std::min(end, lookedFrom + 8);
        if (!f.Read(from, size_t(to - from), window))
            return false;
        for (size_t p = window.size() >= 8 ? window.size() - 8 + 1 : 0; p-- > 0;) {
            const uint8_t* c = window.data() + p;
            if (from + p < lookedFrom && IsPictureOf(c, stream) && fn(from + p, Le32(c + 4)))
                return true;
        }
        lookedFrom = from;
    }
    return false;
}

// Picture chunks of the stream from `from` on, as the player walks them (past damage to the next
// picture); false when they reach further on than the walk may go.
bool WalkAviChunks(Source& f, int stream, uint64_t from, uint64_t* pictures)
{
    const CAviChunkWalk walk(f.Fd(), stream, f.Size(), false);
    bool far = false;
    const bool walked = walk.Walk(from, [&](const CAviChunkWalk::SChunk& c) {
        far = c.payload - from > kMaxAviWalkBytes;
        *pictures += far ? 0 : 1;
        return !far;
    });
    f.cost.bytesRead += walk.BytesRead();
    return walked && !far;
}

// Pictures and their bytes in a window at from: counted from the first picture chunk of the
// stream whose next chunk starts where it ends, so a window that opens inside a picture still
// counts whole chunks only.
void SampleAviWindow(Source& f, int stream, uint64_t from, uint64_t* pictures, uint64_t* bytes)
{
    std::vector<uint8_t> window;
    if (from >= f.Size() || !f.Read(from, size_t(CRecordLength::kWindowBytes), window) || window.size() < 16)
        return;
    const uint8_t id[2] = {uint8_t('0' + stream / 10), uint8_t('0' + stream % 10)};
    for (size_t p = 0; p + 16 <= window.size(); ++p) {
        const uint8_t* c = window.data() + p;
        if (c[0] != id[0] || c[1] != id[1] || c[2] != 'd' || (c[3] != 'c' && c[3] != 'b'))
            continue;
        const uint32_t n = Le32(c + 4);
        const uint64_t next = p + 8 + uint64_t(n) + (n & 1);
        if (next + 8 > window.size() || !IsChunkId(window.data() + next))
            continue;
        const std::vector<uint8_t> rest(window.begin() + std::ptrdiff_t(p), window.end());
        uint64_t counted = 0, end = 0; // end: where the last whole chunk ends in rest
        CountAviPictures(rest, stream, &counted, &end, f.Size() - from - p);
        if (counted > 0 && end > 0) {
            *pictures += counted;
            *bytes += end;
        }
        return;
    }
}

// Pictures among the chunks from data up to end, given those counted in the head window
// (headPictures in headBytes): spread at the same bytes a picture over the rest, with windows
// sampled across it, so key frames and busy scenes weigh alike wherever they fall and the cost
// stays a few windows.
uint64_t SpreadAviPictures(Source& f, int stream, uint64_t data, uint64_t end, uint64_t headPictures,
                           uint64_t headBytes)
{
    if (end <= data + headBytes)
        return headPictures;
    uint64_t sampled = headPictures, sampledBytes = headBytes;
    const uint64_t rest = end - data - headBytes;
    for (int i = 1; i <= kAviSamples; ++i)
        SampleAviWindow(f, stream, data + headBytes + rest * uint64_t(i) / (kAviSamples + 1), &sampled, &sampledBytes);
    if (sampledBytes == 0)
        return headPictures; // no whole picture in any window (each larger than one): nothing to go by
    return headPictures + uint64_t((unsigned __int128)rest * sampled / sampledBytes);
}

// A picture chunk of the stream ends exactly at end (its padding byte included): looked for back
// from there as far as the largest picture reaches.
bool PictureEndsAt(Source& f, int stream, uint64_t dataStart, uint64_t end)
{
    return EachPictureBack(f, stream, dataStart, end, uint64_t(kMaxFramePayload) + 17,
                           [&](uint64_t at, uint32_t n) { return at + 8 + n + (n & 1) == end; });
}

// The exact count of an unfinished AVI of ours: the pictures its writer recorded as written, and
// those after them. False when the record does not fit the file (then its chunks are walked):
// a picture must end where it says, and its count must be that of the pictures there (counted
// when they lie in the head window, else within a few times of their estimate), so a record
// made up or gone wrong, checksum and all, is not believed.
bool CountFromProgress(Source& f, const AviHeaders& h, uint64_t* pictures)
{
    constexpr uint64_t kEstimateFactor = 4;
    const uint64_t data = h.movi + 12;
    const CAviProgress& p = h.progress;
    if (p.pictures == 0 || p.end < data || p.end > f.Size() || p.pictures > (p.end - data) / 8)
        return false;
    uint8_t at[4];
    if (p.end < f.Size() && !(f.ReadExact(p.end, 4, at) && IsChunkId(at)))
        return false;
    if (!PictureEndsAt(f, h.stream, data, p.end))
        return false;
    std::vector<uint8_t> head;
    if (!f.Read(data, size_t(std::min<uint64_t>(CRecordLength::kWindowBytes, p.end - data)), head))
        return false;
    uint64_t headPictures = 0, headBytes = 0;
    CountAviPictures(head, h.stream, &headPictures, &headBytes, p.end - data);
    if (data + headBytes >= p.end) {
        if (headPictures != p.pictures)
            return false;
    } else {
        const uint64_t estimate = SpreadAviPictures(f, h.stream, data, p.end, headPictures, headBytes);
        if (p.pictures > estimate * kEstimateFactor || p.pictures * kEstimateFactor < estimate)
            return false;
    }
    uint64_t after = 0;
    if (!WalkAviChunks(f, h.stream, p.end, &after))
        return false;
    *pictures = p.pictures + after;
    return true;
}

constexpr const char* kTooManyPictures = "more pictures than the program may index";

// What an index or a walk found of the stream: its ticks up to its last picture.
enum class EAviCount {
    Counted,
    Disagrees, // an index that disagrees with the file (CAviChunkWalk::CheckEntry)
    TooMany,
    Unreadable
};

// The pictures of the stream in its chunks from `from` on, as the player walks them: ticks up to
// the last picture (empty chunks take a tick too).
EAviCount WalkAviTicks(Source& f, const AviHeaders& h, uint64_t from, uint64_t* ticks)
{
    const CAviChunkWalk walk(f.Fd(), h.stream, f.Size(), false);
    uint64_t chunks = 0, pictures = 0;
    bool over = false;
    const bool walked = walk.Walk(from, [&](const CAviChunkWalk::SChunk& c) {
        ++chunks;
        if (c.size > 0 && c.size <= kMaxFramePayload) {
            over = ++pictures > CAviChunkWalk::kMaxPictures;
            *ticks = chunks;
        }
        return !over;
    });
    f.cost.bytesRead += walk.BytesRead();
    if (!walked)
        return EAviCount::Unreadable;
    return over ? EAviCount::TooMany : EAviCount::Counted;
}

// Where the first chunk of any stream lies in the movi list: what players take the index's first
// entry to point at.
uint64_t FirstAviChunk(Source& f, const AviHeaders& h)
{
    uint64_t at = h.movi + 12;
    uint8_t c[12];
    for (int i = 0; i < kMaxBoxes && f.ReadExact(at, 12, c); ++i) {
        if (c[0] >= '0' && c[0] <= '9' && c[1] >= '0' && c[1] <= '9')
            return at;
        if (Is(c, "LIST") && Is(c + 8, "rec ")) {
            at += 12;
            continue;
        }
        const uint32_t n = Le32(c + 4);
        at += 8 + uint64_t(n) + (n & 1);
    }
    return 0;
}

// The ticks of a finished single-RIFF file by its idx1, read a window at a time, entries placed as
// players place them (counted from the first, which lies at the first chunk): Disagrees when it
// is missing or does not agree with the file.
EAviCount IdxTicks(Source& f, const AviHeaders& h, uint64_t* ticks)
{
    const uint64_t at = h.movi + 8 + uint64_t(h.moviSize) + (h.moviSize & 1);
    uint8_t c[8];
    if (!f.ReadExact(at, 8, c) || !Is(c, "idx1") || Le32(c + 4) < 16)
        return EAviCount::Disagrees;
    const uint64_t entries = std::min<uint64_t>(Le32(c + 4), f.Size() - at - 8) / 16;
    const uint64_t firstChunk = FirstAviChunk(f, h);
    const uint64_t moviData = h.movi + 8; // where players count offsets from: the list's "movi"
    const CAviChunkWalk walk(f.Fd(), h.stream, f.Size(), false);
    CAviChunkWalk::SIndexCheck check;
    int64_t offset = 0;
    bool first = true;
    int64_t lastPlaced = -1;
    uint64_t counted = 0, pictures = 0;
    std::vector<uint8_t> window;
    const uint64_t perWindow = CRecordLength::kWindowBytes / 16;
    for (uint64_t i = 0; i < entries && check.sound; i += perWindow) {
        const size_t n = size_t(std::min(perWindow, entries - i));
        if (!f.Read(at + 8 + i * 16, n * 16, window) || window.size() != n * 16)
            return EAviCount::Unreadable;
        for (size_t k = 0; k < n && check.sound; ++k) {
            const uint8_t* e = window.data() + k * 16;
            if (!(e[0] >= '0' && e[0] <= '9' && e[1] >= '0' && e[1] <= '9') || (e[2] == 'p' && e[3] == 'c'))
                continue;
            const uint32_t pos = Le32(e + 8), size = Le32(e + 12);
            if (first && firstChunk > 0 && (moviData + 4 != pos || pos + 500 > firstChunk))
                offset = int64_t(firstChunk) - int64_t(pos);
            first = false;
            const int64_t placed = int64_t(pos) + offset;
            const bool ours = (e[0] - '0') * 10 + (e[1] - '0') == h.stream;
            if (ours && size > 0 && placed != lastPlaced) {
                if (placed < 0 || ++pictures > CAviChunkWalk::kMaxPictures)
                    return placed < 0 ? EAviCount::Disagrees : EAviCount::TooMany;
                walk.CheckEntry(check, uint64_t(placed) + 8, int64_t(size));
            }
            if (size > 0 && placed != lastPlaced)
                lastPlaced = placed;
            if (ours) {
                ++counted;
                if (size > 0)
                    *ticks = counted;
            }
        }
    }
    const bool agrees = walk.CheckDone(check) && pictures > 0;
    f.cost.bytesRead += walk.BytesRead();
    return agrees ? EAviCount::Counted : EAviCount::Disagrees;
}

bool AviLength(Source& f, int64_t* lengthMs, std::string* error)
{
    AviHeaders h;
    if (!ReadAviHeaders(f, &h, error))
        return false;
    auto toMs = [&](uint64_t pictures) {
        const unsigned __int128 ms = (unsigned __int128)pictures * h.scale * 1000 / h.rate;
        return ms > uint64_t(kLongestLengthMs) ? kLongestLengthMs : int64_t(ms);
    };
    // What plays is what the player's index holds where it agrees with the file, else its chunks:
    // the counts of the headers are only believed when its indexes bear them out.
    uint64_t ticks = 0;
    EAviCount found = EAviCount::Disagrees;
    int riffs = 0;
    if (RiffsWhole(f, &riffs)) {
        if (riffs == 1) {
            // Every entry judged as the player judges it: one that disagrees with the file in
            // the middle makes the player walk the chunks, and so does this.
            found = IdxTicks(f, h, &ticks);
        } else if (h.haveSuper && h.odmlFrames > 0 && h.superTicks == h.odmlFrames
                   && uint64_t(h.odmlFrames) * 8 <= f.Size()) {
            ticks = h.odmlFrames;
            found = EAviCount::Counted;
        }
    } else if (h.haveProgress && CountFromProgress(f, h, &ticks)) {
        found = EAviCount::Counted;
    }
    if (found == EAviCount::Disagrees) {
        ticks = 0;
        found = WalkAviTicks(f, h, 12, &ticks);
    }
    switch (found) {
    case EAviCount::Counted: break;
    case EAviCount::TooMany: SetError(error, kTooManyPictures); return false;
    case EAviCount::Unreadable: SetError(error, "it cannot be read"); return false;
    case EAviCount::Disagrees: break;
    }
    if (ticks == 0) {
        SetError(error, "no picture of it reached the disk whole");
        return false;
    }
    *lengthMs = toMs(ticks);
    return true;
}

// ---- what of an MP4 players read whole

constexpr int kMaxTopBoxes = 1 << 22;                 // top-level boxes walked: fragments of days
constexpr uint64_t kMaxMendSearchBytes = 64ull << 20; // how far past damage a sound fragment is looked for
constexpr size_t kRecentFragments = 8;                // fragments before damage whose pictures are looked at

bool PrintableType(const char* type)
{
    for (int i = 0; i < 4; ++i)
        if (type[i] < 0x20 || type[i] > 0x7e)
            return false;
    return true;
}

struct Span
{
    uint64_t from = 0, to = 0;
};

// A top-level box as walked: where it starts, its header, the size it states.
struct WalkedBox
{
    uint64_t start = 0;
    uint32_t header = 0;
    uint64_t size = 0;
    bool skipped = false; // players skip what it holds (mdat, free, skip)
    uint64_t End() const { return start + size; }
};

// Damage with sound fragments after it, to be set aside: a box players skip over it, or, when it
// is too short for a box header, the box before it (one players skip inside) grown over it.
struct Hole
{
    Span span;
    WalkedBox grown; // size 0: none
};

// What one walk of an MP4's top-level boxes found.
struct Mp4Walk
{
    uint64_t keep = 0;         // where the part players read whole ends
    std::vector<Hole> holes;   // damage with sound fragments after it, to be set aside
    std::vector<Span> unsound; // reading: pictures with zeros just before a hole, left out of what plays
    bool unmendable = false;   // damage that cannot be set aside without changing a sound fragment
    bool moov = false;
    int fragments = 0;        // sound fragments before keep
    std::string why;          // the first damage, empty when none
    bool cutPictures = false; // it ends in a cut mdat, which players read up to the cut
    bool foreign = false;     // a sound fragment not laid out as the record writer lays one out
};

// The first sound fragment whose moof starts in [from, from + kMaxMendSearchBytes).
bool NextSoundFragment(Source& f, uint64_t from, const VideoTrack& track, uint64_t* moofAt, FragmentSeen* seen)
{
    const uint64_t size = f.Size();
    const uint64_t limit = std::min(size, from + kMaxMendSearchBytes);
    std::vector<uint8_t> window;
    for (uint64_t at = from; at + 8 <= limit;) {
        if (!f.Read(at, size_t(std::min<uint64_t>(CRecordLength::kWindowBytes, size - at)), window)
            || window.size() < 8)
            return false;
        for (size_t p = 0; p + 8 <= window.size() && at + p < limit; ++p) {
            if (!Is(window.data() + p + 4, "moof"))
                continue;
            Box moof;
            if (ReadBox(f, at + p, size, &moof) && !moof.open
                && FragmentDamage(f, moof, track, true, 0, seen).empty()) {
                *moofAt = at + p;
                return true;
            }
        }
        at += window.size() - 7; // a type across the window's end is seen in the next one
    }
    return false;
}

// Walks an MP4's top-level boxes once, forward, each header read once. A box or fragment that is
// damaged (a power cut's zeros, a header cut, a size that is 0 or runs past the file) ends what
// players read whole, and so does a fragment just before it whose pictures hold such zeros. A
// fragment's time is no damage: one out of order with whole pictures plays. With `mend`, damage
// followed by a sound fragment becomes a hole to set aside, and the walk goes on from that
// fragment. `reading` walks as the player reads a file of any writer: a hole starts at the damage
// itself, and the pictures with zeros of the fragments before it are named (Mp4Walk::unsound).
void WalkMp4(Source& f, bool mend, Mp4Walk* out, bool reading = false)
{
    *out = Mp4Walk();
    const uint64_t size = f.Size();
    VideoTrack track;
    std::vector<Span> recent; // sound fragments since the last damage, the last few
    uint64_t at = 0;
    WalkedBox before; // the box that ends at `at`
    // The pictures of the last fragments before `at` (and of boxes after them, as an mfra):
    // zeros often begin there. Where what is whole before them ends.
    auto lastSound = [&]() {
        uint64_t keep = at;
        while (!recent.empty()) {
            Box moof;
            FragmentSeen seen;
            const Span last = recent.back();
            if (!ReadBox(f, last.from, size, &moof) || FragmentDamage(f, moof, track, true, 0, &seen).empty())
                break;
            if (out->why.empty())
                out->why = "the pictures of a fragment are damaged (zeros where the disk never got them) at byte "
                    + std::to_string(last.from);
            keep = last.from;
            recent.pop_back();
            --out->fragments;
        }
        return keep;
    };
    // A sound fragment the record writer never wrote: the file is not ours, its damage not ours to
    // judge.
    auto foreign = [&](uint64_t moofAt, const std::string& how) {
        out->foreign = true;
        out->why = "not ours to mend: the fragment at byte " + std::to_string(moofAt) + " is laid out otherwise (" + how
            + ")";
        out->holes.clear();
        out->keep = size;
    };
    // The player's reading: the fragments before `at` whose pictures hold zeros stay, their
    // pictures from the first with zeros on named; the damage is set aside from `at`.
    auto unsoundBefore = [&]() {
        while (!recent.empty()) {
            const Span last = recent.back();
            Box moof;
            const uint64_t first = ReadBox(f, last.from, size, &moof) ? FirstUnsoundPicture(f, moof, track)
                                                                      : UINT64_MAX;
            if (first == UINT64_MAX)
                break;
            out->unsound.push_back({first, last.to});
            recent.pop_back();
        }
        return at;
    };
    // True when the walk goes on past the damage.
    auto damage = [&](const std::string& why) {
        uint64_t next = 0;
        FragmentSeen nextSeen;
        const bool resumes = mend && track.found && NextSoundFragment(f, at + 1, track, &next, &nextSeen);
        const uint64_t from = resumes && reading ? unsoundBefore() : lastSound();
        if (out->why.empty())
            out->why = why + " at byte " + std::to_string(at);
        if (resumes) {
            if (!nextSeen.ours && !reading) {
                foreign(next, nextSeen.notOurs);
                return false;
            }
            Hole hole{{from, next}, {}};
            if (next - from < 8) {
                // Too short for a box header: the box before it, one players skip inside, takes
                // it in; a fragment's own header or pictures are never written over.
                const uint64_t grown = before.size + (next - from);
                if (!before.skipped || before.End() != from || (before.header == 8 && grown > UINT32_MAX)) {
                    out->unmendable = true;
                    out->why += "; " + std::to_string(next - from)
                        + " bytes too few for a box players skip, after a box that cannot take them in";
                    out->keep = from;
                    return false;
                }
                hole.grown = before;
            }
            out->holes.push_back(hole);
            recent.clear();
            at = next;
            return true;
        }
        out->keep = from;
        return false;
    };
    for (int i = 0;; ++i) {
        if (at >= size) {
            out->keep = lastSound();
            return;
        }
        if (i >= kMaxTopBoxes) {
            // Left as it is: what lies past the walk's bound is not known to be damaged.
            out->why = "too many boxes to walk";
            out->keep = size;
            out->holes.clear();
            return;
        }
        Box b;
        const uint64_t left = size - at;
        uint8_t h[8];
        if (left < 8 || (left < 16 && f.ReadExact(at, 8, h) && Be32(h) == 1)) {
            if (damage("it ends inside a box header"))
                continue;
            return;
        }
        if (!ReadBox(f, at, size, &b) || !PrintableType(b.type)) {
            if (damage("damaged: no box header"))
                continue;
            return;
        }
        const auto* type = reinterpret_cast<const uint8_t*>(b.type);
        const bool mdat = Is(type, "mdat");
        if (b.open && !mdat) {
            if (damage(std::string("damaged: a box (") + b.type + ") of size 0"))
                continue;
            return;
        }
        if (Is(type, "moof")) {
            FragmentSeen seen;
            const std::string bad = track.found ? FragmentDamage(f, b, track, false, 0, &seen)
                                                : std::string("header comes before the index (moov)");
            if (!bad.empty()) {
                if (damage("a fragment's " + bad))
                    continue;
                return;
            }
            if (mend && !seen.ours && !reading) {
                foreign(at, seen.notOurs);
                return;
            }
            recent.push_back({at, seen.end});
            if (recent.size() > kRecentFragments)
                recent.erase(recent.begin());
            ++out->fragments;
            out->cutPictures = seen.cutOff;
            before = {b.End(), seen.mdatHeader, seen.mdatSize, true};
            at = seen.end;
            continue;
        }
        if (b.End() > size) {
            if (mdat) {
                out->cutPictures = true; // players read up to the cut
                at = size;
                continue;
            }
            if (damage(std::string("its last box (") + b.type + ") is cut"))
                continue;
            return;
        }
        if (Is(type, "moov")) {
            track = ReadMoov(f, b);
            out->moov = true;
        }
        before = {b.start, b.header, b.size, mdat || Is(type, "free") || Is(type, "skip")};
        at = b.End();
    }
}

// Where a file of ftyp, moov and fragments is to be cut back to (the end of its last sound
// fragment) and the holes to set aside before it. False, with why, when it is to be left as it is.
bool DamageToMend(Source& f, Mp4Walk* walk, std::string* why, bool reading)
{
    const uint64_t size = f.Size();
    uint8_t h[8];
    if (size < 8 || !f.ReadExact(0, 8, h) || !Is(h + 4, "ftyp")) {
        *why = "not an MP4 file (it does not begin with ftyp)";
        return false;
    }
    // Only a file the program knows as its own is ever written to; any other is read as it is.
    bool marked = false;
    std::string how;
    if (!reading && !CMp4WriterShape::HeadIsOurs(f, &marked, &how)) {
        walk->foreign = true;
        *why = "not ours to mend: " + how;
        return false;
    }
    WalkMp4(f, true, walk, reading);
    if (walk->foreign) {
        *why = walk->why;
        return false;
    }
    if (walk->keep >= size && walk->holes.empty()) {
        *why = !walk->why.empty() ? walk->why
            : walk->cutPictures   ? "cut inside its pictures (mdat), which players read up to the cut"
                                  : "not cut: its boxes and its last fragment are whole";
        return false;
    }
    if (walk->unmendable) {
        *why = walk->why;
        return false;
    }
    if (!walk->moov || walk->fragments <= 0) {
        *why = walk->why
            + (walk->moov ? ", but no whole fragment would remain" : ", but no whole index (moov) would remain");
        return false;
    }
    *why = walk->why;
    return true;
}

// How long the video's fragments from `from` on play, walked over what the player reads of the
// file, laid out as its reading plan lays it out (damage passed over to the next sound fragment,
// the fragments at the end whose pictures a power cut reached left out), else up to the first
// damage. One without its time (tfdt) follows on from the end of the track's fragment before, as
// players play it (FFmpeg: each track's own end); fragments of other tracks are passed over. A
// header at a time; false when no picture of the video is left.
bool WalkedVideoTicks(Source& f, const VideoTrack& track, uint64_t from, uint64_t* ticks)
{
    const uint64_t size = f.Size();
    // As the player's plan: a few reads of the file's bytes at most, else up to the first damage.
    const uint64_t limit = f.readLimit;
    f.readLimit = std::min(limit, f.cost.bytesRead + kMendReadsPerByte * size + CRecordLength::kWindowBytes);
    Mp4Walk walk;
    std::string why;
    const bool planned = DamageToMend(f, &walk, &why, true) && !walk.holes.empty() && f.cost.bytesRead < f.readLimit;
    f.readLimit = limit;
    if (!planned)
        WalkMp4(f, false, &walk);
    uint64_t trackEnd = 0, first = 0;
    bool any = false;
    size_t hole = 0;
    uint64_t at = from;
    for (int i = 0; i < kMaxTopBoxes && at < walk.keep; ++i) {
        while (hole < walk.holes.size() && walk.holes[hole].span.from < at)
            ++hole;
        if (hole < walk.holes.size() && walk.holes[hole].span.from == at) {
            at = walk.holes[hole].span.to;
            continue;
        }
        Box b;
        if (!ReadBox(f, at, size, &b))
            break;
        if (!Is(reinterpret_cast<const uint8_t*>(b.type), "moof")) {
            at = b.End();
            continue;
        }
        Fragment frag;
        FragmentSeen seen;
        if (!FragmentDamage(f, b, track, false, 0, &seen).empty())
            break;
        if (ReadFragment(f, b, track, &frag, false) && frag.readable > 0) {
            const uint64_t start = frag.timed ? frag.decodeTime : trackEnd;
            first = any ? first : start;
            trackEnd = start + (frag.end - frag.decodeTime);
            any = true;
        }
        at = seen.end;
    }
    *ticks = trackEnd > first ? trackEnd - first : 0;
    return any;
}

std::vector<uint8_t> BigEndian(uint64_t v, int bytes)
{
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        out[size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
    return out;
}

} // namespace

bool CRecordLength::Read(const std::string& path, int64_t* lengthMs, std::string* error, SLengthReadCost* cost,
                         bool* estimated, bool* isMp4)
{
    if (isMp4)
        *isMp4 = false;
    if (!lengthMs)
        return false;
    *lengthMs = 0;
    bool guessed = false;
    Source f;
    bool ok = f.Open(path, error);
    if (ok) {
        uint8_t head[12] = {};
        if (f.Size() < 12 || !f.ReadExact(0, 12, head)) {
            SetError(error, "too short to hold a picture");
            ok = false;
        } else if (std::memcmp(head, kFrameMagic, 4) == 0) {
            ok = RawLength(f, lengthMs, &guessed, error);
        } else if (Is(head, "RIFF") && Is(head + 8, "AVI ")) {
            ok = AviLength(f, lengthMs, error);
        } else if (Is(head + 4, "ftyp") || Is(head + 4, "moov") || Is(head + 4, "mdat") || Is(head + 4, "free")
                   || Is(head + 4, "wide") || Is(head + 4, "skip") || Is(head + 4, "styp")) {
            if (isMp4)
                *isMp4 = true;
            ok = Mp4Length(f, lengthMs, error);
        } else {
            SetError(error, "not a recording of a format this program writes (raw, AVI or MP4)");
            ok = false;
        }
    }
    if (cost)
        *cost = f.cost;
    if (estimated)
        *estimated = ok && guessed;
    if (!ok)
        *lengthMs = 0;
    return ok;
}

uint64_t CRecordLength::PlayableEnd(int fd, uint64_t size, SLengthReadCost* cost)
{
    Source f;
    f.Adopt(::dup(fd), size);
    uint64_t end = size;
    uint8_t h[8];
    static const char* const kFirst[] = {"ftyp", "moov", "mdat", "free", "wide", "skip", "styp"};
    if (size >= 8 && f.ReadExact(0, 8, h)
        && std::any_of(std::begin(kFirst), std::end(kFirst), [&](const char* t) { return Is(h + 4, t); })) {
        Mp4Walk walk;
        WalkMp4(f, false, &walk);
        end = walk.keep;
    }
    if (cost)
        *cost = f.cost;
    return end;
}

bool CRecordLength::PlanMend(int fd, uint64_t size, SMendPlan* plan, SLengthReadCost* cost)
{
    return Plan(fd, size, false, plan, cost);
}

bool CRecordLength::PlanReading(int fd, uint64_t size, SMendPlan* plan)
{
    return Plan(fd, size, true, plan, nullptr);
}

bool CRecordLength::Plan(int fd, uint64_t size, bool reading, SMendPlan* plan, SLengthReadCost* cost)
{
    *plan = SMendPlan();
    plan->cutTo = size;
    Source f;
    f.Adopt(::dup(fd), size);
    f.readLimit = kMendReadsPerByte * size + kWindowBytes;
    Mp4Walk walk;
    const bool damaged = DamageToMend(f, &walk, &plan->why, reading);
    plan->notOurs = walk.foreign;
    if (cost)
        *cost = f.cost;
    if (f.cost.bytesRead >= f.readLimit) {
        // A read refused by the bound looks like damage: what was judged past it is not sure.
        plan->why = "left as it is: judging it would read more than " + std::to_string(kMendReadsPerByte)
            + " times its size";
        return false;
    }
    if (!damaged)
        return false;
    for (const Hole& hole : walk.holes) {
        const uint64_t n = hole.span.to - hole.span.from;
        if (hole.grown.size > 0) {
            // Its size field alone: what the box holds stays as it is.
            const WalkedBox& b = hole.grown;
            plan->edits.push_back(b.header == 8 ? SMendPlan::Edit{b.start, BigEndian(b.size + n, 4)}
                                                : SMendPlan::Edit{b.start + 8, BigEndian(b.size + n, 8)});
        } else if (n <= UINT32_MAX) {
            std::vector<uint8_t> h = BigEndian(n, 4);
            h.insert(h.end(), {'f', 'r', 'e', 'e'});
            plan->edits.push_back({hole.span.from, h});
        } else {
            std::vector<uint8_t> h = {0, 0, 0, 1, 'f', 'r', 'e', 'e'};
            const std::vector<uint8_t> large = BigEndian(n, 8);
            h.insert(h.end(), large.begin(), large.end());
            plan->edits.push_back({hole.span.from, h});
        }
        plan->setAsideBytes += n;
        ++plan->holes;
    }
    for (const Span& s : walk.unsound)
        plan->unsoundPictures.push_back({s.from, s.to});
    plan->cutTo = std::min(walk.keep, size);
    return true;
}

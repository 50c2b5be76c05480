/*
 * Walks the nested boxes of an MP4 to find the pictures of its video track. ReadMoov comes first:
 * it goes through the file with EachBox and leaves a VideoTrack holding table positions, time
 * scale and fragment defaults. ParseMoof needs that track to turn a fragment's header, already in
 * memory, into samples with file offset, size, duration and key flag. Each walk is bounded by its
 * parent's end and by kMaxBoxes, so damaged sizes cannot keep it going.
 */
#include "mp4boxes.h"

#include <algorithm>
#include <cstring>

namespace mp4 {

// Compares four raw bytes, so p needs no terminating zero but must have four readable bytes.
bool Is(const uint8_t* p, const char* four)
{
    return std::memcmp(p, four, 4) == 0;
}

// The box header at `at` within [at, limit); size 0 reaches the limit.
bool ReadBox(CCountedFile& f, uint64_t at, uint64_t limit, Box* box)
{
    uint8_t h[16];
    if (at + 8 > limit || !f.ReadExact(at, 8, h))
        return false;
    box->start = at;
    std::memcpy(box->type, h + 4, 4);
    uint64_t size = Be32(h);
    box->header = 8;
    // Size 1 means the real size is in the 8 bytes after the type, which makes the header 16 bytes
    // long.
    if (size == 1) {
        if (!f.ReadExact(at + 8, 8, h + 8))
            return false;
        size = Be64(h + 8);
        box->header = 16;
    } else if (size == 0) {
        size = limit - at;
    }
    box->open = Be32(h) == 0;
    // A box smaller than its own header is refused. This keeps size - header from underflowing and
    // makes a walk advance by at least 8 bytes.
    if (size < box->header)
        return false;
    // A damaged 64-bit size runs past the file, never round to before the box: End() stays
    // above the limit and no walk goes back.
    box->size = std::min(size, UINT64_MAX - at);
    return true;
}

// Calls `each` for the boxes inside [from, to) until it answers false.
void EachBox(CCountedFile& f, uint64_t from, uint64_t to, const std::function<bool(const Box&)>& each)
{
    Box b;
    for (int i = 0; i < kMaxBoxes && ReadBox(f, from, to, &b); ++i) {
        // A box that runs past `to` is still handed to `each` before the walk stops, so a callback
        // that needs the whole box must check End() itself.
        if (!each(b) || b.End() >= to)
            return;
        from = b.End();
    }
}

// The same inside a box held in memory.
void EachBoxIn(const uint8_t* data, size_t size, const std::function<bool(const char*, const uint8_t*, size_t)>& each)
{
    size_t at = 0;
    for (int i = 0; i < kMaxBoxes && at + 8 <= size; ++i) {
        uint64_t boxSize = Be32(data + at);
        size_t header = 8;
        if (boxSize == 1 && at + 16 <= size) {
            boxSize = Be64(data + at + 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // Unlike in EachBox, a box that overruns its parent is not handed out, because its body
        // would lie outside the memory. Comparing with size - at also avoids the overflow that at
        // + boxSize could have.
        if (boxSize < header || boxSize > size - at)
            return;
        char type[5] = {};
        std::memcpy(type, data + at + 4, 4);
        if (!each(type, data + at + header, size_t(boxSize - header)))
            return;
        at += size_t(boxSize);
    }
}

// The NAL length size of a sample description (stsd) of H.264 or H.265: after its version, count
// and the visual entry's 8 + 78 bytes come avcC or hvcC.
int NalLengthSize(const std::vector<uint8_t>& stsd)
{
    constexpr size_t kEntry = 8, kVisual = 78;
    if (stsd.size() < 8 + kEntry + kVisual)
        return 0;
    const uint8_t* entry = stsd.data() + 8;
    // The entry's stated size is cut to the bytes at hand, so the inner walk stays within stsd.
    const size_t entrySize = std::min<size_t>(Be32(entry), stsd.size() - 8);
    if (entrySize < kEntry + kVisual)
        return 0;
    int size = 0;
    EachBoxIn(entry + kEntry + kVisual, entrySize - kEntry - kVisual,
              [&](const char* type, const uint8_t* p, size_t n) {
                  // The low two bits hold the length size minus one: 0xFF gives 3 + 1 = 4 bytes.
                  // The configuration box must be long enough to hold that byte, the fifth in avcC
                  // and the 22nd in hvcC.
                  if (std::memcmp(type, "avcC", 4) == 0 && n >= 5)
                      size = (p[4] & 3) + 1;
                  else if (std::memcmp(type, "hvcC", 4) == 0 && n >= 22)
                      size = (p[21] & 3) + 1;
                  return size == 0;
              });
    // A size of 3 is reported as 0, the same answer as for a codec without length prefixes.
    return size == 3 ? 0 : size;
}

// Succeeds only if the whole payload was read, so on true out.size() is the payload's exact size.
// A payload above `most` is refused before any read, which keeps a damaged size from causing a
// huge allocation.
bool ReadSmallBox(CCountedFile& f, const Box& b, std::vector<uint8_t>& out, uint64_t most)
{
    return b.size - b.header <= most && f.Read(b.Payload(), size_t(b.size - b.header), out)
        && out.size() == b.size - b.header;
}

// Collects into a local track and copies it out only when the handler is video and the time scale
// is above 0; otherwise *track stays untouched. The decision waits until the end so that mdhd,
// hdlr and minf may come in any order. The nested callbacks share buf, so each must finish with it
// before another box is read.
void ReadTrak(CCountedFile& f, const Box& trak, VideoTrack* track)
{
    VideoTrack t;
    bool video = false;
    std::vector<uint8_t> buf;
    EachBox(f, trak.Payload(), trak.End(), [&](const Box& b) {
        if (Is(reinterpret_cast<const uint8_t*>(b.type), "edts"))
            t.edits = true;
        // Version 1 has two 8-byte times before the track number, version 0 two 4-byte ones: 4 +
        // 16 = 20 or 4 + 8 = 12.
        if (Is(reinterpret_cast<const uint8_t*>(b.type), "tkhd") && ReadSmallBox(f, b, buf) && buf.size() >= 24)
            t.id = Be32(buf.data() + (buf[0] == 1 ? 20 : 12));
        if (!Is(reinterpret_cast<const uint8_t*>(b.type), "mdia"))
            return true;
        EachBox(f, b.Payload(), b.End(), [&](const Box& m) {
            const auto* type = reinterpret_cast<const uint8_t*>(m.type);
            if (Is(type, "mdhd") && ReadSmallBox(f, m, buf) && buf.size() >= 24) {
                const bool v1 = buf[0] == 1;
                // A version 1 box too short for its 64-bit duration sets nothing, so the time
                // scale it should have given stays 0.
                if (v1 && buf.size() >= 32) {
                    t.timescale = Be32(buf.data() + 20);
                    t.duration = Be64(buf.data() + 24);
                } else if (!v1) {
                    t.timescale = Be32(buf.data() + 12);
                    t.duration = Be32(buf.data() + 16);
                }
            } else if (Is(type, "hdlr") && ReadSmallBox(f, m, buf) && buf.size() >= 12) {
                video = Is(buf.data() + 8, "vide");
            } else if (Is(type, "minf")) {
                EachBox(f, m.Payload(), m.End(), [&](const Box& n) {
                    if (!Is(reinterpret_cast<const uint8_t*>(n.type), "stbl"))
                        return true;
                    EachBox(f, n.Payload(), n.End(), [&](const Box& s) {
                        const auto* st = reinterpret_cast<const uint8_t*>(s.type);
                        // For the sample tables only the position is kept; their entries are not
                        // loaded here. Only stsd is read at once, for the NAL length.
                        if (Is(st, "stts"))
                            t.stts = s;
                        else if (Is(st, "stsc"))
                            t.stsc = s;
                        else if (Is(st, "stsz"))
                            t.stsz = s;
                        else if (Is(st, "stsd") && ReadSmallBox(f, s, buf))
                            t.nalLength = NalLengthSize(buf);
                        else if (Is(st, "stco") || Is(st, "co64")) {
                            t.stco = s;
                            t.co64 = Is(st, "co64");
                        }
                        return true;
                    });
                    return false;
                });
            }
            return true;
        });
        return true;
    });
    if (video && t.timescale > 0) {
        t.found = true;
        *track = t;
    }
}

// Takes the first video track that ReadTrak accepts and passes over later ones. The trex boxes are
// only gathered during the walk and read after it, since mvex may stand before the trak whose
// number they are matched against.
VideoTrack ReadMoov(CCountedFile& f, const Box& moov)
{
    VideoTrack track;
    std::vector<Box> trexes;
    bool mvex = false;
    EachBox(f, moov.Payload(), moov.End(), [&](const Box& b) {
        const auto* type = reinterpret_cast<const uint8_t*>(b.type);
        if (Is(type, "trak") && !track.found)
            ReadTrak(f, b, &track);
        else if (Is(type, "mvex")) {
            mvex = true;
            EachBox(f, b.Payload(), b.End(), [&](const Box& x) {
                if (Is(reinterpret_cast<const uint8_t*>(x.type), "trex"))
                    trexes.push_back(x);
                return true;
            });
        }
        return true;
    });
    track.fragmented = mvex;
    std::vector<uint8_t> buf;
    for (const Box& x : trexes) {
        // version/flags, track, description index, duration, size, flags
        if (!ReadSmallBox(f, x, buf) || buf.size() < 8)
            continue;
        // The number of each readable trex is listed, whatever its track, because ParseMoof checks
        // all of a fragment's tracks against this list.
        track.fragmentTracks.push_back(Be32(buf.data() + 4));
        if (buf.size() >= 24 && Be32(buf.data() + 4) == track.id) {
            track.defaults.duration = Be32(buf.data() + 12);
            track.defaults.size = Be32(buf.data() + 16);
            track.defaults.flags = Be32(buf.data() + 20);
            track.defaults.description = Be32(buf.data() + 8);
        }
    }
    return track;
}

// Expects buf to hold the moof's payload without the moof's own header, and moofStart to be the
// file offset of that header. Once sound turns false both walks stop, and samples gathered so far
// may still be in the result, so callers must check sound first.
MoofRun ParseMoof(const std::vector<uint8_t>& buf, uint64_t moofStart, const VideoTrack& track)
{
    MoofRun run;
    int trafs = 0;
    // Where the data of the track before ends: a track's base when its tfhd names neither an
    // offset of its own nor the moof (the first track's is the moof's first byte).
    uint64_t before = moofStart;
    EachBoxIn(buf.data(), buf.size(), [&](const char* type, const uint8_t* traf, size_t trafSize) {
        if (std::memcmp(type, "traf", 4) != 0)
            return true;
        uint32_t trackId = 0, flags = 0;
        uint64_t base = moofStart;
        // Each traf starts from a fresh copy, so what one tfhd overrides does not reach the next
        // traf. Runs use base and defaults as they stand when met, so tfhd has to come before
        // them.
        TrackDefaults defaults = track.defaults;
        bool haveTime = false;
        uint64_t time = 0, dataEnd = 0;
        std::vector<Sample> samples;
        bool first = true;
        EachBoxIn(traf, trafSize, [&](const char* t, const uint8_t* p, size_t n) {
            if (std::memcmp(t, "tfhd", 4) == 0 && n >= 8) {
                flags = Be32(p) & 0xFFFFFF;
                trackId = Be32(p + 4);
                size_t at = 8;
                // Optional fields lie in the order of their bits, so these calls must keep that
                // order. With flags 0x28 the duration is at 8 and the sample flags at 12. A field
                // cut off by the box's end keeps its default, yet `at` still moves on.
                auto field = [&](uint32_t bit, size_t width, auto set) {
                    if (!(flags & bit))
                        return;
                    if (at + width <= n)
                        set(p + at);
                    at += width;
                };
                field(0x1, 8, [&](const uint8_t* v) { base = Be64(v); });
                field(0x2, 4, [&](const uint8_t* v) { defaults.description = Be32(v); });
                field(0x8, 4, [&](const uint8_t* v) { defaults.duration = Be32(v); });
                field(0x10, 4, [&](const uint8_t* v) { defaults.size = Be32(v); });
                field(0x20, 4, [&](const uint8_t* v) { defaults.flags = Be32(v); });
                // Neither an offset of its own nor the moof's: its bytes follow the track before.
                if (!(flags & 0x1) && !(flags & 0x20000)) {
                    base = before;
                    run.placedFromMoof = run.placedFromMoof && trafs == 0;
                }
            } else if (std::memcmp(t, "tfdt", 4) == 0 && n >= 8) {
                time = p[0] == 1 && n >= 12 ? Be64(p + 4) : Be32(p + 4);
                run.oddTime = run.oddTime || p[0] > 1;
                haveTime = true;
            } else if (std::memcmp(t, "trun", 4) == 0 && n >= 8) {
                const uint32_t tf = Be32(p) & 0xFFFFFF;
                const uint32_t count = Be32(p + 4);
                size_t at = 8;
                // A later run without an offset of its own goes on where the run before it ended.
                uint64_t data = first ? base : dataEnd;
                if (tf & 0x1) {
                    if (at + 4 > n)
                        return run.sound = false;
                    // The offset is signed: 0xFFFFFFF8 is -8 and places the data 8 bytes before
                    // base.
                    data = base + uint64_t(int64_t(int32_t(Be32(p + at)))); // wraps like the file's offsets
                    at += 4;
                }
                // Flags are chosen in this order: the sample's own, then for the first sample the
                // run's first-sample flags, then the track's defaults.
                uint32_t firstFlags = defaults.flags;
                if (tf & 0x4) {
                    if (at + 4 > n)
                        return run.sound = false;
                    firstFlags = Be32(p + at);
                    at += 4;
                }
                // An entry has 4 bytes for each optional field present: flags 0x301 mean duration
                // and size, 8 bytes, so 50 samples need 400.
                const size_t entry = 4
                    * (((tf & 0x100) != 0) + ((tf & 0x200) != 0) + ((tf & 0x400) != 0) + ((tf & 0x800) != 0));
                // The product is taken in 64 bits so that a large count cannot wrap. With no
                // optional fields an entry is 0 bytes and fits any box, so only the limit on
                // pictures stops a tiny run from asking for billions of samples.
                if (at + uint64_t(count) * entry > n
                    || run.others.size() + samples.size() + count > kMaxFragmentPictures)
                    return run.sound = false;
                for (uint32_t i = 0; i < count; ++i, at += entry) {
                    size_t e = at;
                    Sample s{data, defaults.size, defaults.duration};
                    if (tf & 0x100) {
                        s.duration = Be32(p + e);
                        e += 4;
                    }
                    if (tf & 0x200) {
                        s.size = Be32(p + e);
                        e += 4;
                    }
                    // A key picture unless its flags say it is no sync sample or depends on others
                    // (as FFmpeg's index has it, a first picture's own flags of sync alone count).
                    const uint32_t sampleFlags = tf & 0x400 ? Be32(p + e) : i == 0 ? firstFlags : defaults.flags;
                    // Flags 0x01010000 have both bits set, so the picture is no key; 0x02000000
                    // has neither, so it is one.
                    constexpr uint32_t kNotSync = 0x10000, kDepends = 0x1000000;
                    s.key = ((tf & 0x4) && i == 0 && !(sampleFlags & 0xffff0000))
                        || !(sampleFlags & (kNotSync | kDepends));
                    samples.push_back(s);
                    data += s.size;
                }
                // dataEnd serves the next run of this traf, while `before` outlives it and serves
                // the next traf that names no base.
                dataEnd = data;
                before = data;
                first = false;
            }
            return run.sound;
        });
        // FFmpeg refuses a file whole for a track numbered 0 (a power cut's zeros) or one the
        // index holds no defaults (trex) for.
        run.sound = run.sound && trackId != 0
            && (track.fragmentTracks.empty()
                || std::find(track.fragmentTracks.begin(), track.fragmentTracks.end(), trackId)
                    != track.fragmentTracks.end());
        ++trafs;
        if (run.sound && trackId == track.id)
            ++run.videoTrafs;
        // Only the first run of the video track fills samples and the time. A second traf of the
        // same track goes to others, and videoTrafs above 1 is how a caller can tell.
        if (run.sound && trackId == track.id && !run.video) {
            run.description = defaults.description;
            run.video = true;
            run.timed = haveTime;
            run.decodeTime = time;
            run.samples = std::move(samples);
        } else {
            run.others.insert(run.others.end(), samples.begin(), samples.end());
        }
        return run.sound;
    });
    return run;
}

} // namespace mp4

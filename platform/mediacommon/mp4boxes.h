#pragma once
// The boxes of an MP4 (ISO base media) as the length read, the mend and the player's own walk of
// our fragmented recordings read them: box headers, the video track of a moov, and the runs of a
// fragment's header (moof). Everything is read by positioned reads of a few bytes or one small box.
#include "countedfile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mp4 {

constexpr uint64_t kMaxSmallBoxBytes = 1024 * 1024; // a moov's box, an AVI's hdrl
constexpr int kMaxBoxes = 256;                      // boxes or chunks walked at one level
// Samples of one fragment, all its tracks: a long key interval (a camera's half hour at 50
// pictures a second, with its sound) fits; more would only be a header's damage.
constexpr uint32_t kMaxFragmentPictures = 1 << 20;
// A fragment's header (moof) read whole: that many samples of 16 bytes each.
constexpr uint64_t kMaxMoofBytes = 16ull * kMaxFragmentPictures;

inline uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t Be64(const uint8_t* p)
{
    return uint64_t(Be32(p)) << 32 | Be32(p + 4);
}
bool Is(const uint8_t* p, const char* four);

struct Box
{
    uint64_t start = 0;
    uint64_t size = 0;   // header included
    uint32_t header = 0; // 8 or 16
    char type[5] = {};
    bool open = false; // size 0: it reaches the limit
    uint64_t Payload() const { return start + header; }
    uint64_t End() const { return start + size; }
};

// The box header at `at` within [at, limit); size 0 reaches the limit.
bool ReadBox(CCountedFile& f, uint64_t at, uint64_t limit, Box* box);

// Calls `each` for the boxes inside [from, to) until it answers false.
void EachBox(CCountedFile& f, uint64_t from, uint64_t to, const std::function<bool(const Box&)>& each);

// The same inside a box held in memory.
void EachBoxIn(const uint8_t* data, size_t size, const std::function<bool(const char*, const uint8_t*, size_t)>& each);

struct TrackDefaults
{
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;       // a picture's: whether others depend on it, whether it is a key picture
    uint32_t description = 1; // the sample description (stsd entry) its pictures are coded by
};

// The video track of a moov and where its tables are.
struct VideoTrack
{
    uint32_t id = 0;
    uint32_t timescale = 0;
    uint64_t duration = 0;
    Box stts, stsc, stsz, stco;
    bool co64 = false;
    bool found = false;
    bool fragmented = false; // the moov has mvex: pictures follow in fragments
    bool edits = false;      // it has an edit list (edts): its pictures' times are shifted
    TrackDefaults defaults;
    int nalLength = 0;                    // bytes before each NAL unit of a picture (H.264/H.265); 0 for other codecs
    std::vector<uint32_t> fragmentTracks; // the tracks fragments may hold (mvex/trex)
};

// The NAL length size of a sample description (stsd) of H.264 or H.265: after its version, count
// and the visual entry's 8 + 78 bytes come avcC or hvcC.
int NalLengthSize(const std::vector<uint8_t>& stsd);

bool ReadSmallBox(CCountedFile& f, const Box& b, std::vector<uint8_t>& out, uint64_t most = kMaxSmallBoxBytes);

void ReadTrak(CCountedFile& f, const Box& trak, VideoTrack* track);

VideoTrack ReadMoov(CCountedFile& f, const Box& moov);

struct Sample
{
    uint64_t at = 0;
    uint32_t size = 0;
    uint32_t duration = 0;
    bool key = true; // by its flags, as FFmpeg's index takes them
};

// The runs of a moof, read from its bytes: where the samples of each track lie, and when the
// video's start.
struct MoofRun
{
    bool sound = true;    // every table of it fits its box, every track has a number
    bool video = false;   // it holds the video track
    bool timed = false;   // with its time (tfdt)
    bool oddTime = false; // its time's version is neither 0 nor 1 (FFmpeg reads 64 bits of it)
    uint64_t decodeTime = 0;
    // Every track's bytes are placed from the moof or an offset of their own, never from where
    // the track before them ended.
    bool placedFromMoof = true;
    uint32_t description = 1;    // the video's sample description
    int videoTrafs = 0;          // runs of the video track (traf): one in a moof of ours
    std::vector<Sample> samples; // the video's
    std::vector<Sample> others;  // of the other tracks (sound, when a file has it)
};

MoofRun ParseMoof(const std::vector<uint8_t>& buf, uint64_t moofStart, const VideoTrack& track);

} // namespace mp4

#pragma once
// What the record writer puts in an MP4, so the start's mend changes only a file it positively
// knows as its own, never one it knows by its name alone. The writer leaves a mark right after
// the moov: a free box (which every reader skips unread) holding our own id and a version. Its
// files have one video track and fragments of one run each, with the boxes and flags FFmpeg's mov
// muxer writes for it. A file without the mark (written before it) counts only when every box and
// flag of its head is what the writer wrote then: its brands, its note of the first picture, and a
// sample description of the codec's setup alone (a remux by the ffmpeg program keeps the first two
// but adds to the third).
#include "countedfile.h"
#include "mp4boxes.h"

#include <cstdint>
#include <string>
#include <vector>

class CMp4WriterShape
{
public:
    static constexpr uint32_t kMarkVersion = 1;
    static constexpr size_t kMarkBytes = 32; // size, type, id, version, the fragment's length in ms
    // The length the writer gives each fragment, and how its note of the first picture begins.
    static constexpr int64_t kFragmentMs = 1000;
    static constexpr const char* kNotePrefix = "first picture ms ";

    // The mark box the writer puts right after the moov.
    static std::vector<uint8_t> Mark();

    // The file's ftyp and moov (and the mark after them) are the writer's: true, with marked set
    // when the mark is there; else false with why.
    static bool HeadIsOurs(CCountedFile& f, bool* marked, std::string* why);

    // A fragment header (the moof's payload) as the writer lays one out for `track`: one run of
    // the video track with its time, the writer's flags, no more pictures than one of its
    // fragments holds. Else false with why.
    static bool FragmentIsOurs(const std::vector<uint8_t>& moof, const mp4::VideoTrack& track, std::string* why);
};

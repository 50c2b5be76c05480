#pragma once
// When a recording file plays on the clock: from its first picture, the first key frame its
// writer took (which comes after the moment recording was asked for, by up to a key interval), to
// the end of what it plays. Every index row of a recording is made from a finished file here, by
// the client at a file's close and at its start's look at the record folders, and by the backup
// program, so all of them give one file the same row.
// The raw format keeps each picture's time in its frame header; AVI and MP4 keep the first
// picture's time in a note in their head (see Note). The pictures' times are the device's clock:
// one that does not fit the moments the file was asked for and closed (a device clock set wrong)
// is not used, and the file is taken to start when it was asked for.
#include "mp4writershape.h"

#include <cstdint>
#include <string>

struct SRecordTimes
{
    int64_t start = 0;         // seconds since 1970, the first picture's, to the nearest second
    int64_t end = 0;           // seconds since 1970: where the file's length ends, to the nearest second
    int64_t firstMs = 0;       // ms since 1970 of the first picture as taken for start
    int64_t lengthMs = 0;      // what the file plays
    bool fromPictures = false; // firstMs is the file's own; false: the moment it was asked for
    bool estimated = false;    // the length was reckoned from the file's bytes (see CRecordLength)
};

class CRecordTimes
{
public:
    // What a container's head says of its first picture (the muxer's comment tag).
    static constexpr const char* kNoteKey = "comment";
    static constexpr const char* kNotePrefix = CMp4WriterShape::kNotePrefix;
    // How far the head is looked through for the note.
    static constexpr uint64_t kHeadBytes = 64 * 1024;
    // How far a device clock may be off before its pictures' times are not taken.
    static constexpr int64_t kClockSlackMs = 2000;

    static std::string Note(int64_t firstPictureMs);
    // The first picture's time (ms since 1970) as the file keeps it; false when it keeps none
    // (a file of an older writer) or is no regular file.
    static bool FirstPictureMs(const std::string& path, int64_t* ms);

    // The times of a finished recording: asked, the second its recording was asked for (the time
    // its name carries); closedMs, when it was closed (its last write), in ms since 1970: its
    // end is never later. False, with the reason, when no picture of it plays.
    static bool Read(const std::string& path, int64_t asked, int64_t closedMs, SRecordTimes* out, std::string* why);
    // The rule for values in hand: firstPictureMs 0 when the file keeps none.
    static SRecordTimes Span(int64_t asked, int64_t closedMs, int64_t firstPictureMs, int64_t lengthMs);
};

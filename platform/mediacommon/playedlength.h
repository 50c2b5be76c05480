#pragma once
// How long a recording found on disk plays in the program's own player: the length read, given
// only for what the player opens, so an index row never promises a length of a file that plays
// nothing. Kept apart from the length read, which the player itself reads through.
#include "countedfile.h"

#include <cstdint>
#include <string>

class CPlayedLength
{
public:
    // As CRecordLength::Read, and false with the player's words when an MP4 it gives a length for
    // opens to no picture in the player. An MP4 the player indexes whole at its open (another
    // muxer's) is as long as that index plays; one of ours no longer than the part before damage
    // the player stops at. A time stamp that jumped never counts (CRecordLength::kLongestStepMs).
    static bool Read(const std::string& path, int64_t* lengthMs, std::string* error, SLengthReadCost* cost = nullptr,
                     bool* estimated = nullptr);
};

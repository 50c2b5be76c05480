#include "playedlength.h"

#include "recordlength.h"
#include "recordreader.h"

bool CPlayedLength::Read(const std::string& path, int64_t* lengthMs, std::string* error, SLengthReadCost* cost,
                         bool* estimated)
{
    bool isMp4 = false;
    if (!CRecordLength::Read(path, lengthMs, error, cost, estimated, &isMp4))
        return false;
    // What the player refuses (an index it cannot read, a codec's set-up it cannot take) has no
    // length: its own open judges, so the two never disagree.
    if (isMp4 && !CRecordReader::Plays(path, error)) {
        *lengthMs = 0;
        if (estimated)
            *estimated = false;
        return false;
    }
    return true;
}

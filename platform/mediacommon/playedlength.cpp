#include "playedlength.h"

#include "recordlength.h"
#include "recordreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Where the player stops in an MP4: before damage it does not read past (PlayableEnd); the
// file's size when it reads all of it, 0 when it cannot be looked at.
uint64_t PlayerEnd(const std::string& path, int* fd)
{
    *fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st = {};
    if (*fd < 0 || ::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return CRecordLength::PlayableEnd(*fd, uint64_t(st.st_size));
}

} // namespace

bool CPlayedLength::Read(const std::string& path, int64_t* lengthMs, std::string* error, SLengthReadCost* cost,
                         bool* estimated)
{
    bool isMp4 = false;
    std::string why;
    const bool read = CRecordLength::Read(path, lengthMs, &why, cost, estimated, &isMp4);
    auto none = [&](const std::string& reason) {
        *lengthMs = 0;
        if (estimated)
            *estimated = false;
        if (error)
            *error = reason;
        return false;
    };
    if (!isMp4)
        return read || none(why);
    // Damage inside it: the player stops there, or reads on past it where it is set aside (a
    // first fragment lost too), so the length read of its ends does not say what plays.
    int fd = -1;
    const uint64_t end = PlayerEnd(path, &fd);
    struct stat st = {};
    const bool damaged = fd >= 0 && ::fstat(fd, &st) == 0 && end < uint64_t(st.st_size);
    if (fd >= 0)
        ::close(fd);
    if (!read && !damaged)
        return none(why);
    // What the player refuses (an index it cannot read, a codec's set-up it cannot take) has no
    // length: its own open judges, so the two never disagree.
    int64_t indexedMs = -1;
    std::string refused;
    if (!CRecordReader::Plays(path, &refused, &indexedMs))
        return none(read ? refused : why);
    // Its whole index, when the open read it (a file of another muxer, read by FFmpeg) or the file
    // is damaged: damage, sound fragments of another track or without their time, a time stamp
    // that jumped are all in it as they play.
    if (indexedMs < 0 && damaged) {
        CRecordReader whole;
        indexedMs = whole.Open(path, &refused) ? whole.IndexedMs() : -1;
    }
    if (indexedMs > 0) {
        *lengthMs = indexedMs;
        if (estimated)
            *estimated = false;
        return true;
    }
    if (!read)
        return none(why);
    if (indexedMs == 0) // one picture: no longer than any picture of a camera's stream lasts
        *lengthMs = std::min(*lengthMs, CRecordLength::kLongestStepMs);
    return true;
}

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
    if (!CRecordLength::Read(path, lengthMs, error, cost, estimated, &isMp4))
        return false;
    // What the player refuses (an index it cannot read, a codec's set-up it cannot take) has no
    // length: its own open judges, so the two never disagree.
    int64_t indexedMs = -1;
    if (isMp4 && !CRecordReader::Plays(path, error, &indexedMs)) {
        *lengthMs = 0;
        if (estimated)
            *estimated = false;
        return false;
    }
    if (!isMp4)
        return true;
    // A file the player indexed whole at its open (one of another muxer, read by FFmpeg) plays
    // its index: damage FFmpeg stops at, fragments of another track or without their time, a
    // time stamp that jumped are all in it as they play.
    if (indexedMs > 0) {
        *lengthMs = indexedMs;
        return true;
    }
    if (indexedMs == 0) { // one picture: no longer than any picture of a camera's stream lasts
        *lengthMs = std::min(*lengthMs, CRecordLength::kLongestStepMs);
        return true;
    }
    // Ours, indexed as it plays: the player stops before damage inside it (fragments after it
    // play once a mend sets it aside), and so does its length.
    int fd = -1;
    const uint64_t end = PlayerEnd(path, &fd);
    struct stat st = {};
    int64_t partMs = 0;
    std::string why;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && end < uint64_t(st.st_size)
        && CRecordLength::ReadMp4Part(fd, end, &partMs, &why))
        *lengthMs = std::min(*lengthMs, partMs);
    if (fd >= 0)
        ::close(fd);
    return true;
}

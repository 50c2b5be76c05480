/*
 * Places a finished recording on the clock, in whole seconds. Read gets the played length from
 * CPlayedLength and the first picture's time from FirstPictureMs, then Span fits both between the
 * moments the file was asked for and closed. FirstPictureMs goes by the file's first four bytes: a
 * raw file is walked header by header, any other is searched for the text that Note builds. No
 * state is kept between calls.
 */
#include "recordtimes.h"

#include "frameheader.h"
#include "playedlength.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A raw file may start with audio before its first picture's header; never more than these.
constexpr int kRawHeadersLooked = 64;

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Goes on after short reads. The file's end is no failure: it returns true with *got below size,
// so callers must look at *got.
bool ReadAt(int fd, uint64_t at, uint8_t* out, size_t size, size_t* got)
{
    *got = 0;
    while (*got < size) {
        const ssize_t n = ::pread(fd, out + *got, size - *got, off_t(at + *got));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += size_t(n);
    }
    return true;
}

bool RawFirstPicture(int fd, int64_t* ms)
{
    uint64_t at = 0;
    for (int i = 0; i < kRawHeadersLooked; ++i) {
        uint8_t buf[kFrameHeaderSize];
        size_t got = 0;
        SFrameHeader h;
        if (!ReadAt(fd, at, buf, sizeof buf, &got) || !DecodeFrameHeader(buf, got, h, nullptr))
            return false;
        if (h.IsVideo()) {
            *ms = h.timestampMs;
            return true;
        }
        // Steps over the payload unread, so a long audio frame costs no more than its header.
        at += kFrameHeaderSize + h.payloadLength;
    }
    return false;
}

bool NoteInHead(const std::vector<uint8_t>& head, int64_t* ms)
{
    const std::string prefix = CRecordTimes::kNotePrefix;
    const auto found = std::search(head.begin(), head.end(), prefix.begin(), prefix.end());
    if (found == head.end())
        return false;
    int64_t value = 0;
    int digits = 0;
    for (auto at = found + std::ptrdiff_t(prefix.size()); at != head.end() && *at >= '0' && *at <= '9'; ++at) {
        // Stopping at the sixteenth digit also keeps value from overflowing.
        if (++digits > 15) // past year 30000: no time of ours
            return false;
        value = value * 10 + (*at - '0');
    }
    if (digits == 0)
        return false;
    *ms = value;
    return true;
}

int64_t RoundToSecond(int64_t ms)
{
    // Halves go up on both sides of zero: 1500 gives 2, -1500 gives -1.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
}

} // namespace

std::string CRecordTimes::Note(int64_t firstPictureMs)
{
    return kNotePrefix + std::to_string(firstPictureMs);
}

bool CRecordTimes::FirstPictureMs(const std::string& path, int64_t* ms)
{
    Fd file;
    // Not blocking on a pipe in a recording's place: only a regular file is read.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st = {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(kHeadBytes, uint64_t(st.st_size))));
    size_t got = 0;
    if (!ReadAt(file.fd, 0, head.data(), head.size(), &got))
        return false;
    // The file may have shrunk since fstat; the cut keeps bytes never read out of the search.
    head.resize(got);
    int64_t found = 0;
    if (head.size() >= 4 && std::memcmp(head.data(), "LMFR", 4) == 0) {
        if (!RawFirstPicture(file.fd, &found))
            return false;
    } else if (!NoteInHead(head, &found)) {
        return false;
    }
    if (ms)
        *ms = found;
    return true;
}

SRecordTimes CRecordTimes::Span(int64_t asked, int64_t closedMs, int64_t firstPictureMs, int64_t lengthMs)
{
    SRecordTimes t;
    const int64_t askedMs = asked * 1000;
    // std::clamp below needs a low bound no higher than its high one, so a close before the asking
    // counts as the asking.
    closedMs = std::max(askedMs, closedMs);
    t.lengthMs = std::max<int64_t>(0, lengthMs);
    t.firstMs = askedMs;
    // With asked 100 and closedMs 110000, a picture at 99000 is within the slack and is moved to
    // 100000; one at 97000 is not used.
    if (firstPictureMs > 0 && firstPictureMs >= askedMs - kClockSlackMs && firstPictureMs <= closedMs + kClockSlackMs) {
        // A device clock a little off still cannot put the file before it was asked for.
        t.firstMs = std::clamp(firstPictureMs, askedMs, closedMs);
        t.fromPictures = true;
    }
    t.start = RoundToSecond(t.firstMs);
    // Never past the close: a length reckoned from the bytes may run long.
    t.end = std::max(t.start, RoundToSecond(std::min(t.firstMs + t.lengthMs, closedMs)));
    return t;
}

bool CRecordTimes::Read(const std::string& path, int64_t asked, int64_t closedMs, SRecordTimes* out, std::string* why)
{
    int64_t lengthMs = 0;
    bool estimated = false;
    std::string reason;
    if (!CPlayedLength::Read(path, &lengthMs, &reason, nullptr, &estimated)) {
        if (why)
            *why = reason;
        return false;
    }
    int64_t first = 0;
    // A file without a picture time still gets its row: 0 makes Span start at the asked second.
    if (!FirstPictureMs(path, &first))
        first = 0;
    SRecordTimes t = Span(asked, closedMs, first, lengthMs);
    t.estimated = estimated;
    if (out)
        *out = t;
    return true;
}

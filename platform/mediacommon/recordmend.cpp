#include "recordmend.h"

#include "recordlength.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The kept file: records one after another, one a mend, each "LMKEPT1" and a zero, the size the
// recording had before it, the count of spans, then each span's place, its length and its bytes;
// numbers big-endian.
constexpr char kMagic[8] = {'L', 'M', 'K', 'E', 'P', 'T', '1', '\0'};
constexpr size_t kCopyBytes = 1 << 20;

void PutBe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint64_t GetBe(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// All n bytes moved by `step` (a positioned read or write of what is left), going on after a short
// one or a signal; a step that moves nothing fails with `none`.
template <typename Step>
bool Whole(size_t n, int none, Step step)
{
    for (size_t done = 0; done < n;) {
        const ssize_t r = step(done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = none;
            return false;
        }
        done += size_t(r);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t n, uint64_t at)
{
    return Whole(n, ENOSPC, [&](size_t done) { return ::pwrite(fd, data + done, n - done, off_t(at + done)); });
}

bool ReadAll(int fd, uint8_t* data, size_t n, uint64_t at)
{
    return Whole(n, EIO, [&](size_t done) { return ::pread(fd, data + done, n - done, off_t(at + done)); });
}

// Copies n bytes at `from` of `in` to `out` at `to`.
bool CopyBytes(int in, uint64_t from, uint64_t n, int out, uint64_t to)
{
    std::vector<uint8_t> buf(size_t(std::min<uint64_t>(n, kCopyBytes)));
    for (uint64_t done = 0; done < n;) {
        const size_t step = size_t(std::min<uint64_t>(n - done, buf.size()));
        if (!ReadAll(in, buf.data(), step, from + done) || !WriteAll(out, buf.data(), step, to + done))
            return false;
        done += step;
    }
    return true;
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The folder's entry of a file just made reaches the disk too.
void SyncFolder(const std::string& path)
{
    const int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Appends one record of the spans of `recording` (its size `size`) to the kept file and puts it on
// the disk; on failure the kept file is left as it was.
bool Keep(int recording, uint64_t size, const std::vector<SCutTrim::Span>& spans, const std::string& keptPath,
          std::string* error)
{
    const Fd kept(::open(keptPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    struct stat st = {};
    if (kept.Get() < 0 || ::fstat(kept.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = kept.Get() < 0 ? std::strerror(errno) : "not a regular file";
        return false;
    }
    const bool made = st.st_size == 0;
    const uint64_t start = uint64_t(st.st_size);
    std::vector<uint8_t> head(kMagic, kMagic + sizeof kMagic);
    PutBe(head, size, 8);
    PutBe(head, spans.size(), 4);
    uint64_t at = start;
    bool ok = WriteAll(kept.Get(), head.data(), head.size(), at);
    at += head.size();
    for (size_t i = 0; ok && i < spans.size(); ++i) {
        std::vector<uint8_t> place;
        PutBe(place, spans[i].at, 8);
        PutBe(place, spans[i].bytes, 8);
        ok = WriteAll(kept.Get(), place.data(), place.size(), at)
            && CopyBytes(recording, spans[i].at, spans[i].bytes, kept.Get(), at + place.size());
        at += place.size() + spans[i].bytes;
    }
    ok = ok && ::fsync(kept.Get()) == 0;
    if (!ok) {
        *error = std::strerror(errno);
        if (::ftruncate(kept.Get(), off_t(start)) == 0 && made)
            ::unlink(keptPath.c_str());
        return false;
    }
    if (made)
        SyncFolder(keptPath);
    return true;
}

struct KeptRecord
{
    uint64_t size = 0;
    std::vector<std::pair<uint64_t, uint64_t>> spans; // place in the recording, place in the kept file
    std::vector<uint64_t> lengths;
};

bool ReadKept(int fd, std::vector<KeptRecord>* records, std::string* error)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    const uint64_t end = uint64_t(st.st_size);
    for (uint64_t at = 0; at < end;) {
        uint8_t head[20];
        if (end - at < sizeof head || !ReadAll(fd, head, sizeof head, at)
            || std::memcmp(head, kMagic, sizeof kMagic) != 0) {
            *error = "the kept file is damaged at byte " + std::to_string(at);
            return false;
        }
        KeptRecord r;
        r.size = GetBe(head + 8, 8);
        const uint64_t count = GetBe(head + 16, 4);
        at += sizeof head;
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t place[16];
            if (end - at < sizeof place || !ReadAll(fd, place, sizeof place, at)) {
                *error = "the kept file is cut at byte " + std::to_string(at);
                return false;
            }
            const uint64_t from = GetBe(place, 8), n = GetBe(place + 8, 8);
            at += sizeof place;
            if (n > end - at || from > r.size || n > r.size - from) {
                *error = "the kept file is cut at byte " + std::to_string(at);
                return false;
            }
            r.spans.push_back({from, at});
            r.lengths.push_back(n);
            at += n;
        }
        records->push_back(std::move(r));
    }
    return true;
}

} // namespace

std::string CRecordMend::KeptPath(const std::string& recording)
{
    return recording + kKeptSuffix;
}

bool CRecordMend::Mend(const std::string& path, SCutTrim* out)
{
    SCutTrim local;
    SCutTrim& r = out ? *out : local;
    r = SCutTrim();
    // Never through a link, never a pipe in the file's place.
    const Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        const int e = errno;
        r.why = e == ELOOP                            ? "a symbolic link"
            : e == EROFS || e == EACCES || e == EPERM ? "read-only"
                                                      : std::string("cannot open it: ") + std::strerror(e);
        return false;
    }
    struct stat st = {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.why = "not a regular file";
        return false;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        r.why = "read-only";
        return false;
    }
    // A writer or player of ours, or the backup program's cleanup, holds a lock on it.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        r.why = "in use";
        return false;
    }
    const uint64_t size = uint64_t(st.st_size);
    SMendPlan plan;
    const bool damaged = CRecordLength::PlanMend(fd.Get(), size, &plan);
    r.why = plan.why;
    r.notOurs = plan.notOurs;
    if (!damaged)
        return false;
    for (const SMendPlan::Edit& e : plan.edits)
        r.changed.push_back({e.at, e.bytes.size()});
    if (plan.cutTo < size)
        r.changed.push_back({plan.cutTo, size - plan.cutTo});
    // What is changed is kept first: a misjudgement loses nothing.
    std::string error;
    const std::string kept = KeptPath(path);
    if (!Keep(fd.Get(), size, r.changed, kept, &error)) {
        r.why += "; cannot keep the bytes it would change in " + kept + " (" + error + "), so it is left as it is";
        r.changed.clear();
        return false;
    }
    r.keptIn = kept;
    for (const SMendPlan::Edit& e : plan.edits)
        if (!WriteAll(fd.Get(), e.bytes.data(), e.bytes.size(), e.at)) {
            r.why += "; cannot set its damage aside: " + std::string(std::strerror(errno));
            return false;
        }
    if (plan.cutTo < size && ::ftruncate(fd.Get(), off_t(plan.cutTo)) != 0) {
        r.why += "; cannot cut it back: " + std::string(std::strerror(errno));
        return false;
    }
    ::fsync(fd.Get());
    // Its last write stays the recording's.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(fd.Get(), times);
    r.trimmed = true;
    r.holes = plan.holes;
    r.setAsideBytes = plan.setAsideBytes;
    r.keptBytes = plan.cutTo;
    r.removedBytes = size - plan.cutTo;
    return true;
}

bool CRecordMend::Restore(const std::string& path, std::string* error)
{
    std::string local;
    std::string& why = error ? *error : local;
    const std::string keptPath = KeptPath(path);
    const Fd kept(::open(keptPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    const Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st = {};
    if (kept.Get() < 0 || fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<KeptRecord> records;
    if (!ReadKept(kept.Get(), &records, &why))
        return false;
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        for (size_t i = 0; i < r->spans.size(); ++i)
            if (!CopyBytes(kept.Get(), r->spans[i].second, r->lengths[i], fd.Get(), r->spans[i].first)) {
                why = std::strerror(errno);
                return false;
            }
        if (::ftruncate(fd.Get(), off_t(r->size)) != 0) {
            why = std::strerror(errno);
            return false;
        }
    }
    if (::fsync(fd.Get()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(fd.Get(), times);
    ::unlink(keptPath.c_str());
    return true;
}

std::string CRecordMend::Places(const SCutTrim& trim, size_t most)
{
    std::string out;
    for (size_t i = 0; i < trim.changed.size() && i < most; ++i)
        out += (i ? "; at " : "at ") + std::to_string(trim.changed[i].at) + ", " + std::to_string(trim.changed[i].bytes)
            + " bytes";
    if (trim.changed.size() > most)
        out += "; " + std::to_string(trim.changed.size() - most) + " more";
    return out;
}

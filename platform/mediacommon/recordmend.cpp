#include "recordmend.h"

#include "countedfile.h"
#include "recordlength.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The kept file: records one after another, one a mend, each "LMKEPT2" and a zero, the size the
// recording had before it, the count of spans, then each span's place, its length and its bytes,
// and last a hash of all the record's bytes before it (64-bit FNV-1a); numbers big-endian. A
// record is whole only with its hash: a kill or a power cut while it was written leaves a half
// one at the file's end (its blocks may even reach the disk out of order), which belongs to a
// mend that never changed the recording. Records of "LMKEPT1" (no hash) are read as before.
constexpr char kMagic[8] = {'L', 'M', 'K', 'E', 'P', 'T', '2', '\0'};
constexpr char kMagicV1[8] = {'L', 'M', 'K', 'E', 'P', 'T', '1', '\0'};
constexpr size_t kMagicStem = 6; // "LMKEPT", what every version begins with
constexpr size_t kHeadBytes = 20;
constexpr size_t kPlaceBytes = 16;
constexpr size_t kHashBytes = 8;
constexpr size_t kCopyBytes = 1 << 20;

CRecordMend::StepSeam g_stepSeam = nullptr;

void Step(const char* step)
{
    if (g_stepSeam)
        g_stepSeam(step);
}

class Hash
{
public:
    void Add(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            m_h = (m_h ^ p[i]) * 0x100000001b3ULL;
    }
    uint64_t Value() const { return m_h; }

private:
    uint64_t m_h = 0xcbf29ce484222325ULL;
};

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

// Copies n bytes at `from` of `in` to `out` at `to` (out -1: only read), adding them to hash.
bool CopyBytes(int in, uint64_t from, uint64_t n, int out, uint64_t to, Hash* hash = nullptr)
{
    std::vector<uint8_t> buf(size_t(std::min<uint64_t>(n, kCopyBytes)));
    for (uint64_t done = 0; done < n;) {
        const size_t step = size_t(std::min<uint64_t>(n - done, buf.size()));
        if (!ReadAll(in, buf.data(), step, from + done) || (out >= 0 && !WriteAll(out, buf.data(), step, to + done)))
            return false;
        if (hash)
            hash->Add(buf.data(), step);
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

struct KeptRecord
{
    uint64_t size = 0;
    std::vector<std::pair<uint64_t, uint64_t>> spans; // place in the recording, place in the kept file
    std::vector<uint64_t> lengths;
};

// What a kept file holds: its whole records from its start, and where they end. After them either
// nothing, or one half record (a mend that never happened), or damage: bytes followed by another
// record (a kept file of an earlier version of the program, which appended after a half record).
struct KeptWalk
{
    std::vector<KeptRecord> records;
    uint64_t wholeEnd = 0;
    uint64_t end = 0;
    bool damaged = false;
    std::string error; // a read that failed
};

// The record at `at`, when it is whole; false at a half or damaged one.
bool ReadRecord(int fd, uint64_t at, uint64_t end, KeptRecord* r, uint64_t* next, std::string* error)
{
    uint8_t head[kHeadBytes];
    if (end - at < sizeof head)
        return false;
    if (!ReadAll(fd, head, sizeof head, at)) {
        *error = std::strerror(errno);
        return false;
    }
    const bool hashed = std::memcmp(head, kMagic, sizeof kMagic) == 0;
    if (!hashed && std::memcmp(head, kMagicV1, sizeof kMagicV1) != 0)
        return false;
    Hash hash;
    hash.Add(head, sizeof head);
    r->size = GetBe(head + 8, 8);
    const uint64_t count = GetBe(head + 16, 4);
    at += sizeof head;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t place[kPlaceBytes];
        if (end - at < sizeof place)
            return false;
        if (!ReadAll(fd, place, sizeof place, at)) {
            *error = std::strerror(errno);
            return false;
        }
        hash.Add(place, sizeof place);
        const uint64_t from = GetBe(place, 8), n = GetBe(place + 8, 8);
        at += sizeof place;
        if (n > end - at || from > r->size || n > r->size - from)
            return false;
        if (hashed && !CopyBytes(fd, at, n, -1, 0, &hash)) {
            *error = std::strerror(errno);
            return false;
        }
        r->spans.push_back({from, at});
        r->lengths.push_back(n);
        at += n;
    }
    if (hashed) {
        uint8_t sum[kHashBytes];
        if (end - at < sizeof sum)
            return false;
        if (!ReadAll(fd, sum, sizeof sum, at)) {
            *error = std::strerror(errno);
            return false;
        }
        if (GetBe(sum, 8) != hash.Value())
            return false;
        at += sizeof sum;
    }
    *next = at;
    return true;
}

// Whether another record begins after `from` (a half record holds none: it is the last thing written).
bool RecordAfter(int fd, uint64_t from, uint64_t end, std::string* error)
{
    std::vector<uint8_t> buf(kCopyBytes + kMagicStem);
    for (uint64_t at = from + 1; at + kMagicStem <= end;) {
        const size_t n = size_t(std::min<uint64_t>(buf.size(), end - at));
        if (!ReadAll(fd, buf.data(), n, at)) {
            *error = std::strerror(errno);
            return false;
        }
        for (size_t i = 0; i + kMagicStem <= n; ++i)
            if (std::memcmp(buf.data() + i, kMagic, kMagicStem) == 0)
                return true;
        at += n - kMagicStem + 1;
    }
    return false;
}

KeptWalk WalkKept(int fd)
{
    KeptWalk w;
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        w.error = std::strerror(errno);
        return w;
    }
    w.end = uint64_t(st.st_size);
    for (uint64_t at = 0; at < w.end;) {
        KeptRecord r;
        uint64_t next = 0;
        if (!ReadRecord(fd, at, w.end, &r, &next, &w.error)) {
            if (w.error.empty())
                w.damaged = RecordAfter(fd, at, w.end, &w.error);
            break;
        }
        w.records.push_back(std::move(r));
        at = w.wholeEnd = next;
    }
    return w;
}

// The kept file takes the recording's owner and mode: it holds the recording's bytes.
void TakeOwnerAndMode(int kept, const struct stat& recording)
{
    if (::fchown(kept, recording.st_uid, recording.st_gid) != 0 && ::fchown(kept, uid_t(-1), recording.st_gid) != 0) {
        // Another user's recording we may write: the kept file stays ours.
    }
    ::fchmod(kept, recording.st_mode & 0777);
}

// Appends one record of the spans of `recording` to the kept file and puts it on the disk, after
// the kept file's last whole record (a half one after it is cut off first); on failure the kept
// file is left with its whole records.
bool Keep(int recording, const struct stat& st, const std::vector<SCutTrim::Span>& spans, const std::string& keptPath,
          std::string* error)
{
    const Fd kept(::open(keptPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    struct stat ks = {};
    if (kept.Get() < 0 || ::fstat(kept.Get(), &ks) != 0 || !S_ISREG(ks.st_mode)) {
        *error = kept.Get() < 0 ? std::strerror(errno) : "not a regular file";
        return false;
    }
    const bool made = ks.st_size == 0;
    const KeptWalk walk = WalkKept(kept.Get());
    if (!walk.error.empty() || walk.damaged) {
        *error = walk.error.empty() ? "it is damaged at byte " + std::to_string(walk.wholeEnd) : walk.error;
        return false;
    }
    const uint64_t start = walk.wholeEnd;
    if (start < walk.end && (::ftruncate(kept.Get(), off_t(start)) != 0 || ::fsync(kept.Get()) != 0)) {
        *error = std::strerror(errno);
        return false;
    }
    if (start == 0)
        TakeOwnerAndMode(kept.Get(), st);
    Hash hash;
    std::vector<uint8_t> head(kMagic, kMagic + sizeof kMagic);
    PutBe(head, uint64_t(st.st_size), 8);
    PutBe(head, spans.size(), 4);
    uint64_t at = start;
    bool ok = WriteAll(kept.Get(), head.data(), head.size(), at);
    hash.Add(head.data(), head.size());
    at += head.size();
    for (size_t i = 0; ok && i < spans.size(); ++i) {
        Step("kept: a span's place");
        std::vector<uint8_t> place;
        PutBe(place, spans[i].at, 8);
        PutBe(place, spans[i].bytes, 8);
        hash.Add(place.data(), place.size());
        ok = WriteAll(kept.Get(), place.data(), place.size(), at)
            && CopyBytes(recording, spans[i].at, spans[i].bytes, kept.Get(), at + place.size(), &hash);
        at += place.size() + spans[i].bytes;
    }
    Step("kept: the spans");
    std::vector<uint8_t> sum;
    PutBe(sum, hash.Value(), 8);
    ok = ok && WriteAll(kept.Get(), sum.data(), sum.size(), at);
    Step("kept: the hash");
    ok = ok && ::fsync(kept.Get()) == 0;
    if (!ok) {
        *error = std::strerror(errno);
        if (::ftruncate(kept.Get(), off_t(start)) == 0 && start == 0)
            ::unlink(keptPath.c_str());
        return false;
    }
    if (made)
        SyncFolder(keptPath);
    Step("kept");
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
    if (CCountedFile::ReadsStopped()) {
        r.why = "stopped before it was judged";
        return false; // what a stopped read gave is no damage
    }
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
    if (!Keep(fd.Get(), st, r.changed, kept, &error)) {
        r.why += "; cannot keep the bytes it would change in " + kept + " (" + error + "), so it is left as it is";
        r.changed.clear();
        return false;
    }
    r.keptIn = kept;
    for (const SMendPlan::Edit& e : plan.edits) {
        if (!WriteAll(fd.Get(), e.bytes.data(), e.bytes.size(), e.at)) {
            r.why += "; cannot set its damage aside: " + std::string(std::strerror(errno));
            return false;
        }
        Step("an edit");
    }
    if (plan.cutTo < size && ::ftruncate(fd.Get(), off_t(plan.cutTo)) != 0) {
        r.why += "; cannot cut it back: " + std::string(std::strerror(errno));
        return false;
    }
    Step("the cut");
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
    const Fd kept(::open(keptPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (kept.Get() < 0) {
        why = errno == ENOENT ? "there is no kept file " + keptPath
                + " (the start never changed it, or it is put back "
                  "already)"
                              : "cannot open " + keptPath + ": " + std::strerror(errno);
        return false;
    }
    const Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st = {}, ks = {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        why = "cannot open it: " + std::string(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode) || ::fstat(kept.Get(), &ks) != 0 || !S_ISREG(ks.st_mode)) {
        why = "not a regular file";
        return false;
    }
    // Not while a writer or player of ours, or a cleanup, holds it.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        why = "it is in use (played or recorded now); close it and try again";
        return false;
    }
    const KeptWalk walk = WalkKept(kept.Get());
    if (!walk.error.empty()) {
        why = "cannot read " + keptPath + ": " + walk.error;
        return false;
    }
    if (walk.damaged) {
        why = keptPath + " is damaged at byte " + std::to_string(walk.wholeEnd);
        return false;
    }
    // A half record at the end is a mend that never changed the recording.
    if (walk.records.empty()) {
        why = keptPath
            + (walk.end == 0 ? " is empty"
                             : " holds no whole record of a mend (" + std::to_string(walk.end) + " bytes)")
            + ": it gives nothing back";
        return false;
    }
    const std::string partly = "; it is partly put back, and " + keptPath + " stays: the same command finishes it";
    for (auto r = walk.records.rbegin(); r != walk.records.rend(); ++r) {
        for (size_t i = 0; i < r->spans.size(); ++i)
            if (!CopyBytes(kept.Get(), r->spans[i].second, r->lengths[i], fd.Get(), r->spans[i].first)) {
                why = std::strerror(errno) + partly;
                return false;
            }
        if (::ftruncate(fd.Get(), off_t(r->size)) != 0) {
            why = std::strerror(errno) + partly;
            return false;
        }
    }
    if (::fsync(fd.Get()) != 0) {
        why = std::strerror(errno) + partly;
        return false;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(fd.Get(), times);
    ::unlink(keptPath.c_str());
    SyncFolder(keptPath);
    return true;
}

void CRecordMend::SetStepSeam(StepSeam seam)
{
    g_stepSeam = seam;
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

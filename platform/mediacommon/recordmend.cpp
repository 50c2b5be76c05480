#include "recordmend.h"

#include "countedfile.h"
#include "recordlength.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace {

// The kept file: records one after another, one a mend, numbers big-endian. A record is "LMKEPT3"
// and a zero, the size the recording had before the mend, the size the mend left, a SHA-256 of
// the bytes the mend left as they were (below that size, outside the spans it wrote over), the
// count of spans, then each span's place and length, the bytes it held and, for a span written
// over, the bytes written there; last a hash of all the record's bytes before it (64-bit FNV-1a).
// A record is whole only with its hash: a kill or a power cut while it was written leaves a half
// one at the file's end (its blocks may even reach the disk out of order), which belongs to a
// mend that never changed the recording. The sizes, the SHA-256 and the bytes written name the
// file the mend left: only that file is put back. Records of "LMKEPT2" (the size before and the
// spans, with the hash) and "LMKEPT1" (no hash) name the file by no more than the size the mend
// left, their cut's place: recordings of one camera and length share it, so they are believed only
// beside a recording whose change time is their mend's.
constexpr char kMagic[8] = {'L', 'M', 'K', 'E', 'P', 'T', '3', '\0'};
constexpr char kMagicV2[8] = {'L', 'M', 'K', 'E', 'P', 'T', '2', '\0'};
constexpr char kMagicV1[8] = {'L', 'M', 'K', 'E', 'P', 'T', '1', '\0'};
constexpr size_t kMagicStem = 6; // "LMKEPT", what every version begins with
constexpr size_t kShaBytes = 32;
constexpr size_t kHeadBytesV2 = 20;
constexpr size_t kHeadBytes = 28 + kShaBytes;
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

class Sha256
{
public:
    Sha256() : m_sha(av_sha_alloc(), av_free) { av_sha_init(m_sha.get(), 256); }
    void Add(const uint8_t* p, size_t n) { av_sha_update(m_sha.get(), p, n); }
    std::array<uint8_t, kShaBytes> Value()
    {
        std::array<uint8_t, kShaBytes> out{};
        av_sha_final(m_sha.get(), out.data());
        return out;
    }

private:
    std::unique_ptr<AVSHA, void (*)(void*)> m_sha;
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
template <typename H = Hash>
bool CopyBytes(int in, uint64_t from, uint64_t n, int out, uint64_t to, H* hash = nullptr)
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

// The recording as the records after one give it back, without writing a byte: extents of the
// recording (each at its own place) and of the kept file, in order.
class View
{
public:
    struct Extent
    {
        uint64_t at = 0;
        uint64_t bytes = 0;
        int fd = -1;
        uint64_t from = 0;
    };

    View(int fd, uint64_t size) : m_size(size)
    {
        if (size)
            m_extents.push_back({0, size, fd, 0});
    }
    uint64_t Size() const { return m_size; }
    const std::vector<Extent>& Extents() const { return m_extents; }

    // n bytes at `at` into p; false past the size or at a failed read.
    bool Read(uint8_t* p, size_t n, uint64_t at) const
    {
        for (const Extent& extent : m_extents) {
            if (n == 0)
                break;
            if (extent.at + extent.bytes <= at)
                continue;
            if (extent.at > at)
                break;
            const size_t step = size_t(std::min<uint64_t>(n, extent.at + extent.bytes - at));
            if (!ReadAll(extent.fd, p, step, extent.from + (at - extent.at)))
                return false;
            p += step;
            at += step;
            n -= step;
        }
        if (n)
            errno = EIO;
        return n == 0;
    }

    // The size a record gives back: what lies past it goes; what it adds comes from its spans.
    void Resize(uint64_t size)
    {
        std::vector<Extent> kept;
        for (Extent p : m_extents) {
            if (p.at >= size)
                continue;
            p.bytes = std::min(p.bytes, size - p.at);
            kept.push_back(p);
        }
        m_extents = std::move(kept);
        m_size = size;
    }

    // Bytes of fd at `from` over [at, at + bytes).
    void Put(uint64_t at, uint64_t bytes, int fd, uint64_t from)
    {
        std::vector<Extent> out;
        for (const Extent& p : m_extents) {
            const uint64_t end = p.at + p.bytes;
            if (end <= at || p.at >= at + bytes) {
                out.push_back(p);
                continue;
            }
            if (p.at < at)
                out.push_back({p.at, at - p.at, p.fd, p.from});
            if (end > at + bytes)
                out.push_back({at + bytes, end - (at + bytes), p.fd, p.from + (at + bytes - p.at)});
        }
        out.push_back({at, bytes, fd, from});
        std::sort(out.begin(), out.end(), [](const Extent& a, const Extent& b) { return a.at < b.at; });
        m_extents = std::move(out);
    }

    // Every byte below its size has a extent.
    bool Whole() const
    {
        uint64_t at = 0;
        for (const Extent& p : m_extents) {
            if (p.at != at)
                return false;
            at += p.bytes;
        }
        return at == m_size;
    }

private:
    std::vector<Extent> m_extents;
    uint64_t m_size = 0;
};

// Whether n bytes at `at` of a equal those at `bt` of b.
bool SameBytes(const View& a, uint64_t at, int b, uint64_t bt, uint64_t n, bool* same)
{
    std::vector<uint8_t> x(size_t(std::min<uint64_t>(n, kCopyBytes))), y(x.size());
    *same = true;
    for (uint64_t done = 0; done < n && *same;) {
        const size_t step = size_t(std::min<uint64_t>(n - done, x.size()));
        if (!a.Read(x.data(), step, at + done) || !ReadAll(b, y.data(), step, bt + done))
            return false;
        *same = std::memcmp(x.data(), y.data(), step) == 0;
        done += step;
    }
    return true;
}

using Spans = std::vector<std::pair<uint64_t, uint64_t>>; // place and length, in order, apart

// The SHA-256 of the bytes below `end` outside the spans a mend writes over: what it leaves as it
// was. False when a read fails, or the start's scan is stopped.
bool UntouchedSha(const View& file, uint64_t end, const Spans& written, std::array<uint8_t, kShaBytes>* out)
{
    Sha256 sha;
    std::vector<uint8_t> buf(kCopyBytes);
    uint64_t at = 0;
    for (size_t i = 0; i <= written.size(); ++i) {
        const uint64_t to = i < written.size() ? std::min(written[i].first, end) : end;
        for (uint64_t from = at; from < to; from += kCopyBytes) {
            if (CCountedFile::ReadsStopped()) {
                errno = EINTR;
                return false;
            }
            const size_t n = size_t(std::min<uint64_t>(kCopyBytes, to - from));
            if (!file.Read(buf.data(), n, from))
                return false;
            sha.Add(buf.data(), n);
        }
        if (i < written.size())
            at = std::max(at, written[i].first + written[i].second);
    }
    *out = sha.Value();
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

struct KeptSpan
{
    uint64_t at = 0;        // its place in the recording
    uint64_t bytes = 0;     // its length
    uint64_t keptAt = 0;    // where the kept file holds the bytes it held
    uint64_t writtenAt = 0; // where the kept file holds the bytes the mend wrote there; 0 for none
};

struct KeptRecord
{
    uint64_t start = 0; // its place in the kept file
    int version = 0;
    uint64_t size = 0;  // the recording's before the mend
    uint64_t after = 0; // the size the mend left it (of older records: where their cut began)
    std::array<uint8_t, kShaBytes> sha{};
    std::vector<KeptSpan> spans;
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
    // n bytes at `at` into p, added to hash; false at the file's end or a failed read.
    Hash hash;
    const auto read = [&](uint8_t* p, size_t n) {
        if (end - at < n)
            return false;
        if (!ReadAll(fd, p, n, at)) {
            *error = std::strerror(errno);
            return false;
        }
        hash.Add(p, n);
        at += n;
        return true;
    };
    uint8_t head[kHeadBytes];
    if (!read(head, sizeof kMagic))
        return false;
    r->version = std::memcmp(head, kMagic, sizeof kMagic) == 0 ? 3
        : std::memcmp(head, kMagicV2, sizeof kMagic) == 0      ? 2
        : std::memcmp(head, kMagicV1, sizeof kMagic) == 0      ? 1
                                                               : 0;
    const size_t headBytes = r->version == 3 ? kHeadBytes : kHeadBytesV2;
    if (r->version == 0 || !read(head + sizeof kMagic, headBytes - sizeof kMagic))
        return false;
    r->size = GetBe(head + 8, 8);
    if (r->version == 3) {
        r->after = GetBe(head + 16, 8);
        std::memcpy(r->sha.data(), head + 24, kShaBytes);
    }
    const uint64_t count = GetBe(head + headBytes - 4, 4);
    const bool hashed = r->version >= 2;
    // The bytes of a span, through the hash where the record has one.
    const auto skip = [&](uint64_t n, uint64_t* where) {
        if (n > end - at || (hashed && !CopyBytes(fd, at, n, -1, 0, &hash))) {
            if (n <= end - at)
                *error = std::strerror(errno);
            return false;
        }
        *where = at;
        at += n;
        return true;
    };
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t place[kPlaceBytes];
        if (!read(place, sizeof place))
            return false;
        KeptSpan s;
        s.at = GetBe(place, 8);
        s.bytes = GetBe(place + 8, 8);
        if (s.at > r->size || s.bytes > r->size - s.at || !skip(s.bytes, &s.keptAt))
            return false;
        if (r->version == 3 && s.at < r->after && !skip(s.bytes, &s.writtenAt))
            return false;
        r->spans.push_back(s);
    }
    if (hashed) {
        const uint64_t sum = hash.Value();
        uint8_t got[kHashBytes];
        if (!read(got, sizeof got) || GetBe(got, 8) != sum)
            return false;
    }
    if (r->version < 3) {
        // Their last span is their cut when it ends the recording.
        r->after = !r->spans.empty() && r->spans.back().at + r->spans.back().bytes == r->size && r->spans.back().bytes
            ? r->spans.back().at
            : r->size;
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
        r.start = at;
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

bool Refuse(std::string* why, const std::string& text)
{
    *why = text;
    return false;
}

// A change a mend makes: the span it writes over (`written`, as long) or cuts off (none).
struct Change
{
    uint64_t at = 0;
    uint64_t bytes = 0;
    std::vector<uint8_t> written;
};

// The spans written over, in order; false when two overlap.
bool WrittenSpans(const std::vector<std::pair<uint64_t, uint64_t>>& spans, Spans* out)
{
    *out = spans;
    std::sort(out->begin(), out->end());
    for (size_t i = 1; i < out->size(); ++i)
        if ((*out)[i].first < (*out)[i - 1].first + (*out)[i - 1].second)
            return false;
    return true;
}

// Appends one record of the changes to `recording` (which leave it `after` bytes long) to the kept
// file and puts it on the disk, after the kept file's last whole record (a half one after it is
// cut off first); on failure the kept file is left with its whole records.
bool Keep(int recording, const struct stat& st, const std::vector<Change>& changes, uint64_t after,
          const std::string& keptPath, std::string* error)
{
    std::vector<std::pair<uint64_t, uint64_t>> edits;
    for (const Change& c : changes)
        if (!c.written.empty())
            edits.push_back({c.at, c.bytes});
    Spans written;
    std::array<uint8_t, kShaBytes> sha{};
    if (!WrittenSpans(edits, &written)) {
        *error = "the spans it would write over overlap";
        return false;
    }
    if (!UntouchedSha(View(recording, uint64_t(st.st_size)), after, written, &sha)) {
        *error = errno == EINTR ? "stopped" : std::strerror(errno);
        return false;
    }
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
    PutBe(head, after, 8);
    head.insert(head.end(), sha.begin(), sha.end());
    PutBe(head, changes.size(), 4);
    uint64_t at = start;
    bool ok = WriteAll(kept.Get(), head.data(), head.size(), at);
    hash.Add(head.data(), head.size());
    at += head.size();
    for (size_t i = 0; ok && i < changes.size(); ++i) {
        Step("kept: a span's place");
        const Change& c = changes[i];
        std::vector<uint8_t> place;
        PutBe(place, c.at, 8);
        PutBe(place, c.bytes, 8);
        hash.Add(place.data(), place.size());
        ok = WriteAll(kept.Get(), place.data(), place.size(), at)
            && CopyBytes(recording, c.at, c.bytes, kept.Get(), at + place.size(), &hash);
        at += place.size() + c.bytes;
        if (ok && !c.written.empty()) {
            ok = WriteAll(kept.Get(), c.written.data(), c.written.size(), at);
            hash.Add(c.written.data(), c.written.size());
            at += c.written.size();
        }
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

// Whether a record's sizes and spans fit one another: the spans it wrote over lie inside what the
// mend left, apart, and its cut holds every byte from there to the size before it. No record then
// makes a file larger than its recording was, or leaves a hole in it.
bool Fits(const KeptRecord& r, std::string* why)
{
    if (r.spans.empty())
        return Refuse(why, "its record names no byte changed");
    if (r.after > r.size)
        return Refuse(why, "its record says the mend left more bytes than the recording had");
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    bool cut = false;
    for (const KeptSpan& s : r.spans) {
        if (s.bytes == 0)
            return Refuse(why, "its record names an empty span");
        if (s.at >= r.after && (cut || s.at != r.after || s.bytes != r.size - r.after))
            return Refuse(why, "its record names bytes past the end the mend left (at " + std::to_string(s.at) + ")");
        if (s.at < r.after && s.bytes > r.after - s.at)
            return Refuse(why,
                          "its record names a span across the end the mend left (at " + std::to_string(s.at) + ")");
        cut = cut || s.at >= r.after;
        spans.push_back({s.at, s.bytes});
    }
    if (r.after < r.size && !cut)
        return Refuse(why, "its record does not hold the bytes cut off the recording's end");
    Spans sorted;
    if (!WrittenSpans(spans, &sorted))
        return Refuse(why, "its record names spans that overlap");
    return true;
}

constexpr const char* kUnshown = "it cannot be shown to be the file the mend left";

// Whether the recording as `file` gives it is the file the record's mend left, or one it began to
// change before a kill: then the record puts it back. Else why, and nothing is to change. Older
// records name that file by its size alone (bySize): obeyed only where `unshown` is empty, the
// file shown otherwise to be the one their mend left.
bool IsMendsFile(const View& file, int kept, const KeptRecord& r, const std::string& unshown, bool* bySize,
                 std::string* why)
{
    const uint64_t size = file.Size();
    const std::string sizes = " (it is " + std::to_string(size) + " bytes, the mend left " + std::to_string(r.after)
        + ")";
    if (r.version < 3) {
        *bySize = true;
        if (size != r.after)
            return Refuse(why,
                          "its size differs from the size the mend left" + sizes
                              + "; a kept file of an earlier version names the file by its size alone, so "
                                "nothing is put back");
        if (!unshown.empty())
            return Refuse(why,
                          std::string(kUnshown) + ": it has the size the mend left (" + std::to_string(size)
                              + " bytes), but a kept file of an earlier version names the file by that size "
                                "alone, which another recording of the same camera and length has too, and "
                              + unshown);
        return true;
    }
    if (size < r.after)
        return Refuse(why, "its size differs from the size the mend left" + sizes);
    std::vector<std::pair<uint64_t, uint64_t>> edits;
    for (const KeptSpan& s : r.spans)
        if (s.writtenAt)
            edits.push_back({s.at, s.bytes});
    Spans written;
    std::array<uint8_t, kShaBytes> sha{};
    if (!WrittenSpans(edits, &written) || !UntouchedSha(file, r.after, written, &sha))
        return Refuse(why, "cannot read it: " + std::string(std::strerror(errno)));
    if (sha != r.sha)
        return Refuse(why, "its content differs from the file the mend left (another file under its name?)" + sizes);
    for (const KeptSpan& s : r.spans) {
        bool wrote = !s.writtenAt, held = false;
        if ((s.writtenAt && !SameBytes(file, s.at, kept, s.writtenAt, s.bytes, &wrote))
            || (!wrote && !SameBytes(file, s.at, kept, s.keptAt, s.bytes, &held)))
            return Refuse(why, "cannot read it: " + std::string(std::strerror(errno)));
        if (s.writtenAt && !wrote && !held)
            return Refuse(why, "its content differs from the file the mend left at byte " + std::to_string(s.at));
    }
    if (size == r.after)
        return true;
    // Longer by the cut: a mend killed before its cut, when those are the bytes it would cut.
    bool same = false;
    const auto cut = std::find_if(r.spans.begin(), r.spans.end(), [&](const KeptSpan& s) { return s.at == r.after; });
    if (size == r.size && cut != r.spans.end() && SameBytes(file, r.after, kept, cut->keptAt, cut->bytes, &same)
        && same)
        return true;
    return Refuse(why,
                  "it grew by " + std::to_string(size - r.after)
                      + " bytes since the mend; putting it back would lose what was added" + sizes);
}

// The recording as every record of the kept file gives it back, each checked against the file the
// records after it give back (the last against the recording), before a byte is written: all of
// them or none. `unshown`: why a record of an earlier version at the end cannot be believed.
bool PlanBack(int fd, uint64_t size, int kept, const KeptWalk& walk, size_t use, const std::string& keptPath,
              const std::string& unshown, View* view, bool* bySize, size_t* fitting, std::string* why)
{
    *view = View(fd, size);
    const size_t n = walk.records.size();
    *fitting = 0;
    for (size_t k = n; k-- > n - use; ++*fitting) {
        const KeptRecord& r = walk.records[k];
        const bool last = k + 1 == n;
        std::string differs;
        if (!Fits(r, &differs)
            || !IsMendsFile(*view, kept, r,
                            last ? unshown
                                 : std::string("it lies under the record of a later mend, so nothing shows that the "
                                               "file that mend found was the one this mend left"),
                            bySize, &differs)) {
            if (last)
                *why = differs.rfind(kUnshown, 0) == 0 ? differs : "it is not the file the mend left: " + differs;
            else
                *why = keptPath + " holds the records of " + std::to_string(n) + " mends; the last "
                    + (n - 1 - k == 1 ? std::string("one gives") : std::to_string(n - 1 - k) + " give")
                    + " back the file as that start found it, but the record of the mend before ("
                    + std::to_string(k + 1) + " of " + std::to_string(n) + ") does not fit that file: " + differs
                    + ". The recording was changed between those mends, or that record is of another file once "
                      "under its name";
            return false;
        }
        view->Resize(r.size);
        for (const KeptSpan& s : r.spans)
            view->Put(s.at, s.bytes, kept, s.keptAt);
        if (!view->Whole())
            return Refuse(why, "its record leaves a hole in it");
    }
    return true;
}

// Writes what `view` holds into the recording (`size` bytes at fd, the view's own extents): the kept
// bytes at their places, then its size, on the disk. On a failure what it wrote over is written
// back (undone says whether that worked), errno kept.
bool WriteBack(int fd, uint64_t size, const View& view, bool* undone)
{
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> over;
    for (const View::Extent& p : view.Extents()) {
        if (p.fd == fd || p.at >= size)
            continue;
        std::vector<uint8_t> bytes(size_t(std::min(p.bytes, size - p.at)));
        if (!ReadAll(fd, bytes.data(), bytes.size(), p.at)) {
            *undone = true;
            return false;
        }
        over.emplace_back(p.at, std::move(bytes));
    }
    bool ok = true;
    for (const View::Extent& p : view.Extents())
        if (ok && p.fd != fd)
            ok = CopyBytes(p.fd, p.from, p.bytes, fd, p.at);
    ok = ok && ::ftruncate(fd, off_t(view.Size())) == 0 && ::fsync(fd) == 0;
    if (ok)
        return true;
    const int e = errno;
    *undone = true;
    for (const auto& [at, bytes] : over)
        *undone = WriteAll(fd, bytes.data(), bytes.size(), at) && *undone;
    *undone = *undone && ::ftruncate(fd, off_t(size)) == 0 && ::fsync(fd) == 0;
    errno = e;
    return false;
}

// Whether the recording's inode is changed since the kept file's last write by no more than that
// mend (a mend writes its record, then the recording, within moments): else why not. A copy,
// a rename over it, a write or a cut since each change it later.
std::string ChangedSinceMend(const struct stat& recording, const struct stat& kept)
{
    constexpr int64_t kMendSecs = 600;
    const int64_t apart = int64_t(recording.st_ctim.tv_sec) - int64_t(kept.st_mtim.tv_sec);
    if (apart >= -kMendSecs && apart <= kMendSecs)
        return {};
    return "the file was changed, copied or put under its name since that mend (its last change is "
        + std::to_string(apart < 0 ? -apart : apart) + " s " + (apart < 0 ? "before" : "after")
        + " the kept file's last write). It plays as it is; "
          "the kept file keeps the bytes that mend changed (another recording's, if this is not its file) until "
          "it is removed";
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts the recording back (write), or says what that would do.
SRestore Run(const std::string& path, bool write, size_t last)
{
    SRestore out;
    std::string& why = out.why;
    const std::string keptPath = CRecordMend::KeptPath(path);
    struct stat st = {}, ks = {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        why = "there is no file at " + path
            + (::lstat(keptPath.c_str(), &ks) == 0 ? "; what its mend kept stays in " + keptPath : std::string());
        out.done = SRestore::EDone::NoFile;
        return out;
    }
    const std::string link = "it is a symbolic link: the road back writes only into a recording named by its own "
                             "path, never through a link";
    if (S_ISLNK(st.st_mode)) {
        why = link;
        return out;
    }
    // Written only to cut off the records put back when earlier ones stay.
    const Fd kept(
        ::open(keptPath.c_str(), (write && last ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (kept.Get() < 0) {
        why = errno == ENOENT ? "there is no kept file " + keptPath
                + " (the start never changed it, or it is put back "
                  "already)"
                              : "cannot open " + keptPath + ": " + std::strerror(errno);
        return out;
    }
    const Fd fd(::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        why = errno == ELOOP ? link : "cannot open it: " + std::string(std::strerror(errno));
        return out;
    }
    if (!S_ISREG(st.st_mode) || ::fstat(kept.Get(), &ks) != 0 || !S_ISREG(ks.st_mode)) {
        why = "not a regular file";
        return out;
    }
    // Not while a writer or player of ours, or a cleanup, holds it.
    if (write && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        why = "it is in use (played or recorded now); close it and try again";
        return out;
    }
    const KeptWalk walk = WalkKept(kept.Get());
    if (!walk.error.empty()) {
        why = "cannot read " + keptPath + ": " + walk.error;
        return out;
    }
    if (walk.damaged) {
        why = keptPath + " is damaged at byte " + std::to_string(walk.wholeEnd);
        return out;
    }
    // A half record at the end is a mend that never changed the recording.
    if (walk.records.empty()) {
        why = keptPath
            + (walk.end == 0 ? " is empty"
                             : " holds no whole record of a mend (" + std::to_string(walk.end) + " bytes)")
            + ": it gives nothing back";
        return out;
    }
    const size_t n = walk.records.size();
    if (last > n) {
        why = keptPath + " holds the records of " + std::to_string(n) + (n == 1 ? " mend" : " mends") + ", not "
            + std::to_string(last);
        return out;
    }
    const size_t use = last ? last : n;
    const uint64_t size = uint64_t(st.st_size);
    View view(fd.Get(), size);
    bool bySize = false;
    if (!PlanBack(fd.Get(), size, kept.Get(), walk, use, keptPath, ChangedSinceMend(st, ks), &view, &bySize,
                  &out.fitting, &why))
        return out;
    out.records = use;
    out.left = n - use;
    out.bySizeAlone = bySize;
    if (!write) {
        out.done = SRestore::EDone::Whole;
        return out;
    }
    bool undone = false;
    if (!WriteBack(fd.Get(), size, view, &undone)) {
        const std::string error = std::strerror(errno);
        if (undone) {
            why = "cannot write it (" + error + "); what was written is undone";
        } else {
            out.done = SRestore::EDone::Partly;
            why = "cannot write it (" + error + "), and what was written could not be undone: it is partly put back, "
                + "and " + keptPath + " stays";
        }
        return out;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(fd.Get(), times);
    Step("restore: written");
    // Said, and the kept file removed, only where the names still name the files put back and read.
    struct stat now = {}, there = {};
    if (::fstat(fd.Get(), &now) != 0 || ::lstat(path.c_str(), &there) != 0 || !SameFile(now, there)) {
        out.done = SRestore::EDone::Elsewhere;
        why = "while it was put back, " + path + " came to name another file (or none): the file it opened is put "
            + "back byte for byte, "
            + (now.st_nlink == 0 ? std::string("but it is in no folder any more (another file took its name)")
                                 : std::string("wherever it is now"))
            + "; the file now at that name is not changed, and " + keptPath + " stays";
        return out;
    }
    if (::lstat(keptPath.c_str(), &there) != 0 || !SameFile(ks, there)) {
        out.done = SRestore::EDone::KeptStays;
        why = keptPath
            + " came to name another file (or none) while it was put back, so nothing of that name is removed";
        return out;
    }
    if (out.left) {
        // The records not put back stay, alone.
        if (::ftruncate(kept.Get(), off_t(walk.records[n - use].start)) != 0 || ::fsync(kept.Get()) != 0) {
            out.done = SRestore::EDone::KeptStays;
            why = "the records put back cannot be cut off " + keptPath + " (" + std::strerror(errno)
                + "), so it stays as it was";
            return out;
        }
    } else {
        ::unlink(keptPath.c_str());
        SyncFolder(keptPath);
    }
    out.done = SRestore::EDone::Whole;
    return out;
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
    std::vector<Change> changes;
    for (const SMendPlan::Edit& e : plan.edits)
        changes.push_back({e.at, e.bytes.size(), e.bytes});
    if (plan.cutTo < size)
        changes.push_back({plan.cutTo, size - plan.cutTo, {}});
    for (const Change& c : changes)
        r.changed.push_back({c.at, c.bytes});
    // What is changed is kept first: a misjudgement loses nothing.
    std::string error;
    const std::string kept = KeptPath(path);
    if (!Keep(fd.Get(), st, changes, plan.cutTo, kept, &error)) {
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

SRestore CRecordMend::PutBack(const std::string& path, size_t last)
{
    return Run(path, true, last);
}

SRestore CRecordMend::Check(const std::string& path)
{
    return Run(path, false, 0);
}

bool CRecordMend::Restore(const std::string& path, std::string* error, bool* bySizeAlone)
{
    const SRestore r = PutBack(path);
    if (error)
        *error = r.why;
    if (bySizeAlone)
        *bySizeAlone = r.done == SRestore::EDone::Whole && r.bySizeAlone;
    return r.done == SRestore::EDone::Whole;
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

/*
 * Reads a regular file at given offsets and adds up what that costs. Open or Adopt sets the
 * descriptor and size; ReadExact goes through Read, so both obey the same limit and stop flag and
 * both add to cost. The stop flag is a per-thread pointer that StopScope swaps in and out, so it
 * reaches a reader without being passed down.
 */
#include "countedfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
thread_local const std::atomic<bool>* t_stop = nullptr;

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
} // namespace

CCountedFile::~CCountedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CCountedFile::Open(const std::string& path, std::string* error)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        SetError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, path + ": not a regular file");
        return false;
    }
    // Never blocks, should a pipe have taken the file's place since.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        SetError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, path + ": not a regular file");
        return false;
    }
    m_size = uint64_t(st.st_size);
    return true;
}

void CCountedFile::Adopt(int fd, uint64_t size)
{
    m_fd = fd;
    m_size = size;
}

// Nested scopes work as a stack: each destructor puts the outer flag back, so they must end in
// reverse order, on the thread that made them.
CCountedFile::StopScope::StopScope(const std::atomic<bool>* stop) : m_before(t_stop)
{
    t_stop = stop;
}

CCountedFile::StopScope::~StopScope()
{
    t_stop = m_before;
}

bool CCountedFile::ReadsStopped()
{
    return t_stop && t_stop->load(std::memory_order_relaxed);
}

bool CCountedFile::Read(uint64_t at, size_t n, std::vector<uint8_t>& out)
{
    if (ReadsStopped()) {
        out.clear();
        return false;
    }
    // The limit is looked at before a read, not within it: with 90 of 100 bytes used, a read of 50
    // still runs and the next one fails.
    if (at >= m_size || cost.bytesRead >= readLimit) {
        out.clear();
        return n == 0;
    }
    // A read of 100 at 950 in a file of 1000 gives 50 bytes and true; false means fewer came than
    // the known size promised.
    n = size_t(std::min<uint64_t>(n, m_size - at));
    if (out.capacity() < n) {
        // Exactly what is asked: a window a few bytes larger never doubles what is held.
        std::vector<uint8_t>().swap(out);
        out.reserve(n);
    }
    out.resize(n);
    cost.largestBuffer = std::max(cost.largestBuffer, out.capacity());
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(m_fd, out.data() + got, n - got, off_t(at + got));
        ++cost.reads;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += size_t(r);
        cost.bytesRead += uint64_t(r);
    }
    out.resize(got);
    return got == n;
}

bool CCountedFile::ReadExact(uint64_t at, size_t n, uint8_t* out)
{
    // Read would shorten a request past the end and call it success, so it is refused here;
    // subtracting keeps at + n from wrapping.
    if (at > m_size || m_size - at < n)
        return false;
    m_small.clear();
    if (!Read(at, n, m_small) || m_small.size() != n)
        return false;
    std::memcpy(out, m_small.data(), n);
    return true;
}

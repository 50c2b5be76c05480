/*
 * Stands between a muxer and a file through an AVIOContext whose callbacks end in Take and
 * AvioSeekTo. The output is two joined stretches: bytes below m_committed are on disk, those from
 * there on lie in m_held, and m_pos moves over both. Commit turns the second stretch into part of
 * the first. A failed write sets m_failed, which lasts until the next Open and is reported by
 * Commit.
 */
#include "fragmentoutput.h"

#include "avioseek.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kIoBytes = 64 * 1024;

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
} // namespace

CFragmentOutput::~CFragmentOutput()
{
    Close();
}

bool CFragmentOutput::Open(const std::string& path, std::string* error)
{
    Close();
    m_fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        SetError(error, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBytes));
    m_io = buffer
        ? avio_alloc_context(buffer, kIoBytes, 1, this, nullptr, &CFragmentOutput::WriteCallback, &CFragmentOutput::SeekCallback)
        : nullptr;
    if (!m_io) {
        // Without a context Close has no way to reach the buffer, so it is freed here; av_free
        // accepts null.
        av_free(buffer);
        SetError(error, "out of memory");
        Close();
        return false;
    }
    m_committed = m_pos = 0;
    m_held.clear();
    m_largestHeld = 0;
    m_failed = false;
    return true;
}

void CFragmentOutput::Close()
{
    // This comes before the descriptor is closed, as the flush may still write in place through
    // Take.
    if (m_io) {
        // What the muxer still buffers goes into the held bytes, which are dropped.
        avio_flush(m_io);
        // Freed through the context, since libavformat may have replaced the first buffer, and
        // avio_context_free does not free it.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_held.clear();
}

int CFragmentOutput::WriteCallback(void* opaque, uint8_t* data, int size)
{
    return static_cast<CFragmentOutput*>(opaque)->Take(data, size);
}

int CFragmentOutput::Take(const uint8_t* data, int size)
{
    if (size <= 0)
        return 0;
    uint64_t at = m_pos;
    size_t n = size_t(size);
    // With 1000 bytes committed, 30 bytes written at 990 put 10 on disk and 20 at the start of
    // m_held.
    if (at < m_committed) {
        // Back into what the disk has: in place, it takes no new space.
        const size_t inPlace = size_t(std::min<uint64_t>(n, m_committed - at));
        if (m_failed || ::pwrite(m_fd, data, inPlace, off_t(at)) != ssize_t(inPlace))
            m_failed = true;
        at += inPlace;
        data += inPlace;
        n -= inPlace;
    }
    if (n > 0) {
        const size_t from = size_t(at - m_committed);
        // A write that starts past the held end leaves a gap, which resize fills with zeros; one
        // inside it overwrites and never shrinks.
        if (m_held.size() < from + n)
            m_held.resize(from + n);
        std::memcpy(m_held.data() + from, data, n);
        m_largestHeld = std::max(m_largestHeld, m_held.size());
    }
    m_pos += uint64_t(size);
    // The full size is answered even after a failed write, so the muxer carries on and the error
    // comes out at Commit.
    return size;
}

int64_t CFragmentOutput::SeekCallback(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CFragmentOutput*>(opaque);
    return AvioSeekTo(&self->m_pos, self->m_committed + self->m_held.size(), offset, whence);
}

bool CFragmentOutput::Commit(std::string* error)
{
    if (m_fd < 0) {
        SetError(error, "not open");
        return false;
    }
    // Bytes still in the context's buffer would otherwise miss this block.
    if (m_io)
        avio_flush(m_io);
    if (m_failed) {
        SetError(error, std::strerror(EIO));
        return false;
    }
    size_t done = 0;
    int why = 0;
    while (done < m_held.size()) {
        const ssize_t n = ::pwrite(m_fd, m_held.data() + done, m_held.size() - done, off_t(m_committed + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    if (why != 0) {
        // A block the disk took only in part is cut off: the file ends at the last whole one.
        const int cut = ::ftruncate(m_fd, off_t(m_committed));
        (void)cut; // nothing more can be done when even that fails
        m_failed = true;
        SetError(error, std::strerror(why));
        return false;
    }
    // m_pos stays as it is: being a file offset, 1500 names the same place before and after 500
    // held bytes join 1000 on disk.
    m_committed += m_held.size();
    m_held.clear();
    return true;
}

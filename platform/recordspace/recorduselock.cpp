/*
 * Puts a shared flock on a descriptor opened for that purpose alone, so closing it is all a
 * release takes, and a move hands the number over and leaves -1 behind.
 */
#include "recorduselock.h"

#include "writtenfile.h"

#include <sys/file.h>
#include <unistd.h>

CRecordUseLock::CRecordUseLock(CRecordUseLock&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

CRecordUseLock& CRecordUseLock::operator=(CRecordUseLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool CRecordUseLock::Take(const QString& path)
{
    Release();
    if (path.isEmpty())
        return false;
    const int fd = CWrittenFile::OpenRegular(path);
    if (fd < 0)
        return false;
    // LOCK_NB makes this fail at once while someone else holds the file exclusively.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CRecordUseLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the descriptor
    m_fd = -1;
}

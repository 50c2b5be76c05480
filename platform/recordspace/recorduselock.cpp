#include "recorduselock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    // Opened without waiting: a pipe named as a recording is never opened for reading.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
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

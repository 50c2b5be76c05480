#include "core/filesinuse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A descriptor holding a shared lock on the regular file at key, -1 without one. Opened without
// waiting: a pipe named as a recording is never opened for reading.
int TakeSharedLock(const QString& key)
{
    const int fd = ::open(QFile::encodeName(key).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

QMutex CFilesInUse::s_mutex;
QHash<QString, int> CFilesInUse::s_held;

QString CFilesInUse::Key(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void CFilesInUse::Add(const QString& key)
{
    QMutexLocker lock(&s_mutex);
    ++s_held[key];
}

void CFilesInUse::Release(const QString& key)
{
    QMutexLocker lock(&s_mutex);
    const auto it = s_held.find(key);
    if (it != s_held.end() && --it.value() <= 0)
        s_held.erase(it);
}

bool CFilesInUse::IsInUse(const QString& path)
{
    const QString key = Key(path);
    QMutexLocker lock(&s_mutex);
    return s_held.contains(key);
}

bool CFilesInUse::RemoveUnlessInUse(const QString& path, bool* inUse)
{
    const QString key = Key(path);
    QMutexLocker lock(&s_mutex);
    const bool held = s_held.contains(key);
    if (inUse)
        *inUse = held;
    return !held && QFile::remove(path);
}

CFilesInUse::Hold::Hold(const QString& path) : m_key(Key(path))
{
    if (m_key.isEmpty())
        return;
    Add(m_key);
    m_fd = TakeSharedLock(m_key);
}

CFilesInUse::Hold::~Hold()
{
    End();
}

void CFilesInUse::Hold::End()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the descriptor
    m_fd = -1;
    if (!m_key.isEmpty())
        Release(m_key);
    m_key.clear();
}

CFilesInUse::Hold::Hold(Hold&& other) noexcept : m_key(std::move(other.m_key)), m_fd(other.m_fd)
{
    other.m_key.clear();
    other.m_fd = -1;
}

CFilesInUse::Hold& CFilesInUse::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        End();
        m_key = std::move(other.m_key);
        m_fd = other.m_fd;
        other.m_key.clear();
        other.m_fd = -1;
    }
    return *this;
}

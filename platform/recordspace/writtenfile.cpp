/*
 * Keeps a descriptor on a file so that it can still be identified and measured after its name has
 * changed hands. Note opens it and Where compares it with whatever the path names at that moment.
 * Forget closes it but leaves the path, so Where can still answer from the name.
 */
#include "writtenfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int CWrittenFile::OpenRegular(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st = {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CWrittenFile::Note(const QString& path)
{
    Forget();
    m_path = path;
    m_fd = OpenRegular(path);
    return m_fd >= 0;
}

void CWrittenFile::Forget()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CWrittenFile::EWhere CWrittenFile::Where() const
{
    struct stat named = {};
    const bool there = ::stat(QFile::encodeName(m_path).constData(), &named) == 0;
    struct stat held = {};
    if (m_fd < 0 || ::fstat(m_fd, &held) != 0)
        return there && S_ISREG(named.st_mode) ? EWhere::AtPath : EWhere::Nothing;
    if (there && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        return EWhere::AtPath;
    // Reached when the path names another file or none; a link count of 0 then tells a deleted
    // file from a moved one.
    if (held.st_nlink == 0)
        return EWhere::Removed;
    return there ? EWhere::Elsewhere : EWhere::Nothing;
}

qint64 CWrittenFile::Size() const
{
    struct stat held = {};
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 ? qint64(held.st_size) : -1;
}

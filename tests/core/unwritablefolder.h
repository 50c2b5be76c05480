#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// While it lives, nothing can be created in the folder: made immutable for root (whom modes do not
// stop; needs a file system that keeps the flag, ext4 or xfs), mode 0500 for anyone else.
class CUnwritableFolder
{
public:
    explicit CUnwritableFolder(const QString& folder) : m_path(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            m_set = ::chmod(m_path.constData(), 0500) == 0;
            return;
        }
        m_set = SetImmutable(true);
    }
    ~CUnwritableFolder()
    {
        if (!m_set)
            return;
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), 0700);
        else
            SetImmutable(false);
    }
    CUnwritableFolder(const CUnwritableFolder&) = delete;
    CUnwritableFolder& operator=(const CUnwritableFolder&) = delete;

    // False when the folder could not be closed; a test then proves nothing and should skip.
    bool IsSet() const { return m_set; }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_set = false;
};

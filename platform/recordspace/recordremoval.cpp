#include "recordremoval.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The kept bytes of a recording that is gone; one that was never made is no failure.
void RemoveKept(const QByteArray& recording)
{
    const QByteArray kept = recording + CRecordRemoval::kKeptSuffix;
    if (::unlink(kept.constData()) != 0 && errno != ENOENT)
        qWarning("record removal: %s stays: %s", kept.constData(), std::strerror(errno));
}

} // namespace

CRecordRemoval::Result CRecordRemoval::RemoveUnlessUsed(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    // Opened without waiting: a pipe in a recording's place has no writer to wait for.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        RemoveKept(name);
        return Result::Gone;
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return Result::InUse;
    }
    // Any other refusal of the lock is a file system without locks, where no user could say it
    // uses the file either; a file that cannot be opened (no read right) no player reads. Both go
    // as before.
    const bool removed = ::unlink(name.constData()) == 0;
    const int error = errno;
    if (removed || error == ENOENT)
        RemoveKept(name);
    if (fd >= 0)
        ::close(fd); // the lock goes last, so no user takes the file in between
    if (removed)
        return Result::Removed;
    if (error == ENOENT)
        return Result::Gone;
    if (why)
        *why = QString::fromLocal8Bit(std::strerror(error));
    return Result::Failed;
}

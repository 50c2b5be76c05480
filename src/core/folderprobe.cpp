/*
 * Tests a folder with a short-lived file and describes entries that are not regular files. Write
 * and Locks each make their own probe and report errno values, while OddEntry reads only file
 * status and link text.
 */
#include "core/folderprobe.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file of its own in the folder, removed at once (it stays open): -1 and errno when none
// could be made.
int MakeProbe(const QString& folder)
{
    // A byte array of its own, because mkostemp writes the chosen name over the X characters and
    // unlink needs that name.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.lumora-probe-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

} // namespace

int CFolderProbe::Write(const QString& folder)
{
    const int fd = MakeProbe(folder);
    if (fd < 0)
        return errno;
    int failed = 0;
    const char byte = 0;
    ssize_t n;
    // A signal can interrupt the write before it takes the byte; that says nothing about the disk.
    do
        n = ::write(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    // A write of zero bytes sets no errno, so it is reported as a full disk. EINVAL from fsync
    // means the file cannot be synced, which does not count against the folder.
    if (n != 1)
        failed = n < 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0 && errno != EINVAL)
        failed = errno;
    ::close(fd);
    return failed;
}

int CFolderProbe::Locks(const QString& folder)
{
    const int fd = MakeProbe(folder);
    if (fd < 0)
        return -1;
    // Nobody else has the file: any failure is the file system's refusal.
    int refused = 0;
    // Zeroed start and length, measured from the beginning, make the lock cover the whole file.
    struct flock record = {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    // The whole-file lock is tried only after the record lock succeeds, so the first refusal is
    // reported.
    if (::fcntl(fd, F_SETLK, &record) != 0)
        refused = errno;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        refused = errno;
    ::close(fd);
    return refused;
}

QString CFolderProbe::OddEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and hide it.
    if (::lstat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    if (!S_ISLNK(st.st_mode))
        return KindOf(st.st_mode);
    // Some file systems report a link size of 0, hence the fallback. readlink adds no terminator:
    // a 5-byte target gets 6 bytes of room and is cut back to 5.
    QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
    const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
    target.truncate(n > 0 ? int(n) : 0);
    const QString to = QFile::decodeName(target);
    struct stat led;
    // stat follows the link, so success means that the target exists.
    if (::stat(name.constData(), &led) == 0)
        return QStringLiteral("a symbolic link to %1").arg(to);
    if (errno == ELOOP)
        return QStringLiteral("a symbolic link to %1 (a loop)").arg(to);
    return QStringLiteral("a symbolic link to %1 (missing)").arg(to);
}

QString CFolderProbe::KindOf(unsigned mode)
{
    // The type bits decide, not the permissions: 0100644 gives empty text, 0040755 "a folder".
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("a file of an unknown kind");
}

/*
 * Reads a bounded file by looking twice: the name is checked with stat, opened without blocking,
 * and the open descriptor is checked again because the name may have changed hands in between.
 * Each failing step becomes a result, and out holds bytes for Read alone. A missing file leaves
 * why untouched.
 */
#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CRegularFile::EResult Say(CRegularFile::EResult result, const QString& text, QString* why)
{
    if (why)
        *why = text;
    return result;
}

QString SystemWords(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

// most + 1 has to fit an int, since the buffer is sized through one.
CRegularFile::EResult CRegularFile::Read(const QString& path, qint64 most, QByteArray* out, QString* why)
{
    out->clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // Looked at before it is opened: opening some devices does something by itself.
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EResult::Missing : Say(EResult::Failed, SystemWords(errno), why);
    if (!S_ISREG(st.st_mode))
        return Say(EResult::NotRegular, QStringLiteral("not a regular file"), why);
    // Non-blocking: should a pipe take the name between the look and the open, it is not waited on.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? EResult::Missing : Say(EResult::Failed, SystemWords(errno), why);
    EResult result = EResult::Read;
    if (::fstat(fd, &st) != 0) {
        result = Say(EResult::Failed, SystemWords(errno), why);
    } else if (!S_ISREG(st.st_mode)) {
        result = Say(EResult::NotRegular, QStringLiteral("not a regular file"), why);
    } else if (st.st_size > most) {
        result = Say(EResult::TooLarge, QStringLiteral("larger than %1 bytes").arg(most), why);
    } else {
        // One byte more than allowed tells a file that grew meanwhile.
        out->resize(int(most + 1));
        qint64 got = 0;
        // With most = 10, up to 11 bytes are asked for: a file of 10 ends on a read of 0 with got
        // at 10, while one that grew to 12 stops at 11 and counts as too large.
        while (got <= most) {
            const ssize_t n = ::read(fd, out->data() + got, size_t(most + 1 - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = Say(EResult::Failed, SystemWords(errno), why);
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (result == EResult::Read && got > most)
            result = Say(EResult::TooLarge, QStringLiteral("larger than %1 bytes").arg(most), why);
        // Drops the unread tail of the buffer, or the partial bytes after a failure.
        out->resize(result == EResult::Read ? int(got) : 0);
    }
    ::close(fd);
    return result;
}

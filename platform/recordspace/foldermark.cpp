#include "foldermark.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A mark holds one id; anything longer is not ours.
constexpr qint64 kMaxMarkBytes = 256;

// Every account that writes a shared record folder reads its mark: it holds only an id.
constexpr mode_t kMarkMode = 0644;

// A mark this account left readable to itself alone (the last releases did) is opened to the
// other accounts of a shared folder.
void OpenToOthers(const QString& folder)
{
    const QByteArray path = QFile::encodeName(CFolderMark::PathIn(folder));
    struct stat st = {};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 0044) != 0044)
        ::chmod(path.constData(), kMarkMode);
}

} // namespace

QString CFolderMark::PathIn(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

bool CFolderMark::IsMarkFile(const QString& path)
{
    // The mark, or one being written aside.
    const QString name = QFileInfo(path).fileName();
    return name == QLatin1String(kFileName) || name.startsWith(QLatin1String(kFileName) + QLatin1Char('.'));
}

QString CFolderMark::Read(const QString& folder)
{
    QString id;
    EWhy why = EWhy::None;
    int error = 0;
    return ReadMark(folder, &id, &why, &error) ? id : QString();
}

bool CFolderMark::ReadMark(const QString& folder, QString* id, EWhy* why, int* error)
{
    id->clear();
    *why = EWhy::None;
    *error = 0;
    const QByteArray path = QFile::encodeName(PathIn(folder));
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        *why = EWhy::Denied;
        *error = errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = EWhy::IsFolder;
        return false;
    }
    // A FIFO in its place would hold the reader until someone writes to it.
    if (!S_ISREG(st.st_mode)) {
        *why = EWhy::Special;
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = EWhy::Denied;
        *error = errno;
        return false;
    }
    char text[kMaxMarkBytes];
    const ssize_t n = ::read(fd, text, sizeof text);
    const int readError = errno;
    ::close(fd);
    if (n < 0) {
        *why = EWhy::Denied;
        *error = readError;
        return false;
    }
    const QString found = QString::fromUtf8(text, int(n)).trimmed();
    if (QUuid::fromString(found).isNull()) {
        *why = EWhy::Foreign;
        return false;
    }
    *id = found;
    return true;
}

QString CFolderMark::Write(const QString& folder, const QString& id, int* error)
{
    if (error)
        *error = 0;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (error)
            *error = ENOENT;
        return QString();
    }
    const QByteArray text = (id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id).toUtf8() + '\n';
    const QByteArray mark = QFile::encodeName(PathIn(folder));
    const QByteArray aside = mark + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Readable by every account, whatever the umask: the other accounts of a shared folder read it.
    // Written aside and linked into place: a power cut leaves no half mark, and one the other
    // program left meanwhile is never replaced, so both know the folder by the same.
    const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMarkMode);
    if (fd < 0) {
        if (error)
            *error = errno;
        return QString();
    }
    bool written = ::fchmod(fd, kMarkMode) == 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size()
        && ::fsync(fd) == 0;
    int failure = written ? 0 : errno;
    ::close(fd);
    if (written && ::link(aside.constData(), mark.constData()) != 0 && errno != EEXIST && !QFile::exists(PathIn(folder))
        && ::rename(aside.constData(), mark.constData()) != 0) // no links
        failure = errno;
    ::unlink(aside.constData());
    const QString there = Read(folder);
    if (error && there.isEmpty())
        *error = failure != 0 ? failure : EEXIST; // something else in the mark's place
    return there;
}

CFolderMark::EState CFolderMark::Judge(const QString& known, const QString& found)
{
    if (known.isEmpty())
        return EState::Unknown;
    return found == known ? EState::Here : EState::Away;
}

QString CFolderMark::Claim(const QString& folder, const QString& known)
{
    const QString found = Read(folder);
    switch (Judge(known, found)) {
    case EState::Here: return known;
    case EState::Away: return QString();
    case EState::Unknown: break;
    }
    // A mark already there (the other program's, or an index made anew) is the folder's.
    return found.isEmpty() ? Write(folder) : found;
}

bool CFolderMark::ReadOnlyMount(const QString& folder)
{
    struct statvfs vfs = {};
    return ::statvfs(QFile::encodeName(folder).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

CFolderMark::Verdict CFolderMark::Decide(const QString& folder, const Known& known, bool write)
{
    using EPlace = Verdict::EPlace;
    Verdict verdict;
    std::optional<QStringList> rows;
    const auto rowFiles = [&]() -> const QStringList& {
        if (!rows)
            rows = known.rowFiles ? known.rowFiles() : QStringList();
        return *rows;
    };
    const auto holdsRowFiles = [&] {
        for (const QString& path : rowFiles())
            if (struct stat st = {}; ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
                return true;
        return false;
    };
    if (struct stat st = {};
        folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A folder known before (by a mark, rows or a disk) is never made again: that would be on
        // whatever is mounted in its place now.
        if (folder.isEmpty() || !known.mark.isEmpty() || known.elsewhere || !rowFiles().isEmpty())
            return verdict;
        if (write && !QDir().mkpath(folder)) {
            verdict.place = EPlace::Refused;
            verdict.why = EWhy::NotWritten;
            verdict.error = errno;
            return verdict;
        }
    }
    QString found;
    if (!ReadMark(folder, &found, &verdict.why, &verdict.error)) {
        // A mark that cannot be read (another account's, left readable to it alone) in a folder
        // holding the files of the index's rows: the record disk whatever its owner.
        if (verdict.why == EWhy::Denied && holdsRowFiles()) {
            const bool readOnly = ReadOnlyMount(folder);
            verdict = Verdict();
            verdict.place = readOnly ? EPlace::Refused : EPlace::Here;
            verdict.why = readOnly ? EWhy::ReadOnly : EWhy::None;
            verdict.mark = readOnly ? QString() : known.mark;
            return verdict;
        }
        verdict.place = EPlace::Refused;
        return verdict;
    }
    if (write && !found.isEmpty())
        OpenToOthers(folder);
    QString mark;
    if (!known.mark.isEmpty() && found == known.mark)
        mark = found;
    else if (holdsRowFiles()) // the record disk whatever mark it holds: a copy, a clone, a mark lost
        mark = found.isEmpty() ? known.mark : found;
    else if (known.mark.isEmpty() && rowFiles().isEmpty() && !(known.elsewhere && found.isEmpty()))
        mark = found; // a new record folder, or one the other program marked first
    else
        return verdict; // neither the mark nor a file of its rows: an empty mount point, another disk
    if (ReadOnlyMount(folder)) {
        verdict.place = EPlace::Refused;
        verdict.why = EWhy::ReadOnly;
        return verdict;
    }
    verdict.place = EPlace::Here;
    verdict.mark = found.isEmpty() ? mark : found;
    if (!found.isEmpty() || !write)
        return verdict;
    int error = 0;
    verdict.mark = Write(folder, mark, &error);
    verdict.written = !verdict.mark.isEmpty();
    if (verdict.mark.isEmpty()) {
        verdict.place = EPlace::Refused;
        verdict.why = error == EROFS ? EWhy::ReadOnly : EWhy::NotWritten;
        verdict.error = error;
    }
    return verdict;
}

#include "foldermark.h"

#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A mark holds one id; anything longer is not ours.
constexpr qint64 kMaxMarkBytes = 256;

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
    QByteArray bytes;
    if (CRegularFile::Read(PathIn(folder), kMaxMarkBytes, &bytes) != CRegularFile::EResult::Read)
        return QString();
    const QString id = QString::fromUtf8(bytes).trimmed();
    return QUuid::fromString(id).isNull() ? QString() : id;
}

QString CFolderMark::Write(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    const QByteArray text = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + '\n';
    const QByteArray mark = QFile::encodeName(PathIn(folder));
    const QByteArray aside = mark + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // The operator's alone, as the files of the data folder. Written aside and linked into place: a
    // power cut leaves no half mark, and one the other program left meanwhile is never replaced,
    // so both know the folder by the same.
    const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString();
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (written && ::link(aside.constData(), mark.constData()) != 0 && errno != EEXIST
        && !QFile::exists(PathIn(folder)))
        ::rename(aside.constData(), mark.constData()); // a file system without links
    ::unlink(aside.constData());
    return Read(folder);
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

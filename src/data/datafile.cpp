/*
 * Replaces, copies and sets aside data files so that their earlier content stays recoverable.
 * WritePrivate moves a link away through MoveAside before it writes, and KeepCopy checks what
 * CopyAside produced. Both ways of setting a file aside report to Remember, which collects the
 * list that TakeKeptAside hands out. That list and the copy callback are shared by the whole
 * process under g_keptMutex.
 */
#include "data/datafile.h"

#include "core/privatefile.h"
#include "core/toolfunction.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <tinyxml2.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

QMutex g_keptMutex;
QVector<CDataFile::KeptAside> g_kept;
CDataFile::CopyMade g_copyMade; // under g_keptMutex

QString Remember(const QString& path, const QString& copy)
{
    // Only the first copy of a path is listed until the list is taken, but the caller gets back
    // the copy it passed in either way.
    QMutexLocker lock(&g_keptMutex);
    for (const CDataFile::KeptAside& k : g_kept)
        if (k.path == path)
            return copy;
    g_kept.append({path, copy});
    return copy;
}

// Something is at the name itself: a link counts, whether or not it leads to a file.
bool Taken(const QString& path)
{
    struct stat st = {};
    // lstat looks at the link itself, so a dangling link also counts as taken; QFile::exists would
    // report that name as free.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}
} // namespace

QVector<CDataFile::KeptAside> CDataFile::TakeKeptAside()
{
    QMutexLocker lock(&g_keptMutex);
    QVector<KeptAside> kept;
    // The swap empties the shared list in the same locked step, so no entry is handed out twice or
    // lost between reading and clearing.
    kept.swap(g_kept);
    return kept;
}

bool CDataFile::WritePrivate(const QString& path, const char* data, qint64 size, QString* error,
                             const std::function<bool()>& beforeReplace)
{
    // The program's own file is replaced, never written through a link (the file it points to may
    // be anyone's): a link at its name is set aside first.
    if (!path.isEmpty() && QFileInfo(path).isSymLink()) {
        // Read before the move, because afterwards no link is left at this path to ask.
        const QString target = QFileInfo(path).symLinkTarget();
        const QString aside = MoveAside(path);
        if (aside.isEmpty()) {
            if (error)
                *error = QStringLiteral("it is a link to %1 and cannot be set aside").arg(target);
            qWarning("%s is a link to %s and cannot be set aside; it is not written", qPrintable(path),
                     qPrintable(target));
            return false;
        }
        qWarning("%s was a link to %s: the link is kept as %s, that file is left as it is, and the program's file "
                 "is written in its place",
                 qPrintable(path), qPrintable(target), qPrintable(aside));
    }
    if (!CPrivateFile::Write(path, data, size, error, beforeReplace))
        return false;
    MakeOwnerOnly(path);
    return true;
}

QString CDataFile::CopyAside(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray content = file.readAll();
    file.close();
    QString copy = path + QStringLiteral(".bad");
    // Tries ".bad", then ".bad.1" up to ".bad.999". If ".bad" holds other bytes and ".bad.1" the
    // same ones, ".bad.1" is returned and nothing is written.
    for (int n = 1; QFile::exists(copy) && n < 1000; ++n) {
        QFile old(copy);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
            return Remember(path, copy);
        copy = path + QStringLiteral(".bad.%1").arg(n);
    }
    if (QFile::exists(copy) || !CPrivateFile::Copy(path, copy))
        return QString();
    CopyMade told;
    {
        // The callback is copied out and called without the lock: the mutex is not recursive, so a
        // callback that used SetCopyMade or TakeKeptAside would otherwise deadlock.
        QMutexLocker lock(&g_keptMutex);
        told = g_copyMade;
    }
    if (told)
        told(copy);
    return Remember(path, copy);
}

void CDataFile::SetCopyMade(CopyMade told)
{
    QMutexLocker lock(&g_keptMutex);
    g_copyMade = std::move(told);
}

bool CDataFile::CanReplace(const QString& path, QString* why)
{
    const QFileInfo file(path);
    QString reason;
    // A path with no file yet skips the first two tests, so only its folder decides.
    if (file.exists() && CPrivateFile::IsReadOnly(path))
        reason = QStringLiteral("is read-only");
    else if (file.exists() && !file.isFile())
        reason = QStringLiteral("is not a file");
    else if (!QFileInfo(file.absolutePath()).isWritable())
        reason = QStringLiteral("its folder cannot be written");
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QString CDataFile::KeepCopy(const QString& path, QByteArray* content, QString* why)
{
    QString reason;
    QByteArray now;
    QString copy;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("cannot be read (%1)").arg(file.errorString());
    } else {
        // These bytes are read separately from those CopyAside reads. If the file changes in
        // between, the copy differs from them and the comparison below rejects it.
        now = file.readAll();
        file.close();
        copy = CopyAside(path);
        QFile kept(copy);
        if (copy.isEmpty())
            reason = QStringLiteral("no copy could be made");
        else if (!kept.open(QIODevice::ReadOnly))
            reason = QStringLiteral("its copy %1 cannot be read back").arg(QFileInfo(copy).fileName());
        else if (kept.readAll() != now)
            reason = QStringLiteral("its copy %1 does not read back as the file").arg(QFileInfo(copy).fileName());
    }
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return QString();
    }
    if (content)
        *content = now;
    return copy;
}

QString CDataFile::MoveAside(const QString& path)
{
    // By its name: a link is moved itself (also one that leads nowhere), never what it points to.
    if (!Taken(path))
        return QString();
    QString aside = path + QStringLiteral(".bad");
    // Unlike CopyAside, this compares no contents: the file has to leave its name, so it needs a
    // free one even when an equal copy exists.
    for (int n = 1; Taken(aside) && n < 1000; ++n)
        aside = path + QStringLiteral(".bad.%1").arg(n);
    if (Taken(aside) || ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return QString();
    // A link is left out so that the permissions of the file it points to are not touched.
    if (!QFileInfo(aside).isSymLink())
        MakeOwnerOnly(aside);
    // A journal left beside the moved file belongs to it, not to the file made anew.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // "x.db-wal" becomes "x.db.bad-wal", the name SQLite looks for beside the moved database.
        // One that cannot be renamed is deleted, or SQLite could take it for the new database's
        // own.
        const QString companion = path + QLatin1String(suffix);
        if (QFile::exists(companion) && !QFile::rename(companion, aside + QLatin1String(suffix)))
            QFile::remove(companion);
    }
    CPrivateFile::SyncFolderOf(aside);
    return Remember(path, aside);
}

bool CDataFile::IsReadableXml(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    tinyxml2::XMLDocument doc;
    // An empty file is refused as well, since tinyxml2 reports an empty document as an error.
    if (doc.Parse(data.constData(), size_t(data.size())) != tinyxml2::XML_SUCCESS) {
        if (why)
            *why = QString::fromUtf8(doc.ErrorStr());
        return false;
    }
    return true;
}

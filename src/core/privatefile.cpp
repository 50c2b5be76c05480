#include "core/privatefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <sys/stat.h>

namespace {
// When this run began (the library is loaded at start): a lock carrying this process's id that is
// older comes from an earlier run that had the same id.
const qint64 g_runStartMs = QDateTime::currentMSecsSinceEpoch();

QMutex& SaveMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

void CPrivateFile::RestrictNewFiles()
{
    umask(S_IRWXG | S_IRWXO);
}

bool CPrivateFile::TakeOverStaleLock(const QString& lockPath)
{
    const QFileInfo file(lockPath);
    if (!file.exists())
        return true;
    QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host, app;
    bool stale = !lock.getLockInfo(&pid, &host, &app);
    if (!stale && pid == QCoreApplication::applicationPid())
        stale = file.lastModified().toMSecsSinceEpoch() < g_runStartMs;
    if (stale)
        return lock.removeStaleLockFile() || !QFileInfo::exists(lockPath);
    // Otherwise Qt's own rule: a lock whose process is gone is taken and given back at once.
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

bool CPrivateFile::Copy(const QString& source, const QString& target)
{
    // Not QFile::copy: it gives the copy the source's mode, readable to all for a picked picture.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool done = out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    char buffer[64 * 1024];
    while (done && !in.atEnd()) {
        const qint64 n = in.read(buffer, sizeof buffer);
        done = n >= 0 && out.write(buffer, n) == n;
    }
    done = out.flush() && done;
    out.close();
    if (!done || out.error() != QFileDevice::NoError)
        out.remove();
    return done;
}

bool CPrivateFile::CommitSettings(QSettings& ini)
{
    QMutexLocker saving(&SaveMutex());
    TakeOverStaleLock(ini.fileName() + QStringLiteral(".lock"));
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return false;
    QFile::setPermissions(ini.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

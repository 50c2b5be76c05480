#include "core/privatefile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// When this run began (the library is loaded at start): a lock carrying this process's id that is
// older comes from an earlier run that had the same id.
const qint64 g_runStartMs = QDateTime::currentMSecsSinceEpoch();

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QMutex& SaveMutex()
{
    static QMutex mutex;
    return mutex;
}

// Pushes what Qt still buffers to the file and the file to the disk. A full disk shows here, not
// at write(): Qt keeps small writes and its close drops their failure.
bool Settle(QFileDevice& file, QString* why)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    while (::fsync(file.handle()) != 0) {
        if (errno != EINTR) {
            *why = qt_error_string(errno);
            return false;
        }
    }
    return true;
}

// A value as an ini file gives it back: a list of one is its text, an empty list nothing.
QVariant AsRead(const QVariant& v)
{
    if (v.metaType().id() != QMetaType::QStringList)
        return v;
    const QStringList list = v.toStringList();
    return list.size() > 1 ? v : list.isEmpty() ? QVariant() : QVariant(list.first());
}

// The same value as written and as read back from an ini file (where numbers come back as text).
bool SameValue(const QVariant& written, const QVariant& read)
{
    const QVariant a = AsRead(written), b = AsRead(read);
    if (a.metaType() == b.metaType())
        return a == b;
    return a.isValid() && b.isValid() && a.canConvert<QString>() && b.canConvert<QString>()
        && a.toString() == b.toString();
}

bool SameSettings(const QSettings& back, const QSettings& ini)
{
    if (back.status() != QSettings::NoError)
        return false;
    QStringList keys = ini.allKeys();
    QStringList found = back.allKeys();
    keys.sort();
    found.sort();
    if (keys != found)
        return false;
    for (const QString& key : keys)
        if (!SameValue(ini.value(key), back.value(key)))
            return false;
    return true;
}

// True when the ini file at path reads back as exactly the keys and values of ini.
bool HoldsSettings(const QString& path, const QSettings& ini)
{
    // Qt answers a file's name with what it wrote there, from memory; a name of its own (a second
    // link to the same file, new each time) makes it read the disk.
    static QAtomicInt s_checks;
    const QString check = path + QStringLiteral(".check%1").arg(s_checks.fetchAndAddRelaxed(1));
    const QByteArray checkName = QFile::encodeName(check);
    QFile::remove(check);
    if (!QFileInfo::exists(path))
        return ini.allKeys().isEmpty(); // nothing to write, nothing written
    if (::link(QFile::encodeName(path).constData(), checkName.constData()) != 0)
        // Where the file system has no second names the file cannot be read back apart from Qt's copy.
        return errno == EPERM || errno == EOPNOTSUPP;
    bool same = false;
    {
        const QSettings back(check, QSettings::IniFormat);
        same = SameSettings(back, ini);
    }
    QFile::remove(check);
    return same;
}

QByteArray ReadAll(const QString& path, bool* present)
{
    QFile file(path);
    *present = file.open(QIODevice::ReadOnly);
    return *present ? file.readAll() : QByteArray();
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

bool CPrivateFile::Write(const QString& path, const char* data, qint64 size, QString* error)
{
    QString why;
    QSaveFile file(path);
    bool done = !path.isEmpty() && file.open(QIODevice::WriteOnly);
    if (done)
        file.setPermissions(kOwnerOnly);
    done = done && file.write(data, size) == size;
    if (!done)
        why = path.isEmpty() ? QStringLiteral("no file name") : file.errorString();
    // Qt 6.4's commit() renames the temporary file over the old one although its own flush failed.
    done = done && Settle(file, &why);
    if (!done) {
        file.cancelWriting();
    } else if (!file.commit()) {
        why = file.errorString();
        done = false;
    }
    if (!done && error)
        *error = why;
    return done;
}

bool CPrivateFile::Copy(const QString& source, const QString& target, QString* error)
{
    // Not QFile::copy: it gives the copy the source's mode, readable to all for a picked picture.
    QString why;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    bool done = true;
    char buffer[64 * 1024];
    while (done && !in.atEnd()) {
        const qint64 n = in.read(buffer, sizeof buffer);
        done = n >= 0 && out.write(buffer, n) == n;
        if (!done)
            why = n < 0 ? in.errorString() : out.errorString();
    }
    done = done && Settle(out, &why);
    out.close();
    if (done && out.error() != QFileDevice::NoError) {
        why = out.errorString();
        done = false;
    }
    if (!done) {
        out.remove();
        if (error)
            *error = why;
    }
    return done;
}

bool CPrivateFile::CommitSettings(QSettings& ini)
{
    QMutexLocker saving(&SaveMutex());
    const QString path = ini.fileName();
    TakeOverStaleLock(path + QStringLiteral(".lock"));
    // Qt's save puts a file the disk cut short in place of the old one and calls that success. A
    // second name for the old file keeps it, so it can go back without a byte written.
    const QString kept = path + QStringLiteral(".keep");
    QFile::remove(kept);
    const bool existed = QFileInfo::exists(path);
    const QByteArray pathName = QFile::encodeName(path), keptName = QFile::encodeName(kept);
    const bool linked = ::link(pathName.constData(), keptName.constData()) == 0;
    bool present = linked;
    const QByteArray old = linked ? QByteArray() : ReadAll(path, &present);
    ini.sync();
    const bool done = ini.status() == QSettings::NoError && HoldsSettings(path, ini);
    if (!done && linked)
        ::rename(keptName.constData(), pathName.constData());
    else if (!done && present)
        Write(path, old.constData(), old.size());
    else if (!done && !existed)
        QFile::remove(path); // there was none before: nothing cut short stays
    QFile::remove(kept);     // left when the save did not replace the file (both names are one file)
    if (done)
        QFile::setPermissions(path, kOwnerOnly);
    return done;
}

#include "core/privatefile.h"

#include "core/configentries.h"
#include "core/lockedvalue.h"
#include "core/settingsedit.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {
// When this run began (the library is loaded at start): a lock carrying this process's id that is
// older comes from an earlier run that had the same id.
const qint64 g_runStartMs = QDateTime::currentMSecsSinceEpoch();

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Saves of one file run one at a time. A save held by a folder that does not answer (a backup on
// a share) holds no save of another file: the window's thread saves its own files meanwhile.
QMutex& SaveMutex(const QString& target)
{
    static QMutex guard;
    static auto* const mutexes = new QHash<QString, QMutex*>; // a few files a run; never freed
    QMutexLocker lock(&guard);
    QMutex*& mutex = (*mutexes)[target];
    if (!mutex)
        mutex = new QMutex;
    return *mutex;
}

CLockedValue<CPrivateFile::FolderSynced>& FolderSyncedHook()
{
    static CLockedValue<CPrivateFile::FolderSynced> hook;
    return hook;
}

CLockedValue<CPrivateFile::RenameStep>& RenameHook()
{
    static CLockedValue<CPrivateFile::RenameStep> hook;
    return hook;
}

// The read-only files writers met and the log named; one note each until a save succeeds.
struct ReadOnlyNotes
{
    QMutex mutex;
    QSet<QString> told;
};

ReadOnlyNotes& Notes()
{
    static ReadOnlyNotes notes;
    return notes;
}

// Whether this process's user belongs to the group (the effective one or a supplementary one).
bool InGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    return false;
}

// fsync(2) of an open descriptor; false with the reason.
bool SyncDescriptor(int fd, QString* why)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            *why = qt_error_string(errno);
            return false;
        }
    }
    return true;
}

// Pushes what Qt still buffers to the file and the file to the disk. A full disk shows here, not
// at write(): Qt keeps small writes and its close drops their failure.
bool Settle(QFileDevice& file, QString* why)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    return SyncDescriptor(file.handle(), why);
}

// The file a write to path replaces: a symbolic link is followed to its target, as QSaveFile does,
// so the link stays a link.
QString Resolved(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

bool Rename(const QString& from, const QString& to)
{
    if (const CPrivateFile::RenameStep step = RenameHook().Get())
        return step(from, to);
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Names of the copies a settings save makes beside the file; unique in this process, so that Qt's
// memory of a name never meets a copy of another save.
QString SettingsCopyPrefix(const QString& target)
{
    return target + QStringLiteral(".save-");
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

bool ReadWhole(const QString& path, QByteArray* data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return file.error() == QFileDevice::NoError && data->size() == file.size();
}

// The settings of work, written by Qt, read back from the disk under a name Qt has not seen, and
// that file synced: its path, empty when it does not hold them.
QString WrittenAndReadBack(const QString& work, const CSettingsEdit& edit, QSettings::Status* status)
{
    QSettings ini(work, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *status = ini.status();
        return QString();
    }
    edit.ApplyTo(ini);
    if (CConfigEntries::IsConfig(edit.FileName()) && !ini.allKeys().isEmpty()) {
        // Every save writes the whole set: a missing entry is written as the program uses it, and a
        // folder never empty, so a file cut short is not made permanent with blanks. (A save that
        // leaves no key still makes no file.)
        const QString folder = QFileInfo(edit.FileName()).absolutePath();
        for (const CConfigEntries::Entry& entry : CConfigEntries::All(folder)) {
            const QString folderDefault = CConfigEntries::DefaultFolder(folder, entry.key);
            if (!ini.contains(entry.key))
                ini.setValue(entry.key, entry.value);
            else if (!folderDefault.isEmpty() && ini.value(entry.key).toString().trimmed().isEmpty())
                ini.setValue(entry.key, folderDefault);
        }
    }
    ini.sync();
    *status = ini.status();
    if (*status != QSettings::NoError)
        return QString();
    *status = QSettings::AccessError;
    // Qt answers its own file's name from memory; a new name makes it read the disk.
    const QString checked = work + QStringLiteral(".read");
    if (!Rename(work, checked))
        return QString();
    bool same = false;
    {
        const QSettings back(checked, QSettings::IniFormat);
        same = SameSettings(back, ini);
    }
    QFile file(checked);
    QString why;
    if (!same || !file.open(QIODevice::ReadOnly) || !SyncDescriptor(file.handle(), &why)) {
        QFile::remove(checked);
        return QString();
    }
    // A file system without modes (a settings backup on a FAT stick) refuses them: the file is
    // written all the same, as Write's are.
    if (!file.setPermissions(kOwnerOnly))
        qWarning("%s keeps the file system's own access rights", qPrintable(checked));
    *status = QSettings::NoError;
    return checked;
}

// Readers keep a settings file's values in memory for as long as its size and time stay the same
// (to the millisecond); the new file must not look like the old one to them.
void NewerThan(const QString& path, const QString& old)
{
    const QFileInfo before(old), now(path);
    if (!before.exists() || now.lastModified() > before.lastModified())
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(before.lastModified().addMSecs(1), QFileDevice::FileModificationTime);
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

bool CPrivateFile::Sync(const QString& path, QString* error)
{
    QFile file(path);
    QString why;
    if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else if (SyncDescriptor(file.handle(), &why))
        return true;
    if (error)
        *error = why;
    return false;
}

bool CPrivateFile::SyncFolderOf(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString why;
    bool done = fd >= 0;
    if (!done)
        why = qt_error_string(errno);
    else
        done = SyncDescriptor(fd, &why);
    if (fd >= 0)
        ::close(fd);
    if (!done) {
        qWarning("the folder %s could not be synced: %s", qPrintable(folder), qPrintable(why));
        if (error)
            *error = why;
        return false;
    }
    if (const FolderSynced told = FolderSyncedHook().Get())
        told(folder);
    return true;
}

void CPrivateFile::SetFolderSynced(FolderSynced told)
{
    FolderSyncedHook().Set(std::move(told));
}

void CPrivateFile::SetRenameStep(RenameStep step)
{
    RenameHook().Set(std::move(step));
}

bool CPrivateFile::Write(const QString& path, const char* data, qint64 size, QString* error,
                         const std::function<bool()>& beforeReplace)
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
    if (done && beforeReplace && !beforeReplace()) {
        why = QStringLiteral("stopped before the file was replaced");
        done = false;
    }
    if (!done) {
        file.cancelWriting();
    } else if (!file.commit()) {
        why = file.errorString();
        done = false;
    }
    if (!done && error)
        *error = why;
    // The file holds the new content now whatever the folder's sync says: it is told, not undone.
    if (done)
        SyncFolderOf(Resolved(path));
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
        return false;
    }
    SyncFolderOf(target);
    return true;
}

bool CPrivateFile::IsReadOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The mode bits first: root's access() says yes to every file, whatever the operator marked.
    const uid_t uid = ::geteuid();
    mode_t bit = S_IWOTH;
    if (uid == st.st_uid || uid == 0)
        bit = S_IWUSR;
    else if (InGroup(st.st_gid))
        bit = S_IWGRP;
    if (!(st.st_mode & bit))
        return true;
    // For others the system has the last word (access lists, a file system mounted read-only).
    return uid != 0 && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

bool CPrivateFile::RefusedReadOnly(const QString& path)
{
    if (!IsReadOnly(path))
        return false;
    const QString file = Resolved(path);
    ReadOnlyNotes& notes = Notes();
    QMutexLocker lock(&notes.mutex);
    if (!notes.told.contains(file)) {
        notes.told.insert(file);
        qWarning("%s is read-only: it is left as it is, and settings are not saved to it", qPrintable(file));
    }
    return true;
}

bool CPrivateFile::CommitSettings(CSettingsEdit& edit)
{
    struct Dropped
    {
        CSettingsEdit& edit;
        ~Dropped() { edit.Drop(); }
    } dropped{edit};
    const QString path = edit.FileName();
    edit.SetStatus(QSettings::AccessError);
    edit.SetReadOnly(false);
    if (path.isEmpty())
        return false;
    const QString target = Resolved(path);
    QMutexLocker saving(&SaveMutex(target));
    // Saves of earlier versions locked the file itself: a lock a killed one left goes with this save.
    TakeOverStaleLock(path + QStringLiteral(".lock"));
    const QFileInfo info(target);
    if (info.isSymLink()) {
        // A link that leads round in a loop (or too deep): replacing it would put a plain file in
        // the link's place.
        qWarning("%s is a link that leads to no file; the settings are not saved to it", qPrintable(path));
        return false;
    }
    if (info.exists() && !info.isFile())
        return false;
    if (!edit.HasChanges()) {
        const QSettings now(target, QSettings::IniFormat);
        edit.SetStatus(now.status());
        return now.status() == QSettings::NoError;
    }
    // The operator's mark stands for every writer: the checked copy below would replace the file
    // (the folder allows it) and leave it writable.
    if (RefusedReadOnly(target)) {
        edit.SetReadOnly(true);
        return false;
    }

    // The changes go onto a copy of the file as it is; the file itself is not touched until the copy
    // read back holds them, and is then replaced in one step: a full disk, a kill or a failed step
    // leaves it whole, and no name of it ever holds a file cut short.
    static QAtomicInt s_saves;
    QTemporaryFile copy(SettingsCopyPrefix(target) + QString::number(s_saves.fetchAndAddRelaxed(1))
                        + QStringLiteral("-XXXXXX"));
    QByteArray old;
    if (!copy.open() || (info.exists() && !ReadWhole(target, &old)))
        return false;
    // A byte-order mark (what many editors write) is no part of the settings: the file is read
    // without it and written as Qt writes every settings file, UTF-8 without a mark.
    if (old.startsWith(kByteOrderMark))
        old.remove(0, 3);
    if (copy.write(old) != old.size() || !copy.flush())
        return false;
    copy.close();
    QSettings::Status status = QSettings::AccessError;
    const QString checked = WrittenAndReadBack(copy.fileName(), edit, &status);
    edit.SetStatus(status);
    if (checked.isEmpty())
        return false;
    if (!info.exists() && QFileInfo(checked).size() == 0) {
        // Only keys that were not there removed: no empty file where there was none.
        QFile::remove(checked);
        return true;
    }
    NewerThan(checked, target);
    if (!Rename(checked, target)) {
        QFile::remove(checked);
        edit.SetStatus(QSettings::AccessError);
        return false;
    }
    // Saved: a folder that cannot be synced is told (in the log), the save stands.
    SyncFolderOf(target);
    {
        // Writable again: should it become read-only later, that is noted anew.
        QMutexLocker lock(&Notes().mutex);
        Notes().told.remove(target);
    }
    edit.SetStatus(QSettings::NoError);
    return true;
}

QString CPrivateFile::Target(const QString& path)
{
    return Resolved(path);
}

void CPrivateFile::RemoveSettingsLeftovers(const QString& path)
{
    const QFileInfo target(Resolved(path));
    QDir folder = target.absoluteDir();
    const QStringList names = folder.entryList({target.fileName() + QStringLiteral(".save-*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        folder.remove(name);
    if (!names.isEmpty())
        SyncFolderOf(target.absoluteFilePath());
}

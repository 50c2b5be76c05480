#include "core/datafolderlock.h"

#include "core/folderprobe.h"
#include "core/initlanguage.h"
#include "core/toolfunction.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <csignal>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Whether a process holds the lock file's own lock (QLockFile takes one beside writing the file):
// 1 held, 0 free, -1 the file system does not say. Opened without waiting and without following
// a link, so nothing that replaced the file meanwhile can hold the start.
int NativeLockHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int held = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            held = 0;
        else if (errno == EWOULDBLOCK)
            held = 1;
    }
    ::close(fd);
    return held;
}

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether a live process is that program: an id the system gave to another program since (a crash
// long ago) holds nothing. A program file replaced while it runs reads "<name> (deleted)".
bool RunsAs(qint64 pid, const QString& app)
{
    QString exe = QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
    exe.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    // Not told (another user's process): it may be a client.
    return exe.isEmpty() || app.isEmpty() || exe == app;
}

// Whether the lock QLockFile could not take belongs to a running client. A lock whose own lock a
// process holds is held, whatever that process's program file is called now; where the file
// system does not say, the live process the lock names holds it.
bool Held(const QString& path, qint64 pid, const QString& host, const QString& app)
{
    if (host != QSysInfo::machineHostName())
        return true; // another machine's process cannot be asked
    const int native = NativeLockHeld(path);
    if (native == 1)
        return true;
    if (!ProcessAlive(pid))
        return false;
    return native < 0 || RunsAs(pid, app);
}

} // namespace

CDataFolderLock::CDataFolderLock() = default;
CDataFolderLock::~CDataFolderLock() = default;

QString CDataFolderLock::LockFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/lumora.lock");
}

bool CDataFolderLock::TryLock(const QString& dataFolder)
{
    const QString path = LockFilePath(dataFolder);
    m_refusal = Refusal::None;
    m_reason.clear();
    // QLockFile opens what stands at the name to read it: a named pipe there would hold the start
    // for ever, a link would lead elsewhere. Only a regular file is a lock.
    auto oddEntry = [&] {
        const QString odd = CFolderProbe::OddEntry(path);
        if (odd.isEmpty())
            return false;
        m_refusal = Refusal::LockUnusable;
        m_reason = QStringLiteral("%1 stands at %2").arg(odd, path);
        return true;
    };
    if (oddEntry())
        return false;
    m_lock = std::make_unique<QLockFile>(path);
    m_lock->setStaleLockTime(0); // only a lock whose process is gone counts as stale
    if (m_lock->tryLock(0)) {
        MakeOwnerOnly(path);
        return true;
    }
    const QLockFile::LockError error = m_lock->error();
    if (oddEntry()) {
        m_lock.reset();
        return false;
    }
    qint64 pid = 0;
    QString host, app;
    const bool named = error == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &app);
    m_lock.reset();
    if (named && Held(path, pid, host, app)) {
        m_refusal = Refusal::OtherClient;
        m_reason = QStringLiteral("process %1 on %2").arg(pid).arg(host);
        return false;
    }
    // The lock file could not be made or written, or a lock left by a crash could not be removed:
    // the folder tells why.
    int cause = CFolderProbe::Write(dataFolder);
    struct statvfs fs;
    if (cause == 0 && ::statvfs(QFile::encodeName(dataFolder).constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            cause = EROFS;
        else if (fs.f_bavail == 0 && fs.f_blocks > 0)
            cause = ENOSPC;
    }
    // QLockFile removes a crashed client's lock only under the file's own lock.
    const int locks = cause == 0 ? CFolderProbe::Locks(dataFolder) : 0;
    if (locks > 0) {
        cause = locks;
        m_refusal = Refusal::LocksRefused;
    } else {
        switch (cause) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: m_refusal = Refusal::Full; break;
        case EROFS:
        case EACCES:
        case EPERM: m_refusal = Refusal::ReadOnly; break;
        default: m_refusal = Refusal::LockUnusable; break;
        }
    }
    const QString left = QStringLiteral("%1 was left by process %2, which is no running client").arg(path).arg(pid);
    if (cause == 0)
        m_reason = named ? left + QStringLiteral(", and could not be taken over")
                         : QStringLiteral("%1 could not be created").arg(path);
    else
        m_reason = named && locks > 0 ? left + QStringLiteral(": ") + qt_error_string(cause) : qt_error_string(cause);
    return false;
}

void CDataFolderLock::Unlock()
{
    m_lock.reset();
}

QString CDataFolderLock::Message(const QString& dataFolder, Refusal refusal, const QString& reason)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    QString text;
    switch (refusal) {
    case Refusal::None: return QString();
    case Refusal::OtherClient:
        text = language->Translate(QStringLiteral("Main.Another client is already using this data folder:"));
        break;
    case Refusal::Full:
        text = language->Translate(QStringLiteral(LANG_KEY(
            "Main.The disk of the data folder is full: the program cannot write to it. Make room on the disk and "
            "start again:")));
        break;
    case Refusal::ReadOnly:
        text = language->Translate(QStringLiteral(
            LANG_KEY("Main.The data folder is read-only: the program cannot write to it. Allow writing to it and "
                     "start again:")));
        break;
    case Refusal::LockUnusable:
        text = language->Translate(QStringLiteral(
            LANG_KEY("Main.The lock file of the data folder (lumora.lock) cannot be used, so the program cannot tell "
                     "whether another client uses the folder. Remove what stands in its place and start again:")));
        break;
    case Refusal::LocksRefused:
        text = language->Translate(QStringLiteral(
            LANG_KEY("Main.The file system of the data folder refuses file locks: the lock file a client left "
                     "(lumora.lock) cannot be taken over safely, and the record databases cannot be written there. "
                     "Move the data folder to a local disk and start again:")));
        break;
    }
    return text + QLatin1Char('\n') + dataFolder
        + (reason.isEmpty() ? QString() : QStringLiteral("\n(") + reason + QLatin1Char(')'));
}

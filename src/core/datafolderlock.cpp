#include "core/datafolderlock.h"

#include "core/initlanguage.h"
#include "core/toolfunction.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <csignal>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Writes a byte to a new file in the folder and removes it: 0 when the folder takes it, otherwise
// the errno of the step that failed. A full disk often lets a file be made and refuses its bytes.
int ProbeWrite(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.lumora-probe-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    int failed = 0;
    const char byte = 0;
    ssize_t n;
    do
        n = ::write(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        failed = n < 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0 && errno != EINVAL)
        failed = errno;
    ::close(fd);
    ::unlink(name.constData());
    return failed;
}

// Whether the process that wrote a lock still runs as that program: an id the system gave to
// another program since (a crash long ago) holds nothing.
bool ProcessRuns(qint64 pid, const QString& app)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // Not told (another user's process): it may be a client.
    return exe.isEmpty() || app.isEmpty() || QFileInfo(exe).fileName() == app;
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
    m_lock = std::make_unique<QLockFile>(path);
    m_lock->setStaleLockTime(0); // only a lock whose process is gone counts as stale
    if (m_lock->tryLock(0)) {
        MakeOwnerOnly(path);
        return true;
    }
    const QLockFile::LockError error = m_lock->error();
    qint64 pid = 0;
    QString host, app;
    const QFileInfo info(path);
    const bool named = error == QLockFile::LockFailedError && info.isFile() && m_lock->getLockInfo(&pid, &host, &app);
    m_lock.reset();
    // Only a lock of a process that runs (or of another machine, which cannot be asked) is a client.
    if (named && (host != QSysInfo::machineHostName() || ProcessRuns(pid, app))) {
        m_refusal = Refusal::OtherClient;
        m_reason = QStringLiteral("process %1 on %2").arg(pid).arg(host);
        return false;
    }
    if (error == QLockFile::LockFailedError && info.isDir()) {
        m_refusal = Refusal::LockUnusable;
        m_reason = QStringLiteral("a folder stands at %1").arg(path);
        return false;
    }
    // The lock file could not be made or written, or a lock left by a crash could not be removed:
    // the folder tells why.
    int cause = ProbeWrite(dataFolder);
    struct statvfs fs;
    if (cause == 0 && ::statvfs(QFile::encodeName(dataFolder).constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            cause = EROFS;
        else if (fs.f_bavail == 0 && fs.f_blocks > 0)
            cause = ENOSPC;
    }
    switch (cause) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: m_refusal = Refusal::Full; break;
    case EROFS:
    case EACCES:
    case EPERM: m_refusal = Refusal::ReadOnly; break;
    default: m_refusal = Refusal::LockUnusable; break;
    }
    m_reason = cause != 0 ? qt_error_string(cause)
        : error == QLockFile::LockFailedError
        ? QStringLiteral("%1 names no running client and could not be taken over").arg(path)
        : QStringLiteral("%1 could not be created").arg(path);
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
    }
    return text + QLatin1Char('\n') + dataFolder
        + (reason.isEmpty() ? QString() : QStringLiteral("\n(") + reason + QLatin1Char(')'));
}

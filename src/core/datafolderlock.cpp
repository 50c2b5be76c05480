#include "core/datafolderlock.h"

#include "core/folderprobe.h"
#include "core/initlanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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

// Rounds of looking at the name before the attempt gives up on a name that keeps changing.
constexpr int kRounds = 16;

// Takes the whole-file lock of an opened lock file without waiting: 0 taken, 1 another holds it,
// -1 the file system does not say (it refuses locks).
int TakeNative(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    return errno == EWOULDBLOCK ? 1 : -1;
}

// Whether the opened file is still the one at the name: not removed or replaced since it was opened.
bool AtName(int fd, const QByteArray& name)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(name.constData(), &named) == 0
        && S_ISREG(named.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The client a lock file names in its first three lines: process id, program, host.
bool ReadOwner(int fd, qint64* pid, QString* app, QString* host)
{
    QByteArray data(4096, '\0');
    ssize_t n;
    do
        n = ::pread(fd, data.data(), size_t(data.size()), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    data.truncate(int(n));
    const QList<QByteArray> lines = data.split('\n');
    if (lines.size() < 4)
        return false;
    bool ok = false;
    *pid = lines.at(0).toLongLong(&ok);
    if (!ok || *pid <= 0)
        return false;
    *app = QString::fromUtf8(lines.at(1));
    *host = QString::fromUtf8(lines.at(2));
    return true;
}

// The name of the program file a process runs; a file replaced while it runs reads "<name> (deleted)".
QString ProgramOf(qint64 pid)
{
    QString exe = QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
    exe.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    return exe;
}

// What a lock file holds, in the lines QLockFile writes, so that its readers understand it too.
QByteArray OwnerText()
{
    QString program = ProgramOf(QCoreApplication::applicationPid());
    if (program.isEmpty())
        program = QCoreApplication::applicationName();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId()
        + '\n';
}

// 0 when all of data reached the file and the disk, otherwise the errno of the step that failed.
int WriteAll(int fd, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return ::fdatasync(fd) != 0 && errno != EINVAL ? errno : 0;
}

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether a live process is that program: an id the system gave to another program since (a crash
// long ago) holds nothing. Not told (another user's process): it may be a client.
bool RunsAs(qint64 pid, const QString& app)
{
    const QString exe = ProgramOf(pid);
    return exe.isEmpty() || app.isEmpty() || exe == app;
}

// Whether the lock belongs to a running client. A lock whose own lock a process holds is held,
// whatever that process's program file is called now; where the file system does not say, the
// live process the lock names holds it.
bool Held(int native, qint64 pid, const QString& host, const QString& app)
{
    if (host != QSysInfo::machineHostName())
        return true; // another machine's process cannot be asked
    if (native == 1)
        return true;
    if (!ProcessAlive(pid))
        return false;
    return native < 0 || RunsAs(pid, app);
}

} // namespace

CDataFolderLock::CDataFolderLock() = default;

CDataFolderLock::~CDataFolderLock()
{
    Unlock();
}

QString CDataFolderLock::LockFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/lumora.lock");
}

bool CDataFolderLock::TryLock(const QString& dataFolder)
{
    Unlock();
    const QString path = LockFilePath(dataFolder);
    const QByteArray name = QFile::encodeName(path);
    m_refusal = Refusal::None;
    m_reason.clear();
    auto unusable = [&](const QString& what) {
        m_refusal = Refusal::LockUnusable;
        m_reason = QStringLiteral("%1 stands at %2").arg(what, path);
        return false;
    };
    // A look first, so that nothing odd is even opened in the usual case; what is opened below is
    // judged again, as the name may change in between.
    const QString odd = CFolderProbe::OddEntry(path);
    if (!odd.isEmpty())
        return unusable(odd);
    int cause = 0;        // why the lock could not be made or taken over
    bool stopped = false; // a round ended the attempt
    bool named = false;
    qint64 pid = 0;
    QString host, app;
    auto step = [this](Step s) {
        if (m_hook)
            m_hook(s);
    };
    // Writes this client's lines into a file at the name whose own lock is held here, making it
    // this object's lock. A file that could not be written goes again: it names nobody.
    auto claim = [&](int fd) {
        cause = ::ftruncate(fd, 0) == 0 ? 0 : errno;
        if (cause == 0) {
            ::fchmod(fd, 0600);
            cause = WriteAll(fd, OwnerText());
        }
        if (cause != 0) {
            if (AtName(fd, name))
                ::unlink(name.constData());
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        return true;
    };
    for (int round = 0; round < kRounds; ++round) {
        // A new file is this client's alone from the start: others meet it only once it exists.
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            step(Step::Created);
            const int taken = TakeNative(fd);
            if (taken == 0)
                step(Step::Locked);
            if (taken == 1) {
                // Another start opened it first and took its lock: the file is that start's now.
                ::close(fd);
                continue;
            }
            // Taken only after another start held it and let it go, the file may be gone from the
            // name: a lock nobody else can find holds nothing. A file system without locks still
            // has the file that says who holds it.
            if (!AtName(fd, name)) {
                ::close(fd);
                continue;
            }
            if (claim(fd))
                return true;
            stopped = true;
            break;
        }
        if (errno != EEXIST) {
            cause = errno;
            stopped = true;
            break;
        }
        // Something is there: opened without waiting and without following a link, then judged;
        // for writing where it can be, so that a file just made by another start can be taken.
        bool writable = true;
        fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
            writable = false;
            fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT)
                continue; // gone meanwhile
            const QString now = CFolderProbe::OddEntry(path);
            if (!now.isEmpty())
                return unusable(now);
            if (error == ELOOP || error == ENXIO || error == EISDIR)
                continue; // a link or a socket that went again
            cause = error;
            stopped = true;
            break;
        }
        struct stat st;
        const bool looked = ::fstat(fd, &st) == 0;
        if (!looked || !S_ISREG(st.st_mode)) {
            const QString what = looked ? CFolderProbe::KindOf(st.st_mode) : QString();
            ::close(fd);
            return unusable(what.isEmpty() ? QStringLiteral("a file that cannot be looked at") : what);
        }
        step(Step::Opened);
        const int native = TakeNative(fd);
        if (native == 0)
            step(Step::Locked);
        if (!AtName(fd, name)) {
            ::close(fd); // replaced or removed while it was opened: look again
            continue;
        }
        named = ReadOwner(fd, &pid, &app, &host);
        if (native == 1 || (named && Held(native, pid, host, app))) {
            ::close(fd);
            // A lock held by nobody it names is a start's that is taking it over or making it.
            const bool starting = native == 1
                && (!named || (host == QSysInfo::machineHostName() && !ProcessAlive(pid)));
            m_refusal = Refusal::OtherClient;
            m_reason = starting ? QStringLiteral("%1 is held by a client that is starting").arg(path)
                                : QStringLiteral("process %1 on %2").arg(pid).arg(host);
            return false;
        }
        if (native != 0) {
            // Without its own lock nobody can be sure that no other client is taking it over now.
            ::close(fd);
            cause = 0;
            stopped = true;
            break;
        }
        // Its own lock is held here: no other start takes it over or removes it meanwhile.
        if (!named && writable && ::fstat(fd, &st) == 0 && st.st_size == 0) {
            // Empty: made by a start that has not taken its lock yet, or by one killed before it
            // wrote. Taken as it is, never removed: its maker, finding it held, gives way, while a
            // maker whose file was removed under it would go on with a lock nobody else can find.
            // The folder must take files all the same, as one made here would show.
            cause = CFolderProbe::Write(dataFolder);
            if (cause != 0)
                ::close(fd);
            else if (claim(fd))
                return true;
            stopped = true;
            break;
        }
        // Left behind by a client that ended: its name goes, and the next round makes this
        // client's own.
        step(Step::Removing);
        if (!AtName(fd, name)) {
            ::close(fd);
            continue;
        }
        if (::unlink(name.constData()) != 0) {
            cause = errno;
            ::close(fd);
            stopped = true;
            break;
        }
        ::close(fd);
    }
    if (!stopped)
        return unusable(QStringLiteral("something that kept changing while it was looked at"));
    // The lock file could not be made or written, or a lock left by a crash could not be removed:
    // the folder tells why.
    if (cause == 0 || cause == EEXIST)
        cause = CFolderProbe::Write(dataFolder);
    struct statvfs fs;
    if (cause == 0 && ::statvfs(QFile::encodeName(dataFolder).constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            cause = EROFS;
        else if (fs.f_bavail == 0 && fs.f_blocks > 0)
            cause = ENOSPC;
    }
    // A crashed client's lock is removed only under the file's own lock.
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
    if (m_fd < 0)
        return;
    // The name goes only while it is still this client's file; the lock goes with the descriptor.
    if (AtName(m_fd, QFile::encodeName(m_path)))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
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

#include "app/restartgate.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr char kGo = 'g';
} // namespace

bool CRestartGate::PassIfAsked()
{
    const QByteArray value = qgetenv(kVariable);
    if (value.isEmpty())
        return true;
    // Not handed on to what this instance starts.
    ::unsetenv(kVariable);
    bool number = false;
    const int fd = value.toInt(&number);
    if (!number || fd < 0)
        return true;
    char word = 0;
    ssize_t n = -1;
    do {
        n = ::read(fd, &word, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 1 && word == kGo;
}

bool CRestartGate::Start(const QString& program, const QStringList& arguments, const std::function<bool()>& mayGo,
                         qint64* pid)
{
    // A socket pair, not a pipe: the word is sent without SIGPIPE should the new instance be gone.
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The new instance inherits the end it waits on; the other stays here alone, so that this
    // instance's end is the new one's "no".
    const int theirs = ends[0];
    const int ours = ends[1];
    bool started = ::fcntl(theirs, F_SETFD, 0) == 0;
    if (started) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kVariable), QString::number(theirs));
        process.setProcessEnvironment(environment);
        started = process.startDetached(pid);
    }
    ::close(theirs);
    const bool go = started && mayGo && mayGo();
    if (go) {
        ssize_t n = -1;
        do {
            n = ::send(ours, &kGo, 1, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
    }
    ::close(ours);
    return go;
}

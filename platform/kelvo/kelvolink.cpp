/*
 * Keeps the rules of a local command socket: the command lines, the socket's path and the check of
 * who is connected. CommandText and ParseLine go opposite ways through one table, so an index's
 * text parses back to that index.
 */
#include "kelvolink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace {
const char* const kTexts[CKelvoLink::CommandCount] = {
    "qprocess::start\n", "qprocess::pause\n",   "qprocess::resum\n",
    "qprocess::quite\n", "qprocess::restart\n", "qprocess::status\n",
};
} // namespace

QByteArray CKelvoLink::CommandText(int index)
{
    if (index < 0 || index >= CommandCount)
        return QByteArray();
    return QByteArray(kTexts[index]);
}

int CKelvoLink::ParseLine(const QByteArray& line)
{
    // The table's texts end in a newline, so a missing one is added before the exact compare.
    const QByteArray text = line.endsWith('\n') ? line : line + '\n';
    for (int i = 0; i < CommandCount; ++i)
        if (text == kTexts[i])
            return i;
    return -1;
}

QString CKelvoLink::SocketPath(const QString& dataFolder)
{
    // Qt creates the run-time folder private to the user (0700) when XDG_RUNTIME_DIR is unset.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir().mkpath(runtime))
        return QString();
    // Resolving links gives one socket for different spellings of a folder; the result is empty
    // when the folder does not exist, hence the fallback.
    QString folder = QFileInfo(dataFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    // Sixteen hex digits keep the name short however long the folder is, as socket paths have a
    // small length limit.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return runtime + QStringLiteral("/lumora-kelvo-") + QString::fromLatin1(hash) + QStringLiteral(".sock");
}

bool CKelvoLink::PeerIsSameUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    ucred cred{};
    socklen_t size = sizeof(cred);
    if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred))
        return false;
    return cred.uid == getuid();
}

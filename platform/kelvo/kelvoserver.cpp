/*
 * Answers one-line commands on a local socket through a single handler. Listen claims the path,
 * OnConnection admits peers of the same user, and OnReadable replies to each complete line in
 * order. Handler and socket work share the event loop, so a slow handler holds up every
 * connection.
 */
#include "kelvoserver.h"

#include "kelvolink.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

CKelvoServer::CKelvoServer(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    m_server = new QLocalServer(this);
    // The option shapes the socket's permissions when it is made, so it has to be set before
    // listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CKelvoServer::OnConnection);
}

CKelvoServer::~CKelvoServer()
{
    m_server->close();
}

bool CKelvoServer::Listen(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("no private run-time folder");
        return false;
    }
    // An existing socket file may be in use or left over, and only a trial connection tells which.
    // Removing it unasked would cut a running copy off from its clients.
    if (QFile::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            *error = QStringLiteral("another copy serves %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path); // left by a copy that ended without cleaning up
    }
    if (!m_server->listen(path)) {
        *error = m_server->errorString();
        return false;
    }
    return true;
}

void CKelvoServer::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Connected before the peer check so that a refused socket is deleted too.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!CKelvoLink::PeerIsSameUser(*socket)) {
            qWarning("kelvo: connection of another user dropped");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        // Data that came before readyRead was connected may bring no further signal.
        if (socket->bytesAvailable() > 0)
            OnReadable(socket);
    }
}

void CKelvoServer::OnReadable(QLocalSocket* socket)
{
    // One signal can bring several commands, or part of one, which stays buffered until its line
    // feed arrives.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(256);
        const int command = CKelvoLink::ParseLine(line);
        if (command < 0) {
            qWarning("kelvo: unknown command %s", line.trimmed().left(64).toHex().constData());
            socket->disconnectFromServer();
            return;
        }
        socket->write(m_handler(command));
        socket->flush();
        if (command == CKelvoLink::Quit) {
            // The listener of sig_quit may end the program, so the reply gets up to a second to
            // leave first.
            socket->waitForBytesWritten(1000);
            emit sig_quit();
            return;
        }
    }
    // What is left here has no line feed yet; this bounds how much a peer can pile up.
    if (socket->bytesAvailable() > 256) {
        qWarning("kelvo: over-long command dropped");
        socket->abort();
    }
}

/*
 * Accepts TCP connections, passes each line received to CSimulator::Execute and writes the result
 * back on the same socket. Commands run directly in the readyRead handler, so a client gets its
 * answers in the order of its commands.
 */
#include "controlserver.h"

#include "simulator.h"

#include <QDebug>
#include <QTcpSocket>

CControlServer::CControlServer(CSimulator* sim) : QObject(sim), m_sim(sim)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CControlServer::OnNewConnection);
}

bool CControlServer::Listen(const QString& address, int port, QString& error)
{
    if (!m_server.listen(QHostAddress(address), quint16(port))) {
        error = QStringLiteral("control port cannot listen on %1:%2: %3")
                    .arg(address)
                    .arg(port)
                    .arg(m_server.errorString());
        return false;
    }
    // Logs the port really bound, which differs from the argument when that is 0 and the system
    // chooses one.
    qInfo().noquote() << "devsim: control port at" << address + ":" + QString::number(m_server.serverPort());
    return true;
}

void CControlServer::OnNewConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        // The socket deletes itself after disconnecting; being the context of the handler below,
        // it takes that connection with it.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            while (s->canReadLine()) {
                const QByteArray line = s->readLine(4096).trimmed();
                if (line.isEmpty())
                    continue;
                s->write(m_sim->Execute(QString::fromUtf8(line)).toUtf8() + '\n');
            }
            // No complete line is left after the loop, so these bytes are one unfinished line;
            // closing keeps the buffer from growing without end.
            if (s->bytesAvailable() > 4096) {
                qWarning().noquote() << "devsim: control line too long; closing";
                s->write("ERR line too long\n");
                s->disconnectFromHost();
            }
        });
    }
}

#pragma once
// Loopback control port: one command per line, one answer line ("OK ..." or "ERR ...").
#include <QObject>
#include <QTcpServer>

class CSimulator;

class CControlServer : public QObject
{
    Q_OBJECT
public:
    explicit CControlServer(CSimulator* sim);
    bool Listen(const QString& address, int port, QString& error);
    quint16 Port() const { return m_server.serverPort(); }

private:
    void OnNewConnection();
    CSimulator* m_sim;
    QTcpServer m_server;
};

#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The backup program's end of the local connection. Each complete line is one command; the
// handler's answer goes back as one line. Peers of another user are dropped unanswered; an
// unknown line is answered with nothing and ends the connection.
class CKelvoServer : public QObject
{
    Q_OBJECT
public:
    // Returns the reply to a command (CKelvoLink::Command).
    using Handler = std::function<QByteArray(int command)>;

    explicit CKelvoServer(Handler handler, QObject* parent = nullptr);
    ~CKelvoServer() override;

    // False when another copy already serves the path or the socket cannot be made.
    bool Listen(const QString& path, QString* error);

signals:
    // After the reply to the quit command has left.
    void sig_quit();

private:
    void OnConnection();
    void OnReadable(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer* m_server = nullptr;
};

/*
 * Holds the state of one client connection, which moves from challenge to either a logged-in
 * session or a stream carrier, never both. Incoming frames drive the changes, and finished tells
 * the owner when the socket has closed.
 */
#pragma once
// One client connection to a simulated device: challenge, login, keep-alive, requests.
#include "framedsocket.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class CDeviceHost;
class CSimStream;

class CDeviceConnection : public QObject
{
    Q_OBJECT
public:
    CDeviceConnection(CDeviceHost* device, QTcpSocket* socket, int keepAliveMs, QObject* parent);

    bool LoggedIn() const { return m_loggedIn; }
    const QString& User() const { return m_user; }
    CFramedSocket* Socket() { return m_sock; }
    void Push(uint16_t type, const std::vector<uint8_t>& payload);
    void Close(const QString& reason) { m_sock->Close(reason); }
    // Key that proves stream connections of this login (derived at login, never sent).
    const std::vector<uint8_t>& StreamKey() const { return m_streamKey; }
    bool CarriesStream() const { return m_carriesStream; }

signals:
    void finished(CDeviceConnection* self);

private:
    void OnFrame(const norvwire::Frame& f);
    void OnLogin(const norvwire::Frame& f);
    void CheckAlive();

    CDeviceHost* m_device;
    CFramedSocket* m_sock;
    std::vector<uint8_t> m_nonce;
    bool m_loggedIn = false;
    // Set when a well-formed login arrives and not cleared again; frames that come before the
    // delayed answer are ignored.
    bool m_loginPending = false;
    QString m_user;
    std::vector<uint8_t> m_streamKey;
    bool m_carriesStream = false;
    // Becomes null when the stream is deleted elsewhere. m_carriesStream stays true, so later
    // frames are dropped and not read as a login.
    QPointer<CSimStream> m_stream;
    int m_keepAliveMs;
    QTimer m_aliveTimer;
};

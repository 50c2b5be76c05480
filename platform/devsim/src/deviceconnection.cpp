/*
 * Runs the device's side of one connection, with OnFrame as a small state machine. The constructor
 * sends a random nonce as the challenge, and the first frame must then be a login or a stream
 * attach, both of which are given that nonce. After an accepted login, requests go to the
 * CDeviceHost; after an attach, every frame goes to the CSimStream. A timer started with the
 * challenge closes clients that stay silent too long.
 */
#include "deviceconnection.h"

#include "authcode.h"
#include "norvcodec.h"
#include "devicehost.h"
#include "simstream.h"

#include <QDateTime>
#include <QDebug>

using namespace norvwire;

CDeviceConnection::CDeviceConnection(CDeviceHost* device, QTcpSocket* socket, int keepAliveMs, QObject* parent)
    : QObject(parent), m_device(device), m_keepAliveMs(keepAliveMs)
{
    const QString label =
        QStringLiteral("%1 [%2:%3]").arg(device->Id(), socket->peerAddress().toString()).arg(socket->peerPort());
    m_sock = new CFramedSocket(socket, label, this);
    m_sock->SetFrameHandler([this](const Frame& f) { OnFrame(f); });
    connect(m_sock, &CFramedSocket::closed, this, [this] {
        m_aliveTimer.stop();
        emit finished(this);
    });
    m_nonce = RandomNonce();
    Writer w;
    w.Blob(m_nonce);
    m_sock->Send(kChallenge, 0, w.Data());
    // The client pings every keep-alive interval; silence for three intervals ends the session.
    m_aliveTimer.setInterval(qMax(20, m_keepAliveMs / 2));
    // Checking twice per interval bounds the delay: with a keep-alive of 1000 ms, silence past
    // 3000 ms is noticed within about 500 ms more.
    connect(&m_aliveTimer, &QTimer::timeout, this, &CDeviceConnection::CheckAlive);
    m_aliveTimer.start();
}

void CDeviceConnection::CheckAlive()
{
    if (m_carriesStream)
        return; // a stream lives as long as its session; a stalled stream is quiet on purpose
    const qint64 silent = QDateTime::currentMSecsSinceEpoch() - m_sock->LastReceiveMs();
    // Before login the limit is at least ten seconds, so a short keep-alive does not cut off a
    // client still preparing its login: 1000 ms gives 10000 before and 3000 after.
    const qint64 limit = m_loggedIn ? 3 * qint64(m_keepAliveMs) : qMax<qint64>(10000, 3 * qint64(m_keepAliveMs));
    if (silent > limit)
        m_sock->Close(QStringLiteral("client silent for %1 ms (keep-alive)").arg(silent));
}

// Dropped without notice until the login is answered, so no pushed message can arrive ahead of the
// login reply.
void CDeviceConnection::Push(uint16_t type, const std::vector<uint8_t>& payload)
{
    if (m_loggedIn)
        m_sock->Send(type, 0, payload);
}

void CDeviceConnection::OnFrame(const Frame& f)
{
    if (m_device->Stalled())
        return; // a stalled device reads and ignores everything
    // Must come before the login test: a stream connection never sets m_loggedIn, and its frames
    // would be taken for a login attempt.
    if (m_carriesStream) {
        if (m_stream)
            m_stream->ClientFrame(f);
        return;
    }
    if (!m_loggedIn) {
        if (m_loginPending)
            return; // the answer is on its way
        if (f.type == kStreamAttach) {
            m_stream = m_device->AttachStream(this, f, m_nonce);
            if (!m_stream)
                m_sock->Close(QStringLiteral("stream attach refused"));
            else
                m_carriesStream = true;
            return;
        }
        if (f.type != kLogin) {
            m_sock->Close(QStringLiteral("message type %1 before login").arg(f.type));
            return;
        }
        OnLogin(f);
        return;
    }
    switch (f.type) {
    case kPing: m_sock->Send(kPong, f.seq, {}); return;
    case kPong: return;
    case kLogout: m_sock->Close(QStringLiteral("logout by %1").arg(m_user)); return;
    case kLogin: m_sock->Close(QStringLiteral("second login on one connection")); return;
    default: m_device->HandleRequest(this, f);
    }
}

void CDeviceConnection::OnLogin(const Frame& f)
{
    Reader r(f.payload);
    std::string user;
    std::vector<uint8_t> clientNonce, proof;
    int32_t connType = 0;
    r.Str(user, 256);
    r.Blob(clientNonce, 256);
    r.Blob(proof, 256);
    r.I32(connType);
    if (!r.Ok() || clientNonce.size() < 16) {
        m_sock->Close(QStringLiteral("malformed login request"));
        return;
    }
    m_user = QString::fromStdString(user);
    m_loginPending = true;
    // CheckLogin returns 1 for success; any other value is the error the client gets.
    const int err = m_device->CheckLogin(m_user, m_nonce, clientNonce, proof);
    if (err == 1)
        m_streamKey = m_device->StreamKey(m_user, m_nonce, clientNonce);
    Writer w;
    // Success is sent as 1, 0 and a refusal with error 5 as 0, 5.
    w.I32(err == 1 ? 1 : 0).I32(err == 1 ? 0 : err);
    const QVector<int> info = m_device->LoginInfo();
    // The reply has 12 numbers in either case; value() gives 0 where LoginInfo is shorter.
    for (int i = 0; i < 12; ++i)
        w.I32(err == 1 ? info.value(i) : 0);
    w.I32(m_keepAliveMs);
    const std::vector<uint8_t> payload = w.Data();
    // Copied because the frame may be gone when the delayed answer runs.
    const uint32_t seq = f.seq;
    if (err == 1) {
        qInfo().noquote() << "devsim:" << m_sock->Label() << "user" << m_user << "logged in";
    } else {
        qInfo().noquote() << "devsim:" << m_sock->Label() << "login of user" << m_user << "refused, error" << err;
    }
    m_device->Later(this, [this, payload, seq, err] {
        // Keep-alive starts with the answer: a slow device must not blame the client.
        m_loggedIn = err == 1;
        m_sock->Touch();
        // The reply must be queued before Close, which flushes it and then drops the socket.
        m_sock->Send(kLoginReply, seq, payload);
        if (err != 1)
            m_sock->Close(QStringLiteral("login refused"));
    });
}

#include "simstream.h"

#include "deviceconnection.h"
#include "norvcodec.h"

#include <QDebug>

namespace {
// A stream socket's kernel buffer: small, so a slow reader shows in our queue within moments.
constexpr int kStreamSendBuffer = 32 * 1024;
// Largest piece of data per message; the receiver takes stream bytes in pieces of any size.
constexpr size_t kPiece = 1024 * 1024;
} // namespace

CSimStream::CSimStream(CDeviceConnection* owner, int channel, QObject* parent)
    : QObject(parent), m_owner(owner), m_channel(channel)
{
}

CSimStream::~CSimStream()
{
    if (m_sock)
        m_sock->Close(QStringLiteral("stream %1 removed").arg(m_id));
}

void CSimStream::Attach(CFramedSocket* sock)
{
    m_sock = sock;
    sock->SetSendBuffer(kStreamSendBuffer);
    connect(sock, &CFramedSocket::closed, this, [this] { End(-1, QStringLiteral("stream connection closed")); });
    connect(sock, &CFramedSocket::written, this, [this] {
        if (!m_ended)
            OnWritten();
    });
    OnAttached();
}

void CSimStream::SendData(int dataType, const uint8_t* data, size_t length)
{
    if (!m_sock || m_ended)
        return;
    for (size_t off = 0; off < length; off += kPiece) {
        const size_t n = std::min(kPiece, length - off);
        norvwire::Writer w;
        w.I32(dataType).Blob(data + off, n);
        m_sock->Send(norvwire::kStreamData, 0, w.Data());
    }
}

void CSimStream::Push(uint16_t type, const std::vector<uint8_t>& payload)
{
    if (m_sock && !m_ended)
        m_sock->Send(type, 0, payload);
}

void CSimStream::SendRaw(const QByteArray& bytes)
{
    if (m_sock && !m_ended)
        m_sock->SendRaw(bytes);
}

qint64 CSimStream::Queued() const
{
    return m_sock ? m_sock->Queued() : 0;
}

void CSimStream::End(int status, const QString& reason)
{
    if (m_ended)
        return;
    m_ended = true;
    qInfo().noquote() << "devsim: stream" << m_id << "ends:" << reason;
    if (m_sock) {
        if (status >= 0) {
            // The device ends the stream: its last pictures and the status reach the client
            // before the connection goes.
            norvwire::Writer w;
            w.I32(status);
            m_sock->Send(norvwire::kStreamStatus, 0, w.Data());
            CFramedSocket* sock = m_sock;
            m_sock.clear(); // the connection outlives the stream until the queue is out
            sock->Finish(reason);
        } else {
            m_sock->Close(reason);
        }
    }
    emit ended(this);
}

QString CSimStream::Describe() const
{
    return QStringLiteral("%1:ch=%2,attached=%3").arg(m_id).arg(m_channel).arg(Attached() ? 1 : 0);
}

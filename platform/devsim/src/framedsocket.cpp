/*
 * Cuts a TCP byte stream into frames for a handler and writes frames the other way. m_open and
 * m_draining give the state: open, draining after Finish, or closed. Close ends the connection at
 * once, while Finish takes in nothing more but lets queued bytes leave within a time limit.
 * Whichever way it ends, closed is emitted once.
 */
#include "framedsocket.h"

#include "norvcodec.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

CFramedSocket::CFramedSocket(QTcpSocket* socket, const QString& label, QObject* parent)
    : QObject(parent), m_socket(socket), m_label(label)
{
    m_socket->setParent(this);
    m_lastRx = QDateTime::currentMSecsSinceEpoch();
    connect(m_socket, &QTcpSocket::readyRead, this, &CFramedSocket::OnReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &CFramedSocket::written);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_draining) {
            EndDrain();
            return;
        }
        if (!m_open)
            return;
        // Bytes still in the reader are the start of a frame whose rest never came.
        if (m_reader.Buffered() > 0)
            qWarning().noquote() << "devsim:" << m_label << "peer closed inside a frame (truncated frame)";
        else
            qInfo().noquote() << "devsim:" << m_label << "peer closed the connection";
        m_open = false;
        emit closed();
    });
}

CFramedSocket::~CFramedSocket() = default;

void CFramedSocket::Touch()
{
    m_lastRx = QDateTime::currentMSecsSinceEpoch();
}

void CFramedSocket::OnReadyRead()
{
    if (m_draining) {
        // Nothing more is taken in; bytes left unread would turn our close into a reset, which
        // may throw away what the peer has not read yet.
        m_socket->readAll();
        return;
    }
    while (m_open && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(65536);
        m_lastRx = QDateTime::currentMSecsSinceEpoch();
        m_reader.Feed(reinterpret_cast<const uint8_t*>(chunk.constData()), size_t(chunk.size()));
        norvwire::Frame f;
        norvwire::FrameReader::Status st;
        // A chunk may hold several frames or only part of one; the reader keeps the rest for the
        // next chunk. m_open is tested each time because the handler may call Close.
        while (m_open && (st = m_reader.Next(f)) == norvwire::FrameReader::Ready) {
            if (m_handler)
                m_handler(f);
        }
        if (m_open && st == norvwire::FrameReader::Error) {
            Close(QStringLiteral("bad frame: %1").arg(QString::fromStdString(m_reader.ErrorText())));
            return;
        }
    }
}

void CFramedSocket::Send(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload)
{
    if (!m_open)
        return;
    const std::vector<uint8_t> bytes = norvwire::EncodeFrame(type, seq, payload);
    m_socket->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

void CFramedSocket::SendRaw(const QByteArray& bytes)
{
    if (m_open)
        m_socket->write(bytes);
}

void CFramedSocket::Reply(uint32_t seq, int32_t result, const std::vector<uint8_t>& data)
{
    norvwire::Writer w;
    w.I32(result).Blob(data);
    Send(norvwire::kReply, seq, w.Data());
}

void CFramedSocket::Close(const QString& reason)
{
    if (m_draining) {
        qInfo().noquote() << "devsim:" << m_label << "cut off while finishing:" << reason;
        m_socket->abort();
        EndDrain();
        return;
    }
    if (!m_open)
        return;
    // Cleared before the socket calls, which may emit disconnected at once; the handler in the
    // constructor would otherwise emit closed a second time.
    m_open = false;
    qInfo().noquote() << "devsim:" << m_label << "closing connection:" << reason;
    // Hands what it can to the kernel without waiting, so a last reply, such as a refused login,
    // can still leave before the abort below drops the rest.
    m_socket->flush();
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    emit closed();
}

void CFramedSocket::Finish(const QString& reason)
{
    if (!m_open)
        return;
    m_open = false;
    m_draining = true;
    qInfo().noquote() << "devsim:" << m_label << "finishing connection:" << reason << "(" << m_socket->bytesToWrite()
                      << "bytes to send)";
    // Without this limit a peer that stops reading would hold the connection open. The flag is
    // tested again because the drain may have ended by then; Close then takes its draining branch
    // and aborts.
    QTimer::singleShot(kDrainLimitMs, this, [this] {
        if (m_draining)
            Close(QStringLiteral("the peer read nothing for %1 ms").arg(kDrainLimitMs));
    });
    // The socket sends what it holds, then closes; the kernel sends its own buffer after that.
    m_socket->disconnectFromHost();
    // With nothing left to send the socket may be closed already. If disconnected was emitted as
    // well, EndDrain finds the flag cleared and does nothing.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        EndDrain();
}

void CFramedSocket::EndDrain()
{
    if (!m_draining)
        return;
    m_draining = false;
    emit closed();
}

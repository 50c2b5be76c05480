#pragma once
// A TCP connection that speaks frames. Bad input (garbage, a truncated or oversized frame)
// closes the connection with one log line; nothing else reaches the owner.
#include "norvframe.h"

#include <QObject>
#include <QTcpSocket>
#include <functional>

class CFramedSocket : public QObject
{
    Q_OBJECT
public:
    CFramedSocket(QTcpSocket* socket, const QString& label, QObject* parent = nullptr);
    ~CFramedSocket() override;

    void SetFrameHandler(std::function<void(const norvwire::Frame&)> handler) { m_handler = std::move(handler); }
    void Send(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload);
    void SendRaw(const QByteArray& bytes);
    void Reply(uint32_t seq, int32_t result, const std::vector<uint8_t>& data = {});
    // Ends the connection at once: what is still queued is dropped (bad input, a refusal, a drop).
    void Close(const QString& reason);
    // Ends the connection once the peer has everything queued (the end of a stream): `closed` comes
    // when the last byte is out and the connection is down, or after kDrainLimitMs for a peer that
    // reads nothing more.
    void Finish(const QString& reason);
    static constexpr int kDrainLimitMs = 30000;
    bool IsOpen() const { return m_open; }
    const QString& Label() const { return m_label; }
    qint64 LastReceiveMs() const { return m_lastRx; }
    void Touch();
    // Bytes written but not yet handed to the kernel; with a small kernel buffer this grows as soon
    // as the peer reads slowly.
    qint64 Queued() const { return m_socket->bytesToWrite(); }
    void SetSendBuffer(int bytes) { m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bytes); }

signals:
    void closed();
    // Bytes went from our queue to the kernel (room for more).
    void written();

private:
    void OnReadyRead();
    void EndDrain();

    QTcpSocket* m_socket;
    QString m_label;
    norvwire::FrameReader m_reader;
    std::function<void(const norvwire::Frame&)> m_handler;
    bool m_open = true;
    bool m_draining = false; // Finish: waiting for the queue to go out
    qint64 m_lastRx = 0;
};

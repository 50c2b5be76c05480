#pragma once
// One media stream of a device: opened by a request on a logged-in device connection, carried by
// a second connection that proved the same session (StreamAttach). Subclasses produce the data
// (live pictures, talk audio, playback). The stream ends when either connection closes, on End(),
// or when nobody attaches in time.
#include "deviceconnection.h"
#include "framedsocket.h"

#include <QObject>
#include <QPointer>
#include <vector>

class CDeviceConnection;

class CSimStream : public QObject
{
    Q_OBJECT
public:
    CSimStream(CDeviceConnection* owner, int channel, QObject* parent = nullptr);
    ~CSimStream() override;

    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; } // by the hub, at registration
    int Channel() const { return m_channel; }
    CDeviceConnection* Owner() const { return m_owner; }
    bool Attached() const { return !m_sock.isNull(); }
    bool IsEnded() const { return m_ended; }

    // The hub hands over the proven connection; the stream starts.
    void Attach(CFramedSocket* sock);
    // A frame the client sent on the stream connection.
    void ClientFrame(const norvwire::Frame& f) { OnClientFrame(f); }
    // Data on the stream connection (kStreamData), split so no message exceeds the frame limit.
    void SendData(int dataType, const uint8_t* data, size_t length);
    void SendData(int dataType, const std::vector<uint8_t>& bytes) { SendData(dataType, bytes.data(), bytes.size()); }
    void SendRaw(const QByteArray& bytes);
    // Any other push on the stream connection (progress reports and the like).
    void Push(uint16_t type, const std::vector<uint8_t>& payload);
    // Bytes waiting in our send queue (0 when not attached).
    qint64 Queued() const;
    // Ends the stream: a status push when status >= 0, then the connection closes.
    void End(int status, const QString& reason);
    // One line for the control port's "streams" answer.
    virtual QString Describe() const;

signals:
    void ended(CSimStream* self);

protected:
    virtual void OnAttached() {}
    virtual void OnClientFrame(const norvwire::Frame&) {}
    // Part of the send queue went out: a producer that paces itself by Queued() can send more.
    virtual void OnWritten() {}

private:
    int m_id = 0;
    QPointer<CDeviceConnection> m_owner;
    int m_channel;
    QPointer<CFramedSocket> m_sock;
    bool m_ended = false;
};

#pragma once
// The media plane of one simulated device: opens, attaches, controls and ends its streams, and
// runs the stream fault commands of the control port. Stream kinds plug in through
// RegisterStream: the hub gives the stream its id and handles attach, close and the owner's end.
#include "loopcache.h"
#include "roster.h"
#include "streamcipher.h"
#include "devicehost.h"
#include "streamhost.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>
#include <functional>

namespace norvwire {
struct Frame;
}
class CDeviceConnection;
class CSimStream;

class CMediaHub : public QObject, public CStreamHost
{
    Q_OBJECT
public:
    CMediaHub(CDeviceHost* device, CLoopCache* loops, QObject* parent = nullptr);

    // A media request (types 100-199) on a logged-in device connection; false when the type is
    // not one of ours (the device then refuses it).
    bool HandleRequest(CDeviceConnection* conn, const norvwire::Frame& f);
    // First request on a fresh connection: StreamAttach. The stream the connection now carries
    // (the answer is sent), or null: the caller closes the connection.
    CSimStream* Attach(CDeviceConnection* conn, const norvwire::Frame& f, const std::vector<uint8_t>& nonce);
    // A connection ended: the streams it opened end with it.
    void ConnectionGone(CDeviceConnection* conn);
    // Control-port commands about streams; handled false when the command is not one of ours.
    QString Command(const QStringList& args, bool& handled);

    // Gives a new stream its id and takes it over (it is deleted when it ends). Unattached
    // streams end after a while.
    int RegisterStream(CSimStream* stream);
    CSimStream* FindStream(int id) const { return m_streams.value(id); }
    // Reply to a request, with the device's reply delay.
    void Reply(CDeviceConnection* conn, uint32_t seq, int32_t result, const std::vector<uint8_t>& data = {});

    // Live pictures: the loop for (channel, stream type 1 main / 2 sub), answered on this thread.
    void Loop(int channel, int streamType, QObject* context, std::function<void(LoopPtr)> done) override;
    QSize StreamSize(int streamType) const;
    EMediaCodec VideoCodec() const { return m_codec; }
    int Fps() const override { return m_r.fps; }
    // Key of protected streams (valid only when the roster gives a stream password).
    const SStreamKey& Key() const override { return m_key; }
    // G.711 codec of the device's audio (the first G.711 entry of its talk ability, else A-law).
    EMediaCodec AudioCodec() const override;
    EMediaCodec TalkCodec(int audioType) const;
    bool DeviceStalled() const override;
    bool ChannelStalled(int channel) const override { return m_stalled.contains(channel); }
    int DownloadStallPercent(int channel) const override { return m_downloadStall.value(channel); }

    // Talk statistics for the control port.
    void CountTalk(bool good, int bytes) override;

private:
    template <typename F>
    int ForLive(int channel, F fn);

    CDeviceHost* m_device;
    CLoopCache* m_loops;
    const RosterDevice& m_r;
    QMap<int, CSimStream*> m_streams;
    int m_nextId = 1;
    EMediaCodec m_codec = EMediaCodec::H264;
    SStreamKey m_key;
    QSet<int> m_stalled;
    QMap<int, int> m_downloadStall; // channel -> percent
    int m_talkPackets = 0, m_talkBad = 0;
    qint64 m_talkBytes = 0;
};

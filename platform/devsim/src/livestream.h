#pragma once
// A live stream: the channel's encoded loop sent at its picture rate with fresh sequence numbers
// and wall-clock times, starting at a key frame. A reader that falls behind loses pictures up to
// the next key frame; our send queue stays bounded.
#include "loopcache.h"
#include "simstream.h"

#include <QTimer>

class CStreamHost;

class CLiveStream : public CSimStream
{
    Q_OBJECT
public:
    CLiveStream(CStreamHost* hub, CDeviceConnection* owner, int channel, int streamType);
    int StreamType() const { return m_type; }
    // Main <-> sub; the stream goes on at a key frame of the other loop.
    void Switch();
    // Damaged data inside the stream: garbage, a truncated frame and a frame out of order.
    void Garble();
    void SetAudio(bool on) { m_audio = on; }
    QString Describe() const override;

protected:
    void OnAttached() override;

private:
    void LoadLoop();
    void Tick();
    void SendAudio(int64_t now);

    CStreamHost* m_hub;
    int m_type;
    LoopPtr m_loop;
    size_t m_index = 0;
    uint32_t m_seq = 0;
    bool m_needKey = true;
    bool m_audio = false;
    int m_loadGeneration = 0;
    double m_phase = 0;
    QTimer m_timer;
    qint64 m_highWater = 0;
    qint64 m_sent = 0, m_dropped = 0, m_maxQueued = 0;
    std::vector<uint8_t> m_lastFrame;
};

#pragma once
// Recordings of one simulated device: record search over the synthetic index, and playback and
// download of those records as streams of the media hub (CPlaybackStream).
#include "recordindex.h"

#include <QObject>

namespace norvwire {
struct Frame;
}
class CDeviceConnection;
class CDeviceHost;
class CMediaHub;

class CRecordService : public QObject
{
    Q_OBJECT
public:
    CRecordService(CDeviceHost* device, CMediaHub* media, QObject* parent);
    static bool Handles(uint16_t type) { return type >= 140 && type < 200; }
    void Handle(CDeviceConnection* conn, const norvwire::Frame& f);

    const CRecordIndex& Index() const { return m_index; }

private:
    void Query(CDeviceConnection* conn, const norvwire::Frame& f);
    void Open(CDeviceConnection* conn, const norvwire::Frame& f);
    void Control(CDeviceConnection* conn, const norvwire::Frame& f);
    void Answer(CDeviceConnection* conn, uint32_t seq, int32_t result, const QByteArray& data = {});

    CDeviceHost* m_device;
    CMediaHub* m_media;
    CRecordIndex m_index;
};

#include "recordservice.h"

#include "deviceconnection.h"
#include "norvcodec.h"
#include "norvsdk.h"
#include "recordmsgs.h"
#include "simdevice.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <cstring>

using namespace norvwire;

CRecordService::CRecordService(CSimDevice *device)
    : QObject(device), m_device(device), m_index(device->Info().records, device->Id())
{
}

void CRecordService::Handle(CDeviceConnection *conn, const Frame &f)
{
    switch (f.type) {
    case kQueryRecords:
        Query(conn, f);
        return;
    default:
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses request: unsupported message type" << f.type;
        Answer(conn, f.seq, 0);
    }
}

void CRecordService::Answer(CDeviceConnection *conn, uint32_t seq, int32_t result, const QByteArray &data)
{
    QPointer<CDeviceConnection> guard(conn);
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    m_device->Later(conn, [guard, seq, result, bytes] {
        if (guard)
            guard->Socket()->Reply(seq, result, bytes);
    });
}

void CRecordService::Query(CDeviceConnection *conn, const Frame &f)
{
    Reader r(f.payload);
    std::vector<uint8_t> blob;
    r.Blob(blob, sizeof(PLAYBACK_QUERY));
    PLAYBACK_QUERY q{};
    if (!r.Ok() || blob.size() != sizeof q) {
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses a malformed record query";
        Answer(conn, f.seq, NORV_ERR_PARAMETER);
        return;
    }
    std::memcpy(&q, blob.data(), sizeof q);
    const bool pictures = q.pictureMode != 0 || q.recordType >= NORV_REC_PICTURES;
    const int type = q.recordType >= NORV_REC_PICTURES ? q.recordType - NORV_REC_PICTURES : q.recordType;
    QString why;
    int32_t error = 0;
    if (q.channel < 0 || q.channel >= m_device->Info().channels) {
        why = QStringLiteral("no channel %1").arg(q.channel);
        error = NORV_ERR_OPEN_CHANNEL;
    } else if (q.start > q.end) {
        why = QStringLiteral("time range %1..%2 is reversed").arg(q.start).arg(q.end);
        error = NORV_ERR_PARAMETER;
    } else if (type < NORV_REC_ALL || type > NORV_REC_INTELLIGENT) {
        why = QStringLiteral("unknown record type %1").arg(q.recordType);
        error = NORV_ERR_PARAMETER;
    }
    if (error) {
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses record query:" << why;
        Answer(conn, f.seq, error);
        return;
    }
    // The simulated devices keep no pictures: a picture search finds nothing.
    const int max = q.maxCount <= 0 || q.maxCount > kMaxRecordAnswer ? kMaxRecordAnswer : q.maxCount;
    const QVector<SRecordEntry> found =
        pictures ? QVector<SRecordEntry>()
                 : m_index.Query(q.channel, q.start, q.end, type, max, QDateTime::currentSecsSinceEpoch());
    QByteArray out;
    out.reserve(found.size() * int(sizeof(VG_Record_File_Info)));
    for (const SRecordEntry &e : found) {
        VG_Record_File_Info info{};
        info.recordType = uint8_t(e.type);
        info.channel = uint8_t(q.channel);
        info.start = int32_t(e.start);
        info.end = int32_t(e.end);
        const QString name = QStringLiteral("ch%1/%2-%3.rec")
                                 .arg(q.channel + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QDateTime::fromSecsSinceEpoch(e.start).toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                 .arg(e.type);
        CopyText(info.path, sizeof info.path, name.toStdString());
        info.size = int32_t(CRecordIndex::Size(e));
        out.append(reinterpret_cast<const char *>(&info), sizeof info);
    }
    Answer(conn, f.seq, 1, out);
}

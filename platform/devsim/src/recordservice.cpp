/*
 * Answers the record requests of one device: searches, opening a playback or download, and control
 * of an open one. Handle picks the method by message type; each checks its request, logs a refusal
 * and sends its result through Answer. Open takes its records from the same index that Query
 * reports, wraps them in a stream and registers that with the media hub. The id it returns is what
 * later control requests must name.
 */
#include "recordservice.h"

#include "deviceconnection.h"
#include "mediahub.h"
#include "norvcodec.h"
#include "norvwiretypes.h"
#include "playbackstream.h"
#include "recordmsgs.h"
#include "devicehost.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <cstring>

using namespace norvwire;

namespace {
// Records one playback or download by time takes at most (a bound on what a request can cost).
constexpr int kMaxPlayRecords = 20000;
} // namespace

// No start day is passed, so the index counts its days back from the date on which this service is
// built.
CRecordService::CRecordService(CDeviceHost* device, CMediaHub* media, QObject* parent)
    : QObject(parent), m_device(device), m_media(media), m_index(device->Info().records, device->Id())
{
}

void CRecordService::Handle(CDeviceConnection* conn, const Frame& f)
{
    switch (f.type) {
    case kQueryRecords: Query(conn, f); return;
    case kRecordOpen: Open(conn, f); return;
    case kRecordControl: Control(conn, f); return;
    default:
        // Handles accepts the whole range 140 to 199, so unknown types in it end up here and still
        // get a reply.
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses request: unsupported message type"
                          << f.type;
        Answer(conn, f.seq, 0);
    }
}

void CRecordService::Answer(CDeviceConnection* conn, uint32_t seq, int32_t result, const QByteArray& data)
{
    // The reply runs later, when the connection may already be deleted. The guarded pointer is
    // then null and the reply is dropped; the bytes are captured by value because data may be gone
    // by then.
    QPointer<CDeviceConnection> guard(conn);
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    m_device->Later(conn, [guard, seq, result, bytes] {
        if (guard)
            guard->Socket()->Reply(seq, result, bytes);
    });
}

void CRecordService::Query(CDeviceConnection* conn, const Frame& f)
{
    Reader r(f.payload);
    std::vector<uint8_t> blob;
    r.Blob(blob, sizeof(PLAYBACK_QUERY));
    PLAYBACK_QUERY q{};
    // The size must match exactly before the copy below, since the blob is taken as the raw bytes
    // of the structure.
    if (!r.Ok() || blob.size() != sizeof q) {
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses a malformed record query";
        Answer(conn, f.seq, NORV_ERR_PARAMETER);
        return;
    }
    std::memcpy(&q, blob.data(), sizeof q);
    // A picture search is asked for either by the mode or by a record type shifted up by
    // NORV_REC_PICTURES. The shift is taken off first, so both forms go through the same type
    // check.
    const bool pictures = q.pictureMode != 0 || q.recordType >= NORV_REC_PICTURES;
    const int type = q.recordType >= NORV_REC_PICTURES ? q.recordType - NORV_REC_PICTURES : q.recordType;
    QString why;
    int32_t error = 0;
    // The first failing check decides the error code, so a bad channel is reported even if the
    // time range is reversed too.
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
    // A picture search has passed the same checks as any other, so it gets a successful answer
    // with no entries, not an error.
    const QVector<SRecordEntry> found = pictures
        ? QVector<SRecordEntry>()
        : m_index.Query(q.channel, q.start, q.end, type, max, QDateTime::currentSecsSinceEpoch());
    QByteArray out;
    out.reserve(found.size() * int(sizeof(VG_Record_File_Info)));
    for (const SRecordEntry& e : found) {
        VG_Record_File_Info info{};
        info.recordType = uint8_t(e.type);
        info.channel = uint8_t(q.channel);
        info.start = int32_t(e.start);
        info.end = int32_t(e.end);
        // The path is only a label made from the entry: channel 0 and type 3 give ch01/, the local
        // start time and -3.rec. Open goes by the channel, times and type and does not read the
        // path.
        const QString name = QStringLiteral("ch%1/%2-%3.rec")
                                 .arg(q.channel + 1, 2, 10, QLatin1Char('0'))
                                 .arg(
                                     QDateTime::fromSecsSinceEpoch(e.start).toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                 .arg(e.type);
        CopyText(info.path, sizeof info.path, name.toStdString());
        // The roster limits a segment to 14400 seconds, so the size is at most 14400 * 32768 =
        // 471859200 bytes and fits the 32-bit field.
        info.size = int32_t(CRecordIndex::Size(e));
        out.append(reinterpret_cast<const char*>(&info), sizeof info);
    }
    Answer(conn, f.seq, 1, out);
}

void CRecordService::Open(CDeviceConnection* conn, const Frame& f)
{
    Reader r(f.payload);
    int32_t download = 0, channel = 0, byFile = 0, start = 0, end = 0, streamType = 0;
    std::vector<uint8_t> entry;
    // The fields must be read in the order of the message. Both forms of the request carry all of
    // them, and byFile decides whether the entry or the start and end count.
    r.I32(download);
    r.I32(channel);
    r.I32(byFile);
    r.Blob(entry, sizeof(VG_Record_File_Info));
    r.I32(start);
    r.I32(end);
    r.I32(streamType);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    CPlaybackStream::SParams p;
    p.channel = channel;
    // On the wire 1 asks for the sub stream and any other value gives the main stream, which
    // differs from the numbering inside SParams.
    p.streamType = streamType == 1 ? NORV_STREAM_SUB : NORV_STREAM_MAIN;
    p.download = download != 0;
    p.downloadSpeed = m_device->Info().records.downloadSpeed;
    p.pictureBytes = m_device->Info().records.pictureBytes;
    QString why;
    int32_t error = 0;
    if (!r.Ok() || (byFile && entry.size() != sizeof(VG_Record_File_Info))) {
        why = QStringLiteral("malformed playback request");
        error = NORV_ERR_PARAMETER;
    } else if (channel < 0 || channel >= m_device->Info().channels) {
        why = QStringLiteral("no channel %1").arg(channel);
        error = NORV_ERR_OPEN_CHANNEL;
    } else if (byFile) {
        VG_Record_File_Info info{};
        std::memcpy(&info, entry.data(), sizeof info);
        SRecordEntry e;
        // The entry must name a record of this channel as a query gave it (the current record
        // may have grown since).
        if (info.channel != channel || !m_index.Find(channel, info.start, now, e) || info.end < e.start
            || info.end > e.end || info.recordType != e.type) {
            why = QStringLiteral("no record of channel %1 from %2 to %3").arg(channel).arg(info.start).arg(info.end);
            error = NORV_ERR_NO_SUCH_FILE;
        } else {
            // The end comes from the client's entry, not from the index. If the record ended at
            // 1000 when it was listed and has grown to 1060 since, playback stops at 1000, as the
            // client expects.
            e.end = info.end;
            p.records = {e};
            p.from = e.start;
            p.to = e.end;
        }
    } else if (start > end) {
        why = QStringLiteral("time range %1..%2 is reversed").arg(start).arg(end);
        error = NORV_ERR_PARAMETER;
    } else {
        p.from = start;
        // A range that reaches into the future is cut at now. One that starts in the future then
        // has from after to, for which the index returns nothing, and the request is refused as
        // having no record.
        p.to = qMin<qint64>(end, now);
        p.records = m_index.Query(channel, p.from, p.to, CRecordIndex::kAll, kMaxPlayRecords, now);
        // Moving the end back keeps the progress total in step with what is really played, since
        // Total is computed from it.
        if (p.records.size() == kMaxPlayRecords)
            p.to = p.records.last().end; // a range that long plays its first records only
        if (p.records.isEmpty()) {
            why = QStringLiteral("no record of channel %1 from %2 to %3").arg(channel).arg(start).arg(end);
            error = NORV_ERR_NO_SUCH_FILE;
        }
    }
    if (error) {
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses" << (download ? "download:" : "playback:")
                          << why;
        Answer(conn, f.seq, error);
        return;
    }
    auto* s = new CPlaybackStream(m_media, conn, p);
    const int id = m_media->RegisterStream(s);
    Writer w;
    // The client gets the stream id first, for its control requests, and then the total against
    // which it can measure the progress reports.
    w.I32(id).I32(s->Total());
    const std::vector<uint8_t>& d = w.Data();
    Answer(conn, f.seq, 1, QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size())));
}

void CRecordService::Control(CDeviceConnection* conn, const Frame& f)
{
    Reader r(f.payload);
    int32_t id = 0, op = 0, a = 0, b = 0;
    r.I32(id);
    r.I32(op);
    r.I32(a);
    r.I32(b);
    // The hub can hold other kinds of streams, for which the cast gives null. A malformed request
    // skips the lookup and ends in the same refusal.
    auto* s = qobject_cast<CPlaybackStream*>(r.Ok() ? m_media->FindStream(id) : nullptr);
    // The owner test comes before the call, so one connection can't pause or seek a stream that
    // another one opened.
    const bool ok = s && s->Owner() == conn && s->Control(op, a, b);
    if (!ok)
        qInfo().noquote() << "devsim: device" << m_device->Id() << "refuses control" << op << "of stream" << id;
    Answer(conn, f.seq, ok ? 1 : 0);
}

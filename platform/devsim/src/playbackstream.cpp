/*
 * Sends recorded pictures at the pace of a player, or as a faster download, over the attached
 * connection. OnAttached fetches the loop and builds the playout; from then on Tick works out how
 * much play time is due, sends that many frames and reports progress. Control changes speed, pause
 * and position between ticks. Whatever interrupts or changes the pace must call Reanchor, since
 * Tick measures from the last anchor.
 */
#include "playbackstream.h"

#include "streamhost.h"
#include "norvcodec.h"
#include "norvframe.h"
#include "norvwiretypes.h"
#include "recordmsgs.h"

#include <QDebug>
#include <climits>
#include <cmath>

using namespace norvwire;

namespace {
constexpr int kTickMs = 10;
constexpr qint64 kLeadMs = 400;           // play time sent ahead of the player
constexpr qint64 kMaxQueued = 256 * 1024; // our send queue: above it the reader is behind; wait
constexpr qint64 kProgressEveryMs = 500;
constexpr int kMaxSpeedStep = 4; // x16 and /16
} // namespace

CPlaybackStream::CPlaybackStream(CStreamHost* hub, CDeviceConnection* owner, const SParams& params)
    : CSimStream(owner, params.channel), m_hub(hub), m_p(params)
{
    // Progress goes out as 32-bit numbers, so the size of the range is halved until it fits:
    // 5000000000 becomes 1250000000 with a shift of 2. Tick shifts the current position by the
    // same amount. The last second belongs to the range, hence the + 1.
    while ((NominalBytes(m_p.to + 1) >> m_shift) > INT32_MAX)
        ++m_shift;
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CPlaybackStream::Tick);
    if (m_p.download)
        m_speed = qBound(1, m_p.downloadSpeed, 64);
}

qint64 CPlaybackStream::NominalBytes(qint64 second) const
{
    return qMax<qint64>(0, second - m_p.from) * CRecordIndex::kBytesPerSecond;
}

void CPlaybackStream::OnAttached()
{
    m_hub->Loop(Channel(), m_p.streamType, this, [this](LoopPtr loop) {
        // The loop may take a while to encode, and the stream may have ended by then.
        if (IsEnded())
            return;
        if (!loop || loop->empty()) {
            End(NORV_STREAM_LOST, QStringLiteral("no pictures for channel %1").arg(Channel()));
            return;
        }
        m_playout = std::make_unique<CRecordPlayout>(loop, m_hub->Fps(), m_p.records, m_p.from, m_p.to,
                                                     m_p.pictureBytes);
        // A seek that came before the loop was ready is carried out now.
        if (m_pendingSeek >= 0)
            m_playout->Seek(m_pendingSeek);
        m_clock.start();
        Reanchor();
        m_timer.start();
        Tick();
    });
}

// Starts the pacing afresh from now. Without it, time spent paused or stalled would be made up in
// a burst, and a new speed would also apply to time already played.
void CPlaybackStream::Reanchor()
{
    m_anchorMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    m_sentMs = 0;
}

void CPlaybackStream::Progress(int32_t current)
{
    Writer w;
    w.I32(Total()).I32(current);
    Push(kRecordProgress, w.Data());
    m_lastProgress = current;
}

void CPlaybackStream::Tick()
{
    if (!m_playout || IsEnded() || m_paused || m_finished)
        return;
    if (m_hub->DeviceStalled() || m_hub->ChannelStalled(Channel())) {
        Reanchor();
        return;
    }
    const qint64 now = m_clock.elapsed();
    // A download held at a share of its range: the connection stays, nothing more comes.
    const int stallAt = m_p.download ? m_hub->DownloadStallPercent(Channel()) : 0;
    const qint64 rangeMs = (m_p.to + 1 - m_p.from) * 1000;
    // For seconds 100 to 199 the range is 100000 ms, so a stall at 50 percent holds the download
    // once it is 50000 ms in.
    if (stallAt > 0 && m_playout->PositionMs() - m_p.from * 1000 >= rangeMs * stallAt / 100) {
        Reanchor();
        return;
    }
    // Play time that may have been sent since the anchor. At double speed, 100 ms after it, that
    // is 200 plus the lead of 400, so 600 ms; a download gets no lead.
    const double budget = double(now - m_anchorMs) * m_speed + (m_p.download ? 0 : kLeadMs);
    while (!m_playout->AtEnd() && double(m_sentMs) <= budget) {
        if (Queued() > kMaxQueued) {
            // The reader is behind (a full player): go on from here when it has caught up.
            Reanchor();
            break;
        }
        const SMediaFrame f = m_playout->Next();
        SendData(NORV_DATA_STREAM, SerializeFrame(f));
        m_sentMs += m_playout->FrameMs();
        ++m_frames;
    }
    const qint32 current = int32_t(NominalBytes(m_playout->PositionMs() / 1000) >> m_shift);
    if (m_playout->AtEnd()) {
        SendData(NORV_DATA_STREAM, SerializeFrame(m_playout->EndMark()));
        // -1 in place of a position marks the end and follows the last data.
        Progress(-1);
        // A playback stays open here so that a seek can start it again; a download is over.
        m_finished = true;
        if (m_p.download)
            End(NORV_STREAM_ENDED, QStringLiteral("download complete"));
        return;
    }
    if (now - m_lastProgressMs >= kProgressEveryMs) {
        m_lastProgressMs = now;
        Progress(qMin(current, Total()));
    }
}

bool CPlaybackStream::Control(int op, int a, int b)
{
    switch (op) {
    case kRecordPause: m_paused = true; return true;
    case kRecordResume:
        if (m_paused) {
            m_paused = false;
            Reanchor();
        }
        return true;
    case kRecordSpeed:
        // Code 1: fast, x2^value (0 normal); code 0: slow, /2^value.
        if (m_p.download || (a != 0 && a != 1) || b < 0 || b > kMaxSpeedStep)
            return false;
        // Code 1 with value 3 gives 8, code 0 with value 2 gives 0.25.
        m_speed = std::ldexp(1.0, a == 1 ? b : -b);
        Reanchor();
        return true;
    case kRecordSeekTime:
    case kRecordSeekOffset: {
        if (m_p.download || (op == kRecordSeekOffset && a < 0))
            return false;
        const qint64 t = op == kRecordSeekTime ? qint64(a) : m_p.from + qint64(a) / CRecordIndex::kBytesPerSecond;
        if (t < m_p.from || t > m_p.to)
            return false;
        if (!m_playout) {
            m_pendingSeek = t; // the pictures are still being prepared
            return true;
        }
        m_playout->Seek(t);
        // Lets Tick run again after the end was reached. A pause stays in force until it is
        // resumed.
        m_finished = false;
        Reanchor();
        return true;
    }
    default: return false;
    }
}

QString CPlaybackStream::Describe() const
{
    return QStringLiteral("%1,%2,frames=%3,speed=%4,paused=%5,finished=%6,progress=%7")
        .arg(CSimStream::Describe(), m_p.download ? QStringLiteral("download") : QStringLiteral("playback"))
        .arg(m_frames)
        .arg(m_speed)
        .arg(m_paused ? 1 : 0)
        .arg(m_finished ? 1 : 0)
        .arg(m_lastProgress);
}

/*
 * Plays a channel's encoded loop from a timer, one picture per tick. The constructor asks the hub
 * for the loop and OnAttached starts the timer; Tick sends nothing until both a connection and a
 * loop are there. Each tick spends a sequence number first and then decides whether the picture
 * may go out, so stalls, a full queue and the wait for a key frame show up as gaps. A picture that
 * does go out may be followed by audio with the same time.
 */
#include "livestream.h"

#include "g711.h"
#include "streamhost.h"
#include "norvwiretypes.h"
#include "streamcipher.h"

#include <QDateTime>
#include <cmath>

namespace {
// Above about a second of pictures in our queue the stream drops pictures and waits for the next
// key frame: a reader that falls behind costs pictures, never memory.
constexpr qint64 kMinHighWater = 64 * 1024;
} // namespace

CLiveStream::CLiveStream(CStreamHost* hub, CDeviceConnection* owner, int channel, int streamType)
    : CSimStream(owner, channel), m_hub(hub), m_type(streamType)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / qMax(1, hub->Fps()));
    connect(&m_timer, &QTimer::timeout, this, &CLiveStream::Tick);
    LoadLoop();
}

void CLiveStream::LoadLoop()
{
    // Switch can ask again before the earlier answer is in; only the newest request may set the
    // loop. The count goes up before the call because a cached loop is answered inside it.
    const int generation = ++m_loadGeneration;
    m_hub->Loop(Channel(), m_type, this, [this, generation](LoopPtr loop) {
        if (generation != m_loadGeneration)
            return;
        if (!loop) {
            End(NORV_STREAM_ENDED, QStringLiteral("no pictures for this stream"));
            return;
        }
        m_loop = loop;
        qint64 bytes = 0;
        for (const SMediaFrame& f : *loop)
            bytes += qint64(f.payload.size() + kFrameHeaderSize);
        // Average frame size times the picture rate, so one second of stream: 50 frames with
        // 500000 bytes in all at 25 fps give 250000. A small loop is raised to 65536.
        m_highWater = qMax(kMinHighWater, bytes * m_hub->Fps() / qint64(loop->size()));
        m_index = 0;
        m_needKey = true;
    });
}

void CLiveStream::OnAttached()
{
    m_timer.start();
}

void CLiveStream::Switch()
{
    // The old loop keeps playing until the new one arrives, so the switch leaves no pause.
    m_type = m_type == NORV_STREAM_SUB ? NORV_STREAM_MAIN : NORV_STREAM_SUB;
    LoadLoop();
}

void CLiveStream::Tick()
{
    if (IsEnded() || !Attached() || !m_loop || m_loop->empty())
        return;
    const SMediaFrame& src = (*m_loop)[m_index];
    // Moves on before the checks below, so the loop keeps its pace while pictures are held back.
    m_index = (m_index + 1) % m_loop->size();
    const uint32_t seq = m_seq++; // lost pictures leave a gap the player sees
    if (m_hub->ChannelStalled(Channel()) || m_hub->DeviceStalled()) {
        m_needKey = true;
        return;
    }
    const qint64 queued = Queued();
    m_maxQueued = qMax(m_maxQueued, queued);
    if (queued > m_highWater) {
        m_needKey = true;
        ++m_dropped;
        return;
    }
    const bool key = src.header.kind == EFrameKind::Key;
    if (m_needKey && !key) {
        ++m_dropped;
        return;
    }
    m_needKey = false;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The loop is shared with other streams; the new header values and the encryption may only
    // touch a copy.
    SMediaFrame f = src;
    f.header.seq = seq;
    f.header.timestampMs = now;
    if (m_hub->Key().valid)
        CStreamCipher::Protect(m_hub->Key(), f);
    m_lastFrame = SerializeFrame(f);
    SendData(NORV_DATA_STREAM, m_lastFrame);
    ++m_sent;
    if (m_audio)
        SendAudio(now);
}

void CLiveStream::SendAudio(int64_t now)
{
    // One picture's worth of a 440 Hz tone, 8 kHz mono.
    const int samples = 8000 / qMax(1, m_hub->Fps());
    std::vector<int16_t> pcm(static_cast<size_t>(samples));
    for (auto& s : pcm) {
        s = int16_t(8000 * std::sin(m_phase));
        m_phase += 2 * M_PI * 440 / 8000;
    }
    // The phase carries over between packets. At 25 fps a packet holds 320 samples, which is 17.6
    // periods, so restarting at zero would click.
    m_phase = std::fmod(m_phase, 2 * M_PI);
    SMediaFrame a;
    a.header.kind = EFrameKind::Audio;
    a.header.codec = m_hub->AudioCodec();
    a.header.timestampMs = now;
    a.payload = a.header.codec == EMediaCodec::G711U ? CG711::EncodeUlaw(pcm.data(), pcm.size())
                                                     : CG711::EncodeAlaw(pcm.data(), pcm.size());
    SendData(NORV_DATA_STREAM, SerializeFrame(a));
}

void CLiveStream::Garble()
{
    static const char kJunk[] = "\x4c\x4d\x46\x52 not a frame at all \xff\xfe\x00\x01";
    // The explicit length keeps the zero byte inside the text and leaves out the closing one.
    SendData(NORV_DATA_STREAM, reinterpret_cast<const uint8_t*>(kJunk), sizeof kJunk - 1);
    if (m_lastFrame.size() > kFrameHeaderSize) {
        // The last frame again (out of order: an old seq), then a cut-off copy of it.
        SendData(NORV_DATA_STREAM, m_lastFrame);
        SendData(NORV_DATA_STREAM, m_lastFrame.data(), kFrameHeaderSize + (m_lastFrame.size() - kFrameHeaderSize) / 2);
    }
}

QString CLiveStream::Describe() const
{
    return QStringLiteral("%1:live,ch=%2,stream=%3,attached=%4,sent=%5,dropped=%6,queued=%7,maxQueued=%8")
        .arg(Id())
        .arg(Channel())
        .arg(m_type)
        .arg(Attached() ? 1 : 0)
        .arg(m_sent)
        .arg(m_dropped)
        .arg(Queued())
        .arg(m_maxQueued);
}

/*
 * Keeps the table of a device's streams and turns requests and control commands into actions on
 * them. A stream is opened on a logged-in connection and gets an id; a second connection then
 * names that id in Attach, proves that it knows the owner's stream key and carries the data from
 * then on. Streams leave the table through their ended signal, whatever ended them, so code that
 * may end streams walks over a copy. The stall settings kept here are read by the streams on their
 * ticks.
 */
#include "mediahub.h"

#include "authcode.h"
#include "deviceconnection.h"
#include "livestream.h"
#include "norvcodec.h"
#include "norvwiretypes.h"
#include "talkstream.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <cstring>

using namespace norvwire;

namespace {
// An opened stream waits this long for its connection.
constexpr int kAttachWaitMs = 10000;

// Answer data of a successful open: the id the client names to attach, control or close the
// stream.
std::vector<uint8_t> IdData(int id)
{
    Writer w;
    w.I32(id);
    return w.Data();
}
} // namespace

CMediaHub::CMediaHub(CDeviceHost* device, CLoopCache* loops, QObject* parent)
    : QObject(parent), m_device(device), m_loops(loops), m_r(device->Info())
{
    if (m_r.h265) {
        if (CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H265))
            m_codec = EMediaCodec::H265;
        else
            qWarning().noquote() << "devsim: device" << m_r.id
                                 << "wants H.265, which this FFmpeg cannot encode; using H.264";
    }
    // Without a password the key stays invalid, and live pictures go out unprotected.
    if (!m_r.streamPassword.isEmpty())
        m_key = CStreamCipher::DeriveKey(m_r.streamPassword.toStdString());
}

bool CMediaHub::DeviceStalled() const
{
    return m_device->Stalled();
}

// Sub streams take the roster's sub size. Main streams take the roster's main size if it has one,
// then the device's current resolution, then 704x576.
QSize CMediaHub::StreamSize(int streamType) const
{
    if (streamType == NORV_STREAM_SUB)
        return QSize(m_r.subWidth, m_r.subHeight);
    if (m_r.mainWidth > 0)
        return QSize(m_r.mainWidth, m_r.mainHeight);
    // The current resolution of the device, as its configuration reports it.
    const QStringList wh = m_r.resolutions.value(m_r.currentResolution).split(QLatin1Char('*'));
    // A missing or malformed entry reads as 0 and falls through to the default. Odd sizes are
    // rounded down to even ones: "1921*1081" gives 1920x1080.
    const int w = wh.value(0).trimmed().toInt(), h = wh.value(1).trimmed().toInt();
    if (w >= 16 && h >= 16 && w <= 4096 && h <= 4096)
        return QSize(w & ~1, h & ~1);
    return QSize(704, 576);
}

void CMediaHub::Loop(int channel, int streamType, QObject* context, std::function<void(LoopPtr)> done)
{
    STestStreamSpec spec;
    spec.deviceName = m_r.id.toStdString();
    // Requests count channels from 0, the test picture from 1.
    spec.channel = channel + 1;
    const QSize size = StreamSize(streamType);
    spec.width = size.width();
    spec.height = size.height();
    spec.fps = m_r.fps;
    spec.seconds = m_r.loopSeconds;
    // One key frame per second, which bounds how long a live stream waits to resume after a drop.
    spec.keyInterval = m_r.fps;
    spec.codec = m_codec;
    spec.bitrateKbps = m_r.bitrateKbps;
    m_loops->Get(spec, context, std::move(done));
}

// Prefers the requested type if the roster lists it, then the first listed type with a known
// codec, then A-law. With types 4 and 0 listed, a request for 2 gets the codec of type 4.
EMediaCodec CMediaHub::TalkCodec(int audioType) const
{
    auto codecOf = [](int type) {
        switch (type) {
        case 2: return EMediaCodec::G711A;
        case 4: return EMediaCodec::G711U;
        case 0:
        case 1: return EMediaCodec::Pcm;
        default: return EMediaCodec::None;
        }
    };
    for (const RosterTalk& t : m_r.talk)
        if (t.audioType == audioType && codecOf(audioType) != EMediaCodec::None)
            return codecOf(audioType);
    for (const RosterTalk& t : m_r.talk)
        if (codecOf(t.audioType) != EMediaCodec::None)
            return codecOf(t.audioType);
    return EMediaCodec::G711A;
}

EMediaCodec CMediaHub::AudioCodec() const
{
    for (const RosterTalk& t : m_r.talk)
        if (t.audioType == 2 || t.audioType == 4)
            return t.audioType == 4 ? EMediaCodec::G711U : EMediaCodec::G711A;
    return EMediaCodec::G711A;
}

void CMediaHub::CountTalk(bool good, int bytes)
{
    if (good)
        ++m_talkPackets;
    else
        ++m_talkBad;
    // Bad packets count towards the bytes as well.
    m_talkBytes += bytes;
}

int CMediaHub::RegisterStream(CSimStream* stream)
{
    const int id = m_nextId++;
    stream->SetId(id);
    stream->setParent(this);
    m_streams.insert(id, stream);
    // The signal comes from the stream itself, whose code may still be running, so it leaves the
    // table at once but is deleted later.
    connect(stream, &CSimStream::ended, this, [this](CSimStream* s) {
        m_streams.remove(s->Id());
        s->deleteLater();
    });
    // With the stream as context, the timer is dropped when the stream is deleted earlier.
    QTimer::singleShot(kAttachWaitMs, stream, [stream] {
        if (!stream->Attached())
            stream->End(-1, QStringLiteral("no stream connection within %1 ms").arg(kAttachWaitMs));
    });
    return id;
}

void CMediaHub::Reply(CDeviceConnection* conn, uint32_t seq, int32_t result, const std::vector<uint8_t>& data)
{
    // The connection may go away during the reply delay; the answer is then dropped.
    QPointer<CDeviceConnection> guard(conn);
    m_device->Later(conn, [guard, seq, result, data] {
        if (guard)
            guard->Socket()->Reply(seq, result, data);
    });
}

bool CMediaHub::HandleRequest(CDeviceConnection* conn, const Frame& f)
{
    Reader r(f.payload);
    switch (f.type) {
    case kStreamOpen: {
        int32_t kind = 0, channel = 0, stream = 0;
        std::vector<uint8_t> extra;
        r.I32(kind);
        r.I32(channel);
        r.I32(stream);
        r.Blob(extra, 1024);
        // One check after all the reads covers each of them.
        if (!r.Ok()) {
            Reply(conn, f.seq, 0);
            return true;
        }
        if (kind == kStreamLive) {
            if (channel < 0 || channel >= m_r.channels) {
                qInfo().noquote() << "devsim: device" << m_r.id << "has no channel" << channel;
                Reply(conn, f.seq, NORV_ERR_OPEN_CHANNEL);
                return true;
            }
            // Any stream type other than sub is served as main.
            auto* s = new CLiveStream(this, conn, channel,
                                      stream == NORV_STREAM_SUB ? NORV_STREAM_SUB : NORV_STREAM_MAIN);
            // The stream is in the table before the answer is even queued, so the id is valid by
            // the time the client learns it.
            Reply(conn, f.seq, 1, IdData(RegisterStream(s)));
            return true;
        }
        if (kind == kStreamTalk) {
            if (m_r.talk.isEmpty()) {
                Reply(conn, f.seq, 0);
                return true;
            }
            TALK_PARAM param{};
            // Only a block of exactly the right size is taken as the parameters; otherwise the
            // first talk type of the roster applies.
            if (extra.size() == sizeof param)
                std::memcpy(&param, extra.data(), sizeof param);
            else
                param.audioType = m_r.talk.first().audioType;
            auto* s = new CTalkStream(this, conn, TalkCodec(param.audioType));
            Reply(conn, f.seq, 1, IdData(RegisterStream(s)));
            return true;
        }
        Reply(conn, f.seq, 0);
        return true;
    }
    case kStreamClose: {
        int32_t id = 0;
        CSimStream* s = r.I32(id) ? m_streams.value(id) : nullptr;
        // Only the connection that opened a stream may end it.
        if (s && s->Owner() == conn)
            s->End(-1, QStringLiteral("closed by the client"));
        Reply(conn, f.seq, s ? 1 : 0);
        return true;
    }
    case kStreamControl: {
        int32_t id = 0, code = 0, value = 0;
        r.I32(id);
        r.I32(code);
        r.I32(value);
        // The cast gives null for an unknown id and for streams that are not live, so both are
        // answered with 0.
        auto* live = qobject_cast<CLiveStream*>(r.Ok() ? m_streams.value(id) : nullptr);
        const bool ok = live && live->Owner() == conn && code == kControlAudio;
        if (ok)
            live->SetAudio(value != 0);
        Reply(conn, f.seq, ok ? 1 : 0);
        return true;
    }
    default: return false;
    }
}

CSimStream* CMediaHub::Attach(CDeviceConnection* conn, const Frame& f, const std::vector<uint8_t>& nonce)
{
    Reader r(f.payload);
    int32_t id = 0;
    std::vector<uint8_t> clientNonce, proof;
    r.I32(id);
    r.Blob(clientNonce, 256);
    r.Blob(proof, 64);
    CSimStream* s = r.Ok() ? m_streams.value(id) : nullptr;
    // A stream takes one connection in its life, and its owner must still be there because the key
    // comes from it.
    if (!s || s->Attached() || s->IsEnded() || !s->Owner() || clientNonce.size() < 16) {
        qInfo().noquote() << "devsim: device" << m_r.id << "refuses to attach stream" << id << "(unknown or taken)";
        return nullptr;
    }
    const std::vector<uint8_t>& key = s->Owner()->StreamKey();
    // The proof covers both nonces and the id, so one made for another stream or with another
    // nonce does not match.
    if (key.empty() || !SameBytes(proof, StreamAttachProof(key, nonce, clientNonce, id))) {
        qInfo().noquote() << "devsim: device" << m_r.id << "refuses to attach stream" << id << "(wrong proof)";
        return nullptr;
    }
    // Sent directly, without the reply delay, and before Attach: the stream may start sending on
    // this socket at once, and the answer has to come first.
    conn->Socket()->Reply(f.seq, 1);
    s->Attach(conn->Socket());
    return s;
}

void CMediaHub::ConnectionGone(CDeviceConnection* conn)
{
    // A copy, because End can remove the stream from the table during the loop.
    const QList<CSimStream*> streams = m_streams.values();
    // Streams whose owner is already gone are ended too.
    for (CSimStream* s : streams)
        if (s->Owner() == conn || !s->Owner())
            s->End(-1, QStringLiteral("the session of the stream ended"));
}

// Calls fn for the channel's live streams that have not ended and returns how many there were; the
// commands report that number. It works on a copy because fn may end the stream.
template <typename F>
int CMediaHub::ForLive(int channel, F fn)
{
    int n = 0;
    const QList<CSimStream*> streams = m_streams.values();
    for (CSimStream* s : streams)
        if (auto* live = qobject_cast<CLiveStream*>(s); live && live->Channel() == channel && !live->IsEnded()) {
            fn(live);
            ++n;
        }
    return n;
}

// The first argument is the command and the third the channel, counted from 0. A branch returns
// only when its arguments fit; everything else falls through to the error at the end.
QString CMediaHub::Command(const QStringList& a, bool& handled)
{
    handled = true;
    const QString cmd = a.value(0);
    bool chOk = false;
    const int ch = a.value(2).toInt(&chOk);
    const bool channelOk = chOk && ch >= 0 && ch < m_r.channels;
    if (cmd == QLatin1String("streams") && a.size() == 2) {
        QStringList lines;
        for (CSimStream* s : m_streams)
            lines << s->Describe();
        return QStringLiteral("OK %1 %2").arg(m_streams.size()).arg(lines.join(QLatin1Char(';')));
    }
    if (cmd == QLatin1String("talk") && a.size() == 2)
        return QStringLiteral("OK packets=%1 bad=%2 bytes=%3").arg(m_talkPackets).arg(m_talkBad).arg(m_talkBytes);
    if (cmd == QLatin1String("stream-stall") && a.size() == 4 && channelOk
        && (a[3] == QLatin1String("on") || a[3] == QLatin1String("off"))) {
        if (a[3] == QLatin1String("on"))
            m_stalled.insert(ch);
        else
            m_stalled.remove(ch);
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("download-stall") && a.size() == 4 && channelOk) {
        bool ok = false;
        const int percent = a[3].toInt(&ok);
        if (a[3] == QLatin1String("off")) {
            m_downloadStall.remove(ch);
            return QStringLiteral("OK");
        }
        // Only 1 to 99 are accepted; a stall is lifted with "off", not with 0.
        if (ok && percent > 0 && percent < 100) {
            m_downloadStall.insert(ch, percent);
            return QStringLiteral("OK");
        }
    }
    if (cmd == QLatin1String("stream-break") && a.size() == 3 && channelOk)
        return QStringLiteral("OK %1").arg(
            ForLive(ch, [](CLiveStream* s) { s->End(NORV_STREAM_ENDED, QStringLiteral("break injected")); }));
    if (cmd == QLatin1String("stream-switch") && a.size() == 3 && channelOk)
        return QStringLiteral("OK %1").arg(ForLive(ch, [](CLiveStream* s) { s->Switch(); }));
    if (cmd == QLatin1String("stream-garble") && a.size() == 3 && channelOk)
        return QStringLiteral("OK %1").arg(ForLive(ch, [](CLiveStream* s) { s->Garble(); }));
    // Separates a known command with bad arguments, answered with the error below, from one that
    // belongs elsewhere.
    handled = cmd == QLatin1String("streams") || cmd == QLatin1String("talk")
        || cmd.startsWith(QLatin1String("stream-")) || cmd == QLatin1String("download-stall");
    return QStringLiteral("ERR bad command or channel: ") + a.join(QLatin1Char(' ')).left(200);
}

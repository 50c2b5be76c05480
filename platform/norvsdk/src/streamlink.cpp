#include "streamlink.h"

#include "authcode.h"
#include "norvcodec.h"
#include "waitsettings.h"

#include <cstdio>

using namespace norvwire;

namespace {
// Kernel receive buffer of a stream connection: small, so a stuck consumer is felt by the device
// soon (on loopback a small window costs no throughput).
constexpr int kStreamReceiveBuffer = 32 * 1024;

int32_t ReadI32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
} // namespace

CStreamLink::CStreamLink(std::shared_ptr<CDeviceSession> session, int32_t streamId, SHandlers handlers)
    : m_session(session), m_loginId(session->LoginId()), m_streamId(streamId), m_handlers(std::move(handlers))
{
}

CStreamLink::~CStreamLink()
{
    Close();
}

int CStreamLink::LoginId() const
{
    return m_loginId;
}

std::shared_ptr<CStreamLink> CStreamLink::Open(const std::shared_ptr<CDeviceSession>& session, uint16_t openType,
                                               const std::vector<uint8_t>& args, SHandlers handlers, int& error,
                                               std::vector<uint8_t>* replyData)
{
    if (!session) {
        error = NORV_ERR_NETWORK;
        return nullptr;
    }
    int32_t result = 0;
    std::vector<uint8_t> data;
    if (!session->Call(openType, args, result, data)) {
        error = session->Conn().IsClosed() ? NORV_ERR_NETWORK : NORV_ERR_TIMEOUT;
        return nullptr;
    }
    if (result != 1 || data.size() < 4) {
        error = result == 0 || result == 1 ? NORV_ERR_OPEN_CHANNEL : result;
        return nullptr;
    }
    const int32_t streamId = ReadI32(data.data());
    if (replyData)
        replyData->assign(data.begin() + 4, data.end());

    std::shared_ptr<CStreamLink> link(new CStreamLink(session, streamId, std::move(handlers)));
    auto refuse = [&](int e) {
        // Frees the stream the device keeps waiting for its connection.
        Writer w;
        w.I32(streamId);
        int32_t r;
        std::vector<uint8_t> d;
        session->Call(kStreamClose, w.Data(), r, d);
        error = e;
        return nullptr;
    };
    ClientConn::ConnectResult cr;
    std::vector<uint8_t> nonce;
    auto conn = ClientConn::Connect(session->Host(), session->Port(), CWaitSettings::ConnectMs(), cr, nonce);
    if (!conn)
        return refuse(cr == ClientConn::TimedOut ? NORV_ERR_TIMEOUT : NORV_ERR_NETWORK);
    const std::vector<uint8_t> clientNonce = RandomNonce();
    Writer w;
    w.I32(streamId).Blob(clientNonce).Blob(StreamAttachProof(session->StreamKey(), nonce, clientNonce, streamId));
    Frame reply;
    if (!conn->RoundTripSync(kStreamAttach, w.Data(), CWaitSettings::ReplyMs(), reply) || reply.type != kReply
        || reply.payload.size() < 4 || ReadI32(reply.payload.data()) != 1) {
        std::fprintf(stderr, "norv: %s: stream %d not attached\n", conn->Peer().c_str(), int(streamId));
        conn->Close();
        return refuse(conn->IsClosed() ? NORV_ERR_NETWORK : NORV_ERR_TIMEOUT);
    }
    conn->SetReceiveBuffer(kStreamReceiveBuffer);
    // The device's first picture may wait for our acknowledgement of its answer (Nagle on its
    // side, a delayed acknowledgement on ours, both about 40 ms): acknowledge it now.
    conn->AcknowledgeNow();
    link->m_conn = conn;
    // The reader thread may outlive the link (a handler can drop the last reference): it holds
    // only a weak reference.
    std::weak_ptr<CStreamLink> weak = link;
    conn->Start(
        [weak](const Frame& f) {
            if (auto l = weak.lock())
                l->OnFrame(f);
        },
        [weak](const std::string&) {
            if (auto l = weak.lock())
                l->OnClosed();
        });
    return link;
}

void CStreamLink::OnFrame(const Frame& f)
{
    if (m_stopped)
        return;
    if (f.type == kStreamData) {
        // i32 data type, then a blob: the bytes go out without a copy.
        if (f.payload.size() < 8)
            return;
        const int32_t dataType = ReadI32(f.payload.data());
        const uint32_t length = uint32_t(ReadI32(f.payload.data() + 4));
        if (length > f.payload.size() - 8 || length == 0)
            return;
        if (m_handlers.onData)
            m_handlers.onData(dataType, const_cast<uint8_t*>(f.payload.data()) + 8, int(length));
    } else if (f.type == kStreamStatus) {
        Reader r(f.payload);
        int32_t status = 0;
        if (r.I32(status))
            m_status = status;
    } else if (m_handlers.onPush) {
        m_handlers.onPush(f);
    }
}

void CStreamLink::OnClosed()
{
    if (m_stopped.exchange(true))
        return;
    const int status = m_status.load();
    if (m_handlers.onEnded)
        m_handlers.onEnded(status >= 0 ? status : NORV_STREAM_LOST);
}

bool CStreamLink::Send(uint16_t type, const std::vector<uint8_t>& payload)
{
    return !m_stopped && m_conn && m_conn->Send(type, payload);
}

bool CStreamLink::Request(uint16_t type, const std::vector<uint8_t>& args, int32_t& result, std::vector<uint8_t>& data)
{
    auto s = m_session.lock();
    if (!s || m_stopped)
        return false;
    Writer w;
    w.I32(m_streamId);
    std::vector<uint8_t> payload = w.Data();
    payload.insert(payload.end(), args.begin(), args.end());
    return s->Call(type, payload, result, data);
}

bool CStreamLink::Control(int32_t code, int32_t value)
{
    Writer w;
    w.I32(code).I32(value);
    int32_t result = 0;
    std::vector<uint8_t> data;
    return Request(kStreamControl, w.Data(), result, data) && result == 1;
}

void CStreamLink::Abort()
{
    if (m_conn)
        m_conn->Abort("the device session ended");
}

void CStreamLink::Close()
{
    const bool wasRunning = !m_stopped.exchange(true);
    if (wasRunning) {
        if (auto s = m_session.lock()) {
            // Without waiting for the answer: closing the connection ends the stream anyway.
            Writer w;
            w.I32(m_streamId);
            s->Conn().Send(kStreamClose, w.Data());
        }
    }
    if (m_conn)
        m_conn->Close();
}

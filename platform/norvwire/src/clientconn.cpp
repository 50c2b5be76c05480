/*
 * Runs the client end of a framed TCP connection, in two phases. Connect opens the socket and
 * reads the server's challenge, and until Start is called the caller reads frames itself through
 * the synchronous calls. After Start a reader thread owns the receiving side: it hands replies to
 * waiting Request calls by sequence number, answers pings and passes other frames to the push
 * handler. m_mutex guards the pending requests and the abort reason, m_writeMutex keeps outgoing
 * frames whole, and m_threadMutex guards the thread handle.
 */
#include "clientconn.h"

#include "keptthreads.h"
#include "norvcodec.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvwire {

namespace {
// The connections' reader threads: a closed connection's thread waits for the next one.
CKeptThreads& ReaderThreads()
{
    // Never destroyed: a connection may still close while the process ends.
    static CKeptThreads* threads = new CKeptThreads();
    return *threads;
}
} // namespace

int64_t ClientConn::NowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so deadlines built on it hold.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ClientConn::ClientConn(int fd, std::string peer) : m_fd(fd), m_peer(std::move(peer))
{
    m_lastRx = NowMs();
}

ClientConn::~ClientConn()
{
    if (m_thread.Joinable()) {
        // The reader's job holds a reference to the connection, so the last one may be dropped on
        // the reader thread itself. Joining there would wait for itself, hence the detach.
        if (m_thread.IsCurrent())
            m_thread.Detach();
        else {
            ::shutdown(m_fd, SHUT_RDWR);
            m_thread.Join();
        }
    }
    ::close(m_fd);
}

std::shared_ptr<ClientConn> ClientConn::Connect(const std::string& host, int port, int timeoutMs, ConnectResult& result,
                                                std::vector<uint8_t>& serverNonce)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
        result = BadAddress;
        return nullptr;
    }
    sa.sin_port = htons(uint16_t(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        result = Refused;
        return nullptr;
    }
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(fd);
        result = Refused;
        return nullptr;
    }
    if (rc != 0) {
        // The non-blocking connect is still under way; the socket turns writable when the attempt
        // ends, whether it succeeded or not.
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, timeoutMs);
        if (rc <= 0) {
            ::close(fd);
            result = TimedOut;
            return nullptr;
        }
        // Being writable does not mean connected: SO_ERROR holds the outcome, and 0 means success.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            ::close(fd);
            result = Refused;
            return nullptr;
        }
    }
    // Back to blocking; writes get a bound so a stalled peer cannot hang a caller.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // From here the connection owns the descriptor, so the failure paths below just drop conn and
    // its destructor closes it.
    std::shared_ptr<ClientConn> conn(new ClientConn(fd, host + ":" + std::to_string(port)));
    Frame f;
    if (!conn->ReadFrameSync(timeoutMs, f)) {
        // ReadFrameSync sets m_closed when the peer ended the connection or sent a bad frame; if
        // it is still clear, the time ran out.
        result = conn->m_closed ? Refused : TimedOut;
        return nullptr;
    }
    Reader r(f.payload);
    // The server speaks first, and its nonce must be 16 to 64 bytes long.
    if (f.type != kChallenge || !r.Blob(serverNonce, 64) || serverNonce.size() < 16) {
        std::fprintf(stderr, "norv: %s: expected a challenge, got message type %u; closing\n", conn->m_peer.c_str(),
                     f.type);
        result = Refused;
        return nullptr;
    }
    result = Connected;
    return conn;
}

bool ClientConn::ReadFrameSync(int timeoutMs, Frame& out)
{
    // One deadline covers the whole frame, so a peer that sends it in small pieces cannot stretch
    // the wait.
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Buffered bytes are tried before the socket, since one recv may have brought several
        // frames.
        switch (m_reader.Next(out)) {
        case FrameReader::Ready: m_lastRx = NowMs(); return true;
        case FrameReader::Error:
            std::fprintf(stderr, "norv: %s: %s; closing connection\n", m_peer.c_str(), m_reader.ErrorText().c_str());
            m_closed = true;
            return false;
        case FrameReader::NeedMore: break;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        uint8_t buf[16384];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (m_reader.Buffered() > 0)
                std::fprintf(stderr, "norv: %s: connection ended inside a frame\n", m_peer.c_str());
            m_closed = true;
            return false;
        }
        m_reader.Feed(buf, size_t(n));
    }
}

uint32_t ClientConn::NextSeq()
{
    // Zero is skipped: when the 32-bit counter wraps, 4294967295 is followed by 1.
    uint32_t s;
    do
        s = ++m_seq;
    while (s == 0);
    return s;
}

// Reads the socket on the caller's thread, so it belongs before Start; later it would compete with
// ReaderLoop for m_reader and the incoming bytes. Frames with another sequence number that arrive
// meanwhile are dropped.
bool ClientConn::RoundTripSync(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, Frame& reply)
{
    const uint32_t seq = NextSeq();
    if (!Send(type, payload, seq))
        return false;
    const int64_t deadline = NowMs() + timeoutMs;
    while (!m_closed) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !ReadFrameSync(int(left), reply))
            return false;
        if (reply.seq == seq)
            return true;
    }
    return false;
}

bool ClientConn::Send(uint16_t type, const std::vector<uint8_t>& payload, uint32_t seq)
{
    if (m_closed)
        return false;
    const std::vector<uint8_t> bytes = EncodeFrame(type, seq, payload);
    // Held until the whole frame is out, since send may take only part of it and another thread's
    // frame must not land in between.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        off += size_t(n);
    }
    return true;
}

void ClientConn::SetReceiveBuffer(int bytes)
{
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void ClientConn::AcknowledgeNow()
{
    // Linux does not keep TCP_QUICKACK set for good, so this has to be repeated whenever prompt
    // acknowledgements matter.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

void ClientConn::Start(PushHandler onPush, CloseHandler onClosed)
{
    // The handlers are stored before the thread starts, because ReaderLoop reads them without a
    // lock.
    m_onPush = std::move(onPush);
    m_onClosed = std::move(onClosed);
    // The copy in the job keeps the connection alive while the reader runs. The connection must
    // already be held by a shared_ptr, or this throws.
    auto self = shared_from_this();
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_thread = ReaderThreads().Start([self] { self->ReaderLoop(); });
}

// Waits for the reader thread to deliver the reply, so it needs Start first. Called from the push
// handler, which runs on that same thread, it could not be answered and would wait until the
// timeout.
bool ClientConn::Request(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, int32_t& result,
                         std::vector<uint8_t>& data)
{
    auto pending = std::make_shared<Pending>();
    const uint32_t seq = NextSeq();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return false;
        // Registered before sending, so that even an immediate reply finds its entry.
        m_pending[seq] = pending;
    }
    bool ok = Send(type, payload, seq);
    std::unique_lock<std::mutex> lock(m_mutex);
    // A negative timeout means 30 seconds. Closing also ends the wait, but a reply that was
    // already delivered still counts as success.
    if (ok)
        ok = m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 30000 : timeoutMs), [&] {
            return pending->done || m_closed.load();
        }) && pending->done;
    // Removed on every outcome, so a reply that comes after the timeout finds no entry and is
    // dropped.
    m_pending.erase(seq);
    if (!ok)
        return false;
    result = pending->result;
    data = std::move(pending->data);
    return true;
}

void ClientConn::ReaderLoop()
{
    std::string reason = "connection closed by the device";
    uint8_t buf[65536];
    for (;;) {
        Frame f;
        FrameReader::Status st;
        while ((st = m_reader.Next(f)) == FrameReader::Ready) {
            m_lastRx = NowMs();
            if (f.type == kReply) {
                int32_t r = 0;
                std::vector<uint8_t> d;
                const uint8_t* p = f.payload.data();
                // A reply holds a little-endian result in bytes 0 to 3 and data from byte 8; bytes
                // 4 to 7 are skipped. A 12-byte payload thus gives the result and 4 data bytes,
                // and one shorter than 4 bytes gives result 0.
                if (f.payload.size() >= 4)
                    r = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
                if (f.payload.size() >= 8)
                    d.assign(f.payload.begin() + 8, f.payload.end());
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_pending.find(f.seq);
                if (it != m_pending.end()) {
                    it->second->result = r;
                    it->second->data = std::move(d);
                    it->second->done = true;
                    m_cond.notify_all();
                }
            } else if (f.type == kPing) {
                // The pong carries the ping's sequence number so the peer can match them.
                Send(kPong, {}, f.seq);
            } else if (f.type == kPong) {
                // m_lastRx already moved on
            } else if (m_onPush) {
                // Runs on the reader thread without m_mutex held; while the handler works, no
                // replies are delivered.
                m_onPush(f);
            }
        }
        if (st == FrameReader::Error) {
            reason = "bad frame from the device (" + m_reader.ErrorText() + ")";
            break;
        }
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                reason = std::string("network error");
            if (m_reader.Buffered() > 0)
                reason += " inside a frame";
            break;
        }
        m_reader.Feed(buf, size_t(n));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After Abort, recv merely sees a shut socket, so the stored reason replaces the generic
        // one.
        if (!m_abortReason.empty())
            reason = m_abortReason;
    }
    Finish(reason);
}

void ClientConn::Finish(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under m_mutex so that a Request either sees the flag before it registers or is woken
        // by the notify.
        m_closed = true;
        m_cond.notify_all();
    }
    ::shutdown(m_fd, SHUT_RDWR);
    // The exchange lets the log line and close handler run at most once, and not at all when Close
    // came first.
    if (!m_userClosed.exchange(true)) {
        std::fprintf(stderr, "norv: %s: %s\n", m_peer.c_str(), reason.c_str());
        if (m_onClosed)
            m_onClosed(reason);
    }
}

// Ends the connection without waiting: the shutdown wakes the reader, which then runs Finish and
// reports the first reason given here to the close handler.
void ClientConn::Abort(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_abortReason.empty())
            m_abortReason = reason;
    }
    ::shutdown(m_fd, SHUT_RDWR);
}

void ClientConn::Close(uint16_t farewellType)
{
    // Set first so that Finish stays silent about a close the caller asked for. The farewell must
    // go out before m_closed is set, because Send refuses afterwards.
    m_userClosed = true;
    if (farewellType != 0)
        Send(farewellType, {});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_cond.notify_all();
    }
    ::shutdown(m_fd, SHUT_RDWR);
    // The reader's end may drop the last other reference while we wait for it, and two closes
    // may meet: the job is taken out under a lock and joined on our own copy, with us kept alive.
    const auto keep = weak_from_this().lock();
    CKeptThreads::CJob reader;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        // On the reader's own thread the job stays in m_thread, since joining it there would never
        // return; the destructor deals with it.
        if (m_thread.Joinable() && !m_thread.IsCurrent())
            reader = std::move(m_thread);
    }
    if (reader.Joinable())
        reader.Join();
}

} // namespace norvwire

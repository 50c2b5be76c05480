#pragma once
// One client TCP connection to the simulator (plain POSIX sockets and one reader thread, so
// callers need no event loop). Requests wait for the reply of the same sequence number.
#include "keptthreads.h"
#include "norvframe.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace norvwire {

class ClientConn : public std::enable_shared_from_this<ClientConn>
{
public:
    enum ConnectResult {
        Connected,
        Refused,
        TimedOut,
        BadAddress
    };

    // Connects and reads the peer's challenge (its nonce) before returning.
    static std::shared_ptr<ClientConn> Connect(const std::string& host, int port, int timeoutMs, ConnectResult& result,
                                               std::vector<uint8_t>& serverNonce);
    ~ClientConn();
    ClientConn(const ClientConn&) = delete;
    ClientConn& operator=(const ClientConn&) = delete;

    // Before Start(): one synchronous request and its reply on the caller's thread.
    bool RoundTripSync(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, Frame& reply);

    using PushHandler = std::function<void(const Frame&)>;
    using CloseHandler = std::function<void(const std::string& reason)>;
    // Starts the reader thread; handlers run on it. onClosed runs once, only when the peer or
    // the network ended the connection (not after Close()).
    void Start(PushHandler onPush, CloseHandler onClosed);

    // Request and wait for its kReply. False when the connection is closed or the wait ends.
    bool Request(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, int32_t& result,
                 std::vector<uint8_t>& data);
    bool Send(uint16_t type, const std::vector<uint8_t>& payload, uint32_t seq = 0);
    // Ends the connection without a close report; a non-zero farewell type is sent first.
    void Close(uint16_t farewellType = 0);
    // Ends the connection as if the network had dropped it (keep-alive expiry).
    void Abort(const std::string& reason);

    // Caps the kernel's receive buffer (stream connections: a slow reader is felt by the sender soon).
    void SetReceiveBuffer(int bytes);
    // Acknowledges what came in at once instead of with the kernel's delayed acknowledgement.
    void AcknowledgeNow();

    bool IsClosed() const { return m_closed.load(); }
    int64_t LastReceiveMs() const { return m_lastRx.load(); }
    const std::string& Peer() const { return m_peer; }
    static int64_t NowMs();

private:
    explicit ClientConn(int fd, std::string peer);
    bool ReadFrameSync(int timeoutMs, Frame& out);
    void ReaderLoop();
    void Finish(const std::string& reason);
    uint32_t NextSeq();

    struct Pending
    {
        bool done = false;
        int32_t result = 0;
        std::vector<uint8_t> data;
    };

    int m_fd;
    std::string m_peer;
    FrameReader m_reader;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<uint32_t, std::shared_ptr<Pending>> m_pending;
    std::atomic<uint32_t> m_seq{0};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_userClosed{false};
    std::atomic<int64_t> m_lastRx{0};
    std::string m_abortReason;
    std::mutex m_threadMutex; // who takes m_thread to join it
    CKeptThreads::CJob m_thread;
    PushHandler m_onPush;
    CloseHandler m_onClosed;
};

} // namespace norvwire

/*
 * Holds the state that the entry points share: sessions and streams by handle, message callbacks
 * by kind, the service endpoint and the cloud tokens. Login proves the password on a new
 * connection, registers the session and then starts the connection's handlers, which turn alarms
 * and a lost connection into callbacks. One background thread pings the sessions and aborts those
 * that fall silent. m_mutex guards the tables, m_cbMutex the callbacks and m_kaMutex the thread's
 * stop flag. Entries are copied or taken out under the lock and closed after it is released,
 * because the closing handlers lock m_mutex themselves.
 */
#include "sdkcontext.h"

#include "authcode.h"
#include "norvcodec.h"
#include "takeentry.h"
#include "waitsettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Logins and streams both draw their numbers from this one source.
extern "C" int norv_next_handle(void);

using namespace norvwire;

namespace {
// How many callbacks are running on this thread, nested ones included. SetCallback uses it to
// leave its own callers out of the wait.
thread_local int t_inCallback = 0;

} // namespace

CSdkContext& CSdkContext::Get()
{
    static CSdkContext ctx;
    return ctx;
}

CSdkContext::CSdkContext()
{
    m_replyWaitMs = CWaitSettings::ReplyMs();
    m_connectWaitMs = CWaitSettings::ConnectMs();
}

CSdkContext::~CSdkContext()
{
    Shutdown();
}

void CSdkContext::Init(int sdkNumber)
{
    m_sdkNumber = sdkNumber;
}

// The keep-alive thread stops first, so it does not ping or abort sessions while they are being
// closed.
void CSdkContext::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_kaMutex);
        m_kaStop = true;
    }
    m_kaCond.notify_all();
    // A thread cannot join itself, so a call made on the keep-alive thread skips the join.
    if (m_keepAlive.joinable() && m_keepAlive.get_id() != std::this_thread::get_id())
        m_keepAlive.join();
    std::map<int, std::shared_ptr<CDeviceSession>> sessions;
    std::map<int, std::shared_ptr<CStreamLink>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping empties the tables in one step under the lock. The closes below then run
        // without it, and a second Shutdown finds nothing left to close.
        sessions.swap(m_sessions);
        streams.swap(m_streams);
    }
    for (auto& l : streams)
        l.second->Close();
    for (auto& s : sessions)
        s.second->Conn().Close();
    std::lock_guard<std::mutex> lock(m_kaMutex);
    // Cleared so that a later Login can start a new thread; with the flag still set, its loop
    // would end at once.
    m_kaStop = false;
}

int CSdkContext::Login(const char* address, int port, const char* user, const char* password, DEVICE_LOGIN_INFO* info,
                       int* error, int connectionType)
{
    auto fail = [error](int e) {
        if (error)
            *error = e;
        return 0;
    };
    if (!address)
        return fail(NORV_ERR_HOST_NOT_FOUND);
    if (!user || !*user)
        return fail(NORV_ERR_NO_USER);
    ClientConn::ConnectResult cr;
    std::vector<uint8_t> serverNonce;
    auto conn = ClientConn::Connect(address, port, m_connectWaitMs, cr, serverNonce);
    if (!conn) {
        switch (cr) {
        case ClientConn::BadAddress: return fail(NORV_ERR_HOST_NOT_FOUND);
        case ClientConn::TimedOut: return fail(NORV_ERR_TIMEOUT);
        default: return fail(NORV_ERR_NETWORK);
        }
    }
    // A fresh nonce for each login. The request carries a proof computed from the password, both
    // nonces and the user name, not the password itself.
    const std::vector<uint8_t> clientNonce = RandomNonce();
    Writer w;
    w.Str(user)
        .Blob(clientNonce)
        .Blob(LoginProof(password ? password : "", serverNonce, clientNonce, user))
        .I32(connectionType);
    Frame reply;
    // Runs before Start, so this answer is read right here and not by the frame handler installed
    // below.
    if (!conn->RoundTripSync(kLogin, w.Data(), m_replyWaitMs, reply))
        return fail(conn->IsClosed() ? NORV_ERR_NETWORK : NORV_ERR_TIMEOUT);
    Reader r(reply.payload);
    int32_t ok = 0, err = 0, keepAlive = 0;
    DEVICE_LOGIN_INFO out{};
    // The single reads go unchecked; Ok() after all fifteen values catches an answer that was too
    // short.
    r.I32(ok);
    r.I32(err);
    for (int i = 0; i < 12; ++i)
        r.I32(out.v[i]);
    r.I32(keepAlive);
    if (reply.type != kLoginReply || !r.Ok()) {
        std::fprintf(stderr, "norv: %s: malformed login answer; closing\n", conn->Peer().c_str());
        return fail(NORV_ERR_NETWORK);
    }
    if (!ok)
        return fail(err);
    // Written only after a successful login; on failure the caller's struct stays as it was.
    if (info)
        *info = out;
    const int id = norv_next_handle();
    // An interval of 0 would make the keep-alive loop abort the session almost at once, so values
    // that are not positive become 5000 ms.
    auto session = std::make_shared<CDeviceSession>(id, conn, keepAlive > 0 ? keepAlive : 5000);
    // Streams open connections of their own, so the session keeps the address and a key derived
    // from this login's nonces.
    session->SetStreamEndpoint(address, port,
                               StreamSessionKey(password ? password : "", serverNonce, clientNonce, user));
    {
        // Must come before Start: a connection lost right away erases this entry, and an entry
        // added after that would never leave the table.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[id] = session;
    }
    // The session holds the connection and the connection holds the handler, so a shared pointer
    // in the handler would keep all three alive forever.
    std::weak_ptr<CDeviceSession> weak = session;
    conn->Start(
        [this, id, weak](const Frame& f) {
            Reader pr(f.payload);
            if (f.type == kAlarm) {
                int32_t type = 0;
                std::vector<uint8_t> states;
                if (pr.I32(type) && pr.Blob(states, 256))
                    RaiseDeviceMessage(id, type, states);
            } else if (f.type == kUpgradeProgress) {
                int32_t st = 0, cur = 0, tot = 0;
                pr.I32(st);
                pr.I32(cur);
                pr.I32(tot);
                auto s = weak.lock();
                if (s && pr.Ok())
                    s->ReportUpgrade(st, cur, tot);
            }
        },
        [this, id](const std::string&) {
            {
                // Erased before the disconnect callback, so a Find made from inside it no longer
                // returns the dead session. After a Logout the entry is already gone and the erase
                // does nothing.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sessions.erase(id);
            }
            RaiseDisconnect(id);
            // Streams cannot outlive their session, even when the device cannot tell them.
            for (auto& l : StreamsOf(id, false))
                l->Abort();
        });
    EnsureKeepAlive();
    return id;
}

void CSdkContext::Logout(int loginId)
{
    // Find and removal are one step, so of two logouts for the same login only one goes on.
    const std::shared_ptr<CDeviceSession> s = norvwire::TakeEntry(m_sessions, m_mutex, loginId);
    if (!s)
        return;
    // The session's streams end quietly with it.
    for (auto& l : StreamsOf(loginId, true))
        l->Close();
    s->Conn().Close(kLogout);
}

std::shared_ptr<CDeviceSession> CSdkContext::Find(int loginId)
{
    // The shared pointer returned keeps the session usable for the caller even if a logout removes
    // it meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(loginId);
    return it == m_sessions.end() ? nullptr : it->second;
}

void CSdkContext::SetCallback(int kind, void* callback, void* user)
{
    // Waits for running callbacks, so after clearing no call reaches the old target; a
    // callback that changes callbacks itself does not wait for itself.
    std::unique_lock<std::mutex> lock(m_cbMutex);
    m_callbacks[kind] = Callback{callback, user};
    // With two callbacks running, one of them on this thread, the counts are 2 and 1, so the wait
    // lasts until the other one returns. On a thread outside any callback it waits for 0.
    m_cbIdle.wait(lock, [this] { return m_cbRunning <= t_inCallback; });
}

// Each true result must be paired with ReleaseCallback on the same thread, or a later SetCallback
// waits forever. The pointers are copied out so that the call itself runs without m_cbMutex.
bool CSdkContext::TakeCallback(int kind, void*& fn, void*& user)
{
    std::lock_guard<std::mutex> lock(m_cbMutex);
    auto it = m_callbacks.find(kind);
    // Clearing a callback leaves its entry in the map with a null function, so both cases count as
    // not set.
    if (it == m_callbacks.end() || !it->second.fn)
        return false;
    fn = it->second.fn;
    user = it->second.user;
    ++m_cbRunning;
    ++t_inCallback;
    return true;
}

void CSdkContext::ReleaseCallback()
{
    std::lock_guard<std::mutex> lock(m_cbMutex);
    --m_cbRunning;
    --t_inCallback;
    m_cbIdle.notify_all();
}

void CSdkContext::RaiseDisconnect(int loginId)
{
    void *fn, *user;
    if (!TakeCallback(NORV_MSG_DISCONNECT, fn, user))
        return;
    // Callbacks are stored as void*, so the function registered under a kind must have exactly the
    // type that kind is cast to.
    reinterpret_cast<NORV_DISCONNECT_CB>(fn)(loginId, 0, 0, user);
    ReleaseCallback();
}

void CSdkContext::RaiseDeviceMessage(int loginId, int kind, const std::vector<uint8_t>& data)
{
    void *fn, *user;
    if (!TakeCallback(NORV_MSG_DEVICE, fn, user))
        return;
    std::vector<uint8_t> copy = data; // the callee may write into it
    reinterpret_cast<NORV_DEVICE_MSG_CB>(fn)(loginId, kind, copy.data(), int(copy.size()), user);
    ReleaseCallback();
}

void CSdkContext::RaiseStreamMessage(int playHandle, int status)
{
    void *fn, *user;
    if (!TakeCallback(NORV_MSG_STREAM, fn, user))
        return;
    reinterpret_cast<NORV_STREAM_MSG_CB>(fn)(playHandle, status, user);
    ReleaseCallback();
}

int CSdkContext::NewHandle()
{
    return norv_next_handle();
}

void CSdkContext::AddStream(int handle, std::shared_ptr<CStreamLink> link)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams[handle] = std::move(link);
}

std::shared_ptr<CStreamLink> CSdkContext::FindStream(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_streams.find(handle);
    return it == m_streams.end() ? nullptr : it->second;
}

// The links are copied out, so callers can close or abort them after the lock is released. Logout
// takes the entries, so the streams' own end handlers find none left; a lost connection leaves
// them for those handlers to remove.
std::vector<std::shared_ptr<CStreamLink>> CSdkContext::StreamsOf(int loginId, bool take)
{
    std::vector<std::shared_ptr<CStreamLink>> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if (it->second->LoginId() != loginId) {
            ++it;
            continue;
        }
        out.push_back(it->second);
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        it = take ? m_streams.erase(it) : std::next(it);
    }
    return out;
}

std::shared_ptr<CStreamLink> CSdkContext::TakeStream(int handle)
{
    return norvwire::TakeEntry(m_streams, m_mutex, handle);
}

void CSdkContext::SetService(const char* server, int port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null server clears the host, and ServiceCall then fails unless the environment names one.
    m_serviceHost = server ? server : "";
    m_servicePort = port;
}

bool CSdkContext::ServiceCall(uint16_t type,
                              const std::function<std::vector<uint8_t>(const std::vector<uint8_t>& nonce)>& build,
                              int waitMs, int32_t& result, std::vector<uint8_t>& data)
{
    std::string host;
    int port;
    {
        // Copied under the lock, so a slow connect does not hold up the session and stream tables.
        std::lock_guard<std::mutex> lock(m_mutex);
        host = m_serviceHost;
        port = m_servicePort;
    }
    // A test or demo may point every copy at the simulator's service without Config.ini.
    if (const char* env = std::getenv("NORVSDK_SERVICE")) {
        const std::string s(env);
        // Split at the last colon: "sim:7000" gives host "sim" and port 7000. A value without a
        // colon is ignored, and a port that is no number becomes 0 and is refused below.
        const auto colon = s.rfind(':');
        if (colon != std::string::npos) {
            host = s.substr(0, colon);
            port = std::atoi(s.c_str() + colon + 1);
        }
    }
    if (host.empty() || port <= 0)
        return false;
    ClientConn::ConnectResult cr;
    std::vector<uint8_t> nonce;
    auto conn = ClientConn::Connect(host, port, m_connectWaitMs, cr, nonce);
    if (!conn)
        return false;
    Frame reply;
    // The request is built only now because it may have to answer the nonce of this very
    // connection. A wait of 0 or less means the default reply wait.
    const bool ok = conn->RoundTripSync(type, build(nonce), waitMs > 0 ? waitMs : m_replyWaitMs, reply);
    conn->Close();
    if (!ok || reply.type != kReply)
        return false;
    Reader r(reply.payload);
    if (!r.I32(result))
        return false;
    data.clear();
    // The data starts after the first 8 bytes: a payload of 20 gives 12 bytes, one of 8 or fewer
    // gives none.
    if (reply.payload.size() > 8)
        data.assign(reply.payload.begin() + 8, reply.payload.end());
    // True means only that an answer arrived; whether the service accepted the request is in
    // result.
    return true;
}

std::string CSdkContext::CloudToken(int platform)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A platform without a login gets an empty token; the lookup adds that entry to the map, so
    // even this read needs the lock.
    return m_cloudTokens[platform];
}

void CSdkContext::SetCloudToken(int platform, const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cloudTokens[platform] = token;
}

void CSdkContext::EnsureKeepAlive()
{
    std::lock_guard<std::mutex> lock(m_kaMutex);
    // Checked under the lock, so two logins at the same time cannot start two threads.
    if (m_keepAlive.joinable())
        return;
    m_keepAlive = std::thread([this] { KeepAliveLoop(); });
}

void CSdkContext::KeepAliveLoop()
{
    std::unique_lock<std::mutex> lock(m_kaMutex);
    while (!m_kaStop) {
        // Wakes about every 50 ms, which is also how late a ping can be; Shutdown's notify cuts
        // the wait short.
        m_kaCond.wait_for(lock, std::chrono::milliseconds(50));
        if (m_kaStop)
            break;
        std::vector<std::shared_ptr<CDeviceSession>> sessions;
        {
            // The one place that takes m_mutex while holding m_kaMutex; taking them in the
            // opposite order elsewhere could deadlock.
            std::lock_guard<std::mutex> sl(m_mutex);
            for (auto& s : m_sessions)
                sessions.push_back(s.second);
        }
        // Released while pinging and aborting, so Shutdown can set the stop flag meanwhile. The
        // copied pointers keep the sessions alive.
        lock.unlock();
        const int64_t now = ClientConn::NowMs();
        for (auto& s : sessions) {
            const int interval = s->KeepAliveMs();
            // With an interval of 5000 ms, a ping goes out every 5 seconds and the session is
            // aborted once nothing has arrived for more than 15 seconds.
            if (now - s->Conn().LastReceiveMs() > 3 * int64_t(interval)) {
                s->Conn().Abort("keep-alive timeout, device silent for "
                                + std::to_string(now - s->Conn().LastReceiveMs()) + " ms");
            } else if (now - s->lastPingMs >= interval) {
                s->lastPingMs = now;
                s->Conn().Send(kPing, {});
            }
        }
        lock.lock();
    }
}

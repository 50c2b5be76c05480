/*
 * Looks up a device's address and port on a dynamic-DNS server, through C functions that work on
 * integer handles. Connecting files a shared connection in a map under the mutex; a query copies
 * the pointer out and waits for its answer without the lock.
 */
#include "ferrox.h"

#include "clientconn.h"
#include "norvcodec.h"
#include "takeentry.h"

#include <cstring>
#include <map>
#include <mutex>

using namespace norvwire;

namespace {
std::mutex g_mutex;
std::map<int, std::shared_ptr<ClientConn>> g_conns;
int g_next = 0;

// The returned copy keeps the connection object alive for a running query even if another thread
// closes the handle.
std::shared_ptr<ClientConn> Find(int handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_conns.find(handle);
    return it == g_conns.end() ? nullptr : it->second;
}
} // namespace

extern "C" {

FERROX_API int Ferrox_ConnectDDNSServer(const char* serverAddress, int port)
{
    // Errors are negated here because a positive value would pass for a handle.
    if (!serverAddress || !*serverAddress || port <= 0 || port > 65535)
        return -FERROX_ERR_INVALID_ADDRESS;
    ClientConn::ConnectResult cr;
    std::vector<uint8_t> nonce;
    auto conn = ClientConn::Connect(serverAddress, port, 3000, cr, nonce);
    if (!conn)
        return cr == ClientConn::BadAddress ? -FERROX_ERR_INVALID_ADDRESS : -FERROX_ERR_CONNECT;
    conn->Start(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (++g_next <= 0)
        g_next = 1;
    g_conns[g_next] = conn;
    return g_next;
}

FERROX_API int Ferrox_QueryDevByID(int handle, const char* identity, void* result, int timeoutMs)
{
    auto conn = Find(handle);
    if (!conn || !identity || !result)
        return FERROX_ERR_INTERNAL;
    Writer w;
    w.Str(identity);
    int32_t r = 0;
    std::vector<uint8_t> data;
    if (!conn->Request(kDdnsQuery, w.Data(), timeoutMs > 0 ? timeoutMs : 6000, r, data))
        return conn->IsClosed() ? FERROX_ERR_SEND_QUERY : FERROX_ERR_QUERY_TIMEOUT;
    if (r != 1)
        return FERROX_ERR_NOT_FOUND;
    Reader rd(data);
    std::string address;
    int32_t port = 0;
    // 67 characters leave room for the terminator in the 68-byte address field.
    if (!rd.Str(address, 67) || !rd.I32(port))
        return FERROX_ERR_INTERNAL;
    // Zeroed, so mapped, mappedPort and relay stay 0, which tells the client to use port.
    FERROX_DEVICE_INFO info{};
    CopyText(info.identity, sizeof info.identity, identity);
    CopyText(info.address, sizeof info.address, address);
    info.port = port;
    // Copied last: on an error the caller's block stays untouched.
    std::memcpy(result, &info, sizeof info);
    return FERROX_OK;
}

FERROX_API void Ferrox_Close(int handle)
{
    if (const std::shared_ptr<ClientConn> conn = norvwire::TakeEntry(g_conns, g_mutex, handle))
        conn->Close();
}

} // extern "C"

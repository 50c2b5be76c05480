#pragma once
// One logged-in device: its connection, login block and upgrade progress target.
#include "clientconn.h"
#include "norvsdk.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CDeviceSession
{
public:
    CDeviceSession(int loginId, std::shared_ptr<norvwire::ClientConn> conn, int keepAliveMs);
    int LoginId() const { return m_loginId; }
    norvwire::ClientConn& Conn() { return *m_conn; }
    int KeepAliveMs() const { return m_keepAliveMs; }

    // Request with the session's reply wait; false when the device did not answer.
    bool Call(uint16_t type, const std::vector<uint8_t>& payload, int32_t& result, std::vector<uint8_t>& data,
              int waitMs = -1);

    void SetUpgradeTarget(NORV_UPGRADE_CB cb, void* user);
    void ReportUpgrade(int state, int current, int total);

    std::atomic<int64_t> lastPingMs{0};

    // Where stream connections go and the key that proves them (derived at login, never sent).
    void SetStreamEndpoint(const std::string& host, int port, std::vector<uint8_t> key)
    {
        m_host = host;
        m_port = port;
        m_streamKey = std::move(key);
    }
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    const std::vector<uint8_t>& StreamKey() const { return m_streamKey; }

private:
    int m_loginId;
    std::shared_ptr<norvwire::ClientConn> m_conn;
    int m_keepAliveMs;
    std::string m_host;
    int m_port = 0;
    std::vector<uint8_t> m_streamKey;
    std::mutex m_mutex;
    NORV_UPGRADE_CB m_upgradeCb = nullptr;
    void* m_upgradeUser = nullptr;
};

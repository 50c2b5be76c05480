/*
 * Sends a device's requests over its connection with a bounded-below reply wait, and hands upgrade
 * progress to a callback that may be replaced from another thread.
 */
#include "devicesession.h"

#include "waitsettings.h"

#include <algorithm>

CDeviceSession::CDeviceSession(int loginId, std::shared_ptr<norvwire::ClientConn> conn, int keepAliveMs)
    : m_loginId(loginId), m_conn(std::move(conn)), m_keepAliveMs(keepAliveMs)
{
    lastPingMs = norvwire::ClientConn::NowMs();
}

bool CDeviceSession::Call(uint16_t type, const std::vector<uint8_t>& payload, int32_t& result,
                          std::vector<uint8_t>& data, int waitMs)
{
    // Zero or a negative waitMs selects the default wait; the minimum then applies to either
    // choice, so a very short wait is raised.
    const int wait = std::max(waitMs > 0 ? waitMs : CWaitSettings::ReplyMs(), CWaitSettings::MinReplyMs());
    return m_conn->Request(type, payload, wait, result, data);
}

void CDeviceSession::SetUpgradeTarget(NORV_UPGRADE_CB cb, void* user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upgradeCb = cb;
    m_upgradeUser = user;
}

void CDeviceSession::ReportUpgrade(int state, int current, int total)
{
    NORV_UPGRADE_CB cb;
    void* user;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cb = m_upgradeCb;
        user = m_upgradeUser;
    }
    // Called with the mutex released, so the callback may itself call SetUpgradeTarget.
    if (cb)
        cb(m_loginId, state, current, total, user);
}

/*
 * Keeps at most one session per port behind m_mutex; callers get shared pointers, so a session in
 * use outlives its removal from the table.
 */
#include "porttable.h"

#include "playsession.h"

CPortTable& CPortTable::Instance()
{
    static CPortTable table;
    return table;
}

std::shared_ptr<CPlaySession> CPortTable::Session(int port)
{
    if (!ValidPort(port))
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions[port];
}

bool CPortTable::Install(int port, const std::shared_ptr<CPlaySession>& session)
{
    if (!ValidPort(port))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sessions[port])
        return false;
    m_sessions[port] = session;
    return true;
}

std::shared_ptr<CPlaySession> CPortTable::Remove(int port)
{
    if (!ValidPort(port))
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<CPlaySession> s;
    // The swap empties the slot and gives the table's reference to the caller, so no session is
    // destroyed while m_mutex is held.
    s.swap(m_sessions[port]);
    return s;
}

void CPortTable::StopAllSound()
{
    for (SPortSettings& s : m_settings)
        s.sound = false;
}

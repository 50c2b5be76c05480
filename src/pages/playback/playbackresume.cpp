#include "pages/playback/playbackresume.h"

#include <QtGlobal>

void CPlaybackResume::Lost(const Time_Play_Info_t& request, qint64 reached)
{
    Entry e;
    e.request = request;
    // Inside the period, else from where the period starts.
    e.request.playFrom = qint32(reached >= request.rangeStart && reached < request.rangeEnd ? reached
                                                                                            : request.playFrom);
    e.request.requestId = 0;
    m_entries.insert(request.windowIndex, e);
}

void CPlaybackResume::Cancel(int window)
{
    m_entries.remove(window);
}

CPlaybackResume::State CPlaybackResume::StateOf(int window) const
{
    const auto it = m_entries.constFind(window);
    return it == m_entries.constEnd() ? kNone : it->state;
}

QList<Time_Play_Info_t> CPlaybackResume::Due(const std::function<bool(int device)>& loggedIn)
{
    QList<Time_Play_Info_t> due;
    for (Entry& e : m_entries) {
        if (e.state != kWaiting || !loggedIn || !loggedIn(e.request.deviceId))
            continue;
        e.state = kOpening;
        e.session = 0;
        due.append(e.request);
    }
    return due;
}

void CPlaybackResume::Opening(int window, int session)
{
    auto it = m_entries.find(window);
    if (it == m_entries.end())
        return;
    if (session == 0) {
        it->state = kWaiting; // not even sent: the next round tries again
        return;
    }
    it->session = session;
}

bool CPlaybackResume::OpenAnswered(int session, bool ok)
{
    for (Entry& e : m_entries) {
        if (session == 0 || e.session != session)
            continue;
        if (!ok) {
            e.state = kWaiting;
            e.session = 0;
        }
        return true;
    }
    return false;
}

bool CPlaybackResume::Playing(int session)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (session != 0 && it->session == session) {
            m_entries.erase(it);
            return true;
        }
    return false;
}

/*
 * Keeps at most one entry per window and moves it between waiting, opening, given up and logged
 * out. Due hands out the requests to open, Opening then ties the new session to its window, and
 * from there OpenAnswered, Overdue and Playing find the entry by session. Refused, unsent and
 * overdue opens all go through Fail, which decides between another wait and giving up. Only
 * Playing and Cancel remove an entry.
 */
#include "pages/playback/playbackresume.h"

#include <QDateTime>

CPlaybackResume::CPlaybackResume(Clock nowMs) : m_now(std::move(nowMs))
{
}

qint64 CPlaybackResume::Now() const
{
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

Time_Play_Info_t CPlaybackResume::GoOnFrom(const Time_Play_Info_t& request, qint64 reached)
{
    Time_Play_Info_t r = request;
    // The end is exclusive: for a range of 1000 to 2000, reached 1500 plays from 1500, while
    // reached 2000 keeps the request's own playFrom.
    r.playFrom = qint32(reached >= request.rangeStart && reached < request.rangeEnd ? reached : request.playFrom);
    r.requestId = 0;
    return r;
}

void CPlaybackResume::Lost(const Time_Play_Info_t& request, qint64 reached)
{
    Entry e;
    e.request = GoOnFrom(request, reached);
    // A window lost again while resuming goes on counting its tries.
    const auto old = m_entries.constFind(request.windowIndex);
    if (old != m_entries.constEnd())
        e.retry = old->retry;
    // Must run before the insert, which stores a copy of e.
    Fail(e);
    m_entries.insert(request.windowIndex, e);
}

void CPlaybackResume::Fail(Entry& e)
{
    // With the session forgotten, a late answer or progress for it matches no entry.
    e.session = 0;
    e.state = e.retry.Failed(Now()) ? kWaiting : kGaveUp;
}

void CPlaybackResume::Cancel(int window)
{
    m_entries.remove(window);
}

void CPlaybackResume::WaitForLogin(const Time_Play_Info_t& request, qint64 reached)
{
    Entry e;
    e.request = GoOnFrom(request, reached);
    e.state = kLoggedOut;
    m_entries.insert(request.windowIndex, e);
}

QList<int> CPlaybackResume::LoggedOut(int device)
{
    QList<int> opening;
    for (Entry& e : m_entries) {
        if (e.request.deviceId != device)
            continue;
        // Read before state and session are overwritten below, or the caller would never learn
        // which opens to close.
        if (e.state == kOpening && e.session != 0)
            opening.append(e.session);
        // Applies to given-up windows too, so the next login revives them with fresh tries.
        e.state = kLoggedOut;
        e.session = 0;
        e.retry = CStreamRetry();
    }
    return opening;
}

void CPlaybackResume::LoggedIn(int device)
{
    // A fresh retry is due at once.
    for (Entry& e : m_entries)
        if (e.request.deviceId == device && e.state == kLoggedOut)
            e.state = kWaiting;
}

int CPlaybackResume::DeviceOf(int window) const
{
    const auto it = m_entries.constFind(window);
    return it == m_entries.constEnd() ? 0 : it->request.deviceId;
}

CPlaybackResume::State CPlaybackResume::StateOf(int window) const
{
    const auto it = m_entries.constFind(window);
    return it == m_entries.constEnd() ? kNone : it->state;
}

int CPlaybackResume::TriesOf(int window) const
{
    const auto it = m_entries.constFind(window);
    return it == m_entries.constEnd() ? 0 : it->retry.Tries();
}

QList<Time_Play_Info_t> CPlaybackResume::Due(const std::function<bool(int device)>& loggedIn)
{
    QList<Time_Play_Info_t> due;
    const qint64 now = Now();
    for (Entry& e : m_entries) {
        // An empty loggedIn yields nothing, so no try is spent.
        if (e.state != kWaiting || !e.retry.Due(now) || !loggedIn || !loggedIn(e.request.deviceId))
            continue;
        e.state = kOpening;
        e.session = 0;
        e.retry.Sent(now);
        due.append(e.request);
    }
    return due;
}

void CPlaybackResume::Opening(int window, int session)
{
    auto it = m_entries.find(window);
    // The entry may have been cancelled or logged out since Due; the session is then not recorded.
    if (it == m_entries.end() || it->state != kOpening)
        return;
    if (session == 0) {
        Fail(*it);
        return;
    }
    it->session = session;
}

bool CPlaybackResume::OpenAnswered(int session, bool ok)
{
    for (Entry& e : m_entries) {
        // Entries without an open hold session 0, so 0 must not match.
        if (session == 0 || e.session != session)
            continue;
        if (!ok)
            Fail(e);
        // An accepted open stays kOpening, so Overdue can still fail it until Playing is called.
        return true;
    }
    return false;
}

QList<int> CPlaybackResume::Overdue()
{
    QList<int> sessions;
    const qint64 now = Now();
    for (Entry& e : m_entries) {
        if (e.state != kOpening || !e.retry.Overdue(now))
            continue;
        if (e.session != 0)
            sessions.append(e.session);
        Fail(e);
    }
    return sessions;
}

bool CPlaybackResume::Playing(int session)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (session != 0 && it->session == session) {
            // The tries go with the entry, so a later loss counts from the start.
            m_entries.erase(it);
            return true;
        }
    return false;
}

bool CPlaybackResume::Active() const
{
    for (const Entry& e : m_entries)
        if (e.state == kWaiting || e.state == kOpening)
            return true;
    return false;
}

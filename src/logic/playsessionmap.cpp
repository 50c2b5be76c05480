/*
 * Keeps queries, result lists, play sessions and play requests in maps by id. Queries and their
 * lists share one mutex, sessions and requests have one each, and no method holds two of them at a
 * time, so they cannot deadlock among themselves. Setters insert or replace; look-ups copy out
 * through CopyOut and removals go through Erase, where 0 means found and -1 an unknown id.
 */
#include "logic/playsessionmap.h"

#include <QMutexLocker>

namespace {
// Read and written under g_instanceMutex, so two threads asking first at the same time get the
// same object.
CPlaySessionMap* g_instance = nullptr;
QMutex g_instanceMutex;

// The copy is made while the lock is held. For an unknown id the result is -1 and out keeps what
// the caller had in it.
template <typename Map, typename T>
int CopyOut(QMutex& mutex, const Map& map, int id, T& out)
{
    QMutexLocker lock(&mutex);
    auto it = map.constFind(id);
    if (it == map.constEnd())
        return -1;
    out = *it;
    return 0;
}

template <typename Map>
int Erase(QMutex& mutex, Map& map, int id)
{
    QMutexLocker lock(&mutex);
    return map.remove(id) > 0 ? 0 : -1;
}
} // namespace

CPlaySessionMap* CPlaySessionMap::GetInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!g_instance)
        g_instance = new CPlaySessionMap;
    return g_instance;
}

// Pointers obtained from GetInstance earlier dangle after this, so users have to be finished
// first. A later GetInstance makes a new, empty registry.
void CPlaySessionMap::ReleaseInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

int CPlaySessionMap::SetQuery(int queryId, const PLAYBACK_QUERY& query)
{
    QMutexLocker lock(&m_queryMutex);
    m_queries.insert(queryId, query);
    return 0;
}

int CPlaySessionMap::GetQuery(int queryId, PLAYBACK_QUERY& out) const
{
    return CopyOut(m_queryMutex, m_queries, queryId, out);
}

// Changes the start time in place and leaves the other fields alone; an unknown id gives -1 and
// adds no entry.
int CPlaySessionMap::SetQueryState(int queryId, int startTime)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_queries.find(queryId);
    if (it == m_queries.end())
        return -1;
    it->startTime = startTime;
    return 0;
}

// Returns 0 for an unknown id too, unlike the other removals. The result list under the same id
// stays until RemoveRecordList.
int CPlaySessionMap::RemoveQuery(int queryId)
{
    Erase(m_queryMutex, m_queries, queryId);
    return 0;
}

int CPlaySessionMap::SetRecordList(int queryId, const VG_Record_Result_Info& list)
{
    QMutexLocker lock(&m_queryMutex);
    m_recordLists.insert(queryId, list);
    return 0;
}

int CPlaySessionMap::GetRecordList(int queryId, VG_Record_Result_Info& out) const
{
    return CopyOut(m_queryMutex, m_recordLists, queryId, out);
}

int CPlaySessionMap::RemoveRecordList(int queryId)
{
    return Erase(m_queryMutex, m_recordLists, queryId);
}

int CPlaySessionMap::MergeRecordList(int queryId, const QVector<VG_Record_File_Info>& added)
{
    QMutexLocker lock(&m_queryMutex);
    // The index operator creates an empty list for a new id. With 3 entries stored and 2 added,
    // totalCount becomes 5, addedCount 2, and 5 is returned.
    VG_Record_Result_Info& list = m_recordLists[queryId];
    list.entries += added;
    list.totalCount = int(list.entries.size());
    list.addedCount = int(added.size());
    return list.totalCount;
}

// The caller holds m_queryMutex, and the pointer is good only while it does, since it points into
// the map. Lists are tried in ascending query id, so the lowest matching id wins; empty lists are
// passed over because they name no channel.
const VG_Record_Result_Info* CPlaySessionMap::FirstListOf(int deviceId, int channel) const
{
    // Every list belongs to one device channel, so its first entry tells which.
    for (const VG_Record_Result_Info& list : m_recordLists) {
        if (list.entries.isEmpty())
            continue;
        const VG_Record_File_Info& first = list.entries.first();
        if (first.deviceId == deviceId && first.channel == channel)
            return &list;
    }
    return nullptr;
}

bool CPlaySessionMap::HasRecordList(int deviceId, int channel) const
{
    QMutexLocker lock(&m_queryMutex);
    return FirstListOf(deviceId, channel) != nullptr;
}

bool CPlaySessionMap::FindRecordList(int deviceId, int channel, VG_Record_Result_Info& out) const
{
    QMutexLocker lock(&m_queryMutex);
    const VG_Record_Result_Info* list = FirstListOf(deviceId, channel);
    if (!list)
        return false;
    out = *list;
    return true;
}

int CPlaySessionMap::SetSession(int sessionId, const Series_Play_Info_t& info)
{
    QMutexLocker lock(&m_sessionMutex);
    m_sessions.insert(sessionId, info);
    return 0;
}

int CPlaySessionMap::SetSessionOwner(int sessionId, int playSdkNumber)
{
    QMutexLocker lock(&m_sessionMutex);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end())
        return -1;
    it->playSdkNumber = playSdkNumber;
    return 0;
}

int CPlaySessionMap::GetSession(int sessionId, Series_Play_Info_t& out) const
{
    return CopyOut(m_sessionMutex, m_sessions, sessionId, out);
}

int CPlaySessionMap::RemoveSession(int sessionId)
{
    return Erase(m_sessionMutex, m_sessions, sessionId);
}

int CPlaySessionMap::SetRequest(int requestId, const Time_Play_Info_t& info)
{
    QMutexLocker lock(&m_requestMutex);
    m_requests.insert(requestId, info);
    return 0;
}

int CPlaySessionMap::GetRequest(int requestId, Time_Play_Info_t& out) const
{
    return CopyOut(m_requestMutex, m_requests, requestId, out);
}

int CPlaySessionMap::RemoveRequest(int requestId)
{
    return Erase(m_requestMutex, m_requests, requestId);
}

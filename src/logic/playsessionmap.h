#pragma once

#include "core/playbackrecords.h"

#include <QMap>
#include <QMutex>

#include <atomic>

// Process-wide registry through which the GUI and the playback module share record queries,
// their result lists, and the play records of running playbacks and downloads, by id.
// Every look-up copies the record out, so a reader never holds memory that another thread
// removes.
class CPlaySessionMap
{
public:
    static CPlaySessionMap* GetInstance();
    static void ReleaseInstance();

    CPlaySessionMap() = default;
    CPlaySessionMap(const CPlaySessionMap&) = delete;
    CPlaySessionMap& operator=(const CPlaySessionMap&) = delete;

    // 0 main stream, 1 sub stream, as chosen on the query panel.
    int StreamType() const { return m_streamType.load(); }
    void SetStreamType(int type) { m_streamType.store(type); }

    int SetQuery(int queryId, const PLAYBACK_QUERY& query);
    int GetQuery(int queryId, PLAYBACK_QUERY& out) const;
    int SetQueryState(int queryId, int startTime);
    int RemoveQuery(int queryId);

    int SetRecordList(int queryId, const VG_Record_Result_Info& list);
    int GetRecordList(int queryId, VG_Record_Result_Info& out) const;
    int RemoveRecordList(int queryId);
    // Adds the entries of one answer to the query's list in one step (old entries first);
    // a query without a list gets one with exactly these entries. Returns the new total.
    int MergeRecordList(int queryId, const QVector<VG_Record_File_Info>& added);
    bool HasRecordList(int deviceId, int channel) const;
    bool FindRecordList(int deviceId, int channel, VG_Record_Result_Info& out) const;

    int SetSession(int sessionId, const Series_Play_Info_t& info);
    int SetSessionOwner(int sessionId, int playSdkNumber);
    int GetSession(int sessionId, Series_Play_Info_t& out) const;
    int RemoveSession(int sessionId);

    int SetRequest(int requestId, const Time_Play_Info_t& info);
    int GetRequest(int requestId, Time_Play_Info_t& out) const;
    int RemoveRequest(int requestId);

private:
    const VG_Record_Result_Info* FirstListOf(int deviceId, int channel) const;

    std::atomic<int> m_streamType{0};
    QMap<int, PLAYBACK_QUERY> m_queries;
    QMap<int, VG_Record_Result_Info> m_recordLists;
    mutable QMutex m_queryMutex;
    QMap<int, Series_Play_Info_t> m_sessions;
    mutable QMutex m_sessionMutex;
    QMap<int, Time_Play_Info_t> m_requests;
    mutable QMutex m_requestMutex;
};

#pragma once
// Today's recordings of a device channel, searched through the playback handle against the
// simulator, and a time playback of all of them in a playback window.
#include "core/playbackrecords.h"
#include "handles/playbackhandle.h"
#include "logic/playsessionmap.h"

#include <QDateTime>
#include <QTest>

namespace todayrecords {

// The list the search brought (empty when none came in time).
inline VG_Record_Result_Info Search(CPlaybackHandle* handle, int queryId, int device, int channel)
{
    CPlaySessionMap* sessions = CPlaySessionMap::GetInstance();
    PLAYBACK_QUERY q;
    q.queryId = queryId;
    q.deviceId = device;
    q.channel = channel;
    q.startTime = qint32(QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch());
    q.endTime = qint32(QDateTime::currentSecsSinceEpoch());
    sessions->SetQuery(q.queryId, q);
    handle->QueryRecords(q.queryId, false);
    VG_Record_Result_Info list;
    if (!QTest::qWaitFor([&] { return sessions->FindRecordList(device, channel, list); }, 20000))
        list = VG_Record_Result_Info();
    return list;
}

// From the first recording's start to the last one's end, in the window.
inline Time_Play_Info_t WholeList(const VG_Record_Result_Info& list, int device, int channel, int window)
{
    Time_Play_Info_t r;
    r.deviceId = device;
    r.channel = channel;
    r.windowIndex = window;
    r.rangeStart = r.playFrom = list.entries.first().startTime;
    r.rangeEnd = list.entries.last().endTime;
    return r;
}

} // namespace todayrecords

/*
 * Builds zeroed search conditions for recordings and sends them one at a time. A start method
 * stores the conditions and calls SendQuery, which stamps a new id into one, hands it to the keep
 * service and posts the id. The caller reports each answer through SendNextQuery, which posts the
 * next condition or enables searching again. The static helpers touch none of this state.
 */
#include "pages/playback/recordquery.h"

#include "core/innermsg.h"
#include "core/timetext.h"

#include <cstring>

int CRecordQuery::RecordTypeCode(int comboData, bool picture)
{
    // Combo entry 1 gives 3 for recordings and 13 for pictures; an unlisted entry gives 0 or 10.
    int code = 0;
    switch (comboData) {
    case 1: code = 3; break;
    case 2: code = 4; break;
    case 3: code = 1; break;
    case 4: code = 2; break;
    case 5: code = 5; break;
    default: code = 0; break;
    }
    return picture ? code + kPictureOffset : code;
}

QString CRecordQuery::CheckTimes(const QDateTime& start, const QDateTime& end)
{
    // Whole seconds are compared, so two times within the same second are refused too.
    if (start.toSecsSinceEpoch() >= end.toSecsSinceEpoch())
        return QStringLiteral("PlayBack.End time earlier than the start time!");
    if (start.date() != end.date())
        return QStringLiteral("PlayBack.Start time and end times need to be on the same day!");
    return QString();
}

QString CRecordQuery::TimeText(const QDateTime& start, const QDateTime& end)
{
    return CTimeText::Range(start, end);
}

namespace {
// The wire fields hold 32-bit seconds; times past 2106 or before 1970 do not fit and are clamped.
qint32 Seconds32(const QDateTime& t)
{
    const qint64 s = qBound<qint64>(0, t.toSecsSinceEpoch(), 0xffffffffLL);
    // From 2038 on the value no longer fits the signed field and turns negative; casting it back
    // to quint32 restores the seconds.
    return qint32(quint32(s));
}
} // namespace

CRecordQuery::LocalPage CRecordQuery::PageOf(const QVector<VG_Record_File_Info>& rows, int count)
{
    LocalPage page;
    // A negative count lists nothing, and a count above the rows held is cut to them, so the
    // indexes below stay in range.
    page.listed = qBound(0, count, qMin(int(rows.size()), int(kLargestCount)));
    // The first row left out starts the next page: the search goes on from its start.
    if (count > kLargestCount && rows.size() > kLargestCount) {
        page.moreFrom = rows.at(kLargestCount).startTime;
        // Rows that start in that second go to the next page with it, which lists them again
        // otherwise; a page of one second alone stays whole.
        int listed = page.listed;
        // With 321 rows where the last three start at second 1000, moreFrom is 1000 and listed
        // drops from 320 to 318.
        while (listed > 0 && rows.at(listed - 1).startTime == page.moreFrom)
            --listed;
        if (listed > 0)
            page.listed = listed;
    }
    return page;
}

PLAYBACK_QUERY CRecordQuery::DeviceQuery(bool picture, int cloudOnline, int deviceId, int channel,
                                         const QDateTime& start, const QDateTime& end, int recordType,
                                         const QByteArray& address)
{
    PLAYBACK_QUERY q;
    std::memset(static_cast<void*>(&q), 0, sizeof q);
    // queryId stays 0 here until SendQuery assigns one.
    q.pictureMode = picture ? 1 : 0;
    q.reserved1 = quint8(cloudOnline);
    q.deviceId = deviceId;
    q.channel = channel;
    q.startTime = Seconds32(start);
    q.endTime = Seconds32(end);
    q.recordType = recordType;
    q.fixed320 = kLargestCount;
    q.singleChannel = kDevicePanel;
    Inner_Msg_t::SetBlockText(q.address, address);
    return q;
}

PLAYBACK_QUERY CRecordQuery::LocalQuery(int queryId, bool picture, int deviceId, int channel, const QDateTime& start,
                                        const QDateTime& end, int recordType, const QByteArray& address)
{
    PLAYBACK_QUERY q;
    std::memset(static_cast<void*>(&q), 0, sizeof q);
    q.queryId = queryId;
    q.startTime = Seconds32(start);
    q.endTime = Seconds32(end);
    q.channel = channel;
    q.deviceId = deviceId;
    q.fixed320 = kLargestCount;
    q.recordType = recordType;
    Inner_Msg_t::SetBlockText(q.address, address);
    q.singleChannel = kLocalPanel;
    q.pictureMode = picture ? 1 : 0;
    return q;
}

void CRecordQuery::StartSingle(const PLAYBACK_QUERY& q)
{
    m_multi = false;
    // An empty list makes GetQueryId fall back to the single condition and SendNextQuery finish
    // after one answer.
    m_list = PLAYBACK_QUERY_LIST();
    m_single = q;
    SendQuery(0);
}

void CRecordQuery::StartMulti(const QVector<PLAYBACK_QUERY>& queries)
{
    m_multi = true;
    m_list = PLAYBACK_QUERY_LIST();
    m_list.queries = queries;
    // With no conditions, index 0 is already past the end, so this only enables searching.
    SendQuery(0);
}

void CRecordQuery::SendQuery(int index)
{
    int id = 0;
    if (m_multi) {
        if (index < 0 || index >= m_list.queries.size()) {
            if (m_services.enableSearch)
                m_services.enableSearch(true);
            return;
        }
        id = m_services.nextId ? m_services.nextId() : 0;
        m_list.index = index;
        // The id goes into the stored condition before keep is called, so both carry it.
        m_list.queries[index].queryId = id;
        if (m_services.keep)
            m_services.keep(id, m_list.queries[index]);
    } else {
        id = m_services.nextId ? m_services.nextId() : 0;
        m_single.queryId = id;
        if (m_services.keep)
            m_services.keep(id, m_single);
    }
    // Set before posting, so that an answer arriving during the post already finds the current id.
    m_currentQueryId = id;
    if (m_services.post)
        m_services.post(id);
}

void CRecordQuery::SendNextQuery()
{
    // With three conditions, index 0 leads to 1, then 2; after that 3 < 3 fails and the chain
    // ends.
    if (m_list.index + 1 < m_list.queries.size()) {
        SendQuery(m_list.index + 1);
        return;
    }
    if (m_services.enableSearch)
        m_services.enableSearch(true);
}

int CRecordQuery::GetQueryId(int index, bool strict) const
{
    if (index >= 0 && index < m_list.queries.size())
        return m_list.queries.at(index).queryId;
    if (strict || !m_list.queries.isEmpty())
        return 0;
    return m_single.queryId;
}

QList<int> CRecordQuery::StoredIds() const
{
    QList<int> ids;
    if (m_multi) {
        for (const PLAYBACK_QUERY& q : m_list.queries)
            if (q.queryId > 0)
                ids.append(q.queryId);
    } else if (m_single.queryId > 0) {
        ids.append(m_single.queryId);
    }
    return ids;
}

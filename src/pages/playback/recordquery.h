#pragma once

#include "core/playbackrecords.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

// The multi-channel query list: one condition per ticked channel, in ticking order, and the
// index of the one being answered.
struct PLAYBACK_QUERY_LIST
{
    int index = 0;
    QVector<PLAYBACK_QUERY> queries;
};

// The search half of the query panel without widgets: record type codes, the time rules, the
// conditions as the device SDK reads them, and the chain that asks one channel after the other,
// each query waiting for the answer to the one before.
class CRecordQuery
{
public:
    static constexpr int kLargestCount = 320;
    static constexpr int kMultiPictureType = 9;
    static constexpr int kPictureOffset = 10;
    enum Issuer {
        kDevicePanel = 0,
        kLocalPanel = 1
    };

    // One page of a local search: it asks for one row more than it lists, so that it knows
    // whether more exist; rows come in the order they were recorded (of files that are there). The
    // next page searches from the start of the first row left out; the rows that start in that
    // same second are left to it too, so that none is listed twice.
    static constexpr int kLocalAsk = kLargestCount + 1;
    struct LocalPage
    {
        int listed = 0;
        // The start time the next page searches from; 0 when nothing more exists.
        qint32 moreFrom = 0;
    };
    static LocalPage PageOf(const QVector<VG_Record_File_Info>& rows, int count);
    // Record type code of a record type combo entry; pictures add the offset.
    static int RecordTypeCode(int comboData, bool picture);
    // Empty when the range may be searched, else the key of the refusal.
    static QString CheckTimes(const QDateTime& start, const QDateTime& end);
    // "<start> - <end>", both ends in the program's one date form.
    static QString TimeText(const QDateTime& start, const QDateTime& end);
    // A device-panel condition, cleared to zero and filled.
    static PLAYBACK_QUERY DeviceQuery(bool picture, int cloudOnline, int deviceId, int channel, const QDateTime& start,
                                      const QDateTime& end, int recordType, const QByteArray& address);
    // A local-panel condition.
    static PLAYBACK_QUERY LocalQuery(int queryId, bool picture, int deviceId, int channel, const QDateTime& start,
                                     const QDateTime& end, int recordType, const QByteArray& address);

    // What sending needs: a fresh id, keeping the condition under it, posting request 402.
    struct Services
    {
        std::function<int()> nextId;
        std::function<void(int id, const PLAYBACK_QUERY& q)> keep;
        std::function<void(int id)> post;
        std::function<void(bool enable)> enableSearch;
    };
    void SetServices(Services s) { m_services = std::move(s); }

    // Starts a device search: several conditions make a chain, one makes a single query.
    void StartSingle(const PLAYBACK_QUERY& q);
    void StartMulti(const QVector<PLAYBACK_QUERY>& queries);
    // Sends the query at index (the chain ends, and search is enabled, past the end).
    void SendQuery(int index);
    // After each answer to a device-panel query: the next channel, or the end of the chain.
    void SendNextQuery();
    // That record's query id; outside the list: 0 when strict or the list is not empty, else
    // the single query's id.
    int GetQueryId(int index, bool strict) const;

    bool Multi() const { return m_multi; }
    int CurrentQueryId() const { return m_currentQueryId; }
    const PLAYBACK_QUERY& Single() const { return m_single; }
    PLAYBACK_QUERY& Single() { return m_single; }
    const PLAYBACK_QUERY_LIST& List() const { return m_list; }
    // The ids a new search drops: every record of the list after a chain, else the single one.
    QList<int> StoredIds() const;
    void ClearList() { m_list = PLAYBACK_QUERY_LIST(); }

private:
    Services m_services;
    bool m_multi = false;
    int m_currentQueryId = 0;
    PLAYBACK_QUERY m_single;
    PLAYBACK_QUERY_LIST m_list;
};

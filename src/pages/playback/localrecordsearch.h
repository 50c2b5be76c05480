#pragma once

#include "core/playbackrecords.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class CStorageIndex;

// The local panel's search of the recording index, off the window's thread: the query runs on
// the index's own thread and its answer comes back by a queued signal, whatever the number of
// rows. A newer search supersedes an older one: an older search not begun yet never runs, and
// the answer of one that ran is never given.
class CLocalRecordSearch : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        // The index's answer: rows found (one more than listed when more exist), or its failure.
        int count = 0;
        QVector<VG_Record_File_Info> rows; // the rows listed, a page at most
        qint32 moreFrom = 0;               // where the next page starts; 0 when nothing more
        QStringList missing;               // folders of rows passed: their disk is not there now
    };

    explicit CLocalRecordSearch(QObject* parent = nullptr);
    ~CLocalRecordSearch() override;

    // Searches index for ask (its limit is set to a page and one row more).
    void Start(CStorageIndex* index, PLAYBACK_QUERY ask);
    // The newest search's answer has not come yet.
    bool Searching() const { return m_searching; }

    // Test seam: called on the thread that runs each query, just before it.
    using QuerySeen = std::function<void(const PLAYBACK_QUERY& ask)>;
    void SetQuerySeen(QuerySeen seen);

signals:
    // The newest search's answer, on the thread that started it.
    void sig_Answered(const CLocalRecordSearch::Answer& answer);
    // From the index's thread; queued to this object.
    void sig_Found(int search, const CLocalRecordSearch::Answer& answer);

private:
    void OnFound(int search, const CLocalRecordSearch::Answer& answer);

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_latest = 0;
    bool m_searching = false;
};

Q_DECLARE_METATYPE(CLocalRecordSearch::Answer)

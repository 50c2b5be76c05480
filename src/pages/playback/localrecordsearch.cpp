#include "pages/playback/localrecordsearch.h"

#include "data/storageindex.h"
#include "pages/playback/recordquery.h"

#include <atomic>
#include <mutex>

// What the index's thread shares with the searcher: the searcher itself while it lives, and the
// newest search, which an older one looks at before it runs.
struct CLocalRecordSearch::Shared
{
    std::mutex mutex;
    CLocalRecordSearch* owner = nullptr;
    QuerySeen seen;
    std::atomic<int> latest{0};
};

CLocalRecordSearch::CLocalRecordSearch(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<CLocalRecordSearch::Answer>();
    m_shared->owner = this;
    connect(this, &CLocalRecordSearch::sig_Found, this, &CLocalRecordSearch::OnFound, Qt::QueuedConnection);
}

CLocalRecordSearch::~CLocalRecordSearch()
{
    // A search still running finds nobody to tell.
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void CLocalRecordSearch::SetQuerySeen(QuerySeen seen)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->seen = std::move(seen);
}

void CLocalRecordSearch::Start(CStorageIndex* index, PLAYBACK_QUERY ask)
{
    const int search = ++m_latest;
    m_shared->latest = search;
    m_searching = true;
    // One row more than a page lists: it tells whether more exist.
    ask.fixed320 = CRecordQuery::kLocalAsk;
    if (!index) {
        Answer none;
        none.count = -1;
        QMetaObject::invokeMethod(
            this, [this, search, none] { OnFound(search, none); }, Qt::QueuedConnection);
        return;
    }
    index->Later([shared = m_shared, index, ask, search] {
        if (shared->latest != search)
            return;
        QuerySeen seen;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            seen = shared->seen;
        }
        if (seen)
            seen(ask);
        Answer answer;
        answer.rows.resize(CRecordQuery::kLocalAsk);
        answer.count = index->QueryRecords(ask, answer.rows.data(), answer.rows.size(), &answer.missing);
        const CRecordQuery::LocalPage page = CRecordQuery::PageOf(answer.rows, answer.count);
        answer.rows.resize(page.listed);
        answer.moreFrom = page.moreFrom;
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->owner)
            emit shared->owner->sig_Found(search, answer);
    });
}

void CLocalRecordSearch::OnFound(int search, const CLocalRecordSearch::Answer& answer)
{
    if (search != m_latest)
        return; // a newer search is on its way
    m_searching = false;
    emit sig_Answered(answer);
}

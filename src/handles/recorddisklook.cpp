#include "handles/recorddisklook.h"

#include "core/jobthread.h"
#include "data/storageindex.h"

#include <mutex>

struct CRecordDiskLook::Shared
{
    std::mutex mutex;
    CRecordDiskLook* owner = nullptr; // null once it went
};

namespace {

void Post(std::function<void()> job)
{
    if (CStorageIndex* index = CStorageIndex::PeekInstance()) {
        index->Later(std::move(job));
        return;
    }
    // Never ended: a look held by a folder that stopped answering must not hold the program's end.
    static CJobThread* const thread = new CJobThread;
    thread->Post(std::move(job));
}

} // namespace

CRecordDiskLook::CRecordDiskLook(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

CRecordDiskLook::~CRecordDiskLook()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void CRecordDiskLook::Run(Look look, Answer answer)
{
    ++m_pending;
    Post([shared = m_shared, look = std::move(look), answer = std::move(answer)] {
        const QVariant result = look ? look() : QVariant();
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (CRecordDiskLook* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner,
                [owner, answer, result] {
                    --owner->m_pending;
                    if (answer)
                        answer(result);
                },
                Qt::QueuedConnection);
    });
}

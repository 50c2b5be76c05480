/*
 * Hands a look to the lane of its folder and brings its result back to the owner's thread. The
 * posted job holds the shared block, not the owner, and the block's mutex keeps the owner from
 * going while an answer is being queued.
 */
#include "handles/recorddisklook.h"

#include "data/folderjobs.h"

#include <mutex>

struct CRecordDiskLook::Shared
{
    std::mutex mutex;
    CRecordDiskLook* owner = nullptr; // null once it went
};

CRecordDiskLook::CRecordDiskLook(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

CRecordDiskLook::~CRecordDiskLook()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

QStringList CRecordDiskLook::Holding(const QString& folder)
{
    return CFolderJobs::Holding(folder);
}

void CRecordDiskLook::Run(const QString& folder, Look look, Answer answer)
{
    ++m_pending;
    CFolderJobs::Post(folder, [shared = m_shared, look = std::move(look), answer = std::move(answer)] {
        const QVariant result = look ? look() : QVariant();
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Qt drops a queued call whose receiver is destroyed first, so the lambda runs only while
        // owner lives.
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

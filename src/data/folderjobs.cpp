#include "data/folderjobs.h"

#include "core/joblanes.h"
#include "data/storageindex.h"

namespace {

CJobLanes& OwnLanes()
{
    // Never ended: a look held by a folder that stopped answering must not hold the program's end.
    static CJobLanes* const lanes = new CJobLanes;
    return *lanes;
}

} // namespace

void CFolderJobs::Post(const QString& folder, std::function<void()> job)
{
    if (CStorageIndex* index = CStorageIndex::PeekInstance()) {
        index->Later(folder, std::move(job));
        return;
    }
    OwnLanes().Post(CStorageIndex::LaneOf(folder), std::move(job));
}

QStringList CFolderJobs::Holding(const QString& folder)
{
    if (CStorageIndex* index = CStorageIndex::PeekInstance())
        return index->Holding(folder);
    return OwnLanes().Holding(CStorageIndex::LaneOf(folder));
}

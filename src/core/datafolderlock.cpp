#include "core/datafolderlock.h"

#include "core/toolfunction.h"

#include <QLockFile>

CDataFolderLock::CDataFolderLock() = default;
CDataFolderLock::~CDataFolderLock() = default;

QString CDataFolderLock::LockFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/lumora.lock");
}

bool CDataFolderLock::TryLock(const QString& dataFolder)
{
    m_lock = std::make_unique<QLockFile>(LockFilePath(dataFolder));
    m_lock->setStaleLockTime(0); // only a lock whose process is gone counts as stale
    if (m_lock->tryLock(0)) {
        MakeOwnerOnly(LockFilePath(dataFolder));
        return true;
    }
    m_lock.reset();
    return false;
}

void CDataFolderLock::Unlock()
{
    m_lock.reset();
}

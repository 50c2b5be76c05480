#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One client per data folder: two clients would save the same documents and share the
// databases. The lock is a file "lumora.lock" in the data folder, held while this object
// lives; a lock left by a crashed client is taken over.
class CDataFolderLock
{
public:
    CDataFolderLock();
    ~CDataFolderLock();

    bool TryLock(const QString& dataFolder);
    static QString LockFilePath(const QString& dataFolder);
    // Gives the folder up before the process ends (a restart hands it to the new instance).
    void Unlock();

private:
    std::unique_ptr<QLockFile> m_lock;
};

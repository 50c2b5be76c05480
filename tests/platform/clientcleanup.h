#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class CStorageIndex;

// The client's space cleanup over its manual recordings, for a test that runs it beside the
// backup program (kept apart from the device SDK's header, which names the same records). It keeps
// the minimum and what the client's running recordings write (CRecordingWrites).
class CClientCleanup
{
public:
    CClientCleanup(const QString& dataFolder, const QString& recordFolder, qint64 minimumBytes);
    ~CClientCleanup();
    CClientCleanup(const CClientCleanup&) = delete;
    CClientCleanup& operator=(const CClientCleanup&) = delete;

    // Enters a manual recording of the device in the index.
    bool Enter(int deviceId, const QString& path, qint64 start, qint64 end);
    // One look of the client at the disk: the cleanup runs and is waited for.
    void Look();
    // What the cleanup told the operator's log.
    QStringList Told() const;

private:
    std::unique_ptr<CStorageIndex> m_index;
    mutable std::mutex m_mutex;
    QStringList m_told;
};

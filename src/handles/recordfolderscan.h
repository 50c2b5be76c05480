#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class COrganizationData;
class CStorageIndex;

// Files of the record and picture folders that the recording index lacks: a row the index refused
// past its bounds, or one still waiting at the end, left its file on disk without a row, so the
// playback search and the space cleanup would never see it. At start each such file this program
// named is entered with what its name and the file tell: device, channel, start time and type from
// the name, the size from the file, and for a recording the end its length gives (see
// CLocalRecordFiles::FoundRecordingEnd); entries go in by start time. Files of other
// names, of no device or of several that the name does not tell apart, and recordings too short
// to hold data are left alone (the program log says so once). Files last written since the start
// are this run's own and are entered when they are closed.
class CRecordFolderScan
{
public:
    struct Result
    {
        int entered = 0;
        int unknown = 0;      // names this program does not write
        int unmatched = 0;    // of no device or of several, or a path the index cannot hold
        int empty = 0;        // recordings without data
        bool complete = true; // every file looked at: not stopped, refused or past the bound
    };
    using StoreLookup = std::function<COrganizationData*()>;
    using Done = std::function<void(const Result&)>;
    static constexpr int kMaxFiles = 200000; // looked at per folder and scan

    CRecordFolderScan(CStorageIndex* index, StoreLookup store);
    ~CRecordFolderScan(); // stops a running scan
    CRecordFolderScan(const CRecordFolderScan&) = delete;
    CRecordFolderScan& operator=(const CRecordFolderScan&) = delete;

    // Looks at the folders on the calling thread; files last written at or after `before` are
    // left out.
    Result Run(const QStringList& folders, const QDateTime& before);
    // The same on a thread of its own; done is called there at the end.
    void Start(const QStringList& folders, const QDateTime& before, Done done = {});
    // Stops a running scan after the file at hand and waits for it; the next start goes on.
    void Stop();
    bool IsRunning() const { return m_running; }
    void SetMaxFiles(int files) { m_maxFiles = files; }

private:
    CStorageIndex* m_index;
    StoreLookup m_store;
    int m_maxFiles = kMaxFiles;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::mutex m_threadMutex;
    std::thread m_thread;
};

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

// Files of the record and picture folders, and of the backup program's record folder, that the
// recording index lacks: a row the index refused past its bounds, or one still waiting at the
// end, left its file on disk without a row, and an index made anew after damage lacks them all,
// so the playback search and the space cleanup would never see them. At start each such file of
// our names is entered with what its name and the file tell: device, channel, start time and type
// from the name, the size from the file, and for a recording the end its length gives (see
// CLocalRecordFiles::FoundRecordingEnd); entries go in by start time. The backup program's files
// carry their device's id and go where it puts them ("TimeRecord" under their kind); one it left
// unfinished is left to its own start, which rewrites it first. Files of other names and
// recordings too short to hold data are left alone. Files whose name fits no single device (two
// of one name, one renamed or deleted since) are left out and named: all in the list file, the
// first in the operation log (Notices). Files last written since the start are this run's own and
// are entered when they are closed.
class CRecordFolderScan
{
public:
    struct Result
    {
        int entered = 0;
        int unknown = 0;      // names this program does not write
        int unmatched = 0;    // of no device or of several, or a path the index cannot hold
        int empty = 0;        // recordings without data
        int unfinished = 0;   // backup recordings its program rewrites before it indexes them
        bool complete = true; // every file looked at: not stopped, refused or past the bound
        QStringList leftOut;  // the first kNamed of the unmatched files
        QString listFile;     // where all of them are listed; empty when not written
    };
    using StoreLookup = std::function<COrganizationData*()>;
    using Done = std::function<void(const Result&)>;
    static constexpr int kMaxFiles = 200000;                       // looked at per folder and scan
    static constexpr int kNamed = 10;                              // unmatched files named in the operation log
    static constexpr const char* kListName = "UnindexedFiles.txt"; // the list's name in the data folder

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
    // Before a start: the backup program's record folder, and where the unmatched files are listed
    // (rewritten by each whole look; none listed without it).
    void SetBackupFolder(const QString& folder) { m_backupFolder = folder; }
    void SetListFile(const QString& path) { m_listFile = path; }

    // The operation log's records of a look: how many files were entered, how many are left out
    // and why, where they are all listed, then the first of them one a record.
    static QStringList Notices(const Result& result);

private:
    CStorageIndex* m_index;
    StoreLookup m_store;
    int m_maxFiles = kMaxFiles;
    QString m_backupFolder;
    QString m_listFile;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::mutex m_threadMutex;
    std::thread m_thread;
};

#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class COrganizationData;
struct SCutTrim;
class CStorageIndex;

// Files of the record and picture folders, and of the backup program's record folder, that the
// recording index lacks: a row the index refused past its bounds, or one still waiting at the
// end, left its file on disk without a row, and an index made anew after damage lacks them all,
// so the playback search and the space cleanup would never see them. At start each such file of
// our names is entered with what its name and the file tell: device, channel and type from the
// name, the size from the file, and for a recording the times it plays, as its close would have
// entered them (see CLocalRecordFiles::RecordingTimes: from its first picture, the time its name
// carries where the file keeps none); a picture at the time of its name. Entries go in by the
// times of their names. The backup program's files
// carry their device's id and go where it puts them ("TimeRecord" under their kind); one it left
// unfinished is left to its own start, which rewrites it first. Paths are compared and stored in
// one clean form. Every file not entered is named with its reason in the list file: names fit no
// single device (two of one name, one renamed or deleted since), no picture of it plays, past the
// files a start enters of one folder (the next start enters them: entered files are no longer
// counted), other names, recordings without data, left to the backup program; the first of those
// that matter to the operator also in the operation log (Notices). Files last written since the
// start are this run's own and are entered when they are closed; one last written in the future
// (a clock set wrong) is entered like any other. A recording of ours left in MP4 with its last
// fragment damaged by a power cut (its header cut, or zeros where the disk never got the data) is
// cut back to its last whole fragment before it is entered, and damage inside it with whole
// fragments after it is set aside (see CRecordMend::Mend), so every player opens it
// and its length is what plays; never one of the backup program's, one in use or a read-only one.
// Each is named in the operation log with the command that puts it back (RestoreCommand). What a
// mend kept of a recording (its name and ".kept") is its recording's, not a file of its own; one
// no start has named yet (an earlier version's) is named once with that command, and a recording
// whose kept file is gone since (put back) has its row read anew: the row is what it plays.
// An MP4 named like a recording that its writer did not write
// (another encoder's, another shape) is read as it is, and the program log says it is not ours
// to mend.
class CRecordFolderScan
{
public:
    // Why a file is not entered; the list file names each under its reason.
    enum class EReason {
        Unmatched,   // of no device or of several
        Unindexable, // a row the index cannot hold: a path too long for it, a time outside it
        Unplayable,  // no picture of it can be read, or no regular file
        Waiting,    // past the files a start enters of one folder
        Unknown,    // a name this program does not write
        Empty,      // a recording without data
        Unfinished  // the backup program rewrites it before it indexes it
    };
    struct LeftOut
    {
        QString path;
        EReason reason = EReason::Unmatched;
        QString why; // the detail, where there is one
    };
    struct Result
    {
        int entered = 0;
        int unknown = 0;      // names this program does not write
        int unmatched = 0;    // of no device or of several
        int unindexable = 0;  // rows the index cannot hold: a path too long for it, a time outside it
        int unplayable = 0;   // recordings of which no picture can be read
        int waiting = 0;      // past the files a start enters of one folder: the next start's
        int perFolder = 0;    // the files a start enters of one folder
        int future = 0;       // entered though last written in the future
        int empty = 0;        // recordings without data
        int unfinished = 0;   // backup recordings its program rewrites before it indexes it
        int trimmed = 0;      // MP4 recordings whose damage was cut off or set aside
        bool complete = true; // every file looked at: not stopped, refused or past the bound
        QStringList trims;    // the first kNamed cut back, each with the bytes cut off
        QStringList setAside; // the first kNamed with damage inside set aside, each with its bytes
        QStringList mended;   // the first kNamed mended, by path
        QStringList leftOut;  // the first kNamed of the unmatched, unindexable and unplayable files
        int keptNamed = 0;    // recordings whose kept bytes no start had named, named now
        QStringList keptFound; // the first kNamed of them
        // Of each of them: its command puts nothing back as the files are now.
        QList<bool> keptRefused;
        int putBack = 0;       // rows read anew: their recordings were put back since
        QString listFile;     // where all of them are listed; empty when not written
    };
    using StoreLookup = std::function<COrganizationData*()>;
    using Done = std::function<void(const Result&)>;
    // The times of a found recording (CLocalRecordFiles::RecordingTimes); tests put files in the
    // way of the read.
    using RecordingEnd = std::function<bool(const QString& path, qint64 asked, qint64 lastWrittenMs, qint64* start,
                                            qint64* end, QString* why)>;
    // Called on the scan's thread before each look at a folder's file system (its listing, a
    // file's attributes, a recording's times); tests hold the scan there as a share that stops
    // answering would.
    using Look = std::function<void(const QString& path)>;
    static constexpr int kMaxFiles = 200000;                       // entered per folder and start
    static constexpr int kNamed = 10;                              // left-out files named in the operation log
    static constexpr const char* kListName = "UnindexedFiles.txt"; // the list's name in the data folder
    static constexpr int kStopWaitMs = 2000; // the most a stop (the close) waits for a scan in a file
    static constexpr const char* kRestoreOption = "--restore-recording"; // the program's option
    static constexpr const char* kKeptListName = "KeptFiles.txt";        // the named kept files, in the data folder

    CRecordFolderScan(CStorageIndex* index, StoreLookup store);
    ~CRecordFolderScan(); // stops a running scan
    CRecordFolderScan(const CRecordFolderScan&) = delete;
    CRecordFolderScan& operator=(const CRecordFolderScan&) = delete;

    // Looks at the folders on the calling thread; files last written at or after `before` are
    // left out.
    Result Run(const QStringList& folders, const QDateTime& before);
    // The same on a thread of its own; done is called there at the end.
    void Start(const QStringList& folders, const QDateTime& before, Done done = {});
    // Stops a running scan: it ends after the file at hand, whose reads stop too, and is waited
    // for up to waitMs, whatever a folder does. One still in a folder then (a read the stop does
    // not reach, a share that does not answer) is left to end by itself, said in the log with the
    // folder (also in *heldIn): it touches nothing of this object, the index or the store again,
    // nor the list. False when so. The next start goes on where it stopped.
    bool Stop(int waitMs = kStopWaitMs, QString* heldIn = nullptr);
    bool IsRunning() const;
    // Scans left to end by themselves that have not yet.
    static int LeftRunning();
    void SetMaxFiles(int files) { m_maxFiles = files; }
    // Before a start: the backup program's record folder, and where the unmatched files are listed
    // (rewritten by each whole look; none listed without it).
    void SetBackupFolder(const QString& folder) { m_backupFolder = folder; }
    void SetListFile(const QString& path) { m_listFile = path; }
    // Where the recordings whose kept bytes a start has named are listed: each is named once, and
    // one whose kept file is gone since (put back) has its row read anew from what it plays.
    // Without it, kept files are neither named nor followed.
    void SetKeptList(const QString& path) { m_keptList = path; }
    void SetRecordingEnd(RecordingEnd end) { m_recordingEnd = std::move(end); }
    void SetLook(Look look) { m_look = std::move(look); }

    // The operation log's records of a look: how many files were entered, how many are left out
    // and why, how many wait for the next start, where they are all listed, then the first of
    // them one a record.
    static QStringList Notices(const Result& result);
    // The command line of this program that puts a mended recording back, as a shell runs it
    // whatever the paths hold; no character of it breaks a line, and the logs give it unescaped.
    static QString RestoreCommand(const QString& path);
    // The program log's line of a recording the start mended, ending in that command.
    static QString MendedLine(const QString& path, const SCutTrim& trim);
    // The operation log's records that put a mended recording back: the words, then the command
    // in a record of its own, never cut. A record holds 255 bytes: a command too long for one names
    // the recording by its file name alone (the program finds it in its record and picture folders),
    // then also the program by its name, to be run in its folder; the program log has the whole
    // command. With not even that short enough, the words send the operator there.
    static QStringList RestoreNotices(const QString& path,
                                      const QString& program = QCoreApplication::applicationFilePath());

private:
    // One scan's thread and what it shares with its owner.
    struct SState
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
        // Held by the scan while it uses this object, the index or the store, never while it looks
        // at a folder. Its owner takes it to leave it.
        std::mutex touch;
        std::atomic<bool> left{false}; // set under touch
        std::mutex whereMutex;
        QString where; // the folder at hand, under whereMutex
        std::mutex endMutex;
        std::condition_variable ended;
    };
    Result Scan(const std::shared_ptr<SState>& state, const QStringList& folders, const QDateTime& before);

    CStorageIndex* m_index;
    StoreLookup m_store;
    int m_maxFiles = kMaxFiles;
    QString m_backupFolder;
    QString m_listFile;
    QString m_keptList;
    RecordingEnd m_recordingEnd;
    Look m_look;
    std::shared_ptr<SState> m_state;
    mutable std::mutex m_threadMutex;
    std::thread m_thread;
};

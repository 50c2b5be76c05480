#pragma once

#include <QString>

#include <functional>

// One client per data folder: two clients would save the same documents and share the
// databases. The lock is a file "lumora.lock" in the data folder, made anew by its client, naming
// that client's process, program and host, and held under the file's own whole-file lock (flock)
// while this object lives, as QLockFile holds its files; a lock left by a crashed client is taken
// over. A lock a running client holds is never taken for one left behind, even when that client's
// program file was replaced meanwhile. What stands at the name is judged by what was opened, not by
// a look at the name before: a pipe put there in between cannot hold the start. Starts at the same
// moment hold the folder one at a time: a lock counts only while its file is the one at the name,
// and a file another start has just made, not yet locked, is taken as it is, never removed under it.
class CDataFolderLock
{
public:
    // Why the folder could not be locked: only OtherClient means a running client holds it.
    enum class Refusal {
        None,
        OtherClient,  // a lock file of a running client
        Full,         // the folder's disk (or the process's file size limit) takes no more bytes
        ReadOnly,     // the folder cannot be written: read-only, immutable or its rights forbid it
        LockUnusable, // the folder takes files, but the lock's name holds something else (a folder, a pipe, a link)
        LocksRefused, // a client's lock is left and the file system refuses the locks that would take it over
    };

    // The moments of an attempt at which another start may step in. A test holds an attempt at
    // one of them to meet every order of two starts, not only the ones chance brings.
    enum class Step {
        Created,  // a new file was made at the name; its own lock is not taken yet
        Opened,   // a file found at the name was opened; its own lock is not taken yet
        Locked,   // the own lock of the file just made or opened was taken
        Removing, // a file left behind, whose own lock is held, is about to be removed
    };

    CDataFolderLock();
    ~CDataFolderLock();
    CDataFolderLock(const CDataFolderLock&) = delete;
    CDataFolderLock& operator=(const CDataFolderLock&) = delete;

    bool TryLock(const QString& dataFolder);
    // Called at each step of the next attempts, on the attempt's thread.
    void SetStepHook(std::function<void(Step)> hook) { m_hook = std::move(hook); }
    static QString LockFilePath(const QString& dataFolder);
    // Gives the folder up before the process ends (a restart hands it to the new instance).
    void Unlock();

    // After a refused TryLock: why, and the system's own words for it.
    Refusal LastRefusal() const { return m_refusal; }
    QString Reason() const { return m_reason; }
    // The start's message for a refusal, translated: what stands in the way, the folder, the cause.
    static QString Message(const QString& dataFolder, Refusal refusal, const QString& reason);

private:
    int m_fd = -1; // the lock file this object made and holds
    QString m_path;
    Refusal m_refusal = Refusal::None;
    QString m_reason;
    std::function<void(Step)> m_hook;
};

#pragma once

#include "recorduselock.h"

#include <QHash>
#include <QMutex>
#include <QString>

// The files of this process that must stay on disk while they are used: a recording being
// written, a file open in a player. Whoever uses a file holds it; the space cleanup asks here
// before it removes one, and removes it under the same lock, so a player that opens a file at
// that moment either holds it first or finds it gone.
//
// Another program's cleanup (the backup program's, on a shared disk) cannot see this table: while a
// hold lives it also keeps a shared lock on the file (CRecordUseLock), and that cleanup removes a
// file only under the exclusive lock (CRecordRemoval), passing the file when it is refused. This
// cleanup removes under the same rule, so it passes what the backup program records too. A file
// not there yet (a recording before its first byte) gets its lock once it is (LockNow); no regular
// file gets none; one whose exclusive lock is held at that moment is being removed, and the
// player finds it gone.
class CFilesInUse
{
public:
    // Held while alive (movable); an empty path holds nothing.
    class Hold
    {
    public:
        Hold() = default;
        explicit Hold(const QString& path);
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        const QString& Path() const { return m_key; }
        // Whether the shared lock on the file is held (see above).
        bool Locked() const { return m_lock.Held(); }
        // Takes the shared lock once the file is there (a recording its writer has just made).
        bool LockNow();

    private:
        void End();

        QString m_key;
        CRecordUseLock m_lock;
    };

    static bool IsInUse(const QString& path);
    // Removes the file unless it is held, here or by another program (CRecordRemoval); inUse says
    // that was why it stayed.
    static bool RemoveUnlessInUse(const QString& path, bool* inUse);
    // The one spelling of a path that holds and questions compare.
    static QString Key(const QString& path);

private:
    static void Add(const QString& key);
    static void Release(const QString& key);
    static QMutex s_mutex;
    static QHash<QString, int> s_held;
};

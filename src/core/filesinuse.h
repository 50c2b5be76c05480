#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

// The files of this process that must stay on disk while they are used: a recording being
// written, a file open in a player. Whoever uses a file holds it; the space cleanup asks here
// before it removes one, and removes it under the same lock, so a player that opens a file at
// that moment either holds it first or finds it gone.
//
// Another program's cleanup (the backup program's, of its own recordings) cannot see this table:
// while a hold lives it also keeps a shared lock (flock LOCK_SH) on the file, through a descriptor
// of its own, and that cleanup removes a file only under the exclusive lock (LOCK_EX | LOCK_NB),
// passing the file when it is refused. A file not there yet (a recording before its first byte)
// or no regular file gets no lock; one whose exclusive lock is held at that moment is being
// removed, and the player finds it gone.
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
        bool Locked() const { return m_fd >= 0; }

    private:
        void End();

        QString m_key;
        int m_fd = -1; // holds the shared lock; -1 without one
    };

    static bool IsInUse(const QString& path);
    // Removes the file unless it is held; inUse says that was why it stayed.
    static bool RemoveUnlessInUse(const QString& path, bool* inUse);
    // The one spelling of a path that holds and questions compare.
    static QString Key(const QString& path);

private:
    static void Add(const QString& key);
    static void Release(const QString& key);
    static QMutex s_mutex;
    static QHash<QString, int> s_held;
};

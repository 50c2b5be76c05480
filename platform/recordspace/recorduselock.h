#pragma once

#include <QString>

// A shared lock (flock LOCK_SH) on a recording while it is used: written by its recorder or open
// in a player. The space cleanup of either program passes a file so held (CRecordRemoval). Held
// while alive (movable), through a descriptor of its own; a file not there (yet) or no regular
// file gets none.
class CRecordUseLock
{
public:
    CRecordUseLock() = default;
    explicit CRecordUseLock(const QString& path) { Take(path); }
    ~CRecordUseLock() { Release(); }
    CRecordUseLock(CRecordUseLock&& other) noexcept;
    CRecordUseLock& operator=(CRecordUseLock&& other) noexcept;
    CRecordUseLock(const CRecordUseLock&) = delete;
    CRecordUseLock& operator=(const CRecordUseLock&) = delete;

    // Locks path (a lock held on another file goes first); false when it cannot be taken.
    bool Take(const QString& path);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

#pragma once

#include "diskdrop.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>

// What a program's running recordings write to disk, measured from their files' growth, and what
// their disk loses between looks. A program keeps this much above the minimum free space until its
// next look at the disk, so the margin follows the streams actually recorded: none of its own
// running, none kept. On a disk shared with the other program the disk loses what both write, so
// the margin is the larger of the program's own writes and the disk's measured fall (CDiskDrop);
// the client and the backup program keep the same rule.
class CWriteRate
{
public:
    // Growth is measured over windows of this length at least: one picture group's bytes (a key
    // frame) are not taken for a steady rate.
    static constexpr qint64 kWindowMs = 5000;
    // Before a recording's first window is full its rate is its bytes over at least this long.
    static constexpr qint64 kFirstMs = 1000;
    // The most all recordings together are counted at in a second (a few dozen main streams): a
    // file that seems to grow faster (copied over, mis-measured) does not empty the disk.
    static constexpr qint64 kMostBytesPerSecond = qint64(32) * 1024 * 1024;

    // Monotonic milliseconds; tests set their own (null: the steady clock).
    using Clock = std::function<qint64()>;
    // Bytes free on the disk of a folder, -1 when it cannot be read; tests set their own (null:
    // FreeBytes).
    using FreeSpace = std::function<qint64(const QString& folder)>;
    // The bytes of a recording's file, 0 when it is not there yet; tests set their own (null: stat).
    using FileSize = std::function<qint64(const QString& path)>;

    // A recording writing path, counted while alive (movable); an empty path or no rate counts
    // nothing. The rate must outlive it.
    class Entry
    {
    public:
        Entry() = default;
        Entry(CWriteRate& rate, const QString& path);
        ~Entry();
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // The recording goes on in another file: its rate so far carries over, so the margin does
        // not drop at each new file.
        void MoveTo(const QString& path);

    private:
        void End();
        CWriteRate* m_rate = nullptr;
        quint64 m_id = 0;
    };

    CWriteRate() = default;
    CWriteRate(const CWriteRate&) = delete;
    CWriteRate& operator=(const CWriteRate&) = delete;

    // Bytes a second all running recordings write now: of each, the higher of its last full window
    // and the part of the current one (once a second long); until its first window ends, its bytes
    // since the start. One look at each file's size.
    qint64 BytesPerSecond();
    int Running() const;
    // What the running recordings write in ms (the time to the next look), bounded.
    qint64 MarginBytes(qint64 ms) { return MarginFor(BytesPerSecond(), ms); }
    // What the disk of folder loses in ms (the time to the next look), bounded: the larger of what
    // the running recordings write and how fast its free space fell over the last looks, whoever
    // wrote it. Nothing while none of ours runs. Takes one look at the disk.
    qint64 MarginBytes(const QString& folder, qint64 ms);
    // One look at the free space of folder's disk, counted in its fall: a cleanup looks once it
    // made room, so the next fall is measured from there. -1 when it cannot be read.
    qint64 Look(const QString& folder);
    static qint64 MarginFor(qint64 bytesPerSecond, qint64 ms);
    void SetClock(Clock clock);
    void SetFreeSpace(FreeSpace freeSpace);
    void SetFileSize(FileSize fileSize);
    // Bytes free to this user on the disk of folder; -1 when it cannot be read.
    static qint64 FreeBytes(const QString& folder);

private:
    struct Measured
    {
        QString path;
        qint64 windowMs = 0; // where the current window began
        qint64 windowSize = 0;
        qint64 lastRate = -1; // bytes a second of the last full window, -1 before one ended
    };
    qint64 NowMs() const;
    // The size of path, measured outside the lock: a recorder whose disk hangs does not hold the
    // others' entries, nor their ends.
    qint64 SizeNow(const QString& path) const;
    // The rate of one recording now, its file holding size; a full window ends here.
    static qint64 RateOf(Measured& m, qint64 now, qint64 size);

    mutable QMutex m_mutex;
    QHash<quint64, Measured> m_running;
    quint64 m_nextId = 0;
    Clock m_clock;
    FreeSpace m_freeSpace;
    FileSize m_fileSize;
    CDiskDrop m_drop;
};

#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// What the recordings running now write to disk, measured from their files' growth. The free-space
// rule keeps this much above the minimum until its next look, so the margin follows the streams
// actually recorded: none running, none kept.
class CRecordingWrites
{
public:
    // A recording writing path, counted while alive (movable); an empty path counts nothing.
    class Entry
    {
    public:
        Entry() = default;
        explicit Entry(const QString& path);
        ~Entry();
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        void End();
        quint64 m_id = 0;
    };

    // Growth is measured over windows of this length at least: one picture group's bytes (a key
    // frame) are not taken for a steady rate.
    static constexpr qint64 kWindowMs = 5000;
    // Before a recording's first window is full its rate is its bytes over at least this long.
    static constexpr qint64 kFirstMs = 1000;

    // Bytes a second all running recordings write now: of each, the higher of its last full window
    // and the part of the current one (once a second long); until its first window ends, its bytes
    // since the start. One look at each file's size.
    static qint64 BytesPerSecond();
    static int Running();

    // Monotonic milliseconds; tests set their own (null: the steady clock).
    using Clock = std::function<qint64()>;
    static void SetClock(Clock clock);
};

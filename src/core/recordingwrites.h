#pragma once

#include "writerate.h"

#include <QString>
#include <QtGlobal>

// What the client's running recordings write to disk and how fast their disk loses free space
// (CWriteRate, one for the process). The free-space rule keeps this much above the minimum until
// its next look: none running, none kept.
class CRecordingWrites
{
public:
    // A recording writing path, counted while alive (movable); an empty path counts nothing.
    class Entry : public CWriteRate::Entry
    {
    public:
        Entry() = default;
        explicit Entry(const QString& path) : CWriteRate::Entry(Rate(), path) {}
    };

    static constexpr qint64 kWindowMs = CWriteRate::kWindowMs;
    static constexpr qint64 kFirstMs = CWriteRate::kFirstMs;

    // Bytes a second all running recordings write now (CWriteRate::BytesPerSecond).
    static qint64 BytesPerSecond() { return Rate().BytesPerSecond(); }
    static int Running() { return Rate().Running(); }

    // Monotonic milliseconds; tests set their own (null: the steady clock).
    using Clock = CWriteRate::Clock;
    static void SetClock(Clock clock) { Rate().SetClock(std::move(clock)); }
    // The look at a disk's free space the margin takes; tests set their own (null: statvfs).
    static void SetFreeSpace(CWriteRate::FreeSpace look) { Rate().SetFreeSpace(std::move(look)); }

    // The process's measurement; it lives as long as the process, so no entry outlives it.
    static CWriteRate& Rate();
};

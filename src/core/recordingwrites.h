#pragma once

#include "writerate.h"

#include <QString>
#include <QtGlobal>

// What the client's running recordings write to disk (CWriteRate, one for the process). The
// free-space rule keeps this much above the minimum until its next look, so the margin follows the
// streams actually recorded: none running, none kept.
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

    // The process's measurement; it lives as long as the process, so no entry outlives it.
    static CWriteRate& Rate();
};

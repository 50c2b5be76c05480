#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

// Alarms the program received but did not log one by one, counted by reason. Every bounded
// stage of the alarm road (device reports, alarm handling, the log queue) adds what it merged
// or dropped here instead of losing it silently; the loss recorder (CAlarmLossRecorder) takes the
// counts and writes them as an operation record, so the log accounts for every alarm.
class CAlarmLossCount
{
public:
    enum Reason {
        kMergedMotion = 0,  // a motion start while the last motion end was still held
        kDeviceReportsFull, // device reports waiting to be merged reached their cap
        kHandlingFull,      // alarms waiting for the arming test reached their cap
        kLogQueueFull,      // alarm records waiting to be written reached their cap
        kClosing,           // alarm starts still waiting when the program closed
        kEndOfDropped,      // an alarm end whose start was dropped: nothing of it was shown
        kLinkageFull,       // armed alarms waiting for their linkage (video, e-map) reached their cap
        kMessagesFull,      // alarm records waiting for the message thread reached their cap
        kReasonCount
    };
    using Counts = std::array<qint64, kReasonCount>;

    // The process-wide counts every stage adds to.
    static CAlarmLossCount& Instance();

    void Add(Reason reason, qint64 count = 1);
    // The counts so far, set back to zero.
    Counts Take();
    Counts Peek() const;
    // Called once each time the counts go from empty to not empty (on the adding thread), so
    // the writer of the record wakes; an empty function stops the calls.
    void SetWake(std::function<void()> wake);

    static qint64 Total(const Counts& counts);
    // The translated description of the non-zero counts, one sentence per reason; empty when
    // all are zero.
    static QString Describe(const Counts& counts);

private:
    std::array<std::atomic<qint64>, kReasonCount> m_counts{};
    std::atomic<bool> m_pending{false};
    std::mutex m_wakeMutex;
    std::function<void()> m_wake;
};

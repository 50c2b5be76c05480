#pragma once

#include "logic/alarmchannelblock.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

// Alarm types of the device reports (shared with the alarm handling of the main window).
enum alarm_type : int32_t {
    ALARM_TYPE_INPUT = 0,
    ALARM_TYPE_MOTION = 1,
    ALARM_TYPE_VIDEO_COVER = 2,
    ALARM_TYPE_VIDEO_LOSS = 3,
    ALARM_TYPE_DISK_FULL = 4,
    ALARM_TYPE_DISK_ERROR = 5,
    ALARM_TYPE_DISCONNECT = 7,
    ALARM_TYPE_ANALYSIS = 8,
    ALARM_TYPE_FACE = 11,
    ALARM_TYPE_HUMAN = 12,
};

// One device report as the SDK's message callback queues it.
struct ALARM_MESSAGE
{
    // One byte per channel (or disk): the most channels a device reports.
    static constexpr int kDataSize = ALARM_CHANNEL_BLOCK::kChannels;
    int32_t DeviceId = 0;
    int32_t LoginId = 0;
    char Text[64] = {};
    int32_t Kind = 0;
    uint8_t Data[kDataSize] = {};
    int32_t DataLength = 0;
};

// Last known alarm state of one logged-in device: a block per tracked alarm type (disk full
// keeps its first channel only), each as large as the channels the device raised.
struct DEVICE_ALARM_STATUS
{
    static constexpr int kBlocks = 9;
    ALARM_CHANNEL_BLOCK Blocks[kBlocks];
    int32_t DeviceId = 0;
};

// Turns the per-channel state lists the devices report into alarm start and end events: keeps the
// last state of every channel of every tracked type per device, reports each change once, holds
// motion for the hold time and ends alarms that stay raised longer than that. The expiry pass
// visits the devices with such alarms, and their raised channels, only.
//
// Reports are queued by any thread (Enqueue) and merged by ProcessOne; ExpirePass is the periodic
// pass. Events go to the notifier while the status lock is held.
class CAlarmLossCount;

class CDeviceAlarmTracker
{
public:
    // device, alarm type, channel, time (seconds since 1970), flag 1 start / 0 end.
    using Notifier = std::function<void(int device, int type, int channel, qint64 time, int flag)>;
    using SecondsClock = std::function<qint64()>;

    static constexpr int kHoldSeconds = 10;
    // Reports beyond this many waiting are dropped, and counted, rather than piling up behind a
    // stalled thread.
    static constexpr size_t kMaxQueued = 4096;

    explicit CDeviceAlarmTracker(Notifier notifier, SecondsClock clock = SecondsClock());

    // Where dropped reports and merged motion starts are counted besides Dropped/Merged (none
    // by default); set before reports arrive.
    void SetLossCount(CAlarmLossCount* losses) { m_losses = losses; }
    // Copies at most kDataSize bytes of the report; false, and counted, when the queue is full.
    bool Enqueue(int deviceId, int loginId, int kind, const void* data, int length);
    // Merges the oldest queued report: 1 when the queue was empty, else 0.
    int ProcessOne();
    // Ends held motion and alarms raised longer than the hold time.
    void ExpirePass();

    void ResetDevice(int deviceId);
    void RemoveDevice(int deviceId);
    bool HasDevice(int deviceId) const;
    size_t QueueSize() const;
    // Reports dropped because the queue was full.
    qint64 Dropped() const { return m_dropped; }
    // Motion starts that came while the last motion end of their channel was held.
    qint64 Merged() const { return m_merged; }
    qint64 Now() const { return m_clock(); }

    static int GetAlarmHoldTime(int deviceId, int type);
    // Index of the type's block in DEVICE_ALARM_STATUS::Blocks, -1 for untracked types.
    static int BlockOf(int type);
    // Heap bytes of the state of every device (their blocks and the table's entries).
    size_t StatusBytes() const;

private:
    // holdEnds: motion, whose cleared channels hold their end for the hold time.
    void MergeAlarmStates(const ALARM_MESSAGE& msg, ALARM_CHANNEL_BLOCK& block, bool holdEnds, int count, qint64 now);
    // Ends the device's alarms raised longer than the hold time; false when none is left to end.
    bool ExpireDevice(DEVICE_ALARM_STATUS& status, qint64 now);
    // The types the expiry pass ends, in the order it ends a channel's alarms.
    static constexpr int kExpiring[] = {ALARM_TYPE_MOTION, ALARM_TYPE_VIDEO_LOSS, ALARM_TYPE_VIDEO_COVER,
                                        ALARM_TYPE_INPUT};
    static bool IsExpiring(int type);

    Notifier m_notify;
    SecondsClock m_clock;
    CAlarmLossCount* m_losses = nullptr;
    std::atomic<qint64> m_dropped{0};
    std::atomic<qint64> m_merged{0};

    mutable std::mutex m_queueLock;
    std::deque<ALARM_MESSAGE> m_queue;

    mutable std::mutex m_statusLock;
    std::map<int, DEVICE_ALARM_STATUS> m_status;
    // The devices of m_status with channels the expiry pass has to look at (entries of devices
    // whose alarms ended by a report go at the next pass).
    std::map<int, DEVICE_ALARM_STATUS*> m_raised;
};

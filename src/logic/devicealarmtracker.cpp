#include "logic/devicealarmtracker.h"

#include "core/alarmlosscount.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

CDeviceAlarmTracker::CDeviceAlarmTracker(Notifier notifier, SecondsClock clock)
    : m_notify(std::move(notifier)),
      m_clock(clock ? std::move(clock) : SecondsClock([] { return QDateTime::currentSecsSinceEpoch(); }))
{
}

int CDeviceAlarmTracker::GetAlarmHoldTime(int, int)
{
    return kHoldSeconds;
}

int CDeviceAlarmTracker::BlockOf(int type)
{
    switch (type) {
    case ALARM_TYPE_INPUT: return 0;
    case ALARM_TYPE_MOTION: return 1;
    case ALARM_TYPE_VIDEO_LOSS: return 2;
    case ALARM_TYPE_VIDEO_COVER: return 3;
    case ALARM_TYPE_ANALYSIS: return 4;
    case ALARM_TYPE_FACE: return 5;
    case ALARM_TYPE_HUMAN: return 6;
    case ALARM_TYPE_DISK_ERROR: return 8;
    default: return -1;
    }
}

bool CDeviceAlarmTracker::Enqueue(int deviceId, int loginId, int kind, const void* data, int length)
{
    ALARM_MESSAGE msg;
    msg.DeviceId = deviceId;
    msg.LoginId = loginId;
    msg.Kind = kind;
    // The device decides the length; only what fits the report is read.
    const int n = data ? std::clamp(length, 0, ALARM_MESSAGE::kDataSize) : 0;
    if (n > 0)
        std::memcpy(msg.Data, data, size_t(n));
    msg.DataLength = n;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.size() < kMaxQueued) {
            m_queue.push_back(msg);
            return true;
        }
    }
    ++m_dropped;
    if (m_losses)
        m_losses->Add(CAlarmLossCount::kDeviceReportsFull);
    return false;
}

size_t CDeviceAlarmTracker::QueueSize() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.size();
}

void CDeviceAlarmTracker::ResetDevice(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_statusLock);
    DEVICE_ALARM_STATUS fresh;
    fresh.DeviceId = deviceId;
    m_status[deviceId] = fresh;
}

void CDeviceAlarmTracker::RemoveDevice(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_status.erase(deviceId);
}

bool CDeviceAlarmTracker::HasDevice(int deviceId) const
{
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_status.count(deviceId) != 0;
}

int CDeviceAlarmTracker::ProcessOne()
{
    ALARM_MESSAGE msg;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.empty())
            return 1;
        msg = m_queue.front();
        m_queue.pop_front();
    }
    const qint64 now = m_clock();
    std::lock_guard<std::mutex> lock(m_statusLock);
    auto it = m_status.find(msg.DeviceId);
    if (it == m_status.end())
        return 0;
    DEVICE_ALARM_STATUS& status = it->second;
    // Every channel the report carries is tracked (Enqueue keeps it within the arrays).
    const int channels = std::clamp(msg.DataLength, 0, int(ALARM_CHANNEL_BLOCK::kChannels));
    if (msg.Kind == ALARM_TYPE_DISK_FULL) {
        uint8_t state = uint8_t(status.DiskFullState);
        qint64 time = status.DiskFullTime;
        uint8_t reported = status.DiskFullReported;
        MergeAlarmStates(msg, &state, &time, &reported, nullptr, std::min(channels, 1), now);
        status.DiskFullState = state;
        status.DiskFullTime = time;
        status.DiskFullReported = reported;
        return 0;
    }
    const int block = BlockOf(msg.Kind);
    if (block < 0)
        return 0;
    ALARM_CHANNEL_BLOCK& b = status.Blocks[block];
    MergeAlarmStates(msg, b.State, b.StartTime, b.EndReported,
                     msg.Kind == ALARM_TYPE_MOTION ? status.MotionEndHeld : nullptr, channels, now);
    return 0;
}

void CDeviceAlarmTracker::MergeAlarmStates(const ALARM_MESSAGE& msg, uint8_t* state, qint64* time, uint8_t* reported,
                                           uint8_t* held, int count, qint64 now)
{
    // The stored state is always what the device last reported, so a report changes only the
    // channels whose value it changes; whether an alarm's end went out is kept apart from it.
    const int hold = GetAlarmHoldTime(msg.DeviceId, msg.Kind);
    for (int i = 0; i < count; ++i) {
        const uint8_t value = msg.Data[i];
        if (state[i] == value)
            continue;
        state[i] = value;
        if (value != 0) {
            if (held && held[i]) {
                // The device started motion again before the held end: one alarm, counted as merged.
                held[i] = 0;
                ++m_merged;
                if (m_losses)
                    m_losses->Add(CAlarmLossCount::kMergedMotion);
                continue;
            }
            time[i] = now;
            reported[i] = 0;
            m_notify(msg.DeviceId, msg.Kind, i, now, 1);
            continue;
        }
        if (held && now - time[i] < hold) {
            if (!reported[i])
                held[i] = 1; // the expiry pass or a later start settles it
            continue;
        }
        if (!reported[i]) {
            reported[i] = 1;
            m_notify(msg.DeviceId, msg.Kind, i, now, 0);
        }
    }
}

void CDeviceAlarmTracker::ExpirePass()
{
    const qint64 now = m_clock();
    std::lock_guard<std::mutex> lock(m_statusLock);
    for (auto& [device, status] : m_status) {
        for (int i = 0; i < ALARM_CHANNEL_BLOCK::kChannels; ++i) {
            // Raised longer than the hold time (motion also when its end is held): ended once. The
            // stored state stays what the device reported, so its next report of this channel
            // changes nothing unless the device changed it.
            for (int type : {ALARM_TYPE_MOTION, ALARM_TYPE_VIDEO_LOSS, ALARM_TYPE_VIDEO_COVER, ALARM_TYPE_INPUT}) {
                ALARM_CHANNEL_BLOCK& b = status.Blocks[BlockOf(type)];
                const bool on = b.State[i] || (type == ALARM_TYPE_MOTION && status.MotionEndHeld[i]);
                if (on && !b.EndReported[i] && now - b.StartTime[i] >= GetAlarmHoldTime(device, type)) {
                    b.EndReported[i] = 1;
                    if (type == ALARM_TYPE_MOTION)
                        status.MotionEndHeld[i] = 0;
                    m_notify(device, type, i, now, 0);
                }
            }
        }
    }
}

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
    // The status arrays hold 32 channels; a longer report is cut there.
    const int channels = std::min(msg.DataLength, int(ALARM_CHANNEL_BLOCK::kChannels));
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
    if (msg.Kind == ALARM_TYPE_MOTION) {
        // Every motion end is reported: its flags start afresh with each report.
        uint8_t fresh[ALARM_CHANNEL_BLOCK::kChannels] = {};
        MergeAlarmStates(msg, b.State, b.StartTime, fresh, status.MotionEndHeld, channels, now);
    } else {
        MergeAlarmStates(msg, b.State, b.StartTime, b.EndReported, nullptr, channels, now);
    }
    return 0;
}

void CDeviceAlarmTracker::MergeAlarmStates(const ALARM_MESSAGE& msg, uint8_t* state, qint64* time, uint8_t* reported,
                                           uint8_t* held, int count, qint64 now)
{
    const int hold = GetAlarmHoldTime(msg.DeviceId, msg.Kind);
    for (int i = 0; i < count; ++i) {
        const uint8_t value = msg.Data[i];
        if (state[i] == value) {
            // The device started motion again before the held end: one alarm, counted as merged.
            if (held && value != 0 && held[i]) {
                held[i] = 0;
                ++m_merged;
                if (m_losses)
                    m_losses->Add(CAlarmLossCount::kMergedMotion);
            }
            continue;
        }
        bool start = false;
        if (value != 0) {
            start = true;
            time[i] = now;
        } else if (msg.Kind == ALARM_TYPE_MOTION && now - time[i] < hold) {
            if (held)
                held[i] = 1;
            continue; // motion is held; the expiry pass or a later report ends it
        }
        state[i] = value;
        if (held)
            held[i] = 0;
        if (start) {
            reported[i] = 0;
            m_notify(msg.DeviceId, msg.Kind, i, now, 1);
        } else if (!reported[i]) {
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
            ALARM_CHANNEL_BLOCK& motion = status.Blocks[BlockOf(ALARM_TYPE_MOTION)];
            if (motion.State[i] && now - motion.StartTime[i] >= GetAlarmHoldTime(device, ALARM_TYPE_MOTION)) {
                motion.State[i] = 0;
                status.MotionEndHeld[i] = 0;
                m_notify(device, ALARM_TYPE_MOTION, i, now, 0);
            }
            // Raised longer than the hold time: ended once; the report that clears the channel
            // later finds the end already reported.
            for (int type : {ALARM_TYPE_VIDEO_LOSS, ALARM_TYPE_VIDEO_COVER, ALARM_TYPE_INPUT}) {
                ALARM_CHANNEL_BLOCK& b = status.Blocks[BlockOf(type)];
                if (b.State[i] && !b.EndReported[i] && now - b.StartTime[i] >= GetAlarmHoldTime(device, type)) {
                    b.EndReported[i] = 1;
                    m_notify(device, type, i, now, 0);
                }
            }
        }
    }
}

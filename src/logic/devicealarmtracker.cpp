#include "logic/devicealarmtracker.h"

#include "core/alarmlosscount.h"

#include <QDateTime>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <iterator>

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
    case ALARM_TYPE_DISK_FULL: return 7;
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
    m_status[deviceId] = std::move(fresh);
    m_raised.erase(deviceId);
}

void CDeviceAlarmTracker::RemoveDevice(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_raised.erase(deviceId);
    m_status.erase(deviceId);
}

size_t CDeviceAlarmTracker::StatusBytes() const
{
    // A map entry: its node (three links and a colour) and the key and value it holds.
    constexpr size_t kNode = 4 * sizeof(void*) + sizeof(std::pair<const int, DEVICE_ALARM_STATUS>);
    constexpr size_t kRaisedNode = 4 * sizeof(void*) + sizeof(std::pair<const int, DEVICE_ALARM_STATUS*>);
    std::lock_guard<std::mutex> lock(m_statusLock);
    size_t bytes = m_status.size() * kNode + m_raised.size() * kRaisedNode;
    for (const auto& [device, status] : m_status)
        for (const ALARM_CHANNEL_BLOCK& b : status.Blocks)
            bytes += b.Bytes();
    return bytes;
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
    // Every channel the report carries is tracked (Enqueue keeps it within kDataSize); disk full
    // only by its first.
    int channels = std::clamp(msg.DataLength, 0, int(ALARM_MESSAGE::kDataSize));
    if (msg.Kind == ALARM_TYPE_DISK_FULL)
        channels = std::min(channels, 1);
    const int block = BlockOf(msg.Kind);
    if (block < 0)
        return 0;
    ALARM_CHANNEL_BLOCK& b = status.Blocks[block];
    MergeAlarmStates(msg, b, msg.Kind == ALARM_TYPE_MOTION, channels, now);
    if (b.AnyPending() && IsExpiring(msg.Kind))
        m_raised.emplace(msg.DeviceId, &status);
    return 0;
}

void CDeviceAlarmTracker::MergeAlarmStates(const ALARM_MESSAGE& msg, ALARM_CHANNEL_BLOCK& b, bool holdEnds, int count,
                                           qint64 now)
{
    // Only a raised channel needs room: those beyond the block read as 0 already.
    int last = count - 1;
    while (last >= b.Size() && msg.Data[last] == 0)
        --last;
    b.Grow(last + 1);
    count = std::min(count, b.Size());
    // The stored state is always what the device last reported, so a report changes only the
    // channels whose value it changes; whether an alarm's end went out is kept apart from it.
    const int hold = GetAlarmHoldTime(msg.DeviceId, msg.Kind);
    for (int i = 0; i < count; ++i) {
        const uint8_t value = msg.Data[i];
        if (b.State(i) == value)
            continue;
        b.SetState(i, value);
        if (value != 0) {
            if (holdEnds && b.EndHeld(i)) {
                // The device started motion again before the held end: one alarm, counted as merged.
                b.SetEndHeld(i, false);
                ++m_merged;
                if (m_losses)
                    m_losses->Add(CAlarmLossCount::kMergedMotion);
                continue;
            }
            b.SetStartTime(i, now);
            b.SetEndReported(i, false);
            m_notify(msg.DeviceId, msg.Kind, i, now, 1);
            continue;
        }
        if (holdEnds && now - b.StartTime(i) < hold) {
            if (!b.EndReported(i))
                b.SetEndHeld(i, true); // the expiry pass or a later start settles it
            continue;
        }
        if (!b.EndReported(i)) {
            b.SetEndReported(i, true);
            m_notify(msg.DeviceId, msg.Kind, i, now, 0);
        }
    }
}

bool CDeviceAlarmTracker::IsExpiring(int type)
{
    return std::find(std::begin(kExpiring), std::end(kExpiring), type) != std::end(kExpiring);
}

void CDeviceAlarmTracker::ExpirePass()
{
    const qint64 now = m_clock();
    std::lock_guard<std::mutex> lock(m_statusLock);
    for (auto it = m_raised.begin(); it != m_raised.end();)
        it = ExpireDevice(*it->second, now) ? std::next(it) : m_raised.erase(it);
}

bool CDeviceAlarmTracker::ExpireDevice(DEVICE_ALARM_STATUS& status, qint64 now)
{
    constexpr int kTypes = int(std::size(kExpiring));
    ALARM_CHANNEL_BLOCK* blocks[kTypes];
    int words = 0;
    for (int t = 0; t < kTypes; ++t) {
        blocks[t] = &status.Blocks[BlockOf(kExpiring[t])];
        words = std::max(words, blocks[t]->Words());
    }
    // Channel by channel, in the types' order, as a pass over every channel would end them.
    bool left = false;
    for (int w = 0; w < words; ++w) {
        quint64 pending[kTypes];
        quint64 raised = 0;
        for (int t = 0; t < kTypes; ++t)
            raised |= pending[t] = blocks[t]->PendingWord(w);
        while (raised != 0) {
            const int bit = qCountTrailingZeroBits(raised);
            raised &= raised - 1;
            const int i = w * ALARM_CHANNEL_BLOCK::kWordBits + bit;
            for (int t = 0; t < kTypes; ++t) {
                if (!(pending[t] >> bit & 1))
                    continue;
                // Raised longer than the hold time (motion also when its end is held): ended
                // once. The stored state stays what the device reported, so its next report of
                // this channel changes nothing unless the device changed it.
                if (!blocks[t]->EndIfDue(i, now, GetAlarmHoldTime(status.DeviceId, kExpiring[t]))) {
                    left = true;
                    continue;
                }
                m_notify(status.DeviceId, kExpiring[t], i, now, 0);
            }
        }
    }
    return left;
}

#pragma once

#include "data/alarmlinktypes.h"

#include <cstdint>
#include <vector>

// The linkage configuration of one alarm type of one alarm source.
class CAlarmEventConfig
{
public:
    explicit CAlarmEventConfig(uint16_t alarmType);

    uint16_t GetType() const { return m_type; }

    // Zeroes all sections, then arms 00:00:00-23:59:59 on every day.
    void ResetTimes();

    int AddPolicy(const ALARM_LINK_POLICY& policy);
    bool HasPolicy(int devId, int channel) const;
    int GetPolicy(int devId, int channel, ALARM_LINK_POLICY& out) const;
    int ModifyPolicy(int devId, int channel, const ALARM_LINK_POLICY& policy);
    int RemovePolicy(int devId, int channel);
    int GetFirstPolicy(ALARM_LINK_POLICY& out);
    int GetNextPolicy(ALARM_LINK_POLICY& out);
    bool IsPolicyListEmpty() const { return m_policies.empty(); }
    void ClearPolicies();
    int PolicyCount() const { return static_cast<int>(m_policies.size()); }

    bool IsWindowTaken(int devId, int channel, int window) const;
    bool IsDecoderTaken(int devId, int channel, int decoder, int decoderChannel) const;

    int CopyFrom(const CAlarmEventConfig* other);
    // Same type, flags, times, window count, week schedule and policies (in list order).
    bool SameAs(const CAlarmEventConfig& other) const;
    CAlarmEventConfig* Clone() const;

    // Merges section n into the six sections of one day (widening, filling or dropping as the file
    // reader does).
    static void MergeSection(DEFENCE_SECTION day[DefenceTime::Sections], const DEFENCE_SECTION& n);

    int16_t Open = 0;
    int16_t Emap = 0;
    int16_t Capture = 0;
    int16_t Sound = 0;
    DefenceTime Time;
    int16_t AlarmRecord = 0;
    int16_t TimeBefore = 10;
    int16_t TimeAfter = 60;
    int32_t WndCount = 4;

private:
    int FindPolicy(int devId, int channel) const;

    uint16_t m_type;
    std::vector<ALARM_LINK_POLICY> m_policies;
    int m_cursor = -1; // -1: at the end
};

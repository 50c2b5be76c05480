/*
 * Keeps the settings, the weekly schedule and an ordered policy list for one alarm type. Policies
 * sit in a vector and are found by device and channel through one linear search that the get,
 * modify and remove calls share. Walking the list uses a single index stored in the object, so
 * only one walk can run at a time and removal has to adjust it. Copying and comparing name the
 * fields by hand, and merging a time section works on the slots of one day.
 */
#include "data/alarmeventconfig.h"

CAlarmEventConfig::CAlarmEventConfig(uint16_t alarmType) : m_type(alarmType)
{
}

void CAlarmEventConfig::ResetTimes()
{
    Time = DefenceTime();
    // Only the first slot of each day is filled; the others stay zero, which MergeSection treats
    // as free.
    for (auto& day : Time.Day) {
        day[0].EndHour = 23;
        day[0].EndMin = 59;
        day[0].EndSec = 59;
    }
}

// Does not check for duplicates. If a device and channel are added twice, lookups reach only the
// first entry, so callers wanting unique entries should ask HasPolicy first.
int CAlarmEventConfig::AddPolicy(const ALARM_LINK_POLICY& policy)
{
    m_policies.push_back(policy);
    return 0;
}

int CAlarmEventConfig::FindPolicy(int devId, int channel) const
{
    for (size_t i = 0; i < m_policies.size(); ++i) {
        if (m_policies[i].DevID == devId && m_policies[i].Channel == channel)
            return static_cast<int>(i);
    }
    return -1;
}

bool CAlarmEventConfig::HasPolicy(int devId, int channel) const
{
    return FindPolicy(devId, channel) >= 0;
}

int CAlarmEventConfig::GetPolicy(int devId, int channel, ALARM_LINK_POLICY& out) const
{
    const int i = FindPolicy(devId, channel);
    if (i < 0)
        return -1;
    out = m_policies[i];
    return 0;
}

// Replaces the whole entry in place, including its device and channel, so the policy may
// afterwards be found under a different pair. Its position in the list stays the same.
int CAlarmEventConfig::ModifyPolicy(int devId, int channel, const ALARM_LINK_POLICY& policy)
{
    const int i = FindPolicy(devId, channel);
    if (i < 0)
        return -1;
    m_policies[i] = policy;
    return 0;
}

int CAlarmEventConfig::RemovePolicy(int devId, int channel)
{
    const int i = FindPolicy(devId, channel);
    if (i < 0)
        return -1;
    m_policies.erase(m_policies.begin() + i);
    // Keeps the cursor on the same policy after the shift: with the cursor at 3, removing index 1
    // moves it to 2. Removing the policy under the cursor ends the walk.
    if (m_cursor > i)
        --m_cursor;
    else if (m_cursor == i)
        m_cursor = -1;
    return 0;
}

int CAlarmEventConfig::GetFirstPolicy(ALARM_LINK_POLICY& out)
{
    if (m_policies.empty()) {
        m_cursor = -1;
        return -1;
    }
    m_cursor = 0;
    out = m_policies[0];
    return 0;
}

// Needs a successful GetFirstPolicy before it. The cursor marks the policy returned last, so it is
// advanced before reading; running off the end resets it to -1, and further calls fail until the
// walk is restarted. On failure out is left untouched.
int CAlarmEventConfig::GetNextPolicy(ALARM_LINK_POLICY& out)
{
    if (m_cursor < 0 || m_cursor >= static_cast<int>(m_policies.size()))
        return -1;
    ++m_cursor;
    if (m_cursor >= static_cast<int>(m_policies.size())) {
        m_cursor = -1;
        return -1;
    }
    out = m_policies[m_cursor];
    return 0;
}

void CAlarmEventConfig::ClearPolicies()
{
    m_policies.clear();
    m_cursor = -1;
}

bool CAlarmEventConfig::IsWindowTaken(int devId, int channel, int window) const
{
    for (const auto& p : m_policies) {
        // The policy of the asking device and channel is skipped, so keeping its own window is not
        // a conflict.
        if (p.window == window && (p.DevID != devId || p.Channel != channel))
            return true;
    }
    return false;
}

bool CAlarmEventConfig::IsDecoderTaken(int devId, int channel, int decoder, int decoderChannel) const
{
    for (const auto& p : m_policies) {
        if (p.Decoder == decoder && p.DecoderChanner == decoderChannel && (p.DevID != devId || p.Channel != channel))
            return true;
    }
    return false;
}

// The walk cursor is not copied, so start with GetFirstPolicy afterwards. A new setting must be
// added both here and in SameAs.
int CAlarmEventConfig::CopyFrom(const CAlarmEventConfig* other)
{
    if (!other)
        return -1;
    m_type = other->m_type;
    m_policies = other->m_policies;
    Emap = other->Emap;
    Capture = other->Capture;
    Sound = other->Sound;
    AlarmRecord = other->AlarmRecord;
    TimeBefore = other->TimeBefore;
    TimeAfter = other->TimeAfter;
    WndCount = other->WndCount;
    Open = other->Open;
    Time = other->Time;
    return 0;
}

namespace {

bool SameSection(const DEFENCE_SECTION& a, const DEFENCE_SECTION& b)
{
    return a.BeginHour == b.BeginHour && a.BeginMin == b.BeginMin && a.BeginSec == b.BeginSec && a.EndHour == b.EndHour
        && a.EndMin == b.EndMin && a.EndSec == b.EndSec;
}

bool SamePolicy(const ALARM_LINK_POLICY& a, const ALARM_LINK_POLICY& b)
{
    return a.DevID == b.DevID && a.Channel == b.Channel && a.Prepoint == b.Prepoint && a.window == b.window
        && a.stayTime == b.stayTime && a.Stream == b.Stream && a.Decoder == b.Decoder
        && a.DecoderChanner == b.DecoderChanner;
}

} // namespace

bool CAlarmEventConfig::SameAs(const CAlarmEventConfig& other) const
{
    // The size check also guards the loop below, which indexes both lists with the same i.
    if (m_type != other.m_type || Open != other.Open || Emap != other.Emap || Capture != other.Capture
        || Sound != other.Sound || AlarmRecord != other.AlarmRecord || TimeBefore != other.TimeBefore
        || TimeAfter != other.TimeAfter || WndCount != other.WndCount || m_policies.size() != other.m_policies.size())
        return false;
    for (size_t i = 0; i < m_policies.size(); ++i)
        if (!SamePolicy(m_policies[i], other.m_policies[i]))
            return false;
    for (int d = 0; d < DefenceTime::Days; ++d)
        for (int s = 0; s < DefenceTime::Sections; ++s)
            if (!SameSection(Time.Day[d][s], other.Time.Day[d][s]))
                return false;
    return true;
}

// The caller owns the returned object.
CAlarmEventConfig* CAlarmEventConfig::Clone() const
{
    auto* copy = new CAlarmEventConfig(m_type);
    copy->CopyFrom(this);
    return copy;
}

// Changes at most one slot: the first that is free, covers n, or can be widened by it. With
// 08:00-10:00 stored, 07:00-09:00 moves the begin to 07:00, and 07:00-11:00 replaces the slot. If
// no slot fits, n is dropped.
void CAlarmEventConfig::MergeSection(DEFENCE_SECTION day[DefenceTime::Sections], const DEFENCE_SECTION& n)
{
    enum Outcome {
        None,
        Take,
        Keep,
        ExtendBegin,
        ExtendEnd
    };
    const int nb = n.Begin();
    const int ne = n.End();
    for (int i = 0; i < DefenceTime::Sections; ++i) {
        DEFENCE_SECTION& s = day[i];
        const int b = s.Begin();
        const int e = s.End();
        // Equal begin and end mark a free slot. The tests below may still override this: for a
        // zero slot and n starting at 00:00:00, ExtendEnd is chosen, which gives the same result
        // as Take.
        Outcome outcome = (b == e) ? Take : None;
        if (b > nb && e < ne)
            outcome = Take;
        else if (b <= nb && e >= ne)
            outcome = Keep;
        else if (nb < b && b <= ne)
            outcome = ExtendBegin;
        else if (nb <= b && b < ne)
            outcome = ExtendEnd;

        switch (outcome) {
        case None: continue;
        case Take: s = n; break;
        case ExtendBegin:
            s.BeginHour = n.BeginHour;
            s.BeginMin = n.BeginMin;
            s.BeginSec = n.BeginSec;
            break;
        case ExtendEnd:
            s.EndHour = n.EndHour;
            s.EndMin = n.EndMin;
            s.EndSec = n.EndSec;
            break;
        case Keep: break;
        }
        return;
    }
}

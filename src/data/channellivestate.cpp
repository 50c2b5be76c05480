/*
 * Changes one channel's stored live state through callbacks that the store runs as single steps.
 * Each callback tests its condition and writes its fields together, and its return value says
 * whether the change is to be kept. The object itself holds only the store and the channel's key,
 * so several objects for one channel act on the same state. The store pointer is not owned and
 * must outlive the object.
 */
#include "data/channellivestate.h"

#include "data/organizationdata.h"

CChannelLiveState::CChannelLiveState(COrganizationData* store, int device, int channel)
    : CChannelLiveState(store, COrganizationData::ChannelKey(device, channel))
{
}

CChannelLiveState::CChannelLiveState(COrganizationData* store, const QByteArray& key) : m_store(store), m_key(key)
{
}

int CChannelLiveState::FamilyBit(int family)
{
    // Family 1 gives 1, family 3 gives 4 and family 31 gives 0x40000000, the highest bit that
    // keeps an int positive.
    return family >= 1 && family <= 31 ? int(1u << (family - 1)) : 0;
}

CHANNEL_LIVE_STATE CChannelLiveState::Read(bool* known) const
{
    CHANNEL_LIVE_STATE s;
    const bool found = m_store->GetChannelState(m_key, &s);
    if (known)
        *known = found;
    return s;
}

bool CChannelLiveState::TakeOpenGate(int taker)
{
    // Test and shut happen in one step, so of two callers that find the gate open only one gets
    // true.
    return m_store->UpdateChannelState(m_key, [taker](CHANNEL_LIVE_STATE& s, bool) {
        if (s.OpenGate != 1)
            return false;
        s.OpenGate = 0;
        s.OpenTaker = taker;
        return true;
    });
}

bool CChannelLiveState::TakeOpenGateOfClosed(int taker)
{
    return m_store->UpdateChannelState(m_key, [taker](CHANNEL_LIVE_STATE& s, bool) {
        // The state is tested in the same step as the gate; read beforehand, it could have changed
        // by the time the gate is shut.
        if (s.OpenGate != 1 || s.State != 0)
            return false;
        s.OpenGate = 0;
        s.OpenTaker = taker;
        return true;
    });
}

bool CChannelLiveState::ReleaseOpenGate(int taker)
{
    return m_store->UpdateChannelState(m_key, [taker](CHANNEL_LIVE_STATE& s, bool known) {
        // A late answer from another window finds a different OpenTaker and leaves the gate shut
        // for the open that is still under way.
        if (!known || s.OpenGate == 1 || s.OpenTaker != taker)
            return false;
        s.OpenGate = 1;
        s.OpenTaker = -1;
        return true;
    });
}

void CChannelLiveState::OpenGatesOfDevice(COrganizationData* store, int device)
{
    store->UpdateDeviceChannelStates(device, [](CHANNEL_LIVE_STATE& s) {
        s.OpenGate = 1;
        s.OpenTaker = -1;
    });
}

bool CChannelLiveState::TakeSwitchGate(int wanted)
{
    return m_store->UpdateChannelState(m_key, [wanted](CHANNEL_LIVE_STATE& s, bool known) {
        if (!known || s.State != 1 || s.Requester != 1 || s.SwitchGate != 1 || s.StreamType == wanted)
            return false;
        s.SwitchGate = 0;
        return true;
    });
}

void CChannelLiveState::ReleaseSwitchGate()
{
    m_store->UpdateChannelState(m_key, [](CHANNEL_LIVE_STATE& s, bool known) {
        if (!known || s.SwitchGate == 1)
            return false;
        s.SwitchGate = 1;
        return true;
    });
}

bool CChannelLiveState::IsDuplicateOpen(int stream, int family) const
{
    bool known = false;
    const CHANNEL_LIVE_STATE s = Read(&known);
    // Alarm and single windows always go on to an answer; a tour window shares the stream another
    // window shows, or it would stay blank for the whole task.
    if (family == 2 || family == 3 || family == 4)
        return false;
    return known && s.State == 1 && s.StreamType == stream && (s.WindowMask & FamilyBit(family)) != 0;
}

void CChannelLiveState::Opened(int stream, int family, int requester)
{
    m_store->UpdateChannelState(m_key, [=](CHANNEL_LIVE_STATE& s, bool) {
        s.State = 1;
        s.StreamType = stream;
        // Replaces the whole mask, so bits of an earlier session do not linger; Attach adds to it
        // instead.
        s.WindowMask = FamilyBit(family);
        s.Requester = requester;
        return true;
    });
}

int CChannelLiveState::Attach(int family, bool allowTwice)
{
    const int bit = FamilyBit(family);
    int result = 0;
    // The callback writes result by reference, which works because the update has finished when
    // the call returns. A refused family leaves the state unchanged.
    m_store->UpdateChannelState(m_key, [&](CHANNEL_LIVE_STATE& s, bool) {
        if ((s.WindowMask & bit) && !allowTwice) {
            result = -14;
            return false;
        }
        s.WindowMask |= bit;
        return true;
    });
    return result;
}

void CChannelLiveState::Detach(int family)
{
    const int bit = FamilyBit(family);
    // For an unknown channel the bit is cleared in a fresh state only, and returning false keeps
    // that state from being stored.
    m_store->UpdateChannelState(m_key, [bit](CHANNEL_LIVE_STATE& s, bool known) {
        s.WindowMask &= ~bit;
        return known;
    });
}

void CChannelLiveState::SetStream(int stream)
{
    m_store->UpdateChannelState(m_key, [stream](CHANNEL_LIVE_STATE& s, bool known) {
        s.StreamType = stream;
        return known;
    });
}

void CChannelLiveState::Reset()
{
    m_store->UpdateChannelState(m_key, [](CHANNEL_LIVE_STATE& s, bool known) {
        // Copied field by field: assigning the whole default state would also overwrite the gates
        // and OpenTaker, which belong to the device handle.
        const CHANNEL_LIVE_STATE closed;
        s.State = closed.State;
        s.StreamType = closed.StreamType;
        s.WindowMask = closed.WindowMask;
        s.Requester = closed.Requester;
        return known;
    });
}

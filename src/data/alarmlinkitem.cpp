/*
 * Groups the event configurations of one alarm source in a map keyed by alarm type. The map owns
 * the events, and callers change them through the pointers that creation and lookup return.
 * Copying and comparing go down into each event, so two items never share one.
 */
#include "data/alarmlinkitem.h"

CAlarmLinkItem::CAlarmLinkItem(int devId, int channel, int channelType)
    : m_devId(devId), m_channel(static_cast<int16_t>(channel)), m_channelType(static_cast<int16_t>(channelType))
{
}

CAlarmEventConfig* CAlarmLinkItem::GetEvent(int alarmType) const
{
    const auto it = m_events.find(static_cast<uint16_t>(alarmType));
    return it == m_events.end() ? nullptr : it->second.get();
}

bool CAlarmLinkItem::HasEvent(int alarmType) const
{
    return GetEvent(alarmType) != nullptr;
}

// Replaces any event of this type with a default one; pointers to the old event become invalid.
CAlarmEventConfig* CAlarmLinkItem::CreateEvent(int alarmType)
{
    auto& slot = m_events[static_cast<uint16_t>(alarmType)];
    slot = std::make_unique<CAlarmEventConfig>(static_cast<uint16_t>(alarmType));
    return slot.get();
}

int CAlarmLinkItem::RemoveEvent(int alarmType)
{
    return m_events.erase(static_cast<uint16_t>(alarmType)) ? 0 : -1;
}

void CAlarmLinkItem::ClearEvents()
{
    m_events.clear();
}

int CAlarmLinkItem::CopyFrom(const CAlarmLinkItem* other)
{
    if (!other)
        return -1;
    // Clearing m_events on a self-copy would destroy the events about to be cloned.
    if (other == this)
        return 0;
    m_events.clear();
    m_devId = other->m_devId;
    m_channel = other->m_channel;
    for (const auto& e : other->m_events) {
        if (CAlarmEventConfig* clone = e.second->Clone())
            m_events[e.first].reset(clone);
    }
    return 0;
}

bool CAlarmLinkItem::SameAs(const CAlarmLinkItem& other) const
{
    if (m_devId != other.m_devId || m_channel != other.m_channel || m_channelType != other.m_channelType
        || m_events.size() != other.m_events.size())
        return false;
    // The sizes are already equal, so finding each of these types on the other side proves that it
    // has no extra ones.
    for (const auto& e : m_events) {
        const auto it = other.m_events.find(e.first);
        if (it == other.m_events.end() || !e.second->SameAs(*it->second))
            return false;
    }
    return true;
}

CAlarmLinkItem* CAlarmLinkItem::Clone() const
{
    // The channel type must be passed here because CopyFrom does not take it over. The caller owns
    // the copy.
    auto* copy = new CAlarmLinkItem(m_devId, m_channel, m_channelType);
    copy->CopyFrom(this);
    return copy;
}

#pragma once

#include "data/alarmeventconfig.h"

#include <cstdint>
#include <map>
#include <memory>

// The linkage configuration of one alarm source (device, channel, channel type), one event
// configuration per alarm type.
class CAlarmLinkItem
{
public:
    CAlarmLinkItem(int devId, int channel, int channelType);

    int GetDevId() const { return m_devId; }
    int GetChannel() const { return m_channel; }
    int GetChannelType() const { return m_channelType; }

    CAlarmEventConfig* GetEvent(int alarmType) const;
    bool HasEvent(int alarmType) const;
    CAlarmEventConfig* CreateEvent(int alarmType);
    int RemoveEvent(int alarmType);
    void ClearEvents();

    // Takes the other item's device, channel and events; the channel type stays this item's own.
    int CopyFrom(const CAlarmLinkItem* other);
    CAlarmLinkItem* Clone() const;
    // Same source and the same alarm types with the same configurations; a type that only one
    // side has makes them differ.
    bool SameAs(const CAlarmLinkItem& other) const;

private:
    int32_t m_devId;
    int16_t m_channel;
    int16_t m_channelType;
    std::map<uint16_t, std::unique_ptr<CAlarmEventConfig>> m_events;
};

#pragma once

#include <cstdint>
#include <vector>

// An organisation (device group) of the tree; handed out by value.
struct ORG_INFO
{
    int32_t OrgID = 0;        // parent's id (the root's is 0 too)
    int32_t ID = 0;           // 0 = the root
    void* TreeItem = nullptr; // item of the live-view device tree; memory only
    char OrgName[64] = {};
    std::vector<int32_t> Children; // ids of the child organisations in load or add order
    int32_t OrgType = 0;

    void CopyFrom(const ORG_INFO& other) { *this = other; }
};

// A channel link: channel ChannelNo of device ID shown under organisation OrgID.
struct ORG_CHANNEL_INFO
{
    int32_t ID = 0;
    int32_t OrgID = 0;
    int32_t ChannelNo = 0;

    bool operator==(const ORG_CHANNEL_INFO& o) const
    {
        return ID == o.ID && OrgID == o.OrgID && ChannelNo == o.ChannelNo;
    }
};

// An entry of the device list of an organisation sub-tree.
struct ORG_DEVICE_ITEM
{
    int32_t DeviceId = 0;
    int32_t OrgId = 0;
    int32_t LoginHandle = 0;
    int32_t DevFac = 0;
    int32_t State = 0;
};

#pragma once

#include <atomic>
#include <cstdint>

// Add methods of a device (field bIp).
enum AddMethodCode {
    ADD_METHOD_IP = 0,
    ADD_METHOD_DOMAIN = 1,
    ADD_METHOD_SERIAL = 2,
    ADD_METHOD_P2P_V1 = 3,
    ADD_METHOD_CLOUD = 4,
    ADD_METHOD_P2P_V3 = 5,
    ADD_METHOD_P2P_V4 = 7,
    ADD_METHOD_P2P_V5 = 8,
    ADD_METHOD_P2P_V6 = 9,
    ADD_METHOD_P2P_EXTRA = 16,
};

enum DeviceTypeCode {
    DEVICE_TYPE_DVR = 1,
    DEVICE_TYPE_IPC = 2,
    DEVICE_TYPE_BROLVA = 3,
    DEVICE_TYPE_NVR = 4,
    DEVICE_TYPE_HVR = 5,
};

enum OnlineStateCode {
    ONLINE_STATE_OFFLINE = 0,
    ONLINE_STATE_NETWORK_ERROR = 1,
    ONLINE_STATE_HOST_NOT_FOUND = 2,
    ONLINE_STATE_WRONG_PASSWORD = 3,
    ONLINE_STATE_NO_USER = 4,
    ONLINE_STATE_TIMEOUT = 5,
    ONLINE_STATE_IN_USE = 6,
    ONLINE_STATE_LOCKED = 7,
    ONLINE_STATE_BLACKLIST = 8,
    ONLINE_STATE_BUSY = 9,
    ONLINE_STATE_UNKNOWN_ERROR = 10,
    ONLINE_STATE_ONLINE = 11,
    ONLINE_STATE_NOT_LOGGED_IN = 12,
};

// The device record. The store hands out its own records with a reference that the holder gives
// back with Release(). A published record is never changed: the store replaces it with a new one
// under its lock (copy on write), so holders on other threads always read a consistent snapshot.
struct DEVICE_INFO
{
    int32_t ID = 0;
    char DevName[64] = {};
    char Adress[256] = {};
    char UserName[64] = {};
    char PassWord[64] = {};
    char MAC[40] = {};
    int32_t TotalChannel = 0;
    int32_t AlarmChannel = 0;
    int32_t AlarmOutChannel = 0;
    int32_t LoginValue3 = 0;
    int32_t DigitChannel = 0;
    int32_t TalkChannel = 0;
    int32_t RemoteChannel = 0;
    int32_t LoginValue11 = 0;
    int32_t LoginHandle = 0;
    int32_t AuxLoginHandle = 0;
    int32_t Port = 0;
    int32_t OrgID = 0;
    void* TreeItem = nullptr; // item of the live-view device tree; memory only
    int32_t DevType = 0;
    int32_t DevFac = 0;
    int32_t bIp = 0;
    int32_t LoginValue8 = 0;
    int32_t LoginValue9 = 0;
    mutable std::atomic<int32_t> RefCount{0};
    int32_t StreamWidth = 0;
    int32_t StreamHeight = 0;
    int32_t OnlineState = 0;

    DEVICE_INFO() = default;
    // Copies every field but the reference count, which starts at 0.
    DEVICE_INFO(const DEVICE_INFO& other) { Assign(other); }
    DEVICE_INFO& operator=(const DEVICE_INFO& other)
    {
        Assign(other);
        return *this;
    }

    // Every field to zero (the reference count included).
    void Clear();
    // Copies all fields of other except the reference count.
    void Assign(const DEVICE_INFO& other);

    void AddRef() const { RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Gives back one reference; frees the record when it was the last. Returns the count left.
    int32_t Release() const;
};

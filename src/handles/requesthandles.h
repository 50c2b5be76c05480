#pragma once

#include "core/innermsg.h"

#include <atomic>

// The request handles the message thread hands replies and notifications to, and the device
// operations the organisation services need. Each handle registers itself once it exists; until
// then the window does without (messages for it are dropped, device requests are posted by the
// window itself).
class CRequestHandles
{
public:
    // Live-view device handle. Its entries touch window records, so the window calls them on the
    // GUI thread, in the order the messages came.
    class Device
    {
    public:
        virtual ~Device() = default;
        virtual void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) = 0;
        virtual void OnLogicMsgNotify(const Inner_Msg_t& msg) = 0;
        virtual void AutoLoginDevice(int deviceId) = 0;
        virtual void CloseDeviceAndLogout(int deviceId, int loginHandle, int sdk) = 0;
        virtual void RemoveFromLoginList(int deviceId) = 0;
        virtual void RefreshLoginEntry(int deviceId) = 0;
    };
    // Configuration handle: turns replies into signals; called on the message thread.
    class Configure
    {
    public:
        virtual ~Configure() = default;
        virtual void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) = 0;
    };
    // Alarm handle: queues a copy of an alarm report or of a device's login-state notice;
    // called on the message thread (and for a removed device by the organisation service).
    class Alarm
    {
    public:
        virtual ~Alarm() = default;
        virtual void PushAlarmMessage(const Inner_Msg_t& msg) = 0;
        virtual void Stop() = 0;
    };

    static void SetDevice(Device* handle) { DeviceSlot().store(handle); }
    static Device* GetDevice() { return DeviceSlot().load(); }
    static void SetConfigure(Configure* handle) { ConfigureSlot().store(handle); }
    static Configure* GetConfigure() { return ConfigureSlot().load(); }
    static void SetAlarm(Alarm* handle) { AlarmSlot().store(handle); }
    static Alarm* GetAlarm() { return AlarmSlot().load(); }

private:
    static std::atomic<Device*>& DeviceSlot()
    {
        static std::atomic<Device*> slot{nullptr};
        return slot;
    }
    static std::atomic<Configure*>& ConfigureSlot()
    {
        static std::atomic<Configure*> slot{nullptr};
        return slot;
    }
    static std::atomic<Alarm*>& AlarmSlot()
    {
        static std::atomic<Alarm*> slot{nullptr};
        return slot;
    }
};

#pragma once

#include "logic/processbase.h"

#include <array>
#include <functional>
#include <memory>

class CMyThread;
class CNetSdk;
class COrganizationData;
class CSdkManager;
struct DEVICE_INFO;
struct Inner_Msg_t;

// The configuration and PTZ module (module 4): PTZ moves and functions, presets and cruises kept
// in step with the store, device configuration read and write for the remote-configuration host,
// channel names, the video-wall link, alarm outputs, display modes, network changes, remote mouse,
// firmware upgrade, clock synchronisation and the LAN device search.
//
// Buffers of the remote-configuration host and the host itself travel as CObjectRegistry ids
// (request 262: +32 output QByteArray, +36 optional input QByteArray; 263: +32 data QByteArray;
// 267: +32 the caller's decoder output table; 277: +32 the CRemoteCfgHost that gets the
// progress). An id that does not resolve is answered -1.
class CConfigureMdl : public CProcessBase
{
public:
    static constexpr int kSearchSlots = 10;
    // SDK numbers with their own place in the LAN search order.
    static constexpr int kSearchLastFirst = 5; // after SDK 0
    static constexpr int kSearchLast = 1;      // after SDK 5
    static constexpr int kSearchAfter11 = 3;   // after SDK 11 when both are loaded
    static constexpr int kAllSdks = 16;

    // store and sdks default to the process-wide objects, looked up when first needed.
    explicit CConfigureMdl(CProcessBase* router, COrganizationData* store = nullptr, CSdkManager* sdks = nullptr);
    ~CConfigureMdl() override;

    // Registers the module's factory with the router (module id 4).
    static void RegisterModule();

    // Body of one LAN search thread; arg is the slot's argument.
    static void SearchDeviceThread(void* arg);

    // Waits until every search thread has ended.
    void WaitForSearches();

protected:
    int OnRequest(const Inner_Envelope_t& env) override;
    int OnNotify(const Inner_Envelope_t& env) override;
    int OnAck(const Inner_Envelope_t& reply, const Inner_Envelope_t& request) override;

private:
    struct SearchSlot
    {
        CConfigureMdl* module = nullptr;
        CNetSdk* sdk = nullptr;
    };

    COrganizationData* Store();
    CSdkManager* Sdks();
    // Device record and binding of a request; null binding when the device has none.
    CNetSdk* BindingOf(const DEVICE_INFO* dev);
    void ReplyWith(const Inner_Envelope_t& request, int result, const Inner_Msg_t* payload = nullptr);
    // Work on the logged-in device of a request; it may change the reply's payload.
    using LoggedInWork = std::function<bool(const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& payload)>;
    // -1 when the device is missing, has no binding or login handle, or the work fails; otherwise
    // the reply with that result is sent and 0 returned.
    int OnLoggedIn(const Inner_Envelope_t& env, int result, const LoggedInWork& work);

    int ReadPresets(const Inner_Envelope_t& env);
    int SavePreset(const Inner_Envelope_t& env);
    int DeletePreset(const Inner_Envelope_t& env);
    int ReadCruises(const Inner_Envelope_t& env);
    int AddCruisePoint(const Inner_Envelope_t& env);
    int DeleteCruisePoint(const Inner_Envelope_t& env);
    int ClearCruise(const Inner_Envelope_t& env);
    int Move(const Inner_Envelope_t& env, bool lens);
    int PtzFunction(const Inner_Envelope_t& env);
    int ReadConfig(const Inner_Envelope_t& env);
    int WriteConfig(const Inner_Envelope_t& env);
    int ReadChannelNames(const Inner_Envelope_t& env);
    int WriteChannelNames(const Inner_Envelope_t& env);
    int ReadDecoderOutputs(const Inner_Envelope_t& env);
    int WriteDecoderOutput(const Inner_Envelope_t& env);
    int LinkVideoWall(const Inner_Envelope_t& env);
    int ReadDisplayBlock(const Inner_Envelope_t& env);
    int SetDisplayMode(const Inner_Envelope_t& env);
    int Probe(const Inner_Envelope_t& env);
    int AlarmOutput(const Inner_Envelope_t& env);
    int NetworkChangeWithLogin(const Inner_Envelope_t& env);
    int NetworkChangeOverNet(const Inner_Envelope_t& env);
    int Upgrade(const Inner_Envelope_t& env);
    void MouseClick(const Inner_Envelope_t& env);
    void SyncClock(const Inner_Envelope_t& env);
    void LanSearch(const Inner_Envelope_t& env);

    // Parks the request and asks the login module to log its device in; the reply resumes it.
    int LoginFirst(const Inner_Envelope_t& env, int deviceId); // deviceId: decoded by the caller
    int Dispatch(const Inner_Envelope_t& env);
    void StartSearch(int slot, CNetSdk* sdk);
    void SendSearchNotice(int result, int count, int sdkNumber);

    COrganizationData* m_store;
    CSdkManager* m_sdks;
    std::array<std::unique_ptr<CMyThread>, kSearchSlots> m_searchThreads;
    std::array<SearchSlot, kSearchSlots> m_searchArgs;
};

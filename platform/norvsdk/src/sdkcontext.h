#pragma once
// State of one loaded copy of the library: sessions by login handle, message callbacks, the
// keep-alive thread, the service endpoint (search, network change, cloud) and the cloud login.
#include "devicesession.h"
#include "streamlink.h"

#include <condition_variable>
#include <map>
#include <thread>

class CSdkContext
{
public:
    static CSdkContext& Get();
    ~CSdkContext();

    void Init(int sdkNumber);
    int SdkNumber() const { return m_sdkNumber.load(); }
    void Shutdown();

    int Login(const char* address, int port, const char* user, const char* password, DEVICE_LOGIN_INFO* info,
              int* error, int connectionType);
    void Logout(int loginId);
    std::shared_ptr<CDeviceSession> Find(int loginId);

    void SetCallback(int kind, void* callback, void* user);
    void RaiseDisconnect(int loginId);
    void RaiseDeviceMessage(int loginId, int kind, const std::vector<uint8_t>& data);

    void RaiseStreamMessage(int playHandle, int status);

    // Streams (live, talk, playback, download) by their handle; handles are unique process-wide.
    // The handle is taken before the stream opens: data may arrive before the open call returns.
    static int NewHandle();
    void AddStream(int handle, std::shared_ptr<CStreamLink> link);
    std::shared_ptr<CStreamLink> FindStream(int handle);
    std::shared_ptr<CStreamLink> TakeStream(int handle);
    // The streams of a login, taken out of the table when take is set.
    std::vector<std::shared_ptr<CStreamLink>> StreamsOf(int loginId, bool take);

    void SetService(const char* server, int port);
    // One request on a fresh service connection. nonce receives the connection's challenge
    // when a request needs to answer it (cloud login), through the builder.
    bool ServiceCall(uint16_t type, const std::function<std::vector<uint8_t>(const std::vector<uint8_t>& nonce)>& build,
                     int waitMs, int32_t& result, std::vector<uint8_t>& data);

    // Cloud logins, one per platform (Nuvola, P2P, CirrusCloud).
    std::string CloudToken(int platform);
    void SetCloudToken(int platform, const std::string& token);

    int ReplyWaitMs() const { return m_replyWaitMs; }
    int ConnectWaitMs() const { return m_connectWaitMs; }

private:
    CSdkContext();
    void KeepAliveLoop();
    void EnsureKeepAlive();

    std::atomic<int> m_sdkNumber{-1};
    int m_replyWaitMs = 5000;
    int m_connectWaitMs = 3000;

    std::mutex m_mutex;
    std::map<int, std::shared_ptr<CDeviceSession>> m_sessions;
    std::string m_serviceHost;
    int m_servicePort = 0;
    std::map<int, std::string> m_cloudTokens;
    std::map<int, std::shared_ptr<CStreamLink>> m_streams;

    bool TakeCallback(int kind, void*& fn, void*& user);
    void ReleaseCallback();
    std::mutex m_cbMutex;
    std::condition_variable m_cbIdle;
    int m_cbRunning = 0;
    struct Callback
    {
        void* fn = nullptr;
        void* user = nullptr;
    };
    std::map<int, Callback> m_callbacks;

    std::thread m_keepAlive;
    std::mutex m_kaMutex;
    std::condition_variable m_kaCond;
    bool m_kaStop = false;
};

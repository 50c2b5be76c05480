#pragma once

#include "core/innermsgcodecs.h"
#include "core/pendingtable.h"
#include "data/organizationdata.h"
#include "logic/devicealarmtracker.h"
#include "logic/lockedloginspacing.h"
#include "logic/processbase.h"
#include "logic/refusedlogins.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class CDdnsSettings;
class CMainWindowOps;
class CNetSdk;
class CSdkManager;
struct DEVICE_INFO;
struct ORG_INFO;

// A device whose login failed, waiting for its next try.
struct RETRY_ENTRY
{
    int32_t DeviceId = 0;
    int32_t Level = 0; // 0 to 3
    int32_t Turn = 0;  // 0 for a new entry, then 1 to 5
};

// The block Norv_LoginDevice reads and fills.
struct DEVICE_LOGIN_INFO
{
    int32_t Value[12] = {};
};
static_assert(sizeof(DEVICE_LOGIN_INFO) == 48, "login block");

// Module 7 of the logic layer: keeps the devices of the store logged in. Logs devices in through
// their device SDK, retries failed logins on a schedule of its own, logs out, follows the SDK's
// disconnect reports, turns the devices' alarm reports into start and end notifications, and
// carries the cloud-account operations (accounts, cloud device lists taken over into groups).
// A listed device the list already holds stays in its group and is reached as before; each
// sign-in says in the operation log what it did with the account's list.
//
// Threads: the module thread (requests 202-219 and the posted SDK reports), the retry thread,
// the alarm-message and expiry threads and, once started, the cloud-state scan thread. Every one
// of them is stopped and joined by the destructor. SDK callbacks only queue: disconnects are
// posted to the module thread, alarm reports to the alarm queue. The retry thread only keeps the
// schedule: each try runs on a worker of its own, so a device that takes its connection and never
// answers holds up no other device's try (a locked account's above all, whose time the windows
// name). One login or logout of a device runs at a time; different devices' run side by side.
class CLoginDeviceMdl : public CProcessBase
{
public:
    struct Options
    {
        COrganizationData* store = nullptr; // null: the process-wide store
        CSdkManager* sdks = nullptr;        // null: the process-wide SDK manager
        CDdnsSettings* ddns = nullptr;      // null: the process-wide settings
        CMainWindowOps* ops = nullptr;      // null: CMainWindowOps::Registered()
        LogicClock clock;                   // milliseconds; paces the worker threads
        std::function<qint64()> wallClock;  // seconds since 1970; alarm and log times
        bool startWorkers = true;           // retry, alarm-message and expiry threads
        qint64 retryIdleMs = 1000;          // wait after a pass that tried no login
        qint64 retryAfterAttemptMs = 5;     // wait after a pass that started a try
        int retryWorkers = 32;              // tries of listed devices running at once
        qint64 alarmIdleMs = 1000;
        qint64 expiryIntervalMs = 1000;
        qint64 cloudScanIntervalMs = 300000;
        // Where the refused logins are kept over restarts. Empty: RefusedLogins.json in the
        // store's data folder (a store without one keeps them for the run only).
        QString refusalFile;
        // The waits before a device that locked or blacklisted the account is tried again.
        CLockedLoginSpacing lockedSpacing;
        // Credentials given to devices taken over from a cloud account. Empty: Config.ini
        // [Cloud] DeviceUserName / DevicePassWord of the data folder, else the defaults.
        QString cloudDeviceUser;
        QString cloudDevicePassword;
    };

    explicit CLoginDeviceMdl(CProcessBase* router);
    CLoginDeviceMdl(CProcessBase* router, const Options& options);
    ~CLoginDeviceMdl() override;

    // Registers the module with the router's factories under module id 7.
    static void RegisterModule();

    // Online state after a failed login, by the SDK's error value.
    static int OnlineStateForError(int error);

    // One login of a stored device: 0 logged in, 1 already logged in, -1 unknown device or no
    // SDK binding, -2 refused (SDK, name resolution or dynamic-DNS look-up). Credentials the
    // device refused (wrong password, no such user, account locked or blacklisted), in this run
    // or an earlier one, go out again only when asked is set (the operator's own login), once the
    // record holds other ones, or, for a locked or blacklisted account, once the wait of
    // Options::lockedSpacing has passed; otherwise the refusal stands without a word to the device.
    int DoLogin(int deviceId, bool* infoChanged, bool asked = false);
    // The device refused the credentials of its last login: no retry sends them again (a locked
    // or blacklisted account: not before its next try, see NextLockedTry).
    bool IsRefused(int deviceId) const;
    // The device refused a wrong user name or password: only the operator's login goes out.
    bool WaitsForOperator(int deviceId) const;
    // When (the module's clock, ms) a device whose account is locked or blacklisted is tried
    // again; -1 for any other device.
    qint64 NextLockedTry(int deviceId) const;
    // Logins answered from the refusal memory, without a word to the device.
    int HeldAnswers() const { return m_heldAnswers.load(); }
    // One pass of the retry thread; returns how long to wait before the next (ms). Starts the tries
    // of locked accounts whose time has come and the list's own turn, on workers (without
    // startWorkers, on the calling thread before it returns). Looks at the wall clock first.
    qint64 RetryPass();
    // When (the module's clock) the device's last login went to the device; -1 for none yet.
    qint64 LastTryAt(int deviceId) const;
    // Tries started by the retry passes that have not ended yet.
    int TriesRunning() const;
    // Compares the wall clock with the module's: when it has moved (set by hand, or by the time
    // service) the times of the next tries the windows name are said again from the module's clock.
    void CheckWallClock();

    std::vector<RETRY_ENTRY> RetryList() const;
    bool IsOnRetryList(int deviceId) const;
    int RetryPasses() const { return m_retryPasses.load(); }
    int LoginAttempts() const { return m_loginAttempts.load(); }
    int CloudScanPasses() const { return m_scanPasses.load(); }
    bool CloudScanRunning() const { return m_scanStarted.load(); }
    // How long the scan thread still had to wait (ms of the module's clock) when it last looked
    // at the clock; -1 until it first looks.
    qint64 CloudScanWaitLeft() const { return m_scanLeft.load(); }
    CDeviceAlarmTracker& Alarms() { return m_alarms; }
    // Wakes the worker threads, e.g. after a test clock was moved forward.
    void WakeWorkers();

    // SDK callbacks (any thread).
    static void DisconnectCallback(int loginId, int, int, void* user);
    static void DeviceMessageCallback(int loginId, int kind, void* data, int length, void* user);
    void OnDeviceMessage(int loginId, int kind, const void* data, int length);

protected:
    int OnRequest(const Inner_Envelope_t& env) override;
    int OnNotify(const Inner_Envelope_t& env) override;
    int OnAck(const Inner_Envelope_t& reply, const Inner_Envelope_t& request) override;

private:
    struct CloudEntry
    {
        QByteArray name;
        QByteArray address;
        QByteArray user;
        QByteArray password;
        int type = -1; // -1 keeps the stored type
        int addMethod = 0;
        int orgId = 0;
    };
    // What the take-over of one listed device did, tallied for the sign-in's operation-log record.
    struct TakeOverCount
    {
        int listed = 0;
        int added = 0;
        int known = 0; // already in the list
    };
    struct CloudState
    {
        char Address[64];
        int32_t Online;
    };
    static_assert(sizeof(CloudState) == 68, "cloud state entry");
    static constexpr int kCloudStateMax = 1000;

    int HandleLogin(const Inner_Envelope_t& env, int device, bool asked = false);
    void OnLoginControl(const InnerMsgCodec::LoginControl& c);
    void DoLogout(int deviceId, int value, int subKind);
    void DoLogoutByCommand(int deviceId);
    void LogoutAll();
    void OnDisconnect(int loginId);
    void AddRetry(int deviceId);
    void RemoveRetry(int deviceId);
    void RequestRelogin(int deviceId);
    void NotifyDeviceState(int deviceId, int value);
    // +40 device id, +44 value, +20 arg2, +16 arg1, +24 arg3.
    void Notify(int code, int result, int value); // a cloud-side result to the GUI
    void NotifyGui(const Inner_Msg_t& msg);
    void NotifyAlarm(int deviceId, int type, int channel, qint64 time, int flag);
    void ClearLogin(int deviceId, bool sendNotification);
    // Puts the next try of a locked or blacklisted account after its wait (none for other
    // refusals), in the module's clock and, for the windows' words, in CLoginTryTimes. The wait
    // counts from the time the try was due when tryStarted (the module's clock) was at or after
    // it, so a try made late does not move the following ones; else from now.
    void ScheduleLockedTry(int deviceId, const CRefusedLogins::Refusal& refusal, qint64 tryStarted = -1);
    // The wall-clock second of a time of the module's clock.
    qint64 WallTimeOf(qint64 when) const;
    // Whether the device is on the retry list itself (not counting a try that runs).
    bool Listed(int deviceId) const;
    // Runs a try the retry pass started, then lists the device again when it has to be.
    void TryListed(RETRY_ENTRY entry);
    void StartTry(const RETRY_ENTRY& entry, bool locked);

    // One login or logout of a device at a time: waits until no other runs, holds the device
    // until it goes. The caller must not hold m_retryLock.
    class DeviceTurn
    {
    public:
        DeviceTurn(CLoginDeviceMdl* module, int deviceId);
        ~DeviceTurn();
        DeviceTurn(const DeviceTurn&) = delete;
        DeviceTurn& operator=(const DeviceTurn&) = delete;

    private:
        CLoginDeviceMdl* m_module;
        int m_device;
    };
    void ForgetRefusal(int deviceId);

    // Worker threads.
    void RetryLoop();
    void AlarmLoop();
    void ExpiryLoop();
    void CloudScanLoop();
    // Waits ms of the module's clock; false when the workers are stopping.
    bool WaitWorkers(qint64 ms);

    // Cloud accounts.
    void HandleCloud(const Inner_Envelope_t& env);
    void CloudNuvolaLogin(const Inner_Msg_t& msg, CNetSdk* sdk);
    void CloudAddOrEdit(const Inner_Msg_t& msg, CNetSdk* sdk, bool add);
    void CloudDelete(const Inner_Msg_t& msg, CNetSdk* sdk);
    void CloudStates(const Inner_Msg_t& msg, CNetSdk* sdk);
    void CloudKoraImport(const Inner_Msg_t& msg, CNetSdk* sdk);
    // Imports the pages of one list level ("0" the top) into groupId; false when the SDK refused.
    bool CloudKoraGroup(CNetSdk* sdk, int groupId, const QByteArray& key, int pageSize, int depth,
                        const std::function<int()>& groupOfPage, TakeOverCount* taken);
    void CloudCirrusLogin(const Inner_Msg_t& msg, CNetSdk* sdk);
    void TakeOver(const CloudEntry& entry, TakeOverCount* count = nullptr);
    void TakeOverKnown(const DEVICE_INFO& stored, const CloudEntry& entry);
    // Says in the operation log what a sign-in to the account did with its list.
    void RecordSignIn(const QByteArray& account, const TakeOverCount& count, int group);
    int EnsureGroup(const QByteArray& name, int parent);
    // The group of a cloud service's devices: made by this run and kept out of data.xml, never a
    // group found by its name (an operator's group named alike keeps only what the operator put
    // there). 0 without the main window's operations.
    int EnsureCloudGroup(COrganizationData::CloudGroup kind);
    // Walks the store's devices; online(dev) gives the flag of a listed P2P device.
    void HandOverStates(CNetSdk* sdk, bool loginP2P, const std::function<int(const DEVICE_INFO&)>& online,
                        bool notifyEach);
    void FlushStates(CNetSdk* sdk, std::vector<CloudState>& states);
    void StartCloudScan();
    void StopCloudScan();
    std::vector<DEVICE_INFO> SnapshotDevices();
    CMainWindowOps* Ops() const;

    Options m_opt;
    bool m_clockInjected = false;
    COrganizationData* m_store;
    CSdkManager* m_sdks;
    CDdnsSettings* m_ddns;
    QByteArray m_cloudUser;
    QByteArray m_cloudPassword;

    // The retry list, the refusals, the locked accounts' times and the devices at their turn. Never
    // held while a device is asked anything: tries of different devices do not wait on each other.
    mutable std::recursive_mutex m_retryLock;
    std::condition_variable_any m_turnEnded;
    std::deque<RETRY_ENTRY> m_retry;
    std::set<int> m_atTurn;     // devices with a login or logout running
    std::set<int> m_tryRunning; // devices whose try a retry pass started
    std::set<int> m_newHandles; // sessions opened by a login still being stored
    std::map<int, qint64> m_lastTry;
    // Wall clock minus the module's clock (ms) when last looked at; tells a moved wall clock.
    qint64 m_wallOffset = 0;
    bool m_wallOffsetKnown = false;
    // The credentials (with the address they went to) devices refused, kept over restarts.
    CRefusedLogins m_refusals;
    // Device -> when its locked or blacklisted account is tried again (the module's clock, ms).
    std::map<int, qint64> m_lockedTries;
    std::atomic<int> m_heldAnswers{0};
    std::atomic<int> m_retryPasses{0};
    std::atomic<int> m_loginAttempts{0};

    CDeviceAlarmTracker m_alarms;

    std::mutex m_workerLock;
    std::condition_variable m_workerCond;
    bool m_workersStop = false;
    std::thread m_retryThread;
    std::thread m_alarmThread;
    std::thread m_expiryThread;

    std::mutex m_cloudStateLock;
    std::mutex m_scanLock;
    std::condition_variable m_scanCond;
    bool m_scanStop = true;
    std::thread m_scanThread;
    std::atomic<int> m_scanPasses{0};
    std::atomic<bool> m_scanStarted{false};
    std::atomic<qint64> m_scanLeft{-1};

    // The workers of the tries: a locked account's try has workers of its own, so that tries of
    // listed devices that hang can never keep it waiting for a worker.
    QThreadPool m_listTries;
    QThreadPool m_lockedTriesPool;
};

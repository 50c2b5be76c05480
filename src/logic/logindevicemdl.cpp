#include "logic/logindevicemdl.h"

#include "core/crashdump.h"
#include "core/alarmlosscount.h"
#include "core/appcontext.h"
#include "core/debuglog.h"
#include "core/initlanguage.h"
#include "core/toolfunction.h"
#include "data/datahelpers.h"
#include "data/logintrytimes.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "logic/ddnssettings.h"
#include "logic/logicmdl.h"
#include "logic/mainwindowops.h"
#include "logic/netsdk.h"
#include "logic/sdkmanager.h"

#include <QDebug>
#include <QHostInfo>
#include <QScopeGuard>
#include <QSettings>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMessageDisconnect = 3;
constexpr int kMessageDevice = 0;
constexpr int kSubKindUiAnswer = 16;
constexpr int kErrorUntouched = 32;

// Configurations read after a login.
constexpr int kConfigChannelNames = 1;
constexpr int kConfigTalkAbility = 2;
constexpr int kConfigResolutions = 7;
constexpr int kConfigAbout = 24;
constexpr int kConfigLogoutByCommand = 143;

struct ResolutionList
{
    char Text[16][32];
    int32_t Count;
    int32_t Current;
};
static_assert(sizeof(ResolutionList) == 520, "resolution list");

// What a device says about itself: UTF-8 texts, zero-terminated.
struct DeviceAbout
{
    char Name[64];
    char Model[64];
    char Firmware[64];
    char Mac[32];
    char ServerFirmware[64];
    int32_t Reserved[8];
};
static_assert(sizeof(DeviceAbout) == 320, "device about block");

// What a login sends and where: a refusal holds for these as long as they stay the same.
QByteArray LoginKey(const DEVICE_INFO& dev)
{
    auto field = [](const char* text, size_t size) { return QByteArray(text, int(strnlen(text, size))); };
    return field(dev.UserName, sizeof dev.UserName) + '\n' + field(dev.PassWord, sizeof dev.PassWord) + '\n'
        + field(dev.Adress, sizeof dev.Adress) + '\n' + QByteArray::number(dev.Port) + '\n'
        + QByteArray::number(dev.bIp);
}

qint64 SystemSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString RefusalFile(const CLoginDeviceMdl::Options& options, const COrganizationData* store)
{
    if (!options.refusalFile.isEmpty())
        return options.refusalFile;
    const QString folder = store->DataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/RefusedLogins.json");
}

bool LockedState(int online)
{
    return online == ONLINE_STATE_LOCKED || online == ONLINE_STATE_BLACKLIST;
}

// A wall clock that moved against the module's by more than this has been set (its seconds
// alone make the difference wander by up to one).
constexpr qint64 kWallClockMovedMs = 1500;

void NextTurn(RETRY_ENTRY& entry)
{
    entry.Level = std::min(entry.Level + 1, 3);
    entry.Turn = entry.Turn + 1 == 6 ? 1 : entry.Turn + 1;
}

} // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* router) : CLoginDeviceMdl(router, Options())
{
}

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* router, const Options& options)
    : CProcessBase(router, false), m_opt(options),
      m_store(options.store ? options.store : COrganizationData::GetInstance()),
      m_sdks(options.sdks ? options.sdks : CSdkManager::GetInstance()),
      m_ddns(options.ddns ? options.ddns : CDdnsSettings::GetInstance()), m_refusals(RefusalFile(options, m_store)),
      m_alarms([this](int device, int type, int channel, qint64 time,
                      int flag) { NotifyAlarm(device, type, channel, time, flag); },
               options.wallClock ? options.wallClock : std::function<qint64()>(SystemSeconds))
{
    m_clockInjected = bool(m_opt.clock);
    // Reports the module cannot keep up with are counted where the log accounts for them.
    m_alarms.SetLossCount(&CAlarmLossCount::Instance());
    if (!m_opt.clock)
        m_opt.clock = SteadyClockMs;
    if (!m_opt.wallClock)
        m_opt.wallClock = SystemSeconds;
    m_listTries.setMaxThreadCount(std::max(1, m_opt.retryWorkers));
    m_lockedTriesPool.setMaxThreadCount(16);

    // The process-wide dynamic-DNS settings are read from their file once, before the first
    // serial-number device is looked up.
    if (!options.ddns)
        m_ddns->LoadSettings();

    QString user = options.cloudDeviceUser;
    QString password = options.cloudDevicePassword;
    const QString dataFolder = CAppContext::GetInstance()->strDataFolder;
    if ((user.isEmpty() || password.isEmpty()) && !dataFolder.isEmpty()) {
        QSettings ini(dataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        if (user.isEmpty())
            user = ini.value(QStringLiteral("Cloud/DeviceUserName")).toString();
        if (password.isEmpty())
            password = ini.value(QStringLiteral("Cloud/DevicePassWord")).toString();
    }
    m_cloudUser = (user.isEmpty() ? QStringLiteral("admin") : user).toUtf8();
    m_cloudPassword = (password.isEmpty() ? QStringLiteral("qevor") : password).toUtf8();

    for (CNetSdk* sdk = m_sdks->FirstNetSdk(); sdk; sdk = m_sdks->NextNetSdk()) {
        sdk->SetMessageCallback(kMessageDisconnect, reinterpret_cast<void*>(&DisconnectCallback), this);
        sdk->SetMessageCallback(kMessageDevice, reinterpret_cast<void*>(&DeviceMessageCallback), this);
    }

    if (m_opt.startWorkers) {
        m_retryThread = std::thread([this] {
            InstallCrashStack();
            RetryLoop();
        });
        m_alarmThread = std::thread([this] {
            InstallCrashStack();
            AlarmLoop();
        });
        m_expiryThread = std::thread([this] {
            InstallCrashStack();
            ExpiryLoop();
        });
    }
}

CLoginDeviceMdl::~CLoginDeviceMdl()
{
    // The router has stopped the module thread; this is the guard for owners that did not.
    Stop(kWaitForever);
    for (CNetSdk* sdk = m_sdks->FirstNetSdk(); sdk; sdk = m_sdks->NextNetSdk()) {
        sdk->SetMessageCallback(kMessageDisconnect, nullptr, nullptr);
        sdk->SetMessageCallback(kMessageDevice, nullptr, nullptr);
    }
    StopCloudScan();
    {
        std::lock_guard<std::mutex> lock(m_workerLock);
        m_workersStop = true;
        m_workerCond.notify_all();
    }
    for (std::thread* t : {&m_retryThread, &m_alarmThread, &m_expiryThread}) {
        if (t->joinable())
            t->join();
    }
    // A try still running ends with the device's own answer wait.
    m_listTries.waitForDone();
    m_lockedTriesPool.waitForDone();
    LogoutAll();
    // Nothing tries these devices any more.
    for (const auto& [device, when] : m_lockedTries)
        CLoginTryTimes::Instance().Set(device, 0);
}

void CLoginDeviceMdl::RegisterModule()
{
    CLogicMdl::RegisterModuleFactory(MODULE_LOGIN, [](CProcessBase* router) -> std::unique_ptr<CProcessBase> {
        return std::make_unique<CLoginDeviceMdl>(router);
    });
}

CMainWindowOps* CLoginDeviceMdl::Ops() const
{
    return m_opt.ops ? m_opt.ops : CMainWindowOps::Registered();
}

int CLoginDeviceMdl::OnlineStateForError(int error)
{
    switch (error) {
    case 0: return ONLINE_STATE_NETWORK_ERROR;
    case 7: return ONLINE_STATE_BUSY;
    case kErrorUntouched: return ONLINE_STATE_OFFLINE;
    case -10005: return ONLINE_STATE_TIMEOUT;
    case -11307: return ONLINE_STATE_HOST_NOT_FOUND;
    case -11305: return ONLINE_STATE_IN_USE;
    case -11304: return ONLINE_STATE_BLACKLIST;
    case -11303: return ONLINE_STATE_LOCKED;
    case -11302: return ONLINE_STATE_NO_USER;
    case -11301: return ONLINE_STATE_WRONG_PASSWORD;
    default: return ONLINE_STATE_UNKNOWN_ERROR;
    }
}

// ------------------------------------------------------------------ messages

int CLoginDeviceMdl::OnRequest(const Inner_Envelope_t& env)
{
    if (env.msg.code != InnerMsgCode::kLoginDevice)
        return -1;
    InnerMsgCodec::LoginRequest login;
    if (!InnerMsgCodec::Decode(env.msg, &login))
        return InnerMsgCodec::Dropped(env.msg);
    // Only the user interface speaks for the operator; another module's login carries the
    // payload of the request it parked, whatever that holds at the field.
    return HandleLogin(env, login.deviceId, login.asked != 0 && env.source == MODULE_GUI);
}

int CLoginDeviceMdl::OnNotify(const Inner_Envelope_t& env)
{
    const Inner_Msg_t& m = env.msg;
    InnerMsgCodec::LoginControl control;
    switch (m.code) {
    case InnerMsgCode::kAddRetryLogin:
    case InnerMsgCode::kRemoveRetryLogin:
        if (!InnerMsgCodec::Decode(m, &control))
            return InnerMsgCodec::Dropped(m);
        OnLoginControl(control);
        break;
    case InnerMsgCode::kRefreshLoginState:
    case InnerMsgCode::kLogoutDevice:
    case InnerMsgCode::kLogoutByCommand: {
        if (!InnerMsgCodec::Decode(m, &control))
            return InnerMsgCodec::Dropped(m);
        // These change the device's session: never while a login of the device runs.
        DeviceTurn turn(this, control.deviceId);
        OnLoginControl(control);
        break;
    }
    case InnerMsgCode::kLoginSelfDisconnected:
        // Only the module's own SDK callback posts this.
        if (env.source == MODULE_LOGIN) {
            InnerMsgCodec::LoginLost lost;
            if (!InnerMsgCodec::Decode(m, &lost))
                return InnerMsgCodec::Dropped(m);
            {
                // A session that ends before its login has stored it is found once it has.
                std::unique_lock<std::recursive_mutex> lock(m_retryLock);
                m_turnEnded.wait(lock, [&] { return m_newHandles.count(lost.loginId) == 0; });
            }
            OnDisconnect(lost.loginId);
        }
        break;
    default:
        if (m.code >= InnerMsgCode::kCloudFirst && m.code <= InnerMsgCode::kCloudLast)
            HandleCloud(env);
        break;
    }
    return 0;
}

void CLoginDeviceMdl::OnLoginControl(const InnerMsgCodec::LoginControl& c)
{
    switch (c.code) {
    case InnerMsgCode::kAddRetryLogin: AddRetry(c.deviceId); break;
    case InnerMsgCode::kRemoveRetryLogin: RemoveRetry(c.deviceId); break;
    case InnerMsgCode::kRefreshLoginState: RequestRelogin(c.deviceId); break;
    case InnerMsgCode::kLogoutDevice: DoLogout(c.deviceId, c.session, c.subKind); break;
    case InnerMsgCode::kLogoutByCommand: DoLogoutByCommand(c.deviceId); break;
    default: break;
    }
}

int CLoginDeviceMdl::OnAck(const Inner_Envelope_t&, const Inner_Envelope_t&)
{
    // The module sends no requests and parks nothing, so no reply concerns it.
    return 0;
}

void CLoginDeviceMdl::Notify(int code, int result, int value)
{
    NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::CloudResult{code, result, value}));
}

void CLoginDeviceMdl::NotifyGui(const Inner_Msg_t& msg)
{
    Inner_Envelope_t env;
    env.msg = msg;
    env.source = MODULE_LOGIN;
    env.dest = MODULE_GUI;
    SendMsg(env);
}

void CLoginDeviceMdl::NotifyDeviceState(int deviceId, int value)
{
    NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, deviceId, value}));
}

void CLoginDeviceMdl::NotifyAlarm(int deviceId, int type, int channel, qint64 time, int flag)
{
    NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::AlarmEvent{deviceId, channel, type, flag, qint32(time)}));
}

// ------------------------------------------------------------------ login

int CLoginDeviceMdl::HandleLogin(const Inner_Envelope_t& env, int device, bool asked)
{
    bool changed = false;
    RETRY_ENTRY entry;
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_retryLock);
        auto it = std::find_if(m_retry.begin(), m_retry.end(),
                               [device](const RETRY_ENTRY& e) { return e.DeviceId == device; });
        if (it != m_retry.end()) {
            entry = *it;
            m_retry.erase(it);
            listed = true;
        }
    }
    const int r = DoLogin(device, &changed, asked);
    {
        std::lock_guard<std::recursive_mutex> lock(m_retryLock);
        // A wrong password is not tried again: the operator logs the device in with other
        // credentials (a locked account stays listed for its next try).
        if (listed) {
            if (r < 0 && !WaitsForOperator(device) && !Listed(device)) {
                NextTurn(entry);
                m_retry.push_back(entry);
            }
        } else if (r != 0 && r != 1 && r != -1 && !WaitsForOperator(device) && !Listed(device)) {
            m_retry.push_back(RETRY_ENTRY{device, 0, 0});
        }
    }
    if (r == 0 || r == 1) {
        if (env.msg.kind == MSG_KIND_REQUEST) {
            Inner_Envelope_t reply;
            MakeAck(env, reply, r);
            SendMsg(reply);
        }
        NotifyDeviceState(device, 0);
        return 0;
    }
    return r;
}

CLoginDeviceMdl::DeviceTurn::DeviceTurn(CLoginDeviceMdl* module, int deviceId) : m_module(module), m_device(deviceId)
{
    std::unique_lock<std::recursive_mutex> lock(m_module->m_retryLock);
    m_module->m_turnEnded.wait(lock, [this] { return m_module->m_atTurn.count(m_device) == 0; });
    m_module->m_atTurn.insert(m_device);
}

CLoginDeviceMdl::DeviceTurn::~DeviceTurn()
{
    std::lock_guard<std::recursive_mutex> lock(m_module->m_retryLock);
    m_module->m_atTurn.erase(m_device);
    m_module->m_turnEnded.notify_all();
}

int CLoginDeviceMdl::DoLogin(int deviceId, bool* infoChanged, bool asked)
{
    if (infoChanged)
        *infoChanged = false;
    DeviceTurn turn(this, deviceId);
    const DEVICE_INFO* rec = m_store->GetDevice(deviceId);
    if (!rec)
        return -1;
    DEVICE_INFO dev(*rec);
    rec->Release();

    if (dev.bIp == ADD_METHOD_SERIAL) {
        unsigned char answer[kDdnsResultSize] = {};
        int errorIndex = 0;
        QString address;
        int port = 0;
        // Look-ups of other devices run beside this one: a slow one holds only its own device.
        const bool found = m_ddns->DdnsLookup(dev.MAC, answer, &errorIndex);
        if (!found) {
            QString why;
            GetDdnsErrorText(errorIndex, why);
            qCDebug(lcLumoraDebug).noquote()
                << CInitLanguage::GetInstance()->Translate(QStringLiteral("Tip.Login:")) + why;
            return -2;
        }
        // An answer without a usable address is refused before any credentials are sent.
        if (!CDdnsSettings::ReadAnswer(answer, &address, &port)) {
            qCDebug(lcLumoraDebug) << "dynamic-DNS answer without a usable address for device" << deviceId;
            return -2;
        }
        const QByteArray text = address.toUtf8();
        DataHelpers::CopyText(dev.Adress, text.constData());
        dev.Port = port;
        m_store->UpdateDevice(deviceId, [&](DEVICE_INFO& d) {
            DataHelpers::CopyText(d.Adress, text.constData());
            d.Port = port;
        });
    }

    CNetSdk* sdk = m_sdks->GetNetSdk(dev.DevFac);
    if (!sdk)
        return -1;
    if (m_store->GetDeviceState(deviceId) == DEVICE_STATE_LOGGED_IN)
        return 1;

    QByteArray address(dev.Adress);
    bool resolved = true;
    if (dev.bIp == ADD_METHOD_DOMAIN) {
        const QHostInfo info = QHostInfo::fromName(QString::fromUtf8(dev.Adress));
        address.clear();
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            address = info.addresses().first().toString().toUtf8();
        resolved = !address.isEmpty();
    }

    const QByteArray credentials = LoginKey(dev);
    std::unique_lock<std::recursive_mutex> lock(m_retryLock);
    if (m_refusals.Holds(deviceId)) {
        const CRefusedLogins::Refusal* held = m_refusals.Of(deviceId, credentials);
        if (!held) {
            ForgetRefusal(deviceId); // other credentials: they are tried
        } else if (!asked) {
            // A locked or blacklisted account is tried again after its wait; the first look of
            // this run (at the start) only begins the wait, so a restart adds no failure.
            const bool locked = LockedState(held->onlineState);
            if (locked && m_lockedTries.count(deviceId) == 0)
                ScheduleLockedTry(deviceId, *held);
            if (!locked || m_opt.clock() < m_lockedTries[deviceId]) {
                qCDebug(lcLumoraDebug) << "device" << deviceId << "refused these credentials: not sent again";
                m_heldAnswers.fetch_add(1);
                // Said as at the refusal itself (after a restart the record does not know it yet).
                if (held->onlineState != dev.OnlineState) {
                    const int online = held->onlineState;
                    m_store->UpdateDevice(
                        deviceId, [online](DEVICE_INFO& d) { d.OnlineState = online; }, false);
                    NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_ONLINE_STATE, deviceId}));
                }
                return -2;
            }
        }
    }
    lock.unlock();

    int result = -2;
    int online;
    bool changed = false;
    bool laterTry = false; // a locked account answered again: same state, a later try to name
    if (!resolved) {
        // A name that does not resolve is not sent to the SDK as an empty address.
        online = ONLINE_STATE_HOST_NOT_FOUND;
    } else {
        DEVICE_LOGIN_INFO block;
        block.Value[0] = dev.TotalChannel;
        block.Value[1] = dev.AlarmChannel;
        block.Value[2] = dev.AlarmOutChannel;
        block.Value[4] = dev.DigitChannel;
        block.Value[7] = dev.DevType;
        block.Value[8] = dev.LoginValue8 & 0xff;
        int error = kErrorUntouched;
        m_loginAttempts.fetch_add(1);
        const qint64 started = m_opt.clock();
        lock.lock();
        m_lastTry[deviceId] = started;
        lock.unlock();
        const int handle = sdk->LoginDevice(address.constData(), dev.Port, dev.UserName, dev.PassWord, &block, &error,
                                            COrganizationData::ConvertDeviceType(dev.bIp));
        // A disconnect of the new session waits until it is stored (OnNotify).
        auto stored = qScopeGuard([this, handle] {
            if (handle == 0)
                return;
            std::lock_guard<std::recursive_mutex> relock(m_retryLock);
            m_newHandles.erase(handle);
            m_turnEnded.notify_all();
        });
        if (handle != 0) {
            lock.lock();
            m_newHandles.insert(handle);
            lock.unlock();
            changed = block.Value[0] != dev.TotalChannel || block.Value[1] != dev.AlarmChannel;
            online = ONLINE_STATE_ONLINE;

            VG_CHANNELNAME_CFG names{};
            if (sdk->GetDevConfig(handle, kConfigChannelNames, -1, nullptr, &names, -1, 0, false))
                m_store->SetChannelNames(deviceId, names);
            TALK_ABILITY talk{};
            if (sdk->GetDevConfig(handle, kConfigTalkAbility, -1, nullptr, &talk, 1000, 0, false))
                m_store->SetTalkAbility(deviceId, talk);
            // The MAC the device reports, for the devices page (the record's own field is its serial).
            DeviceAbout about{};
            if (sdk->GetDevConfig(handle, kConfigAbout, -1, nullptr, &about, 1000, 0, false))
                m_store->SetReportedMac(
                    deviceId, QString::fromUtf8(about.Mac, int(strnlen(about.Mac, sizeof about.Mac))).trimmed());
            ResolutionList sizes{};
            int width = dev.StreamWidth;
            int height = dev.StreamHeight;
            if (sdk->GetDevConfig(handle, kConfigResolutions, -1, nullptr, &sizes, 1000, 0, false) && sizes.Current >= 0
                && sizes.Current < 16) {
                const char* text = sizes.Text[sizes.Current];
                ParseSizeText(QString::fromUtf8(text, int(strnlen(text, sizeof sizes.Text[0]))), width, height);
            }
            const int stored = m_store->UpdateDevice(
                deviceId,
                [&](DEVICE_INFO& d) {
                    d.TotalChannel = block.Value[0];
                    d.AlarmChannel = block.Value[1];
                    d.AlarmOutChannel = block.Value[2];
                    d.LoginValue3 = block.Value[3];
                    d.DigitChannel = block.Value[4];
                    d.TalkChannel = block.Value[5];
                    d.DevType = block.Value[7];
                    d.LoginValue8 = block.Value[8];
                    d.LoginValue9 = block.Value[9];
                    d.RemoteChannel = block.Value[10];
                    d.LoginValue11 = block.Value[11];
                    d.OnlineState = online;
                    d.StreamWidth = width;
                    d.StreamHeight = height;
                    d.LoginHandle = handle;
                },
                false); // learned again at every login: the autosave writes it
            if (stored != 0) {
                // Deleted while logging in: nothing may keep the session open.
                sdk->Logout(handle);
                return -1;
            }
            m_store->SetDeviceState(deviceId, DEVICE_STATE_LOGGED_IN);
            m_alarms.ResetDevice(deviceId);
            lock.lock();
            ForgetRefusal(deviceId);
            lock.unlock();
            result = 0;
        } else {
            online = OnlineStateForError(error);
            // Tried again, a wrong password would be refused again, and a device that locks
            // accounts after a few failures would lock this one: kept, also over restarts. A
            // locked or blacklisted account waits longer after each such answer.
            if (COnlineStateKeys::IsRefusal(online)) {
                lock.lock();
                ScheduleLockedTry(deviceId, m_refusals.Remember(deviceId, credentials, online), started);
                lock.unlock();
                laterTry = LockedState(online);
            }
        }
    }

    if (online != dev.OnlineState || laterTry) {
        if (result != 0)
            m_store->UpdateDevice(deviceId, [online](DEVICE_INFO& d) { d.OnlineState = online; });
        NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_ONLINE_STATE, deviceId}));
    }
    if (changed) {
        if (infoChanged)
            *infoChanged = true;
        NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_INFO_CHANGED, deviceId}));
    }
    return result;
}

void CLoginDeviceMdl::ClearLogin(int deviceId, bool sendNotification)
{
    m_store->UpdateDevice(deviceId, [](DEVICE_INFO& d) {
        d.LoginHandle = 0;
        d.OnlineState = ONLINE_STATE_OFFLINE;
    });
    m_store->SetDeviceState(deviceId, DEVICE_STATE_LOGGED_OUT);
    if (sendNotification)
        NotifyDeviceState(deviceId, 0);
    m_alarms.ResetDevice(deviceId);
}

void CLoginDeviceMdl::DoLogout(int deviceId, int value, int subKind)
{
    if (value != 0 && subKind != kSubKindUiAnswer) {
        // The sub-kind names the SDK of a session to end.
        if (CNetSdk* sdk = m_sdks->GetNetSdk(subKind))
            sdk->Logout(value);
        m_alarms.RemoveDevice(deviceId);
        return;
    }
    const DEVICE_INFO* rec = m_store->GetDevice(deviceId);
    if (!rec)
        return;
    DEVICE_INFO dev(*rec);
    rec->Release();
    if (m_store->GetDeviceState(deviceId) == DEVICE_STATE_LOGGED_OUT)
        return;
    CNetSdk* sdk = m_sdks->GetNetSdk(dev.DevFac);
    if (value == 0) {
        if (!sdk)
            return;
        if (dev.LoginHandle)
            sdk->Logout(dev.LoginHandle);
        ClearLogin(deviceId, true);
        return;
    }
    // The user interface's answer to a disconnect: end that session and try again later.
    if (!sdk || !dev.LoginHandle)
        return;
    sdk->Logout(value);
    if (dev.LoginHandle != value)
        return; // the device has logged in again meanwhile; its new session stays
    m_store->UpdateDevice(deviceId, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
    m_store->SetDeviceState(deviceId, DEVICE_STATE_RELOGIN);
    // The channels' live states are not ours: the live-view module closes the session's streams
    // and the device handle opens their gates when the user interface hears of the loss.
    AddRetry(deviceId);
    m_alarms.ResetDevice(deviceId);
}

void CLoginDeviceMdl::DoLogoutByCommand(int deviceId)
{
    const DEVICE_INFO* rec = m_store->GetDevice(deviceId);
    if (!rec)
        return;
    const int fac = rec->DevFac;
    const int handle = rec->LoginHandle;
    rec->Release();
    CNetSdk* sdk = m_sdks->GetNetSdk(fac);
    if (!sdk || !handle)
        return;
    sdk->SetDevConfig(handle, kConfigLogoutByCommand, -1, nullptr, 0, false);
    ClearLogin(deviceId, true);
}

void CLoginDeviceMdl::LogoutAll()
{
    for (const DEVICE_INFO& dev : SnapshotDevices()) {
        CNetSdk* sdk = m_sdks->GetNetSdk(dev.DevFac);
        if (!sdk)
            continue;
        if (dev.LoginHandle)
            sdk->Logout(dev.LoginHandle);
        if (dev.AuxLoginHandle)
            sdk->Logout(dev.AuxLoginHandle);
    }
}

std::vector<DEVICE_INFO> CLoginDeviceMdl::SnapshotDevices()
{
    std::vector<DEVICE_INFO> out;
    COrganizationData::DeviceWalk walk(m_store);
    for (const DEVICE_INFO* rec = walk.First(); rec; rec = walk.Next())
        out.emplace_back(*rec);
    return out;
}

void CLoginDeviceMdl::OnDisconnect(int loginId)
{
    qCDebug(lcLumoraDebug) << "session ended, login handle" << loginId;
    if (const DEVICE_INFO* rec = m_store->GetDeviceByLoginId(loginId)) {
        const int device = rec->ID;
        rec->Release();
        m_store->SetDeviceState(device, DEVICE_STATE_RELOGIN);
        // The session's end first: what it had raised is let go before the disconnection alarm,
        // which is followed until the device is back.
        NotifyDeviceState(device, loginId);
        NotifyAlarm(device, ALARM_TYPE_DISCONNECT, 0, m_opt.wallClock(), 1);
        return;
    }
    if (const DEVICE_INFO* rec = m_store->GetDeviceByAuxLoginId(loginId)) {
        const int device = rec->ID;
        rec->Release();
        m_store->UpdateDevice(device, [loginId](DEVICE_INFO& d) {
            if (d.AuxLoginHandle == loginId)
                d.AuxLoginHandle = 0;
        });
    }
}

void CLoginDeviceMdl::AddRetry(int deviceId)
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    if (!IsOnRetryList(deviceId))
        m_retry.push_back(RETRY_ENTRY{deviceId, 0, 0});
}

void CLoginDeviceMdl::RemoveRetry(int deviceId)
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    m_retry.erase(std::remove_if(m_retry.begin(), m_retry.end(),
                                 [deviceId](const RETRY_ENTRY& e) { return e.DeviceId == deviceId; }),
                  m_retry.end());
}

void CLoginDeviceMdl::RequestRelogin(int deviceId)
{
    if (IsOnRetryList(deviceId))
        return;
    const DEVICE_INFO* rec = m_store->GetDevice(deviceId);
    if (!rec)
        return;
    const int handle = rec->LoginHandle;
    rec->Release();
    if (!handle) {
        // A device that refused its login: the retry thread tries the changed record (the same
        // credentials again it does not send).
        if (IsRefused(deviceId))
            AddRetry(deviceId);
        return;
    }
    m_store->SetDeviceState(deviceId, DEVICE_STATE_RELOGIN);
    NotifyDeviceState(deviceId, handle);
}

std::vector<RETRY_ENTRY> CLoginDeviceMdl::RetryList() const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    return std::vector<RETRY_ENTRY>(m_retry.begin(), m_retry.end());
}

bool CLoginDeviceMdl::IsRefused(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    return m_refusals.Holds(deviceId);
}

bool CLoginDeviceMdl::WaitsForOperator(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    return m_refusals.Holds(deviceId) && m_lockedTries.count(deviceId) == 0;
}

qint64 CLoginDeviceMdl::NextLockedTry(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    const auto it = m_lockedTries.find(deviceId);
    return it == m_lockedTries.end() ? -1 : it->second;
}

void CLoginDeviceMdl::ScheduleLockedTry(int deviceId, const CRefusedLogins::Refusal& refusal, qint64 tryStarted)
{
    if (!LockedState(refusal.onlineState)) {
        m_lockedTries.erase(deviceId);
        CLoginTryTimes::Instance().Set(deviceId, 0);
        return;
    }
    const qint64 wait = m_opt.lockedSpacing.After(std::max(refusal.lockedAnswers, 1));
    const qint64 now = m_opt.clock();
    // The try that was due: the next counts from the time named for it, not from when it ran.
    const auto due = m_lockedTries.find(deviceId);
    qint64 from = due != m_lockedTries.end() && tryStarted >= due->second ? due->second : now;
    if (from + wait <= now)
        from = now;
    m_lockedTries[deviceId] = from + wait;
    CLoginTryTimes::Instance().Set(deviceId, WallTimeOf(from + wait));
    // The retry thread makes the try when it is due.
    AddRetry(deviceId);
}

qint64 CLoginDeviceMdl::WallTimeOf(qint64 when) const
{
    return m_opt.wallClock() + (std::max<qint64>(when - m_opt.clock(), 0) + 999) / 1000;
}

void CLoginDeviceMdl::CheckWallClock()
{
    std::vector<int> told;
    {
        std::lock_guard<std::recursive_mutex> lock(m_retryLock);
        const qint64 offset = m_opt.wallClock() * 1000 - m_opt.clock();
        const bool first = !m_wallOffsetKnown;
        if (!first && std::abs(offset - m_wallOffset) < kWallClockMovedMs)
            return;
        m_wallOffset = offset;
        m_wallOffsetKnown = true;
        if (first)
            return;
        qCDebug(lcLumoraDebug) << "the wall clock moved: the next tries are named again";
        for (const auto& [device, when] : m_lockedTries) {
            CLoginTryTimes::Instance().Set(device, WallTimeOf(when));
            told.push_back(device);
        }
    }
    // The windows and the row read the time again.
    for (int device : told)
        NotifyGui(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_ONLINE_STATE, device}));
}

void CLoginDeviceMdl::ForgetRefusal(int deviceId)
{
    m_refusals.Forget(deviceId);
    m_lockedTries.erase(deviceId);
    CLoginTryTimes::Instance().Set(deviceId, 0);
}

bool CLoginDeviceMdl::Listed(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    return std::any_of(m_retry.begin(), m_retry.end(),
                       [deviceId](const RETRY_ENTRY& e) { return e.DeviceId == deviceId; });
}

bool CLoginDeviceMdl::IsOnRetryList(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    return m_tryRunning.count(deviceId) != 0 || Listed(deviceId);
}

qint64 CLoginDeviceMdl::LastTryAt(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    const auto it = m_lastTry.find(deviceId);
    return it == m_lastTry.end() ? -1 : it->second;
}

int CLoginDeviceMdl::TriesRunning() const
{
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    return int(m_tryRunning.size());
}

qint64 CLoginDeviceMdl::RetryPass()
{
    CheckWallClock();
    std::vector<RETRY_ENTRY> lockedDue;
    std::vector<RETRY_ENTRY> turn;
    qint64 wait = m_opt.retryIdleMs;
    {
        std::lock_guard<std::recursive_mutex> lock(m_retryLock);
        const qint64 now = m_opt.clock();
        // A locked account's try is made at the time its windows name, whatever the list's own
        // turn; the pass after it comes no later than the next such time.
        for (auto it = m_retry.begin(); it != m_retry.end();) {
            const auto locked = m_lockedTries.find(it->DeviceId);
            if (locked == m_lockedTries.end() || m_tryRunning.count(it->DeviceId) != 0) {
                ++it;
            } else if (now >= locked->second) {
                lockedDue.push_back(*it);
                m_tryRunning.insert(it->DeviceId);
                it = m_retry.erase(it);
            } else {
                wait = std::min(wait, locked->second - now);
                ++it;
            }
        }
        if (!m_retry.empty()) {
            RETRY_ENTRY entry = m_retry.front();
            m_retry.pop_front();
            const bool running = m_tryRunning.count(entry.DeviceId) != 0;
            // A locked account waits for its time, a device whose try runs for its end.
            const bool due = !running && m_lockedTries.count(entry.DeviceId) == 0
                && (entry.Level < 3 || entry.Turn % 5 == 0);
            if (due) {
                turn.push_back(entry);
                m_tryRunning.insert(entry.DeviceId);
            } else {
                if (!running)
                    NextTurn(entry);
                if (!Listed(entry.DeviceId))
                    m_retry.push_back(entry);
            }
        }
    }
    for (const RETRY_ENTRY& entry : lockedDue)
        StartTry(entry, true);
    for (const RETRY_ENTRY& entry : turn)
        StartTry(entry, false);
    m_retryPasses.fetch_add(1);
    if (!lockedDue.empty() || !turn.empty())
        wait = std::min(wait, m_opt.retryAfterAttemptMs);
    return std::max<qint64>(wait, 1);
}

void CLoginDeviceMdl::StartTry(const RETRY_ENTRY& entry, bool locked)
{
    if (!m_opt.startWorkers) {
        TryListed(entry); // the caller drives the passes: the try ends before the pass returns
        return;
    }
    auto run = [this, entry] {
        InstallCrashStack();
        TryListed(entry);
    };
    if (locked) {
        m_lockedTriesPool.start(run);
        return;
    }
    if (m_listTries.tryStart(run))
        return;
    // Every worker waits on a device: this one keeps its place for a later turn.
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    m_tryRunning.erase(entry.DeviceId);
    if (!Listed(entry.DeviceId))
        m_retry.push_back(entry);
}

void CLoginDeviceMdl::TryListed(RETRY_ENTRY entry)
{
    bool changed = false;
    const int r = DoLogin(entry.DeviceId, &changed);
    if (r == 0 || r == 1) {
        qCDebug(lcLumoraDebug) << "device" << entry.DeviceId << "logged in again";
        NotifyDeviceState(entry.DeviceId, 0);
    }
    std::lock_guard<std::recursive_mutex> lock(m_retryLock);
    m_tryRunning.erase(entry.DeviceId);
    // Gone, or a wrong password: only the operator's login goes again. (A refusal of a locked
    // account has listed the device anew, from the start.)
    const bool keep = r != 0 && r != 1 && r != -1 && !WaitsForOperator(entry.DeviceId);
    if (keep && !Listed(entry.DeviceId)) {
        NextTurn(entry);
        m_retry.push_back(entry);
    }
}

// ------------------------------------------------------------------ worker threads

bool CLoginDeviceMdl::WaitWorkers(qint64 ms)
{
    const qint64 deadline = m_opt.clock() + ms;
    // An injected clock moves without waking anybody: look at it again every few milliseconds.
    const bool injected = m_clockInjected;
    std::unique_lock<std::mutex> lock(m_workerLock);
    while (!m_workersStop) {
        const qint64 left = deadline - m_opt.clock();
        if (left <= 0)
            return true;
        m_workerCond.wait_for(lock, std::chrono::milliseconds(injected ? std::min<qint64>(left, 20) : left));
    }
    return false;
}

void CLoginDeviceMdl::WakeWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_workerLock);
        m_workerCond.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_scanLock);
    m_scanCond.notify_all();
}

void CLoginDeviceMdl::RetryLoop()
{
    while (WaitWorkers(RetryPass())) {}
}

void CLoginDeviceMdl::AlarmLoop()
{
    for (;;) {
        if (m_alarms.ProcessOne() == 0)
            continue;
        std::unique_lock<std::mutex> lock(m_workerLock);
        if (m_workersStop)
            return;
        m_workerCond.wait_for(lock, std::chrono::milliseconds(m_opt.alarmIdleMs),
                              [this] { return m_workersStop || m_alarms.QueueSize() > 0; });
        if (m_workersStop)
            return;
    }
}

void CLoginDeviceMdl::ExpiryLoop()
{
    do {
        m_alarms.ExpirePass();
    } while (WaitWorkers(m_opt.expiryIntervalMs));
}

// ------------------------------------------------------------------ SDK callbacks

void CLoginDeviceMdl::DisconnectCallback(int loginId, int, int, void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    if (!self)
        return;
    Inner_Envelope_t env;
    env.msg = InnerMsgCodec::Encode(InnerMsgCodec::LoginLost{loginId});
    env.source = MODULE_LOGIN;
    env.dest = MODULE_LOGIN;
    PostMsg(self, env);
}

void CLoginDeviceMdl::DeviceMessageCallback(int loginId, int kind, void* data, int length, void* user)
{
    if (auto* self = static_cast<CLoginDeviceMdl*>(user))
        self->OnDeviceMessage(loginId, kind, data, length);
}

void CLoginDeviceMdl::OnDeviceMessage(int loginId, int kind, const void* data, int length)
{
    const DEVICE_INFO* rec = m_store->GetDeviceByLoginId(loginId);
    if (!rec)
        return;
    const int device = rec->ID;
    rec->Release();
    if (!m_alarms.Enqueue(device, loginId, kind, data, length))
        return;
    std::lock_guard<std::mutex> lock(m_workerLock);
    m_workerCond.notify_all();
}

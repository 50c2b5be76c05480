// Cloud accounts of the device login module: account requests, cloud device lists taken over into
// the organisation tree, and the online states of P2P devices handed to the SDK.
#include "logic/logindevicemdl.h"

#include "core/crashdump.h"
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "logic/mainwindowops.h"
#include "logic/netsdk.h"
#include "logic/sdkmanager.h"

#include <QDateTime>
#include <QDebug>

#include <cstring>
#include <vector>

namespace {

// The cloud calls here go through the SDK of this number.
constexpr int kCloudSdk = 0;
constexpr int kCloudPort = 35600;
// Entry sizes are in bytes and must match the offsets read below: the last Nuvola field is the
// integer at 192, and 192 + 4 = 196. Likewise 128 + 4 = 132 for Cirrus, and 260 + 64 = 324 for
// Kora.
constexpr int kNuvolaEntrySize = 196;
constexpr int kNuvolaPage = 40;
constexpr int kCirEntrySize = 132;
constexpr int kKoraEntrySize = 324;
constexpr int kKoraTopPage = 100;
constexpr int kKoraGroupPage = 40;
// A platform that keeps returning full pages, or groups nested without end, is not followed
// further than this.
constexpr int kMaxPages = 1000;
constexpr int kMaxGroupDepth = 16;

// Values of the integer at offset 24 of a Kora entry; entries with another value are skipped.
enum KoraKind {
    KORA_GROUP = 0,
    KORA_P2P = 1,
    KORA_BY_ADDRESS = 100
};

// Text of a fixed-width field: up to its first zero byte, never past the field.
QByteArray FieldText(const unsigned char* entry, int offset, int width)
{
    const char* p = reinterpret_cast<const char*>(entry + offset);
    return QByteArray(p, int(strnlen(p, size_t(width))));
}

// Copied with memcpy because the field need not be aligned for an int; the bytes are taken in the
// machine's own order.
int32_t FieldInt(const unsigned char* entry, int offset)
{
    int32_t v;
    std::memcpy(&v, entry + offset, sizeof v);
    return v;
}

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

QByteArray NuvolaGroupName()
{
    return CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.nuvola")).toUtf8();
}

QByteArray CirrusGroupName()
{
    return CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.CirrusCloud")).toUtf8();
}

} // namespace

void CLoginDeviceMdl::HandleCloud(const Inner_Envelope_t& env)
{
    const Inner_Msg_t& m = env.msg;
    const InnerMsgCodec::CloudRequest c = InnerMsgCodec::DecodeCloudRequest(m);
    CNetSdk* sdk = m_sdks->GetNetSdk(kCloudSdk);
    // Handled before the null check, because the state request works without an SDK: FlushStates
    // then just empties the list, and the GUI still gets its closing notice.
    if (m.code == InnerMsgCode::kCloudDeviceState) {
        CloudStates(m, sdk);
        return;
    }
    if (!sdk)
        return;
    switch (m.code) {
    case InnerMsgCode::kCloudLogin: CloudNuvolaLogin(m, sdk); break;
    case InnerMsgCode::kCloudRegister:
        Notify(NOTIFY_CLOUD_REGISTER_RESULT, sdk->Registered(c.first.constData()), 0);
        break;
    case InnerMsgCode::kCloudRegisterCheck:
        Notify(NOTIFY_CLOUD_REGISTER_CHECK_RESULT,
               sdk->UserRegCheck(c.first.constData(), c.second.constData(), c.third.constData()), 0);
        break;
    case InnerMsgCode::kCloudForgetPassword:
        Notify(NOTIFY_CLOUD_FORGET_PASSWORD_RESULT, sdk->ForgetPwd(c.first.constData()), 0);
        break;
    case InnerMsgCode::kCloudForgetPasswordCheck:
        Notify(NOTIFY_CLOUD_FORGET_PASSWORD_CHECK_RESULT,
               sdk->ForgetPwdCheck(c.first.constData(), c.second.constData(), c.third.constData()), 0);
        break;
    case InnerMsgCode::kCloudAddDevice: CloudAddOrEdit(m, sdk, true); break;
    case InnerMsgCode::kCloudDeleteDevice: CloudDelete(m, sdk); break;
    case InnerMsgCode::kCloudEditDevice: CloudAddOrEdit(m, sdk, false); break;
    case InnerMsgCode::kCloudShareDevice:
        Notify(NOTIFY_CLOUD_SHARE_DEVICE_RESULT,
               sdk->DeviceShare(c.first.constData(), c.second.constData(), c.third.constData(), c.value), 0);
        break;
    case InnerMsgCode::kKoraImport: CloudKoraImport(m, sdk); break;
    case InnerMsgCode::kCirrusLogin: CloudCirrusLogin(m, sdk); break;
    default: break;
    }
}

// Adds the group, then looks its id up by name, so a group that already has this name is found
// even when nothing was added. The lookup uses the name as cut to the record's field, and does not
// consider the parent.
int CLoginDeviceMdl::EnsureGroup(const QByteArray& name, int parent)
{
    ORG_INFO org;
    org.OrgID = parent;
    org.ID = 0;
    org.OrgType = 0;
    DataHelpers::CopyText(org.OrgName, name.constData());
    if (CMainWindowOps* ops = Ops())
        ops->AddGroupOrg(&org);
    return m_store->GetOrganizationIdByName(org.OrgName);
}

// Returns 0 when there is no main window to add the group through.
int CLoginDeviceMdl::EnsureCloudGroup(COrganizationData::CloudGroup kind)
{
    CMainWindowOps* ops = Ops();
    if (!ops)
        return 0;
    return ops->AddCloudGroup(kind,
                              kind == COrganizationData::CloudGroup::Nuvola ? NuvolaGroupName() : CirrusGroupName());
}

// Brings one listed device into the tree. The address decides whether it is known: a known one
// goes to TakeOverKnown, another is added to entry.orgId. count may be null, as it is for a single
// add or edit.
void CLoginDeviceMdl::TakeOver(const CloudEntry& entry, TakeOverCount* count)
{
    CMainWindowOps* ops = Ops();
    if (!ops)
        return;
    if (count)
        ++count->listed;
    DEVICE_INFO dev;
    const int existing = m_store->GetDeviceIdByAddress(entry.address.constData());
    if (existing > 0) {
        // The record is held by a reference, so it is copied and released at once. If it has gone
        // since the lookup, dev keeps its ID of 0 and the entry is added as new.
        if (const DEVICE_INFO* rec = m_store->GetDevice(existing)) {
            dev.Assign(*rec);
            rec->Release();
        }
    }
    dev.RefCount = 0;
    if (dev.ID != 0) {
        if (count)
            ++count->known;
        TakeOverKnown(dev, entry);
        return;
    }
    // Cloud texts may be longer than the record's fields: they are cut to fit.
    DataHelpers::CopyText(dev.DevName, entry.name.constData());
    DataHelpers::CopyText(dev.Adress, entry.address.constData());
    DataHelpers::CopyText(dev.UserName, entry.user.constData());
    DataHelpers::CopyText(dev.PassWord, entry.password.constData());
    // A negative type means the list gave none, and the record's default stays.
    if (entry.type >= 0)
        dev.DevType = entry.type;
    dev.Port = kCloudPort;
    dev.bIp = entry.addMethod;
    dev.OrgID = entry.orgId;
    // Recorded with the change, and only when the device was added.
    const int added = ops->AddDevice(
        dev, Tr(QStringLiteral(LANG_KEY("Device.Add device,CloudID:"))) + QString::fromUtf8(dev.Adress));
    if (count && added != -1)
        ++count->added;
}

// Expects that TakeOver has already found Ops() to be there, since ops is used here without a
// check.
void CLoginDeviceMdl::TakeOverKnown(const DEVICE_INFO& stored, const CloudEntry& entry)
{
    CMainWindowOps* ops = Ops();
    // A device already in the list stays where it is and is reached as before, whatever the
    // account lists: its group, address, port and add method are its own (a group data.xml keeps
    // would otherwise be traded for the cloud group, which it never holds). Only a device of the
    // account's own kind takes the account's name, type and login.
    const bool operators = !m_store->IsCloudGroup(stored.OrgID);
    const QString address = QString::fromUtf8(stored.Adress);
    // Captured by value because the outcome may come from the GUI thread after this method has
    // returned. It writes to the operation log only for devices outside the cloud groups.
    const auto record = [ops, operators, address](const char* key) {
        if (operators)
            ops->RecordOperation(Tr(QString::fromLatin1(key)) + address);
    };
    // Another add method means the device is not the account's own kind, so nothing in it changes.
    if (stored.bIp != entry.addMethod) {
        record(LANG_KEY("Device.Listed by a cloud account, kept as it was:"));
        return;
    }
    DEVICE_INFO dev = stored;
    // Cleared first, so no tail of a longer old name or password stays behind a shorter new one.
    std::memset(dev.DevName, 0, sizeof dev.DevName);
    std::memset(dev.UserName, 0, sizeof dev.UserName);
    std::memset(dev.PassWord, 0, sizeof dev.PassWord);
    DataHelpers::CopyText(dev.DevName, entry.name.constData());
    DataHelpers::CopyText(dev.UserName, entry.user.constData());
    DataHelpers::CopyText(dev.PassWord, entry.password.constData());
    if (entry.type >= 0)
        dev.DevType = entry.type;
    // A changed login of a logged-in device waits for the operator on the GUI thread.
    const QString title = QString::fromUtf8(dev.DevName);
    // Used twice: on what UpdateDevice returns at once, and by UpdateDevice when the operator has
    // decided. The first call records nothing while the decision is open, so the log gets one
    // entry, not two.
    const auto outcome = [title, record](int result) {
        if (result == CMainWindowOps::kWaitsForOperator)
            return;
        if (result == CMainWindowOps::kLoginKept) {
            qInfo().noquote() << "cloud device" << title << "keeps its login: the operator kept what runs on it";
            record(LANG_KEY("Device.Listed by a cloud account, kept in its group with its login:"));
        } else if (result == -1) {
            qWarning().noquote() << "cloud device" << title << "was not updated:" << result;
            record(LANG_KEY("Device.Listed by a cloud account, kept as it was:"));
        } else {
            record(LANG_KEY("Device.Listed by a cloud account, kept in its group and updated from its list:"));
        }
    };
    outcome(ops->UpdateDevice(dev, outcome));
}

// listed can be more than added and known together: 3 listed, 1 added and 1 known means that one
// could not be added.
void CLoginDeviceMdl::RecordSignIn(const QByteArray& account, const TakeOverCount& count, int group)
{
    CMainWindowOps* ops = Ops();
    if (!ops)
        return;
    QString text = Tr(QStringLiteral(LANG_KEY("Device.Cloud sign-in %1: %2 listed, %3 added, %4 already in the list")))
                       .arg(QString::fromUtf8(account))
                       .arg(count.listed)
                       .arg(count.added)
                       .arg(count.known);
    // group is 0 when no cloud group was made; the remark belongs only to devices that were added
    // to one.
    if (count.added > 0 && m_store->IsCloudGroup(group))
        text += QLatin1Char(' ')
            + Tr(QStringLiteral(LANG_KEY("Device.(added for this session only: data.xml keeps no cloud group)")));
    ops->RecordOperation(text);
}

void CLoginDeviceMdl::CloudNuvolaLogin(const Inner_Msg_t& msg, CNetSdk* sdk)
{
    const InnerMsgCodec::CloudRequest request = InnerMsgCodec::DecodeCloudRequest(msg);
    int error = 0;
    // The list is fetched whatever the login answered; the error value is what the page shows.
    const bool loggedIn = sdk->LoginUser(request.first.constData(), request.second.constData(), &error);
    const int group = EnsureCloudGroup(COrganizationData::CloudGroup::Nuvola);
    TakeOverCount taken;
    std::vector<unsigned char> page(size_t(kNuvolaEntrySize) * kNuvolaPage);
    // A page that is not full ends the list: 40, 40 and 7 entries stop after the third call, and
    // exactly 80 need a third call that returns none. A negative count ends it too.
    for (int first = 0, pages = 0; pages < kMaxPages; first += kNuvolaPage, ++pages) {
        // Cleared for each page, so an entry the SDK fills only in part shows nothing of the page
        // before.
        std::fill(page.begin(), page.end(), 0);
        // Capped at the page size, since the count is the bound for reading the buffer.
        const int count = std::min(sdk->GetDeviceList(page.data(), first, kNuvolaPage), kNuvolaPage);
        for (int i = 0; i < count; ++i) {
            const unsigned char* e = page.data() + size_t(i) * kNuvolaEntrySize;
            // The entry holds the address at 0, the name at 64 and the type at 192. The device
            // login is the module's cloud user and password, not the account that signed in.
            TakeOver(CloudEntry{FieldText(e, 64, 128), FieldText(e, 0, 64), m_cloudUser, m_cloudPassword,
                                FieldInt(e, 192), ADD_METHOD_P2P_V6, group},
                     &taken);
        }
        if (count != kNuvolaPage)
            break;
    }
    // A refused login is still recorded when the list brought devices.
    if (loggedIn || taken.listed > 0)
        RecordSignIn(request.first, taken, group);
    Notify(NOTIFY_CLOUD_LOGIN_RESULT, error, 0);
}

void CLoginDeviceMdl::CloudAddOrEdit(const Inner_Msg_t& msg, CNetSdk* sdk, bool add)
{
    const InnerMsgCodec::CloudRequest request = InnerMsgCodec::DecodeCloudRequest(msg);
    const QByteArray id = request.first;
    const QByteArray name = request.second;
    // The platform is asked first, and the tree follows only when it answers 0.
    const int r = add ? sdk->AddDevice(id.constData(), name.constData())
                      : sdk->DeviceEdit(id.constData(), name.constData());
    if (r == 0) {
        // The account's group of this run, as a sign-in makes it: an added device lives for the
        // session like the rest of the account's list.
        const int group = EnsureCloudGroup(COrganizationData::CloudGroup::Nuvola);
        // An add sets the type to DVR, while an edit passes -1 and keeps the stored one. An edit
        // of an address the tree does not have adds the device.
        TakeOver(CloudEntry{name, id, m_cloudUser, m_cloudPassword, add ? int(DEVICE_TYPE_DVR) : -1, ADD_METHOD_P2P_V6,
                            group});
    }
    Notify(add ? NOTIFY_CLOUD_ADD_DEVICE_RESULT : NOTIFY_CLOUD_EDIT_DEVICE_RESULT, r, 0);
}

void CLoginDeviceMdl::CloudDelete(const Inner_Msg_t& msg, CNetSdk* sdk)
{
    const InnerMsgCodec::CloudRequest request = InnerMsgCodec::DecodeCloudRequest(msg);
    const QByteArray id = request.first;
    const int r = sdk->DecDevice(id.constData());
    if (r == 0) {
        const int existing = m_store->GetDeviceIdByAddress(id.constData());
        const DEVICE_INFO* rec = existing > 0 ? m_store->GetDevice(existing) : nullptr;
        if (rec) {
            // Copied before the release, because rec must not be used after it and DeleteDevice
            // needs the data.
            DEVICE_INFO copy(*rec);
            rec->Release();
            // Only the account's own device goes: one the operator lists by that address in
            // another way is not the account's to remove.
            CMainWindowOps* ops = Ops();
            if (ops && copy.bIp == ADD_METHOD_P2P_V6)
                ops->DeleteDevice(copy);
        }
    }
    // Reports the platform's answer, whether or not a device was removed from the tree.
    Notify(NOTIFY_CLOUD_DELETE_DEVICE_RESULT, r, 0);
}

// The module's own requests and the scan thread both come here, so the lock keeps their calls into
// the SDK apart.
void CLoginDeviceMdl::FlushStates(CNetSdk* sdk, std::vector<CloudState>& states)
{
    if (states.empty())
        return;
    if (sdk) {
        std::lock_guard<std::mutex> lock(m_cloudStateLock);
        sdk->KO_GerDevState(states.data(), int(states.size()));
    }
    // Emptied with or without an SDK, so the list never grows past its limit.
    states.clear();
}

// Walks a snapshot of the devices and gives the SDK the state of each P2P_V3 device, as judged by
// online. With loginP2P it also starts a login for each P2P_V1 device on the way. notifyEach sends
// the GUI a state notice with 0 per device; the callers send the one with 1 that closes the pass.
void CLoginDeviceMdl::HandOverStates(CNetSdk* sdk, bool loginP2P, const std::function<int(const DEVICE_INFO&)>& online,
                                     bool notifyEach)
{
    std::vector<CloudState> states;
    states.reserve(kCloudStateMax);
    for (const DEVICE_INFO& dev : SnapshotDevices()) {
        if (loginP2P && dev.bIp == ADD_METHOD_P2P_V1) {
            // HandleLogin works on an envelope, so one is made up as if the GUI had sent it.
            Inner_Envelope_t login;
            login.msg.code = InnerMsgCode::kCloudDeviceState;
            login.msg.kind = MSG_KIND_NOTIFY; // nobody asked: no reply is sent
            login.msg.deviceId = dev.ID;
            login.source = MODULE_GUI;
            login.dest = MODULE_LOGIN;
            HandleLogin(login, dev.ID);
        }
        if (dev.bIp != ADD_METHOD_P2P_V3)
            continue;
        CloudState s{};
        DataHelpers::CopyText(s.Address, dev.Adress);
        s.Online = online(dev);
        states.push_back(s);
        if (notifyEach)
            Notify(NOTIFY_CLOUD_DEVICE_STATE, 0, 0);
        // Handed over in blocks of at most kCloudStateMax: one device more than that makes two
        // calls, the second with a single state.
        if (int(states.size()) >= kCloudStateMax)
            FlushStates(sdk, states);
    }
    FlushStates(sdk, states);
}

void CLoginDeviceMdl::CloudStates(const Inner_Msg_t& msg, CNetSdk* sdk)
{
    const bool flag = InnerMsgCodec::DecodeCloudRequest(msg).flag != 0;
    HandOverStates(
        sdk, flag,
        [](const DEVICE_INFO& d) {
            // A device that is reachable but not logged in counts as online here, as does one that
            // is logged in. The scan below counts only the first of these.
            return d.OnlineState == ONLINE_STATE_ONLINE || d.OnlineState == ONLINE_STATE_NOT_LOGGED_IN ? 1 : 0;
        },
        false);
    // Repeated requests do no harm: StartCloudScan returns when a scan thread exists.
    if (flag)
        StartCloudScan();
    Notify(NOTIFY_CLOUD_DEVICE_STATE, 1, 0);
}

// The thread object stays joinable until StopCloudScan moves it out, so there is one scan at most.
// m_scanLeft is -1 until the loop has worked out its first wait.
void CLoginDeviceMdl::StartCloudScan()
{
    std::lock_guard<std::mutex> lock(m_scanLock);
    if (m_scanThread.joinable())
        return;
    m_scanStop = false;
    m_scanLeft = -1;
    m_scanStarted = true;
    m_scanThread = std::thread([this] {
        InstallCrashStack();
        CloudScanLoop();
    });
}

void CLoginDeviceMdl::StopCloudScan()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_scanLock);
        m_scanStop = true;
        m_scanCond.notify_all();
        // Moved out under the lock but joined after it is released: the loop needs the same lock
        // to see m_scanStop, so joining while holding it would never end.
        t = std::move(m_scanThread);
    }
    if (t.joinable())
        t.join();
    m_scanStarted = false;
}

// Each round waits a full interval before its pass, the first one included. The time a pass takes
// comes on top, as the next deadline is set after it.
void CLoginDeviceMdl::CloudScanLoop()
{
    for (;;) {
        const qint64 deadline = m_opt.clock() + m_opt.cloudScanIntervalMs;
        {
            std::unique_lock<std::mutex> lock(m_scanLock);
            // The stop flag and the time are checked again after every wake-up, so a wake-up
            // without cause only leads to another wait.
            for (;;) {
                if (m_scanStop)
                    return;
                const qint64 left = deadline - m_opt.clock();
                m_scanLeft = std::max<qint64>(left, 0);
                if (left <= 0)
                    break;
                // An injected clock does not move with real time, so it is read again every 20 ms
                // at least; with the real clock the whole rest is waited for, and a stop wakes it
                // early.
                m_scanCond.wait_for(lock,
                                    std::chrono::milliseconds(m_clockInjected ? std::min<qint64>(left, 20) : left));
            }
        }
        // Runs without m_scanLock, so StopCloudScan can set its flag meanwhile; its join then
        // lasts until the pass is done.
        HandOverStates(
            m_sdks->GetNetSdk(kCloudSdk), false,
            [](const DEVICE_INFO& d) { return d.OnlineState == ONLINE_STATE_NOT_LOGGED_IN ? 1 : 0; }, true);
        Notify(NOTIFY_CLOUD_DEVICE_STATE, 1, 0);
        m_scanPasses.fetch_add(1);
    }
}

// Takes over one group page by page and calls itself for the groups it lists. Devices go to
// groupId, or to what groupOfPage returns when one is given. The result is false only when the
// very first page cannot be read.
bool CLoginDeviceMdl::CloudKoraGroup(CNetSdk* sdk, int groupId, const QByteArray& key, int pageSize, int depth,
                                     const std::function<int()>& groupOfPage, TakeOverCount* taken)
{
    // The top level is depth 0, so groups down to depth 16 are read and deeper ones are passed
    // over.
    if (depth > kMaxGroupDepth)
        return true;
    std::vector<unsigned char> page(size_t(kKoraEntrySize) * size_t(pageSize));
    for (int p = 0; p < kMaxPages; ++p) {
        std::fill(page.begin(), page.end(), 0);
        int count = 0;
        // When a later page fails, the devices taken so far stay and the group counts as read.
        if (!sdk->GetKoraDevList(key.constData(), p, pageSize, page.data(), &count))
            return p > 0;
        // The count limits the reads below, so it is kept within the buffer.
        count = std::clamp(count, 0, pageSize);
        // Asked only for a page that has entries, so an empty account makes no group. For further
        // pages EnsureGroup finds the same group again by its name.
        const int group = count > 0 && groupOfPage ? groupOfPage() : groupId;
        for (int i = 0; i < count; ++i) {
            const unsigned char* e = page.data() + size_t(i) * kKoraEntrySize;
            const int kind = FieldInt(e, 24);
            const QByteArray name = FieldText(e, 28, 128);
            if (kind == KORA_GROUP) {
                const int sub = EnsureGroup(name, group);
                // The nested list is requested by the group's name, not by an id, and in pages of
                // 40. It gets no groupOfPage, as its group exists by now.
                if (sub > 0)
                    CloudKoraGroup(sdk, sub, name, kKoraGroupPage, depth + 1, nullptr, taken);
            } else if (kind == KORA_P2P || kind == KORA_BY_ADDRESS) {
                // Unlike the other two lists, an entry brings its own login, at 196 and 260. It
                // passes -1 as type, and its kind selects the add method.
                TakeOver(CloudEntry{name, FieldText(e, 156, 40), FieldText(e, 196, 64), FieldText(e, 260, 64), -1,
                                    kind == KORA_P2P ? ADD_METHOD_P2P_V3 : ADD_METHOD_IP, group},
                         taken);
            }
        }
        if (count != pageSize)
            break;
    }
    return true;
}

void CLoginDeviceMdl::CloudKoraImport(const Inner_Msg_t& msg, CNetSdk* sdk)
{
    const InnerMsgCodec::CloudRequest request = InnerMsgCodec::DecodeCloudRequest(msg);
    const QByteArray account = request.first;
    int result = -1;
    if (sdk->LoginKoraUser(account.constData(), request.second.constData())) {
        result = 0;
        // The account's group is made with the first page that lists anything.
        TakeOverCount taken;
        // Stays 0 when nothing is listed, and RecordSignIn then adds no remark about a cloud
        // group.
        int group = 0;
        CloudKoraGroup(
            sdk, 0, QByteArrayLiteral("0"), kKoraTopPage, 0,
            [&] {
                group = EnsureGroup(account, 0);
                return group;
            },
            &taken);
        RecordSignIn(account, taken, group);
    }
    // Called after a refused login as well, so each import ends with it.
    sdk->Importend();
    Notify(NOTIFY_P2P_IMPORT_RESULT, result, 0);
}

void CLoginDeviceMdl::CloudCirrusLogin(const Inner_Msg_t& msg, CNetSdk* sdk)
{
    const InnerMsgCodec::CloudRequest request = InnerMsgCodec::DecodeCloudRequest(msg);
    int error = 0;
    const bool ok = sdk->LoginCirUser(request.first.constData(), request.second.constData(), &error);
    if (ok) {
        // This list comes in one call without pages, so the buffer has room for kCirDeviceMax
        // entries.
        std::vector<unsigned char> list(size_t(kCirEntrySize) * CNetSdk::kCirDeviceMax);
        const int count = std::min(sdk->GetCirDeviceList(list.data()), int(CNetSdk::kCirDeviceMax));
        TakeOverCount taken;
        int group = 0;
        // No cloud group is made for an empty list or a negative count.
        if (count > 0) {
            group = EnsureCloudGroup(COrganizationData::CloudGroup::Cirrus);
            for (int i = 0; i < count; ++i) {
                const unsigned char* e = list.data() + size_t(i) * kCirEntrySize;
                TakeOver(CloudEntry{FieldText(e, 64, 64), FieldText(e, 0, 64), m_cloudUser, m_cloudPassword,
                                    FieldInt(e, 128), ADD_METHOD_P2P_EXTRA, group},
                         &taken);
            }
        }
        RecordSignIn(request.first, taken, group);
    }
    // The first value is 1 for success, unlike the Nuvola notice, which carries the error there;
    // here the error comes second.
    Notify(NOTIFY_CIRRUS_LOGIN_RESULT, ok ? 1 : 0, error);
}

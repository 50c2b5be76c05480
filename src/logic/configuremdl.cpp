/*
 * Carries out the configuration, PTZ, upgrade and LAN search messages that reach this module by
 * calling the device SDK bound to the device. Dispatch picks a handler; most handlers check the
 * request and then run their SDK call through OnLoggedIn, which finds the device and sends the
 * reply. Two handlers can park a request while the login module logs the device in, and OnAck
 * dispatches it again afterwards. The store is changed only after the device has accepted a
 * command. LAN searches run on the module's own threads and report to the GUI by notices.
 */
#include "logic/configuremdl.h"

#include "core/innermsgcodecs.h"
#include "core/mythread.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "logic/configurerecords.h"
#include "logic/deviceref.h"
#include "logic/logicmdl.h"
#include "logic/netsdk.h"
#include "logic/objectregistry.h"
#include "logic/remotecfghost.h"
#include "logic/sdkmanager.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace {

// Time limits in milliseconds handed to the SDK calls. A handler blocks its thread for as long as
// the SDK call takes.
constexpr int kWaitMs = 1000;
constexpr int kSearchWaitMs = 5000;
constexpr int kUpgradeCheckWaitMs = 5000;
constexpr int kNetOverNetWaitMs = 10000;
// ChannelMask has 32 bits, one per channel, so a channel number used as a shift must stay below
// this.
constexpr int kDisplayChannels = 32;

// Block size of a configuration type whose layout we know; 0 for the others, whose size only the
// device SDK knows.
int KnownConfigSize(int type)
{
    switch (type) {
    case DEVCFG_CHANNEL_NAMES: return int(sizeof(VG_CHANNELNAME_CFG));
    case DEVCFG_TALK_ABILITY: return int(sizeof(TALK_ABILITY));
    case DEVCFG_DISPLAY_MODE: return int(sizeof(DISPLAY_MODE_CFG));
    case DEVCFG_RESOLUTIONS: return 520;
    case DEVCFG_NETWORK: return int(sizeof(VG_NET_CONFIGURE));
    case DEVCFG_DECODER_OUTPUT: return DecoderOutput::kTableSize;
    case DEVCFG_PROBE: return kProbeBlockSize;
    default: return 0;
    }
}

// A caller's buffer named by a registry id; null when the id does not resolve or the buffer is
// smaller than the block the device SDK writes for that type.
std::shared_ptr<QByteArray> CallerBuffer(int id, int type)
{
    // The returned pointer shares ownership, so the buffer outlives the SDK call even if its id is
    // removed meanwhile. For a type whose known size is 0 the length cannot be checked here, and
    // the caller must have made the buffer large enough.
    auto buffer = CObjectRegistry::GetInstance()->Find<QByteArray>(id);
    if (!buffer || buffer->size() < KnownConfigSize(type))
        return nullptr;
    return buffer;
}

bool IsByte(int v)
{
    return v >= 0 && v <= 255;
}

// Event code of a remote mouse click from the mouse kind and the down/up value.
int MouseEvent(int kind, int downUp)
{
    // Kind 0 gives 1 or 2 and kind 1 gives 4 or 5, for down/up values 0 and 1. Another kind gives
    // 3 whatever the second value is; a known kind with another second value gives 0.
    if (kind != 0 && kind != 1)
        return 3;
    if (downUp != 0 && downUp != 1)
        return 0;
    return kind == 0 ? 1 + downUp : 4 + downUp;
}

// Where upgrade progress goes: the host named by the request, held weakly so a host that goes
// away is simply not called. The SDK gets the route's registry id as its user value, never an
// address from a message.
struct UpgradeRoute
{
    std::weak_ptr<CRemoteCfgHost> host;
};

// Called by the SDK with the route's id as user value. A report whose route is already gone from
// the registry is dropped, so a late call after the last report does no harm to a host.
void OnUpgradeProgress(int loginId, int state, int current, int total, void* user)
{
    const int id = int(reinterpret_cast<intptr_t>(user));
    auto route = CObjectRegistry::GetInstance()->Find<UpgradeRoute>(id);
    if (!route)
        return;
    // The lock keeps the host alive for the length of the call; a host that has gone is skipped,
    // but the route is still removed below when the upgrade ends.
    if (auto host = route->host.lock())
        host->OnUpgradeProgress(loginId, state, current, total);
    // Done or failed: nothing more comes for this upgrade.
    if (state != 0)
        CObjectRegistry::GetInstance()->Take<UpgradeRoute>(id);
}

// Packs the id into the pointer-sized user value; OnUpgradeProgress turns it back into an int. The
// result is a number in disguise and must not be dereferenced.
void* RouteUser(int id)
{
    return reinterpret_cast<void*>(intptr_t(id));
}

} // namespace

// A null store or SDK manager means the global instance, looked up at each use by Store and Sdks.
CConfigureMdl::CConfigureMdl(CProcessBase* router, COrganizationData* store, CSdkManager* sdks)
    : CProcessBase(router), m_store(store), m_sdks(sdks)
{
    // The thread objects are made once and reused by slot number; a thread runs only after
    // StartSearch has given it its work.
    for (auto& t : m_searchThreads)
        t = std::make_unique<CMyThread>();
}

CConfigureMdl::~CConfigureMdl()
{
    Stop();
    // A search thread uses this module through its SearchSlot, for the store and for its final
    // notice, so the members must not be destroyed before each thread has ended.
    WaitForSearches();
}

void CConfigureMdl::RegisterModule()
{
    CLogicMdl::RegisterModuleFactory(MODULE_CONFIGURE, [](CProcessBase* router) {
        // The lambda names the base pointer type so that its return type is the one the factory
        // deals in. Modules made here get no store or SDK manager and so use the global ones.
        return std::unique_ptr<CProcessBase>(std::make_unique<CConfigureMdl>(router));
    });
}

// Blocks until each slot's thread has finished; a running search may take up to its SDK time
// limit.
void CConfigureMdl::WaitForSearches()
{
    for (auto& t : m_searchThreads)
        t->wait();
}

COrganizationData* CConfigureMdl::Store()
{
    return m_store ? m_store : COrganizationData::GetInstance();
}

CSdkManager* CConfigureMdl::Sdks()
{
    return m_sdks ? m_sdks : CSdkManager::GetInstance();
}

// Passes a null device on as a null binding, so callers can hand over a device lookup unchecked
// and test only the SDK pointer. A non-null result therefore also proves that the device was
// found.
CNetSdk* CConfigureMdl::BindingOf(const DEVICE_INFO* dev)
{
    return dev ? Sdks()->GetNetSdk(dev->DevFac) : nullptr;
}

// Answers a request, optionally with a payload to carry back. The acknowledgement made by MakeAck
// supplies the addressing in both cases.
void CConfigureMdl::ReplyWith(const Inner_Envelope_t& request, int result, const Inner_Msg_t* payload)
{
    Inner_Envelope_t reply;
    MakeAck(request, reply, result);
    if (payload) {
        // Copying the payload overwrites the whole message, so the acknowledgement's code, kind
        // and sequence id are saved first and put back. Without them the reply would carry the
        // request's own head instead of the reply's.
        const Inner_Msg_t head = reply.msg;
        reply.msg = *payload;
        reply.msg.code = head.code;
        reply.msg.kind = head.kind;
        reply.msg.seqId = head.seqId;
        reply.msg.result = result;
    }
    SendMsg(reply);
}

int CConfigureMdl::OnRequest(const Inner_Envelope_t& env)
{
    return Dispatch(env);
}

// A handler returns 0 when it has sent its reply itself or has parked the request, and another
// value when no reply was sent and that value is the result. OnAck relies on this when it decides
// whether to answer a parked request.
int CConfigureMdl::Dispatch(const Inner_Envelope_t& env)
{
    switch (env.msg.code) {
    case InnerMsgCode::kReadPresets: return ReadPresets(env);
    case InnerMsgCode::kSavePreset: return SavePreset(env);
    case InnerMsgCode::kDeletePreset: return DeletePreset(env);
    case InnerMsgCode::kReadCruises: return ReadCruises(env);
    case InnerMsgCode::kAddCruisePoint: return AddCruisePoint(env);
    case InnerMsgCode::kDeleteCruisePoint: return DeleteCruisePoint(env);
    case InnerMsgCode::kClearCruise: return ClearCruise(env);
    case InnerMsgCode::kPtzMove: return Move(env, false);
    case InnerMsgCode::kPtzLens: return Move(env, true);
    case InnerMsgCode::kPtzFunction: return PtzFunction(env);
    case InnerMsgCode::kReadConfig: return ReadConfig(env);
    case InnerMsgCode::kWriteConfig: return WriteConfig(env);
    case InnerMsgCode::kReadChannelNames: return ReadChannelNames(env);
    case InnerMsgCode::kWriteChannelNames: return WriteChannelNames(env);
    case InnerMsgCode::kReadDecoderOutputs: return ReadDecoderOutputs(env);
    case InnerMsgCode::kWriteDecoderOutput: return WriteDecoderOutput(env);
    case InnerMsgCode::kLinkVideoWall: return LinkVideoWall(env);
    case InnerMsgCode::kReadDisplayBlock: return ReadDisplayBlock(env);
    case InnerMsgCode::kSetDisplayMode: return SetDisplayMode(env);
    case InnerMsgCode::kProbe: return Probe(env);
    case InnerMsgCode::kAlarmOutput: return AlarmOutput(env);
    case InnerMsgCode::kNetworkChangeWithLogin: return NetworkChangeWithLogin(env);
    case InnerMsgCode::kNetworkChangeOverNet: return NetworkChangeOverNet(env);
    case InnerMsgCode::kUpgrade: return Upgrade(env);
    default: return -1;
    }
}

// Notifications get no reply, so the handlers return nothing and a failure inside them stays
// unreported here; the LAN search sends notices of its own.
int CConfigureMdl::OnNotify(const Inner_Envelope_t& env)
{
    switch (env.msg.code) {
    case InnerMsgCode::kMouseClick: MouseClick(env); break;
    case InnerMsgCode::kSyncClock: SyncClock(env); break;
    case InnerMsgCode::kLanSearch: LanSearch(env); break;
    default: break;
    }
    return 0;
}

// Resumes a request parked by LoginFirst once its login has been answered. Acknowledgements of
// other messages are ignored.
int CConfigureMdl::OnAck(const Inner_Envelope_t& reply, const Inner_Envelope_t& request)
{
    if (request.msg.code != InnerMsgCode::kLoginDevice || request.dest != MODULE_LOGIN)
        return 0;
    InnerMsgCodec::LoginRequest login;
    if (!InnerMsgCodec::Decode(request.msg, &login))
        return InnerMsgCodec::Dropped(request.msg);
    Inner_Envelope_t parked;
    // Taking the context removes the claim on the parked request; when there is none under this
    // id, there is nothing to resume.
    if (TakeContext(login.context, parked) != 0)
        return 0;
    // Results 0 and 1 both let the request go on. With any other result the parked request is
    // answered with -1, since its sender is still waiting.
    if (reply.msg.result != 0 && reply.msg.result != 1) {
        AutoReply(parked, -1);
        return 0;
    }
    // The handler runs from its start again and repeats its checks, now against the device's state
    // after the login. A nonzero result means it sent no reply, so one is sent here.
    const int r = Dispatch(parked);
    if (r != 0)
        AutoReply(parked, r);
    return 0;
}

// Parks the request and asks the login module to log the device in. The 0 returned means only that
// the answer comes later, through OnAck.
int CConfigureMdl::LoginFirst(const Inner_Envelope_t& env, int deviceId)
{
    const int contextId = StoreContext(env);
    // The login carries the parked request's payload along; the login module reads only its
    // login fields.
    Inner_Envelope_t login = env;
    const Inner_Msg_t fields = InnerMsgCodec::Encode(InnerMsgCodec::LoginRequest{deviceId, 0, contextId});
    login.msg.code = fields.code;
    login.msg.kind = fields.kind;
    login.msg.result = 0;
    // The context id travels with the login and is how OnAck finds the parked request again.
    login.msg.contextId = fields.contextId;
    // The login goes out in this module's name, not the original sender's, so that its
    // acknowledgement comes back here.
    login.source = MODULE_CONFIGURE;
    login.dest = MODULE_LOGIN;
    SendMsg(login);
    return 0;
}

// Common frame of the handlers that need a logged-in device: it runs the work with the device and
// its SDK, then replies with the given result. It does not log in by itself: a missing device, SDK
// or login handle gives -1. The work runs before this method returns, so lambdas may capture the
// handler's locals by reference.
int CConfigureMdl::OnLoggedIn(const Inner_Envelope_t& env, int result, const LoggedInWork& work)
{
    CDeviceRef dev(Store()->GetDevice(env.msg.deviceId));
    CNetSdk* sdk = BindingOf(dev.get());
    if (!sdk || !dev->LoginHandle)
        return -1;
    // The work gets a copy it may change; the copy becomes the reply's payload, while the
    // request's own head is still needed for addressing the answer.
    Inner_Msg_t payload = env.msg;
    // On false no reply goes out here and -1 is left for the caller to answer with.
    if (!work(*dev.get(), *sdk, payload))
        return -1;
    ReplyWith(env, result, &payload);
    return 0;
}

// ---- presets and cruises

namespace {

// Sends one PTZ command on the device's login. The second pointer is either filled by the SDK, as
// for preset and cruise lists, or read by it, as for a preset to save.
bool SendPtz(CNetSdk& sdk, const DEVICE_INFO& dev, int channel, int command, const PTZ_CTRL_PARAM& block,
             void* second = nullptr, int withList = 1)
{
    return sdk.SendPtzCtrl(dev.LoginHandle, channel, command, &block, second, withList, false);
}

// The block for the two list reads: all fields zero except the query mark.
PTZ_CTRL_PARAM QueryBlock()
{
    PTZ_CTRL_PARAM block{};
    block.Query = 1;
    return block;
}

} // namespace

// Reads the channel's preset list from the device and replaces the stored list with it; a failed
// read leaves the stored one as it was.
int CConfigureMdl::ReadPresets(const Inner_Envelope_t& env)
{
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const int channel = InnerMsgCodec::DecodePresetRequest(m).channel;
        // The list is zeroed first so that entries the SDK does not fill read as empty rather than
        // as stray memory.
        auto list = std::make_unique<PRESET_LIST_BUFFER>();
        std::memset(list.get(), 0, sizeof(PRESET_LIST_BUFFER));
        if (!SendPtz(sdk, dev, channel, PTZ_READ_PRESETS, QueryBlock(), list.get()))
            return false;
        Store()->SetPresetList(COrganizationData::ChannelKey(dev.ID, channel), *list);
        return true;
    });
}

int CConfigureMdl::SavePreset(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::PresetRequest in = InnerMsgCodec::DecodePresetRequest(env.msg);
    // These values are narrowed to one byte below, and a larger one would silently become another
    // number: preset 300 would be saved as 44. The check comes first so that nothing is sent for
    // such a request.
    if (!IsByte(in.preset) || !IsByte(in.channel) || !IsByte(in.speed) || !IsByte(in.dwell))
        return -1;
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        // Decoded again from the copy the work is given, which holds the same values as the
        // request checked above.
        const InnerMsgCodec::PresetRequest p = InnerMsgCodec::DecodePresetRequest(m);
        PRESET_POINT point{};
        point.Channel = uint8_t(p.channel);
        point.PresetNo = uint8_t(p.preset);
        point.Speed = uint8_t(p.speed);
        point.DwellSeconds = uint8_t(p.dwell);
        DataHelpers::CopyText(point.Name, p.name.constData());
        PTZ_CTRL_PARAM block{};
        block.Value2 = p.preset;
        if (!SendPtz(sdk, dev, p.channel, PTZ_SET_PRESET, block, &point))
            return false;
        // The same point that went to the device goes into the store, so both hold the same name,
        // speed and dwell time.
        Store()->SetPreset(COrganizationData::ChannelKey(dev.ID, p.channel), point);
        return true;
    });
}

// Deletes a preset on the device and then, in the store, from the preset list and from the cruises
// that use it.
int CConfigureMdl::DeletePreset(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::PresetRequest in = InnerMsgCodec::DecodePresetRequest(env.msg);
    if (!IsByte(in.preset) || !IsByte(in.channel))
        return -1;
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const InnerMsgCodec::PresetRequest p = InnerMsgCodec::DecodePresetRequest(m);
        PTZ_CTRL_PARAM block{};
        block.Value2 = p.preset;
        if (!SendPtz(sdk, dev, p.channel, PTZ_DELETE_PRESET, block))
            return false;
        PRESET_POINT point{};
        point.Channel = uint8_t(p.channel);
        point.PresetNo = uint8_t(p.preset);
        const QByteArray key = COrganizationData::ChannelKey(dev.ID, p.channel);
        Store()->RemovePreset(key, point);
        // Without this the stored cruises of the channel would still name a preset that no longer
        // exists.
        Store()->RemovePresetFromCruises(key, point);
        return true;
    });
}

// Works like ReadPresets, with the cruise list in place of the presets.
int CConfigureMdl::ReadCruises(const Inner_Envelope_t& env)
{
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const int channel = InnerMsgCodec::DecodePresetRequest(m).channel;
        auto list = std::make_unique<CRUISE_LIST_BUFFER>();
        std::memset(list.get(), 0, sizeof(CRUISE_LIST_BUFFER));
        if (!SendPtz(sdk, dev, channel, PTZ_READ_CRUISES, QueryBlock(), list.get()))
            return false;
        Store()->SetCruises(COrganizationData::ChannelKey(dev.ID, channel), *list);
        return true;
    });
}

int CConfigureMdl::AddCruisePoint(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::CruiseRequest in = InnerMsgCodec::DecodeCruiseRequest(env.msg);
    // The point's fields are stored as single bytes, so values outside 0 to 255 are refused before
    // the device is asked.
    if (!IsByte(in.cruise) || !IsByte(in.preset) || !IsByte(in.dwell) || !IsByte(in.speed) || !IsByte(in.index))
        return -1;
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const InnerMsgCodec::CruiseRequest p = InnerMsgCodec::DecodeCruiseRequest(m);
        PTZ_CTRL_PARAM block{};
        block.Value1 = p.cruise;
        block.Value2 = p.preset;
        block.Dwell = p.dwell;
        block.Speed = p.speed;
        block.Index = p.index;
        if (!SendPtz(sdk, dev, p.channel, PTZ_ADD_CRUISE_POINT, block))
            return false;
        // The stored copy is built from the request, not read back from the device; it carries the
        // same cruise, preset, index, speed and dwell time that were sent.
        CRUISE_POINT_KEY point{};
        point.Channel = int16_t(p.channel);
        point.CruiseNo = int16_t(p.cruise);
        point.Point.CruiseIndex = uint8_t(p.index);
        point.Point.PresetNo = uint8_t(p.preset);
        point.Point.Speed = uint8_t(p.speed);
        point.Point.DwellSeconds = uint8_t(p.dwell);
        Store()->AddCruisePoint(COrganizationData::ChannelKey(dev.ID, p.channel), point);
        return true;
    });
}

// Removes one point of a cruise, on the device by cruise, preset and index, then in the store by a
// point built from the preset.
int CConfigureMdl::DeleteCruisePoint(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::CruiseRequest in = InnerMsgCodec::DecodeCruiseRequest(env.msg);
    if (!IsByte(in.cruise) || !IsByte(in.preset) || !IsByte(in.index))
        return -1;
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const InnerMsgCodec::CruiseRequest p = InnerMsgCodec::DecodeCruiseRequest(m);
        PTZ_CTRL_PARAM block{};
        block.Value1 = p.cruise;
        block.Value2 = p.preset;
        block.Index = p.index;
        if (!SendPtz(sdk, dev, p.channel, PTZ_DELETE_CRUISE_POINT, block))
            return false;
        const QByteArray key = COrganizationData::ChannelKey(dev.ID, p.channel);
        CRUISE_POINT_KEY point{};
        point.Channel = int16_t(p.channel);
        point.CruiseNo = int16_t(p.cruise);
        point.Point.PresetNo = uint8_t(p.preset);
        // The preset number set above tells the store which preset to look up, and its full record
        // is then used for the removal. If the store has no such preset, the point is cleared and
        // holds the preset number alone.
        if (!Store()->GetPreset(key, &point.Point)) {
            point.Point = PRESET_POINT{};
            point.Point.PresetNo = uint8_t(p.preset);
        }
        Store()->RemoveCruisePoint(key, point, -1);
        return true;
    });
}

// Only the cruise number is checked and sent; the stored cruise is emptied once the device has
// agreed.
int CConfigureMdl::ClearCruise(const Inner_Envelope_t& env)
{
    if (!IsByte(InnerMsgCodec::DecodeCruiseRequest(env.msg).cruise))
        return -1;
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const InnerMsgCodec::CruiseRequest p = InnerMsgCodec::DecodeCruiseRequest(m);
        PTZ_CTRL_PARAM block{};
        block.Value1 = p.cruise;
        if (!SendPtz(sdk, dev, p.channel, PTZ_CLEAR_CRUISE, block))
            return false;
        Store()->ClearCruise(COrganizationData::ChannelKey(dev.ID, p.channel), p.cruise);
        return true;
    });
}

// ---- PTZ moves and functions

int CConfigureMdl::Move(const Inner_Envelope_t& env, bool lens)
{
    // Serves both pan/tilt moves and lens commands. A move puts its value into both value fields,
    // a lens command only into the second, leaving the first at zero.
    return OnLoggedIn(env, 0, [lens](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        const InnerMsgCodec::PtzCommand p = InnerMsgCodec::DecodePtzCommand(m);
        PTZ_CTRL_PARAM block{};
        if (!lens)
            block.Value1 = p.value;
        block.Value2 = p.value;
        // Any nonzero stop value is reduced to 1.
        block.Stop = p.stop != 0 ? 1 : 0;
        return SendPtz(sdk, dev, p.channel, p.command, block, nullptr, 0);
    });
}

int CConfigureMdl::PtzFunction(const Inner_Envelope_t& env)
{
    // Runs a PTZ function and records which continuous one is now active on the channel. Unlike
    // the handlers built on OnLoggedIn, it first has a logged-out device logged in.
    const InnerMsgCodec::PtzCommand m = InnerMsgCodec::DecodePtzCommand(env.msg);
    CDeviceRef dev(Store()->GetDevice(m.deviceId));
    if (!dev)
        return -1;
    // LoginFirst parks the whole request; after the login this method runs again from the top.
    if (Store()->GetDeviceState(dev->ID) == DEVICE_STATE_LOGGED_OUT)
        return LoginFirst(env, m.deviceId);
    CNetSdk* sdk = BindingOf(dev.get());
    if (!sdk)
        return -1;
    const int command = m.command;
    const bool stop = m.stop != 0;
    PTZ_CTRL_PARAM block{};
    // Each command reads its number from a certain field: a preset call from the second, cruises,
    // scans, patterns and auxiliary switches from the first. Commands not listed go out with an
    // empty block.
    switch (command) {
    case PTZ_CALL_PRESET: block.Value2 = m.value; break;
    case PTZ_RUN_CRUISE:
        block.Value1 = m.value;
        block.Stop = stop ? 1 : 0;
        break;
    case PTZ_SCAN_LEFT_LIMIT:
    case PTZ_SCAN_RIGHT_LIMIT:
    case PTZ_SCAN_START:
    case PTZ_SCAN_STOP:
    case PTZ_PATTERN_SET_START:
    case PTZ_PATTERN_SET_STOP:
    case PTZ_PATTERN_RUN_START:
    case PTZ_PATTERN_RUN_STOP:
    case PTZ_AUX_OFF:
    case PTZ_AUX_ON: block.Value1 = m.value; break;
    default: break;
    }
    if (!SendPtz(*sdk, *dev.get(), m.channel, command, block, nullptr, 0))
        return -1;

    // -1 means that the command does not change what is recorded as running, as with a preset call
    // or a scan limit. Starting a cruise records PTZ_CRUISE, and the same command with stop set
    // records PTZ_NONE.
    int function = -1;
    switch (command) {
    case PTZ_RUN_CRUISE: function = stop ? PTZ_NONE : PTZ_CRUISE; break;
    case PTZ_PAN_START: function = PTZ_PAN; break;
    case PTZ_SCAN_START: function = PTZ_SCAN; break;
    case PTZ_PATTERN_RUN_START: function = PTZ_PATTERN; break;
    case PTZ_PAN_STOP:
    case PTZ_SCAN_STOP:
    case PTZ_PATTERN_RUN_STOP: function = PTZ_NONE; break;
    default: break;
    }
    if (function >= 0) {
        const QByteArray key = COrganizationData::ChannelKey(dev->ID, m.channel);
        PTZ_STATE state;
        // The stored state is read first so that only the device id and the function are replaced
        // when it is written back.
        Store()->GetPtzState(key, &state);
        state.DeviceId = dev->ID;
        state.Function = function;
        Store()->SetPtzState(key, state);
    }
    ReplyWith(env, 0);
    return 0;
}

// ---- configuration blocks

int CConfigureMdl::ReadConfig(const Inner_Envelope_t& env)
{
    // Reads a block of any configuration type into the caller's buffer, which the request names by
    // registry id. The reply carries no data of its own; the block is in that buffer when the
    // reply arrives.
    InnerMsgCodec::ConfigRequest in;
    if (!InnerMsgCodec::Decode(env.msg, &in))
        return InnerMsgCodec::Dropped(env.msg);
    auto output = CallerBuffer(in.output, in.command);
    std::shared_ptr<QByteArray> input;
    if (in.input != 0)
        input = CObjectRegistry::GetInstance()->Find<QByteArray>(in.input);
    // An input id of 0 means no input. An id that was given but no longer resolves is refused, so
    // the SDK is not called without data the request meant it to have.
    if (!output || (in.input != 0 && !input))
        return -1;
    return OnLoggedIn(env, 0, [&](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t&) {
        return sdk.GetDevConfig(dev.LoginHandle, in.command, in.channel, input ? input->constData() : nullptr,
                                output->data(), kWaitMs, in.extra, false);
    });
}

int CConfigureMdl::WriteConfig(const Inner_Envelope_t& env)
{
    InnerMsgCodec::ConfigRequest in;
    if (!InnerMsgCodec::Decode(env.msg, &in))
        return InnerMsgCodec::Dropped(env.msg);
    std::shared_ptr<QByteArray> data;
    // For a write, the request's output field names the data to send. Id 0 sends a null pointer,
    // for commands that need no block; any other id must resolve and be large enough for its type.
    if (in.output != 0) {
        data = CallerBuffer(in.output, in.command);
        if (!data)
            return -1;
    }
    return OnLoggedIn(env, 0, [&](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t&) {
        return sdk.SetDevConfig(dev.LoginHandle, in.command, in.channel, data ? data->constData() : nullptr, in.extra,
                                false);
    });
}

// Reads the names of all channels in one table, asked for with channel -1, and stores them under
// the device's id.
int CConfigureMdl::ReadChannelNames(const Inner_Envelope_t& env)
{
    return OnLoggedIn(env, 0, [this](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t&) {
        auto table = std::make_unique<VG_CHANNELNAME_CFG>();
        std::memset(table.get(), 0, sizeof(VG_CHANNELNAME_CFG));
        if (!sdk.GetDevConfig(dev.LoginHandle, DEVCFG_CHANNEL_NAMES, -1, nullptr, table.get(), kWaitMs, 0, false))
            return false;
        Store()->SetChannelNames(dev.ID, *table);
        return true;
    });
}

int CConfigureMdl::WriteChannelNames(const Inner_Envelope_t& env)
{
    // +32: registry id of the table to write, stored only once the device has taken it (so the
    // store never holds names the device refused); 0: the store's own table.
    InnerMsgCodec::TableRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    std::shared_ptr<QByteArray> given;
    // A given table is checked before the device is looked up; one too small for the fixed-size
    // copy below is refused.
    if (request.table != 0) {
        given = CallerBuffer(request.table, DEVCFG_CHANNEL_NAMES);
        if (!given)
            return -1;
    }
    return OnLoggedIn(env, 0, [this, given](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        auto table = std::make_unique<VG_CHANNELNAME_CFG>();
        std::memset(table.get(), 0, sizeof(VG_CHANNELNAME_CFG));
        if (given)
            std::memcpy(table.get(), given->constData(), sizeof(VG_CHANNELNAME_CFG));
        else
            Store()->GetChannelNames(dev.ID, table.get());
        // The reply is made from this message, so it goes back with a zero here whatever the
        // request held.
        m.arg5 = 0;
        if (!sdk.SetDevConfig(dev.LoginHandle, DEVCFG_CHANNEL_NAMES, -1, table.get(), 0, false))
            return false;
        if (given)
            Store()->SetChannelNames(dev.ID, *table);
        return true;
    });
}

// Reads the decoder's output table into the caller's buffer: the whole table for a negative index,
// one entry for an index below kEntries.
int CConfigureMdl::ReadDecoderOutputs(const Inner_Envelope_t& env)
{
    InnerMsgCodec::TableRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    const int index = request.index;
    if (index >= DecoderOutput::kEntries)
        return -1;
    auto table = CallerBuffer(request.table, DEVCFG_DECODER_OUTPUT);
    if (!table)
        return -1;
    return OnLoggedIn(env, 1, [&](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t&) {
        if (index < 0)
            return sdk.GetDevConfig(dev.LoginHandle, DEVCFG_DECODER_OUTPUT, index, nullptr, table->data(), kWaitMs, 0,
                                    false);
        // The SDK writes to a buffer of this method's own, and only the wanted entry is copied to
        // the same offset in the caller's table. The caller's other entries thus stay as they
        // were, whatever the SDK puts around the one asked for.
        std::vector<char> own(DecoderOutput::kAllocSize, 0);
        if (!sdk.GetDevConfig(dev.LoginHandle, DEVCFG_DECODER_OUTPUT, index, nullptr, own.data(), kWaitMs, 0, false))
            return false;
        const int at = DecoderOutput::EntryOffset(index);
        std::memcpy(table->data() + at, own.data() + at, DecoderOutput::kEntrySize);
        return true;
    });
}

int CConfigureMdl::WriteDecoderOutput(const Inner_Envelope_t& env)
{
    InnerMsgCodec::TableRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    const int index = request.index;
    // Unlike the read, a write has no form for the whole table, so a negative index is refused.
    if (index < 0 || index >= DecoderOutput::kEntries)
        return -1;
    return OnLoggedIn(env, 1, [index, request](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t&) {
        // Here the request's table field is the value itself, not a registry id as in
        // ReadDecoderOutputs.
        const int32_t value = request.table;
        // The device SDK is told no length: this value argument says the data is one 4-byte value.
        constexpr int kSingleValue = 4;
        return sdk.SetDevConfig(dev.LoginHandle, DEVCFG_DECODER_OUTPUT, index, &value, kSingleValue, false);
    });
}

// Makes one output of a decoder show a channel of another device. The message's own device is the
// decoder, whose table is changed; the link names the source device, whose address and login are
// written into the entry.
int CConfigureMdl::LinkVideoWall(const Inner_Envelope_t& env)
{
    InnerMsgCodec::VideoWallLink link;
    if (!InnerMsgCodec::Decode(env.msg, &link))
        return InnerMsgCodec::Dropped(env.msg);
    const int index = link.output;
    if (index < 0 || index >= DecoderOutput::kEntries)
        return -1;
    // The source only has to be known in the store; it needs no login here, because the decoder is
    // given what it needs to connect by itself.
    CDeviceRef source(Store()->GetDevice(link.sourceDevice));
    if (!source)
        return -1;
    return OnLoggedIn(env, 1, [&](const DEVICE_INFO& decoder, CNetSdk& sdk, Inner_Msg_t&) {
        std::vector<char> table(DecoderOutput::kAllocSize, 0);
        // Without the device's table a write would blank every other output.
        if (!sdk.GetDevConfig(decoder.LoginHandle, DEVCFG_DECODER_OUTPUT, index, nullptr, table.data(), kWaitMs, 0,
                              false))
            return false;
        char* entry = table.data() + DecoderOutput::EntryOffset(index);
        // Values are copied bytewise to their offsets, so the entry needs no particular alignment.
        auto put = [entry](int at, int32_t v) { std::memcpy(entry + at, &v, sizeof v); };
        put(DecoderOutput::kEnable, 1);
        put(DecoderOutput::kField8, 0);
        put(DecoderOutput::kField16, 0);
        put(DecoderOutput::kField56, 1);
        DataHelpers::CopyText(entry + DecoderOutput::kAddress, DecoderOutput::kAddressSize, source->Adress);
        put(DecoderOutput::kPort, source->Port);
        DataHelpers::CopyText(entry + DecoderOutput::kUser, DecoderOutput::kUserSize, source->UserName);
        DataHelpers::CopyText(entry + DecoderOutput::kPassword, DecoderOutput::kPasswordSize, source->PassWord);
        put(DecoderOutput::kField672, 0);
        put(DecoderOutput::kChannel, link.sourceChannel);
        put(DecoderOutput::kField692, 0);
        return sdk.SetDevConfig(decoder.LoginHandle, DEVCFG_DECODER_OUTPUT, index, table.data(), 0, false);
    });
}

namespace {

// The block is cleared before the read; ReadDisplayBlock and SetDisplayMode both start from it.
bool ReadDisplay(CNetSdk& sdk, const DEVICE_INFO& dev, DISPLAY_MODE_CFG* block)
{
    std::memset(block, 0, sizeof *block);
    return sdk.GetDevConfig(dev.LoginHandle, DEVCFG_DISPLAY_MODE, -1, nullptr, block, kWaitMs, 0, false);
}

} // namespace

int CConfigureMdl::ReadDisplayBlock(const Inner_Envelope_t& env)
{
    return OnLoggedIn(env, 1, [](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        DISPLAY_MODE_CFG block;
        if (!ReadDisplay(sdk, dev, &block))
            return false;
        // Only the block's count goes back. The answer is written over the copied request, which
        // OnLoggedIn then sends as the reply's payload.
        InnerMsgCodec::Encode(InnerMsgCodec::DisplayAnswer{InnerMsgCode::kReadDisplayBlock, dev.ID, block.Count}, &m);
        return true;
    });
}

// Switches the device's display to one channel (mode 1) or to all its channels (any other mode),
// starting from the block the device holds now so that fields not set here are kept.
int CConfigureMdl::SetDisplayMode(const Inner_Envelope_t& env)
{
    InnerMsgCodec::DisplayModeRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    const bool oneChannel = request.mode == 1;
    const int channel = request.channel;
    if (oneChannel && (channel < 0 || channel >= kDisplayChannels))
        return -1;
    return OnLoggedIn(env, 0, [oneChannel, channel](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t&) {
        DISPLAY_MODE_CFG block;
        if (!ReadDisplay(sdk, dev, &block))
            return false;
        block.Flag = 0;
        if (oneChannel) {
            block.Mode = 0;
            block.Channel = uint8_t(channel);
            // The channel's bit is added to those already set: channel 5 adds 0x20. The shift is
            // unsigned, so channel 31 works too.
            block.ChannelMask = int32_t(uint32_t(block.ChannelMask) | (1u << channel));
        } else {
            const int n = dev.TotalChannel;
            // One bit for each channel: 4 channels give 0xF, none gives 0. From 32 channels on the
            // full mask is written directly, because shifting a 32-bit value by 32 is undefined.
            const uint32_t mask = n <= 0 ? 0u : n >= kDisplayChannels ? 0xFFFFFFFFu : (1u << n) - 1u;
            block.Mode = 2;
            block.ChannelMask = int32_t(mask);
            block.Channel = 0;
        }
        return sdk.SetDevConfig(dev.LoginHandle, DEVCFG_DISPLAY_MODE, -1, &block, 0, false);
    });
}

int CConfigureMdl::Probe(const Inner_Envelope_t& env)
{
    // Asks the device for a small block merely to see whether it answers. Like PtzFunction, it has
    // a logged-out device logged in first and then starts over.
    InnerMsgCodec::ProbeRequest probe;
    if (!InnerMsgCodec::Decode(env.msg, &probe))
        return InnerMsgCodec::Dropped(env.msg);
    CDeviceRef dev(Store()->GetDevice(probe.deviceId));
    if (!dev)
        return -1;
    if (Store()->GetDeviceState(dev->ID) == DEVICE_STATE_LOGGED_OUT)
        return LoginFirst(env, probe.deviceId);
    CNetSdk* sdk = BindingOf(dev.get());
    if (!sdk)
        return -1;
    // What the device writes here is discarded; only the success of the read counts.
    char buffer[kProbeBlockSize] = {};
    if (!sdk->GetDevConfig(dev->LoginHandle, DEVCFG_PROBE, probe.channel, nullptr, buffer, kWaitMs, 0, false))
        return -1;
    ReplyWith(env, 0);
    return 0;
}

int CConfigureMdl::AlarmOutput(const Inner_Envelope_t& env)
{
    InnerMsgCodec::AlarmOutputRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    // Only output type 1 is handled; another type is refused before the device is touched.
    if (request.type != 1)
        return -1;
    return OnLoggedIn(env, 0, [request](const DEVICE_INFO& dev, CNetSdk& sdk, Inner_Msg_t& m) {
        IO_CTRL_PARAM io{};
        io.Output = int16_t(request.output);
        // Any nonzero request value switches the output on.
        io.State = request.on != 0 ? 1 : 0;
        m.arg5 = 0;
        return sdk.IoControl(dev.LoginHandle, 1, &io, int(sizeof io));
    });
}

// ---- network changes of devices found on the LAN

int CConfigureMdl::NetworkChangeWithLogin(const Inner_Envelope_t& env)
{
    // Changes the network settings of a device through a short login of its own, with the address
    // and account in the request. The store is not consulted, so the device need not be listed
    // there.
    InnerMsgCodec::NetworkChange change;
    if (!InnerMsgCodec::Decode(env.msg, &change) || change.code != InnerMsgCode::kNetworkChangeWithLogin)
        return InnerMsgCodec::Dropped(env.msg);
    CNetSdk* sdk = Sdks()->GetNetSdk(change.sdkNo);
    if (!sdk)
        return -1;
    VG_NET_CONFIGURE net;
    std::memcpy(net.Bytes, change.network.constData(), sizeof net.Bytes);
    int32_t loginBlock[kLoginBlockSize / 4] = {};
    int error = 32;
    const int handle = sdk->LoginDevice(change.address.constData(), change.port, change.userName.constData(),
                                        change.password.constData(), loginBlock, &error, 0);
    // A zero handle means that the login failed, so there is nothing to log out of.
    if (handle == 0)
        return -1;
    const bool set = sdk->SetDevConfig(handle, DEVCFG_NETWORK, -1, &net, 1, false);
    // The logout comes before the result is tested, so the temporary login is also given back when
    // the settings were refused.
    sdk->Logout(handle);
    if (!set)
        return -1;
    ReplyWith(env, 0);
    return 0;
}

int CConfigureMdl::NetworkChangeOverNet(const Inner_Envelope_t& env)
{
    // Sends new network settings without logging in: no handle is involved, and the SDK is chosen
    // by the number in the request.
    InnerMsgCodec::NetworkChange change;
    if (!InnerMsgCodec::Decode(env.msg, &change) || change.code != InnerMsgCode::kNetworkChangeOverNet)
        return InnerMsgCodec::Dropped(env.msg);
    CNetSdk* sdk = Sdks()->GetNetSdk(change.sdkNo);
    if (!sdk)
        return -1;
    VG_CONFIG_NET_COMMON net;
    std::memcpy(net.Bytes, change.network.constData(), sizeof net.Bytes);
    const int r = sdk->SetConfigOverNet(1, -1, &net, int(sizeof net), kNetOverNetWaitMs);
    // Both 0 and 1 count as success, and the reply says 0 in either case.
    if (r != 0 && r != 1)
        return -1;
    ReplyWith(env, 0);
    return 0;
}

// ---- firmware upgrade

int CConfigureMdl::Upgrade(const Inner_Envelope_t& env)
{
    // Starts a firmware upgrade from a local file when the request has a path, otherwise from the
    // update server. Success is told by the nonzero return value; progress comes later through
    // OnUpgradeProgress.
    InnerMsgCodec::UpgradeRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    CDeviceRef dev(Store()->GetDevice(m.deviceId));
    CNetSdk* sdk = BindingOf(dev.get());
    if (!sdk)
        return -1;
    auto route = std::make_shared<UpgradeRoute>();
    // If the host cannot be found, the route simply stays without one: the upgrade still runs, and
    // its progress reports reach nobody.
    route->host = CObjectRegistry::GetInstance()->Find<CRemoteCfgHost>(m.route);
    // The route is registered before the SDK is called, because progress may be reported as soon
    // as the upgrade starts. From then on each path that does not start one must remove it; after
    // a start, the callback does.
    const int routeId = CObjectRegistry::GetInstance()->Add(route);
    const QByteArray& path = m.path;
    // Every upgrade request is answered: the host waits for the reply.
    if (!path.isEmpty()) {
        if (sdk->Upgrade(dev->LoginHandle, path.constData(), 0, &OnUpgradeProgress, RouteUser(routeId)))
            return 1;
        CObjectRegistry::GetInstance()->Remove(routeId);
        return -1;
    }
    std::vector<char> description(kUpgradeDescriptionSize, 0);
    // The call's own result is not used: an empty description afterwards means that the server
    // offers nothing to install. The text is then handed back to the SDK to say which upgrade to
    // start.
    sdk->CheckUpgradeFromServer(dev->LoginHandle, description.data(), kUpgradeCheckWaitMs);
    if (description[0] == '\0') {
        CObjectRegistry::GetInstance()->Remove(routeId);
        return -1;
    }
    const int r = sdk->StartUpgradeFromServer(dev->LoginHandle, description.data(), &OnUpgradeProgress,
                                              RouteUser(routeId));
    if (r == 0) {
        CObjectRegistry::GetInstance()->Remove(routeId);
        return -1;
    }
    return r;
}

// ---- notifications

void CConfigureMdl::MouseClick(const Inner_Envelope_t& env)
{
    // Passes a mouse click on to the device's screen. As a notification it has no answer, so an
    // unknown or logged-out device just ends it.
    InnerMsgCodec::MouseClickRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m)) {
        InnerMsgCodec::Dropped(env.msg);
        return;
    }
    CDeviceRef dev(Store()->GetDevice(m.deviceId));
    CNetSdk* sdk = BindingOf(dev.get());
    if (!sdk || !dev->LoginHandle)
        return;
    MOUSE_CLICK_PARAM click{};
    click.Event = MouseEvent(m.message, m.param);
    click.X = int16_t(m.x);
    click.Y = int16_t(m.y);
    sdk->MouseClick(dev->LoginHandle, &click);
}

void CConfigureMdl::SyncClock(const Inner_Envelope_t& env)
{
    // Has the SDK set the device's clock, under the same conditions as a mouse click: a known
    // device with an SDK and a login.
    InnerMsgCodec::SyncClockRequest sync;
    if (!InnerMsgCodec::Decode(env.msg, &sync)) {
        InnerMsgCodec::Dropped(env.msg);
        return;
    }
    CDeviceRef dev(Store()->GetDevice(sync.deviceId));
    CNetSdk* sdk = BindingOf(dev.get());
    if (!sdk || !dev->LoginHandle)
        return;
    sdk->SynDeviceTime(dev->LoginHandle);
}

// ---- LAN search

void CConfigureMdl::SendSearchNotice(int result, int count, int sdkNumber)
{
    // Sends both kinds of search notice to the GUI: the announcement, with the number of SDKs and
    // SDK number -1, and the end of one SDK's search, with its result and number. It is called on
    // the search threads as well as on the module's.
    Inner_Envelope_t env;
    env.msg = InnerMsgCodec::Encode(InnerMsgCodec::LanSearchResult{result, count, sdkNumber});
    env.source = MODULE_CONFIGURE;
    env.dest = MODULE_GUI;
    SendMsg(env);
}

// The slot's thread must not be running: its argument lives in the module's array and is
// overwritten here, while the thread reads it through a pointer.
void CConfigureMdl::StartSearch(int slot, CNetSdk* sdk)
{
    m_searchArgs[slot] = SearchSlot{this, sdk};
    m_searchThreads[slot]->SetThreadFunc(&CConfigureMdl::SearchDeviceThread, &m_searchArgs[slot]);
    m_searchThreads[slot]->start(QThread::InheritPriority);
}

// Starts one search per matching SDK, each on its own slot. Most run side by side, but some SDKs
// are held back until the search of another has ended. This method waits for those, so it can
// block for several searches in a row.
void CConfigureMdl::LanSearch(const Inner_Envelope_t& env)
{
    InnerMsgCodec::LanSearchRequest search;
    if (!InnerMsgCodec::Decode(env.msg, &search)) {
        InnerMsgCodec::Dropped(env.msg);
        return;
    }
    const int filter = search.filter;
    // A slot is reused only once its previous search has ended.
    WaitForSearches();
    CSdkManager* sdks = Sdks();
    // The announcement goes out before any thread starts, so that no search's end notice is sent
    // ahead of it. With four SDKs and no filter it gives the count 4; with a filter, 1.
    SendSearchNotice(0, filter == kAllSdks ? sdks->NetSdkCount() : 1, -1);

    // The SDK numbered kSearchAfter11 is held back only when both it and 11 are loaded; otherwise
    // it starts at once like the others.
    const bool both3And11 = sdks->IsNetSdkLoaded(kSearchAfter11) && sdks->IsNetSdkLoaded(11);
    CNetSdk* deferred3 = nullptr;
    CNetSdk* deferred5 = nullptr;
    CNetSdk* deferred1 = nullptr;
    // Slots of the searches others wait for; -1 means that no such search was started, and then
    // there is nothing to wait for.
    int slot0 = -1, slot11 = -1, slot5 = -1;
    int next = 0;
    int searched = 0;
    for (CNetSdk* sdk = sdks->FirstNetSdk(); sdk; sdk = sdks->NextNetSdk()) {
        const int n = sdk->SdkNumber();
        if (filter != kAllSdks && n != filter)
            continue;
        // The loop only notes the SDKs that must wait, since the ones they wait for may come later
        // in the list.
        if (n == kSearchLastFirst) {
            deferred5 = sdk;
            continue;
        }
        if (n == kSearchLast) {
            deferred1 = sdk;
            continue;
        }
        if (n == kSearchAfter11 && both3And11) {
            deferred3 = sdk;
            continue;
        }
        if (next >= kSearchSlots) {
            qWarning() << "LAN search: no free search slot for SDK" << n;
            continue;
        }
        if (n == 0)
            slot0 = next;
        if (n == 11)
            slot11 = next;
        StartSearch(next++, sdk);
        ++searched;
    }
    // Waits for the search in the given slot, if any, then starts the SDK in the next free one. It
    // returns the slot used, or -1 when none is free, which the next caller can pass on as nothing
    // to wait for.
    auto startDeferred = [&](CNetSdk* sdk, int waitFor) {
        if (waitFor >= 0)
            m_searchThreads[waitFor]->wait();
        if (next >= kSearchSlots)
            return -1;
        StartSearch(next, sdk);
        ++searched;
        return next++;
    };
    if (deferred3)
        startDeferred(deferred3, slot11);
    // This order makes a chain: kSearchLastFirst starts after SDK 0 has ended, and kSearchLast
    // after kSearchLastFirst. If a filter left out the earlier one, its slot is -1 and the later
    // one starts without waiting.
    if (deferred5)
        slot5 = startDeferred(deferred5, slot0);
    if (deferred1)
        startDeferred(deferred1, slot5);
    // The announcement promised one answer for a filter that names no loaded SDK.
    if (searched == 0 && filter != kAllSdks)
        SendSearchNotice(-1, 0, filter);
}

// Body of a search thread: it runs one SDK's search, adds the devices found to the store and ends
// with one notice, whether the search worked or not.
void CConfigureMdl::SearchDeviceThread(void* arg)
{
    auto* slot = static_cast<SearchSlot*>(arg);
    CConfigureMdl* self = slot->module;
    CNetSdk* sdk = slot->sdk;
    std::vector<SEARCH_DEVICE_RESULT> answers(CNetSdk::kSearchDeviceMax);
    // Results are copied into zeroed records, so text shorter than its field stays terminated.
    std::vector<SEARCH_DEVICE_RESULT> records(CNetSdk::kSearchDeviceMax);
    std::memset(answers.data(), 0, answers.size() * sizeof(SEARCH_DEVICE_RESULT));
    std::memset(records.data(), 0, records.size() * sizeof(SEARCH_DEVICE_RESULT));

    COrganizationData* store = self->Store();
    const QByteArray from = store->SearchAddress().toUtf8().left(16);
    // The first record also carries input: the search address from the store, cut to 16 bytes, is
    // in its NetConfig when the SDK is called.
    std::memcpy(answers[0].NetConfig, from.constData(), size_t(from.size()));

    int count = 0;
    const bool ok = sdk->SearchDevice(answers.data(), &count, kSearchWaitMs);
    if (ok) {
        // The count comes from the SDK and is limited to the array size, so a larger or negative
        // one cannot lead the loop out of bounds.
        const int n = qBound(0, count, CNetSdk::kSearchDeviceMax);
        for (int i = 0; i < n; ++i) {
            const SEARCH_DEVICE_RESULT& a = answers[size_t(i)];
            SEARCH_DEVICE_RESULT& r = records[size_t(i)];
            std::memcpy(r.DevName, a.DevName, 32);
            std::memcpy(r.Address, a.Address, sizeof r.Address);
            // Copies up to the terminator or the end of the field, so bytes behind the text are
            // left out of the stored record.
            std::memcpy(r.UserName, a.UserName, strnlen(a.UserName, sizeof a.UserName));
            std::memcpy(r.PassWord, a.PassWord, strnlen(a.PassWord, sizeof a.PassWord));
            r.Port = a.Port;
            std::memcpy(r.MAC, a.MAC, sizeof r.MAC);
            r.DevType = a.DevType;
            r.SdkNo = a.SdkNo;
            std::memcpy(r.NetConfig, a.NetConfig, sizeof r.NetConfig);
            store->AddSearchResult(r);
        }
    }
    // Sent after the last result is stored, so whoever gets the notice finds this SDK's devices
    // already there.
    self->SendSearchNotice(ok ? 0 : -1, 0, sdk->SdkNumber());
}

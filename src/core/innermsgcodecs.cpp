/*
 * Translates between typed payload structs and the fixed 832-byte Inner_Msg_t. Each payload has a
 * table that pairs its members with byte positions, and its Encode and its decoder walk the same
 * table, so both directions agree on the layout. The decoders with a name of their own take a
 * message as it is; the bool Decode overloads first check the code and the ends of the texts, and
 * leave *out alone when they refuse. No decoder looks at the kind. The tables are constant and
 * there is no other shared state.
 */
#include "core/innermsgcodecs.h"

#include "core/debuglog.h"

#include <cstring>
#include <algorithm>
#include <initializer_list>

namespace InnerMsgCodec {

namespace {

// One field of a payload: the struct member and its byte position in the message.
template <typename T>
struct IntField
{
    // A pointer to member, so that one entry serves both to fetch the value from a payload and to
    // store it back.
    qint32 T::*member;
    int pos;
};
// The text owns its whole block, so a payload has room for three of these, each cut to 255 bytes
// by SetBlockText.
template <typename T>
struct TextField
{
    QByteArray T::*member;
    int block; // 1, 2 or 3
};

// Returns a reference to the array rather than a pointer, which keeps the size 256 in the type;
// SetBlockText and the sizeof in Terminated depend on it. Any number other than 1 or 2 means block
// 3.
char (&Block(Inner_Msg_t& m, int block))[256]
{
    return block == 1 ? m.block1 : block == 2 ? m.block2 : m.block3;
}

// The same choice for a message that may only be read, as in the decoders.
const char (&Block(const Inner_Msg_t& m, int block))[256]
{
    return block == 1 ? m.block1 : block == 2 ? m.block2 : m.block3;
}

// Builds a message from zero, so positions that the table does not list stay 0, among them seqId
// and contextId in most payloads. A requester that wants its reply matched sets seqId afterwards.
template <typename T>
Inner_Msg_t Write(qint32 code, qint32 kind, const T& p, std::initializer_list<IntField<T>> ints,
                  std::initializer_list<TextField<T>> texts = {})
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = kind;
    // A table with an entry for position 0 writes the code a second time; the callers pass p.code
    // for those, so the value is the same. SetIntAt refuses a position that is no multiple of 4 or
    // lies above 828, and its answer is not looked at, so a wrong table entry shows only as a
    // field that stays 0.
    for (const IntField<T>& f : ints)
        m.SetIntAt(f.pos, p.*f.member);
    for (const TextField<T>& f : texts)
        Inner_Msg_t::SetBlockText(Block(m, f.block), p.*f.member);
    return m;
}

// Reads without any check of the code or the texts. Members that the table does not list keep the
// default values of T.
template <typename T>
T Read(const Inner_Msg_t& m, std::initializer_list<IntField<T>> ints, std::initializer_list<TextField<T>> texts = {})
{
    T p;
    for (const IntField<T>& f : ints)
        p.*f.member = m.IntAt(f.pos);
    for (const TextField<T>& f : texts)
        p.*f.member = Inner_Msg_t::BlockText(Block(m, f.block));
    return p;
}

// A text that fills its whole block has lost its end: the sender wrote past what fits.
bool Terminated(const char (&block)[256])
{
    // SetBlockText writes at most 255 bytes into a cleared block, so a text stored by Write passes
    // this test.
    return std::memchr(block, 0, sizeof block) != nullptr;
}

// Tests the code, then the texts, and assigns *out only after both, so a refused message leaves
// the caller's payload as it was. The integers are passed on without a range check; channels,
// counts and sizes are for the receiver to judge.
template <typename T>
bool ReadChecked(const Inner_Msg_t& m, std::initializer_list<qint32> codes, std::initializer_list<IntField<T>> ints,
                 std::initializer_list<TextField<T>> texts, T* out)
{
    // One layout can serve several codes, so the caller lists those it accepts. This test comes
    // first because the same bytes mean something else under another code.
    if (std::find(codes.begin(), codes.end(), m.code) == codes.end())
        return false;
    for (const TextField<T>& f : texts)
        if (!Terminated(Block(m, f.block)))
            return false;
    *out = Read(m, ints, texts);
    return true;
}

// The positions of each payload, written once for both directions.
const std::initializer_list<IntField<OpenChannel>> kOpenChannel = {
    {&OpenChannel::channel, 16},        {&OpenChannel::streamType, 20}, {&OpenChannel::family, 24},
    {&OpenChannel::snapshotReason, 28}, {&OpenChannel::windowId, 32},   {&OpenChannel::windowKind, 36},
    {&OpenChannel::deviceId, 40},       {&OpenChannel::snapshot, 44},   {&OpenChannel::windowCode, 48},
    {&OpenChannel::requester, 52},      {&OpenChannel::drawBack, 56},
};
// Positions are chosen per payload: family is at 44 here but at 24 in OpenChannel, and result is
// at 20, not in the message's own result field at 12. An initializer_list variable keeps its array
// alive as long as itself, so passing these tables by value copies no entries.
const std::initializer_list<IntField<OpenResult>> kOpenResult = {
    {&OpenResult::channel, 16},    {&OpenResult::result, 20},   {&OpenResult::detail, 24},
    {&OpenResult::windowCode, 28}, {&OpenResult::deviceId, 40}, {&OpenResult::family, 44},
};
// Position 24 is not used; windowId, windowKind, deviceId and windowCode sit where OpenChannel has
// them.
const std::initializer_list<IntField<StartReplay>> kStartReplay = {
    {&StartReplay::channel, 16},    {&StartReplay::instant, 20},    {&StartReplay::recordType, 28},
    {&StartReplay::windowId, 32},   {&StartReplay::windowKind, 36}, {&StartReplay::deviceId, 40},
    {&StartReplay::windowCode, 48},
};
// The code is listed as a member because several commands share this layout and the receiver needs
// it back to tell them apart.
const std::initializer_list<IntField<ReplayControl>> kReplayControl = {
    {&ReplayControl::code, 0},
    {&ReplayControl::channel, 16},
    {&ReplayControl::value, 20},
    {&ReplayControl::deviceId, 40},
};
// Agrees with ReplayControl up to deviceId and adds playTime at 44.
const std::initializer_list<IntField<ReplayNotice>> kReplayNotice = {
    {&ReplayNotice::code, 0},      {&ReplayNotice::channel, 16},  {&ReplayNotice::value, 20},
    {&ReplayNotice::deviceId, 40}, {&ReplayNotice::playTime, 44},
};
// Position 40, the device id in most payloads, carries flag here, so code that reads deviceId from
// any message would misread this one.
const std::initializer_list<IntField<PlaybackRequest>> kPlaybackRequest = {
    {&PlaybackRequest::code, 0},    {&PlaybackRequest::id, 16},      {&PlaybackRequest::mode, 20},
    {&PlaybackRequest::option, 24}, {&PlaybackRequest::partner, 28}, {&PlaybackRequest::flag, 40},
    {&PlaybackRequest::value, 44},  {&PlaybackRequest::window, 48},
};
const std::initializer_list<TextField<PlaybackRequest>> kPlaybackRequestTexts = {{&PlaybackRequest::path, 1}};
// Position 40 holds the session, not a device id.
const std::initializer_list<IntField<PlaybackEvent>> kPlaybackEvent = {
    {&PlaybackEvent::event, 16}, {&PlaybackEvent::mode, 20},  {&PlaybackEvent::session, 40},
    {&PlaybackEvent::value, 44}, {&PlaybackEvent::total, 48},
};
// window lies at 828, which is the contextId field, so a preset request cannot name a parked
// message as well.
const std::initializer_list<IntField<PresetRequest>> kPresetRequest = {
    {&PresetRequest::code, 0},     {&PresetRequest::channel, 16},  {&PresetRequest::speed, 20},
    {&PresetRequest::dwell, 24},   {&PresetRequest::deviceId, 40}, {&PresetRequest::preset, 44},
    {&PresetRequest::window, 828}, {&PresetRequest::fetch, 28},
};
const std::initializer_list<TextField<PresetRequest>> kPresetRequestTexts = {{&PresetRequest::name, 1}};
// window takes the contextId field here too. dwell and speed are at 44 and 48, while PresetRequest
// has them at 24 and 20, so the two tables cannot stand in for each other.
const std::initializer_list<IntField<CruiseRequest>> kCruiseRequest = {
    {&CruiseRequest::code, 0},    {&CruiseRequest::channel, 16},  {&CruiseRequest::cruise, 20},
    {&CruiseRequest::preset, 24}, {&CruiseRequest::deviceId, 40}, {&CruiseRequest::dwell, 44},
    {&CruiseRequest::speed, 48},  {&CruiseRequest::index, 52},    {&CruiseRequest::window, 828},
};
const std::initializer_list<IntField<PtzCommand>> kPtzCommand = {
    {&PtzCommand::code, 0},   {&PtzCommand::channel, 16},  {&PtzCommand::command, 20},
    {&PtzCommand::value, 24}, {&PtzCommand::deviceId, 40}, {&PtzCommand::stop, 48},
};
const std::initializer_list<IntField<CloudRequest>> kCloudRequest = {
    {&CloudRequest::code, 0},
    {&CloudRequest::value, 16},
    {&CloudRequest::flag, 40},
};
// The three texts take up all three blocks, which leaves only the integer fields for anything
// added later.
const std::initializer_list<TextField<CloudRequest>> kCloudRequestTexts = {
    {&CloudRequest::first, 1},
    {&CloudRequest::second, 2},
    {&CloudRequest::third, 3},
};

// windowCode is at 20 here, whereas OpenChannel and StartReplay keep it at 48.
const std::initializer_list<IntField<CloseWindowRequest>> kCloseWindowRequest = {
    {&CloseWindowRequest::channel, 16},        {&CloseWindowRequest::windowCode, 20},
    {&CloseWindowRequest::closeRecording, 24}, {&CloseWindowRequest::family, 28},
    {&CloseWindowRequest::windowId, 32},       {&CloseWindowRequest::closeValue, 36},
    {&CloseWindowRequest::deviceId, 40},
};
// The first four entries match ChannelValue; only window at 828 is added.
const std::initializer_list<IntField<ChannelRequest>> kChannelRequest = {
    {&ChannelRequest::code, 0},      {&ChannelRequest::channel, 16}, {&ChannelRequest::value, 20},
    {&ChannelRequest::deviceId, 40}, {&ChannelRequest::window, 828},
};
const std::initializer_list<IntField<CloseDeviceRequest>> kCloseDeviceRequest = {
    {&CloseDeviceRequest::after, 16},
    {&CloseDeviceRequest::logoutArg, 20},
    {&CloseDeviceRequest::deviceId, 40},
    {&CloseDeviceRequest::logoutFlag, 44},
};
// The two sides lie next to each other in pairs: devices at 16 and 20, channels at 24 and 28,
// windows at 32 and 36, addresses at 40 and 44.
const std::initializer_list<IntField<SwapWindowsRequest>> kSwapWindowsRequest = {
    {&SwapWindowsRequest::deviceA, 16},  {&SwapWindowsRequest::deviceB, 20},  {&SwapWindowsRequest::channelA, 24},
    {&SwapWindowsRequest::channelB, 28}, {&SwapWindowsRequest::windowA, 32},  {&SwapWindowsRequest::windowB, 36},
    {&SwapWindowsRequest::addressA, 40}, {&SwapWindowsRequest::addressB, 44},
};
const std::initializer_list<IntField<SnapshotRequest>> kSnapshotRequest = {
    {&SnapshotRequest::channel, 16},  {&SnapshotRequest::reason, 20}, {&SnapshotRequest::family, 24},
    {&SnapshotRequest::deviceId, 40}, {&SnapshotRequest::format, 44}, {&SnapshotRequest::when, 28},
};
const std::initializer_list<TextField<SnapshotRequest>> kSnapshotRequestTexts = {{&SnapshotRequest::path, 1}};
const std::initializer_list<IntField<ChannelValue>> kChannelValue = {
    {&ChannelValue::code, 0},
    {&ChannelValue::channel, 16},
    {&ChannelValue::value, 20},
    {&ChannelValue::deviceId, 40},
};
// hue sits in the seqId field at 8 and saturation in the contextId field at 828. Code that sets
// either field after Encode overwrites a colour value.
const std::initializer_list<IntField<ColorRequest>> kColorRequest = {
    {&ColorRequest::code, 0},         {&ColorRequest::hue, 8},       {&ColorRequest::channel, 16},
    {&ColorRequest::brightness, 20},  {&ColorRequest::contrast, 24}, {&ColorRequest::deviceId, 40},
    {&ColorRequest::saturation, 828},
};
// The corners are integers stored at the start of two text blocks: x1 and y1 at 60 and 64 in block
// 1, x2 and y2 at 316 and 320 in block 2. Neither block can hold a text in this payload.
const std::initializer_list<IntField<RegionRequest>> kRegionRequest = {
    {&RegionRequest::code, 0},        {&RegionRequest::channel, 16},  {&RegionRequest::streamType, 20},
    {&RegionRequest::zoomIn, 24},     {&RegionRequest::windowId, 32}, {&RegionRequest::deviceId, 40},
    {&RegionRequest::windowCode, 48}, {&RegionRequest::page, 56},     {&RegionRequest::x1, 60},
    {&RegionRequest::y1, 64},         {&RegionRequest::x2, 316},      {&RegionRequest::y2, 320},
};

// The channel is at 44, because 16, where most payloads have it, holds broken.
const std::initializer_list<IntField<StreamNotice>> kStreamNotice = {
    {&StreamNotice::code, 0},      {&StreamNotice::result, 12},     {&StreamNotice::broken, 16},
    {&StreamNotice::error, 20},    {&StreamNotice::deviceId, 40},   {&StreamNotice::channel, 44},
    {&StreamNotice::playback, 48}, {&StreamNotice::connecting, 24},
};
const std::initializer_list<IntField<RecordClosed>> kRecordClosed = {
    {&RecordClosed::result, 12},    {&RecordClosed::channel, 16},   {&RecordClosed::reason, 20},
    {&RecordClosed::deviceId, 40},  {&RecordClosed::startTime, 44}, {&RecordClosed::stopTime, 48},
    {&RecordClosed::elsewhere, 24}, {&RecordClosed::heldKb, 28},
};
// fileName and folder travel in separate blocks, so each has its own limit of 255 bytes and a long
// folder does not shorten the name.
const std::initializer_list<TextField<RecordClosed>> kRecordClosedTexts = {
    {&RecordClosed::fileName, 1},
    {&RecordClosed::folder, 2},
};
const std::initializer_list<IntField<WindowVolume>> kWindowVolume = {
    {&WindowVolume::channel, 16},
    {&WindowVolume::level, 20},
    {&WindowVolume::deviceId, 40},
};
const std::initializer_list<IntField<TipText>> kTipText = {
    {&TipText::result, 12},   {&TipText::channel, 16}, {&TipText::reason, 20},
    {&TipText::deviceId, 40}, {&TipText::when, 44},
};
const std::initializer_list<TextField<TipText>> kTipTextTexts = {{&TipText::text, 1}};
// brightness and contrast are placed as in ColorRequest, but saturation is at 28 and hue at 44,
// which leaves seqId and contextId free.
const std::initializer_list<IntField<WindowColor>> kWindowColor = {
    {&WindowColor::channel, 16},    {&WindowColor::brightness, 20}, {&WindowColor::contrast, 24},
    {&WindowColor::saturation, 28}, {&WindowColor::deviceId, 40},   {&WindowColor::hue, 44},
};

// context goes into the message's own contextId field, so 0 means that no message is parked.
const std::initializer_list<IntField<LoginRequest>> kLoginRequest = {
    {&LoginRequest::quiet, 16},
    {&LoginRequest::asked, 20},
    {&LoginRequest::deviceId, 40},
    {&LoginRequest::context, 828},
};
const std::initializer_list<IntField<LoginControl>> kLoginControl = {
    {&LoginControl::code, 0},
    {&LoginControl::subKind, 20},
    {&LoginControl::deviceId, 40},
    {&LoginControl::session, 44},
};

// channel is at 20 and extra at 16, the reverse of what the neighbouring tables suggest.
const std::initializer_list<IntField<ConfigRequest>> kConfigRequest = {
    {&ConfigRequest::code, 0},     {&ConfigRequest::extra, 16}, {&ConfigRequest::channel, 20},
    {&ConfigRequest::output, 32},  {&ConfigRequest::input, 36}, {&ConfigRequest::deviceId, 40},
    {&ConfigRequest::command, 44},
};
const std::initializer_list<IntField<TableRequest>> kTableRequest = {
    {&TableRequest::code, 0},
    {&TableRequest::table, 32},
    {&TableRequest::deviceId, 40},
    {&TableRequest::index, 44},
};
const std::initializer_list<IntField<VideoWallLink>> kVideoWallLink = {
    {&VideoWallLink::deviceId, 40},
    {&VideoWallLink::output, 44},
    {&VideoWallLink::sourceDevice, 48},
    {&VideoWallLink::sourceChannel, 52},
};
// Written over a reply that already exists. count is at 20, a position that neither VideoWallLink
// nor TableRequest uses, and deviceId is at 40 as in both of them.
const std::initializer_list<IntField<DisplayAnswer>> kDisplayAnswer = {
    {&DisplayAnswer::code, 0},
    {&DisplayAnswer::count, 20},
    {&DisplayAnswer::deviceId, 40},
};
const std::initializer_list<IntField<DisplayModeRequest>> kDisplayModeRequest = {
    {&DisplayModeRequest::mode, 16},
    {&DisplayModeRequest::channel, 20},
    {&DisplayModeRequest::deviceId, 40},
};
const std::initializer_list<IntField<AlarmOutputRequest>> kAlarmOutputRequest = {
    {&AlarmOutputRequest::on, 16},
    {&AlarmOutputRequest::output, 20},
    {&AlarmOutputRequest::deviceId, 40},
    {&AlarmOutputRequest::type, 44},
};

const std::initializer_list<IntField<MouseClickRequest>> kMouseClickRequest = {
    {&MouseClickRequest::x, 16},     {&MouseClickRequest::y, 20},        {&MouseClickRequest::message, 24},
    {&MouseClickRequest::param, 28}, {&MouseClickRequest::deviceId, 40},
};
const std::initializer_list<IntField<UpgradeRequest>> kUpgradeRequest = {
    {&UpgradeRequest::route, 32},
    {&UpgradeRequest::deviceId, 40},
};
const std::initializer_list<TextField<UpgradeRequest>> kUpgradeRequestTexts = {{&UpgradeRequest::path, 1}};
const std::initializer_list<IntField<SyncClockRequest>> kSyncClockRequest = {{&SyncClockRequest::deviceId, 40}};
const std::initializer_list<IntField<LanSearchRequest>> kLanSearchRequest = {
    {&LanSearchRequest::first, 16},
    {&LanSearchRequest::filter, 20},
};

const std::initializer_list<IntField<TalkRequest>> kTalkRequest = {
    {&TalkRequest::code, 0},
    {&TalkRequest::audioType, 16},
    {&TalkRequest::deviceId, 40},
};

const std::initializer_list<IntField<AlarmEvent>> kAlarmEvent = {
    {&AlarmEvent::channel, 16},  {&AlarmEvent::type, 20}, {&AlarmEvent::state, 24},
    {&AlarmEvent::deviceId, 40}, {&AlarmEvent::time, 44},
};
// context is an ordinary argument at 16 here, not the contextId field at 828.
const std::initializer_list<IntField<ArmingReport>> kArmingReport = {
    {&ArmingReport::context, 16},
    {&ArmingReport::state, 24},
};
const std::initializer_list<IntField<LogNotice>> kLogNotice = {
    {&LogNotice::channel, 16}, {&LogNotice::type, 20},      {&LogNotice::deviceId, 40},
    {&LogNotice::time, 44},    {&LogNotice::fromAlarm, 48},
};
const std::initializer_list<TextField<LogNotice>> kLogNoticeTexts = {{&LogNotice::text, 1}};

// Both positions agree with TalkRequest, which shares code 354 with this payload, so such a
// message can be read as either.
const std::initializer_list<IntField<DeviceGone>> kDeviceGone = {
    {&DeviceGone::code, 0},
    {&DeviceGone::deviceId, 40},
};

const std::initializer_list<IntField<ProbeRequest>> kProbeRequest = {
    {&ProbeRequest::channel, 16},
    {&ProbeRequest::deviceId, 40},
    {&ProbeRequest::context, 828},
};

const std::initializer_list<IntField<DeviceState>> kDeviceState = {
    {&DeviceState::code, 0},
    {&DeviceState::deviceId, 40},
    {&DeviceState::session, 44},
};
const std::initializer_list<IntField<LanSearchResult>> kLanSearchResult = {
    {&LanSearchResult::result, 12},
    {&LanSearchResult::count, 16},
    {&LanSearchResult::sdkNo, 20},
};

// A text field of a record inside a block: its offset in the block and its width, end included.
template <typename T>
struct RecordText
{
    QByteArray T::*member;
    int block;
    // Counted from the start of the block, not of the message: offset 12 in block 2 is byte 316 +
    // 12 = 328.
    int offset;
    // One byte is kept for the end, so the text itself has at most size - 1 bytes.
    int size;
};

// Does for a part of a block what SetBlockText does for a whole one. The caller guarantees that
// size is at least 1 and that offset + size stays within 256; nothing is checked here. With a size
// of 10, a plain text of 15 letters is stored as 9 letters and a zero.
void PutRecordText(Inner_Msg_t& m, int block, int offset, int size, const QByteArray& utf8)
{
    int n = qMin<int>(int(utf8.size()), size - 1);
    // Never leave half a multi-byte character.
    if (n < utf8.size())
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    char* field = Block(m, block) + offset;
    // Clears this field only, since other fields of the record in the same block may already be
    // filled.
    std::memset(field, 0, size_t(size));
    std::memcpy(field, utf8.constData(), size_t(n));
}

// token, row and sdkNo are the first 12 bytes of block 2, and port at 348 is its offset 348 - 316
// = 32. They share that block with the texts listed below.
const std::initializer_list<IntField<NetworkChange>> kNetworkChange = {
    {&NetworkChange::code, 0},    {&NetworkChange::token, 316}, {&NetworkChange::row, 320},
    {&NetworkChange::sdkNo, 324}, {&NetworkChange::port, 348},
};
static_assert(100 + kLoginPasswordSize == kLoginInfoSize, "the password ends the login record");
// Block 2 is followed directly by block 3, so a login record of more than 256 bytes would run on
// into it.
static_assert(kLoginInfoSize <= Inner_Msg_t::kBlockSize && kNetCommonSize <= Inner_Msg_t::kBlockSize
                  && kNetConfigureSize <= Inner_Msg_t::kBlockSize,
              "the records fit their blocks");
// The fields must not touch each other or the numbers. The address starts at 12 and the port at
// 32, so its size may be at most 20; the user name starts at 36 and the password at 100, so its
// size may be at most 64.
const std::initializer_list<RecordText<NetworkChange>> kNetworkChangeTexts = {
    {&NetworkChange::address, 2, 12, kLoginAddressSize},
    {&NetworkChange::userName, 2, 36, kLoginUserSize},
    {&NetworkChange::password, 2, 100, kLoginPasswordSize},
};

} // namespace

// The overload is picked by the payload type, and the code is fixed here, so a caller cannot pair
// this layout with a wrong one. A notification expects no reply.
Inner_Msg_t Encode(const OpenChannel& p)
{
    return Write(InnerMsgCode::kOpenChannel, MSG_KIND_NOTIFY, p, kOpenChannel);
}
// Like the other decoders with a name of their own, this one accepts any message, so the caller
// has to look at m.code first. With a foreign code it returns numbers that belong to other fields.
OpenChannel DecodeOpenChannel(const Inner_Msg_t& m)
{
    return Read(m, kOpenChannel);
}

Inner_Msg_t Encode(const OpenResult& p)
{
    return Write(NOTIFY_OPEN_RESULT, MSG_KIND_NOTIFY, p, kOpenResult);
}
OpenResult DecodeOpenResult(const Inner_Msg_t& m)
{
    return Read(m, kOpenResult);
}

Inner_Msg_t Encode(const StartReplay& p)
{
    return Write(InnerMsgCode::kStartReplay, MSG_KIND_NOTIFY, p, kStartReplay);
}
StartReplay DecodeStartReplay(const Inner_Msg_t& m)
{
    return Read(m, kStartReplay);
}

// The code comes from the payload and is not compared with the replay codes, so the caller has to
// set it before encoding.
Inner_Msg_t Encode(const ReplayControl& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kReplayControl);
}
ReplayControl DecodeReplayControl(const Inner_Msg_t& m)
{
    return Read(m, kReplayControl);
}

Inner_Msg_t Encode(const ReplayNotice& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kReplayNotice);
}
ReplayNotice DecodeReplayNotice(const Inner_Msg_t& m)
{
    return Read(m, kReplayNotice);
}

// A request: the reply comes back under the same code, and the sender still has to set seqId to
// recognise it.
Inner_Msg_t Encode(const PlaybackRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kPlaybackRequest, kPlaybackRequestTexts);
}
// No check for the end of the text is made here, so a path that fills its block comes back with
// 256 bytes.
PlaybackRequest DecodePlaybackRequest(const Inner_Msg_t& m)
{
    return Read(m, kPlaybackRequest, kPlaybackRequestTexts);
}

Inner_Msg_t Encode(const PlaybackEvent& p)
{
    return Write(NOTIFY_PLAYBACK_EVENT, MSG_KIND_NOTIFY, p, kPlaybackEvent);
}
PlaybackEvent DecodePlaybackEvent(const Inner_Msg_t& m)
{
    return Read(m, kPlaybackEvent);
}

Inner_Msg_t Encode(const PresetRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kPresetRequest, kPresetRequestTexts);
}
PresetRequest DecodePresetRequest(const Inner_Msg_t& m)
{
    return Read(m, kPresetRequest, kPresetRequestTexts);
}

Inner_Msg_t Encode(const CruiseRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kCruiseRequest);
}
CruiseRequest DecodeCruiseRequest(const Inner_Msg_t& m)
{
    return Read(m, kCruiseRequest);
}

// A request too, so each movement and each stop gets its own reply.
Inner_Msg_t Encode(const PtzCommand& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kPtzCommand);
}
PtzCommand DecodePtzCommand(const Inner_Msg_t& m)
{
    return Read(m, kPtzCommand);
}

// Sent one-way although it has a result: that comes as a separate notification, with codes 207 to
// 215 answered by 19 to 27. Request 210, for example, is answered by 19 + (210 - 207) = 22.
Inner_Msg_t Encode(const CloudRequest& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kCloudRequest, kCloudRequestTexts);
}
CloudRequest DecodeCloudRequest(const Inner_Msg_t& m)
{
    return Read(m, kCloudRequest, kCloudRequestTexts);
}

// Logs and returns -1, so that a handler can refuse a message in a single return statement. Only
// the code and the kind are logged; the blocks stay out because they can carry passwords.
int Dropped(const Inner_Msg_t& m)
{
    qCWarning(lcLumoraDebug) << "dropped a malformed message, code" << m.code << "kind" << m.kind;
    return -1;
}

Inner_Msg_t Encode(const CloseWindowRequest& p)
{
    return Write(InnerMsgCode::kCloseWindow, MSG_KIND_REQUEST, p, kCloseWindowRequest);
}
// The empty braces mean that the payload has no text, so only a wrong code can make this fail. The
// same holds for the other overloads that pass them.
bool Decode(const Inner_Msg_t& m, CloseWindowRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kCloseWindow}, kCloseWindowRequest, {}, out);
}

Inner_Msg_t Encode(const ChannelRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kChannelRequest);
}
// Four commands share this layout; after a successful decode, out->code tells which one it was.
bool Decode(const Inner_Msg_t& m, ChannelRequest* out)
{
    using namespace InnerMsgCode;
    return ReadChecked(m, {kCloseChannel, kStartRecord, kStopRecord, kToggleStream}, kChannelRequest, {}, out);
}

Inner_Msg_t Encode(const CloseDeviceRequest& p)
{
    return Write(InnerMsgCode::kCloseDevice, MSG_KIND_REQUEST, p, kCloseDeviceRequest);
}
bool Decode(const Inner_Msg_t& m, CloseDeviceRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kCloseDevice}, kCloseDeviceRequest, {}, out);
}

Inner_Msg_t Encode(const SwapWindowsRequest& p)
{
    return Write(InnerMsgCode::kSwapWindows, MSG_KIND_REQUEST, p, kSwapWindowsRequest);
}
bool Decode(const Inner_Msg_t& m, SwapWindowsRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kSwapWindows}, kSwapWindowsRequest, {}, out);
}

Inner_Msg_t Encode(const SnapshotRequest& p)
{
    return Write(InnerMsgCode::kSnapshot, MSG_KIND_NOTIFY, p, kSnapshotRequest, kSnapshotRequestTexts);
}
// Besides the code, the path is tested: one that fills block 1 without a zero byte is refused
// instead of being used as a shortened file name.
bool Decode(const Inner_Msg_t& m, SnapshotRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kSnapshot}, kSnapshotRequest, kSnapshotRequestTexts, out);
}

// Differs from ChannelRequest in kind as well as layout: these sound commands are one-way, while
// closing a channel, recording and changing the stream expect a reply.
Inner_Msg_t Encode(const ChannelValue& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kChannelValue);
}
bool Decode(const Inner_Msg_t& m, ChannelValue* out)
{
    using namespace InnerMsgCode;
    return ReadChecked(m, {kSoundOn, kSoundOff, kSetVolume, kReadVolume}, kChannelValue, {}, out);
}

// Has to be one-way, because hue occupies the seqId field that a reply would be matched by.
Inner_Msg_t Encode(const ColorRequest& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kColorRequest);
}
bool Decode(const Inner_Msg_t& m, ColorRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kSetColor, InnerMsgCode::kReadColor}, kColorRequest, {}, out);
}

Inner_Msg_t Encode(const RegionRequest& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kRegionRequest);
}
bool Decode(const Inner_Msg_t& m, RegionRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kDrawRect, InnerMsgCode::kZoom}, kRegionRequest, {}, out);
}

Inner_Msg_t Encode(const StreamNotice& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kStreamNotice);
}
// The three stream notifications 6, 7 and 8 share one layout and differ by out->code.
bool Decode(const Inner_Msg_t& m, StreamNotice* out)
{
    return ReadChecked(m, {NOTIFY_STREAM_BROKEN, NOTIFY_STREAM_STALLED, NOTIFY_STREAM_RESUMED}, kStreamNotice, {}, out);
}

Inner_Msg_t Encode(const RecordClosed& p)
{
    return Write(NOTIFY_RECORD_FILE_CLOSED, MSG_KIND_NOTIFY, p, kRecordClosed, kRecordClosedTexts);
}
// Both texts must be terminated; if either one is not, the whole notice is refused.
bool Decode(const Inner_Msg_t& m, RecordClosed* out)
{
    return ReadChecked(m, {NOTIFY_RECORD_FILE_CLOSED}, kRecordClosed, kRecordClosedTexts, out);
}

Inner_Msg_t Encode(const WindowVolume& p)
{
    return Write(NOTIFY_WINDOW_VOLUME, MSG_KIND_NOTIFY, p, kWindowVolume);
}
bool Decode(const Inner_Msg_t& m, WindowVolume* out)
{
    return ReadChecked(m, {NOTIFY_WINDOW_VOLUME}, kWindowVolume, {}, out);
}

Inner_Msg_t Encode(const TipText& p)
{
    return Write(NOTIFY_TIP_TEXT, MSG_KIND_NOTIFY, p, kTipText, kTipTextTexts);
}
bool Decode(const Inner_Msg_t& m, TipText* out)
{
    return ReadChecked(m, {NOTIFY_TIP_TEXT}, kTipText, kTipTextTexts, out);
}

Inner_Msg_t Encode(const WindowColor& p)
{
    return Write(NOTIFY_WINDOW_COLOR, MSG_KIND_NOTIFY, p, kWindowColor);
}
bool Decode(const Inner_Msg_t& m, WindowColor* out)
{
    return ReadChecked(m, {NOTIFY_WINDOW_COLOR}, kWindowColor, {}, out);
}

Inner_Msg_t Encode(const LoginRequest& p)
{
    return Write(InnerMsgCode::kLoginDevice, MSG_KIND_REQUEST, p, kLoginRequest);
}
bool Decode(const Inner_Msg_t& m, LoginRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kLoginDevice}, kLoginRequest, {}, out);
}

Inner_Msg_t Encode(const LoginControl& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kLoginControl);
}
// The codes are listed one by one because they are no closed range: 203 to 206 and 219 belong
// here, while the cloud codes 207 to 218 lie between them.
bool Decode(const Inner_Msg_t& m, LoginControl* out)
{
    using namespace InnerMsgCode;
    return ReadChecked(m, {kAddRetryLogin, kRemoveRetryLogin, kRefreshLoginState, kLogoutDevice, kLogoutByCommand},
                       kLoginControl, {}, out);
}

Inner_Msg_t Encode(const ConfigRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kConfigRequest);
}
bool Decode(const Inner_Msg_t& m, ConfigRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kReadConfig, InnerMsgCode::kWriteConfig}, kConfigRequest, {}, out);
}

Inner_Msg_t Encode(const TableRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kTableRequest);
}
// Accepts 264, 265, 267, 268 and 270. The gap at 266 has no handler, and 269 has the layout of
// VideoWallLink.
bool Decode(const Inner_Msg_t& m, TableRequest* out)
{
    using namespace InnerMsgCode;
    return ReadChecked(
        m, {kReadChannelNames, kWriteChannelNames, kReadDecoderOutputs, kWriteDecoderOutput, kReadDisplayBlock},
        kTableRequest, {}, out);
}

Inner_Msg_t Encode(const VideoWallLink& p)
{
    return Write(InnerMsgCode::kLinkVideoWall, MSG_KIND_REQUEST, p, kVideoWallLink);
}
bool Decode(const Inner_Msg_t& m, VideoWallLink* out)
{
    return ReadChecked(m, {InnerMsgCode::kLinkVideoWall}, kVideoWallLink, {}, out);
}

// Fills a reply that the caller already holds instead of building a new message, so seqId, kind
// and result are kept. The code is overwritten by p.code, which therefore has to be that of the
// answered request, or Decode will refuse the reply.
void Encode(const DisplayAnswer& p, Inner_Msg_t* reply)
{
    for (const IntField<DisplayAnswer>& f : kDisplayAnswer)
        reply->SetIntAt(f.pos, p.*f.member);
}
// The request and its answer carry the same code, and the kind is not tested, so a request would
// pass as well. The caller must know that it holds the reply.
bool Decode(const Inner_Msg_t& m, DisplayAnswer* out)
{
    return ReadChecked(m, {InnerMsgCode::kLinkVideoWall, InnerMsgCode::kReadDisplayBlock}, kDisplayAnswer, {}, out);
}

Inner_Msg_t Encode(const DisplayModeRequest& p)
{
    return Write(InnerMsgCode::kSetDisplayMode, MSG_KIND_REQUEST, p, kDisplayModeRequest);
}
bool Decode(const Inner_Msg_t& m, DisplayModeRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kSetDisplayMode}, kDisplayModeRequest, {}, out);
}

Inner_Msg_t Encode(const AlarmOutputRequest& p)
{
    return Write(InnerMsgCode::kAlarmOutput, MSG_KIND_REQUEST, p, kAlarmOutputRequest);
}
bool Decode(const Inner_Msg_t& m, AlarmOutputRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kAlarmOutput}, kAlarmOutputRequest, {}, out);
}

Inner_Msg_t Encode(const MouseClickRequest& p)
{
    return Write(InnerMsgCode::kMouseClick, MSG_KIND_NOTIFY, p, kMouseClickRequest);
}
bool Decode(const Inner_Msg_t& m, MouseClickRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kMouseClick}, kMouseClickRequest, {}, out);
}

Inner_Msg_t Encode(const UpgradeRequest& p)
{
    return Write(InnerMsgCode::kUpgrade, MSG_KIND_REQUEST, p, kUpgradeRequest, kUpgradeRequestTexts);
}
bool Decode(const Inner_Msg_t& m, UpgradeRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kUpgrade}, kUpgradeRequest, kUpgradeRequestTexts, out);
}

Inner_Msg_t Encode(const SyncClockRequest& p)
{
    return Write(InnerMsgCode::kSyncClock, MSG_KIND_NOTIFY, p, kSyncClockRequest);
}
bool Decode(const Inner_Msg_t& m, SyncClockRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kSyncClock}, kSyncClockRequest, {}, out);
}

Inner_Msg_t Encode(const LanSearchRequest& p)
{
    return Write(InnerMsgCode::kLanSearch, MSG_KIND_NOTIFY, p, kLanSearchRequest);
}
bool Decode(const Inner_Msg_t& m, LanSearchRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kLanSearch}, kLanSearchRequest, {}, out);
}

Inner_Msg_t Encode(const TalkRequest& p)
{
    // The router's 354 is one-way, while 352 and 353 come from a page that waits for the answer.
    return Write(p.code, p.code == InnerMsgCode::kTalkCloseDevice ? MSG_KIND_NOTIFY : MSG_KIND_REQUEST, p,
                 kTalkRequest);
}
// A 354 that was encoded from DeviceGone is accepted too; audioType is then 0, since position 16
// was not written.
bool Decode(const Inner_Msg_t& m, TalkRequest* out)
{
    using namespace InnerMsgCode;
    return ReadChecked(m, {kStartTalk, kStopTalk, kTalkCloseDevice}, kTalkRequest, {}, out);
}

// The numbers go in first. Write clears the whole message and must run before the record and the
// texts are added.
Inner_Msg_t Encode(const NetworkChange& p)
{
    Inner_Msg_t m = Write(p.code, MSG_KIND_REQUEST, p, kNetworkChange);
    // The record is binary and may contain zero bytes, so it is copied by length and not as a
    // text. If it is longer than NetworkSize() it is cut, and if it is shorter the rest stays
    // zero.
    std::memcpy(m.block1, p.network.constData(), size_t(qMin<int>(int(p.network.size()), p.NetworkSize())));
    for (const RecordText<NetworkChange>& f : kNetworkChangeTexts)
        PutRecordText(m, f.block, f.offset, f.size, p.*f.member);
    return m;
}
// Does its text checks itself, because three texts share block 2 and ReadChecked only knows texts
// that own a block.
bool Decode(const Inner_Msg_t& m, NetworkChange* out)
{
    // Each field is searched within its own width. A search through the whole block would find the
    // zero of a neighbour and miss a text that runs over its end.
    for (const RecordText<NetworkChange>& f : kNetworkChangeTexts)
        if (!std::memchr(Block(m, f.block) + f.offset, 0, size_t(f.size)))
            return false;
    // Collects into a local payload, so *out changes only when everything has been read.
    NetworkChange p;
    using namespace InnerMsgCode;
    if (!ReadChecked(m, {kNetworkChangeWithLogin, kNetworkChangeOverNet}, kNetworkChange, {}, &p))
        return false;
    // Gives NetworkSize() bytes whatever length the sender supplied, with zeros at the end if it
    // was shorter. The size is asked of p only after ReadChecked has filled it.
    p.network = QByteArray(m.block1, p.NetworkSize());
    for (const RecordText<NetworkChange>& f : kNetworkChangeTexts) {
        const char* field = Block(m, f.block) + f.offset;
        // The end was found above, so strnlen stops before the width is used up.
        p.*f.member = QByteArray(field, int(strnlen(field, size_t(f.size))));
    }
    *out = p;
    return true;
}

Inner_Msg_t Encode(const AlarmEvent& p)
{
    return Write(NOTIFY_ALARM_EVENT, MSG_KIND_NOTIFY, p, kAlarmEvent);
}
bool Decode(const Inner_Msg_t& m, AlarmEvent* out)
{
    return ReadChecked(m, {NOTIFY_ALARM_EVENT}, kAlarmEvent, {}, out);
}

Inner_Msg_t Encode(const ArmingReport& p)
{
    return Write(NOTIFY_ARMING_REPORT, MSG_KIND_NOTIFY, p, kArmingReport);
}
bool Decode(const Inner_Msg_t& m, ArmingReport* out)
{
    return ReadChecked(m, {NOTIFY_ARMING_REPORT}, kArmingReport, {}, out);
}

Inner_Msg_t Encode(const LogNotice& p)
{
    return Write(NOTIFY_LOG_RECORD, MSG_KIND_NOTIFY, p, kLogNotice, kLogNoticeTexts);
}
bool Decode(const Inner_Msg_t& m, LogNotice* out)
{
    return ReadChecked(m, {NOTIFY_LOG_RECORD}, kLogNotice, kLogNoticeTexts, out);
}

// One payload for three ways of reporting the device: 101 from the GUI to the router, 171 from the
// router to live view and 354 from the router to talk. The caller chooses by p.code.
Inner_Msg_t Encode(const DeviceGone& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kDeviceGone);
}
bool Decode(const Inner_Msg_t& m, DeviceGone* out)
{
    using namespace InnerMsgCode;
    return ReadChecked(m, {kDeviceDisconnected, kRealPlayCloseDevice, kTalkCloseDevice}, kDeviceGone, {}, out);
}

Inner_Msg_t Encode(const ProbeRequest& p)
{
    return Write(InnerMsgCode::kProbe, MSG_KIND_REQUEST, p, kProbeRequest);
}
bool Decode(const Inner_Msg_t& m, ProbeRequest* out)
{
    return ReadChecked(m, {InnerMsgCode::kProbe}, kProbeRequest, {}, out);
}

Inner_Msg_t Encode(const DeviceState& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kDeviceState);
}
// Accepts the notifications 1, 10 and 17, which differ in meaning but carry the same device and
// session.
bool Decode(const Inner_Msg_t& m, DeviceState* out)
{
    return ReadChecked(m, {NOTIFY_LOGIN_STATE, NOTIFY_LOGIN_INFO_CHANGED, NOTIFY_ONLINE_STATE}, kDeviceState, {}, out);
}

Inner_Msg_t Encode(const LanSearchResult& p)
{
    return Write(NOTIFY_LAN_SEARCH_RESULT, MSG_KIND_NOTIFY, p, kLanSearchResult);
}
bool Decode(const Inner_Msg_t& m, LanSearchResult* out)
{
    return ReadChecked(m, {NOTIFY_LAN_SEARCH_RESULT}, kLanSearchResult, {}, out);
}

// The answer lies at 16, where the request had its id, and not in the message's result field at
// 12.
const std::initializer_list<IntField<PlaybackQueryAnswer>> kPlaybackQueryAnswer = {{&PlaybackQueryAnswer::result, 16}};
// Unlike the answer for the display, this one does not write the code, so the reply must already
// carry 402 for Decode to accept it.
void Encode(const PlaybackQueryAnswer& p, Inner_Msg_t* reply)
{
    for (const IntField<PlaybackQueryAnswer>& f : kPlaybackQueryAnswer)
        reply->SetIntAt(f.pos, p.*f.member);
}
bool Decode(const Inner_Msg_t& m, PlaybackQueryAnswer* out)
{
    return ReadChecked(m, {InnerMsgCode::kPlaybackQuery}, kPlaybackQueryAnswer, {}, out);
}

// value is at 40, so this notice has no device id; the receiver has port and window to go by.
const std::initializer_list<IntField<DecodePasswordNotice>> kDecodePasswordNotice = {
    {&DecodePasswordNotice::port, 16},
    {&DecodePasswordNotice::window, 32},
    {&DecodePasswordNotice::value, 40},
};
Inner_Msg_t Encode(const DecodePasswordNotice& p)
{
    return Write(NOTIFY_DECODE_PASSWORD, MSG_KIND_NOTIFY, p, kDecodePasswordNotice);
}
bool Decode(const Inner_Msg_t& m, DecodePasswordNotice* out)
{
    return ReadChecked(m, {NOTIFY_DECODE_PASSWORD}, kDecodePasswordNotice, {}, out);
}

// result is at 40 and value at 44; the message's own result field at 12 stays 0.
const std::initializer_list<IntField<CloudResult>> kCloudResult = {
    {&CloudResult::code, 0},
    {&CloudResult::result, 40},
    {&CloudResult::value, 44},
};
Inner_Msg_t Encode(const CloudResult& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kCloudResult);
}
// Covers 19 to 28 and also 33 and 34. The replay notifications 29 to 32 lie between them and have
// another layout, so a test from first to last would let them in.
bool Decode(const Inner_Msg_t& m, CloudResult* out)
{
    return ReadChecked(m,
                       {NOTIFY_CLOUD_LOGIN_RESULT, NOTIFY_CLOUD_REGISTER_RESULT, NOTIFY_CLOUD_REGISTER_CHECK_RESULT,
                        NOTIFY_CLOUD_FORGET_PASSWORD_RESULT, NOTIFY_CLOUD_FORGET_PASSWORD_CHECK_RESULT,
                        NOTIFY_CLOUD_ADD_DEVICE_RESULT, NOTIFY_CLOUD_DELETE_DEVICE_RESULT,
                        NOTIFY_CLOUD_EDIT_DEVICE_RESULT, NOTIFY_CLOUD_SHARE_DEVICE_RESULT, NOTIFY_CLOUD_DEVICE_STATE,
                        NOTIFY_P2P_IMPORT_RESULT, NOTIFY_CIRRUS_LOGIN_RESULT},
                       kCloudResult, {}, out);
}

const std::initializer_list<IntField<ReplayEnded>> kReplayEnded = {
    {&ReplayEnded::channel, 16},
    {&ReplayEnded::deviceId, 40},
};
// The live-view module posts this to itself, so the code is one of the internal ones and not a
// notification to the GUI.
Inner_Msg_t Encode(const ReplayEnded& p)
{
    return Write(InnerMsgCode::kRealPlaySelfReplayEnded, MSG_KIND_NOTIFY, p, kReplayEnded);
}
bool Decode(const Inner_Msg_t& m, ReplayEnded* out)
{
    return ReadChecked(m, {InnerMsgCode::kRealPlaySelfReplayEnded}, kReplayEnded, {}, out);
}

// A single number at 44. Nothing in the message says which window or device it belongs to, so the
// receiver has to know that already.
const std::initializer_list<IntField<ReplayQueryCount>> kReplayQueryCount = {{&ReplayQueryCount::count, 44}};
Inner_Msg_t Encode(const ReplayQueryCount& p)
{
    return Write(InnerMsgCode::kRealPlaySelfReplayAnswer, MSG_KIND_NOTIFY, p, kReplayQueryCount);
}
bool Decode(const Inner_Msg_t& m, ReplayQueryCount* out)
{
    return ReadChecked(m, {InnerMsgCode::kRealPlaySelfReplayAnswer}, kReplayQueryCount, {}, out);
}

// Carries the login handle and no device id: position 40 stays 0, and the login module has to find
// the device by the handle.
const std::initializer_list<IntField<LoginLost>> kLoginLost = {{&LoginLost::loginId, 44}};
Inner_Msg_t Encode(const LoginLost& p)
{
    return Write(InnerMsgCode::kLoginSelfDisconnected, MSG_KIND_NOTIFY, p, kLoginLost);
}
bool Decode(const Inner_Msg_t& m, LoginLost* out)
{
    return ReadChecked(m, {InnerMsgCode::kLoginSelfDisconnected}, kLoginLost, {}, out);
}

} // namespace InnerMsgCodec

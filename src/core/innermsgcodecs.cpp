#include "core/innermsgcodecs.h"

#include <initializer_list>

namespace InnerMsgCodec {

namespace {

// One field of a payload: the struct member and its byte position in the message.
template <typename T> struct IntField
{
    qint32 T::*member;
    int pos;
};
template <typename T> struct TextField
{
    QByteArray T::*member;
    int block; // 1, 2 or 3
};

char (&Block(Inner_Msg_t& m, int block))[256]
{
    return block == 1 ? m.block1 : block == 2 ? m.block2 : m.block3;
}

const char (&Block(const Inner_Msg_t& m, int block))[256]
{
    return block == 1 ? m.block1 : block == 2 ? m.block2 : m.block3;
}

template <typename T>
Inner_Msg_t Write(qint32 code, qint32 kind, const T& p, std::initializer_list<IntField<T>> ints,
                  std::initializer_list<TextField<T>> texts = {})
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = kind;
    for (const IntField<T>& f : ints)
        m.SetIntAt(f.pos, p.*f.member);
    for (const TextField<T>& f : texts)
        Inner_Msg_t::SetBlockText(Block(m, f.block), p.*f.member);
    return m;
}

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

// The positions of each payload, written once for both directions.
const std::initializer_list<IntField<OpenChannel>> kOpenChannel = {
    {&OpenChannel::channel, 16},   {&OpenChannel::streamType, 20}, {&OpenChannel::family, 24},
    {&OpenChannel::snapshotReason, 28}, {&OpenChannel::windowId, 32}, {&OpenChannel::windowKind, 36},
    {&OpenChannel::deviceId, 40},  {&OpenChannel::snapshot, 44},   {&OpenChannel::windowCode, 48},
    {&OpenChannel::requester, 52}, {&OpenChannel::drawBack, 56},
};
const std::initializer_list<IntField<OpenResult>> kOpenResult = {
    {&OpenResult::channel, 16}, {&OpenResult::result, 20}, {&OpenResult::windowCode, 28},
    {&OpenResult::deviceId, 40}, {&OpenResult::family, 44},
};
const std::initializer_list<IntField<StartReplay>> kStartReplay = {
    {&StartReplay::channel, 16},  {&StartReplay::instant, 20},    {&StartReplay::recordType, 28},
    {&StartReplay::windowId, 32}, {&StartReplay::windowKind, 36}, {&StartReplay::deviceId, 40},
    {&StartReplay::windowCode, 48},
};
const std::initializer_list<IntField<ReplayControl>> kReplayControl = {
    {&ReplayControl::code, 0}, {&ReplayControl::channel, 16}, {&ReplayControl::value, 20},
    {&ReplayControl::deviceId, 40},
};
const std::initializer_list<IntField<ReplayNotice>> kReplayNotice = {
    {&ReplayNotice::code, 0}, {&ReplayNotice::channel, 16}, {&ReplayNotice::value, 20},
    {&ReplayNotice::deviceId, 40}, {&ReplayNotice::playTime, 44},
};
const std::initializer_list<IntField<PlaybackRequest>> kPlaybackRequest = {
    {&PlaybackRequest::code, 0},     {&PlaybackRequest::id, 16},   {&PlaybackRequest::mode, 20},
    {&PlaybackRequest::option, 24},  {&PlaybackRequest::partner, 28}, {&PlaybackRequest::flag, 40},
    {&PlaybackRequest::value, 44},   {&PlaybackRequest::window, 48},
};
const std::initializer_list<TextField<PlaybackRequest>> kPlaybackRequestTexts = {{&PlaybackRequest::path, 1}};
const std::initializer_list<IntField<PlaybackEvent>> kPlaybackEvent = {
    {&PlaybackEvent::event, 16}, {&PlaybackEvent::mode, 20}, {&PlaybackEvent::session, 40},
    {&PlaybackEvent::value, 44}, {&PlaybackEvent::total, 48},
};
const std::initializer_list<IntField<PresetRequest>> kPresetRequest = {
    {&PresetRequest::code, 0},     {&PresetRequest::channel, 16}, {&PresetRequest::speed, 20},
    {&PresetRequest::dwell, 24},   {&PresetRequest::deviceId, 40}, {&PresetRequest::preset, 44},
    {&PresetRequest::window, 828},
};
const std::initializer_list<TextField<PresetRequest>> kPresetRequestTexts = {{&PresetRequest::name, 1}};
const std::initializer_list<IntField<CruiseRequest>> kCruiseRequest = {
    {&CruiseRequest::code, 0},    {&CruiseRequest::channel, 16},  {&CruiseRequest::cruise, 20},
    {&CruiseRequest::preset, 24}, {&CruiseRequest::deviceId, 40}, {&CruiseRequest::dwell, 44},
    {&CruiseRequest::speed, 48},  {&CruiseRequest::index, 52},    {&CruiseRequest::window, 828},
};
const std::initializer_list<IntField<PtzCommand>> kPtzCommand = {
    {&PtzCommand::code, 0},     {&PtzCommand::channel, 16}, {&PtzCommand::command, 20},
    {&PtzCommand::value, 24},   {&PtzCommand::deviceId, 40}, {&PtzCommand::stop, 48},
};
const std::initializer_list<IntField<CloudRequest>> kCloudRequest = {
    {&CloudRequest::code, 0}, {&CloudRequest::value, 16}, {&CloudRequest::flag, 40},
};
const std::initializer_list<TextField<CloudRequest>> kCloudRequestTexts = {
    {&CloudRequest::first, 1}, {&CloudRequest::second, 2}, {&CloudRequest::third, 3},
};

} // namespace

Inner_Msg_t Encode(const OpenChannel& p)
{
    return Write(InnerMsgCode::kOpenChannel, MSG_KIND_NOTIFY, p, kOpenChannel);
}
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

Inner_Msg_t Encode(const PlaybackRequest& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kPlaybackRequest, kPlaybackRequestTexts);
}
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

Inner_Msg_t Encode(const PtzCommand& p)
{
    return Write(p.code, MSG_KIND_REQUEST, p, kPtzCommand);
}
PtzCommand DecodePtzCommand(const Inner_Msg_t& m)
{
    return Read(m, kPtzCommand);
}

Inner_Msg_t Encode(const CloudRequest& p)
{
    return Write(p.code, MSG_KIND_NOTIFY, p, kCloudRequest, kCloudRequestTexts);
}
CloudRequest DecodeCloudRequest(const Inner_Msg_t& m)
{
    return Read(m, kCloudRequest, kCloudRequestTexts);
}

} // namespace InnerMsgCodec

#include "core/innermsgcodecs.h"

namespace InnerMsgCodec {

namespace {

Inner_Msg_t Start(qint32 code, qint32 kind)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = kind;
    return m;
}

} // namespace

Inner_Msg_t Encode(const OpenChannel& p)
{
    Inner_Msg_t m = Start(InnerMsgCode::kOpenChannel, MSG_KIND_NOTIFY);
    m.arg1 = p.channel;
    m.arg2 = p.streamType;
    m.arg3 = p.family;
    m.arg4 = p.snapshotReason;
    m.arg5 = p.windowId;
    m.arg6 = p.windowKind;
    m.deviceId = p.deviceId;
    m.value = p.snapshot;
    m.wndCode = p.windowCode;
    m.arg7 = p.requester;
    m.arg8 = p.drawBack;
    return m;
}

OpenChannel DecodeOpenChannel(const Inner_Msg_t& m)
{
    OpenChannel p;
    p.channel = m.arg1;
    p.streamType = m.arg2;
    p.family = m.arg3;
    p.snapshotReason = m.arg4;
    p.windowId = m.arg5;
    p.windowKind = m.arg6;
    p.deviceId = m.deviceId;
    p.snapshot = m.value;
    p.windowCode = m.wndCode;
    p.requester = m.arg7;
    p.drawBack = m.arg8;
    return p;
}

Inner_Msg_t Encode(const OpenResult& p)
{
    Inner_Msg_t m = Start(NOTIFY_OPEN_RESULT, MSG_KIND_NOTIFY);
    m.arg1 = p.channel;
    m.arg2 = p.result;
    m.arg4 = p.windowCode;
    m.deviceId = p.deviceId;
    m.value = p.family;
    return m;
}

OpenResult DecodeOpenResult(const Inner_Msg_t& m)
{
    OpenResult p;
    p.channel = m.arg1;
    p.result = m.arg2;
    p.windowCode = m.arg4;
    p.deviceId = m.deviceId;
    p.family = m.value;
    return p;
}

Inner_Msg_t Encode(const StartReplay& p)
{
    Inner_Msg_t m = Start(InnerMsgCode::kStartReplay, MSG_KIND_NOTIFY);
    m.arg1 = p.channel;
    m.arg2 = p.instant;
    m.arg4 = p.recordType;
    m.arg5 = p.windowId;
    m.arg6 = p.windowKind;
    m.deviceId = p.deviceId;
    m.wndCode = p.windowCode;
    return m;
}

StartReplay DecodeStartReplay(const Inner_Msg_t& m)
{
    StartReplay p;
    p.channel = m.arg1;
    p.instant = m.arg2;
    p.recordType = m.arg4;
    p.windowId = m.arg5;
    p.windowKind = m.arg6;
    p.deviceId = m.deviceId;
    p.windowCode = m.wndCode;
    return p;
}

Inner_Msg_t Encode(const ReplayControl& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_NOTIFY);
    m.arg1 = p.channel;
    m.arg2 = p.value;
    m.deviceId = p.deviceId;
    return m;
}

ReplayControl DecodeReplayControl(const Inner_Msg_t& m)
{
    ReplayControl p;
    p.code = m.code;
    p.channel = m.arg1;
    p.value = m.arg2;
    p.deviceId = m.deviceId;
    return p;
}

Inner_Msg_t Encode(const ReplayNotice& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_NOTIFY);
    m.arg1 = p.channel;
    m.arg2 = p.value;
    m.deviceId = p.deviceId;
    m.value = p.playTime;
    return m;
}

ReplayNotice DecodeReplayNotice(const Inner_Msg_t& m)
{
    ReplayNotice p;
    p.code = m.code;
    p.channel = m.arg1;
    p.value = m.arg2;
    p.deviceId = m.deviceId;
    p.playTime = m.value;
    return p;
}

Inner_Msg_t Encode(const PlaybackRequest& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_REQUEST);
    m.arg1 = p.id;
    m.arg2 = p.mode;
    m.arg3 = p.option;
    m.arg4 = p.partner;
    m.deviceId = p.flag;
    m.value = p.value;
    m.wndCode = p.window;
    Inner_Msg_t::SetBlockText(m.block1, p.path);
    return m;
}

PlaybackRequest DecodePlaybackRequest(const Inner_Msg_t& m)
{
    PlaybackRequest p;
    p.code = m.code;
    p.id = m.arg1;
    p.mode = m.arg2;
    p.option = m.arg3;
    p.partner = m.arg4;
    p.flag = m.deviceId;
    p.value = m.value;
    p.window = m.wndCode;
    p.path = Inner_Msg_t::BlockText(m.block1);
    return p;
}

Inner_Msg_t Encode(const PlaybackEvent& p)
{
    Inner_Msg_t m = Start(NOTIFY_PLAYBACK_EVENT, MSG_KIND_NOTIFY);
    m.arg1 = p.event;
    m.arg2 = p.mode;
    m.deviceId = p.session;
    m.value = p.value;
    m.wndCode = p.total;
    return m;
}

PlaybackEvent DecodePlaybackEvent(const Inner_Msg_t& m)
{
    PlaybackEvent p;
    p.event = m.arg1;
    p.mode = m.arg2;
    p.session = m.deviceId;
    p.value = m.value;
    p.total = m.wndCode;
    return p;
}

Inner_Msg_t Encode(const PresetRequest& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_REQUEST);
    m.arg1 = p.channel;
    m.arg2 = p.speed;
    m.arg3 = p.dwell;
    m.deviceId = p.deviceId;
    m.value = p.preset;
    Inner_Msg_t::SetBlockText(m.block1, p.name);
    m.contextId = p.window;
    return m;
}

PresetRequest DecodePresetRequest(const Inner_Msg_t& m)
{
    PresetRequest p;
    p.code = m.code;
    p.channel = m.arg1;
    p.speed = m.arg2;
    p.dwell = m.arg3;
    p.deviceId = m.deviceId;
    p.preset = m.value;
    p.name = Inner_Msg_t::BlockText(m.block1);
    p.window = m.contextId;
    return p;
}

Inner_Msg_t Encode(const CruiseRequest& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_REQUEST);
    m.arg1 = p.channel;
    m.arg2 = p.cruise;
    m.arg3 = p.preset;
    m.deviceId = p.deviceId;
    m.value = p.dwell;
    m.wndCode = p.speed;
    m.arg7 = p.index;
    m.contextId = p.window;
    return m;
}

CruiseRequest DecodeCruiseRequest(const Inner_Msg_t& m)
{
    CruiseRequest p;
    p.code = m.code;
    p.channel = m.arg1;
    p.cruise = m.arg2;
    p.preset = m.arg3;
    p.deviceId = m.deviceId;
    p.dwell = m.value;
    p.speed = m.wndCode;
    p.index = m.arg7;
    p.window = m.contextId;
    return p;
}

Inner_Msg_t Encode(const PtzCommand& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_REQUEST);
    m.arg1 = p.channel;
    m.arg2 = p.command;
    m.arg3 = p.value;
    m.deviceId = p.deviceId;
    m.wndCode = p.stop;
    return m;
}

PtzCommand DecodePtzCommand(const Inner_Msg_t& m)
{
    PtzCommand p;
    p.code = m.code;
    p.channel = m.arg1;
    p.command = m.arg2;
    p.value = m.arg3;
    p.deviceId = m.deviceId;
    p.stop = m.wndCode;
    return p;
}

Inner_Msg_t Encode(const CloudRequest& p)
{
    Inner_Msg_t m = Start(p.code, MSG_KIND_NOTIFY);
    m.arg1 = p.value;
    m.deviceId = p.flag;
    Inner_Msg_t::SetBlockText(m.block1, p.first);
    Inner_Msg_t::SetBlockText(m.block2, p.second);
    Inner_Msg_t::SetBlockText(m.block3, p.third);
    return m;
}

CloudRequest DecodeCloudRequest(const Inner_Msg_t& m)
{
    CloudRequest p;
    p.code = m.code;
    p.value = m.arg1;
    p.flag = m.deviceId;
    p.first = Inner_Msg_t::BlockText(m.block1);
    p.second = Inner_Msg_t::BlockText(m.block2);
    p.third = Inner_Msg_t::BlockText(m.block3);
    return p;
}

} // namespace InnerMsgCodec

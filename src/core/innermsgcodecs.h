#pragma once

#include "core/innermsg.h"

#include <QByteArray>

// Payloads of inner messages as plain structs. Encode starts from a zeroed message and writes
// each field at the position its code fixes; Decode reads the same positions back (texts with a
// bounded copy). Sender and receiver both go through these, so a position lives in one place.
namespace InnerMsgCodec {

// 160 (one-way): open a channel in a window.
struct OpenChannel
{
    qint32 deviceId = 0;       // 40
    qint32 channel = 0;        // 16
    qint32 streamType = 0;     // 20
    qint32 family = 0;         // 24: window family (1 live page, 2 alarm, 3 tour, 4 single, 5 e-map)
    qint32 snapshotReason = 0; // 28
    qint32 windowId = 0;       // 32: registry id of the render widget
    qint32 windowKind = 0;     // 36
    qint32 snapshot = 0;       // 44: take a snapshot once open
    qint32 windowCode = 0;     // 48
    qint32 requester = 0;      // 52: requester tag
    qint32 drawBack = 0;       // 56
};
Inner_Msg_t Encode(const OpenChannel& p);
OpenChannel DecodeOpenChannel(const Inner_Msg_t& m);

// Notification 3: result of an open.
struct OpenResult
{
    qint32 deviceId = 0;   // 40
    qint32 channel = 0;    // 16
    qint32 result = 0;     // 20
    qint32 windowCode = 0; // 28
    qint32 family = 0;     // 44
    qint32 detail = 0;     // 24: the SDK's detail of a failure, for its text
};
Inner_Msg_t Encode(const OpenResult& p);
OpenResult DecodeOpenResult(const Inner_Msg_t& m);

// 173 (one-way): start instant replay in a live window.
struct StartReplay
{
    qint32 deviceId = 0;   // 40
    qint32 channel = 0;    // 16
    qint32 instant = 0;    // 20: 1 from the live page
    qint32 recordType = 0; // 28
    qint32 windowId = 0;   // 32
    qint32 windowKind = 0; // 36
    qint32 windowCode = 0; // 48
};
Inner_Msg_t Encode(const StartReplay& p);
StartReplay DecodeStartReplay(const Inner_Msg_t& m);

// 174, 175, 176 (one-way): end, pause/resume or seek an instant replay.
struct ReplayControl
{
    qint32 code = InnerMsgCode::kEndReplay;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 value = 0;    // 20: pause (0/1) for 175, position in thousandths for 176
};
Inner_Msg_t Encode(const ReplayControl& p);
ReplayControl DecodeReplayControl(const Inner_Msg_t& m);

// Notifications 29 (started), 30 (ended), 31 (no recording), 32 (progress) of an instant replay.
struct ReplayNotice
{
    qint32 code = NOTIFY_REPLAY_STARTED;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 value = 0;    // 20: window code for 29 and 31, 0 for 30, position in thousandths for 32
    qint32 playTime = 0; // 44: seconds since 1970, 32 only
};
Inner_Msg_t Encode(const ReplayNotice& p);
ReplayNotice DecodeReplayNotice(const Inner_Msg_t& m);

// Playback modes of the playback requests (+20).
enum PlaybackMode : qint32 {
    kRemoteFile = 0,
    kRemoteTime = 1,
    kDownloadFile = 2,
    kDownloadTime = 3
};

// 402..407: requests to the playback module. Which fields a code reads is noted per field.
struct PlaybackRequest
{
    qint32 code = InnerMsgCode::kPlaybackQuery;
    qint32 id = 0;      // 16: query, session or request id
    qint32 mode = 0;    // 20: PlaybackMode (407: 0 a played record, else a time request)
    qint32 option = 0;  // 24: 403 follower, 404 keep the window, 407 control code
    qint32 partner = 0; // 28: partner window, -1 none (404, 405, 406)
    qint32 flag = 0;    // 40: 402 flag, 403 stream, 404 stop, 405 pause, 406 restart
    qint32 value = 0;   // 44: 404 next session, 406 position, 407 value
    qint32 window = 0;  // 48
    QByteArray path;    // 60: local file of a download (UTF-8)
};
Inner_Msg_t Encode(const PlaybackRequest& p);
PlaybackRequest DecodePlaybackRequest(const Inner_Msg_t& m);

// Notification 9: an event of a playback or download session.
enum PlaybackEventKind : qint32 {
    kEventProgress = 3,
    kEventFailed = 7
};
struct PlaybackEvent
{
    qint32 event = 0;   // 16: PlaybackEventKind, others by the session
    qint32 mode = 0;    // 20: PlaybackMode of the session
    qint32 session = 0; // 40: session or request id
    qint32 value = 0;   // 44: progress, or the value of the event
    qint32 total = 0;   // 48
};
Inner_Msg_t Encode(const PlaybackEvent& p);
PlaybackEvent DecodePlaybackEvent(const Inner_Msg_t& m);

// 252 (read presets), 253 (save preset), 254 (delete preset), 255 (read cruises).
struct PresetRequest
{
    qint32 code = InnerMsgCode::kReadPresets;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 speed = 0;    // 20: 253
    qint32 dwell = 0;    // 24: 253
    qint32 preset = 0;   // 44: 253, 254
    QByteArray name;     // 60: 253, 254 (UTF-8)
    qint32 window = 0;   // 828: the sender's window, echoed by the reply
    qint32 fetch = 0;    // 28: 1 when the PTZ panel asks for a list the store lacks (252); not read
};
Inner_Msg_t Encode(const PresetRequest& p);
PresetRequest DecodePresetRequest(const Inner_Msg_t& m);

// 256 (add cruise point), 257 (delete cruise point), 258 (clear cruise).
struct CruiseRequest
{
    qint32 code = InnerMsgCode::kClearCruise;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 cruise = 0;   // 20
    qint32 preset = 0;   // 24: 256, 257
    qint32 dwell = 0;    // 44: 256
    qint32 speed = 0;    // 48: 256
    qint32 index = 0;    // 52: point index, 256 and 257
    qint32 window = 0;   // 828
};
Inner_Msg_t Encode(const CruiseRequest& p);
CruiseRequest DecodeCruiseRequest(const Inner_Msg_t& m);

// 259 (move), 260 (lens), 261 (PTZ function).
struct PtzCommand
{
    qint32 code = InnerMsgCode::kPtzMove;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 command = 0;  // 20: PTZ command
    qint32 value = 0;    // 24: speed, or the function's value
    qint32 stop = 0;     // 48
};
Inner_Msg_t Encode(const PtzCommand& p);
PtzCommand DecodePtzCommand(const Inner_Msg_t& m);

// 207..218 (one-way): cloud account and cloud device requests. Texts are UTF-8, cut to fit.
struct CloudRequest
{
    qint32 code = InnerMsgCode::kCloudLogin;
    QByteArray first;  // 60: account, cloud device id or device address
    QByteArray second; // 316: password, device name or account to share with
    QByteArray third;  // 572: verification code, or the third text of a share
    qint32 value = 0;  // 16: the number of a share (215)
    qint32 flag = 0;   // 40: 216 also logs P2P devices in when not 0
};
Inner_Msg_t Encode(const CloudRequest& p);
CloudRequest DecodeCloudRequest(const Inner_Msg_t& m);

// The kinds below decode with a check: Decode(m, &out) returns false, leaving out untouched, for
// a code that is not of the kind or a text that fills its block without an end. The receiver
// logs the message with Dropped() and goes on without it.
int Dropped(const Inner_Msg_t& m);

// 152: close a window's stream.
struct CloseWindowRequest
{
    qint32 deviceId = 0;       // 40
    qint32 channel = 0;        // 16
    qint32 windowCode = 0;     // 20: window address, echoed to the handle
    qint32 closeRecording = 0; // 24
    qint32 family = 0;         // 28: play type of the window (0 counts as the live page)
    qint32 windowId = 0;       // 32: registry id of the render widget
    qint32 closeValue = 0;     // 36: handed to the session's close
};
Inner_Msg_t Encode(const CloseWindowRequest& p);
bool Decode(const Inner_Msg_t& m, CloseWindowRequest* out);

// 153 (close channel), 157 (start record), 158 (stop record), 159 (main <-> sub stream).
struct ChannelRequest
{
    qint32 code = InnerMsgCode::kStopRecord;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 value = 0;    // 20: 157 record kind, 159 window address
    qint32 window = 0;   // 828: 157, 158 window address, echoed by the reply
};
Inner_Msg_t Encode(const ChannelRequest& p);
bool Decode(const Inner_Msg_t& m, ChannelRequest* out);

// 154: close every stream of a device, then maybe log it out.
enum AfterClose : qint32 {
    kAfterCloseNothing = 0,
    kAfterCloseLogout = 1,
    kAfterCloseRestart = 2
};
struct CloseDeviceRequest
{
    qint32 deviceId = 0;   // 40
    qint32 after = 0;      // 16: AfterClose
    qint32 logoutArg = 0;  // 20: handed on to the logout
    qint32 logoutFlag = 0; // 44: handed on to the logout
};
Inner_Msg_t Encode(const CloseDeviceRequest& p);
bool Decode(const Inner_Msg_t& m, CloseDeviceRequest* out);

// 156: swap the streams of two live windows. The reply echoes both addresses (40, 44).
struct SwapWindowsRequest
{
    qint32 deviceA = 0;  // 16
    qint32 deviceB = 0;  // 20
    qint32 channelA = 0; // 24
    qint32 channelB = 0; // 28
    qint32 windowA = 0;  // 32: registry ids of the render widgets
    qint32 windowB = 0;  // 36
    qint32 addressA = 0; // 40
    qint32 addressB = 0; // 44
};
Inner_Msg_t Encode(const SwapWindowsRequest& p);
bool Decode(const Inner_Msg_t& m, SwapWindowsRequest* out);

// 162 (one-way): take a snapshot of a channel.
struct SnapshotRequest
{
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 reason = 0;   // 20: 14 by hand, else the alarm's reason
    qint32 family = 0;   // 24: play type of the window
    qint32 format = 0;   // 44: picture format
    QByteArray path;     // 60: file chosen by the page (UTF-8), empty for a generated name
    qint32 when = 0;     // 28: the click's time (seconds since 1970); 0: when the module takes it
};
Inner_Msg_t Encode(const SnapshotRequest& p);
bool Decode(const Inner_Msg_t& m, SnapshotRequest* out);

// 163 (sound on), 164 (sound off), 167 (set volume), 168 (read volume), one-way.
struct ChannelValue
{
    qint32 code = InnerMsgCode::kReadVolume;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 value = 0;    // 20: 163 sound flag, 164 1, 167 volume
};
Inner_Msg_t Encode(const ChannelValue& p);
bool Decode(const Inner_Msg_t& m, ChannelValue* out);

// 165 (set colour), 166 (read colour), one-way.
struct ColorRequest
{
    qint32 code = InnerMsgCode::kReadColor;
    qint32 deviceId = 0;   // 40
    qint32 channel = 0;    // 16
    qint32 brightness = 0; // 20
    qint32 contrast = 0;   // 24
    qint32 saturation = 0; // 828
    qint32 hue = 0;        // 8
};
Inner_Msg_t Encode(const ColorRequest& p);
bool Decode(const Inner_Msg_t& m, ColorRequest* out);

// 169 (draw a rectangle), 170 (zoom into a region), one-way. Corners in widget pixels.
struct RegionRequest
{
    qint32 code = InnerMsgCode::kZoom;
    qint32 deviceId = 0;   // 40
    qint32 channel = 0;    // 16
    qint32 streamType = 0; // 20
    qint32 zoomIn = 0;     // 24: 170, 1 when dragged left to right
    qint32 windowId = 0;   // 32
    qint32 windowCode = 0; // 48
    qint32 page = 0;       // 56: 169
    qint32 x1 = 0;         // 60
    qint32 y1 = 0;         // 64
    qint32 x2 = 0;         // 316
    qint32 y2 = 0;         // 320
};
Inner_Msg_t Encode(const RegionRequest& p);
bool Decode(const Inner_Msg_t& m, RegionRequest* out);

// Notifications 6 (stream broken), 7 (stalled), 8 (flowing again) of a channel's stream.
struct StreamNotice
{
    qint32 code = NOTIFY_STREAM_BROKEN;
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 44
    qint32 result = 0;   // 12: 6, the SDK's result
    qint32 broken = 0;   // 16: 6, 1 when the SDK reported the end
    qint32 error = 0;    // 20: 6, the mapped SDK status
    qint32 playback = 0; // 48: 1 for a playback stream, 0 for live
    // 24: a stall: 1 while the stream has sent nothing since it was opened (still connecting)
    qint32 connecting = 0;
};
Inner_Msg_t Encode(const StreamNotice& p);
bool Decode(const Inner_Msg_t& m, StreamNotice* out);

// Why a local recording file was closed.
enum RecordCloseReason : qint32 {
    kRecordCloseAsked = 0,       // a stop, a close or a logout the operator asked for
    kRecordCloseRotation = 1,    // the pack interval ended it; the next file goes on
    kRecordCloseDiskFull = 2,    // the record folder's disk is full
    kRecordCloseStreamLost = 3,  // the stream broke off or the device dropped
    kRecordCloseNoNextFile = 4,  // at a rotation or stream switch the next file could not start
    kRecordCloseWriteFailed = 5, // its file could not be written on: it ends where the write failed
    kRecordCloseDiskAway = 6,    // the next file could not start: the record folder's disk is not there
};

// Notification 12: a local recording file was closed.
struct RecordClosed
{
    qint32 deviceId = 0;  // 40
    qint32 channel = 0;   // 16
    qint32 reason = 0;    // 20: a RecordCloseReason
    qint32 result = 0;    // 12: 0 shows the file in a tip
    qint32 startTime = 0; // 44: seconds since 1970
    qint32 stopTime = 0;  // 48
    QByteArray fileName;  // 60 (UTF-8)
    QByteArray folder;    // 316 (UTF-8)
    qint32 elsewhere = 0; // 24: another file is at its path now (its disk was taken away meanwhile)
    qint32 heldKb = 0;    // 28: what the recorded file holds wherever it is, in KB (0: not known)
};
Inner_Msg_t Encode(const RecordClosed& p);
bool Decode(const Inner_Msg_t& m, RecordClosed* out);

// Notification 14: the decoder volume of a channel.
struct WindowVolume
{
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 level = 0;    // 20
};
Inner_Msg_t Encode(const WindowVolume& p);
bool Decode(const Inner_Msg_t& m, WindowVolume* out);

// Notification 16: a snapshot was taken (or failed); the text is the picture's path.
struct TipText
{
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 reason = 0;   // 20: the snapshot's reason
    qint32 result = 0;   // 12: a SnapshotResult
    qint32 when = 0;     // 44: seconds since 1970
    QByteArray text;     // 60 (UTF-8): the picture's path; kSnapshotFolderAway: the operator's words
};
enum SnapshotResult : qint32 {
    kSnapshotTaken = 0,
    kSnapshotFailed = -1,
    kSnapshotFolderAway = -2, // nothing written: the picture folder's disk is away, or its mark refused
};
Inner_Msg_t Encode(const TipText& p);
bool Decode(const Inner_Msg_t& m, TipText* out);

// Notification 18: the picture colours of a channel.
struct WindowColor
{
    qint32 deviceId = 0;   // 40
    qint32 channel = 0;    // 16
    qint32 brightness = 0; // 20
    qint32 contrast = 0;   // 24
    qint32 saturation = 0; // 28
    qint32 hue = 0;        // 44
};
Inner_Msg_t Encode(const WindowColor& p);
bool Decode(const Inner_Msg_t& m, WindowColor* out);

// 202: log a device in. The reply carries the request back.
struct LoginRequest
{
    qint32 deviceId = 0; // 40
    qint32 quiet = 0;    // 16: 1 for a tour's login, whose failure is not logged
    qint32 context = 0;  // 828: the parked request the login is for, 0 for none
    // 20: 1 when the operator asked for the login itself (Log in); the only login that may go out
    // with credentials the device has refused. Heard from the user interface only.
    qint32 asked = 0;
};
Inner_Msg_t Encode(const LoginRequest& p);
bool Decode(const Inner_Msg_t& m, LoginRequest* out);

// 203 (put on the retry list), 204 (take off it), 205 (refresh the state), 206 (log out),
// 219 (log out by command), one-way.
struct LoginControl
{
    qint32 code = InnerMsgCode::kLogoutDevice;
    qint32 deviceId = 0; // 40
    qint32 session = 0;  // 44: 206, login handle of the session to end (0: the device's own)
    qint32 subKind = 0;  // 20: 206, SDK family of that session, or 16 for the answer to a disconnect
};
Inner_Msg_t Encode(const LoginControl& p);
bool Decode(const Inner_Msg_t& m, LoginControl* out);

// 262 (read a configuration block), 263 (write one). Buffers travel as registry ids; the reply
// carries the request back.
struct ConfigRequest
{
    qint32 code = InnerMsgCode::kReadConfig;
    qint32 deviceId = 0; // 40
    qint32 extra = 0;    // 16: handed to the SDK as its value
    qint32 channel = 0;  // 20
    qint32 output = 0;   // 32: 262 buffer the block is read into, 263 data to write (0: none)
    qint32 input = 0;    // 36: 262 input buffer (0: none)
    qint32 command = 0;  // 44: configuration type
};
Inner_Msg_t Encode(const ConfigRequest& p);
bool Decode(const Inner_Msg_t& m, ConfigRequest* out);

// 264 (read channel names), 265 (write them), 267 (read decoder outputs), 268 (write one),
// 270 (read the display block).
struct TableRequest
{
    qint32 code = InnerMsgCode::kReadChannelNames;
    qint32 deviceId = 0; // 40
    qint32 index = 0;    // 44: 267, 268 output index (267 below 0: the whole table)
    qint32 table = 0;    // 32: 265, 267 registry id of the table (265 0: the store's); 268 the value
};
Inner_Msg_t Encode(const TableRequest& p);
bool Decode(const Inner_Msg_t& m, TableRequest* out);

// 269: show a channel of another device on a decoder output.
struct VideoWallLink
{
    qint32 deviceId = 0;      // 40: the decoder
    qint32 output = 0;        // 44: its output index
    qint32 sourceDevice = 0;  // 48
    qint32 sourceChannel = 0; // 52
};
Inner_Msg_t Encode(const VideoWallLink& p);
bool Decode(const Inner_Msg_t& m, VideoWallLink* out);

// Reply to 269 and 270: the display block's window count (0 after a link).
struct DisplayAnswer
{
    qint32 code = InnerMsgCode::kReadDisplayBlock;
    qint32 deviceId = 0; // 40
    qint32 count = 0;    // 20
};
bool Decode(const Inner_Msg_t& m, DisplayAnswer* out);
// Writes the answer's fields into the reply, which carries the rest of the request back.
void Encode(const DisplayAnswer& p, Inner_Msg_t* reply);

// 271: set a decoder's display mode.
struct DisplayModeRequest
{
    qint32 deviceId = 0; // 40
    qint32 mode = 0;     // 16: 1 one channel, else all channels
    qint32 channel = 0;  // 20: the channel of mode 1
};
Inner_Msg_t Encode(const DisplayModeRequest& p);
bool Decode(const Inner_Msg_t& m, DisplayModeRequest* out);

// 273: switch an alarm output. The reply carries the request back.
struct AlarmOutputRequest
{
    qint32 deviceId = 0; // 40
    qint32 on = 0;       // 16
    qint32 output = 0;   // 20
    qint32 type = 0;     // 44: only 1 is switched
};
Inner_Msg_t Encode(const AlarmOutputRequest& p);
bool Decode(const Inner_Msg_t& m, AlarmOutputRequest* out);

// 276 (one-way): a mouse event in a decoder's own picture, in its stream's pixels.
struct MouseClickRequest
{
    qint32 deviceId = 0; // 40
    qint32 x = 0;        // 16
    qint32 y = 0;        // 20
    qint32 message = 0;  // 24: the window's mouse message
    qint32 param = 0;    // 28: its button state
};
Inner_Msg_t Encode(const MouseClickRequest& p);
bool Decode(const Inner_Msg_t& m, MouseClickRequest* out);

// 277: upgrade a device's firmware from a file, or from the upgrade server when the path is empty.
struct UpgradeRequest
{
    qint32 deviceId = 0; // 40
    qint32 route = 0;    // 32: registry id of the host told about the progress
    QByteArray path;     // 60 (UTF-8)
};
Inner_Msg_t Encode(const UpgradeRequest& p);
bool Decode(const Inner_Msg_t& m, UpgradeRequest* out);

// 278 (one-way): set a device's clock to the computer's.
struct SyncClockRequest
{
    qint32 deviceId = 0; // 40
};
Inner_Msg_t Encode(const SyncClockRequest& p);
bool Decode(const Inner_Msg_t& m, SyncClockRequest* out);

// 279 (one-way): search the LAN for devices.
struct LanSearchRequest
{
    qint32 first = 0;  // 16
    qint32 filter = 0; // 20: SDK number to search with, or every SDK
};
Inner_Msg_t Encode(const LanSearchRequest& p);
bool Decode(const Inner_Msg_t& m, LanSearchRequest* out);

// 352 (start talking to a device), 353 (stop), 354 (the device is gone: end any talk).
struct TalkRequest
{
    qint32 code = InnerMsgCode::kStartTalk;
    qint32 deviceId = 0;  // 40
    qint32 audioType = 0; // 16: 352, the device channel whose audio type is used
};
Inner_Msg_t Encode(const TalkRequest& p);
bool Decode(const Inner_Msg_t& m, TalkRequest* out);

// 274 (change a device's network after a login of its own), 275 (change it over the LAN, the
// device found by its MAC). Block 1 carries the SDK's network record unchanged, block 2 the
// login record field by field. The reply carries the request back.
constexpr int kNetConfigureSize = 112; // network record of 274
constexpr int kNetCommonSize = 144;    // network record of 275
constexpr int kLoginInfoSize = 164;    // login record in block 2
constexpr int kLoginAddressSize = 20;
constexpr int kLoginUserSize = 64;
constexpr int kLoginPasswordSize = 64;
struct NetworkChange
{
    qint32 code = InnerMsgCode::kNetworkChangeOverNet;
    QByteArray network;  // 60: the record, NetworkSize() bytes (longer is cut, shorter zero-filled)
    qint32 token = 0;    // 316: the sender's mark, to know its own reply
    qint32 row = 0;      // 320: the sender's row of the device
    qint32 sdkNo = 0;    // 324
    QByteArray address;  // 328: 20 bytes with the end
    qint32 port = 0;     // 348
    QByteArray userName; // 352: 64 bytes with the end
    QByteArray password; // 416: 64 bytes with the end

    int NetworkSize() const
    {
        return code == InnerMsgCode::kNetworkChangeWithLogin ? kNetConfigureSize : kNetCommonSize;
    }
};
Inner_Msg_t Encode(const NetworkChange& p);
bool Decode(const Inner_Msg_t& m, NetworkChange* out);

// Notification 2: a device raised or ended an alarm.
struct AlarmEvent
{
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 type = 0;     // 20: alarm type of the device report
    qint32 state = 0;    // 24: 1 started, 0 ended
    qint32 time = 0;     // 44: seconds since 1970 (read unsigned)
};
Inner_Msg_t Encode(const AlarmEvent& p);
bool Decode(const Inner_Msg_t& m, AlarmEvent* out);

// Notification 4: an armed alarm's linkage is to run; the handle context holds what to do.
struct ArmingReport
{
    qint32 context = 0; // 16: handle context id
    qint32 state = 0;   // 24: 1 started, 0 ended
};
Inner_Msg_t Encode(const ArmingReport& p);
bool Decode(const Inner_Msg_t& m, ArmingReport* out);

// Notification 5: a line for the alarm log, or for the operation log when the type is
// kOperationLog.
constexpr qint32 kOperationLog = 10;
struct LogNotice
{
    qint32 deviceId = 0;  // 40
    qint32 channel = 0;   // 16
    qint32 type = 0;      // 20: alarm type, or kOperationLog
    qint32 time = 0;      // 44: seconds since 1970
    qint32 fromAlarm = 0; // 48: 1 when the alarm check wrote it
    QByteArray text;      // 60: operation text or language key (UTF-8)
};
Inner_Msg_t Encode(const LogNotice& p);
bool Decode(const Inner_Msg_t& m, LogNotice* out);

// 101 (the GUI lost a device), and what the router makes of it for the modules: 171 (live view
// closes its streams), 354 (talk ends), one-way.
struct DeviceGone
{
    qint32 code = InnerMsgCode::kDeviceDisconnected;
    qint32 deviceId = 0; // 40
};
Inner_Msg_t Encode(const DeviceGone& p);
bool Decode(const Inner_Msg_t& m, DeviceGone* out);

// 272: read a channel's probe block, logging the device in first when needed. No screen sends it;
// the module still answers it and the device handle replays the open parked with it.
struct ProbeRequest
{
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
    qint32 context = 0;  // 828: the parked open to replay with the reply, 0 for none
};
Inner_Msg_t Encode(const ProbeRequest& p);
bool Decode(const Inner_Msg_t& m, ProbeRequest* out);

// Notifications 1 (a device's login state changed), 10 (its login details changed, to be saved),
// 17 (its online state changed).
struct DeviceState
{
    qint32 code = NOTIFY_LOGIN_STATE;
    qint32 deviceId = 0; // 40
    qint32 session = 0;  // 44: 1, login handle of the session that ended (0: none)
};
Inner_Msg_t Encode(const DeviceState& p);
bool Decode(const Inner_Msg_t& m, DeviceState* out);

// Notification 11: a LAN search finished.
struct LanSearchResult
{
    qint32 result = 0; // 12
    qint32 count = 0;  // 16: devices found
    qint32 sdkNo = 0;  // 20: the SDK searched with
};
Inner_Msg_t Encode(const LanSearchResult& p);
bool Decode(const Inner_Msg_t& m, LanSearchResult* out);

// Reply to 402: the query's result, written over the id (+16) of the request it carries back.
struct PlaybackQueryAnswer
{
    qint32 result = 0; // 16: 0 found, -1 failed
};
bool Decode(const Inner_Msg_t& m, PlaybackQueryAnswer* out);
void Encode(const PlaybackQueryAnswer& p, Inner_Msg_t* reply);

// Notification 15: a stream needs its decode password. Live ports name the window showing them.
struct DecodePasswordNotice
{
    qint32 port = 0;   // 16: decode port (playback ports from the playback base up)
    qint32 window = 0; // 32: id of the window that shows a live port, 0 for none
    qint32 value = 0;  // 40: what the player reported
};
Inner_Msg_t Encode(const DecodePasswordNotice& p);
bool Decode(const Inner_Msg_t& m, DecodePasswordNotice* out);

// Notifications of the cloud side: 19..27 (results of cloud requests), 28 (cloud device state),
// 33 (P2P import), 34 (Cirrus login).
struct CloudResult
{
    qint32 code = NOTIFY_CLOUD_LOGIN_RESULT;
    qint32 result = 0; // 40: result, state, or 1 for a Cirrus login that worked
    qint32 value = 0;  // 44: Cirrus login error
};
Inner_Msg_t Encode(const CloudResult& p);
bool Decode(const Inner_Msg_t& m, CloudResult* out);

// 199: the live-view module tells itself that an instant replay ended.
struct ReplayEnded
{
    qint32 deviceId = 0; // 40
    qint32 channel = 0;  // 16
};
Inner_Msg_t Encode(const ReplayEnded& p);
bool Decode(const Inner_Msg_t& m, ReplayEnded* out);

// 198: the live-view module tells itself how many records the replay query found.
struct ReplayQueryCount
{
    qint32 count = 0; // 44: negative when the query failed
};
Inner_Msg_t Encode(const ReplayQueryCount& p);
bool Decode(const Inner_Msg_t& m, ReplayQueryCount* out);

// 248: the login module tells itself that the SDK lost a login.
struct LoginLost
{
    qint32 loginId = 0; // 44
};
Inner_Msg_t Encode(const LoginLost& p);
bool Decode(const Inner_Msg_t& m, LoginLost* out);

} // namespace InnerMsgCodec

Q_DECLARE_METATYPE(InnerMsgCodec::NetworkChange)

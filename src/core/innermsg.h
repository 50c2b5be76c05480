#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// The record exchanged between the pages and the logic layer. Its byte positions are fixed
// like a wire format: every page and module reads fields by position. It holds no memory
// addresses; objects and buffers travel as ids of CObjectRegistry. A default-constructed
// message is all zero, which is what every sender must start from.
struct Inner_Msg_t
{
    qint32 code = 0;       // 0: what the message is about
    qint32 kind = 0;       // 4: InnerMsgKind
    qint32 seqId = 0;      // 8: set by the requester, echoed by the reply
    qint32 result = 0;     // 12: handler result in a reply
    qint32 arg1 = 0;       // 16: channel, window index or sub-command
    qint32 arg2 = 0;       // 20: stream type, alarm type, SDK number, flag
    qint32 arg3 = 0;       // 24
    qint32 arg4 = 0;       // 28
    qint32 arg5 = 0;       // 32
    qint32 arg6 = 0;       // 36
    qint32 deviceId = 0;   // 40: device record id of the data store
    qint32 value = 0;      // 44: status, login handle, seconds since 1970
    qint32 wndCode = 0;    // 48: window code or flag
    qint32 arg7 = 0;       // 52
    qint32 arg8 = 0;       // 56
    char block1[256] = {}; // 60: text or record
    char block2[256] = {}; // 316
    char block3[256] = {}; // 572
    qint32 contextId = 0;  // 828: parked message of the sender, 0 for none

    static constexpr int kSize = 832;
    static constexpr int kBlockSize = 256;

    // 32-bit field at a byte position (a multiple of 4 below 832); 0 / false when out of range.
    qint32 IntAt(int pos) const;
    bool SetIntAt(int pos, qint32 v);

    // Bounded, terminated copy into a 256-byte block, cut on a UTF-8 character boundary.
    static void SetBlockText(char (&block)[256], const QByteArray& utf8);
    static QByteArray BlockText(const char (&block)[256]);
};

static_assert(sizeof(Inner_Msg_t) == 832, "Inner_Msg_t must stay 832 bytes");
static_assert(offsetof(Inner_Msg_t, code) == 0);
static_assert(offsetof(Inner_Msg_t, kind) == 4);
static_assert(offsetof(Inner_Msg_t, seqId) == 8);
static_assert(offsetof(Inner_Msg_t, result) == 12);
static_assert(offsetof(Inner_Msg_t, arg1) == 16);
static_assert(offsetof(Inner_Msg_t, arg2) == 20);
static_assert(offsetof(Inner_Msg_t, arg3) == 24);
static_assert(offsetof(Inner_Msg_t, arg4) == 28);
static_assert(offsetof(Inner_Msg_t, arg5) == 32);
static_assert(offsetof(Inner_Msg_t, arg6) == 36);
static_assert(offsetof(Inner_Msg_t, deviceId) == 40);
static_assert(offsetof(Inner_Msg_t, value) == 44);
static_assert(offsetof(Inner_Msg_t, wndCode) == 48);
static_assert(offsetof(Inner_Msg_t, arg7) == 52);
static_assert(offsetof(Inner_Msg_t, arg8) == 56);
static_assert(offsetof(Inner_Msg_t, block1) == 60);
static_assert(offsetof(Inner_Msg_t, block2) == 316);
static_assert(offsetof(Inner_Msg_t, block3) == 572);
static_assert(offsetof(Inner_Msg_t, contextId) == 828);

// The unit held by the layer's queues, pending tables and context stores. Never leaves the layer.
struct Inner_Envelope_t
{
    Inner_Msg_t msg;
    qint32 source = 0; // module_type of the sender
    qint32 dest = 0;   // module_type of the receiver
};

static_assert(sizeof(Inner_Envelope_t) == 840, "Inner_Envelope_t must stay 840 bytes");
static_assert(offsetof(Inner_Envelope_t, source) == 832);
static_assert(offsetof(Inner_Envelope_t, dest) == 836);

enum InnerMsgKind : qint32 {
    MSG_KIND_REQUEST = 0, // a reply is expected
    MSG_KIND_REPLY = 1,
    MSG_KIND_NOTIFY = 2, // one-way
};

enum module_type : qint32 {
    MODULE_ROUTER = 0,
    MODULE_REALPLAY = 1,
    MODULE_TALK = 2,
    MODULE_PLAYBACK = 3,
    MODULE_CONFIGURE = 4,
    MODULE_UNUSED = 5,
    MODULE_GUI = 6,
    MODULE_LOGIN = 7,
};

// Every code the program sends into the layer, by range (the range decides the module), and the
// codes a module posts to itself. New codes are appended to their family.
namespace InnerMsgCode {
constexpr qint32 kDeviceDisconnected = 101; // from the GUI, handled by the router

// Live view (module 1).
constexpr qint32 kRealPlayFirst = 152;
constexpr qint32 kRealPlayLast = 199;
constexpr qint32 kCloseWindow = 152;
constexpr qint32 kCloseChannel = 153;
constexpr qint32 kCloseDevice = 154;
constexpr qint32 kSwapWindows = 156;
constexpr qint32 kStartRecord = 157;
constexpr qint32 kStopRecord = 158;
constexpr qint32 kToggleStream = 159; // main <-> sub stream
constexpr qint32 kOpenChannel = 160;  // open a channel in a window
constexpr qint32 kSnapshot = 162;
constexpr qint32 kSoundOn = 163;
constexpr qint32 kSoundOff = 164;
constexpr qint32 kSetColor = 165;
constexpr qint32 kReadColor = 166;
constexpr qint32 kSetVolume = 167;
constexpr qint32 kReadVolume = 168;
constexpr qint32 kDrawRect = 169;
constexpr qint32 kZoom = 170;
constexpr qint32 kRealPlayCloseDevice = 171; // router -> live view
constexpr qint32 kStartReplay = 173;         // instant replay
constexpr qint32 kEndReplay = 174;
constexpr qint32 kPauseReplay = 175;
constexpr qint32 kSeekReplay = 176;
// Posted by the live-view module to itself; accepted only from itself.
constexpr qint32 kRealPlaySelfStreamMessage = 195;
constexpr qint32 kRealPlaySelfCheckStreams = 196;
constexpr qint32 kRealPlaySelfCheckRecordings = 197;
constexpr qint32 kRealPlaySelfReplayAnswer = 198;
constexpr qint32 kRealPlaySelfReplayEnded = 199;

// Device login and cloud accounts (module 7).
constexpr qint32 kLoginFirst = 202;
constexpr qint32 kLoginLast = 249;
constexpr qint32 kLoginDevice = 202;
constexpr qint32 kAddRetryLogin = 203;    // put the device on the retry list
constexpr qint32 kRemoveRetryLogin = 204; // take it off the retry list
constexpr qint32 kRefreshLoginState = 205;
constexpr qint32 kLogoutDevice = 206;
constexpr qint32 kCloudLogin = 207;
constexpr qint32 kCloudRegister = 208;
constexpr qint32 kCloudRegisterCheck = 209;
constexpr qint32 kCloudForgetPassword = 210;
constexpr qint32 kCloudForgetPasswordCheck = 211;
constexpr qint32 kCloudAddDevice = 212;
constexpr qint32 kCloudDeleteDevice = 213;
constexpr qint32 kCloudEditDevice = 214;
constexpr qint32 kCloudShareDevice = 215;
constexpr qint32 kCloudDeviceState = 216;
constexpr qint32 kKoraImport = 217;
constexpr qint32 kCirrusLogin = 218;
constexpr qint32 kCloudFirst = kCloudLogin;
constexpr qint32 kCloudLast = kCirrusLogin;
constexpr qint32 kLogoutByCommand = 219;
constexpr qint32 kLoginSelfDisconnected = 248; // posted by the login module to itself

// Configuration and PTZ (module 4).
constexpr qint32 kConfigureFirst = 252;
constexpr qint32 kConfigureLast = 349;
constexpr qint32 kReadPresets = 252;
constexpr qint32 kSavePreset = 253;
constexpr qint32 kDeletePreset = 254;
constexpr qint32 kReadCruises = 255;
constexpr qint32 kAddCruisePoint = 256;
constexpr qint32 kDeleteCruisePoint = 257;
constexpr qint32 kClearCruise = 258;
constexpr qint32 kPtzMove = 259;
constexpr qint32 kPtzLens = 260;
constexpr qint32 kPtzFunction = 261;
constexpr qint32 kReadConfig = 262;
constexpr qint32 kWriteConfig = 263;
constexpr qint32 kReadChannelNames = 264;
constexpr qint32 kWriteChannelNames = 265;
constexpr qint32 kConfigReserved = 266; // no handler; its reply (result -1) still reaches the handle
constexpr qint32 kReadDecoderOutputs = 267;
constexpr qint32 kWriteDecoderOutput = 268;
constexpr qint32 kLinkVideoWall = 269;
constexpr qint32 kReadDisplayBlock = 270;
constexpr qint32 kSetDisplayMode = 271;
constexpr qint32 kProbe = 272;
constexpr qint32 kAlarmOutput = 273;
constexpr qint32 kNetworkChangeWithLogin = 274;
constexpr qint32 kNetworkChangeOverNet = 275;
constexpr qint32 kMouseClick = 276;
constexpr qint32 kUpgrade = 277;
constexpr qint32 kSyncClock = 278;
constexpr qint32 kLanSearch = 279;

// Voice talk (module 2).
constexpr qint32 kTalkFirst = 352;
constexpr qint32 kTalkLast = 399;
constexpr qint32 kStartTalk = 352;
constexpr qint32 kStopTalk = 353;
constexpr qint32 kTalkCloseDevice = 354; // router -> talk

// Playback and download (module 3).
constexpr qint32 kPlaybackFirst = 402;
constexpr qint32 kPlaybackLast = 499;
// Playback requests of the GUI (the reply carries the same code).
constexpr qint32 kPlaybackQuery = 402;
constexpr qint32 kPlaybackOpen = 403;
constexpr qint32 kPlaybackClose = 404;
constexpr qint32 kPlaybackPause = 405;
constexpr qint32 kPlaybackSeek = 406;
constexpr qint32 kPlaybackSpeed = 407;
// Result of 405 for a session the module no longer has (closed, broken off, never opened): the
// sender treats it as lost instead of waiting on it.
constexpr qint32 kPlaybackSessionGone = -11;
// Posted by the playback module to itself.
constexpr qint32 kPlaybackSelfPoll = 497;
constexpr qint32 kPlaybackSelfStreamLost = 498;
} // namespace InnerMsgCode

// Notifications to the GUI (kind 2, destination MODULE_GUI).
enum NotifyCode : qint32 {
    NOTIFY_LOGIN_STATE = 1,
    NOTIFY_ALARM_EVENT = 2,
    NOTIFY_OPEN_RESULT = 3,
    NOTIFY_ARMING_REPORT = 4,
    NOTIFY_LOG_RECORD = 5,
    NOTIFY_STREAM_BROKEN = 6,
    NOTIFY_STREAM_STALLED = 7,
    NOTIFY_STREAM_RESUMED = 8,
    NOTIFY_PLAYBACK_EVENT = 9,
    NOTIFY_LOGIN_INFO_CHANGED = 10,
    NOTIFY_LAN_SEARCH_RESULT = 11,
    NOTIFY_RECORD_FILE_CLOSED = 12,
    NOTIFY_DISK_LOW = 13,
    NOTIFY_WINDOW_VOLUME = 14,
    NOTIFY_DECODE_PASSWORD = 15,
    NOTIFY_TIP_TEXT = 16,
    NOTIFY_ONLINE_STATE = 17,
    NOTIFY_WINDOW_COLOR = 18,
    NOTIFY_CLOUD_FIRST = 19, // 19..27: result of cloud request 207..215
    NOTIFY_CLOUD_LOGIN_RESULT = 19,
    NOTIFY_CLOUD_REGISTER_RESULT = 20,
    NOTIFY_CLOUD_REGISTER_CHECK_RESULT = 21,
    NOTIFY_CLOUD_FORGET_PASSWORD_RESULT = 22,
    NOTIFY_CLOUD_FORGET_PASSWORD_CHECK_RESULT = 23,
    NOTIFY_CLOUD_ADD_DEVICE_RESULT = 24,
    NOTIFY_CLOUD_DELETE_DEVICE_RESULT = 25,
    NOTIFY_CLOUD_EDIT_DEVICE_RESULT = 26,
    NOTIFY_CLOUD_SHARE_DEVICE_RESULT = 27,
    NOTIFY_CLOUD_LAST = 27,
    NOTIFY_CLOUD_DEVICE_STATE = 28,
    NOTIFY_REPLAY_STARTED = 29,
    NOTIFY_REPLAY_ENDED = 30,
    NOTIFY_REPLAY_NO_FILE = 31,
    NOTIFY_REPLAY_PROGRESS = 32,
    NOTIFY_P2P_IMPORT_RESULT = 33,
    NOTIFY_CIRRUS_LOGIN_RESULT = 34,
};

Q_DECLARE_METATYPE(Inner_Msg_t)

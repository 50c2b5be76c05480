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

// Command codes sent into the layer by range, and the codes the layer itself uses.
namespace InnerMsgCode {
constexpr qint32 kDeviceDisconnected = 101; // from the GUI, handled by the router
constexpr qint32 kRealPlayFirst = 152;
constexpr qint32 kRealPlayLast = 199;
constexpr qint32 kRealPlayCloseDevice = 171; // router -> live view
constexpr qint32 kLoginFirst = 202;
constexpr qint32 kLoginLast = 249;
constexpr qint32 kLoginDevice = 202;
constexpr qint32 kConfigureFirst = 252;
constexpr qint32 kConfigureLast = 349;
constexpr qint32 kTalkFirst = 352;
constexpr qint32 kTalkLast = 399;
constexpr qint32 kTalkCloseDevice = 354; // router -> talk
constexpr qint32 kPlaybackFirst = 402;
constexpr qint32 kPlaybackLast = 499;
// Playback requests of the GUI (the reply carries the same code).
constexpr qint32 kPlaybackQuery = 402;
constexpr qint32 kPlaybackOpen = 403;
constexpr qint32 kPlaybackClose = 404;
constexpr qint32 kPlaybackPause = 405;
constexpr qint32 kPlaybackSeek = 406;
constexpr qint32 kPlaybackSpeed = 407;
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
    NOTIFY_CLOUD_FIRST = 19,
    NOTIFY_CLOUD_LAST = 27,
    NOTIFY_CLOUD_DEVICE_STATE = 28,
    NOTIFY_REPLAY_STATE = 29,
    NOTIFY_REPLAY_POSITION = 30,
    NOTIFY_REPLAY_NO_FILE = 31,
    NOTIFY_REPLAY_STATE2 = 32,
    NOTIFY_P2P_IMPORT_RESULT = 33,
    NOTIFY_CIRRUS_LOGIN_RESULT = 34,
};

Q_DECLARE_METATYPE(Inner_Msg_t)

// Cloud-account requests (one-way, to the device login module) and the kinds of their results
// (the first argument of the main window's sig_NuvoResult).
namespace InnerMsgCode {
constexpr qint32 kCloudNuvolaLogin = 207;
constexpr qint32 kCloudRegisterCode = 208;
constexpr qint32 kCloudRegister = 209;
constexpr qint32 kCloudForgetCode = 210;
constexpr qint32 kCloudForgetReset = 211;
constexpr qint32 kCloudCirrusLogin = 218;
} // namespace InnerMsgCode

enum CloudResultKind : qint32 {
    CLOUD_RESULT_LOGIN = 19,
    CLOUD_RESULT_REGISTER_CODE = 20,
    CLOUD_RESULT_REGISTER = 21,
    CLOUD_RESULT_FORGET_CODE = 22,
    CLOUD_RESULT_FORGET_RESET = 23,
    CLOUD_RESULT_ADD_DEVICE = 24,
    CLOUD_RESULT_DELETE_DEVICE = 25,
    CLOUD_RESULT_EDIT_DEVICE = 26,
    CLOUD_RESULT_SHARE_DEVICE = 27,
};

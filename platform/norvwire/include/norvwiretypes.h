#ifndef NORVWIRETYPES_H
#define NORVWIRETYPES_H
/*
 * Constants and packed records of the Norv device family as they cross the wire: shared by the
 * device SDK stand-in (whose public header re-exports them) and the simulator.
 */
#include <stddef.h>
#include <stdint.h>

#include "norvsettings.h"

/* Login error values (the int behind the last-but-one login argument). */
enum {
    NORV_ERR_NETWORK = 0,    /* connection refused or dropped */
    NORV_ERR_BUSY = 7,       /* device busy */
    NORV_ERR_UNTOUCHED = 32, /* preset value: nothing happened */
    NORV_ERR_TIMEOUT = -10005,
    NORV_ERR_NO_RESOURCE = -10009,
    NORV_ERR_OPEN_CHANNEL = -11200,
    NORV_ERR_CONNECT_CAMERA = -11202,
    NORV_ERR_DIGITAL_CHANNEL = -11204,
    NORV_ERR_WRONG_PASSWORD = -11301,
    NORV_ERR_NO_USER = -11302,
    NORV_ERR_LOCKED = -11303,
    NORV_ERR_BLACKLIST = -11304,
    NORV_ERR_IN_USE = -11305,
    NORV_ERR_HOST_NOT_FOUND = -11307
};

/* Message kinds of Norv_SetMessageCallback. */
enum {
    NORV_MSG_DEVICE = 0,
    NORV_MSG_DISCONNECT = 3,
    NORV_MSG_STREAM = 10
};

/* Data types of the stream-data and talk-audio callbacks: our framed stream (see FRAMES.md), in
 * pieces of any size. */
enum {
    NORV_DATA_HEADER = 1,
    NORV_DATA_STREAM = 2
};

/* Statuses of message kind 10 (a live stream ended without Norv_StopRealPlay). */
enum {
    NORV_STREAM_ENDED = 0,
    NORV_STREAM_LOST = 1
};

/* Stream types of Norv_StartRealPlay. */
enum {
    NORV_STREAM_MAIN = 1,
    NORV_STREAM_SUB = 2
};

/* Alarm types delivered with NORV_MSG_DEVICE. */
enum {
    NORV_ALARM_INPUT = 0,
    NORV_ALARM_MOTION = 1,
    NORV_ALARM_VIDEO_COVER = 2,
    NORV_ALARM_VIDEO_LOSS = 3,
    NORV_ALARM_DISK_FULL = 4,
    NORV_ALARM_DISK_ERROR = 5,
    NORV_ALARM_ANALYTICS = 8,
    NORV_ALARM_FACE = 11,
    NORV_ALARM_HUMAN = 12
};

/* Configuration commands and their block sizes (no call passes a length). */
enum {
    NORV_CFG_CHANNEL_NAME = 1,
    NORV_CFG_TALK = 2,
    NORV_CFG_DISPLAY_MODE = 5,
    NORV_CFG_RESOLUTION = 7,
    NORV_CFG_NET = 41,
    NORV_CFG_DECODER_OUTPUT = 49,
    NORV_CFG_PROBE = 51,
    NORV_CFG_LOGOUT = 143,
    NORV_CFG_VIDEO_ENCODE = 20
};
#define NORV_CFG_CHANNEL_NAME_SIZE 8448
#define NORV_CFG_TALK_SIZE 1092
#define NORV_CFG_DISPLAY_MODE_SIZE 2624
#define NORV_CFG_RESOLUTION_SIZE 520
#define NORV_CFG_NET_SIZE 112
#define NORV_DECODER_OUTPUT_ENTRY_SIZE 42328
#define NORV_CFG_DECODER_OUTPUT_SIZE (4 + 64 * NORV_DECODER_OUTPUT_ENTRY_SIZE)
#define NORV_CFG_PROBE_SIZE 52
#define NORV_CFG_VIDEO_ENCODE_SIZE 32
/* Set of command 49 with this value argument: the data is one 4-byte value for the output
 * given as channel; with any other value it is the whole decoder output table. */
#define NORV_CFG49_SINGLE_VALUE 4

/* Block size of a configuration command; 0 for a command we do not know (callers fail then). */
static inline int norv_config_block_size(int command)
{
    switch (command) {
    case NORV_CFG_CHANNEL_NAME: return NORV_CFG_CHANNEL_NAME_SIZE;
    case NORV_CFG_TALK: return NORV_CFG_TALK_SIZE;
    case NORV_CFG_DISPLAY_MODE: return NORV_CFG_DISPLAY_MODE_SIZE;
    case NORV_CFG_RESOLUTION: return NORV_CFG_RESOLUTION_SIZE;
    case NORV_CFG_NET: return NORV_CFG_NET_SIZE;
    case NORV_CFG_DECODER_OUTPUT: return NORV_CFG_DECODER_OUTPUT_SIZE;
    case NORV_CFG_PROBE: return NORV_CFG_PROBE_SIZE;
    case NORV_CFG_VIDEO_ENCODE: return NORV_CFG_VIDEO_ENCODE_SIZE;
    default: return norv_settings_block_size(command);
    }
}

/* PTZ commands that carry a second block. */
enum {
    NORV_PTZ_READ_PRESETS = 10,
    NORV_PTZ_CALL_PRESET = 11,
    NORV_PTZ_SET_PRESET = 12,
    NORV_PTZ_DELETE_PRESET = 13,
    NORV_PTZ_CRUISE = 14,
    NORV_PTZ_READ_CRUISES = 36,
    NORV_PTZ_ADD_CRUISE_POINT = 37,
    NORV_PTZ_DELETE_CRUISE_POINT = 38,
    NORV_PTZ_CLEAR_CRUISE = 39
};

#define NORV_SEARCH_MAX 100     /* Norv_SearchDevice fills at most this many answers */
#define NORV_CIR_DEVICE_MAX 256 /* NORV_GetCirDeviceList fills at most this many entries */
#define NORV_UPGRADE_DESC_SIZE 1188

#pragma pack(push, 1)

typedef struct DEVICE_LOGIN_INFO
{
    int32_t v[12]; /* 0 channels, 1 alarm inputs, 2 alarm outputs, 3 local channels, 4 digital channels,
                      5 talk channels, 6 -, 7 device type, 8 reachable over P2P, 9 page flags,
                      10 remote-control channels, 11 reserved */
} DEVICE_LOGIN_INFO;

typedef struct VG_CHANNELNAME_ENTRY
{
    int32_t channel;
    char name[128];
} VG_CHANNELNAME_ENTRY;
typedef struct VG_CHANNELNAME_CFG
{
    VG_CHANNELNAME_ENTRY entry[64];
} VG_CHANNELNAME_CFG;

typedef struct TALK_PARAM
{
    int32_t audioType; /* 0/1 PCM, 2 G.711 A-law, 4 G.711 mu-law */
    int32_t bitsPerSample;
    int32_t sampleRate;
    int32_t reserved;
} TALK_PARAM;
typedef struct TALK_ABILITY_CFG
{
    int32_t count;
    TALK_PARAM entry[68];
} TALK_ABILITY_CFG;

typedef struct RESOLUTION_CFG
{
    char text[16][32]; /* "W*H" */
    int32_t count;
    int32_t current;
} RESOLUTION_CFG;

/* Encoding of one channel's main stream (command 20, per channel). */
typedef struct VIDEO_ENCODE_CFG
{
    int32_t channel;
    int32_t frameRate;   /* 1..30 pictures a second */
    int32_t bitrateKbps; /* 64..16384 */
    int32_t width;
    int32_t height;
    int32_t reserved[3];
} VIDEO_ENCODE_CFG;

typedef struct DISPLAY_MODE_CFG
{
    int32_t count;
    int32_t mode;
    int32_t channelMask;
    uint8_t channel;
    uint8_t pad0[3];
    uint8_t flag;
    uint8_t rest[2624 - 17];
} DISPLAY_MODE_CFG;

typedef struct PTZ_CTRL_PARAM
{
    int32_t value1; /* cruise number / horizontal speed / function value */
    int32_t value2; /* preset number / vertical or lens speed */
    int32_t value3; /* dwell */
    int32_t value4; /* speed */
    int32_t value5; /* cruise point index */
    uint8_t stop;
    uint8_t query;
    uint8_t zero[2];
} PTZ_CTRL_PARAM;

typedef struct PRESET_POINT
{
    uint8_t channel;
    uint8_t index; /* 1-based within a cruise */
    uint8_t preset;
    uint8_t speed;
    uint8_t dwell;
    char name[32];
} PRESET_POINT;

typedef struct PRESET_LIST
{
    int32_t unused;
    int32_t count;
    PRESET_POINT point[256];
    uint8_t pad[9480 - 8 - 256 * 37];
} PRESET_LIST;

typedef struct CRUISE_TRACK
{
    uint8_t number;
    uint8_t unused1;
    uint8_t count;
    uint8_t unused3;
    PRESET_POINT point[64];
} CRUISE_TRACK;
typedef struct CRUISE_LIST
{
    int32_t unused;
    int32_t count;
    CRUISE_TRACK track[32];
} CRUISE_LIST;

typedef struct IO_CTRL_PARAM
{
    int16_t output;
    int16_t state;
} IO_CTRL_PARAM;

typedef struct MOUSE_CLICK_PARAM
{
    int32_t event; /* 1 left down, 2 left up, 4 right down, 5 right up, 3 other, 0 none */
    int16_t zero0;
    int16_t x;
    int16_t y;
    int16_t zero1;
} MOUSE_CLICK_PARAM;

/* Network block: +0 MAC text (identity of the device), +64 IPv4 (first octet first),
 * +68 mask, +72 gateway, +80 port; the rest passes unchanged. */
typedef struct VG_CONFIG_NET_COMMON
{
    char mac[40];
    uint8_t reserved[24];
    uint8_t ip[4];
    uint8_t mask[4];
    uint8_t gateway[4];
    uint8_t reserved2[4];
    int32_t port;
    uint8_t rest[144 - 84];
} VG_CONFIG_NET_COMMON;

typedef struct VG_NET_CONFIGURE
{
    char ip[20];
    char mask[20];
    char gateway[20];
    uint8_t reserved[32];
    int32_t port;
    uint8_t rest[16];
} VG_NET_CONFIGURE;

typedef struct SEARCH_DEVICE_RESULT
{
    char name[64];
    char address[32];
    char user[64];
    char password[64];
    int32_t port;
    char mac[40];
    int32_t deviceType;
    int32_t sdkNumber;
    VG_CONFIG_NET_COMMON net; /* before the call: the local search address text in the first slot */
} SEARCH_DEVICE_RESULT;

typedef struct NUVOLA_DEVICE
{
    char cloudId[64];
    char name[128];
    int32_t deviceType;
} NUVOLA_DEVICE;

typedef struct CIR_DEVICE
{
    char cloudId[64];
    char name[64];
    int32_t deviceType;
} CIR_DEVICE;

typedef struct KORA_DEVICE
{
    uint8_t unused[24];
    int32_t kind; /* 0 group, 1 P2P device, 100 device by IP address */
    char name[128];
    char address[40];
    char user[64];
    char password[64];
} KORA_DEVICE;

typedef struct CLOUD_DEV_STATE
{
    char address[64];
    int32_t online;
} CLOUD_DEV_STATE;

typedef struct UPGRADE_DESC
{
    char text[128];
    uint8_t opaque[1060];
} UPGRADE_DESC;

/* Failure values of record search, playback and download (also the result of a refused query). */
enum {
    NORV_ERR_PARAMETER = -10002, /* reversed time range, unknown record type, null pointer */
    NORV_ERR_NOT_LOGGED_IN = -10003,
    NORV_ERR_NO_SUCH_FILE = -11210 /* the record entry names no record of the device */
};

/* Record types of PLAYBACK_QUERY.recordType and VG_Record_File_Info.recordType. */
enum {
    NORV_REC_ALL = 0,
    NORV_REC_ALARM = 1,
    NORV_REC_MOTION = 2,
    NORV_REC_REGULAR = 3,
    NORV_REC_MANUAL = 4,
    NORV_REC_INTELLIGENT = 5,
    NORV_REC_PICTURES = 10
};

typedef struct PLAYBACK_QUERY
{
    uint8_t pictureMode;
    uint8_t zero;
    uint8_t pad[2];
    int32_t queryId;
    int32_t loginHandle;
    int32_t deviceId;
    int32_t channel;
    int32_t start;
    int32_t end;
    int32_t recordType;
    int32_t maxCount; /* entries wanted in one answer (320 playback page, 50 instant replay) */
    int32_t singleChannel;
    char address[256];
    int32_t streamType;
} PLAYBACK_QUERY;

typedef struct VG_Record_File_Info
{
    int32_t deviceId;
    uint8_t source;
    uint8_t picture;
    uint8_t recordType;
    uint8_t channel;
    uint8_t pad[4];
    int32_t start;
    int32_t end;
    char path[256];
    int32_t size;
    uint8_t rest[552 - 280];
} VG_Record_File_Info;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DEVICE_LOGIN_INFO) == 48, "login block");
static_assert(sizeof(VG_CHANNELNAME_CFG) == NORV_CFG_CHANNEL_NAME_SIZE, "channel names");
static_assert(sizeof(TALK_ABILITY_CFG) == NORV_CFG_TALK_SIZE, "talk ability");
static_assert(sizeof(RESOLUTION_CFG) == NORV_CFG_RESOLUTION_SIZE, "resolutions");
static_assert(sizeof(DISPLAY_MODE_CFG) == NORV_CFG_DISPLAY_MODE_SIZE, "display mode");
static_assert(sizeof(VIDEO_ENCODE_CFG) == NORV_CFG_VIDEO_ENCODE_SIZE, "video encoding");
static_assert(sizeof(PTZ_CTRL_PARAM) == 24, "ptz param");
static_assert(sizeof(PRESET_POINT) == 37, "preset point");
static_assert(sizeof(PRESET_LIST) == 9480, "preset list");
static_assert(sizeof(CRUISE_TRACK) == 2372, "cruise track");
static_assert(sizeof(CRUISE_LIST) == 75912, "cruise list");
static_assert(sizeof(IO_CTRL_PARAM) == 4, "io param");
static_assert(sizeof(MOUSE_CLICK_PARAM) == 12, "mouse click");
static_assert(sizeof(VG_CONFIG_NET_COMMON) == 144, "net block");
static_assert(sizeof(VG_NET_CONFIGURE) == NORV_CFG_NET_SIZE, "net configure");
static_assert(sizeof(SEARCH_DEVICE_RESULT) == 420, "search answer");
static_assert(sizeof(NUVOLA_DEVICE) == 196, "nuvola entry");
static_assert(sizeof(CIR_DEVICE) == 132, "cirrus entry");
static_assert(sizeof(KORA_DEVICE) == 324, "p2p entry");
static_assert(sizeof(CLOUD_DEV_STATE) == 68, "cloud state");
static_assert(sizeof(UPGRADE_DESC) == NORV_UPGRADE_DESC_SIZE, "upgrade description");
static_assert(sizeof(PLAYBACK_QUERY) == 300, "record query");
static_assert(sizeof(VG_Record_File_Info) == 552, "record file");
static_assert(offsetof(PLAYBACK_QUERY, maxCount) == 32 && offsetof(PLAYBACK_QUERY, streamType) == 296, "query layout");
static_assert(offsetof(VG_Record_File_Info, channel) == 7 && offsetof(VG_Record_File_Info, size) == 276,
              "record layout");
#endif

#endif

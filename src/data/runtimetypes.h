#pragma once

#include <cstdint>

// Records of the run-time maps of the store. Layouts are those the device SDK fills, so sizes are fixed.

enum DEVICE_STATE {
    DEVICE_STATE_LOGGED_OUT = 0,
    DEVICE_STATE_LOGGED_IN = 2,
    DEVICE_STATE_RELOGIN = 3,
};

// Live state of a channel, keyed "dev:ch". The live-view module owns the session fields (state,
// stream, window mask, requester), the device handle the two gates and the open gate's taker;
// each field has that one writer, and CChannelLiveState changes them.
struct CHANNEL_LIVE_STATE
{
    int32_t State = 0;      // 1 open, 0 closed
    int32_t StreamType = 0; // 1 main, 2 sub, 0 closed
    int32_t WindowMask = 0; // bit n-1 while a window of family n shows the channel
    int32_t OpenGate = 1;   // 0 while an open from the tree or the reconnect step is under way
    int32_t Requester = 0;  // tag of the open request
    int32_t SwitchGate = 1; // 0 while a stream switch is under way
    int32_t OpenTaker = -1; // window address of the open that shut the open gate
};

struct TALK_PARAM
{
    int32_t AudioType;
    int32_t BitsPerSample;
    int32_t SampleRate;
    int32_t Value4;
};

struct TALK_ABILITY
{
    int32_t Count;
    TALK_PARAM Params[68];
};
static_assert(sizeof(TALK_ABILITY) == 1092, "talk ability block");

struct VG_CHANNELNAME_ENTRY
{
    int32_t ChannelNo;
    char Name[128];
};

struct VG_CHANNELNAME_CFG
{
    VG_CHANNELNAME_ENTRY Entries[64];
};
static_assert(sizeof(VG_CHANNELNAME_CFG) == 8448, "channel name table");

#pragma pack(push, 1)
struct PRESET_POINT
{
    uint8_t Channel;
    uint8_t CruiseIndex; // 1-based position within its cruise
    uint8_t PresetNo;    // identity of a preset within a channel
    uint8_t Speed;
    uint8_t DwellSeconds;
    char Name[32];
};
static_assert(sizeof(PRESET_POINT) == 37, "preset point");

struct CRUISE_POINT_KEY
{
    int16_t Channel;
    int16_t CruiseNo;
    PRESET_POINT Point;
    uint8_t Zero;
};

struct PRESET_LIST_BUFFER
{
    int32_t Reserved;
    int32_t Count;
    PRESET_POINT Items[256];
};
static_assert(sizeof(PRESET_LIST_BUFFER) == 9480, "preset list buffer");

struct CRUISE_TRACK_BUFFER
{
    uint8_t CruiseNo;
    uint8_t Pad1;
    uint8_t PointCount;
    uint8_t Pad2;
    PRESET_POINT Points[64];
};
static_assert(sizeof(CRUISE_TRACK_BUFFER) == 2372, "cruise track");

struct CRUISE_LIST_BUFFER
{
    int32_t Reserved;
    int32_t TrackCount;
    CRUISE_TRACK_BUFFER Tracks[32];
};
static_assert(sizeof(CRUISE_LIST_BUFFER) == 75912, "cruise list buffer");
#pragma pack(pop)

enum PtzFunction {
    PTZ_NONE = 0,
    PTZ_SCAN = 1,
    PTZ_PATTERN = 2,
    PTZ_CRUISE = 3,
    PTZ_PAN = 4
};

struct PTZ_STATE
{
    int32_t Function = PTZ_NONE;
    int32_t DeviceId = 0;
};

struct INSTANT_PLAYBACK_ENTRY
{
    int32_t WindowCode = 0;
    bool Replay = false;
};

// Size of the device's network configuration block inside a search answer.
constexpr int kNetConfigBlockSize = 144;
constexpr int kNetBlockIpOffset = 64;
constexpr int kNetBlockPortOffset = 80;

// One answer of a LAN device search, in the layout the device SDK's search fills.
struct SEARCH_DEVICE_RESULT
{
    char DevName[64];
    char Address[32];
    char UserName[64];
    char PassWord[64];
    int32_t Port;
    char MAC[40];
    int32_t DevType;
    int32_t SdkNo;
    unsigned char NetConfig[kNetConfigBlockSize];
};
static_assert(sizeof(SEARCH_DEVICE_RESULT) == 420, "search answer");

struct SDK_INFO
{
    bool Valid;
    int32_t SdkNo;
    char Info[256];
};
static_assert(sizeof(SDK_INFO) == 264, "sdk info");

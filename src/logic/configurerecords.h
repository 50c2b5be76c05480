#pragma once

#include "core/innermsgcodecs.h"

#include <QMetaType>

#include <cstddef>
#include <cstdint>

// Records the configuration module builds for the device SDK. They cross into the SDK library,
// so their layouts are fixed byte for byte (little-endian, 8-bit zero-terminated texts).

// PTZ commands, passed to the device unchanged; the one list of their numbers, for the panel and
// the device handle as well. The aux output codes 15 and 16 go from the panel to the device handle
// only, which sends them as 53 or 54.
enum PtzCommand : int32_t {
    PTZ_UP = 0,
    PTZ_DOWN = 1,
    PTZ_LEFT = 2,
    PTZ_RIGHT = 3,
    PTZ_ZOOM_IN = 4,
    PTZ_ZOOM_OUT = 5,
    PTZ_FOCUS_NEAR = 6,
    PTZ_FOCUS_FAR = 7,
    PTZ_IRIS_OPEN = 8,
    PTZ_IRIS_CLOSE = 9,
    PTZ_READ_PRESETS = 10,
    PTZ_CALL_PRESET = 11,
    PTZ_SET_PRESET = 12,
    PTZ_DELETE_PRESET = 13,
    PTZ_RUN_CRUISE = 14,
    PTZ_AUX_OUTPUT = 15,
    PTZ_AUX_OUTPUT_2 = 16,
    PTZ_UP_LEFT = 32,
    PTZ_UP_RIGHT = 33,
    PTZ_DOWN_LEFT = 34,
    PTZ_DOWN_RIGHT = 35,
    PTZ_READ_CRUISES = 36,
    PTZ_ADD_CRUISE_POINT = 37,
    PTZ_DELETE_CRUISE_POINT = 38,
    PTZ_CLEAR_CRUISE = 39,
    PTZ_PAN_START = 40,
    PTZ_PAN_STOP = 41,
    PTZ_SCAN_LEFT_LIMIT = 42,
    PTZ_SCAN_RIGHT_LIMIT = 43,
    PTZ_SCAN_START = 44,
    PTZ_SCAN_STOP = 45,
    PTZ_PATTERN_SET_START = 46,
    PTZ_PATTERN_SET_STOP = 47,
    PTZ_PATTERN_RUN_START = 48,
    PTZ_PATTERN_RUN_STOP = 49,
    PTZ_AUX_OFF = 53,
    PTZ_AUX_ON = 54,
    PTZ_PAD_CENTRE = 67,
    PTZ_AUTO_FOCUS = 68,
};

// Device configuration types the module itself uses.
enum DeviceConfigType : int32_t {
    DEVCFG_CHANNEL_NAMES = 1,
    DEVCFG_TALK_ABILITY = 2,
    DEVCFG_DISPLAY_MODE = 5,
    DEVCFG_RESOLUTIONS = 7,
    DEVCFG_NETWORK = 41,
    DEVCFG_DECODER_OUTPUT = 49,
    DEVCFG_PROBE = 51,
};

#pragma pack(push, 1)

struct PTZ_CTRL_PARAM
{
    int32_t Value1; // cruise number, horizontal speed or function value
    int32_t Value2; // preset number, vertical or lens speed
    int32_t Dwell;  // dwell time of a cruise point
    int32_t Speed;  // speed of a cruise point
    int32_t Index;  // index of a cruise point
    uint8_t Stop;   // 1 ends a continuous movement or a running cruise
    uint8_t Query;  // 1 when the call reads a list from the device
    uint8_t Zero[2];
};
static_assert(sizeof(PTZ_CTRL_PARAM) == 24, "PTZ parameter block");

struct IO_CTRL_PARAM
{
    int16_t Output;
    int16_t State; // 1 on, 0 off
};
static_assert(sizeof(IO_CTRL_PARAM) == 4, "IO parameter");

struct MOUSE_CLICK_PARAM
{
    int32_t Event;
    int16_t Zero0;
    int16_t X;
    int16_t Y;
    int16_t Zero1;
};
static_assert(sizeof(MOUSE_CLICK_PARAM) == 12, "mouse click");

struct DISPLAY_MODE_CFG
{
    int32_t Count;
    int32_t Mode;
    int32_t ChannelMask;
    uint8_t Channel;
    uint8_t Pad[3];
    uint8_t Flag;
    uint8_t Rest[2624 - 17];
};
static_assert(sizeof(DISPLAY_MODE_CFG) == 2624, "display block");
static_assert(offsetof(DISPLAY_MODE_CFG, Flag) == 16, "display flag");

// Credentials of a device found by a LAN search, filled by the device-search dialog.
struct LOGININFO
{
    int32_t Reserved0;
    int32_t Reserved1;
    int32_t SdkNo;
    char Address[20];
    int32_t Port;
    char UserName[64];
    char PassWord[64];
};
static_assert(sizeof(LOGININFO) == 164, "login info");
static_assert(offsetof(LOGININFO, Port) == 32 && offsetof(LOGININFO, PassWord) == 100, "login info layout");

// Network blocks of the device SDK; their content belongs to the SDK and passes unchanged.
struct VG_NET_CONFIGURE
{
    uint8_t Bytes[112];
};
struct VG_CONFIG_NET_COMMON
{
    uint8_t Bytes[144];
};

// The network-change message carries these records; its codec knows their sizes.
static_assert(sizeof(VG_NET_CONFIGURE) == InnerMsgCodec::kNetConfigureSize, "network record, change with a login");
static_assert(sizeof(VG_CONFIG_NET_COMMON) == InnerMsgCodec::kNetCommonSize, "network record, change over the LAN");
static_assert(sizeof(LOGININFO) == InnerMsgCodec::kLoginInfoSize, "login record");
static_assert(offsetof(LOGININFO, Address) == 12 && offsetof(LOGININFO, UserName) == 36
                  && sizeof(LOGININFO::Address) == InnerMsgCodec::kLoginAddressSize
                  && sizeof(LOGININFO::UserName) == InnerMsgCodec::kLoginUserSize
                  && sizeof(LOGININFO::PassWord) == InnerMsgCodec::kLoginPasswordSize,
              "login record fields");

#pragma pack(pop)

// Decoder output table of a video-wall decoder (configuration type 49).
namespace DecoderOutput {
constexpr int kEntries = 64;
constexpr int kEntrySize = 42328;
constexpr int kTableSize = 4 + kEntries * kEntrySize;
// What the module allocates: 16 spare bytes behind the table.
constexpr int kAllocSize = 2709012;
constexpr int EntryOffset(int index)
{
    return 4 + index * kEntrySize;
}
// Fields of an entry that the video-wall link writes.
constexpr int kEnable = 0;
constexpr int kField8 = 8;
constexpr int kField16 = 16;
constexpr int kField56 = 56;
constexpr int kAddress = 92;
constexpr int kAddressSize = 64;
constexpr int kPort = 604;
constexpr int kUser = 608;
constexpr int kUserSize = 32;
constexpr int kPassword = 640;
constexpr int kPasswordSize = 32;
constexpr int kField672 = 672;
constexpr int kChannel = 676;
constexpr int kField692 = 692;
} // namespace DecoderOutput
static_assert(DecoderOutput::kAllocSize == DecoderOutput::kTableSize + 16, "decoder table allocation");

// Upgrade description (a 128-byte text first): filled by the firmware server check.
constexpr int kUpgradeDescriptionSize = 1188;
constexpr int kUpgradeDescriptionTextSize = 128;
constexpr int kProbeBlockSize = 52;
constexpr int kLoginBlockSize = 48;

Q_DECLARE_METATYPE(LOGININFO)
Q_DECLARE_METATYPE(VG_NET_CONFIGURE)
Q_DECLARE_METATYPE(VG_CONFIG_NET_COMMON)

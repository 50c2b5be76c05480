#pragma once

#include <QtGlobal>

// Commands, buffer size and callback types shared by the library's entry points and screens.
// Buffers: every buffer the library hands to a callback (the get buffer, the set data) holds
// kSetwiseBufferSize bytes, so a host may copy that many bytes in or out.
constexpr int kSetwiseBufferSize = 4096;

// Commands with a meaning for the host.
enum SetwiseCommand : int {
    SETWISE_RELOGIN = -1,      // set: log the device out and in again
    SETWISE_LOGIN_USER = -2,   // get: the device user name the host logs in with (UTF-8, zero-terminated)
    SETWISE_CONFIRM = -3,      // set: data = a question (UTF-8, zero-terminated); 0 when the operator agrees
    SETWISE_CHANNEL_NAME = -4, // get: the name of one channel (UTF-8, zero-terminated); non-zero: none known
    SETWISE_DESCRIPTION = 0,   // get: the 48-byte device description
    SETWISE_VIDEO = 20,        // get/set: video encoding of one channel (32 bytes)
    SETWISE_RECORD = 21,       // get/set: recording of one channel (64 bytes)
    SETWISE_ALARM = 22,        // get/set: motion detection and alarm linkage of one channel (64 bytes)
    SETWISE_USERS = 23,        // get/set: the device's user accounts (1156 bytes)
    SETWISE_ABOUT = 24,        // get: what the device says about itself (320 bytes, read only)
    SETWISE_NETWORK = 41,      // get/set: network settings of the device (112 bytes)
    SETWISE_PREVIEW = 150,     // set: live preview in a widget of the library
    SETWISE_UPGRADE = 151,     // set: firmware upgrade, data = the file path or null (server)
};

using SetwiseGetFunc = int (*)(int command, int channel, int value3, void* buffer, void* user, int value6);
using SetwiseSetFunc = int (*)(int command, int channel, void* value3, void* user, void* data);

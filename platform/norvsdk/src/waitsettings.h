#pragma once

// How long the SDK waits for a device's reply and for a connection, in milliseconds; read
// once from NORVSDK_REPLY_MS and NORVSDK_CONNECT_MS (defaults 5000 and 3000).
// NORVSDK_MIN_REPLY_MS (default none) is the least any reply is waited for, whatever the call's
// own wait: a test on a loaded machine whose fixed one-second waits would fail for nothing.
class CWaitSettings
{
public:
    static int ReplyMs();
    static int ConnectMs();
    static int MinReplyMs();
};

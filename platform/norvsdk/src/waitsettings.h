#pragma once

// How long the SDK waits for a device's reply and for a connection, in milliseconds; read
// once from NORVSDK_REPLY_MS and NORVSDK_CONNECT_MS (defaults 5000 and 3000).
class CWaitSettings
{
public:
    static int ReplyMs();
    static int ConnectMs();
};

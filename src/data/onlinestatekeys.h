#pragma once

// The words for a device's online state (ONLINE_STATE_* codes 0 to 12): one table for every page
// that says why a device is offline.
class COnlineStateKeys
{
public:
    // The translation key of the code; null outside 0 to 12.
    static const char* Key(int code);
};

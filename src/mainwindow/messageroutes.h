#pragma once

// Where the message thread sends a reply (by its code) or a notification (by its code). Kept
// apart from the window so the tables can be checked without widgets.
class CMessageRoutes
{
public:
    enum class Reply {
        Drop,          // nothing beyond removing the pending copy
        DeviceHandle,  // live-view request handle
        Ptz,           // sig_ptzOnLogicMsgAck
        RemoteGet,     // remote configuration host, get answer
        RemoteSet,     // remote configuration host, set answer
        ConfigHandle,  // configuration request handle
        ChangeDevInfo, // sig_ChangeDevInfoResult (LAN search)
        ChangeOverNet, // sig_ChangeOverNetDevInfoResult (LAN search)
        Upgrade,       // sig_UpgradeResult
        Playback,      // playback page
    };
    enum class Notify {
        Drop,
        DeviceHandle,     // 1, 3, 4, 6, 7, 8, 13
        DeviceHandleFile, // 12: then the saved-file notice
        DeviceHandleTip,  // 16: then the text notice
        Alarm,            // 2: alarm handle queue
        Log,              // 5
        Playback,         // 9
        SaveDevice,       // 10
        SearchResult,     // 11
        Voice,            // 14
        DecodePassword,   // 15
        UpdateDevice,     // 17
        Color,            // 18
        Cloud,            // 19-27
        CloudDeviceState, // 28
        ReplayChange,     // 29, 30
        NoVideoFile,      // 31
        ReplayPos,        // 32
        P2PImport,        // 33
        CirrusLogin,      // 34
    };

    static Reply OfReply(int code);
    static Notify OfNotify(int code);
};

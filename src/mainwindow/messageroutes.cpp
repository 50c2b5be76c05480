/*
 * Sorts message codes into destinations with two switch tables, one for replies and one for
 * notifications. Both functions depend on nothing but the code they are given: they keep no state
 * and send nothing themselves, so the caller does the delivery that the returned value names. A
 * code without an entry ends as Drop, so a new message reaches nobody until it gets a route here.
 */
#include "mainwindow/messageroutes.h"

#include "core/innermsg.h"

CMessageRoutes::Reply CMessageRoutes::OfReply(int code)
{
    // Each code has one route, and a code listed twice would not compile. Codes that share a route
    // arrive at the same receiver, which has to tell them apart by the code itself.
    switch (code) {
    case InnerMsgCode::kCloseWindow:
    case InnerMsgCode::kCloseChannel:
    case InnerMsgCode::kCloseDevice:
    case InnerMsgCode::kSwapWindows:
    case InnerMsgCode::kStartRecord:
    case InnerMsgCode::kStopRecord:
    case InnerMsgCode::kToggleStream:
    case InnerMsgCode::kLoginDevice:
    case InnerMsgCode::kProbe:
    case InnerMsgCode::kStartTalk:
    case InnerMsgCode::kStopTalk: return Reply::DeviceHandle;
    case InnerMsgCode::kReadPresets:
    case InnerMsgCode::kSavePreset:
    case InnerMsgCode::kDeletePreset:
    case InnerMsgCode::kReadCruises:
    case InnerMsgCode::kAddCruisePoint:
    case InnerMsgCode::kDeleteCruisePoint:
    case InnerMsgCode::kPtzMove:
    case InnerMsgCode::kPtzLens:
    case InnerMsgCode::kPtzFunction: return Reply::Ptz;
    // Reading and writing a configuration part here because the two answers go to different
    // routes, while the special configuration codes below share one.
    case InnerMsgCode::kReadConfig: return Reply::RemoteGet;
    case InnerMsgCode::kWriteConfig: return Reply::RemoteSet;
    case InnerMsgCode::kReadChannelNames:
    case InnerMsgCode::kWriteChannelNames:
    case InnerMsgCode::kConfigReserved:
    case InnerMsgCode::kReadDecoderOutputs:
    case InnerMsgCode::kWriteDecoderOutput:
    case InnerMsgCode::kLinkVideoWall:
    case InnerMsgCode::kReadDisplayBlock:
    case InnerMsgCode::kSetDisplayMode:
    case InnerMsgCode::kAlarmOutput: return Reply::ConfigHandle;
    case InnerMsgCode::kNetworkChangeWithLogin: return Reply::ChangeDevInfo;
    case InnerMsgCode::kNetworkChangeOverNet: return Reply::ChangeOverNet;
    case InnerMsgCode::kUpgrade: return Reply::Upgrade;
    case InnerMsgCode::kPlaybackQuery:
    case InnerMsgCode::kPlaybackOpen:
    case InnerMsgCode::kPlaybackClose:
    case InnerMsgCode::kPlaybackPause:
    case InnerMsgCode::kPlaybackSeek: return Reply::Playback;
    // Unlisted codes are not an error. A reply to kLogoutDevice, for example, has no case above
    // and comes out as Drop.
    default: return Reply::Drop;
    }
}

CMessageRoutes::Notify CMessageRoutes::OfNotify(int code)
{
    switch (code) {
    case NOTIFY_LOGIN_STATE:
    case NOTIFY_OPEN_RESULT:
    case NOTIFY_ARMING_REPORT:
    case NOTIFY_STREAM_BROKEN:
    case NOTIFY_STREAM_STALLED:
    case NOTIFY_STREAM_RESUMED:
    case NOTIFY_DISK_LOW: return Notify::DeviceHandle;
    // Kept apart from the device notifications above because this route carries a further step, as
    // the tip text below does.
    case NOTIFY_RECORD_FILE_CLOSED: return Notify::DeviceHandleFile;
    case NOTIFY_TIP_TEXT: return Notify::DeviceHandleTip;
    case NOTIFY_ALARM_EVENT: return Notify::Alarm;
    case NOTIFY_LOG_RECORD: return Notify::Log;
    case NOTIFY_PLAYBACK_EVENT: return Notify::Playback;
    case NOTIFY_LOGIN_INFO_CHANGED: return Notify::SaveDevice;
    case NOTIFY_LAN_SEARCH_RESULT: return Notify::SearchResult;
    case NOTIFY_WINDOW_VOLUME: return Notify::Voice;
    case NOTIFY_DECODE_PASSWORD: return Notify::DecodePassword;
    case NOTIFY_ONLINE_STATE: return Notify::UpdateDevice;
    case NOTIFY_WINDOW_COLOR: return Notify::Color;
    case NOTIFY_CLOUD_DEVICE_STATE: return Notify::CloudDeviceState;
    // Start and end share one route, so the receiver must look at the code to know which of them
    // happened.
    case NOTIFY_REPLAY_STARTED:
    case NOTIFY_REPLAY_ENDED: return Notify::ReplayChange;
    case NOTIFY_REPLAY_NO_FILE: return Notify::NoVideoFile;
    case NOTIFY_REPLAY_PROGRESS: return Notify::ReplayPos;
    case NOTIFY_P2P_IMPORT_RESULT: return Notify::P2PImport;
    case NOTIFY_CIRRUS_LOGIN_RESULT: return Notify::CirrusLogin;
    // The cloud range is tested only after the named cases, so a code with a case of its own keeps
    // its own route even if it lay within the range.
    default:
        // Both ends belong to the range. By the numbers in the header, 19, 23 and 27 give Cloud,
        // while 28 has its own case above.
        if (code >= NOTIFY_CLOUD_FIRST && code <= NOTIFY_CLOUD_LAST)
            return Notify::Cloud;
        return Notify::Drop;
    }
}

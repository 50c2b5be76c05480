#include "mainwindow/messageroutes.h"

CMessageRoutes::Reply CMessageRoutes::OfReply(int code)
{
    switch (code) {
    case 152: case 153: case 154: case 156: case 157: case 158: case 159:
    case 202: case 272: case 352: case 353:
        return Reply::DeviceHandle;
    case 252: case 253: case 254: case 255: case 256: case 257:
    case 259: case 260: case 261:
        return Reply::Ptz;
    case 262:
        return Reply::RemoteGet;
    case 263:
        return Reply::RemoteSet;
    case 264: case 265: case 266: case 267: case 268: case 269: case 270: case 271: case 273:
        return Reply::ConfigHandle;
    case 274:
        return Reply::ChangeDevInfo;
    case 275:
        return Reply::ChangeOverNet;
    case 277:
        return Reply::Upgrade;
    case 402: case 403: case 404: case 405: case 406:
        return Reply::Playback;
    default:
        return Reply::Drop;
    }
}

CMessageRoutes::Notify CMessageRoutes::OfNotify(int code)
{
    switch (code) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 13:
        return Notify::DeviceHandle;
    case 12:
        return Notify::DeviceHandleFile;
    case 16:
        return Notify::DeviceHandleTip;
    case 2:
        return Notify::Alarm;
    case 5:
        return Notify::Log;
    case 9:
        return Notify::Playback;
    case 10:
        return Notify::SaveDevice;
    case 11:
        return Notify::SearchResult;
    case 14:
        return Notify::Voice;
    case 15:
        return Notify::DecodePassword;
    case 17:
        return Notify::UpdateDevice;
    case 18:
        return Notify::Color;
    case 28:
        return Notify::CloudDeviceState;
    case 29: case 30:
        return Notify::ReplayChange;
    case 31:
        return Notify::NoVideoFile;
    case 32:
        return Notify::ReplayPos;
    case 33:
        return Notify::P2PImport;
    case 34:
        return Notify::CirrusLogin;
    default:
        if (code >= 19 && code <= 27)
            return Notify::Cloud;
        return Notify::Drop;
    }
}

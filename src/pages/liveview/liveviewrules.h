#pragma once

#include "core/innermsg.h"

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <functional>

class CAppContext;
class COrganizationData;
class CPlayWndInfo;
struct DEVICE_INFO;

// The live view's rules that need no widget: window addressing, split rounding, which windows
// may exchange, the messages the page posts itself, the reconnect step, the stream a channel
// opens with and the name of a snapshot file.
class CLiveViewRules
{
public:
    static constexpr int kWindows = 75;
    static constexpr int kPages = 4;

    // Page x 1000 + window.
    static int Address(int page, int window) { return page * 1000 + window; }
    // True when the address names a window 0..74 of the page; the window goes to *window.
    static bool AddressOnPage(int address, int page, int* window);
    // The split the page offers for at least n windows (1, 4, 6, 8, 9, 16, 36, 64).
    static int RoundSplit(int n);
    // The window after w among the shown ones (first .. first + shown - 1, the grid page on
    // screen), back to the first past the last (never outside 0..74).
    static int NextWindow(int w, int shown, int first = 0);
    // "%1:%2" of device and channel: the key of the store's per-channel maps.
    static QByteArray ChannelKey(int device, int channel);

    // Whether window a may be dragged onto window b.
    static bool ExchangeAllowed(const CPlayWndInfo& a, const CPlayWndInfo& b, COrganizationData* store);
    // Request 156: the two windows' devices, channels, drawing widgets (registry ids) and addresses.
    static Inner_Msg_t ExchangeMessage(const CPlayWndInfo& a, const CPlayWndInfo& b, int addressA, int addressB);
    // One-way 160 that opens a window's channel again after its device came back.
    static Inner_Msg_t ReopenMessage(const CPlayWndInfo& w, int address);
    // Request 159: switch the window to the other stream.
    static Inner_Msg_t StreamSwitchMessage(const CPlayWndInfo& w, int window);
    // One-way 169: 3D positioning of a rectangle drawn in mouse PTZ mode.
    static Inner_Msg_t RectangleMessage(const CPlayWndInfo& w, int window, int page, QPoint start, QPoint end);
    // One-way 170: region enlarge; start left of end enlarges, anything else shows the whole picture.
    static Inner_Msg_t RegionMessage(const CPlayWndInfo& w, int address, QPoint start, QPoint end);

    // What a window waiting for its channel says, whatever error broke its stream: the device is
    // offline while it is not logged in; once it is, the window is being connected (its open went
    // out or is under way).
    enum class WaitNotice {
        DeviceOffline,
        Connecting,
        LoggedOut,    // the operator logged the device out: it waits for a login after that one
        LoginRefused, // the device refused its login: it waits for the operator's, with other credentials
        DeviceDeleted // the device is gone: the window was emptied and waits no more
    };
    static WaitNotice NoticeWhileWaiting(int deviceState);

    // One reconnect tick of a page: a window waiting for its device posts one open per channel
    // once the device is logged in (and restarts its local recording); a window whose device was
    // deleted meanwhile is emptied. True while a window waits.
    using Poster = std::function<void(Inner_Msg_t&)>;
    using RecordStarter = std::function<void(const CPlayWndInfo*)>;
    using Notifier = std::function<void(int window, WaitNotice notice)>;
    // notify(window, notice) is told of every waiting window, and of each one emptied.
    static bool ReconnectStep(int page, CAppContext* context, COrganizationData* store, const Poster& post,
                              const RecordStarter& startRecord, const Notifier& notify = {});

    // PTZ code of a mouse-PTZ gesture of the grid; -1 for none.
    static int PtzCode(int gridCommand);

    // Stream (1 main, 2 sub) and reopen flag of a channel opened from the tree.
    struct StreamChoice
    {
        int stream = 2;
        int reopen = 1;
    };
    static StreamChoice ChooseStream(bool cameraItem, int showMode, int sdkNumber, int addMethod, int channel,
                                     int videoChannels);

    // Snapshot path of a device channel in folder; format gets 0 (JPEG) or 1 (BMP). The device
    // part is made safe for a file name (it comes from users and devices). Empty when the path
    // is longer than kMaxPathBytes in UTF-8.
    static constexpr int kMaxPathBytes = 255;
    static QString SnapshotFileName(const QString& folder, const DEVICE_INFO& device, int channel,
                                    const QDateTime& when, int pictureSetting, int* format);
    // Device name, or its address when the name is empty.
    static QString DeviceText(const DEVICE_INFO& device);
};

/*
 * Holds the live view's decisions apart from its widgets: it converts window addresses, rounds
 * splits, builds the messages a page posts and names snapshot files. The functions are static and
 * work on the records, store and callbacks passed to them. ReconnectStep is the one with lasting
 * effects: on each tick it looks at the waiting windows, updates their records, reports a notice
 * for each and posts an open where the device is logged in and the channel is free.
 */
#include "pages/liveview/liveviewrules.h"

#include "core/appcontext.h"
#include "core/debuglog.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "data/channellivestate.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "logic/livefilenames.h"

#include <cstring>

namespace {

// The store's device state that lets a waiting window reopen; the other states count as offline.
constexpr int kLoggedIn = 2;

// A rectangle or zoom request of a window, corners still to set.
InnerMsgCodec::RegionRequest Region(qint32 code, const CPlayWndInfo& w, int address, QPoint start, QPoint end)
{
    // Code, stream and corners are filled the same way for both gestures. The callers add what
    // differs: page for the drawn rectangle, zoomIn for the zoom.
    InnerMsgCodec::RegionRequest r;
    r.code = code;
    r.deviceId = w.nDevId;
    r.channel = w.nChannel;
    r.streamType = w.nStreamType;
    r.windowId = qint32(w.nNativeWnd);
    r.windowCode = address;
    r.x1 = start.x();
    r.y1 = start.y();
    r.x2 = end.x();
    r.y2 = end.y();
    return r;
}

// The window's drawing widget travels as its registry id, never as an address.
qint32 WindowId(const CPlayWndInfo& w)
{
    return qint32(w.nNativeWnd);
}

} // namespace

// 2014 is window 14 of page 2, while 2075 is refused because windows end at 74. The test for
// negatives is needed since -5 / 1000 is 0 in C++ and would pass for page 0. On false, *window is
// left untouched.
bool CLiveViewRules::AddressOnPage(int address, int page, int* window)
{
    if (address < 0 || address / 1000 != page)
        return false;
    const int w = address % 1000;
    if (w >= kWindows)
        return false;
    if (window)
        *window = w;
    return true;
}

// Rounds up to the next split: 5 gives 6, 10 gives 16 and 17 gives 36. Zero and negative numbers
// give 1, and anything above 36 gives 64, even beyond 64.
int CLiveViewRules::RoundSplit(int n)
{
    if (n <= 1)
        return 1;
    if (n <= 4)
        return 4;
    if (n <= 6)
        return 6;
    if (n <= 8)
        return 8;
    if (n == 9)
        return 9;
    if (n <= 16)
        return 16;
    if (n <= 36)
        return 36;
    return 64;
}

// With 4 windows shown from window 4, the one after 7 would be 8, which is past the page, so the
// result is 4. A first window too near the end is pulled back: 72 with 4 shown becomes 71, keeping
// the range at 71 to 74. A w outside the shown range also leads to the first.
int CLiveViewRules::NextWindow(int w, int shown, int first)
{
    const int count = qBound(1, shown, kWindows);
    const int start = qBound(0, first, kWindows - count);
    const int next = w + 1;
    return (next < start || next >= start + count) ? start : next;
}

QByteArray CLiveViewRules::ChannelKey(int device, int channel)
{
    return COrganizationData::ChannelKey(device, channel);
}

bool CLiveViewRules::ExchangeAllowed(const CPlayWndInfo& a, const CPlayWndInfo& b, COrganizationData* store)
{
    // One playing window is enough, so a picture can be dragged onto an idle window.
    if (a.nState != 1 && b.nState != 1)
        return false;
    if (a.nPlayType > 1 || b.nPlayType > 1)
        return false; // windows of the tour or an alarm stay where they are
    // Both windows are checked for instant playback before the device checks, because the loop
    // below skips a window whose device is not in the store.
    for (const CPlayWndInfo* w : {&a, &b})
        if (store->IsInstantPlayback(ChannelKey(w->nDevId, w->nChannel)))
            return false;
    for (const CPlayWndInfo* w : {&a, &b}) {
        CDeviceRef dev(store->GetDevice(w->nDevId));
        if (!dev)
            continue;
        if (dev->DevFac == 4 || dev->DevFac == 9)
            return false;
        // A known device needs a channel state other than 0; a channel with no state entry at all
        // refuses as well.
        CHANNEL_LIVE_STATE live;
        if (!store->GetChannelState(ChannelKey(w->nDevId, w->nChannel), &live) || live.State == 0)
            return false;
    }
    return true;
}

// The addresses and drawing widget ids are those before the exchange, listed as a then b for every
// pair. Both windows must have been built by now, or their id would still be 0.
Inner_Msg_t CLiveViewRules::ExchangeMessage(const CPlayWndInfo& a, const CPlayWndInfo& b, int addressA, int addressB)
{
    return InnerMsgCodec::Encode(InnerMsgCodec::SwapWindowsRequest{a.nDevId, b.nDevId, a.nChannel, b.nChannel,
                                                                   WindowId(a), WindowId(b), addressA, addressB});
}

// Everything comes from the window's record, so the record must still hold the device, channel and
// stream that are to come back.
Inner_Msg_t CLiveViewRules::ReopenMessage(const CPlayWndInfo& w, int address)
{
    InnerMsgCodec::OpenChannel open;
    open.channel = w.nChannel;
    open.streamType = w.nStreamType;
    open.family = w.nPlayType;
    open.windowId = WindowId(w);
    open.windowKind = w.nWndType;
    open.deviceId = w.nDevId;
    open.windowCode = address;
    open.requester = w.nNerverFocus;
    return InnerMsgCodec::Encode(open);
}

Inner_Msg_t CLiveViewRules::StreamSwitchMessage(const CPlayWndInfo& w, int window)
{
    return InnerMsgCodec::Encode(
        InnerMsgCodec::ChannelRequest{InnerMsgCode::kToggleStream, w.nDevId, w.nChannel, window});
}

// The page travels in its own field here, with the bare window number as window code.
// RegionMessage sends both as one address.
Inner_Msg_t CLiveViewRules::RectangleMessage(const CPlayWndInfo& w, int window, int page, QPoint start, QPoint end)
{
    InnerMsgCodec::RegionRequest r = Region(InnerMsgCode::kDrawRect, w, window, start, end);
    r.page = page;
    return InnerMsgCodec::Encode(r);
}

Inner_Msg_t CLiveViewRules::RegionMessage(const CPlayWndInfo& w, int address, QPoint start, QPoint end)
{
    InnerMsgCodec::RegionRequest r = Region(InnerMsgCode::kZoom, w, address, start, end);
    // A negative end counts as 0 for the comparison, while the corners in the message stay as
    // drawn. Start x 40 and end x 200 give zoomIn 1. Two equal points give 0, which is how the
    // page asks for the whole picture.
    const int endX = end.x() < 0 ? 0 : end.x();
    r.zoomIn = start.x() < endX ? 1 : 0;
    return InnerMsgCodec::Encode(r);
}

CLiveViewRules::WaitNotice CLiveViewRules::NoticeWhileWaiting(int deviceState)
{
    return deviceState == kLoggedIn ? WaitNotice::Connecting : WaitNotice::DeviceOffline;
}

// Returns true while at least one window still waits, which keeps the page's timer running. A
// window that has just been reopened counts as waiting for this tick too. The post, record and
// notify callbacks may each be empty.
bool CLiveViewRules::ReconnectStep(int page, CAppContext* context, COrganizationData* store, const Poster& post,
                                   const RecordStarter& startRecord, const Notifier& notify)
{
    bool waiting = false;
    for (int i = 0; i < kWindows; ++i) {
        CPlayWndInfo* w = context->GetLiveWndInfo(page, i);
        if (!w || !w->bReconnect)
            continue;
        CDeviceRef dev(store->GetDevice(w->nDevId));
        if (!dev) {
            // Nothing brings a deleted device back: the window stops waiting.
            w->Reset();
            if (notify)
                notify(i, WaitNotice::DeviceDeleted);
            continue;
        }
        waiting = true;
        WaitNotice notice = NoticeWhileWaiting(store->GetDeviceState(w->nDevId));
        // If the operator ended login 7, the window stays LoggedOut while the device still shows
        // handle 7 or is not logged in. Once it is logged in with another handle, say 9, the note
        // is cleared and the window may open again in this same tick.
        if (w->nLoggedOutLogin != 0) {
            // Still the login the operator ended (its logout has not gone through yet), or none.
            if (notice != WaitNotice::Connecting || dev->LoginHandle == w->nLoggedOutLogin)
                notice = WaitNotice::LoggedOut;
            else
                w->nLoggedOutLogin = 0;
        }
        // Nothing logs a device in again by itself with credentials it refused.
        if (notice != WaitNotice::Connecting && dev->LoginHandle == 0 && COnlineStateKeys::IsRefusal(dev->OnlineState))
            notice = WaitNotice::LoginRefused;
        if (notify)
            notify(i, notice);
        if (notice != WaitNotice::Connecting)
            continue;
        // Set again before each open, since the device's channel count is taken from its current
        // record. With 8 channels, 0 to 7 are local.
        w->bLocalChannel = w->nChannel < dev->TotalChannel;
        const QByteArray key = ChannelKey(w->nDevId, w->nChannel);
        // The gate is taken before posting, so two windows waiting for one channel do not both
        // send an open. The window that fails to get it simply tries again on a later tick.
        if (!CChannelLiveState(store, key).TakeOpenGateOfClosed(Address(page, i))) {
            qCDebug(lcLumoraDebug) << "reconnect: open of" << key << "under way";
            continue; // an open of this channel is under way already
        }
        qCDebug(lcLumoraDebug) << "reconnect: reopening" << key << "in window" << Address(page, i);
        Inner_Msg_t open = ReopenMessage(*w, Address(page, i));
        if (post)
            post(open);
        // The recording flag outlives the lost stream, so a window that was recording starts
        // recording again with its picture.
        if (w->bLocalRecord && startRecord)
            startRecord(w);
    }
    return waiting;
}

// A table lookup: command 0 gives 8, 1 gives 0 and 5 gives 32. Because 0 is a valid code, callers
// must test for a negative result and not for zero. Commands below 0 or above 10 give -1.
int CLiveViewRules::PtzCode(int gridCommand)
{
    static const int codes[] = {8, 0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
    if (gridCommand < 0 || gridCommand >= int(sizeof codes / sizeof codes[0]))
        return -1;
    return codes[gridCommand];
}

// Later tests override earlier ones, so their order is part of the rule. With sdkNumber 4 and
// addMethod 3, a camera item ends on the sub stream, while other items end on the main stream. For
// those, a channel equal to videoChannels also ends on the main stream.
CLiveViewRules::StreamChoice CLiveViewRules::ChooseStream(bool cameraItem, int showMode, int sdkNumber, int addMethod,
                                                          int channel, int videoChannels)
{
    StreamChoice c;
    // Show modes 1 to 3 start from the main stream and the others from the sub stream. This choice
    // stands, with reopen 1, when no test below matches.
    c.stream = (showMode >= 1 && showMode <= 3) ? 1 : 2;
    c.reopen = 1;
    if (cameraItem) {
        if (sdkNumber == 4)
            c = {1, 0};
        if (addMethod >= 3)
            c = {2, 0};
        return c;
    }
    if (addMethod >= 3)
        c = {2, 0};
    if (sdkNumber == 4)
        c = {1, 0};
    if (channel == videoChannels)
        c = {1, 0};
    return c;
}

QString CLiveViewRules::DeviceText(const DEVICE_INFO& device)
{
    return COrganizationData::DeviceTitle(device);
}

// For a device titled Gate and channel index 0 the name is Gate_, the translated word for channel,
// _1-, the time as yyyyMMdd_hhmmss and the extension. The number is one higher than the index, as
// operators count from 1. *format is set even when the path turns out too long and an empty string
// is returned.
QString CLiveViewRules::SnapshotFileName(const QString& folder, const DEVICE_INFO& device, int channel,
                                         const QDateTime& when, int pictureSetting, int* format)
{
    const int fmt = pictureSetting != 0 ? 1 : 0;
    if (format)
        *format = fmt;
    // The two parts are cleaned separately and before joining, so a slash in a device name cannot
    // become a folder separator.
    const QString devicePart = SanitizeFileNameComponent(DeviceText(device));
    const QString channelPart = SanitizeFileNameComponent(
        QStringLiteral("%1_%2")
            .arg(CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("LiveView.Channel"))))
            .arg(channel + 1));
    const QString timePart = when.toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString ext = fmt ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    const QString path = folder + QLatin1Char('/') + devicePart + QLatin1Char('_') + channelPart + QLatin1Char('-')
        + timePart + ext;
    // The path travels in a 256-byte message field: a cut path would name another file.
    if (path.toUtf8().size() > kMaxPathBytes)
        return QString();
    return path;
}

/*
 * Runs the live view: each device channel has at most one CRealPlaySession in m_sessions, which
 * windows share and which recordings, snapshots and instant replays work through. Requests and
 * notices reach the handlers on the module thread, and results go to the GUI as notices. Stream
 * messages, monitor ticks and replay query answers are posted to the module's own queue, so they
 * take their turn with the rest. m_sessionMutex guards the map and is released before a session is
 * stopped or closed. The channel flags in the organization store have to follow each change of a
 * session.
 */
#include "logic/realplaymdl.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/freespacerule.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"
#include "core/toolfunction.h"
#include "data/channellivestate.h"
#include "data/folderjobs.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"
#include "logic/decodeservice.h"
#include "logic/deviceref.h"
#include "logic/livefilenames.h"
#include "logic/logicmdl.h"
#include "logic/netsdk.h"
#include "logic/realplaysession.h"
#include "logic/sdkmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <limits>

namespace {

constexpr int kManualCapture = 14;
constexpr int kTourFamily = 3;
constexpr int kLiveFamily = 1;
// Why a recording file ended; the closed notice carries one of these to the GUI.
constexpr int kReasonRequest = InnerMsgCodec::kRecordCloseAsked;
constexpr int kReasonRotation = InnerMsgCodec::kRecordCloseRotation;
constexpr int kReasonDiskFull = InnerMsgCodec::kRecordCloseDiskFull;
constexpr int kReasonStreamLost = InnerMsgCodec::kRecordCloseStreamLost;
constexpr int kReasonNoNextFile = InnerMsgCodec::kRecordCloseNoNextFile;
constexpr int kReasonWriteFailed = InnerMsgCodec::kRecordCloseWriteFailed;
constexpr int kReasonDiskAway = InnerMsgCodec::kRecordCloseDiskAway;
constexpr int kReplayQueryCount = 50;

// The notice of the session's last recording file.
InnerMsgCodec::RecordClosed ClosedFile(const CRealPlaySession& s, int reason)
{
    // Reads the session's record fields, so it has to run after StopRecord has set the stop time
    // and before another StartRecord replaces the file name and times.
    InnerMsgCodec::RecordClosed closed;
    closed.deviceId = s.DeviceId();
    closed.channel = s.Channel();
    closed.reason = reason;
    closed.startTime = qint32(s.RecordStartTime());
    closed.stopTime = qint32(s.RecordStopTime());
    closed.fileName = s.RecordFileName().toUtf8();
    closed.folder = s.RecordFolder().toUtf8();
    closed.elsewhere = s.RecordElsewhere() ? 1 : 0;
    // Sent in KB to fit 32 bits: 5242880 bytes become 5120. A negative size becomes 0, and one too
    // large is held at the qint32 maximum.
    closed.heldKb = qint32(qBound(qint64(0), s.RecordBytes() / 1024, qint64(std::numeric_limits<qint32>::max())));
    return closed;
}

// Modules alive, so a record-query answer that arrives after its module went is dropped.
QMutex g_aliveMutex;
// The pointers here are compared first and used only while g_aliveMutex is held. The destructor
// takes its own out under the same lock, so it waits for a callback that is using the module.
QSet<CRealPlayMdl*> g_alive;

} // namespace

// Store and SDK manager fall back to the shared instances here, but a null decode service stays
// null and is looked up at each use. The probes are plain function members, so they can be
// replaced without touching the handlers.
CRealPlayMdl::CRealPlayMdl(CProcessBase* router, COrganizationData* store, CSdkManager* sdks, CDecodeService* decode)
    : CProcessBase(router), m_store(store ? store : COrganizationData::GetInstance()),
      m_sdks(sdks ? sdks : CSdkManager::GetInstance()), m_decode(decode)
{
    m_now = [] { return QDateTime::currentDateTime(); };
    m_freeSpace = [](const QString& path, quint32& mb) { return GetDiskFreeSpace(mb, path, 1); };
    m_folderHere = [](const QString& folder, QString* why) {
        CStorageIndex* index = CStorageIndex::PeekInstance();
        // Without a storage index no folder is refused.
        return !index || index->ClaimFolder(folder, why);
    };
    m_cleanupShort = [](quint64* seen) {
        CStorageIndex* index = CStorageIndex::PeekInstance();
        // Without a storage index there is no cleanup to wait for, so it counts as having ended
        // short and CheckRecordings may stop at the minimum.
        return !index || index->EndedShortSince(seen);
    };
    {
        QMutexLocker lock(&g_aliveMutex);
        g_alive.insert(this);
    }
    CStreamMessageHub::GetInstance()->AttachSdks(m_sdks);
    CStreamMessageHub::GetInstance()->AddListener(this);
    // The tick only posts a notice; CheckStreams itself runs when the module thread reaches that
    // notice.
    m_streamMonitor.Start(m_streamIntervalMs, [this] { PostSelf(InnerMsgCode::kRealPlaySelfCheckStreams); });
}

// The order matters. First the sources are cut off: stream messages, late query answers and
// picture jobs, then both monitors. Stop then joins the thread while this object is still whole,
// as its handlers use members of this class. The sessions go last, when no handler can be using
// them and their hooks, which point back here, can still be called.
CRealPlayMdl::~CRealPlayMdl()
{
    CStreamMessageHub::GetInstance()->RemoveListener(this);
    {
        QMutexLocker lock(&g_aliveMutex);
        g_alive.remove(this);
    }
    m_recordMonitor.Stop();
    m_streamMonitor.Stop();
    Stop();
    QMutexLocker lock(&m_sessionMutex);
    m_sessions.clear();
}

void CRealPlayMdl::RegisterModule()
{
    CLogicMdl::RegisterModuleFactory(MODULE_REALPLAY, [](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CRealPlayMdl>(router));
    });
}

// The stream monitor restarts with its new interval at once. The record interval is used when
// StartRecordMonitor next starts that monitor, and by CheckRecordings for its margin from the next
// look on.
void CRealPlayMdl::SetMonitorIntervals(int streamMs, int recordMs)
{
    m_streamIntervalMs = streamMs;
    m_recordIntervalMs = recordMs;
    m_streamMonitor.Stop();
    m_streamMonitor.Start(m_streamIntervalMs, [this] { PostSelf(InnerMsgCode::kRealPlaySelfCheckStreams); });
}

// The handlers read the clock without a lock, so it is to be set before the module is started; the
// same goes for the free space probe.
void CRealPlayMdl::SetClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

void CRealPlayMdl::SetFreeSpaceProbe(std::function<bool(const QString&, quint32&)> probe)
{
    m_freeSpace = std::move(probe);
}

int CRealPlayMdl::SessionCount()
{
    QMutexLocker lock(&m_sessionMutex);
    return int(m_sessions.size());
}

// The payload's code and kind are overwritten, so only its data counts. The source is set to this
// module because OnNotify ignores the self codes from any other sender.
void CRealPlayMdl::PostSelf(int code, const Inner_Msg_t& payload)
{
    Inner_Envelope_t env;
    env.msg = payload;
    env.msg.code = code;
    env.msg.kind = MSG_KIND_NOTIFY;
    env.source = MODULE_REALPLAY;
    env.dest = MODULE_REALPLAY;
    PostMsg(this, env);
}

// The hooks capture this module, so a session must not outlive it; the destructor empties the map
// for that reason.
std::unique_ptr<CRealPlaySession> CRealPlayMdl::MakeSession(int deviceId, int channel)
{
    CRealPlaySession::Hooks hooks;
    hooks.now = [this] { return m_now(); };
    hooks.folderHere = [this](const QString& folder) { return !m_folderHere || m_folderHere(folder, nullptr); };
    hooks.replayProgress = [this](int dev, int ch, int position, qint64 playTime) {
        Notify(InnerMsgCodec::Encode(
            InnerMsgCodec::ReplayNotice{NOTIFY_REPLAY_PROGRESS, dev, ch, position, qint32(playTime)}));
    };
    // Posted and not called directly, so that EndReplay stops the replay as a notice of its own
    // and not from inside the session's hook.
    hooks.replayEnded = [this](int dev, int ch) {
        PostSelf(InnerMsgCode::kRealPlaySelfReplayEnded, InnerMsgCodec::Encode(InnerMsgCodec::ReplayEnded{dev, ch}));
    };
    return std::make_unique<CRealPlaySession>(deviceId, channel, m_store, m_sdks,
                                              m_decode ? m_decode : CDecodeService::Instance(), std::move(hooks));
}

// Gives the caller its own reference, so the session stays alive while in use even if it is taken
// out of the map meanwhile. Null means the channel has no session.
CRealPlayMdl::SessionPtr CRealPlayMdl::Find(int deviceId, int channel)
{
    QMutexLocker lock(&m_sessionMutex);
    auto it = m_sessions.find(COrganizationData::ChannelKey(deviceId, channel));
    return it == m_sessions.end() ? nullptr : it->second;
}

// The look-up and the insertion take the lock separately. That is enough because sessions are
// added on the module thread; two threads here could each make one, and the second would replace
// the first in the map.
CRealPlayMdl::SessionPtr CRealPlayMdl::FindOrCreate(int deviceId, int channel)
{
    if (SessionPtr s = Find(deviceId, channel))
        return s;
    SessionPtr s(MakeSession(deviceId, channel));
    QMutexLocker lock(&m_sessionMutex);
    m_sessions[COrganizationData::ChannelKey(deviceId, channel)] = s;
    return s;
}

void CRealPlayMdl::Remove(int deviceId, int channel)
{
    // Holds the reference past the locked block. If a caller still has the session in hand, as
    // CloseWindow and ToggleStream do, it is destroyed when that caller lets go.
    SessionPtr gone;
    {
        QMutexLocker lock(&m_sessionMutex);
        auto it = m_sessions.find(COrganizationData::ChannelKey(deviceId, channel));
        if (it == m_sessions.end())
            return;
        gone = it->second;
        m_sessions.erase(it);
    }
    // Destroyed outside the lock: closing the stream waits for the SDK's reader.
}

// For handlers that succeeded: they answer here and return 0. Returning another value after this
// would make the base class send a second reply.
void CRealPlayMdl::Reply(const Inner_Envelope_t& env, int result)
{
    Inner_Envelope_t reply;
    MakeAck(env, reply, result);
    SendMsg(reply);
}

void CRealPlayMdl::Notify(Inner_Msg_t m)
{
    Inner_Envelope_t env;
    env.msg = m;
    env.msg.kind = MSG_KIND_NOTIFY;
    env.source = MODULE_REALPLAY;
    env.dest = MODULE_GUI;
    SendMsg(env);
}

void CRealPlayMdl::NotifyRecordClosed(const CRealPlaySession& s, int reason)
{
    Notify(InnerMsgCodec::Encode(ClosedFile(s, reason)));
}

void CRealPlayMdl::NextRecordFile(CRealPlaySession& s)
{
    // Taken before StartRecord, which gives the session its next file; afterwards the finished
    // file's name and times could no longer be read from it. StopRecord must have run already.
    InnerMsgCodec::RecordClosed closed = ClosedFile(s, kReasonRotation);
    // A next file that cannot start ends the recording: the notice of the last file says so.
    if (!s.StartRecord(-1)) {
        // The reason changes from rotation to one that ends the recording, and only then is the
        // channel's recording flag cleared. After a good start the flag simply stays set.
        closed.reason = s.RecordDiskAway() ? kReasonDiskAway : kReasonNoNextFile;
        m_store->SetChannelRecording(COrganizationData::ChannelKey(s.DeviceId(), s.Channel()), false);
    }
    Notify(InnerMsgCodec::Encode(closed));
}

void CRealPlayMdl::ResetLiveState(int deviceId, int channel)
{
    CChannelLiveState(m_store, deviceId, channel).Reset();
}

// A handler that returns a value other than 0 has sent nothing itself, and the base class replies
// with that value. An unknown code is answered -1 the same way.
int CRealPlayMdl::OnRequest(const Inner_Envelope_t& env)
{
    switch (env.msg.code) {
    case InnerMsgCode::kCloseWindow: return CloseWindow(env);
    case InnerMsgCode::kCloseChannel: return CloseChannel(env);
    case InnerMsgCode::kCloseDevice: return CloseDevice(env);
    case InnerMsgCode::kSwapWindows: return SwapWindows(env);
    case InnerMsgCode::kStartRecord: return StartRecord(env);
    case InnerMsgCode::kStopRecord: return StopRecord(env);
    case InnerMsgCode::kToggleStream: return ToggleStream(env);
    default: return -1;
    }
}

int CRealPlayMdl::OnNotify(const Inner_Envelope_t& env)
{
    const Inner_Msg_t& m = env.msg;
    // The self codes are obeyed only when they come from this module's own queue posts; the same
    // code from another sender does nothing.
    const bool self = env.source == MODULE_REALPLAY;
    switch (m.code) {
    case InnerMsgCode::kOpenChannel: OpenWindow(m); break;
    case InnerMsgCode::kSnapshot: Snapshot(m); break;
    case InnerMsgCode::kSoundOn:
    case InnerMsgCode::kSoundOff:
    case InnerMsgCode::kSetColor:
    case InnerMsgCode::kReadColor:
    case InnerMsgCode::kSetVolume:
    case InnerMsgCode::kReadVolume:
    case InnerMsgCode::kDrawRect:
    case InnerMsgCode::kZoom: SessionOp(m); break;
    case InnerMsgCode::kRealPlayCloseDevice: {
        InnerMsgCodec::DeviceGone gone;
        if (!InnerMsgCodec::Decode(m, &gone))
            return InnerMsgCodec::Dropped(m);
        DeviceDisconnected(gone.deviceId);
        break;
    }
    case InnerMsgCode::kStartReplay: StartReplay(env); break;
    case InnerMsgCode::kEndReplay: {
        const InnerMsgCodec::ReplayControl end = InnerMsgCodec::DecodeReplayControl(m);
        EndReplay(end.deviceId, end.channel);
        break;
    }
    case InnerMsgCode::kPauseReplay:
    case InnerMsgCode::kSeekReplay: {
        const InnerMsgCodec::ReplayControl control = InnerMsgCodec::DecodeReplayControl(m);
        CDeviceRef dev(m_store->GetDevice(control.deviceId));
        if (!dev)
            break;
        if (SessionPtr s = Find(control.deviceId, control.channel)) {
            if (control.code == InnerMsgCode::kPauseReplay)
                s->PauseInstantReplay(control.value != 0);
            else
                s->SeekInstantReplay(control.value);
        }
        break;
    }
    case InnerMsgCode::kRealPlaySelfStreamMessage:
        if (self)
            HandleStreamMessages();
        break;
    case InnerMsgCode::kRealPlaySelfCheckStreams:
        if (self)
            CheckStreams();
        break;
    case InnerMsgCode::kRealPlaySelfCheckRecordings:
        if (self) {
            // Comes before CheckRecordings, which could otherwise rotate a recording whose writes
            // fail into another file.
            EndFailedRecordings();
            CheckRecordings();
        }
        break;
    case InnerMsgCode::kRealPlaySelfReplayAnswer:
        if (self)
            ReplayAnswer(m);
        break;
    case InnerMsgCode::kRealPlaySelfReplayEnded: {
        InnerMsgCodec::ReplayEnded ended;
        if (self && InnerMsgCodec::Decode(m, &ended))
            EndReplay(ended.deviceId, ended.channel);
        else if (self)
            InnerMsgCodec::Dropped(m);
        break;
    }
    default: break;
    }
    return 0;
}

// An open either joins the session that already plays the channel or starts the stream. Past the
// duplicate check, one result notice goes out whether it worked or not: -7 for an unknown device,
// -3 for one that is not logged in, otherwise the outcome of the attach or the open. The draw-back
// value and the snapshot wish are dealt with after that notice.
void CRealPlayMdl::OpenWindow(const Inner_Msg_t& m)
{
    const InnerMsgCodec::OpenChannel open = InnerMsgCodec::DecodeOpenChannel(m);
    const int channel = open.channel;
    const int stream = open.streamType;
    const int family = open.family;
    const int windowId = open.windowId;
    CChannelLiveState live(m_store, open.deviceId, channel);
    CDecodeService* decode = m_decode ? m_decode : CDecodeService::Instance();
    // Only a window of a family that shows the channel already is a duplicate; a family not yet
    // attached goes on and gets its window attached.
    InnerMsgCodec::OpenResult note;
    note.channel = channel;
    note.windowCode = open.windowCode;
    note.deviceId = open.deviceId;
    note.family = family;
    if (live.IsDuplicateOpen(stream, family)) {
        if (open.drawBack != 0 && decode)
            decode->SetDrawBack(-1, windowId, open.drawBack); // nobody else frees it
        // A live-page open holds the channel's open gate until its answer comes.
        if (family == kLiveFamily) {
            note.result = -14;
            Notify(InnerMsgCodec::Encode(note));
        }
        return; // a duplicate open
    }
    int result = 0;
    {
        // The block ends the device reference before the session is opened.
        CDeviceRef dev(m_store->GetDevice(open.deviceId));
        if (!dev)
            result = -7;
        else if (m_store->GetDeviceState(open.deviceId) != DEVICE_STATE_LOGGED_IN)
            result = -3;
    }
    if (result == 0) {
        SessionPtr s = FindOrCreate(open.deviceId, channel);
        // A playing channel keeps its stream: the window is added to the session, and the stream
        // type asked for is not applied. If the attach fails the session goes on for its other
        // windows.
        if (s->IsPlaying()) {
            result = live.Attach(family, family == kTourFamily);
            if (result == 0)
                s->AddWindow(windowId, family);
        } else {
            s->SetStreamType(stream);
            // A failed open removes the session only if it is not playing, so that a later open
            // starts with a new one.
            const int opened = s->Open(windowId, open.windowCode, family);
            if (opened == 0)
                live.Opened(s->StreamType(), family, open.requester);
            else if (!s->IsPlaying())
                Remove(open.deviceId, channel); // a refused channel leaves no session behind
            // Turns the session's code into the result that the notice carries; the steps below
            // depend on that result being 0 for success.
            MapSdkErrorCode(opened, result);
        }
    }
    note.result = result;
    // The window says why it stays empty in the device's words.
    note.detail = result;
    Notify(InnerMsgCodec::Encode(note));

    // The sender gave the pair away with the message: it reaches the window or is dropped.
    if (open.drawBack != 0) {
        // Looked up again because the session of the branch above is out of scope, and after a
        // failed open it may have been removed.
        SessionPtr s = result == 0 ? Find(open.deviceId, channel) : nullptr;
        if (s)
            s->SetDrawBack(windowId, open.drawBack);
        else if (decode)
            decode->SetDrawBack(-1, windowId, open.drawBack);
    }

    if (result == 0 && open.snapshot) {
        TakeSnapshot(Find(open.deviceId, channel), open.snapshotReason, open.deviceId, channel,
                     CAppContext::GetInstance()->nPicture ? 1 : 0, m_now());
    }
}

// Takes one window off a channel. Recording and replay are ended before the window is closed,
// since closing the last one ends the stream they depend on. Whether the session still plays
// afterwards decides between clearing one family's mark and dropping the whole channel.
int CRealPlayMdl::CloseWindow(const Inner_Envelope_t& env)
{
    InnerMsgCodec::CloseWindowRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    SessionPtr s = Find(m.deviceId, m.channel);
    if (!s)
        return -1;
    const int windowId = m.windowId;
    bool closeRecording = m.closeRecording != 0;
    // The last window ends the recording even when the request did not ask for it. With one
    // window, number 3, closing 3 does so; closing 4, which the session does not have, leaves the
    // recording alone.
    if (!closeRecording && s->WindowCount() == 1 && s->HasWindow(windowId))
        closeRecording = true;
    if (closeRecording && s->IsRecording()) {
        s->StopRecord();
        // Cleared before the notice is sent, so a receiver that looks at the store on hearing it
        // finds the recording ended.
        m_store->SetChannelRecording(COrganizationData::ChannelKey(m.deviceId, m.channel), false);
        NotifyRecordClosed(*s, kReasonRequest);
    }
    if (s->IsReplaying() && s->StopInstantReplay() > 0) {
        const QByteArray key = COrganizationData::ChannelKey(m.deviceId, m.channel);
        // Only the flag changes. The value stored with it, the window code set by ReplayAnswer, is
        // read and written back.
        m_store->SetInstantPlayback(key, false, m_store->GetInstantPlaybackValue(key));
        InnerMsgCodec::ReplayNotice ended;
        ended.code = NOTIFY_REPLAY_ENDED;
        ended.deviceId = m.deviceId;
        ended.channel = m.channel;
        Notify(InnerMsgCodec::Encode(ended));
    }
    s->Close(windowId, m.closeValue);
    // Still playing means that other windows remain. Family 0 is treated as family 1 when its mark
    // is cleared.
    if (s->IsPlaying()) {
        // Every family that set its bit clears it again.
        CChannelLiveState(m_store, m.deviceId, m.channel).Detach(m.family == 0 ? 1 : m.family);
    } else {
        // Session and live state go together: a state left behind would make the next open of this
        // channel look like a duplicate.
        Remove(m.deviceId, m.channel);
        ResetLiveState(m.deviceId, m.channel);
    }
    Reply(env, 0);
    return 0;
}

// Ends the channel for all its windows. The closed session stays in the map and the next
// OpenWindow takes it up again. A session without a port has nothing to close and is still
// answered 0; a channel without a session gives -1.
int CRealPlayMdl::CloseChannel(const Inner_Envelope_t& env)
{
    InnerMsgCodec::ChannelRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    SessionPtr s = Find(m.deviceId, m.channel);
    if (!s)
        return -1;
    if (s->Port() >= 0) {
        if (s->IsRecording()) {
            s->StopRecord();
            NotifyRecordClosed(*s, kReasonRequest);
        }
        if (s->IsReplaying())
            EndReplay(m.deviceId, m.channel);
        s->Close(0, 0);
        ResetLiveState(m.deviceId, m.channel);
    }
    Reply(env, 0);
    return 0;
}

// Takes the device's playing sessions out of the map in one locked pass, and the caller stops them
// without the lock. From then on Find no longer returns them. Sessions that are not playing stay.
// Erasing yields the next iterator, so the loop advances by hand only when it keeps an entry.
std::vector<CRealPlayMdl::SessionPtr> CRealPlayMdl::TakePlayingSessions(int deviceId)
{
    std::vector<SessionPtr> taken;
    QMutexLocker lock(&m_sessionMutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second->DeviceId() == deviceId && it->second->IsPlaying()) {
            taken.push_back(it->second);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

int CRealPlayMdl::CloseDevice(const Inner_Envelope_t& env)
{
    InnerMsgCodec::CloseDeviceRequest close;
    if (!InnerMsgCodec::Decode(env.msg, &close))
        return InnerMsgCodec::Dropped(env.msg);
    const int deviceId = close.deviceId;
    // These references are the ones the map gave up, so the sessions live until the end of this
    // method, past the close and the reply.
    const std::vector<SessionPtr> gone = TakePlayingSessions(deviceId);
    for (const SessionPtr& s : gone) {
        if (s->IsRecording()) {
            s->StopRecord();
            NotifyRecordClosed(*s, kReasonRequest);
        }
        s->Close(0, 0);
        ResetLiveState(deviceId, s->Channel());
    }
    // Closing nothing is not an error: the device simply had no stream.
    Reply(env, 0);
    return 0;
}

// Does what CloseDevice does, but arrives as a notice, so there is nobody to reply to, and the
// recordings end with the reason of a lost stream instead of a request.
void CRealPlayMdl::DeviceDisconnected(int deviceId)
{
    const std::vector<SessionPtr> gone = TakePlayingSessions(deviceId);
    for (const SessionPtr& s : gone) {
        if (s->IsRecording()) {
            s->StopRecord();
            NotifyRecordClosed(*s, kReasonStreamLost);
        }
        s->Close(0, 0);
        ResetLiveState(deviceId, s->Channel());
    }
}

int CRealPlayMdl::SwapWindows(const Inner_Envelope_t& env)
{
    InnerMsgCodec::SwapWindowsRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    // Each session is told its own window first and the other's second. With A in window 2 and B
    // in window 5, A gets (2, 5) and B gets (5, 2). A side without a session is skipped, so a
    // picture can be moved to an empty window, and the answer is 0 either way.
    if (SessionPtr a = Find(m.deviceA, m.channelA))
        a->SwapWindow(m.windowA, m.windowB);
    if (SessionPtr b = Find(m.deviceB, m.channelB))
        b->SwapWindow(m.windowB, m.windowA);
    Reply(env, 0);
    return 0;
}

// Called for each recording started by request. The monitor goes on between recordings and is
// asked to stop when CheckRecordings ends them all for lack of disk space.
void CRealPlayMdl::StartRecordMonitor()
{
    m_recordMonitor.Start(m_recordIntervalMs, [this] { PostSelf(InnerMsgCode::kRealPlaySelfCheckRecordings); });
}

int CRealPlayMdl::StartRecord(const Inner_Envelope_t& env)
{
    InnerMsgCodec::ChannelRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    SessionPtr s = Find(m.deviceId, m.channel);
    // A channel that is recording already is refused with -1, so a second request does not cut the
    // running file.
    if (!s || s->IsRecording())
        return -1;
    const bool ok = s->StartRecord(m.value);
    // Written on failure as well, so the store never shows a recording that did not start.
    m_store->SetChannelRecording(COrganizationData::ChannelKey(m.deviceId, m.channel), ok);
    if (!ok)
        return -1;
    StartRecordMonitor();
    Reply(env, 0);
    return 0;
}

// Replies first and then sends the closed notice. The session keeps the file's name and times
// after StopRecord, which is what the notice is built from.
int CRealPlayMdl::StopRecord(const Inner_Envelope_t& env)
{
    InnerMsgCodec::ChannelRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    SessionPtr s = Find(m.deviceId, m.channel);
    if (!s || !s->IsRecording())
        return -1;
    s->StopRecord();
    m_store->SetChannelRecording(COrganizationData::ChannelKey(m.deviceId, m.channel), false);
    Reply(env, 0);
    NotifyRecordClosed(*s, kReasonRequest);
    return 0;
}

int CRealPlayMdl::ToggleStream(const Inner_Envelope_t& env)
{
    InnerMsgCodec::ChannelRequest m;
    if (!InnerMsgCodec::Decode(env.msg, &m))
        return InnerMsgCodec::Dropped(env.msg);
    SessionPtr s = Find(m.deviceId, m.channel);
    if (!s)
        return -1;
    const bool wasRecording = s->IsRecording();
    // The other stream's pictures have another size: the file ends before the switch, and the
    // recording goes on in the next file, as at a rotation.
    if (wasRecording)
        s->StopRecord();
    const int result = s->SwitchStream();
    const QByteArray key = COrganizationData::ChannelKey(m.deviceId, m.channel);
    // The old file was closed before the switch, so a failed switch makes it the last one and its
    // notice says the stream was lost. The session is dropped, and the result, being other than 0,
    // reaches the sender through the automatic reply.
    if (result != 0) {
        if (wasRecording) {
            m_store->SetChannelRecording(key, false);
            NotifyRecordClosed(*s, kReasonStreamLost);
        }
        Remove(m.deviceId, m.channel);
        ResetLiveState(m.deviceId, m.channel);
        return result;
    }
    // Only now is it known that the recording goes on. Until here the session still describes the
    // old file, which NextRecordFile reads before it starts the new one.
    if (wasRecording)
        NextRecordFile(*s);
    // Read back from the session after the switch, so the store shows the stream that is really
    // playing.
    CChannelLiveState(m_store, key).SetStream(s->StreamType());
    Reply(env, 0);
    return 0;
}

// An empty reason means the folder's disk is not there, and the text names the folder in the
// platform's own separators. Otherwise the text is built round the reason the folder check gave.
QString CRealPlayMdl::SnapshotRefusal(const QString& folder, const QString& why)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    return why.isEmpty()
        ? language
              ->Translate(QStringLiteral(LANG_KEY(
                  "Tip.No picture is saved: the disk of the picture folder %1 is not there now (not mounted, "
                  "or another disk in its place). Mount it, or save the settings to take the disk now there.")))
              .arg(QDir::toNativeSeparators(folder))
        : language->Translate(QStringLiteral(LANG_KEY("Tip.No picture is saved: %1"))).arg(why);
}

// Works in two stages. The picture is captured on this thread into the temp folder, then a job in
// the picture folder's lane moves it into place and reports. The failure exits report through the
// same lane, so the tips keep the order of the requests.
void CRealPlayMdl::TakeSnapshot(const SessionPtr& s, int reason, int deviceId, int channel, int format,
                                const QDateTime& when)
{
    // Starts out as failed and is changed only where the outcome is known, so an early exit needs
    // no result of its own.
    InnerMsgCodec::TipText tip{
        deviceId, channel, reason, InnerMsgCodec::kSnapshotFailed, qint32(when.toSecsSinceEpoch()), {}};
    CDeviceRef dev(m_store->GetDevice(deviceId));
    if (!dev) {
        SayInTurn(tip);
        return;
    }
    CAppContext* ctx = CAppContext::GetInstance();
    // Read once and given to the job, so the check, the path and the lane agree even if the
    // setting changes while the job waits.
    const QString folder = ctx->Text(&CAppContext::strPicturePath);
    QString deviceText = QString::fromUtf8(dev->DevName);
    if (deviceText.isEmpty())
        deviceText = QString::fromUtf8(dev->Adress);
    const QString name = SnapshotFileName(reason, deviceText, channel, when, ctx->nPicture != 0);
    // The picture shown now, into a local file: the picture folder may not answer for a while, and
    // the picture is named and dated by the moment it showed, whenever the folder takes it.
    static std::atomic<quint64> taken{0};
    // Process id and a counter make the name unique, also for two pictures of the same second:
    // process 4120 taking its third picture gives a name with 4120-3 before the file name. The
    // counter is atomic and shared by all modules of the process.
    const QString local = QDir(QDir::tempPath())
                              .filePath(QStringLiteral("lumora-snapshot-%1-%2-%3")
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(++taken)
                                            .arg(name));
    if (!s || !s->Capture(local, format)) {
        QFile::remove(local);
        // Even a failed capture names the path the picture would have had, so the tip can say
        // which one is lacking.
        tip.text = QDir(folder).filePath(name).toUtf8();
        SayInTurn(tip);
        return;
    }
    // The local file goes with the job, also when the close drops it unrun.
    const std::shared_ptr<const QString> kept(new QString(local), [](const QString* file) {
        // Runs when the last copy of the job is gone. After a rename the local name no longer
        // exists, and the removal simply finds nothing.
        QFile::remove(*file);
        delete file;
    });
    // Nothing is written under the empty mount point of a picture disk that is away; the folder is
    // made by its first picture when it is new. In the folder's lane: one that does not answer
    // holds its pictures only, never this module's thread.
    CFolderJobs::Post(folder, [module = this, check = m_folderHere, folder, name, kept, when, tip]() mutable {
        // The job works on copies, the folder check among them, because the module may be gone by
        // the time the folder answers. The module pointer is only passed on to NotifyIfAlive,
        // which tests it before use.
        const QString& local = *kept;
        QString why;
        if (!check)
            QDir().mkpath(folder);
        else if (!check(folder, &why)) {
            // Told apart from a failed picture, so the receiver can show the refusal text instead
            // of a path.
            tip.result = InnerMsgCodec::kSnapshotFolderAway;
            tip.text = SnapshotRefusal(folder, why).toUtf8();
            NotifyIfAlive(module, tip);
            return;
        }
        const QString path = QDir(folder).filePath(name);
        if (PlacePicture(local, path, when))
            tip.result = InnerMsgCodec::kSnapshotTaken;
        tip.text = path.toUtf8();
        NotifyIfAlive(module, tip);
    });
}

bool CRealPlayMdl::PlacePicture(const QString& local, const QString& path, const QDateTime& when)
{
    QFile::remove(path); // a picture of the same second is replaced, as a capture into it would be
    // A rename where it can, else a copy (another disk); a new folder is made by its first picture.
    if (!QDir().mkpath(QFileInfo(path).path()) || !QFile::rename(local, path)) {
        // The local picture is given up on failure; the caller reports the path with a failed
        // result.
        QFile::remove(local);
        return false;
    }
    QFile file(path);
    // Setting a file time needs an open file, and ReadWrite opens it without emptying it as
    // WriteOnly alone would. The picture counts as placed even if its date cannot be set.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(when, QFileDevice::FileModificationTime);
    return true;
}

void CRealPlayMdl::SayInTurn(const InnerMsgCodec::TipText& tip)
{
    // After the pictures asked before it, which may wait for their folder.
    CFolderJobs::Post(CAppContext::GetInstance()->Text(&CAppContext::strPicturePath),
                      [module = this, tip] { NotifyIfAlive(module, tip); });
}

void CRealPlayMdl::NotifyIfAlive(CRealPlayMdl* module, const InnerMsgCodec::TipText& tip)
{
    // A picture written after its module went says nothing: its row is entered by the next start.
    QMutexLocker lock(&g_aliveMutex);
    // The lock is held through the notice, so the destructor cannot get past its own removal from
    // the set while the module is in use here.
    if (g_alive.contains(module))
        module->Notify(InnerMsgCodec::Encode(tip));
}

// A device that is not logged in is passed over without a word, while a channel that is not
// playing gives a failed tip, queued behind the earlier pictures.
void CRealPlayMdl::Snapshot(const Inner_Msg_t& msg)
{
    InnerMsgCodec::SnapshotRequest m;
    if (!InnerMsgCodec::Decode(msg, &m)) {
        InnerMsgCodec::Dropped(msg);
        return;
    }
    if (m_store->GetDeviceState(m.deviceId) != DEVICE_STATE_LOGGED_IN)
        return;
    SessionPtr s = Find(m.deviceId, m.channel);
    if (!s || !s->IsPlaying()) {
        SayInTurn(InnerMsgCodec::TipText{m.deviceId, m.channel, m.reason, InnerMsgCodec::kSnapshotFailed, 0, {}});
        return;
    }
    // A time in the request names and dates the picture; 0 or less means the module's clock now.
    TakeSnapshot(s, m.reason, m.deviceId, m.channel, m.format,
                 m.when > 0 ? QDateTime::fromSecsSinceEpoch(m.when) : m_now());
}

// The codes come with three kinds of payload, so they are sorted before decoding: colors go to
// ColorOp, rectangle and zoom are decoded as a region, and the sound and volume codes as one
// channel value. Operations on a channel without a session do nothing, apart from the readings,
// which still answer.
void CRealPlayMdl::SessionOp(const Inner_Msg_t& m)
{
    switch (m.code) {
    case InnerMsgCode::kSetColor:
    case InnerMsgCode::kReadColor: ColorOp(m); return;
    case InnerMsgCode::kDrawRect:
    case InnerMsgCode::kZoom: {
        InnerMsgCodec::RegionRequest r;
        if (!InnerMsgCodec::Decode(m, &r)) {
            InnerMsgCodec::Dropped(m);
            return;
        }
        SessionPtr s = Find(r.deviceId, r.channel);
        if (!s)
            return;
        if (r.code == InnerMsgCode::kDrawRect)
            s->DrawRect(r.windowId, r.x1, r.y1, r.x2, r.y2);
        else
            s->SetZoomRegion(r.windowId, r.x1, r.y1, r.x2, r.y2, r.zoomIn != 0);
        return;
    }
    default: break;
    }
    InnerMsgCodec::ChannelValue v;
    if (!InnerMsgCodec::Decode(m, &v)) {
        InnerMsgCodec::Dropped(m);
        return;
    }
    SessionPtr s = Find(v.deviceId, v.channel);
    switch (v.code) {
    case InnerMsgCode::kSoundOn:
        if (s)
            s->OpenSound(v.value != 0);
        return;
    case InnerMsgCode::kSoundOff:
        if (s)
            s->CloseSound();
        return;
    case InnerMsgCode::kSetVolume:
        if (s)
            s->SetVolume(v.value);
        return;
    case InnerMsgCode::kReadVolume: {
        // The reading is answered in any case, with 0 when there is no session or it has no volume
        // to give. The level is set to 0 again after a failed call, which may have written to it.
        int level = 0;
        if (!s || !s->GetVolume(&level))
            level = 0;
        Notify(InnerMsgCodec::Encode(InnerMsgCodec::WindowVolume{v.deviceId, v.channel, level}));
        return;
    }
    default: return;
    }
}

// Setting gives no answer; reading answers in any case, so the asker is not left waiting.
void CRealPlayMdl::ColorOp(const Inner_Msg_t& m)
{
    InnerMsgCodec::ColorRequest c;
    if (!InnerMsgCodec::Decode(m, &c)) {
        InnerMsgCodec::Dropped(m);
        return;
    }
    SessionPtr s = Find(c.deviceId, c.channel);
    if (c.code == InnerMsgCode::kSetColor) {
        if (s)
            s->SetColor(c.brightness, c.contrast, c.saturation, c.hue);
        return;
    }
    int b = 64, con = 64, sat = 64, hue = 64;
    // A failed read may have filled some of the four. If brightness came back as 80 and the call
    // then failed, all four are still reported as 64 and not as a mixture.
    if (s && !s->GetColor(&b, &con, &sat, &hue))
        b = con = sat = hue = 64;
    Notify(InnerMsgCodec::Encode(InnerMsgCodec::WindowColor{c.deviceId, c.channel, b, con, sat, hue}));
}

namespace {
// Passes on nothing but the count; the records themselves are not used. The set is searched for
// the pointer before it is used, and the lock is kept until the envelope is posted, so the module
// cannot be destroyed in between.
void ReplayQueryAnswer(VG_Record_File_Info*, int count, void* user)
{
    QMutexLocker lock(&g_aliveMutex);
    auto* module = static_cast<CRealPlayMdl*>(user);
    if (!g_alive.contains(module))
        return;
    Inner_Envelope_t env;
    env.msg = InnerMsgCodec::Encode(InnerMsgCodec::ReplayQueryCount{count});
    env.source = MODULE_REALPLAY;
    env.dest = MODULE_REALPLAY;
    CProcessBase::PostMsg(module, env);
}
} // namespace

// Asks the device whether it has recordings of the last minutes; the replay itself is started by
// ReplayAnswer when the count arrives. An unknown device, or one without an SDK, ends the request
// here.
void CRealPlayMdl::StartReplay(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::StartReplay m = InnerMsgCodec::DecodeStartReplay(env.msg);
    CDeviceRef dev(m_store->GetDevice(m.deviceId));
    CNetSdk* sdk = dev ? m_sdks->GetNetSdk(dev->DevFac) : nullptr;
    if (!dev || !sdk)
        return;
    const qint64 now = m_now().toSecsSinceEpoch();
    PLAYBACK_QUERY q;
    q.loginHandle = dev->LoginHandle;
    q.channel = m.channel;
    // The setting is in minutes: with 5 minutes and a clock at 1000000 the query runs from 999700
    // to 1000000. The product is made in 64 bits before it is narrowed.
    q.startTime = qint32(now - qint64(CAppContext::GetInstance()->nReplayTime) * 60);
    q.endTime = qint32(now);
    q.recordType = m.recordType;
    q.fixed320 = kReplayQueryCount;
    {
        QMutexLocker lock(&m_replayMutex);
        // Stored before the query starts, since the answer may come before the call returns and
        // brings only a count, no channel or window.
        m_replayRequest = env;
    }
    const int rc = sdk->QueryRecrodFile(&q, &ReplayQueryAnswer, this);
    // A query that could not be started is reported like one that found nothing, because no answer
    // will follow it.
    if (rc != 0) {
        Notify(InnerMsgCodec::Encode(
            InnerMsgCodec::ReplayNotice{NOTIFY_REPLAY_NO_FILE, m.deviceId, m.channel, m.windowCode}));
    }
}

void CRealPlayMdl::ReplayAnswer(const Inner_Msg_t& answer)
{
    InnerMsgCodec::StartReplay m;
    {
        // Copied out under the lock, so the replay is started without holding it.
        QMutexLocker lock(&m_replayMutex);
        m = InnerMsgCodec::DecodeStartReplay(m_replayRequest.msg);
    }
    InnerMsgCodec::ReplayQueryCount found;
    if (!InnerMsgCodec::Decode(answer, &found)) {
        InnerMsgCodec::Dropped(answer);
        return;
    }
    if (found.count <= 0) {
        Notify(InnerMsgCodec::Encode(
            InnerMsgCodec::ReplayNotice{NOTIFY_REPLAY_NO_FILE, m.deviceId, m.channel, m.windowCode}));
        return;
    }
    // The channel need not be in live view: a replay without a live session gets one made for it.
    SessionPtr s = FindOrCreate(m.deviceId, m.channel);
    if (s->StartInstantReplay(m.windowId) > 0) {
        m_store->SetInstantPlayback(COrganizationData::ChannelKey(m.deviceId, m.channel), true, m.windowCode);
        Notify(InnerMsgCodec::Encode(
            InnerMsgCodec::ReplayNotice{NOTIFY_REPLAY_STARTED, m.deviceId, m.channel, m.windowCode}));
    }
}

// Reached from the GUI's notice, from the session's own end of replay, and from CloseChannel. The
// ended notice is sent only when StopInstantReplay returns more than 0, so a path that arrives
// later with nothing left to stop stays silent.
void CRealPlayMdl::EndReplay(int deviceId, int channel)
{
    {
        CDeviceRef dev(m_store->GetDevice(deviceId));
        if (!dev)
            return;
    }
    SessionPtr s = Find(deviceId, channel);
    if (!s || s->StopInstantReplay() <= 0)
        return;
    const QByteArray key = COrganizationData::ChannelKey(deviceId, channel);
    m_store->SetInstantPlayback(key, false, m_store->GetInstantPlaybackValue(key));
    Notify(InnerMsgCodec::Encode(InnerMsgCodec::ReplayNotice{NOTIFY_REPLAY_ENDED, deviceId, channel, 0}));
}

void CRealPlayMdl::CheckStreams()
{
    std::vector<SessionPtr> all;
    {
        // The references are copied so that the checks and notices run without the map lock.
        QMutexLocker lock(&m_sessionMutex);
        for (const auto& kv : m_sessions)
            all.push_back(kv.second);
    }
    for (const SessionPtr& s : all) {
        const int flow = s->CheckDataFlow();
        if (flow == 0)
            continue;
        InnerMsgCodec::StreamNotice n;
        // A flow of 0 is no change and was skipped above, 2 means resumed, and the other values
        // mean stalled; 3 is sent as stalled with the connecting mark set to 1.
        n.code = flow == 2 ? NOTIFY_STREAM_RESUMED : NOTIFY_STREAM_STALLED;
        n.connecting = flow == 3 ? 1 : 0;
        n.deviceId = s->DeviceId();
        n.channel = s->Channel();
        Notify(InnerMsgCodec::Encode(n));
    }
    // Counts completed rounds, including those without any session.
    m_streamChecks.fetch_add(1);
}

void CRealPlayMdl::EndFailedRecordings()
{
    std::vector<SessionPtr> failed;
    {
        // Only collects under the lock; stopping a recording and sending its notice happen after
        // it is released.
        QMutexLocker lock(&m_sessionMutex);
        for (const auto& kv : m_sessions)
            if (kv.second->IsRecording() && kv.second->RecordFailed())
                failed.push_back(kv.second);
    }
    // Not started again: a disk that refused one write refuses the next file too, and the
    // operator is told at once instead of finding a row of empty files later.
    for (const SessionPtr& s : failed) {
        s->StopRecord();
        m_store->SetChannelRecording(COrganizationData::ChannelKey(s->DeviceId(), s->Channel()), false);
        NotifyRecordClosed(*s, kReasonWriteFailed);
    }
}

// One look at the recordings: measure the free space, decide whether to stop them or to ask for
// room, then start new files for those that have reached their length. The disk decision comes
// first, so no new file is begun on a disk that is about to end the recordings.
void CRealPlayMdl::CheckRecordings()
{
    CAppContext* ctx = CAppContext::GetInstance();
    std::vector<SessionPtr> recording;
    {
        QMutexLocker lock(&m_sessionMutex);
        for (const auto& kv : m_sessions)
            if (kv.second->IsRecording())
                recording.push_back(kv.second);
    }
    quint32 freeMb = 0;
    // False when there is no probe or it fails; freeMb then says nothing and is kept out of the
    // minimum test.
    const bool known = m_freeSpace && m_freeSpace(ctx->Text(&CAppContext::strHandleRecordPath), freeMb);
    // Widened before multiplying: 4096 MB are 4294967296 bytes, which no longer fit in 32 bits.
    const qint64 free = qint64(freeMb) * 1024 * 1024;
    const qint64 minimum = CFreeSpaceRule::SettingsMinimumBytes();
    const bool belowMinimum = known && free < minimum;
    // Asked at every look, so that only a run since the last one counts.
    const bool cleanupShort = !m_cleanupShort || m_cleanupShort(&m_cleanupRunsSeen);
    // With overwriting on, the cleanup starts while what the recordings write until the next look
    // still fits above the minimum; recordings stop at the minimum when overwriting is off, or
    // when the cleanup had a whole interval and found nothing more that may go. A cleanup that
    // made room which others' writes (the backup program on a shared disk) took again before this
    // look is asked again, and the recordings go on. A disk that cannot be measured stops them
    // only when nothing may be overwritten.
    const bool stop = ctx->bIsCover ? belowMinimum && m_belowMinimum && cleanupShort : !known || belowMinimum;
    // Remembered for the next look, as overwriting needs two looks in a row below the minimum.
    // With a minimum of 1000 MB, a first look at 900 only asks for room; a second at 950 stops the
    // recordings if the cleanup ended short.
    m_belowMinimum = belowMinimum;
    // Asks for room before the minimum is reached: with a minimum of 1000 MB, a margin of 200 and
    // 1100 free, 1100 is below 1200 and the notice goes out. An unmeasurable disk asks too, and
    // the notice is repeated at each look while this holds.
    if (ctx->bIsCover && !stop
        && (!known
            || free < minimum
                    + CFreeSpaceRule::MarginBytes(ctx->Text(&CAppContext::strHandleRecordPath), m_recordIntervalMs))) {
        Inner_Msg_t n;
        n.code = NOTIFY_DISK_LOW;
        Notify(n);
    }
    if (stop) {
        for (const SessionPtr& s : recording) {
            s->StopRecord();
            m_store->SetChannelRecording(COrganizationData::ChannelKey(s->DeviceId(), s->Channel()), false);
            NotifyRecordClosed(*s, kReasonDiskFull);
        }
        // Forgotten, so that recordings started later get their own first look below the minimum
        // before they can be stopped.
        m_belowMinimum = false;
        // Nothing is left to watch; the next StartRecord starts the monitor again.
        m_recordMonitor.RequestStop();
        return;
    }
    // A setting of 0 or less counts as 30 minutes.
    const int minutes = ctx->nHandlePackInterval > 0 ? ctx->nHandlePackInterval : 30;
    const qint64 now = m_now().toSecsSinceEpoch();
    for (const SessionPtr& s : recording) {
        // With 30 minutes, a file begun at 10:00:00 goes on at 10:29:59 and is ended by a look at
        // 10:30:00 or later. Length is tested only at a look, so a file can run over by about one
        // record interval.
        if (now - s->RecordStartTime() < qint64(minutes) * 60)
            continue;
        s->StopRecord();
        NextRecordFile(*s);
    }
}

// The message is queued before the notice is posted, so the notice always has something to find or
// finds it already handled. The session work is left to the module thread.
void CRealPlayMdl::OnStreamMessage(int handle, int status)
{
    {
        QMutexLocker lock(&m_queueMutex);
        m_streamMessages.emplace_back(handle, status);
    }
    PostSelf(InnerMsgCode::kRealPlaySelfStreamMessage);
}

// Empties the queue in one go, so when several messages arrived together the later notices find it
// empty and return. The lock is taken anew for each message and is free while a session is being
// closed, so new messages can come in meanwhile.
void CRealPlayMdl::HandleStreamMessages()
{
    for (;;) {
        std::pair<int, int> msg;
        {
            QMutexLocker lock(&m_queueMutex);
            if (m_streamMessages.empty())
                return;
            msg = m_streamMessages.front();
            m_streamMessages.pop_front();
        }
        const int status = msg.second;
        // Only the statuses 0 to 6 and 8 end the stream; 7, negative values and those above 8 are
        // dropped.
        if ((status < 0 || status > 6) && status != 8)
            continue;
        SessionPtr s;
        {
            QMutexLocker lock(&m_sessionMutex);
            // The message names only a play handle, so the sessions are searched for it. One that
            // is replaying is left out, and a handle that no session has any more is ignored.
            for (const auto& kv : m_sessions)
                if (kv.second->PlayHandle() == msg.first && !kv.second->IsReplaying())
                    s = kv.second;
        }
        if (!s)
            continue;
        // The file ends with the stream; the user interface starts the next once it plays again.
        if (s->IsRecording()) {
            s->StopRecord();
            m_store->SetChannelRecording(COrganizationData::ChannelKey(s->DeviceId(), s->Channel()), false);
            NotifyRecordClosed(*s, kReasonStreamLost);
        }
        // The session is closed but left in the map, unlike after a closed last window, so the
        // channel's next open uses it again.
        s->Close(0, 0);
        ResetLiveState(s->DeviceId(), s->Channel());
        InnerMsgCodec::StreamNotice n;
        n.code = NOTIFY_STREAM_BROKEN;
        n.broken = 1;
        // Stays -1 if the mapping below sets nothing, so the notice does not carry an unset value.
        int mapped = -1;
        MapSdkStatusCode(status, mapped);
        n.error = mapped;
        n.deviceId = s->DeviceId();
        n.channel = s->Channel();
        Notify(InnerMsgCodec::Encode(n));
    }
}

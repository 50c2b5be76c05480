/*
 * Carries out the playback and download requests that arrive as messages, using one
 * CPlaybackSession per device and channel. OnRequest picks the handler, which resolves the
 * request's id through m_registry, acts on the session and replies on success; on failure it
 * returns a non-zero code and sends nothing. A record query is answered later, from the SDK's
 * callback, with the request parked in between. The poll timer and lost streams are posted as
 * messages to the module itself and handled in OnNotify. m_sessionMutex guards the session map,
 * m_lostMutex the queue of lost handles, and g_aliveMutex the set of modules that may still
 * receive a query answer.
 */
#include "logic/playbackmdl.h"

#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "logic/decodeservice.h"
#include "logic/deviceref.h"
#include "logic/logicmdl.h"
#include "logic/netsdk.h"
#include "logic/playsessionmap.h"
#include "logic/sdkmanager.h"

#include <QMutexLocker>
#include <QSet>

#include <cstring>

namespace {

// Decides which table an id belongs to: KeyOfRecord looks file modes up with GetSession and the
// others with GetRequest.
bool IsFileMode(int mode)
{
    return mode == InnerMsgCodec::kRemoteFile || mode == InnerMsgCodec::kDownloadFile;
}

// A static inside the function is built on first use, so a setter that runs during static
// initialisation already finds it constructed.
std::function<void(const QString&)>& OpenerSlot()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

// Held for the whole delivery of a query answer, not just the look-up, so a module can't disappear
// halfway. It isn't recursive: destroying a module from inside that delivery would deadlock.
QMutex g_aliveMutex;
QSet<CPlayBackMdl*> g_alive;

// What travels through the SDK as the user pointer. The callback owns it once the query has
// started; QueryRecords deletes it when the start is refused.
struct QueryContext
{
    int contextId;
    CPlayBackMdl* module;
};

// The module pointer is only compared with the set until it is found there, since the module may
// have been destroyed while the query ran. The context is freed either way, so it serves a single
// answer. Negative counts are folded into one: -5 is passed on as -1.
void QueryAnswer(VG_Record_File_Info* files, int count, void* user)
{
    auto* ctx = static_cast<QueryContext*>(user);
    if (!ctx)
        return;
    {
        QMutexLocker lock(&g_aliveMutex);
        if (g_alive.contains(ctx->module))
            ctx->module->OnQueryAnswer(ctx->contextId, files, count < 0 ? -1 : count);
    }
    delete ctx;
}

} // namespace

// A null store, SDK manager or registry is replaced by the shared instance here. A null decode
// service stays null and is resolved in SessionEnv, when a session is created.
CPlayBackMdl::CPlayBackMdl(CProcessBase* router, COrganizationData* store, CSdkManager* sdks, CDecodeService* decode,
                           CPlaySessionMap* registry)
    : CProcessBase(router), m_store(store ? store : COrganizationData::GetInstance()),
      m_sdks(sdks ? sdks : CSdkManager::GetInstance()), m_decode(decode),
      m_registry(registry ? registry : CPlaySessionMap::GetInstance())
{
    // The clock and the opener are set before the poll starts and before any session can call
    // them.
    m_now = [] { return QDateTime::currentSecsSinceEpoch(); };
    m_openPicture = DefaultPictureOpener();
    {
        QMutexLocker lock(&g_aliveMutex);
        g_alive.insert(this);
    }
    CStreamMessageHub::GetInstance()->AttachSdks(m_sdks);
    CStreamMessageHub::GetInstance()->AddListener(this);
    SetPollInterval(5000);
}

// Sources of calls are cut off before the state they use goes away: first stream messages, then
// query answers, then the timer, and the sessions last.
CPlayBackMdl::~CPlayBackMdl()
{
    CStreamMessageHub::GetInstance()->RemoveListener(this);
    {
        // Waits for an answer being delivered, so none reaches a module that is going.
        QMutexLocker lock(&g_aliveMutex);
        g_alive.remove(this);
    }
    m_poll.Stop();
    Stop();
    // The map is emptied under the lock but the sessions are released outside it. This happens
    // while the members still exist, because the sessions' callbacks point back into this module.
    std::map<QByteArray, SessionPtr> sessions;
    {
        QMutexLocker lock(&m_sessionMutex);
        sessions.swap(m_sessions);
    }
    sessions.clear();
}

// Registers a way to build the module, not a module; the instance is created when the lambda is
// run.
void CPlayBackMdl::RegisterModule()
{
    CLogicMdl::RegisterModuleFactory(MODULE_PLAYBACK, [](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CPlayBackMdl>(router));
    });
}

// Reaches modules constructed afterwards. An existing one took its own copy in the constructor and
// is changed with SetPictureOpener.
void CPlayBackMdl::SetDefaultPictureOpener(std::function<void(const QString&)> open)
{
    OpenerSlot() = std::move(open);
}

std::function<void(const QString&)> CPlayBackMdl::DefaultPictureOpener()
{
    return OpenerSlot();
}

// Stopping first lets a second call replace the running interval. The timer callback only posts a
// message, so the polling itself happens where the module handles its notifications.
void CPlayBackMdl::SetPollInterval(int ms)
{
    m_poll.Stop();
    m_poll.Start(ms, [this] {
        Inner_Envelope_t env;
        env.msg.code = InnerMsgCode::kPlaybackSelfPoll;
        env.msg.kind = MSG_KIND_NOTIFY;
        env.source = MODULE_PLAYBACK;
        env.dest = MODULE_PLAYBACK;
        PostMsg(this, env);
    });
}

// Sessions read the clock through the module at each call, so a new one also applies to sessions
// that are already open.
void CPlayBackMdl::SetClock(std::function<qint64()> now)
{
    m_now = std::move(now);
}

void CPlayBackMdl::SetPictureOpener(std::function<void(const QString&)> open)
{
    m_openPicture = std::move(open);
}

// The lambdas capture this module, so a session must not use them after the module is gone. They
// look up the current clock and opener on each call, and an empty opener simply opens nothing.
CPlaybackSession::Env CPlayBackMdl::SessionEnv()
{
    CPlaybackSession::Env env;
    env.store = m_store;
    env.sdks = m_sdks;
    env.decode = m_decode ? m_decode : CDecodeService::Instance();
    env.now = [this] { return m_now(); };
    env.openPicture = [this](const QString& path) {
        if (m_openPicture)
            m_openPicture(path);
    };
    return env;
}

void CPlayBackMdl::Reply(const Inner_Envelope_t& env, int result)
{
    Inner_Envelope_t reply;
    MakeAck(env, reply, result);
    SendMsg(reply);
}

// A result of 0 means the handler has replied or, for a query, that the reply follows with the
// SDK's answer. An unknown code gives -1.
int CPlayBackMdl::OnRequest(const Inner_Envelope_t& env)
{
    switch (env.msg.code) {
    case InnerMsgCode::kPlaybackQuery: return QueryRecords(env);
    case InnerMsgCode::kPlaybackOpen: return Open(env);
    case InnerMsgCode::kPlaybackClose: return Close(env);
    case InnerMsgCode::kPlaybackPause: return PauseResume(env);
    case InnerMsgCode::kPlaybackSeek: return Seek(env);
    case InnerMsgCode::kPlaybackSpeed: return Speed(env);
    default: return -1;
    }
}

// Accepts only what the module posted to itself; notifications from elsewhere are refused with -1.
int CPlayBackMdl::OnNotify(const Inner_Envelope_t& env)
{
    if (env.source != MODULE_PLAYBACK)
        return -1;
    if (env.msg.code == InnerMsgCode::kPlaybackSelfPoll)
        Poll();
    else if (env.msg.code == InnerMsgCode::kPlaybackSelfStreamLost)
        HandleLostStreams();
    return 0;
}

int CPlayBackMdl::OnAck(const Inner_Envelope_t&, const Inner_Envelope_t&)
{
    return -1;
}

int CPlayBackMdl::QueryRecords(const Inner_Envelope_t& env)
{
    PLAYBACK_QUERY q;
    if (m_registry->GetQuery(InnerMsgCodec::DecodePlaybackRequest(env.msg).id, q) != 0)
        return -1;
    // The stream type in force now replaces the one stored with the query.
    q.streamType = m_registry->StreamType();
    CDeviceRef dev(m_store->GetDevice(q.deviceId));
    // A login handle of 0 means the device isn't logged in, so there is nothing to query.
    if (!dev || dev->LoginHandle == 0)
        return -1;
    CNetSdk* sdk = m_sdks->GetNetSdk(dev->DevFac);
    if (!sdk)
        return -1;
    // Parked before the SDK is called, because the answer may arrive on an SDK thread before
    // QueryRecrodFile returns.
    const int contextId = StoreContext(env);
    q.loginHandle = dev->LoginHandle;
    auto* ctx = new QueryContext{contextId, this};
    const int rc = sdk->QueryRecrodFile(&q, &QueryAnswer, ctx);
    // The query didn't start, so both the context and the parked request are taken back; the
    // returned code is then the one outcome of the request.
    if (rc != 0) {
        delete ctx;
        Inner_Envelope_t parked;
        TakeContext(contextId, parked);
        return rc;
    }
    return 0;
}

// Called by QueryAnswer with g_aliveMutex held. Taking the parked request out makes sure it is
// answered once; if it is no longer there, the answer is dropped.
void CPlayBackMdl::OnQueryAnswer(int contextId, const VG_Record_File_Info* files, int count)
{
    Inner_Envelope_t request;
    if (TakeContext(contextId, request) != 0)
        return;
    // No records is still a success: a count of 0 merges an empty list and replies 0, while -1
    // merges nothing and replies -1.
    const int result = count < 0 ? -1 : 0;
    if (result == 0) {
        QVector<VG_Record_File_Info> added;
        // The entries are copied, since the array belongs to the SDK.
        for (int i = 0; files && i < count; ++i)
            added.append(files[i]);
        m_registry->MergeRecordList(InnerMsgCodec::DecodePlaybackRequest(request.msg).id, added);
    }
    Inner_Envelope_t reply;
    MakeAck(request, reply, result);
    InnerMsgCodec::Encode(InnerMsgCodec::PlaybackQueryAnswer{result}, &reply.msg);
    SendMsg(reply);
}

// Fills either file or time, depending on the mode, and leaves the other untouched. deviceId and
// channel are set only when the record was found.
bool CPlayBackMdl::KeyOfRecord(int id, bool fileMode, int* deviceId, int* channel, Series_Play_Info_t* file,
                               Time_Play_Info_t* time)
{
    if (fileMode) {
        if (m_registry->GetSession(id, *file) != 0)
            return false;
        *deviceId = file->deviceId;
        *channel = file->channel;
    } else {
        if (m_registry->GetRequest(id, *time) != 0)
            return false;
        *deviceId = time->deviceId;
        *channel = time->channel;
    }
    return true;
}

// Returns a shared pointer, so the session stays alive for the caller even if Close takes it off
// the map right after the lock is released.
CPlayBackMdl::SessionPtr CPlayBackMdl::Find(int deviceId, int channel)
{
    QMutexLocker lock(&m_sessionMutex);
    auto it = m_sessions.find(COrganizationData::ChannelKey(deviceId, channel));
    return it == m_sessions.end() ? nullptr : it->second;
}

// Returns -1 for an unknown record or a failed start, -7 for a device that is no longer in the
// store, and -10 when the channel already has a running job.
int CPlayBackMdl::Open(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::PlaybackRequest m = InnerMsgCodec::DecodePlaybackRequest(env.msg);
    const int mode = m.mode;
    const bool fileMode = IsFileMode(mode);
    const bool download = mode == InnerMsgCodec::kDownloadFile || mode == InnerMsgCodec::kDownloadTime;
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    int deviceId = 0, channel = 0;
    // An unknown record is an error: nothing can start.
    if (!KeyOfRecord(m.id, fileMode, &deviceId, &channel, &file, &time))
        return -1;
    {
        CDeviceRef dev(m_store->GetDevice(deviceId));
        if (!dev)
            return -7;
    }
    SessionPtr s;
    {
        QMutexLocker lock(&m_sessionMutex);
        // Indexing creates an empty slot for a new channel. A session already there is reused if
        // its job handle is 0, so one channel never gets a second session beside the first.
        SessionPtr& slot = m_sessions[COrganizationData::ChannelKey(deviceId, channel)];
        if (!slot)
            slot = std::make_shared<CPlaybackSession>(this, SessionEnv());
        else if (slot->JobHandle() != 0)
            return -10;
        s = slot;
    }
    // Path and picture opening must be set before the start, which is when the download begins.
    if (download) {
        s->SetFilePath(QString::fromUtf8(m.path));
        if (fileMode)
            s->SetOpenPicture(file.openPicture);
    }
    const int handle = fileMode ? s->StartByFile(download, file, m.flag != 0, 0) : s->StartByTime(download, time);
    // Both 0 and -1 stand for no job.
    if (handle == 0 || handle == -1)
        return -1;
    Reply(env, 0);
    return 0;
}

int CPlayBackMdl::Close(const Inner_Envelope_t& env)
{
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    int deviceId = 0, channel = 0;
    const InnerMsgCodec::PlaybackRequest m = InnerMsgCodec::DecodePlaybackRequest(env.msg);
    if (!KeyOfRecord(m.id, IsFileMode(m.mode), &deviceId, &channel, &file, &time))
        return -1;
    SessionPtr s;
    {
        QMutexLocker lock(&m_sessionMutex);
        auto it = m_sessions.find(COrganizationData::ChannelKey(deviceId, channel));
        if (it == m_sessions.end())
            return -1;
        s = it->second;
        // Taken off the map under the lock and stopped after it, so a slow stop doesn't hold up
        // requests for other channels. A second Close for the channel finds nothing and returns
        // -1.
        m_sessions.erase(it);
    }
    s->Stop();
    Reply(env, 0);
    return 0;
}

int CPlayBackMdl::PauseResume(const Inner_Envelope_t& env)
{
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    int deviceId = 0, channel = 0;
    const InnerMsgCodec::PlaybackRequest m = InnerMsgCodec::DecodePlaybackRequest(env.msg);
    // Every request is answered: one for a session that is gone (or replaced by a newer job on
    // the channel) as lost, so that nobody waits on it.
    if (!KeyOfRecord(m.id, IsFileMode(m.mode), &deviceId, &channel, &file, &time))
        return InnerMsgCode::kPlaybackSessionGone;
    SessionPtr s = Find(deviceId, channel);
    // Find goes by channel, not by id. If job 5 was replaced by job 6 on the same channel, a late
    // pause for 5 finds session 6, sees the different id and leaves it running.
    if (!s || s->SessionId() != m.id || !s->SetPaused(m.flag != 0))
        return InnerMsgCode::kPlaybackSessionGone;
    Reply(env, 0);
    return 0;
}

int CPlayBackMdl::Seek(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::PlaybackRequest m = InnerMsgCodec::DecodePlaybackRequest(env.msg);
    const bool fileMode = IsFileMode(m.mode);
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    int deviceId = 0, channel = 0;
    if (!KeyOfRecord(m.id, fileMode, &deviceId, &channel, &file, &time))
        return -1;
    SessionPtr s = Find(deviceId, channel);
    if (!s)
        return -1;
    const bool restart = m.flag != 0;
    // The record is passed along with the target because a seek may restart the job, which needs
    // to know what to play.
    const bool ok = fileMode ? s->SeekByFile(m.value, file, restart) : s->SeekByTime(m.value, time, restart);
    if (!ok)
        return -1;
    Reply(env, 0);
    return 0;
}

int CPlayBackMdl::Speed(const Inner_Envelope_t& env)
{
    const InnerMsgCodec::PlaybackRequest m = InnerMsgCodec::DecodePlaybackRequest(env.msg);
    const bool fileMode = m.mode == InnerMsgCodec::kRemoteFile;
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    int deviceId = 0, channel = 0;
    if (!KeyOfRecord(m.id, fileMode, &deviceId, &channel, &file, &time))
        return -1;
    SessionPtr s = Find(deviceId, channel);
    if (!s || !s->SetSpeed(m.option, m.value))
        return -1;
    Reply(env, 0);
    return 0;
}

// Gives 0 both for a channel without a session and for a session that has made no pass yet.
quint64 CPlayBackMdl::ProgressPasses(int deviceId, int channel)
{
    SessionPtr s = Find(deviceId, channel);
    return s ? s->ProgressPasses() : 0;
}

// The value argument is used for position events alone; event 4 reads the current position from
// the session instead. Other events leave value and total at their defaults.
void CPlayBackMdl::OnSessionEvent(int event, CPlaybackSession* session, int value)
{
    InnerMsgCodec::PlaybackEvent notice;
    notice.event = event;
    notice.mode = session->Kind();
    notice.session = session->SessionId();
    if (event == CPlaybackSession::kEventPosition) {
        notice.value = value;
        notice.total = session->Total();
    } else if (event == 4) {
        notice.value = session->Current();
        notice.total = session->Total();
    }
    Inner_Envelope_t env;
    env.msg = InnerMsgCodec::Encode(notice);
    env.source = MODULE_PLAYBACK;
    env.dest = MODULE_GUI;
    SendMsg(env);
}

void CPlayBackMdl::Poll()
{
    // Held over the whole loop, so no session joins or leaves the map while it is walked; Open and
    // Close wait meanwhile.
    QMutexLocker lock(&m_sessionMutex);
    for (const auto& kv : m_sessions) {
        // 0 means nothing to report, 1 that the stream has stalled, and other values that it runs
        // again.
        const int r = kv.second->PollStall();
        if (r == 0)
            continue;
        InnerMsgCodec::StreamNotice notice;
        notice.code = r == 1 ? NOTIFY_STREAM_STALLED : NOTIFY_STREAM_RESUMED;
        notice.deviceId = kv.second->DeviceId();
        notice.channel = kv.second->Channel();
        notice.playback = 1;
        Inner_Envelope_t env;
        env.msg = InnerMsgCodec::Encode(notice);
        env.source = MODULE_PLAYBACK;
        env.dest = MODULE_GUI;
        SendMsg(env);
    }
}

// Does no session work itself. The handle is queued before the message is posted, so the handler
// finds it there.
void CPlayBackMdl::OnStreamMessage(int handle, int status)
{
    (void)status;
    {
        QMutexLocker lock(&m_lostMutex);
        m_lostHandles.push_back(handle);
    }
    Inner_Envelope_t env;
    env.msg.code = InnerMsgCode::kPlaybackSelfStreamLost;
    env.msg.kind = MSG_KIND_NOTIFY;
    env.source = MODULE_PLAYBACK;
    env.dest = MODULE_PLAYBACK;
    PostMsg(this, env);
}

// Empties the queue in one go. If handles 7 and 9 are queued before the first message is handled,
// that message deals with both, and the second finds the queue empty and returns.
void CPlayBackMdl::HandleLostStreams()
{
    for (;;) {
        int handle = 0;
        {
            QMutexLocker lock(&m_lostMutex);
            if (m_lostHandles.empty())
                return;
            handle = m_lostHandles.front();
            m_lostHandles.pop_front();
        }
        SessionPtr s;
        {
            QMutexLocker lock(&m_sessionMutex);
            // Handle 0 is left out because sessions without a job have it too and would match. A
            // handle that fits no session is dropped.
            for (const auto& kv : m_sessions)
                if (handle != 0 && kv.second->JobHandle() == handle)
                    s = kv.second;
        }
        // Called with neither lock held; the shared pointer keeps the session alive even if it is
        // closed meanwhile.
        if (s)
            s->OnStreamLost();
    }
}

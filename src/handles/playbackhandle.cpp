/*
 * Drives the playback windows, both for recordings fetched from a device and for files on disk.
 * Remote opens, seeks, pauses, speeds and closes are posted as messages, and open and close
 * replies come back through OnReply; the session map keeps what an id stands for in between. Local
 * files open and close on a thread per window, and pictures and clips run on one capture lane, so
 * a folder that does not answer leaves the handle's own thread free. Tokens and port holders tell
 * a late answer from the current one, and the destructor takes the player away from both kinds of
 * thread under their locks.
 */
#include "handles/playbackhandle.h"

#include "core/appcontext.h"
#include "core/jobthread.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "core/toolfunction.h"
#include "data/deviceinfo.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "logic/playsessionmap.h"
#include "handles/devicehandle.h"
#include "handles/handlewindow.h"
#include "handles/playbackplayer.h"
#include "handles/recorddisklook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "recordreader.h"

#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// Points at the first handle constructed and is cleared by that handle's destructor. Later handles
// leave it alone.
CPlaybackHandle* g_instance = nullptr;

using InnerMsgCodec::kDownloadFile;
using InnerMsgCodec::kDownloadTime;
using InnerMsgCodec::kRemoteFile;
using InnerMsgCodec::kRemoteTime;
// The first three are values of a window's nState, the next two of its nPauseState. kRemote and
// kPaused are both 2, so each may only be compared with its own field.
constexpr int kIdle = 0;
constexpr int kRemote = 2;
constexpr int kLocal = 3;
constexpr int kPlaying = 1;
constexpr int kPaused = 2;
constexpr int kCloudMethod = 3;

InnerMsgCodec::PlaybackRequest Request(qint32 code, int session, int kind)
{
    InnerMsgCodec::PlaybackRequest r;
    r.code = code;
    r.id = session;
    r.mode = kind;
    return r;
}

// The -1 for a window without a partner travels in the close request, and OnCloseReply skips
// negative window numbers.
int PartnerIndex(const CPlayWndInfo* w)
{
    return w->pPartner ? w->pPartner->nWndIndex : -1;
}

} // namespace

CPlaybackHandle* CPlaybackHandle::GetInstance()
{
    return g_instance;
}

// The destructor clears the pointer too when it belongs to this handle. With no instance, deleting
// null does nothing.
void CPlaybackHandle::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

// The player as the capture looks reach it: a look holds the lock while it calls the player, and
// the handle's end takes the player away under it.
struct CPlaybackHandle::SPlayerGate
{
    // Timed, so that the handle's destructor can give up waiting for a step that hangs in a
    // folder.
    std::timed_mutex mutex;
    CPlaybackPlayer* player = nullptr;
    // Set before the destructor waits for the mutex, so a step that gets the lock afterwards is
    // refused even if the player pointer could not be cleared.
    std::atomic<bool> gone{false};
};

// A window's open thread: its local files are looked at, opened and closed there in the order
// asked, so a folder that does not answer holds that window's files only. A step holds the lock
// while it calls the player; the handle's end takes the player away under it.
struct CPlaybackHandle::SOpenLane
{
    CJobThread thread;
    std::timed_mutex mutex;
    CPlaybackPlayer* player = nullptr;
    // Holds the token of the newest open, or 0 when the window was stopped. The lane's thread
    // compares it with the token of its job before, under and after the lock, which is how a
    // replaced open is dropped without being interrupted.
    std::atomic<quint64> want{0};  // the open the window waits for
    std::atomic<bool> gone{false}; // the handle went: a step held meanwhile calls nothing more
    // Guards owner only. It is separate from the step's mutex so that the destructor can cut off
    // answers at once, even while a step hangs with the other one held.
    std::mutex answerMutex;
    CPlaybackHandle* owner = nullptr; // null once the handle went
    // The folder has a lock of its own because the handle's thread reads it for the waiting
    // message just when a step may be stuck.
    std::mutex folderMutex;
    QString folder; // the folder a step waits for now

    void WaitsFor(const QString& what)
    {
        std::lock_guard<std::mutex> lock(folderMutex);
        folder = what;
    }
    QString Folder()
    {
        std::lock_guard<std::mutex> lock(folderMutex);
        return folder;
    }
};

namespace {
// Turns true when a destructor had to leave a step running with the player, and is not set back:
// the player must then outlive the handle.
std::atomic<bool> g_playerLeft{false};

// The steady clock only moves forward, so a change of the system time neither fakes nor hides a
// slow open.
qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool CPlaybackHandle::PlayerLeftInUse()
{
    return g_playerLeft.load();
}

CPlaybackHandle::CPlaybackHandle(CHandleWindow* window, CPlaybackPlayer* player, CPlaySessionMap* sessions,
                                 COrganizationData* store, CAppContext* context)
    : m_window(window), m_player(player), m_sessions(sessions ? sessions : CPlaySessionMap::GetInstance()),
      m_store(store), m_context(context ? context : CAppContext::GetInstance()), m_zone(QTimeZone::systemTimeZone()),
      m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    if (!g_instance)
        g_instance = this;
    // The watch is created stopped. PlayLocalFile starts it and WatchOpens stops it once no window
    // is waiting, so it costs nothing while nothing opens.
    m_openWatch = new QTimer(this);
    m_openWatch->setInterval(40);
    connect(m_openWatch, &QTimer::timeout, this, &CPlaybackHandle::WatchOpens);
    // The gate is shared because capture steps hold a copy of it; one that outlives the handle
    // still finds a valid mutex and the gone flag.
    m_gate = std::make_shared<SPlayerGate>();
    m_gate->player = player;
    m_captureLook = std::make_unique<CRecordDiskLook>();
}

CPlaybackHandle::~CPlaybackHandle()
{
    if (g_instance == this)
        g_instance = nullptr;
    m_gate->gone = true;
    // A look or an open held by a folder that stopped answering must not hold the close: past the
    // bound (one for all) it is left to end by itself and the player is kept for it; the steps
    // after it find the handle gone.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // All lanes are told to stop before any of them is waited for. Clearing want makes jobs still
    // queued skip their open, and clearing owner under answerMutex means that no answer can be
    // queued to the handle from then on.
    for (const std::shared_ptr<SOpenLane>& lane : m_lanes) {
        if (!lane)
            continue;
        lane->want = 0;
        lane->gone = true;
        std::lock_guard<std::mutex> lock(lane->answerMutex);
        lane->owner = nullptr;
    }
    // Whoever gets this lock knows that no capture step is inside the player, so the pointer can
    // be taken away.
    if (m_gate->mutex.try_lock_until(until)) {
        m_gate->player = nullptr;
        m_gate->mutex.unlock();
    } else {
        g_playerLeft = true;
        qWarning("playback: a snapshot or clip step did not end within the close's bound and was left");
    }
    for (int window = 0; window < kWindows; ++window) {
        std::shared_ptr<SOpenLane>& lane = m_lanes[window];
        if (!lane)
            continue;
        // All lanes share the one deadline. If an earlier wait used up the two seconds, this is a
        // single attempt without waiting.
        const bool held = !lane->mutex.try_lock_until(until);
        if (!held) {
            lane->player = nullptr;
            lane->mutex.unlock();
        } else {
            g_playerLeft = true;
        }
        // An idle thread ends at once; one held in a step is not waited for again.
        const qint64 left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        // A free lane gets what is left of the two seconds, but at least 200 ms: with 500 ms left
        // it waits 500, with 50 ms left it waits 200. A held lane gets 0.
        if (!lane->thread.StopWithin(held ? 0 : int(std::max<qint64>(left, 200)))) {
            // Still used by its thread: kept until the process ends.
            static auto* const kept = new std::vector<std::shared_ptr<SOpenLane>>;
            // The vector is allocated and never deleted, so neither this destructor nor the
            // clean-up at process exit destroys a lane whose thread still runs.
            kept->push_back(lane);
            qWarning("playback: the open of window %d did not end at the close (the folder %s does not answer) and "
                     "was left",
                     window, qUtf8Printable(lane->Folder()));
        }
    }
}

const std::array<QRgb, 6>& CPlaybackHandle::RecordColors()
{
    // The order matches the letters in RecordTypeIndex, which gives the index into this array. A
    // letter and its color must be added or moved together.
    static const std::array<QRgb, 6> colors = {qRgb(255, 241, 0), qRgb(0, 0, 255), qRgb(231, 129, 39),
                                               qRgb(0, 255, 0),   qRgb(255, 0, 0), qRgb(145, 65, 255)};
    return colors;
}

// Finds the type in a name by its first single letter between square brackets. For "a[M]b" the
// pair is met at index 1, M is the fifth of the tags, and the result is 4. The first such pair
// decides: with "[X][M]" the answer is -1, although a known tag follows.
int CPlaybackHandle::RecordTypeIndex(const char* name)
{
    static const char kTags[] = "HADRMI";
    // The length is bounded by the size of the field, so a name that fills it without a closing
    // zero is not read past its end.
    const int size = int(strnlen(name, sizeof(VG_Record_File_Info::filePath)));
    for (int i = 0; i + 2 < size; ++i) {
        if (name[i] == '[' && name[i + 2] == ']') {
            // strchr also matches the zero that closes the tag list, so the letter itself is
            // tested as well before the position counts.
            const char* at = std::strchr(kTags, name[i + 1]);
            return at && name[i + 1] ? int(at - kTags) : -1;
        }
    }
    return -1;
}

// Paints one cell per second of the day, so bar must hold kSecondsPerDay entries. Cells that no
// record covers keep the value the caller filled in, and where records overlap the later one in
// the list wins.
void CPlaybackHandle::BuildTimeBar(quint32* bar, const QVector<VG_Record_File_Info>& entries, const QTimeZone& zone)
{
    int index = 0;
    for (const VG_Record_File_Info& e : entries) {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(quint32(e.startTime), zone);
        const QDateTime end = QDateTime::fromSecsSinceEpoch(quint32(e.endTime), zone);
        const int found = RecordTypeIndex(e.filePath);
        // A record without a known tag keeps the type of the record before it; before the first
        // known tag that is index 0.
        if (found >= 0)
            index = found;
        const QTime s = start.time();
        const int begin = s.hour() * 3600 + s.minute() * 60 + s.second();
        // A record that goes on past midnight fills the day to its last second.
        int stop = kSecondsPerDay;
        // With both ends on one day the end second itself stays unpainted: 01:00:00 to 01:00:10
        // fills cells 3600 to 3609.
        if (start.date() >= end.date()) {
            const QTime t = end.time();
            stop = t.hour() * 3600 + t.minute() * 60 + t.second();
        }
        const QRgb color = RecordColors()[size_t(index)];
        for (int i = begin; i < stop && i < kSecondsPerDay; ++i)
            bar[i] = color;
    }
}

bool CPlaybackHandle::SpeedStep(int speed, int* direction, int* level)
{
    // The ladder doubles or halves the normal speed: up to three steps faster (direction 1, the
    // normal speed itself is level 0) or three steps slower (direction 0).
    for (int step = 0; step <= kSpeedSteps; ++step) {
        // Step 0 matches the normal speed through the first comparison alone. Four times the
        // normal speed matches at step 2 and gives direction 1, level 2; half of it matches at
        // step 1 and gives direction 0, level 1.
        if (speed == (kNormalSpeed << step) || (step > 0 && speed == (kNormalSpeed >> step))) {
            *direction = speed >= kNormalSpeed ? 1 : 0;
            *level = step;
            return true;
        }
    }
    return false;
}

int CPlaybackHandle::VolumeLevel(int volume)
{
    // Only the low 16 bits are used as the volume. Adding half a step before the division rounds
    // to the nearest level, and the bound keeps the result within 0 to 10.
    const int v = volume & 0xffff;
    // The nearest level, so that SetVolume(n) reads back as n.
    return qBound(0, (v + kVolumeStep / 2) / kVolumeStep, 10);
}

// The result can be null for a window number without a record, so callers test it before use.
CPlayWndInfo* CPlaybackHandle::Record(int window) const
{
    return m_context->GetPlaybackWndInfo(window);
}

int CPlaybackHandle::Post(const InnerMsgCodec::PlaybackRequest& request)
{
    Inner_Msg_t msg = InnerMsgCodec::Encode(request);
    return Post(msg);
}

int CPlaybackHandle::Post(Inner_Msg_t& msg)
{
    return m_window ? m_window->PostInnerMessage(&msg) : -1;
}

bool CPlaybackHandle::HasRight(int device, int channel, int right) const
{
    return CDeviceHandle::HasChannelRight(m_context, device, channel, right);
}

// The partner is reset first, while w still has the link to it.
void CPlaybackHandle::ResetWithPartner(CPlayWndInfo* w)
{
    if (w->pPartner)
        w->pPartner->Reset();
    w->Reset();
}

void CPlaybackHandle::QueryRecords(int queryId, bool flag)
{
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackQuery, queryId, 0);
    m.flag = flag ? 1 : 0;
    Post(m);
}

// Starts a device's recording by file. The entry range and the playback right are checked before
// anything is stopped, so a refused call leaves the window playing what it had. On success the
// caller's structure carries the new session id.
bool CPlaybackHandle::PlayRemoteFile(Series_Play_Info_t* s)
{
    CPlayWndInfo* w = Record(s->windowIndex);
    if (!w || s->entryIndex < 0 || s->entryIndex >= s->entries.size()
        || !HasRight(s->deviceId, s->channel, CHANNEL_RIGHT_PLAYBACK))
        return false;
    int stream = 1;
    int channels = 0;
    {
        // The device reference lives in a block of its own, so it is gone before the old playback
        // is ended and the message posted.
        CDeviceRef dev(Store()->GetDevice(s->deviceId));
        if (dev) {
            channels = dev->TotalChannel;
            if (dev->bIp == kCloudMethod && dev->OnlineState != ONLINE_STATE_ONLINE)
                stream = 0;
        }
    }
    // The old playback ends while the window record still names its session; the close request is
    // built from that id. The new id may be written only after this.
    EndWindow(s->windowIndex);
    LeaveTogether(s->windowIndex);
    s->sessionId = m_context->NextGuiSeqId();
    // Stored before the post, because the reply handler finds the window through the session id.
    m_sessions->SetSession(s->sessionId, *s);
    const VG_Record_File_Info& e = s->entries.at(s->entryIndex);
    w->nDevId = s->deviceId;
    w->nChannel = s->channel;
    w->nEntryValue[0] = e.sourceKind;
    w->nStartTime = quint32(e.startTime);
    w->nCurTime = w->nStartTime;
    w->nEndTime = quint32(e.endTime);
    w->nSessionId = s->sessionId;
    w->nState = kRemote;
    w->nPauseState = kPlaying;
    w->nRequestKind = 0;
    // A device that was not found leaves channels at 0, so no channel number from 0 up counts as
    // in range.
    w->bInRange = s->channel < channels;
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackOpen, s->sessionId, kRemoteFile);
    m.flag = stream;
    return Post(m) > 0;
}

// Closes the current remote file and, unless stop is set, opens another one under the same session
// id. With fileIndex -1 it takes the next entry: of three entries, index 1 moves on to 2, while
// from 2 it returns false because 3 is past the end. By then the close has already been posted.
bool CPlaybackHandle::PlayNextFile(int session, bool stop, int fileIndex, int nextSession, bool keep)
{
    Series_Play_Info_t s;
    if (m_sessions->GetSession(session, s) != 0)
        return false;
    CPlayWndInfo* w = Record(s.windowIndex);
    // The window may have gone on to another session. A call for the old one must not close or
    // reset what plays now.
    if (!w || w->nSessionId != session)
        return false;
    InnerMsgCodec::PlaybackRequest close = Request(InnerMsgCode::kPlaybackClose, session, kRemoteFile);
    close.flag = stop ? 1 : 0;
    close.value = nextSession;
    close.option = keep ? 1 : 0;
    close.window = s.windowIndex;
    close.partner = PartnerIndex(w);
    Post(close);
    if (stop) {
        ResetWithPartner(w);
        return true;
    }
    if (fileIndex == -1) {
        ++s.entryIndex;
        if (s.entryIndex >= s.entries.size())
            return false;
        const VG_Record_File_Info& e = s.entries.at(s.entryIndex);
        // Both records of a pair get the new file's times and the normal speed, so the partner
        // shows the same position and speed.
        for (CPlayWndInfo* r : {w, w->pPartner}) {
            if (!r)
                continue;
            r->nSpeed = kNormalSpeed;
            r->nEntryValue[0] = e.sourceKind;
            r->nStartTime = quint32(e.startTime);
            r->nCurTime = r->nStartTime;
            r->nEndTime = quint32(e.endTime);
        }
    } else {
        s.entryIndex = fileIndex;
    }
    m_sessions->SetSession(session, s);
    int stream = 1;
    {
        CDeviceRef dev(Store()->GetDevice(s.deviceId));
        if (dev && dev->bIp == kCloudMethod)
            stream = 0;
    }
    InnerMsgCodec::PlaybackRequest open = Request(InnerMsgCode::kPlaybackOpen, session, kRemoteFile);
    open.flag = stream;
    return Post(open) > 0;
}

// Posts a download of one file. The path must fit the message's text block; an empty or longer one
// is refused before a session id is used up.
bool CPlaybackHandle::DownloadLocalFile(Series_Play_Info_t* s, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    if (utf8.isEmpty() || utf8.size() >= Inner_Msg_t::kBlockSize
        || !HasRight(s->deviceId, s->channel, CHANNEL_RIGHT_BACKUP))
        return false;
    s->sessionId = m_context->NextGuiSeqId();
    m_sessions->SetSession(s->sessionId, *s);
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackOpen, s->sessionId, kDownloadFile);
    m.path = utf8;
    return Post(m) > 0;
}

bool CPlaybackHandle::StopSessionByHandle(int session)
{
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackClose, session, kDownloadFile);
    return Post(m) > 0;
}

// Starts playback over a time range. A follower belongs to a group started together: it keeps its
// place in the group, whereas a single start takes the window out of it.
bool CPlaybackHandle::PlayRemoteByTime(Time_Play_Info_t* r, bool follower)
{
    if (!HasRight(r->deviceId, r->channel, CHANNEL_RIGHT_PLAYBACK))
        return false;
    int channels = 0;
    {
        CDeviceRef dev(Store()->GetDevice(r->deviceId));
        if (dev)
            channels = dev->TotalChannel;
    }
    EndWindow(r->windowIndex);
    if (!follower)
        LeaveTogether(r->windowIndex);
    CPlayWndInfo* w = Record(r->windowIndex);
    if (!w)
        return false;
    r->requestId = m_context->NextGuiSeqId();
    r->windowId = qint32(w->nNativeWnd);
    w->nDevId = r->deviceId;
    w->nChannel = r->channel;
    w->nStartTime = quint32(r->rangeStart);
    w->nEndTime = quint32(r->rangeEnd);
    w->nSessionId = r->requestId;
    w->bInRange = r->channel < channels;
    w->nState = kRemote;
    w->bByTime = true;
    w->nPauseState = kPlaying;
    w->nRequestKind = 1;
    // Set from the request until the open is answered; OnOpenReply clears it for success and
    // failure alike.
    w->bSeeking = true;
    m_sessions->SetRequest(r->requestId, *r);

    VG_Record_Result_Info list;
    m_sessions->FindRecordList(r->deviceId, r->channel, list);
    // The bar starts in one neutral value for the whole day, and BuildTimeBar paints the known
    // records over it.
    QVector<quint32> bar(kSecondsPerDay, 0x80808080u);
    BuildTimeBar(bar.data(), list.entries, m_zone);
    w->SaveFrame(reinterpret_cast<const uchar*>(bar.constData()));

    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackOpen, r->requestId, kRemoteTime);
    m.option = follower ? 1 : 0;
    const bool posted = Post(m) > 0;
    // Counts an open only when its message was posted. StopRemoteByTime takes it off again, or the
    // open's reply if the device refused while the window still showed this session.
    if (posted)
        ++m_byTimeSessions;
    return posted;
}

// Starts a group. Window 0 leads and the others are followers. The leader's own start takes it out
// of the group, so JoinTogether comes after the start. The result is the length of the list, not
// the number of opens that went out.
int CPlaybackHandle::PlayRemoteByTimeList(QVector<Time_Play_Info_t>& list)
{
    m_together = 0;
    for (Time_Play_Info_t& r : list) {
        PlayRemoteByTime(&r, r.windowIndex != 0);
        JoinTogether(r.windowIndex);
    }
    return list.size();
}

void CPlaybackHandle::JoinTogether(int window)
{
    // One bit per window, so window 2 sets the value 4. The range test also keeps the shift from
    // going beyond the width of the mask.
    if (window >= 0 && window < kWindows)
        m_together |= 1u << window;
}

void CPlaybackHandle::LeaveTogether(int window)
{
    if (window >= 0 && window < kWindows)
        m_together &= ~(1u << window);
}

// The mask alone is not enough, as a window may have been refused or have ended by itself. Only
// group members that now play from a device by time count, and at least two are needed.
bool CPlaybackHandle::SynchronousMode() const
{
    int playing = 0;
    for (int i = 0; i < kWindows; ++i) {
        const CPlayWndInfo* w = StartedTogether(i) ? Record(i) : nullptr;
        if (w && w->nState == kRemote && w->bByTime)
            ++playing;
    }
    return playing >= 2;
}

bool CPlaybackHandle::DownloadByTime(Time_Play_Info_t* r, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    if (utf8.isEmpty() || utf8.size() >= Inner_Msg_t::kBlockSize
        || !HasRight(r->deviceId, r->channel, CHANNEL_RIGHT_BACKUP))
        return false;
    r->requestId = m_context->NextGuiSeqId();
    m_sessions->SetRequest(r->requestId, *r);
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackOpen, r->requestId, kDownloadTime);
    m.path = utf8;
    return Post(m) > 0;
}

// Closes a by-time playback and resets its window at once, without waiting for the reply. The
// request carries the window and partner numbers because OnCloseReply needs them after the records
// were reset.
bool CPlaybackHandle::StopRemoteByTime(int session, int nextSession, bool keep)
{
    Time_Play_Info_t r;
    if (m_sessions->GetRequest(session, r) != 0)
        return false;
    CPlayWndInfo* w = Record(r.windowIndex);
    // A session that its window has left is not closed here, which also keeps m_byTimeSessions
    // from being counted down twice.
    if (!w || w->nSessionId != session)
        return false;
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackClose, session, kRemoteTime);
    m.option = keep ? 1 : 0;
    m.value = nextSession;
    m.window = r.windowIndex;
    m.partner = PartnerIndex(w);
    Post(m);
    ResetWithPartner(w);
    --m_byTimeSessions;
    return true;
}

bool CPlaybackHandle::StopDownloadByTime(int session)
{
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackClose, session, kDownloadTime);
    return Post(m) > 0;
}

bool CPlaybackHandle::PauseDownload(int session, int kind, bool pause)
{
    if (kind != kDownloadFile && kind != kDownloadTime)
        return false;
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackPause, session, kind);
    m.flag = pause ? 1 : 0;
    return Post(m) > 0;
}

// In a pair only the owner's window decodes. The other one's captures, clips and local pause must
// go to the owner's port.
int CPlaybackHandle::DecodingWindow(const CPlayWndInfo* w) const
{
    if (w->pPartner && !w->bPairOwner)
        return w->pPartner->nWndIndex;
    return w->nWndIndex;
}

// For a device playback value is passed on to the device side as it is. For a local file it counts
// thousandths of the length, so 250 becomes position 0.25.
bool CPlaybackHandle::SeekRemote(int window, int value)
{
    CPlayWndInfo* w = Record(window);
    if (!w)
        return false;
    if (w->nState == kRemote) {
        InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackSeek, w->nSessionId, w->bByTime ? 1 : 0);
        m.partner = -1;
        m.flag = 1;
        m.value = value;
        m.window = window;
        Post(m);
        w->bSeeking = true;
        w->nSeekTime = m_now();
        m_player->SetPlayPos(window + kPortBase, -1.0f);
        return true;
    }
    if (w->nState == kLocal)
        return m_player->SetPlayPos(window + kPortBase, float(value) / 1000.0f);
    return false;
}

// Moves all windows of a synchronous group to one time, or else only the playback that r names.
// The new time is written into the stored request before the seek is posted, since the message
// carries just the id.
bool CPlaybackHandle::SeekAllByTime(const Time_Play_Info_t& r)
{
    bool posted = false;
    if (SynchronousMode()) {
        for (int i = 0; i < kWindows; ++i) {
            CPlayWndInfo* w = StartedTogether(i) ? Record(i) : nullptr;
            Time_Play_Info_t stored;
            if (!w || w->nState != kRemote || m_sessions->GetRequest(w->nSessionId, stored) != 0)
                continue;
            stored.playFrom = r.playFrom;
            m_sessions->SetRequest(w->nSessionId, stored);
            InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackSeek, w->nSessionId, 1);
            m.flag = 1;
            m.window = i; // the reply resets this window's speed and pause
            m.partner = -1;
            // Post stands on the left of the "or", so it runs for each window even after an
            // earlier one succeeded.
            posted = Post(m) > 0 || posted;
        }
        return posted;
    }
    Time_Play_Info_t stored;
    if (m_sessions->GetRequest(r.requestId, stored) == 0) {
        stored.playFrom = r.playFrom;
        m_sessions->SetRequest(r.requestId, stored);
    }
    InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackSeek, r.requestId, 1);
    m.flag = 1;
    // The window comes from the stored request when the map knew the id, and from the caller's
    // structure otherwise.
    m.window = stored.requestId == r.requestId ? stored.windowIndex : r.windowIndex;
    m.partner = -1;
    return Post(m) > 0;
}

bool CPlaybackHandle::PauseResume(int window)
{
    CPlayWndInfo* w = Record(window);
    if (!w)
        return false;
    if (w->nState == kRemote) {
        // The call is a toggle: what it does follows from the recorded pause state, not from the
        // player.
        const bool pause = w->nPauseState == kPlaying;
        InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackPause, w->nSessionId, w->bByTime ? 1 : 0);
        m.partner = PartnerIndex(w);
        m.flag = pause ? 1 : 0;
        m.window = window;
        Post(m);
        w->nPauseState = pause ? kPaused : kPlaying;
        if (w->pPartner)
            w->pPartner->CopyFrom(*w);
        return true;
    }
    if (w->nState == kLocal) {
        const bool pause = w->nPauseState == kPlaying;
        // A local pause state changes only when the player accepted it, yet the call still returns
        // true: it reports that the window plays something, not that the toggle worked.
        if (m_player->Pause(DecodingWindow(w) + kPortBase, pause)) {
            w->nPauseState = pause ? kPaused : kPlaying;
            if (w->pPartner)
                w->pPartner->CopyFrom(*w);
        }
        return true;
    }
    return false;
}

bool CPlaybackHandle::SetSound(int window, bool on)
{
    CPlayWndInfo* w = Record(window);
    if (!w)
        return false;
    const int port = window + kPortBase;
    // Switching off silences the player even for a window that plays nothing; the false result
    // then only says that this window had no sound to change.
    if (w->nState != kRemote && w->nState != kLocal) {
        if (!on)
            m_player->StopAllSound();
        return false;
    }
    if (!m_player->HasChannel(port))
        return false;
    if (!on) {
        m_player->StopAllSound();
        w->bSoundOn = false;
        return true;
    }
    if (m_context->nTalkDevId != 0)
        return false; // a voice talk owns the sound
    m_player->StopAllSound();
    w->bSoundOn = true;
    return m_player->PlaySound(port);
}

bool CPlaybackHandle::SetVolume(int window, int level)
{
    CPlayWndInfo* w = Record(window);
    if (!w || (w->nState != kRemote && w->nState != kLocal) || !m_player->HasChannel(window + kPortBase))
        return false;
    // Levels run from 0 to 10, and a value outside is pulled to the nearer end, so 12 is set as
    // 10.
    return m_player->SetVolume(window + kPortBase, qBound(0, level, 10) * kVolumeStep);
}

int CPlaybackHandle::GetVolume(int window)
{
    CPlayWndInfo* w = Record(window);
    // A window that plays nothing or has no channel reports level 1, which cannot be told from a
    // real level 1.
    if (!w || (w->nState != kRemote && w->nState != kLocal) || !m_player->HasChannel(window + kPortBase))
        return 1;
    return VolumeLevel(m_player->GetVolume(window + kPortBase));
}

void CPlaybackHandle::StopWindow(int window)
{
    // This is the difference from EndWindow: a stop takes the window out of its group, while a
    // start that replaces a playback uses EndWindow and decides about the group itself.
    LeaveTogether(window);
    EndWindow(window);
}

// Ends whatever the window plays. Device playback is closed by a posted message. For a local file
// the bookkeeping is cleared first, so that late answers and file ends no longer match, and the
// port is then released off this thread. An idle window is left alone.
void CPlaybackHandle::EndWindow(int window)
{
    CPlayWndInfo* w = Record(window);
    if (!w)
        return;
    if (w->nState == kRemote) {
        if (w->bByTime)
            StopRemoteByTime(w->nSessionId, 0, false);
        else
            PlayNextFile(w->nSessionId, true, -1, 0, false);
        return;
    }
    if (w->nState == kLocal) {
        const int port = window + kPortBase;
        // The words of an open still under way go with it.
        if (m_window && (m_opening[window] == 1 || m_openAsked[window] != 0))
            m_window->PlaybackWndMessage(window, QString());
        m_opening[window] = 0; // what the open still finds is for no one now
        m_openAsked[window] = 0;
        // With this at 0, an end that the player reported for the old file no longer matches in
        // FileEnded and does not start the next entry.
        m_playingOpen[window] = 0;
        m_openSlow[window] = false;
        // Makes the window's thread drop an open that has not started, and release one that was
        // finishing just now.
        if (m_lanes[window])
            m_lanes[window]->want = 0;
        // The holder is taken out before the release is queued, so a second stop finds 0 and
        // queues no other release through ReleaseLocal.
        const quint64 holder = m_portHolder[window];
        m_portHolder[window] = 0;
        if (m_clipRecording[window]) {
            m_clipRecording[window] = false;
            m_clipWrites[window] = CRecordingWrites::Entry();
            // The clip's close writes into its folder, and the release would close it here: both
            // run off the window's thread, after what the clip was asked before.
            CaptureLook([port](CPlaybackPlayer* player) { return int(player->StopDataRecord(port)); }, nullptr);
            CaptureLook([port, holder](CPlaybackPlayer* player) { return int(player->Release(port, holder)); },
                        nullptr);
        } else {
            // This release goes to the same thread as the window's opens. It therefore runs before
            // the claim of the file that replaces this one.
            ReleaseLocal(window, holder);
        }
        ResetWithPartner(w);
    }
}

void CPlaybackHandle::StopAll()
{
    for (int i = 0; i < kWindows; ++i)
        StopWindow(i);
    m_together = 0;
}

QString CPlaybackHandle::UnplayableText(ERecordFault fault)
{
    CInitLanguage* lang = CInitLanguage::GetInstance();
    switch (fault) {
    case ERecordFault::Missing: return lang->Translate(QStringLiteral("PlayBack.The file is not there"));
    case ERecordFault::Unreadable: return lang->Translate(QStringLiteral("PlayBack.The file cannot be read"));
    case ERecordFault::NotRecording: return lang->Translate(QStringLiteral("PlayBack.The file is no recording"));
    case ERecordFault::NoVideo: return lang->Translate(QStringLiteral("PlayBack.The file holds no video"));
    case ERecordFault::NoPictures: return lang->Translate(QStringLiteral("PlayBack.The file holds no picture"));
    case ERecordFault::TooManyPictures:
        return lang->Translate(QStringLiteral("PlayBack.The file holds more pictures than may be indexed"));
    // These two have no words of their own and get the general text below. None also arrives here,
    // when the look at the file was fine but the player did not open it.
    case ERecordFault::None:
    case ERecordFault::Cancelled: break;
    }
    return lang->Translate(QStringLiteral("PlayBack.The file cannot be played"));
}

ERecordFault CPlaybackHandle::LookAtFile(const QString& path)
{
    const QFileInfo info(path);
    // An empty path is no fault here, so the open goes on and the player is the one to refuse it.
    if (path.isEmpty())
        return ERecordFault::None;
    if (!info.exists())
        return ERecordFault::Missing;
    if (!info.isFile() || !info.isReadable())
        return ERecordFault::Unreadable;
    // Its first bytes: a folder that does not answer holds here, before the port is claimed.
    QFile file(path);
    char first = 0;
    // An empty file passes without a read, because no byte could come; what is wrong with it is
    // left for the player to say.
    if (!file.open(QIODevice::ReadOnly) || (file.size() > 0 && file.read(&first, 1) != 1))
        return ERecordFault::Unreadable;
    return ERecordFault::None;
}

// Polls the local opens. In m_opening, 1 means that the opening words are still up, 2 that a
// picture is out but the index is not complete, and 0 that nothing is left to watch. An open thus
// goes from 1 to 2 and 0, or straight from 1 to 0 when the index was ready at the first picture.
void CPlaybackHandle::WatchOpens()
{
    bool waiting = false;
    for (int window = 0; window < kWindows; ++window) {
        if (!m_opening[window])
            continue;
        CPlayWndInfo* w = Record(window);
        if (!w || w->nState != kLocal) {
            m_opening[window] = 0;
            continue;
        }
        if (m_openAsked[window] != 0) {
            // Its open thread has not answered yet: the port is not its own.
            waiting = true;
            // m_openSlow lets the waiting text appear once per open, instead of at each tick after
            // kSlowOpenMs.
            if (!m_openSlow[window] && SteadyMs() - m_openAskedAt[window] >= kSlowOpenMs) {
                m_openSlow[window] = true;
                QString folder = m_lanes[window] ? m_lanes[window]->Folder() : QString();
                // The thread clears its folder between steps. If it has none at this moment, the
                // folder of the requested file is named.
                if (folder.isEmpty())
                    folder = QDir::toNativeSeparators(QFileInfo(m_localPath[window]).absolutePath());
                qInfo("local playback in window %d: the folder %s does not answer yet", window, qUtf8Printable(folder));
                if (m_window)
                    m_window->PlaybackWndMessage(
                        window,
                        CInitLanguage::GetInstance()
                            ->Translate(QStringLiteral(
                                "PlayBack.Waiting: the folder %1 does not answer yet; the file plays once it does."))
                            .arg(folder));
            }
            continue;
        }
        const CPlaybackPlayer::SFileOpen open = m_player->FileOpen(window + kPortBase);
        // The player can report a bad file only after the open succeeded. The window is stopped
        // first and the reason shown last, so that the stop does not wipe it.
        if (open.failed) {
            m_opening[window] = 0;
            qInfo("local playback in window %d: the player cannot play the file (%d)", window, int(open.fault));
            StopLocalWindow(window);
            if (m_window)
                m_window->PlaybackWndMessage(window, UnplayableText(open.fault));
        } else {
            const bool wordsUp = m_opening[window] == 1;
            if (open.shown && wordsUp && m_window)
                m_window->PlaybackWndMessage(window, QString());
            // The words stay up until a picture is out, even when the player read the whole
            // index before it: only the first picture takes them away.
            if (wordsUp && !open.shown)
                m_opening[window] = 1;
            else
                m_opening[window] = open.indexed ? 0 : 2;
            waiting = waiting || m_opening[window] != 0;
        }
    }
    if (!waiting)
        m_openWatch->stop();
}

// Starts a local file and returns before it is open: true means that the open was asked for. The
// result arrives in Opened, and a fault the player finds later is seen by WatchOpens. Without a
// valid entry it shows the general refusal and returns false.
bool CPlaybackHandle::PlayLocalFile(Series_Play_Info_t s)
{
    CPlayWndInfo* w = Record(s.windowIndex);
    if (!w)
        return false;
    // A session that already has an id keeps it, which is how OnFileEnd plays the next entry of
    // the same series.
    if (s.sessionId == 0) {
        s.sessionId = m_context->NextGuiSeqId();
        m_sessions->SetSession(s.sessionId, s);
    }
    EndWindow(s.windowIndex);
    LeaveTogether(s.windowIndex);
    const int window = s.windowIndex;
    const int port = window + kPortBase;
    const bool hasEntry = s.entryIndex >= 0 && s.entryIndex < s.entries.size();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    if (!hasEntry) {
        if (m_window) {
            // An empty window would not say that nothing played.
            m_window->PlaybackWndMessage(window, UnplayableText(ERecordFault::None));
            m_window->EnableRefreshWnd(window, false, 2);
            m_window->SetToolBtnEnable(true, true);
        }
        return false;
    }
    const QString path = QString::fromUtf8(s.entries.at(s.entryIndex).filePath);
    // The token names this one open. It goes to the lane, the answer and the file-end callback, so
    // each of them can be matched with what the window wants by then.
    const quint64 token = ++m_lastOpen;
    m_openAsked[window] = token;
    m_openAskedAt[window] = SteadyMs();
    m_openSlow[window] = false;
    m_localPath[window] = path;
    m_opening[window] = 1;
    w->bSoundOn = true;
    // The window counts as local from here on, before the file is open. A stop during the wait
    // thus takes EndWindow's local branch and cancels the open.
    w->nState = kLocal;
    w->nSessionId = s.sessionId;
    w->nPauseState = kPlaying;
    w->bInRange = true;
    w->nSpeed = kNormalSpeed;
    // The device playback this window showed may still hold the port while its close travels to
    // the logic layer: the claim ends it there, and its late release leaves the file alone. The
    // file is open and playing before another claim can take the port. The player reports the
    // end on its own thread; the next file is opened on this handle's thread, never from inside
    // the player's callback.
    QPointer<CPlaybackHandle> self(this);
    const int passThrough = s.reserved;
    const int windowId = s.windowId;
    OpenLaneRun(
        window, path, token,
        [self, path, port, passThrough, windowId, window, token](CPlaybackPlayer* player) -> quint64 {
            return player->Claim(port, [&] {
                if (!player->OpenFile(port, passThrough, path))
                    return false;
                // Set before StartPlay, so that even a very short file cannot end unnoticed.
                player->SetFileEndCallback(port, [self, window, token](int endedPort) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, window, token, endedPort] {
                            if (self)
                                self->FileEnded(window, token, endedPort);
                        },
                        Qt::QueuedConnection);
                });
                player->AddWindow(port, windowId);
                return player->StartPlay(port, windowId);
            });
        },
        [this, s, path](const SOpened& opened) { Opened(s.windowIndex, s, path, opened); });
    m_openWatch->start();
    if (m_window) {
        m_window->PlaybackWndMessage(window, lang->Translate(QStringLiteral("PlayBack.Opening the file")));
        m_window->EnableRefreshWnd(window, false, 2);
        m_window->SetToolBtnEnable(true, true);
    }
    return true;
}

// Runs one step with the player on the window's own thread and brings the answer back to the
// handle's thread. A token other than 0 marks an open, which may be skipped or undone; token 0
// marks a release, which must run as long as the player is there.
void CPlaybackHandle::OpenLaneRun(int window, const QString& path, quint64 token,
                                  std::function<quint64(CPlaybackPlayer*)> step,
                                  std::function<void(const SOpened&)> answer)
{
    std::shared_ptr<SOpenLane>& lane = m_lanes[window];
    // The lane and its thread are made at the window's first local file and kept until the handle
    // ends. The job copies the shared pointer, so the lane outlives a job that is stuck.
    if (!lane) {
        lane = std::make_shared<SOpenLane>();
        lane->player = m_player;
        lane->owner = this;
    }
    if (token != 0)
        lane->want = token; // before the job can look
    ++m_opensPending;
    const int port = window + kPortBase;
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    lane->thread.Post([lane, port, path, folder, token, step = std::move(step), answer = std::move(answer)] {
        SOpened opened;
        opened.token = token;
        lane->WaitsFor(folder);
        // An open the window no longer waits for is not made; a close always is.
        const bool wanted = token == 0 || lane->want.load() == token;
        // The look happens before the lock is taken, so a dead folder hangs this thread without
        // holding the mutex that the destructor waits for.
        if (wanted && token != 0)
            opened.fault = LookAtFile(path);
        if (wanted && opened.fault == ERecordFault::None) {
            std::lock_guard<std::timed_mutex> lock(lane->mutex);
            // Asked again under the lock, because the look may have taken long: the window may
            // want another file by now, or the handle may have taken the player away.
            if (lane->player && (token == 0 || lane->want.load() == token)) {
                opened.holder = step(lane->player);
                // Stopped or replaced meanwhile: closed again, unless the handle went (the close
                // of the decode channels closes it then, and what they are may be gone).
                if (token != 0 && opened.holder != 0 && lane->want.load() != token) {
                    if (!lane->gone.load())
                        lane->player->Release(port, opened.holder);
                    opened.holder = 0;
                }
            }
        }
        lane->WaitsFor(QString());
        // Held until the answer is queued, so the handle cannot go away between the test and the
        // call. If it is destroyed afterwards, Qt drops the queued call with it.
        std::lock_guard<std::mutex> lock(lane->answerMutex);
        if (CPlaybackHandle* owner = lane->owner)
            QMetaObject::invokeMethod(
                owner,
                [owner, answer, opened] {
                    // Raised and lowered on the handle's thread only, so the plain counter needs
                    // no lock. It goes down for skipped steps too.
                    --owner->m_opensPending;
                    if (answer)
                        answer(opened);
                },
                Qt::QueuedConnection);
    });
}

void CPlaybackHandle::Opened(int window, const Series_Play_Info_t& s, const QString& path, const SOpened& opened)
{
    const int port = window + kPortBase;
    CPlayWndInfo* w = Record(window);
    // The token alone tells a newer open; state and session are compared as well, since the record
    // can be reset or reused by other paths.
    if (!w || m_openAsked[window] != opened.token || w->nState != kLocal || w->nSessionId != s.sessionId) {
        // Stopped or given another file meanwhile: what it opened goes again.
        ReleaseLocal(window, opened.holder);
        return;
    }
    m_openAsked[window] = 0;
    if (opened.holder == 0) {
        m_opening[window] = 0;
        qInfo("local playback in window %d: %s cannot be opened (%d)", window, qUtf8Printable(path), int(opened.fault));
        // The fault words follow the stop, which resets the window and its buttons.
        StopLocalWindow(window);
        if (m_window)
            m_window->PlaybackWndMessage(window, UnplayableText(opened.fault));
        return;
    }
    // From here the window owns the port. The holder is what a release must show, and the token is
    // what a file end must match.
    m_portHolder[window] = opened.holder;
    m_playingOpen[window] = opened.token;
    m_sessions->SetSessionOwner(s.sessionId, m_player->PlaySdkNumber(port));
    // The waiting text is replaced by the opening text, as the folder has answered; WatchOpens
    // removes that one at the first picture.
    if (m_openSlow[window] && m_window)
        m_window->PlaybackWndMessage(
            window, CInitLanguage::GetInstance()->Translate(QStringLiteral("PlayBack.Opening the file")));
    m_openSlow[window] = false;
    m_openWatch->start();
}

void CPlaybackHandle::ReleaseLocal(int window, quint64 holder)
{
    // A holder of 0 means that the open never got the port, so there is nothing to give back.
    if (holder == 0)
        return;
    const int port = window + kPortBase;
    OpenLaneRun(
        window, m_localPath[window], 0,
        [port, holder](CPlaybackPlayer* player) {
            player->Release(port, holder);
            return quint64(0);
        },
        nullptr);
}

// Filters file ends by the open they belong to. While the answer of that open is under way it
// tries again every 20 ms. Once the answer is in, the end counts only if this open is the one that
// plays; for a stopped or replaced file neither test matches and the retry stops.
void CPlaybackHandle::FileEnded(int window, quint64 token, int port)
{
    if (m_openAsked[window] == token) {
        // Ended before its open's answer came: that answer is on its way.
        QTimer::singleShot(20, this, [this, window, token, port] { FileEnded(window, token, port); });
        return;
    }
    if (m_playingOpen[window] == token)
        OnFileEnd(port);
}

// Moves a local series on by one entry: of two entries, the end of index 0 plays index 1, and the
// end of index 1 only stops the window.
void CPlaybackHandle::OnFileEnd(int port)
{
    const int window = port - kPortBase;
    CPlayWndInfo* w = Record(window);
    if (!w || w->nState == kIdle)
        return;
    Series_Play_Info_t s;
    if (m_sessions->GetSession(w->nSessionId, s) != 0)
        return;
    ++s.entryIndex;
    // The new index is stored before the stop, while the session was just read through the
    // window's record, which the stop resets.
    m_sessions->SetSession(s.sessionId, s);
    // Read before the stop, which clears the mark.
    const bool clipping = m_clipRecording[window];
    StopLocalWindow(window);
    if (s.entryIndex >= s.entries.size())
        return;
    if (!clipping) {
        PlayLocalFile(s);
        return;
    }
    // The clip closes off the window's thread: the next file claims the port after it, or the claim
    // would close the clip here.
    CaptureLook([](CPlaybackPlayer*) { return int(kCaptured); },
                [this, s, window](int) {
                    // The step above does nothing but queue behind the clip's close and release.
                    // By the time it is answered the user may have started something else or the
                    // session may be gone, and then the series does not go on.
                    const CPlayWndInfo* now = Record(window);
                    Series_Play_Info_t known;
                    if (now && now->nState == kIdle && m_sessions->GetSession(s.sessionId, known) == 0)
                        PlayLocalFile(s);
                });
}

void CPlaybackHandle::StopLocalWindow(int window)
{
    // Taken before the stop, because the stop resets the records and the partner's buttons need
    // resetting too.
    const int partner = PartnerIndex(Record(window));
    StopWindow(window);
    if (m_window) {
        m_window->ResetPlaybackButtons(window);
        if (partner >= 0)
            m_window->ResetPlaybackButtons(partner);
    }
}

bool CPlaybackHandle::ChangeSpeed(int window, bool faster)
{
    CPlayWndInfo* w = Record(window);
    // A paused window refuses a speed change, so neither device nor player is asked.
    if (!w || (w->nState != kRemote && w->nState != kLocal) || w->nPauseState == kPaused)
        return false;
    if (faster ? w->nSpeed >= (kNormalSpeed << kSpeedSteps) : w->nSpeed <= (kNormalSpeed >> kSpeedSteps))
        return false;
    const int speed = faster ? w->nSpeed * 2 : w->nSpeed / 2;
    // Without the window's decode channel the speed cannot follow: the device is not asked.
    const int port = window + kPortBase;
    if (!m_player->HasChannel(port))
        return false;
    if (w->nState == kRemote) {
        int direction = 0, level = 0;
        // The speed must be on the ladder, as the device is told a direction and a level rather
        // than a factor. From normal speed one step faster sends direction 1, level 1.
        if (!SpeedStep(speed, &direction, &level))
            return false;
        InnerMsgCodec::PlaybackRequest m = Request(InnerMsgCode::kPlaybackSpeed, w->nSessionId, w->nRequestKind);
        m.option = direction;
        m.value = level;
        Post(m);
    }
    if (faster)
        m_player->PlayFast(port);
    else
        m_player->PlaySlow(port);
    w->nSpeed = speed;
    if (w->pPartner)
        w->pPartner->nSpeed = speed;
    return true;
}

bool CPlaybackHandle::PlayFaster(int window)
{
    return ChangeSpeed(window, true);
}

bool CPlaybackHandle::PlaySlower(int window)
{
    return ChangeSpeed(window, false);
}

// Gives the lane name for the capture steps. It follows a new path only while no step is pending;
// otherwise the old name stays, even for another folder, so that a clip's stop cannot overtake its
// start in a different lane.
QString CPlaybackHandle::CaptureLane(const QString& path)
{
    if (!path.isEmpty() && m_captureLook->Pending() == 0)
        m_captureFolder = QFileInfo(path).path();
    return m_captureFolder;
}

void CPlaybackHandle::CaptureLook(std::function<int(CPlaybackPlayer*)> step, CaptureAnswer answer)
{
    // One lane for every step: a clip's stop and the port's release come after its start. A
    // folder that does not answer holds these steps only, not the looks of other folders.
    m_captureLook->Run(
        CaptureLane(QString()),
        [gate = m_gate, step = std::move(step)] {
            // The lock lasts for the whole step, so the destructor cannot take the player away in
            // the middle of a call.
            std::lock_guard<std::timed_mutex> lock(gate->mutex);
            return QVariant(gate->gone || !gate->player ? int(kCaptureRefused) : step(gate->player));
        },
        [answer = std::move(answer)](const QVariant& result) {
            if (answer)
                answer(result.toInt());
        });
}

int CPlaybackHandle::CapturesPending() const
{
    return m_captureLook->Pending();
}

namespace {
// The folder a capture's file goes to, made when it is new.
bool MakeFolderOf(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}
} // namespace

// A true result means only that the picture was asked for. Whether it was written, refused or had
// no folder comes through answer.
bool CPlaybackHandle::CapturePicture(int window, const QString& path, int type, CaptureAnswer answer)
{
    CPlayWndInfo* w = Record(window);
    if (!w || (w->nState != kRemote && w->nState != kLocal))
        return false;
    const int port = DecodingWindow(w) + kPortBase;
    CaptureLane(path);
    CaptureLook(
        [path, port, type](CPlaybackPlayer* player) {
            if (!MakeFolderOf(path))
                return int(kCaptureNoFolder);
            return player->CatchPic(port, path, type) ? int(kCaptured) : int(kCaptureRefused);
        },
        std::move(answer));
    return true;
}

bool CPlaybackHandle::SetClipRecord(int window, const QString& path, int format, bool start, CaptureAnswer answer)
{
    CPlayWndInfo* w = Record(window);
    if (!w || (w->nState != kRemote && w->nState != kLocal))
        return false;
    const int decoding = DecodingWindow(w);
    const int port = decoding + kPortBase;
    if (!start) {
        // The clip counts as ended at once, before its file is closed, so a stop of the window
        // right after this does not ask for a second close.
        m_clipRecording[decoding] = false;
        m_clipWrites[decoding] = CRecordingWrites::Entry();
        // The close writes the end of the file.
        CaptureLook(
            [port](CPlaybackPlayer* player) {
                return player->StopDataRecord(port) ? int(kCaptured) : int(kCaptureRefused);
            },
            std::move(answer));
        return true;
    }
    // The entry looks at the file's size, so it is made off the window's thread too.
    auto writes = std::make_shared<CRecordingWrites::Entry>();
    CaptureLane(path);
    CaptureLook(
        [path, port, format, writes](CPlaybackPlayer* player) {
            if (!MakeFolderOf(path))
                return int(kCaptureNoFolder);
            if (!player->StartDataRecord(port, path, format))
                return int(kCaptureRefused);
            *writes = CRecordingWrites::Entry(path);
            return int(kCaptured);
        },
        [this, window, decoding, port, state = w->nState, session = w->nSessionId, writes,
         answer = std::move(answer)](int result) {
            // State, session and decoding window are compared with those at the click, because
            // folder and file may have taken a while.
            const CPlayWndInfo* now = Record(window);
            if (result == kCaptured
                && (!now || now->nState != state || now->nSessionId != session || DecodingWindow(now) != decoding)) {
                // The window stopped or plays something else since the click: the clip ends.
                CaptureLook([port](CPlaybackPlayer* player) { return int(player->StopDataRecord(port)); }, nullptr);
                result = kCaptureRefused;
            }
            if (result == kCaptured) {
                // Marked only now, on the handle's thread and for the decoding window, which is
                // the one whose end must close the clip.
                m_clipRecording[decoding] = true;
                m_clipWrites[decoding] = std::move(*writes);
            }
            if (answer)
                answer(result);
        });
    return true;
}

void CPlaybackHandle::DrawZoomRect(int window, int x1, int y1, int x2, int y2)
{
    CPlayWndInfo* w = Record(window);
    if (!w || w->nState == kIdle || !m_player->IsOpen(window + kPortBase))
        return;
    m_player->DrawRect(window + kPortBase, int(w->nNativeWnd), QPoint(x1, y1), QPoint(x2, y2));
}

void CPlaybackHandle::SetZoomRegion(int window, QPoint p1, QPoint p2)
{
    CPlayWndInfo* w = Record(window);
    if (!w || w->nState == kIdle || !m_player->IsOpen(window + kPortBase))
        return;
    // The direction of the drag decides: from x 100 to x 300 the zoom is switched on, from 300
    // back to 100 it is switched off. Equal x values count as on.
    m_player->SetZoomRegion(window + kPortBase, int(w->nNativeWnd), p1, p2, p2.x() >= p1.x());
}

// Only opens and closes have an answer that changes state here. Replies to other requests, such as
// seek or pause, pass without effect.
void CPlaybackHandle::OnReply(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    if (request.code == InnerMsgCode::kPlaybackOpen)
        OnOpenReply(request, reply);
    else if (request.code == InnerMsgCode::kPlaybackClose)
        OnCloseReply(request);
}

void CPlaybackHandle::OnNotify(const Inner_Msg_t&)
{
}

void CPlaybackHandle::OnOpenReply(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    const InnerMsgCodec::PlaybackRequest open = InnerMsgCodec::DecodePlaybackRequest(request);
    const int session = open.id;
    const int result = reply.result;
    CInitLanguage* lang = CInitLanguage::GetInstance();
    switch (open.mode) {
    case kDownloadFile:
    case kDownloadTime:
        // A refused download has no window to reset, so only its stored session or request is
        // dropped, by the map its kind belongs to.
        if (result != 0) {
            if (open.mode == kDownloadFile)
                m_sessions->RemoveSession(session);
            else
                m_sessions->RemoveRequest(session);
            // Every failure is shown as one, with the device's reason.
            if (m_window)
                m_window->DownloadStatus(session, 4,
                                         GetSdkErrorText(InnerMsgCode::kPlaybackOpen, result,
                                                         InnerMsgCodec::DecodePlaybackRequest(reply).mode));
            // The file stays: it may hold what an earlier try of the same download wrote.
        } else if (m_window) {
            m_window->DownloadStatus(session, 1, lang->Translate(QStringLiteral("Playback.Down Loading")));
        }
        break;
    case kRemoteTime: {
        Time_Play_Info_t r;
        if (m_sessions->GetRequest(session, r) != 0)
            return;
        CPlayWndInfo* w = Record(r.windowIndex);
        if (w) {
            w->bOpened = true;
            w->bSeeking = false;
        }
        if (result != 0) {
            // The count and the reset are for a window that still shows this session. If it was
            // stopped meanwhile, StopRemoteByTime has done both already, and a second time would
            // make the count wrong.
            if (w && w->nSessionId == session) {
                --m_byTimeSessions;
                if (w->pPartner && w->pPartner->nSessionId == session)
                    w->pPartner->Reset();
                w->Reset();
            }
            m_sessions->RemoveRequest(session);
            if (result == -10 && m_window)
                m_window->ShowTip(lang->Translate(QStringLiteral("Tip.Download or open!")), true, 0);
        } else if (m_window) {
            m_window->EnableRefreshWnd(r.windowIndex, false, 2);
            m_window->SetToolBtnEnable(true, true);
        }
        break;
    }
    case kRemoteFile: {
        Series_Play_Info_t s;
        if (m_sessions->GetSession(session, s) != 0)
            return;
        CPlayWndInfo* w = Record(s.windowIndex);
        if (w)
            w->bOpened = true;
        if (result != 0) {
            // A refusal that arrives late must not reset a window that has been given another
            // session since.
            if (w && w->nSessionId == session)
                ResetWithPartner(w);
            m_sessions->RemoveSession(session);
        } else if (m_window) {
            m_window->EnableRefreshWnd(s.windowIndex, false, 2);
            m_window->SetToolBtnEnable(true, true);
        }
        break;
    }
    default: break;
    }
}

void CPlaybackHandle::PlayNextSessionOf(int nextSession, bool keep)
{
    Series_Play_Info_t next;
    // A session id of 0 means that none follows. An id the map no longer knows is passed over too,
    // so removing a session cancels it as a successor.
    if (nextSession != 0 && !keep && m_sessions->GetSession(nextSession, next) == 0)
        PlayLocalFile(next);
}

void CPlaybackHandle::OnCloseReply(const Inner_Msg_t& request)
{
    const InnerMsgCodec::PlaybackRequest close = InnerMsgCodec::DecodePlaybackRequest(request);
    const int session = close.id;
    const int kind = close.mode;
    const bool keep = close.option != 0;
    const int nextSession = close.value;
    if (kind == kRemoteFile || kind == kRemoteTime) {
        // A window that plays something else by the time the close is answered keeps its
        // buttons.
        for (int window : {close.window, close.partner}) {
            // The numbers come from the request, as the records no longer tell which windows the
            // closed session had.
            const CPlayWndInfo* w = window >= 0 ? Record(window) : nullptr;
            if (m_window && w && w->nState == kIdle)
                m_window->ResetPlaybackButtons(window);
        }
    }
    if (kind == kRemoteFile || kind == kDownloadFile) {
        // PlayNextFile sends flag 0 when it goes on to another file under the same session id. The
        // open that follows still needs the stored session, so it must not be removed here.
        if (close.flag == 0)
            return;
        m_sessions->RemoveSession(session);
        PlayNextSessionOf(nextSession, keep);
    } else {
        m_sessions->RemoveRequest(session);
        PlayNextSessionOf(nextSession, keep);
    }
}

COrganizationData* CPlaybackHandle::Store() const
{
    // Without a store given at construction the shared one is looked up at each call, so it may be
    // created after this handle.
    return m_store ? m_store : COrganizationData::GetInstance();
}

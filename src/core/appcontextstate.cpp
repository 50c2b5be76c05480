// Run-time state of CAppContext: message maps, window records, log slots, picture helpers.
#include "core/appcontext.h"

#include "core/lockedvalue.h"

#include <QMutexLocker>

namespace {

// A function-local static is built on first use, so a creator can be registered before any
// CAppContext exists. It is one value for the whole process, not one per context.
CLockedValue<CAppContext::LogicMdlCreator>& Creator()
{
    static CLockedValue<CAppContext::LogicMdlCreator> creator;
    return creator;
}

// N is deduced from the array, so the bounds test follows the declared size by itself. An index of
// -1 or N gives null, and so does a slot whose record has not been built yet.
template <std::size_t N>
CPlayWndInfo* Slot(const std::unique_ptr<CPlayWndInfo> (&table)[N], int index)
{
    if (index < 0 || index >= int(N))
        return nullptr;
    return table[index].get();
}

// Lowers the tally of one message code and drops the entry at zero, so codes no longer queued
// leave nothing behind. With two messages of code 7, the first take leaves 1 and the second erases
// the entry. The caller must hold m_innerMutex.
void CountTaken(QHash<int, int>& counts, int code)
{
    auto it = counts.find(code);
    if (it != counts.end() && --it.value() <= 0)
        counts.erase(it);
}

} // namespace

// Has to run before the Find methods and BindConfigWndInfo, which use the records without a null
// test. The records stay owned by this object and callers get raw pointers; a second run would
// replace the records and leave those pointers dangling.
void CAppContext::BuildWindowRecords()
{
    m_pending.SetTimeoutMs(kPendingTimeoutMs);
    // The array is indexed by screen first, but the record's constructor takes the window first.
    for (int wnd = 0; wnd < kLiveWindows; ++wnd)
        for (int screen = 0; screen < kLiveScreens; ++screen)
            m_live[screen][wnd] = std::make_unique<CPlayWndInfo>(wnd, screen);
    for (int i = 0; i < kPlaybackWindows; ++i)
        m_playback[i] = std::make_unique<CPlayWndInfo>(i);
    for (int i = 0; i < kAlarmWindows; ++i)
        m_alarm[i] = std::make_unique<CPlayWndInfo>(i);
    m_config = std::make_unique<CPlayWndInfo>(0);
    for (int i = 0; i < kEmapWindows; ++i)
        m_emap[i] = std::make_unique<CPlayWndInfo>(i);
}

// ---- inner messages

int CAppContext::PushInnerMessage(const Inner_Msg_t& msg)
{
    // The id is the handle for TakeInnerMessage. Message and tally change under one lock, so
    // InnerMessageCount cannot see one without the other.
    const int id = m_innerSeq.Next();
    std::lock_guard<std::mutex> lock(m_innerMutex);
    m_innerMsgs.insert(id, msg);
    ++m_innerCodeCounts[msg.code];
    m_innerCond.notify_all();
    return id;
}

// Takes whichever message the map puts first, and returns -1 with out untouched when there is
// none.
int CAppContext::PopInnerMessage(Inner_Msg_t& out)
{
    std::lock_guard<std::mutex> lock(m_innerMutex);
    if (m_innerMsgs.isEmpty())
        return -1;
    auto it = m_innerMsgs.begin();
    // Copied out before the erase, which invalidates the iterator; CountTaken then reads the code
    // from the copy.
    out = it.value();
    m_innerMsgs.erase(it);
    CountTaken(m_innerCodeCounts, out.code);
    return 0;
}

int CAppContext::TakeInnerMessage(int id, Inner_Msg_t& out)
{
    std::lock_guard<std::mutex> lock(m_innerMutex);
    auto it = m_innerMsgs.find(id);
    if (it == m_innerMsgs.end())
        return -1;
    out = it.value();
    m_innerMsgs.erase(it);
    CountTaken(m_innerCodeCounts, out.code);
    return 0;
}

// A code without an entry counts as 0, which fits CountTaken erasing entries that run out.
int CAppContext::InnerMessageCount(int code) const
{
    std::lock_guard<std::mutex> lock(m_innerMutex);
    return m_innerCodeCounts.value(code);
}

// True means that a message was queued at that moment, not that it is reserved: another thread may
// take it first, so the PopInnerMessage that follows can still return -1. With ms of 0 or less it
// just looks and does not wait.
bool CAppContext::WaitInnerMessage(int ms)
{
    std::unique_lock<std::mutex> lock(m_innerMutex);
    // The predicate sends the thread back to waiting after a spurious wake-up, or when another
    // thread has already emptied the map.
    if (ms > 0)
        m_innerCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_innerMsgs.isEmpty(); });
    return !m_innerMsgs.isEmpty();
}

// ---- pending requests and contexts

void CAppContext::AddPendingRequest(Inner_Msg_t& msg)
{
    // Written into the caller's message before storing, so the stored message carries the same
    // number as its key.
    msg.seqId = m_pendingSeq.Next();
    m_pending.Store(msg.seqId, msg);
}

int CAppContext::TakePendingRequest(int seqId, Inner_Msg_t& out)
{
    return m_pending.Take(seqId, out);
}

QVector<Inner_Msg_t> CAppContext::TakeExpiredPendingRequests()
{
    return m_pending.TakeExpired();
}

// Sets the id in the caller's structure first, so the stored copy holds it too. The entry stays
// until it is taken by that id or all are cleared.
int CAppContext::AddHandleContext(HANDLE_CONTEXT& ctx)
{
    ctx.id = m_contextSeq.Next();
    QMutexLocker lock(&m_contextMutex);
    m_contexts.insert(ctx.id, ctx);
    return ctx.id;
}

int CAppContext::TakeHandleContext(int id, HANDLE_CONTEXT& out)
{
    QMutexLocker lock(&m_contextMutex);
    auto it = m_contexts.find(id);
    if (it == m_contexts.end())
        return -1;
    out = it.value();
    m_contexts.erase(it);
    return 0;
}

void CAppContext::ClearHandleContexts()
{
    // Declared outside the inner block so that it outlives the lock; the swap keeps the locked
    // time short.
    QMap<int, HANDLE_CONTEXT> old;
    {
        QMutexLocker lock(&m_contextMutex);
        old.swap(m_contexts);
    }
    // The configurations are released here, outside the lock.
}

int CAppContext::HandleContextCount() const
{
    QMutexLocker lock(&m_contextMutex);
    return int(m_contexts.size());
}

// Returns a guard that removes the context when its last copy goes away. The stored pointer is
// null, so the guard tests as false, yet shared_ptr still runs the deleter. If the context was
// taken earlier, the removal finds nothing and does no harm. The guard captures this, so it must
// not outlive the object.
std::shared_ptr<void> CAppContext::HoldHandleContext(int id)
{
    return std::shared_ptr<void>(nullptr, [this, id](void*) {
        HANDLE_CONTEXT left;
        TakeHandleContext(id, left);
    });
}

// ---- logic layer root

void CAppContext::SetLogicMdlCreator(LogicMdlCreator creator)
{
    Creator().Set(std::move(creator));
}

// Builds the layer on first demand. With no creator registered it returns null and tries again at
// the next call; after DeleteLogicMdl a further call builds a new layer.
CLogicMdl* CAppContext::GetLogicMdl()
{
    if (!m_logic) {
        const LogicMdlCreator creator = Creator().Get();
        if (creator)
            m_logic = creator();
    }
    return m_logic.get();
}

void CAppContext::DeleteLogicMdl()
{
    // The creator's deleter stops and joins the layer's threads.
    m_logic.reset();
}

// ---- window records

CPlayWndInfo* CAppContext::GetLiveWndInfo(int screen, int wnd) const
{
    if (screen < 0 || screen >= kLiveScreens)
        return nullptr;
    return Slot(m_live[screen], wnd);
}

CPlayWndInfo* CAppContext::BindLiveWndInfo(quint64 nativeWnd, int wnd, int screen)
{
    CPlayWndInfo* info = GetLiveWndInfo(screen, wnd);
    return info ? info->SetWindow(nativeWnd) : nullptr;
}

// The break leaves just the inner loop, so a later screen overrides an earlier one. With matches
// on screens 0 and 1, the lowest matching window of screen 1 is returned.
CPlayWndInfo* CAppContext::FindLiveWndInfo(int devId, int channel) const
{
    CPlayWndInfo* found = nullptr;
    for (int screen = 0; screen < kLiveScreens; ++screen) {
        for (int wnd = 0; wnd < kLiveWindows; ++wnd) {
            CPlayWndInfo* info = m_live[screen][wnd].get();
            if (info->nState == 1 && info->IsChannel(devId, channel)) {
                found = info;
                break;
            }
        }
    }
    return found;
}

CPlayWndInfo* CAppContext::GetPlaybackWndInfo(int index) const
{
    return Slot(m_playback, index);
}

CPlayWndInfo* CAppContext::BindPlaybackWndInfo(quint64 nativeWnd, int index)
{
    CPlayWndInfo* info = GetPlaybackWndInfo(index);
    return info ? info->SetWindow(nativeWnd) : nullptr;
}

// Accepts states other than 0 and 1, unlike the live search, which wants exactly 1, and stops at
// the first match.
CPlayWndInfo* CAppContext::FindPlaybackWndInfo(int devId, int channel) const
{
    for (const auto& info : m_playback) {
        if (info->nState != 0 && info->nState != 1 && info->IsChannel(devId, channel))
            return info.get();
    }
    return nullptr;
}

CPlayWndInfo* CAppContext::GetAlarmWndInfo(int index) const
{
    return Slot(m_alarm, index);
}

CPlayWndInfo* CAppContext::BindAlarmWndInfo(quint64 nativeWnd, int index)
{
    CPlayWndInfo* info = GetAlarmWndInfo(index);
    return info ? info->SetWindow(nativeWnd) : nullptr;
}

CPlayWndInfo* CAppContext::GetConfigWndInfo() const
{
    return m_config.get();
}

CPlayWndInfo* CAppContext::BindConfigWndInfo(quint64 nativeWnd)
{
    return m_config->SetWindow(nativeWnd);
}

CPlayWndInfo* CAppContext::GetEmapWndInfo(int index) const
{
    return Slot(m_emap, index);
}

CPlayWndInfo* CAppContext::BindEmapWndInfo(quint64 nativeWnd, int index)
{
    CPlayWndInfo* info = GetEmapWndInfo(index);
    return info ? info->SetWindow(nativeWnd) : nullptr;
}

// Reads the flags without setting one, so the same screen is returned again until its flag is set.
int CAppContext::GetFreeScreen() const
{
    for (int screen = 0; screen < kLiveScreens; ++screen) {
        if (!bLiveScreenInUse[screen])
            return screen;
    }
    return -1;
}

// ---- log slots

LOG_SLOT* CAppContext::NewLogSlot()
{
    QMutexLocker lock(&m_slotMutex);
    std::unique_ptr<LOG_SLOT> slot;
    // The slot released longest ago is reused first and keeps its id, so an old id can become
    // valid again for a new holder. Just the released mark is reset here; the other fields keep
    // their values.
    if (!m_releasedSlots.empty()) {
        slot = std::move(m_releasedSlots.front());
        m_releasedSlots.pop_front();
        slot->released = 0;
    } else {
        slot = std::make_unique<LOG_SLOT>();
        slot->id = m_slotSeq.Next();
    }
    // Fetched before the move, which leaves slot empty. The object itself does not move, so the
    // address stays good.
    LOG_SLOT* raw = slot.get();
    m_slots[raw->id] = std::move(slot);
    return raw;
}

LOG_SLOT* CAppContext::FindLogSlot(int id) const
{
    QMutexLocker lock(&m_slotMutex);
    auto it = m_slots.find(id);
    return it == m_slots.end() ? nullptr : it->second.get();
}

void CAppContext::ReleaseLogSlot(int id)
{
    QMutexLocker lock(&m_slotMutex);
    auto it = m_slots.find(id);
    if (it == m_slots.end())
        return;
    // The slot is parked, not destroyed, so a pointer obtained earlier still refers to a live
    // object and can show the mark. A second release of the same id finds no entry and returns.
    it->second->released = 1;
    m_releasedSlots.push_back(std::move(it->second));
    m_slots.erase(it);
}

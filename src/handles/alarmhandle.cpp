#include "handles/alarmhandle.h"

#include "core/alarmlosscount.h"
#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "data/alarmeventconfig.h"
#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"
#include "data/deviceinfo.h"
#include "data/organizationdata.h"
#include "logic/devicealarmtracker.h"
#include "logic/deviceref.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace {
CAlarmHandle* g_instance = nullptr;
}

CAlarmHandle* CAlarmHandle::GetInstance()
{
    if (!g_instance) {
        g_instance = new CAlarmHandle();
        CRequestHandles::SetAlarm(g_instance);
    }
    return g_instance;
}

void CAlarmHandle::DestroyInstance()
{
    if (CRequestHandles::GetAlarm() == g_instance)
        CRequestHandles::SetAlarm(nullptr);
    delete g_instance;
    g_instance = nullptr;
}

CAlarmHandle::CAlarmHandle(COrganizationData* store, CAppContext* context, bool start)
    : m_store(store), m_context(context ? context : CAppContext::GetInstance()), m_zone(QTimeZone::systemTimeZone())
{
    m_sink = [this](const Inner_Msg_t& m) { m_context->PushInnerMessage(m); };
    if (start)
        Start(QThread::InheritPriority);
}

CAlarmHandle::~CAlarmHandle()
{
    Stop(ULONG_MAX);
    ClearQueue();
}

void CAlarmHandle::Start(int priority)
{
    m_stop = 0;
    start(QThread::Priority(priority));
}

bool CAlarmHandle::Stop(unsigned long timeout)
{
    ClearQueue();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = 1;
    }
    m_cond.notify_all();
    if (!isRunning())
        return true;
    return timeout == ULONG_MAX ? wait() : wait(QDeadlineTimer(qint64(timeout)));
}

void CAlarmHandle::EraseDevice(std::set<AlarmKey>& keys, int device)
{
    keys.erase(keys.lower_bound({device, INT_MIN, INT_MIN}), keys.lower_bound({device + 1, INT_MIN, INT_MIN}));
}

void CAlarmHandle::PushAlarmMessage(const Inner_Msg_t& msg)
{
    InnerMsgCodec::DeviceState session;
    if (msg.code == NOTIFY_LOGIN_STATE && InnerMsgCodec::Decode(msg, &session)) {
        // A notice that names no ended session while the device is logged in (a page asked for a
        // device already logged in) ends nothing: its alarms still get their ends. A device the
        // store no longer holds (removed) is let go whatever its session.
        if (session.session == 0 && Store()->GetDeviceState(session.deviceId) == DEVICE_STATE_LOGGED_IN
            && CDeviceRef(Store()->GetDevice(session.deviceId))) {
            EndDisconnection(session.deviceId);
            return;
        }
        // No end comes for what the device had raised; the handle thread ends what it linked, in
        // order with the reports queued before.
        std::lock_guard<std::mutex> lock(m_mutex);
        EraseDevice(m_started, session.deviceId);
        EraseDevice(m_startDropped, session.deviceId);
        m_queue.push_back(msg);
        m_cond.notify_one();
        return;
    }
    InnerMsgCodec::AlarmEvent event;
    const bool decoded = InnerMsgCodec::Decode(msg, &event);
    if (decoded && !CDeviceRef(Store()->GetDevice(event.deviceId)))
        return; // a device the store does not know: dropped here, never followed
    const bool known = decoded;
    const bool start = known && event.state == 1;
    const AlarmKey key{event.deviceId, event.channel, event.type};
    CAlarmLossCount::Reason lost = CAlarmLossCount::kReasonCount;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool full = m_queue.size() >= size_t(kMaxQueued);
        bool queue = false;
        if (start) {
            const bool followed = m_started.count(key) != 0;
            if (full || (!followed && m_started.size() >= size_t(kMaxOpenAlarms))) {
                if (m_startDropped.size() < size_t(kMaxOpenAlarms))
                    m_startDropped.insert(key);
                lost = CAlarmLossCount::kHandlingFull;
            } else {
                m_started.insert(key);
                m_startDropped.erase(key);
                queue = true;
            }
        } else if (known && m_started.erase(key) != 0) {
            queue = true; // its start went on: the end follows it, past the bound if need be
        } else if (known && m_startDropped.erase(key) != 0) {
            lost = CAlarmLossCount::kEndOfDropped;
        } else {
            queue = !full; // nothing of it is on
        }
        if (queue) {
            m_queue.push_back(msg);
            m_cond.notify_one();
        }
    }
    if (lost != CAlarmLossCount::kReasonCount)
        CAlarmLossCount::Instance().Add(lost);
}

void CAlarmHandle::EndDisconnection(int device)
{
    // The device never reports the end of its disconnection: being logged in again is that end.
    const AlarmKey key{device, 0, ALARM_TYPE_DISCONNECT};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_startDropped.erase(key);
    if (m_started.erase(key) == 0)
        return;
    m_queue.push_back(InnerMsgCodec::Encode(
        InnerMsgCodec::AlarmEvent{device, 0, ALARM_TYPE_DISCONNECT, 0, qint32(QDateTime::currentSecsSinceEpoch())}));
    m_cond.notify_one();
}

bool CAlarmHandle::IsStart(const Inner_Msg_t& msg)
{
    InnerMsgCodec::AlarmEvent event;
    return InnerMsgCodec::Decode(msg, &event) && event.state == 1;
}

int CAlarmHandle::PopAlarmMessage(Inner_Msg_t* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty())
        return -1;
    *out = m_queue.front();
    m_queue.pop_front();
    return 0;
}

void CAlarmHandle::ClearQueue()
{
    std::deque<Inner_Msg_t> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left.swap(m_queue);
    }
    CAlarmLossCount::Instance().Add(CAlarmLossCount::kClosing, std::count_if(left.begin(), left.end(), IsStart));
}

int CAlarmHandle::QueueSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_queue.size());
}

void CAlarmHandle::run()
{
    while (!m_stop) {
        if (ProcessNext() == 0)
            continue;
        // Nothing queued: wait for the next report instead of polling.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop || !m_queue.empty(); });
    }
}

int CAlarmHandle::ProcessNext()
{
    Inner_Msg_t msg;
    if (PopAlarmMessage(&msg) != 0)
        return -1;
    InnerMsgCodec::DeviceState session;
    if (msg.code == NOTIFY_LOGIN_STATE && InnerMsgCodec::Decode(msg, &session)) {
        ReleaseDevice(session.deviceId);
        return 0;
    }
    InnerMsgCodec::AlarmEvent event;
    if (!InnerMsgCodec::Decode(msg, &event)) {
        InnerMsgCodec::Dropped(msg);
        return 0;
    }
    CheckArming(event.deviceId, event.channel, event.type, event.state, qint64(quint32(event.time)));
    return 0;
}

CAlarmEventConfig* CAlarmHandle::FindAlarmEvent(int device, int channel, int alarmType) const
{
    int channelType = 0;
    if (alarmType == 0)
        channelType = 1;
    else if (alarmType == 4 || alarmType == 5 || alarmType == 7)
        channelType = 2;
    CAlarmLinkItem* item = Store()->AlarmLinkConfig().Find(device, channel, channelType);
    return item ? item->GetEvent(alarmType) : nullptr;
}

bool CAlarmHandle::IsArmed(const CAlarmEventConfig& event, const QDateTime& local)
{
    const int day = local.date().dayOfWeek() % 7; // Qt: Monday 1 .. Sunday 7
    const QTime t = local.time();
    const int now = t.hour() * 3600 + t.minute() * 60 + t.second();
    bool armed = false;
    for (int s = 0; s < DefenceTime::Sections; ++s) {
        const DEFENCE_SECTION& section = event.Time.Day[day][s];
        if (section.Begin() == section.End())
            break;
        if (section.Begin() <= now && now <= section.End())
            armed = true;
    }
    return armed;
}

bool CAlarmHandle::CheckArming(int device, int channel, int alarmType, int state, qint64 time)
{
    {
        CDeviceRef dev(Store()->GetDevice(device));
        if (!dev)
            return false;
    }
    bool logged = m_context->bAcceptAll;
    std::shared_ptr<CAlarmEventConfig> copy;
    {
        std::lock_guard<std::mutex> lock(Store()->AlarmLinkLock());
        if (CAlarmEventConfig* event = FindAlarmEvent(device, channel, alarmType))
            copy.reset(event->Clone());
    }
    bool armed = false;
    if (copy)
        armed = IsArmed(*copy, QDateTime::fromSecsSinceEpoch(time, m_zone));
    const AlarmKey key{device, channel, alarmType};
    CAlarmLossCount& losses = CAlarmLossCount::Instance();
    const bool linkArmed = copy && copy->Open != 0 && armed;
    if (state != 1) {
        // Its end was made when the device's session ended: an alarm ends once.
        if (m_ended.erase(key) != 0)
            return false;
        // The end of an alarm whose start went to the linkage goes there too, armed or not and
        // past the bound, with the configuration its start went with, so nothing the start
        // turned on stays on.
        const auto linked = m_linked.find(key);
        if (linked != m_linked.end()) {
            std::shared_ptr<CAlarmEventConfig> kept = std::move(linked->second);
            m_linked.erase(linked);
            Link(key, std::move(kept), state);
        } else if (linkArmed && m_context->HandleContextCount() < kMaxReports) {
            Link(key, copy, state);
        }
        return logged || linkArmed;
    }
    m_ended.erase(key); // a new alarm
    if (linkArmed) {
        logged = true;
        const bool room = m_context->HandleContextCount() < kMaxReports;
        if (room && (m_linked.count(key) != 0 || m_linked.size() < size_t(kMaxOpenAlarms))) {
            m_linked[key].reset(copy->Clone());
            Link(key, copy, state);
        } else {
            losses.Add(CAlarmLossCount::kLinkageFull);
        }
    }
    if (logged) {
        if (m_context->InnerMessageCount(NOTIFY_LOG_RECORD) >= kMaxLogNotices)
            losses.Add(CAlarmLossCount::kMessagesFull);
        else
            m_sink(InnerMsgCodec::Encode(
                InnerMsgCodec::LogNotice{device, channel, alarmType, qint32(time), 1, QByteArray()}));
    }
    return logged;
}

void CAlarmHandle::Link(const AlarmKey& key, std::shared_ptr<CAlarmEventConfig> copy, int state)
{
    HANDLE_CONTEXT ctx;
    ctx.alarm[0] = key[0];
    ctx.alarm[1] = key[1];
    ctx.alarm[2] = key[2];
    ctx.config = std::move(copy);
    const int id = m_context->AddHandleContext(ctx);
    m_sink(InnerMsgCodec::Encode(InnerMsgCodec::ArmingReport{id, state}));
}

void CAlarmHandle::ReleaseDevice(int device)
{
    const auto first = m_linked.lower_bound({device, INT_MIN, INT_MIN});
    const auto last = m_linked.lower_bound({device + 1, INT_MIN, INT_MIN});
    std::vector<std::pair<AlarmKey, std::shared_ptr<CAlarmEventConfig>>> linked(std::make_move_iterator(first),
                                                                                std::make_move_iterator(last));
    m_linked.erase(first, last);
    // A removed device reports nothing more (its reports are not queued); one still stored may
    // yet send the end of what it had raised, and that end was made here.
    const bool stored = bool(CDeviceRef(Store()->GetDevice(device)));
    if (!stored)
        EraseDevice(m_ended, device);
    // The end goes past the bound of contexts, as every end of a linked start does, also for a
    // removed device: the e-map and the windows its start lit go out.
    for (auto& [key, kept] : linked) {
        if (stored)
            MarkEnded(key);
        Link(key, std::move(kept), 0);
    }
}

void CAlarmHandle::MarkEnded(const AlarmKey& key)
{
    // Past the bound a mark is let go: that alarm's second end then reaches the linkage, which
    // counts an end only against a start of its own.
    if (m_ended.size() >= size_t(kMaxOpenAlarms) && m_ended.count(key) == 0)
        m_ended.erase(m_ended.begin());
    m_ended.insert(key);
}

COrganizationData* CAlarmHandle::Store() const
{
    return m_store ? m_store : COrganizationData::GetInstance();
}

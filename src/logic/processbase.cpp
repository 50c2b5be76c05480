/*
 * Runs a module as a thread with an envelope queue: other threads append under m_queueMutex, and
 * the run loop takes one envelope at a time and hands it to the virtual handlers. A request gets a
 * sequence number and a place in the pending table before it is posted, and the reply with that
 * number is matched to it again. The loop also expires pending requests and parked contexts, and
 * sleeps no longer than the nearest deadline allows.
 */
#include "logic/processbase.h"

#include "core/crashdump.h"

namespace {
// Longest sleep of an idle loop while something waits for a time-out.
constexpr qint64 kExpiryTickMs = 100;
} // namespace

// A module in router mode is its own router, whatever pointer is passed in, so messages it sends
// without a target come back to its own queue.
CProcessBase::CProcessBase(CProcessBase* router, bool routerMode)
    : m_router(routerMode ? this : router), m_routerMode(routerMode)
{
}

CProcessBase::~CProcessBase()
{
    // Owners stop first; this is the last guard against destroying a running thread.
    if (isRunning())
        Stop(kWaitForever);
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    m_pending.Clear();
    m_contexts.Clear();
}

void CProcessBase::Start(QThread::Priority priority)
{
    // Cleared before the thread starts; a flag left from an earlier Stop would end the new loop at
    // once.
    m_stop = false;
    start(priority);
}

bool CProcessBase::Stop(unsigned long ms)
{
    m_stop = true;
    {
        // The loop tests m_stop under this lock before it sleeps. Taking the lock after setting
        // the flag means the loop either sees the flag or is already waiting and gets the wake-up.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queueCond.notify_all();
    }
    if (QThread::currentThread() == this)
        return false; // a module cannot join itself; its loop ends after this envelope
    const bool joined = wait(ms == kWaitForever ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms)));
    if (joined)
        m_end.Joined();
    return joined;
}

void CProcessBase::Enqueue(const Inner_Envelope_t& env)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(env);
    m_queueCond.notify_one();
}

int CProcessBase::PostMsg(CProcessBase* target, const Inner_Envelope_t& env)
{
    if (!target)
        return -1;
    target->Enqueue(env);
    return 0;
}

int CProcessBase::SendMsg(Inner_Envelope_t& env, CProcessBase* target)
{
    if (!target)
        target = m_router;
    if (!target)
        return -1;
    if (env.msg.kind == MSG_KIND_REQUEST) {
        // The number is written into the caller's envelope, and the request is stored before it is
        // posted, so even an immediate reply finds it. The target is checked earlier, so a message
        // that goes nowhere leaves nothing pending.
        env.msg.seqId = NextSequence();
        StorePending(env);
    }
    return PostMsg(target, env);
}

void CProcessBase::MakeAck(const Inner_Envelope_t& request, Inner_Envelope_t& reply, int result)
{
    // Starts as a full copy, so the sequence number and payload of the request survive; the
    // sender's TakePending depends on that number.
    reply = request;
    reply.source = request.dest;
    reply.dest = request.source;
    reply.msg.kind = MSG_KIND_REPLY;
    reply.msg.result = result;
}

int CProcessBase::StorePending(const Inner_Envelope_t& env)
{
    m_pending.Store(env.msg.seqId, env);
    return 0;
}

int CProcessBase::TakePending(int seqId, Inner_Envelope_t& out)
{
    return m_pending.Take(seqId, out);
}

int CProcessBase::StoreContext(const Inner_Envelope_t& env)
{
    const int id = m_contextSeq.Next();
    m_contexts.Store(id, env);
    return id;
}

int CProcessBase::TakeContext(int contextId, Inner_Envelope_t& out)
{
    return m_contexts.Take(contextId, out);
}

void CProcessBase::SetClock(const LogicClock& clock)
{
    m_pending.SetClock(clock);
    m_contexts.SetClock(clock);
}

void CProcessBase::SetReplyTimeoutMs(qint64 ms)
{
    m_pending.SetTimeoutMs(ms);
    m_contexts.SetTimeoutMs(ms);
}

int CProcessBase::QueueSize() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return int(m_queue.size());
}

void CProcessBase::Wake()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queueCond.notify_all();
}

void CProcessBase::AutoReply(const Inner_Envelope_t& request, int result)
{
    if (!m_router)
        return;
    Inner_Envelope_t reply;
    MakeAck(request, reply, result);
    PostMsg(m_router, reply);
}

int CProcessBase::ProcessOne()
{
    Inner_Envelope_t env;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty())
            return 1;
        // Copied out under the lock but handled after its release: a handler may post to its own
        // module, which would lock this non-recursive mutex again.
        env = m_queue.front();
        m_queue.pop_front();
    }

    if (m_routerMode)
        OnRoute(env);
    else
        HandleByKind(env);
    return 0;
}

void CProcessBase::HandleByKind(const Inner_Envelope_t& env)
{
    switch (env.msg.kind) {
    case MSG_KIND_REQUEST: {
        const int r = OnRequest(env);
        if (r != 0)
            AutoReply(env, r);
        break;
    }
    case MSG_KIND_REPLY: {
        Inner_Envelope_t request;
        // A reply whose request is no longer pending, such as one that comes after its time-out,
        // is dropped.
        if (TakePending(env.msg.seqId, request) == 0)
            OnAck(env, request);
        break;
    }
    case MSG_KIND_NOTIFY: OnNotify(env); break;
    default: break; // unknown kinds are dropped
    }
}

void CProcessBase::ExpireStale()
{
    // Pending requests first: their handler usually resumes the parked message itself.
    for (const Inner_Envelope_t& request : m_pending.TakeExpired()) {
        Inner_Envelope_t reply;
        MakeAck(request, reply, -1);
        OnAck(reply, request);
    }
    for (const Inner_Envelope_t& parked : m_contexts.TakeExpired())
        OnContextExpired(parked);
}

void CProcessBase::run()
{
    InstallCrashStack();
    while (!m_stop) {
        ExpireStale();
        if (ProcessOne() == 0)
            continue;

        // Here -1 means that nothing has a deadline. With 250 ms left for a request and no parked
        // context, waitMs becomes 250 and the sleep is cut to 100; at 0 the loop goes round
        // without sleeping and expires the entry.
        qint64 waitMs = -1;
        for (qint64 ms : {m_pending.MsToNextDeadline(), m_contexts.MsToNextDeadline()}) {
            if (ms >= 0)
                waitMs = waitMs < 0 ? ms : qMin(waitMs, ms);
        }
        std::unique_lock<std::mutex> lock(m_queueMutex);
        // Looked at again under the lock: an envelope queued since ProcessOne found nothing has
        // already sent its wake-up, and waiting now would miss it.
        if (!m_queue.empty() || m_stop)
            continue;
        if (waitMs < 0)
            m_queueCond.wait(lock);
        else if (waitMs > 0)
            m_queueCond.wait_for(lock, std::chrono::milliseconds(qMin(waitMs, kExpiryTickMs)));
    }
    m_end.Arm();
}

void CProcessBase::OnRoute(const Inner_Envelope_t&)
{
}

int CProcessBase::OnRequest(const Inner_Envelope_t&)
{
    return 0;
}

int CProcessBase::OnNotify(const Inner_Envelope_t&)
{
    return 0;
}

int CProcessBase::OnAck(const Inner_Envelope_t&, const Inner_Envelope_t&)
{
    return 0;
}

void CProcessBase::OnContextExpired(const Inner_Envelope_t& parked)
{
    if (parked.msg.kind == MSG_KIND_REQUEST)
        AutoReply(parked, -1);
}

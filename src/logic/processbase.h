#pragma once

#include "core/innermsg.h"
#include "core/pendingtable.h"
#include "core/seqcounter.h"
#include "core/threadendmark.h"

#include <QThread>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>

// One message-driven thread of the logic layer. Envelopes are queued by any thread and handled
// one at a time on this module's own thread by OnRoute (router mode) or OnRequest / OnAck /
// OnNotify. Reply rule: a request handler returns 0 when it replied itself or no reply is due;
// any other value goes back automatically as the reply's result.
//
// Requests this module sends wait in its pending table, parked messages in its context store.
// Neither waits forever: an unanswered request reaches OnAck with result -1 once its time-out
// passes, and a parked request that was never resumed is answered -1 (OnContextExpired).
//
// The owner stops the thread (Stop) before destroying the object; a subclass that overrides a
// handler calls Stop in its own destructor so no handler runs on a half-destroyed object.
class CProcessBase : public QThread
{
public:
    static constexpr unsigned long kWaitForever = ULONG_MAX;

    explicit CProcessBase(CProcessBase* router = nullptr, bool routerMode = false);
    ~CProcessBase() override;

    void Start(QThread::Priority priority = QThread::InheritPriority);
    // Sets the stop flag and waits up to ms for the envelope in hand to finish; true when joined.
    bool Stop(unsigned long ms = kWaitForever);

    static int PostMsg(CProcessBase* target, const Inner_Envelope_t& env);
    int SendMsg(Inner_Envelope_t& env, CProcessBase* target = nullptr);
    static void MakeAck(const Inner_Envelope_t& request, Inner_Envelope_t& reply, int result);

    int NextSequence() { return m_seq.Next(); }
    int StorePending(const Inner_Envelope_t& env);
    int TakePending(int seqId, Inner_Envelope_t& out);
    int StoreContext(const Inner_Envelope_t& env);
    int TakeContext(int contextId, Inner_Envelope_t& out);

    // Handles one queued envelope on the calling thread: 1 when the queue was empty, else 0.
    // The run loop uses it; tests may drive a module that is not started with it.
    int ProcessOne();
    // Answers what has outlived its time-out (see the class comment); called by the run loop.
    void ExpireStale();
    // Wakes the run loop, e.g. after a test clock was moved forward.
    void Wake();

    // Time source and time-out of the pending table and the context store.
    void SetClock(const LogicClock& clock);
    void SetReplyTimeoutMs(qint64 ms);

    int QueueSize() const;
    int PendingCount() const { return m_pending.Count(); }
    int ContextCount() const { return m_contexts.Count(); }
    CProcessBase* Router() const { return m_router; }

protected:
    void run() override;

    virtual void OnRoute(const Inner_Envelope_t& env);
    virtual int OnRequest(const Inner_Envelope_t& env);
    virtual int OnNotify(const Inner_Envelope_t& env);
    virtual int OnAck(const Inner_Envelope_t& reply, const Inner_Envelope_t& request);
    // A parked envelope nobody resumed in time. Default: a parked request is answered -1.
    virtual void OnContextExpired(const Inner_Envelope_t& parked);

    // Request -> OnRequest (and the automatic reply), reply -> OnAck with its pending request,
    // notification -> OnNotify.
    void HandleByKind(const Inner_Envelope_t& env);
    // Answers a request through the router with the given result.
    void AutoReply(const Inner_Envelope_t& request, int result);

    std::atomic<bool> m_stop{false};

private:
    void Enqueue(const Inner_Envelope_t& env);

    CProcessBase* m_router;
    const bool m_routerMode;

    // Standard primitives so that ThreadSanitizer sees the wait release the lock.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::deque<Inner_Envelope_t> m_queue;
    // So that ThreadSanitizer sees the join.
    CThreadEndMark m_end;

    CPendingTable<Inner_Envelope_t> m_pending;
    CSeqCounter m_seq;
    CPendingTable<Inner_Envelope_t> m_contexts;
    CSeqCounter m_contextSeq;
};

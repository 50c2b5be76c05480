/*
 * Lets a test script one module and inspect the message traffic around it. Envelopes reaching the
 * fake module are recorded first and only then passed to the handlers the test supplied, while the
 * probe takes the router's place and collects what modules send. The lists of the fake module are
 * copied out under a mutex, and a hand-moved clock supplies the time.
 */
#pragma once

#include "logic/processbase.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <atomic>
#include <functional>

// A module whose handlers are set by the test and which records what it handled.
class CFakeModule : public CProcessBase
{
public:
    using RequestHandler = std::function<int(CFakeModule&, const Inner_Envelope_t&)>;
    using AckHandler = std::function<void(CFakeModule&, const Inner_Envelope_t&, const Inner_Envelope_t&)>;

    explicit CFakeModule(CProcessBase* router, RequestHandler onRequest = {}, AckHandler onAck = {})
        : CProcessBase(router), m_onRequest(std::move(onRequest)), m_onAck(std::move(onAck))
    {
    }
    // Stops here because the handlers and lists of this class are already destroyed when the base
    // destructor runs.
    ~CFakeModule() override { Stop(); }

    bool StopRequested() const { return m_stop; }

    QVector<Inner_Envelope_t> Requests() const { return Copy(m_requests); }
    QVector<Inner_Envelope_t> Notifies() const { return Copy(m_notifies); }
    QVector<Inner_Envelope_t> Acks() const { return Copy(m_acks); }
    QVector<Inner_Envelope_t> AckedRequests() const { return Copy(m_ackedRequests); }

protected:
    int OnRequest(const Inner_Envelope_t& env) override
    {
        // Recorded before the handler runs, and with the mutex released again, so a handler may
        // call Requests() and find its own envelope.
        Record(m_requests, env);
        return m_onRequest ? m_onRequest(*this, env) : 0;
    }
    int OnNotify(const Inner_Envelope_t& env) override
    {
        Record(m_notifies, env);
        return 0;
    }
    int OnAck(const Inner_Envelope_t& reply, const Inner_Envelope_t& request) override
    {
        Record(m_acks, reply);
        // Appended in step with m_acks, so the same index in both lists pairs a reply with its
        // request.
        Record(m_ackedRequests, request);
        if (m_onAck)
            m_onAck(*this, reply, request);
        return 0;
    }

private:
    void Record(QVector<Inner_Envelope_t>& v, const Inner_Envelope_t& env)
    {
        QMutexLocker lock(&m_recordMutex);
        v.append(env);
    }
    QVector<Inner_Envelope_t> Copy(const QVector<Inner_Envelope_t>& v) const
    {
        QMutexLocker lock(&m_recordMutex);
        return v;
    }

    RequestHandler m_onRequest;
    AckHandler m_onAck;
    mutable QMutex m_recordMutex;
    QVector<Inner_Envelope_t> m_requests, m_notifies, m_acks, m_ackedRequests;
};

// Stands in for the router in unit tests: keeps every envelope it is given.
class CRouterProbe : public CProcessBase
{
public:
    CRouterProbe() : CProcessBase(nullptr, true) {}
    ~CRouterProbe() override { Stop(); }

    // Moves all queued envelopes into Routed() on the calling thread.
    QVector<Inner_Envelope_t> Drain()
    {
        // m_routed is not cleared, so a second Drain() returns the earlier envelopes too.
        while (ProcessOne() == 0) {}
        return m_routed;
    }

protected:
    void OnRoute(const Inner_Envelope_t& env) override { m_routed.append(env); }

private:
    QVector<Inner_Envelope_t> m_routed;
};

// A clock the test moves by hand.
struct CTestClock
{
    std::atomic<qint64> now{1000};
    LogicClock Fn()
    {
        // The function holds a pointer to this clock, which must outlive it.
        return [this] { return now.load(); };
    }
};

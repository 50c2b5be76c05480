// Message round trips through the router and a module thread, against a plain two-thread
// queue ping-pong measured in the same run. Bounded in count and time.
#include "logic/logicmdl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

// A round-trip run ends at whichever limit comes first, the number of trips or the time.
constexpr int kMaxTrips = 200000;
constexpr qint64 kMaxMs = 2000;
constexpr int kBurst = 20000;

class CEchoModule : public CProcessBase
{
public:
    using CProcessBase::CProcessBase;
    // Stopped here and not left to the base class, since by then this part of the object is gone
    // and a late request could no longer reach OnRequest.
    ~CEchoModule() override { Stop(); }

protected:
    // Does no work, so the time measured is that of the transport.
    int OnRequest(const Inner_Envelope_t&) override { return 1; }
};

// Turns each reply into one permit. Permits add up, so replies that arrive before the main thread
// waits are not lost.
struct Replies
{
    QSemaphore sem;
    static int Callback(const Inner_Msg_t*, void* user)
    {
        static_cast<Replies*>(user)->sem.release();
        return 0;
    }
};

// The reference: one worker thread with a mutex + condition queue that answers each item.
class CRefEcho : public QThread
{
public:
    explicit CRefEcho(QSemaphore* replies) : m_replies(replies) {}
    ~CRefEcho() override
    {
        {
            // The flag changes under the mutex, so the worker cannot miss the wake-up between
            // testing m_stop and going to sleep. The lock is released before wait(), because the
            // worker needs it to leave its loop.
            QMutexLocker lock(&m_mutex);
            m_stop = true;
            m_cond.wakeAll();
        }
        wait();
    }
    void Post(const Inner_Msg_t& msg)
    {
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(msg);
        m_cond.wakeOne();
    }

protected:
    void run() override
    {
        QMutexLocker lock(&m_mutex);
        while (!m_stop) {
            if (m_queue.empty()) {
                // Waiting releases the mutex so that Post can get in; the loop then tests both
                // conditions again, which also covers spurious wake-ups.
                m_cond.wait(&m_mutex);
                continue;
            }
            Inner_Msg_t msg = m_queue.front();
            m_queue.pop_front();
            // The answer is given without the lock, so posting can go on meanwhile.
            lock.unlock();
            msg.kind = MSG_KIND_REPLY;
            m_lastSeq.store(msg.seqId, std::memory_order_relaxed);
            m_replies->release();
            lock.relock();
        }
    }

private:
    QSemaphore* m_replies;
    QMutex m_mutex;
    QWaitCondition m_cond;
    std::deque<Inner_Msg_t> m_queue;
    bool m_stop = false;
    std::atomic<int> m_lastSeq{0};
};

struct Result
{
    int count = 0;
    double perSec = 0;
};

// Keeps one message in flight: the next is posted only after the reply to the last. A reply that
// takes over 5 s ends the run with the trips made so far. 100000 trips in 2000 ms give 50000 per
// second.
template <typename PostFn>
Result PingPong(QSemaphore& replies, PostFn post)
{
    QElapsedTimer timer;
    timer.start();
    Result r;
    Inner_Msg_t msg;
    msg.code = InnerMsgCode::kOpenChannel;
    while (r.count < kMaxTrips && timer.elapsed() < kMaxMs) {
        msg.seqId = r.count + 1;
        post(msg);
        if (!replies.tryAcquire(1, 5000))
            break;
        ++r.count;
    }
    r.perSec = r.count * 1000.0 / qMax<qint64>(1, timer.elapsed());
    return r;
}

// Posts everything first and then collects the replies, so the queues are loaded as well.
template <typename PostFn>
Result Burst(QSemaphore& replies, PostFn post)
{
    QElapsedTimer timer;
    timer.start();
    Inner_Msg_t msg;
    msg.code = InnerMsgCode::kOpenChannel;
    for (int i = 0; i < kBurst; ++i) {
        msg.seqId = i + 1;
        post(msg);
    }
    Result r;
    // tryAcquire takes all the permits or none, so a burst that is not fully answered in 10 s
    // counts as 0, and main then returns 1 if it was the router's.
    r.count = replies.tryAcquire(kBurst, 10000) ? kBurst : 0;
    r.perSec = r.count * 1000.0 / qMax<qint64>(1, timer.elapsed());
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    // Declared before the router, which keeps a plain pointer to it for the callback, so it is
    // destroyed after the router.
    Replies ours;
    CLogicMdl::FactoryMap modules;
    modules.insert(MODULE_REALPLAY, [](CProcessBase* router) { return std::make_unique<CEchoModule>(router); });
    auto router = std::make_unique<CLogicMdl>(modules);
    router->SetNotifyCallback(&Replies::Callback, &ours);
    auto postOurs = [&](const Inner_Msg_t& m) { router->PostFromUi(&m); };

    QSemaphore refReplies;
    CRefEcho ref(&refReplies);
    ref.start();
    auto postRef = [&](const Inner_Msg_t& m) { ref.Post(m); };

    // The runs follow one another and never overlap. Each pair shares a semaphore, and a complete
    // run leaves it at zero for the next.
    const Result refTrip = PingPong(refReplies, postRef);
    const Result ourTrip = PingPong(ours.sem, postOurs);
    const Result refBurst = Burst(refReplies, postRef);
    const Result ourBurst = Burst(ours.sem, postOurs);
    router.reset();

    std::printf("msgroute: UI -> router -> module -> router -> callback, 832-byte messages\n");
    std::printf("reference: one QThread with a mutex/condition queue answering the caller (same run)\n");
    std::printf("%-22s %12s %14s %14s %8s\n", "case", "messages", "router/s", "reference/s", "ratio");
    std::printf("%-22s %12d %14.0f %14.0f %8.3f\n", "round trip (1 in flight)", ourTrip.count, ourTrip.perSec,
                refTrip.perSec, refTrip.perSec > 0 ? ourTrip.perSec / refTrip.perSec : 0.0);
    std::printf("%-22s %12d %14.0f %14.0f %8.3f\n", "burst (all in flight)", ourBurst.count, ourBurst.perSec,
                refBurst.perSec, refBurst.perSec > 0 ? ourBurst.perSec / refBurst.perSec : 0.0);
    return (ourTrip.count > 0 && ourBurst.count == kBurst) ? 0 : 1;
}

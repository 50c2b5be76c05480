/*
 * Checks that a request posted through CLogicBridge comes back to its dispatcher as a reply paired
 * with a copy of the request. Posting gives the message a sequence id and leaves a pending copy in
 * the application context; a fake module answers, and the bridge's message thread matches the
 * reply to the copy and hands both to a Sink. The dispatcher is set and the logic callback
 * registered before the thread is started. The context is shared by the tests, so each one is
 * followed by a cleanup that removes the router and what is left in the queue.
 */
#include "fakemodule.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "mainwindow/logicbridge.h"
#include "logic/logicmdl.h"
#include "logic/logicrootcreator.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <thread>

namespace {

struct Dispatched
{
    Inner_Msg_t msg;
    // Empty when the dispatcher was given no request, as with a notification.
    std::optional<Inner_Msg_t> request;
};

// Collects what the bridge's message thread dispatches.
struct Sink
{
    // The bridge's thread appends while the test thread polls, so each access takes the lock;
    // mutable lets the const readers do so.
    mutable QMutex mutex;
    QVector<Dispatched> items;

    // The function keeps a pointer to this sink. The tests declare the sink before the bridge so
    // that it is destroyed after it.
    CLogicBridge::Dispatcher Fn()
    {
        return [this](const Inner_Msg_t& msg, const Inner_Msg_t* request) {
            QMutexLocker lock(&mutex);
            items.append({msg, request ? std::optional<Inner_Msg_t>(*request) : std::nullopt});
        };
    }
    int Count() const
    {
        QMutexLocker lock(&mutex);
        return int(items.size());
    }
    // Only replies are considered, and the first match is returned by value because the list may
    // grow, and move its items, once the lock is released.
    std::optional<Dispatched> BySeq(int seq) const
    {
        QMutexLocker lock(&mutex);
        for (const Dispatched& d : items)
            if (d.msg.kind == MSG_KIND_REPLY && d.msg.seqId == seq)
                return d;
        return std::nullopt;
    }
    // Looks at messages of any kind, so a reply carrying the same code would be found as well.
    std::optional<Dispatched> ByCode(int code) const
    {
        QMutexLocker lock(&mutex);
        for (const Dispatched& d : items)
            if (d.msg.code == code)
                return d;
        return std::nullopt;
    }
};

// A non-zero return of the handler becomes the result of the reply. Zero leaves the request
// unanswered, unless the handler has sent a reply itself.
CLogicMdl::ModuleFactory Fake(CFakeModule::RequestHandler onRequest)
{
    return [=](CProcessBase* router) { return std::unique_ptr<CProcessBase>(new CFakeModule(router, onRequest)); };
}

// The sequence id is not set here: PostInnerMessage fills it in, so it can be read only after
// posting.
Inner_Msg_t Request(int code, int deviceId = 0)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = MSG_KIND_REQUEST;
    m.deviceId = deviceId;
    return m;
}

using InnerMsgCode::kCloudForgetPasswordCheck;
using InnerMsgCode::kLoginDevice;
using InnerMsgCode::kOpenChannel;
// A login-range code the fake login module takes and never answers, and one no module serves.
constexpr int kUnansweredLoginCode = InnerMsgCode::kLoginFirst + 28;
constexpr int kNoModuleCode = 50; // below every module's range

// Login module: a login is answered automatically with the device id + 1000, the password check
// by hand with a value and a notification to the GUI first, any other code never.
CLogicMdl::FactoryMap Modules()
{
    CLogicMdl::FactoryMap map;
    map.insert(MODULE_LOGIN, Fake([](CFakeModule& self, const Inner_Envelope_t& env) {
                   if (env.msg.code == InnerMsgCode::kLoginDevice)
                       return 1000 + env.msg.deviceId;
                   if (env.msg.code == InnerMsgCode::kCloudForgetPasswordCheck) {
                       Inner_Envelope_t note;
                       note.msg.code = NOTIFY_LOGIN_STATE;
                       note.msg.kind = MSG_KIND_NOTIFY;
                       note.msg.deviceId = env.msg.deviceId;
                       note.source = MODULE_LOGIN;
                       note.dest = MODULE_GUI;
                       // Sent before the reply, so once a test has seen the reply the notification
                       // has been dispatched too.
                       self.SendMsg(note);
                       Inner_Envelope_t reply;
                       CProcessBase::MakeAck(env, reply, 0);
                       reply.msg.value = 55;
                       self.SendMsg(reply);
                   }
                   // Also reached by the password check, which has already answered by hand; a
                   // non-zero value would answer it twice.
                   return 0;
               }));
    map.insert(MODULE_REALPLAY, Fake([](CFakeModule&, const Inner_Envelope_t&) { return 7; }));
    return map;
}

} // namespace

class TestLogicBridge : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    CAppContext* m_ctx = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        // Set before the context is first fetched, so that it finds the temporary directory from
        // the start.
        CAppContext::SetProgramFolder(m_root.path() + "/bin");
        m_ctx = CAppContext::GetInstance();
        const CLogicMdl::FactoryMap map = Modules();
        // The creator keeps its own copy of the map, and each router it makes gets new fake
        // modules. No recorded request is carried over to the next test.
        CAppContext::SetLogicMdlCreator([map] { return std::make_shared<CLogicMdl>(map); });
    }

    void cleanup()
    {
        // The router goes first so that no module can add messages while the queue is being
        // emptied. The clock is reset because a test may have installed one that lived on its own
        // stack.
        m_ctx->DeleteLogicMdl();
        m_ctx->SetPendingClock({});
        m_ctx->SetPendingTimeoutMs(CAppContext::kPendingTimeoutMs);
        Inner_Msg_t drop;
        while (m_ctx->PopInnerMessage(drop) == 0) {}
        for (const Inner_Msg_t& m : m_ctx->TakeExpiredPendingRequests())
            Q_UNUSED(m);
    }

    void repliesMeetTheirRequestCopies()
    {
        Sink sink;
        CLogicBridge bridge(m_ctx);
        bridge.SetDispatcher(sink.Fn());
        QVERIFY(bridge.RegisterLogicCallback());
        QCOMPARE(m_ctx->GetLogicMdl(), m_ctx->PeekLogicMdl()); // created once
        bridge.Start();

        Inner_Msg_t a = InnerMsgCodec::Encode(InnerMsgCodec::LoginRequest{5, 11}),
                    b = Request(kCloudForgetPasswordCheck, 6), c = Request(kOpenChannel, 1),
                    far = Request(kNoModuleCode);
        QCOMPARE(bridge.PostInnerMessage(&a), 0);
        QCOMPARE(bridge.PostInnerMessage(&b), 0);
        QCOMPARE(bridge.PostInnerMessage(&c), 0);
        QCOMPARE(bridge.PostInnerMessage(&far), 0);
        QVERIFY(a.seqId > 0 && b.seqId > 0 && a.seqId != b.seqId);

        // The replies come from different modules and may arrive in any order, so each is looked
        // up by its sequence id.
        QTRY_VERIFY_WITH_TIMEOUT(sink.BySeq(far.seqId).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sink.BySeq(a.seqId) && sink.BySeq(b.seqId) && sink.BySeq(c.seqId), 10000);
        const Dispatched ra = *sink.BySeq(a.seqId);
        QCOMPARE(ra.msg.result, 1005);
        QVERIFY(ra.request);
        QCOMPARE(ra.request->code, kLoginDevice);
        InnerMsgCodec::LoginRequest login;
        // Decoding the copy shows that the payload was kept as well, not just the code: quiet is
        // still the 11 that was posted.
        QVERIFY(InnerMsgCodec::Decode(*ra.request, &login));
        QCOMPARE(login.quiet, 11);
        const Dispatched rb = *sink.BySeq(b.seqId);
        QCOMPARE(rb.msg.result, 0);
        QCOMPARE(rb.msg.value, 55);
        QCOMPARE(rb.request->deviceId, 6);
        QCOMPARE(sink.BySeq(c.seqId)->msg.result, 7);
        QCOMPARE(sink.BySeq(far.seqId)->msg.result, -1); // no module for that code
        // The module's notification went before its reply and has no request copy.
        const auto note = sink.ByCode(NOTIFY_LOGIN_STATE);
        QVERIFY(note);
        QVERIFY(!note->request);
        QCOMPARE(note->msg.deviceId, 6);
        // Each reply has used up its copy, including the -1 for the code without a module.
        QCOMPARE(m_ctx->PendingRequestCount(), 0);
        bridge.Stop();
    }

    // A request the module never answers is answered -1 once its copy expires; the reply that
    // comes too late finds no copy and is dropped.
    void unansweredRequestsGetMinusOne()
    {
        // With a clock moved by hand the timeout needs no real waiting, and the request cannot
        // expire before the checks below are done.
        CTestClock clock;
        m_ctx->SetPendingClock(clock.Fn());
        m_ctx->SetPendingTimeoutMs(5000);
        Sink sink;
        CLogicBridge bridge(m_ctx);
        bridge.SetDispatcher(sink.Fn());
        QVERIFY(bridge.RegisterLogicCallback());
        bridge.Start();

        Inner_Msg_t silent = Request(kUnansweredLoginCode, 9);
        bridge.PostInnerMessage(&silent);
        // The cast holds because Modules() creates nothing but CFakeModule. Waiting for the
        // request to arrive makes sure it expires unanswered in the module, not on its way there.
        auto* login = static_cast<CFakeModule*>(m_ctx->GetLogicMdl()->Module(MODULE_LOGIN));
        QTRY_COMPARE_WITH_TIMEOUT(login->Requests().size(), 1, 10000);
        QCOMPARE(m_ctx->PendingRequestCount(), 1);
        QVERIFY(!sink.BySeq(silent.seqId));

        // Moves the clock by exactly the timeout, so an age equal to the limit already counts as
        // expired.
        clock.now += 5000;
        QTRY_VERIFY_WITH_TIMEOUT(sink.BySeq(silent.seqId).has_value(), 10000);
        const Dispatched d = *sink.BySeq(silent.seqId);
        QCOMPARE(d.msg.result, -1);
        QCOMPARE(d.request->code, 230);
        QCOMPARE(d.request->deviceId, 9);
        QCOMPARE(m_ctx->PendingRequestCount(), 0);

        // The late reply is the request with its kind changed, so it carries the right sequence
        // id. It is passed straight to the callback that takes the router's messages.
        Inner_Msg_t late = silent;
        late.kind = MSG_KIND_REPLY;
        CLogicBridge::OnLogicMessage(&late, &bridge);
        QTRY_COMPARE_WITH_TIMEOUT(bridge.DroppedReplies(), 1, 10000);
        // Still the one -1 answer: the late reply was counted as dropped and not dispatched.
        QCOMPARE(sink.Count(), 1);
        bridge.Stop();
    }

    void requestsFromManyThreadsAreAllMatched()
    {
        Sink sink;
        CLogicBridge bridge(m_ctx);
        bridge.SetDispatcher(sink.Fn());
        QVERIFY(bridge.RegisterLogicCallback());
        bridge.Start();
        constexpr int kThreads = 4, kEach = 250;
        // One list per thread, made before the threads start, so they need no lock between them.
        QVector<QVector<Inner_Msg_t>> posted(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    // The device id identifies the request: thread 2 with i = 17 posts 20017 and
                    // must get 21017 back. A reply matched to the wrong copy would show a
                    // different id.
                    Inner_Msg_t m = Request(kLoginDevice, t * 10000 + i);
                    bridge.PostInnerMessage(&m);
                    // Stored after posting, when the sequence id has been filled in.
                    posted[t].append(m);
                }
            });
        for (auto& th : threads)
            th.join();
        // The total must be exactly 1000, so a request answered twice does not go unnoticed.
        QTRY_COMPARE_WITH_TIMEOUT(sink.Count(), kThreads * kEach, 30000);
        for (const auto& list : posted)
            for (const Inner_Msg_t& m : list) {
                const auto d = sink.BySeq(m.seqId);
                QVERIFY(d && d->request);
                QCOMPARE(d->request->deviceId, m.deviceId);
                QCOMPARE(d->msg.result, 1000 + m.deviceId);
            }
        QCOMPARE(bridge.DroppedReplies(), 0);
        bridge.Stop();
    }

    // The logic layer's own creator builds the router from the registered factories.
    void installedCreatorBuildsTheRouter()
    {
        // A router that already exists would be used again, and the creator installed next would
        // not run.
        m_ctx->DeleteLogicMdl();
        InstallLogicRootCreator();
        // The fake live-view module in place of the real one the creator registered.
        CLogicMdl::RegisterModuleFactory(MODULE_REALPLAY, Modules().value(MODULE_REALPLAY));
        // The creator registers the program's own modules; take login out again so a request
        // for a module id without a module can be seen answered.
        QVERIFY(CLogicMdl::RegisteredFactories().value(MODULE_LOGIN));
        CLogicMdl::RegisterModuleFactory(MODULE_LOGIN, {});
        Sink sink;
        {
            // The inner block ends the bridge before the router is deleted below.
            CLogicBridge bridge(m_ctx);
            bridge.SetDispatcher(sink.Fn());
            QVERIFY(bridge.RegisterLogicCallback());
            QVERIFY(m_ctx->PeekLogicMdl()->Module(MODULE_REALPLAY));
            QVERIFY(!m_ctx->PeekLogicMdl()->Module(MODULE_LOGIN));
            bridge.Start();
            Inner_Msg_t live = Request(kOpenChannel), login = Request(kLoginDevice);
            bridge.PostInnerMessage(&live);
            bridge.PostInnerMessage(&login);
            QTRY_VERIFY_WITH_TIMEOUT(sink.BySeq(live.seqId) && sink.BySeq(login.seqId), 10000);
            QCOMPARE(sink.BySeq(live.seqId)->msg.result, 7);
            QCOMPARE(sink.BySeq(login.seqId)->msg.result, -1);
        }
        m_ctx->DeleteLogicMdl();
        // The factory table and the creator are static, so both are put back for the tests that
        // follow.
        CLogicMdl::RegisterModuleFactory(MODULE_REALPLAY, {});
        const CLogicMdl::FactoryMap map = Modules();
        CAppContext::SetLogicMdlCreator([map] { return std::make_shared<CLogicMdl>(map); });
    }

    void withoutLogicLayerRequestsFail()
    {
        m_ctx->DeleteLogicMdl();
        Sink sink;
        CLogicBridge bridge(m_ctx);
        bridge.SetDispatcher(sink.Fn());
        Inner_Msg_t m = Request(kLoginDevice, 1);
        QCOMPARE(bridge.PostInnerMessage(&m), -1);
        // The bridge was never started, so this call does the work of the message thread. The
        // failed post has queued a -1 reply with its request copy; a caller waiting for an answer
        // gets one in this case too.
        QCOMPARE(bridge.ProcessMessages(), 1);
        QCOMPARE(sink.Count(), 1);
        QCOMPARE(sink.BySeq(m.seqId)->msg.result, -1);
        QCOMPARE(sink.BySeq(m.seqId)->request->deviceId, 1);
    }
};

QTEST_GUILESS_MAIN(TestLogicBridge)
#include "test_logicbridge.moc"

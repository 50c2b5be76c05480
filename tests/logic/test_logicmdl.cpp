/*
 * Runs CLogicMdl, the router, with fake modules instead of real ones and checks where each request
 * goes and what comes back to the UI. A test builds a message with UiRequest or a codec and hands
 * it to PostFromUi; the router picks the module by code, and a non-zero handler result comes back
 * as a reply. UiSink collects replies under a mutex while the test polls it by sequence number,
 * since modules and router run on threads of their own. Fake turns plain handlers into the
 * factories the router builds its modules from. Sinks and clocks are declared before the router so
 * that they outlive its threads.
 */
#include "fakemodule.h"
#include "core/innermsgcodecs.h"
#include "logic/logicmdl.h"
#include "logic/objectregistry.h"

#include <QElapsedTimer>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Plays the main window's callback: copies every message and returns at once.
struct UiSink
{
    // Guards msgs between the callback and the polling test; mutable so that the const readers can
    // lock it too.
    mutable QMutex mutex;
    QVector<Inner_Msg_t> msgs;

    // Static because the router takes a plain function and a user pointer; the sink travels as
    // that pointer, so it must live as long as the router may call back.
    static int Callback(const Inner_Msg_t* msg, void* user)
    {
        auto* self = static_cast<UiSink*>(user);
        QMutexLocker lock(&self->mutex);
        self->msgs.append(*msg);
        return 0;
    }
    int Count() const
    {
        QMutexLocker lock(&mutex);
        return int(msgs.size());
    }
    // Returns the first reply with this sequence number, or nothing while it has not arrived,
    // which lets QTRY macros poll it. Notifications are skipped even if their number matches. The
    // result is a copy, so it stays valid after the lock is released and msgs grows.
    std::optional<Inner_Msg_t> BySeq(int seq) const
    {
        QMutexLocker lock(&mutex);
        for (const Inner_Msg_t& m : msgs)
            if (m.kind == MSG_KIND_REPLY && m.seqId == seq)
                return m;
        return std::nullopt;
    }
};

Inner_Msg_t UiRequest(int code, int seq, int deviceId = 0)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = MSG_KIND_REQUEST;
    m.seqId = seq;
    m.deviceId = deviceId;
    return m;
}

// Builds a factory for one fake module. Either handler may be left out. The optional setup runs on
// the finished module before the router receives it, so settings such as a clock or a timeout are
// in place before the module gets any message.
CLogicMdl::ModuleFactory Fake(CFakeModule::RequestHandler onRequest = {}, CFakeModule::AckHandler onAck = {},
                              std::function<void(CFakeModule&)> setup = {})
{
    // Captures by value: the router calls the factory after Fake has returned, when its parameters
    // are gone.
    return [=](CProcessBase* router) {
        auto m = std::make_unique<CFakeModule>(router, onRequest, onAck);
        if (setup)
            setup(*m);
        return std::unique_ptr<CProcessBase>(std::move(m));
    };
}

// Gives null when the router has no module under this id or the module is not a fake. Callers use
// the result unchecked, so ask just for ids whose factory came from Fake.
CFakeModule* FakeOf(const CLogicMdl& router, int id)
{
    return dynamic_cast<CFakeModule*>(router.Module(id));
}

const int kAllModules[] = {MODULE_REALPLAY, MODULE_TALK, MODULE_PLAYBACK, MODULE_CONFIGURE, MODULE_LOGIN};

// Every module answers automatically with 1000 + its id.
CLogicMdl::FactoryMap EchoModules()
{
    CLogicMdl::FactoryMap map;
    // The id is copied into each handler, so the modules answer differently: module 4 returns
    // 1004, which tells a test who handled the request.
    for (int id : kAllModules)
        map.insert(id, Fake([id](CFakeModule&, const Inner_Envelope_t&) { return 1000 + id; }));
    return map;
}

} // namespace

class TestLogicMdl : public QObject
{
    Q_OBJECT
private slots:
    void routingByCodeRange_data();
    void routingByCodeRange();
    void handBuiltReplyAndNoReply();
    void disconnectFansOutToLiveAndTalk();
    void parkedRequestResumesAfterLogin();
    void parkedRequestTimesOutWhenLoginNeverAnswers();
    void requestsNobodyHandlesAreAnsweredMinusOne();
    void registeredFactoriesAreUsed();
    void staleRegistryIdIsAnError();
    void startAndStopAreBounded();
    void heldModuleIsLeftAfterTheBound();
};

// Rows sit on both sides of each range edge: 151 belongs to nobody, 152 and 199 to module 1, 200
// to nobody again. Module 0 is the router itself, meaning that no module takes the code.
void TestLogicMdl::routingByCodeRange_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("module");
    const struct
    {
        int code, module;
    } rows[] = {{0, 0},   {-1, 0},  {101, 0}, {150, 0}, {151, 0}, {152, 1}, {171, 1}, {199, 1},   {200, 0},
                {201, 0}, {202, 7}, {249, 7}, {250, 0}, {251, 0}, {252, 4}, {349, 4}, {350, 0},   {351, 0},
                {352, 2}, {399, 2}, {400, 0}, {401, 0}, {402, 3}, {499, 3}, {500, 0}, {100000, 0}};
    for (const auto& r : rows)
        QTest::addRow("code %d", r.code) << r.code << r.module;
}

void TestLogicMdl::routingByCodeRange()
{
    QFETCH(int, code);
    QFETCH(int, module);
    // The lookup is checked on its own first; the rest sends the same code through a running
    // router, so a wrong table and a wrong delivery fail at different places.
    QCOMPARE(CLogicMdl::ModuleForCode(code), module);

    UiSink ui;
    CLogicMdl router(EchoModules());
    router.SetNotifyCallback(&UiSink::Callback, &ui);
    const Inner_Msg_t request = UiRequest(code, 4711, 9);
    router.PostFromUi(&request);

    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(4711).has_value(), 10000);
    const Inner_Msg_t reply = *ui.BySeq(4711);
    QCOMPARE(reply.code, code);
    QCOMPARE(reply.deviceId, 9);
    // Code 152 goes to module 1 and must bring 1001; code 151 has no module, so the router answers
    // -1 itself.
    QCOMPARE(reply.result, module == MODULE_ROUTER ? -1 : 1000 + module);
    // The reply shows that one module answered; this loop shows that no other module was handed
    // the request as well.
    for (int id : kAllModules) {
        const auto got = FakeOf(router, id)->Requests();
        QCOMPARE(got.size(), id == module ? 1 : 0);
        if (id == module) {
            QCOMPARE(got[0].source, int(MODULE_GUI));
            QCOMPARE(got[0].msg.seqId, 4711); // the GUI numbers its own requests
        }
    }
}

// A handler that returns 0 gets no automatic reply. The first request therefore stays unanswered,
// and the second is answered by the envelope the handler builds and sends itself.
void TestLogicMdl::handBuiltReplyAndNoReply()
{
    CLogicMdl::FactoryMap map;
    map.insert(MODULE_LOGIN, Fake([](CFakeModule& self, const Inner_Envelope_t& env) {
                   if (env.msg.code == InnerMsgCode::kCloudForgetPasswordCheck) {
                       Inner_Envelope_t reply;
                       CProcessBase::MakeAck(env, reply, 0); // success must be sent by hand
                       reply.msg.value = 5;
                       self.SendMsg(reply);
                   }
                   return 0;
               }));
    UiSink ui;
    CLogicMdl router(map);
    router.SetNotifyCallback(&UiSink::Callback, &ui);
    const Inner_Msg_t silent = UiRequest(InnerMsgCode::kCloudForgetPassword, 1),
                      answered = UiRequest(InnerMsgCode::kCloudForgetPasswordCheck, 2);
    router.PostFromUi(&silent);
    router.PostFromUi(&answered);

    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(2).has_value(), 10000);
    QCOMPARE(ui.BySeq(2)->result, 0);
    QCOMPARE(ui.BySeq(2)->value, 5);
    // One module, one router, both first-in first-out: the silent request was handled first.
    QCOMPARE(ui.Count(), 1);
}

// One notification from the UI turns into two, each with its own code and with the router as
// source, while the device id is carried over unchanged. The remaining three modules must not hear
// of it.
void TestLogicMdl::disconnectFansOutToLiveAndTalk()
{
    CLogicMdl router(EchoModules());
    const Inner_Msg_t note = InnerMsgCodec::Encode(InnerMsgCodec::DeviceGone{InnerMsgCode::kDeviceDisconnected, 9});
    router.PostFromUi(&note);

    auto* live = FakeOf(router, MODULE_REALPLAY);
    auto* talk = FakeOf(router, MODULE_TALK);
    QTRY_COMPARE_WITH_TIMEOUT(live->Notifies().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(talk->Notifies().size(), 1, 10000);
    const struct
    {
        Inner_Envelope_t env;
        int code;
    } expected[] = {{live->Notifies()[0], InnerMsgCode::kRealPlayCloseDevice},
                    {talk->Notifies()[0], InnerMsgCode::kTalkCloseDevice}};
    for (const auto& e : expected) {
        QCOMPARE(e.env.msg.code, e.code);
        QCOMPARE(e.env.msg.kind, int(MSG_KIND_NOTIFY));
        QCOMPARE(e.env.msg.deviceId, 9);
        QCOMPARE(e.env.source, int(MODULE_ROUTER));
    }
    for (int id : {MODULE_PLAYBACK, MODULE_CONFIGURE, MODULE_LOGIN})
        QVERIFY(FakeOf(router, id)->Notifies().isEmpty());
}

namespace {
// Configuration module that needs the device logged in first: parks the GUI's request, asks the
// login module, and answers the parked request with the login result.
CLogicMdl::FactoryMap ParkingModules(int loginResult, std::function<void(CFakeModule&)> setupConfig = {})
{
    CLogicMdl::FactoryMap map;
    map.insert(MODULE_CONFIGURE,
               Fake(
                   [](CFakeModule& self, const Inner_Envelope_t& env) {
                       Inner_Envelope_t login;
                       login.msg.code = InnerMsgCode::kLoginDevice;
                       login.msg.deviceId = env.msg.deviceId;
                       // StoreContext keeps the whole GUI request and gives back an id. The id
                       // travels in the login request, which is how the reply handler below finds
                       // the parked request again.
                       login.msg.contextId = self.StoreContext(env);
                       login.source = MODULE_CONFIGURE;
                       login.dest = MODULE_LOGIN;
                       self.SendMsg(login);
                       // 0 means no automatic reply, so the GUI keeps waiting until the login
                       // result is in.
                       return 0;
                   },
                   [](CFakeModule& self, const Inner_Envelope_t& reply, const Inner_Envelope_t& request) {
                       Inner_Envelope_t parked, answer;
                       // A context that can no longer be taken leaves nothing to answer, so the
                       // reply is dropped.
                       if (self.TakeContext(request.msg.contextId, parked) != 0)
                           return;
                       // The answer is built from the parked request, not from the login request,
                       // so it goes back to the GUI under the GUI's own code and sequence number;
                       // just the result comes from the login.
                       CProcessBase::MakeAck(parked, answer, reply.msg.result);
                       self.SendMsg(answer);
                   },
                   setupConfig));
    map.insert(MODULE_LOGIN, Fake([loginResult](CFakeModule&, const Inner_Envelope_t&) { return loginResult; }));
    return map;
}
} // namespace

// The login module's -3 must reach the GUI unchanged through the parked request, and afterwards
// neither a stored context nor a pending request may remain in the configuration module.
void TestLogicMdl::parkedRequestResumesAfterLogin()
{
    UiSink ui;
    CLogicMdl router(ParkingModules(-3));
    router.SetNotifyCallback(&UiSink::Callback, &ui);
    const Inner_Msg_t request = UiRequest(InnerMsgCode::kPtzFunction, 88, 12);
    router.PostFromUi(&request);

    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(88).has_value(), 10000);
    QCOMPARE(ui.BySeq(88)->code, InnerMsgCode::kPtzFunction);
    QCOMPARE(ui.BySeq(88)->result, -3);
    auto* config = FakeOf(router, MODULE_CONFIGURE);
    auto* login = FakeOf(router, MODULE_LOGIN);
    QCOMPARE(login->Requests().size(), 1);
    QCOMPARE(login->Requests()[0].msg.deviceId, 12);
    QCOMPARE(login->Requests()[0].msg.seqId, 1); // the module numbers its own requests
    QCOMPARE(config->ContextCount(), 0);
    QCOMPARE(config->PendingCount(), 0);
}

// The login module returns 0 and so never replies; the parked request can end just by the reply
// timeout, which a hand-moved clock triggers without real waiting.
void TestLogicMdl::parkedRequestTimesOutWhenLoginNeverAnswers()
{
    CTestClock clock;
    UiSink ui;
    CLogicMdl router(ParkingModules(0, [&](CFakeModule& m) {
        m.SetClock(clock.Fn());
        m.SetReplyTimeoutMs(20000);
    }));
    router.SetNotifyCallback(&UiSink::Callback, &ui);
    const Inner_Msg_t request = UiRequest(InnerMsgCode::kProbe, 89, 12);
    router.PostFromUi(&request);
    auto* config = FakeOf(router, MODULE_CONFIGURE);
    // Wait until the login request has gone out before moving the clock, so that its waiting time
    // began at the old clock value.
    QTRY_COMPARE_WITH_TIMEOUT(FakeOf(router, MODULE_LOGIN)->Requests().size(), 1, 10000);
    QCOMPARE(ui.Count(), 0);

    // Moves exactly the configured timeout ahead; Wake then makes the module look at the clock
    // now.
    clock.now += 20000;
    config->Wake();
    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(89).has_value(), 10000);
    // The reply handler passes on the result it is given, so an expired login reaches the GUI as
    // -1.
    QCOMPARE(ui.BySeq(89)->result, -1);
    QCOMPARE(config->ContextCount(), 0);
    QCOMPARE(config->PendingCount(), 0);
}

void TestLogicMdl::requestsNobodyHandlesAreAnsweredMinusOne()
{
    UiSink ui;
    // Braces matter here: with parentheses this line would declare a function instead of a router
    // without modules.
    CLogicMdl router{CLogicMdl::FactoryMap()};
    router.SetNotifyCallback(&UiSink::Callback, &ui);
    // 401 lies in the gap below the playback family.
    Inner_Msg_t toAbsentModule = UiRequest(InnerMsgCode::kOpenChannel, 1),
                outOfRange = UiRequest(InnerMsgCode::kPlaybackLast + 1, 2),
                last = UiRequest(InnerMsgCode::kPlaybackFirst - 1, 3);
    Inner_Msg_t note = UiRequest(InnerMsgCode::kRealPlayCloseDevice, 0);
    note.kind = MSG_KIND_NOTIFY; // one-way: nobody answers it, even without a module
    router.PostFromUi(&toAbsentModule);
    router.PostFromUi(&note);
    router.PostFromUi(&outOfRange);
    // Posted last on purpose: with first-in first-out handling, its reply means the earlier three
    // messages were dealt with, so a count of 3 proves the notification got no answer.
    router.PostFromUi(&last);

    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(3).has_value(), 10000);
    QCOMPARE(ui.Count(), 3);
    for (int seq : {1, 2, 3})
        QCOMPARE(ui.BySeq(seq)->result, -1);
}

void TestLogicMdl::registeredFactoriesAreUsed()
{
    // The registration is shared by the whole process and is what a router built without a map
    // uses. The inner block ends that router before the factory is taken out again.
    CLogicMdl::RegisterModuleFactory(MODULE_TALK, Fake([](CFakeModule&, const Inner_Envelope_t&) { return 77; }));
    {
        UiSink ui;
        CLogicMdl router;
        router.SetNotifyCallback(&UiSink::Callback, &ui);
        QVERIFY(router.Module(MODULE_TALK));
        QVERIFY(!router.Module(MODULE_LOGIN));
        const Inner_Msg_t request = UiRequest(InnerMsgCode::kStartTalk, 5);
        router.PostFromUi(&request);
        QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(5).has_value(), 10000);
        QCOMPARE(ui.BySeq(5)->result, 77);
    }
    // A null factory removes the registration; the next default router must come up without this
    // module.
    CLogicMdl::RegisterModuleFactory(MODULE_TALK, nullptr);
    CLogicMdl router;
    QVERIFY(!router.Module(MODULE_TALK));
}

void TestLogicMdl::staleRegistryIdIsAnError()
{
    // A configuration module that writes into the caller's buffer named by an id in the message.
    CLogicMdl::FactoryMap map;
    map.insert(MODULE_CONFIGURE, Fake([](CFakeModule&, const Inner_Envelope_t& env) {
                   // The result tells the cases apart: -2 for a message that does not decode, -1
                   // for an id the registry does not know, 1 after writing.
                   InnerMsgCodec::ConfigRequest request;
                   if (!InnerMsgCodec::Decode(env.msg, &request))
                       return -2;
                   auto buffer = CObjectRegistry::GetInstance()->Find<QByteArray>(request.output);
                   if (!buffer)
                       return -1;
                   buffer->append("records");
                   return 1;
               }));
    UiSink ui;
    CLogicMdl router(map);
    router.SetNotifyCallback(&UiSink::Callback, &ui);

    auto buffer = std::make_shared<QByteArray>();
    // The message carries this number instead of a pointer, so a request handled late finds
    // nothing rather than freed memory.
    const int id = CObjectRegistry::GetInstance()->Add(buffer);
    InnerMsgCodec::ConfigRequest read;
    read.output = id;
    Inner_Msg_t live = InnerMsgCodec::Encode(read);
    live.seqId = 1;
    router.PostFromUi(&live);
    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(1).has_value(), 10000);
    QCOMPARE(ui.BySeq(1)->result, 1);
    // Reading the buffer from the test thread is sound here, because the reply is sent after the
    // handler has returned.
    QCOMPARE(*buffer, QByteArray("records"));

    // The buffer itself still lives in this test; just its id is withdrawn. The second request
    // must therefore fail with -1 and leave the text as it was.
    QVERIFY(CObjectRegistry::GetInstance()->Remove(id));
    Inner_Msg_t stale = InnerMsgCodec::Encode(read);
    stale.seqId = 2;
    router.PostFromUi(&stale);
    QTRY_VERIFY_WITH_TIMEOUT(ui.BySeq(2).has_value(), 10000);
    QCOMPARE(ui.BySeq(2)->result, -1);
    QCOMPARE(*buffer, QByteArray("records"));
}

// Twenty rounds build and destroy the whole layer. Even rounds stop it idle, odd rounds stop it
// with requests possibly still queued, and all of them together must stay under 30 seconds.
void TestLogicMdl::startAndStopAreBounded()
{
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 20; ++round) {
        UiSink ui;
        auto router = std::make_unique<CLogicMdl>(EchoModules());
        router->SetNotifyCallback(&UiSink::Callback, &ui);
        std::atomic<int> ended{0};
        QVector<CProcessBase*> threads{router.get()};
        for (int id : kAllModules)
            threads.append(router->Module(id));
        for (CProcessBase* t : threads) {
            QVERIFY(t->isRunning());
            // A direct connection runs the counter on the ending thread. A queued one would need
            // the test's event loop and would be lost once the object is deleted. Six threads may
            // count at once, hence the atomic.
            QObject::connect(
                t, &QThread::finished, t, [&ended] { ++ended; }, Qt::DirectConnection);
        }
        // One code for each of the five modules, so the 50 requests below put 10 on every one.
        const int codes[] = {InnerMsgCode::kCloseWindow, InnerMsgCode::kLoginDevice, InnerMsgCode::kReadPresets,
                             InnerMsgCode::kStartTalk, InnerMsgCode::kPlaybackQuery};
        for (int i = 0; i < 50; ++i) {
            const Inner_Msg_t request = UiRequest(codes[i % 5], i + 1);
            router->PostFromUi(&request);
        }
        if (round % 2 == 0)
            QTRY_COMPARE_WITH_TIMEOUT(ui.Count(), 50, 10000);
        router.reset();            // messages may still be in flight in odd rounds
        QCOMPARE(ended.load(), 6); // every thread ended before its object went away
    }
    QVERIFY2(timer.elapsed() < 30000, "starting and stopping the layer took too long");
}

// The live module held in a call to a folder that does not answer (making the record folder on a
// share gone from the network): the close's stop ends within its bound and names it; the thread
// ends by itself once the call returns, and only then does the layer go.
void TestLogicMdl::heldModuleIsLeftAfterTheBound()
{
    struct Held
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool held = false;
        bool released = false;
    };
    // Shared with the handler, so the mutex and condition stay alive for the module's thread even
    // if a failed check ends this test early.
    auto hold = std::make_shared<Held>();
    CLogicMdl::FactoryMap map = EchoModules();
    map.insert(MODULE_REALPLAY, Fake([hold](CFakeModule&, const Inner_Envelope_t&) {
                   std::unique_lock<std::mutex> lock(hold->mutex);
                   hold->held = true;
                   // Tells the test that the module's thread is inside the handler. The wait below
                   // gives up the lock, so the test can read held and later set released.
                   hold->wake.notify_all();
                   // Bounded, so a stop that waits for it without end is late instead of hung.
                   hold->wake.wait_for(lock, std::chrono::seconds(20), [&] { return hold->released; });
                   return 0;
               }));
    auto router = std::make_unique<CLogicMdl>(map);
    const Inner_Msg_t request = UiRequest(InnerMsgCode::kCloseWindow, 1);
    router->PostFromUi(&request);
    {
        // Stopping before the handler has begun could end the module normally, and nothing would
        // be held.
        std::unique_lock<std::mutex> lock(hold->mutex);
        QVERIFY(hold->wake.wait_for(lock, std::chrono::seconds(20), [&] { return hold->held; }));
    }
    constexpr int kBoundMs = 300;
    QElapsedTimer took;
    took.start();
    QStringList held;
    QVERIFY(!router->StopWithin(kBoundMs, &held));
    // The 3 seconds of slack allow for a slow machine, yet stay far below the 20 seconds the
    // handler may wait, so a stop that waits the handler out still fails here.
    QVERIFY2(took.elapsed() < kBoundMs + 3000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(held, QStringList{QStringLiteral("live view")});
    // After the failed stop the router still owns the module, and its thread still runs; the four
    // others have ended.
    CProcessBase* live = router->Module(MODULE_REALPLAY);
    QVERIFY(live->isRunning());
    for (int id : {MODULE_TALK, MODULE_PLAYBACK, MODULE_CONFIGURE, MODULE_LOGIN})
        QVERIFY(router->Module(id)->isFinished());
    {
        const std::lock_guard<std::mutex> lock(hold->mutex);
        hold->released = true;
        hold->wake.notify_all();
    }
    // Nothing asks the module again: the earlier stop request takes effect once its handler
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(live->isFinished(), 20000);
    // With every thread ended, a second stop succeeds, and the router can be destroyed without
    // waiting.
    QVERIFY(router->StopWithin(kBoundMs));
    router.reset();
}

QTEST_GUILESS_MAIN(TestLogicMdl)
#include "test_logicmdl.moc"

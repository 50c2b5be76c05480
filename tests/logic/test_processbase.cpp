/*
 * Checks how a module built on CProcessBase queues, answers, times out and stops, using a fake
 * module and a router probe. Envelopes enter through PostMsg or leave through SendMsg; tests then
 * either step the queue with ProcessOne on their own thread or call Start and let the module's
 * thread handle it. Outgoing envelopes are read back with Drain, replies the module received with
 * Acks. Time-out tests push a test clock forward by hand, so none waits out a real time-out.
 */
#include "fakemodule.h"
#include "core/innermsgcodecs.h"
#include "logic/logicmdl.h"

#include <QSemaphore>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <thread>

namespace {
// The other message fields keep their defaults. Tests that go through SendMsg pass a seq of 0,
// since SendMsg fills in the id.
Inner_Envelope_t MakeRequest(int code, int seq, int source, int dest)
{
    Inner_Envelope_t env;
    env.msg.code = code;
    env.msg.kind = MSG_KIND_REQUEST;
    env.msg.seqId = seq;
    env.msg.deviceId = 42;
    env.source = source;
    env.dest = dest;
    return env;
}
} // namespace

// Tests that need a module build their own, so sequence and context ids start at 1 in each and no
// test depends on an earlier one.
class TestProcessBase : public QObject
{
    Q_OBJECT
private slots:
    void messageFieldsByPosition();
    void blockTextIsBoundedOnCharacterBoundary();
    void replyRule_data();
    void replyRule();
    void replyReachesOnAckOnce();
    void idsStartAtOneAndAbsentContextIsRefused();
    void sendWithoutRouterIsRefused();
    void unansweredRequestTimesOutWithMinusOne();
    void parkedRequestNeverResumedIsAnsweredMinusOne();
    void timeoutOnRunningThread();
    void stopFinishesEnvelopeInHandAndLeavesTheRest();
    void moduleThreadHasItsOwnSignalStack();
};

void TestProcessBase::messageFieldsByPosition()
{
    Inner_Msg_t m;
    for (int pos = 0; pos < Inner_Msg_t::kSize; pos += 4)
        QCOMPARE(m.IntAt(pos), 0);
    m.deviceId = 9;
    m.contextId = 77;
    // Fields set by name are read by byte offset, which pins the layout: moving a member shifts
    // these positions.
    QCOMPARE(m.IntAt(40), 9);
    QCOMPARE(m.IntAt(828), 77);
    QVERIFY(m.SetIntAt(44, 123));
    QCOMPARE(m.value, 123);
    // contextId fills bytes 828 to 831, so an int at 830 or 832 would reach past it. A refused
    // write returns false, and a read out there gives 0.
    QVERIFY(!m.SetIntAt(830, 1));
    QVERIFY(!m.SetIntAt(832, 1));
    QVERIFY(!m.SetIntAt(-4, 1));
    QCOMPARE(m.IntAt(832), 0);

    // Crosses threads by value through a queued signal argument.
    RegisterLogicMetaTypes();
    QVariant v = QVariant::fromValue(m);
    QCOMPARE(v.value<Inner_Msg_t>().contextId, 77);
    QVERIFY(QMetaType::fromName("Inner_Msg_t").isValid());
}

void TestProcessBase::blockTextIsBoundedOnCharacterBoundary()
{
    Inner_Msg_t m;
    // Filled with non-zero bytes, so a missing terminator or leftover text shows up.
    std::memset(m.block2, 'x', sizeof m.block2);
    // The text comes to 258 bytes. Cutting it at 255 would keep half of the first é, so the whole
    // character has to go and 254 bytes remain.
    QByteArray text(254, 'a');
    text += QString::fromUtf8("\xC3\xA9\xC3\xA9").toUtf8(); // two 2-byte characters
    Inner_Msg_t::SetBlockText(m.block2, text);
    const QByteArray stored = Inner_Msg_t::BlockText(m.block2);
    QCOMPARE(stored.size(), 254); // the first é would need bytes 254 and 255
    QCOMPARE(m.block2[255], '\0');
    QVERIFY(QString::fromUtf8(stored).toUtf8() == stored);

    Inner_Msg_t::SetBlockText(m.block2, "short");
    QCOMPARE(Inner_Msg_t::BlockText(m.block2), QByteArray("short"));
    QCOMPARE(m.block2[100], '\0'); // the old text is cleared, not left behind
}

void TestProcessBase::replyRule_data()
{
    QTest::addColumn<int>("handlerResult");
    QTest::newRow("0: replied itself or none due") << 0;
    QTest::newRow("-1: automatic reply") << -1;
    QTest::newRow("7: automatic reply") << 7;
}

// A non-zero handler result becomes the result of a reply built from the request: code, ids and
// payload stay, source and dest change places. Zero sends nothing.
void TestProcessBase::replyRule()
{
    QFETCH(int, handlerResult);
    CRouterProbe router;
    CFakeModule module(&router, [=](CFakeModule&, const Inner_Envelope_t&) { return handlerResult; });

    Inner_Envelope_t request = MakeRequest(InnerMsgCode::kPlaybackOpen, 55, MODULE_GUI, MODULE_PLAYBACK);
    InnerMsgCodec::PlaybackRequest open;
    open.code = InnerMsgCode::kPlaybackOpen;
    open.id = 3;
    open.path = "10.0.0.1";
    // This replaces the whole message, including the ids MakeRequest set, so they are assigned
    // again afterwards.
    request.msg = InnerMsgCodec::Encode(open);
    request.msg.seqId = 55;
    request.msg.deviceId = 42;
    CProcessBase::PostMsg(&module, request);
    // ProcessOne gives 0 after handling an envelope and 1 when the queue is empty.
    QCOMPARE(module.ProcessOne(), 0);
    QCOMPARE(module.ProcessOne(), 1);

    const auto routed = router.Drain();
    if (handlerResult == 0) {
        QVERIFY(routed.isEmpty());
        return;
    }
    QCOMPARE(routed.size(), 1);
    const Inner_Envelope_t& reply = routed[0];
    QCOMPARE(reply.msg.kind, int(MSG_KIND_REPLY));
    QCOMPARE(reply.msg.result, handlerResult);
    QCOMPARE(reply.msg.code, InnerMsgCode::kPlaybackOpen);
    QCOMPARE(reply.msg.seqId, 55);
    QCOMPARE(reply.msg.deviceId, 42);
    QCOMPARE(InnerMsgCodec::DecodePlaybackRequest(reply.msg).path, QByteArray("10.0.0.1"));
    QCOMPARE(InnerMsgCodec::DecodePlaybackRequest(reply.msg).id, 3);
    QCOMPARE(reply.source, int(MODULE_PLAYBACK));
    QCOMPARE(reply.dest, int(MODULE_GUI));
    QCOMPARE(module.PendingCount(), 0); // an automatic reply creates no pending entry
}

void TestProcessBase::replyReachesOnAckOnce()
{
    CRouterProbe router;
    CFakeModule module(&router);
    Inner_Envelope_t out = MakeRequest(InnerMsgCode::kLoginDevice, 0, MODULE_CONFIGURE, MODULE_LOGIN);
    QCOMPARE(module.SendMsg(out), 0);
    // SendMsg writes the new id into the caller's envelope. The reply must be made from it after
    // sending, or it would not match the pending entry.
    QCOMPARE(out.msg.seqId, 1);
    QCOMPARE(module.PendingCount(), 1);
    QCOMPARE(router.Drain().size(), 1);

    Inner_Envelope_t reply;
    CProcessBase::MakeAck(out, reply, 0);
    CProcessBase::PostMsg(&module, reply);
    // The first copy uses up the pending entry; the second finds none and is dropped.
    CProcessBase::PostMsg(&module, reply);
    while (module.ProcessOne() == 0) {}
    QCOMPARE(module.Acks().size(), 1);
    QCOMPARE(module.AckedRequests()[0].msg.code, InnerMsgCode::kLoginDevice);
    QCOMPARE(module.PendingCount(), 0);
}

void TestProcessBase::idsStartAtOneAndAbsentContextIsRefused()
{
    CRouterProbe router;
    CFakeModule a(&router), b(&router);
    QCOMPARE(a.NextSequence(), 1);
    QCOMPARE(a.NextSequence(), 2);
    QCOMPARE(b.NextSequence(), 1); // per module

    const Inner_Envelope_t parked = MakeRequest(InnerMsgCode::kPtzFunction, 9, MODULE_GUI, MODULE_CONFIGURE);
    // Context ids have their own counter, untouched by the two sequence ids taken above. Parking
    // the same envelope twice gives two separate contexts.
    QCOMPARE(a.StoreContext(parked), 1);
    QCOMPARE(a.StoreContext(parked), 2);
    Inner_Envelope_t out;
    out.msg.code = -5;
    QCOMPARE(a.TakeContext(3, out), -1);
    QCOMPARE(out.msg.code, -5); // untouched
    QCOMPARE(a.ContextCount(), 2);
    QCOMPARE(a.TakeContext(1, out), 0);
    QCOMPARE(out.msg.seqId, 9);
    QCOMPARE(a.TakeContext(1, out), -1);
}

// The refusal comes before anything is recorded, so no pending entry is left to time out later.
void TestProcessBase::sendWithoutRouterIsRefused()
{
    CFakeModule lonely(nullptr);
    Inner_Envelope_t out = MakeRequest(InnerMsgCode::kLoginDevice, 0, MODULE_CONFIGURE, MODULE_LOGIN);
    QCOMPARE(lonely.SendMsg(out), -1);
    QCOMPARE(lonely.PendingCount(), 0);
    QCOMPARE(lonely.NextSequence(), 1); // no sequence id was taken
}

void TestProcessBase::unansweredRequestTimesOutWithMinusOne()
{
    CTestClock clock;
    CRouterProbe router;
    CFakeModule module(&router);
    module.SetClock(clock.Fn());
    module.SetReplyTimeoutMs(5000);

    Inner_Envelope_t out = MakeRequest(InnerMsgCode::kLoginDevice, 0, MODULE_CONFIGURE, MODULE_LOGIN);
    module.SendMsg(out);
    // One millisecond short of the limit the request still waits; at exactly 5000 it expires.
    clock.now += 4999;
    module.ExpireStale();
    QVERIFY(module.Acks().isEmpty());
    QCOMPARE(module.PendingCount(), 1);

    clock.now += 1;
    module.ExpireStale();
    QCOMPARE(module.Acks().size(), 1);
    const Inner_Envelope_t reply = module.Acks()[0];
    QCOMPARE(reply.msg.result, -1);
    QCOMPARE(reply.msg.kind, int(MSG_KIND_REPLY));
    QCOMPARE(reply.msg.seqId, out.msg.seqId);
    QCOMPARE(module.AckedRequests()[0].msg.code, InnerMsgCode::kLoginDevice);
    QCOMPARE(module.PendingCount(), 0);

    // The real reply arriving late is dropped: the request was answered once.
    Inner_Envelope_t late;
    CProcessBase::MakeAck(out, late, 0);
    CProcessBase::PostMsg(&module, late);
    module.ProcessOne();
    QCOMPARE(module.Acks().size(), 1);
}

// Unlike an expired sent request, which is answered to the module itself, an expired parked
// request is answered through the router to whoever asked.
void TestProcessBase::parkedRequestNeverResumedIsAnsweredMinusOne()
{
    CTestClock clock;
    CRouterProbe router;
    CFakeModule module(&router);
    module.SetClock(clock.Fn());
    module.SetReplyTimeoutMs(1000);

    const int ctx = module.StoreContext(MakeRequest(InnerMsgCode::kPlaybackQuery, 31, MODULE_GUI, MODULE_PLAYBACK));
    Inner_Envelope_t note = MakeRequest(NOTIFY_PLAYBACK_EVENT, 0, MODULE_PLAYBACK, MODULE_GUI);
    note.msg.kind = MSG_KIND_NOTIFY;
    module.StoreContext(note);
    clock.now += 1000;
    module.ExpireStale();

    const auto routed = router.Drain();
    QCOMPARE(routed.size(), 1); // a parked notification expects no answer
    QCOMPARE(routed[0].msg.seqId, 31);
    QCOMPARE(routed[0].msg.result, -1);
    QCOMPARE(routed[0].dest, int(MODULE_GUI));
    Inner_Envelope_t gone;
    // Expiry removes the context, so a late resume cannot answer a second time.
    QCOMPARE(module.TakeContext(ctx, gone), -1);
}

void TestProcessBase::timeoutOnRunningThread()
{
    CTestClock clock;
    CRouterProbe router;
    CFakeModule module(&router);
    module.SetClock(clock.Fn());
    module.SetReplyTimeoutMs(30000);
    module.Start();

    Inner_Envelope_t out = MakeRequest(InnerMsgCode::kLoginDevice, 0, MODULE_CONFIGURE, MODULE_LOGIN);
    module.SendMsg(out);
    clock.now += 30000;
    // Wakes the thread to look at the moved clock. The reply must come within 5 real seconds, far
    // less than the 30 simulated ones.
    module.Wake();
    QTRY_COMPARE_WITH_TIMEOUT(module.Acks().size(), 1, 5000);
    QCOMPARE(module.Acks()[0].msg.result, -1);
    QVERIFY(module.Stop(5000));
}

void TestProcessBase::stopFinishesEnvelopeInHandAndLeavesTheRest()
{
    QSemaphore entered, release;
    std::atomic<bool> finished{false};
    CRouterProbe router;
    CFakeModule module(&router, [&](CFakeModule&, const Inner_Envelope_t&) {
        entered.release();
        // Bounded, so a failed check cannot hold the module's thread for good.
        release.tryAcquire(1, 10000);
        finished = true;
        return 0;
    });
    module.Start();
    for (int i = 0; i < 3; ++i)
        CProcessBase::PostMsg(&module, MakeRequest(InnerMsgCode::kOpenChannel, i + 1, MODULE_GUI, MODULE_REALPLAY));
    // Stop may only be asked for once the first envelope is in hand; otherwise the thread could
    // end without taking any.
    QVERIFY(entered.tryAcquire(1, 10000));

    std::atomic<bool> stopReturned{false};
    bool joined = false;
    // Stop blocks until the handler returns, so it needs a thread of its own while this one holds
    // the handler back.
    std::thread stopper([&] {
        joined = module.Stop(10000);
        stopReturned = true;
    });
    // Only after the stop request is visible do the next two checks prove that Stop waits.
    QTRY_VERIFY_WITH_TIMEOUT(module.StopRequested(), 5000);
    QVERIFY(!finished);
    QVERIFY(!stopReturned);
    release.release();
    stopper.join();
    QVERIFY(stopReturned);
    QVERIFY(joined);
    QVERIFY(finished);
    QCOMPARE(module.Requests().size(), 1);
    // Three were posted and one handled, so two stay queued.
    QCOMPARE(module.QueueSize(), 2);
}

void TestProcessBase::moduleThreadHasItsOwnSignalStack()
{
    // So that a stack overflow in a module still leaves the crash handler a stack to run on.
    std::atomic<int> flags{-1};
    std::atomic<size_t> size{0};
    CRouterProbe router;
    // An alternate signal stack belongs to one thread, so the query has to run inside the handler,
    // on the module's thread.
    CFakeModule module(&router, [&](CFakeModule&, const Inner_Envelope_t&) {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0) {
            // Stored before flags, because the test waits for flags to leave -1 and then reads
            // size.
            size = current.ss_size;
            flags = current.ss_flags;
        }
        return 0;
    });
    module.Start();
    CProcessBase::PostMsg(&module, MakeRequest(InnerMsgCode::kOpenChannel, 1, MODULE_GUI, MODULE_REALPLAY));
    QTRY_VERIFY_WITH_TIMEOUT(flags != -1, 10000);
    QCOMPARE(flags & SS_DISABLE, 0);
    QVERIFY(size > 0);
    QVERIFY(module.Stop(5000));
}

QTEST_GUILESS_MAIN(TestProcessBase)
#include "test_processbase.moc"

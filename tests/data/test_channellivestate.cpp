#include "data/channellivestate.h"
#include "data/organizationdata.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

// A channel's live state, written by the device handle (gates) and the live-view module (session
// fields) from two threads: neither may put back a stale value of the other's fields.
class TestChannelLiveState : public QObject
{
    Q_OBJECT

private slots:
    void familyBits_data();
    void familyBits();
    void gatesAndSessionFieldsDoNotUndoEachOther();
    void gatesKeepTheirRules();
};

void TestChannelLiveState::familyBits_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("bit");
    QTest::newRow("live page") << 1 << 0x1;
    QTest::newRow("alarm window") << 2 << 0x2;
    QTest::newRow("tour") << 3 << 0x4;
    QTest::newRow("single window") << 4 << 0x8;
    QTest::newRow("e-map") << 5 << 0x10;
    QTest::newRow("highest") << 31 << 0x40000000;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("beyond the mask") << 32 << 0;
}

// Every family that sets its bit on a playing channel clears it again when its window leaves.
void TestChannelLiveState::familyBits()
{
    QFETCH(int, family);
    QFETCH(int, bit);
    COrganizationData store(QString(), false);
    CChannelLiveState live(&store, 1, 0);
    live.Opened(1, 1, 7);
    QCOMPARE(live.Attach(family, false), bit == 0x1 ? -14 : 0);
    QCOMPARE(live.Read().WindowMask, 0x1 | bit);
    QVERIFY(bit == 0 || live.IsDuplicateOpen(1, family) == (family == 1 || family > 4));
    live.Detach(family);
    QCOMPARE(live.Read().WindowMask, bit == 0x1 ? 0 : 0x1);
    QCOMPARE(live.Read().Requester, 7);
}

void TestChannelLiveState::gatesAndSessionFieldsDoNotUndoEachOther()
{
    COrganizationData store(QString(), false);
    CChannelLiveState(&store, 1, 0).Opened(1, 1, 1);
    // Each side goes on until both have done their rounds, so the two overlap however the
    // threads are scheduled; the bound ends a side that never sees the other.
    constexpr int kRounds = 20000;
    constexpr int kMaxRounds = 5000000;
    std::atomic<int> started{0};
    std::atomic<int> reached{0};
    std::atomic<int> lostGate{0};
    std::atomic<int> lostMask{0};
    auto race = [&](const std::function<void(CChannelLiveState&)>& round) {
        CChannelLiveState live(&store, 1, 0);
        ++started;
        while (started.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < kMaxRounds; ++i) {
            if (i == kRounds)
                ++reached;
            if (i >= kRounds && reached.load() >= 2)
                break;
            round(live);
        }
    };

    // The device handle: opens and their answers.
    std::thread handle(race, [&](CChannelLiveState& live) {
        if (!live.TakeOpenGate(9) || live.Read().OpenGate != 0)
            ++lostGate;
        live.ReleaseOpenGate(9);
        if (live.Read().OpenGate != 1)
            ++lostGate;
    });
    // The live-view module: alarm windows attached to and leaving the playing channel.
    std::thread module(race, [&](CChannelLiveState& live) {
        if (live.Attach(2, false) != 0 || !(live.Read().WindowMask & 0x2))
            ++lostMask;
        live.Detach(2);
        if (live.Read().WindowMask & 0x2)
            ++lostMask;
    });
    handle.join();
    module.join();
    QCOMPARE(lostGate.load(), 0);
    QCOMPARE(lostMask.load(), 0);
    const CHANNEL_LIVE_STATE s = CChannelLiveState(&store, 1, 0).Read();
    QCOMPARE(s.OpenGate, 1);
    QCOMPARE(s.WindowMask, 0x1);
}

void TestChannelLiveState::gatesKeepTheirRules()
{
    COrganizationData store(QString(), false);
    CChannelLiveState live(&store, 2, 3);

    // The open gate: one open at a time; only the answer of the open that shut it opens it.
    QVERIFY(!live.ReleaseOpenGate(5));
    bool known = true;
    live.Read(&known);
    QVERIFY(!known);
    QVERIFY(live.TakeOpenGate(5));
    QVERIFY(!live.TakeOpenGate(6));
    QVERIFY(!live.TakeOpenGateOfClosed(6));
    QVERIFY(!live.ReleaseOpenGate(6)); // another window's answer
    QCOMPARE(live.Read().OpenGate, 0);
    QVERIFY(live.ReleaseOpenGate(5));
    QVERIFY(!live.ReleaseOpenGate(5)); // answered already
    live.Opened(2, 1, 1);
    QCOMPARE(live.Read().OpenGate, 1);
    QVERIFY(!live.TakeOpenGateOfClosed(5)); // open already
    QVERIFY(live.TakeOpenGate(5));

    // The switch gate: only for a live page's channel in the other stream, one at a time.
    QVERIFY(!live.TakeSwitchGate(2));
    QVERIFY(live.TakeSwitchGate(1));
    QVERIFY(!live.TakeSwitchGate(1));
    live.SetStream(1);
    live.ReleaseSwitchGate();
    CHANNEL_LIVE_STATE s = live.Read();
    QCOMPARE(s.SwitchGate, 1);
    QCOMPARE(s.StreamType, 1);
    QCOMPARE(s.OpenGate, 0); // the module's writes left the handle's gate alone

    // The module's reset closes the session and leaves the handle's gates as they are: the open
    // under way still answers for its gate.
    QVERIFY(live.TakeSwitchGate(2));
    live.Reset();
    s = live.Read();
    QCOMPARE(s.State, 0);
    QCOMPARE(s.StreamType, 0);
    QCOMPARE(s.WindowMask, 0);
    QCOMPARE(s.Requester, 0);
    QCOMPARE(s.OpenGate, 0);
    QCOMPARE(s.OpenTaker, 5);
    QCOMPARE(s.SwitchGate, 0);
    live.ReleaseSwitchGate();
    QVERIFY(live.ReleaseOpenGate(5));
    QVERIFY(live.TakeOpenGateOfClosed(5));

    // The end of the device's session opens the gates of its channels, and only of its own.
    CChannelLiveState other(&store, 12, 3);
    QVERIFY(other.TakeOpenGate(1));
    CChannelLiveState::OpenGatesOfDevice(&store, 2);
    QCOMPARE(live.Read().OpenGate, 1);
    QCOMPARE(other.Read().OpenGate, 0);
    QVERIFY(live.TakeOpenGate(8));
}

QTEST_GUILESS_MAIN(TestChannelLiveState)
#include "test_channellivestate.moc"

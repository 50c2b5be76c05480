/*
 * Checks what the context singleton keeps while a program runs: the queue of inner messages, the
 * requests waiting for an answer, the tables of window records, the log slots and the handle
 * contexts. The tests share the one singleton, so they compare ids with each other instead of with
 * fixed numbers, and several put back what they changed, such as window records, the clock or the
 * lookup for device names. Get() and Bind() let one table of rows cover four kinds of window
 * record. Reset() and CopyFrom() of a record are tested on local objects, away from the shared
 * tables.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"

#include <atomic>
#include <thread>

namespace {

// Sets only the code and the value. Ids and sequence numbers are given out by the context when a
// message is pushed or a request is added.
Inner_Msg_t Msg(int code, int value = 0)
{
    Inner_Msg_t m;
    m.code = code;
    m.value = value;
    return m;
}

// Chooses the record table in a test row. The column is declared as int, so the rows cast these
// values.
enum Table {
    Live,
    Playback,
    Alarm,
    Emap
};

// For Live, a is the screen and b the window. The other tables have no screens: there a is the
// window and b is ignored.
CPlayWndInfo* Get(CAppContext* c, int table, int a, int b)
{
    switch (table) {
    case Live: return c->GetLiveWndInfo(a, b);
    case Playback: return c->GetPlaybackWndInfo(a);
    case Alarm: return c->GetAlarmWndInfo(a);
    default: return c->GetEmapWndInfo(a);
    }
}

// Takes a and b in the same meaning as Get(), but BindLiveWndInfo() wants the window before the
// screen, the reverse of GetLiveWndInfo(). For screen 3 and window 74 the calls are
// GetLiveWndInfo(3, 74) and BindLiveWndInfo(native, 74, 3).
CPlayWndInfo* Bind(CAppContext* c, int table, quint64 native, int a, int b)
{
    switch (table) {
    case Live: return c->BindLiveWndInfo(native, b, a);
    case Playback: return c->BindPlaybackWndInfo(native, a);
    case Alarm: return c->BindAlarmWndInfo(native, a);
    default: return c->BindEmapWndInfo(native, a);
    }
}

// Resets the playback records as well as the live ones, but not those of alarm and map. The
// searches go by state, device and channel, so a record left filled by one test could be found by
// another.
void ClearLive(CAppContext* c)
{
    for (int s = 0; s < CAppContext::kLiveScreens; ++s)
        for (int w = 0; w < CAppContext::kLiveWindows; ++w)
            c->GetLiveWndInfo(s, w)->Reset();
    for (int i = 0; i < CAppContext::kPlaybackWindows; ++i)
        c->GetPlaybackWndInfo(i)->Reset();
}

} // namespace

class TestAppContextState : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    CAppContext* m_ctx = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QVERIFY(QDir(m_root.path()).mkpath("Organization"));
        // Set before the singleton is fetched, so that its folders lie under the temporary root.
        CAppContext::SetProgramFolder(m_root.path() + "/bin");
        m_ctx = CAppContext::GetInstance();
    }

    void innerMessagesComeOutByIdOrder()
    {
        // The code put in here serves as a marker: a pop from an empty queue returns -1 and must
        // not write to its argument.
        Inner_Msg_t out = Msg(NOTIFY_TIP_TEXT);
        QCOMPARE(m_ctx->PopInnerMessage(out), -1);
        QCOMPARE(out.code, NOTIFY_TIP_TEXT); // untouched
        // Push returns the id of the message. Ids run on by one, but the first is not assumed, as
        // the counter belongs to the shared context.
        const int a = m_ctx->PushInnerMessage(Msg(NOTIFY_LOGIN_STATE));
        const int b = m_ctx->PushInnerMessage(Msg(NOTIFY_ALARM_EVENT));
        const int c = m_ctx->PushInnerMessage(Msg(NOTIFY_OPEN_RESULT));
        QCOMPARE(b, a + 1);
        QCOMPARE(c, a + 2);
        // Takes the middle message by its id, ahead of the older one. The two others stay and
        // still come out oldest first, and the same id cannot be taken twice.
        QCOMPARE(m_ctx->TakeInnerMessage(b, out), 0);
        QCOMPARE(out.code, NOTIFY_ALARM_EVENT);
        QCOMPARE(m_ctx->TakeInnerMessage(b, out), -1);
        QCOMPARE(m_ctx->PopInnerMessage(out), 0);
        QCOMPARE(out.code, NOTIFY_LOGIN_STATE);
        QCOMPARE(m_ctx->PopInnerMessage(out), 0);
        QCOMPARE(out.code, NOTIFY_OPEN_RESULT);
        QCOMPARE(m_ctx->PopInnerMessage(out), -1);
        // With the queue empty, the wait runs out and returns false.
        QVERIFY(!m_ctx->WaitInnerMessage(1));
    }

    // Producers on several threads: nothing is lost and each producer's messages keep their order.
    void concurrentProducersKeepTheirOrder()
    {
        // Four threads with 2000 messages each, 8000 in all. The code carries the number of the
        // thread and the value its running count, so the consumer can follow each producer on its
        // own.
        constexpr int kThreads = 4, kEach = 2000;
        std::atomic<bool> done{false};
        // Starts at -1 so that the first value, 0, counts as an advance. This, the counter and the
        // flag are plain variables: only the consumer touches them until it is joined.
        QVector<int> last(kThreads, -1);
        int received = 0;
        bool ordered = true;
        std::thread consumer([&] {
            Inner_Msg_t m;
            while (received < kThreads * kEach) {
                if (m_ctx->PopInnerMessage(m) != 0) {
                    // The result of the wait is not needed: after a wake-up or a timeout the loop
                    // tries the pop again, and the count alone decides when it ends.
                    m_ctx->WaitInnerMessage(10);
                    continue;
                }
                // Equal values fail too, so a message delivered twice is noticed. How the
                // producers mix with each other is left open.
                if (m.value <= last[m.code])
                    ordered = false;
                last[m.code] = m.value;
                ++received;
            }
            done = true;
        });
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([this, t] {
                for (int i = 0; i < kEach; ++i)
                    m_ctx->PushInnerMessage(Msg(t, i));
            });
        for (auto& p : producers)
            p.join();
        // The consumer ends only after 8000 messages, so a lost one would keep this join waiting.
        // Reading its plain variables is allowed only after the join.
        consumer.join();
        QVERIFY(done);
        QCOMPARE(received, kThreads * kEach);
        QVERIFY(ordered);
    }

    void pendingRequestsAreMatchedBySequence()
    {
        using namespace InnerMsgCodec;
        // Gives the quiet flag of a login request, or -1 if the message does not decode as one, so
        // that a wrong message cannot pass for quiet 0.
        auto quietOf = [](const Inner_Msg_t& m) {
            LoginRequest r;
            return Decode(m, &r) ? r.quiet : -1;
        };
        Inner_Msg_t req = Encode(LoginRequest{7, 0});
        // Writes the new sequence number into the message passed in, which is why it is read from
        // req afterwards.
        m_ctx->AddPendingRequest(req);
        const int first = req.seqId;
        // The same request again, now quiet: it gets a number of its own.
        Inner_Msg_t quiet = Encode(LoginRequest{7, 1});
        // Puts the number of the first request into the second on purpose. AddPendingRequest() has
        // to replace it, or one reply would match two waiting requests.
        quiet.seqId = first;
        m_ctx->AddPendingRequest(quiet);
        const int second = quiet.seqId;
        QVERIFY(first > 0);
        QVERIFY(second != first);
        // Session ids come from the same counter, so they never equal a request's number.
        const int session = m_ctx->NextGuiSeqId();
        QVERIFY(session != first && session != second);

        Inner_Msg_t out;
        // The newer request is taken first, so the match goes by number and not by age. The quiet
        // flag shows that the right copy came back: 1 for the second, 0 for the first.
        QCOMPARE(m_ctx->TakePendingRequest(second, out), 0);
        QCOMPARE(quietOf(out), 1);
        QCOMPARE(out.seqId, second);
        // Taking removes the copy, so a second reply with the same number finds nothing. Nor does
        // a session id, which was never added as a request.
        QCOMPARE(m_ctx->TakePendingRequest(second, out), -1);
        QCOMPARE(m_ctx->TakePendingRequest(session, out), -1);
        QCOMPARE(m_ctx->TakePendingRequest(first, out), 0);
        QCOMPARE(quietOf(out), 0);
        QCOMPARE(out.seqId, first);
    }

    void unansweredRequestsExpire()
    {
        std::atomic<qint64> now{5000};
        // The clock reads a local variable by reference, so it must be taken out of the shared
        // context again before this test returns, as its last lines do.
        m_ctx->SetPendingClock([&] { return now.load(); });
        m_ctx->SetPendingTimeoutMs(1000);
        Inner_Msg_t a = Msg(InnerMsgCode::kCloseWindow), b = Msg(InnerMsgCode::kPlaybackQuery);
        m_ctx->AddPendingRequest(a);
        now = 5600;
        m_ctx->AddPendingRequest(b);
        // The first request was added at 5000 and is due at 6000, the second at 5600 and due at
        // 6600. At 5600 neither is due, and the nearest is 6000 - 5600 = 400 away.
        QVERIFY(m_ctx->TakeExpiredPendingRequests().isEmpty());
        QCOMPARE(m_ctx->MsToNextPendingExpiry(), qint64(400));
        // Exactly at the limit: an age of 1000 with a timeout of 1000 already counts as expired.
        // The second request is only 400 old and stays.
        now = 6000;
        const QVector<Inner_Msg_t> expired = m_ctx->TakeExpiredPendingRequests();
        QCOMPARE(expired.size(), 1);
        QCOMPARE(expired[0].code, InnerMsgCode::kCloseWindow);
        // The expired copy still has its code and number, so whoever handles it can tell which
        // request went unanswered.
        QCOMPARE(expired[0].seqId, a.seqId);
        Inner_Msg_t out;
        QCOMPARE(m_ctx->TakePendingRequest(a.seqId, out), -1); // a late reply finds no copy
        QCOMPARE(m_ctx->TakePendingRequest(b.seqId, out), 0);
        // The count covers the whole context, so it is 0 only because the test before took back
        // both of its requests too.
        QCOMPARE(m_ctx->PendingRequestCount(), 0);
        QCOMPARE(m_ctx->MsToNextPendingExpiry(), qint64(-1));
        // An empty function removes the test clock, and the timeout goes back to the context's own
        // constant.
        m_ctx->SetPendingClock({});
        m_ctx->SetPendingTimeoutMs(CAppContext::kPendingTimeoutMs);
    }

    void windowRecordLookups_data()
    {
        // The rows try both sides of each limit: live screens 0 to 3 with windows 0 to 74,
        // playback windows up to 8, alarm windows 0 to 74 and map windows up to 1. Where exists is
        // false, the last two columns are not looked at.
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("wndIndex");
        QTest::addColumn<int>("pageNo");
        QTest::newRow("live first") << int(Live) << 0 << 0 << true << 0 << 0;
        QTest::newRow("live last") << int(Live) << 3 << 74 << true << 74 << 3;
        QTest::newRow("live screen 4") << int(Live) << 4 << 0 << false << 0 << 0;
        QTest::newRow("live screen -1") << int(Live) << -1 << 0 << false << 0 << 0;
        QTest::newRow("live window 75") << int(Live) << 0 << 75 << false << 0 << 0;
        QTest::newRow("playback 8") << int(Playback) << 8 << 0 << true << 8 << 0;
        QTest::newRow("playback 9") << int(Playback) << 9 << 0 << false << 0 << 0;
        QTest::newRow("alarm 74") << int(Alarm) << 74 << 0 << true << 74 << 0;
        QTest::newRow("alarm -1") << int(Alarm) << -1 << 0 << false << 0 << 0;
        QTest::newRow("alarm 75") << int(Alarm) << 75 << 0 << false << 0 << 0;
        QTest::newRow("emap 1") << int(Emap) << 1 << 0 << true << 1 << 0;
        QTest::newRow("emap 2") << int(Emap) << 2 << 0 << false << 0 << 0;
    }
    void windowRecordLookups()
    {
        QFETCH(int, table);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(bool, exists);
        CPlayWndInfo* info = Get(m_ctx, table, a, b);
        CPlayWndInfo* bound = Bind(m_ctx, table, 0x1234, a, b);
        QCOMPARE(info != nullptr, exists);
        // Binding must return the very record the lookup gives, and null where that one gives
        // null, so both follow the same limits.
        QCOMPARE(bound, info);
        if (!exists)
            return;
        QTEST(info->nWndIndex, "wndIndex");
        QTEST(info->nPageNo, "pageNo");
        QCOMPARE(info->nNativeWnd, quint64(0x1234));
        // A record without a picture has speed 1024 and function mode -1, not 0. Reset() goes back
        // to the same two values.
        QCOMPARE(info->nSpeed, 1024);
        QCOMPARE(info->nFunctionMode, -1);
        // Takes the invented window handle out again. Reset() would not do it, as it keeps the
        // handle.
        info->SetWindow(0);
    }

    void configRecordIsSingle()
    {
        CPlayWndInfo* info = m_ctx->GetConfigWndInfo();
        QVERIFY(info);
        QCOMPARE(m_ctx->BindConfigWndInfo(7), info);
        QCOMPARE(info->nNativeWnd, quint64(7));
        // Live, alarm and playback records are all distinct objects.
        QVERIFY(m_ctx->GetAlarmWndInfo(0) != m_ctx->GetPlaybackWndInfo(0));
        // The same window number on two screens means two records.
        QVERIFY(m_ctx->GetLiveWndInfo(0, 1) != m_ctx->GetLiveWndInfo(1, 1));
    }

    void findLiveWindowTakesHighestScreen()
    {
        ClearLive(m_ctx);
        QCOMPARE(m_ctx->FindLiveWndInfo(5, 2), nullptr);
        // Three windows show the same channel. Screen 2 wins over screen 0, and on that screen the
        // lower window, 7, comes before 9, so the screens are ranked downwards and the windows
        // upwards.
        for (auto [screen, wnd] : {std::pair{0, 3}, std::pair{2, 7}, std::pair{2, 9}}) {
            CPlayWndInfo* w = m_ctx->GetLiveWndInfo(screen, wnd);
            w->nState = 1;
            w->nDevId = 5;
            w->nChannel = 2;
        }
        // Same channel on screen 3 but not playing live.
        m_ctx->GetLiveWndInfo(3, 0)->nDevId = 5;
        m_ctx->GetLiveWndInfo(3, 0)->nChannel = 2;
        m_ctx->GetLiveWndInfo(3, 0)->nState = 2;
        QCOMPARE(m_ctx->FindLiveWndInfo(5, 2), m_ctx->GetLiveWndInfo(2, 7));
        QCOMPARE(m_ctx->FindLiveWndInfo(5, 3), nullptr);
        // With window 7 cleared the search moves on to window 9 of the same screen, still ahead of
        // window 3 on screen 0.
        m_ctx->GetLiveWndInfo(2, 7)->Reset();
        QCOMPARE(m_ctx->FindLiveWndInfo(5, 2), m_ctx->GetLiveWndInfo(2, 9));
        ClearLive(m_ctx);
    }

    void findPlaybackWindowSkipsIdleAndLive_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("found");
        // State 0 is idle and 1 is live; 2 and 3 are the two kinds of playback, and only these may
        // be found. FindLiveWndInfo() accepts 1 and passes over 2.
        QTest::newRow("idle") << 0 << false;
        QTest::newRow("live") << 1 << false;
        QTest::newRow("remote") << 2 << true;
        QTest::newRow("local file") << 3 << true;
    }
    void findPlaybackWindowSkipsIdleAndLive()
    {
        QFETCH(int, state);
        QFETCH(bool, found);
        ClearLive(m_ctx);
        CPlayWndInfo* w = m_ctx->GetPlaybackWndInfo(4);
        w->nDevId = 8;
        w->nChannel = 1;
        w->nState = state;
        QCOMPARE(m_ctx->FindPlaybackWndInfo(8, 1), found ? w : nullptr);
        // The device alone is not enough: another channel of it finds nothing, whatever the state.
        QCOMPARE(m_ctx->FindPlaybackWndInfo(8, 0), nullptr);
        ClearLive(m_ctx);
    }

    void resetKeepsWindowIdentity()
    {
        CPlayWndInfo w(12, 3);
        w.SetWindow(99);
        // The members are moved away from their starting values here, so that the checks after
        // Reset() can tell a cleared member from one that was never set.
        w.nPauseState = 1;
        w.nPlayStatus = w.nState = w.nWndType = w.nStreamType = 1;
        w.bRestore = w.bByTime = w.bOpened = w.bLocalRecord = w.bSoundOn = w.bLocalChannel = true;
        w.bReplyPending = true;
        w.nDevId = 4;
        w.nChannel = 5;
        w.nSpeed = 4096;
        w.nSessionId = 6;
        w.nFunctionMode = 2;
        w.nAlarmStart = 100;
        w.nAlarmDuration = 30;
        w.nSeekTime = 7;
        w.nNerverFocus = 1;
        w.strTitle = "Door";
        // SaveFrame() gets a pointer without a length, so the buffer must hold kFrameBytes. The
        // last byte is checked below to show that the copy reaches the end.
        QByteArray frame(CPlayWndInfo::kFrameBytes, 'x');
        w.SaveFrame(reinterpret_cast<const uchar*>(frame.constData()));
        QVERIFY(w.Frame());
        QCOMPARE(w.Frame()[CPlayWndInfo::kFrameBytes - 1], uchar('x'));

        // Index, page, native window and pause state survive a reset. Speed and function mode go
        // to 1024 and -1, the rest to zero, false or empty, and the saved frame is gone.
        w.Reset();
        QCOMPARE(w.nWndIndex, 12);
        QCOMPARE(w.nPageNo, 3);
        QCOMPARE(w.nNativeWnd, quint64(99));
        QCOMPARE(w.nPauseState, 1);
        QCOMPARE(w.nSpeed, 1024);
        QCOMPARE(w.nFunctionMode, -1);
        QCOMPARE(w.nState + w.nPlayStatus + w.nWndType + w.nStreamType + w.nDevId + w.nChannel, 0);
        QCOMPARE(w.nSessionId + w.nAlarmStart + w.nAlarmDuration + w.nSeekTime + w.nNerverFocus, 0);
        QVERIFY(!w.bRestore && !w.bByTime && !w.bOpened && !w.bLocalRecord && !w.bSoundOn);
        QVERIFY(!w.bLocalChannel && !w.bReplyPending);
        QVERIFY(w.strTitle.isEmpty());
        QCOMPARE(w.Frame(), nullptr);
    }

    void copyFromExchangesSourceOnly()
    {
        CPlayWndInfo a(1, 0), b(2, 1);
        b.SetWindow(22);
        a.nState = 1;
        a.nStreamType = 1;
        a.nDevId = 9;
        a.nChannel = 3;
        a.nSpeed = 2048;
        a.nSessionId = 5;
        a.strTitle = "Gate";
        a.bLocalRecord = true;
        a.bSoundOn = true;
        a.nFunctionMode = 1;
        a.nPauseState = 1;
        // What is being played moves over: state, device, channel, speed, session, title and local
        // recording. Sound, function mode and pause state stay as they were in the target, and so
        // do its index, page and native window.
        b.CopyFrom(a);
        QCOMPARE(b.nState, 1);
        QCOMPARE(b.nDevId, 9);
        QCOMPARE(b.nChannel, 3);
        QCOMPARE(b.nSpeed, 2048);
        QCOMPARE(b.nSessionId, 5);
        QCOMPARE(b.strTitle, QString("Gate"));
        QVERIFY(b.bLocalRecord);
        QVERIFY(!b.bSoundOn);
        QCOMPARE(b.nFunctionMode, -1);
        QCOMPARE(b.nPauseState, 0);
        QCOMPARE(b.nWndIndex, 2);
        QCOMPARE(b.nPageNo, 1);
        QCOMPARE(b.nNativeWnd, quint64(22));
        QVERIFY(b.IsSameSource(a));
        // The stream type is part of what makes two sources the same. The match just before
        // therefore also shows that CopyFrom() took it along.
        b.nStreamType = 0;
        QVERIFY(!b.IsSameSource(a));
    }

    void deviceNameComesFromTheInstalledLookup()
    {
        CPlayWndInfo w(0);
        w.nDevId = 3;
        QString name = "unchanged";
        // The lookup is static and so shared by all records. With an empty one, GetDeviceName()
        // returns false instead of calling it.
        CPlayWndInfo::SetDeviceNameLookup({});
        QVERIFY(!w.GetDeviceName(name));
        CPlayWndInfo::SetDeviceNameLookup([](int id, QString& out) {
            if (id != 3)
                return false;
            out = "Lobby";
            return true;
        });
        QVERIFY(w.GetDeviceName(name));
        QCOMPARE(name, QString("Lobby"));
        w.nDevId = 4;
        name = "unchanged";
        // Device 4 is unknown to the lookup, which then returns false without writing. The
        // caller's text must stay as it was.
        QVERIFY(!w.GetDeviceName(name));
        QCOMPARE(name, QString("unchanged"));
        CPlayWndInfo::SetDeviceNameLookup({});
    }

    void freeScreen()
    {
        for (bool& b : m_ctx->bLiveScreenInUse)
            b = true;
        // With all screens in use the answer is -1, so callers have to check it before using it as
        // an index.
        QCOMPARE(m_ctx->GetFreeScreen(), -1);
        for (bool& b : m_ctx->bLiveScreenInUse)
            b = false;
        m_ctx->bLiveScreenInUse[0] = true;
        // The lowest free screen is given: 1 while only 0 is taken, and 0 once that is free again.
        QCOMPARE(m_ctx->GetFreeScreen(), 1);
        m_ctx->bLiveScreenInUse[0] = false;
        QCOMPARE(m_ctx->GetFreeScreen(), 0);
    }

    void logSlots()
    {
        LOG_SLOT* a = m_ctx->NewLogSlot();
        LOG_SLOT* b = m_ctx->NewLogSlot();
        QVERIFY(a && b);
        QCOMPARE(b->id, a->id + 1);
        QCOMPARE(a->devId, 0);
        QCOMPARE(a->time, qint64(0));
        a->devId = 42;
        QCOMPARE(m_ctx->FindLogSlot(a->id), a);
        QCOMPARE(m_ctx->FindLogSlot(b->id + 100), nullptr);
        // The id is copied before the release, so the checks below do not have to read it through
        // the pointer of a released slot.
        const int id = a->id;
        m_ctx->ReleaseLogSlot(id);
        QCOMPARE(m_ctx->FindLogSlot(id), nullptr);
        LOG_SLOT* again = m_ctx->NewLogSlot();
        QCOMPARE(again->id, id); // reused slot keeps id and contents
        // The old device number 42 is still there, while a slot used for the first time starts at
        // 0. A caller must therefore fill in the fields it relies on.
        QCOMPARE(again->devId, 42);
        QCOMPARE(again->released, quint8(0));
        QCOMPARE(m_ctx->FindLogSlot(id), again);
    }

    void handleContextsOwnTheirConfiguration()
    {
        int released = 0;
        HANDLE_CONTEXT ctx;
        ctx.alarm[0] = 7;
        // The pointer is only the address of the counter in disguise and is never followed. The
        // deleter does not free anything but counts, which shows when the last owner lets go.
        ctx.config = std::shared_ptr<CAlarmEventConfig>(reinterpret_cast<CAlarmEventConfig*>(&released),
                                                        [&released](CAlarmEventConfig*) { ++released; });
        const int id = m_ctx->AddHandleContext(ctx);
        QCOMPARE(ctx.id, id);
        // Drops the test's own reference. The count stays 0 because the context keeps one in its
        // stored copy.
        ctx.config.reset();
        QCOMPARE(released, 0);
        HANDLE_CONTEXT out;
        QCOMPARE(m_ctx->TakeHandleContext(id, out), 0);
        QCOMPARE(out.alarm[0], 7);
        QCOMPARE(out.id, id);
        QCOMPARE(m_ctx->TakeHandleContext(id, out), -1);
        // After the take, out holds the last reference. Clearing it brings the count to 1, which
        // would not happen if the context had kept a copy.
        out = HANDLE_CONTEXT();
        QCOMPARE(released, 1);

        HANDLE_CONTEXT second;
        second.config = std::shared_ptr<CAlarmEventConfig>(reinterpret_cast<CAlarmEventConfig*>(&released),
                                                           [&released](CAlarmEventConfig*) { ++released; });
        m_ctx->AddHandleContext(second);
        second = HANDLE_CONTEXT();
        // This time the stored copy is the last owner, and clearing the list must release it. It
        // also has to happen before the counter, which the deleter refers to, goes out of scope.
        m_ctx->ClearHandleContexts();
        QCOMPARE(released, 2);
    }

    void logicRootNeedsACreator()
    {
        CAppContext::SetLogicMdlCreator({});
        QCOMPARE(m_ctx->GetLogicMdl(), nullptr);
        // Deleting when no object was ever made has to pass without effect.
        m_ctx->DeleteLogicMdl();
    }
};

QTEST_MAIN(TestAppContextState)
#include "test_appcontextstate.moc"

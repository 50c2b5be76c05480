#include "pagesfixture.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/channellivestate.h"
#include "data/onlinestatekeys.h"

#include <QScopeGuard>
#include <QtTest>

#include <cstdio>

// The live view's rules without widgets: addressing, splits, the exchange rule and its message,
// the reconnect step, the stream choice, the PTZ gestures and the snapshot file names.
class TestLiveViewRules : public QObject
{
    Q_OBJECT
    PagesFixture f;

    // One reconnect tick of page 0: what it told the window (cleared first) and the opens it posted.
    bool Tick(int window, QList<int>* told, QVector<Inner_Msg_t>* opens)
    {
        told->clear();
        return CLiveViewRules::ReconnectStep(
            0, f.ctx, f.store.store.get(), [opens](Inner_Msg_t& m) { opens->append(m); }, {},
            [window, told](int w, CLiveViewRules::WaitNotice n) {
                if (w == window)
                    told->append(int(n));
            });
    }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init() { f.Reset(); }

    void splitRounding_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("split");
        const int table[][2] = {{-3, 1}, {0, 1},   {1, 1},   {2, 4},   {4, 4},   {5, 6},   {6, 6},   {7, 8},   {8, 8},
                                {9, 9},  {10, 16}, {16, 16}, {17, 36}, {25, 36}, {36, 36}, {37, 64}, {100, 64}};
        for (const auto& row : table)
            QTest::addRow("%d", row[0]) << row[0] << row[1];
    }
    void splitRounding()
    {
        QFETCH(int, asked);
        QFETCH(int, split);
        QCOMPARE(CLiveViewRules::RoundSplit(asked), split);
    }

    void addressFilter_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("window"); // -1: not this page's
        QTest::newRow("2005 on page 2") << 2005 << 2 << 5;
        QTest::newRow("2005 on page 0") << 2005 << 0 << -1;
        QTest::newRow("2005 on page 1") << 2005 << 1 << -1;
        QTest::newRow("2005 on page 3") << 2005 << 3 << -1;
        QTest::newRow("first window") << 0 << 0 << 0;
        QTest::newRow("last window") << 3074 << 3 << 74;
        QTest::newRow("past the grid") << 1075 << 1 << -1;
        QTest::newRow("negative") << -1 << 0 << -1;
    }
    void addressFilter()
    {
        QFETCH(int, address);
        QFETCH(int, page);
        QFETCH(int, window);
        int w = -7;
        QCOMPARE(CLiveViewRules::AddressOnPage(address, page, &w), window >= 0);
        if (window >= 0)
            QCOMPARE(w, window);
    }

    // The window after the last shown one is the first, never a hidden or missing window.
    void nextWindowWraps()
    {
        QCOMPARE(CLiveViewRules::NextWindow(2, 9), 3);
        QCOMPARE(CLiveViewRules::NextWindow(3, 4), 0);
        QCOMPARE(CLiveViewRules::NextWindow(74, 75), 0);
        QCOMPARE(CLiveViewRules::NextWindow(74, 200), 0);
        QCOMPARE(CLiveViewRules::NextWindow(80, 4), 0);
        // Second page of a 2x2 split: windows 4..7, wrapping to 4 and never onto the first page.
        QCOMPARE(CLiveViewRules::NextWindow(5, 4, 4), 6);
        QCOMPARE(CLiveViewRules::NextWindow(7, 4, 4), 4);
        QCOMPARE(CLiveViewRules::NextWindow(1, 4, 4), 4);
        QCOMPARE(CLiveViewRules::NextWindow(74, 64, 64), 11);
    }

    void exchangeRule_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("playing onto empty") << "" << true;
        QTest::newRow("both empty") << "idle" << false;
        QTest::newRow("tour window") << "tour" << false;
        QTest::newRow("instant playback") << "instant" << false;
        QTest::newRow("channel not live") << "closed" << false;
        QTest::newRow("player of sdk 4") << "sdk4" << false;
    }
    void exchangeRule()
    {
        QFETCH(QString, setup);
        QFETCH(bool, allowed);
        CPlayWndInfo* a = f.Play(0, 1, 12, 3);
        CPlayWndInfo* b = f.ctx->GetLiveWndInfo(0, 6);
        if (setup == "idle")
            a->Reset();
        else if (setup == "tour")
            a->nPlayType = PLAY_TYPE_TOUR;
        else if (setup == "instant")
            f.store.store->SetInstantPlayback(CLiveViewRules::ChannelKey(12, 3), true, 1);
        else if (setup == "closed")
            f.store.store->SetChannelState(CLiveViewRules::ChannelKey(12, 3), CHANNEL_LIVE_STATE());
        else if (setup == "sdk4")
            QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 4; }), 0);
        QCOMPARE(CLiveViewRules::ExchangeAllowed(*a, *b, f.store.store.get()), allowed);
        QCOMPARE(CLiveViewRules::ExchangeAllowed(*b, *a, f.store.store.get()), allowed);
        if (setup == "sdk4")
            QCOMPARE(f.store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.DevFac = 1; }), 0);
    }

    // Request 156 names both windows by address and by registry id, never by memory address.
    void exchangePayload()
    {
        CPlayWndInfo* a = f.Play(2, 1, 12, 3);
        CPlayWndInfo* b = f.Play(2, 7, 10, 0);
        const Inner_Msg_t m = CLiveViewRules::ExchangeMessage(*a, *b, 2001, 2007);
        QCOMPARE(m.code, InnerMsgCode::kSwapWindows);
        QCOMPARE(m.kind, qint32(MSG_KIND_REQUEST));
        const int expected[][2] = {
            {16, 12},   {20, 10},  {24, 3}, {28, 0}, {32, int(a->nNativeWnd)}, {36, int(b->nNativeWnd)},
            {40, 2001}, {44, 2007}};
        for (const auto& e : expected)
            QCOMPARE(m.IntAt(e[0]), e[1]);
        QVERIFY(a->nNativeWnd != b->nNativeWnd);
    }

    // A window waiting for its device posts one open once the device is back, then none
    // until its channel's open has been answered.
    void reconnectStep()
    {
        CPlayWndInfo* w = f.Play(1, 4, 12, 2, 1);
        w->bReconnect = true;
        w->bLocalRecord = true;
        w->nNerverFocus = 1;
        f.store.store->SetChannelState(CLiveViewRules::ChannelKey(12, 2), CHANNEL_LIVE_STATE());
        f.store.SetLogin(12, 0, 3);
        QVector<Inner_Msg_t> posts;
        int recordings = 0;
        auto tick = [&] {
            return CLiveViewRules::ReconnectStep(
                1, f.ctx, f.store.store.get(), [&](Inner_Msg_t& m) { posts.append(m); },
                [&](const CPlayWndInfo*) { ++recordings; });
        };
        QVERIFY(tick());
        QVERIFY(posts.isEmpty());
        f.store.SetLogin(12, 77, 2);
        QVERIFY(tick());
        QCOMPARE(posts.size(), 1);
        QCOMPARE(recordings, 1);
        const Inner_Msg_t& m = posts.first();
        QCOMPARE(m.code, InnerMsgCode::kOpenChannel);
        QCOMPARE(m.kind, qint32(MSG_KIND_NOTIFY));
        const int expected[][2] = {{16, 2},    {20, 1}, {24, PLAY_TYPE_TREE}, {32, int(w->nNativeWnd)}, {40, 12},
                                   {48, 1004}, {52, 1}};
        for (const auto& e : expected)
            QCOMPARE(m.IntAt(e[0]), e[1]);
        QVERIFY(tick());
        QVERIFY(tick());
        QCOMPARE(posts.size(), 1);
        // The device handle clears the flag when the channel is open again: the timer may stop.
        w->bReconnect = false;
        QVERIFY(!tick());
    }

    // A waiting window says what is true of its device, never the error that broke its stream:
    // offline until the device is logged in, then connecting, while its open goes out and while
    // it is under way; it opens once.
    void waitingWindowNotice_data()
    {
        QTest::addColumn<int>("deviceState");
        QTest::addColumn<bool>("openUnderWay");
        QTest::addColumn<int>("notice");
        QTest::addColumn<int>("opens");
        const int offline = int(CLiveViewRules::WaitNotice::DeviceOffline);
        const int connecting = int(CLiveViewRules::WaitNotice::Connecting);
        QTest::newRow("logged out") << 0 << false << offline << 0;
        QTest::newRow("logging in again") << 3 << false << offline << 0;
        QTest::newRow("logging in again, open held") << 3 << true << offline << 0;
        QTest::newRow("logged in") << 2 << false << connecting << 1;
        QTest::newRow("logged in, open under way") << 2 << true << connecting << 0;
    }
    void waitingWindowNotice()
    {
        QFETCH(int, deviceState);
        QFETCH(bool, openUnderWay);
        QFETCH(int, notice);
        QFETCH(int, opens);
        CPlayWndInfo* w = f.Play(0, 6, 12, 1);
        w->bReconnect = true;
        CHANNEL_LIVE_STATE state;
        if (openUnderWay)
            state.OpenGate = 0;
        f.store.store->SetChannelState(CLiveViewRules::ChannelKey(12, 1), state);
        f.store.SetLogin(12, deviceState == 2 ? 77 : 0, deviceState);
        QCOMPARE(int(CLiveViewRules::NoticeWhileWaiting(deviceState)), notice);
        QList<QPair<int, int>> told;
        int posts = 0;
        QVERIFY(CLiveViewRules::ReconnectStep(
            0, f.ctx, f.store.store.get(), [&](Inner_Msg_t&) { ++posts; }, {},
            [&](int window, CLiveViewRules::WaitNotice n) {
                told.append({window, int(n)});
            }));
        QCOMPARE(told, (QList<QPair<int, int>>{{6, notice}}));
        QCOMPARE(posts, opens);
        w->bReconnect = false;
    }

    // A window showing a device that the operator logs out (or restarts, or whose login the
    // operator changes, which logs it out and in again) says it is logged out, never "offline",
    // while the logout goes through and after; it plays again after a later login. A window the
    // tour opened waits the same way. A device deleted while its window waits empties the window,
    // which says so, and nothing is left waiting.
    void loggedOutWindowWaitsForLogin_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("opener");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("log out") << "logout" << int(PLAY_TYPE_TREE) << false;
        QTest::newRow("restart") << "restart" << int(PLAY_TYPE_TREE) << false;
        QTest::newRow("login changed") << "new login" << int(PLAY_TYPE_TREE) << false;
        QTest::newRow("tour window, log out") << "logout" << int(PLAY_TYPE_TOUR) << false;
        QTest::newRow("tour window, login changed") << "new login" << int(PLAY_TYPE_TOUR) << false;
        QTest::newRow("log out, then deleted") << "logout" << int(PLAY_TYPE_TREE) << true;
        QTest::newRow("tour window, log out, then deleted") << "logout" << int(PLAY_TYPE_TOUR) << true;
    }
    void loggedOutWindowWaitsForLogin()
    {
        QFETCH(QString, road);
        QFETCH(int, opener);
        QFETCH(bool, deleted);
        const auto tr = [](const char* key) {
            return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
        };
        const QString loggedOut = tr("Tip.Device logged out: the window plays again once it is logged in.");
        const QString offline = tr("Tip.Device offline: the window opens again when it is back.");
        // A device of its own, so that a row may delete it.
        DEVICE_INFO gate;
        std::snprintf(gate.DevName, sizeof gate.DevName, "Gate");
        std::snprintf(gate.Adress, sizeof gate.Adress, "10.0.9.9");
        gate.Port = 8000;
        gate.TotalChannel = 8;
        const int dev = f.store.store->AddDevice(&gate);
        QVERIFY(dev > 0);
        const auto removeDevice = qScopeGuard([&] { f.store.store->DeleteDevice(dev); });
        f.store.SetLogin(dev, 112, 2);
        const QByteArray key = CLiveViewRules::ChannelKey(dev, 3);
        CPlayWndInfo* w = f.Play(0, 2, dev, 3);
        w->nPlayType = opener;
        w->bLocalRecord = true;
        f.window.calls.clear();
        if (road == "restart")
            f.handle->RestartDevice(dev);
        else if (road == "logout")
            f.handle->LogoutDevice(dev);
        else
            f.handle->EndWorkForNewLogin(dev);
        QCOMPARE(w->nDevId, dev);
        QCOMPARE(w->nChannel, 3);
        QCOMPARE(w->nPlayType, opener);
        QVERIFY(w->bReconnect);
        QVERIFY(!w->bLocalRecord); // the recording ended with the logout, as the question said
        QVERIFY(f.window.calls.contains(QStringLiteral("message 2 0 ") + loggedOut));
        QVERIFY(f.window.calls.contains(QStringLiteral("reconnect")));
        const QVector<Inner_Msg_t> closes = f.Handled(InnerMsgCode::kCloseDevice);
        QCOMPARE(closes.size(), 1);

        QList<int> told;
        QVector<Inner_Msg_t> opens;
        const auto tick = [&] { return Tick(2, &told, &opens); };
        const int saysLoggedOut = int(CLiveViewRules::WaitNotice::LoggedOut);
        // The close is answered (and the logout sent), but the device is still logged in: no reopen.
        Inner_Msg_t reply = closes.first();
        reply.kind = MSG_KIND_REPLY;
        reply.result = 0;
        f.handle->OnLogicMsgAck(closes.first(), reply);
        const int logouts = f.Handled(InnerMsgCode::kLogoutDevice).size();
        if (road == "restart")
            QCOMPARE(f.Handled(InnerMsgCode::kLogoutByCommand).size(), 1);
        else
            QCOMPARE(logouts, road == "logout" ? 1 : 0); // a changed login's own road logs it out
        QVERIFY(!f.window.calls.contains(QStringLiteral("reset 2 0")));
        QVERIFY(tick());
        QCOMPARE(told, QList<int>{saysLoggedOut});
        QVERIFY(opens.isEmpty());

        // The logout went through (the live module closed the channel); the login module says so,
        // and a restarting device's session, or the changed login's, is lost too.
        f.store.SetLogin(dev, 0, road == "new login" ? 3 : 0);
        f.store.store->SetChannelState(key, CHANNEL_LIVE_STATE());
        for (int session : {0, 112}) {
            Inner_Msg_t n;
            n.code = NOTIFY_LOGIN_STATE;
            n.kind = MSG_KIND_NOTIFY;
            n.deviceId = dev;
            n.value = session;
            f.handle->OnLogicMsgNotify(n);
        }
        QVERIFY2(f.window.calls.filter(offline).isEmpty(), qPrintable(f.window.calls.join('\n')));
        QVERIFY(tick());
        QCOMPARE(told, QList<int>{saysLoggedOut});
        QVERIFY(opens.isEmpty());

        if (deleted) {
            // Deleted while its window waits: the window is emptied and says so; nothing waits.
            QCOMPARE(f.store.store->DeleteDevice(dev), 0);
            QVERIFY(!tick());
            QCOMPARE(told, QList<int>{int(CLiveViewRules::WaitNotice::DeviceDeleted)});
            QCOMPARE(w->nPlayStatus, 0);
            QCOMPARE(w->nDevId, 0);
            QVERIFY(!w->bReconnect);
            QVERIFY(opens.isEmpty());
            QVERIFY(!tick());
            QVERIFY(told.isEmpty());
            return;
        }

        // Logged in again: the window opens its channel once and says it connects.
        f.store.SetLogin(dev, 113, 2);
        QVERIFY(tick());
        QCOMPARE(told, QList<int>{int(CLiveViewRules::WaitNotice::Connecting)});
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens.first().code, InnerMsgCode::kOpenChannel);
        QCOMPARE(opens.first().IntAt(40), dev);
        QCOMPARE(opens.first().IntAt(16), 3);
        QCOMPARE(opens.first().IntAt(24), opener);
        QCOMPARE(opens.first().IntAt(48), 2);
        InnerMsgCodec::OpenResult opened;
        opened.deviceId = dev;
        opened.channel = 3;
        opened.windowCode = 2;
        opened.family = opener;
        f.handle->OnLogicMsgNotify(InnerMsgCodec::Encode(opened));
        QVERIFY(!w->bReconnect);
        QCOMPARE(w->nPlayType, opener);
        QVERIFY(!tick());
        // The reopen's answer opened the channel's gate again: the tree may open it elsewhere.
        QVERIFY(CChannelLiveState(f.store.store.get(), key).TakeOpenGate(5));
    }

    // A camera takes a new password and drops its connections (a reboot with a new password): the
    // stream breaks, the session is lost, and only then is the login after the drop refused. The
    // window that showed it, the operator's or a tour's turn, keeps its channel, says the device
    // is offline and then, from the next tick on and still a minute later, the refusal; nothing
    // is opened meanwhile. After the operator's good login it opens its channel once and plays.
    void refusalAfterADropReachesItsWindow_data()
    {
        QTest::addColumn<int>("opener");
        QTest::addColumn<bool>("streamFirst"); // the stream's break comes before the lost session
        QTest::addColumn<int>("refusal");
        QTest::newRow("tour, stream first") << int(PLAY_TYPE_TOUR) << true << int(ONLINE_STATE_WRONG_PASSWORD);
        QTest::newRow("tour, session first") << int(PLAY_TYPE_TOUR) << false << int(ONLINE_STATE_WRONG_PASSWORD);
        QTest::newRow("tour, locked") << int(PLAY_TYPE_TOUR) << true << int(ONLINE_STATE_LOCKED);
        QTest::newRow("tree, stream first") << int(PLAY_TYPE_TREE) << true << int(ONLINE_STATE_WRONG_PASSWORD);
    }
    void refusalAfterADropReachesItsWindow()
    {
        QFETCH(int, opener);
        QFETCH(bool, streamFirst);
        QFETCH(int, refusal);
        constexpr int dev = 14;
        constexpr int channel = 3;
        constexpr int address = 2;
        const QByteArray key = CLiveViewRules::ChannelKey(dev, channel);
        const auto online = qScopeGuard(
            [&] { f.store.store->UpdateDevice(dev, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_ONLINE; }); });
        f.store.SetLogin(dev, 114, 2);
        f.handle->OpenRealPlay(dev, channel, 1, address, opener, 1);
        QCOMPARE(f.Handled(InnerMsgCode::kOpenChannel).size(), 1);
        InnerMsgCodec::OpenResult opened;
        opened.deviceId = dev;
        opened.channel = channel;
        opened.windowCode = address;
        opened.family = opener;
        f.handle->OnLogicMsgNotify(InnerMsgCodec::Encode(opened));
        CPlayWndInfo* w = f.ctx->GetLiveWndInfo(0, address);
        QCOMPARE(w->nPlayStatus, 1);
        QVERIFY(!w->bReconnect);

        const auto streamBreaks = [&] {
            InnerMsgCodec::StreamNotice broke;
            broke.code = NOTIFY_STREAM_BROKEN;
            broke.broken = 1;
            broke.deviceId = dev;
            broke.channel = channel;
            f.handle->OnLogicMsgNotify(InnerMsgCodec::Encode(broke));
        };
        const auto sessionLost = [&] {
            f.store.SetLogin(dev, 0, 3);
            f.store.store->SetChannelState(key, CHANNEL_LIVE_STATE());
            Inner_Msg_t n;
            n.code = NOTIFY_LOGIN_STATE;
            n.kind = MSG_KIND_NOTIFY;
            n.deviceId = dev;
            n.value = 114;
            f.handle->OnLogicMsgNotify(n);
        };
        if (streamFirst) {
            streamBreaks();
            sessionLost();
        } else {
            sessionLost();
            streamBreaks();
        }
        // The window keeps the channel it showed and waits for its device.
        QCOMPARE(QList<int>({w->nPlayStatus, w->nDevId, w->nChannel, w->nPlayType}),
                 QList<int>({1, dev, channel, opener}));
        QVERIFY(w->bReconnect);

        QList<int> told;
        QVector<Inner_Msg_t> opens;
        const auto tick = [&] { return Tick(address, &told, &opens); };
        QVERIFY(tick());
        QCOMPARE(told, QList<int>{int(CLiveViewRules::WaitNotice::DeviceOffline)});

        // The login module's try after the drop is refused.
        f.store.store->UpdateDevice(dev, [refusal](DEVICE_INFO& d) { d.OnlineState = refusal; });
        for (int second = 0; second <= 60; ++second) {
            QVERIFY(tick());
            QCOMPARE(told, QList<int>{int(CLiveViewRules::WaitNotice::LoginRefused)});
        }
        QVERIFY(opens.isEmpty());
        QVERIFY(!COnlineStateKeys::RefusalWords(f.store.store.get(), dev).isEmpty());

        // The operator's Modify with the new password: the device is logged in again.
        f.store.store->UpdateDevice(dev, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_ONLINE; });
        f.store.SetLogin(dev, 115, 2);
        QVERIFY(tick());
        QCOMPARE(told, QList<int>{int(CLiveViewRules::WaitNotice::Connecting)});
        QCOMPARE(opens.size(), 1);
        const InnerMsgCodec::OpenChannel reopen = InnerMsgCodec::DecodeOpenChannel(opens.first());
        QCOMPARE(QList<int>({reopen.deviceId, reopen.channel, reopen.family, reopen.windowCode}),
                 QList<int>({dev, channel, opener, address}));
        f.window.calls.clear();
        f.handle->OnLogicMsgNotify(InnerMsgCodec::Encode(opened));
        QVERIFY(!w->bReconnect);
        QCOMPARE(QList<int>({w->nPlayStatus, w->nDevId, w->nChannel, w->nPlayType}),
                 QList<int>({1, dev, channel, opener}));
        QVERIFY(f.window.calls.contains(QStringLiteral("message %1 0 ").arg(address)));
        QVERIFY(!tick());
    }

    // Two windows of one channel reopen it once.
    void reconnectOnePerChannel()
    {
        for (int w : {0, 3}) {
            CPlayWndInfo* r = f.Play(0, w, 10, 1);
            r->bReconnect = true;
        }
        CPlayWndInfo* other = f.Play(0, 5, 10, 2);
        other->bReconnect = true;
        for (int c : {1, 2})
            f.store.store->SetChannelState(CLiveViewRules::ChannelKey(10, c), CHANNEL_LIVE_STATE());
        QVector<Inner_Msg_t> posts;
        QVERIFY(
            CLiveViewRules::ReconnectStep(0, f.ctx, f.store.store.get(), [&](Inner_Msg_t& m) { posts.append(m); }, {}));
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].IntAt(16), 1);
        QCOMPARE(posts[1].IntAt(16), 2);
        // Other pages are not this page's business.
        posts.clear();
        QVERIFY(!CLiveViewRules::ReconnectStep(2, f.ctx, f.store.store.get(), [&](Inner_Msg_t& m) { posts.append(m); },
                                               {}));
        QVERIFY(posts.isEmpty());
    }

    void streamChoice_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("showMode");
        QTest::addColumn<int>("sdk");
        QTest::addColumn<int>("addMethod");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("reopen");
        QTest::newRow("one window: main") << false << 1 << 1 << 0 << 0 << 1 << 1;
        QTest::newRow("six windows: main") << false << 3 << 1 << 0 << 0 << 1 << 1;
        QTest::newRow("nine windows: sub") << false << 5 << 1 << 0 << 0 << 2 << 1;
        QTest::newRow("channel of cloud device") << false << 1 << 1 << 3 << 0 << 2 << 0;
        QTest::newRow("channel of sdk 4 beats cloud") << false << 5 << 4 << 4 << 0 << 1 << 0;
        QTest::newRow("remote-control channel") << false << 5 << 1 << 0 << 4 << 1 << 0;
        QTest::newRow("camera sdk 4") << true << 5 << 4 << 0 << 0 << 1 << 0;
        QTest::newRow("camera cloud beats sdk 4") << true << 1 << 4 << 3 << 0 << 2 << 0;
        QTest::newRow("camera plain") << true << 6 << 1 << 0 << 0 << 2 << 1;
    }
    void streamChoice()
    {
        QFETCH(bool, camera);
        QFETCH(int, showMode);
        QFETCH(int, sdk);
        QFETCH(int, addMethod);
        QFETCH(int, channel);
        QFETCH(int, stream);
        QFETCH(int, reopen);
        const CLiveViewRules::StreamChoice c = CLiveViewRules::ChooseStream(camera, showMode, sdk, addMethod, channel,
                                                                            4);
        QCOMPARE(c.stream, stream);
        QCOMPARE(c.reopen, reopen);
    }

    void ptzGestures()
    {
        const int codes[] = {8, 0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
        for (int command = 0; command < 11; ++command)
            QCOMPARE(CLiveViewRules::PtzCode(command), codes[command]);
        QCOMPARE(CLiveViewRules::PtzCode(11), -1);
        QCOMPARE(CLiveViewRules::PtzCode(-1), -1);
    }

    void regionEnable()
    {
        CPlayWndInfo* w = f.Play(0, 2, 12, 0);
        QCOMPARE(CLiveViewRules::RegionMessage(*w, 2, {10, 10}, {50, 40}).IntAt(24), 1);
        QCOMPARE(CLiveViewRules::RegionMessage(*w, 2, {50, 10}, {10, 40}).IntAt(24), 0);
        QCOMPARE(CLiveViewRules::RegionMessage(*w, 2, {0, 0}, {0, 0}).IntAt(24), 0);
        QCOMPARE(CLiveViewRules::RegionMessage(*w, 2, {-5, 0}, {-1, 3}).IntAt(24), 1); // end below 0 counts as 0
        const Inner_Msg_t m = CLiveViewRules::RegionMessage(*w, 7, {11, 12}, {13, 14});
        QCOMPARE(m.code, InnerMsgCode::kZoom);
        QCOMPARE(m.IntAt(48), 7);
        QCOMPARE(m.IntAt(60), 11);
        QCOMPARE(m.IntAt(64), 12);
        QCOMPARE(m.IntAt(316), 13);
        QCOMPARE(m.IntAt(320), 14);
    }

    void snapshotNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("file");
        QTest::newRow("named") << QByteArray("Gate") << QByteArray("10.0.0.2") << 2 << 0
                               << "Gate_Channel_3-20240105_093000.jpg";
        QTest::newRow("bmp") << QByteArray("Gate") << QByteArray("10.0.0.2") << 0 << 1
                             << "Gate_Channel_1-20240105_093000.bmp";
        QTest::newRow("no name: the address")
            << QByteArray("") << QByteArray("10.0.0.2") << 0 << 0 << "10.0.0.2_Channel_1-20240105_093000.jpg";
        QTest::newRow("parent folders") << QByteArray("../../etc/cron.d/x") << QByteArray("a") << 0 << 0 << "";
        QTest::newRow("back slashes") << QByteArray("..\\..\\evil") << QByteArray("a") << 0 << 0 << "";
        QTest::newRow("address with a path") << QByteArray("") << QByteArray("/tmp/../x") << 0 << 0 << "";
        QTest::newRow("control characters") << QByteArray("a\nb\tc") << QByteArray("a") << 0 << 0 << "";
        QTest::newRow("very long") << QByteArray(63, 'z') << QByteArray("a") << 0 << 0 << "";
    }
    void snapshotNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, address);
        QFETCH(int, channel);
        QFETCH(int, picture);
        QFETCH(QString, file);
        DEVICE_INFO dev;
        qstrncpy(dev.DevName, name.constData(), sizeof dev.DevName);
        qstrncpy(dev.Adress, address.constData(), sizeof dev.Adress);
        const QString folder = QStringLiteral("/pictures/live");
        int format = -1;
        const QString path = CLiveViewRules::SnapshotFileName(
            folder, dev, channel, QDateTime(QDate(2024, 1, 5), QTime(9, 30)), picture, &format);
        QCOMPARE(format, picture);
        QVERIFY2(path.startsWith(folder + "/"), qPrintable(path));
        const QString base = path.mid(folder.size() + 1);
        if (!file.isEmpty())
            QCOMPARE(base, file);
        // Whatever the device is called, the file stays a plain name inside the folder.
        QVERIFY2(!base.contains('/') && !base.contains('\\') && !base.contains(".."), qPrintable(base));
        for (const QChar c : base)
            QVERIFY2(c.unicode() >= 0x20, qPrintable(base));
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        QVERIFY(base.size() < 120);
        QVERIFY(base.endsWith(picture ? ".bmp" : ".jpg"));
    }

    // A folder so deep that the path would not fit the capture message gives no path at all.
    void snapshotPathTooLong()
    {
        DEVICE_INFO dev;
        qstrncpy(dev.DevName, "Gate", sizeof dev.DevName);
        const QDateTime when(QDate(2024, 1, 5), QTime(9, 30));
        const QString fits = "/" + QString(210, QChar('p'));
        QVERIFY(!CLiveViewRules::SnapshotFileName(fits, dev, 0, when, 0, nullptr).isEmpty());
        QVERIFY(CLiveViewRules::SnapshotFileName("/" + QString(230, QChar('p')), dev, 0, when, 0, nullptr).isEmpty());
        QVERIFY(
            CLiveViewRules::SnapshotFileName("/" + QString(120, QChar(0x00e9)), dev, 0, when, 0, nullptr).isEmpty());
    }
};

QTEST_MAIN(TestLiveViewRules)
#include "test_liveviewrules.moc"

#include "mainwindowfixture.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "data/alarmeventconfig.h"
#include "mainwindow/guicenter.h"
#include "widgets/deviceconfigpagecalls.h"
#include "widgets/organizationsignals.h"
#include "widgets/playbackpagecalls.h"

#include <QtTest>

using namespace mwfixture;

namespace {
// Where a message arrived, in arrival order, from every receiver the window can hand it to.
QStringList& Arrivals()
{
    // One list for the whole run, made on first use and handed out by reference, so the receivers
    // append to the same object that Check clears and compares.
    static QStringList list;
    return list;
}

// The playback and remote configuration pages, reduced to the calls the window makes on them.
class RecordingPage : public QWidget, public CPlaybackPageCalls, public CDeviceConfigPageCalls
{
public:
    RecordingPage() = default;
    // Neutral answers for what the window may ask a page. They add nothing to Arrivals, so a
    // question asked on the way does not disturb a row.
    QStringList UnfinishedDownloads() const override { return {}; }
    QStringList DeviceDownloads(int, bool) const override { return {}; }
    void SelectDevice(int) override {}
    int MoveConfigWindow(bool) override { return 0; }
    // Only the sequence number is noted, so the remote get and set rows prove which reply arrived
    // but not the values that came with it.
    void OnGetParamAck(int seq, int, int, int) override { Arrivals() << QStringLiteral("config-page get %1").arg(seq); }
    void OnSetParamAck(int seq, int, int, int) override { Arrivals() << QStringLiteral("config-page set %1").arg(seq); }
    int OnPlaybackAck(Inner_Msg_t request, Inner_Msg_t reply) override
    {
        // The first number comes from the request and the second from the reply, so the text
        // matches only if the page was given the right pair.
        Arrivals() << QStringLiteral("playback-page ack %1/%2").arg(request.seqId).arg(reply.code);
        return 0;
    }
    void OnPlaybackNotify(Inner_Msg_t msg) override
    {
        Arrivals() << QStringLiteral("playback-page notify %1").arg(msg.code);
    }
    void ShowWndMessage(int window, QString) override
    {
        // The window number is kept because the dispatcher has to work it out from a decode port;
        // the text shown is not checked.
        Arrivals() << QStringLiteral("playback-page window %1").arg(window);
    }
    // These calls are not noted: a message that ended in one of them would look like one that
    // reached nobody.
    void ShowWndText(int, QString) override {}
    void ResetWndBtnStatus(int) override {}
    void FlushDownLoadStatus(ulong, int, const QString&) override {}
};

// Stands in for the device handle and notes replies and notifications with different words, so a
// notification handled as a reply fails its row.
struct DeviceHandle : CRequestHandles::Device
{
    void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) override
    {
        Arrivals() << QStringLiteral("device-handle ack %1/%2").arg(request.seqId).arg(reply.code);
    }
    void OnLogicMsgNotify(const Inner_Msg_t& msg) override
    {
        Arrivals() << QStringLiteral("device-handle notify %1").arg(msg.code);
    }
    // Actions on the login list are accepted and not noted; the rows are about where messages
    // arrive.
    void AutoLoginDevice(int) override {}
    void CloseDeviceAndLogout(int, int, int) override {}
    void RemoveFromLoginList(int) override {}
    void RefreshLoginEntry(int) override {}
};

// Takes replies only. Its texts start with another word than the device handle's, since both are
// handed codes from the configure range.
struct ConfigureHandle : CRequestHandles::Configure
{
    void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) override
    {
        Arrivals() << QStringLiteral("config-handle ack %1/%2").arg(request.seqId).arg(reply.code);
    }
};

// Notes the code alone. The login state row expects it next to the device handle, the alarm event
// row expects it alone.
struct AlarmHandle : CRequestHandles::Alarm
{
    void PushAlarmMessage(const Inner_Msg_t& msg) override
    {
        Arrivals() << QStringLiteral("alarm-handle %1").arg(msg.code);
    }
    void Stop() override {}
};

// The window has no parent, so the returned pointer is its only owner and the moment it is
// destroyed is up to the test.
std::unique_ptr<FatherTabWidget> MakeWindow()
{
    return std::make_unique<FatherTabWidget>(nullptr, QuietServices());
}

constexpr int kDevice = 10;
// The channel the active live window shows, and the default first argument of the notification
// rows. kChannel + 1 therefore stands for a channel that window does not show.
constexpr int kChannel = 2;
// Appears in the expected texts of replies, for example "config-page get 777", and so shows that
// the request's number came through.
constexpr int kRequestSeq = 777;
constexpr int kPlaybackWindowPort = 75; // decode ports from here on belong to playback windows
constexpr int kLiveWindowId = 4242;     // the live window's id, named by the decode-password notice

using namespace InnerMsgCode;
} // namespace

// Every reply and notification the logic modules send goes through the window's real
// dispatcher; the test reads where it arrived. A message sent to the wrong receiver, to two
// receivers, or dropped fails its row.
class TestMessageRoutes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Setup();
        // Has to be set before the pages are asked for further down, or they would not be
        // RecordingPage objects and the page routes would leave no trace.
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            if (type == TAB_PLAYBACK || type == TAB_DEVICE_CFG)
                return new RecordingPage;
            return new CPlainPage(type, screen);
        });
        FreshData();
        // Registered before the window is made and taken back only after it is gone, so the window
        // does not live without its handles except where a test removes one on purpose.
        CRequestHandles::SetDevice(&m_device);
        CRequestHandles::SetConfigure(&m_configure);
        CRequestHandles::SetAlarm(&m_alarm);
        m_window = MakeWindow();
        FatherTabWidget* w = m_window.get();
        // Connects any signal of the window to a slot without parameters, which Qt allows whatever
        // the signal carries; only the name is noted. The name is captured by value because the
        // parameter ends with the call, and the window as context object ends the connection with
        // it.
        auto note = [w](auto signal, const QString& name) {
            QObject::connect(w, signal, w, [name] { Arrivals() << name; });
        };
        note(&FatherTabWidget::sig_ptzOnLogicMsgAck, QStringLiteral("ptz"));
        note(&FatherTabWidget::sig_ChangeDevInfoResult, QStringLiteral("lan-change"));
        note(&FatherTabWidget::sig_ChangeOverNetDevInfoResult, QStringLiteral("lan-change-over-net"));
        note(&FatherTabWidget::sig_UpgradeResult, QStringLiteral("upgrade"));
        note(&FatherTabWidget::sig_searchResult, QStringLiteral("lan-search"));
        note(&FatherTabWidget::sig_setVoice, QStringLiteral("voice"));
        note(&FatherTabWidget::sig_setColor, QStringLiteral("color"));
        note(&FatherTabWidget::sig_NuvoResult, QStringLiteral("cloud"));
        note(&FatherTabWidget::sig_DevStutasResult, QStringLiteral("cloud-device-state"));
        note(&FatherTabWidget::sig_ReplayChange, QStringLiteral("replay-change"));
        note(&FatherTabWidget::sig_ReplayPos, QStringLiteral("replay-pos"));
        note(&FatherTabWidget::sig_CirLoginResult, QStringLiteral("cirrus-login"));
        // This signal comes from a singleton that is not the window. Naming the window as context
        // object still removes the connection when the window is destroyed.
        QObject::connect(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_UpdateDevice, w,
                         [] { Arrivals() << QStringLiteral("update-device"); });
        note(&FatherTabWidget::sig_InsertAlarmInfo, QStringLiteral("alarm-log"));
        note(&FatherTabWidget::sig_InsertOperateInfo, QStringLiteral("operate-log"));
        note(&FatherTabWidget::sig_showTipMessage, QStringLiteral("tip"));
        note(&FatherTabWidget::sig_SetWndMessage, QStringLiteral("live-window-message"));
        // The pages the window hands messages to exist, as after the user opened them.
        QVERIFY(CGuiCenter::GetInstance()->GetPlaybackPage());
        QVERIFY(CGuiCenter::GetInstance()->GetDeviceConfigPage());

        // The live window on screen 0 that shows the channel, active and with sound on, and a
        // channel in instant replay.
        CAppContext* ctx = CAppContext::GetInstance();
        // Window 3 of screen 0 shows device 10, channel 2. The volume and colour rows compare
        // against this channel, and the live decode password row is found by the window id set
        // here.
        CPlayWndInfo* wnd = ctx->GetLiveWndInfo(0, 3);
        wnd->nState = 1;
        wnd->nDevId = kDevice;
        wnd->nChannel = kChannel;
        wnd->bSoundOn = true;
        wnd->nNativeWnd = kLiveWindowId;
        ctx->nActiveLiveScreen = 0;
        ctx->nActiveLiveWnd[0] = 3;
        // The key reads "10:2". The replay notices name the same device and channel, so they find
        // a channel that is in instant replay.
        COrganizationData::GetInstance()->SetInstantPlayback(
            QByteArray::number(kDevice) + ':' + QByteArray::number(kChannel), true, 3);
    }
    void cleanupTestCase()
    {
        // The window goes first, so nothing can be dispatched to a handle that is no longer
        // registered. The handles are members of this object registered by plain pointer, so the
        // pointers are cleared before the object ends.
        m_window.reset();
        CRequestHandles::SetDevice(nullptr);
        CRequestHandles::SetConfigure(nullptr);
        CRequestHandles::SetAlarm(nullptr);
    }

    // Each row is a reply code and the texts expected in order; an empty list means the reply must
    // reach nobody. Gaps inside a range and the first code behind it are rows too, so a range
    // check that is too wide fails.
    void replies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("arrivals");
        const QString dev = QStringLiteral("device-handle ack %1/%2");
        const QString cfg = QStringLiteral("config-handle ack %1/%2");
        const QString play = QStringLiteral("playback-page ack %1/%2");
        auto row = [](const char* name, int code, const QStringList& where) { QTest::newRow(name) << code << where; };
        // Fills the sequence number first and the code second: for the device pattern and code c
        // the result is "device-handle ack 777/c".
        auto at = [](const QString& pattern, int code) { return QStringList{pattern.arg(kRequestSeq).arg(code)}; };
        // Live view: open, close, snapshot, record ... and the first and last codes it answers.
        for (int code : {kRealPlayFirst, kRealPlayFirst + 1, kRealPlayFirst + 2, kRealPlayFirst + 4, kRealPlayFirst + 5,
                         kRealPlayFirst + 6, kRealPlayFirst + 7})
            row(qPrintable(QStringLiteral("live %1").arg(code)), code, at(dev, code));
        // The one offset from 0 to 7 that the loop above leaves out.
        row("live unanswered", kRealPlayFirst + 3, {});
        row("live past range", kRealPlayFirst + 8, {});
        row("login", kLoginDevice, at(dev, kLoginDevice));
        row("login other", kLoginFirst + 1, {});
        for (int code : {kConfigureFirst, kConfigureFirst + 5, kConfigureFirst + 7, kConfigureFirst + 9})
            row(qPrintable(QStringLiteral("ptz %1").arg(code)), code, QStringList{QStringLiteral("ptz")});
        row("ptz gap", kConfigureFirst + 6, {});
        // From here the configure range splits by single codes: offsets 10 and 11 go to the
        // configuration page, 20 to the device handle, 22, 23 and 25 to signals of the window, and
        // those in the loop below to the configure handle.
        row("remote get", kConfigureFirst + 10, {QStringLiteral("config-page get %1").arg(kRequestSeq)});
        row("remote set", kConfigureFirst + 11, {QStringLiteral("config-page set %1").arg(kRequestSeq)});
        for (int code : {kConfigureFirst + 12, kConfigureFirst + 13, kConfigureFirst + 14, kConfigureFirst + 19,
                         kConfigureFirst + 21})
            row(qPrintable(QStringLiteral("configure %1").arg(code)), code, at(cfg, code));
        row("configure gap", kConfigureFirst + 24, {});
        // Lies inside the configure range but belongs to the device handle, so a range check alone
        // would send it to the wrong place.
        row("device time", kConfigureFirst + 20, at(dev, kConfigureFirst + 20));
        row("change device", kConfigureFirst + 22, {QStringLiteral("lan-change")});
        row("change over net", kConfigureFirst + 23, {QStringLiteral("lan-change-over-net")});
        row("upgrade", kConfigureFirst + 25, {QStringLiteral("upgrade")});
        row("configure unanswered", kConfigureFirst + 24, {});
        row("talk open", kTalkFirst, at(dev, kTalkFirst));
        row("talk close", kTalkFirst + 1, at(dev, kTalkFirst + 1));
        row("talk router close", kTalkCloseDevice, {});
        for (int code : {kPlaybackFirst, kPlaybackFirst + 2, kPlaybackFirst + 4})
            row(qPrintable(QStringLiteral("playback %1").arg(code)), code, at(play, code));
        row("playback past range", kPlaybackFirst + 5, {});
    }
    void replies()
    {
        QFETCH(int, code);
        QFETCH(QStringList, arrivals);
        Inner_Msg_t request;
        request.code = code;
        request.kind = MSG_KIND_REQUEST;
        request.seqId = kRequestSeq;
        request.deviceId = kDevice;
        // Starting from a copy keeps code, sequence number and device the same as in the request;
        // only the kind tells the two apart.
        Inner_Msg_t reply = request;
        reply.kind = MSG_KIND_REPLY;
        // The request is passed by address. It lives in this function until Check has returned,
        // and so also through the wait for queued deliveries.
        Check([&] { m_window->DispatchInnerMessage(reply, &request); }, arrivals);
    }

    // A notification of device kDevice as its sender builds it: `first` is the channel (the decode
    // port for a decode password), `second` the type of a log line.
    static Inner_Msg_t Notice(int code, int first, int second)
    {
        using namespace InnerMsgCodec;
        switch (code) {
        case NOTIFY_OPEN_RESULT: return Encode(OpenResult{kDevice, first});
        // The first field is the id of a handle context, as armingReportFreesItsContext fills it,
        // so here the row's first argument is not used as a channel.
        case NOTIFY_ARMING_REPORT: return Encode(ArmingReport{first, 1});
        case NOTIFY_ALARM_EVENT: return Encode(AlarmEvent{kDevice, first, 1, 1});
        // Three codes share one payload type, so the code itself is passed on; the replay and
        // login codes below do the same.
        case NOTIFY_STREAM_BROKEN:
        case NOTIFY_STREAM_STALLED:
        case NOTIFY_STREAM_RESUMED: return Encode(StreamNotice{code, kDevice, first});
        case NOTIFY_LOG_RECORD: return Encode(LogNotice{kDevice, first, second, 0, 0, "notice"});
        case NOTIFY_RECORD_FILE_CLOSED: return Encode(RecordClosed{kDevice, first, 0, 0, 0, 0, "notice", "folder"});
        case NOTIFY_TIP_TEXT: return Encode(TipText{kDevice, first, 14, 0, 0, "notice"});
        case NOTIFY_WINDOW_VOLUME: return Encode(WindowVolume{kDevice, first, 50});
        case NOTIFY_WINDOW_COLOR: return Encode(WindowColor{kDevice, first});
        case NOTIFY_DECODE_PASSWORD: return Encode(DecodePasswordNotice{first, kLiveWindowId});
        // Takes neither argument: the event always names the same device, and its row checks the
        // route only.
        case NOTIFY_PLAYBACK_EVENT: return Encode(PlaybackEvent{kEventProgress, kRemoteFile, kDevice});
        case NOTIFY_LAN_SEARCH_RESULT: return Encode(LanSearchResult{0, 1, 0});
        case NOTIFY_REPLAY_STARTED:
        case NOTIFY_REPLAY_ENDED:
        case NOTIFY_REPLAY_NO_FILE:
        case NOTIFY_REPLAY_PROGRESS: return Encode(ReplayNotice{code, kDevice, first});
        case NOTIFY_LOGIN_STATE:
        case NOTIFY_LOGIN_INFO_CHANGED:
        case NOTIFY_ONLINE_STATE: return Encode(DeviceState{code, kDevice});
        }
        // A range cannot be written as a case label, so the cloud codes are tested here, together
        // with two codes outside that test which use the same payload.
        if ((code >= NOTIFY_CLOUD_FIRST && code <= NOTIFY_CLOUD_DEVICE_STATE) || code == NOTIFY_P2P_IMPORT_RESULT
            || code == NOTIFY_CIRRUS_LOGIN_RESULT)
            return Encode(CloudResult{code});
        // No payload: the disk warning, codes nobody takes.
        Inner_Msg_t m;
        // The disk warning, code 0 and the code after the last known one end here. The kind must
        // be set by hand, as no encoder does it.
        m.code = code;
        m.kind = MSG_KIND_NOTIFY;
        m.deviceId = kDevice;
        return m;
    }

    void notifications_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("arg1");
        QTest::addColumn<int>("arg2");
        QTest::addColumn<QStringList>("arrivals");
        // Most rows need no arguments: the defaults name the channel of the active live window and
        // a second argument of 0. Only the log rows pass a second one, and must then spell out the
        // channel before it.
        auto row = [](const char* name, int code, const QStringList& where, int arg1 = kChannel, int arg2 = 0) {
            QTest::newRow(name) << code << arg1 << arg2 << where;
        };
        auto dev = [](int code) { return QStringLiteral("device-handle notify %1").arg(code); };
        for (int code : {NOTIFY_OPEN_RESULT, NOTIFY_ARMING_REPORT, NOTIFY_STREAM_BROKEN, NOTIFY_STREAM_STALLED,
                         NOTIFY_STREAM_RESUMED, NOTIFY_DISK_LOW})
            row(qPrintable(QStringLiteral("device %1").arg(code)), code, {dev(code)});
        // The alarm handle lets go of the alarms of a session that ended or began anew.
        row("login state", NOTIFY_LOGIN_STATE,
            {dev(NOTIFY_LOGIN_STATE), QStringLiteral("alarm-handle %1").arg(NOTIFY_LOGIN_STATE)});
        // Two receivers get this message. The lists are compared in order, so the device handle
        // has to be served before the tip is shown.
        row("record file closed", NOTIFY_RECORD_FILE_CLOSED, {dev(NOTIFY_RECORD_FILE_CLOSED), QStringLiteral("tip")});
        row("tip text", NOTIFY_TIP_TEXT, {dev(NOTIFY_TIP_TEXT), QStringLiteral("tip")});
        row("alarm event", NOTIFY_ALARM_EVENT, {QStringLiteral("alarm-handle %1").arg(NOTIFY_ALARM_EVENT)});
        // The same code goes to two logs depending on its type: 3 is expected in the alarm log and
        // 10, in the next row, in the operation log.
        row("alarm log", NOTIFY_LOG_RECORD, {QStringLiteral("alarm-log")}, kChannel, 3);
        row("operation log", NOTIFY_LOG_RECORD, {QStringLiteral("operate-log")}, kChannel, 10);
        row("playback event", NOTIFY_PLAYBACK_EVENT,
            {QStringLiteral("playback-page notify %1").arg(NOTIFY_PLAYBACK_EVENT)});
        row("lan search", NOTIFY_LAN_SEARCH_RESULT, {QStringLiteral("lan-search")});
        row("volume of the active window", NOTIFY_WINDOW_VOLUME, {QStringLiteral("voice")});
        // Channel 3 is not the one the active window shows, so its volume must not reach the sound
        // control.
        row("volume of another channel", NOTIFY_WINDOW_VOLUME, {}, kChannel + 1);
        // Port 7 lies below 75, so the notice is for a live window, which is found by the id 4242
        // it carries.
        row("decode password live", NOTIFY_DECODE_PASSWORD, {QStringLiteral("live-window-message")}, 7);
        // Port 77 is 75 + 2, so the playback page must be told window 2. The notice still carries
        // the live window's id, which must not win over the port.
        row("decode password playback", NOTIFY_DECODE_PASSWORD, {QStringLiteral("playback-page window 2")},
            kPlaybackWindowPort + 2);
        row("online state", NOTIFY_ONLINE_STATE, {QStringLiteral("update-device")});
        row("colour of the active window", NOTIFY_WINDOW_COLOR, {QStringLiteral("color")});
        row("colour of another channel", NOTIFY_WINDOW_COLOR, {}, kChannel + 1);
        row("cloud first", NOTIFY_CLOUD_FIRST, {QStringLiteral("cloud")});
        row("cloud last", NOTIFY_CLOUD_LAST, {QStringLiteral("cloud")});
        row("cloud device state", NOTIFY_CLOUD_DEVICE_STATE, {QStringLiteral("cloud-device-state")});
        // The four replay rows split three ways: started and ended report a change, progress a
        // position, and a missing file only a tip.
        row("replay state", NOTIFY_REPLAY_STARTED, {QStringLiteral("replay-change")});
        row("replay ended", NOTIFY_REPLAY_ENDED, {QStringLiteral("replay-change")});
        row("replay no file", NOTIFY_REPLAY_NO_FILE, {QStringLiteral("tip")});
        row("replay progress", NOTIFY_REPLAY_PROGRESS, {QStringLiteral("replay-pos")});
        row("p2p import", NOTIFY_P2P_IMPORT_RESULT, {QStringLiteral("tip")});
        row("cirrus login", NOTIFY_CIRRUS_LOGIN_RESULT, {QStringLiteral("cirrus-login")});
        // One past the last code handled, to show that an unknown notification is dropped quietly.
        row("unknown", NOTIFY_CIRRUS_LOGIN_RESULT + 1, {});
        row("zero", 0, {});
    }
    void notifications()
    {
        QFETCH(int, code);
        QFETCH(int, arg1);
        QFETCH(int, arg2);
        QFETCH(QStringList, arrivals);
        const Inner_Msg_t msg = Notice(code, arg1, arg2);
        // Checks the encoder before the route: a message built with another code would test a
        // different row's path.
        QCOMPARE(msg.code, code);
        Check([&] { m_window->DispatchInnerMessage(msg); }, arrivals);
    }

    // A reply whose request copy is gone reaches nobody.
    void replyWithoutRequestIsDropped()
    {
        Inner_Msg_t reply;
        reply.code = kRealPlayFirst;
        reply.kind = MSG_KIND_REPLY;
        // With nothing expected, the wait in Check is satisfied at once; what proves the drop is
        // the event processing after it, which finds the list still empty.
        Check([&] { m_window->DispatchInnerMessage(reply, nullptr); }, {});
    }

    // An arming report's handle context is freed when the report's call is done, whether a
    // device handle took it or none was there to.
    void armingReportFreesItsContext_data()
    {
        QTest::addColumn<bool>("withHandle");
        QTest::newRow("device handle") << true;
        QTest::newRow("no device handle") << false;
    }
    void armingReportFreesItsContext()
    {
        QFETCH(bool, withHandle);
        CAppContext* ctx = CAppContext::GetInstance();
        HANDLE_CONTEXT context;
        context.config = std::make_shared<CAlarmEventConfig>(uint16_t(1));
        const int id = ctx->AddHandleContext(context);
        // Counted after the context was added, so before - 1 is the count without it: with no
        // other context, before is 1 and the test waits for 0.
        const int before = ctx->HandleContextCount();
        if (!withHandle)
            CRequestHandles::SetDevice(nullptr);
        // Runs on every way out, also when a failed comparison returns early, so later tests find
        // the device handle again. In the row that keeps the handle it sets the same pointer once
        // more.
        auto restore = qScopeGuard([this] { CRequestHandles::SetDevice(&m_device); });
        Check(
            [&] {
                m_window->DispatchInnerMessage(InnerMsgCodec::Encode(InnerMsgCodec::ArmingReport{id, 1}));
            },
            withHandle ? QStringList{QStringLiteral("device-handle notify %1").arg(NOTIFY_ARMING_REPORT)}
                       : QStringList{});
        // Polled because the context need not be gone the moment the dispatch returns.
        QTRY_COMPARE_WITH_TIMEOUT(ctx->HandleContextCount(), before - 1, 10000);
        HANDLE_CONTEXT left;
        // The count alone could fall because some other context went. Asking for this id and being
        // refused shows that it was this one.
        QCOMPARE(ctx->TakeHandleContext(id, left), -1);
    }

private:
    // The comparisons in here return from Check only, so the calling test goes on after a failure,
    // which is still recorded.
    void Check(const std::function<void()>& send, const QStringList& expected)
    {
        // Drops whatever an earlier row or the set-up left behind, so only what this send causes
        // is compared.
        Arrivals().clear();
        send();
        // Part of the routes are queued to the GUI thread: wait for what must arrive, then let
        // anything queued behind it run before checking that nothing more came.
        QTRY_COMPARE_WITH_TIMEOUT(Arrivals().size(), expected.size(), 10000);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // The wait above looked at the number of arrivals only; this compares their texts and
        // order.
        QCOMPARE(Arrivals(), expected);
    }

    // Declared before the window, so they are destroyed after it should the window still be there
    // when this object ends.
    DeviceHandle m_device;
    ConfigureHandle m_configure;
    AlarmHandle m_alarm;
    std::unique_ptr<FatherTabWidget> m_window;
};

// The window and its pages are widgets and need a full application object, which the guiless
// variant of this macro does not make.
QTEST_MAIN(TestMessageRoutes)
#include "test_messageroutes.moc"

// The alarm video pop-up offscreen against the fixture store: what an alarm opens, re-arms,
// replaces and closes through a real device handle whose main-window side records the posted
// messages, its labels, sound and boxes, the stay timer on a fake monotonic clock, alarms handed
// over from another thread, and the device handle's linkage step that brings the pop-up up.
#include <QtTest>

#include "handlefixture.h"
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "data/alarmeventconfig.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "media/videowidget.h"
#include "pages/event/alarmstaytimes.h"
#include "pages/event/alarmvideodlg.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixcell.h"
#include "quadrix/quadrixdrawing.h"

#include <QCheckBox>
#include <QLabel>
#include <QThread>

#include <memory>

namespace {

ALARM_LINK_POLICY Policy(int device, int channel, int window, int stay, int preset = 0, int stream = 1, int decoder = 0)
{
    ALARM_LINK_POLICY p;
    p.DevID = device;
    p.Channel = qint16(channel);
    p.window = qint16(window);
    p.stayTime = stay;
    p.Prepoint = qint16(preset);
    p.Stream = stream;
    p.Decoder = decoder;
    p.DecoderChanner = decoder ? 3 : 0;
    return p;
}

std::unique_ptr<CAlarmEventConfig> Config(std::initializer_list<ALARM_LINK_POLICY> policies, int capture = 0,
                                          int sound = 0)
{
    auto cfg = std::make_unique<CAlarmEventConfig>(0);
    cfg->Open = 1;
    cfg->Capture = qint16(capture);
    cfg->Sound = qint16(sound);
    cfg->WndCount = 9;
    for (const ALARM_LINK_POLICY& p : policies)
        cfg->AddPolicy(p);
    return cfg;
}

// The main window's side that also keeps what the linkage step asks of it.
struct LinkWindow : handlefixture::FakeWindow
{
    QStringList linkage;
    void ShowAlarmVideoDlg() override { linkage << QStringLiteral("show"); }
    void ShowAlarm(int d, int c, int t, std::shared_ptr<const CAlarmEventConfig> cfg) override
    {
        linkage << QStringLiteral("alarm %1 %2 %3 %4").arg(d).arg(c).arg(t).arg(cfg ? cfg->PolicyCount() : -1);
    }
};

} // namespace

class TestAlarmVideo : public QObject
{
    Q_OBJECT

    handlefixture::Store m_store;
    LinkWindow m_window;
    std::unique_ptr<CDeviceHandle> m_handle;
    std::unique_ptr<CConfigureHandle> m_configure;
    std::unique_ptr<CAlarmVideoDlg> m_dlg;
    qint64 m_clock = 0;
    QStringList m_sounds;
    int m_cleanups = 0;
    QList<QPair<QWidget*, bool>> m_videoModes; // what the grid asked of its drawing widgets

    CAppContext* Ctx() const { return CAppContext::GetInstance(); }
    CPlayWndInfo* Rec(int w) const { return Ctx()->GetAlarmWndInfo(w); }
    QString Label(const char* name) const { return m_dlg->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QCheckBox* Box(const char* name) const { return m_dlg->findChild<QCheckBox*>(QString::fromLatin1(name)); }

    CAlarmVideoEnv Env()
    {
        CAlarmVideoEnv env;
        env.store = m_store.store.get();
        env.handle = m_handle.get();
        env.configure = m_configure.get();
        env.clockMs = [this] { return m_clock; };
        env.now = [] { return QStringLiteral("2024-03-01 08:00:00 "); };
        env.playSound = [this](const QString& path) { m_sounds << path; };
        env.connectMainWindow = [](CAlarmVideoDlg*) {};
        return env;
    }

    // The stream of an alarm window was opened (the logic layer's answer).
    void Confirm(int device, int channel, int window)
    {
        m_handle->OnLogicMsgNotify(
            InnerMsgCodec::Encode(InnerMsgCodec::OpenResult{device, channel, 0, window, PLAY_TYPE_ALARM}));
    }
    void TickAt(qint64 ms)
    {
        m_clock = ms;
        m_dlg->slot_timerOut();
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QVERIFY(m_store.Load());
        m_handle = std::make_unique<CDeviceHandle>(&m_window, m_store.store.get(), Ctx());
        m_configure = std::make_unique<CConfigureHandle>(&m_window, m_store.store.get());
        m_handle->SetCleanupStarter([this] { ++m_cleanups; });
        QuadrixDrawing::Seam seam;
        seam.create = [](QWidget* parent) { return new QWidget(parent); };
        seam.enableRefresh = [this](QWidget* w, bool enable) { m_videoModes.append({w, enable}); };
        seam.reset = [this](QWidget* w) { m_videoModes.append({w, true}); };
        QuadrixDrawing::SetSeam(seam);
    }

    void init()
    {
        handlefixture::ResetContext(Ctx());
        m_store.SetLogin(10, 77, 2);
        m_store.SetLogin(12, 78, 2);
        m_store.SetLogin(14, 0, 1);
        for (int device : {10, 14})
            m_store.store->UpdateDevice(device, [](DEVICE_INFO& d) { d.bIp = 0; });
        Ctx()->bAlarmSound = true;
        Ctx()->bPopDialog = true;
        m_window.posted.clear();
        m_window.calls.clear();
        m_window.linkage.clear();
        m_sounds.clear();
        m_cleanups = 0;
        m_clock = 1000;
        m_dlg = std::make_unique<CAlarmVideoDlg>(nullptr, Env());
        m_videoModes.clear();
    }

    void cleanup()
    {
        m_dlg.reset();
        Inner_Msg_t dropped;
        for (int id = 0; id < 100000 && m_handle->DeferredCount() > 0; ++id)
            m_handle->TakeDeferredRequest(id, &dropped);
    }

    void builtHiddenWithItsGrid()
    {
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->Grid()->WindowCount(), CAlarmVideoDlg::kWindows);
        QCOMPARE(m_dlg->Grid()->ShowWndNo(), 4);
        // Alarm pictures keep their own aspect, as the live view shows them at its "Original" scale.
        for (int w = 0; w < CAlarmVideoDlg::kWindows; ++w)
            QCOMPARE(m_dlg->Grid()->getScaseType(w), SCASE_ORIGINAL);
        QVERIFY(m_dlg->windowFlags().testFlags(Qt::Window | Qt::FramelessWindowHint));
        QCOMPARE(m_dlg->size(), QSize(1024, 768));
        // Every alarm window record is bound to its grid cell (by the cell's window id; the
        // cells of this test are plain widgets, which have none).
        for (int w : {0, 37, 74}) {
            const auto* video = qobject_cast<CVideoWidget*>(m_dlg->Grid()->GetHWND(w));
            QCOMPARE(Rec(w)->nNativeWnd, video ? quint64(video->WindowId()) : quint64(0));
            QCOMPARE(Rec(w)->nWndType, 2);
        }
        QVERIFY(!m_dlg->Title().contains(QLatin1Char('.')));
    }

    // The pop-up's grid builds the windows its split shows; an alarm linked to a window off the
    // split builds that window, whose record then names its drawing widget in the open.
    void windowsBuiltAsAlarmsNeedThem()
    {
        const QuadrixDrawing::Seam plain = QuadrixDrawing::Current();
        QuadrixDrawing::Seam video = plain;
        video.create = [](QWidget* parent) -> QWidget* { return new CVideoWidget(parent); };
        QuadrixDrawing::SetSeam(video);
        const auto restore = qScopeGuard([plain] { QuadrixDrawing::SetSeam(plain); });
        m_dlg.reset();
        m_dlg = std::make_unique<CAlarmVideoDlg>(nullptr, Env());
        const auto cells = [this] { return int(m_dlg->findChildren<CQuadrixCell*>().size()); };
        QCOMPARE(cells(), 4);
        QCOMPARE(Rec(30)->nNativeWnd, quint64(0));
        QVERIFY(Rec(2)->nNativeWnd != 0);

        auto cfg = Config({Policy(10, 1, 30, 20)});
        cfg->WndCount = 4;
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 1, cfg.get()), 0);
        QCOMPARE(cells(), 5);
        QVERIFY(m_dlg->Grid()->IsBuilt(30));
        const auto* drawing = qobject_cast<CVideoWidget*>(m_dlg->Grid()->GetHWND(30));
        QVERIFY(drawing);
        QCOMPARE(Rec(30)->nNativeWnd, quint64(drawing->WindowId()));
        const QVector<Inner_Msg_t> opens = m_window.Codes(InnerMsgCode::kOpenChannel);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(InnerMsgCodec::DecodeOpenChannel(opens.first()).windowId, drawing->WindowId());
        m_dlg.reset();
    }

    // What one policy posts: an open for a logged-in device, a login with the open kept for a
    // logged-out one, the stream a cloud device is held to, the preset call, the wall link.
    void policyRequests_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("addMethod");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("decoder");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("deferred");
        QTest::newRow("logged in") << 10 << 0 << 2 << 0 << 0 << QList<int>{160} << 1 << 0;
        QTest::newRow("logged in with preset") << 10 << 0 << 2 << 5 << 0 << QList<int>{160, 261} << 1 << 0;
        QTest::newRow("logged out: login, open kept") << 14 << 0 << 3 << 0 << 0 << QList<int>{202} << 1 << 1;
        QTest::newRow("cloud device: second stream") << 10 << 4 << 2 << 0 << 0 << QList<int>{160} << 2 << 0;
        QTest::newRow("no such window: wall link only") << 10 << 0 << 75 << 5 << 40 << QList<int>{269} << 0 << 0;
        QTest::newRow("wall link after the open") << 10 << 0 << 1 << 0 << 40 << QList<int>{160, 269} << 1 << 0;
    }
    void policyRequests()
    {
        QFETCH(int, device);
        QFETCH(int, addMethod);
        QFETCH(int, window);
        QFETCH(int, preset);
        QFETCH(int, decoder);
        QFETCH(QList<int>, codes);
        QFETCH(int, stream);
        QFETCH(int, deferred);
        m_store.store->UpdateDevice(device, [&](DEVICE_INFO& d) { d.bIp = addMethod; });
        auto cfg = Config({Policy(device, 1, window, 20, preset, 1, decoder)}, 1);
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 1, cfg.get()), 0);
        QCOMPARE(m_window.CodeList(), codes);
        QCOMPARE(m_handle->DeferredCount(), deferred);
        if (codes.contains(160)) {
            const Inner_Msg_t open = m_window.Codes(InnerMsgCode::kOpenChannel).first();
            QCOMPARE(open.deviceId, device);
            QCOMPARE(open.arg1, 1);
            QCOMPARE(open.arg2, stream);
            QCOMPARE(open.arg3, int(PLAY_TYPE_ALARM));
            QCOMPARE(open.wndCode, window);
            QCOMPARE(open.arg4, 12); // motion's alarm code names the snapshot
            QCOMPARE(open.value, 1); // capture once open
            QCOMPARE(m_cleanups, 1); // room made for the picture
            QCOMPARE(Rec(window)->nPlayStatus, 1);
            QVERIFY(Rec(window)->IsChannel(device, 1));
        } else if (window < CAlarmVideoDlg::kWindows) {
            QCOMPARE(Rec(window)->nPlayStatus, 0); // opens only after the login
            const Inner_Msg_t login = m_window.Codes(InnerMsgCode::kLoginDevice).first();
            QVERIFY(login.contextId != 0);
            Inner_Msg_t kept;
            QCOMPARE(m_handle->TakeDeferredRequest(login.contextId, &kept), 0);
            QCOMPARE(kept.code, 160);
            QCOMPARE(kept.wndCode, window);
        }
        if (codes.contains(261)) {
            const Inner_Msg_t call = m_window.Codes(InnerMsgCode::kPtzFunction).first();
            QCOMPARE(QList<int>({call.deviceId, call.arg1, call.arg2, call.arg3}), QList<int>({device, 1, 11, preset}));
        }
        if (codes.contains(269)) {
            const Inner_Msg_t link = m_window.Codes(InnerMsgCode::kLinkVideoWall).first();
            QCOMPARE(QList<int>({link.deviceId, link.wndCode, link.arg7, link.value}),
                     QList<int>({decoder, device, 1, 3}));
        }
    }

    // The same channel in the same window again: the stream stays and its stay starts afresh; a
    // snapshot is asked instead of a new open. Another channel there: closed first, then opened.
    void sameWindowAgain()
    {
        auto first = Config({Policy(10, 1, 0, 10)});
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, first.get()), 0);
        Confirm(10, 1, 0);
        TickAt(1000);
        QVERIFY(m_dlg->StayTimes().Confirmed(0));
        m_window.posted.clear();

        m_clock = 9000;
        auto again = Config({Policy(10, 1, 0, 10)}, 1);
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, again.get()), 0);
        QCOMPARE(m_window.CodeList(), QList<int>{162});
        QCOMPARE(m_window.Codes(InnerMsgCode::kSnapshot).first().arg2, 11);
        TickAt(12500); // past the first stay, within the fresh one
        QCOMPARE(Rec(0)->nPlayStatus, 1);
        TickAt(20000);
        QCOMPARE(m_window.CodeList(), QList<int>({162, 152}));
        QCOMPARE(Rec(0)->nPlayStatus, 0);

        m_window.posted.clear();
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, first.get()), 0);
        auto other = Config({Policy(12, 3, 0, 10)});
        QCOMPARE(m_dlg->ShowAlarm(12, 3, 0, other.get()), 0);
        QCOMPARE(m_window.CodeList(), QList<int>({160, 152, 160}));
        QCOMPARE(m_window.Codes(InnerMsgCode::kCloseWindow).first().deviceId, 10);
        QVERIFY(Rec(0)->IsChannel(12, 3));
    }

    // The stay counts from the confirmed open: 10 s closes on the first tick more than 10 s on;
    // an open never confirmed is given up after the open limit; a window that went idle on its
    // own is forgotten without a close.
    void stayTimer()
    {
        auto cfg = Config({Policy(10, 1, 0, 10), Policy(12, 2, 1, 10), Policy(12, 5, 2, 10)});
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, cfg.get()), 0);
        m_window.posted.clear();
        Confirm(10, 1, 0);
        Confirm(12, 5, 2);
        TickAt(2000);
        Rec(2)->Reset(); // its stream broke: the handle reset it
        TickAt(12000);
        QCOMPARE(Rec(0)->nPlayStatus, 1);
        TickAt(13000);
        QCOMPARE(Rec(0)->nPlayStatus, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kCloseWindow).size(), 1);
        QCOMPARE(Rec(1)->nPlayStatus, 1); // unconfirmed, within the open limit
        TickAt(1000 + CAlarmStayTimes::kOpenLimitMs);
        QCOMPARE(Rec(1)->nPlayStatus, 1);
        TickAt(1000 + CAlarmStayTimes::kOpenLimitMs + 1);
        QCOMPARE(Rec(1)->nPlayStatus, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kCloseWindow).size(), 2);
        QCOMPARE(m_window.Codes(InnerMsgCode::kCloseWindow).last().arg2, 1);
        QVERIFY(!m_dlg->StayTimes().Tracked(2));
    }

    // The window shows video once the main window passes on its title (the open's confirmation),
    // not before; a close puts it back to the idle look. Titles of other window kinds are not ours.
    void videoOnConfirmation()
    {
        auto cfg = Config({Policy(10, 1, 3, 30)});
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, cfg.get()), 0);
        QWidget* drawing = m_dlg->Grid()->GetHWND(3);
        QVERIFY(!m_videoModes.contains({drawing, false}));
        m_dlg->slot_SetWindTitle(3, 0, QStringLiteral("a live window"));
        QVERIFY(!m_videoModes.contains({drawing, false}));
        QCOMPARE(m_dlg->Grid()->Title(3), QString());
        m_dlg->slot_SetWindTitle(3, 1, QStringLiteral("Cam A:CH2"));
        QCOMPARE(m_videoModes.last(), qMakePair(drawing, false));
        QCOMPARE(m_dlg->Grid()->Title(3), QStringLiteral("Cam A:CH2"));
        QVERIFY(m_dlg->StayTimes().Confirmed(3));
        m_dlg->slot_OnWndBtnClicked(3, BTN_CLOSE);
        QCOMPARE(m_videoModes.last(), qMakePair(drawing, true));
    }

    // The window's close button closes it; a click on an idle window posts nothing.
    void closeButton()
    {
        auto cfg = Config({Policy(10, 1, 4, 30)});
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, cfg.get()), 0);
        m_dlg->slot_OnWndBtnClicked(4, BTN_SNAPSHOT);
        QCOMPARE(Rec(4)->nPlayStatus, 1);
        m_dlg->slot_OnWndBtnClicked(4, BTN_CLOSE);
        QCOMPARE(Rec(4)->nPlayStatus, 0);
        m_dlg->slot_OnWndBtnClicked(5, BTN_CLOSE);
        QCOMPARE(m_window.CodeList(), QList<int>({160, 152}));
    }

    // The line above the grid, the split and the sound.
    void labelsAndSound_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("soundSwitch");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<int>("sounds");
        QTest::newRow("named device, alarm input 0") << 10 << 0 << 0 << true << "Cam A/Alarm input 1"
                                                     << "[Alarm input]" << 1;
        QTest::newRow("named device, channel 0") << 10 << 0 << 8 << true << "Cam A/1"
                                                 << "[Video analysis]" << 1;
        QTest::newRow("address for a blank name") << 12 << 15 << 3 << true << "10.0.0.2/16"
                                                  << "[Video loss]" << 1;
        QTest::newRow("sound detection has no name") << 10 << 2 << 6 << true << "Cam A/3"
                                                     << "" << 1;
        QTest::newRow("title-bar switch off") << 10 << 0 << 1 << false << "Cam A/1"
                                              << "[Motion detection]" << 0;
    }
    void labelsAndSound()
    {
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(int, type);
        QFETCH(bool, soundSwitch);
        QFETCH(QString, where);
        QFETCH(QString, typeText);
        QFETCH(int, sounds);
        Ctx()->bAlarmSound = soundSwitch;
        Ctx()->SetAlarmSound(type, QStringLiteral("/sounds/type%1.wav").arg(type));
        auto cfg = Config({}, 0, 1);
        QCOMPARE(m_dlg->ShowAlarm(device, channel, type, cfg.get()), 0);
        QCOMPARE(Label("labAlarmStr"), where);
        QCOMPARE(Label("labAlarmType"), typeText);
        QCOMPARE(Label("labAlarmTime"), QStringLiteral("2024-03-01 08:00:00 "));
        QCOMPARE(m_dlg->Grid()->ShowWndNo(), 9);
        QCOMPARE(m_sounds.size(), sounds);
        if (sounds)
            QCOMPARE(m_sounds.first(), QStringLiteral("/sounds/type%1.wav").arg(type));
        Ctx()->SetAlarmSound(type, QString());
    }

    // Ignored alarms change nothing: no linkage, "Stop Refresh" ticked, an unknown device.
    void ignored()
    {
        auto cfg = Config({Policy(10, 1, 0, 10)}, 0, 1);
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, nullptr), -1);
        QCOMPARE(m_dlg->ShowAlarm(99, 0, 0, cfg.get()), -1);
        Box("cbkRefresh")->setChecked(true);
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, cfg.get()), -1);
        QVERIFY(m_window.posted.isEmpty());
        QVERIFY(m_sounds.isEmpty());
        QCOMPARE(Label("labAlarmStr"), QString());
        QCOMPARE(m_dlg->Grid()->ShowWndNo(), 4);
    }

    // Only the operator's click moves the box and the setting; an alarm leaves both alone.
    void stopPopupBox()
    {
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        QCheckBox* box = Box("ckbpopup");
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(!Ctx()->bPopDialog);
        auto cfg = Config({Policy(10, 1, 0, 10)});
        QCOMPARE(m_dlg->ShowAlarm(10, 0, 0, cfg.get()), 0);
        QVERIFY(box->isChecked());
        QVERIFY(!Ctx()->bPopDialog);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(Ctx()->bPopDialog);
    }

    // An alarm handed over on another thread is shown on the GUI thread, from its own copy of
    // the linkage (the caller frees its one at once).
    void fromAnotherThread()
    {
        auto cfg = Config({Policy(10, 2, 6, 10)});
        int result = -2;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            result = m_dlg->ShowAlarm(10, 2, 0, cfg.get());
            cfg.reset();
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QCOMPARE(result, 0);
        QVERIFY(m_window.posted.isEmpty()); // nothing done on the caller's thread
        QTRY_COMPARE_WITH_TIMEOUT(Label("labAlarmStr"), QStringLiteral("Cam A/Alarm input 3"), 10000);
        QCOMPARE(m_window.CodeList(), QList<int>{160});
        QVERIFY(Rec(6)->IsChannel(10, 2));
    }

    // The device handle's linkage step: the pop-up comes up only for a starting alarm with a
    // linked channel while pop-ups are on; the alarm goes on for every starting one.
    void handleLinkage_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("popups");
        QTest::addColumn<int>("policies");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("start, pop-ups on") << 1 << 1 << true << 1 << QStringList{"show", "alarm 10 2 1 1"};
        QTest::newRow("pop-ups off") << 1 << 1 << false << 1 << QStringList{"alarm 10 2 1 1"};
        QTest::newRow("nothing linked") << 1 << 1 << true << 0 << QStringList{"alarm 10 2 1 0"};
        QTest::newRow("alarm ends") << 1 << 0 << true << 1 << QStringList{};
        QTest::newRow("linkage off") << 0 << 1 << true << 1 << QStringList{};
    }
    void handleLinkage()
    {
        QFETCH(int, open);
        QFETCH(int, state);
        QFETCH(bool, popups);
        QFETCH(int, policies);
        QFETCH(QStringList, expected);
        Ctx()->bPopDialog = popups;
        HANDLE_CONTEXT ctx;
        ctx.alarm[0] = 10;
        ctx.alarm[1] = 2;
        ctx.alarm[2] = 1;
        ctx.config.reset(policies ? Config({Policy(10, 2, 0, 10)}).release() : Config({}).release());
        ctx.config->Open = qint16(open);
        const InnerMsgCodec::ArmingReport report{Ctx()->AddHandleContext(ctx), state};
        ctx.config.reset();
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(report));
        QCOMPARE(m_window.linkage, expected);
        HANDLE_CONTEXT left;
        QVERIFY(Ctx()->TakeHandleContext(report.context, left) != 0); // taken, whatever happened
    }
};

QTEST_MAIN(TestAlarmVideo)
#include "test_alarmvideo.moc"

#include "changelogfixture.h"
#include "mainwindowfixture.h"
#include "plainlivepage.h"

#include "core/alarmcount.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/processinfodb.h"
#include "media/decodechannelpool.h"
#include "handles/devicehandle.h"
#include "mainwindow/childtabwidget.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/organizationservice.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "pages/event/alarmeventdialog.h"
#include "mainwindow/pagetitles.h"
#include "mainwindow/sessionfiles.h"
#include "widgets/cpuandram.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/mylabel.h"
#include "widgets/organizationsignals.h"
#include "widgets/playbackpagecalls.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <thread>

using namespace mwfixture;

namespace {
struct Seams
{
    int answer = 1;
    QStringList asked;
    QVector<int> exits;
    QStringList informed;
    QList<QUrl> opened;
    QDateTime now = QDateTime(QDate(2026, 12, 7), QTime(8, 0, 0)); // a Monday
    std::shared_ptr<FakeBackup> backup = std::make_shared<FakeBackup>();
    std::function<std::unique_ptr<CPUandRAM>()> makeMeter; // none when empty
    std::function<void()> duringAsk;                       // runs while the question is open
};

// The meter's samples: this process at the given size, the processor idle.
struct SizedSampler : ISystemSampler
{
    int ownMb = 0;
    CpuTimes times;
    bool ReadCpuTimes(CpuTimes& out) override
    {
        times.total += 1000;
        times.idle += 1000;
        out = times;
        return true;
    }
    int MemoryLoad() override { return 40; }
    int OwnMemoryMB() override { return ownMb; }
};

std::unique_ptr<FatherTabWidget> MakeWindow(Seams& s, int drainLimitMs = 5000)
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.backup = s.backup;
    services.ask = [&s](const QString& text) {
        s.asked << text;
        if (s.duringAsk)
            s.duringAsk();
        return s.answer;
    };
    services.inform = [&s](const QString& text) { s.informed << text; };
    services.exitLoop = [&s](int status) { s.exits << status; };
    services.openUrl = [&s](const QUrl& url) {
        s.opened << url;
        return true;
    };
    services.lockScreen = [] {};
    services.clock = [&s] { return s.now; };
    services.makeMeter = [&s] { return s.makeMeter ? s.makeMeter() : std::unique_ptr<CPUandRAM>(); };
    services.drainIntervalMs = 20;
    services.drainLimitMs = drainLimitMs;
    return std::make_unique<FatherTabWidget>(nullptr, services);
}

// For a test's length the first live page is a CPlainLivePage whose layout follows the window's
// grid signal, as the real page's grid does.
struct PlainLivePage
{
    CPlainLivePage* page = nullptr;
    explicit PlainLivePage(FatherTabWidget* window)
    {
        delete CGuiCenter::GetInstance()->PeekPage(TAB_LIVE, 0);
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            if (type == TAB_LIVE)
                return new CPlainLivePage(screen);
            return new CPlainPage(type, screen);
        });
        page = static_cast<CPlainLivePage*>(CGuiCenter::GetInstance()->GetLivePage(0));
        CPlainLivePage* p = page;
        QObject::connect(window, &FatherTabWidget::sig_changePageNo, p, [p](int a, int b) { p->layout = 10 * a + b; });
    }
    ~PlainLivePage()
    {
        delete page;
        CPlainPage::InstallAll();
    }
};

// For a test's length the playback page is one whose downloads the test sets.
class CDownloadingPage : public CPlainPage, public CPlaybackPageCalls
{
public:
    QStringList unfinished;
    // Device 10's downloads a log out breaks off, and those its delete stops.
    QStringList brokenOff;
    QStringList stoppedByDelete;
    CDownloadingPage() : CPlainPage(TAB_PLAYBACK, 0) {}
    QStringList UnfinishedDownloads() const override { return unfinished; }
    QStringList DeviceDownloads(int id, bool deleted) const override
    {
        return id != 10 ? QStringList() : deleted ? stoppedByDelete : brokenOff;
    }
    int OnPlaybackAck(Inner_Msg_t, Inner_Msg_t) override { return 0; }
    void OnPlaybackNotify(Inner_Msg_t) override {}
    void ShowWndMessage(int, QString) override {}
    void ShowWndText(int, QString) override {}
    void ResetWndBtnStatus(int) override {}
    void FlushDownLoadStatus(ulong, int, const QString&) override {}
};
struct DownloadingPage
{
    DownloadingPage()
    {
        delete CGuiCenter::GetInstance()->PeekPage(TAB_PLAYBACK);
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
            if (type == TAB_PLAYBACK)
                return new CDownloadingPage;
            return new CPlainPage(type, screen);
        });
    }
    ~DownloadingPage()
    {
        delete CGuiCenter::GetInstance()->PeekPage(TAB_PLAYBACK);
        CPlainPage::InstallAll();
    }
    CDownloadingPage* Page() const
    {
        return dynamic_cast<CDownloadingPage*>(CGuiCenter::GetInstance()->PeekPage(TAB_PLAYBACK));
    }
};

// The window manager's close: the close event the platform hands the window; true when it closed.
bool WindowManagerClose(QWidget* w)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(w->windowHandle(), &close);
    return close.isAccepted();
}

// The page kinds of the main window's tabs, in tab order.
QVector<int> TabTypes(const FatherTabWidget* w)
{
    QVector<int> types;
    for (int i = 0; i < w->count(); ++i)
        types << CPageTitles::TypeOfTitle(w->tabText(i));
    return types;
}

// The windows a restore handed to the page: window, device, channel.
QList<QList<int>> Handed(const CPlainLivePage* page)
{
    QList<QList<int>> out;
    for (const CRestoredWindow& w : page->handed)
        out << QList<int>{w.window, w.devId, w.channel};
    return out;
}

Inner_Msg_t Notify(int code, int deviceId = 0)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = MSG_KIND_NOTIFY;
    m.deviceId = deviceId;
    return m;
}

DEVICE_INFO Device(const char* name, const char* address, int org = 1)
{
    DEVICE_INFO d;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, address, sizeof d.Adress);
    d.Port = 8000;
    d.TotalChannel = 4;
    d.DevFac = 1;
    d.DevType = 2;
    d.OrgID = org;
    return d;
}

// count devices of group 1, "Bulk <i>" at 10.9.<i / 256>.<i % 256>.
QVector<DEVICE_INFO> BulkDevices(int count)
{
    QVector<DEVICE_INFO> list;
    for (int i = 0; i < count; ++i)
        list.append(
            Device(QByteArray("Bulk " + QByteArray::number(i)).constData(),
                   QByteArray("10.9." + QByteArray::number(i / 256) + "." + QByteArray::number(i % 256)).constData()));
    return list;
}

DEVICE_INFO Stored(int id)
{
    const DEVICE_INFO* rec = COrganizationData::GetInstance()->GetDevice(id);
    DEVICE_INFO copy;
    if (rec) {
        copy = *rec;
        rec->Release();
    }
    return copy;
}

void ResetWnd(CPlayWndInfo* w)
{
    w->nState = 0;
    w->nPlayStatus = 0;
    w->nDevId = 0;
    w->nChannel = 0;
    w->bRestore = false;
    w->bReconnect = false;
    w->nPlayType = 0;
}

// Leaves the program by one of its ways: "close", "restart" or "switch" (user).
void Leave(FatherTabWidget* w, const QString& way)
{
    if (way == QLatin1String("close"))
        w->on_closeBtn_clicked(true, true);
    else if (way == QLatin1String("restart"))
        w->AskRestart();
    else
        w->slo_Switch_click();
}

void LogIn(int id, int handle)
{
    COrganizationData* store = COrganizationData::GetInstance();
    store->UpdateDevice(id, [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
    store->SetDeviceState(id, handle ? DEVICE_STATE_LOGGED_IN : DEVICE_STATE_LOGGED_OUT);
}
} // namespace

class TestFatherTabWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Setup(); }
    void init() { FreshStart(); }
    void cleanup() { CInformation::SetNobodyAnswers(false); }

    void startAndCloseLeaveTheirEffects()
    {
        Seams s;
        CAppContext::GetInstance()->bStartRecordPlan = true;
        int meters = 0;
        FatherTabWidget::Services services;
        services.loadSdks = [] {};
        services.backup = s.backup;
        services.ask = [&s](const QString& text) {
            s.asked << text;
            return s.answer;
        };
        services.inform = [](const QString&) {};
        services.exitLoop = [&s](int status) { s.exits << status; };
        services.lockScreen = [] {};
        services.clock = [&s] { return s.now; };
        services.makeMeter = [&meters] {
            ++meters;
            return std::unique_ptr<CPUandRAM>();
        };
        Mods().live = Mods().login = Mods().config = nullptr;
        auto w = std::make_unique<FatherTabWidget>(nullptr, services);
        CAppContext::GetInstance()->bStartRecordPlan = false;
        // The logic layer was built with its modules and the meter asked for once.
        QVERIFY(Mods().live && Mods().login && Mods().config);
        QCOMPARE(meters, 1);
        // The tab bar is the window's own, the clock label shows the injected time from the start.
        QVERIFY(qobject_cast<FatherTabBar*>(w->tabBar()));
        auto* clockLabel = w->findChild<QWidget*>(QStringLiteral("labTime"));
        QVERIFY(clockLabel);
        QCOMPARE(w->CurrentTimeText(), QStringLiteral("08:00:00"));
        // The message thread runs and dispatches into the organisation signals connected after it.
        {
            QSignalSpy update(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_UpdateDevice);
            CAppContext::GetInstance()->PushInnerMessage(Notify(NOTIFY_ONLINE_STATE, 12));
            QTRY_COMPARE_WITH_TIMEOUT(update.count(), 1, 10000);
            QCOMPARE(update.at(0).at(0).toLongLong(), 12LL);
        }
        QCOMPARE(FatherTabWidget::Instance(), w.get());
        QCOMPARE(CMainWindowOps::Registered(), static_cast<CMainWindowOps*>(w.get()));
        QVERIFY(CAppContext::GetInstance()->PeekLogicMdl());
        QVERIFY(CDecodeChannelPool::GetInstance()->GetChannel(CDecodeChannelPool::kMaxChannels - 1));
        QVERIFY(!CDecodeChannelPool::GetInstance()->GetChannel(CDecodeChannelPool::kMaxChannels));
        QVERIFY(CGuiCenter::GetInstance()->PeekPage(TAB_EVENT));
        QCOMPARE(s.backup->calls, QStringList{"start-time"});
        w->RestoreLastSession();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->count(), 1);
        QCOMPARE(w->tabText(0), CPageTitles::Title(TAB_HOME));
        // The login record reached the record database.
        CProcessInfoDb& db = COrganizationData::GetInstance()->ProcessInfoDb();
        OPERATION_ENTRY entries[4];
        LOG_SLOT logSlots[4];
        for (int i = 0; i < 4; ++i)
            entries[i].slot = &logSlots[i];
        const int n = db.QueryOperations(QString(), 0, std::numeric_limits<qint32>::max(), entries, 4);
        QVERIFY(n >= 1);
        // The user's name and the record's words stand apart, as the log page shows them.
        QVERIFY2(QString::fromUtf8(entries[0].description).startsWith(QStringLiteral("[admin] ")),
                 entries[0].description);
        // The clock follows the injected time.
        s.now = s.now.addSecs(61);
        w->TimerUpdate();
        QCOMPARE(w->CurrentTimeText(), QStringLiteral("08:01:01"));
        w.reset();
        QCOMPARE(FatherTabWidget::Instance(), nullptr);
        QCOMPARE(CMainWindowOps::Registered(), nullptr);
        QVERIFY(!CAppContext::GetInstance()->PeekLogicMdl());
    }

    void replyReachesHandlerOnGuiThread()
    {
        Seams s;
        auto w = MakeWindow(s);
        FakeDeviceHandle handle;
        CRequestHandles::SetDevice(&handle);
        InnerMsgCodec::CloseWindowRequest close;
        close.deviceId = 10;
        close.channel = 3;
        Inner_Msg_t a = InnerMsgCodec::Encode(close);
        close.channel = 4;
        Inner_Msg_t b = InnerMsgCodec::Encode(close);
        std::thread other([&] { w->PostInnerMessage(&b); });
        w->PostInnerMessage(&a);
        other.join();
        QVERIFY(a.seqId > 0);
        QVERIFY(b.seqId > 0);
        QVERIFY(a.seqId != b.seqId);
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QMutexLocker l(&handle.mutex);
                return int(handle.acks.size());
            }(),
            2, 10000);
        {
            QMutexLocker l(&handle.mutex);
            QVERIFY(!handle.offGuiThread);
            for (int i = 0; i < 2; ++i) {
                InnerMsgCodec::CloseWindowRequest request;
                QVERIFY(InnerMsgCodec::Decode(handle.ackRequests[i], &request));
                QCOMPARE(request.channel, handle.ackRequests[i].seqId == a.seqId ? 3 : 4);
            }
        }
        // A second reply with a used number finds no pending copy.
        Inner_Msg_t late = a;
        late.kind = MSG_KIND_REPLY;
        CAppContext::GetInstance()->PushInnerMessage(late);
        // A notification for the handle comes after it, in order, on the GUI thread.
        CAppContext::GetInstance()->PushInnerMessage(Notify(NOTIFY_LOGIN_STATE, 10));
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QMutexLocker l(&handle.mutex);
                return int(handle.notifies.size());
            }(),
            1, 10000);
        QMutexLocker l(&handle.mutex);
        QCOMPARE(handle.acks.size(), 2);
        QVERIFY(!handle.offGuiThread);
        CRequestHandles::SetDevice(nullptr);
    }

    void notificationsReachFollowers()
    {
        Seams s;
        auto w = MakeWindow(s);
        QSignalSpy update(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_UpdateDevice);
        QSignalSpy wndMessage(w.get(), &FatherTabWidget::sig_SetWndMessage);
        QSignalSpy logs(w.get(), &FatherTabWidget::sig_InsertAlarmInfo);
        QSignalSpy tips(w.get(), &FatherTabWidget::sig_showTipMessage);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->PushInnerMessage(Notify(NOTIFY_ONLINE_STATE, 12));
        // The decode-password notice reaches the live window that shows the port (by its id),
        // not the window whose number equals the port.
        const quint64 oldId = ctx->GetLiveWndInfo(2, 5)->nNativeWnd;
        ctx->GetLiveWndInfo(2, 5)->nNativeWnd = 4242;
        InnerMsgCodec::DecodePasswordNotice password;
        password.port = 74;
        password.window = 4242;
        ctx->PushInnerMessage(InnerMsgCodec::Encode(password));
        InnerMsgCodec::LogNotice alarm;
        alarm.deviceId = 10;
        alarm.channel = 1;
        alarm.type = 3;
        alarm.time = 1765000000;
        ctx->PushInnerMessage(InnerMsgCodec::Encode(alarm));
        ctx->PushInnerMessage(InnerMsgCodec::Encode(InnerMsgCodec::TipText())); // result 0 but no text: no notice
        InnerMsgCodec::RecordClosed failedFile;
        failedFile.result = -1;
        ctx->PushInnerMessage(InnerMsgCodec::Encode(failedFile));
        ctx->PushInnerMessage(Notify(NOTIFY_REPLAY_NO_FILE));
        ctx->PushInnerMessage(Notify(NOTIFY_CIRRUS_LOGIN_RESULT + 1)); // no route
        QTRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(update.count(), 1, 10000);
        QCOMPARE(update.at(0).at(0).toLongLong(), 12LL);
        QTRY_COMPARE_WITH_TIMEOUT(wndMessage.count(), 1, 10000);
        QCOMPARE(wndMessage.at(0).at(0).toInt(), 2005);
        ctx->GetLiveWndInfo(2, 5)->nNativeWnd = oldId;
        QTRY_COMPARE_WITH_TIMEOUT(logs.count(), 1, 10000);
        LOG_SLOT* slot = ctx->FindLogSlot(int(logs.at(0).at(0).toLongLong()));
        QVERIFY(slot);
        QCOMPARE(slot->devId, 10);
        QCOMPARE(int(slot->alarmType), 3);
        QCOMPARE(slot->time, qint64(1765000000));
        // The notice itself is built on the GUI thread.
        QTRY_VERIFY_WITH_TIMEOUT(!w->findChildren<CHintDialog*>().isEmpty(), 10000);
        QCOMPARE(tips.at(0).at(0).toString(),
                 CInitLanguage::GetInstance()->Translate(QStringLiteral("Main.No video file")));

        // A disconnect the device handle passes on from the message thread reaches the live
        // tree queued, with its message.
        QVector<int> seen;
        QObject tree;
        connect(
            w.get(), &FatherTabWidget::sig_OnLogicMsgNotify, &tree,
            [&seen](const Inner_Msg_t& m) { seen.append(m.deviceId); }, Qt::QueuedConnection);
        std::thread other([&] { w->LogicMsgNotify(Notify(NOTIFY_LOGIN_STATE, 42)); });
        other.join();
        QTRY_COMPARE_WITH_TIMEOUT(seen, QVector<int>{42}, 10000);
    }

    void closeAsksDrainsAndExits773()
    {
        Seams s;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        store->SetChannelRecording("10:0", true);
        store->SetChannelRecording("12:3", true);
        Mods().stopsUntilClear = 4; // the flags go in the second round of stops

        s.answer = 0;
        w->on_closeBtn_clicked(true, true);
        QCOMPARE(s.asked.size(), 1);
        QVERIFY(s.exits.isEmpty());
        QCOMPARE(Mods().Count(InnerMsgCode::kStopRecord), 0);

        s.answer = 1;
        w->on_closeBtn_clicked(true, true);
        QCOMPARE(s.exits, QVector<int>{773});
        QVERIFY(!store->IsChannelRecording("10:0"));
        QVERIFY(!store->IsChannelRecording("12:3"));
        QVERIFY(Mods().Count(InnerMsgCode::kStopRecord) >= 4);
        QVERIFY(s.backup->calls.isEmpty()); // no backup program ran
    }

    // The close with the live module held inside a recording's stop (its file on a folder that
    // does not answer): the window's thread leaves the logic layer after its bound, closes the
    // players' ports within theirs keeping what the module uses, names the recording not closed in
    // the operation log, and the store the module writes to when its stop returns is the one it had.
    void closeLeavesALiveModuleHeldInARecordingsStop()
    {
        struct Held
        {
            std::mutex mutex;
            std::condition_variable wake;
            bool in = false;
            bool released = false;
            bool wrote = false;
        };
        auto held = std::make_shared<Held>();
        COrganizationData* store = COrganizationData::GetInstance();
        Mods().duringStopRecord = [held, store] {
            std::unique_lock<std::mutex> lock(held->mutex);
            if (held->wrote)
                return;
            held->in = true;
            held->wake.notify_all();
            // Bounded, so a close that waits for it without end is late instead of hung.
            held->wake.wait_for(lock, std::chrono::seconds(20), [&] { return held->released; });
            // What a real module does with the store pointer it was made with.
            store->SetChannelRecording("12:3", false);
            held->wrote = true;
            held->wake.notify_all();
        };
        const auto release = [held] {
            std::lock_guard<std::mutex> lock(held->mutex);
            held->released = true;
            held->wake.notify_all();
        };
        const auto cleanup = qScopeGuard([&] {
            release();
            std::unique_lock<std::mutex> lock(held->mutex);
            held->wake.wait_for(lock, std::chrono::seconds(20), [&] { return held->wrote || !held->in; });
            lock.unlock();
            Mods().duringStopRecord = nullptr;
        });
        const QString file = QStringLiteral("/records/10_Gate_1_1_20261207080000.mp4");
        FatherTabWidget::Services services = QuietServices();
        services.drainIntervalMs = 20;
        services.drainLimitMs = 300;
        services.logicStopMs = 300;
        bool kept = false;
        int bound = -1;
        services.destroyDecodeChannels = [&](int ms, bool keep, QStringList* unclosed) {
            kept = keep;
            bound = ms;
            *unclosed = QStringList{file};
            return false;
        };
        auto w = std::make_unique<FatherTabWidget>(nullptr, services);
        store->SetChannelRecording("12:3", true);
        w->on_closeBtn_clicked(true, false);
        {
            std::unique_lock<std::mutex> lock(held->mutex);
            QVERIFY(held->wake.wait_for(lock, std::chrono::seconds(10), [&] { return held->in; }));
        }
        QElapsedTimer took;
        took.start();
        w.reset();
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(kept);
        QCOMPARE(bound, int(CDecodeChannelPool::kCloseWaitMs));
        QCOMPARE(COrganizationData::GetInstance(), store);
        const QStringList records = changelogfixture::Records(store, 256);
        const QString notClosed = CInitLanguage::GetInstance()
                                      ->Translate(QStringLiteral(
                                          "Tip.The recording %1 was not closed at the close: its folder does not "
                                          "answer. What reached the folder plays; the next start enters it."))
                                      .arg(file);
        QVERIFY2(records.filter(notClosed).size() == 1, qPrintable(records.join('\n')));
        release();
        {
            std::unique_lock<std::mutex> lock(held->mutex);
            QVERIFY(held->wake.wait_for(lock, std::chrono::seconds(10), [&] { return held->wrote; }));
        }
        QVERIFY(!store->IsChannelRecording("12:3"));
    }

    // Closing, restarting and switching user end the local recordings and a running voice talk:
    // the question names the channels that record and the talking device, and a cancel leaves
    // them running. Nothing runs: the bare question.
    void leavingNamesTheRecordingsItStops_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("key");
        QTest::newRow("close") << QStringLiteral("close") << QStringLiteral("Main.Are you sure to exit application?");
        QTest::newRow("restart") << QStringLiteral("restart") << QStringLiteral("Main.Are you restarting?");
        QTest::newRow("switch user") << QStringLiteral("switch")
                                     << QStringLiteral("Main.Are you sure to switch user now?");
    }
    void leavingNamesTheRecordingsItStops()
    {
        QFETCH(QString, way);
        QFETCH(QString, key);
        Seams s;
        s.answer = 0;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        const auto leave = [&] { Leave(w.get(), way); };
        const auto tr = [](const QString& k) { return CInitLanguage::GetInstance()->Translate(k); };
        leave();
        QCOMPARE(s.asked, QStringList{tr(key)});

        store->SetChannelRecording("12:3", true);
        const auto cleanup = qScopeGuard([store] { store->SetChannelRecording("12:3", false); });
        leave();
        QCOMPARE(s.asked.size(), 2);
        QCOMPARE(s.asked.last(),
                 tr(key) + QStringLiteral("\n\n") + tr(QStringLiteral("Main.These local recordings stop:"))
                     + QStringLiteral("\n  ") + store->GetChannelTitle(12, 3));
        const QString withRecordings = s.asked.last();

        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nTalkDevId = 10; // as the device handle records a talk started with "Cam A"
        const auto silence = qScopeGuard([ctx] { ctx->nTalkDevId = 0; });
        leave();
        QCOMPARE(s.asked.size(), 3);
        QCOMPARE(s.asked.last(),
                 withRecordings + QStringLiteral("\n\n") + tr(QStringLiteral("Main.This voice talk ends:"))
                     + QStringLiteral("\n  Cam A"));
        QCOMPARE(Mods().Count(InnerMsgCode::kStopTalk), 0);
        QCOMPARE(ctx->nTalkDevId.load(), 10);

        QVERIFY(store->IsChannelRecording("12:3"));
        QCOMPARE(Mods().Count(InnerMsgCode::kStopRecord), 0);
        QVERIFY(s.exits.isEmpty());
        QVERIFY(!FatherTabWidget::RestartRequested());
    }

    // Closing, restarting and switching user end the playbacks from devices and the running tour
    // as well: the question names each (a playback of a local file loses nothing and is not
    // named). Cancel leaves both running; OK leaves.
    void leavingNamesPlaybacksAndTheTour_data() { leavingNamesTheRecordingsItStops_data(); }
    void leavingNamesPlaybacksAndTheTour()
    {
        QFETCH(QString, way);
        QFETCH(QString, key);
        Seams s;
        s.answer = 0;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        CAppContext* ctx = CAppContext::GetInstance();
        const auto leave = [&] { Leave(w.get(), way); };
        const auto tr = [](const char* k) { return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(k)); };
        CPlayWndInfo* remote = ctx->GetPlaybackWndInfo(1);
        CPlayWndInfo* local = ctx->GetPlaybackWndInfo(2);
        CPlayWndInfo* touring = ctx->GetLiveWndInfo(0, 0);
        const auto cleanup = qScopeGuard([=] {
            ResetWnd(remote);
            ResetWnd(local);
            ResetWnd(touring);
            ctx->nTourRunning = 0;
            ctx->strTourPlanName.clear();
            FatherTabWidget::ClearRestartRequest();
        });
        remote->nState = 2; // from the device
        remote->nDevId = 10;
        remote->nChannel = 1;
        local->nState = 3; // a file of the disk
        local->nDevId = 11;
        local->nChannel = 0;
        const QString playback = QStringLiteral("\n\n") + tr("Main.These playbacks stop:") + QStringLiteral("\n  ")
            + store->GetChannelTitle(10, 1);
        leave();
        QCOMPARE(s.asked.size(), 1);
        QCOMPARE(s.asked.last(), tr(key.toLatin1().constData()) + playback);

        // The tour stops as a whole, whether it shows nothing yet or a channel: it is named alone.
        ctx->nTourRunning = 1;
        ctx->strTourPlanName = QStringLiteral("Night");
        const QString withTour = tr(key.toLatin1().constData()) + playback + QStringLiteral("\n\n")
            + tr("Main.The running tour %1 stops.").arg(QStringLiteral("\u201cNight\u201d"));
        leave();
        QCOMPARE(s.asked.size(), 2);
        QCOMPARE(s.asked.last(), withTour);
        touring->nState = 1;
        touring->nPlayStatus = 1;
        touring->nPlayType = 3; // the tour opened it
        touring->nDevId = 12;
        touring->nChannel = 3;
        leave();
        QCOMPARE(s.asked.size(), 3);
        QCOMPARE(s.asked.last(), withTour);

        // Cancelled: the playback plays on, the tour runs, the program stays.
        QCOMPARE(remote->nState, 2);
        QCOMPARE(touring->nPlayType, 3);
        QCOMPARE(ctx->nTourRunning.load(), 1);
        QVERIFY(s.exits.isEmpty());
        QVERIFY(!FatherTabWidget::RestartRequested());

        s.answer = 1;
        leave();
        QCOMPARE(s.asked.size(), 4);
        QCOMPARE(s.exits, way == QLatin1String("close") ? QVector<int>{773} : QVector<int>{0});
        QCOMPARE(FatherTabWidget::RestartRequested(), way != QLatin1String("close"));
    }

    // The pages' questions before a device's work ends take their downloads from the playback
    // page through the main window: a delete names those it stops (a paused one too), a log out
    // or restart those it breaks off.
    void deviceQuestionsNameTheDownloadsTheirRoadEnds()
    {
        Seams s;
        DownloadingPage downloads;
        auto w = MakeWindow(s);
        QCOMPARE(w->OpenPageInMainWindow(TAB_PLAYBACK), 1);
        QVERIFY(downloads.Page());
        const QString running = QStringLiteral("Cam A:1, 2026-12-07 7:00:00");
        const QString paused = QStringLiteral("Cam A:2, 2026-12-07 7:00:00");
        downloads.Page()->brokenOff = {running};
        downloads.Page()->stoppedByDelete = {running, paused};
        const auto tr = [](const char* k) { return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(k)); };
        for (const bool resumes : {false, true}) {
            QString asked;
            QVERIFY(!CDeviceWork::ConfirmEnding({10}, FatherTabWidget::DeviceWorkSources(nullptr, {}),
                                                QStringLiteral("Lead?"), false, resumes, [&asked](const QString& q) {
                                                    asked = q;
                                                    return false;
                                                }));
            const QString expected = resumes
                ? tr("Main.These downloads break off until the device is logged in again:") + QStringLiteral("\n  ")
                    + running
                : tr("Main.These downloads stop:") + QStringLiteral("\n  ") + running + QStringLiteral("\n  ") + paused;
            QCOMPARE(asked, QStringLiteral("Lead?\n\n") + expected);
        }
    }

    // Closed by the window manager while the close would end local recordings or downloads: the
    // close button's question, naming them. Cancel keeps the window, the recordings and the
    // downloads; OK takes the close button's road (recordings stopped, exit 773). With nothing
    // running the window closes at once.
    void windowManagerCloseAsksWhileWorkRuns_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("download");
        QTest::newRow("nothing runs") << false << false;
        QTest::newRow("a recording") << true << false;
        QTest::newRow("a download") << false << true;
        QTest::newRow("a recording and a download") << true << true;
    }
    void windowManagerCloseAsksWhileWorkRuns()
    {
        QFETCH(bool, recording);
        QFETCH(bool, download);
        const bool running = recording || download;
        Seams s;
        s.answer = 0;
        DownloadingPage downloads;
        auto w = MakeWindow(s);
        QCOMPARE(w->OpenPageInMainWindow(TAB_PLAYBACK), 1);
        QVERIFY(downloads.Page());
        const QString line = QStringLiteral("Cam A:1, 2026-12-07 7:00:00");
        if (download)
            downloads.Page()->unfinished = {line};
        COrganizationData* store = COrganizationData::GetInstance();
        store->SetChannelRecording("12:3", recording);
        const auto cleanup = qScopeGuard([store] { store->SetChannelRecording("12:3", false); });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const auto tr = [](const char* key) {
            return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
        };

        if (running) {
            QVERIFY(!WindowManagerClose(w.get()));
            QCOMPARE(s.asked.size(), 1);
            const QString question = s.asked.first();
            QVERIFY2(question.startsWith(tr("Main.Are you sure to exit application?") + QStringLiteral("\n\n")),
                     qPrintable(question));
            QCOMPARE(question.contains(store->GetChannelTitle(12, 3)), recording);
            QCOMPARE(question.contains(line), download);
            // Cancelled: the window stays, the recording records, the download list is the same.
            QVERIFY(w->isVisible());
            QVERIFY(w->windowHandle()->handle());
            QCOMPARE(store->IsChannelRecording("12:3"), recording);
            QCOMPARE(Mods().Count(InnerMsgCode::kStopRecord), 0);
            QCOMPARE(downloads.Page()->UnfinishedDownloads().size(), download ? 1 : 0);
            QVERIFY(s.exits.isEmpty());
            s.answer = 1;
        }
        QVERIFY(WindowManagerClose(w.get()));
        QCOMPARE(s.asked.size(), running ? 2 : 0);
        QVERIFY(!w->isVisible());
        QVERIFY(!store->IsChannelRecording("12:3"));
        QCOMPARE(Mods().Count(InnerMsgCode::kStopRecord) > 0, recording);
        QCOMPARE(s.exits, running ? QVector<int>{773} : QVector<int>{});
    }

    // One question at a time: another close by the window manager while the question is open
    // (its event loop lets that in) neither asks again nor closes the window under it, and the
    // program's own close of its windows after OK asks nothing more.
    void closeWhileTheQuestionIsOpen_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("the window manager's question") << true;
        QTest::newRow("the close button's question") << false;
    }
    void closeWhileTheQuestionIsOpen()
    {
        QFETCH(bool, byWindowManager);
        Seams s;
        s.answer = 0;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        store->SetChannelRecording("12:3", true);
        const auto cleanup = qScopeGuard([store] { store->SetChannelRecording("12:3", false); });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QList<bool> closedMeanwhile;
        s.duringAsk = [&] { closedMeanwhile << WindowManagerClose(w.get()); };
        const auto close = [&] {
            if (byWindowManager)
                return WindowManagerClose(w.get());
            w->on_closeBtn_clicked(true, true);
            return !w->isVisible();
        };

        QVERIFY(!close());
        QCOMPARE(s.asked.size(), 1);
        QCOMPARE(closedMeanwhile, QList<bool>{false});
        QVERIFY(w->isVisible());
        QVERIFY(w->windowHandle()->handle());
        QVERIFY(store->IsChannelRecording("12:3"));
        QVERIFY(s.exits.isEmpty());

        s.answer = 1;
        QVERIFY(close());
        QCOMPARE(s.asked.size(), 2);
        QCOMPARE(closedMeanwhile, (QList<bool>{false, false}));
        QVERIFY(!store->IsChannelRecording("12:3"));
        QCOMPARE(s.exits, QVector<int>{773});
    }

    // The system ends the program (a signal): the window manager's close without a question or a
    // notice, also while a question is open (it closes and answers no); recordings stop, the
    // backup program is told to quit without being waited for, the operation log names the cause
    // and the event loop ends with 0, once however often the system asks.
    void systemEndClosesWithoutQuestions_data()
    {
        QTest::addColumn<bool>("questionOpen");
        QTest::newRow("no question open") << false;
        QTest::newRow("the close button's question open") << true;
    }
    void systemEndClosesWithoutQuestions()
    {
        QFETCH(bool, questionOpen);
        Seams s;
        s.answer = 0;
        s.backup->quitResult = false; // it would be waited for on the close button's road
        DownloadingPage downloads;
        auto w = MakeWindow(s);
        QCOMPARE(w->OpenPageInMainWindow(TAB_PLAYBACK), 1);
        QVERIFY(downloads.Page());
        downloads.Page()->unfinished = {QStringLiteral("Cam A:1, 2026-12-07 7:00:00")};
        COrganizationData* store = COrganizationData::GetInstance();
        CAppContext* ctx = CAppContext::GetInstance();
        store->SetChannelRecording("12:3", true);
        ctx->nBackupState = 2;
        const auto cleanup = qScopeGuard([store, ctx] {
            store->SetChannelRecording("12:3", false);
            ctx->nBackupState = 0;
            ctx->bCloseWait = false;
        });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QSignalSpy ops(w.get(), &FatherTabWidget::sig_InsertOperateInfo);

        if (questionOpen) {
            s.duringAsk = [&] { w->CloseForSystem(QStringLiteral("SIGTERM")); };
            w->on_closeBtn_clicked(true, true);
            QCOMPARE(s.asked.size(), 1);
        } else {
            w->CloseForSystem(QStringLiteral("SIGTERM"));
            QVERIFY(s.asked.isEmpty());
        }
        w->CloseForSystem(QStringLiteral("SIGHUP")); // a second signal changes nothing
        QCOMPARE(s.exits, QVector<int>{0});
        QVERIFY(!w->isVisible());
        QVERIFY(!store->IsChannelRecording("12:3"));
        QVERIFY(Mods().Count(InnerMsgCode::kStopRecord) > 0);
        QCOMPARE(s.backup->calls, QStringList{"quit"});
        QVERIFY(!ctx->bCloseWait);
        QCOMPARE(ops.size(), 1);
        QVERIFY2(ops.first().at(1).toString().endsWith(QStringLiteral("The system ended the program (SIGTERM).")),
                 qPrintable(ops.first().at(1).toString()));
        QVERIFY2(s.informed.isEmpty(), qPrintable(s.informed.join('|')));
    }

    // A system end at any step of Switch user ends the program: the operation log names the cause,
    // the loop ends with 0 and no new instance (a login window) is started after it.
    void systemEndDuringSwitchUserEndsTheProgram_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("the switch question open") << "question";
        QTest::newRow("a page asked about its unsaved edits") << "page";
        QTest::newRow("switched, the loop not ended yet") << "after";
    }
    void systemEndDuringSwitchUserEndsTheProgram()
    {
        QFETCH(QString, step);
        Seams s;
        auto w = MakeWindow(s);
        const auto cleanup = qScopeGuard([] { FatherTabWidget::ClearRestartRequest(); });
        w->slot_TabOpen(TAB_RECORD_PLAN, 1);
        auto* page = dynamic_cast<CPlainPage*>(CGuiCenter::GetInstance()->PeekPage(TAB_RECORD_PLAN));
        QVERIFY(page);
        const auto forget = qScopeGuard([page] { page->leave = nullptr; });
        const auto end = [&w] { w->CloseForSystem(QStringLiteral("SIGTERM")); };
        if (step == QLatin1String("question"))
            s.duringAsk = end;
        else if (step == QLatin1String("page"))
            page->leave = [&end] {
                end();
                return true;
            };
        QSignalSpy ops(w.get(), &FatherTabWidget::sig_InsertOperateInfo);
        s.answer = 1;
        w->slo_Switch_click();
        if (step == QLatin1String("after"))
            end();
        QVERIFY(!FatherTabWidget::RestartRequested());
        QVERIFY(!s.exits.isEmpty());
        QVERIFY(std::all_of(s.exits.cbegin(), s.exits.cend(), [](int status) { return status == 0; }));
        QCOMPARE(ops.size(), 1);
        QVERIFY2(ops.first().at(1).toString().endsWith(QStringLiteral("The system ended the program (SIGTERM).")),
                 qPrintable(ops.first().at(1).toString()));
    }

    // After the system's close nobody answers: a question asked then (as the e-map page asks
    // about unsaved edits when the event loop has ended) is not shown and answers no at once;
    // before, it waited for good in an event loop of its own and the program never ended.
    void questionsAfterTheSystemCloseAnswerNoAtOnce_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("a question") << 0;
        QTest::newRow("save or discard") << 1;
        QTest::newRow("a message") << 2;
    }
    void questionsAfterTheSystemCloseAnswerNoAtOnce()
    {
        QFETCH(int, form);
        Seams s;
        auto w = MakeWindow(s);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->CloseForSystem(QStringLiteral("SIGTERM"));
        // A box that shows all the same is recorded and closed, so the test fails instead of hanging.
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&shown] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<CInformation*>(top); box && box->isVisible()) {
                    shown << box->findChild<QLabel*>(QStringLiteral("labtext"))->text();
                    box->reject();
                }
        });
        closer.start(50);
        const QString text = QStringLiteral("The map setting has changed, do you want to save now?");
        int answer = -1;
        if (form == 0)
            answer = CInformation::Ask(text) ? 1 : 0;
        else if (form == 1)
            answer = CInformation::AskSaveDiscard(text);
        else {
            CInformation::Tell(text);
            answer = 0;
        }
        QCOMPARE(answer, 0);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('|')));
        QCOMPARE(s.exits, QVector<int>{0});
    }

    // A page with unsaved edits is asked before its tab closes (in the main or a detached window,
    // or when a page opens in its place) and before the program closes, restarts or switches
    // user; while it stays, nothing closes and the backup program is left alone.
    void pageWithUnsavedEditsIsAskedFirst()
    {
        Seams s;
        auto w = MakeWindow(s);
        w->slot_TabOpen(TAB_RECORD_PLAN, 1);
        auto* page = dynamic_cast<CPlainPage*>(CGuiCenter::GetInstance()->PeekPage(TAB_RECORD_PLAN));
        QVERIFY(page);
        int asked = 0;
        bool stay = true;
        page->leave = [&] {
            ++asked;
            return !stay;
        };
        const auto forget = qScopeGuard([page] { page->leave = nullptr; });
        CAppContext::GetInstance()->nBackupState = 2;

        w->RemoveSubTabSlot(w->indexOf(page));
        QVERIFY(w->indexOf(page) >= 0);
        w->setCurrentWidget(page);
        w->slot_TabOpen(TAB_LOG, 0); // in place of the current tab
        QVERIFY(w->indexOf(page) >= 0);
        QCOMPARE(asked, 2);
        CTabWindows* tabs = w->TabWindows();
        tabs->sloself_tabDrag(w->indexOf(page), QPoint(300, 320));
        ChildTabWidget* child = tabs->Child(0);
        QCOMPARE(child->indexOf(page), 0);
        child->RemoveSubTabSlot(0);
        child->CloseAllTabs();
        QCOMPARE(child->indexOf(page), 0);
        QVERIFY(child->isVisible());
        QCOMPARE(asked, 4);

        s.answer = 1;
        w->on_closeBtn_clicked(true, true);
        w->AskRestart();
        w->slo_Switch_click();
        QCloseEvent byWindowManager;
        QCoreApplication::sendEvent(w.get(), &byWindowManager);
        QVERIFY(!byWindowManager.isAccepted());
        QCOMPARE(asked, 8);
        QVERIFY(s.exits.isEmpty());
        QVERIFY(!FatherTabWidget::RestartRequested());
        QVERIFY(s.backup->calls.isEmpty());

        // Saved or discarded: the close goes on.
        stay = false;
        child->RemoveSubTabSlot(0);
        QCOMPARE(child->indexOf(page), -1);
        w->on_closeBtn_clicked(true, true);
        QCOMPARE(s.exits, QVector<int>{773});
        QCOMPARE(s.backup->calls, QStringList{"quit"});
        CAppContext::GetInstance()->nBackupState = 0;
        CAppContext::GetInstance()->bCloseWait = false;
    }

    void drainHasATimeLimit()
    {
        Seams s;
        auto w = MakeWindow(s, 300);
        COrganizationData* store = COrganizationData::GetInstance();
        store->SetChannelRecording("10:1", true);
        Mods().neverClear = true;
        CAppContext::GetInstance()->nBackupState = 2;
        s.backup->quitResult = false;
        QElapsedTimer took;
        took.start();
        w->on_closeBtn_clicked(true, true);
        QVERIFY(took.elapsed() < 5000);
        QVERIFY(Mods().Count(InnerMsgCode::kStopRecord) >= 2);
        QVERIFY(!store->IsChannelRecording("10:1")); // left behind, cleared and logged
        // The backup program has to report its end first.
        QCOMPARE(s.backup->calls, QStringList{"quit"});
        QVERIFY(s.exits.isEmpty());
        QVERIFY(CAppContext::GetInstance()->bCloseWait);
        // It does: the client calls the close again without a question.
        CAppContext::GetInstance()->nBackupState = 0;
        w->on_closeBtn_clicked(CAppContext::GetInstance()->bExitAfterClose, false);
        QCOMPARE(s.exits, QVector<int>{773});
        QCOMPARE(s.asked.size(), 1);
        CAppContext::GetInstance()->bCloseWait = false;
    }

    // A long list added as one change is announced a slice at a time, not once per device: the
    // trees and lists that follow grow a few times however long the list, and every device still
    // goes on the login list.
    void longListAnnouncedInSlices()
    {
        Seams s;
        auto w = MakeWindow(s);
        QSignalSpy one(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_AddDevice);
        QSignalSpy slices(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_AddDevices);
        constexpr int kCount = 1200;
        QVector<DEVICE_INFO> list = BulkDevices(kCount);
        list.append(Device("Again", "10.0.0.1")); // already stored: refused, not announced
        QVector<int> results;
        QList<int> progress;
        QCOMPARE(w->AddDevices(list, &results, [&](int done, int) { progress << done; }, {}), 0);
        QCOMPARE(results.size(), kCount + 1);
        QCOMPARE(results.last(), 0);
        QCOMPARE(one.count(), 0);
        const int slice = COrganizationService::kAnnounceSlice;
        QCOMPARE(slices.count(), (kCount + slice - 1) / slice);
        QSet<int> announced;
        for (const QList<QVariant>& args : slices)
            for (int id : args.at(0).value<QVector<int>>())
                announced.insert(id);
        QCOMPARE(announced, QSet<int>(results.begin(), results.end() - 1));
        QCOMPARE(progress.size(), slices.count());
        QCOMPARE(progress.last(), kCount + 1);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kAddRetryLogin), kCount, 20000);
    }

    // Thousands of devices deleted as one change: each is logged out when logged in and taken off
    // the login list as a single delete does, the list is announced a slice at a time while the
    // store still holds it (nothing per device), and data.xml is written once, or not at all
    // until the caller's last slice.
    void longListDeletedAsOneChange_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("written") << true;
        QTest::newRow("written with a later slice") << false;
    }
    void longListDeletedAsOneChange()
    {
        QFETCH(bool, save);
        Seams s;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        constexpr int kCount = 1200;
        QVector<DEVICE_INFO> list = BulkDevices(kCount);
        const int storedBefore = store->DeviceCount();
        QVector<int> ids;
        QCOMPARE(w->AddDevices(list, &ids, {}, {}), 0);
        LogIn(ids[3], 77);
        store->SetDeviceState(ids[5], 3); // logging in: closed and logged out too
        QVector<DEVICE_INFO> gone;
        for (int id : ids)
            gone.append(Stored(id));
        const int logoutsBefore = Mods().Count(InnerMsgCode::kLogoutDevice);
        const int removalsBefore = Mods().Count(InnerMsgCode::kRemoveRetryLogin);

        COrganizationSignals* org = COrganizationSignals::GetInstance();
        QSignalSpy one(org, &COrganizationSignals::sig_DelDevice);
        QSignalSpy items(org, &COrganizationSignals::sig_DelDevTreeItem);
        QSignalSpy slices(org, &COrganizationSignals::sig_DelDevices);
        int heldWhenAnnounced = 0;
        const QMetaObject::Connection watch = connect(org, &COrganizationSignals::sig_DelDevices, this,
                                                      [&](const QVector<int>& slice) {
                                                          for (int id : slice)
                                                              heldWhenAnnounced += Stored(id).ID == id ? 1 : 0;
                                                      });
        const int saves = store->DeviceDocument().SaveCount();
        QCOMPARE(w->DeleteDevices(gone, save), 0);
        disconnect(watch);
        QCOMPARE(store->DeviceDocument().SaveCount() - saves, save ? 1 : 0);
        QCOMPARE(one.count(), 0);
        QCOMPARE(items.count(), 0);
        const int slice = COrganizationService::kAnnounceSlice;
        QCOMPARE(slices.count(), (kCount + slice - 1) / slice);
        QVector<int> announced;
        for (const QList<QVariant>& args : slices)
            announced += args.at(0).value<QVector<int>>();
        QCOMPARE(announced, ids);
        QCOMPARE(heldWhenAnnounced, kCount);
        for (int id : ids)
            QCOMPARE(Stored(id).ID, 0);
        QCOMPARE(store->DeviceCount(), storedBefore);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRemoveRetryLogin) - removalsBefore, kCount, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kLogoutDevice) - logoutsBefore, 2, 20000);
        // The file lists what is left once written.
        if (!save)
            QCOMPARE(store->SaveDataFileNow(), 0);
        QFile file(DataFolder() + QStringLiteral("/data.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.count("<Device "), DataFixture::Tree().count("<Device "));
        QVERIFY(!text.contains("Bulk "));
    }

    // A cloud account's list that changes how a logged-in device logs in (the login module calls
    // from its own thread) asks first, naming the device and the user it would log in as (never
    // the password), and what runs on it: Cancel keeps the device's login, stored and in use, and
    // takes the rest of the change (its new name); OK takes the change and logs it in again. A
    // list's login may be stale, so it asks with nothing running too. From the module's thread
    // the answer waits for the GUI thread: the call says so and the outcome comes later; on the
    // GUI thread it is the call's own result.
    void cloudLoginChangeAsksFirst_data()
    {
        QTest::addColumn<bool>("fromModule");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("taken");
        QTest::newRow("recording, Cancel") << true << true << 0 << true << false;
        QTest::newRow("recording, OK") << true << true << 1 << true << true;
        QTest::newRow("nothing runs, Cancel") << true << false << 0 << true << false;
        QTest::newRow("nothing runs, OK") << true << false << 1 << true << true;
        QTest::newRow("on the GUI thread, recording, Cancel") << false << true << 0 << true << false;
        QTest::newRow("on the GUI thread, recording, OK") << false << true << 1 << true << true;
    }
    void cloudLoginChangeAsksFirst()
    {
        QFETCH(bool, fromModule);
        QFETCH(bool, recording);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(bool, taken);
        Seams s;
        s.answer = answer;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        QSignalSpy updated(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_UpdateDevice);
        LogIn(10, 55);
        store->SetChannelRecording(QByteArrayLiteral("10:1"), recording);
        const QByteArray before = Stored(10).PassWord;
        DEVICE_INFO dev = Stored(10);
        qstrncpy(dev.UserName, "cloudviewer", sizeof dev.UserName);
        qstrncpy(dev.PassWord, "fromcloud", sizeof dev.PassWord);
        qstrncpy(dev.DevName, "Cam A (cloud)", sizeof dev.DevName);
        const QString title = COrganizationData::DeviceTitle(Stored(10));
        const QString recorded = store->GetChannelTitle(10, 1);

        const int outcome = taken ? 0 : CMainWindowOps::kLoginKept;
        int result = -2;
        QList<int> answered;
        const auto answer_ = [&answered](int o) { answered << o; };
        if (fromModule) {
            std::thread module([&] { result = w->UpdateDevice(dev, answer_); });
            module.join();
            QCOMPARE(result, CMainWindowOps::kWaitsForOperator);
            QTRY_COMPARE_WITH_TIMEOUT(answered, QList<int>{outcome}, 10000);
        } else {
            result = w->UpdateDevice(dev, answer_);
            QCOMPARE(result, outcome);
            QVERIFY(answered.isEmpty());
        }
        if (asks) {
            QCOMPARE(s.asked.size(), 1);
            QVERIFY2(s.asked[0].contains(title), qPrintable(s.asked[0]));
            QVERIFY2(s.asked[0].contains(QStringLiteral("cloudviewer")), qPrintable(s.asked[0]));
            QVERIFY2(!s.asked[0].contains(QStringLiteral("fromcloud")), qPrintable(s.asked[0]));
            QCOMPARE(s.asked[0].contains(recorded), recording);
        } else {
            QVERIFY(s.asked.isEmpty());
        }
        QCOMPARE(QByteArray(Stored(10).PassWord), taken ? QByteArray("fromcloud") : before);
        // Cancel concerns the login alone: the new name is taken either way.
        QCOMPARE(QByteArray(Stored(10).DevName), QByteArray("Cam A (cloud)"));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(Stored(10).LoginHandle, 55);
        QCOMPARE(store->IsChannelRecording("10:1"), recording);
        if (taken)
            QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRefreshLoginState), 1, 10000);
        else
            QCOMPARE(Mods().Count(InnerMsgCode::kRefreshLoginState), 0);
    }

    void organisationOperations()
    {
        Seams s;
        auto w = MakeWindow(s);
        COrganizationData* store = COrganizationData::GetInstance();
        QSignalSpy added(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_AddDevice);
        QSignalSpy delDevice(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_DelDevice);
        QSignalSpy updated(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_UpdateDevice);
        QSignalSpy groups(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_AddGroupOrg);
        QSignalSpy delGroup(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_DelGroupOrg);

        // Duplicate address: refused, nothing announced.
        QCOMPARE(w->AddDevice(Device("Again", "10.0.0.1"), QString()), -1);
        QCOMPARE(added.count(), 0);
        QCOMPARE(w->AddDevice(Device("New", "10.0.0.77"), QString()), 0);
        QCOMPARE(added.count(), 1);
        const int newId = int(added.at(0).at(0).toLongLong());
        QVERIFY(store->GetDeviceIdByAddress("10.0.0.77") == newId);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kAddRetryLogin), 1, 10000);
        QCOMPARE(Mods().All(InnerMsgCode::kAddRetryLogin).at(0).msg.deviceId, newId);

        // A logged-in device: a name change posts nothing; a new password or SDK posts 205.
        LogIn(10, 55);
        DEVICE_INFO dev = Stored(10);
        qstrncpy(dev.DevName, "Renamed", sizeof dev.DevName);
        QCOMPARE(w->UpdateDevice(dev), 0);
        QCOMPARE(updated.count(), 1);
        dev = Stored(10);
        qstrncpy(dev.PassWord, "changed", sizeof dev.PassWord);
        QCOMPARE(w->UpdateDevice(dev), 0);
        dev = Stored(10);
        dev.DevFac = 7;
        QCOMPARE(w->UpdateDevice(dev), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRefreshLoginState), 2, 10000);
        DEVICE_INFO unknown = Device("x", "1.2.3.4");
        unknown.ID = 999;
        QCOMPARE(w->UpdateDevice(unknown), -1);

        // A logged-out but known device: logged out (206), announced, off the list (204), gone.
        store->SetDeviceState(12, DEVICE_STATE_RELOGIN);
        QCOMPARE(w->DeleteDevice(Stored(12)), 0);
        QVERIFY(!store->GetDevice(12));
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRemoveRetryLogin), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kLogoutDevice), 1, 10000);
        QCOMPARE(delDevice.count(), 1);

        // Groups: an existing name is refused without touching the store.
        ORG_INFO org;
        qstrncpy(org.OrgName, "Site A", sizeof org.OrgName);
        QCOMPARE(w->AddGroupOrg(&org), -1);
        QCOMPARE(groups.count(), 0);
        ORG_INFO fresh;
        qstrncpy(fresh.OrgName, "Site C", sizeof fresh.OrgName);
        QCOMPARE(w->AddGroupOrg(&fresh), 0);
        QCOMPARE(groups.count(), 1);

        // Deleting a group takes each of its devices (Site A holds 10 and the new one, its
        // Floor 1 holds 11) off the login list and announces each removal.
        ORG_INFO siteA;
        QCOMPARE(store->GetOrganization(1, &siteA), 0);
        delDevice.clear();
        QCOMPARE(w->DeleteGroupOrg(siteA), 0);
        QCOMPARE(delGroup.count(), 1);
        QCOMPARE(delDevice.count(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kRemoveRetryLogin), 4, 10000);
        QVERIFY(!store->GetDevice(newId));
        QVERIFY(!store->GetDevice(10));
        QVERIFY(!store->GetDevice(11));
        QCOMPARE(store->GetOrganizationIdByName("Site A"), 0);
    }

    void operationsFromTheLoginModulesThread()
    {
        Seams s;
        auto w = MakeWindow(s);
        FakeDeviceHandle handle;
        CRequestHandles::SetDevice(&handle);
        QSignalSpy added(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_AddDevice);
        QSignalSpy removed(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_DelDevice);
        // A cloud take-over runs on the login module's thread through the registered operations.
        int addResult = -2, deleteResult = -2;
        std::thread cloud([&] {
            CMainWindowOps* ops = CMainWindowOps::Registered();
            addResult = ops->AddDevice(Device("Cloud", "10.0.0.88"), QString());
            DEVICE_INFO logged = Stored(10);
            logged.LoginHandle = 9;
            deleteResult = ops->DeleteDevice(logged);
        });
        cloud.join();
        QCOMPARE(addResult, 0);
        QCOMPARE(deleteResult, 0);
        QCOMPARE(added.count(), 1);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!COrganizationData::GetInstance()->GetDevice(10));
        CRequestHandles::SetDevice(nullptr);
    }

    // The light skin's tab row: no dark outline of a slanted tab above a tab or at its corners,
    // the current tab or another.
    void lightTabsShowNoDarkOutline()
    {
        widgetfixture::SelectSkin(2);
        Seams s;
        auto w = MakeWindow(s);
        w->AddNewTab();
        w->AddNewTab();
        w->AddNewTab();
        w->resize(1024, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTabBar* bar = w->tabBar();
        QTRY_VERIFY(bar->count() == 3 && bar->isVisible());
        bar->repaint();
        const QImage shot = w->grab().toImage();
        int dark = 0;
        QString first;
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab(bar->mapTo(w.get(), bar->tabRect(i).topLeft()), bar->tabRect(i).size());
            QList<QRect> edges{QRect(tab.left(), tab.top() - 3, tab.width(), 5),
                               QRect(tab.left(), tab.bottom() - 2, tab.width(), 3)};
            for (const QPoint corner : {tab.topLeft(), tab.topRight() - QPoint(7, 0), tab.bottomLeft() - QPoint(0, 7),
                                        tab.bottomRight() - QPoint(7, 7)})
                edges << QRect(corner, QSize(8, 8));
            for (const QRect& edge : std::as_const(edges))
                for (int y = edge.top(); y <= edge.bottom(); ++y)
                    for (int x = edge.left(); x <= edge.right(); ++x) {
                        if (!shot.rect().contains(x, y))
                            continue;
                        const QColor c = shot.pixelColor(x, y);
                        if (qMax(c.red(), qMax(c.green(), c.blue())) < 120 && ++dark == 1)
                            first = QStringLiteral("tab %1: %2 at %3,%4").arg(i).arg(c.name()).arg(x).arg(y);
                    }
        }
        widgetfixture::SelectSkin(1);
        // The dark skin keeps its slanted tabs.
        QCOMPARE(CDragTabBar::SkinTabShape(), QTabWidget::Triangular);
        QVERIFY2(dark == 0, qPrintable(QStringLiteral("%1 dark pixels, first %2").arg(dark).arg(first)));
    }

    // The clock stands in the row of the window buttons, whole, in both skins.
    void clockBesideTheWindowButtons_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void clockBesideTheWindowButtons()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        CAppContext* ctx = CAppContext::GetInstance();
        // The skin's row heights, as the program reads them at start.
        const int tabHeight = ctx->nTabHeight, topOffset = ctx->nTopOffset;
        const auto restore = qScopeGuard([ctx, tabHeight, topOffset] {
            ctx->nTabHeight = tabHeight;
            ctx->nTopOffset = topOffset;
        });
        const QSettings colours(ctx->strQssFolder + QStringLiteral("/QPainterColor.ini"), QSettings::IniFormat);
        ctx->nTabHeight = colours.value(QStringLiteral("TabHight")).toInt();
        ctx->nTopOffset = colours.value(QStringLiteral("top")).toInt();
        QVERIFY(ctx->nTabHeight > 0);
        Seams s;
        auto w = MakeWindow(s);
        w->AddNewTab();
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* clock = w->findChild<CMyLabel*>(QStringLiteral("labTime"));
        QVERIFY(clock);
        QTRY_VERIFY(clock->isVisible());
        const QRect at = clock->geometry();
        const int top = CAppContext::GetInstance()->nTopOffset;
        widgetfixture::SelectSkin(1);
        QVERIFY2(at.top() <= top + 2,
                 qPrintable(QStringLiteral("clock at y %1, buttons at %2").arg(at.top()).arg(top)));
        // Whole, and left of the three window buttons.
        QVERIFY(w->rect().contains(at));
        QVERIFY2(at.right() < w->width() - 60, qPrintable(QString::number(at.right())));
        QVERIFY(clock->fontMetrics().horizontalAdvance(clock->text()) <= at.width());
    }

    // The title row's alarm count is red only while alarms wait to be handled, and it and the
    // floating badge show the same number as soon as the count changes, in both skins: what is on
    // screen, not what a fresh paint would give.
    void alarmCountRedOnlyWhileAlarmsWait()
    {
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            Seams s;
            auto w = MakeWindow(s);
            w->AddNewTab();
            w->resize(1280, 800);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            CAlarmCount& counts = CAlarmCount::Instance();
            counts.Set(0, 0, 0);
            CAlarmEventDialog badge(nullptr, CEventEnv{});
            // Red pictures of the badge's size freed just before it shows: its backing store may be
            // given their memory, as after a run of other tests.
            for (int i = 0; i < 8; ++i) {
                QImage red(badge.size().expandedTo(badge.sizeHint()), QImage::Format_ARGB32_Premultiplied);
                red.fill(Qt::red);
            }
            badge.show();
            QVERIFY(QTest::qWaitForWindowExposed(&badge));
            const QRect count = w->TabWindows()->MainTitle()->Layout().AlarmCountRect();
            QVERIFY(!count.isEmpty());
            // Pixels the window leaves transparent show whatever its backing store held before
            // (the offscreen platform never clears it): only those it draws opaque are counted.
            const auto redOnScreen = [](QWidget* window, const QRect& r) {
                const QImage shot = window->screen()
                                        ->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height())
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32);
                const QImage drawn = window->grab(r).toImage().convertToFormat(QImage::Format_ARGB32);
                int red = 0;
                for (int y = 0; y < qMin(shot.height(), drawn.height()); ++y)
                    for (int x = 0; x < qMin(shot.width(), drawn.width()); ++x) {
                        if (qAlpha(drawn.pixel(x, y)) != 255)
                            continue;
                        const QColor c = shot.pixelColor(x, y);
                        red += c.red() > 150 && c.red() > c.green() + 80 && c.red() > c.blue() + 80 ? 1 : 0;
                    }
                return red;
            };
            const auto titleRed = [&] { return redOnScreen(w.get(), count) > 40; };
            const auto badgeRed = [&] { return redOnScreen(&badge, badge.rect()) > 40; };
            // Says which of the two is red and what the count holds, so a failure shows its cause.
            const auto calmState = [&] {
                return QStringLiteral("title %1 red pixels, badge %2, unhandled %3, badge text %4, skin %5")
                    .arg(redOnScreen(w.get(), count))
                    .arg(redOnScreen(&badge, badge.rect()))
                    .arg(counts.Unhandled())
                    .arg(badge.CountText())
                    .arg(skin);
            };
            QTRY_VERIFY2_WITH_TIMEOUT(!titleRed() && !badgeRed(), qPrintable(calmState()), 20000);
            QCOMPARE(badge.CountText(), QStringLiteral("0"));
            // A row is listed: both turn red with "1" together, without a repaint of their own.
            counts.Added(1);
            QCOMPARE(badge.CountText(), QStringLiteral("1"));
            QCOMPARE(badge.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("1"));
            QTRY_VERIFY_WITH_TIMEOUT(titleRed() && badgeRed(), 20000);
            // Handled: both calm again.
            counts.Handle(1);
            QCOMPARE(badge.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("0"));
            QTRY_VERIFY_WITH_TIMEOUT(!titleRed() && !badgeRed(), 20000);
            counts.Set(0, 0, 0);
        }
        widgetfixture::SelectSkin(1);
    }

    // The alarm pop-up comes to the front when it comes up (again, or from the task bar) but not
    // for every further alarm while it is up: a storm would keep the operator from the main window.
    void alarmPopupRaisedOnlyWhenItComesUp()
    {
        Seams s;
        auto w = MakeWindow(s);
        QWidget popup;
        struct Raises : QObject
        {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                count += e->type() == QEvent::ZOrderChange ? 1 : 0;
                return false;
            }
        } raises;
        popup.installEventFilter(&raises);
        w->SetAlarmVideoDlg(&popup);
        const auto alarms = [&w](int n) {
            for (int i = 0; i < n; ++i)
                w->ShowAlarmVideoDlg();
        };
        alarms(1);
        QVERIFY(popup.isVisible());
        QCOMPARE(raises.count, 1);
        alarms(50);
        QCOMPARE(raises.count, 1);
        popup.hide();
        alarms(3);
        QVERIFY(popup.isVisible());
        QCOMPARE(raises.count, 2);
        popup.showMinimized();
        alarms(3);
        QVERIFY(!popup.isMinimized());
        QCOMPARE(raises.count, 3);
        w->SetAlarmVideoDlg(nullptr);
    }

    void remoteConfigurationNeedsItsRight()
    {
        Seams s;
        auto w = MakeWindow(s);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nMenuRight = 0xFFFF & ~0x40;
        w->slot_ShowRemoteConfigure(10);
        QCOMPARE(w->count(), 0);
        ctx->nMenuRight = 0xFFFF;
        w->slot_ShowRemoteConfigure(0);
        QCOMPARE(w->count(), 0);
        QVERIFY(w->OpenRemoteConfigure(10));
        QCOMPARE(w->tabText(w->currentIndex()), CPageTitles::Title(TAB_DEVICE_CFG));
        // Asked again, the open tab comes forward; no second tab.
        w->AddNewTab();
        QVERIFY(w->OpenRemoteConfigure(12));
        QCOMPARE(w->count(), 2);
        QCOMPARE(w->tabText(w->currentIndex()), CPageTitles::Title(TAB_DEVICE_CFG));
    }

    void operationTextIsCutOnACharacterBoundary()
    {
        Seams s;
        auto w = MakeWindow(s);
        QSignalSpy ops(w.get(), &FatherTabWidget::sig_InsertOperateInfo);
        InnerMsgCodec::LogNotice notice;
        notice.type = InnerMsgCodec::kOperationLog;
        notice.time = 1765000000;
        Inner_Msg_t msg = InnerMsgCodec::Encode(notice);
        // 254 ASCII bytes and then a two-byte character that does not fit (written past the
        // codec, which would not cut it).
        const QByteArray text = QByteArray(254, 'a') + "\xC3\xA9tail";
        std::memcpy(msg.block1, text.constData(), 255);
        w->InsertOperateLog(msg);
        QCOMPARE(ops.count(), 1);
        const QString description = ops.at(0).at(1).toString();
        QCOMPARE(description, QString(254, QLatin1Char('a')));
        QVERIFY(!description.contains(QChar::ReplacementCharacter));
    }

    void timeSyncOncePerConfiguredMinute()
    {
        Seams s;
        auto w = MakeWindow(s);
        CAppContext* ctx = CAppContext::GetInstance();
        LogIn(10, 77);
        ctx->bIsCheck = true;
        ctx->nCheckDate = 2; // Tuesday
        ctx->strCheckTime = QStringLiteral("08:30");
        s.now = QDateTime(QDate(2026, 12, 7), QTime(8, 30, 0)); // Monday
        w->TimerUpdate();
        s.now = QDateTime(QDate(2026, 12, 8), QTime(8, 29, 59));
        w->TimerUpdate();
        // A marker posted on the same way arrives after anything the ticks above posted.
        Inner_Msg_t marker = InnerMsgCodec::Encode(InnerMsgCodec::SyncClockRequest{999});
        w->PostInnerMessage(&marker);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kSyncClock), 1, 10000);
        QCOMPARE(Mods().All(InnerMsgCode::kSyncClock).at(0).msg.deviceId, 999);
        for (int sec = 0; sec < 5; ++sec) {
            s.now = QDateTime(QDate(2026, 12, 8), QTime(8, 30, sec));
            w->TimerUpdate();
        }
        w->PostInnerMessage(&marker);
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kSyncClock), 3, 10000);
        QCOMPARE(Mods().All(InnerMsgCode::kSyncClock).at(1).msg.deviceId, 10);
        QCOMPARE(Mods().All(InnerMsgCode::kSyncClock).at(2).msg.deviceId, 999);
        ctx->nCheckDate = 0; // every day: the next day's minute posts again
        s.now = QDateTime(QDate(2026, 12, 9), QTime(8, 30, 1));
        w->TimerUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(Mods().Count(InnerMsgCode::kSyncClock), 4, 10000);
        QCOMPARE(Mods().All(InnerMsgCode::kSyncClock).at(3).msg.deviceId, 10);
        ctx->bIsCheck = false;
    }

    void lastPageRestoresOnlyPermittedPages()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nInit = 2;
        CSessionFiles::Page page{-1, 3, 10, 20, {0, 10, 11, 2}};
        QVERIFY(CSessionFiles::WriteLastPage(DataFolder() + QStringLiteral("/LastPage.xml"), {page}));
        ctx->nMenuRight = 0x8000; // live view only: the users page is not restored
        Seams s;
        auto w = MakeWindow(s);
        w->RestoreLastSession();
        QCOMPARE(w->count(), 2);
        QCOMPARE(w->tabText(0), CPageTitles::Title(TAB_HOME));
        QCOMPARE(w->tabText(1), CPageTitles::Title(TAB_LIVE, 0));
        QCOMPARE(w->currentIndex(), 1);
        // Saved again, the layout keeps both pages and the current one.
        w->SavePreview();
        QVector<CSessionFiles::Page> back;
        QVERIFY(CSessionFiles::ReadLastPage(DataFolder() + QStringLiteral("/LastPage.xml"), &back));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].tabs, (QVector<int>{0, 2}));
        QCOMPARE(back[0].current, 1);
        ctx->nInit = 0;
    }

    // Another user logs in after the last run: the pages that user may not open stay closed and
    // the current tab stays on the page that was current, wherever the refused tabs lie.
    void lastPageCurrentFollowsItsPageForAnotherUser_data()
    {
        QTest::addColumn<int>("rights");
        QTest::addColumn<QVector<int>>("saved");
        QTest::addColumn<int>("current");
        QTest::addColumn<QVector<int>>("restored");
        QTest::addColumn<int>("currentType");
        const int noDevices = 0xFFFF & ~0x80;
        QTest::newRow("refused after the current")
            << noDevices
            << QVector<int>{TAB_RECORD_PLAN, TAB_EMAP, TAB_USERS, TAB_PLAYBACK, TAB_EVENT, TAB_LIVE, TAB_DEVICES} << 4
            << QVector<int>{TAB_RECORD_PLAN, TAB_EMAP, TAB_USERS, TAB_PLAYBACK, TAB_EVENT, TAB_LIVE} << int(TAB_EVENT);
        QTest::newRow("refused before the current") << noDevices << QVector<int>{TAB_DEVICES, TAB_PLAYBACK, TAB_LIVE}
                                                    << 2 << QVector<int>{TAB_PLAYBACK, TAB_LIVE} << int(TAB_LIVE);
        QTest::newRow("the current refused") << noDevices << QVector<int>{TAB_PLAYBACK, TAB_DEVICES, TAB_EVENT} << 1
                                             << QVector<int>{TAB_PLAYBACK, TAB_EVENT} << int(TAB_PLAYBACK);
        QTest::newRow("three refused before")
            << 0x8000 << QVector<int>{TAB_USERS, TAB_DEVICES, TAB_DEVICE_CFG, TAB_LIVE} << 3 << QVector<int>{TAB_LIVE}
            << int(TAB_LIVE);
        QTest::newRow("all refused") << 0x8000 << QVector<int>{TAB_DEVICES, TAB_USERS} << 1 << QVector<int>{TAB_HOME}
                                     << int(TAB_HOME);
    }

    void lastPageCurrentFollowsItsPageForAnotherUser()
    {
        QFETCH(int, rights);
        QFETCH(QVector<int>, saved);
        QFETCH(int, current);
        QFETCH(QVector<int>, restored);
        QFETCH(int, currentType);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nInit = 2;
        for (bool& inUse : ctx->bLiveScreenInUse)
            inUse = false;
        const CSessionFiles::Page page{-1, current, 10, 20, saved};
        QVERIFY(CSessionFiles::WriteLastPage(DataFolder() + QStringLiteral("/LastPage.xml"), {page}));
        ctx->nMenuRight = rights;
        Seams s;
        auto w = MakeWindow(s);
        w->RestoreLastSession();
        const QVector<int> types = TabTypes(w.get());
        QCOMPARE(types, restored);
        QCOMPARE(CPageTitles::TypeOfTitle(w->tabText(w->currentIndex())), currentType);
        if (restored.contains(TAB_LIVE))
            QCOMPARE(w->tabText(types.indexOf(TAB_LIVE)), CPageTitles::Title(TAB_LIVE, 0));
        QCOMPARE(w->TabWindows()->OpenTabCount(), restored.size());
        ctx->nInit = 0;
    }

    // "Switch user" to a user who may open fewer pages and back: each user gets the tabs they left.
    // The other user's part of LastPage.xml stays as it was (read back after every run), and the
    // single-user form of the file reads the last saver's tabs. A restart from the file gives the
    // same again.
    void lastPageKeepsEachUsersTabs()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        const QString path = DataFolder() + QStringLiteral("/LastPage.xml");
        const auto cleanup = qScopeGuard([ctx, path] {
            ctx->nInit = 0;
            ctx->nMenuRight = 0xFFFF;
            ctx->strUserName = QStringLiteral("admin");
            QFile::remove(path);
        });
        ctx->nInit = 2;
        const QVector<int> adminTabs{TAB_DEVICES, TAB_USERS, TAB_LOG};
        CSessionFiles::PageParts start;
        CSessionFiles::SetPart(&start, QStringLiteral("admin"), QVector<CSessionFiles::Page>{{-1, 1, 0, 0, adminTabs}});
        QVERIFY(CSessionFiles::WriteLastPageParts(path, start));
        // One run: log in, restore, open more pages, close.
        const auto run = [ctx](const QString& user, int rights, const QVector<int>& open) {
            ctx->strUserName = user;
            ctx->nMenuRight = rights;
            for (bool& inUse : ctx->bLiveScreenInUse)
                inUse = false;
            Seams s;
            auto w = MakeWindow(s);
            w->RestoreLastSession();
            const QVector<int> types = TabTypes(w.get());
            for (int type : open)
                w->OpenPageInMainWindow(type);
            w->SavePreview();
            return types;
        };
        const auto partOf = [path](const QString& user) {
            CSessionFiles::PageParts parts;
            QVector<int> tabs;
            if (CSessionFiles::ReadLastPageParts(path, &parts))
                if (const QVector<CSessionFiles::Page>* pages = CSessionFiles::PartOf(parts, user))
                    tabs = pages->isEmpty() ? QVector<int>() : pages->first().tabs;
            return tabs;
        };
        const int liveOnly = 0x8000;
        const QVector<int> guardTabs{TAB_HOME, TAB_LIVE};
        const QString admin = QStringLiteral("admin");
        const QString guard = QStringLiteral("guard");

        QCOMPARE(run(guard, liveOnly, {TAB_LIVE}), QVector<int>{TAB_HOME});
        QCOMPARE(partOf(guard), guardTabs);
        QCOMPARE(partOf(admin), adminTabs);
        QVector<CSessionFiles::Page> single;
        QVERIFY(CSessionFiles::ReadLastPage(path, &single));
        QCOMPARE(single.first().tabs, guardTabs);

        QCOMPARE(run(admin, 0xFFFF, {}), adminTabs);
        QCOMPARE(partOf(admin), adminTabs);
        QCOMPARE(partOf(guard), guardTabs);

        QCOMPARE(run(guard, liveOnly, {}), guardTabs);
        QCOMPARE(run(admin, 0xFFFF, {}), adminTabs);
        QCOMPARE(partOf(guard), guardTabs);
    }

    // Tabs of detached windows come back in their own windows, at their place, with the refused
    // page left out and the current tab kept on its page; a window of refused pages stays hidden.
    // Saved again, the file says the same.
    void lastPageRestoresDetachedWindows()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nInit = 2;
        const QVector<CSessionFiles::Page> pages{{-1, 0, 0, 0, {TAB_LOG}},
                                                 {3, 2, 40, 50, {TAB_EVENT, TAB_DEVICE_CFG, TAB_DEVICES}},
                                                 {5, 0, 60, 70, {TAB_DEVICE_CFG}},
                                                 {16, 0, -100000, 2000000000, {TAB_USERS}}};
        QVERIFY(CSessionFiles::WriteLastPage(DataFolder() + QStringLiteral("/LastPage.xml"), pages));
        Seams s;
        auto w = MakeWindow(s);
        w->RestoreLastSession();
        QCOMPARE(w->count(), 1);
        QCOMPARE(w->tabText(0), CPageTitles::Title(TAB_LOG));
        ChildTabWidget* three = w->TabWindows()->Child(3);
        QVERIFY(three->isVisible());
        QCOMPARE(three->count(), 2);
        QCOMPARE(three->tabText(three->currentIndex()), CPageTitles::Title(TAB_DEVICES));
        QCOMPARE(three->geometry(), QRect(40, 50, 1024, 768));
        QVERIFY(!w->TabWindows()->Child(5)->isVisible());
        // Off every screen: shown where the window already was, not at the saved place.
        ChildTabWidget* last = w->TabWindows()->Child(16);
        QVERIFY(last->isVisible());
        QVERIFY(last->geometry().top() < 1000000);
        QCOMPARE(w->TabWindows()->OpenTabCount(), 4);

        w->SavePreview();
        QVector<CSessionFiles::Page> back;
        QVERIFY(CSessionFiles::ReadLastPage(DataFolder() + QStringLiteral("/LastPage.xml"), &back));
        QCOMPARE(back.size(), 3);
        QCOMPARE(back[1].no, 3);
        QCOMPARE(back[1].current, 1);
        QCOMPARE(back[1].tabs, (QVector<int>{TAB_EVENT, TAB_DEVICES}));
        QCOMPARE(QPoint(back[1].x, back[1].y), QPoint(40, 50));
        QCOMPARE(back[2].no, 16);
        QCOMPARE(back[2].tabs, QVector<int>{TAB_USERS});
        for (int i : {3, 16})
            w->TabWindows()->Child(i)->CloseAllTabs();
        ctx->nInit = 0;
    }

    void previewRestoresPermittedWindows()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->bRecoverPreview = true;
        ctx->nLiveWndCount = 4;
        ctx->strUserName = QStringLiteral("operator");
        ctx->mapChannelRight.clear();
        ctx->mapChannelRight.insert(QStringLiteral("10:0"), QStringLiteral("1"));
        ctx->mapChannelRight.insert(QStringLiteral("12:3"), QStringLiteral("3"));
        ctx->BuildDeviceRights();
        QVERIFY(!ctx->bAdministrator);
        CSessionFiles::Preview p;
        p.screenNumber = 13;
        auto wnd = [](int no, quint32 dev, int ch, int status) {
            CSessionFiles::Wnd w;
            w.wndNo = no;
            w.devId = dev;
            w.channelNo = ch;
            w.playStatus = status;
            w.realPlayType = 1;
            return w;
        };
        // Window 0 has no right, 1 is not playing, 2 and 3 come back.
        p.wnds = {wnd(0, 14, 0, 1), wnd(1, 10, 0, 0), wnd(2, 10, 0, 1), wnd(3, 12, 3, 1)};
        QVERIFY(CSessionFiles::WritePreview(DataFolder() + QStringLiteral("/preview.xml"), p));
        for (int i = 0; i < 4; ++i)
            ResetWnd(ctx->GetLiveWndInfo(0, i));
        Seams s;
        auto w = MakeWindow(s);
        PlainLivePage live(w.get());
        QSignalSpy pageNo(w.get(), &FatherTabWidget::sig_changePageNo);
        QSignalSpy reconnect(w.get(), &FatherTabWidget::sig_startReconnectTimer);
        w->RestoreLastSession();
        QCOMPARE(pageNo.count(), 1);
        QCOMPARE(pageNo.at(0).at(0).toInt(), 1);
        QCOMPARE(pageNo.at(0).at(1).toInt(), 3);
        // Handed to the live page, which opens them once it is on screen; nothing is marked for
        // a reconnect before that.
        QCOMPARE(Handed(live.page), (QList<QList<int>>{{2, 10, 0}, {3, 12, 3}}));
        QCOMPARE(live.page->handed.at(0).streamType, 1);
        QCOMPARE(reconnect.count(), 0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ctx->GetLiveWndInfo(0, i)->nState, 0);
            QVERIFY(!ctx->GetLiveWndInfo(0, i)->bReconnect);
        }
        // The windows' devices and then every device are logged in automatically.
        QTRY_VERIFY_WITH_TIMEOUT(
            Mods().Count(InnerMsgCode::kAddRetryLogin) >= 2 + COrganizationData::GetInstance()->DeviceCount(), 10000);
        // Written back on the way out: the two live windows and the layout.
        w->SavePreview();
        const CSessionFiles::Preview back = CSessionFiles::ReadPreview(DataFolder() + QStringLiteral("/preview.xml"));
        QCOMPARE(back.screenNumber, 13);
        QCOMPARE(back.wnds.size(), 2);
        QCOMPARE(back.wnds[0].wndNo, 2);
        QCOMPARE(back.wnds[1].devId, 12u);
        for (int i = 0; i < 4; ++i)
            ResetWnd(ctx->GetLiveWndInfo(0, i));
        ctx->bRecoverPreview = false;
        ctx->strUserName = QStringLiteral("admin");
        ctx->BuildDeviceRights();
    }

    // The live layout is saved at the close whatever the load: a close under an overload the meter
    // counted writes the windows playing then, as a calm close does.
    void previewSavedWhateverTheLoad_data()
    {
        QTest::addColumn<int>("ownMb");
        QTest::newRow("calm") << 100;
        QTest::newRow("memory overloaded") << CPUandRAM::kFullMemoryMbAbove + 100;
    }

    void previewSavedWhateverTheLoad()
    {
        QFETCH(int, ownMb);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->bRecoverPreview = true;
        ctx->nLiveWndCount = 4;
        CSessionFiles::Preview old;
        old.screenNumber = 11; // what an earlier run left
        QVERIFY(CSessionFiles::WritePreview(DataFolder() + QStringLiteral("/preview.xml"), old));
        for (int i = 0; i < 4; ++i)
            ResetWnd(ctx->GetLiveWndInfo(0, i));
        CPlayWndInfo* playing = ctx->GetLiveWndInfo(0, 1);
        playing->nState = 1;
        playing->nPlayStatus = 1;
        playing->nDevId = 10;
        playing->nChannel = 2;
        Seams s;
        CPUandRAM* meter = nullptr;
        s.makeMeter = [&meter, ownMb] {
            auto* sampler = new SizedSampler;
            sampler->ownMb = ownMb;
            auto made = std::make_unique<CPUandRAM>(nullptr, Qt::WindowFlags(),
                                                    std::unique_ptr<ISystemSampler>(sampler));
            made->Stop();
            meter = made.get();
            return made;
        };
        auto w = MakeWindow(s);
        QVERIFY(meter);
        for (int i = 0; i < 3; ++i)
            meter->TimerUpdate();
        QCOMPARE(meter->Overloaded(), ownMb > CPUandRAM::kFullMemoryMbAbove);
        w->slot_changePageNo(1, 3);
        w->SavePreview();
        const CSessionFiles::Preview back = CSessionFiles::ReadPreview(DataFolder() + QStringLiteral("/preview.xml"));
        QCOMPARE(back.screenNumber, 13);
        QCOMPARE(back.wnds.size(), 1);
        QCOMPARE(back.wnds[0].wndNo, 1);
        QCOMPARE(back.wnds[0].devId, 10u);
        QCOMPARE(back.wnds[0].channelNo, 2);
        for (int i = 0; i < 4; ++i)
            ResetWnd(ctx->GetLiveWndInfo(0, i));
        ctx->bRecoverPreview = false;
    }

    // The session files are outside input: a file written by hand or by a broken run opens no more
    // tabs than the tab rules allow, puts no window off-screen and restores no channel a device lacks.
    void sessionFilesAreOutsideInput()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nInit = 2;
        ctx->bRecoverPreview = true;
        ctx->nLiveWndCount = 4;
        QByteArray lastPage = "<?xml version=\"1.0\"?>\n<LastPage>\n";
        for (int p = 0; p < 10000; ++p) {
            lastPage += "<Page No=\"" + QByteArray::number(p < 5000 ? -1 : p % 17)
                + "\" Current=\"0\" X=\"-2147483648\" Y=\"99999999\"><Tab tabType=\"0\"/><Tab tabType=\"2\"/></Page>\n";
        }
        lastPage += "</LastPage>\n";
        QVERIFY(DataFixture::Write(DataFolder() + QStringLiteral("/LastPage.xml"), lastPage));
        CSessionFiles::Preview p;
        p.screenNumber = 10;
        auto wnd = [](int no, int ch) {
            CSessionFiles::Wnd w;
            w.wndNo = no;
            w.devId = 10; // four channels
            w.channelNo = ch;
            w.playStatus = 1;
            w.realPlayType = 1;
            return w;
        };
        p.wnds = {wnd(0, 99999), wnd(1, 3), wnd(2, -1), wnd(99999, 0), wnd(3, 4)};
        QVERIFY(CSessionFiles::WritePreview(DataFolder() + QStringLiteral("/preview.xml"), p));
        for (int i = 0; i < 4; ++i)
            ResetWnd(ctx->GetLiveWndInfo(0, i));
        Seams s;
        auto w = MakeWindow(s);
        PlainLivePage live(w.get());
        const QPoint before = w->pos();
        QSignalSpy titles(w.get(), &FatherTabWidget::sig_SetWndTitle);
        w->RestoreLastSession();
        QVERIFY(w->count() >= 1);
        QVERIFY(w->TabWindows()->OpenTabCount() <= CTabWindows::kMaxTabs);
        QCOMPARE(w->pos(), before);
        // Only the channel the device has comes back, handed to the page to open when shown;
        // no window is titled after a channel before that.
        QCOMPARE(Handed(live.page), (QList<QList<int>>{{1, 10, 3}}));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ctx->GetLiveWndInfo(0, i)->nState, 0);
        QCOMPARE(titles.count(), 0);
        for (int i = 0; i < 4; ++i)
            ResetWnd(ctx->GetLiveWndInfo(0, i));
        ctx->nInit = 0;
        ctx->bRecoverPreview = false;
    }

    void switchUserRestartsAfterThisInstance()
    {
        Seams s;
        auto w = MakeWindow(s);
        QSettings(DataFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("Login/AutoLogin"), QStringLiteral("true"));
        s.answer = 0;
        w->slo_Switch_click();
        QVERIFY(!FatherTabWidget::RestartRequested());
        s.answer = 1;
        w->slo_Switch_click();
        QCOMPARE(QSettings(DataFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("Login/AutoLogin"))
                     .toString(),
                 QStringLiteral("false"));
        QVERIFY(FatherTabWidget::RestartRequested());
        QCOMPARE(s.exits, QVector<int>{0});
        QCOMPARE(s.backup->calls, QStringList{"quit"});
        FatherTabWidget::ClearRestartRequest();
    }

    void helpOpensOnlyAManualInTheResourceFolder()
    {
        Seams s;
        auto w = MakeWindow(s);
        CAppContext* ctx = CAppContext::GetInstance();
        const QString saved = ctx->strResourceFolder;
        QTemporaryDir res;
        ctx->strResourceFolder = res.path();
        QVERIFY(!w->OpenHelp());
        QCOMPARE(s.informed.size(), 1);
        const QString name = CInitLanguage::GetInstance()->Translate(QStringLiteral("Orlix USER MANUA.pdf"));
        QVERIFY(DataFixture::Write(res.filePath(name), "%PDF-1.4\n"));
        QVERIFY(w->OpenHelp());
        QCOMPARE(s.opened.size(), 1);
        QCOMPARE(s.opened[0], QUrl::fromLocalFile(QFileInfo(res.filePath(name)).canonicalFilePath()));
        ctx->strResourceFolder = saved;
    }

    void resourceWarningsStopAfterNoLongerRemind()
    {
        Seams s;
        auto w = MakeWindow(s);
        w->slot_full(true);
        QCOMPARE(w->findChildren<CHintDialog*>().size(), 1);
        w->slot_hintbutton_click();
        w->slot_full(false);
        QCOMPARE(w->findChildren<CHintDialog*>().size(), 1);
        QVERIFY(!w->ResourceWarnings());
        // A switch of user starts the program afresh: the new window reads the choice back.
        w.reset();
        auto after = MakeWindow(s);
        after->slot_full(false);
        after->slot_full(true);
        const bool lasted = after->findChildren<CHintDialog*>().isEmpty() && !after->ResourceWarnings();
        // The notices of the other tests come again.
        QSettings(DataFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat)
            .remove(QStringLiteral("Basic/ResourceHintOff"));
        QVERIFY(lasted);
    }

    // The meter warns again every few samples while the load lasts: one notice stands for it (the
    // other kind replaces it), and its "Don't remind me again" closes it and keeps the choice.
    void oneResourceNoticeClosedByItsButton()
    {
        Seams s;
        auto w = MakeWindow(s);
        w->slot_full(false);
        w->slot_full(false);
        QList<CHintDialog*> notices = w->findChildren<CHintDialog*>();
        QCOMPARE(notices.size(), 1);
        QPointer<CHintDialog> notice = notices.first();
        w->slot_full(true);
        QTRY_VERIFY(notice.isNull());
        notices = w->findChildren<CHintDialog*>();
        QCOMPARE(notices.size(), 1);
        auto* remind = notices.first()->findChild<QPushButton*>(QStringLiteral("hintremind"));
        QVERIFY(remind);
        QTest::mouseClick(remind, Qt::LeftButton);
        QTRY_VERIFY(w->findChildren<CHintDialog*>().isEmpty());
        const bool kept = !w->ResourceWarnings() && FatherTabWidget::ResourceHintOff();
        // The notices of the other tests come again.
        QSettings(DataFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat)
            .remove(QStringLiteral("Basic/ResourceHintOff"));
        QVERIFY(kept);
    }

    // Resource warnings and tips are corner notices: they slide up into the screen's
    // bottom-right corner and time out, like every other notice of the program; shown at once,
    // the later one stands above the earlier one instead of covering it.
    void noticesSlideIntoTheCorner()
    {
        Seams s;
        auto w = MakeWindow(s);
        w->slot_full(false);
        w->slot_showTipMessage(QStringLiteral("Main.Snapshot saved"), 0);
        const QList<CHintDialog*> notices = w->findChildren<CHintDialog*>();
        QCOMPARE(notices.size(), 2);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (CHintDialog* notice : notices) {
            QVERIFY(notice->isVisible());
            const QRect end = notice->SlideEnd();
            QVERIFY(!end.isEmpty());
            QVERIFY(screen.contains(end));
            QVERIFY(qAbs(end.right() - screen.right()) <= 1);
            QCOMPARE(notice->x(), end.x());
        }
        const QRect lower = notices[0]->SlideEnd().bottom() > notices[1]->SlideEnd().bottom() ? notices[0]->SlideEnd()
                                                                                              : notices[1]->SlideEnd();
        const QRect upper = lower == notices[0]->SlideEnd() ? notices[1]->SlideEnd() : notices[0]->SlideEnd();
        QVERIFY(qAbs(lower.bottom() - screen.bottom()) <= 1);
        QVERIFY(!lower.intersects(upper));
    }

    void backupCommandsFollowTheState()
    {
        Seams s;
        auto w = MakeWindow(s);
        QSignalSpy status(w.get(), &FatherTabWidget::sig_BackStatusChange);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->nBackupState = 2;
        w->LaunchBackupProcess(false); // already running
        w->StartBackupRecord();        // already recording
        w->PauseBackupRecord();
        ctx->nBackupState = 3;
        w->PauseBackupRecord(); // already paused
        w->StartBackupRecord();
        w->slot_SendBackUpProgress(4);
        w->slot_SendBackUpProgress(9);
        QCOMPARE(s.backup->calls, (QStringList{"pause", "send-start", "restart"}));
        QCOMPARE(status.count(), 5);
        ctx->nBackupState = 0;
    }

    // Without a device handle the organisation service asks the login module itself, and it
    // announces on its own signals object only, once per change.
    void organisationServiceOnItsOwn_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("subKind");
        QTest::newRow("auto login") << 0 << InnerMsgCode::kAddRetryLogin << 0 << 0;
        QTest::newRow("off the login list") << 1 << InnerMsgCode::kRemoveRetryLogin << 0 << 0;
        QTest::newRow("log in again") << 2 << InnerMsgCode::kRefreshLoginState << 0 << 0;
        QTest::newRow("close and log out") << 3 << InnerMsgCode::kLogoutDevice << 31 << 4;
    }
    void organisationServiceOnItsOwn()
    {
        QFETCH(int, step);
        QFETCH(int, code);
        QFETCH(int, value);
        QFETCH(int, subKind);
        QVector<Inner_Msg_t> posted;
        COrganizationService::Host host;
        host.post = [&posted](Inner_Msg_t* msg) {
            posted.append(*msg);
            return 0;
        };
        COrganizationSignals own;
        COrganizationService service(host, &own);
        QCOMPARE(service.Signals(), &own);
        switch (step) {
        case 0: service.AutoLogin(12); break;
        case 1: service.RemoveFromLoginList(12); break;
        case 2: service.RefreshLoginEntry(12); break;
        default: service.CloseDeviceAndLogout(12, 31, 4); break;
        }
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.at(0).kind, int(MSG_KIND_NOTIFY));
        InnerMsgCodec::LoginControl sent;
        QVERIFY(InnerMsgCodec::Decode(posted.at(0), &sent));
        QCOMPARE(sent.code, code);
        QCOMPARE(sent.deviceId, 12);
        QCOMPARE(sent.session, value);
        QCOMPARE(sent.subKind, subKind);

        QSignalSpy global(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_DropDevice);
        QSignalSpy dropped(&own, &COrganizationSignals::sig_DropDevice);
        QSignalSpy logout(&own, &COrganizationSignals::sig_LogoutDevice);
        service.DropDevice(12, 2);
        service.LogoutDevice(12, 2);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(1).toLongLong(), 2LL);
        QCOMPARE(logout.count(), 1);
        QCOMPARE(global.count(), 0);
    }

    // The window relays no organisation signal of its own: a listener that connects to it by
    // name hears nothing, so every listener uses the organisation signals.
    void windowHasNoOrganisationSignals()
    {
        const QMetaObject* meta = &FatherTabWidget::staticMetaObject;
        for (const char* signal :
             {"sig_AddDevice(long)", "sig_DelDevice(long,long)", "sig_LoginDevice(long)", "sig_LogoutDevice(long,long)",
              "sig_UpdateDevice(long)", "sig_DropGroup(long,long)"}) {
            QVERIFY2(meta->indexOfSignal(signal) < 0, signal);
            QVERIFY2(COrganizationSignals::staticMetaObject.indexOfSignal(signal) >= 0, signal);
        }
        Seams s;
        auto w = MakeWindow(s);
        QSignalSpy login(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_LoginDevice);
        QSignalSpy logout(COrganizationSignals::GetInstance(), &COrganizationSignals::sig_LogoutDevice);
        w->LoginDevice(10);
        QCOMPARE(w->LogoutDevice(10, 1, false), 0);
        QCOMPARE(logout.count(), 0);
        QCOMPARE(w->LogoutDevice(10, 1, true), 0);
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(0).toLongLong(), 10LL);
        QCOMPARE(logout.count(), 1);
        QCOMPARE(w->Organization()->Signals(), COrganizationSignals::GetInstance());
    }
};

QTEST_MAIN(TestFatherTabWidget)
#include "test_fathertabwidget.moc"

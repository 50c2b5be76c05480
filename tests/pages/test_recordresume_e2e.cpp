// A local recording through a short drop of its device, against the device simulator: the live
// view page and its reconnect step, the device handle, and the live-view and login modules. The
// file of the drop closes whole and indexed, the window plays again and a new file goes on in the
// record folder, and the operation log names the gap; where the new file cannot be made the
// operator is told at once.
#include "bridgewindow.h"
#include "liveplayenv.h"
#include "quietliveenv.h"
#include "recordlength.h"
#include "recordtimes.h"

#include "core/initlanguage.h"
#include "core/playbackrecords.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"
#include "handles/recordresume.h"
#include "logic/logindevicemdl.h"
#include "mainwindow/messageroutes.h"
#include "pages/liveview/liveviewwidget.h"
#include "quadrix/quadrix.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

namespace {

constexpr int kWait = 60000;

// The main window's road for the handle: the bridge posts, its message thread hands replies and
// notifications to the handle on this (the GUI) thread; what the handle shows is kept.
struct BridgeWindow : CBridgeWindow
{
    std::function<void(int address, bool enable)> refresh;
    std::function<void(int address)> reset;
    std::function<void()> reconnect;
    std::function<void(int address)> titled;
    QStringList tips;
    QStringList log;
    QList<int> recordButton; // states the window's record button was set to
    void EnableRefreshWnd(int address, bool enable, int kind) override
    {
        if (refresh && kind == 0)
            refresh(address, enable);
    }
    void ResetWnd(int address, int kind) override
    {
        if (reset && kind == 0)
            reset(address);
    }
    void SetWndTitle(int address, int kind, const QString&) override
    {
        if (titled && kind == 0)
            titled(address);
    }
    void StartReconnectTimer() override
    {
        if (reconnect)
            reconnect();
    }
    void ShowTip(const QString& text, bool, int) override { tips << text; }
    void InsertOperateLog(const Inner_Msg_t& m) override { log << QString::fromUtf8(Inner_Msg_t::BlockText(m.block1)); }
    void SetWndBtnState(int address, int button, int state) override
    {
        if (address == 0 && button == 1)
            recordButton << state;
    }
};

quint64 Shown(CQuadrix* grid, int window)
{
    const auto* video = qobject_cast<CVideoWidget*>(grid->GetHWND(window));
    return video ? video->Surface()->ShownCount() : 0;
}

QString T(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

class TestRecordResumeE2e : public QObject
{
    Q_OBJECT

    CLogicSimEnv m_env;
    QTemporaryDir m_dir;
    std::unique_ptr<CLogicBridge> m_bridge;
    BridgeWindow m_window;
    std::unique_ptr<CDeviceHandle> m_handle;
    std::unique_ptr<CLiveViewWidget> m_live;
    QStringList m_indexed; // files the handle entered in the index
    QList<VG_Record_File_Info> m_rows;

    QString Folder() const { return CAppContext::GetInstance()->strHandleRecordPath; }
    QStringList Files() const { return QDir(Folder()).entryList(QDir::Files, QDir::Name); }
    bool Recording() { return m_env.Store()->IsChannelRecording(CDeviceHandle::ChannelKey(1, 0)); }
    // The device goes away and comes back once the window has let go of its stream (and whatever
    // else is to happen while it is down has happened).
    bool Drop(CPlayWndInfo* record, const std::function<bool()>& whileDown = {})
    {
        if (m_env.Sim().Control(QStringLiteral("offline CAM")) != QLatin1String("OK"))
            return false;
        const bool down = QTest::qWaitFor([&] { return record->bReconnect && !Recording(); }, kWait);
        const bool done = down && (!whileDown || whileDown());
        return m_env.Sim().Control(QStringLiteral("online CAM")) == QLatin1String("OK") && done;
    }

    CLiveViewEnv LiveEnv()
    {
        return QuietLiveEnv(
            m_env.Store(), m_handle.get(), &m_window, [](const QString&) { return true; }, [](const QString&) {});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_env.Start(QString::fromLatin1(LivePlayTest::Roster()), {{1, 1, 0, 4}}), qPrintable(m_env.Error()));
        NewPlayer::GetInstance();
        CDecodePoolService* service = CDecodePoolService::Install();
        CLiveViewWidget::InstallVideoWidgets();
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(ctx->strHandleRecordPath));
        ctx->strPicturePath = m_dir.filePath(QStringLiteral("pictures"));
        ctx->nHandlePackInterval = 30;
        ctx->nRecord = 2; // MP4
        ctx->bIsCover = false;
        ctx->bAdministrator = true;
        ctx->strUserName = QStringLiteral("admin");
        ctx->BuildDeviceRights();
        ctx->nMenuRight = 0xFFFF;
        COrganizationData* store = m_env.Store();
        CSdkManager* sdks = m_env.Sdks();
        CDecodeService* decode = service;
        CAppContext::SetLogicMdlCreator([store, sdks, decode]() {
            CLogicMdl::FactoryMap factories = LivePlayTest::LivePlayFactories(store, sdks, decode);
            factories.insert(MODULE_LOGIN, [store, sdks](CProcessBase* router) {
                CLoginDeviceMdl::Options o;
                o.store = store;
                o.sdks = sdks;
                o.retryIdleMs = 200;
                return std::unique_ptr<CProcessBase>(std::make_unique<CLoginDeviceMdl>(router, o));
            });
            return std::make_shared<CLogicMdl>(factories);
        });
        m_bridge = std::make_unique<CLogicBridge>(ctx);
        m_window.bridge = m_bridge.get();
        m_handle = std::make_unique<CDeviceHandle>(&m_window, store, ctx);
        m_handle->SetIndexWriter([this](const VG_Record_File_Info& r) {
            m_indexed << QString::fromUtf8(r.filePath);
            m_rows << r;
            return true;
        });
        CBridgeWindow::RouteQueued(
            *m_bridge, this, [this](const Inner_Msg_t& msg, const Inner_Msg_t& request, bool reply) {
                if (reply) {
                    if (CMessageRoutes::OfReply(request.code) == CMessageRoutes::Reply::DeviceHandle)
                        m_handle->OnLogicMsgAck(request, msg);
                    return;
                }
                const CMessageRoutes::Notify route = CMessageRoutes::OfNotify(msg.code);
                if (route == CMessageRoutes::Notify::DeviceHandle || route == CMessageRoutes::Notify::DeviceHandleFile
                    || route == CMessageRoutes::Notify::DeviceHandleTip)
                    m_handle->OnLogicMsgNotify(msg);
            });
        QVERIFY(m_bridge->RegisterLogicCallback());
        m_bridge->Start();

        m_live = std::make_unique<CLiveViewWidget>(0, nullptr, LiveEnv());
        m_window.refresh = [this](int address, bool enable) { m_live->slot_OnRefreshWnd(address, enable); };
        m_window.reset = [this](int address) { m_live->slot_resetWnd(address); };
        m_window.reconnect = [this] { m_live->slot_startReconnectTimer(); };
        m_live->resize(1000, 700);
        m_live->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_live.get()));
    }

    void cleanupTestCase()
    {
        if (m_handle)
            m_handle->CloseRealPlay(0, PLAY_TYPE_TREE);
        m_window.refresh = nullptr;
        m_window.reset = nullptr;
        m_window.reconnect = nullptr;
        m_window.titled = nullptr;
        m_live.reset();
        if (m_bridge)
            m_bridge->Stop();
        CAppContext::GetInstance()->DeleteLogicMdl();
        m_bridge.reset();
        m_env.Logout(1);
    }

    // Recording, the device drops for a moment: the file of the drop is closed, indexed and plays;
    // the window plays again and a second file starts and grows in the same folder; the operation
    // log names the gap; the record button shows the recording again.
    void shortDropGoesOnInANewFile()
    {
        CPlayWndInfo* record = CAppContext::GetInstance()->GetLiveWndInfo(0, 0);
        m_handle->OpenRealPlay(1, 0, 1, 0, PLAY_TYPE_TREE, 1); // logs the device in first
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_live->Grid(), 0) > 3, kWait);
        const qint64 clickMs = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(m_handle->StartManualRecord(0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Recording() && record->bLocalRecord, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWait);
        const QString first = QDir(Folder()).filePath(Files().first());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(first).size() > 64 * 1024, kWait);

        QVERIFY(Drop(record));
        // The window waits with the recording on; nothing was said yet.
        QVERIFY(record->bLocalRecord);
        QVERIFY(m_window.tips.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_indexed.contains(first), kWait);
        // Its row spans what it plays: from its first picture, after the click, to where its
        // pictures end, not to when the drop was noticed.
        const VG_Record_File_Info row = m_rows.at(int(m_indexed.indexOf(first)));
        int64_t firstMs = 0, lengthMs = 0;
        std::string why;
        QVERIFY(CRecordTimes::FirstPictureMs(QFile::encodeName(first).toStdString(), &firstMs));
        QVERIFY2(firstMs >= clickMs - 100, qPrintable(QStringLiteral("%1 %2").arg(firstMs).arg(clickMs)));
        QVERIFY2(CRecordLength::Read(QFile::encodeName(first).toStdString(), &lengthMs, &why), why.c_str());
        QCOMPARE(qint64(row.startTime), (firstMs + 500) / 1000);
        QCOMPARE(qint64(row.endTime), (firstMs + lengthMs + 500) / 1000);

        // Back: pictures again, and a second file that grows.
        const quint64 shown = Shown(m_live->Grid(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_live->Grid(), 0) > shown + 10, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Recording() && Files().size() == 2, kWait);
        QString second;
        for (const QString& f : Files())
            if (QDir(Folder()).filePath(f) != first)
                second = QDir(Folder()).filePath(f);
        QVERIFY(QFileInfo(second).suffix() == QFileInfo(first).suffix());
        const qint64 size = QFileInfo(second).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(second).size() > size + 16 * 1024, kWait);
        QVERIFY(record->bLocalRecord);
        QCOMPARE(m_window.recordButton.last(), 1);

        const QString gap = T(
            "Tip.The local recording of %1 goes on in a new file; its stream was lost from %2 to %3.");
        const QString said = m_window.log.filter(record->strTitle).join(QLatin1Char('|'));
        QVERIFY2(m_window.log.filter(record->strTitle).size() == 1 && said.startsWith(gap.left(gap.indexOf("%1"))),
                 qPrintable(m_window.log.join(QLatin1Char('|'))));
        QVERIFY(m_window.tips.isEmpty());
        QVERIFY2(CountContainerPictures(first) > 10, qPrintable(first));
    }

    // Recording again, the device drops and the record folder turns into a file meanwhile: the
    // window plays again, no file can be made, and the operator is told at once, in the operation
    // log too; the recording is off.
    void dropWithTheFolderGoneIsTold()
    {
        CPlayWndInfo* record = CAppContext::GetInstance()->GetLiveWndInfo(0, 0);
        QVERIFY(record->bLocalRecord && Recording());
        m_window.log.clear();
        const QString folder = Folder();
        QVERIFY(Drop(record, [&] {
            QFile blocker(folder);
            return QDir().rename(folder, folder + QStringLiteral(".moved")) && blocker.open(QIODevice::WriteOnly);
        }));

        const QString told = T("Tip.The local recording of %1 could not go on after its stream came back: %2")
                                 .arg(record->strTitle, T(CRecordResume::RefusalKey(CRecordResume::kModuleRefused)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.tips.isEmpty(), kWait);
        QCOMPARE(m_window.tips, QStringList{told});
        QCOMPARE(m_window.log.filter(record->strTitle), QStringList{told});
        QVERIFY(!record->bLocalRecord);
        QVERIFY(!Recording());
        QCOMPARE(m_window.recordButton.last(), 0);
        QCOMPARE(record->nPlayStatus, 1);
    }

    // The folder is back; recording again, the device drops, and the operator presses stop while
    // the new file's start is on its way to the module: the stop wins. The new file ends at once,
    // nothing records or grows, the button is off and the log names no gap.
    void stopWhileTheNewFileStarts()
    {
        CPlayWndInfo* record = CAppContext::GetInstance()->GetLiveWndInfo(0, 0);
        const QString folder = Folder();
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".moved"), folder));
        QCOMPARE(m_handle->StartManualRecord(0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Recording() && record->bLocalRecord, kWait);
        m_window.log.clear();
        m_window.tips.clear();

        // The window's title comes back with its stream, just before the new file is asked for:
        // the click is queued behind that request, ahead of the module's answer.
        bool startUnderWay = false;
        int clicks = 0;
        m_window.titled = [&](int address) {
            // Back: no longer waiting for the device, the gap not yet closed by a new file.
            if (address != 0 || record->bReconnect || record->nRecordGapFrom == 0 || clicks++ != 0)
                return;
            QMetaObject::invokeMethod(
                this,
                [&] {
                    // Its look at the record folder, or the module, has not answered yet.
                    startUnderWay = m_handle->RecordAskPending(0) || m_handle->RecordRequestPending(0);
                    QCOMPARE(m_handle->StartManualRecord(0), 0);
                },
                Qt::QueuedConnection);
        };
        const auto unhook = qScopeGuard([&] { m_window.titled = nullptr; });
        QVERIFY(Drop(record));
        QTRY_VERIFY_WITH_TIMEOUT(clicks > 0 && !m_handle->RecordLookPending() && !m_handle->RecordRequestPending(0), kWait);
        QVERIFY(startUnderWay);
        QVERIFY(!record->bLocalRecord);
        QCOMPARE(m_window.recordButton.last(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Recording(), kWait);

        // The stream goes on; no file grows.
        QMap<QString, qint64> sizes;
        for (const QString& f : Files())
            sizes[f] = QFileInfo(QDir(folder).filePath(f)).size();
        const quint64 shown = Shown(m_live->Grid(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(m_live->Grid(), 0) > shown + 20, kWait);
        QVERIFY(!Recording());
        for (const QString& f : Files())
            QCOMPARE(QFileInfo(QDir(folder).filePath(f)).size(), sizes.value(f));
        QVERIFY(!record->bLocalRecord);
        const QString gap = T(
            "Tip.The local recording of %1 goes on in a new file; its stream was lost from %2 to %3.");
        QVERIFY2(m_window.log.filter(gap.left(gap.indexOf("%1"))).isEmpty(), qPrintable(m_window.log.join('|')));
        QVERIFY2(m_window.tips.isEmpty(), qPrintable(m_window.tips.join('|')));
    }
};

QTEST_MAIN(TestRecordResumeE2e)
#include "test_recordresume_e2e.moc"

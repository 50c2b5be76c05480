#include "liveplayenv.h"

#include "core/playwndinfo.h"
#include "logic/logindevicemdl.h"
#include "mainwindow/devicehandle.h"
#include "mainwindow/handlewindow.h"
#include "mainwindow/logicbridge.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace LivePlayTest;

namespace {

// The main window's road for the handles, without the window: the bridge posts, its message
// thread hands replies and notifications to the device handle on this (the GUI) thread.
struct BridgeWindow : CHandleWindow
{
    CLogicBridge* bridge = nullptr;
    QStringList tips;
    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        const int r = bridge->PostInnerMessage(msg);
        return msg->kind == MSG_KIND_REQUEST && r >= 0 ? msg->seqId : r;
    }
    void ShowTip(const QString& text, bool, int) override { tips << text; }
};

} // namespace

// The device handle against the simulator: a device logged in through the handle's deferred open,
// pictures in a video window, a stream switch, and a manual recording FFmpeg opens.
class TestHandlesE2e : public QObject
{
    Q_OBJECT

    CLogicSimEnv m_env;
    QTemporaryDir m_dir;
    CDecodePoolService* m_service = nullptr;
    std::unique_ptr<CLogicBridge> m_bridge;
    BridgeWindow m_window;
    std::unique_ptr<CDeviceHandle> m_handle;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_env.Start(QString::fromLatin1(Roster()), {{1, 1, 0, 4}}), qPrintable(m_env.Error()));
        NewPlayer::GetInstance();
        m_service = CDecodePoolService::Install();
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strHandleRecordPath = m_dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(ctx->strHandleRecordPath));
        ctx->strPicturePath = m_dir.filePath(QStringLiteral("pictures"));
        ctx->nHandlePackInterval = 1;
        ctx->nRecord = 2; // MP4
        ctx->bAdministrator = true;
        COrganizationData* store = m_env.Store();
        CSdkManager* sdks = m_env.Sdks();
        CDecodeService* decode = m_service;
        CAppContext::SetLogicMdlCreator([store, sdks, decode]() {
            CLogicMdl::FactoryMap factories;
            factories.insert(MODULE_LOGIN, [store, sdks](CProcessBase* router) {
                CLoginDeviceMdl::Options o;
                o.store = store;
                o.sdks = sdks;
                return std::unique_ptr<CProcessBase>(std::make_unique<CLoginDeviceMdl>(router, o));
            });
            factories.insert(MODULE_REALPLAY, [store, sdks, decode](CProcessBase* router) {
                return std::unique_ptr<CProcessBase>(std::make_unique<CRealPlayMdl>(router, store, sdks, decode));
            });
            return std::make_shared<CLogicMdl>(factories);
        });
        m_bridge = std::make_unique<CLogicBridge>(ctx);
        m_window.bridge = m_bridge.get();
        m_handle = std::make_unique<CDeviceHandle>(&m_window, store, ctx);
        m_handle->SetIndexWriter([](const VG_Record_File_Info&) { return true; });
        CDeviceHandle* handle = m_handle.get();
        m_bridge->SetDispatcher([handle](const Inner_Msg_t& msg, const Inner_Msg_t* request) {
            const Inner_Msg_t copy = msg;
            const Inner_Msg_t req = request ? *request : Inner_Msg_t();
            const bool reply = request != nullptr;
            QMetaObject::invokeMethod(qApp, [handle, copy, req, reply] {
                if (reply)
                    handle->OnLogicMsgAck(req, copy);
                else
                    handle->OnLogicMsgNotify(copy);
            }, Qt::QueuedConnection);
        });
        QVERIFY(m_bridge->RegisterLogicCallback());
        m_bridge->Start();
    }

    void cleanupTestCase()
    {
        m_bridge->Stop();
        CAppContext::GetInstance()->DeleteLogicMdl();
        m_bridge.reset();
        m_env.Logout(1);
    }

    void liveThroughTheHandle()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = m_env.Store();
        CVideoWidget w;
        w.resize(320, 240);
        w.SetVideoMode(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ctx->BindLiveWndInfo(&w, quint64(w.WindowId()), 0, 0);
        CPlayWndInfo* record = ctx->GetLiveWndInfo(0, 0);

        // Not logged in: the handle logs in first and opens once the login answered.
        QCOMPARE(store->GetDeviceState(1) == 2, false);
        m_handle->OpenRealPlay(1, 0, 1, 0, PLAY_TYPE_TREE, 1);
        QCOMPARE(m_handle->DeferredCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_handle->DeferredCount(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(record->nPlayStatus, 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!record->strTitle.isEmpty(), 20000);
        // The window shows a picture, not one flat colour.
        const QImage shot = w.grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));

        // The grid asks for the sub stream: the handle switches.
        ctx->nLiveShowMode = 9;
        const quint64 shown = w.Surface()->ShownCount();
        m_handle->SwitchStream(0);
        QTRY_COMPARE_WITH_TIMEOUT(record->nStreamType, 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > shown + 3, 20000);

        // A manual recording of a few seconds makes a file FFmpeg opens.
        QCOMPARE(m_handle->StartManualRecord(0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(store->IsChannelRecording(CDeviceHandle::ChannelKey(1, 0)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(record->bLocalRecord, 20000);
        const quint64 before = w.Surface()->ShownCount();
        QTRY_VERIFY_WITH_TIMEOUT(w.Surface()->ShownCount() > before + 40, 30000);
        QCOMPARE(m_handle->StartManualRecord(0), 0); // the toggle stops it
        QTRY_VERIFY_WITH_TIMEOUT(!store->IsChannelRecording(CDeviceHandle::ChannelKey(1, 0)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!record->bLocalRecord, 20000);
        QStringList files;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(files = QDir(ctx->strHandleRecordPath).entryList(QDir::Files)).isEmpty(), 20000);
        bool playable = false;
        for (const QString& f : files)
            playable = playable || CountContainerPictures(QDir(ctx->strHandleRecordPath).filePath(f)) > 10;
        QVERIFY2(playable, qPrintable(files.join(QLatin1Char(' '))));

        m_handle->CloseRealPlay(0, PLAY_TYPE_TREE);
        QCOMPARE(record->nPlayStatus, 0);
    }
};

QTEST_MAIN(TestHandlesE2e)
#include "test_handles_e2e.moc"

#pragma once

#include "datafixture.h"
#include "fakemodule.h"
#include "plainpage.h"
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "logic/logicmdl.h"
#include "mainwindow/fathertabwidget.h"
#include "handles/requesthandles.h"

#include <QThread>

#include <functional>

// A main window over a temporary program tree with the data fixture's devices, a logic layer
// of recording fake modules (the router's traffic can be read back), no SDK, no decode pool
// and a recording backup client.
namespace mwfixture {

struct FakeBackup : CBackupControl
{
    QStringList calls;
    bool quitResult = true;
    void StartBackupProcess(bool timeRecord) override { calls << (timeRecord ? "start-time" : "start"); }
    void SendStart() override { calls << "send-start"; }
    void SendPause() override { calls << "pause"; }
    void SendRestart() override { calls << "restart"; }
    bool QuitBackupProcess() override
    {
        calls << "quit";
        return quitResult;
    }
};

// A device handle that notes what reached it and on which thread.
struct FakeDeviceHandle : CRequestHandles::Device
{
    QMutex mutex;
    QVector<Inner_Msg_t> acks;
    QVector<Inner_Msg_t> ackRequests;
    QVector<Inner_Msg_t> notifies;
    bool offGuiThread = false;
    void Note()
    {
        if (QThread::currentThread() != qApp->thread())
            offGuiThread = true;
    }
    void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) override
    {
        QMutexLocker lock(&mutex);
        Note();
        acks.append(reply);
        ackRequests.append(request);
    }
    void OnLogicMsgNotify(const Inner_Msg_t& msg) override
    {
        QMutexLocker lock(&mutex);
        Note();
        notifies.append(msg);
    }
    // Device requests are left to the window's own posts in these tests.
    void AutoLoginDevice(int) override {}
    void CloseDeviceAndLogout(int, int, int) override {}
    void RemoveFromLoginList(int) override {}
    void RefreshLoginEntry(int) override {}
};

// The fake router's modules: live view (152-199), login (202-249), configuration (252-349),
// talk (352-399, never answers).
struct Modules
{
    std::atomic<int> stopsUntilClear{1}; // rounds of 158 before the live module clears a flag
    std::atomic<bool> neverClear{false};
    std::function<void()> duringStopRecord; // on the live module's thread, in each stop of a recording
    CFakeModule* live = nullptr;
    CFakeModule* login = nullptr;
    CFakeModule* config = nullptr;
    CFakeModule* talk = nullptr;

    QVector<Inner_Envelope_t> All(int code) const
    {
        QVector<Inner_Envelope_t> out;
        for (CFakeModule* m : {live, login, config, talk})
            if (m)
                for (const Inner_Envelope_t& e : m->Requests() + m->Notifies())
                    if (e.msg.code == code)
                        out.append(e);
        return out;
    }
    int Count(int code) const { return int(All(code).size()); }
};

inline Modules& Mods()
{
    static Modules mods;
    return mods;
}

inline void InstallFakeLogic()
{
    CAppContext::SetLogicMdlCreator([] {
        CLogicMdl::FactoryMap map;
        Modules& m = Mods();
        map.insert(MODULE_REALPLAY, [&m](CProcessBase* router) {
            auto module = std::make_unique<CFakeModule>(router, [&m](CFakeModule&, const Inner_Envelope_t& env) {
                if (env.msg.code == InnerMsgCode::kStopRecord && m.duringStopRecord)
                    m.duringStopRecord();
                if (env.msg.code == InnerMsgCode::kStopRecord && !m.neverClear && --m.stopsUntilClear <= 0) {
                    COrganizationData::GetInstance()->SetChannelRecording(
                        QByteArray::number(env.msg.deviceId) + ':' + QByteArray::number(env.msg.arg1), false);
                }
                return 1; // answered at once with result 1
            });
            m.live = module.get();
            return std::unique_ptr<CProcessBase>(std::move(module));
        });
        map.insert(MODULE_LOGIN, [&m](CProcessBase* router) {
            auto module = std::make_unique<CFakeModule>(router);
            m.login = module.get();
            return std::unique_ptr<CProcessBase>(std::move(module));
        });
        map.insert(MODULE_CONFIGURE, [&m](CProcessBase* router) {
            auto module = std::make_unique<CFakeModule>(router);
            m.config = module.get();
            return std::unique_ptr<CProcessBase>(std::move(module));
        });
        map.insert(MODULE_TALK, [&m](CProcessBase* router) {
            auto module = std::make_unique<CFakeModule>(router);
            m.talk = module.get();
            return std::unique_ptr<CProcessBase>(std::move(module));
        });
        return std::make_shared<CLogicMdl>(map);
    });
}

inline QString DataFolder()
{
    return widgetfixture::Root().path() + QStringLiteral("/Organization");
}

// Once per test program.
inline void Setup()
{
    widgetfixture::Setup();
    widgetfixture::SelectSkin(1);
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->strDataFolder = DataFolder();
    ctx->strUserName = QStringLiteral("admin");
    ctx->BuildDeviceRights();
    ctx->nMenuRight = 0xFFFF;
    CPlainPage::InstallAll();
    InstallFakeLogic();
}

// Before each window: a fresh data.xml and store, the fake layer's counters reset.
inline void FreshData()
{
    QFile::remove(DataFolder() + QStringLiteral("/data.xml"));
    QVERIFY(DataFixture::Write(DataFolder() + QStringLiteral("/data.xml"), DataFixture::Tree()));
    COrganizationData::DestroyInstance();
    COrganizationData* store = COrganizationData::GetInstance();
    store->SetCurrentUserName(QStringLiteral("admin")); // the login sets it
    store->LoadAll();
    Mods().stopsUntilClear = 1;
    Mods().neverClear = false;
}

// The context a start leaves (full menu rights, the home tab at start, no preview to restore, no
// backup running, no device handle).
inline void StartContext()
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->nMenuRight = 0xFFFF;
    ctx->nInit = 0;
    ctx->bRecoverPreview = false;
    ctx->bIsCheck = false;
    ctx->nBackupState = 0;
    ctx->nOpenTabCount = 0;
    CRequestHandles::SetDevice(nullptr);
}

// Before each window: fresh data and the context a start leaves.
inline void FreshStart()
{
    FreshData();
    StartContext();
}

// A window's services that ask nothing of a person: questions are confirmed, messages dropped.
inline FatherTabWidget::Services QuietServices()
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.backup = std::make_shared<FakeBackup>();
    services.ask = [](const QString&) { return 1; };
    services.inform = [](const QString&) {};
    services.exitLoop = [](int) {};
    services.openUrl = [](const QUrl&) { return true; };
    services.lockScreen = [] {};
    services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
    return services;
}

} // namespace mwfixture

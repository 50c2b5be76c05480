// The remote configuration page with the configuration library's screens, against the device
// simulator through the configuration handle and module: the device description, a video setting
// read, changed and written (the device then holds it), a refused read, the firmware upgrade's
// confirmation, the selection rule, and replies that never come or belong to someone else.
#include "logicsimenv.h"
#include "widgetfixture.h"

#include "core/initlanguage.h"
#include "handles/configurehandle.h"
#include "handles/handlewindow.h"
#include "logic/configuremdl.h"
#include "logic/objectregistry.h"
#include "logic/remotecfghost.h"
#include "pages/deviceconfig/deviceconfig.h"
#include "pages/deviceconfig/subremotecfg.h"
#include "setwise/setwise.h"
#include "setwise/setwisewindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <cstring>
#include <thread>

namespace {

const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="4" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" channels="4" fps="25">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

struct VideoBlock
{
    int32_t channel, frameRate, bitrateKbps, width, height, reserved[3];
};

} // namespace

class CRouterWindow : public CHandleWindow
{
public:
    CLogicMdl* router = nullptr;
    QMap<int, Inner_Msg_t> requests;
    int seq = 0;
    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        msg->seqId = ++seq;
        requests.insert(msg->seqId, *msg);
        router->PostFromUi(msg);
        return msg->seqId;
    }
};

class TestRemoteConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void selectionRule_data();
    void selectionRule();
    void descriptionOfTheDevice();
    void videoSettingReachesTheDevice();
    void refusedReadShowsAndWritesNothing();
    void upgradeOnlyAfterConfirmation();
    void lostAndForeignReplies();

private:
    static int OnUi(const Inner_Msg_t* msg, void* user);
    CDeviceConfigEnv Env();
    VideoBlock DeviceVideo(int channel);
    CSetwiseWindow* Screens() const { return qobject_cast<CSetwiseWindow*>(Setwise_Window()); }

    CLogicSimEnv m_sim;
    std::unique_ptr<CLogicMdl> m_router;
    CRouterWindow m_window;
    std::unique_ptr<CConfigureHandle> m_handle;
    std::unique_ptr<CDeviceConfig> m_page;
    QStringList m_asked, m_told;
    bool m_answer = true;
    QVector<Inner_Msg_t> m_posted;
};

int TestRemoteConfig::OnUi(const Inner_Msg_t* msg, void* user)
{
    auto* self = static_cast<TestRemoteConfig*>(user);
    const Inner_Msg_t m = *msg;
    if (m.kind != MSG_KIND_REPLY)
        return 0;
    // As the main window: 262 and 263 go to the page on the GUI thread.
    QMetaObject::invokeMethod(
        self->m_handle.get(),
        [self, m] {
            const Inner_Msg_t request = self->m_window.requests.take(m.seqId);
            if ((m.code == InnerMsgCode::kReadConfig || m.code == InnerMsgCode::kWriteConfig) && self->m_page) {
                if (m.code == InnerMsgCode::kReadConfig)
                    self->m_page->OnGetParamAck(request.seqId, m.value, m.arg5, m.result);
                else
                    self->m_page->OnSetParamAck(request.seqId, m.value, m.arg5, m.result);
            }
        },
        Qt::QueuedConnection);
    return 0;
}

void TestRemoteConfig::initTestCase()
{
    widgetfixture::Setup();
    widgetfixture::SelectSkin(1);
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 4}}), qPrintable(m_sim.Error()));
    QVERIFY(m_sim.Login(1) != 0);
    CLogicMdl::FactoryMap factories;
    COrganizationData* store = m_sim.Store();
    CSdkManager* sdks = m_sim.Sdks();
    factories.insert(MODULE_CONFIGURE, [store, sdks](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CConfigureMdl>(router, store, sdks));
    });
    m_router = std::make_unique<CLogicMdl>(factories);
    m_router->SetNotifyCallback(&TestRemoteConfig::OnUi, this);
    m_window.router = m_router.get();
    m_handle = std::make_unique<CConfigureHandle>(&m_window, store);
    m_page = std::make_unique<CDeviceConfig>(nullptr, Env());
    m_page->resize(900, 600);
    m_page->show();
}

void TestRemoteConfig::cleanupTestCase()
{
    m_page.reset();
    m_router.reset();
    m_handle.reset();
    m_sim.Logout(1);
}

CDeviceConfigEnv TestRemoteConfig::Env()
{
    CDeviceConfigEnv env;
    env.store = m_sim.Store();
    env.post = [this](Inner_Msg_t* m) {
        m_posted.append(*m);
        return 0;
    };
    env.ask = [this](const QString& t) {
        m_asked << t;
        return m_answer;
    };
    env.tell = [this](const QString& t) { m_told << t; };
    env.languageFile = [] { return CInitLanguage::GetInstance()->GetLanguagePath(); };
    env.waitMs = 15000;
    return env;
}

VideoBlock TestRemoteConfig::DeviceVideo(int channel)
{
    VideoBlock v{};
    CNetSdk* sdk = m_sim.Sdks()->GetNetSdk(0);
    std::vector<char> buffer(4096, 0);
    if (sdk && sdk->GetDevConfig(m_sim.HandleOf(1), 20, channel, nullptr, buffer.data(), 3000, 0, false))
        std::memcpy(&v, buffer.data(), sizeof v);
    return v;
}

void TestRemoteConfig::selectionRule_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("online");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("address") << 0 << 0 << 0 << true;
    QTest::newRow("status 5") << 0 << 0 << 5 << true;
    QTest::newRow("status 1") << 0 << 0 << 1 << false;
    QTest::newRow("cloud online") << 3 << 1 << 0 << true;
    QTest::newRow("cloud offline") << 3 << 0 << 0 << false;
    QTest::newRow("P2P_V6") << 9 << 1 << 0 << false;
}

void TestRemoteConfig::selectionRule()
{
    QFETCH(int, method);
    QFETCH(int, online);
    QFETCH(int, status);
    QFETCH(bool, accepted);
    QCOMPARE(CDeviceConfig::Accepts(method, online, status), accepted);
}

void TestRemoteConfig::descriptionOfTheDevice()
{
    DEVICE_INFO d;
    d.TotalChannel = 4;
    d.AlarmChannel = 2;
    d.AlarmOutChannel = 3;
    d.LoginValue3 = 7;
    d.DigitChannel = 1;
    d.DevType = 4;
    d.LoginValue8 = 1;
    d.LoginValue9 = 5;
    d.RemoteChannel = 9;
    d.LoginValue11 = 11;
    const QByteArray b = CSubRemoteCfg::Description(d);
    QCOMPARE(b.size(), 48);
    int32_t v[12];
    std::memcpy(v, b.constData(), sizeof v);
    QCOMPARE(QList<int>({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[9], v[10], v[11]}),
             QList<int>({4, 2, 3, 7, 1, 0, 0, 4, 5, 9, 11}));
    QCOMPARE(int(b[32]), 1);

    // The device chosen in the tree reaches the library, which shows its description.
    m_page->slot_currentCHNNL(1, 0, 2);
    QVERIFY(Screens());
    QVERIFY(Screens()->isVisible());
    QCOMPARE(m_page->SubRenoteCfgwnd->CurrentDevice(), 1);
    QVERIFY2(Screens()->labDevice->text().contains(QStringLiteral("4 channels")),
             qPrintable(Screens()->labDevice->text()));
    QCOMPARE(Screens()->cmbChannel->count(), 4);
    // A group in the tree disables the pane; a device of an unknown id changes nothing.
    m_page->slot_disable();
    QVERIFY(!m_page->SubRenoteCfgwnd->isEnabled());
    m_page->slot_currentCHNNL(99, 0, 2);
    QVERIFY(!m_page->SubRenoteCfgwnd->isEnabled());
    m_page->slot_currentCHNNL(1, 0, 2);
    QVERIFY(m_page->SubRenoteCfgwnd->isEnabled());
}

void TestRemoteConfig::videoSettingReachesTheDevice()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    QCOMPARE(s->spinFrameRate->value(), DeviceVideo(0).frameRate);
    QCOMPARE(DeviceVideo(0).frameRate, 25);
    s->cmbChannel->setCurrentIndex(2);
    s->ReadVideo();
    QVERIFY(s->btnVideoSave->isEnabled());
    s->spinFrameRate->setValue(12);
    s->btnVideoSave->click();
    QCOMPARE(s->labVideoState->text(), QStringLiteral("Saved."));
    QVERIFY2(s->labVideoNow->text().contains(QStringLiteral(" 12 ")), qPrintable(s->labVideoNow->text()));
    QCOMPARE(DeviceVideo(2).frameRate, 12);
    QCOMPARE(DeviceVideo(2).channel, 2);
    QCOMPARE(DeviceVideo(1).frameRate, 25);

    // Opened again, the screens show what the device holds.
    m_page->slot_currentCHNNL(1, 0, 2);
    QCOMPARE(s->spinFrameRate->value(), 25);
    s->cmbChannel->setCurrentIndex(2);
    s->ReadVideo();
    QCOMPARE(s->spinFrameRate->value(), 12);
}

void TestRemoteConfig::refusedReadShowsAndWritesNothing()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    s->cmbChannel->setCurrentIndex(3);
    s->ReadVideo();
    const int before = DeviceVideo(3).frameRate;
    s->spinFrameRate->setValue(before == 7 ? 8 : 7);
    const int handle = m_sim.HandleOf(1);
    // Without a session the module answers -1.
    m_sim.Store()->UpdateDevice(1, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
    s->btnVideoSave->click();
    QCOMPARE(s->labVideoState->text(), QStringLiteral("The settings could not be read."));
    m_sim.Store()->UpdateDevice(1, [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
    QCOMPARE(DeviceVideo(3).frameRate, before);
}

void TestRemoteConfig::upgradeOnlyAfterConfirmation()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    s->lineFirmware->setText(QStringLiteral("/firmware/fw-4.2.0.bin"));
    m_posted.clear();
    m_asked.clear();
    m_answer = false;
    s->btnUpgrade->click();
    QCOMPARE(m_asked.size(), 1);
    QVERIFY2(m_asked[0].contains(QStringLiteral("fw-4.2.0.bin")), qPrintable(m_asked[0]));
    QVERIFY(m_posted.isEmpty());
    m_answer = true;
    s->btnUpgrade->click();
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted[0].code, InnerMsgCode::kUpgrade);
    QCOMPARE(m_posted[0].deviceId, 1);
    QCOMPARE(Inner_Msg_t::BlockText(m_posted[0].block1), QByteArray("/firmware/fw-4.2.0.bin"));
    // The progress route is a registry id, never an address; it resolves to the pane's route.
    QVERIFY(CObjectRegistry::GetInstance()->Find<CRemoteCfgHost>(m_posted[0].arg5));
    // Progress from an SDK thread reaches the library on the GUI thread, for this device only.
    auto route = CObjectRegistry::GetInstance()->Find<CRemoteCfgHost>(m_posted[0].arg5);
    std::thread([route, this] { route->OnUpgradeProgress(m_sim.HandleOf(1) + 1, 0, 90, 100); }).join();
    std::thread([route, this] { route->OnUpgradeProgress(m_sim.HandleOf(1), 0, 40, 100); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(s->barUpgrade->value(), 40, 5000);

    m_told.clear();
    m_page->SubRenoteCfgwnd->slot_UpgradeResult(-2);
    m_page->SubRenoteCfgwnd->slot_UpgradeResult(0);
    m_page->SubRenoteCfgwnd->slot_UpgradeResult(-1);
    QCOMPARE(m_told, (QStringList{Tr("Config.It is the latest version!"), Tr("Config.Device does not support!")}));
}

void TestRemoteConfig::lostAndForeignReplies()
{
    CDeviceConfigEnv env = Env();
    env.waitMs = 300;
    int sent = 0;
    // Requests that are "sent" but never answered; a foreign reply arrives meanwhile.
    CSubRemoteCfg* pane = nullptr;
    env.getConfig = [&](long, int, int, int, int, int) {
        ++sent;
        QTimer::singleShot(0, [&pane, sent] {
            if (pane)
                pane->OnGetParamAck(1000 + sent, 0, 0, 0);
        });
        return sent;
    };
    CSubRemoteCfg own(nullptr, env);
    pane = &own;
    own.SelectDevice(1);
    char buffer[kSetwiseBufferSize] = {};
    QElapsedTimer t;
    t.start();
    QCOMPARE(own.GetParam(SETWISE_VIDEO, 0, 0, buffer, 0), -1);
    QVERIFY(t.elapsed() < 10000);
    // A reply that came before its wait began still ends it at once with its result.
    env.getConfig = [&](long, int, int, int, int, int) {
        own.OnGetParamAck(77, 0, 0, 0);
        return 77;
    };
    CSubRemoteCfg early(nullptr, env);
    pane = nullptr;
    early.SelectDevice(1);
    QCOMPARE(early.GetParam(SETWISE_VIDEO, 0, 0, buffer, 0), -1); // own took it, not early
    env.getConfig = [&](long, int, int, int, int, int) {
        pane->OnGetParamAck(78, 0, 0, 0);
        return 78;
    };
    CSubRemoteCfg quick(nullptr, env);
    pane = &quick;
    quick.SelectDevice(1);
    t.restart();
    QCOMPARE(quick.GetParam(SETWISE_VIDEO, 0, 0, buffer, 0), 0);
    QVERIFY(t.elapsed() < 5000);
    // The library window belongs to the last pane; give it back to the page.
    pane = nullptr;
}

QTEST_MAIN(TestRemoteConfig)
#include "test_remoteconfig.moc"

// The remote configuration page with the configuration library's screens, against the device
// simulator through the configuration handle and module: the device description, a video setting
// read, changed and written (the device then holds it), a refused read, the firmware upgrade's
// confirmation, the selection rule, and replies that never come or belong to someone else; the
// device's name, model, firmware and MAC on the device tab and the server upgrade offered only when
// the device names newer firmware there; the network, record, alarm and user screens (the device then holds what was saved, bad input writes
// nothing), and the preview started and stopped in the library's area.
#include "logicsimenv.h"
#include "widgetfixture.h"

#include "core/initlanguage.h"
#include "core/appcontext.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "handles/handlewindow.h"
#include "logic/configuremdl.h"
#include "logic/objectregistry.h"
#include "logic/remotecfghost.h"
#include "pages/deviceconfig/deviceconfig.h"
#include "pages/deviceconfig/subremotecfg.h"
#include "media/videowidget.h"
#include "norvsettings.h"
#include "setwise/setwise.h"
#include "setwise/setwisealarm.h"
#include "setwise/setwisenetwork.h"
#include "setwise/setwisepreview.h"
#include "setwise/setwiserecord.h"
#include "setwise/setwiseusers.h"
#include "setwise/setwisewindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <cstring>
#include <thread>

namespace {

// Test expectations come from these values: channels="4" gives the four entries in each channel
// list, firmware 2.3.1 is what the device tab shows first, newFirmware 2.4.0 is the server's
// offer, and the password is the one CanLogIn tries for admin. Changing one means changing the
// checks that use it.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="4" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" channels="4" fps="25" alarmOut="2"
          model="NVR-4X" firmware="2.3.1" newFirmware="2.4.0">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

// Keys have the form "Context.text", as in "Setwise.Saved.", with the context in front of the
// first dot. Expected texts go through the same lookup as the screens, so those checks hold in
// whatever language is loaded.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Copied byte for byte from the front of the device's reply, so the order and width of the fields
// are the layout itself. Five values and three reserved ones, 4 bytes each, make 32 bytes.
struct VideoBlock
{
    int32_t channel, frameRate, bitrateKbps, width, height, reserved[3];
};

} // namespace

// Takes the main window's place for the handles: a posted message gets the next number, is
// remembered under it and goes on to the router. The returned number is what the caller waits for,
// and OnUi finds the request again by the same number in the reply.
class CRouterWindow : public CHandleWindow
{
public:
    CLogicMdl* router = nullptr;
    QMap<int, Inner_Msg_t> requests;
    int seq = 0;
    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        msg->seqId = ++seq;
        // The copy is stored before the router sees the message, so a reply cannot be looked up
        // ahead of its request.
        requests.insert(msg->seqId, *msg);
        router->PostFromUi(msg);
        return msg->seqId;
    }
};

// The tests share one simulated device, one page and one store, and Qt Test runs the slots in the
// order they are declared. Settings written by one test stay in the device for the next. A test
// therefore selects device 1 again to refresh the screens, and clears the recording lists before
// it counts in them.
class TestRemoteConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void paneSaysWhatToDoUntilADeviceIsShown();
    void selectionRule_data();
    void selectionRule();
    void descriptionOfTheDevice();
    void videoSettingReachesTheDevice();
    void refusedReadShowsAndWritesNothing();
    void upgradeOnlyAfterConfirmation();
    void loginAgainAsksFirst_data();
    void loginAgainAsksFirst();
    void deviceTabAndServerUpgradeAsTheDeviceReports();
    void networkScreen_data();
    void networkScreen();
    void recordScreen();
    void alarmScreen();
    void usersScreen();
    void previewStartsAndStops();
    void channelsByTheirNames();
    void fieldsKeepTheirNaturalWidths_data();
    void fieldsKeepTheirNaturalWidths();
    // Last: its panes take the library's window from the page.
    void lostAndForeignReplies();

private:
    static int OnUi(const Inner_Msg_t* msg, void* user);
    CDeviceConfigEnv Env();
    VideoBlock DeviceVideo(int channel);
    QByteArray DeviceBlock(int command, int channel);
    // A zeroed record is filled with at most as many bytes as the block has, so a failed read,
    // which gives an empty block, leaves it all zero. T has to be a plain structure with the
    // device's own layout, since the bytes are copied as they are.
    template <typename T>
    T Device(int command, int channel)
    {
        T rec{};
        const QByteArray b = DeviceBlock(command, channel);
        std::memcpy(&rec, b.constData(), qMin(sizeof rec, size_t(b.size())));
        return rec;
    }
    // Whether the simulated device lets this user in with this password.
    bool CanLogIn(const char* user, const char* password);
    // Asked for anew in each test because the library has one window, which moves to the pane made
    // last. The result is null when there is no window or it is of another type.
    CSetwiseWindow* Screens() const { return qobject_cast<CSetwiseWindow*>(Setwise_Window()); }

    CLogicSimEnv m_sim;
    std::unique_ptr<CLogicMdl> m_router;
    CRouterWindow m_window;
    std::unique_ptr<CConfigureHandle> m_handle;
    std::unique_ptr<CDeviceHandle> m_devices;
    std::unique_ptr<CDeviceConfig> m_page;
    // Filled by the ask and tell hooks of Env in place of dialogs: m_asked holds the questions,
    // m_told the plain messages.
    QStringList m_asked, m_told;
    QStringList m_sessions;  // "out <id>" and "in <id>" of the log out and login asked for
    QStringList m_downloads; // the downloads of device 1
    // What the next question is answered with. A test that declines sets it back to true, because
    // the following tests share it.
    bool m_answer = true;
    // Messages the page sends through env.post. They are only recorded here and never reach the
    // router, unlike preview opens, which go through m_devices and land in m_window.requests.
    QVector<Inner_Msg_t> m_posted;
};

// Brings a module's answer back to the page. The router calls it with the fixture as user; the
// message is copied and the rest is queued to the thread m_handle lives in. The page's blocking
// reads and writes therefore depend on events being processed while they wait.
int TestRemoteConfig::OnUi(const Inner_Msg_t* msg, void* user)
{
    auto* self = static_cast<TestRemoteConfig*>(user);
    // The queued call runs after this function has returned, when the caller's message may be
    // gone, so it works on a copy.
    const Inner_Msg_t m = *msg;
    if (m.kind != MSG_KIND_REPLY)
        return 0;
    // As the main window: 262 and 263 go to the page on the GUI thread.
    QMetaObject::invokeMethod(
        self->m_handle.get(),
        [self, m] {
            // Taking removes the request whatever its code, so the map keeps only requests still
            // without an answer. For an unknown number it gives a default message, whose seqId
            // then matches no pending request of the page.
            const Inner_Msg_t request = self->m_window.requests.take(m.seqId);
            // A queued reply can still arrive after cleanupTestCase has dropped the page, hence
            // the check of m_page.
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

// Builds the chain from the device upwards: simulator and login first, then the router with the
// configuration module, the handles that post through m_window, and the page last, as its hooks
// use all of these.
void TestRemoteConfig::initTestCase()
{
    widgetfixture::Setup();
    widgetfixture::SelectSkin(1);
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 4}}), qPrintable(m_sim.Error()));
    QVERIFY(m_sim.Login(1) != 0);
    CLogicMdl::FactoryMap factories;
    COrganizationData* store = m_sim.Store();
    CSdkManager* sdks = m_sim.Sdks();
    // The factory keeps plain pointers to the store and the SDK manager. m_sim owns both and
    // outlives the router, which is reset in cleanupTestCase.
    factories.insert(MODULE_CONFIGURE, [store, sdks](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CConfigureMdl>(router, store, sdks));
    });
    m_router = std::make_unique<CLogicMdl>(factories);
    m_router->SetNotifyCallback(&TestRemoteConfig::OnUi, this);
    m_window.router = m_router.get();
    m_handle = std::make_unique<CConfigureHandle>(&m_window, store);
    m_devices = std::make_unique<CDeviceHandle>(&m_window, store, CAppContext::GetInstance());
    CAppContext::GetInstance()->bAdministrator = true;
    // Set in the store before any screen is filled: alarmScreen expects one check box for each of
    // these two outputs.
    store->UpdateDevice(1, [](DEVICE_INFO& d) { d.AlarmOutChannel = 2; });
    m_page = std::make_unique<CDeviceConfig>(nullptr, Env());
    m_page->resize(900, 600);
    // isVisible() is true only when every parent is shown as well, so the visibility checks need
    // the page on screen.
    m_page->show();
}

void TestRemoteConfig::cleanupTestCase()
{
    // The page goes first because its hooks use the objects below it. The router goes before
    // m_handle because OnUi names m_handle as the receiver of its queued calls, and the device
    // session is closed once nothing can use it.
    m_page.reset();
    m_router.reset();
    m_handle.reset();
    m_devices.reset();
    m_sim.Logout(1);
}

// Gives the page hooks that record instead of opening dialogs or calling the main window, so a
// test can check what was asked, told or sent. Each hook captures this, so a pane made from it
// must not outlive the fixture.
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
    env.login = [this](long id) { m_sessions << QStringLiteral("in %1").arg(id); };
    env.logout = [this](long id) { m_sessions << QStringLiteral("out %1").arg(id); };
    env.deviceDownloads = [this](int id) { return id == 1 ? m_downloads : QStringList(); };
    env.languageFile = [] { return CInitLanguage::GetInstance()->GetLanguagePath(); };
    // The one hook that passes work on: the open goes through the real device handle, so
    // previewStartsAndStops can check the message the handle builds.
    env.openPreview = [this](long device, int channel, int extra) {
        m_devices->OpenRealPlay(device, channel, 1, 0, PLAY_TYPE_CONFIG, extra);
    };
    // Generous, so that a slow machine does not turn a real answer into a timeout;
    // lostAndForeignReplies lowers it to 300 to see the timeout itself.
    env.waitMs = 15000;
    return env;
}

// Reads straight from the device through the SDK, past the page, the router and the module, so a
// check compares with what the device holds and not with what the screens remember. A failed read
// gives an all-zero block.
VideoBlock TestRemoteConfig::DeviceVideo(int channel)
{
    VideoBlock v{};
    CNetSdk* sdk = m_sim.Sdks()->GetNetSdk(0);
    std::vector<char> buffer(4096, 0);
    if (sdk && sdk->GetDevConfig(m_sim.HandleOf(1), 20, channel, nullptr, buffer.data(), 3000, 0, false))
        std::memcpy(&v, buffer.data(), sizeof v);
    return v;
}

// Returns the whole 4096 byte buffer with zeros behind the device's data, or an empty array when
// the read fails. Two blocks can thus be compared whole, including bytes no screen shows.
QByteArray TestRemoteConfig::DeviceBlock(int command, int channel)
{
    CNetSdk* sdk = m_sim.Sdks()->GetNetSdk(0);
    QByteArray buffer(4096, '\0');
    if (!sdk || !sdk->GetDevConfig(m_sim.HandleOf(1), command, channel, nullptr, buffer.data(), 3000, 0, false))
        return {};
    return buffer;
}

// Opens a session of its own beside the one the page uses and closes it at once, so trying a
// password leaves the device's normal session as it was.
bool TestRemoteConfig::CanLogIn(const char* user, const char* password)
{
    CNetSdk* sdk = m_sim.Sdks()->GetNetSdk(0);
    int error = 32;
    int32_t info[12] = {};
    const int handle = sdk->LoginDevice(m_sim.Sim().Address(1).toLatin1().constData(), m_sim.Sim().Port(1), user,
                                        password, info, &error, 0);
    if (handle)
        sdk->Logout(handle);
    return handle != 0;
}

// Has to be the first test: once a device has been selected the hint is gone, and the later tests
// leave device 1 shown.
void TestRemoteConfig::paneSaysWhatToDoUntilADeviceIsShown()
{
    // Opened from its home tile no device is chosen yet: the pane says what to do.
    auto* hint = m_page->SubRenoteCfgwnd->findChild<QLabel*>(QStringLiteral("labChooseDevice"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), Tr("Config.Choose a device in the tree on the left to see and change its settings."));
    QVERIFY(!Screens()->isVisible());
    m_page->slot_currentCHNNL(1, 0, 2);
    QVERIFY(Screens()->isVisible());
    QVERIFY(!hint->isVisible());
}

// With method 0 the online flag is 0 in all three rows and only the status decides: 0 and 5 pass,
// 1 does not. With method 3 the online flag decides, and method 9 is refused even while online.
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
    // v[8] is left out because that slot is checked as a byte: slot 8 starts at 8 * 4 = 32, which
    // is the b[32] compared below. Slots 5 and 6 are expected to be zero.
    QCOMPARE(QList<int>({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[9], v[10], v[11]}),
             QList<int>({4, 2, 3, 7, 1, 0, 0, 4, 5, 9, 11}));
    QCOMPARE(int(b[32]), 1);

    // The device chosen in the tree reaches the library, which shows its description.
    m_page->slot_currentCHNNL(1, 0, 2);
    QVERIFY(Screens());
    QVERIFY(Screens()->isVisible());
    QCOMPARE(m_page->SubRenoteCfgwnd->CurrentDevice(), 1);
    QCOMPARE(Screens()->labDeviceChannels->text(), QStringLiteral("4"));
    QCOMPARE(Screens()->labDeviceAlarmInputs->text(), QString::number(m_sim.Store()->GetDevice(1)->AlarmChannel));
    m_sim.Store()->GetDevice(1)->Release();
    // The device's kind in words, never its code (the simulated device is a DVR).
    QCOMPARE(Screens()->labDeviceKind->text(), Tr("Setwise.DVR"));
    // No progress bar before an upgrade runs.
    QVERIFY(Screens()->barUpgrade->isHidden());
    QCOMPARE(Screens()->cmbChannel->count(), 4);
    // A group in the tree disables the pane; a device of an unknown id changes nothing.
    m_page->slot_disable();
    QVERIFY(!m_page->SubRenoteCfgwnd->isEnabled());
    // The pane is still disabled from the line above; an unknown id must neither enable it nor
    // replace the device it holds, and only the known device 1 wakes it again.
    m_page->slot_currentCHNNL(99, 0, 2);
    QVERIFY(!m_page->SubRenoteCfgwnd->isEnabled());
    m_page->slot_currentCHNNL(1, 0, 2);
    QVERIFY(m_page->SubRenoteCfgwnd->isEnabled());
}

// A setting is followed all the way: screen, write, the device's own copy and back to the screen.
// Channel 2 is changed while channel 1 is checked too, so a write to the wrong channel shows up.
void TestRemoteConfig::videoSettingReachesTheDevice()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    QCOMPARE(s->spinFrameRate->value(), DeviceVideo(0).frameRate);
    QCOMPARE(DeviceVideo(0).frameRate, 25);
    // Choosing an entry from code emits currentIndexChanged but not activated, so the read is
    // called explicitly and the fields surely hold channel 2 before they are edited.
    s->cmbChannel->setCurrentIndex(2);
    s->ReadVideo();
    QVERIFY(s->btnVideoSave->isEnabled());
    s->spinFrameRate->setValue(12);
    s->btnVideoSave->click();
    QCOMPARE(s->labVideoState->text(), QStringLiteral("Saved."));
    // The spaces around 12 keep the check from matching part of a longer number, such as 120.
    QVERIFY2(s->labVideoNow->text().contains(QStringLiteral(" 12 ")), qPrintable(s->labVideoNow->text()));
    QCOMPARE(DeviceVideo(2).frameRate, 12);
    QCOMPARE(DeviceVideo(2).channel, 2);
    QCOMPARE(DeviceVideo(1).frameRate, 25);

    // Opened again, the screens show what the device holds.
    m_page->slot_currentCHNNL(1, 0, 2);
    // Selecting the device anew leaves channel 2, so the rate shown is an untouched 25 and channel
    // 2 has to be chosen and read again before its 12 appears.
    QCOMPARE(s->spinFrameRate->value(), 25);
    s->cmbChannel->setCurrentIndex(2);
    s->ReadVideo();
    QCOMPARE(s->spinFrameRate->value(), 12);
}

// Saving reads the block afresh before it writes, which is why a click on save reports a failed
// read. The write is never reached, and the device keeps its frame rate.
void TestRemoteConfig::refusedReadShowsAndWritesNothing()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    s->cmbChannel->setCurrentIndex(3);
    s->ReadVideo();
    const int before = DeviceVideo(3).frameRate;
    // The typed rate must differ from the device's, or a wrongly made write would go unnoticed: 25
    // becomes 7, and only a device already at 7 gets 8.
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
    // Declined first: the question is asked once and names the file, but no message goes out. The
    // same click with a yes then posts exactly one.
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
    // The first report carries a session handle that is not device 1's and must be ignored; the
    // second moves the bar to 40 of 100. Each thread is joined before the next starts, so the
    // reports keep their order, and the waiting check is needed because the bar changes later, on
    // the GUI thread.
    std::thread([route, this] { route->OnUpgradeProgress(m_sim.HandleOf(1) + 1, 0, 90, 100); }).join();
    std::thread([route, this] { route->OnUpgradeProgress(m_sim.HandleOf(1), 0, 40, 100); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(s->barUpgrade->value(), 40, 5000);
    QVERIFY(!s->barUpgrade->isHidden());
    // 100 of 100 counts as the end: the bar disappears again and the text takes over.
    std::thread([route, this] { route->OnUpgradeProgress(m_sim.HandleOf(1), 0, 100, 100); }).join();
    QTRY_VERIFY_WITH_TIMEOUT(s->barUpgrade->isHidden(), 5000);
    QCOMPARE(s->labUpgradeState->text(), QStringLiteral("Upgrade finished."));

    m_told.clear();
    // Three results in a row give two messages, in this order; the remaining one is silent.
    // Comparing the whole list also catches an extra message.
    m_page->SubRenoteCfgwnd->slot_UpgradeResult(-2);
    m_page->SubRenoteCfgwnd->slot_UpgradeResult(0);
    m_page->SubRenoteCfgwnd->slot_UpgradeResult(-1);
    QCOMPARE(m_told, (QStringList{Tr("Config.It is the latest version!"), Tr("Config.Device does not support!")}));
}

void TestRemoteConfig::deviceTabAndServerUpgradeAsTheDeviceReports()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    auto about = Device<ABOUT_CFG>(NORV_CFG_ABOUT, 0);
    // The device's text fields have a fixed size and may be filled to the last byte without a
    // terminating zero, so the length is bounded by the size of the field.
    auto text = [](const char* field, size_t size) { return QString::fromUtf8(field, int(qstrnlen(field, size))); };
    QCOMPARE(text(about.firmware, sizeof about.firmware), QStringLiteral("2.3.1"));
    // The device tab is a form of the device's own words: a caption and a value a row, and no
    // note while nothing is missing.
    const QList<QPair<QLabel*, QString>> facts = {
        {s->labDeviceName, QStringLiteral("D1")},
        {s->labDeviceModel, QStringLiteral("NVR-4X")},
        {s->labDeviceFirmware, text(about.firmware, sizeof about.firmware)},
        {s->labDeviceMac, QStringLiteral("MAC-D1")},
        {s->labDeviceAddress, m_sim.Sim().Address(1)},
    };
    // The form is reached through one of its labels, because the row checks and the captions need
    // the layout itself.
    auto* form = qobject_cast<QFormLayout*>(s->labDeviceName->parentWidget()->layout());
    QVERIFY(form);
    for (const auto& fact : facts) {
        QCOMPARE(fact.first->text(), fact.second);
        QVERIFY(form->isRowVisible(fact.first));
        auto* caption = qobject_cast<QLabel*>(form->labelForField(fact.first));
        // Each value needs a caption of its own: present, not empty and not merely the value
        // repeated.
        QVERIFY2(caption && !caption->text().isEmpty() && caption->text() != fact.second,
                 qPrintable(fact.first->objectName()));
    }
    QVERIFY(!form->isRowVisible(s->labDevice));

    // The server has newer firmware for it: offered, named, asked about before anything is sent.
    QVERIFY(s->btnServerUpgrade->isEnabled());
    QCOMPARE(s->labUpgradeState->text(), QStringLiteral("The upgrade server offers firmware 2.4.0."));
    m_asked.clear();
    m_posted.clear();
    m_answer = false;
    s->btnServerUpgrade->click();
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(m_posted.isEmpty());

    // Once the device took that firmware the server has nothing newer: the screen says so before
    // anyone asks, and the upgrade is neither asked about nor sent.
    CNetSdk* sdk = m_sim.Sdks()->GetNetSdk(0);
    std::vector<char> offer(1188, 0); // the device SDK's upgrade description
    // The upgrade is run on the device directly, past the page, so the page knows nothing of it
    // until the device is selected again. The offer is fetched first because the start call takes
    // that same description.
    sdk->CheckUpgradeFromServer(m_sim.HandleOf(1), offer.data(), 3000);
    QCOMPARE(QByteArray(offer.data()), QByteArray("2.4.0"));
    QVERIFY(sdk->StartUpgradeFromServer(
        m_sim.HandleOf(1), offer.data(), [](int, int, int, int, void*) {}, nullptr));
    auto firmware = [&] {
        const auto now = Device<ABOUT_CFG>(NORV_CFG_ABOUT, 0);
        return text(now.firmware, sizeof now.firmware);
    };
    // The start call returns while the upgrade is still going on, so the device is asked
    // repeatedly, for up to 20 seconds, until it names the new firmware itself. It keeps 2.4.0 for
    // the tests that follow.
    QTRY_COMPARE_WITH_TIMEOUT(firmware(), QStringLiteral("2.4.0"), 20000);
    m_page->slot_currentCHNNL(1, 0, 2);
    QCOMPARE(s->labDeviceFirmware->text(), QStringLiteral("2.4.0"));
    QVERIFY(!s->btnServerUpgrade->isEnabled());
    QCOMPARE(s->labUpgradeState->text(), QStringLiteral("The upgrade server has no newer firmware for this device."));
    m_answer = true;
    // Called directly because click() does nothing on a disabled button. The answer is already
    // yes, so a question asked by mistake would lead to a message; m_asked still holds only the
    // question declined above.
    s->ServerUpgrade();
    QVERIFY2(m_asked.size() == 1, qPrintable(m_asked.join(QLatin1Char('|'))));
    QVERIFY(m_posted.isEmpty());
}

void TestRemoteConfig::channelsByTheirNames()
{
    // Two channels named by the device, two it left unnamed.
    VG_CHANNELNAME_CFG names{};
    qstrncpy(names.Entries[0].Name, "Front gate", sizeof names.Entries[0].Name);
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so this name shows whether the screens decode
    // device names as UTF-8. The escape ends at the s, which is not a hexadecimal digit.
    qstrncpy(names.Entries[1].Name, "Yard \xc3\xa9st", sizeof names.Entries[1].Name);
    m_sim.Store()->SetChannelNames(1, names);
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    // Unnamed channels fall back to a number counted from 1, so index 2 reads as channel 3 and
    // index 3 as channel 4.
    const QStringList expected = {QStringLiteral("Front gate"), QStringLiteral("Yard \u00e9st"),
                                  Tr("Setwise.Channel %1").arg(3), Tr("Setwise.Channel %1").arg(4)};
    for (QComboBox* combo : {s->cmbChannel, s->record->cmbChannel, s->alarm->cmbChannel, s->preview->cmbChannel}) {
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown << combo->itemText(i);
            QCOMPARE(combo->itemData(i).toInt(), i); // the device still gets the channel's number
        }
        QCOMPARE(shown, expected);
    }
    // The names live in the shared store, so they are cleared again for the tests that follow.
    m_sim.Store()->SetChannelNames(1, VG_CHANNELNAME_CFG{});
}

// On a wide page every field of the configuration screens keeps its natural width: an address,
// a number or a list as wide as the page reads badly.
void TestRemoteConfig::fieldsKeepTheirNaturalWidths_data()
{
    // The values are object names of the tab pages, by which the test finds each page in the
    // library's window.
    QTest::addColumn<QString>("page");
    QTest::newRow("video") << "pageVideo";
    QTest::newRow("network") << "pageNetwork";
    QTest::newRow("record") << "pageRecord";
    QTest::newRow("alarm") << "pageAlarm";
    QTest::newRow("users") << "pageUsers";
    QTest::newRow("upgrade") << "pageUpgrade";
}

void TestRemoteConfig::fieldsKeepTheirNaturalWidths()
{
    QFETCH(QString, page);
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    QWidget* screen = s->tabs->findChild<QWidget*>(page);
    QVERIFY(screen);
    m_page->resize(1900, 900);
    s->tabs->setCurrentWidget(screen);
    // Resizing and switching tabs take effect as events are processed, so the widths are measured
    // only once the page is really wide. On a narrow page a stretched field could pass.
    QTRY_VERIFY(screen->isVisible() && screen->width() > 1400);
    int fields = 0;
    for (QWidget* field : screen->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QAbstractSpinBox*>(field)
            && !qobject_cast<QComboBox*>(field))
            continue;
        // An editor in a table has the viewport as parent and the view above that, hence two steps
        // up. Both steps exist for every field, since the page itself has a parent. Fields that
        // are not visible have no layout worth measuring.
        if (!field->isVisible() || qobject_cast<QAbstractItemView*>(field->parentWidget()->parentWidget()))
            continue; // an editor inside a table
        ++fields;
        // A minimum width above the size hint counts as natural too, and one pixel is allowed for
        // rounding in the layout.
        const int natural = qMax(field->sizeHint().width(), field->minimumWidth());
        QVERIFY2(field->width() <= natural + 1,
                 qPrintable(QStringLiteral("%1 is %2 wide, its natural width %3")
                                .arg(field->objectName())
                                .arg(field->width())
                                .arg(natural)));
    }
    // Without this a page on which no field was found would pass without checking anything.
    QVERIFY(fields > 0);
    m_page->resize(900, 600);
}

void TestRemoteConfig::lostAndForeignReplies()
{
    CDeviceConfigEnv env = Env();
    env.waitMs = 300;
    int sent = 0;
    // Requests that are "sent" but never answered; a foreign reply arrives meanwhile.
    CSubRemoteCfg* pane = nullptr;
    // The returned number is what the pane waits for, while the reply carries another: request 1
    // is answered with 1001. The timer delays that reply until events are processed, so it arrives
    // during the wait and must not end it.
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
    // Nothing with the right number ever comes, so the read gives -1 after the 300 ms set above.
    // The limit of 10 seconds leaves room for a slow machine and still shows that the wait ends by
    // itself.
    QCOMPARE(own.GetParam(SETWISE_VIDEO, 0, 0, buffer, 0), -1);
    QVERIFY(t.elapsed() < 10000);
    // A reply that came before its wait began still ends it at once with its result.
    env.getConfig = [&](long, int, int, int, int, int) {
        own.OnGetParamAck(77, 0, 0, 0);
        return 77;
    };
    CSubRemoteCfg early(nullptr, env);
    // Cleared so that a timer still pending from the first part finds no pane and does nothing.
    pane = nullptr;
    early.SelectDevice(1);
    QCOMPARE(early.GetParam(SETWISE_VIDEO, 0, 0, buffer, 0), -1); // own took it, not early
    // Here the reply reaches the right pane before the call has returned its number, so the pane
    // has to remember a reply it is not waiting for yet. It then ends at once with result 0
    // instead of timing out.
    env.getConfig = [&](long, int, int, int, int, int) {
        pane->OnGetParamAck(78, 0, 0, 0);
        return 78;
    };
    CSubRemoteCfg quick(nullptr, env);
    // Set before the device is selected, because the hook uses pane without a check and selecting
    // may already send a read.
    pane = &quick;
    quick.SelectDevice(1);
    t.restart();
    QCOMPARE(quick.GetParam(SETWISE_VIDEO, 0, 0, buffer, 0), 0);
    QVERIFY(t.elapsed() < 5000);
    // The library window belongs to the last pane; give it back to the page.
    pane = nullptr;
}

void TestRemoteConfig::loginAgainAsksFirst_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("nothing runs") << false;
    QTest::newRow("recording, talking, downloading") << true;
}

// The Upgrade tab's "Log in again" logs the device out and in: what runs on it ends, so it asks as
// a log out does, naming it; Cancel keeps everything. With nothing running it asks nothing.
void TestRemoteConfig::loginAgainAsksFirst()
{
    QFETCH(bool, running);
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseWindow* s = Screens();
    QVERIFY(s && s->btnRelogin);
    COrganizationData* store = m_sim.Store();
    CAppContext* ctx = CAppContext::GetInstance();
    const QByteArray key = COrganizationData::ChannelKey(1, 2);
    const QString download = QStringLiteral("Channel3, 2024-03-01 10:00:00");
    // A failed check returns from the test at once, as does the branch with nothing running, so
    // the guard undoes the recording, the talk and the downloads on each way out. Otherwise later
    // tests would find device 1 busy.
    const auto restore = qScopeGuard([&] {
        store->SetChannelRecording(key, false);
        ctx->nTalkDevId = 0;
        m_downloads.clear();
        m_answer = true;
    });
    if (running) {
        store->SetChannelRecording(key, true);
        ctx->nTalkDevId = 1;
        m_downloads = {download};
    }
    m_asked.clear();
    m_sessions.clear();
    // A no is prepared in both rows. With nothing running the log out and login still happen,
    // which shows that no question was asked.
    m_answer = false;
    s->btnRelogin->click();
    const QStringList again = {QStringLiteral("out 1"), QStringLiteral("in 1")};
    if (!running) {
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(m_sessions, again);
        return;
    }
    QCOMPARE(m_asked.size(), 1);
    const QString question = m_asked.first();
    QVERIFY2(question.startsWith(Tr("Config.Log %1 out and in again?").arg(store->GetDeviceTitle(1))),
             qPrintable(question));
    QVERIFY2(question.contains(Tr("Main.These local recordings stop:") + QStringLiteral("\n  ")
                               + store->GetChannelTitle(1, 2)),
             qPrintable(question));
    QVERIFY(question.contains(Tr("Main.This voice talk ends:")));
    QVERIFY(question.contains(Tr("Main.These downloads break off until the device is logged in again:")
                              + QStringLiteral("\n  ") + download));
    // Cancel: nothing logs out.
    QVERIFY(m_sessions.isEmpty());
    QVERIFY(store->IsChannelRecording(key));
    m_answer = true;
    s->btnRelogin->click();
    // Two in all: the declined question and this one. The session list was empty until now, so it
    // holds exactly one log out followed by one login, in that order.
    QCOMPARE(m_asked.size(), 2);
    QCOMPARE(m_sessions, again);
}

void TestRemoteConfig::networkScreen_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("wrong"); // key of the message, empty when the device takes it
    QTest::newRow("three numbers") << "127.0.0"
                                   << "255.0.0.0"
                                   << "127.0.0.1"
                                   << "Setwise.The IP address is not valid.";
    QTest::newRow("number above 255") << "127.0.0.256"
                                      << "255.0.0.0"
                                      << "127.0.0.1"
                                      << "Setwise.The IP address is not valid.";
    QTest::newRow("sign") << "127.+0.0.5"
                          << "255.0.0.0"
                          << "127.0.0.1"
                          << "Setwise.The IP address is not valid.";
    QTest::newRow("mask with a hole") << "127.0.0.77"
                                      << "255.0.255.0"
                                      << "127.0.0.1"
                                      << "Setwise.The subnet mask is not valid.";
    QTest::newRow("mask of zeros") << "127.0.0.77"
                                   << "0.0.0.0"
                                   << "127.0.0.1"
                                   << "Setwise.The subnet mask is not valid.";
    QTest::newRow("gateway text") << "127.0.0.77"
                                  << "255.255.0.0"
                                  << "gateway"
                                  << "Setwise.The gateway is not valid.";
    QTest::newRow("taken") << "127.0.0.77"
                           << "255.255.0.0"
                           << "127.0.0.254"
                           << "";
}

// The block is read, changed only where the screen has fields and written back whole. A refused
// row must leave all its bytes alone, and the accepted row must change the address, mask, gateway
// and port but nothing hidden.
void TestRemoteConfig::networkScreen()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, wrong);
    // A byte the screen does not show: it must go back as the device has it.
    QByteArray before = DeviceBlock(SETWISE_NETWORK, -1);
    QVERIFY(!before.isEmpty());
    before[70] = '\x5a';
    QVERIFY(
        m_sim.Sdks()->GetNetSdk(0)->SetDevConfig(m_sim.HandleOf(1), SETWISE_NETWORK, -1, before.constData(), 0, false));
    // Read again after the hidden byte was set, so the later comparison starts from what the
    // device really returns.
    before = DeviceBlock(SETWISE_NETWORK, -1);
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseNetwork* n = Screens()->network;
    QCOMPARE(n->lineIp->text(), QString::fromLatin1(before.constData()));
    n->lineIp->setText(ip);
    n->lineMask->setText(mask);
    n->lineGateway->setText(gateway);
    // Changed in the refused rows as well: if a screen wrote its good fields despite a bad one,
    // the port would give it away in the comparison of the whole block.
    n->spinPort->setValue(9001);
    n->btnSave->click();
    const QByteArray after = DeviceBlock(SETWISE_NETWORK, -1);
    if (!wrong.isEmpty()) {
        QCOMPARE(n->labState->text(), Tr(qPrintable(wrong)));
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(n->labState->text(), Tr("Setwise.Saved."));
    // The texts start at bytes 0, 20 and 40 and end at their first zero, which is where this
    // constructor stops. The port is a 32-bit number at byte 92 and is copied out, as the address
    // need not be aligned for it.
    QCOMPARE(QByteArray(after.constData()), ip.toLatin1());
    QCOMPARE(QByteArray(after.constData() + 20), mask.toLatin1());
    QCOMPARE(QByteArray(after.constData() + 40), gateway.toLatin1());
    int32_t port = 0;
    std::memcpy(&port, after.constData() + 92, 4);
    QCOMPARE(port, 9001);
    QCOMPARE(after.at(70), '\x5a');
}

void TestRemoteConfig::recordScreen()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseRecord* r = Screens()->record;
    QCOMPARE(r->cmbChannel->count(), 4);
    r->cmbChannel->setCurrentIndex(1);
    r->Read();
    QVERIFY(r->chkEnabled->isChecked());
    QCOMPARE(r->spinPost->value(), Device<RECORD_CFG>(NORV_CFG_RECORD, 1).postSeconds);
    // Taken before any edit, as the reference for the refused save and for the parts of the record
    // the accepted save must keep.
    const RECORD_CFG before = Device<RECORD_CFG>(NORV_CFG_RECORD, 1);

    // A day that ends before it starts is named and nothing reaches the device.
    r->spinDayStart[0]->setValue(20);
    r->spinDayEnd[0]->setValue(8);
    r->btnSave->click();
    QCOMPARE(r->labState->text(), Tr("Setwise.A day's recording must end after it starts."));
    // The device's block is the record followed by zeros up to the 4096 bytes DeviceBlock returns,
    // so the expected value is padded the same way and the two are compared byte by byte.
    QCOMPARE(DeviceBlock(NORV_CFG_RECORD, 1),
             QByteArray(reinterpret_cast<const char*>(&before), sizeof before)
                 + QByteArray(4096 - int(sizeof before), '\0'));

    // Day 0 has to become valid again first, since the 20 to 8 typed above would make this save
    // fail too. Its type is not touched and is later compared with the one read before.
    r->spinDayStart[0]->setValue(0);
    r->spinDayEnd[0]->setValue(24);
    r->chkEnabled->setChecked(false);
    r->cmbStream->setCurrentIndex(1);
    r->spinPre->setValue(5);
    r->spinPost->setValue(120);
    r->cmbDayType[1]->setCurrentIndex(NORV_RECORD_MOTION);
    r->spinDayStart[1]->setValue(8);
    r->spinDayEnd[1]->setValue(18);
    r->btnSave->click();
    QCOMPARE(r->labState->text(), Tr("Setwise.Saved."));
    const RECORD_CFG after = Device<RECORD_CFG>(NORV_CFG_RECORD, 1);
    QCOMPARE(QList<int>({after.channel, after.enabled, after.stream, after.preSeconds, after.postSeconds}),
             QList<int>({1, 0, 1, 5, 120}));
    QCOMPARE(QList<int>({after.day[1].type, after.day[1].startHour, after.day[1].endHour}),
             QList<int>({NORV_RECORD_MOTION, 8, 18}));
    QCOMPARE(QList<int>({after.day[0].type, after.day[0].startHour, after.day[0].endHour}),
             QList<int>({before.day[0].type, 0, 24}));
    // The other channels keep theirs.
    QCOMPARE(Device<RECORD_CFG>(NORV_CFG_RECORD, 0).enabled, 1);
    // Shown again from the device.
    r->cmbChannel->setCurrentIndex(0);
    r->Read();
    QVERIFY(r->chkEnabled->isChecked());
    r->cmbChannel->setCurrentIndex(1);
    r->Read();
    QVERIFY(!r->chkEnabled->isChecked());
    QCOMPARE(r->spinPost->value(), 120);
}

void TestRemoteConfig::alarmScreen()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseAlarm* a = Screens()->alarm;
    QCOMPARE(a->chkOutputs.size(), 2); // the device's two alarm outputs
    a->cmbChannel->setCurrentIndex(2);
    a->Read();
    QVERIFY(!a->chkMotion->isChecked());
    a->chkMotion->setChecked(true);
    a->spinSensitivity->setValue(5);
    // Output 1 is bit 1 of the mask, so with output 0 left off the device should hold 0b10, which
    // is 2.
    a->chkOutputs[1]->setChecked(true);
    a->chkBuzzer->setChecked(true);
    a->chkRecord->setChecked(true);
    a->spinHold->setValue(60);
    a->btnSave->click();
    QCOMPARE(a->labState->text(), Tr("Setwise.Saved."));
    const ALARM_CFG after = Device<ALARM_CFG>(NORV_CFG_ALARM, 2);
    QCOMPARE(QList<int>({after.channel, after.motionEnabled, after.sensitivity, after.outputMask, after.recordLink,
                         after.buzzer, after.holdSeconds}),
             QList<int>({2, 1, 5, 0b10, 1, 1, 60}));
    QCOMPARE(Device<ALARM_CFG>(NORV_CFG_ALARM, 3).motionEnabled, 0);

    // Without a session the device is not reached: the screen says so and the device keeps its own.
    const int handle = m_sim.HandleOf(1);
    a->chkMotion->setChecked(false);
    m_sim.Store()->UpdateDevice(1, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
    a->btnSave->click();
    // Restored before the checks, because a failed check leaves the test at once and the tests
    // after it need the session.
    m_sim.Store()->UpdateDevice(1, [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
    QCOMPARE(a->labState->text(), Tr("Setwise.The settings could not be read."));
    QCOMPARE(Device<ALARM_CFG>(NORV_CFG_ALARM, 2).motionEnabled, 1);
}

void TestRemoteConfig::usersScreen()
{
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwiseUsers* u = Screens()->users;
    QCOMPARE(u->tableUsers->rowCount(), 1);
    QCOMPARE(u->tableUsers->item(0, 0)->text(), QStringLiteral("admin"));
    // Lists the accounts as the device holds them, each as name/rights. The rights are a bit mask
    // with one bit per check box: the first two ticked give 3, all four give 15.
    auto names = [this] {
        const USERS_CFG t = Device<USERS_CFG>(NORV_CFG_USERS, -1);
        QStringList out;
        for (int i = 0; i < t.count; ++i)
            out << QString::fromUtf8(t.user[i].name) + QLatin1Char('/') + QString::number(t.user[i].rights);
        return out;
    };
    auto fill = [u](const char* name, const char* password, QList<bool> rights) {
        u->lineName->setText(QString::fromUtf8(name));
        u->linePassword->setText(QString::fromUtf8(password));
        for (int i = 0; i < 4; ++i)
            u->chkRight[i]->setChecked(rights.value(i));
    };

    // Each row runs an operation straight on the screen with input it must refuse. After each one
    // the device must still hold only admin with rights 15, so a row cannot spoil the next.
    struct Bad
    {
        const char* name;
        const char* password;
        void (CSetwiseUsers::*op)();
        const char* wrong;
    };
    const Bad bad[] = {
        {"guard", "short", &CSetwiseUsers::AddUser, "Setwise.A password has 6 to 31 bytes."},
        {"", "guard-pass1", &CSetwiseUsers::AddUser, "Setwise.Enter a user name of at most 31 bytes."},
        {"admin", "guard-pass1", &CSetwiseUsers::AddUser, "Setwise.The device already has a user of that name."},
        {"nobody", "", &CSetwiseUsers::ChangeUser, "Setwise.The device has no user of that name."},
        {"admin", "", &CSetwiseUsers::DeleteUser, "Setwise.At least one user must keep the configuration right."},
    };
    for (const Bad& b : bad) {
        fill(b.name, b.password, {true, true});
        (u->*b.op)();
        QCOMPARE(u->labState->text(), Tr(b.wrong));
        QCOMPARE(names(), QStringList{QStringLiteral("admin/15")});
    }

    // A new user reaches the device: listed without a password, and let in with it.
    fill("guard", "guard-pass1", {true, true, false, false});
    u->btnAdd->click();
    QCOMPARE(u->labState->text(), Tr("Setwise.Saved."));
    QVERIFY(u->linePassword->text().isEmpty());
    QCOMPARE(names(), (QStringList{QStringLiteral("admin/15"), QStringLiteral("guard/3")}));
    const USERS_CFG read = Device<USERS_CFG>(NORV_CFG_USERS, -1);
    // All 32 bytes are checked, not just the first, so no part of a stored password can come back
    // behind a leading zero.
    QCOMPARE(QByteArray(read.user[1].password, 32), QByteArray(32, '\0'));
    QCOMPARE(u->tableUsers->rowCount(), 2);
    QVERIFY(CanLogIn("guard", "guard-pass1"));
    QVERIFY(!CanLogIn("guard", "guard-pass2"));
    QVERIFY(CanLogIn("admin", "Adm1n-pass"));

    // Rights changed without a password keep the password; a new one replaces it.
    u->tableUsers->selectRow(1);
    QCOMPARE(u->lineName->text(), QStringLiteral("guard"));
    QVERIFY(u->chkRight[1]->isChecked());
    u->chkRight[1]->setChecked(false);
    // The password field is empty here, since the add cleared it, and empty means keep the old
    // one. Rights 3 without bit 1 leave 1.
    u->btnChange->click();
    QCOMPARE(names(), (QStringList{QStringLiteral("admin/15"), QStringLiteral("guard/1")}));
    QVERIFY(CanLogIn("guard", "guard-pass1"));
    u->linePassword->setText(QStringLiteral("guard-pass2"));
    u->btnChange->click();
    QVERIFY(CanLogIn("guard", "guard-pass2"));
    QVERIFY(!CanLogIn("guard", "guard-pass1"));

    // Deleting asks first; deleting the account this client logs in with says that the device
    // will refuse the client afterwards. Declined, the device keeps the account.
    fill("keeper", "keeper-pass1", {true, true, true, true});
    u->btnAdd->click();
    QCOMPARE(names(), (QStringList{"admin/15", "guard/1", "keeper/15"}));
    const QString warning = Tr(
        "Setwise.This client logs in to the device with it: afterwards the device refuses the client.");
    struct Deletion
    {
        int row;
        bool agree;
        const char* question; // the account named
        bool warned;
        QStringList left;
    };
    const Deletion deletions[] = {
        {1, false, "guard", false, {"admin/15", "guard/1", "keeper/15"}},
        {0, false, "admin", true, {"admin/15", "guard/1", "keeper/15"}},
        {1, true, "guard", false, {"admin/15", "keeper/15"}},
    };
    for (const Deletion& d : deletions) {
        m_asked.clear();
        m_answer = d.agree;
        // The selection is cleared first so that selecting the row is always a change; the name
        // field, which names the account to delete, is filled from the selection.
        u->tableUsers->clearSelection();
        u->tableUsers->selectRow(d.row);
        QCOMPARE(u->lineName->text(), QString::fromLatin1(d.question));
        u->btnDelete->click();
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked[0].startsWith(Tr("Setwise.Delete the device account %1?").arg(d.question)),
                 qPrintable(m_asked[0]));
        // Only admin is the account this client logs in with, so the warning must appear for it
        // and must be absent for guard.
        QCOMPARE(m_asked[0].contains(warning), d.warned);
        QCOMPARE(names(), d.left);
        QCOMPARE(u->labState->text(), Tr(d.agree ? "Setwise.Saved." : "Setwise.Nothing was deleted."));
    }
    m_answer = true;
    QVERIFY(!CanLogIn("guard", "guard-pass2"));
    QVERIFY(CanLogIn("admin", "Adm1n-pass"));
    QCOMPARE(u->tableUsers->rowCount(), 2);
}

void TestRemoteConfig::previewStartsAndStops()
{
    // The application's record of what the configuration preview plays. The test follows it beside
    // the messages, since both have to agree: status 1 while playing and 0 after each stop.
    CPlayWndInfo* record = CAppContext::GetInstance()->GetConfigWndInfo();
    QVERIFY(record);
    m_page->slot_currentCHNNL(1, 0, 2);
    CSetwisePreview* p = Screens()->preview;
    QCOMPARE(p->cmbChannel->count(), 4);
    p->cmbChannel->setCurrentIndex(2);
    // Counts open requests still in the map. OnUi removes a request when its reply is handled, so
    // the count relies on opens staying unanswered; the router here was given the configuration
    // module only.
    auto opens = [this] {
        int n = 0;
        for (const Inner_Msg_t& m : m_window.requests)
            n += m.code == InnerMsgCode::kOpenChannel ? 1 : 0;
        return n;
    };
    auto lastOpen = [this] {
        Inner_Msg_t last;
        // Numbers only grow, so the open with the highest one is the newest.
        for (const Inner_Msg_t& m : m_window.requests)
            if (m.code == InnerMsgCode::kOpenChannel && m.seqId >= last.seqId)
                last = m;
        return last;
    };
    m_posted.clear();
    const int before = opens();
    p->btnStart->click();
    // A video widget of the host fills the library's area and is the preview's window.
    auto* video = p->widgetPicture->findChild<CVideoWidget*>();
    QVERIFY(video);
    QCOMPARE(record->nNativeWnd, quint64(video->WindowId()));
    QCOMPARE(QList<int>({record->nPlayStatus, record->nDevId, record->nChannel, record->nPlayType}),
             QList<int>({1, 1, 2, PLAY_TYPE_CONFIG}));
    QCOMPARE(opens(), before + 1);
    const Inner_Msg_t open = lastOpen();
    QCOMPARE(QList<int>({open.deviceId, open.arg1, open.arg2, open.arg3, open.arg5}),
             QList<int>({1, 2, 1, PLAY_TYPE_CONFIG, video->WindowId()}));
    QVERIFY(!p->btnStart->isEnabled());
    // A second start while one plays opens nothing.
    p->Start();
    QVERIFY(p->Playing());
    QCOMPARE(opens(), before + 1);

    p->btnStop->click();
    // The close goes through env.post, so it is found in m_posted and not among the window's
    // requests, where the open was recorded.
    QCOMPARE(m_posted.size(), 1);
    const Inner_Msg_t& close = m_posted[0];
    QCOMPARE(QList<int>({close.code, close.deviceId, close.arg1, close.arg4, close.arg5}),
             QList<int>({InnerMsgCode::kCloseWindow, 1, 2, PLAY_TYPE_CONFIG, video->WindowId()}));
    QCOMPARE(record->nPlayStatus, 0);
    // A stop without a playing preview posts nothing.
    CSubRemoteCfg* pane = m_page->SubRenoteCfgwnd;
    // The last argument works as a switch: null stops, and a pointer that is not null, such as the
    // value 1 used below, starts. Both calls return 0 even when there is nothing to do.
    QCOMPARE(pane->SetParam(SETWISE_PREVIEW, 2, p->widgetPicture, nullptr), 0);
    QCOMPARE(m_posted.size(), 1);

    // A device without a session opens nothing.
    const int handle = m_sim.HandleOf(1);
    m_sim.Store()->UpdateDevice(1, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
    QCOMPARE(pane->SetParam(SETWISE_PREVIEW, 0, p->widgetPicture, reinterpret_cast<void*>(quintptr(1))), 0);
    m_sim.Store()->UpdateDevice(1, [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
    QCOMPARE(opens(), before + 1);
    QCOMPARE(record->nPlayStatus, 0);

    // Showing the device again ends a running preview first.
    p->btnStart->click();
    QCOMPARE(opens(), before + 2);
    m_posted.clear();
    // Selecting the device again must close the running preview, or its picture would keep playing
    // under a start button that is enabled again.
    m_page->slot_currentCHNNL(1, 0, 2);
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted[0].code, 152);
    QCOMPARE(record->nPlayStatus, 0);
    QVERIFY(p->btnStart->isEnabled());
}

// Creates the application object and runs the slots. The moc file is included below because a
// class with Q_OBJECT that is declared in a source file needs its generated code in the same unit.
QTEST_MAIN(TestRemoteConfig)
#include "test_remoteconfig.moc"

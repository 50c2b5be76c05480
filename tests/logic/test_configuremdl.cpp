// The configuration and PTZ module against the device simulator, through the router.
#include "logicsimenv.h"

#include "fakemodule.h"
#include "core/innermsgcodecs.h"
#include "logic/configuremdl.h"
#include "logic/configurerecords.h"
#include "logic/objectregistry.h"
#include "logic/remotecfghost.h"

#include <cstring>
#include <functional>
#include <mutex>

using namespace InnerMsgCodec;

// Builds a request from the registry id of a buffer it may carry.
using Build = std::function<Inner_Msg_t(int)>;
// Rows of the refusal test hold a Build in a data column, and QtTest can store and fetch one only
// when the type is known to the meta-type system. The macro has to stand at global scope, so it
// comes before the unnamed namespace.
Q_DECLARE_METATYPE(Build)

namespace {

// The devices are picked for what the tests expect later. S3 shares its address with S11 and S1
// shares one with D1, so the LAN search merge drops S3 and S1, while S1b has an address of its own
// and stays. N6 accepts a network change and N9 refuses it. The newFirmware of D1 is what an
// upgrade without a file installs.
const char* kRoster = R"(<Roster upgradeStepMs="20">
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="D1" type="4" sdk="0" address="@ADDR1@" port="@PORT1@" mac="MAC-D1" channels="16" alarmOut="4" newFirmware="3.0.1">
    <User name="admin" password="Adm1n-pass"/>
    <Channel index="0" name="Entrance"/>
    <Preset channel="0" number="1" name="Door" speed="5" dwell="6"/>
    <Cruise channel="0" number="1"><Point preset="1" dwell="5" speed="4"/></Cruise>
  </Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" mac="MAC-D2" channels="4">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
  <Device id="S11" type="4" sdk="11" address="@ADDR3@" port="@PORT3@" mac="MAC-S11" channels="4"><User name="admin" password="x"/></Device>
  <Device id="S3" type="4" sdk="3" address="@ADDR3@" port="@PORT4@" mac="MAC-S3" channels="4"><User name="admin" password="x"/></Device>
  <Device id="S5" type="1" sdk="5" address="@ADDR5@" port="@PORT5@" mac="MAC-S5" channels="4"><User name="admin" password="x"/></Device>
  <Device id="S1" type="1" sdk="1" address="@ADDR1@" port="@PORT6@" mac="MAC-S1" channels="4"><User name="admin" password="x"/></Device>
  <Device id="S1b" type="2" sdk="1" address="@ADDR7@" port="@PORT7@" mac="MAC-S1b" channels="4"><User name="admin" password="x"/></Device>
  <Device id="N6" type="2" sdk="0" address="@ADDR6@" port="@PORT6@" mac="MAC-N6" channels="4"><User name="admin" password="Adm1n-pass"/></Device>
  <Device id="N9" type="2" sdk="0" address="@ADDR9@" port="@PORT9@" mac="MAC-N9" channels="4" netChange="false"><User name="admin" password="Adm1n-pass"/></Device>
</Roster>)";

// Records the upgrade progress the module routes to the host.
class CFakeRemoteCfgHost : public CRemoteCfgHost
{
public:
    void OnGetParamAck(int, int, int, int) override {}
    void OnSetParamAck(int, int, int, int) override {}
    // Keeps each call as four numbers in argument order: index 0 is the login handle, 1 the state,
    // 2 the position reached and 3 the total. The lock is needed because the test polls while an
    // upgrade is still reporting.
    void OnUpgradeProgress(int loginHandle, int state, int position1, int position2) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.append({loginHandle, state, position1, position2});
    }
    // Returns a copy made under the lock, so the caller can walk it while further progress is
    // appended.
    QVector<QVector<int>> Progress()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    // Gives 0 while nothing has been reported, so a wait for state 1 cannot end before the first
    // report.
    int LastState()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress.isEmpty() ? 0 : m_progress.last().value(1);
    }

private:
    std::mutex m_mutex;
    QVector<QVector<int>> m_progress;
};

// Builds the channel key of the store: device 1 and channel 0 give "1:0".
QByteArray Key(int device, int channel)
{
    return QByteArray::number(device) + ':' + QByteArray::number(channel);
}

// Copies the four bytes instead of casting the pointer, since the offset need not be aligned. The
// caller must keep at + 4 within the array.
int32_t IntAt(const QByteArray& b, int at)
{
    int32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

} // namespace

// Sends messages through a real router to the configuration module and checks the answers caught
// by the collector against the simulator's own status and the store. QtTest runs the slots in
// declared order on one shared environment, so the order matters. Device 1 is logged in from the
// start, while device 2 must stay logged out until the parking test. The PTZ table needs preset 1
// and the point on cruise 1, which the preset test then deletes.
class TestConfigureMdl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registeredWithTheRouter();
    void ptzCommandTable_data();
    void ptzCommandTable();
    void presetsAndCruisesMirrored();
    void requestsOutOfRangeAreRefused_data();
    void requestsOutOfRangeAreRefused();
    void parkedUntilLoginAndResumed();
    void passThroughWithCallerBuffers();
    void videoWallTableFill();
    void displayModeAndAlarmOutput();
    void networkChange();
    void upgradeProgressAndReplies();
    void lanSearchOrderAndMerge();
    void lanSearchOfOneSdk();

private:
    Inner_Msg_t Call(Inner_Msg_t m);
    void Post(Inner_Msg_t m);

    CLogicSimEnv m_env;
    // Reset by hand in cleanupTestCase: members are destroyed in reverse order, so the collector
    // below would otherwise go before the router it is attached to.
    std::unique_ptr<CLogicMdl> m_router;
    CUiCollector m_ui;
    // Raised before each use, so the first request carries 101 and m_seq is the id of the latest
    // request.
    int m_seq = 100;
    // What the fake login module does next. Atomic because its handler reads the value from inside
    // the router while the test sets it.
    std::atomic<int> m_loginResult{1};
};

void TestConfigureMdl::initTestCase()
{
    // Each row gives the store's device id, the number of the simulator address and port it uses,
    // the SDK number and the channels. Devices 2 and 3 point at the same simulated device, but 3
    // carries a password that the roster does not have. Device 5 gets credentials that differ from
    // the simulator's, which the video wall test makes use of.
    QVERIFY2(m_env.Start(QString::fromLatin1(kRoster),
                         {{1, 1, 0, 16},
                          {2, 2, 0, 4},
                          {3, 2, 0, 4, QStringLiteral("admin"), QStringLiteral("wrong")},
                          {5, 5, 5, 4, QStringLiteral("wall"), QStringLiteral("W4ll-pass")}}),
             qPrintable(m_env.Error()));
    // The six are numbers 0, 1, 2, 3, 5 and 11, as the LAN search test shows. Number 7 is
    // therefore free to stand for an SDK that is not loaded.
    QCOMPARE(m_env.Sdks()->NetSdkCount(), 6);
    QVERIFY(m_env.Login(1) != 0);

    CLogicMdl::FactoryMap factories;
    COrganizationData* store = m_env.Store();
    CSdkManager* sdks = m_env.Sdks();
    factories.insert(MODULE_CONFIGURE, [store, sdks](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CConfigureMdl>(router, store, sdks));
    });
    // The login module: logs the device in when told to succeed, and answers with the result.
    factories.insert(MODULE_LOGIN, [this](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(
            std::make_unique<CFakeModule>(router, [this](CFakeModule&, const Inner_Envelope_t& env) {
                const int result = m_loginResult.load();
                // 0 and 1 both perform a real login and are both answered with 1. Another value,
                // such as -1, is returned as it is and leaves the device logged out.
                if (result == 0 || result == 1)
                    m_env.Login(env.msg.deviceId);
                return result == 0 ? 1 : result;
            }));
    });
    m_router = std::make_unique<CLogicMdl>(factories);
    m_ui.Attach(*m_router);
}

void TestConfigureMdl::cleanupTestCase()
{
    // The module was given the store and the SDKs of m_env, so it goes before the sessions are
    // closed.
    m_router.reset();
    m_env.Logout(1);
    m_env.Logout(2);
}

// Gives the request a fresh sequence id and waits for the reply with that id, so a reply to
// another request cannot be mistaken for it. The kind is overwritten whatever Encode chose, which
// is how the refusal test sends a one-way message as a request.
Inner_Msg_t TestConfigureMdl::Call(Inner_Msg_t m)
{
    m.seqId = ++m_seq;
    m.kind = MSG_KIND_REQUEST;
    m_router->PostFromUi(&m);
    return m_ui.WaitReply(m.seqId);
}

// Sets no sequence id and waits for nothing, so a test has to poll for the effect, either on the
// device or among the notifications.
void TestConfigureMdl::Post(Inner_Msg_t m)
{
    m.kind = MSG_KIND_NOTIFY;
    m_router->PostFromUi(&m);
}

void TestConfigureMdl::registeredWithTheRouter()
{
    CConfigureMdl::RegisterModule();
    {
        // Built without factories of its own, so the module it holds can only come from the
        // registration above. The block ends the router's life before the factory is replaced with
        // null.
        CLogicMdl router;
        QVERIFY(dynamic_cast<CConfigureMdl*>(router.Module(MODULE_CONFIGURE)));
    }
    CLogicMdl::RegisterModuleFactory(MODULE_CONFIGURE, nullptr);
}

// The rows show where the value travels. A move sends it in both places, so up at 5 arrives as
// 1/0/5/5/0. A lens command or preset call sends it second, so zoom in at 6 arrives as 1/4/0/6/0.
// Cruise, scan, pattern and aux send it first, so scan 2 arrives as 2/44/2/0/0.
void TestConfigureMdl::ptzCommandTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("sent"); // channel/command/first/second/stop as the device got it
    QTest::addColumn<int>("function"); // active PTZ function afterwards; -1: left as it was
    QTest::newRow("up") << InnerMsgCode::kPtzMove << 1 << int(PTZ_UP) << 5 << 0 << "1/0/5/5/0" << -1;
    QTest::newRow("up, stop") << InnerMsgCode::kPtzMove << 1 << int(PTZ_UP) << 5 << 1 << "1/0/5/5/1" << -1;
    QTest::newRow("down-right") << InnerMsgCode::kPtzMove << 1 << int(PTZ_DOWN_RIGHT) << 3 << 0 << "1/35/3/3/0" << -1;
    QTest::newRow("zoom in") << InnerMsgCode::kPtzLens << 1 << int(PTZ_ZOOM_IN) << 6 << 0 << "1/4/0/6/0" << -1;
    QTest::newRow("iris close, stop") << InnerMsgCode::kPtzLens << 1 << int(PTZ_IRIS_CLOSE) << 2 << 1 << "1/9/0/2/1"
                                      << -1;
    QTest::newRow("call preset") << InnerMsgCode::kPtzFunction << 0 << int(PTZ_CALL_PRESET) << 1 << 0 << "0/11/0/1/0"
                                 << -1;
    QTest::newRow("cruise") << InnerMsgCode::kPtzFunction << 0 << int(PTZ_RUN_CRUISE) << 1 << 0 << "0/14/1/0/0"
                            << int(PTZ_CRUISE);
    // A cruise is stopped by the command that starts it, with the stop flag set, and only the flag
    // decides whether the stored function becomes PTZ_CRUISE or PTZ_NONE.
    QTest::newRow("cruise, stop") << InnerMsgCode::kPtzFunction << 0 << int(PTZ_RUN_CRUISE) << 1 << 1 << "0/14/1/0/1"
                                  << int(PTZ_NONE);
    QTest::newRow("pan start") << InnerMsgCode::kPtzFunction << 2 << int(PTZ_PAN_START) << 9 << 0 << "2/40/0/0/0"
                               << int(PTZ_PAN);
    // Pan has a separate command for stopping, so the stop flag stays 0 and the command itself
    // clears the function. The value 9 is there to show that it is not passed on.
    QTest::newRow("pan stop") << InnerMsgCode::kPtzFunction << 2 << int(PTZ_PAN_STOP) << 9 << 0 << "2/41/0/0/0"
                              << int(PTZ_NONE);
    QTest::newRow("scan start") << InnerMsgCode::kPtzFunction << 2 << int(PTZ_SCAN_START) << 2 << 0 << "2/44/2/0/0"
                                << int(PTZ_SCAN);
    QTest::newRow("pattern run") << InnerMsgCode::kPtzFunction << 2 << int(PTZ_PATTERN_RUN_START) << 3 << 0
                                 << "2/48/3/0/0" << int(PTZ_PATTERN);
    QTest::newRow("aux on") << InnerMsgCode::kPtzFunction << 2 << int(PTZ_AUX_ON) << 1 << 0 << "2/54/1/0/0" << -1;
}

void TestConfigureMdl::ptzCommandTable()
{
    QFETCH(int, code);
    QFETCH(int, channel);
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(int, stop);
    QFETCH(QString, sent);
    QFETCH(int, function);
    // A marker state shows whether the command wrote the channel's PTZ function.
    const PTZ_STATE marker{7, 99};
    // Neither 7 nor 99 is the id of the device under test, so a state with DeviceId 1 can only
    // have been written by the command.
    QCOMPARE(m_env.Store()->SetPtzState(Key(1, channel), marker), 0);
    const Inner_Msg_t reply = Call(Encode(InnerMsgCodec::PtzCommand{code, 1, channel, command, value, stop}));
    QCOMPARE(reply.result, 0);
    QCOMPARE(DecodePtzCommand(reply).command, command); // the payload comes back
    // Checked without polling, because the reply is expected only once the device has had the
    // command.
    QVERIFY2(m_env.Status(QStringLiteral("D1")).contains(QStringLiteral("ptz=") + sent),
             qPrintable(m_env.Status(QStringLiteral("D1"))));
    PTZ_STATE state;
    m_env.Store()->GetPtzState(Key(1, channel), &state);
    if (function < 0) {
        QCOMPARE(state.Function, marker.Function);
        QCOMPARE(state.DeviceId, marker.DeviceId);
    } else {
        QCOMPARE(state.Function, function);
        QCOMPARE(state.DeviceId, 1);
    }
}

void TestConfigureMdl::presetsAndCruisesMirrored()
{
    COrganizationData* store = m_env.Store();
    const QByteArray key = Key(1, 0);
    // Reading copies the device's presets into the store under the channel key. The name and dwell
    // time expected below are those of preset 1 in the roster.
    QCOMPARE(Call(Encode(PresetRequest{InnerMsgCode::kReadPresets, 1, 0})).result, 0);
    PRESET_POINT p{};
    // GetPreset takes the wanted number from the record it fills. Each lookup starts from an empty
    // record, so that values left by an earlier one cannot pass for a result.
    p.PresetNo = 1;
    QVERIFY(store->GetPreset(key, &p));
    QCOMPARE(QByteArray(p.Name), QByteArray("Door"));
    QCOMPARE(int(p.DwellSeconds), 6);

    // Save preset 7: on the device and in the store.
    PresetRequest save{InnerMsgCode::kSavePreset, 1, 0};
    save.speed = 3;
    save.dwell = 4;
    save.preset = 7;
    save.name = "Window";
    QCOMPARE(Call(Encode(save)).result, 0);
    p = PRESET_POINT{};
    p.PresetNo = 7;
    QVERIFY(store->GetPreset(key, &p));
    QCOMPARE(QByteArray(p.Name), QByteArray("Window"));
    QCOMPARE(int(p.Speed), 3);
    QCOMPARE(int(p.DwellSeconds), 4);

    // A cruise point on cruise 2, then the device's cruises read back into the store.
    CruiseRequest point{InnerMsgCode::kAddCruisePoint, 1, 0};
    point.cruise = 2;
    point.preset = 7;
    point.dwell = 10;
    point.speed = 4;
    point.index = 1;
    QCOMPARE(Call(Encode(point)).result, 0);
    std::vector<PRESET_POINT> points;
    store->GetCruisePoints(key, 2, &points);
    QCOMPARE(int(points.size()), 1);
    QCOMPARE(int(points[0].PresetNo), 7);
    QCOMPARE(int(points[0].DwellSeconds), 10);
    // Cruise 1 now has the single point from the roster and cruise 2 the point just added. The
    // name Window on the latter must stem from preset 7, since the cruise request was given
    // numbers only.
    QCOMPARE(Call(Encode(PresetRequest{InnerMsgCode::kReadCruises, 1, 0})).result, 0);
    points.clear();
    store->GetCruisePoints(key, 1, &points);
    QCOMPARE(int(points.size()), 1);
    QCOMPARE(int(points[0].PresetNo), 1);
    points.clear();
    store->GetCruisePoints(key, 2, &points);
    QCOMPARE(int(points.size()), 1);
    QCOMPARE(QByteArray(points[0].Name), QByteArray("Window"));

    // Delete the cruise point, then preset 1: the store drops it from cruise 1 as well.
    CruiseRequest drop{InnerMsgCode::kDeleteCruisePoint, 1, 0};
    drop.cruise = 2;
    drop.preset = 7;
    drop.index = 1;
    QCOMPARE(Call(Encode(drop)).result, 0);
    points.clear();
    store->GetCruisePoints(key, 2, &points);
    QVERIFY(points.empty());
    PresetRequest deletion{InnerMsgCode::kDeletePreset, 1, 0};
    deletion.preset = 1;
    // Preset 1 was the only point of cruise 1, so its removal leaves that cruise empty.
    QCOMPARE(Call(Encode(deletion)).result, 0);
    p = PRESET_POINT{};
    p.PresetNo = 1;
    QVERIFY(!store->GetPreset(key, &p));
    points.clear();
    store->GetCruisePoints(key, 1, &points);
    QVERIFY(points.empty());
    // The device no longer has preset 1: calling it fails, and the failure is the reply.
    QCOMPARE(Call(Encode(InnerMsgCodec::PtzCommand{InnerMsgCode::kPtzFunction, 1, 0, PTZ_CALL_PRESET, 1})).result, -1);

    // Clear cruise 2 after a point is back on it.
    point.dwell = 5;
    point.speed = 2;
    QCOMPARE(Call(Encode(point)).result, 0);
    QCOMPARE(Call(Encode(CruiseRequest{InnerMsgCode::kClearCruise, 1, 0, 2})).result, 0);
    points.clear();
    store->GetCruisePoints(key, 2, &points);
    QVERIFY(points.empty());

    // Nothing for a device that is not logged in, and the store is left as it was.
    PresetRequest refused{InnerMsgCode::kSavePreset, 2, 0};
    refused.preset = 9;
    refused.name = "Nope";
    // The fake login would succeed at this moment, so -1 shows that saving a preset is refused at
    // once and not parked until a login. The parking test depends on this as well, since it counts
    // login requests from zero.
    QCOMPARE(Call(Encode(refused)).result, -1);
    p = PRESET_POINT{};
    p.PresetNo = 9;
    QVERIFY(!store->GetPreset(Key(2, 0), &p));
}

// The rows with numbers go just past a limit, such as 256, which no longer fits in a byte, or
// below zero. The last three send a code that the module does not serve as a request.
void TestConfigureMdl::requestsOutOfRangeAreRefused_data()
{
    QTest::addColumn<Build>("build"); // the request, given the registry id of a decoder table
    auto preset = [](int code, int number) {
        PresetRequest r{code, 1, 1};
        r.preset = number;
        return Encode(r);
    };
    auto cruise = [](int code, int number, int index) {
        CruiseRequest r{code, 1, 1, number};
        r.dwell = 1;
        r.speed = 5;
        r.index = index;
        return Encode(r);
    };
    // The table id is filled in only when the test runs. With a real table behind the request, the
    // index is the one thing left to refuse.
    auto output = [](int code, int index) {
        return Build([code, index](int table) { return Encode(TableRequest{code, 1, index, table}); });
    };
    // Wraps a finished message for the rows that need no table, so the id passed in is ignored.
    auto fixed = [](const Inner_Msg_t& m) { return Build([m](int) { return m; }); };
    QTest::newRow("preset number 256") << fixed(preset(InnerMsgCode::kSavePreset, 256));
    QTest::newRow("negative preset") << fixed(preset(InnerMsgCode::kDeletePreset, -1));
    QTest::newRow("cruise number 300") << fixed(cruise(InnerMsgCode::kAddCruisePoint, 300, 0));
    QTest::newRow("cruise point index 256") << fixed(cruise(InnerMsgCode::kDeleteCruisePoint, 0, 256));
    // Reading has no row for -1, because for a read that index asks for the whole table.
    QTest::newRow("decoder output 64 (read)") << output(InnerMsgCode::kReadDecoderOutputs, 64);
    QTest::newRow("decoder output 64 (write)") << output(InnerMsgCode::kWriteDecoderOutput, 64);
    QTest::newRow("decoder output -1 (write)") << output(InnerMsgCode::kWriteDecoderOutput, -1);
    QTest::newRow("decoder output 64 (wall)") << fixed(Encode(VideoWallLink{1, 64, 5}));
    QTest::newRow("display channel 32") << fixed(Encode(DisplayModeRequest{1, 1, 32}));
    QTest::newRow("alarm output type 2") << fixed(Encode(AlarmOutputRequest{1, 1, 0, 2}));
    QTest::newRow("unhandled 266") << fixed(Request(InnerMsgCode::kConfigReserved, 0, 1));
    QTest::newRow("mouse click as a request") << fixed(Encode(MouseClickRequest{1}));
    QTest::newRow("beyond the table") << fixed(Request(InnerMsgCode::kLanSearch + 1, 0, 1));
}

void TestConfigureMdl::requestsOutOfRangeAreRefused()
{
    QFETCH(Build, build);
    // Equal status texts before and after show that the refused request changed nothing the device
    // reports.
    const QString before = m_env.Status(QStringLiteral("D1"));
    auto table = std::make_shared<QByteArray>(DecoderOutput::kTableSize, '\0');
    const int tableId = CObjectRegistry::GetInstance()->Add(table);
    const Inner_Msg_t reply = Call(build(tableId));
    // Removed ahead of the comparisons, since a failing QCOMPARE leaves the function at once and
    // the entry would stay in the shared registry.
    CObjectRegistry::GetInstance()->Remove(tableId);
    QCOMPARE(reply.result, -1);
    QCOMPARE(m_env.Status(QStringLiteral("D1")), before);
}

// Follows one request through the detour. Device 2 is logged out, so the module sets the PTZ
// command aside and sends the login module a request with the same payload; once that succeeds, it
// runs the command and answers under the sequence id the caller chose.
void TestConfigureMdl::parkedUntilLoginAndResumed()
{
    CFakeModule* login = dynamic_cast<CFakeModule*>(m_router->Module(MODULE_LOGIN));
    QVERIFY(login);
    QCOMPARE(m_env.Store()->GetDeviceState(2), 0);
    m_loginResult = 1;
    const Inner_Msg_t reply = Call(
        Encode(InnerMsgCodec::PtzCommand{InnerMsgCode::kPtzFunction, 2, 1, PTZ_PAN_START, 4}));
    QCOMPARE(reply.result, 0);
    QCOMPARE(reply.seqId, m_seq); // the parked request's own sequence id
    QCOMPARE(DecodePtzCommand(reply).command, int(PTZ_PAN_START));
    QVERIFY(m_env.Status(QStringLiteral("D2")).contains(QStringLiteral("ptz=1/40/0/0/0")));
    // The login request carried the parked request's payload and its context id.
    QCOMPARE(login->Requests().size(), 1);
    const Inner_Msg_t sent = login->Requests().first().msg;
    QCOMPARE(sent.code, InnerMsgCode::kLoginDevice);
    QCOMPARE(sent.deviceId, 2);
    QCOMPARE(DecodePtzCommand(sent).command, int(PTZ_PAN_START));
    QVERIFY(sent.contextId != 0);
    PTZ_STATE state;
    m_env.Store()->GetPtzState(Key(2, 1), &state);
    QCOMPARE(state.Function, int(PTZ_PAN));

    // Now logged in: no second login.
    QCOMPARE(Call(Encode(InnerMsgCodec::PtzCommand{InnerMsgCode::kPtzFunction, 2, 0, PTZ_PAN_STOP})).result, 0);
    QCOMPARE(login->Requests().size(), 1);

    // A login that fails answers the parked request with -1; the probe parks the same way.
    m_loginResult = -1;
    // Device 3 is logged out too, and the answer -1 makes the fake skip the login. The PTZ command
    // and the probe therefore each ask for a login, which takes the count from 1 to 3.
    QCOMPARE(m_env.Store()->GetDeviceState(3), 0);
    QCOMPARE(Call(Encode(InnerMsgCodec::PtzCommand{InnerMsgCode::kPtzFunction, 3, 0, PTZ_PAN_START})).result, -1);
    QCOMPARE(Call(Encode(ProbeRequest{3, 0})).result, -1);
    QCOMPARE(login->Requests().size(), 3);
    // Restored so that later requests to a logged-out device would be logged in again.
    m_loginResult = 1;
}

void TestConfigureMdl::passThroughWithCallerBuffers()
{
    CObjectRegistry* registry = CObjectRegistry::GetInstance();
    // The table has 64 records of 132 bytes, 8448 in all, and a name starts four bytes into its
    // record, so that of channel 3 is at 3 * 132 + 4 = 400. The request carries only the buffer's
    // registry id, and the module reads or fills the buffer in place.
    auto names = std::make_shared<QByteArray>(8448, '\0');
    const int id = registry->Add(names);
    auto read = [&](int bufferId) {
        return Call(Encode(ConfigRequest{InnerMsgCode::kReadConfig, 1, 0, -1, bufferId, 0, DEVCFG_CHANNEL_NAMES}));
    };
    QCOMPARE(read(id).result, 0);
    QCOMPARE(QByteArray(names->constData() + 4), QByteArray("Entrance"));
    // Write a name through 263, read the names into the store with 264.
    std::strcpy(names->data() + 3 * 132 + 4, "Gate");
    QCOMPARE(Call(Encode(ConfigRequest{InnerMsgCode::kWriteConfig, 1, 0, -1, id, 0, DEVCFG_CHANNEL_NAMES})).result, 0);
    QCOMPARE(Call(Encode(TableRequest{InnerMsgCode::kReadChannelNames, 1})).result, 0);
    QCOMPARE(m_env.Store()->GetChannelName(1, 3), QStringLiteral("Gate"));
    // 265 without a table writes the store's names back.
    QCOMPARE(Call(Encode(TableRequest{InnerMsgCode::kWriteChannelNames, 1})).result, 0);
    // With a table (registry id at 32) it writes that table and stores it only afterwards;
    // position 32 of the reply is cleared. An id that does not resolve is refused.
    auto table = std::make_shared<QByteArray>(*names);
    // Calling data() detaches this copy from names, which still holds Gate. Only the later read
    // from the device can bring Yard into names.
    std::strcpy(table->data() + 3 * 132 + 4, "Yard");
    const int tableId = registry->Add(table);
    QCOMPARE(Call(Encode(TableRequest{InnerMsgCode::kWriteChannelNames, 1, 0, 1234})).result, -1);
    // The store still has the old name, so a refused write leaves it untouched.
    QCOMPARE(m_env.Store()->GetChannelName(1, 3), QStringLiteral("Gate"));
    const Inner_Msg_t written = Call(Encode(TableRequest{InnerMsgCode::kWriteChannelNames, 1, 0, tableId}));
    QCOMPARE(written.result, 0);
    TableRequest writtenBack;
    QVERIFY(Decode(written, &writtenBack));
    QCOMPARE(writtenBack.table, 0);
    QCOMPARE(m_env.Store()->GetChannelName(1, 3), QStringLiteral("Yard"));
    QCOMPARE(read(id).result, 0);
    QCOMPARE(QByteArray(names->constData() + 3 * 132 + 4), QByteArray("Yard"));
    registry->Remove(tableId);
    // A device whose names the store does not hold gets an all-zero table.
    QVERIFY(m_env.Login(2) != 0);
    QCOMPARE(Call(Encode(TableRequest{InnerMsgCode::kWriteChannelNames, 2})).result, 0);
    // Filled with x beforehand, so the zeros found afterwards must have come from the device.
    auto zeros = std::make_shared<QByteArray>(8448, 'x');
    const int zerosId = registry->Add(zeros);
    QCOMPARE(Call(Encode(ConfigRequest{InnerMsgCode::kReadConfig, 2, 0, -1, zerosId, 0, DEVCFG_CHANNEL_NAMES})).result,
             0);
    QCOMPARE(*zeros, QByteArray(8448, '\0'));
    registry->Remove(zerosId);

    // A buffer too small for the block, an id of another type, a removed id and no id are refused,
    // and nothing is written into the small one.
    auto small = std::make_shared<QByteArray>(100, 'x');
    const int smallId = registry->Add(small);
    QCOMPARE(read(smallId).result, -1);
    QCOMPARE(*small, QByteArray(100, 'x'));
    // A live id is not enough: the object behind it must also have the type the module asks for.
    const int otherType = registry->Add(std::make_shared<int>(5));
    QCOMPARE(read(otherType).result, -1);
    QVERIFY(registry->Remove(id));
    QCOMPARE(read(id).result, -1);
    QCOMPARE(read(0).result, -1);
    registry->Remove(smallId);
    registry->Remove(otherType);
}

void TestConfigureMdl::videoWallTableFill()
{
    using namespace DecoderOutput;
    // Links output 2 of device 1 to channel 3 of device 5. The decoder requests report success
    // with 1, not 0.
    QCOMPARE(Call(Encode(VideoWallLink{1, 2, 5, 3})).result, 1);
    // The caller's table: only entry 2 is replaced.
    auto table = std::make_shared<QByteArray>(kTableSize, '\x5a');
    const int id = CObjectRegistry::GetInstance()->Add(table);
    QCOMPARE(Call(Encode(TableRequest{InnerMsgCode::kReadDecoderOutputs, 1, 2, id})).result, 1);
    const int at = EntryOffset(2);
    QCOMPARE(IntAt(*table, at + kEnable), 1);
    QCOMPARE(IntAt(*table, at + kField56), 1);
    QCOMPARE(IntAt(*table, at + kField8), 0);
    // The address, port, user and password are those of device 5 in the store. The simulator's S5
    // has other credentials, so these cannot have come from the device.
    QCOMPARE(QByteArray(table->constData() + at + kAddress), m_env.Sim().Address(5).toLatin1());
    QCOMPARE(IntAt(*table, at + kPort), m_env.Sim().Port(5));
    QCOMPARE(QByteArray(table->constData() + at + kUser), QByteArray("wall"));
    QCOMPARE(QByteArray(table->constData() + at + kPassword), QByteArray("W4ll-pass"));
    QCOMPARE(IntAt(*table, at + kChannel), 3);
    // The first byte of entry 3 and the last byte of entry 1 border on entry 2, so a write that
    // runs one byte too far on either side is noticed.
    QCOMPARE(table->at(EntryOffset(3)), '\x5a');
    QCOMPARE(table->at(EntryOffset(1) + kEntrySize - 1), '\x5a');
    // Index -1 lets the device fill the whole table.
    QCOMPARE(Call(Encode(TableRequest{InnerMsgCode::kReadDecoderOutputs, 1, -1, id})).result, 1);
    QVERIFY(table->at(EntryOffset(3)) != '\x5a');
    // This channel now comes from the device's own answer, which shows that the link made at the
    // start is kept there.
    QCOMPARE(IntAt(*table, EntryOffset(2) + kChannel), 3);
    CObjectRegistry::GetInstance()->Remove(id);
    // A source device the store does not hold.
    QCOMPARE(Call(Encode(VideoWallLink{1, 2, 77})).result, -1);
}

void TestConfigureMdl::displayModeAndAlarmOutput()
{
    const Inner_Msg_t block = Call(Encode(TableRequest{InnerMsgCode::kReadDisplayBlock, 1}));
    QCOMPARE(block.result, 1);
    DisplayAnswer windows;
    QVERIFY(Decode(block, &windows));
    QCOMPARE(windows.count, 16);
    QCOMPARE(Call(Encode(DisplayModeRequest{1, 1, 5})).result, 0);
    QCOMPARE(Call(Encode(DisplayModeRequest{1, 2})).result, 0);
    Inner_Msg_t switchOn = Encode(AlarmOutputRequest{1, 1, 2, 1});
    // A stray value where other requests carry a registry id: the reply clears it.
    QVERIFY(switchOn.SetIntAt(32, 42));
    const Inner_Msg_t on = Call(switchOn);
    QCOMPARE(on.result, 0);
    QCOMPARE(on.IntAt(32), 0);
    // D1 has four alarm outputs in the roster, so index 2 is the third figure here, and index 9 in
    // the next request lies beyond the last one.
    QVERIFY(m_env.Status(QStringLiteral("D1")).contains(QStringLiteral("outputs=0,0,1,0")));
    QCOMPARE(Call(Encode(AlarmOutputRequest{1, 0, 9, 1})).result, -1);
    // Mouse and clock are one-way: their effect shows on the device.
    Post(Encode(MouseClickRequest{1, 120, 45, 1, 0}));
    Post(Encode(SyncClockRequest{1}));
    QTRY_VERIFY_WITH_TIMEOUT(m_env.Status(QStringLiteral("D1")).contains(QStringLiteral("mouse=4@120,45")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.Status(QStringLiteral("D1")).contains(QStringLiteral("clockSet=1")), 10000);
}

void TestConfigureMdl::networkChange()
{
    CSimProcess& sim = m_env.Sim();
    // With a fresh login: the network block is written to the device, and the login ends again.
    // The login record of the page, carried with the network record.
    NetworkChange login;
    login.sdkNo = 0;
    login.address = sim.Address(2).toLatin1();
    login.port = sim.Port(2);
    login.userName = "admin";
    login.password = "Adm1n-pass";
    VG_NET_CONFIGURE net{};
    // The bytes run 0, 7, 14 and so on, wrapping at 256, so a shifted or shortened block cannot
    // compare equal when it is read back.
    for (size_t i = 0; i < sizeof net; ++i)
        net.Bytes[i] = uint8_t(i * 7);
    // Takes the change by value, so the code and network block set here do not alter the login
    // record that later cases copy.
    auto withLogin = [&](NetworkChange change) {
        change.code = InnerMsgCode::kNetworkChangeWithLogin;
        change.network = QByteArray(reinterpret_cast<const char*>(net.Bytes), int(sizeof net));
        return Call(Encode(change));
    };
    QVERIFY(m_env.HandleOf(2) != 0);
    // The figure includes device 2's standing login. The comparison after the change is polled, as
    // the module's own session may end a little after the reply.
    const QString sessions = sim.Control(QStringLiteral("sessions D2"));
    QCOMPARE(withLogin(login).result, 0);
    QTRY_COMPARE_WITH_TIMEOUT(sim.Control(QStringLiteral("sessions D2")), sessions, 10000);
    QByteArray back(int(sizeof net), '\0');
    // Read back over the session that the earlier tests left open on device 2, because the login
    // made for the change is over by now.
    QVERIFY(m_env.Sdks()->GetNetSdk(0)->GetDevConfig(m_env.HandleOf(2), DEVCFG_NETWORK, -1, nullptr, back.data(), 1000,
                                                     0, false));
    QCOMPARE(back, QByteArray(reinterpret_cast<const char*>(net.Bytes), int(sizeof net)));
    NetworkChange wrong = login;
    wrong.password = "nope";
    QCOMPARE(withLogin(wrong).result, -1);
    NetworkChange noSdk = login;
    noSdk.sdkNo = 7;
    QCOMPARE(withLogin(noSdk).result, -1);

    // Over the network: the device found by its MAC moves to the new address.
    auto overNet = [&](const char* mac) {
        VG_CONFIG_NET_COMMON common{};
        std::strcpy(reinterpret_cast<char*>(common.Bytes), mac);
        const QStringList octets = sim.Address(8).split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            common.Bytes[64 + i] = uint8_t(octets[i].toInt());
        const uint8_t mask[4] = {255, 0, 0, 0};
        std::memcpy(common.Bytes + 68, mask, 4);
        const int32_t port = sim.Port(8);
        std::memcpy(common.Bytes + 80, &port, 4);
        NetworkChange change = login;
        change.code = InnerMsgCode::kNetworkChangeOverNet;
        change.network = QByteArray(reinterpret_cast<const char*>(common.Bytes), int(sizeof common));
        return Call(Encode(change));
    };
    QCOMPARE(overNet("MAC-N6").result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.Status(QStringLiteral("N6"))
                                 .contains(QStringLiteral("address=%1:%2").arg(sim.Address(8)).arg(sim.Port(8))),
                             10000);
    // N9 has network changes switched off in the roster, and its refusal has to come back as -1.
    QCOMPARE(overNet("MAC-N9").result, -1);
}

void TestConfigureMdl::upgradeProgressAndReplies()
{
    auto host = std::make_shared<CFakeRemoteCfgHost>();
    // The cast registers the fake as its base class, since an id is only good for the type its
    // object was added with.
    const int hostId = CObjectRegistry::GetInstance()->Add(std::shared_ptr<CRemoteCfgHost>(host));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw-4.2.0.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(50000, 'x'));
    // Closing writes out what QFile still buffers, so the upgrade finds all 50000 bytes.
    f.close();
    auto upgrade = [&](const QByteArray& file) { return Call(Encode(UpgradeRequest{1, hostId, file})); };
    QCOMPARE(upgrade(path.toUtf8()).result, 1);
    // The reply only says that the upgrade has begun, so the end is awaited through the host,
    // where state 1 marks completion.
    QTRY_COMPARE_WITH_TIMEOUT(host->LastState(), 1, 10000);
    const QVector<QVector<int>> progress = host->Progress();
    QVERIFY(progress.size() >= 2);
    for (const QVector<int>& p : progress) {
        QCOMPARE(p[0], m_env.HandleOf(1));
        QCOMPARE(p[3], 50000);
    }
    QCOMPARE(progress.last()[2], 50000);
    QVERIFY(m_env.Status(QStringLiteral("D1")).contains(QStringLiteral("firmware=fw-4.2.0")));

    // A failing upgrade is answered too: the host waits for the reply.
    QCOMPARE(upgrade("/no/such/firmware.bin").result, -1);
    // From the firmware server: newer firmware, then nothing newer.
    QCOMPARE(upgrade(QByteArray()).result, 1);
    // The host's last state is still 1 from the first upgrade and says nothing about this one, so
    // the wait looks at the device's firmware.
    QTRY_VERIFY_WITH_TIMEOUT(m_env.Status(QStringLiteral("D1")).contains(QStringLiteral("firmware=3.0.1")), 10000);
    // D1 now runs the version the server offers, so the same request finds nothing newer.
    QCOMPARE(upgrade(QByteArray()).result, -1);
    // Unknown device; and a host that has gone gets no progress, but the upgrade still runs.
    QCOMPARE(Call(Encode(UpgradeRequest{99})).result, -1);
    CObjectRegistry::GetInstance()->Remove(hostId);
}

// The number 16 in the request searches with all loaded SDKs. Seven notifications are due: a first
// one with arg2 -1 and the count 6 in arg1, then a completion for each SDK with its number in
// arg2.
void TestConfigureMdl::lanSearchOrderAndMerge()
{
    CSimProcess& sim = m_env.Sim();
    m_env.Store()->ClearSearchResults();
    // The delay makes each search long enough for the order of the searches to show in the arrival
    // times.
    QCOMPARE(sim.Control(QStringLiteral("search-delay 300")), QStringLiteral("OK"));
    m_ui.Clear();
    Post(Encode(LanSearchRequest{0, 16}));
    QTRY_COMPARE_WITH_TIMEOUT(m_ui.Notifications(NOTIFY_LAN_SEARCH_RESULT).size(), 7, 20000);
    // Set back before the checks, which leave the function on failure, so the next test does not
    // inherit the delay.
    sim.Control(QStringLiteral("search-delay 0"));
    QVector<qint64> times;
    const QVector<Inner_Msg_t> notes = m_ui.Notifications(NOTIFY_LAN_SEARCH_RESULT, &times);
    QCOMPARE(notes[0].arg2, -1);
    QCOMPARE(notes[0].arg1, 6);
    QMap<int, qint64> done; // SDK number -> when its completion came
    for (int i = 1; i < notes.size(); ++i) {
        QCOMPARE(notes[i].result, 0);
        done.insert(notes[i].arg2, times[i]);
    }
    // The map sorts its keys, so this holds in whatever order the completions came. Six
    // completions giving six keys also means that no SDK reported twice.
    QCOMPARE(done.keys(), (QList<int>{0, 1, 2, 3, 5, 11}));
    // Every search takes the simulator's 300 ms: 3 starts when 11 has ended, 5 when 0 has ended,
    // 1 when 5 has ended.
    const QString when = QDebug::toString(done);
    // The limit of 250 ms leaves 50 ms of slack below the search time. Searches running side by
    // side would end close together and fall well short of it.
    QVERIFY2(done[3] - done[11] >= 250, qPrintable(when));
    QVERIFY2(done[5] - done[0] >= 250, qPrintable(when));
    QVERIFY2(done[1] - done[5] >= 250, qPrintable(when));

    // Merged in the store: SDK 3's answer at SDK 11's address and SDK 1's answer at an address
    // that SDK 0 reported are dropped.
    auto found = [&](int sdk) {
        // Sorted because the order in which devices answer is not part of the expectation.
        QStringList names;
        for (const SEARCH_DEVICE_RESULT& r : m_env.Store()->SearchResults(sdk))
            names << QString::fromUtf8(r.DevName);
        names.sort();
        return names;
    };
    QCOMPARE(found(11), QStringList{QStringLiteral("S11")});
    QCOMPARE(found(3), QStringList());
    QCOMPARE(found(5), QStringList{QStringLiteral("S5")});
    // S1 is missing because it answers at D1's address, which SDK 0 had already reported; S1b at
    // its own address remains.
    QCOMPARE(found(1), QStringList{QStringLiteral("S1b")});
    QCOMPARE(found(0),
             (QStringList{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("N6"), QStringLiteral("N9")}));
    const std::vector<SEARCH_DEVICE_RESULT> found5 = m_env.Store()->SearchResults(5);
    QCOMPARE(found5.size(), size_t(1));
    const SEARCH_DEVICE_RESULT& s5 = found5.front();
    QCOMPARE(QString::fromLatin1(s5.Address), sim.Address(5));
    QCOMPARE(s5.Port, sim.Port(5));
    QCOMPARE(QByteArray(s5.MAC), QByteArray("MAC-S5"));
    QCOMPARE(s5.SdkNo, 5);
}

void TestConfigureMdl::lanSearchOfOneSdk()
{
    CSimProcess& sim = m_env.Sim();
    m_ui.Clear();
    Post(Encode(LanSearchRequest{0, 3}));
    // One SDK gives two notifications: the opening one with the count 1 and the completion of SDK
    // 3.
    QTRY_COMPARE_WITH_TIMEOUT(m_ui.Notifications(NOTIFY_LAN_SEARCH_RESULT).size(), 2, 20000);
    QVector<Inner_Msg_t> notes = m_ui.Notifications(NOTIFY_LAN_SEARCH_RESULT);
    QCOMPARE(notes[0].arg1, 1);
    QCOMPARE(notes[1].arg2, 3);
    QCOMPARE(notes[1].result, 0);

    // A failing search reports -1; a number with no SDK loaded still ends with one completion.
    QCOMPARE(sim.Control(QStringLiteral("search-fail 5 on")), QStringLiteral("OK"));
    m_ui.Clear();
    Post(Encode(LanSearchRequest{0, 5}));
    Post(Encode(LanSearchRequest{0, 7}));
    // Each request brings its own opening notification and completion, and the second request
    // follows the first. The completions are therefore at 1 for SDK 5 and at 3 for SDK 7.
    QTRY_COMPARE_WITH_TIMEOUT(m_ui.Notifications(NOTIFY_LAN_SEARCH_RESULT).size(), 4, 20000);
    sim.Control(QStringLiteral("search-fail 5 off"));
    notes = m_ui.Notifications(NOTIFY_LAN_SEARCH_RESULT);
    QCOMPARE(notes[1].arg2, 5);
    QCOMPARE(notes[1].result, -1);
    QCOMPARE(notes[3].arg2, 7);
    QCOMPARE(notes[3].result, -1);
}

// Runs the slots with a core application and no GUI. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestConfigureMdl)
#include "test_configuremdl.moc"

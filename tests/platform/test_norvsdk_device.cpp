// Operations on a logged-in device through the device SDK: configuration round trips,
// presets and cruises, IO, clock, mouse, alarms through the message callback and upgrades.
#include "simfixture.h"

#include <QTcpSocket>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
// The tests check numbers that come from here: 16 channels give 16 state bytes for an alarm by
// channel, 8 alarm inputs give 8, 2 disks give 2, and 4 alarm outputs make output 9 a refused one.
// Changing a value here means changing the expectations below.
const char* kRoster = R"(<Roster upgradeStepMs="20">
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="NVR" type="4" address="@ADDR1@" port="@PORT1@" channels="16" alarmIn="8" alarmOut="4" disks="2" newFirmware="3.0.1">
    <User name="admin" password="Adm1n-pass"/>
    <Channel index="0" name="Entrance"/>
    <Talk audioType="2" bits="16" rate="8000"/>
    <Talk audioType="0" bits="8" rate="8000"/>
    <Resolution>1920*1080</Resolution>
    <Resolution current="true">1280 * 720</Resolution>
    <Preset channel="0" number="1" name="Door" speed="5" dwell="6"/>
    <Cruise channel="0" number="1"><Point preset="1" dwell="5" speed="4"/></Cruise>
    <Alarm type="1" channel="3" everyMs="200" forMs="50"/>
  </Device>
</Roster>)";

// One delivery of the message callback. The position in states is a channel, an alarm input or a
// disk, depending on type, and a byte other than zero means active.
struct Alarm
{
    int loginId;
    int type;
    // A deep copy of the callback's block, so it can be read after the callback has returned.
    QByteArray states;
};
// Shared between the SDK's callbacks, which append, and the test thread, which polls. Code that
// reads the lists directly must take the mutex too, as the methods do.
struct Recorder
{
    std::mutex mutex;
    QList<Alarm> alarms;
    // The entries are {loginId, state, current, total}, so value(1) of an entry is the state and
    // p[2] the bytes done.
    QList<QVector<int>> progress;
    // Searches the whole history since the last Clear, not just the newest delivery, so a short
    // pulse is still found after it has ended. The size check comes before the index because the
    // blocks differ in width: channel 15 would lie outside an 8-byte input block.
    bool Seen(int loginId, int type, int channel, bool active)
    {
        std::lock_guard<std::mutex> l(mutex);
        for (const Alarm& a : alarms)
            if (a.loginId == loginId && a.type == type && channel < a.states.size()
                && (a.states[channel] != 0) == active)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(mutex);
        alarms.clear();
        progress.clear();
    }
    // Returns an empty vector before the first report; value(1) of that is 0, so a test can poll
    // for state 1 from the start.
    QVector<int> LastProgress()
    {
        std::lock_guard<std::mutex> l(mutex);
        return progress.isEmpty() ? QVector<int>() : progress.last();
    }
};

// The user pointer must be the Recorder given at registration. The kind of message is stored as
// the alarm's type, and the tests compare it with the NORV_ALARM_ values.
void OnMessage(int loginId, int kind, void* data, int length, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> l(r->mutex);
    r->alarms.append({loginId, kind, QByteArray(static_cast<const char*>(data), length)});
}

std::atomic<int> g_slowState{0}; // 1 inside the callback, 2 returned

void OnSlowMessage(int, int, void*, int, void*)
{
    g_slowState = 1;
    QThread::msleep(300); // a slow handler that is still running when the test asks to stop
    g_slowState = 2;
}

// A global, since the callback is registered with a null user pointer; the flood test sets it to
// zero before it counts.
std::atomic<int> g_disconnects{0};

void OnDisconnect(int, int, int, void*)
{
    ++g_disconnects;
}

// Sends count alarm commands over one control connection, a hundred at a time, and reads every
// answer; stops at the first answer that does not come within five seconds. The number answered OK.
int FloodAlarms(int controlPort, int count)
{
    // The socket is used with blocking waits alone, so this works on a plain std::thread that has
    // no event loop.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(controlPort));
    if (!s.waitForConnected(3000))
        return 0;
    int ok = 0;
    for (int sent = 0; sent < count;) {
        QByteArray block;
        const int end = qMin(count, sent + 100);
        // Inputs go on and off in pairs: sent 0 is input 0 on, 1 is input 0 off, 2 is input 1 on,
        // 15 is input 7 off, and 16 starts again at input 0. An input thus changes its state with
        // each command it gets, and no command repeats the state already set.
        for (; sent < end; ++sent)
            block += QStringLiteral("alarm NVR 0 %1 %2\n").arg(sent / 2 % 8).arg(sent % 2 ? "off" : "on").toLatin1();
        s.write(block);
        s.waitForBytesWritten(5000);
        // The next block is not written until the answers to this one are read, so the unanswered
        // commands stay at a hundred or fewer.
        for (int answered = ok; answered < end;) {
            // Lines already buffered are looked for first: waitForReadyRead waits for new data and
            // would time out if the last answers had already arrived.
            if (!s.canReadLine() && !s.waitForReadyRead(5000))
                return ok;
            while (s.canReadLine()) {
                ok += s.readLine().startsWith("OK") ? 1 : 0;
                ++answered;
            }
        }
    }
    return ok;
}

void OnUpgrade(int loginId, int state, int current, int total, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> l(r->mutex);
    r->progress.append({loginId, state, current, total});
}
} // namespace

class TestNorvsdkDevice : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these in the order declared, on one simulator and one login, and they leave
    // changes behind. loginReadsOfConfigurations has to come before channelNamesRoundTrip and
    // blockRoundTrip, which overwrite the names, talk and resolution blocks it checks against the
    // roster.
    void initTestCase();
    void cleanupTestCase();
    void loginReadsOfConfigurations();
    void channelNamesRoundTrip();
    void displayModeRoundTrip();
    void blockRoundTrip_data();
    void blockRoundTrip();
    void decoderOutputTable();
    void unknownOrBadConfigurationFails();
    void presetsRoundTrip();
    void cruisesRoundTrip();
    void ptzOnMissingChannelFails();
    void ioTimeAndMouse();
    void alarmsThroughMessageCallback_data();
    void alarmsThroughMessageCallback();
    void scheduledAlarm();
    void clearingCallbackWaitsForRunningCall();
    void upgradeFromFileReportsProgress();
    void upgradeFromServer();
    void alarmFloodWhileTestThreadBusy();
    void logoutByCommand();
    void concurrentCallsOnOneSession();

private:
    // The parameters come by value, so a call can pass a temporary while the SDK still gets the
    // address of a real object. The block stays null for commands that carry no list or preset.
    bool Ptz(int channel, int command, PTZ_CTRL_PARAM p, void* block = nullptr);
    QString Status();
    CSimFixture m_sim;
    NorvLib m_lib;
    Recorder m_rec;
    // The login shared by the tests; logoutByCommand opens a second one so that this one survives.
    int m_h = 0;
};

void TestNorvsdkDevice::initTestCase()
{
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 1000), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    m_lib.Norv_InitSDK(0);
    // Registered before the login so that alarms are recorded from the session's start. The
    // function goes in as a void pointer, so the compiler can't check its signature: it has to
    // match what the SDK calls.
    m_lib.Norv_SetMessageCallback(NORV_MSG_DEVICE, reinterpret_cast<void*>(&OnMessage), &m_rec);
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    m_h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin", "Adm1n-pass", &info,
                                 &err, 0);
    // A failure here makes Qt Test skip the test functions, so they can rely on a valid handle.
    QVERIFY(m_h > 0);
}

void TestNorvsdkDevice::cleanupTestCase()
{
    m_lib.Norv_Logout(m_h);
    // The SDK holds the address of m_rec, a member of this object, so the callback is taken back
    // before the object goes.
    m_lib.Norv_SetMessageCallback(NORV_MSG_DEVICE, nullptr, nullptr);
    m_lib.Norv_UnInitSDK();
}

QString TestNorvsdkDevice::Status()
{
    return m_sim.Control(QStringLiteral("status NVR"));
}

void TestNorvsdkDevice::loginReadsOfConfigurations()
{
    VG_CHANNELNAME_CFG names{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, nullptr, &names, -1, 0, 0));
    QCOMPARE(QByteArray(names.entry[0].name), QByteArray("Entrance"));
    // The roster names channel 0 alone. An unnamed channel gets the device's name and its number
    // counted from one, so index 1 reads CH2.
    QCOMPARE(QByteArray(names.entry[1].name), QByteArray("NVR CH2"));
    QCOMPARE(names.entry[5].channel, 5);
    TALK_ABILITY_CFG talk{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_TALK, -1, nullptr, &talk, 1000, 0, 0));
    QCOMPARE(talk.count, 2);
    QCOMPARE(talk.entry[0].audioType, 2);
    QCOMPARE(talk.entry[1].bitsPerSample, 8);
    RESOLUTION_CFG res{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_RESOLUTION, -1, nullptr, &res, 1000, 0, 0));
    // The current member is an index into text, here that of the second resolution in the roster,
    // whose text keeps its spaces.
    QCOMPARE(QByteArray(res.text[res.current]), QByteArray("1280 * 720"));
}

void TestNorvsdkDevice::channelNamesRoundTrip()
{
    VG_CHANNELNAME_CFG names{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, nullptr, &names, 1000, 0, 0));
    // The literal is split because a hex escape takes as many hex digits as follow: joined up, the
    // "a" of "ast" would become part of \xa9. The two bytes are one accented letter in UTF-8,
    // which must survive the round trip unchanged.
    std::strcpy(names.entry[2].name,
                "Stair \xc3\xa9"
                "ast");
    std::strcpy(names.entry[15].name, "Roof");
    QVERIFY(m_lib.Norv_SetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, &names, 0, 0));
    VG_CHANNELNAME_CFG back{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, nullptr, &back, 1000, 0, 0));
    // The whole block is compared, so a change to a channel that was not renamed fails as well.
    QCOMPARE(std::memcmp(&names, &back, sizeof names), 0);
}

void TestNorvsdkDevice::displayModeRoundTrip()
{
    DISPLAY_MODE_CFG d{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_DISPLAY_MODE, -1, nullptr, &d, 1000, 0, 0));
    QCOMPARE(d.count, 16);
    // One bit for each of the 16 channels.
    QCOMPARE(d.channelMask, 0xffff);
    // The block just read is changed and sent back, so the members not touched here keep the
    // device's own values.
    d.mode = 0;
    d.channel = 3;
    d.flag = 0;
    QVERIFY(m_lib.Norv_SetDevConfig(m_h, NORV_CFG_DISPLAY_MODE, -1, &d, 0, 0));
    DISPLAY_MODE_CFG back{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_DISPLAY_MODE, -1, nullptr, &back, 1000, 0, 0));
    QCOMPARE(back.mode, 0);
    QCOMPARE(int(back.channel), 3);
}

void TestNorvsdkDevice::blockRoundTrip_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("size");
    QTest::newRow("talk ability") << int(NORV_CFG_TALK) << NORV_CFG_TALK_SIZE;
    QTest::newRow("resolutions") << int(NORV_CFG_RESOLUTION) << NORV_CFG_RESOLUTION_SIZE;
    QTest::newRow("network") << int(NORV_CFG_NET) << NORV_CFG_NET_SIZE;
    QTest::newRow("probe") << int(NORV_CFG_PROBE) << NORV_CFG_PROBE_SIZE;
}

void TestNorvsdkDevice::blockRoundTrip()
{
    QFETCH(int, command);
    QFETCH(int, size);
    // One guard byte past the block shows that nothing writes beyond the command's size.
    QByteArray block(size + 1, '\x5a');
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, command, -1, nullptr, block.data(), 1000, 0, 0));
    QCOMPARE(block.at(size), '\x5a');
    // Marks at the last byte and in the middle: a transfer cut short by even one byte would lose
    // the first of them.
    block[size - 1] = '\x11';
    block[size / 2] = '\x22';
    QVERIFY(m_lib.Norv_SetDevConfig(m_h, command, -1, block.constData(), 0, 0));
    // Filled with zeros, unlike block, so the marks can get here only through the read.
    QByteArray back(size + 1, '\0');
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, command, -1, nullptr, back.data(), 1000, 0, 0));
    QCOMPARE(back.left(size), block.left(size));
}

void TestNorvsdkDevice::decoderOutputTable()
{
    std::vector<uint8_t> table(NORV_CFG_DECODER_OUTPUT_SIZE + 16, 0);
    // The table is 2.7 MB: a loaded machine needs more than the usual second to carry it.
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_DECODER_OUTPUT, 2, nullptr, table.data(), 10000, 0, 0));
    // The table is a 4-byte head followed by entries of fixed size, so entry 2 starts at 4 + 2 *
    // the entry size.
    uint8_t* entry = table.data() + 4 + 2 * NORV_DECODER_OUTPUT_ENTRY_SIZE;
    std::strcpy(reinterpret_cast<char*>(entry + 92), "127.0.0.9");
    const int32_t channel = 5;
    // Copied byte by byte, since the offset into a byte buffer promises no alignment for an
    // int32_t.
    std::memcpy(entry + 676, &channel, 4);
    QVERIFY(m_lib.Norv_SetDevConfig(m_h, NORV_CFG_DECODER_OUTPUT, 2, table.data(), 0, 0));
    const int32_t value = 7;
    // With this flag the data is a single 32-bit value instead of the table; it lands in the first
    // four bytes of entry 4, where it is read back below.
    QVERIFY(m_lib.Norv_SetDevConfig(m_h, NORV_CFG_DECODER_OUTPUT, 4, &value, NORV_CFG49_SINGLE_VALUE, 0));
    std::vector<uint8_t> back(NORV_CFG_DECODER_OUTPUT_SIZE, 0);
    // Index -1 reads the table as a whole, so both writes, to entry 2 and to entry 4, are checked
    // in one answer.
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_DECODER_OUTPUT, -1, nullptr, back.data(), 10000, 0, 0));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(back.data() + 4 + 2 * NORV_DECODER_OUTPUT_ENTRY_SIZE + 92)),
             QByteArray("127.0.0.9"));
    int32_t v = 0;
    std::memcpy(&v, back.data() + 4 + 4 * NORV_DECODER_OUTPUT_ENTRY_SIZE, 4);
    QCOMPARE(v, 7);
    // The 16 spare bytes the caller allocated are never written.
    QVERIFY(std::all_of(table.end() - 16, table.end(), [](uint8_t b) { return b == 0; }));
}

void TestNorvsdkDevice::unknownOrBadConfigurationFails()
{
    char buf[64] = {};
    QCOMPARE(m_lib.Norv_GetDevConfig(m_h, 9999, -1, nullptr, buf, 1000, 0, 0), 0); // size unknown: no write
    QCOMPARE(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, nullptr, nullptr, 1000, 0, 0), 0);
    QCOMPARE(m_lib.Norv_SetDevConfig(m_h, NORV_CFG_DISPLAY_MODE, -1, nullptr, 0, 0), 0);
    QCOMPARE(m_lib.Norv_GetDevConfig(123456, NORV_CFG_PROBE, 0, nullptr, buf, 1000, 0, 0), 0); // unknown handle
    // The same request as the one above with a valid handle: it works, so the handle was the
    // reason for that refusal. The 64 bytes of buf must hold a whole probe block.
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_PROBE, 0, nullptr, buf, 1000, 0, 0));
}

bool TestNorvsdkDevice::Ptz(int channel, int command, PTZ_CTRL_PARAM p, void* block)
{
    return m_lib.Norv_SendPtzCtrl(m_h, channel, command, &p, block, block ? 1 : 0, 0) != 0;
}

void TestNorvsdkDevice::presetsRoundTrip()
{
    PRESET_LIST list{};
    PTZ_CTRL_PARAM q{};
    q.query = 1;
    QVERIFY(Ptz(0, NORV_PTZ_READ_PRESETS, q, &list));
    QCOMPARE(list.count, 1);
    QCOMPARE(QByteArray(list.point[0].name), QByteArray("Door"));
    QCOMPARE(int(list.point[0].dwell), 6);

    PRESET_POINT pt{};
    pt.preset = 7;
    pt.speed = 3;
    std::strcpy(pt.name, "Window");
    PTZ_CTRL_PARAM set{};
    // The preset's number goes both into the parameters and into the block; calling a preset needs
    // just the parameters.
    set.value2 = 7;
    QVERIFY(Ptz(0, NORV_PTZ_SET_PRESET, set, &pt));
    PTZ_CTRL_PARAM call{};
    call.value2 = 7;
    QVERIFY(Ptz(0, NORV_PTZ_CALL_PRESET, call));
    // Deletes preset 1, the roster's Door. Window is then the one preset left, so the next read
    // finds count 1 with number 7 at point[0].
    QVERIFY(Ptz(0, NORV_PTZ_DELETE_PRESET, PTZ_CTRL_PARAM{0, 1, 0, 0, 0, 0, 0, {0, 0}}));
    QVERIFY(!Ptz(0, NORV_PTZ_CALL_PRESET, PTZ_CTRL_PARAM{0, 1, 0, 0, 0, 0, 0, {0, 0}})); // gone
    QVERIFY(!Ptz(0, NORV_PTZ_SET_PRESET, set, nullptr));                                 // no preset block
    list = PRESET_LIST{};
    QVERIFY(Ptz(0, NORV_PTZ_READ_PRESETS, q, &list));
    QCOMPARE(list.count, 1);
    QCOMPARE(int(list.point[0].preset), 7);
    QCOMPARE(QByteArray(list.point[0].name), QByteArray("Window"));
    // Another channel has its own presets.
    list = PRESET_LIST{};
    QVERIFY(Ptz(1, NORV_PTZ_READ_PRESETS, q, &list));
    QCOMPARE(list.count, 0);
}

void TestNorvsdkDevice::cruisesRoundTrip()
{
    CRUISE_LIST list{};
    PTZ_CTRL_PARAM q{};
    q.query = 1;
    QVERIFY(Ptz(0, NORV_PTZ_READ_CRUISES, q, &list));
    QCOMPARE(list.count, 1);
    QCOMPARE(int(list.track[0].count), 1);
    // cruise 2: points with presets 3, 4, then 5 inserted at index 2
    QVERIFY(Ptz(0, NORV_PTZ_ADD_CRUISE_POINT, PTZ_CTRL_PARAM{2, 3, 10, 4, 1, 0, 0, {0, 0}}));
    QVERIFY(Ptz(0, NORV_PTZ_ADD_CRUISE_POINT, PTZ_CTRL_PARAM{2, 4, 11, 4, 2, 0, 0, {0, 0}}));
    // Points count from 1, and the fifth value is the place. Presets 3, 4 become 3, 5, 4, so the
    // third point is the old second one and still has its dwell of 11.
    QVERIFY(Ptz(0, NORV_PTZ_ADD_CRUISE_POINT, PTZ_CTRL_PARAM{2, 5, 12, 4, 2, 0, 0, {0, 0}}));
    list = CRUISE_LIST{};
    QVERIFY(Ptz(0, NORV_PTZ_READ_CRUISES, q, &list));
    QCOMPARE(list.count, 2);
    // A reference into list, good for the checks up to the next read; after list is reset below it
    // would show other data.
    const CRUISE_TRACK& t = list.track[1];
    QCOMPARE(int(t.number), 2);
    QCOMPARE(int(t.count), 3);
    QCOMPARE(int(t.point[0].preset), 3);
    QCOMPARE(int(t.point[1].preset), 5);
    QCOMPARE(int(t.point[1].index), 2);
    QCOMPARE(int(t.point[2].dwell), 11);
    // Names the point by preset and place together: preset 5 at place 2 goes and 3, 4 remain,
    // which gives the count of 2 checked below.
    QVERIFY(Ptz(0, NORV_PTZ_DELETE_CRUISE_POINT, PTZ_CTRL_PARAM{2, 5, 0, 0, 2, 0, 0, {0, 0}}));
    QVERIFY(!Ptz(0, NORV_PTZ_DELETE_CRUISE_POINT, PTZ_CTRL_PARAM{2, 9, 0, 0, 9, 0, 0, {0, 0}}));
    QVERIFY(Ptz(0, NORV_PTZ_CRUISE, PTZ_CTRL_PARAM{2, 0, 0, 0, 0, 0, 0, {0, 0}}));
    // Clears the roster's cruise. The list has no gaps, so cruise 2 moves from track[1] to
    // track[0].
    QVERIFY(Ptz(0, NORV_PTZ_CLEAR_CRUISE, PTZ_CTRL_PARAM{1, 0, 0, 0, 0, 0, 0, {0, 0}}));
    list = CRUISE_LIST{};
    QVERIFY(Ptz(0, NORV_PTZ_READ_CRUISES, q, &list));
    QCOMPARE(list.count, 1);
    QCOMPARE(int(list.track[0].number), 2);
    QCOMPARE(int(list.track[0].count), 2);
    QVERIFY(!Ptz(0, NORV_PTZ_CRUISE, PTZ_CTRL_PARAM{1, 0, 0, 0, 0, 0, 0, {0, 0}})); // cleared cruise
}

void TestNorvsdkDevice::ptzOnMissingChannelFails()
{
    QVERIFY(Ptz(3, 0, PTZ_CTRL_PARAM{5, 5, 0, 0, 0, 0, 0, {0, 0}})); // move up
    // The status shows channel, command and the first three values of the last movement:
    // 3/0/5/5/0.
    QVERIFY(Status().contains(QLatin1String("ptz=3/0/5/5/0")));
    // Channels run from 0 to 15, so 16 is the first one missing.
    QVERIFY(!Ptz(16, 0, PTZ_CTRL_PARAM{5, 5, 0, 0, 0, 0, 0, {0, 0}}));
}

void TestNorvsdkDevice::ioTimeAndMouse()
{
    // Outputs count from 0: number 2 switched on shows as the third place in the status.
    IO_CTRL_PARAM io{2, 1};
    QVERIFY(m_lib.Norv_IoControl(m_h, 1, &io, 4));
    QVERIFY(Status().contains(QLatin1String("outputs=0,0,1,0")));
    io = IO_CTRL_PARAM{9, 1};
    QVERIFY(!m_lib.Norv_IoControl(m_h, 1, &io, 4)); // only 4 outputs
    QVERIFY(!m_lib.Norv_IoControl(m_h, 1, &io, 2)); // wrong length

    m_lib.Norv_SynDeviceTime(m_h);
    // The clock call gives no result to check, so the status is polled until the device reports
    // the change.
    QTRY_VERIFY_WITH_TIMEOUT(Status().contains(QLatin1String("clockSet=1")), 5000);

    MOUSE_CLICK_PARAM click{4, 0, 120, 45, 0};
    QVERIFY(m_lib.NORV_MouseClick(m_h, &click));
    QVERIFY(Status().contains(QLatin1String("mouse=4@120,45")));
}

void TestNorvsdkDevice::alarmsThroughMessageCallback_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    // The expected number of state bytes: 8 alarm inputs, 16 channels or 2 disks. In the disk rows
    // the channel column is the disk's place in the block.
    QTest::addColumn<int>("width");
    QTest::newRow("alarm input") << "alarm NVR 0 7 on" << 0 << 7 << 8;
    QTest::newRow("video loss") << "alarm NVR 3 15 on" << 3 << 15 << 16;
    QTest::newRow("human") << "alarm NVR 12 2 on" << 12 << 2 << 16;
    QTest::newRow("disk full") << "disk NVR full" << 4 << 1 << 2;
    QTest::newRow("disk error") << "disk NVR error" << 5 << 0 << 2;
}

void TestNorvsdkDevice::alarmsThroughMessageCallback()
{
    QFETCH(QString, command);
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(int, width);
    // Without this, a delivery from an earlier row or test could satisfy Seen.
    m_rec.Clear();
    QCOMPARE(m_sim.Control(command), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.Seen(m_h, type, channel, true), 5000);
    {
        std::lock_guard<std::mutex> l(m_rec.mutex);
        for (const Alarm& a : m_rec.alarms)
            if (a.type == type)
                QCOMPARE(a.states.size(), width);
    }
    // Builds the command that ends the state: "alarm NVR 0 7 on" becomes "alarm NVR 0 7 off", and
    // "disk NVR full" or "disk NVR error" becomes "disk NVR ok". Replacements that don't match
    // leave the text alone.
    QString clear = command;
    clear.replace(QLatin1String(" on"), QLatin1String(" off"))
        .replace(QLatin1String("full"), QLatin1String("ok"))
        .replace(QLatin1String("error"), QLatin1String("ok"));
    QCOMPARE(m_sim.Control(clear), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.Seen(m_h, type, channel, false), 5000);
    QCOMPARE(m_sim.Control(QStringLiteral("alarm NVR 1 99 on")), QStringLiteral("ERR no such alarm"));
}

void TestNorvsdkDevice::scheduledAlarm()
{
    m_rec.Clear();
    // The roster raises motion on channel 3 every 200 ms for 50 ms.
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.Seen(m_h, NORV_ALARM_MOTION, 3, true), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.Seen(m_h, NORV_ALARM_MOTION, 3, false), 5000);
}

void TestNorvsdkDevice::clearingCallbackWaitsForRunningCall()
{
    g_slowState = 0;
    // Takes the place of OnMessage, so m_rec gets no alarms until it is registered again at the
    // end; the later tests depend on that.
    m_lib.Norv_SetMessageCallback(NORV_MSG_DEVICE, reinterpret_cast<void*>(&OnSlowMessage), nullptr);
    QCOMPARE(m_sim.Control(QStringLiteral("alarm NVR 2 1 on")), QStringLiteral("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(g_slowState.load(), 1, 5000);
    // The caller may free its target right after clearing: the running call must be over.
    m_lib.Norv_SetMessageCallback(NORV_MSG_DEVICE, nullptr, nullptr);
    // Read at once, with no polling: a 1 here would mean that clearing came back while the handler
    // was still running.
    QCOMPARE(g_slowState.load(), 2);
    m_sim.Control(QStringLiteral("alarm NVR 2 1 off"));
    m_lib.Norv_SetMessageCallback(NORV_MSG_DEVICE, reinterpret_cast<void*>(&OnMessage), &m_rec);
}

void TestNorvsdkDevice::upgradeFromFileReportsProgress()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw-4.2.0.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(50000, 'x'));
    // Closed before the upgrade starts so that the buffered bytes are on disk when the SDK opens
    // the file by its path.
    f.close();
    m_rec.Clear();
    QVERIFY(m_lib.NORV_Upgrade(m_h, path.toLocal8Bit().constData(), 0, &OnUpgrade, &m_rec));
    // State 1 marks the finished upgrade. Waiting for it first means the list is complete when its
    // size is checked.
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.LastProgress().value(1), 1, 5000);
    {
        std::lock_guard<std::mutex> l(m_rec.mutex);
        QCOMPARE(m_rec.progress.size(), 10);
        int last = 0;
        for (const QVector<int>& p : m_rec.progress) {
            QCOMPARE(p[0], m_h);
            QCOMPARE(p[3], 50000);
            // The bytes done must grow with each report, starting above zero, so a repeated or
            // late report fails.
            QVERIFY(p[2] > last);
            last = p[2];
        }
        QCOMPARE(last, 50000);
    }
    // The simulator takes the version from the file's name without its ending: fw-4.2.0.bin gives
    // fw-4.2.0.
    QVERIFY(Status().contains(QLatin1String("firmware=fw-4.2.0")));
    QVERIFY(!m_lib.NORV_Upgrade(m_h, "/no/such/file.bin", 0, &OnUpgrade, &m_rec));
}

void TestNorvsdkDevice::upgradeFromServer()
{
    UPGRADE_DESC desc{};
    // The result is 0 both with and without a newer version, as the second check below shows; the
    // description's text tells the two apart.
    QCOMPARE(m_lib.NORV_CheckUpgradeFromServer(m_h, &desc, 5000), 0);
    QCOMPARE(QByteArray(desc.text), QByteArray("3.0.1"));
    m_rec.Clear();
    // Success is 1 here, unlike the check above, where it is 0.
    QCOMPARE(m_lib.NORV_StartUpgradeFromServer(m_h, &desc, &OnUpgrade, &m_rec), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.LastProgress().value(1), 1, 5000);
    QVERIFY(Status().contains(QLatin1String("firmware=3.0.1")));
    // Nothing newer now: an empty description.
    desc = UPGRADE_DESC{};
    QCOMPARE(m_lib.NORV_CheckUpgradeFromServer(m_h, &desc, 5000), 0);
    QCOMPARE(desc.text[0], '\0');
    QVERIFY(m_lib.NORV_StartUpgradeFromServer(m_h, &desc, &OnUpgrade, &m_rec) != 1);
}

void TestNorvsdkDevice::logoutByCommand()
{
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    const int h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin", "Adm1n-pass",
                                         &info, &err, 0);
    QVERIFY(h > 0);
    // Two sessions: the shared one and this one. The count is polled because the simulator may
    // register a login or logout a little after the call returns.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions NVR")), QStringLiteral("OK 2"), 5000);
    QVERIFY(m_lib.Norv_SetDevConfig(h, NORV_CFG_LOGOUT, -1, nullptr, 0, 0));
    // The command ends the session on the device; this call then gives up the local handle. The
    // count of 1 that follows shows that the shared session was left alone.
    m_lib.Norv_Logout(h);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control(QStringLiteral("sessions NVR")), QStringLiteral("OK 1"), 5000);
}

void TestNorvsdkDevice::concurrentCallsOnOneSession()
{
    // Failures are counted and checked after the join, since a QVERIFY inside a thread would leave
    // just that thread's function.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Threads 0 and 2 read names while 1 and 3 read presets, 25 times each, so answers of two
    // kinds cross on one session. The number t is captured by copy because the loop goes on
    // changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                if (t % 2 == 0) {
                    VG_CHANNELNAME_CFG names{};
                    if (!m_lib.Norv_GetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, nullptr, &names, 2000, 0, 0)
                        || names.entry[0].channel != 0)
                        ++failures;
                } else {
                    PRESET_LIST list{};
                    PTZ_CTRL_PARAM q{};
                    q.query = 1;
                    // Channel 0 has a preset in either case: Window after presetsRoundTrip, or the
                    // roster's Door if this test runs alone.
                    if (!m_lib.Norv_SendPtzCtrl(m_h, 0, NORV_PTZ_READ_PRESETS, &q, &list, 1, 0) || list.count < 1)
                        ++failures;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
}

// A flood of alarms while the thread that started the simulator is busy elsewhere (as the GUI
// thread of a program under an alarm storm is): the simulator must go on answering and pushing,
// and the session must stay logged in with every alarm delivered.
void TestNorvsdkDevice::alarmFloodWhileTestThreadBusy()
{
    // Sixty blocks of a hundred; a multiple of 16, so the inputs all end switched off.
    constexpr int kCommands = 6000;
    m_rec.Clear();
    g_disconnects = 0;
    m_lib.Norv_SetMessageCallback(NORV_MSG_DISCONNECT, reinterpret_cast<void*>(&OnDisconnect), nullptr);
    std::atomic<int> answered{0};
    std::thread flood([&] { answered = FloodAlarms(m_sim.ControlPort(), kCommands); });
    flood.join(); // this thread runs no events until the flood is over
    QCOMPARE(answered.load(), kCommands);
    // Counts input alarms alone, because the roster's scheduled motion alarm goes on filling the
    // same list.
    const auto inputAlarms = [this] {
        std::lock_guard<std::mutex> l(m_rec.mutex);
        return int(std::count_if(m_rec.alarms.begin(), m_rec.alarms.end(),
                                 [this](const Alarm& a) { return a.loginId == m_h && a.type == NORV_ALARM_INPUT; }));
    };
    // The number must match exactly: one push for each command, so pushes that were merged, lost
    // or doubled fail. It is polled because pushes may still be on their way when the last command
    // is answered.
    QTRY_COMPARE_WITH_TIMEOUT(inputAlarms(), kCommands, 20000);
    QCOMPARE(g_disconnects.load(), 0);
    // Still logged in: a request on the session is answered.
    VG_CHANNELNAME_CFG names{};
    QVERIFY(m_lib.Norv_GetDevConfig(m_h, NORV_CFG_CHANNEL_NAME, -1, nullptr, &names, 2000, 0, 0));
    m_lib.Norv_SetMessageCallback(NORV_MSG_DISCONNECT, nullptr, nullptr);
}

QTEST_GUILESS_MAIN(TestNorvsdkDevice)
#include "test_norvsdk_device.moc"

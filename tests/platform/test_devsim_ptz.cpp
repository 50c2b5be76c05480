// Where the simulated camera points: the motion arithmetic on its own with a given clock, then a
// logged-in device steered through the device SDK and read back through the control port.
#include "simfixture.h"
#include "simptz.h"

#include <QtTest>

namespace {
// Checks camera movement at two levels. The motion tests give CSimPtz its times in milliseconds,
// so each expected position can be worked out exactly. The device test sends commands through the
// SDK and reads the result from the control port; real time passes there, so it polls and compares
// with positions it has read before. That test uses the login made at the start, kept in m_h, and
// its steps build on each other.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="Dome" type="2" address="@ADDR1@" port="@PORT1@" channels="2">
    <User name="admin" password="Adm1n-pass"/>
    <Preset channel="0" number="1" name="Door" pan="900" tilt="-100" zoom="20"/>
    <Preset channel="0" number="2" name="Yard gate"/>
  </Device>
</Roster>)";

// Finds key=value among the parts between spaces, so "pan" in "OK pan=40" gives "40". A missing
// key gives an empty string, which toInt turns into 0. Values cannot hold a space, which is why a
// preset name arrives as Yard%20gate.
QString Field(const QString& report, const QString& key)
{
    for (const QString& part : report.split(QLatin1Char(' ')))
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1);
    return QString();
}
} // namespace

class TestDevsimPtz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void motions_data();
    void motions();
    void stopFreezesAndPresetsReturn();
    void deviceReportsWhatItReceived();

private:
    bool Ptz(int channel, int command, int speed, bool stop, int preset = 0, void* block = nullptr);
    QString Report(int channel) { return m_sim.Control(QStringLiteral("ptz Dome %1").arg(channel)); }
    CSimFixture m_sim;
    NorvLib m_lib;
    int m_h = 0;
};

void TestDevsimPtz::initTestCase()
{
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 1000), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    m_lib.Norv_InitSDK(0);
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    m_h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin", "Adm1n-pass", &info,
                                 &err, 0);
    QVERIFY(m_h > 0);
}

void TestDevsimPtz::cleanupTestCase()
{
    m_lib.Norv_Logout(m_h);
}

// A preset of 0 means none, and value2 then repeats the speed. A call with speed 0 and preset 5
// sends value1 0 and value2 5. The block count is 1 when a block is given, otherwise 0.
bool TestDevsimPtz::Ptz(int channel, int command, int speed, bool stop, int preset, void* block)
{
    PTZ_CTRL_PARAM p{};
    p.value1 = speed;
    p.value2 = preset ? preset : speed;
    p.stop = stop ? 1 : 0;
    return m_lib.Norv_SendPtzCtrl(m_h, channel, command, &p, block, block ? 1 : 0, 0) != 0;
}

void TestDevsimPtz::motions_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    QTest::addColumn<int>("zoom");
    // Pan and tilt move ten units a second for each speed step: 8 * 10 * 1 s = 80.
    QTest::newRow("right 1 s at 8") << 3 << 8 << 1000 << 80 << 0 << 10;
    // Pan is a circle of 3600 units, so 80 to the left of 0 is 3520.
    QTest::newRow("left wraps") << 2 << 8 << 1000 << 3520 << 0 << 10;
    QTest::newRow("up 0.5 s at 4") << 0 << 4 << 500 << 0 << 20 << 10;
    // Unlimited, this would be 8 * 10 * 200 s = 16000 units down; tilt stops at -900 and does not
    // wrap.
    QTest::newRow("down stops at the limit") << 1 << 8 << 200000 << 0 << -900 << 10;
    QTest::newRow("down-right") << 35 << 2 << 1000 << 20 << -20 << 10;
    // Zoom starts at 10 and gains five units a second for each speed step: 10 + 8 * 5 = 50.
    QTest::newRow("zoom in") << 4 << 8 << 1000 << 0 << 0 << 50;
    QTest::newRow("zoom out holds at 1x") << 5 << 8 << 1000 << 0 << 0 << 10;
    // The arithmetic gives 1 * 10 * 0.001 s = 0.01 units, but even the shortest move counts as
    // one.
    QTest::newRow("a tap moves one unit") << 3 << 1 << 1 << 1 << 0 << 10;
    QTest::newRow("focus moves nothing") << 6 << 8 << 1000 << 0 << 0 << 10;
}

void TestDevsimPtz::motions()
{
    QFETCH(int, command);
    QFETCH(int, speed);
    QFETCH(int, ms);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    QFETCH(int, zoom);
    CSimPtz ptz;
    ptz.Command(0, command, speed, false, 1000);
    // While it runs the position moves on with the clock; the stop keeps where it got to.
    QCOMPARE(ptz.At(0, 1000 + ms).pan, pan);
    ptz.Command(0, command, speed, true, 1000 + ms);
    QCOMPARE(ptz.Moving(0), -1);
    // Read five seconds after the stop, so a motion that went on would show.
    const CSimPtz::Position at = ptz.At(0, 1000 + ms + 5000);
    QCOMPARE(at.pan, pan);
    QCOMPARE(at.tilt, tilt);
    QCOMPARE(at.zoom, zoom);
    QCOMPARE(ptz.At(1, 1000 + ms), CSimPtz::Position{}); // other channels stay home
}

void TestDevsimPtz::stopFreezesAndPresetsReturn()
{
    CSimPtz ptz;
    ptz.Command(0, 3, 8, false, 0);
    ptz.StorePreset(0, 7, 500); // stored while moving: where it is then
    // Half a second at speed 8 is 8 * 10 * 0.5 = 40.
    QCOMPARE(ptz.PresetAt(0, 7).pan, 40);
    ptz.Command(0, 0, 8, false, 1000); // a new direction settles the old one first
    ptz.Command(0, 0, 8, true, 2000);
    // Right ran from 0 to 1000 and up from 1000 to 2000, 80 units each. Without settling, the pan
    // of the first second would be lost.
    QCOMPARE(ptz.At(0, 2000), (CSimPtz::Position{80, 80, 10}));
    QVERIFY(ptz.CallPreset(0, 7, 3000));
    // The preset replaces both axes at once, and six seconds later nothing has drifted.
    QCOMPARE(ptz.At(0, 9000), (CSimPtz::Position{40, 0, 10}));
    QVERIFY(!ptz.CallPreset(0, 8, 3000));
    ptz.RemovePreset(0, 7);
    QVERIFY(!ptz.HasPreset(0, 7));
}

void TestDevsimPtz::deviceReportsWhatItReceived()
{
    QString r = Report(0);
    QVERIFY2(r.startsWith(QLatin1String("OK ")), qPrintable(r));
    QCOMPARE(Field(r, "pan"), QStringLiteral("0"));
    QCOMPARE(Field(r, "moving"), QStringLiteral("-"));
    // The second preset has no position in the roster and so gets the home position, 0/0/10.
    QCOMPARE(Field(r, "presets"), QStringLiteral("1@900/-100/20/Door;2@0/0/10/Yard%20gate"));
    // The roster gives Dome two channels, 0 and 1, so 2 is the first one out of range.
    QVERIFY(Report(2).startsWith(QLatin1String("ERR")));

    QVERIFY(Ptz(0, 3, 8, false));
    QTRY_COMPARE_WITH_TIMEOUT(Field(Report(0), "moving"), QStringLiteral("3"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Field(Report(0), "pan").toInt() > 0, 10000);
    QVERIFY(Ptz(0, 3, 8, true));
    r = Report(0);
    QCOMPARE(Field(r, "moving"), QStringLiteral("-"));
    // How far the camera got depends on real time, so this value is kept as the reference for the
    // preset checks below.
    const QString pan = Field(r, "pan");
    QCOMPARE(Field(Report(0), "pan"), pan); // still after the stop

    PRESET_POINT pt{};
    pt.preset = 5;
    std::strcpy(pt.name, "Here");
    QVERIFY(Ptz(0, NORV_PTZ_SET_PRESET, 0, false, 5, &pt));
    QVERIFY(Field(Report(0), "presets").contains(QStringLiteral("5@%1/0/10/Here").arg(pan)));
    // Tilting away first gives the preset call something to undo; otherwise it would pass without
    // moving.
    QVERIFY(Ptz(0, 0, 8, false));
    QTRY_VERIFY_WITH_TIMEOUT(Field(Report(0), "tilt").toInt() > 0, 10000);
    QVERIFY(Ptz(0, 0, 8, true));
    QVERIFY(Ptz(0, NORV_PTZ_CALL_PRESET, 0, false, 5));
    r = Report(0);
    QCOMPARE(QStringLiteral("%1/%2/%3").arg(Field(r, "pan"), Field(r, "tilt"), Field(r, "zoom")),
             QStringLiteral("%1/0/10").arg(pan));
    // The ending 0/5/0 matches what Ptz sent: value1 0, value2 5 and stop 0.
    QCOMPARE(Field(r, "last"), QStringLiteral("0/11/0/5/0"));
    QVERIFY(Ptz(0, NORV_PTZ_CALL_PRESET, 0, false, 1));
    QCOMPARE(Field(Report(0), "pan"), QStringLiteral("900"));
    // A deleted preset is gone from the report and cannot be called.
    QVERIFY(Ptz(0, NORV_PTZ_DELETE_PRESET, 0, false, 5));
    QVERIFY(!Field(Report(0), "presets").contains(QLatin1String("5@")));
    QVERIFY(!Ptz(0, NORV_PTZ_CALL_PRESET, 0, false, 5));
    // The other channel never moved.
    QCOMPARE(Field(Report(1), "pan"), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestDevsimPtz)
#include "test_devsim_ptz.moc"

// The voice talk module against the device simulator: captured audio reaches the device as talk
// packets, the device's echo reaches the talk port.
#include "logicsimenv.h"

#include "faketalkaudio.h"
#include "core/innermsgcodecs.h"
#include "logic/devtalkmdl.h"

#include "frameheader.h"
#include "g711.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace {

// Device CAM offers audio types 2, 4 and 0 but not 1, which gives typeMissingFromAbilities a type
// to ask for that is absent. The order of the Talk entries matters too: the first one supplies the
// parameters in that case.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="4">
    <User name="admin" password="Adm1n-pass"/>
    <Talk audioType="2" bits="16" rate="8000"/>
    <Talk audioType="4" bits="16" rate="8000"/>
    <Talk audioType="0" bits="16" rate="8000"/>
  </Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" channels="4">
    <User name="admin" password="Adm1n-pass"/>
    <Talk audioType="2" bits="16" rate="8000"/>
  </Device>
</Roster>)";

// Buffers of a 1 kHz tone as the microphone would give them.
QVector<QByteArray> Tone(int buffers, int bytes, std::vector<int16_t>* samples)
{
    QVector<QByteArray> out;
    int n = 0;
    for (int b = 0; b < buffers; ++b) {
        QByteArray buffer(bytes, '\0');
        // n runs on from one buffer to the next, so the sine has no jump at a buffer border. At
        // 8000 samples a second one period is 8 samples: n = 2 gives sin(pi / 2), the peak of
        // 12000.
        for (int i = 0; i < bytes / 2; ++i, ++n) {
            const int16_t s = int16_t(12000 * std::sin(2 * M_PI * 1000 * double(n) / 8000));
            std::memcpy(buffer.data() + 2 * i, &s, 2);
            // Samples are appended, never cleared, so a vector used for a second call holds both
            // tones.
            samples->push_back(s);
        }
        out.append(buffer);
    }
    return out;
}

// The samples of the framed audio the device sent back.
std::vector<int16_t> DecodeEcho(const QVector<QPair<int, QByteArray>>& received, int* frames)
{
    // The count restarts on each call, because the caller polls this function and needs the total
    // of the last pass, not a sum over the passes.
    std::vector<int16_t> samples;
    *frames = 0;
    for (const auto& r : received) {
        const auto* p = reinterpret_cast<const uint8_t*>(r.second.constData());
        SFrameHeader h;
        // The header is looked at only after it decoded, and whatever is not audio is passed over
        // without being counted.
        if (!DecodeFrameHeader(p, size_t(r.second.size()), h, nullptr) || h.kind != EFrameKind::Audio)
            continue;
        ++*frames;
        std::vector<int16_t> s;
        // G.711 payloads hold one byte per sample and are expanded to 16 bits. Any other codec is
        // taken as 16-bit samples already, so 1024 payload bytes give 512 samples.
        if (h.codec == EMediaCodec::G711A)
            CG711::DecodeAlaw(p + kFrameHeaderSize, h.payloadLength, s);
        else if (h.codec == EMediaCodec::G711U)
            CG711::DecodeUlaw(p + kFrameHeaderSize, h.payloadLength, s);
        else
            s.assign(reinterpret_cast<const int16_t*>(p + kFrameHeaderSize),
                     reinterpret_cast<const int16_t*>(p + kFrameHeaderSize + h.payloadLength));
        samples.insert(samples.end(), s.begin(), s.end());
    }
    return samples;
}

} // namespace

// Qt Test runs the slots in the order declared here, on one router and one audio fake. Each test
// must therefore stop the talk it starts: a talk left running would make the next start return -2.
class TestDevTalkMdl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registeredWithTheRouter();
    void talkReachesTheDeviceAndBack_data();
    void talkReachesTheDeviceAndBack();
    void oneTalkAtATime();
    void typeMissingFromAbilities();
    void failedStartsLeaveNothingOpen();
    void disconnectEndsOnlyItsDevicesTalk();

private:
    Inner_Msg_t Call(int code, int deviceId, int audioType = 0, int kind = MSG_KIND_REQUEST);
    int Packets();

    CLogicSimEnv m_env;
    CFakeTalkAudio m_audio;
    // Declared after m_env and m_audio, whose pointers its talk module is given, so that it is
    // destroyed before them.
    std::unique_ptr<CLogicMdl> m_router;
    CUiCollector m_ui;
    // Raised before each call, which gives every request of the run its own number to find the
    // reply by.
    int m_seq = 0;
};

void TestDevTalkMdl::initTestCase()
{
    // Device 3 is set up but never logged in; failedStartsLeaveNothingOpen needs it that way.
    QVERIFY2(m_env.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 4}, {2, 2, 0, 4}, {3, 2, 0, 4}}),
             qPrintable(m_env.Error()));
    QVERIFY(m_env.Login(1) != 0);
    QVERIFY(m_env.Login(2) != 0);
    CLogicMdl::FactoryMap factories;
    COrganizationData* store = m_env.Store();
    CSdkManager* sdks = m_env.Sdks();
    CTalkAudioService* audio = &m_audio;
    // The router gets a map with the talk module alone, built on the audio fake in place of real
    // sound hardware. The lambda captures copies of the pointers, not the locals themselves, so it
    // may outlive this function.
    factories.insert(MODULE_TALK, [store, sdks, audio](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CDevTalkMdl>(router, store, sdks, audio));
    });
    m_router = std::make_unique<CLogicMdl>(factories);
    m_ui.Attach(*m_router);
}

void TestDevTalkMdl::cleanupTestCase()
{
    // The router goes first, while the device logins still stand. The two checks then show that no
    // capture or port outlives the talk module.
    m_router.reset();
    QVERIFY(!m_audio.Capturing());
    QVERIFY(m_audio.OpenPorts().isEmpty());
    m_env.Logout(1);
    m_env.Logout(2);
}

// Turns the asynchronous message path into a plain call: the request is posted under a fresh
// sequence id and the reply with the same id is waited for.
Inner_Msg_t TestDevTalkMdl::Call(int code, int deviceId, int audioType, int kind)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::TalkRequest{code, deviceId, audioType});
    m.seqId = ++m_seq;
    m.kind = kind;
    m_router->PostFromUi(&m);
    return m_ui.WaitReply(m.seqId);
}

int TestDevTalkMdl::Packets()
{
    // An answer with "packets=20 bad=0" gives 20; "packets=20 bad=1", or text that does not match,
    // gives -1. Tests compare differences, since earlier talks have been counted too.
    const QRegularExpression re(QStringLiteral("packets=(\\d+) bad=(\\d+)"));
    const auto match = re.match(m_env.Sim().Control(QStringLiteral("talk CAM")));
    if (!match.hasMatch() || match.captured(2).toInt() != 0)
        return -1;
    return match.captured(1).toInt();
}

void TestDevTalkMdl::registeredWithTheRouter()
{
    CDevTalkMdl::RegisterModule();
    {
        CLogicMdl router;
        QVERIFY(dynamic_cast<CDevTalkMdl*>(router.Module(MODULE_TALK)));
    }
    // The factory table is static and would still hold the entry for routers built later without a
    // map. m_router is not affected, as it was given its own.
    CLogicMdl::RegisterModuleFactory(MODULE_TALK, nullptr);
}

void TestDevTalkMdl::talkReachesTheDeviceAndBack_data()
{
    QTest::addColumn<int>("audioType");
    QTest::addColumn<int>("captureLength");
    QTest::addColumn<int>("port");
    // The columns are the bytes per captured buffer and the port the echo is played on. 960 bytes
    // are 480 samples, or 60 ms at 8000 samples a second; 320 bytes are 20 ms.
    QTest::newRow("A-law") << 2 << 960 << 99;
    QTest::newRow("mu-law") << 4 << 320 << 99;
    QTest::newRow("PCM 16-bit") << 0 << 1024 << 100;
}

void TestDevTalkMdl::talkReachesTheDeviceAndBack()
{
    QFETCH(int, audioType);
    QFETCH(int, captureLength);
    QFETCH(int, port);
    // The echo of the previous row would otherwise be counted among the 20 frames expected below.
    m_audio.ClearReceived();
    const int before = Packets();
    QVERIFY(before >= 0);
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, audioType).result, 0);
    const CFakeTalkAudio::CaptureParams capture = m_audio.LastCapture();
    QCOMPARE(capture.length, captureLength);
    QCOMPARE(capture.bits, 16);
    QCOMPARE(capture.rate, 8000);
    QCOMPARE(capture.sdk, 0);
    QCOMPARE(m_audio.OpenPorts(), QVector<int>{port});

    std::vector<int16_t> sent;
    QCOMPARE(m_audio.Capture(Tone(20, captureLength, &sent)), 20);
    // Capturing returns before the device has counted the packets, hence the wait. Each buffer
    // becomes exactly one packet.
    QTRY_COMPARE_WITH_TIMEOUT(Packets() - before, 20, 10000);
    int frames = 0;
    // Waiting for "at least" and decoding once more afterwards lets the exact comparisons below
    // catch surplus audio as well.
    QTRY_VERIFY_WITH_TIMEOUT(DecodeEcho(m_audio.Received(), &frames).size() >= sent.size(), 10000);
    const std::vector<int16_t> echo = DecodeEcho(m_audio.Received(), &frames);
    QCOMPARE(frames, 20);
    QCOMPARE(echo.size(), sent.size());
    for (const auto& r : m_audio.Received())
        QCOMPARE(r.first, port);
    // G.711 loses precision, so only the mean deviation is limited. A-law steps are 512 wide
    // between 8192 and 16383, which alone can put a sample off by up to 256.
    double error = 0;
    for (size_t i = 0; i < sent.size(); ++i)
        error += std::abs(echo[i] - sent[i]);
    QVERIFY2(error / double(sent.size()) < 400, qPrintable(QString::number(error / double(sent.size()))));

    QCOMPARE(Call(InnerMsgCode::kStopTalk, 1).result, 0);
    QVERIFY(!m_audio.Capturing());
    QVERIFY(m_audio.OpenPorts().isEmpty());
    // Audio captured after the stop goes nowhere; once the device has closed the talk stream no
    // late packet can be counted any more.
    QCOMPARE(m_audio.Capture(Tone(3, captureLength, &sent)), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_env.Sim().Control(QStringLiteral("streams CAM")).contains(QLatin1String(":talk,")),
                             10000);
    QCOMPARE(Packets() - before, 20);
}

void TestDevTalkMdl::oneTalkAtATime()
{
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 1).result, 0); // nobody talks: nothing to stop
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, 0);
    // A running talk blocks any further start with -2, whether it names the same device or another
    // one.
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, -2);
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 2, 2).result, -2);
    // A stop must name the talking device. With another id it returns -1 and the talk goes on, as
    // the next check shows.
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 2).result, -1);
    QVERIFY(m_audio.Capturing());
    // A one-way stop is answered as well.
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 1, 0, MSG_KIND_NOTIFY).result, 0);
    QVERIFY(!m_audio.Capturing());
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 2, 2).result, 0);
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 2).result, 0);
    // A code of the talk range that is neither start nor stop is still answered, with -1.
    QCOMPARE(Call(InnerMsgCode::kTalkLast, 2).result, -1);
}

void TestDevTalkMdl::typeMissingFromAbilities()
{
    // Type 1 is not among the device's abilities: the first entry's parameters are used, the
    // capture length and port are those of type 1, and the packets are PCM.
    const int before = Packets();
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 1).result, 0);
    QCOMPARE(m_audio.LastCapture().length, 1024);
    QCOMPARE(m_audio.LastCapture().bits, 16);
    // The port tells this talk from one of type 0, which also captures 1024 bytes but plays on
    // port 100.
    QCOMPARE(m_audio.OpenPorts(), QVector<int>{99});
    std::vector<int16_t> sent;
    m_audio.Capture(Tone(2, 1024, &sent));
    QTRY_COMPARE_WITH_TIMEOUT(Packets() - before, 2, 10000);
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 1).result, 0);
}

void TestDevTalkMdl::failedStartsLeaveNothingOpen()
{
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 77, 2).result, -1); // no such device
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 3, 2).result, -3);  // not logged in
    // Here the capture fails, next the port, then the device itself. After each failure nothing
    // opened before it may remain.
    m_audio.SetCaptureWorks(false);
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, -3);
    m_audio.SetCaptureWorks(true);
    m_audio.SetPortWorks(false);
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, -3);
    QVERIFY(!m_audio.Capturing());
    m_audio.SetPortWorks(true);
    QVERIFY(m_audio.OpenPorts().isEmpty());
    // The device SDK refuses the talk (a login handle it does not know): capture and port are
    // closed again.
    const int handle = m_env.HandleOf(1);
    // Only the handle in the store is changed; the login itself stays, so putting the old value
    // back is enough for the start at the end to succeed.
    m_env.Store()->UpdateDevice(1, [](DEVICE_INFO& d) { d.LoginHandle = 987654; });
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, -3);
    m_env.Store()->UpdateDevice(1, [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
    QVERIFY(!m_audio.Capturing());
    QVERIFY(m_audio.OpenPorts().isEmpty());
    // Afterwards a talk starts normally.
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, 0);
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 1).result, 0);
}

void TestDevTalkMdl::disconnectEndsOnlyItsDevicesTalk()
{
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, 0);
    const int before = Packets();
    QVERIFY(before >= 0);
    // Another device is lost (dropped or refused): the talk with device 1 goes on.
    Inner_Msg_t other = InnerMsgCodec::Encode(InnerMsgCodec::DeviceGone{InnerMsgCode::kDeviceDisconnected, 2});
    m_router->PostFromUi(&other);
    // A stop of another device goes through the same module queue: once it is answered, the
    // disconnect before it has been handled.
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 2).result, -1);
    QVERIFY(m_audio.Capturing());
    QCOMPARE(m_audio.OpenPorts(), QVector<int>{99});
    std::vector<int16_t> sent;
    QCOMPARE(m_audio.Capture(Tone(3, 960, &sent)), 3);
    QTRY_COMPARE_WITH_TIMEOUT(Packets() - before, 3, 10000);
    // The talking device is lost: its talk ends.
    Inner_Msg_t own = InnerMsgCodec::Encode(InnerMsgCodec::DeviceGone{InnerMsgCode::kDeviceDisconnected, 1});
    m_router->PostFromUi(&own);
    // A disconnect gets no reply to wait for, so its effect is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!m_audio.Capturing(), 10000);
    QVERIFY(m_audio.OpenPorts().isEmpty());
    // Starting again shows that the module has forgotten the lost talk; otherwise this would
    // return -2.
    QCOMPARE(Call(InnerMsgCode::kStartTalk, 1, 2).result, 0);
    QCOMPARE(Call(InnerMsgCode::kStopTalk, 1).result, 0);
}

// The generated main has a core application without a GUI. The moc include after it is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDevTalkMdl)
#include "test_devtalkmdl.moc"

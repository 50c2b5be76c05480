// Live view and talk through the device SDK, decoded by the player SDK, both loaded from the SDK
// folder: pictures of the right size for main and sub streams, stream switch, stall, break and a
// dropped stream, protected streams, damaged stream data, talk round trips and a slow consumer
// that must not hold up another stream or the control replies.
#include "frameheader.h"
#include "g711.h"
#include "playapi.h"
#include "simfixture.h"
#include "testpictureencoder.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>
#include <set>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The digit in the ADDR and PORT marks is the device number the tests pass to Login, not the
// position in the list: BUSY is 4 and HEVC is 3. The picture sizes, the channel counts and the
// three talk formats of CAM are what the tests below expect, so they have to change together.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="1" address="@ADDR1@" port="@PORT1@" channels="2" mainSize="352x288" subSize="176x144" loopSeconds="2">
    <User name="admin" password="Adm1n-pass"/>
    <Talk audioType="2" bits="16" rate="8000"/>
    <Talk audioType="4" bits="16" rate="8000"/>
    <Talk audioType="0" bits="16" rate="8000"/>
  </Device>
  <Device id="SAFE" type="2" address="@ADDR2@" port="@PORT2@" channels="1" mainSize="176x144" subSize="176x144" loopSeconds="1"
          streamPassword="Str3am-secret">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
  <Device id="BUSY" type="1" address="@ADDR4@" port="@PORT4@" channels="2" mainSize="352x288" subSize="176x144" loopSeconds="1"
          bitrateKbps="2000">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
  <Device id="HEVC" type="2" address="@ADDR3@" port="@PORT3@" channels="1" mainSize="176x144" subSize="176x144" loopSeconds="1" codec="h265">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

// One live view: the device SDK's data goes unchanged into a player port.
struct SViewer
{
    SPlayApi* api = nullptr;
    // -1 means no player port: OnData then just counts, which some tests use to leave the player
    // out.
    int port = -1;
    // The counters and flags are atomic because the SDK's callbacks write them while the test's
    // thread polls them. The handle is 0 until Start() has returned.
    std::atomic<int> handle{0};
    std::atomic<int> dataCalls{0};
    std::atomic<int> wrongHandle{0};
    std::atomic<int> wrongType{0};
    std::atomic<int> pictures{0};
    std::atomic<int> width{0}, height{0};
    std::atomic<int> wrongSize{0};
    std::atomic<int> passwordCalls{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    // 0 leaves the picture size unchecked. The buffer length is compared with the reported size in
    // either case.
    std::atomic<int> expectW{0}, expectH{0};
    // Set to make the next frame header seen be recorded (kind of the first frame after a gap).
    std::atomic<int> firstKind{-1};
    std::atomic<bool> watchFirst{false};
    std::atomic<int> blockMs{0}; // slow consumer: each call sleeps this long
    std::atomic<long> readerThread{0}; // the thread of the last data call

    static int OnData(int handle, int dataType, void* data, int length, void* user)
    {
        auto* v = static_cast<SViewer*>(user);
        // The kernel's thread id, which streamReadersAreKept compares across streams.
        v->readerThread = long(syscall(SYS_gettid));
        if (v->stopped)
            ++v->afterStop;
        // Data can arrive before Start() has stored the handle, so the comparison waits until it
        // is set.
        if (v->handle != 0 && handle != v->handle)
            ++v->wrongHandle;
        if (dataType != NORV_DATA_STREAM)
            ++v->wrongType;
        SFrameHeader h;
        // An audio frame leaves the watch armed, so firstKind describes a video frame. It is
        // stored before the watch is cleared.
        if (v->watchFirst && DecodeFrameHeader(static_cast<uint8_t*>(data), size_t(length), h, nullptr)
            && h.IsVideo()) {
            v->firstKind = int(h.kind);
            v->watchFirst = false;
        }
        ++v->dataCalls;
        // Sleeping here holds up the thread that delivers the data. The call has been counted
        // already, so dataCalls includes the one in progress.
        if (const int ms = v->blockMs)
            QThread::msleep(ms);
        return v->port >= 0 ? v->api->InputData(v->port, static_cast<unsigned char*>(data), length, dataType) : 1;
    }
    static void OnPicture(int, const unsigned char*, int length, int w, int h, int, int, void* user)
    {
        auto* v = static_cast<SViewer*>(user);
        v->width = w;
        v->height = h;
        // One brightness byte for each pixel and two colour planes of a quarter each make w * h *
        // 3 / 2 bytes: 352x288 gives 152064 and 176x144 gives 38016.
        if (length != w * h * 3 / 2 || (v->expectW && (w != v->expectW || h != v->expectH)))
            ++v->wrongSize;
        // Raised last, so a test that waits for a number of pictures finds the size and the error
        // count of those pictures already stored.
        ++v->pictures;
    }
    static void OnPassword(int, int, void* user) { ++static_cast<SViewer*>(user)->passwordCalls; }

    // The password callback and the password are set before StartPlay, so they are in place when
    // the first data arrives. The player keeps this object as user pointer, so the viewer must
    // stay where it is until Close().
    bool Open(SPlayApi* a, int p, const char* password = nullptr)
    {
        api = a;
        port = p;
        if (!api->OpenStreamEx(port, 7680000, PLAYAPI_MODE_REALTIME, OnPicture, 1, this))
            return false;
        api->SetNeedDecodePasswordCallbackFun(port, OnPassword, this);
        if (password)
            api->SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, intptr_t(password));
        return api->StartPlay(port, 0);
    }
    // Resetting the port makes a second call do nothing, so the destructor may follow an explicit
    // Close(). Stop the stream that feeds the viewer first, because its callback uses this object
    // and its port.
    void Close()
    {
        if (port < 0)
            return;
        api->StopPlay(port);
        api->CloseStream(port);
        port = -1;
    }
    ~SViewer() { Close(); }
};

struct SStreamMessages
{
    std::mutex mutex;
    // Filled by the SDK's callback and read by the tests, both under the mutex. The entries stay
    // for the whole run, so a handle must not be given out twice if StatusOf is to tell streams
    // apart.
    QList<QPair<int, int>> items; // (play handle, status)
    static void On(int handle, int status, void* user)
    {
        auto* m = static_cast<SStreamMessages*>(user);
        std::lock_guard<std::mutex> l(m->mutex);
        m->items.append({handle, status});
    }
    // Returns the oldest status recorded for the handle, or -1 when there is none. The tests use
    // -1 to show that a stream had no break reported.
    int StatusOf(int handle)
    {
        std::lock_guard<std::mutex> l(mutex);
        for (const auto& i : items)
            if (i.first == handle)
                return i.second;
        return -1;
    }
    int Count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return int(items.size());
    }
};

struct STalkReceiver
{
    std::mutex mutex;
    // Headers and samples of the echoed talk data, both guarded by the mutex. Their sizes grow
    // with each packet that passes the length check in On.
    std::vector<SFrameHeader> headers;
    std::vector<int16_t> samples;
    SPlayApi* api = nullptr;
    int port = -1;
    static void On(int, void* data, int length, int dataType, void* user)
    {
        auto* r = static_cast<STalkReceiver*>(user);
        SFrameHeader h;
        const auto* p = static_cast<const uint8_t*>(data);
        {
            std::lock_guard<std::mutex> l(r->mutex);
            // A packet is recorded only when its length is exactly header plus payload, so a cut
            // or joined packet shows up as a wrong count in the test.
            if (DecodeFrameHeader(p, size_t(length), h, nullptr)
                && size_t(length) == kFrameHeaderSize + h.payloadLength) {
                r->headers.push_back(h);
                std::vector<int16_t> s;
                if (h.codec == EMediaCodec::G711A)
                    CG711::DecodeAlaw(p + kFrameHeaderSize, h.payloadLength, s);
                else if (h.codec == EMediaCodec::G711U)
                    CG711::DecodeUlaw(p + kFrameHeaderSize, h.payloadLength, s);
                else
                    s.assign(reinterpret_cast<const int16_t*>(p + kFrameHeaderSize),
                             reinterpret_cast<const int16_t*>(p + kFrameHeaderSize + h.payloadLength));
                r->samples.insert(r->samples.end(), s.begin(), s.end());
            }
        }
        // The lock is released before the player is called. The packet is recorded first, so once
        // the player has counted its samples the lists above contain it too.
        if (r->port >= 0)
            r->api->InputData(r->port, static_cast<unsigned char*>(data), length, dataType);
    }
};

// A talk packet as the talk session builds it.
std::vector<uint8_t> TalkPacket(int audioType, const std::vector<int16_t>& pcm)
{
    // Any audioType other than 2 and 4 is packed as 16-bit PCM. The codec byte in the packet is a
    // numbering of its own: A-law is audioType 2 but code 14.
    std::vector<uint8_t> payload;
    uint8_t codec = 0;
    if (audioType == 2) {
        payload = CG711::EncodeAlaw(pcm.data(), pcm.size());
        codec = 14;
    } else if (audioType == 4) {
        payload = CG711::EncodeUlaw(pcm.data(), pcm.size());
        codec = 10;
    } else {
        payload.assign(reinterpret_cast<const uint8_t*>(pcm.data()),
                       reinterpret_cast<const uint8_t*>(pcm.data() + pcm.size()));
        // Each byte is shifted by 0x80 modulo 256. The sample 12000 is 0x2EE0, stored as E0 2E on
        // a little-endian machine and sent as 60 AE. talkRoundTrip compares the echo with the
        // unshifted tone, so the shift must be undone on the way.
        for (auto& b : payload)
            b = uint8_t(b + 0x80);
        codec = 12;
    }
    // The payload length is stored in two bytes, low byte first, so it must not exceed 65535. 320
    // samples give 320 bytes in G.711, written 40 01, and 640 bytes in PCM, written 80 02.
    std::vector<uint8_t> packet = {
        0x00, 0x00, 0x01, 0xF0, codec, 2, uint8_t(payload.size() & 0xff), uint8_t(payload.size() >> 8)};
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// The result of the query is not looked at: if nothing is written, the value stays 0, which a
// waiting test takes as not there yet.
int QueryInt(SPlayApi& api, int port, int code)
{
    int value = 0, returned = 0;
    api.QueryInfo(port, code, &value, sizeof value, &returned);
    return value;
}
} // namespace

class TestNorvsdkLive : public QObject
{
    Q_OBJECT
private:
    CSimFixture m_sim;
    NorvLib m_lib;
    SPlayApi m_play;
    // Shared by all tests, since the message callback is registered once with this object as user
    // pointer. It must exist until cleanupTestCase has removed the callback.
    SStreamMessages m_messages;
    // Counts up through all tests and data rows, so no player port is used twice and nothing left
    // in a port can reach the next test.
    int m_nextPort = 0;

    // Returns the login handle, or 0 when the login fails. The error code is dropped, so callers
    // test the handle.
    int Login(int device)
    {
        DEVICE_LOGIN_INFO info{};
        int error = NORV_ERR_UNTOUCHED;
        return m_lib.Norv_LoginDevice(m_sim.Address(device).toLatin1().constData(), m_sim.Port(device), "admin",
                                      "Adm1n-pass", &info, &error, 0);
    }
    int Start(int login, int channel, int stream, SViewer& v, int* error = nullptr)
    {
        int err = -1;
        const int h = m_lib.Norv_StartRealPlay(login, channel, stream, 0, SViewer::OnData, &v, error ? error : &err);
        // Stored after the SDK call returns, while data may already be flowing, which is why
        // OnData ignores a handle of 0. A refused start leaves 0 here as well.
        v.handle = h;
        return h;
    }
    int Port() { return m_nextPort++; }
    // Logs in, opens a player port and starts live play into it; waits for `pictures` pictures.
    void StartLive(int device, int channel, int stream, SViewer& v, int& login, int& handle, int pictures = 3,
                   const char* password = nullptr)
    {
        // A failed QVERIFY returns from this helper but not from the test that called it. Callers
        // therefore have to check QTest::currentTestFailed() before they go on with login and
        // handle.
        login = Login(device);
        QVERIFY(login != 0);
        QVERIFY(v.Open(&m_play, Port(), password));
        handle = Start(login, channel, stream, v);
        QVERIFY(handle != 0);
        QTRY_VERIFY_WITH_TIMEOUT(v.pictures >= pictures, 20000);
    }
    QString Streams(const QString& dev) { return m_sim.Control(QStringLiteral("streams ") + dev); }
    static qint64 Field(const QString& text, int streamId, const QString& name)
    {
        // Finds name=number within the entry of one stream. The character before the id keeps
        // stream 3 from matching 13:, and [^;]* keeps the search from running into the next entry.
        // For 3:live,ch=0,dropped=12;4:live the id 3 and the name dropped give 12. The result is
        // -1 when nothing matches.
        const QRegularExpression re(QStringLiteral("(?:^|[ ;])%1:[^;]*%2=(\\d+)").arg(streamId).arg(name));
        const auto m = re.match(text);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

private slots:
    void initTestCase()
    {
        // The devices have to be up before a test logs in, and the libraries loaded before any of
        // their functions is called. The message callback is set last, after the SDK is
        // initialised.
        QVERIFY2(m_sim.Start(QString::fromUtf8(kRoster)), qPrintable(m_sim.ErrorText()));
        QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
        QString missing;
        QVERIFY2(m_play.Load(&missing), qPrintable(missing));
        m_lib.Norv_InitSDK(0);
        m_lib.Norv_SetMessageCallback(NORV_MSG_STREAM, reinterpret_cast<void*>(&SStreamMessages::On), &m_messages);
    }
    void cleanupTestCase()
    {
        // The callback is taken away before the SDK shuts down, so no late message is written into
        // m_messages.
        m_lib.Norv_SetMessageCallback(NORV_MSG_STREAM, nullptr, nullptr);
        m_lib.Norv_UnInitSDK();
        QCOMPARE(m_sim.Stop(), 0);
    }

    void livePictures_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("main") << 1 << int(NORV_STREAM_MAIN) << 352 << 288;
        QTest::newRow("sub") << 1 << int(NORV_STREAM_SUB) << 176 << 144;
        QTest::newRow("h265") << 3 << int(NORV_STREAM_MAIN) << 176 << 144;
    }
    void livePictures()
    {
        QFETCH(int, device);
        QFETCH(int, stream);
        QFETCH(int, width);
        QFETCH(int, height);
        // Without an encoder for it the simulated device has no H.265 pictures to send, so the row
        // is skipped rather than failed.
        if (device == 3 && !CTestPictureEncoder::IsCodecAvailable(EMediaCodec::H265))
            QSKIP("this FFmpeg cannot encode H.265");
        const int login = Login(device);
        QVERIFY(login != 0);
        SViewer v;
        // The expected size is set before the port opens and the watch before the stream starts.
        // Set later, the first pictures or the first frame could pass unchecked.
        v.expectW = width;
        v.expectH = height;
        QVERIFY(v.Open(&m_play, Port()));
        v.watchFirst = true;
        const int h = Start(login, 0, stream, v);
        QVERIFY(h != 0);
        QTRY_VERIFY_WITH_TIMEOUT(v.pictures >= 10, 20000);
        QCOMPARE(v.wrongSize.load(), 0);
        QCOMPARE(v.wrongHandle.load(), 0);
        QCOMPARE(v.wrongType.load(), 0);
        QCOMPARE(v.firstKind.load(), int(EFrameKind::Key)); // a live stream starts at a key frame
        QCOMPARE(bool(m_play.GetH265(v.port)), device == 3);
        // Picture times are the device's wall clock.
        int t[6] = {};
        int returned = 0;
        QVERIFY(m_play.QueryInfo(v.port, PLAYAPI_QUERY_PICTURE_TIME, t, sizeof t, &returned));
        // The player returns year, month, day, hour, minute and second. Comparing full date and
        // time keeps the check right across midnight, with up to a minute allowed in either
        // direction.
        const QDateTime shown(QDate(t[0], t[1], t[2]), QTime(t[3], t[4], t[5]));
        QVERIFY2(qAbs(shown.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(shown.toString()));

        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 1);
        // Set after stop has returned, so a call that was still running during the stop is not
        // counted as a stray one.
        v.stopped = true;
        const int calls = v.dataCalls;
        // No handler may run once stop returned; only time passing gives a stray call its chance.
        QTest::qWait(200);
        QCOMPARE(v.afterStop.load(), 0);
        QCOMPARE(v.dataCalls.load(), calls);
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 0); // already stopped
        // The device may notice the end of the stream a little after the SDK's stop returns, so
        // its stream count is polled until it is 0.
        QTRY_VERIFY_WITH_TIMEOUT(Streams(device == 1 ? "CAM" : "HEVC").startsWith("OK 0"), 5000);
        m_lib.Norv_Logout(login);
    }

    // Streams stopped and started again, as live windows at every drop and return of a device,
    // are read on the same threads: their memory is found again by the next streams instead of
    // piling up in the arenas of threads that ended.
    void streamReadersAreKept()
    {
        constexpr int kCycles = 15;
        const int login = Login(1);
        QVERIFY(login != 0);
        std::set<long> readers;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            // These viewers have no player port, so the test depends on the delivery of data
            // alone.
            SViewer a, b;
            const int ha = Start(login, 0, NORV_STREAM_SUB, a);
            const int hb = Start(login, 1, NORV_STREAM_SUB, b);
            QVERIFY(ha != 0 && hb != 0);
            // Both streams must have delivered data before the thread ids are read, otherwise the
            // initial 0 would go into the set as a third reader.
            QTRY_VERIFY_WITH_TIMEOUT(a.dataCalls > 0 && b.dataCalls > 0, 20000);
            readers.insert(a.readerThread.load());
            readers.insert(b.readerThread.load());
            QCOMPARE(m_lib.Norv_StopRealPlay(ha, login, 0), 1);
            QCOMPARE(m_lib.Norv_StopRealPlay(hb, login, 0), 1);
        }
        // Two streams run at a time, each expected on a thread of its own. A new thread for every
        // start could give up to 30 ids over the 15 cycles, and one thread for both streams would
        // give a single id.
        QVERIFY2(readers.size() == 2,
                 qPrintable(QStringLiteral("%1 reader threads for 2 streams").arg(readers.size())));
        m_lib.Norv_Logout(login);
        QTRY_VERIFY_WITH_TIMEOUT(Streams("CAM").startsWith("OK 0"), 5000);
    }

    void refusedStarts()
    {
        const int login = Login(1);
        QVERIFY(login != 0);
        SViewer v;
        // Set to -1 before a call so that the checks show the SDK really wrote a code.
        int error = -1;
        // CAM has two channels, so channel 7 is refused with the channel error, not with the
        // parameter error that a bad stream number gives.
        QCOMPARE(Start(login, 7, NORV_STREAM_MAIN, v, &error), 0);
        QCOMPARE(error, int(NORV_ERR_OPEN_CHANNEL));
        // Only the main (1) and sub (2) streams exist: anything else is refused before the device is asked.
        for (int stream : {0, 3, -1, INT_MAX, INT_MIN}) {
            error = -1;
            QCOMPARE(Start(login, 0, stream, v, &error), 0);
            QCOMPARE(error, int(NORV_ERR_PARAMETER));
        }
        QCOMPARE(v.dataCalls.load(), 0);
        QVERIFY(Streams("CAM").startsWith("OK 0"));
        error = -1;
        // A handle that no login returned must fail with some error code. The start after the
        // logout below shows that a handle that was once valid is refused too.
        QCOMPARE(Start(login + 1000, 0, NORV_STREAM_MAIN, v, &error), 0);
        QVERIFY(error != -1 && error != 0);
        m_lib.Norv_Logout(login);
        QCOMPARE(Start(login, 0, NORV_STREAM_MAIN, v, &error), 0);
    }

    void streamSwitch()
    {
        const int login = Login(1);
        QVERIFY(login != 0);
        SViewer v;
        QVERIFY(v.Open(&m_play, Port()));
        int h = Start(login, 0, NORV_STREAM_MAIN, v);
        QVERIFY(h != 0);
        // The main stream's width has to be seen first, otherwise the change to 176 further down
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(v.pictures >= 5 && v.width == 352, 20000);
        // The live session's switch: stop, then start the other stream into the same port.
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 1);
        int error = 0;
        h = Start(login, 0, NORV_STREAM_SUB, v, &error);
        QVERIFY(h != 0);
        QTRY_VERIFY_WITH_TIMEOUT(v.width == 176 && v.height == 144, 20000);
        // A switch injected on the device: same handle, the other stream's pictures.
        const int before = v.pictures;
        QCOMPARE(m_sim.Control("stream-switch CAM 0"), QStringLiteral("OK 1"));
        // Size and count are required together: more than five pictures must have come since the
        // switch, and the latest must have the main stream's size.
        QTRY_VERIFY_WITH_TIMEOUT(v.width == 352 && v.height == 288 && v.pictures > before + 5, 20000);
        QCOMPARE(m_messages.StatusOf(h), -1);
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 1);
        m_lib.Norv_Logout(login);
    }

    void stallResumesAtKeyFrame()
    {
        int login = 0, h = 0;
        SViewer v;
        StartLive(1, 1, NORV_STREAM_SUB, v, login, h);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_sim.Control("stream-stall CAM 1 on"), QStringLiteral("OK"));
        QTest::qWait(150); // what was on its way arrives
        const int calls = v.dataCalls;
        QTest::qWait(600); // a stall is the absence of data over a while
        QCOMPARE(v.dataCalls.load(), calls);
        QCOMPARE(m_messages.StatusOf(h), -1); // a stall is no break
        // Armed while the stream is still held, so the first video frame after the gap is the one
        // recorded.
        v.watchFirst = true;
        QCOMPARE(m_sim.Control("stream-stall CAM 1 off"), QStringLiteral("OK"));
        QTRY_VERIFY_WITH_TIMEOUT(v.dataCalls > calls + 5, 10000);
        QCOMPARE(v.firstKind.load(), int(EFrameKind::Key));
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 1), 1);
        m_lib.Norv_Logout(login);
    }

    void breakReported_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<int>("status");
        // Ending one stream gives NORV_STREAM_ENDED and leaves the login usable. Losing the
        // connection or a device that falls silent gives NORV_STREAM_LOST, after which a new login
        // is needed.
        QTest::newRow("break") << "stream-break CAM 0" << QString() << int(NORV_STREAM_ENDED);
        QTest::newRow("connection dropped") << "drop CAM" << QString() << int(NORV_STREAM_LOST);
        QTest::newRow("device silent") << "stall CAM on"
                                       << "stall CAM off" << int(NORV_STREAM_LOST);
    }
    void breakReported()
    {
        QFETCH(QString, command);
        QFETCH(QString, undo);
        QFETCH(int, status);
        int login = 0, h = 0;
        SViewer v;
        StartLive(1, 0, NORV_STREAM_SUB, v, login, h);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_sim.Control(command).startsWith("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.StatusOf(h), status, 5000);
        QTest::qWait(100); // a second, different report would follow over a socket: no event to wait for
        QCOMPARE(m_messages.StatusOf(h), status);
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 0); // nothing left to stop
        // The device has to answer again before the login below can succeed.
        if (!undo.isEmpty())
            QCOMPARE(m_sim.Control(undo), QStringLiteral("OK"));
        // Play can be started again (after a new login when the session went too).
        if (status == NORV_STREAM_LOST) {
            QDeadlineTimer deadline(5000);
            while ((login = Login(1)) == 0 && !deadline.hasExpired())
                QTest::qWait(100); // the device may still be closing the old session
            QVERIFY(login != 0);
        }
        // The same viewer and port are used again, so the picture count carries on and the new
        // stream is measured from here.
        const int before = v.pictures;
        const int h2 = Start(login, 0, NORV_STREAM_SUB, v);
        // The new handle must differ from the old one, under which m_messages still holds the
        // reported break.
        QVERIFY(h2 != 0 && h2 != h);
        QTRY_VERIFY_WITH_TIMEOUT(v.pictures > before + 3, 20000);
        QCOMPARE(m_lib.Norv_StopRealPlay(h2, login, 0), 1);
        m_lib.Norv_Logout(login);
    }

    void damagedDataIsSurvived()
    {
        int login = 0, h = 0;
        SViewer v;
        StartLive(1, 0, NORV_STREAM_SUB, v, login, h);
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_sim.Control("stream-garble CAM 0"), QStringLiteral("OK 1"));
        // Counting starts after the fifth damaged piece, so the 20 further pictures show that the
        // player recovered. The checks that follow require that the damage gave no picture of a
        // wrong size and no report of a break.
        const int before = v.pictures;
        QTRY_VERIFY_WITH_TIMEOUT(v.pictures > before + 20, 20000);
        QCOMPARE(v.wrongSize.load(), 0);
        QCOMPARE(m_messages.StatusOf(h), -1);
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 1);
        m_lib.Norv_Logout(login);
    }

    void protectedStream_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("shows");
        QTest::newRow("right password") << "Str3am-secret" << true;
        // The wrong password differs from the right one in the case of a single letter, so a
        // comparison that ignores case would be noticed.
        QTest::newRow("wrong password") << "Str3am-secreT" << false;
        QTest::newRow("no password") << QString() << false;
    }
    void protectedStream()
    {
        QFETCH(QString, password);
        QFETCH(bool, shows);
        int login = 0, h = 0;
        SViewer v;
        // Kept in a variable of its own, because StartLive receives a pointer into these bytes.
        const QByteArray pw = password.toUtf8();
        // Where nothing can be shown, 0 pictures are asked for and the wait in StartLive ends at
        // once. A null password, unlike an empty one, means that none is set at all.
        StartLive(2, 0, NORV_STREAM_MAIN, v, login, h, shows ? 5 : 0, password.isNull() ? nullptr : pw.constData());
        if (QTest::currentTestFailed())
            return;
        if (shows) {
            QCOMPARE(v.passwordCalls.load(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(v.passwordCalls >= 1, 20000);
            // Zero pictures mean something only after enough data has come in, so the test first
            // waits for 30 data calls.
            QTRY_VERIFY_WITH_TIMEOUT(v.dataCalls >= 30, 20000);
            QCOMPARE(v.pictures.load(), 0);
        }
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 1);
        m_lib.Norv_Logout(login);
    }

    void liveAudio()
    {
        int login = 0, h = 0;
        SViewer v;
        StartLive(1, 0, NORV_STREAM_SUB, v, login, h);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_play.PlaySound(v.port));
        // Pictures have been arriving for a while, yet no audio has been decoded: sound is not
        // part of the stream until it is switched on.
        QCOMPARE(QueryInt(m_play, v.port, PLAYAPI_QUERY_AUDIO_SAMPLES), 0);
        QCOMPARE(m_lib.NORV_AudioEnableSend(h, 1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(QueryInt(m_play, v.port, PLAYAPI_QUERY_AUDIO_SAMPLES) >= 8000, 10000);
        QCOMPARE(m_lib.NORV_AudioEnableSend(h, 0), 1);
        QCOMPARE(m_lib.Norv_StopRealPlay(h, login, 0), 1);
        QCOMPARE(m_lib.NORV_AudioEnableSend(h, 1), 0); // stopped: nothing to switch
        m_lib.Norv_Logout(login);
    }

    void talkRoundTrip_data()
    {
        QTest::addColumn<int>("audioType");
        QTest::addColumn<int>("codec");
        QTest::newRow("A-law") << 2 << int(EMediaCodec::G711A);
        QTest::newRow("mu-law") << 4 << int(EMediaCodec::G711U);
        QTest::newRow("PCM 16-bit") << 0 << int(EMediaCodec::Pcm);
    }
    void talkRoundTrip()
    {
        QFETCH(int, audioType);
        QFETCH(int, codec);
        const int login = Login(1);
        QVERIFY(login != 0);
        // The device's talk counters run on from row to row, so the test compares the difference
        // between two readings.
        const QString before = m_sim.Control("talk CAM");
        STalkReceiver r;
        r.api = &m_play;
        // The offset of 100 sets the talk ports apart from the live ports, and the shared counter
        // keeps them unique.
        r.port = 100 + m_nextPort++;
        QVERIFY(m_play.OpenStream(r.port, nullptr, 0, 1024000));
        QVERIFY(m_play.SetStreamOpenMode(r.port, 0));
        // The player is running with its sound on before talk starts, so the first echoed packet
        // is counted as well.
        QVERIFY(m_play.StartPlay(r.port, 0));
        QVERIFY(m_play.PlaySound(r.port));
        const TALK_PARAM param{audioType, 16, 8000, 0};
        const int talk = m_lib.Norv_StartTalk(login, &param, &STalkReceiver::On, &r);
        QVERIFY(talk != 0);
        // 20 packets of 40 ms of a 1 kHz tone.
        std::vector<int16_t> pcm(320);
        // 1000 Hz at 8000 samples a second is 8 samples for each period, so 320 samples hold
        // exactly 40 periods. Packets sent one after the other join without a jump, and the echo
        // can be compared with pcm[i % pcm.size()].
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(12000 * std::sin(2 * M_PI * 1000 * double(i) / 8000));
        const std::vector<uint8_t> packet = TalkPacket(audioType, pcm);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(m_lib.Norv_SendTalkData(talk, packet.data(), int(packet.size())), 1);
        const std::vector<uint8_t> bad = {0x12, 0x34, 0x56};
        QCOMPARE(m_lib.Norv_SendTalkData(talk, bad.data(), int(bad.size())), 1); // the device drops it
        // The receiver records a packet before handing it to the player. When the player has
        // counted all 6400 samples, the 20 headers and their samples are therefore in the lists.
        QTRY_VERIFY_WITH_TIMEOUT(QueryInt(m_play, r.port, PLAYAPI_QUERY_AUDIO_SAMPLES) >= 20 * 320, 10000);
        {
            std::lock_guard<std::mutex> l(r.mutex);
            QCOMPARE(int(r.headers.size()), 20);
            for (const SFrameHeader& h : r.headers) {
                QCOMPARE(int(h.codec), codec);
                QCOMPARE(int(h.kind), int(EFrameKind::Audio));
            }
            // The echo is the tone that was sent (G.711 costs a little precision).
            QCOMPARE(int(r.samples.size()), 20 * 320);
            // The mean absolute difference must stay below 400, against a peak of 12000. A lost or
            // shifted packet, or the wrong G.711 law, would go far beyond what the coding itself
            // costs.
            double err = 0;
            for (size_t i = 0; i < r.samples.size(); ++i)
                err += std::abs(r.samples[i] - pcm[i % pcm.size()]);
            QVERIFY2(err / double(r.samples.size()) < 400, qPrintable(QString::number(err / double(r.samples.size()))));
        }
        const QRegularExpression re(QStringLiteral("packets=(\\d+) bad=(\\d+)"));
        const auto m0 = re.match(before), m1 = re.match(m_sim.Control("talk CAM"));
        QVERIFY(m0.hasMatch() && m1.hasMatch());
        QCOMPARE(m1.captured(1).toInt() - m0.captured(1).toInt(), 20);
        QCOMPARE(m1.captured(2).toInt() - m0.captured(2).toInt(), 1);
        QCOMPARE(m_lib.Norv_StopTalk(talk, 0), 1);
        QCOMPARE(m_lib.Norv_SendTalkData(talk, packet.data(), int(packet.size())), 0);
        m_play.StopSound();
        m_play.StopPlay(r.port);
        m_play.CloseStream(r.port);
        m_lib.Norv_Logout(login);
    }

    void slowConsumerIsBounded()
    {
        const int login = Login(4);
        QVERIFY(login != 0);
        SViewer slow, fast;
        QVERIFY(fast.Open(&m_play, Port()));
        // Set before the start so that the first call is slow already. This viewer gets no player
        // port: the delay is its whole effect.
        slow.blockMs = 400; // reads 2.5 pictures a second of 25
        const int hs = Start(login, 0, NORV_STREAM_MAIN, slow);
        const int hf = Start(login, 1, NORV_STREAM_SUB, fast);
        QVERIFY(hs != 0 && hf != 0);
        QTRY_VERIFY_WITH_TIMEOUT(fast.pictures >= 5, 20000);
        // The device falls back on the slow stream: it drops pictures, its queue stays bounded.
        const QString ids = Streams("BUSY");
        // The stream's id on the device is needed to read the counters of this stream and not
        // those of the fast one on channel 1.
        QRegularExpression idRe(QStringLiteral("(\\d+):live,ch=0"));
        const auto idm = idRe.match(ids);
        QVERIFY2(idm.hasMatch(), qPrintable(ids));
        const int slowId = idm.captured(1).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(Field(Streams("BUSY"), slowId, QStringLiteral("dropped")) > 10, 30000);
        // 2000 kbit/s are 250000 bytes a second. The limit of 524288 bytes leaves room for that
        // second and a large picture on top, but not for a queue that keeps growing.
        const QString state = Streams("BUSY");
        // About a second of the stream (2000 kbit/s) and one picture above it at most.
        QVERIFY2(Field(state, slowId, QStringLiteral("maxQueued")) < 512 * 1024, qPrintable(state));
        // Meanwhile the other stream flows and control answers come at once.
        const int fastBefore = fast.pictures;
        // At 25 pictures a second 20 take less than a second, so five seconds are ample unless the
        // slow stream holds this one up.
        QTRY_VERIFY_WITH_TIMEOUT(fast.pictures > fastBefore + 20, 5000);
        for (int i = 0; i < 3; ++i) {
            // Each of the three requests gets a fresh buffer and its own clock, so a single late
            // answer is enough to fail.
            std::vector<uint8_t> names(NORV_CFG_CHANNEL_NAME_SIZE);
            QElapsedTimer t;
            t.start();
            QVERIFY(m_lib.Norv_GetDevConfig(login, NORV_CFG_CHANNEL_NAME, -1, nullptr, names.data(), 1000, 0, 0));
            QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
        }
        QCOMPARE(fast.wrongSize.load(), 0);
        QCOMPARE(m_messages.StatusOf(hs), -1);
        QCOMPARE(m_messages.StatusOf(hf), -1);
        // Stopping the slow stream does not wait for its backlog.
        slow.blockMs = 0;
        QElapsedTimer t;
        t.start();
        QCOMPARE(m_lib.Norv_StopRealPlay(hs, login, 0), 1);
        // A call that is already asleep ends within 400 ms, so two seconds suffice unless the stop
        // works through the queued pictures at the slow pace.
        QVERIFY(t.elapsed() < 2000);
        QCOMPARE(m_lib.Norv_StopRealPlay(hf, login, 1), 1);
        m_lib.Norv_Logout(login);
    }
};

QTEST_GUILESS_MAIN(TestNorvsdkLive)
#include "test_norvsdk_live.moc"

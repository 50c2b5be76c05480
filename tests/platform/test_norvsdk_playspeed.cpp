// Fast and slow play of a record through the device SDK into a player port: the device sends the
// stream at the play speed, and the picture time on screen follows it without the player's buffer
// holding the sender up.
#include "playapi.h"
#include "simfixture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QtTest>
#include <dlfcn.h>

#include <atomic>

namespace {
// Records of a minute one after the other: the record time has no gaps.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="DVR-PACE" type="1" address="@ADDR1@" port="@PORT1@" channels="2" mainSize="160x120" subSize="160x120"
          fps="10" loopSeconds="2">
    <User name="admin" password="Pace-pass1"/>
    <Records segment="60" gap="0" days="2" emptyDays="" downloadSpeed="8"/>
  </Device>
</Roster>)";

// Stream data into the player the way the playback session passes it on; a refusal makes the
// device SDK offer the same bytes again.
struct SFeed
{
    SPlayApi* api = nullptr;
    int port = -1;
    QElapsedTimer clock;
    std::atomic<qint64> refusedSince{-1};
    std::atomic<qint64> longestRefusalMs{0};

    static int OnData(int, int type, void* data, int length, void* user)
    {
        auto* f = static_cast<SFeed*>(user);
        const qint64 now = f->clock.elapsed();
        if (!f->api->InputData(f->port, static_cast<const unsigned char*>(data), length, type)) {
            qint64 expected = -1;
            f->refusedSince.compare_exchange_strong(expected, now);
            f->longestRefusalMs = qMax(f->longestRefusalMs.load(), now - f->refusedSince.load());
            return 0;
        }
        f->refusedSince = -1;
        return 1;
    }
    static void OnProgress(int, int, int, void*) {}
};

struct SPictures
{
    std::atomic<int> count{0};
    static void On(int, const unsigned char*, int, int, int, int, int, void* user)
    {
        ++static_cast<SPictures*>(user)->count;
    }
};
} // namespace

class TestNorvsdkPlayspeed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictureTimeFollowsTheDevicesSpeed_data();
    void pictureTimeFollowsTheDevicesSpeed();

private:
    qint64 ShownSecond(int port);
    bool NextSecond(int port, const QElapsedTimer& clock, qint64 after, qint64* second, qint64* at);

    CSimFixture m_sim;
    NorvLib m_lib;
    SPlayApi m_play;
    int m_h = 0;
    // clang-format off
#define FN(name) decltype(&::name) name = nullptr;
    FN(Norv_PlaybackByTime) FN(Norv_PlaybackControl) FN(Norv_StopPlayback)
#undef FN
    // clang-format on
};

void TestNorvsdkPlayspeed::initTestCase()
{
    QVERIFY2(m_sim.Start(QString::fromLatin1(kRoster), 1000), qPrintable(m_sim.ErrorText()));
    QVERIFY(m_lib.Load(CSimFixture::SdkPath()));
    // clang-format off
#define FN(name) name = reinterpret_cast<decltype(name)>(dlsym(m_lib.handle, #name)); QVERIFY(name);
    FN(Norv_PlaybackByTime) FN(Norv_PlaybackControl) FN(Norv_StopPlayback)
#undef FN
    QString missing;
    // clang-format on
    QVERIFY2(m_play.Load(&missing), qPrintable(missing));
    m_lib.Norv_InitSDK(0);
    int err = NORV_ERR_UNTOUCHED;
    DEVICE_LOGIN_INFO info{};
    m_h = m_lib.Norv_LoginDevice(m_sim.Address(1).toLatin1().constData(), m_sim.Port(1), "admin", "Pace-pass1", &info,
                                 &err, 0);
    QVERIFY2(m_h > 0, qPrintable(QString::number(err)));
}

void TestNorvsdkPlayspeed::cleanupTestCase()
{
    if (!m_lib.handle)
        return;
    if (m_h > 0)
        m_lib.Norv_Logout(m_h);
    m_lib.Norv_UnInitSDK();
    QCOMPARE(m_sim.Stop(), 0);
}

// The second (since 1970) of the picture on screen, -1 before the first one.
qint64 TestNorvsdkPlayspeed::ShownSecond(int port)
{
    int t[6] = {};
    int len = 0;
    if (!m_play.QueryInfo(port, PLAYAPI_QUERY_PICTURE_TIME, t, sizeof t, &len) || t[0] < 1971)
        return -1;
    return QDateTime(QDate(t[0], t[1], t[2]), QTime(t[3], t[4], t[5])).toSecsSinceEpoch();
}

// Waits until the picture time on screen passes a second boundary after wall ms `after` of
// `clock`: the new second and the wall ms it was seen at.
bool TestNorvsdkPlayspeed::NextSecond(int port, const QElapsedTimer& clock, qint64 after, qint64* second, qint64* at)
{
    qint64 before = -1;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const qint64 s = ShownSecond(port);
        if (clock.elapsed() >= after) {
            if (before >= 0 && s > before) {
                *second = s;
                *at = clock.elapsed();
                return true;
            }
            before = s;
        }
        QTest::qWait(5); // the poll step is how finely the second boundary's time is known
    }
    return false;
}

void TestNorvsdkPlayspeed::pictureTimeFollowsTheDevicesSpeed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("windowMs");
    QTest::newRow("x4") << 1 << 2 << 4.0 << 2000;
    QTest::newRow("/2") << 0 << 1 << 0.5 << 2500;
}

void TestNorvsdkPlayspeed::pictureTimeFollowsTheDevicesSpeed()
{
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(double, speed);
    QFETCH(int, windowMs);
    constexpr int port = 60;
    SPictures pictures;
    SFeed feed;
    feed.api = &m_play;
    feed.port = port;
    feed.clock.start();
    QVERIFY(m_play.OpenStreamEx(port, 7680000, PLAYAPI_MODE_FILE, &SPictures::On, 0, &pictures));
    const auto close = qScopeGuard([this] { m_play.CloseStream(port); });
    QVERIFY(m_play.StartPlay(port, 0));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int h = Norv_PlaybackByTime(m_h, 1, int(now - 600), int(now - 120), &SFeed::OnProgress, &SFeed::OnData, &feed,
                                      0, 0);
    QVERIFY(h > 0);
    const auto stop = qScopeGuard([this, h] { Norv_StopPlayback(h, 0, 0); });
    QVERIFY(Norv_PlaybackControl(h, code, value, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(pictures.count.load() > 0, 10000);

    // Measured between two second boundaries of the picture time, after a second to settle.
    QElapsedTimer clock;
    clock.start();
    qint64 s1 = 0, t1 = 0, s2 = 0, t2 = 0;
    QVERIFY(NextSecond(port, clock, 1000, &s1, &t1));
    QVERIFY(NextSecond(port, clock, t1 + windowMs, &s2, &t2));
    const double rate = double(s2 - s1) * 1000.0 / double(t2 - t1);
    QVERIFY2(std::abs(rate / speed - 1.0) < 0.3,
             qPrintable(QStringLiteral("picture time ran at x%1, the device sent x%2").arg(rate).arg(speed)));
    QVERIFY2(feed.longestRefusalMs.load() < 1000, qPrintable(QString::number(feed.longestRefusalMs.load())));
    QVERIFY(m_play.StopPlay(port));
}

QTEST_MAIN(TestNorvsdkPlayspeed)
#include "test_norvsdk_playspeed.moc"

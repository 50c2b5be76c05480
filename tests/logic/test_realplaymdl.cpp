// The live-view module against the device simulator and the player stand-in: pictures in video
// windows, the open rules, recording with rotation and the disk checks, stalls and breaks,
// snapshots and instant replay.
#include "liveplayenv.h"
#include "recordreader.h"
#include "smalldisk.h"

#include "logic/logicrootcreator.h"
#include "logic/objectregistry.h"
#include "media/decodechannel.h"
#include "media/decodechannelpool.h"

#include "core/filesinuse.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/toolfunction.h"
#include "data/channellivestate.h"
#include "data/storageindex.h"

#include "foldermark.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace LivePlayTest;

namespace {

std::atomic<qint64> g_clockOffset{0};
std::atomic<quint32> g_freeMb{100000};

using namespace InnerMsgCode;

// Size of the video the container announces; empty when it cannot be read.
QSize ContainerPictureSize(const QString& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return QSize();
    QSize size;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0)
            size = QSize(fmt->streams[video]->codecpar->width, fmt->streams[video]->codecpar->height);
    }
    avformat_close_input(&fmt);
    return size;
}

// Waits until the window has drawn `more` pictures beyond what it had drawn so far.
bool PicturesGoOn(CVideoWidget& w, quint64 more)
{
    const quint64 start = w.Surface()->ShownCount();
    return QTest::qWaitFor([&] { return w.Surface()->ShownCount() >= start + more; }, 30000);
}

std::atomic<int> g_drawn{0};
std::atomic<long> g_drawnUser{0};

void DrawHook(QPainter*, long user)
{
    g_drawnUser = user;
    ++g_drawn;
}

QByteArray Key(int dev, int ch)
{
    return QByteArray::number(dev) + ':' + QByteArray::number(ch);
}

} // namespace

class TestRealPlayMdl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // A failed row leaves no stream behind for the next one.
    void cleanup();
    void registeredWithTheRouter();
    void openShowsPictures();
    void drawBackPairReachesTheWindow();
    void openRules_data();
    void openRules();
    void refusedChannelSaysWhy_data();
    void refusedChannelSaysWhy();
    void familyLeavesAndComesBack_data();
    void familyLeavesAndComesBack();
    void closeAndSwapWindows();
    void deviceLossClosesItsLiveStates();
    void recordingWritesPlayableFilesAndRotates_data();
    void recordingWritesPlayableFilesAndRotates();
    void rotationWithoutItsNextFileSaysSo();
    void noRecordingIntoAFolderWithoutItsMark();
    void lowDiskStopsOrWarns_data();
    void lowDiskStopsOrWarns();
    void sharedDiskRecordsWhileOldOnesMayGo();
    void recordingLockedWhileWritten();
    void closeTellsAnotherFileAtItsPath();
    void failedWriteEndsTheRecording_data();
    void failedWriteEndsTheRecording();
    void stallAndResume();
    void brokenStream();
    void toggleStream();
    void snapshotNames();
    void noSnapshotIntoAFolderWithoutItsMark();
    void snapshotNamedAtItsClickWhileItsFolderIsHeld();
    void instantReplay();
    void instantReplayWithoutRecords();
    void failedInstantReplayReturnsToLive();

private:
    // The open of device/channel in the window, answered under window code `code`.
    static Inner_Msg_t OpenRequest(CVideoWidget& w, int dev, int ch, int stream, int family, int code, int tag = 0,
                                   int drawBack = 0);
    // Opens device/channel in a new window and waits for its result.
    int Open(CVideoWidget& w, int dev, int ch, int stream = 1, int family = 1, int tag = 0, int drawBack = 0);
    // Waits until the module handled everything sent before (the volume read answers).
    void Barrier();
    void CloseAll();
    // Records device/channel in the window (opened first) until pictures go on; the path of the
    // file it made in the record folder, empty when none.
    QString RecordNewFile(CVideoWidget& w, int dev, int ch);
    static Inner_Msg_t ReplayRequest(CVideoWidget& w, int dev, int ch, int type, int windowCode);

    CLivePlayEnv m_env;
    int m_wndCode = 100;
};

void TestRealPlayMdl::initTestCase()
{
    QString error;
    QVERIFY2(m_env.Start(&error), qPrintable(error));
    m_env.Live()->SetClock([] { return QDateTime::currentDateTime().addSecs(g_clockOffset.load()); });
    m_env.Live()->SetFreeSpaceProbe([](const QString&, quint32& mb) {
        mb = g_freeMb.load();
        return true;
    });
    m_env.Live()->SetMonitorIntervals(400, 200);
}

void TestRealPlayMdl::cleanupTestCase()
{
    m_env.Stop();
    // Every live port went back to the pool.
    for (int i = 0; i < 64; ++i)
        QVERIFY(CDecodeChannelPool::GetInstance()->AcquirePort() >= 0);
}

void TestRealPlayMdl::cleanup()
{
    if (QTest::currentTestFailed())
        CloseAll();
}

void TestRealPlayMdl::registeredWithTheRouter()
{
    InstallLogicRootCreator();
    {
        CLogicMdl router;
        QVERIFY(dynamic_cast<CRealPlayMdl*>(router.Module(MODULE_REALPLAY)));
        QVERIFY(dynamic_cast<CPlayBackMdl*>(router.Module(MODULE_PLAYBACK)));
    }
    for (int id : {MODULE_REALPLAY, MODULE_PLAYBACK, MODULE_CONFIGURE, MODULE_TALK})
        CLogicMdl::RegisterModuleFactory(id, nullptr);
}

Inner_Msg_t TestRealPlayMdl::OpenRequest(CVideoWidget& w, int dev, int ch, int stream, int family, int code, int tag,
                                         int drawBack)
{
    InnerMsgCodec::OpenChannel open;
    open.deviceId = dev;
    open.channel = ch;
    open.streamType = stream;
    open.family = family;
    open.windowId = w.WindowId();
    open.windowCode = code;
    open.requester = tag;
    open.drawBack = drawBack;
    return InnerMsgCodec::Encode(open);
}

int TestRealPlayMdl::Open(CVideoWidget& w, int dev, int ch, int stream, int family, int tag, int drawBack)
{
    const int code = ++m_wndCode;
    m_env.Post(OpenRequest(w, dev, ch, stream, family, code, tag, drawBack));
    auto r = m_env.Wait(NOTIFY_OPEN_RESULT,
                        [code](const Inner_Msg_t& n) { return InnerMsgCodec::DecodeOpenResult(n).windowCode == code; });
    return r ? InnerMsgCodec::DecodeOpenResult(*r).result : -9999;
}

void TestRealPlayMdl::Barrier()
{
    const int before = m_env.Ui().Notifications(NOTIFY_WINDOW_VOLUME).size();
    m_env.Post(InnerMsgCodec::Encode(InnerMsgCodec::ChannelValue{kReadVolume, 999}));
    QVERIFY(m_env.Wait(
        NOTIFY_WINDOW_VOLUME, [](const Inner_Msg_t&) { return true; }, 15000, before));
}

void TestRealPlayMdl::CloseAll()
{
    for (int dev : {1, 2}) {
        QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::CloseDeviceRequest{dev})).result, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_env.Live()->SessionCount(), 0, 10000);
    m_env.Ui().Clear();
}

void TestRealPlayMdl::openShowsPictures()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 0, 1, 1, 77), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 3, 15000);
    CHANNEL_LIVE_STATE s;
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 0), &s));
    QCOMPARE(s.State, 1);
    QCOMPARE(s.StreamType, 1);
    QCOMPARE(s.WindowMask, 1);
    QCOMPARE(s.Requester, 77);
    CloseAll();
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 0), &s));
    QCOMPARE(s.State, 0);
    QCOMPARE(s.WindowMask, 0);
}

// The pair an open hands over draws on the window's pictures; the registry lets go of it
// whether the open succeeds, fails or is a duplicate.
void TestRealPlayMdl::drawBackPairReachesTheWindow()
{
    CObjectRegistry* registry = CObjectRegistry::GetInstance();
    auto pair = [registry](long user) {
        auto p = std::make_shared<SDrawCallbackPair>();
        p->callback = &DrawHook;
        p->user = user;
        return registry->Add(p);
    };
    g_drawn = 0;
    auto w = m_env.Window();
    const int shown = pair(4242);
    QCOMPARE(Open(*w, 1, 2, 1, 1, 0, shown), 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_drawn.load() > 2, 15000);
    QCOMPARE(g_drawnUser.load(), 4242L);
    QVERIFY(!registry->Contains(shown));

    const int failed = pair(1);
    auto other = m_env.Window();
    QCOMPARE(Open(*other, 42, 0, 1, 1, 0, failed), -7);
    QVERIFY(!registry->Contains(failed));

    // The same channel and stream opened again from the live page is refused.
    const int duplicate = pair(2);
    QCOMPARE(Open(*other, 1, 2, 1, 1, 0, duplicate), -14);
    QVERIFY(!registry->Contains(duplicate));
    QCOMPARE(g_drawnUser.load(), 4242L);
    CloseAll();
}

void TestRealPlayMdl::openRules_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("mask");
    // Answered, so the open gate the live page shut for it opens again.
    QTest::newRow("same stream, live page: duplicate refused") << 1 << 1 << -14 << 1;
    QTest::newRow("same stream, tour: attached") << 1 << 3 << 0 << 5;
    QTest::newRow("same stream, alarm window: attached") << 1 << 2 << 0 << 3;
    QTest::newRow("same stream, single window: attached") << 1 << 4 << 0 << 9;
    QTest::newRow("other stream, live page again: refused") << 2 << 1 << -14 << 1;
    QTest::newRow("other stream, tour: attached") << 2 << 3 << 0 << 5;
    QTest::newRow("same stream, e-map: attached") << 1 << 5 << 0 << 17;
    QTest::newRow("other stream, e-map: attached") << 2 << 5 << 0 << 17;
}

void TestRealPlayMdl::openRules()
{
    QFETCH(int, stream);
    QFETCH(int, family);
    QFETCH(int, expected);
    QFETCH(int, mask);
    auto first = m_env.Window();
    QCOMPARE(Open(*first, 1, 1), 0);
    auto second = m_env.Window();
    QCOMPARE(Open(*second, 1, 1, stream, family), expected);
    if (expected == 0)
        QTRY_VERIFY_WITH_TIMEOUT(second->Surface()->ShownCount() > 0, 15000);
    CHANNEL_LIVE_STATE s;
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 1), &s));
    QCOMPARE(s.WindowMask, mask);

    // Devices the module cannot use.
    auto other = m_env.Window();
    QCOMPARE(Open(*other, 3, 0), -3);
    QCOMPARE(Open(*other, 42, 0), -7);
    CloseAll();
}

void TestRealPlayMdl::refusedChannelSaysWhy_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("live page") << 1;
    QTest::newRow("tour") << 3;
}

// A channel the device does not have (the fifth of a four-channel camera, as a tour plan may
// name it): the open fails and what the window is told names the refusal, not a success.
void TestRealPlayMdl::refusedChannelSaysWhy()
{
    QFETCH(int, family);
    auto w = m_env.Window();
    const int code = ++m_wndCode;
    m_env.Post(OpenRequest(*w, 1, 4, 1, family, code));
    auto r = m_env.Wait(NOTIFY_OPEN_RESULT,
                        [code](const Inner_Msg_t& n) { return InnerMsgCodec::DecodeOpenResult(n).windowCode == code; });
    QVERIFY(r);
    const InnerMsgCodec::OpenResult opened = InnerMsgCodec::DecodeOpenResult(*r);
    QCOMPARE(opened.result, -11);
    const QString text = GetSdkErrorText(NOTIFY_OPEN_RESULT, opened.result, opened.detail);
    QCOMPARE(text,
             CInitLanguage::GetInstance()->Translate(QStringLiteral("toolFuction.Error Happens When Open Channel")));
    CloseAll();
}

void TestRealPlayMdl::familyLeavesAndComesBack_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("alarm window") << 2;
    QTest::newRow("tour") << 3;
    QTest::newRow("single window") << 4;
    QTest::newRow("e-map") << 5;
}

// A window of another family than the live page's (in the sub stream, as the e-map's pop-up asks)
// leaves a channel the live page keeps, then a window of that family opens it again: it is
// attached again and its picture goes on.
void TestRealPlayMdl::familyLeavesAndComesBack()
{
    QFETCH(int, family);
    auto live = m_env.Window();
    QCOMPARE(Open(*live, 1, 3), 0);
    auto first = m_env.Window();
    QCOMPARE(Open(*first, 1, 3, 2, family), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->Surface()->ShownCount() > 0, 15000);

    InnerMsgCodec::CloseWindowRequest close;
    close.deviceId = 1;
    close.channel = 3;
    close.family = family;
    close.windowId = first->WindowId();
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(close)).result, 0);
    CHANNEL_LIVE_STATE s;
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 3), &s));
    QCOMPARE(s.State, 1);
    QCOMPARE(s.WindowMask, 1);

    auto again = m_env.Window();
    QCOMPARE(Open(*again, 1, 3, 2, family), 0);
    QVERIFY(PicturesGoOn(*again, 3));
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 3), &s));
    QCOMPARE(s.WindowMask, 1 | 1 << (family - 1));
    CloseAll();
}

// The device's session went: the module closes its streams and writes their session fields
// back to closed (the login thread does not), leaving the device handle's gates alone.
void TestRealPlayMdl::deviceLossClosesItsLiveStates()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 3), 0);
    auto other = m_env.Window();
    QCOMPARE(Open(*other, 2, 0), 0);
    COrganizationData* store = m_env.Env().Store();
    QVERIFY(CChannelLiveState(store, 1, 3).TakeOpenGate(7)); // an open under way in the handle
    m_env.Post(InnerMsgCodec::Encode(InnerMsgCodec::DeviceGone{InnerMsgCode::kDeviceDisconnected, 1}));
    CHANNEL_LIVE_STATE s;
    QTRY_VERIFY_WITH_TIMEOUT(store->GetChannelState(Key(1, 3), &s) && s.State == 0, 15000);
    QCOMPARE(m_env.Live()->SessionCount(), 1);
    QCOMPARE(s.StreamType, 0);
    QCOMPARE(s.WindowMask, 0);
    QCOMPARE(s.OpenGate, 0);
    QCOMPARE(s.OpenTaker, 7);
    QVERIFY(store->GetChannelState(Key(2, 0), &s));
    QCOMPARE(s.State, 1);
    QVERIFY(CChannelLiveState(store, 1, 3).ReleaseOpenGate(7));
    CloseAll();
}

void TestRealPlayMdl::closeAndSwapWindows()
{
    auto a = m_env.Window();
    auto b = m_env.Window();
    auto c = m_env.Window();
    QCOMPARE(Open(*a, 1, 2), 0);
    QCOMPARE(Open(*b, 1, 2, 1, 2), 0);
    QCOMPARE(Open(*c, 2, 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(c->Surface()->ShownCount() > 0, 15000);

    // Swap: the window of device 2 now shows device 1's channel and the other way round.
    InnerMsgCodec::SwapWindowsRequest swap;
    swap.deviceA = 1;
    swap.deviceB = 2;
    swap.channelA = 2;
    swap.channelB = 0;
    swap.windowA = a->WindowId();
    swap.windowB = c->WindowId();
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(swap)).result, 0);
    const quint64 shownA = a->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(a->Surface()->ShownCount() > shownA + 3, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(a->Surface()->Widget() && a->Surface()->DisplaySize().width() > 0, 15000);

    // Closing one of two windows keeps the stream.
    InnerMsgCodec::CloseWindowRequest close;
    close.deviceId = 1;
    close.channel = 2;
    close.family = 2;
    close.windowId = b->WindowId();
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(close)).result, 0);
    CHANNEL_LIVE_STATE s;
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 2), &s));
    QCOMPARE(s.State, 1);
    QCOMPARE(s.WindowMask, 1);
    const quint64 shownC = c->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(c->Surface()->ShownCount() > shownC + 3, 15000);

    // The last window closes the session.
    close.family = 1;
    close.windowId = c->WindowId();
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(close)).result, 0);
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 2), &s));
    QCOMPARE(s.State, 0);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(close)).result, -1);

    // Closing a device without streams is not an error.
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::CloseDeviceRequest{3})).result, 0);
    CloseAll();
}

void TestRealPlayMdl::recordingWritesPlayableFilesAndRotates_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("raw stream") << 0 << QStringLiteral(".h264");
    QTest::newRow("AVI") << 1 << QStringLiteral(".avi");
    QTest::newRow("MP4") << 2 << QStringLiteral(".mp4");
}

void TestRealPlayMdl::recordingWritesPlayableFilesAndRotates()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    // A device name that tries to leave the recording folder.
    m_env.Env().Store()->UpdateDevice(1, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "../up/Gate:1", sizeof d.DevName); });
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 3), 0);
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 1, 3, format};
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, -1); // already recording
    QVERIFY(m_env.Env().Store()->IsChannelRecording(Key(1, 3)));
    QVERIFY(PicturesGoOn(*w, 40));

    // The pack interval (1 minute) passes: the file is closed and a new one started.
    g_clockOffset += 61;
    auto rotated = m_env.Wait(NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) { return n.arg2 == 1; });
    QVERIFY(rotated);
    const QString folder = QString::fromUtf8(Inner_Msg_t::BlockText(rotated->block2));
    const QString first = QString::fromUtf8(Inner_Msg_t::BlockText(rotated->block1));
    QCOMPARE(folder, CAppContext::GetInstance()->strHandleRecordPath);
    QVERIFY2(first.startsWith(QLatin1String("00___up_Gate_1_4_")) && first.endsWith(extension), qPrintable(first));
    QVERIFY(!first.contains(QLatin1Char('/')));
    QVERIFY(PicturesGoOn(*w, 40));
    // The space cleanup passes the file being written, and only that one.
    const auto inUse = [&folder] {
        QStringList held;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (CFilesInUse::IsInUse(QDir(folder).filePath(name)))
                held << name;
        return held;
    };
    QCOMPARE(inUse().size(), 1);
    QVERIFY(!inUse().contains(first));
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, -1);
    rec.code = kStopRecord;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    auto stopped = m_env.Wait(NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) { return n.arg2 == 0; });
    QVERIFY(stopped);
    const QString second = QString::fromUtf8(Inner_Msg_t::BlockText(stopped->block1));
    QVERIFY(second != first);
    QVERIFY(stopped->value < stopped->wndCode);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, -1); // not recording any more
    QCOMPARE(inUse(), QStringList());

    for (const QString& name : {first, second}) {
        const QString path = QDir(folder).filePath(name);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        // The player stand-in opens the file (choosing its player from the name), and FFmpeg reads
        // the containers.
        CDecodeChannel* player = CDecodeChannelPool::GetInstance()->GetChannel(CDecodeChannelPool::kPlaybackBase + 8);
        QVERIFY(player->OpenFile(0, 0, path.toUtf8().constData()));
        QVERIFY(CFilesInUse::IsInUse(path)); // the cleanup passes a file being played
        QVERIFY(player->CloseFile(0));
        QVERIFY(!CFilesInUse::IsInUse(path));
        if (format != 0)
            QVERIFY2(CountContainerPictures(path) > 10, qPrintable(path));
    }
    QVERIFY(QDir(folder).entryList(QDir::Files).size() >= 2);
    m_env.Env().Store()->UpdateDevice(1, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "Dev 1", sizeof d.DevName); });
    g_clockOffset = 0;
    CloseAll();
}

// The pack interval ends a file and the next cannot be made (the record folder became a file):
// the notice of the last file says the recording stopped, and the channel records no more.
void TestRealPlayMdl::rotationWithoutItsNextFileSaysSo()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 2), 0);
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 1, 2, 2};
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QVERIFY(PicturesGoOn(*w, 20));
    const QString folder = CAppContext::GetInstance()->strHandleRecordPath;
    const QString moved = folder + QStringLiteral(".moved");
    QVERIFY(QDir().rename(folder, moved));
    auto back = qScopeGuard([&] {
        QFile::remove(folder);
        QDir().rename(moved, folder);
        g_clockOffset = 0;
    });
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    g_clockOffset += 61;
    auto stopped = m_env.Wait(NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) {
        return n.deviceId == 1 && n.arg2 == InnerMsgCodec::kRecordCloseNoNextFile;
    });
    QVERIFY(stopped);
    InnerMsgCodec::RecordClosed file;
    QVERIFY(InnerMsgCodec::Decode(*stopped, &file));
    QCOMPARE(file.channel, 2);
    QVERIFY(!file.fileName.isEmpty()); // the closed file is named for the index
    QVERIFY(!m_env.Env().Store()->IsChannelRecording(Key(1, 2)));
    rec.code = kStopRecord;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, -1); // nothing records
    CloseAll();
}

// The record folder's disk goes away while a channel records (an empty folder where its mark was,
// as a mount point left empty): the next file is not made there, the notice of the last file says
// the disk is not there, and a start asked for meanwhile writes nothing; with the folder back the
// channel records again.
void TestRealPlayMdl::noRecordingIntoAFolderWithoutItsMark()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    CStorageIndex index(data.path());
    m_env.Live()->SetFolderCheck([&index](const QString& folder) { return index.ClaimFolder(folder); });
    const QString folder = CAppContext::GetInstance()->strHandleRecordPath;
    const QString away = folder + QStringLiteral(".away");
    auto restore = qScopeGuard([&] {
        if (QFileInfo::exists(away)) {
            QDir(folder).removeRecursively();
            QDir().rename(away, folder);
        }
        g_clockOffset = 0;
        m_env.Live()->SetFolderCheck(nullptr);
    });
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 2), 0);
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 1, 2, 2};
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QVERIFY(!CFolderMark::Read(folder).isEmpty());
    QVERIFY(PicturesGoOn(*w, 20));

    QVERIFY(QDir().rename(folder, away));
    QVERIFY(QDir().mkpath(folder));
    g_clockOffset += 61;
    auto waits = m_env.Wait(NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) {
        return n.deviceId == 1 && n.arg2 == InnerMsgCodec::kRecordCloseDiskAway;
    });
    QVERIFY(waits);
    QVERIFY(!m_env.Env().Store()->IsChannelRecording(Key(1, 2)));
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, -1);
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().rename(away, folder));
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QVERIFY(PicturesGoOn(*w, 20));
    rec.code = kStopRecord;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    CloseAll();
}

// The minimum free space is the settings' GB (1 here). With overwriting on, the cleanup is asked
// for while the recordings' next writes still fit above the minimum (here at the minimum itself),
// and they stop only when it could not keep the minimum for a whole interval; with it off they
// stop at the minimum.
void TestRealPlayMdl::lowDiskStopsOrWarns_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<quint32>("freeMb");
    QTest::addColumn<bool>("stops");
    QTest::newRow("overwrite, in the margin: cleanup asked, recording goes on") << true << quint32(1024) << false;
    QTest::newRow("overwrite, below the minimum for good: cleanup, then stop") << true << quint32(1) << true;
    QTest::newRow("no overwrite, below the minimum: recordings stop") << false << quint32(1023) << true;
}

void TestRealPlayMdl::lowDiskStopsOrWarns()
{
    QFETCH(bool, overwrite);
    QFETCH(quint32, freeMb);
    QFETCH(bool, stops);
    CAppContext::GetInstance()->bIsCover = overwrite;
    CAppContext::GetInstance()->nMiniLimitSpace = 1;
    auto a = m_env.Window();
    auto b = m_env.Window();
    QCOMPARE(Open(*a, 1, 0), 0);
    QCOMPARE(Open(*b, 2, 1), 0);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::ChannelRequest{kStartRecord, 1, 0})).result, 0);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::ChannelRequest{kStartRecord, 2, 1})).result, 0);
    QTRY_VERIFY(m_env.Live()->IsRecordMonitorRunning());
    const auto any = [](const Inner_Msg_t&) { return true; };
    const auto full = [](const Inner_Msg_t& n) { return n.arg2 == 2; };
    const int lowBefore = m_env.Count(NOTIFY_DISK_LOW, any);
    const int closedBefore = m_env.Count(NOTIFY_RECORD_FILE_CLOSED, any);
    const int fullBefore = m_env.Count(NOTIFY_RECORD_FILE_CLOSED, full);
    g_freeMb = freeMb;
    if (overwrite)
        QVERIFY(m_env.Wait(NOTIFY_DISK_LOW, any));
    if (stops) {
        QTRY_COMPARE_WITH_TIMEOUT(m_env.Count(NOTIFY_RECORD_FILE_CLOSED, full), fullBefore + 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_env.Live()->IsRecordMonitorRunning(), 10000);
        QVERIFY(!m_env.Env().Store()->IsChannelRecording(Key(1, 0)));
        if (!overwrite)
            QCOMPARE(m_env.Count(NOTIFY_DISK_LOW, any), lowBefore);
    } else {
        // Several looks later the cleanup is still asked for and nothing stopped.
        QTRY_VERIFY_WITH_TIMEOUT(m_env.Count(NOTIFY_DISK_LOW, any) >= lowBefore + 3, 10000);
        QCOMPARE(m_env.Count(NOTIFY_RECORD_FILE_CLOSED, any), closedBefore);
        QVERIFY(m_env.Env().Store()->IsChannelRecording(Key(1, 0)));
    }
    g_freeMb = 100000;
    CAppContext::GetInstance()->bIsCover = false;
    CAppContext::GetInstance()->nMiniLimitSpace = 0;
    CloseAll();
}

// On a disk another program writes to as well (the backup program), the room the cleanup makes
// is taken again before the next look: each look finds less than the minimum, yet each run of the
// cleanup removes an old recording. The recordings go on as long as one may go, and stop only once
// a run of the cleanup found nothing left that may go.
void TestRealPlayMdl::sharedDiskRecordsWhileOldOnesMayGo()
{
    CAppContext* ctx = CAppContext::GetInstance();
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString dataFolder = ctx->strDataFolder;
    ctx->strDataFolder = data.path();
    ctx->bIsCover = true;
    ctx->nMiniLimitSpace = 1;
    const QString old = data.filePath(QStringLiteral("old"));
    QVERIFY(QDir().mkpath(old));
    CStorageIndex* index = CStorageIndex::GetInstance();
    const auto restore = qScopeGuard([&] {
        CStorageIndex::DestroyInstance();
        ctx->strDataFolder = dataFolder;
        ctx->bIsCover = false;
        ctx->nMiniLimitSpace = 0;
        g_freeMb = 100000;
        m_env.Live()->SetFreeSpaceProbe([](const QString&, quint32& mb) {
            mb = g_freeMb.load();
            return true;
        });
    });
    constexpr int kOld = 8;
    for (int i = 0; i < kOld; ++i) {
        const QString path = old + QStringLiteral("/old%1.h264").arg(i);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'o')) == 4096);
        f.close();
        VG_Record_File_Info r;
        r.deviceId = 1;
        r.recordType = quint8(CStorageIndex::kManualRecordType);
        r.startTime = qint32(1765000000 + 60 * i);
        r.endTime = r.startTime + 60;
        Inner_Msg_t::SetBlockText(r.filePath, path.toUtf8());
        QVERIFY(index->InsertRecord(r));
    }
    const auto oldLeft = [&] { return int(QDir(old).entryList(QDir::Files).size()); };
    // Each look finds the disk 1 MB short; the cleanup finds room once it removed a file since then.
    static std::atomic<int> filesAtLook{kOld};
    filesAtLook = kOld;
    m_env.Live()->SetFreeSpaceProbe([oldLeft](const QString&, quint32& mb) {
        filesAtLook = oldLeft();
        mb = 1023;
        return true;
    });
    constexpr qint64 kMb = 1024 * 1024;
    index->SetRecordFolder(old);
    index->SetMinimumFreeBytes(1024 * kMb);
    index->SetMarginBytes(0);
    index->SetTell([](const QString&) {});
    index->SetFreeBytesProbe([oldLeft](const QString&) { return (oldLeft() < filesAtLook ? 2048 : 1023) * kMb; });

    auto a = m_env.Window();
    QCOMPARE(Open(*a, 1, 0), 0);
    const auto any = [](const Inner_Msg_t&) { return true; };
    const auto full = [](const Inner_Msg_t& n) { return n.arg2 == InnerMsgCodec::kRecordCloseDiskFull; };
    const int fullBefore = m_env.Count(NOTIFY_RECORD_FILE_CLOSED, full);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::ChannelRequest{kStartRecord, 1, 0})).result, 0);
    // The device handle's part: each warning of a low disk starts the cleanup.
    int lows = m_env.Count(NOTIFY_DISK_LOW, any);
    QElapsedTimer waited;
    waited.start();
    while (m_env.Count(NOTIFY_RECORD_FILE_CLOSED, full) == fullBefore && waited.elapsed() < 60000) {
        QVERIFY2(oldLeft() == 0 || m_env.Env().Store()->IsChannelRecording(Key(1, 0)),
                 qPrintable(QStringLiteral("stopped with %1 old recordings left").arg(oldLeft())));
        if (m_env.Count(NOTIFY_DISK_LOW, any) > lows) {
            lows = m_env.Count(NOTIFY_DISK_LOW, any);
            index->StartCleanup(true, false);
        }
        QTest::qWait(10);
    }
    // Stopped once nothing was left, not before.
    QCOMPARE(m_env.Count(NOTIFY_RECORD_FILE_CLOSED, full), fullBefore + 1);
    QCOMPARE(oldLeft(), 0);
    QVERIFY(!m_env.Env().Store()->IsChannelRecording(Key(1, 0)));
    QVERIFY(index->WaitCleanup(30000));
    CloseAll();
}

// A file being recorded is locked against another program's space cleanup (the backup program's
// on a shared disk) from its first byte on, and let go when the recording ends.
void TestRealPlayMdl::recordingLockedWhileWritten()
{
    const auto othersRemovalRefused = [](const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const bool refused = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
        return refused;
    };
    auto w = m_env.Window();
    const QString path = RecordNewFile(*w, 1, 1);
    QVERIFY2(!path.isEmpty(), "no recording file");
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 1, 1};
    QVERIFY2(othersRemovalRefused(path), qPrintable(path));
    rec.code = kStopRecord;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!othersRemovalRefused(path), 10000);
    CloseAll();
}

// While a file is recorded its path comes to name another file (another disk mounted in the record
// disk's place holding a shorter copy of it; here the file renamed aside and a copy put there): the
// notice of its close says so, with what the recorded file itself holds, and the copy is not
// written to.
QString TestRealPlayMdl::RecordNewFile(CVideoWidget& w, int dev, int ch)
{
    const QString folder = CAppContext::GetInstance()->strHandleRecordPath;
    const QStringList before = QDir(folder).entryList(QDir::Files);
    if (Open(w, dev, ch) != 0
        || m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::ChannelRequest{kStartRecord, dev, ch})).result != 0
        || !PicturesGoOn(w, 10))
        return QString();
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (!before.contains(name))
            return QDir(folder).filePath(name);
    return QString();
}

void TestRealPlayMdl::closeTellsAnotherFileAtItsPath()
{
    auto w = m_env.Window();
    const QString path = RecordNewFile(*w, 1, 1);
    QVERIFY2(!path.isEmpty(), "no recording file");
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 1, 1};
    const QString aside = path + QStringLiteral(".aside");
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(path);
        QFile::remove(aside);
    });
    QByteArray copy;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        copy = f.readAll();
    }
    QVERIFY(QFile::rename(path, aside));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(copy), copy.size());
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(aside).size() > copy.size() + 4096, 15000);
    const int closedBefore = m_env.Ui().Notifications(NOTIFY_RECORD_FILE_CLOSED).size();
    rec.code = kStopRecord;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_env.Ui().Notifications(NOTIFY_RECORD_FILE_CLOSED).size() > closedBefore, 10000);
    InnerMsgCodec::RecordClosed file;
    QVERIFY(InnerMsgCodec::Decode(m_env.Ui().Notifications(NOTIFY_RECORD_FILE_CLOSED).last(), &file));
    QCOMPARE(QString::fromUtf8(file.folder + '/' + file.fileName), path);
    QCOMPARE(file.elsewhere, 1);
    QCOMPARE(qint64(file.heldKb), QFileInfo(aside).size() / 1024);
    QFile atPath(path);
    QVERIFY(atPath.open(QIODevice::ReadOnly));
    QCOMPARE(atPath.readAll(), copy);
    CloseAll();
}

// The record folder's disk fills while the free-space check still sees room (it runs every few
// seconds; a quota or another writer fills a disk between two checks): the recording ends with
// its own notice, the channel no longer counts as recording, and the file plays up to the failure.
void TestRealPlayMdl::failedWriteEndsTheRecording_data()
{
    recordingWritesPlayableFilesAndRotates_data();
}

void TestRealPlayMdl::failedWriteEndsTheRecording()
{
    QFETCH(int, format);
    CAppContext* ctx = CAppContext::GetInstance();
    const QString folder = ctx->strHandleRecordPath + QStringLiteral("_small%1").arg(format);
    const CSmallDisk disk(folder.toStdString(), 1024);
    if (!disk.Mounted())
        QSKIP(disk.Reason().c_str());
    QVERIFY(disk.Fill(850)); // nearly full already: a few seconds of pictures fill it
    const QString records = ctx->strHandleRecordPath;
    ctx->strHandleRecordPath = folder;
    const auto restore = qScopeGuard([&] { ctx->strHandleRecordPath = records; });
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 2), 0);
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::ChannelRequest{kStartRecord, 1, 2, format})).result, 0);
    auto closed = m_env.Wait(
        NOTIFY_RECORD_FILE_CLOSED,
        [](const Inner_Msg_t& n) { return n.arg2 == InnerMsgCodec::kRecordCloseWriteFailed; }, 60000);
    QVERIFY2(closed, "the recording never ended on its full disk");
    QVERIFY(!m_env.Env().Store()->IsChannelRecording(Key(1, 2)));
    QCOMPARE(m_env.Count(NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t&) { return true; }), 1);
    // Not recording any more: a stop finds nothing to stop.
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(InnerMsgCodec::ChannelRequest{kStopRecord, 1, 2, format})).result, -1);
    const QString path = QDir(folder).filePath(QString::fromUtf8(Inner_Msg_t::BlockText(closed->block1)));
    CRecordReader reader;
    std::string why;
    QVERIFY2(reader.Open(path.toStdString(), &why), why.c_str());
    QVERIFY2(reader.Count() > 10, qPrintable(QString::number(reader.Count())));
    if (format != 0)
        QVERIFY2(CountContainerPictures(path) > 10, qPrintable(path));
    QVERIFY(PicturesGoOn(*w, 10)); // the live picture goes on
    CloseAll();
}

void TestRealPlayMdl::stallAndResume()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 2, 2), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 0, 15000);
    QCOMPARE(m_env.Env().Sim().Control(QStringLiteral("stream-stall D2 2 on")).left(2), QStringLiteral("OK"));
    const auto mine = [](const Inner_Msg_t& n) { return n.deviceId == 2 && n.value == 2; };
    const auto stalled = m_env.Wait(NOTIFY_STREAM_STALLED, mine);
    QVERIFY(stalled);
    InnerMsgCodec::StreamNotice notice;
    QVERIFY(InnerMsgCodec::Decode(*stalled, &notice));
    QCOMPARE(notice.connecting, 0); // it had sent pictures: a stall
    QCOMPARE(m_env.Count(NOTIFY_STREAM_RESUMED, mine), 0);
    // Three more checks of the still stalled stream report nothing new.
    const quint64 checks = m_env.Live()->StreamChecks();
    QTRY_VERIFY_WITH_TIMEOUT(m_env.Live()->StreamChecks() >= checks + 3, 15000);
    QCOMPARE(m_env.Count(NOTIFY_STREAM_STALLED, mine), 1); // once per stall
    QCOMPARE(m_env.Env().Sim().Control(QStringLiteral("stream-stall D2 2 off")).left(2), QStringLiteral("OK"));
    QVERIFY(m_env.Wait(NOTIFY_STREAM_RESUMED, mine));

    // A stream that has sent nothing since its open is still connecting: its stall says so, and
    // its first data ends it as a resume.
    QCOMPARE(m_env.Env().Sim().Control(QStringLiteral("stream-stall D2 1 on")).left(2), QStringLiteral("OK"));
    auto late = m_env.Window();
    QCOMPARE(Open(*late, 2, 1), 0);
    const auto first = [](const Inner_Msg_t& n) { return n.deviceId == 2 && n.value == 1; };
    const auto waiting = m_env.Wait(NOTIFY_STREAM_STALLED, first, 30000);
    QVERIFY(waiting);
    QVERIFY(InnerMsgCodec::Decode(*waiting, &notice));
    QCOMPARE(notice.connecting, 1);
    QCOMPARE(m_env.Env().Sim().Control(QStringLiteral("stream-stall D2 1 off")).left(2), QStringLiteral("OK"));
    QVERIFY(m_env.Wait(NOTIFY_STREAM_RESUMED, first, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(late->Surface()->ShownCount() > 0, 30000);
    CloseAll();
}

void TestRealPlayMdl::brokenStream()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 2, 3), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 0, 15000);
    // A recording of the channel: its file ends with the stream, named as lost rather than as a
    // stop the operator asked for, so that the user interface starts it again.
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 2, 3, 2};
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QVERIFY(PicturesGoOn(*w, 10));
    QVERIFY(m_env.Env().Sim().Control(QStringLiteral("stream-break D2 3")).startsWith(QLatin1String("OK")));
    auto broken = m_env.Wait(NOTIFY_STREAM_BROKEN,
                             [](const Inner_Msg_t& n) { return n.deviceId == 2 && n.value == 3; });
    QVERIFY(broken);
    QCOMPARE(broken->arg1, 1);
    QCOMPARE(broken->arg2, -2); // ended by the device
    auto closed = m_env.Wait(NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) { return n.deviceId == 2; });
    QVERIFY(closed);
    InnerMsgCodec::RecordClosed file;
    QVERIFY(InnerMsgCodec::Decode(*closed, &file));
    QCOMPARE(file.reason, int(InnerMsgCodec::kRecordCloseStreamLost));
    QVERIFY(!m_env.Env().Store()->IsChannelRecording(Key(2, 3)));
    CHANNEL_LIVE_STATE s;
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(2, 3), &s));
    QCOMPARE(s.State, 0);
    // The window reopens the channel with a new open.
    QCOMPARE(Open(*w, 2, 3), 0);
    CloseAll();
}

void TestRealPlayMdl::toggleStream()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 0, 1), 0);
    InnerMsgCodec::ChannelRequest t{kToggleStream, 1, 0};
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(t)).result, 0);
    CHANNEL_LIVE_STATE s;
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 0), &s));
    QCOMPARE(s.StreamType, 2);
    QTRY_COMPARE_WITH_TIMEOUT(w->Surface()->DisplaySize().isEmpty(), false, 15000);
    const quint64 shown = w->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > shown + 3, 15000);

    // Recording across a switch back: each stream gets a file of its own, of its own picture size.
    InnerMsgCodec::ChannelRequest rec{kStartRecord, 1, 0, 2}; // 2: MP4
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    QVERIFY(PicturesGoOn(*w, 40));
    const int closedBefore = m_env.Ui().Notifications(NOTIFY_RECORD_FILE_CLOSED).size();
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(t)).result, 0);
    QVERIFY(m_env.Env().Store()->GetChannelState(Key(1, 0), &s));
    QCOMPARE(s.StreamType, 1);
    auto switched = m_env.Wait(
        NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) { return n.arg1 == 0; }, 15000, closedBefore);
    QVERIFY(switched);
    QCOMPARE(switched->arg2, 1); // closed as at a rotation: the recording goes on
    QVERIFY(m_env.Env().Store()->IsChannelRecording(Key(1, 0)));
    QVERIFY(PicturesGoOn(*w, 40));
    rec.code = kStopRecord;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(rec)).result, 0);
    auto stopped = m_env.Wait(
        NOTIFY_RECORD_FILE_CLOSED, [](const Inner_Msg_t& n) { return n.arg1 == 0 && n.arg2 == 0; }, 15000,
        closedBefore);
    QVERIFY(stopped);
    const QString folder = QString::fromUtf8(Inner_Msg_t::BlockText(stopped->block2));
    const QString subFile = QDir(folder).filePath(QString::fromUtf8(Inner_Msg_t::BlockText(switched->block1)));
    const QString mainFile = QDir(folder).filePath(QString::fromUtf8(Inner_Msg_t::BlockText(stopped->block1)));
    QVERIFY2(subFile != mainFile, qPrintable(mainFile));
    QVERIFY2(CountContainerPictures(subFile) > 10, qPrintable(subFile));
    QVERIFY2(CountContainerPictures(mainFile) > 10, qPrintable(mainFile));
    const QSize subSize = ContainerPictureSize(subFile);
    const QSize mainSize = ContainerPictureSize(mainFile);
    QVERIFY(!subSize.isEmpty() && !mainSize.isEmpty());
    QVERIFY2(subSize != mainSize, qPrintable(QStringLiteral("%1x%2").arg(subSize.width()).arg(subSize.height())));
    t.channel = 3;
    QCOMPARE(m_env.Call(InnerMsgCodec::Encode(t)).result, -1); // no session
    CloseAll();
}

void TestRealPlayMdl::snapshotNames()
{
    m_env.Env().Store()->UpdateDevice(1, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "Gate/..", sizeof d.DevName); });
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 2), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 0, 15000);
    const qint64 before = QDateTime::currentSecsSinceEpoch() + g_clockOffset.load();
    InnerMsgCodec::SnapshotRequest shot;
    shot.deviceId = 1;
    shot.channel = 2;
    shot.reason = 14;
    m_env.Post(InnerMsgCodec::Encode(shot));
    shot.reason = 12; // motion alarm
    shot.format = 1;  // BMP
    m_env.Post(InnerMsgCodec::Encode(shot));
    shot.channel = 3; // no session
    m_env.Post(InnerMsgCodec::Encode(shot));
    QTRY_COMPARE_WITH_TIMEOUT(m_env.Ui().Notifications(NOTIFY_TIP_TEXT).size(), 3, 15000);
    const auto notes = m_env.Ui().Notifications(NOTIFY_TIP_TEXT);
    const QString manual = QString::fromUtf8(Inner_Msg_t::BlockText(notes[0].block1));
    const QString alarm = QString::fromUtf8(Inner_Msg_t::BlockText(notes[1].block1));
    QCOMPARE(notes[0].result, 0);
    QVERIFY(notes[0].value >= before);
    QCOMPARE(QFileInfo(manual).path(), CAppContext::GetInstance()->strPicturePath);
    QVERIFY2(QFileInfo(manual).fileName().startsWith(QLatin1String("[RealCapture][Gate___3]")), qPrintable(manual));
    QVERIFY(manual.endsWith(QLatin1String(".jpg")));
    QVERIFY(QFileInfo(manual).size() > 0);
    QCOMPARE(notes[1].result, 0);
    const QString motion =
        QStringLiteral("[%1][Gate___3]").arg(CInitLanguage::GetInstance()->Translate(QStringLiteral("Alarm.Motion")));
    QVERIFY2(QFileInfo(alarm).fileName().startsWith(motion), qPrintable(alarm));
    // The name follows the picture setting; the request chooses what is written.
    QVERIFY(alarm.endsWith(QLatin1String(".jpg")));
    QVERIFY(QFileInfo(alarm).size() > 0);
    QCOMPARE(notes[2].result, -1);
    QVERIFY(Inner_Msg_t::BlockText(notes[2].block1).isEmpty());
    m_env.Env().Store()->UpdateDevice(1, [](DEVICE_INFO& d) { qstrncpy(d.DevName, "Dev 1", sizeof d.DevName); });
    CloseAll();
}

// The picture folder's disk goes away (an empty folder where its mark was): a snapshot writes
// nothing there and its notice carries the words that say why; with the folder back it is taken.
void TestRealPlayMdl::noSnapshotIntoAFolderWithoutItsMark()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    CStorageIndex index(data.path());
    m_env.Live()->SetFolderCheck([&index](const QString& folder) { return index.ClaimFolder(folder); });
    const QString folder = CAppContext::GetInstance()->strPicturePath;
    const QString away = folder + QStringLiteral(".away");
    auto restore = qScopeGuard([&] {
        if (QFileInfo::exists(away)) {
            QDir(folder).removeRecursively();
            QDir().rename(away, folder);
        }
        m_env.Live()->SetFolderCheck(nullptr);
    });
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 2), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 0, 15000);
    InnerMsgCodec::SnapshotRequest shot;
    shot.deviceId = 1;
    shot.channel = 2;
    shot.reason = 14;
    // The notice of the count-th snapshot, once it came.
    const auto notice = [&](int count) { return m_env.Ui().Notifications(NOTIFY_TIP_TEXT).value(count - 1); };
    const auto notices = [&] { return int(m_env.Ui().Notifications(NOTIFY_TIP_TEXT).size()); };
    const int before = notices();
    m_env.Post(InnerMsgCodec::Encode(shot));
    QTRY_COMPARE_WITH_TIMEOUT(notices(), before + 1, 15000);
    QCOMPARE(notice(before + 1).result, int(InnerMsgCodec::kSnapshotTaken));
    QVERIFY(!CFolderMark::Read(folder).isEmpty());

    QVERIFY(QDir().rename(folder, away));
    QVERIFY(QDir().mkpath(folder));
    m_env.Post(InnerMsgCodec::Encode(shot));
    QTRY_COMPARE_WITH_TIMEOUT(notices(), before + 2, 15000);
    const Inner_Msg_t refused = notice(before + 2);
    QCOMPARE(refused.result, int(InnerMsgCodec::kSnapshotFolderAway));
    const QString words = QString::fromUtf8(Inner_Msg_t::BlockText(refused.block1));
    QVERIFY2(words.contains(QDir::toNativeSeparators(folder)), qPrintable(words));
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().rename(away, folder));
    m_env.Post(InnerMsgCodec::Encode(shot));
    QTRY_COMPARE_WITH_TIMEOUT(notices(), before + 3, 15000);
    QCOMPARE(notice(before + 3).result, int(InnerMsgCodec::kSnapshotTaken));
    CloseAll();
}

// The picture folder does not answer (a share gone from the network): a snapshot is named and
// dated by the moment it was asked, not by when the folder answers, and the module's thread goes
// on meanwhile: a second snapshot asked ten seconds later is named by its own moment. Both are
// written, in order, once the folder answers.
void TestRealPlayMdl::snapshotNamedAtItsClickWhileItsFolderIsHeld()
{
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool open = false;
    };
    const auto hold = std::make_shared<Hold>();
    const auto release = [hold] {
        std::lock_guard<std::mutex> lock(hold->mutex);
        hold->open = true;
        hold->changed.notify_all();
    };
    const auto restore = qScopeGuard([&] {
        release();
        m_env.Live()->SetFolderCheck(nullptr);
        g_clockOffset = 0;
    });
    m_env.Live()->SetFolderCheck([hold](const QString&) {
        std::unique_lock<std::mutex> lock(hold->mutex);
        ++hold->entered;
        hold->changed.notify_all();
        // Bounded, so that a fault ends the test instead of holding it.
        hold->changed.wait_for(lock, std::chrono::seconds(20), [&] { return hold->open; });
        return true;
    });
    const auto entered = [hold] {
        std::lock_guard<std::mutex> lock(hold->mutex);
        return hold->entered;
    };
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 1, 2), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 0, 15000);
    const auto notices = [&] { return int(m_env.Ui().Notifications(NOTIFY_TIP_TEXT).size()); };
    const int before = notices();
    InnerMsgCodec::SnapshotRequest shot;
    shot.deviceId = 1;
    shot.channel = 2;
    shot.reason = 14;
    const QDateTime first = QDateTime::currentDateTime().addSecs(g_clockOffset.load());
    m_env.Post(InnerMsgCodec::Encode(shot));
    QTRY_COMPARE_WITH_TIMEOUT(entered(), 1, 15000);
    g_clockOffset += 10;
    const QDateTime second = QDateTime::currentDateTime().addSecs(g_clockOffset.load());
    m_env.Post(InnerMsgCodec::Encode(shot));
    // The module answers meanwhile: a request behind the snapshots is handled.
    const int volumes = int(m_env.Ui().Notifications(NOTIFY_WINDOW_VOLUME).size());
    m_env.Post(InnerMsgCodec::Encode(InnerMsgCodec::ChannelValue{InnerMsgCode::kReadVolume, 1, 2, 0}));
    QVERIFY(m_env.Wait(
        NOTIFY_WINDOW_VOLUME, [](const Inner_Msg_t&) { return true; }, 15000, volumes));
    QCOMPARE(notices(), before);
    g_clockOffset += 10; // the folder answers later still
    release();
    QTRY_COMPARE_WITH_TIMEOUT(notices(), before + 2, 15000);
    const auto notes = m_env.Ui().Notifications(NOTIFY_TIP_TEXT);
    const QDateTime asked[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const Inner_Msg_t& note = notes[before + i];
        QCOMPARE(note.result, int(InnerMsgCodec::kSnapshotTaken));
        const QString path = QString::fromUtf8(Inner_Msg_t::BlockText(note.block1));
        // Within the second it was asked in (the first's clock read may cross a second's edge).
        QVERIFY2(qAbs(qint64(note.value) - asked[i].toSecsSinceEpoch()) <= 1, qPrintable(path));
        const QDateTime named = QDateTime::fromSecsSinceEpoch(note.value);
        QVERIFY2(QFileInfo(path).fileName().contains(named.toString(QStringLiteral("yyyyMMdd_hhmmss"))),
                 qPrintable(path));
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), qint64(note.value));
    }
    CloseAll();
}

Inner_Msg_t TestRealPlayMdl::ReplayRequest(CVideoWidget& w, int dev, int ch, int type, int windowCode)
{
    InnerMsgCodec::StartReplay replay;
    replay.deviceId = dev;
    replay.channel = ch;
    replay.recordType = type;
    replay.windowId = w.WindowId();
    replay.windowCode = windowCode;
    return InnerMsgCodec::Encode(replay);
}

void TestRealPlayMdl::instantReplay()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 2, 0), 0);
    Inner_Msg_t m = ReplayRequest(*w, 2, 0, 0, 55);
    m_env.Post(m);
    auto started = m_env.Wait(NOTIFY_REPLAY_STARTED, [](const Inner_Msg_t& n) { return n.deviceId == 2; });
    QVERIFY(started);
    QCOMPARE(started->arg2, 55);
    QVERIFY(m_env.Env().Store()->IsInstantPlayback(Key(2, 0)));
    auto progress = m_env.Wait(NOTIFY_REPLAY_PROGRESS, [](const Inner_Msg_t& n) { return n.deviceId == 2; });
    QVERIFY(progress);
    QVERIFY(progress->arg2 >= 0 && progress->arg2 < 1000);
    const quint64 shown = w->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > shown + 3, 15000);

    m_env.Post(InnerMsgCodec::Encode(InnerMsgCodec::ReplayControl{kEndReplay, 2, 0}));
    QVERIFY(m_env.Wait(NOTIFY_REPLAY_ENDED, [](const Inner_Msg_t& n) { return n.deviceId == 2; }));
    QVERIFY(!m_env.Env().Store()->IsInstantPlayback(Key(2, 0)));
    // Live again in the same window.
    const quint64 live = w->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > live + 3, 15000);
    CloseAll();
}

void TestRealPlayMdl::instantReplayWithoutRecords()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 2, 1), 0);
    m_env.Post(ReplayRequest(*w, 2, 1, 11, 56)); // type 11, pictures: the device has none
    auto none = m_env.Wait(NOTIFY_REPLAY_NO_FILE, [](const Inner_Msg_t& n) { return n.deviceId == 2; });
    QVERIFY(none);
    QCOMPARE(none->arg2, 56);
    // The live stream goes on.
    const quint64 shown = w->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > shown + 3, 15000);
    CloseAll();
}

void TestRealPlayMdl::failedInstantReplayReturnsToLive()
{
    auto w = m_env.Window();
    QCOMPARE(Open(*w, 2, 2), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > 0, 15000);
    m_env.Decode()->failPlayback = true;
    m_env.Post(ReplayRequest(*w, 2, 2, 0, 57));
    QTRY_COMPARE_WITH_TIMEOUT(m_env.Decode()->refused.load(), 1, 15000);
    Barrier();
    QCOMPARE(m_env.Count(NOTIFY_REPLAY_STARTED, [](const Inner_Msg_t& n) { return n.deviceId == 2; }), 0);
    QVERIFY(!m_env.Env().Store()->IsInstantPlayback(Key(2, 2)));
    m_env.Decode()->failPlayback = false;
    // The live stream came back in the same window.
    const quint64 shown = w->Surface()->ShownCount();
    QTRY_VERIFY_WITH_TIMEOUT(w->Surface()->ShownCount() > shown + 3, 15000);
    CloseAll();
}

QTEST_MAIN(TestRealPlayMdl)
#include "test_realplaymdl.moc"

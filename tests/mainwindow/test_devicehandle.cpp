#include "handlefixture.h"

#include "core/devicewindownote.h"
#include "core/joblanes.h"
#include "core/initlanguage.h"
#include "core/freespacerule.h"
#include "core/innermsgcodecs.h"
#include "core/recordingwrites.h"
#include "core/playbackrecords.h"
#include "core/playwndinfo.h"
#include "core/timetext.h"
#include "data/logintrytimes.h"
#include "data/onlinestatekeys.h"
#include "data/runtimetypes.h"
#include "data/storageindex.h"
#include "handles/devicehandle.h"
#include "handles/recorddisklook.h"
#include "handles/recordresume.h"
#include "recordingfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

using namespace handlefixture;

class TestDeviceHandle : public QObject
{
    Q_OBJECT

    Store m_store;
    FakeWindow m_window;
    std::unique_ptr<CDeviceHandle> m_handle;
    QVector<VG_Record_File_Info> m_indexed;
    bool m_indexRefuses = false; // the index does not take rows (a full disk)
    int m_cleanups = 0;
    qint64 m_free = 100 * 1024 * 1024;
    CAppContext* m_ctx = nullptr;

    static QString T(const QString& key) { return CInitLanguage::GetInstance()->Translate(key); }
    CPlayWndInfo* Live(int address) { return m_ctx->GetLiveWndInfo(address / 1000, address % 1000); }
    // Opens a channel of a logged-in device in a live window and clears what that posted.
    void OpenLive(int device, int channel, int address, int stream = 1)
    {
        m_handle->OpenRealPlay(device, channel, stream, address, PLAY_TYPE_TREE, 1);
        // As if the open had come back: the channel's gate is open again.
        const QByteArray key = CDeviceHandle::ChannelKey(device, channel);
        CHANNEL_LIVE_STATE state;
        m_store.store->GetChannelState(key, &state);
        state.OpenGate = 1;
        m_store.store->SetChannelState(key, state);
        m_window.posted.clear();
        m_window.calls.clear();
    }
    static void Reply(CDeviceHandle* h, const Inner_Msg_t& request, int result)
    {
        Inner_Msg_t reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = result;
        h->OnLogicMsgAck(request, reply);
    }
    // The window records the channel, as after the module's answer to the record button.
    void Recording(int device, int channel, int address)
    {
        m_ctx->strHandleRecordPath = m_store.dir.path();
        m_store.store->SetChannelRecording(CDeviceHandle::ChannelKey(device, channel), false);
        QCOMPARE(Click(address), 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        m_store.store->SetChannelRecording(CDeviceHandle::ChannelKey(device, channel), true);
        Reply(m_handle.get(), m_window.Codes(InnerMsgCode::kStartRecord).last(), 0);
        QVERIFY(Live(address)->bLocalRecord);
        m_window.posted.clear();
        m_window.calls.clear();
    }
    // The record button: its start asks about the record folder first; the answer is waited for.
    // The result, or the look's refusal.
    int Click(int address)
    {
        int refused = 0;
        const int result = m_handle->StartManualRecord(address, [&refused](int r) { refused = r; });
        Looked();
        return result != 0 ? result : refused;
    }
    // The looks at the record folder that starts asked for have answered.
    void Looked() { QTRY_VERIFY_WITH_TIMEOUT(!m_handle->RecordLookPending(), 10000); }
    // The looks at closed files and saved pictures have answered: their rows are entered and their
    // words said.
    void Entered() { QTRY_VERIFY_WITH_TIMEOUT(!m_handle->FileLookPending(), 10000); }
    // The live module closed the channel's file (no file on disk: nothing to index).
    void FileClosed(int device, int channel, int reason, qint32 stop)
    {
        m_store.store->SetChannelRecording(CDeviceHandle::ChannelKey(device, channel), false);
        InnerMsgCodec::RecordClosed n;
        n.deviceId = device;
        n.channel = channel;
        n.reason = reason;
        n.startTime = stop - 60;
        n.stopTime = stop;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
    }
    // Channels 3 and 4 of device 12 live in windows 3007 and 3008, neither recording, into the store's folder.
    void TwoIdleWindows()
    {
        m_store.SetLogin(12, 77, 2);
        m_ctx->strHandleRecordPath = m_store.dir.path();
        for (const char* channel : {"12:3", "12:4"})
            m_store.store->SetChannelRecording(channel, false);
        OpenLive(12, 3, 3007);
        OpenLive(12, 4, 3008);
    }
    // Channel 3 of device 12 recorded by window 3007 into folder.
    void RecordingInto(const QString& folder)
    {
        m_ctx->strHandleRecordPath = folder;
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        Recording(12, 3, 3007);
        m_ctx->strHandleRecordPath = folder;
    }
    // The live module's notice of channel 3 of device 12 closing its file name in folder.
    static InnerMsgCodec::RecordClosed ClosedIn(const QString& folder, const QString& name, int reason, qint64 asked,
                                                qint64 closed)
    {
        InnerMsgCodec::RecordClosed n;
        n.deviceId = 12;
        n.channel = 3;
        n.reason = reason;
        n.startTime = qint32(asked);
        n.stopTime = qint32(closed);
        n.fileName = name.toUtf8();
        n.folder = folder.toUtf8();
        return n;
    }
    void StreamBroke(int device, int channel)
    {
        InnerMsgCodec::StreamNotice n;
        n.code = NOTIFY_STREAM_BROKEN;
        n.broken = 1;
        n.deviceId = device;
        n.channel = channel;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
    }
    // looked: the start of a recording that waited for the stream has had its look's answer.
    void OpenedAgain(int device, int channel, int address, int family = PLAY_TYPE_TREE, bool looked = true)
    {
        InnerMsgCodec::OpenResult n;
        n.deviceId = device;
        n.channel = channel;
        n.windowCode = address;
        n.family = family;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        if (looked)
            Looked(); // a recording's start after the drop asks about the record folder first
    }
    QStringList Said(const QString& kind) const
    {
        QStringList out;
        for (const QString& call : m_window.calls)
            if (call.startsWith(kind))
                out << call;
        return out;
    }
    // What the live window says after the last reset of it ("" when nothing, "-" when never reset).
    QString WordsAfterReset(int address) const
    {
        const QString reset = QStringLiteral("reset %1 0").arg(address);
        const QString message = QStringLiteral("message %1 0 ").arg(address);
        const int last = int(m_window.calls.lastIndexOf(reset));
        if (last < 0)
            return QStringLiteral("-");
        QString words;
        for (int i = last + 1; i < m_window.calls.size(); ++i)
            if (m_window.calls.at(i).startsWith(message))
                words = m_window.calls.at(i).mid(message.size());
        return words;
    }

    // A minimum of 1 MB and a margin of 1 MB above it; the cleanup frees m_freed when waited for.
    qint64 m_freed = 0;
    void UseSpaceRules()
    {
        m_freed = 0;
        m_handle->LocalFiles().SetMinimumFree([] { return qint64(1024 * 1024); }, 1024 * 1024);
        m_handle->LocalFiles().SetCleanupWaiter([this](int) {
            m_free += m_freed;
            return true;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_store.Load());
        m_ctx = CAppContext::GetInstance();
    }

    void init()
    {
        ResetContext(m_ctx);
        m_window.posted.clear();
        m_window.calls.clear();
        m_window.talkChanges = 0;
        m_indexed.clear();
        m_indexRefuses = false;
        m_cleanups = 0;
        m_free = 100 * 1024 * 1024;
        m_handle.reset(new CDeviceHandle(&m_window, m_store.store.get(), m_ctx));
        m_handle->SetIndexWriter([this](const VG_Record_File_Info& r) {
            m_indexed.append(r);
            return !m_indexRefuses;
        });
        m_handle->SetCleanupStarter([this] { ++m_cleanups; });
        m_handle->SetFreeSpaceProbe([this](const QString&) { return m_free; });
        UseSpaceRules();
        m_handle->SetClock([] { return qint64(1700000000); });
        m_store.SetLogin(10, 0, 0);
        m_store.SetLogin(12, 0, 0);
        for (int device : {10, 12})
            for (int channel = 0; channel <= 16; ++channel)
                m_store.store->SetChannelState(CDeviceHandle::ChannelKey(device, channel), CHANNEL_LIVE_STATE());
        m_store.store->SetChannelRecording("10:1", false);
    }

    // A window opened on a device that is not logged in waits for the login: 202 with a context,
    // then the one-way 160 only after a login reply that succeeded.
    void deferredOpen_data()
    {
        QTest::addColumn<int>("playType");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("logged");
        QTest::newRow("tree, success") << 1 << 0 << true << "Tip.Login success";
        QTest::newRow("tree, already logged in") << 1 << 1 << true << "Tip.Login success";
        QTest::newRow("tree, failure") << 1 << -3 << false << "Tip.Login error";
        QTest::newRow("tour, failure: no record") << 3 << -3 << false << "";
        QTest::newRow("tour, success") << 3 << 0 << true << "Tip.Login success";
    }
    void deferredOpen()
    {
        QFETCH(int, playType);
        QFETCH(int, result);
        QFETCH(bool, opens);
        QFETCH(QString, logged);
        const int address = 1003;
        m_handle->OpenRealPlay(10, 1, 2, address, playType, 1);
        QCOMPARE(m_window.CodeList(), QList<int>{202});
        const Inner_Msg_t login = m_window.posted.at(0);
        QCOMPARE(login.kind, int(MSG_KIND_REQUEST));
        QCOMPARE(login.deviceId, 10);
        InnerMsgCodec::LoginRequest request;
        QVERIFY(InnerMsgCodec::Decode(login, &request));
        QCOMPARE(request.quiet, playType == 3 ? 1 : 0);
        QVERIFY(login.contextId > 0);
        QCOMPARE(m_handle->DeferredCount(), 1);
        QCOMPARE(Live(address)->nPlayStatus, 0); // untouched until the login answers

        m_window.posted.clear();
        if (result == 0 || result == 1)
            m_store.SetLogin(10, 77, 2);
        Reply(m_handle.get(), login, result);
        QCOMPARE(m_handle->DeferredCount(), 0);
        const QVector<Inner_Msg_t> opened = m_window.Codes(InnerMsgCode::kOpenChannel);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens) {
            const Inner_Msg_t& m = opened.at(0);
            QCOMPARE(m.kind, int(MSG_KIND_NOTIFY));
            QCOMPARE(m.IntAt(40), 10);
            QCOMPARE(m.IntAt(16), 1);
            QCOMPARE(m.IntAt(20), 2);
            QCOMPARE(m.IntAt(24), playType);
            QCOMPARE(m.IntAt(32), 5000 + 103); // the window's registry id
            QCOMPARE(m.IntAt(48), address);
            QCOMPARE(m.IntAt(52), 1);
            QCOMPARE(Live(address)->nPlayStatus, 1);
            QCOMPARE(Live(address)->nDevId, 10);
            QCOMPARE(Live(address)->nStreamType, 2);
        }
        const QStringList logs = m_window.calls.filter(QStringLiteral("oplog"));
        if (logged.isEmpty())
            QVERIFY(logs.isEmpty());
        else
            QCOMPARE(logs,
                     QStringList{QStringLiteral("oplog 10 ") + T(QStringLiteral("Oper.Device")).trimmed()
                                 + QStringLiteral(" [Cam A]") + T(logged)});
        QCOMPARE(m_window.calls.contains(QStringLiteral("login 10")), result == 0);
    }

    void deferredOpenOnlyOnce()
    {
        m_handle->OpenRealPlay(10, 1, 1, 5, PLAY_TYPE_TREE, 0);
        const Inner_Msg_t login = m_window.posted.at(0);
        m_store.SetLogin(10, 77, 2);
        Reply(m_handle.get(), login, 0);
        Reply(m_handle.get(), login, 0); // a second answer finds nothing parked
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 1);
    }

    void openRules()
    {
        m_store.SetLogin(10, 77, 2);
        // An address that names no window opens nothing.
        m_handle->OpenRealPlay(10, 1, 1, 9999, PLAY_TYPE_TREE, 0);
        m_handle->OpenRealPlay(10, 1, 1, 75, PLAY_TYPE_ALARM, 0);
        QVERIFY(m_window.posted.isEmpty());
        // A second tree open of a channel waits until the first has come back; a tour does not.
        m_handle->OpenRealPlay(10, 1, 1, 1, PLAY_TYPE_TREE, 0);
        m_handle->OpenRealPlay(10, 1, 1, 2, PLAY_TYPE_TREE, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 1);
        m_handle->OpenRealPlay(10, 1, 1, 3, PLAY_TYPE_TOUR, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 2);
        InnerMsgCodec::OpenResult result;
        result.deviceId = 10;
        result.channel = 1;
        result.windowCode = 1;
        result.family = PLAY_TYPE_TREE;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(result));
        QVERIFY(m_window.calls.contains(QStringLiteral("title 1 0 Cam A:Channel2")));
        m_handle->OpenRealPlay(10, 1, 1, 2, PLAY_TYPE_TREE, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 3);
        // Opening over a window that shows another stream closes that one first.
        m_window.posted.clear();
        m_handle->OpenRealPlay(10, 2, 1, 1, PLAY_TYPE_TREE, 0);
        QCOMPARE(m_window.CodeList(), (QList<int>{152, 160}));
        QCOMPARE(m_window.posted.at(0).IntAt(16), 1);
        QCOMPARE(m_window.posted.at(0).IntAt(20), 1);
        // Logged out on purpose (state 3): nothing.
        m_window.posted.clear();
        m_store.SetLogin(12, 0, 3);
        m_handle->OpenRealPlay(12, 3, 1, 10, PLAY_TYPE_TREE, 0);
        QVERIFY(m_window.posted.isEmpty());
    }

    // From the moment an open goes out its window says what it waits for, live or alarm alike; the
    // open's answer takes the text away (the window then waits with its own text for its first
    // picture), a refused open puts its reason there. The e-map and configuration previews are no
    // windows of the grids and get no text meant for a grid window.
    void openSaysWhatItWaitsFor_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("kind"); // -1: no window text
        QTest::addColumn<int>("result");
        QTest::newRow("live") << int(PLAY_TYPE_TREE) << 1003 << 0 << 0;
        QTest::newRow("tour") << int(PLAY_TYPE_TOUR) << 4 << 0 << 0;
        QTest::newRow("alarm") << int(PLAY_TYPE_ALARM) << 6 << 1 << 0;
        QTest::newRow("live refused") << int(PLAY_TYPE_TREE) << 7 << 0 << -1;
        QTest::newRow("e-map") << int(PLAY_TYPE_EMAP) << 1 << -1 << 0;
    }
    void openSaysWhatItWaitsFor()
    {
        QFETCH(int, family);
        QFETCH(int, address);
        QFETCH(int, kind);
        QFETCH(int, result);
        m_store.SetLogin(10, 77, 2);
        m_handle->OpenRealPlay(10, 1, 1, address, family, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 1);
        const QString prefix = QStringLiteral("message %1 %2 ").arg(address).arg(kind);
        const QStringList said = m_window.calls.filter(QStringLiteral("message "));
        if (kind < 0) {
            QCOMPARE(said, QStringList());
        } else {
            QCOMPARE(said, QStringList{prefix + T(QStringLiteral("Main.Connecting device now"))});
        }
        m_window.calls.clear();
        InnerMsgCodec::OpenResult answer;
        answer.deviceId = 10;
        answer.channel = 1;
        answer.windowCode = address;
        answer.family = family;
        answer.result = result;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(answer));
        const QStringList after = m_window.calls.filter(QStringLiteral("message "));
        if (kind < 0)
            QCOMPARE(after, QStringList());
        else if (result == 0)
            QCOMPARE(after, QStringList{prefix});
        else
            QVERIFY2(after.size() == 1 && after.first().size() > prefix.size()
                         && !after.first().endsWith(T(QStringLiteral("Main.Connecting device now"))),
                     qPrintable(after.join('|')));
    }

    // The open gate a live-page open shut opens only with that open's own answer: the answer of
    // a tour, alarm or e-map open of the channel, or of a live open of another window, lets no
    // second live-page open through while the first is under way.
    void gateOpensOnlyForItsOwnOpen_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("opens");
        QTest::newRow("tour") << int(PLAY_TYPE_TOUR) << 3 << false;
        QTest::newRow("alarm window") << int(PLAY_TYPE_ALARM) << 75 << false;
        QTest::newRow("e-map") << int(PLAY_TYPE_EMAP) << 2 << false;
        QTest::newRow("live page, another window") << int(PLAY_TYPE_TREE) << 2 << false;
        QTest::newRow("live page, its own window") << int(PLAY_TYPE_TREE) << 1 << true;
    }
    void gateOpensOnlyForItsOwnOpen()
    {
        QFETCH(int, family);
        QFETCH(int, window);
        QFETCH(bool, opens);
        m_store.SetLogin(10, 77, 2);
        m_handle->OpenRealPlay(10, 1, 1, 1, PLAY_TYPE_TREE, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 1);
        InnerMsgCodec::OpenResult answer;
        answer.deviceId = 10;
        answer.channel = 1;
        answer.windowCode = window;
        answer.family = family;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(answer));
        m_handle->OpenRealPlay(10, 1, 1, 4, PLAY_TYPE_TREE, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), opens ? 2 : 1);
    }

    void channelRights()
    {
        m_store.SetLogin(10, 77, 2);
        m_ctx->bAdministrator = false;
        m_ctx->mapChannelRight.insert(QStringLiteral("10:1"), QStringLiteral("2")); // playback only
        m_handle->OpenRealPlay(10, 1, 1, 4, PLAY_TYPE_TREE, 0);
        QVERIFY(m_window.Codes(InnerMsgCode::kOpenChannel).isEmpty());
        QCOMPARE(m_window.calls.filter(QStringLiteral("message 4 0")).size(), 1);
        m_ctx->mapChannelRight.insert(QStringLiteral("10:1"), QStringLiteral("1"));
        m_handle->OpenRealPlay(10, 1, 1, 4, PLAY_TYPE_TREE, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kOpenChannel).size(), 1);
        // No PTZ right, no PTZ request; no playback right, no instant replay.
        m_ctx->nActiveLiveWnd[0] = 4;
        m_window.posted.clear();
        m_handle->PtzControl(0, 0, 0, 5);
        m_handle->StartInstantReplay(10, 1, 4);
        QVERIFY(m_window.posted.isEmpty());
        m_ctx->mapChannelRight.insert(QStringLiteral("10:1"), QStringLiteral("15"));
        m_handle->PtzControl(0, 0, 0, 5);
        m_handle->StartInstantReplay(10, 1, 4);
        QCOMPARE(m_window.CodeList(), (QList<int>{259, 173}));
    }

    // Payloads of the requests and one-way messages, field by field.
    void payloads_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("fields");                                      // offset, value, offset, value ...
        QTest::newRow("login") << 0 << 202 << 0 << QList<int>{40, 12, 16, 0, 20, 1}; // the operator's own
        QTest::newRow("auto login") << 1 << 203 << 2 << QList<int>{40, 12};
        QTest::newRow("remove from list") << 2 << 204 << 2 << QList<int>{40, 12};
        QTest::newRow("refresh entry") << 3 << 205 << 2 << QList<int>{40, 12};
        QTest::newRow("close") << 4 << 152 << 0 << QList<int>{40, 12, 16, 3, 20, 2005, 24, 0, 28, 1, 32, 5205};
        QTest::newRow("switch stream") << 5 << 159 << 0 << QList<int>{40, 12, 16, 3, 20, 2005};
        QTest::newRow("instant replay") << 6 << 173 << 2 << QList<int>{40, 12, 16, 3, 20, 1, 32, 5205, 48, 2005};
        QTest::newRow("end replay") << 7 << 174 << 2 << QList<int>{40, 12, 16, 3};
        QTest::newRow("pause replay") << 8 << 175 << 2 << QList<int>{40, 12, 16, 3, 20, 1};
        QTest::newRow("seek replay") << 9 << 176 << 2 << QList<int>{40, 12, 16, 3, 20, 40};
        QTest::newRow("start record") << 10 << 157 << 0 << QList<int>{40, 12, 16, 3, 20, 2, 828, 2005};
        QTest::newRow("stop record") << 11 << 158 << 0 << QList<int>{40, 12, 16, 3, 828, 2005};
        // Stamped with the click's time: named and dated by it whenever its folder answers.
        QTest::newRow("capture") << 12 << 162 << 2 << QList<int>{40, 12, 16, 3, 20, 14, 24, 1, 44, 1, 28, 1700000000};
        QTest::newRow("sound on") << 13 << 163 << 2 << QList<int>{40, 12, 16, 3, 20, 0};
        QTest::newRow("sound off") << 14 << 164 << 2 << QList<int>{40, 12, 16, 3, 20, 1};
        QTest::newRow("set volume") << 15 << 167 << 2 << QList<int>{40, 12, 16, 3, 20, 9};
        QTest::newRow("get volume") << 16 << 168 << 2 << QList<int>{40, 12, 16, 3};
        QTest::newRow("effect") << 17 << 165 << 2 << QList<int>{40, 12, 16, 3, 20, 10, 24, 20, 828, 30, 8, 40};
        QTest::newRow("reset effect") << 18 << 166 << 2 << QList<int>{40, 12, 16, 3};
        QTest::newRow("talk") << 19 << 352 << 0 << QList<int>{40, 12, 16, 3};
        QTest::newRow("stop talk") << 20 << 353 << 0 << QList<int>{40, 12};
        QTest::newRow("upgrade") << 21 << 216 << 2 << QList<int>{40, 1};
        QTest::newRow("mouse") << 22 << 276 << 2 << QList<int>{40, 12, 16, 480, 20, 180, 24, 513, 28, 7};
        QTest::newRow("logout without video") << 23 << 206 << 2 << QList<int>{40, 12};
        QTest::newRow("close device, no video") << 24 << 206 << 2 << QList<int>{40, 12, 44, 8, 20, 9};
    }
    void payloads()
    {
        QFETCH(int, op);
        QFETCH(int, code);
        QFETCH(int, kind);
        QFETCH(QList<int>, fields);
        m_store.SetLogin(12, 77, 2);
        m_store.store->UpdateDevice(12, [](DEVICE_INFO& d) {
            d.StreamWidth = 1920;
            d.StreamHeight = 1080;
        });
        m_ctx->nRecord = 2;
        m_ctx->strHandleRecordPath = m_store.dir.path();
        m_ctx->nLiveShowMode = 1;
        CHANNEL_LIVE_STATE live;
        live.State = 1;
        live.StreamType = 2;
        live.Requester = 1;
        m_store.store->SetChannelState("12:3", live);
        const int address = 2005;
        OpenLive(12, 3, address);
        CPlayWndInfo* w = Live(address);
        m_ctx->nActiveLiveScreen = 2;
        m_ctx->nActiveLiveWnd[2] = 5;
        switch (op) {
        case 0: m_handle->LoginDevice(12); break;
        case 1: m_handle->AutoLoginDevice(12); break;
        case 2: m_handle->RemoveFromLoginList(12); break;
        case 3: m_handle->RefreshLoginEntry(12); break;
        case 4: m_handle->CloseRealPlay(address, PLAY_TYPE_TREE); break;
        case 5: m_handle->SwitchStream(address); break;
        case 6: m_handle->StartInstantReplay(12, 3, address); break;
        case 7: m_handle->CloseWindow(12, 3); break;
        case 8: m_handle->StopWindow(12, 3, true); break;
        case 9: m_handle->SeekWindow(12, 3, 40); break;
        case 10: QCOMPARE(Click(address), 0); break;
        case 11:
            m_store.store->SetChannelRecording("12:3", true);
            QCOMPARE(Click(address), 0);
            break;
        case 12: QVERIFY(m_handle->CaptureWindow(address, QStringLiteral("/tmp/x.bmp"), 1)); break;
        case 13: m_handle->OpenWindowAudio(w); break;
        case 14: m_handle->CloseWindowAudio(w); break;
        case 15: m_handle->SetDecodeVolume(w, 9); break;
        case 16: m_handle->GetDecodeVolume(w); break;
        case 17: QVERIFY(m_handle->SetVideoEffect(10, 20, 30, 40)); break;
        case 18: m_handle->ResetVideoEffect(w); break;
        case 19:
            m_handle->StartTalk(12, 3);
            QCOMPARE(m_ctx->nTalkDevId.load(), 12);
            break;
        case 20:
            m_handle->StopTalk(12);
            QCOMPARE(m_ctx->nTalkDevId.load(), 0);
            break;
        case 21: m_handle->SetUpgradeStatus(true); break;
        case 22:
            // The device-screen channel is the one after the device's own channels.
            m_store.SetLogin(12, 77, 2);
            OpenLive(12, 16, address);
            m_handle->OnMouseMsg(address, 513, 7, 100, 50, 400, 300);
            break;
        case 23:
            w->Reset();
            m_handle->LogoutDevice(12);
            break;
        case 24:
            w->Reset();
            m_handle->CloseDeviceAndLogout(12, 8, 9);
            break;
        }
        QVERIFY(!m_window.posted.isEmpty());
        const Inner_Msg_t m = m_window.posted.at(0);
        QCOMPARE(m.code, code);
        QCOMPARE(m.kind, kind);
        Inner_Msg_t expected;
        expected.code = code;
        expected.kind = kind;
        expected.seqId = kind == 0 ? m.seqId : 0;
        for (int i = 0; i + 1 < fields.size(); i += 2)
            expected.SetIntAt(fields.at(i), fields.at(i + 1));
        for (int pos = 8; pos < 60; pos += 4)
            QCOMPARE(m.IntAt(pos) * 1000 + pos, expected.IntAt(pos) * 1000 + pos);
        QCOMPARE(m.IntAt(828), expected.IntAt(828));
    }

    void ptzTable_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("f20");
        QTest::addColumn<int>("f24");
        QTest::addColumn<int>("f48");
        QTest::newRow("up pressed") << 0 << 0 << 0 << 259 << 0 << 6 << 0;
        QTest::newRow("down-right released") << 35 << 1 << 0 << 259 << 35 << 6 << 1;
        QTest::newRow("zoom") << 4 << 0 << 0 << 260 << 4 << 6 << 0;
        QTest::newRow("preset call pressed") << 11 << 0 << 0 << 261 << 11 << 21 << 0;
        QTest::newRow("preset call released") << 11 << 1 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("cruise") << 14 << 1 << 0 << 261 << 14 << 22 << 1;
        QTest::newRow("aux on") << 15 << 1 << 0 << 261 << 54 << 23 << 0;
        QTest::newRow("aux 2 off") << 16 << 0 << 0 << 261 << 53 << 2 << 0;
        QTest::newRow("pan start") << 40 << 0 << 0 << 261 << 40 << 0 << 0;
        QTest::newRow("pan running") << 40 << 0 << 4 << 261 << 41 << 0 << 0;
        QTest::newRow("scan") << 44 << 0 << 0 << 261 << 44 << 1 << 0;
        QTest::newRow("scan running") << 44 << 0 << 1 << 261 << 45 << 1 << 0;
        QTest::newRow("pattern running") << 48 << 0 << 2 << 261 << 49 << 1 << 0;
        QTest::newRow("outside the table") << 12 << 0 << 0 << 0 << 0 << 0 << 0;
    }
    void ptzTable()
    {
        QFETCH(int, command);
        QFETCH(int, value);
        QFETCH(int, running);
        QFETCH(int, code);
        QFETCH(int, f20);
        QFETCH(int, f24);
        QFETCH(int, f48);
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 1007);
        m_ctx->nActiveLiveWnd[1] = 7;
        m_ctx->nPtzSpeed[1] = 6;
        m_ctx->nPresetNo = 21;
        m_ctx->nCruiseNo = 22;
        m_ctx->nAuxValue = 23;
        PTZ_STATE ptz;
        ptz.Function = running;
        m_store.store->SetPtzState("12:3", ptz);
        m_handle->PtzControl(1, command, value, 0);
        if (code == 0) {
            QVERIFY(m_window.posted.isEmpty());
            return;
        }
        QCOMPARE(m_window.posted.size(), 1);
        const Inner_Msg_t& m = m_window.posted.at(0);
        QCOMPARE(m.code, code);
        QCOMPARE(m.IntAt(40), 12);
        QCOMPARE(m.IntAt(16), 3);
        QCOMPARE(m.IntAt(20), f20);
        QCOMPARE(m.IntAt(24), f24);
        QCOMPARE(m.IntAt(48), f48);
        // No active window: nothing.
        m_window.posted.clear();
        m_ctx->nActiveLiveWnd[1] = -1;
        m_handle->PtzControl(1, command, value, 0);
        QVERIFY(m_window.posted.isEmpty());
    }

    // Logging out a device with video closes it with one 154; the 206 follows the reply.
    void logoutPaths()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 1);
        OpenLive(12, 4, 2);
        OpenLive(12, 5, 3);
        m_handle->LogoutDeviceKeepOrg(12);
        QCOMPARE(m_window.CodeList(), (QList<int>{154, 353}));
        const Inner_Msg_t close = m_window.posted.at(0);
        QCOMPARE(close.IntAt(16), 1);
        m_window.posted.clear();
        Reply(m_handle.get(), close, 0);
        QCOMPARE(m_window.CodeList(), QList<int>{206});
        m_window.posted.clear();
        m_handle->LogoutDeviceKeepOrg(12);
        QCOMPARE(m_window.CodeList(), (QList<int>{219, 353}));
        // Not logged in: still stops the talk.
        m_window.posted.clear();
        m_store.SetLogin(12, 0, 3);
        m_handle->LogoutDevice(12);
        QCOMPARE(m_window.CodeList(), QList<int>{353});
    }

    // Each road of the operator that ends a device's session tells every window kind of the
    // device to wait for its next login; a delete is told by the organisation service instead.
    void endedSessionsTellTheWindows_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("told");
        QTest::newRow("log out") << "logout" << true;
        QTest::newRow("tree log out") << "keeporg" << true;
        QTest::newRow("restart") << "restart" << true;
        QTest::newRow("new login") << "newlogin" << true;
        QTest::newRow("delete") << "delete" << false;
    }
    void endedSessionsTellTheWindows()
    {
        QFETCH(QString, road);
        QFETCH(bool, told);
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 1);
        m_window.notes.clear();
        if (road == "logout")
            m_handle->LogoutDevice(12);
        else if (road == "keeporg")
            m_handle->LogoutDeviceKeepOrg(12);
        else if (road == "restart")
            m_handle->RestartDevice(12);
        else if (road == "newlogin")
            m_handle->EndWorkForNewLogin(12);
        else
            m_handle->CloseDeviceAndLogout(12, 77, 0);
        QCOMPARE(m_window.notes,
                 told ? QStringList{QStringLiteral("12 %1").arg(int(CDeviceWindowNote::kLoggedOut))} : QStringList());
    }

    // A logout of a device stops its talk (353 for it, as the module wants); a talk with another
    // device runs on in the module, and so it stays recorded with the page it belongs to, for the
    // stop that page's close sends.
    void logoutKeepsAnotherDevicesTalk()
    {
        m_handle->StartTalk(12, 2, 1);
        QCOMPARE(m_ctx->nTalkDevId.load(), 12);
        QCOMPARE(m_ctx->nTalkScreen.load(), 1);
        m_store.SetLogin(10, 0, 3);
        m_handle->LogoutDevice(10);
        QCOMPARE(m_window.CodeList(), (QList<int>{352, 353}));
        QCOMPARE(m_window.posted.last().deviceId, 10);
        QCOMPARE(m_ctx->nTalkDevId.load(), 12);
        QCOMPARE(m_ctx->nTalkScreen.load(), 1);
        m_handle->LogoutDevice(12);
        QCOMPARE(m_window.posted.last().deviceId, 12);
        QCOMPARE(m_ctx->nTalkDevId.load(), 0);
        QCOMPARE(m_ctx->nTalkScreen.load(), -1);
    }

    // The talk record has one writer and the window hears of each change, so that what shows a
    // running talk follows it: a start, and every way a talk ends (a stop, its device's logout or
    // removal, a refused start, its device lost). A refused start of an earlier talk leaves a later
    // one recorded, and so does the loss of another device. A talk its device's loss ended is told
    // to the operator (a notice and the operation log), as nothing else shows it.
    void talkRecordFollowsTheTalk_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<int>>("sent"); // after the start (352)
        QTest::addColumn<int>("talking");     // afterwards
        QTest::newRow("stop") << "stop" << QList<int>{353} << 0;
        QTest::newRow("logout") << "logout" << QList<int>{353} << 0;
        QTest::newRow("removed") << "removed" << QList<int>{353, 206} << 0;
        QTest::newRow("another removed") << "another removed" << QList<int>{206} << 12;
        QTest::newRow("refused") << "refused" << QList<int>{} << 0;
        QTest::newRow("earlier start refused") << "earlier refused" << QList<int>{353, 352} << 10;
        QTest::newRow("another device lost") << "lost" << QList<int>{206, 101} << 12;
        QTest::newRow("its device lost") << "own lost" << QList<int>{206, 101} << 0;
    }
    void talkRecordFollowsTheTalk()
    {
        QFETCH(QString, end);
        QFETCH(QList<int>, sent);
        QFETCH(int, talking);
        m_handle->StartTalk(12, 2, 1);
        QCOMPARE(m_ctx->nTalkDevId.load(), 12);
        QCOMPARE(m_window.talkChanges, 1);
        const Inner_Msg_t start = m_window.posted.last();
        m_window.posted.clear();
        m_window.talkChanges = 0;
        auto refuse = [this](const Inner_Msg_t& request) {
            Inner_Msg_t reply = request;
            reply.kind = MSG_KIND_REPLY;
            reply.result = -3;
            m_handle->OnLogicMsgAck(request, reply);
        };
        if (end == "stop") {
            m_handle->StopTalk(12);
        } else if (end == "logout") {
            m_store.SetLogin(12, 0, 3);
            m_handle->LogoutDevice(12);
        } else if (end == "removed") {
            m_handle->CloseDeviceAndLogout(12, 112, 1);
        } else if (end == "another removed") {
            m_handle->CloseDeviceAndLogout(10, 110, 1);
        } else if (end == "refused") {
            refuse(start);
        } else if (end == "earlier refused") {
            m_handle->StopTalk(12);
            m_handle->StartTalk(10, 2, 1);
            refuse(start);
        } else {
            const int lost = end == "lost" ? 10 : 12;
            m_store.SetLogin(lost, 0, 3);
            m_handle->OnLogicMsgNotify(
                InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, lost, 100 + lost}));
        }
        const QStringList told = m_window.calls.filter(QStringLiteral("The talk with"));
        if (end == "own lost") {
            QCOMPARE(told.size(), 2);
            QVERIFY2(told.filter(QRegularExpression(QStringLiteral("^tip "))).size() == 1, qPrintable(told.join('|')));
            QVERIFY2(told.filter(QRegularExpression(QStringLiteral("^oplog "))).size() == 1,
                     qPrintable(told.join('|')));
        } else {
            QVERIFY2(told.isEmpty(), qPrintable(told.join('|')));
        }
        QCOMPARE(m_window.CodeList(), sent);
        QCOMPARE(m_ctx->nTalkDevId.load(), talking);
        QCOMPARE(m_ctx->nTalkScreen.load(), talking == 0 ? -1 : 1);
        // One notice per change of the talking device (the earlier-refused row changes twice).
        QCOMPARE(m_window.talkChanges, talking == 12 ? 0 : (end == "earlier refused" ? 2 : 1));
    }

    // A restart of a device without video is one 219; with video the windows close first and the
    // 219 (not a plain logout) follows a successful close, none a failed one.
    void restartPaths_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("closeResult");
        QTest::addColumn<QList<int>>("first");
        QTest::addColumn<QList<int>>("afterReply");
        QTest::newRow("no video") << false << 0 << QList<int>{219, 353} << QList<int>{};
        QTest::newRow("video, closed") << true << 0 << QList<int>{154, 353} << QList<int>{219};
        QTest::newRow("video, close failed") << true << -1 << QList<int>{154, 353} << QList<int>{};
    }
    void restartPaths()
    {
        QFETCH(bool, video);
        QFETCH(int, closeResult);
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, afterReply);
        m_store.SetLogin(12, 77, 2);
        if (video)
            OpenLive(12, 3, 1);
        m_window.posted.clear();
        m_handle->RestartDevice(12);
        QCOMPARE(m_window.CodeList(), first);
        QCOMPARE(m_window.posted.at(0).IntAt(40), 12);
        const Inner_Msg_t sent = m_window.posted.at(0);
        m_window.posted.clear();
        if (video) {
            QCOMPARE(sent.IntAt(16), 2);
            Reply(m_handle.get(), sent, closeResult);
            QCOMPARE(m_window.CodeList(), afterReply);
            if (!afterReply.isEmpty())
                QCOMPARE(m_window.posted.at(0).IntAt(40), 12);
        }
        // A device that is not logged in is left alone.
        m_window.posted.clear();
        m_store.SetLogin(12, 0, 3);
        m_handle->RestartDevice(12);
        QCOMPARE(m_window.CodeList(), QList<int>{353});
    }

    // A tour that turns onto a channel of a device the operator logged out or restarted leaves it
    // logged out: its window keeps the channel and says so, and nothing is posted. A device that
    // dropped, was never logged in, or that the operator logs in again (or opens himself) is as
    // before: the tour logs in one that is not logged in, and waits for one that drops.
    void tourHoldsTheOperatorsLogout_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("playType");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<bool>("waits"); // the window keeps the channel and says "logged out"
        const int tour = PLAY_TYPE_TOUR;
        QTest::newRow("never logged in") << "never" << tour << QList<int>{202} << false;
        QTest::newRow("dropped") << "dropped" << tour << QList<int>{} << false;
        QTest::newRow("logged out") << "logout" << tour << QList<int>{} << true;
        QTest::newRow("logged out, group kept") << "logout keep" << tour << QList<int>{} << true;
        QTest::newRow("restarted") << "restart" << tour << QList<int>{} << true;
        QTest::newRow("logout not through yet") << "logout pending" << tour << QList<int>{} << true;
        QTest::newRow("logged out, login asked and failed") << "login failed" << tour << QList<int>{202} << false;
        QTest::newRow("logged out, in again, dropped") << "in again, dropped" << tour << QList<int>{} << false;
        QTest::newRow("logged out, in again by the module") << "in again" << tour << QList<int>{160} << false;
        QTest::newRow("logged out, the operator opens it")
            << "logout" << int(PLAY_TYPE_TREE) << QList<int>{202} << false;
    }
    void tourHoldsTheOperatorsLogout()
    {
        QFETCH(QString, before);
        QFETCH(int, playType);
        QFETCH(QList<int>, sent);
        QFETCH(bool, waits);
        if (before == "dropped") {
            m_store.SetLogin(12, 0, DEVICE_STATE_RELOGIN);
        } else if (before != "never") {
            m_store.SetLogin(12, 77, DEVICE_STATE_LOGGED_IN);
            if (before == "restart")
                m_handle->RestartDevice(12);
            else if (before == "logout keep")
                m_handle->LogoutDeviceKeepOrg(12);
            else
                m_handle->LogoutDevice(12);
            if (before != "logout pending")
                m_store.SetLogin(12, 0, DEVICE_STATE_LOGGED_OUT); // as the login module leaves it
            if (before == "login failed") {
                m_handle->LoginDevice(12);
                Reply(m_handle.get(), m_window.Codes(InnerMsgCode::kLoginDevice).last(), -3);
            } else if (before.startsWith("in again")) {
                m_store.SetLogin(12, 78, DEVICE_STATE_LOGGED_IN);
                m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, 12}));
                if (before == "in again, dropped")
                    m_store.SetLogin(12, 0, DEVICE_STATE_RELOGIN);
            }
        }
        m_window.posted.clear();
        m_window.calls.clear();

        m_handle->OpenRealPlay(12, 4, 2, 3, playType, 1);
        QCOMPARE(m_window.CodeList(), sent);
        const CPlayWndInfo* w = Live(3);
        const QString loggedOut = T(
            QStringLiteral("Tip.Device logged out: the window plays again once it is logged in."));
        QCOMPARE(m_window.calls.contains(QStringLiteral("message 3 0 ") + loggedOut), waits);
        QCOMPARE(w->bReconnect, waits);
        QCOMPARE(w->nLoggedOutLogin, waits ? 77 : 0);
        if (waits) {
            QCOMPARE(w->nDevId, 12);
            QCOMPARE(w->nChannel, 4);
            QCOMPARE(w->nStreamType, 2);
            QCOMPARE(w->nPlayStatus, 1);
            QCOMPARE(w->nPlayType, int(PLAY_TYPE_TOUR));
            QVERIFY(m_window.calls.contains(QStringLiteral("reconnect")));
            QCOMPARE(m_handle->DeferredCount(), 0);
        }
    }

    // A lost connection logs the device out, tells the router, and leaves the live page's windows
    // (the operator's and the tour's) waiting for the device.
    void disconnect()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 1002);
        OpenLive(12, 4, 5);
        m_handle->OpenRealPlay(12, 5, 1, 6, PLAY_TYPE_TOUR, 0);
        CHANNEL_LIVE_STATE opening; // a tree open under way when the session goes
        opening.OpenGate = 0;
        opening.OpenTaker = 7;
        m_store.store->SetChannelState("12:6", opening);
        m_window.posted.clear();
        m_window.calls.clear(); // what the opens said; the disconnect's own calls follow
        m_store.SetLogin(12, 0, 0);
        Inner_Msg_t n;
        n.code = NOTIFY_LOGIN_STATE;
        n.kind = MSG_KIND_NOTIFY;
        n.deviceId = 12;
        n.value = 4321;
        m_handle->OnLogicMsgNotify(n);
        QCOMPARE(m_window.CodeList(), (QList<int>{206, 101}));
        const Inner_Msg_t& logout = m_window.posted.at(0);
        QCOMPARE(logout.IntAt(40), 12);
        QCOMPARE(logout.IntAt(44), 4321);
        QCOMPARE(logout.IntAt(20), 16);
        QCOMPARE(m_window.posted.at(1).IntAt(40), 12);
        // That open will not answer: its gate opens with the session's end.
        CHANNEL_LIVE_STATE gate;
        QVERIFY(m_store.store->GetChannelState("12:6", &gate));
        QCOMPARE(gate.OpenGate, 1);
        for (int address : {1002, 5, 6})
            QVERIFY(Live(address)->bReconnect);
        QCOMPARE(Live(6)->nPlayType, int(PLAY_TYPE_TOUR));
        QCOMPARE(m_window.calls.filter(QStringLiteral("reconnect")).size(), 3);
        QVERIFY(m_window.calls.contains(QStringLiteral("refresh 1002 1 0")));
        // The waiting windows say why they went blank.
        const QString offline = T(QStringLiteral("Tip.Device offline: the window opens again when it is back."));
        for (int address : {1002, 5, 6})
            QVERIFY(m_window.calls.contains(QStringLiteral("message %1 0 ").arg(address) + offline));
        QVERIFY(m_window.calls.contains(QStringLiteral("logout 12 0")));
        // A failed open of a waiting window keeps it; of another one resets it.
        InnerMsgCodec::OpenResult open;
        open.deviceId = 12;
        open.channel = 3;
        open.result = -3;
        open.windowCode = 1002;
        open.family = PLAY_TYPE_TREE;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(open));
        QCOMPARE(Live(1002)->nPlayStatus, 1);
        open.channel = 5;
        open.windowCode = 6;
        open.family = PLAY_TYPE_TOUR;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(open));
        QCOMPARE(Live(6)->nPlayStatus, 1);
        m_store.SetLogin(10, 55, 2);
        OpenLive(10, 2, 7);
        open.deviceId = 10;
        open.channel = 2;
        open.windowCode = 7;
        open.family = PLAY_TYPE_TREE;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(open));
        QCOMPARE(Live(7)->nPlayStatus, 0);
        QCOMPARE(m_window.calls.filter(QStringLiteral("message 7 0")).size(), 1);
        // The waiting window's stream is back: its notice goes with the wait.
        m_window.calls.clear();
        open.deviceId = 12;
        open.channel = 3;
        open.result = 0;
        open.windowCode = 1002;
        open.family = PLAY_TYPE_TREE;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(open));
        QVERIFY(!Live(1002)->bReconnect);
        QCOMPARE(m_window.calls.filter(QStringLiteral("message 1002 ")),
                 QStringList{QStringLiteral("message 1002 0 ")});
        // Logged in again: nothing is posted.
        m_window.posted.clear();
        m_store.SetLogin(12, 78, 2);
        m_handle->OnLogicMsgNotify(n);
        QVERIFY(m_window.posted.isEmpty());
    }

    // Recording state: the disk-full notice, and small files deleted only inside the record folder.
    // A recording is indexed up to where its pictures end, also one cut short by its disk (full, or
    // its file could not be written on); one with no picture that plays is named, not indexed.
    // (The pictures' times here are no times of the notice's clock: the row starts at the click.)
    void recordState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("size");    // bytes of junk, or
        QTest::addColumn<int>("seconds"); // seconds of a real MP4 recording
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("tip");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<bool>("refused"); // the index does not take the row
        QTest::addColumn<int>("end");      // of the index row
        QTest::addColumn<int>("logged");   // operation log lines
        const int failed = InnerMsgCodec::kRecordCloseWriteFailed;
        QTest::newRow("disk full, small file") << 2 << 500 << 0 << true << true << false << false << false << 0 << 1;
        QTest::newRow("stopped, pictures for 7 s")
            << 0 << 0 << 7 << true << false << true << true << false << 1007 << 0;
        QTest::newRow("stopped, no picture plays")
            << 0 << 3000 << 0 << true << false << true << false << false << 0 << 1;
        QTest::newRow("small file elsewhere") << 0 << 500 << 0 << false << false << true << false << false << 0 << 0;
        QTest::newRow("recording") << 1 << 0 << 7 << true << false << true << true << false << 1007 << 0;
        QTest::newRow("stopped, the index refuses")
            << 0 << 0 << 7 << true << false << true << true << true << 1007 << 1;
        QTest::newRow("disk full, pictures for 7 s")
            << 2 << 0 << 7 << true << true << true << true << false << 1007 << 1;
        QTest::newRow("write failed, pictures for 7 s")
            << failed << 0 << 7 << true << true << true << true << false << 1007 << 1;
        QTest::newRow("write failed, no picture plays")
            << failed << 3000 << 0 << true << true << true << false << false << 0 << 2;
        QTest::newRow("write failed, small file")
            << failed << 500 << 0 << true << true << false << false << false << 0 << 1;
    }
    void recordState()
    {
        QFETCH(int, state);
        QFETCH(int, size);
        QFETCH(int, seconds);
        QFETCH(bool, inFolder);
        QFETCH(bool, tip);
        QFETCH(bool, kept);
        QFETCH(bool, indexed);
        QFETCH(bool, refused);
        QFETCH(int, end);
        QFETCH(int, logged);
        m_indexRefuses = refused;
        QTemporaryDir records;
        QTemporaryDir elsewhere;
        m_ctx->strHandleRecordPath = records.path();
        const QString folder = inFolder ? records.path() : elsewhere.path();
        const QString file = folder + QStringLiteral("/rec.mp4");
        if (seconds > 0) {
            std::string why;
            QVERIFY2(recordingfixture::WriteRecording(file.toStdString(), 2, seconds, 1700000000000,
                                                      elsewhere.path().toStdString(), &why),
                     why.c_str());
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 2);
        InnerMsgCodec::RecordClosed n;
        n.deviceId = 12;
        n.channel = 3;
        n.reason = state;
        n.startTime = 1000;
        n.stopTime = 2000;
        n.fileName = "rec.mp4";
        n.folder = folder.toUtf8();
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
        QCOMPARE(m_window.calls.filter(QStringLiteral("tip ")).size(), tip ? 1 : 0);
        QCOMPARE(QFile::exists(file), kept);
        QCOMPARE(m_indexed.size(), indexed ? 1 : 0);
        // A file the index did not take, or that plays nothing, is named in the operation log; a
        // disk-full stop is said there too, naming the file when it kept it.
        const QStringList said = m_window.calls.filter(QStringLiteral("oplog "));
        QCOMPARE(said.size(), logged);
        if (logged > 0 && (state != InnerMsgCodec::kRecordCloseDiskFull || kept))
            QVERIFY2(said.last().contains(QDir::toNativeSeparators(file)), qPrintable(said.last()));
        if (indexed) {
            QCOMPARE(int(m_indexed.at(0).recordType), 4);
            QCOMPARE(m_indexed.at(0).fileSize, int(QFileInfo(file).size() / 1024));
            QCOMPARE(m_indexed.at(0).startTime, 1000);
            QCOMPARE(m_indexed.at(0).endTime, end);
            QCOMPARE(QByteArray(m_indexed.at(0).address), QByteArray("10.0.0.2"));
        }
        const bool recording = state == 1;
        QCOMPARE(m_store.store->IsChannelRecording("12:3"), recording);
        QCOMPARE(Live(2)->bLocalRecord, recording);
        QVERIFY(m_window.calls.contains(QStringLiteral("chimage 12 3 %1 0 0").arg(recording ? 3 : 2)));
    }

    // A recording's row spans what its file plays. The record click comes at 10.3 s (the notice
    // says the whole second 10), the first key frame 1.5 s later: the file's first picture is at
    // 11.8 s and its pictures play 7 s, so its row runs from 12 to 19, not from the click to when
    // the close was noticed. The same for a file that ends with a lost stream and for the next
    // one after its window plays again, one whose tab closed, one rotated, and ones the disk cut.
    void rowSpansWhatTheFilePlays_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("how");
        const QStringList hows = {QStringLiteral("stopped"),    QStringLiteral("dropped and resumed"),
                                  QStringLiteral("tab closed"), QStringLiteral("rotated"),
                                  QStringLiteral("disk full"),  QStringLiteral("write failed")};
        for (int format : {0, 1, 2})
            for (const QString& how : hows)
                QTest::addRow("%s, %s",
                              format == 0       ? "raw"
                                  : format == 1 ? "avi"
                                                : "mp4",
                              qPrintable(how))
                    << format << how;
    }
    void rowSpansWhatTheFilePlays()
    {
        QFETCH(int, format);
        QFETCH(QString, how);
        const qint64 base = 1700000000;
        constexpr qint64 kFrameMs = 1000 / recordingfixture::kFps;
        constexpr int kSeconds = 7;
        QTemporaryDir records;
        RecordingInto(records.path());
        // One file: recorded from clickMs, its pictures from 1.5 s later, closed at closed.
        int files = 0;
        auto fileOf = [&](qint64 clickMs, qint64 closed, int reason) {
            const qint64 firstMs = clickMs + 1500;
            const QString name = QStringLiteral("12_Gate_3_%1.%2")
                                     .arg(++files)
                                     .arg(format == 0       ? "h264"
                                              : format == 1 ? "avi"
                                                            : "mp4");
            std::string why;
            if (!recordingfixture::WriteRecording(QFile::encodeName(records.filePath(name)).toStdString(), format,
                                                  kSeconds, firstMs, m_store.dir.path().toStdString(), &why))
                qWarning("%s", why.c_str());
            const InnerMsgCodec::RecordClosed n = ClosedIn(records.path(), name, reason, clickMs / 1000, closed);
            m_store.store->SetChannelRecording("12:3", reason == InnerMsgCodec::kRecordCloseRotation);
            m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
            Entered();
            return firstMs;
        };
        // The row of the index's last file against the pictures its file holds.
        auto checkRow = [&](qint64 firstMs) {
            QVERIFY(!m_indexed.isEmpty());
            const VG_Record_File_Info& r = m_indexed.last();
            const qint64 lastEndMs = firstMs + kSeconds * 1000; // the last picture shown to its end
            QVERIFY2(qAbs(qint64(r.startTime) * 1000 - firstMs) <= kFrameMs,
                     qPrintable(QStringLiteral("row from %1 s, first picture at %2 ms").arg(r.startTime).arg(firstMs)));
            QVERIFY2(qAbs(qint64(r.endTime) * 1000 - lastEndMs) <= kFrameMs,
                     qPrintable(QStringLiteral("row to %1 s, pictures to %2 ms").arg(r.endTime).arg(lastEndMs)));
        };
        const qint64 click = base * 1000 + 10300;
        if (how == QLatin1String("stopped")) {
            checkRow(fileOf(click, base + 19, InnerMsgCodec::kRecordCloseAsked));
        } else if (how == QLatin1String("dropped and resumed")) {
            // The loss is noticed 5 s after the last picture.
            const qint64 firstMs = fileOf(click, base + 24, InnerMsgCodec::kRecordCloseStreamLost);
            checkRow(firstMs);
            CPlayWndInfo* w = Live(3007);
            QVERIFY(w->bLocalRecord);
            // The gap starts where the pictures end.
            QCOMPARE(w->nRecordGapFrom, qint64(m_indexed.last().endTime));
            StreamBroke(12, 3);
            OpenedAgain(12, 3, 3007);
            QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
            m_store.store->SetChannelRecording("12:3", true);
            Reply(m_handle.get(), m_window.Codes(InnerMsgCode::kStartRecord).at(0), 0);
            QVERIFY(w->bLocalRecord);
            // The next file: asked for when the window played again, at 30.3 s.
            checkRow(fileOf(base * 1000 + 30300, base + 39, InnerMsgCodec::kRecordCloseAsked));
            QCOMPARE(m_indexed.size(), 2);
        } else if (how == QLatin1String("tab closed")) {
            m_handle->CloseRealPlay(3007, PLAY_TYPE_TREE);
            QCOMPARE(Live(3007)->nPlayStatus, 0);
            checkRow(fileOf(click, base + 19, InnerMsgCodec::kRecordCloseAsked));
        } else if (how == QLatin1String("rotated")) {
            checkRow(fileOf(click, base + 19, InnerMsgCodec::kRecordCloseRotation));
            QVERIFY(Live(3007)->bLocalRecord);
        } else if (how == QLatin1String("disk full")) {
            checkRow(fileOf(click, base + 21, InnerMsgCodec::kRecordCloseDiskFull));
        } else {
            checkRow(fileOf(click, base + 21, InnerMsgCodec::kRecordCloseWriteFailed));
        }
        if (how != QLatin1String("dropped and resumed"))
            QCOMPARE(m_indexed.size(), 1);
    }

    // A recording whose path names another file at its close (another disk in the record disk's
    // place, holding an earlier copy of it): its row is entered from its recording times with what
    // the recording's own file holds, and the file at the path is neither judged nor removed, be it
    // small or holding a few seconds of pictures.
    void anotherFileAtItsPath_data()
    {
        QTest::addColumn<int>("copySeconds");
        QTest::newRow("a copy of its first bytes") << 0;
        QTest::newRow("a copy of its first pictures") << 2;
    }
    void anotherFileAtItsPath()
    {
        QFETCH(int, copySeconds);
        const qint64 base = 1700000000;
        QTemporaryDir records;
        RecordingInto(records.path());
        const QString name = QStringLiteral("12_Gate_3_1.avi");
        const QString path = records.filePath(name);
        if (copySeconds > 0) {
            std::string why;
            QVERIFY2(recordingfixture::WriteRecording(QFile::encodeName(path).toStdString(), 1, copySeconds,
                                                      base * 1000 + 1500, m_store.dir.path().toStdString(), &why),
                     why.c_str());
        } else {
            QFile small(path);
            QVERIFY(small.open(QIODevice::WriteOnly));
            QVERIFY(small.write(QByteArray(500, 'R')) == 500);
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray copy = f.readAll();
        f.close();
        InnerMsgCodec::RecordClosed n = ClosedIn(records.path(), name, InnerMsgCodec::kRecordCloseAsked, base,
                                                 base + 600);
        n.elsewhere = 1;
        n.heldKb = 9000;
        m_store.store->SetChannelRecording("12:3", false);
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
        QCOMPARE(m_indexed.size(), 1);
        const VG_Record_File_Info& r = m_indexed.last();
        QCOMPARE(QString::fromUtf8(r.filePath), path);
        QCOMPARE(qint64(r.startTime), base);
        QCOMPARE(qint64(r.endTime), base + 600);
        QCOMPARE(int(r.fileSize), 9000);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), copy);
        QVERIFY(Said(QStringLiteral("oplog")).filter(QStringLiteral("no picture")).isEmpty());
    }

    // Recordings stopped because the disk fell below the minimum: each is in the operation log
    // with its channel, the record folder, the minimum and what is free now (when it can be read).
    void diskFullStopIsLogged_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::newRow("free space read") << qint64(700 * 1024);
        QTest::newRow("free space unreadable") << qint64(-1);
    }
    void diskFullStopIsLogged()
    {
        QFETCH(qint64, free);
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 1002);
        Recording(12, 3, 1002);
        OpenLive(12, 4, 1003);
        Recording(12, 4, 1003);
        m_free = free;
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseDiskFull, 1700000000 - 10);
        FileClosed(12, 4, InnerMsgCodec::kRecordCloseDiskFull, 1700000000 - 10);
        QVERIFY(!Live(1002)->bLocalRecord && !Live(1003)->bLocalRecord);
        const QStringList logged = Said(QStringLiteral("oplog "));
        QCOMPARE(logged.size(), 2);
        const QString folder = QDir::toNativeSeparators(m_store.dir.path());
        const QString minimum = CFreeSpaceRule::SizeText(1024 * 1024);
        for (int i = 0; i < 2; ++i) {
            const QString& line = logged[i];
            QVERIFY2(line.contains(m_store.store->GetDeviceTitle(12)) && line.contains(folder)
                         && line.contains(QStringLiteral("below the %1 kept free").arg(minimum))
                         && (free < 0
                                 ? line.contains(QStringLiteral("cannot be read"))
                                 : line.contains(QStringLiteral("(%1 free now)").arg(CFreeSpaceRule::SizeText(free)))),
                     qPrintable(line));
        }
        QVERIFY(logged[0] != logged[1]); // each names its own channel
    }

    // Manual recording: no folder, a disk at its minimum (with overwriting on, the cleanup runs
    // and the recording starts once it made room; otherwise refused and told why), and room.
    void manualRecord_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<qint64>("freed");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("cleanups");
        constexpr qint64 kMb = 1024 * 1024;
        QTest::newRow("no folder") << false << qint64(1) << false << qint64(0) << -1 << 0;
        QTest::newRow("unreadable") << true << qint64(-1) << true << qint64(0) << -2 << 0;
        QTest::newRow("full, no cover") << true << kMb - 1 << false << 10 * kMb << -2 << 0;
        QTest::newRow("full, cover, room made") << true << qint64(1024) << true << 10 * kMb << 0 << 1;
        QTest::newRow("full, cover, nothing to remove") << true << qint64(1024) << true << qint64(0) << -2 << 1;
        QTest::newRow("in the margin, cover") << true << kMb << true << qint64(0) << 0 << 1;
        QTest::newRow("room") << true << 2 * kMb << false << qint64(0) << 0 << 0;
    }
    void manualRecord()
    {
        QFETCH(bool, folder);
        QFETCH(qint64, free);
        QFETCH(bool, cover);
        QFETCH(qint64, freed);
        QFETCH(int, result);
        QFETCH(int, cleanups);
        m_ctx->strHandleRecordPath = folder ? m_store.dir.path() : QString();
        m_ctx->bIsCover = cover;
        m_free = free;
        m_freed = freed;
        m_store.SetLogin(12, 77, 2);
        m_store.store->SetChannelRecording("12:3", false);
        OpenLive(12, 3, 3007);
        QCOMPARE(Click(3007), result);
        QCOMPARE(m_cleanups, cleanups);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), result == 0 ? 1 : 0);
        if (result == 0)
            QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).at(0).contextId, 3007);
        QCOMPARE(m_window.calls.filter(QStringLiteral("box ")).size(), result == -2 ? 1 : 0);
        // The words say what happened: nothing was stopped.
        QCOMPARE(m_window.calls.filter(QStringLiteral("stoped")).size(), 0);
    }
    // The record button shows what the module answers; clicks while an answer is awaited change
    // nothing, so a second click cannot stop a recording that has not started; without the backup
    // right nothing is asked of the module.
    void recordButtonFollowsTheModule()
    {
        m_ctx->strHandleRecordPath = m_store.dir.path();
        m_free = 100 * 1024 * 1024;
        m_store.SetLogin(12, 77, 2);
        m_store.store->SetChannelRecording("12:3", false);
        OpenLive(12, 3, 3007);
        QCOMPARE(Click(3007), 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        const Inner_Msg_t start = m_window.Codes(InnerMsgCode::kStartRecord).at(0);
        QVERIFY(m_handle->RecordRequestPending(3007));
        QCOMPARE(Click(3007), 0); // answer still awaited
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStopRecord).size(), 0);

        struct Step
        {
            int code;
            int result;
            bool recordingAfter;
        };
        // Start answered, stop answered, a start the module refuses.
        const Step steps[] = {{157, 0, true}, {158, 0, false}, {157, -1, false}};
        Inner_Msg_t request = start;
        for (const Step& s : steps) {
            if (s.code != request.code) {
                QCOMPARE(Click(3007), 0);
                QCOMPARE(m_window.Codes(s.code).isEmpty(), false);
                request = m_window.Codes(s.code).last();
            }
            m_store.store->SetChannelRecording("12:3", s.recordingAfter); // what the module did
            m_window.calls.clear();
            Reply(m_handle.get(), request, s.result);
            QVERIFY(!m_handle->RecordRequestPending(3007));
            QVERIFY(m_window.calls.contains(QStringLiteral("btnstate 3007 1 %1").arg(s.recordingAfter ? 1 : 0)));
            QCOMPARE(Live(3007)->bLocalRecord, s.recordingAfter);
        }

        // An answer that never comes blocks the button for a while only.
        qint64 now = 5000;
        m_handle->SetClock([&now] { return now; });
        m_window.posted.clear();
        QCOMPARE(Click(3007), 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        now += 60;
        QCOMPARE(Click(3007), 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 2);

        // No backup right: refused before anything is sent.
        m_ctx->bAdministrator = false;
        m_ctx->mapChannelRight.insert(QStringLiteral("12:3"), QString::number(CHANNEL_RIGHT_PREVIEW));
        now += 60;
        m_window.posted.clear();
        QCOMPARE(Click(3007), -3);
        QVERIFY(m_window.posted.isEmpty());
    }

    // The real disk probe: a record folder a new installation has not made yet is made, not
    // taken for a full disk.
    void manualRecordMakesMissingFolder()
    {
        m_handle.reset(new CDeviceHandle(&m_window, m_store.store.get(), m_ctx));
        m_handle->SetIndexWriter([this](const VG_Record_File_Info& r) {
            m_indexed.append(r);
            return true;
        });
        m_handle->SetCleanupStarter([this] { ++m_cleanups; });
        m_handle->LocalFiles().SetMinimumFree([] { return qint64(1024 * 1024); }, 0);
        const QString folder = m_store.dir.filePath(QStringLiteral("not/made/yet"));
        QVERIFY(!QFileInfo::exists(folder));
        m_ctx->strHandleRecordPath = folder;
        m_store.SetLogin(12, 77, 2);
        m_store.store->SetChannelRecording("12:3", false);
        OpenLive(12, 3, 3007);
        QCOMPARE(Click(3007), 0);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        QCOMPARE(m_window.calls.filter(QStringLiteral("box ")).size(), 0);
    }

    void pictureSaved()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shot.jpg"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'p'));
        f.close();
        InnerMsgCodec::TipText n;
        n.deviceId = 12;
        n.channel = 3;
        n.reason = 17;
        n.when = 1234;
        n.text = file.toUtf8();
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
        QCOMPARE(m_indexed.size(), 1);
        QCOMPARE(int(m_indexed.at(0).picture), 1);
        QCOMPARE(int(m_indexed.at(0).recordType), 11);
        QCOMPARE(m_indexed.at(0).fileSize, 4);
        QCOMPARE(QByteArray(m_indexed.at(0).filePath), file.toUtf8());
        QVERIFY(m_window.calls.filter(QStringLiteral("oplog ")).isEmpty());
        m_indexRefuses = true;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
        QCOMPARE(m_window.calls.filter(QStringLiteral("oplog ")).size(), 1);
        QVERIFY(m_window.calls.filter(QStringLiteral("oplog ")).first().contains(QDir::toNativeSeparators(file)));
        m_indexed.removeLast();
        n.result = -1;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
        n.result = 0;
        n.deviceId = 999;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        Entered();
        QCOMPARE(m_indexed.size(), 1);
    }

    // A stalled live stream greys its windows with the stream failure text instead of leaving
    // them plain; the stream flowing again takes both back. Other channels are untouched.
    void stalledStreamSaysSo()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 1002);
        OpenLive(12, 4, 5);
        m_window.calls.clear();
        Inner_Msg_t n;
        n.code = NOTIFY_STREAM_STALLED;
        n.kind = MSG_KIND_NOTIFY;
        n.deviceId = 12;
        n.value = 3;
        m_handle->OnLogicMsgNotify(n);
        const QString failed = T(QStringLiteral("toolFuction.Rtsp error!"));
        QCOMPARE(m_window.calls,
                 (QStringList{QStringLiteral("refresh 1002 1 0"), QStringLiteral("message 1002 0 ") + failed}));
        m_window.calls.clear();
        n.code = NOTIFY_STREAM_RESUMED;
        m_handle->OnLogicMsgNotify(n);
        QCOMPARE(m_window.calls, (QStringList{QStringLiteral("refresh 1002 0 0"), QStringLiteral("message 1002 0 ")}));

        // A stream that has sent nothing since its open is still connecting: no error text.
        m_window.calls.clear();
        InnerMsgCodec::StreamNotice first;
        first.code = NOTIFY_STREAM_STALLED;
        first.deviceId = 12;
        first.channel = 3;
        first.connecting = 1;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(first));
        QCOMPARE(m_window.calls,
                 (QStringList{QStringLiteral("refresh 1002 1 0"),
                              QStringLiteral("message 1002 0 ") + T(QStringLiteral("Main.Connecting device now"))}));

        // A stream that stalls or breaks because its device is gone says the device is offline.
        const QString offline = T(QStringLiteral("Tip.Device offline: the window opens again when it is back."));
        m_store.SetLogin(12, 0, 3);
        for (int code : {NOTIFY_STREAM_STALLED, NOTIFY_STREAM_BROKEN}) {
            m_window.calls.clear();
            first.code = code;
            first.connecting = 0;
            m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(first));
            QVERIFY2(m_window.calls.contains(QStringLiteral("message 1002 0 ") + offline),
                     qPrintable(m_window.calls.join('|')));
            QVERIFY(!m_window.calls.contains(QStringLiteral("message 1002 0 ") + failed));
        }

        // A device that refused its login (a new password after a reboot) says the refusal
        // instead: the window of a tour's turn hears of it only through its stream.
        m_store.store->UpdateDevice(12, [](DEVICE_INFO& d) { d.OnlineState = ONLINE_STATE_WRONG_PASSWORD; });
        const QString refused = CDeviceWindowNote::Text(CDeviceWindowNote::kRefused);
        for (int code : {NOTIFY_STREAM_STALLED, NOTIFY_STREAM_BROKEN}) {
            m_window.calls.clear();
            first.code = code;
            m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(first));
            QVERIFY2(m_window.calls.contains(QStringLiteral("message 1002 0 ") + refused),
                     qPrintable(m_window.calls.join('|')));
            QVERIFY(!m_window.calls.contains(QStringLiteral("message 1002 0 ") + offline));
        }
    }

    // A broken stream blanks every window of the channel; a window of the live page, the
    // operator's or a tour's, keeps its channel and waits for the reconnect step.
    void streamFailureOnScreen2()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 2004);
        OpenLive(12, 3, 4);
        Live(4)->nDevId = 10; // screen 0 shows another device
        m_handle->OpenRealPlay(12, 3, 1, 3007, PLAY_TYPE_TOUR, 0);
        m_window.calls.clear();
        Inner_Msg_t n;
        n.code = NOTIFY_STREAM_BROKEN;
        n.deviceId = 12;
        n.value = 3;
        m_handle->OnLogicMsgNotify(n);
        // The broken window keeps its channel, shows the broken-stream state and waits for the
        // reconnect step; the window of the other device is untouched.
        QVERIFY(m_window.calls.contains(QStringLiteral("refresh 2004 1 0")));
        QVERIFY(std::any_of(m_window.calls.cbegin(), m_window.calls.cend(), [](const QString& c) {
            return c.startsWith(QStringLiteral("message 2004 0 ")) && c.size() > 15;
        }));
        QVERIFY(m_window.calls.contains(QStringLiteral("reconnect")));
        QVERIFY(!m_window.calls.contains(QStringLiteral("reset 2004 0")));
        QVERIFY(!m_window.calls.contains(QStringLiteral("reset 4 0")));
        QCOMPARE(Live(2004)->nPlayStatus, 1);
        QVERIFY(Live(2004)->bReconnect);
        QCOMPARE(Live(2004)->nChannel, 3);
        QCOMPARE(Live(4)->nPlayStatus, 1);
        QVERIFY(!Live(4)->bReconnect);
        // The tour window keeps the channel too, and waits with the broken stream's words.
        QVERIFY(!m_window.calls.contains(QStringLiteral("reset 3007 0")));
        QVERIFY(m_window.calls.contains(QStringLiteral("refresh 3007 1 0")));
        QCOMPARE(QList<int>({Live(3007)->nPlayStatus, Live(3007)->nDevId, Live(3007)->nChannel}),
                 QList<int>({1, 12, 3}));
        QVERIFY(Live(3007)->bReconnect);
        const QStringList treeSays = Said(QStringLiteral("message 2004 0 "));
        QCOMPARE(treeSays.size(), 1);
        QCOMPARE(Said(QStringLiteral("message 3007 0 ")),
                 QStringList{QStringLiteral("message 3007 0 ") + treeSays.first().mid(15)});
        QCOMPARE(m_window.calls.filter(QStringLiteral("reconnect")).size(), 1);
        // A window that shows the channel for another reason (an alarm) still closes.
        for (int address : {2004, 3007}) {
            Live(address)->nPlayType = PLAY_TYPE_ALARM;
            Live(address)->bReconnect = false;
        }
        m_window.calls.clear();
        m_handle->OnLogicMsgNotify(n);
        for (int address : {2004, 3007}) {
            QVERIFY(m_window.calls.contains(QStringLiteral("reset %1 0").arg(address)));
            QCOMPARE(Live(address)->nPlayStatus, 0);
        }
        QVERIFY(!m_window.calls.contains(QStringLiteral("reconnect")));
    }

    // An armed alarm's context is taken once, whatever follows it.
    void armedAlarmTakesItsContext()
    {
        HANDLE_CONTEXT ctx;
        ctx.alarm[0] = 12;
        const int id = m_ctx->AddHandleContext(ctx);
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(InnerMsgCodec::ArmingReport{id, 1}));
        HANDLE_CONTEXT left;
        QCOMPARE(m_ctx->TakeHandleContext(id, left), -1);
        QVERIFY(m_window.posted.isEmpty());
    }

    // An open the handle refuses (an open of that channel under way, the device not logged in)
    // leaves the window's own channel playing: nothing is closed for it.
    void refusedOpenKeepsTheWindow_data()
    {
        QTest::addColumn<bool>("openUnderWay");
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("open under way") << true << false;
        QTest::newRow("device logged out") << false << true;
        QTest::newRow("allowed") << false << false;
    }
    void refusedOpenKeepsTheWindow()
    {
        QFETCH(bool, openUnderWay);
        QFETCH(bool, loggedOut);
        m_store.SetLogin(10, 55, 2);
        m_store.SetLogin(12, 77, 2);
        OpenLive(10, 0, 5);
        CHANNEL_LIVE_STATE opening;
        opening.OpenGate = openUnderWay ? 0 : 1;
        m_store.store->SetChannelState("12:3", opening);
        if (loggedOut)
            m_store.SetLogin(12, 0, 0);
        m_handle->OpenRealPlay(12, 3, 1, 5, PLAY_TYPE_TREE, 0);
        const bool allowed = !openUnderWay && !loggedOut;
        QCOMPARE(m_window.Codes(InnerMsgCode::kCloseWindow).size(), allowed ? 1 : 0);
        QVERIFY(Live(5)->IsChannel(allowed ? 12 : 10, allowed ? 3 : 0));
        QCOMPARE(Live(5)->nPlayStatus, 1);
    }

    // A recording the operator started outlives its lost stream: the file closes, the window keeps
    // the recording (its button on) and starts a new file once it plays again, and the operation
    // log names the gap. Where the new file cannot start, the operator is told at once and the
    // operation log says why. A tour's window keeps it the same way while it holds the channel.
    void lostStreamRecordingGoesOn_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("moduleRecords");
        QTest::addColumn<int>("refusal"); // 0: it goes on
        QTest::addColumn<int>("opener");
        const int tree = PLAY_TYPE_TREE;
        QTest::newRow("goes on") << qint64(100 * 1024 * 1024) << true << true << 0 << tree;
        QTest::newRow("tour window, goes on") << qint64(100 * 1024 * 1024) << true << true << 0 << int(PLAY_TYPE_TOUR);
        QTest::newRow("disk full on return") << qint64(1024) << true << true << -2 << tree;
        QTest::newRow("right taken meanwhile") << qint64(100 * 1024 * 1024) << false << true << -3 << tree;
        QTest::newRow("no file can be made")
            << qint64(100 * 1024 * 1024) << true << false << CRecordResume::kModuleRefused << tree;
    }
    void lostStreamRecordingGoesOn()
    {
        QFETCH(qint64, free);
        QFETCH(bool, right);
        QFETCH(bool, moduleRecords);
        QFETCH(int, refusal);
        QFETCH(int, opener);
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        Live(3007)->nPlayType = opener;
        Recording(12, 3, 3007);
        const qint32 lost = 1700000000 - 75;
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseStreamLost, lost);
        StreamBroke(12, 3);
        CPlayWndInfo* w = Live(3007);
        QVERIFY(w->bReconnect);
        QVERIFY(w->bLocalRecord);
        QVERIFY2(!Said(QStringLiteral("btnstate 3007 1 0")).size(), qPrintable(m_window.calls.join('|')));
        QVERIFY(Said(QStringLiteral("tip ")).isEmpty());
        // The reconnect step's reopen does not start it: the stream is not back yet.
        m_handle->StartRecord(w);
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());

        m_free = free;
        if (!right) {
            m_ctx->bAdministrator = false;
            m_ctx->mapChannelRight.insert(QStringLiteral("12:3"), QString::number(CHANNEL_RIGHT_PREVIEW));
        }
        m_window.calls.clear();
        OpenedAgain(12, 3, 3007, opener);
        QVERIFY(!w->strTitle.isEmpty());
        const QString failed = T(QStringLiteral("Tip.The local recording of %1 could not go on after its stream came "
                                                "back: %2"))
                                   .arg(w->strTitle, T(QString::fromLatin1(CRecordResume::RefusalKey(refusal))));
        const bool checked = refusal == 0 || refusal == CRecordResume::kModuleRefused;
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), checked ? 1 : 0);
        if (checked) {
            const Inner_Msg_t start = m_window.Codes(InnerMsgCode::kStartRecord).at(0);
            QCOMPARE(start.contextId, 3007);
            QVERIFY(Said(QStringLiteral("oplog ")).isEmpty()); // nothing said before the answer
            m_store.store->SetChannelRecording("12:3", moduleRecords);
            Reply(m_handle.get(), start, moduleRecords ? 0 : -1);
        }
        const bool goesOn = refusal == 0;
        QCOMPARE(w->bLocalRecord, goesOn);
        QCOMPARE(w->nRecordGapFrom, qint64(0));
        QVERIFY(m_window.calls.contains(QStringLiteral("btnstate 3007 1 %1").arg(goesOn ? 1 : 0)));
        const QStringList logged = Said(QStringLiteral("oplog "));
        QCOMPARE(logged.size(), 1);
        if (goesOn) {
            const QString gap = T(QStringLiteral("Tip.The local recording of %1 goes on in a new file; its stream "
                                                 "was lost from %2 to %3."))
                                    .arg(w->strTitle, CTimeText::DateTime(lost), CTimeText::DateTime(1700000000));
            QVERIFY2(logged.first().endsWith(QLatin1Char(' ') + gap), qPrintable(logged.first()));
            QVERIFY(Said(QStringLiteral("tip ")).isEmpty());
        } else {
            QVERIFY2(logged.first().endsWith(QLatin1Char(' ') + failed), qPrintable(logged.first()));
            QCOMPARE(Said(QStringLiteral("tip ")), QStringList{QStringLiteral("tip ") + failed});
        }
    }

    // What the operator does to a recording that waits for its stream ends it for good: the
    // record button, stop all, a logout or restart of the device, closing the window. A file the
    // operator's own stop closed never starts again either.
    void operatorEndsAWaitingRecording_data()
    {
        QTest::addColumn<QString>("act");
        for (const char* act : {"record button", "stop all", "log out", "restart", "close", "stopped before"})
            QTest::newRow(act) << QString::fromLatin1(act);
    }
    void operatorEndsAWaitingRecording()
    {
        QFETCH(QString, act);
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        Recording(12, 3, 3007);
        const bool stoppedBefore = act == QLatin1String("stopped before");
        FileClosed(12, 3, stoppedBefore ? InnerMsgCodec::kRecordCloseAsked : InnerMsgCodec::kRecordCloseStreamLost,
                   1700000000 - 10);
        StreamBroke(12, 3);
        CPlayWndInfo* w = Live(3007);
        QCOMPARE(w->bLocalRecord, !stoppedBefore);
        if (act == QLatin1String("record button"))
            QCOMPARE(Click(3007), 0);
        else if (act == QLatin1String("stop all"))
            m_handle->StopRecordAll();
        else if (act == QLatin1String("log out"))
            m_handle->LogoutDevice(12);
        else if (act == QLatin1String("restart"))
            m_handle->RestartDevice(12);
        else if (act == QLatin1String("close"))
            m_handle->CloseRealPlay(3007, PLAY_TYPE_TREE);
        QVERIFY(!w->bLocalRecord);
        QCOMPARE(w->nRecordGapFrom, qint64(0));
        // Open again (a later login, or another channel in the window): no recording starts.
        if (act != QLatin1String("close")) {
            w->nLoggedOutLogin = 0;
            OpenedAgain(12, 3, 3007);
            QCOMPARE(w->nPlayStatus, 1);
        }
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());
        QVERIFY(Said(QStringLiteral("tip ")).isEmpty());
        QVERIFY(Said(QStringLiteral("oplog ")).isEmpty());
    }

    // The operator stops a recording while its start after a drop is not answered yet (its button
    // shows it on): the record button and stop all each send a stop behind that start, so the new
    // file ends at once; the button is off, and the answers that follow bring none of it back.
    void stopOvertakesAStartAfterADrop_data()
    {
        QTest::addColumn<bool>("stopAll");
        QTest::newRow("record button") << false;
        QTest::newRow("stop all") << true;
    }
    void stopOvertakesAStartAfterADrop()
    {
        QFETCH(bool, stopAll);
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        Recording(12, 3, 3007);
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseStreamLost, 1700000000 - 10);
        StreamBroke(12, 3);
        OpenedAgain(12, 3, 3007);
        CPlayWndInfo* w = Live(3007);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        const Inner_Msg_t start = m_window.Codes(InnerMsgCode::kStartRecord).at(0);
        QVERIFY(w->bLocalRecord);
        QVERIFY(m_handle->RecordRequestPending(3007));
        m_window.calls.clear();

        if (stopAll)
            m_handle->StopRecordAll();
        else
            QCOMPARE(Click(3007), 0);
        const QVector<Inner_Msg_t> stops = m_window.Codes(InnerMsgCode::kStopRecord);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(m_window.posted.last().code, int(InnerMsgCode::kStopRecord));
        InnerMsgCodec::ChannelRequest stop;
        QVERIFY(InnerMsgCodec::Decode(stops.at(0), &stop));
        QCOMPARE(stop.deviceId, 12);
        QCOMPARE(stop.channel, 3);
        QCOMPARE(stop.window, 3007);
        QVERIFY(!w->bLocalRecord);
        QCOMPARE(Said(QStringLiteral("btnstate 3007 1 ")), QStringList{QStringLiteral("btnstate 3007 1 0")});

        // The module made the file, then ended it: the answers come in that order.
        m_store.store->SetChannelRecording("12:3", true);
        Reply(m_handle.get(), start, 0);
        QVERIFY(!w->bLocalRecord);
        QCOMPARE(Said(QStringLiteral("btnstate 3007 1 ")).last(), QStringLiteral("btnstate 3007 1 0"));
        QVERIFY(m_handle->RecordRequestPending(3007)); // the stop is not answered yet
        m_store.store->SetChannelRecording("12:3", false);
        Reply(m_handle.get(), stops.at(0), 0);
        QVERIFY(!w->bLocalRecord);
        QCOMPARE(Said(QStringLiteral("btnstate 3007 1 ")).last(), QStringLiteral("btnstate 3007 1 0"));
        QVERIFY(!m_handle->RecordRequestPending(3007));
        QVERIFY(Said(QStringLiteral("tip ")).isEmpty());
        QVERIFY(Said(QStringLiteral("oplog ")).isEmpty());

        // The resume is forgotten: another drop starts nothing; the next click starts anew.
        m_window.posted.clear();
        StreamBroke(12, 3);
        OpenedAgain(12, 3, 3007);
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());
        QCOMPARE(Click(3007), 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        QVERIFY(m_window.Codes(InnerMsgCode::kStopRecord).isEmpty());
    }

    // Two windows show the channel; the one that recorded comes back second and gives the channel
    // up to the first: the recording goes on there.
    void recordingGoesOnInTheWindowThatKeepsTheChannel()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        OpenLive(12, 3, 3008);
        Recording(12, 3, 3007);
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseStreamLost, 1700000000 - 10);
        StreamBroke(12, 3);
        QVERIFY(Live(3007)->bReconnect && Live(3008)->bReconnect);
        OpenedAgain(12, 3, 3008);
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());
        InnerMsgCodec::OpenResult duplicate;
        duplicate.deviceId = 12;
        duplicate.channel = 3;
        duplicate.windowCode = 3007;
        duplicate.family = PLAY_TYPE_TREE;
        duplicate.result = -14;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(duplicate));
        Looked();
        QCOMPARE(Live(3007)->nPlayStatus, 0);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).at(0).contextId, 3008);
        QVERIFY(Live(3008)->bLocalRecord);
    }

    // The next file of a running recording could not start: the operator hears at once that it
    // stopped, and the record button shows it.
    void recordingWithoutItsNextFileIsTold()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        Recording(12, 3, 3007);
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseNoNextFile, 1700000000 - 10);
        QVERIFY(!Live(3007)->bLocalRecord);
        QVERIFY(m_window.calls.contains(QStringLiteral("btnstate 3007 1 0")));
        const QString key = T(QStringLiteral("Tip.The local recording of %1 stopped: %2"));
        const QString why = T(QString::fromLatin1(CRecordResume::RefusalKey(CRecordResume::kModuleRefused)));
        const QStringList tips = Said(QStringLiteral("tip "));
        QCOMPARE(tips.size(), 1);
        QVERIFY2(tips.first().startsWith(QStringLiteral("tip ") + key.left(key.indexOf(QLatin1String("%1"))))
                     && tips.first().endsWith(why) && tips.first().contains(m_store.store->GetDeviceTitle(12)),
                 qPrintable(tips.first()));
        const QStringList logged = Said(QStringLiteral("oplog "));
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().endsWith(tips.first().mid(4)));
    }

    // The record folder's disk is away: a start is refused with words in the window and the
    // operation log; a recording whose next file could not start there waits, its button on, says
    // so at once, and goes on in a new file by itself once the disk is back.
    void recordingWaitsForItsDisk()
    {
        // The two-second look runs off the window's thread (the record click asks on it).
        std::atomic<bool> here{true}, watching{false}, lookedOnWindow{false};
        std::atomic<int> looks{0};
        m_handle->LocalFiles().SetFolderCheck([&](const QString&, QString*) {
            if (watching && QThread::currentThread() == QCoreApplication::instance()->thread())
                lookedOnWindow = true;
            ++looks;
            return bool(here);
        });
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        OpenLive(12, 4, 3008);
        Recording(12, 3, 3007);

        here = false;
        m_ctx->strHandleRecordPath = m_store.dir.path();
        QCOMPARE(Click(3008), int(CLocalRecordFiles::kDiskAway));
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());
        const QString refused = T(QStringLiteral("Tip.Nothing is recorded: the record disk of %1 is not there now (not "
                                                 "mounted, or another disk in its place). Mount it, or save the "
                                                 "settings to record onto the disk now there."))
                                    .arg(QDir::toNativeSeparators(m_store.dir.path()));
        QCOMPARE(Said(QStringLiteral("box ")), QStringList{QStringLiteral("box ") + refused});
        QCOMPARE(Said(QStringLiteral("oplog ")).size(), 1);
        QVERIFY(Said(QStringLiteral("oplog ")).first().endsWith(refused));
        m_window.calls.clear();

        const qint32 away = 1700000000 - 30;
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseDiskAway, away);
        CPlayWndInfo* w = Live(3007);
        QVERIFY(w->bLocalRecord);
        QCOMPARE(w->nRecordGapFrom, qint64(away));
        QVERIFY(!m_window.calls.contains(QStringLiteral("btnstate 3007 1 0")));
        const QString waitsKey = T(QStringLiteral("Tip.The local recording of %1 waits: the record disk of %2 is not "
                                                  "there now (not mounted, or another disk in its place). It goes on "
                                                  "by itself once the disk is back."));
        // The channel as the window's title names it.
        const QString tip = Said(QStringLiteral("tip ")).value(0);
        const QString opening = QStringLiteral("tip ") + waitsKey.left(waitsKey.indexOf(QLatin1String("%1")));
        QVERIFY2(tip.startsWith(opening), qPrintable(tip));
        const QString title = tip.mid(opening.size(), tip.indexOf(QLatin1String(" waits:")) - opening.size());
        QVERIFY2(title.contains(m_store.store->GetDeviceTitle(12)), qPrintable(title));
        const QString waits = waitsKey.arg(title, QDir::toNativeSeparators(m_store.dir.path()));
        QCOMPARE(Said(QStringLiteral("tip ")), QStringList{QStringLiteral("tip ") + waits});
        QCOMPARE(Said(QStringLiteral("oplog ")).size(), 1);
        QVERIFY(Said(QStringLiteral("oplog ")).first().endsWith(waits));

        // Looked for while away: nothing starts.
        looks = 0;
        watching = true;
        QTRY_VERIFY_WITH_TIMEOUT(looks >= 2, 5 * CDeviceHandle::kDiskWatchMs);
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());
        QVERIFY(w->bLocalRecord);
        watching = false;
        QVERIFY(!lookedOnWindow);

        here = true;
        QTRY_COMPARE_WITH_TIMEOUT(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1,
                                  5 * CDeviceHandle::kDiskWatchMs);
        const Inner_Msg_t start = m_window.Codes(InnerMsgCode::kStartRecord).at(0);
        QCOMPARE(start.contextId, 3007);
        m_window.calls.clear();
        m_store.store->SetChannelRecording("12:3", true);
        Reply(m_handle.get(), start, 0);
        QVERIFY(w->bLocalRecord);
        QCOMPARE(w->nRecordGapFrom, qint64(0));
        const QString back = T(QStringLiteral("Tip.The local recording of %1 goes on in a new file: the record disk of "
                                              "%2 is back (it was away from %3 to %4)."))
                                 .arg(title, QDir::toNativeSeparators(m_store.dir.path()), CTimeText::DateTime(away),
                                      CTimeText::DateTime(1700000000));
        const QStringList logged = Said(QStringLiteral("oplog "));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().endsWith(back), qPrintable(logged.first()));
    }

    // The record click, Record all and a recording's start after a drop ask about the record
    // folder off the window's thread: held in the folder's look, the window's thread goes on; the
    // start goes out (or the refusal's words come) once the look answers. A second click meanwhile
    // starts nothing more, a stop or close meanwhile leaves nothing to start.
    void recordClickAsksOffTheWindowThread_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("here");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QString>("said"); // the kind of the refusal's words ("" none)
        // What the look waits on: the folder's disk, or the margin's measure of it (the free space,
        // and every running recording's file).
        QTest::addColumn<QString>("held");
        const QString none;
        const QString folder = QStringLiteral("folder");
        const QString margin = QStringLiteral("margin");
        const QString box = QStringLiteral("box ");
        const QString tip = QStringLiteral("tip ");
        QTest::newRow("click") << "click" << true << none << 1 << none << folder;
        QTest::newRow("click, refused") << "click" << false << none << 0 << box << folder;
        QTest::newRow("click, second click") << "click" << true << "click" << 1 << none << folder;
        QTest::newRow("click, stop all") << "click" << true << "stop all" << 0 << none << folder;
        QTest::newRow("click, close") << "click" << true << "close" << 0 << none << folder;
        QTest::newRow("click, handle gone") << "click" << true << "handle gone" << 0 << none << folder;
        QTest::newRow("record all") << "record all" << true << none << 2 << none << folder;
        QTest::newRow("record all, refused") << "record all" << false << none << 0 << box << folder;
        QTest::newRow("record all, stop all") << "record all" << true << "stop all" << 0 << none << folder;
        QTest::newRow("resume") << "resume" << true << none << 1 << none << folder;
        QTest::newRow("resume, refused") << "resume" << false << none << 0 << tip << folder;
        QTest::newRow("resume, click") << "resume" << true << "click" << 0 << none << folder;
        QTest::newRow("resume, close") << "resume" << true << "close" << 0 << none << folder;

        QTest::newRow("click, margin held") << "click" << true << none << 1 << none << margin;
        QTest::newRow("record all, margin held") << "record all" << true << none << 2 << none << margin;
        QTest::newRow("resume, margin held") << "resume" << true << none << 1 << none << margin;
    }
    void recordClickAsksOffTheWindowThread()
    {
        QFETCH(QString, act);
        QFETCH(bool, here);
        QFETCH(QString, meanwhile);
        QFETCH(int, starts);
        QFETCH(QString, said);
        QFETCH(QString, held);
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable released;
            bool held = true;
            bool here = true;
            std::atomic<int> looks{0};
            std::atomic<bool> onWindow{false};
        };
        const auto hold = std::make_shared<Hold>();
        hold->here = here;
        const auto release = [hold] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->held = false;
            hold->released.notify_all();
        };
        const auto released = qScopeGuard(release);
        const auto wait = [hold] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                hold->onWindow = true;
            ++hold->looks;
            std::unique_lock<std::mutex> lock(hold->mutex);
            // Bounded, so that a look on the window's thread ends the test instead of holding it.
            hold->released.wait_for(lock, std::chrono::seconds(3), [&] { return !hold->held; });
        };
        const auto check = [hold, wait](const QString&, QString*) {
            wait();
            return hold->here;
        };
        // The margin as the program measures it: what the record disk loses while recordings run.
        const bool cover = m_ctx->bIsCover;
        const auto measured = qScopeGuard([this, cover] {
            CRecordingWrites::Rate().SetFreeSpace({});
            m_ctx->bIsCover = cover;
        });
        const auto disk = [this, wait](const QString&) {
            wait();
            return m_free;
        };
        TwoIdleWindows();
        if (act == QLatin1String("resume")) {
            Recording(12, 3, 3007);
            FileClosed(12, 3, InnerMsgCodec::kRecordCloseStreamLost, 1700000000 - 10);
            StreamBroke(12, 3);
        }
        if (held == QLatin1String("margin")) {
            m_ctx->bIsCover = true; // the margin counts only where old recordings may be overwritten
            m_handle->LocalFiles().SetMargin([](const QString& folder) { return CFreeSpaceRule::MarginBytes(folder); });
            CRecordingWrites::Rate().SetFreeSpace(disk);
        } else {
            m_handle->LocalFiles().SetFolderCheck(check);
        }

        QElapsedTimer taken;
        taken.start();
        if (act == QLatin1String("click"))
            QCOMPARE(m_handle->StartManualRecord(3007), 0);
        else if (act == QLatin1String("record all"))
            QCOMPARE(m_handle->StartRecordAll(), 0);
        else
            OpenedAgain(12, 3, 3007, PLAY_TYPE_TREE, false);
        QVERIFY2(!hold->onWindow, "the record folder was looked at on the window's thread");
        QVERIFY2(taken.elapsed() < 1000, qPrintable(QString::number(taken.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(hold->looks.load(), 1, 10000);
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());

        if (meanwhile == QLatin1String("click"))
            QCOMPARE(m_handle->StartManualRecord(3007), 0);
        else if (meanwhile == QLatin1String("stop all"))
            m_handle->StopRecordAll();
        else if (meanwhile == QLatin1String("close"))
            m_handle->CloseRealPlay(3007, PLAY_TYPE_TREE);
        else if (meanwhile == QLatin1String("handle gone"))
            m_handle.reset();
        QVERIFY(!hold->onWindow);
        release();
        if (m_handle) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_handle->RecordLookPending(), 10000);
        } else {
            // Looks run in turn: one behind it answers once it ended (its answer had nothing to reach).
            CRecordDiskLook after;
            bool behind = false;
            after.Run({}, [&behind](const QVariant&) { behind = true; });
            QTRY_VERIFY_WITH_TIMEOUT(behind, 10000);
        }
        QCOMPARE(hold->looks.load(), 1);
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), starts);
        QVERIFY(m_window.Codes(InnerMsgCode::kStopRecord).isEmpty());
        if (said.isEmpty()) {
            QVERIFY(Said(QStringLiteral("box ")).isEmpty());
            QVERIFY(Said(QStringLiteral("tip ")).isEmpty());
            return;
        }
        const QString refused = T(QStringLiteral("Tip.Nothing is recorded: the record disk of %1 is not there now (not "
                                                 "mounted, or another disk in its place). Mount it, or save the "
                                                 "settings to record onto the disk now there."))
                                    .arg(QDir::toNativeSeparators(m_store.dir.path()));
        const QString notGoingOn = T(QString::fromLatin1(CRecordResume::RefusalKey(CLocalRecordFiles::kDiskAway)));
        const QStringList words = Said(said);
        QCOMPARE(words.size(), 1);
        QVERIFY2(said == QLatin1String("box ") ? words.first() == said + refused : words.first().endsWith(notGoingOn),
                 qPrintable(words.first()));
        if (act == QLatin1String("resume"))
            QVERIFY(!Live(3007)->bLocalRecord);
    }

    // A record folder that does not answer (a share gone from the network) is said while the click
    // waits, and the recording still starts once it answers; a look that answered says nothing.
    void recordFolderNotAnsweringIsSaid()
    {
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool held = false;
            void Set(bool on)
            {
                std::lock_guard<std::mutex> lock(mutex);
                held = on;
                changed.notify_all();
            }
        };
        const auto hold = std::make_shared<Hold>();
        const auto release = qScopeGuard([hold] { hold->Set(false); });
        m_handle->LocalFiles().SetFolderCheck([hold](const QString&, QString*) {
            // The folder that does not answer, bounded so that a fault ends the test.
            std::unique_lock<std::mutex> lock(hold->mutex);
            hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return !hold->held; });
            return true;
        });
        TwoIdleWindows();
        m_handle->SetLookNoticeMs(1500);
        QCOMPARE(m_handle->StartManualRecord(3007), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1, 10000);

        // The second click's notice comes after the first's time is past: only the second is said.
        hold->Set(true);
        QCOMPARE(m_handle->StartManualRecord(3008), 0);
        const QString words = T(QStringLiteral("Tip.The record folder %1 does not answer yet; the recording starts "
                                               "once it does."))
                                  .arg(QDir::toNativeSeparators(m_store.dir.path()));
        QTRY_COMPARE_WITH_TIMEOUT(Said(QStringLiteral("tip ")).size(), 1, 10000);
        QVERIFY2(Said(QStringLiteral("tip ")).first().contains(words),
                 qPrintable(Said(QStringLiteral("tip ")).first()));
        QCOMPARE(Said(QStringLiteral("oplog ")).size(), 1);
        QVERIFY(Said(QStringLiteral("oplog ")).first().contains(words));
        QCOMPARE(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1);
        hold->Set(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.Codes(InnerMsgCode::kStartRecord).size(), 2, 10000);
        QCOMPARE(Said(QStringLiteral("tip ")).size(), 1);
    }

    // Looks of other folders that do not answer (a picture or backup folder on a share gone from
    // the network) hold nothing of the record folder's: the record click starts once its own
    // folder answers. While they take every lane, the click's notice names them, not the record
    // folder, which answers.
    void recordClickNotHeldByAnotherFolder_data()
    {
        QTest::addColumn<int>("heldFolders");
        QTest::newRow("one held folder") << 1;
        QTest::newRow("every lane held") << CJobLanes::kMaxThreads;
    }
    void recordClickNotHeldByAnotherFolder()
    {
        QFETCH(int, heldFolders);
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
        const auto released = qScopeGuard(release);
        TwoIdleWindows();
        m_handle->SetLookNoticeMs(300);
        CRecordDiskLook looks;
        QStringList shares;
        for (int i = 0; i < heldFolders; ++i) {
            shares << m_store.dir.filePath(QStringLiteral("share%1").arg(i));
            looks.Run(shares.last(),
                      [hold] {
                          std::unique_lock<std::mutex> lock(hold->mutex);
                          ++hold->entered;
                          hold->changed.notify_all();
                          // Bounded, so that a fault ends the test instead of holding it.
                          hold->changed.wait_for(lock, std::chrono::seconds(20), [&] { return hold->open; });
                          return QVariant();
                      },
                      {});
        }
        const auto entered = [hold] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            return hold->entered;
        };
        QTRY_COMPARE_WITH_TIMEOUT(entered(), heldFolders, 10000);
        QCOMPARE(m_handle->StartManualRecord(3007), 0);
        if (heldFolders == 1) {
            QTRY_COMPARE_WITH_TIMEOUT(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1, 10000);
            QVERIFY(!m_handle->RecordLookPending());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(Said(QStringLiteral("tip ")).size(), 1, 10000);
        const QString tip = Said(QStringLiteral("tip ")).first();
        for (const QString& share : shares)
            QVERIFY2(tip.contains(QDir::toNativeSeparators(share)), qPrintable(tip));
        // Not the record folder, which answers.
        const QString recordFolder = T(QStringLiteral("Tip.The record folder %1 does not answer yet; the recording "
                                                      "starts once it does."))
                                         .arg(QDir::toNativeSeparators(m_ctx->strHandleRecordPath));
        QVERIFY2(!tip.contains(recordFolder), qPrintable(tip));
        QVERIFY(m_window.Codes(InnerMsgCode::kStartRecord).isEmpty());
        release();
        QTRY_COMPARE_WITH_TIMEOUT(m_window.Codes(InnerMsgCode::kStartRecord).size(), 1, 10000);
    }

    // A closed file is read off the window's thread: while its folder does not answer, the close
    // returns at once, and its row comes once the folder answers. Two closes of one channel are
    // entered in the order they closed, the second's words after the first's, and a picture saved
    // meanwhile after both.
    void fileCloseReadsOffTheWindowThread()
    {
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable released;
            bool held = true;
            std::atomic<int> looks{0};
            std::atomic<bool> onWindow{false};
        };
        const auto hold = std::make_shared<Hold>();
        const auto release = qScopeGuard([hold] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->held = false;
            hold->released.notify_all();
        });
        // The disk of a file not at its path is asked whether it went away: the share that hangs.
        m_handle->LocalFiles().SetAwayCheck([hold](const QString&) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                hold->onWindow = true;
            ++hold->looks;
            std::unique_lock<std::mutex> lock(hold->mutex);
            // Bounded, so that a look on the window's thread ends the test instead of holding it.
            hold->released.wait_for(lock, std::chrono::seconds(3), [&] { return !hold->held; });
            return true;
        });
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 3007);
        Recording(12, 3, 3007);
        const QString folder = m_store.dir.filePath(QStringLiteral("share"));
        m_ctx->strHandleRecordPath = folder;
        m_indexRefuses = true; // the second is named in the operation log

        QElapsedTimer took;
        took.start();
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(
            ClosedIn(folder, QStringLiteral("first.mp4"), InnerMsgCodec::kRecordCloseRotation, 1000, 1600)));
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(
            ClosedIn(folder, QStringLiteral("second.mp4"), InnerMsgCodec::kRecordCloseRotation, 1600, 2200)));
        InnerMsgCodec::TipText picture; // a picture saved meanwhile comes after them
        picture.deviceId = 12;
        picture.channel = 3;
        picture.when = 2100;
        // In the closes' folder: the looks of one folder answer in turn.
        QVERIFY(QDir().mkpath(folder));
        picture.text = QDir(folder).filePath(QStringLiteral("shot.jpg")).toUtf8();
        QFile shot(QString::fromUtf8(picture.text));
        QVERIFY(shot.open(QIODevice::WriteOnly) && shot.write(QByteArray(2048, 'p')) == 2048);
        shot.close();
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(picture));
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(hold->looks.load(), 1, 10000);
        QVERIFY(!hold->onWindow);
        QVERIFY(m_indexed.isEmpty());
        QVERIFY(m_handle->FileLookPending());
        QVERIFY(Said(QStringLiteral("oplog ")).isEmpty());

        {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->held = false;
            hold->released.notify_all();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_handle->FileLookPending(), 10000);
        QCOMPARE(hold->looks.load(), 2);
        QVERIFY(!hold->onWindow);
        QCOMPARE(m_indexed.size(), 3);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(m_indexed.at(i).startTime, 1000 + 600 * i);
            QCOMPARE(m_indexed.at(i).endTime, 1600 + 600 * i);
        }
        QCOMPARE(QByteArray(m_indexed.at(0).filePath), (folder + QStringLiteral("/first.mp4")).toUtf8());
        QCOMPARE(int(m_indexed.at(2).picture), 1);
        QCOMPARE(m_indexed.at(2).fileSize, 2);
        const QStringList said = Said(QStringLiteral("oplog "));
        QCOMPARE(said.size(), 3);
        QVERIFY2(said.at(0).contains(QStringLiteral("first.mp4")), qPrintable(said.at(0)));
        QVERIFY2(said.at(1).contains(QStringLiteral("second.mp4")), qPrintable(said.at(1)));
        QVERIFY2(said.at(2).contains(QStringLiteral("shot.jpg")), qPrintable(said.at(2)));
    }

    // A closed recording's row and a saved picture's go into the index without a look at their
    // folder on the window's thread: while the folder's mark does not answer only the look waits,
    // and both rows go in with the folder's mark once it answers.
    void rowsEnteredWithoutTheirFolderOnTheWindowThread()
    {
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable released;
            bool held = true;
            std::atomic<bool> armed{false};
            std::atomic<int> looks{0};
            std::atomic<bool> onWindow{false};
        };
        const auto hold = std::make_shared<Hold>();
        const auto release = [hold] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->held = false;
            hold->released.notify_all();
        };
        QTemporaryDir data;
        QTemporaryDir records;
        const QString dataFolder = m_ctx->strDataFolder;
        m_ctx->strDataFolder = data.path();
        const auto end = qScopeGuard([&] {
            release();
            m_handle.reset();
            CStorageIndex::DestroyInstance();
            m_ctx->strDataFolder = dataFolder;
        });
        // The index's own writer this time, over the index of the data folder.
        m_handle.reset(new CDeviceHandle(&m_window, m_store.store.get(), m_ctx));
        m_handle->SetCleanupStarter([this] { ++m_cleanups; });
        m_handle->SetFreeSpaceProbe([this](const QString&) { return m_free; });
        UseSpaceRules();
        m_handle->SetClock([] { return qint64(1700000000); });
        CStorageIndex* index = CStorageIndex::GetInstance();
        index->SetFileLook(
            [hold, markPath = CFolderMark::PathIn(records.path())](const QString& path, struct stat* st) {
                if (hold->armed && path == markPath) {
                    if (QThread::currentThread() == QCoreApplication::instance()->thread())
                        hold->onWindow = true;
                    ++hold->looks;
                    std::unique_lock<std::mutex> lock(hold->mutex);
                    // Bounded, so that a look on the window's thread ends the test instead of holding it.
                    hold->released.wait_for(lock, std::chrono::seconds(3), [&] { return !hold->held; });
                }
                return ::stat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
            });
        RecordingInto(records.path());
        const QString recording = records.filePath(QStringLiteral("12_Gate_3_1.mp4"));
        std::string why;
        QVERIFY2(recordingfixture::WriteRecording(QFile::encodeName(recording).toStdString(), 2, 5, 1700000011800,
                                                  m_store.dir.path().toStdString(), &why),
                 why.c_str());
        const QString shot = records.filePath(QStringLiteral("shot.jpg"));
        QFile picture(shot);
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(QByteArray(2048, 'p')) == 2048);
        picture.close();

        hold->armed = true;
        QElapsedTimer took;
        took.start();
        m_store.store->SetChannelRecording("12:3", false);
        m_handle->OnLogicMsgNotify(
            InnerMsgCodec::Encode(ClosedIn(records.path(), QFileInfo(recording).fileName(),
                                           InnerMsgCodec::kRecordCloseAsked, 1700000010, 1700000019)));
        InnerMsgCodec::TipText saved;
        saved.deviceId = 12;
        saved.channel = 3;
        saved.when = 1700000018;
        saved.text = shot.toUtf8();
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(saved));
        QTRY_VERIFY_WITH_TIMEOUT(hold->looks.load() > 0, 10000);
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!hold->onWindow);
        QVERIFY(m_handle->FileLookPending());
        QSet<QString> paths;
        QVERIFY(index->IndexedPaths(&paths));
        QVERIFY(paths.isEmpty());

        release();
        Entered();
        QVERIFY(!hold->onWindow);
        QVERIFY(Said(QStringLiteral("oplog ")).isEmpty());
        // Each row keeps the mark its folder holds, which the folder is known by now, as one entered
        // on the spot would.
        const QString mark = CFolderMark::Read(records.path());
        QVERIFY(!mark.isEmpty());
        QCOMPARE(index->KnownMark(records.path()), mark);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        const auto closeDb = qScopeGuard([&db] {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("rows"));
        });
        db.setDatabaseName(data.filePath(QStringLiteral("StoryageInfo.db")));
        QVERIFY(db.open());
        for (const auto& [table, path] :
             {std::pair{QStringLiteral("ManualRecord"), recording}, std::pair{QStringLiteral("Picture"), shot}}) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT filePath, folderMark FROM %1").arg(table)));
            QVERIFY2(q.next(), qPrintable(table));
            QCOMPARE(q.value(0).toString(), path);
            QCOMPARE(q.value(1).toString(), mark);
            QVERIFY(!q.next());
        }
    }

    // A window that closes with its lost stream (one the live page's tree or tour did not open)
    // does not come back: its recording ends, and the operator hears of it at once.
    void lostStreamOfAClosingWindowIsTold()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 3, 6);
        Live(6)->nPlayType = PLAY_TYPE_ALARM;
        Recording(12, 3, 6);
        FileClosed(12, 3, InnerMsgCodec::kRecordCloseStreamLost, 1700000000 - 10);
        StreamBroke(12, 3);
        const QString ended = T(QStringLiteral("Tip.The local recording of %1 ended: its stream was lost and its "
                                               "window closed."));
        const int at = ended.indexOf(QLatin1String("%1"));
        const QStringList tips = Said(QStringLiteral("tip "));
        QCOMPARE(tips.size(), 1);
        QVERIFY2(tips.first().startsWith(QStringLiteral("tip ") + ended.left(at))
                     && tips.first().endsWith(ended.mid(at + 2))
                     && tips.first().contains(m_store.store->GetDeviceTitle(12)),
                 qPrintable(tips.first()));
        QCOMPARE(Said(QStringLiteral("oplog ")).size(), 1);
        QCOMPARE(Live(6)->nPlayStatus, 0);
    }

    // The operator's log in again (a log out, then a log in): the login follows the logout also
    // when the device shows video and its logout waits for its streams to close, so the device is
    // logged in again in the end. Meanwhile a tour that turns onto it still waits for the login. A
    // failed close (or one the bridge gave up on) logs nothing out, and the login goes then.
    void loginAfterLogoutFollowsIt_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("closeResult");
        QTest::addColumn<QList<int>>("first");      // upon the log out and in
        QTest::addColumn<QList<int>>("afterClose"); // upon the answer to the close
        QTest::newRow("no video") << false << 0 << QList<int>{206, 353, 202} << QList<int>{};
        QTest::newRow("video") << true << 0 << QList<int>{154, 353} << QList<int>{206, 202};
        QTest::newRow("video, close failed") << true << -1 << QList<int>{154, 353} << QList<int>{202};
    }
    void loginAfterLogoutFollowsIt()
    {
        QFETCH(bool, video);
        QFETCH(int, closeResult);
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, afterClose);
        m_store.SetLogin(12, 77, DEVICE_STATE_LOGGED_IN);
        if (video) {
            OpenLive(12, 3, 1);
            m_handle->OpenRealPlay(12, 4, 1, 2, PLAY_TYPE_TOUR, 1);
        }
        m_window.posted.clear();
        m_handle->LogoutDevice(12);
        m_handle->LoginDevice(12);
        QCOMPARE(m_window.CodeList(), first);
        if (!video)
            return;
        const Inner_Msg_t close = m_window.posted.at(0);
        m_window.posted.clear();
        m_window.calls.clear();
        // Not through yet: the tour's next channel of the device waits with the windows.
        m_handle->OpenRealPlay(12, 5, 1, 3, PLAY_TYPE_TOUR, 1);
        QVERIFY(m_window.posted.isEmpty());
        QCOMPARE(Live(3)->nLoggedOutLogin, 77);
        Reply(m_handle.get(), close, closeResult);
        QCOMPARE(m_window.CodeList(), afterClose);
        for (const Inner_Msg_t& m : m_window.posted)
            QCOMPARE(m.IntAt(40), 12);
        // The windows keep their channels for that login.
        for (int address : {1, 2, 3}) {
            QCOMPARE(Live(address)->nPlayStatus, 1);
            QCOMPARE(Live(address)->nLoggedOutLogin, 77);
        }
    }

    // Log out, Log in, then another step before the close of the device's streams is answered:
    // the operator's last step decides. A log out, a restart or a delete drops the login held
    // behind the close; another Log in keeps it. The row says the login is under way while it is.
    void lastStepDecidesTheHeldLogin_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("loginGoes");
        QTest::newRow("log out") << "logout" << false;
        QTest::newRow("log out from the tree") << "tree" << false;
        QTest::newRow("restart") << "restart" << false;
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("log out, log in") << "logout login" << true;
    }
    void lastStepDecidesTheHeldLogin()
    {
        QFETCH(QString, last);
        QFETCH(bool, loginGoes);
        m_store.SetLogin(12, 77, DEVICE_STATE_LOGGED_IN);
        OpenLive(12, 3, 1);
        m_handle->LogoutDevice(12);
        m_handle->LoginDevice(12);
        const Inner_Msg_t close = m_window.Codes(InnerMsgCode::kCloseDevice).value(0);
        QCOMPARE(close.code, int(InnerMsgCode::kCloseDevice));
        QVERIFY(m_handle->LoggingIn(12));
        QCOMPARE(Said(QStringLiteral("logging in")), QStringList{QStringLiteral("logging in 12")});
        m_window.posted.clear();
        m_window.calls.clear();

        for (const QString& step : last.split(QLatin1Char(' '))) {
            if (step == QLatin1String("logout"))
                m_handle->LogoutDevice(12);
            else if (step == QLatin1String("tree"))
                m_handle->LogoutDeviceKeepOrg(12);
            else if (step == QLatin1String("restart"))
                m_handle->RestartDevice(12);
            else if (step == QLatin1String("delete"))
                m_handle->CloseDeviceAndLogout(12, 0, 0);
            else if (step == QLatin1String("login"))
                m_handle->LoginDevice(12);
        }
        QVERIFY(m_window.Codes(InnerMsgCode::kLoginDevice).isEmpty()); // nothing before the answer
        QCOMPARE(m_handle->LoggingIn(12), loginGoes);
        Reply(m_handle.get(), close, 0);
        const QVector<Inner_Msg_t> logins = m_window.Codes(InnerMsgCode::kLoginDevice);
        QCOMPARE(logins.size(), loginGoes ? 1 : 0);
        if (loginGoes) {
            InnerMsgCodec::LoginRequest login;
            QVERIFY(InnerMsgCodec::Decode(logins.first(), &login));
            QCOMPARE(login.deviceId, 12);
            QCOMPARE(login.asked, 1);
            QVERIFY(m_handle->LoggingIn(12));
        } else {
            QVERIFY(!m_handle->LoggingIn(12));
            QCOMPARE(Said(QStringLiteral("logging in")), QStringList{QStringLiteral("logging in 12")});
        }
        // A log out leaves the window waiting for the operator's next login.
        if (!loginGoes && last != QLatin1String("delete")) {
            QCOMPARE(Live(1)->nPlayStatus, 1);
            QCOMPARE(Live(1)->nLoggedOutLogin, 77);
        }
    }

    // A login the device refuses (its password changed): the live and tour windows that wait for
    // the device, and the window a channel open was for, say why, by what the device said; a login
    // that failed for the network leaves them as they are. The operator's login says it is his own
    // (it goes out whatever the device refused before); a channel's open does not.
    void refusedLoginIsSaidInEveryWindow_data()
    {
        QTest::addColumn<int>("online");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("note"); // what the other windows of the device are told
        QTest::newRow("wrong password") << int(ONLINE_STATE_WRONG_PASSWORD)
                                        << "Tip.Login refused: wrong user name or password."
                                        << int(CDeviceWindowNote::kRefused);
        QTest::newRow("no such user") << int(ONLINE_STATE_NO_USER) << "Tip.Login refused: wrong user name or password."
                                      << int(CDeviceWindowNote::kRefused);
        QTest::newRow("locked") << int(ONLINE_STATE_LOCKED) << "Tip.Login refused: the device has locked the account."
                                << int(CDeviceWindowNote::kRefusedLocked);
        QTest::newRow("blacklisted") << int(ONLINE_STATE_BLACKLIST)
                                     << "Tip.Login refused: the device has blacklisted the account."
                                     << int(CDeviceWindowNote::kRefusedBlacklisted);
        QTest::newRow("unreachable") << int(ONLINE_STATE_NETWORK_ERROR) << "" << int(CDeviceWindowNote::kNone);
    }
    void refusedLoginIsSaidInEveryWindow()
    {
        QFETCH(int, online);
        QFETCH(QString, words);
        QFETCH(int, note);
        // The refusal, then what the operator can do.
        const QString said = words.isEmpty() ? QString() : CDeviceWindowNote::Text(note);
        QVERIFY(words.isEmpty() || said.startsWith(T(words)));
        m_store.SetLogin(12, 77, DEVICE_STATE_LOGGED_IN);
        OpenLive(12, 3, 1);
        m_handle->OpenRealPlay(12, 4, 1, 2, PLAY_TYPE_TOUR, 1);
        // Device Setup's Log in again: a log out, then the operator's login after the close.
        m_handle->LogoutDevice(12);
        m_handle->LoginDevice(12);
        Reply(m_handle.get(), m_window.Codes(InnerMsgCode::kCloseDevice).value(0), 0);
        const Inner_Msg_t login = m_window.Codes(InnerMsgCode::kLoginDevice).value(0);
        QCOMPARE(login.IntAt(20), 1);
        // The module logged the device out, and the device refused the login.
        m_store.SetLogin(12, 0, DEVICE_STATE_LOGGED_OUT);
        m_store.store->UpdateDevice(12, [online](DEVICE_INFO& d) { d.OnlineState = online; });
        // A channel opened meanwhile asks for a login of its own, not the operator's.
        m_handle->OpenRealPlay(12, 5, 1, 3, PLAY_TYPE_TREE, 1);
        const Inner_Msg_t openLogin = m_window.Codes(InnerMsgCode::kLoginDevice).value(1);
        QCOMPARE(openLogin.IntAt(20), 0);
        m_window.calls.clear();
        m_window.notes.clear();

        Reply(m_handle.get(), login, -2);
        Reply(m_handle.get(), openLogin, -2);
        // Playback windows, the e-map's video: told of the refusal, by its kind.
        for (const QString& told : m_window.notes)
            QCOMPARE(told, QStringLiteral("12 %1").arg(note));
        QCOMPARE(m_window.notes.isEmpty(), note == CDeviceWindowNote::kNone);
        QVERIFY(!m_handle->LoggingIn(12));
        for (int address : {1, 2, 3}) {
            const QString message = QStringLiteral("message %1 0 ").arg(address);
            const QStringList messages = Said(message);
            QCOMPARE(messages.isEmpty(), said.isEmpty());
            if (!said.isEmpty())
                QCOMPARE(messages.last().mid(message.size()), said);
        }
        // The windows that showed the device keep waiting for it.
        for (int address : {1, 2})
            QCOMPARE(Live(address)->nPlayStatus, 1);
        QCOMPARE(m_handle->DeferredCount(), 0);
    }

    // The camera's password changed and its connections dropped: the login module's retry found
    // the password refused, and nothing logs the device in by itself. The tour's turn onto one of
    // its channels (and an operator's open from the tree) shows the channel's title and says the
    // refusal, with the next try of a locked account, instead of an empty window; nothing is sent
    // for it, and the window waits for the device's next login.
    void refusedDeviceTurnSaysSo_data()
    {
        QTest::addColumn<int>("playType");
        QTest::addColumn<int>("online");
        QTest::addColumn<qint64>("nextTry");
        QTest::newRow("tour, wrong password") << int(PLAY_TYPE_TOUR) << int(ONLINE_STATE_WRONG_PASSWORD) << qint64(0);
        QTest::newRow("tour, locked") << int(PLAY_TYPE_TOUR) << int(ONLINE_STATE_LOCKED) << qint64(1900000000);
        QTest::newRow("tree, blacklisted") << int(PLAY_TYPE_TREE) << int(ONLINE_STATE_BLACKLIST) << qint64(0);
    }
    void refusedDeviceTurnSaysSo()
    {
        QFETCH(int, playType);
        QFETCH(int, online);
        QFETCH(qint64, nextTry);
        m_store.SetLogin(12, 0, DEVICE_STATE_RELOGIN);
        m_store.store->UpdateDevice(12, [online](DEVICE_INFO& d) { d.OnlineState = online; });
        CLoginTryTimes::Instance().Set(12, nextTry);
        auto noTry = qScopeGuard([this] { CLoginTryTimes::Instance().Set(12, 0); });
        m_window.calls.clear();
        m_window.posted.clear();

        m_handle->OpenRealPlay(12, 4, 1, 2, playType, 1);
        const CPlayWndInfo* w = Live(2);
        QCOMPARE(w->nPlayStatus, 1);
        QCOMPARE(w->nDevId, 12);
        QCOMPARE(w->nChannel, 4);
        QVERIFY(w->bReconnect);
        QVERIFY(m_window.posted.isEmpty());
        const QStringList titles = Said(QStringLiteral("title 2 0 "));
        QCOMPARE(titles.size(), 1);
        QVERIFY(titles.first().size() > QStringLiteral("title 2 0 ").size());
        const int note = COnlineStateKeys::RefusalNote(online);
        const QStringList messages = Said(QStringLiteral("message 2 0 "));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().mid(QStringLiteral("message 2 0 ").size()), CDeviceWindowNote::Text(note, nextTry));
        QVERIFY(m_window.calls.contains(QStringLiteral("reconnect")));
    }

    // The windows of a deleted device say so and keep saying it whatever resets them after (the
    // answers to the close of the device's streams and to a window's close), until another
    // channel opens in them. The live windows that played, the tour's and the waiting ones alike.
    void deletedDeviceWindowsSaySo()
    {
        m_store.SetLogin(10, 55, DEVICE_STATE_LOGGED_IN);
        m_store.SetLogin(12, 77, DEVICE_STATE_LOGGED_IN);
        OpenLive(12, 3, 1);
        m_handle->OpenRealPlay(12, 4, 1, 2, PLAY_TYPE_TOUR, 1);
        OpenLive(12, 5, 1004);
        OpenLive(10, 1, 5); // another device's window plays on
        m_store.SetLogin(12, 77, DEVICE_STATE_LOGGED_IN);
        // One waits for the operator's login (logged out, then the tour's turn onto it).
        m_handle->LogoutDeviceKeepOrg(12);
        m_store.SetLogin(12, 0, DEVICE_STATE_LOGGED_OUT);
        m_handle->OpenRealPlay(12, 6, 1, 3, PLAY_TYPE_TOUR, 1);
        QCOMPARE(Live(3)->nPlayStatus, 1);
        m_window.posted.clear();
        m_window.calls.clear();

        m_handle->CloseDeviceAndLogout(12, 77, 1);
        QCOMPARE(m_window.CodeList(), QList<int>{154});
        const QString deleted = T(QStringLiteral("Tip.Device deleted: the window is empty."));
        const QList<int> windows{1, 2, 3, 1004};
        for (int address : windows) {
            QCOMPARE(Live(address)->nPlayStatus, 0);
            QCOMPARE(WordsAfterReset(address), deleted);
        }
        Reply(m_handle.get(), m_window.posted.at(0), 0);
        for (int address : windows)
            QCOMPARE(WordsAfterReset(address), deleted);
        QCOMPARE(Live(5)->nPlayStatus, 1);
        QCOMPARE(WordsAfterReset(5), QStringLiteral("-"));

        // A close of the window answered later (as the tour's, at its next task) keeps the words;
        // another channel opened in it takes them away.
        InnerMsgCodec::CloseWindowRequest close;
        close.windowCode = 2;
        close.family = PLAY_TYPE_TOUR;
        Reply(m_handle.get(), InnerMsgCodec::Encode(close), 0);
        QCOMPARE(WordsAfterReset(2), deleted);
        m_handle->OpenRealPlay(10, 2, 1, 2, PLAY_TYPE_TOUR, 1);
        QCOMPARE(Live(2)->nDevId, 10);
        Reply(m_handle.get(), InnerMsgCodec::Encode(close), 0);
        QCOMPARE(WordsAfterReset(2), QString());
    }

    // An open of a channel whose device is gone (a tour's turn, a saved view): the window gives
    // up what it showed and says the device was deleted, each time, whatever resets it after.
    void openOfDeletedDeviceSaysSo_data()
    {
        QTest::addColumn<int>("playType");
        QTest::addColumn<bool>("showing"); // the window showed another channel
        QTest::newRow("tour, turning from a channel") << int(PLAY_TYPE_TOUR) << true;
        QTest::newRow("tour, empty window") << int(PLAY_TYPE_TOUR) << false;
        QTest::newRow("tree, from a channel") << int(PLAY_TYPE_TREE) << true;
    }
    void openOfDeletedDeviceSaysSo()
    {
        QFETCH(int, playType);
        QFETCH(bool, showing);
        m_store.SetLogin(10, 55, DEVICE_STATE_LOGGED_IN);
        if (showing)
            m_handle->OpenRealPlay(10, 1, 1, 4, playType, 1);
        m_window.posted.clear();
        m_window.calls.clear();
        const int gone = 99; // no such device in the store
        const QString deleted = T(QStringLiteral("Tip.Device deleted: the window is empty."));
        for (int turn = 0; turn < 2; ++turn) {
            m_handle->OpenRealPlay(gone, 2, 1, 4, playType, 1);
            QCOMPARE(m_window.CodeList(), showing && turn == 0 ? QList<int>{152} : QList<int>{});
            QCOMPARE(Live(4)->nPlayStatus, 0);
            QCOMPARE(WordsAfterReset(4), deleted);
            for (const Inner_Msg_t& m : m_window.Codes(InnerMsgCode::kCloseWindow)) {
                QCOMPARE(m.IntAt(40), 10);
                Reply(m_handle.get(), m, 0);
            }
            QCOMPARE(WordsAfterReset(4), deleted);
            m_window.posted.clear();
        }
        QCOMPARE(m_handle->DeferredCount(), 0);
    }

    void openResultForStaleWindow()
    {
        m_store.SetLogin(12, 77, 2);
        OpenLive(12, 4, 1003); // the window now shows channel 4
        InnerMsgCodec::OpenResult n;
        n.deviceId = 12;
        n.channel = 3;
        n.windowCode = 1003;
        n.family = PLAY_TYPE_TREE;
        m_handle->OnLogicMsgNotify(InnerMsgCodec::Encode(n));
        QCOMPARE(m_window.CodeList(), QList<int>{152});
        QCOMPARE(m_window.posted.at(0).IntAt(16), 3);
        QCOMPARE(m_window.posted.at(0).IntAt(20), 1003);
        QVERIFY(m_window.calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeviceHandle)
#include "test_devicehandle.moc"

/*
 * Builds a complete chain from simulated devices to video widgets and drives it as the user
 * interface would. Start() brings up the simulator and store, logs devices in, wraps the decode
 * service and then creates the router with both modules. Tests send messages through Post() or
 * Call(), and what comes back gathers in the collector, where Wait() and Count() look for it. The
 * decode wrapper sits between the modules and the real service, so a test can refuse playback
 * streams while everything else passes through. Stop() takes the router down before the devices
 * are logged out.
 */
#pragma once
// Test bed of the live-view and playback modules: the device simulator, the shipped device SDKs
// and player stand-in, the media library's decode channels behind the logic layer's decode
// service, and video widgets on the offscreen screen to show the pictures.
#include "logicsimenv.h"

#include "core/appcontext.h"
#include "logic/playbackmdl.h"
#include "logic/realplaymdl.h"
#include "media/decodepoolservice.h"
#include "media/newplayer.h"
#include "media/videowidget.h"

#include "containerpictures.h"

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

namespace LivePlayTest {

// Both devices have the same login, which matches the default user and password of SimDevice. Only
// CAM states a subSize.
inline const char* Roster()
{
    return R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="4" mainSize="352x288" subSize="176x144">
    <User name="admin" password="Adm1n-pass"/>
    <Records segment="60" gap="10" emptyDays="1" downloadSpeed="8"/>
  </Device>
  <Device id="D2" type="2" sdk="0" address="@ADDR2@" port="@PORT2@" channels="4" mainSize="352x288">
    <User name="admin" password="Adm1n-pass"/>
    <Records segment="60" gap="10" emptyDays="1" downloadSpeed="8"/>
  </Device>
</Roster>)";
}

// The media library's decode service, with playback streams that can be made to fail.
class CFailableDecode : public CDecodeService
{
public:
    // The inner service is borrowed, not owned, and must outlive this wrapper.
    explicit CFailableDecode(CDecodeService* inner) : m_inner(inner) {}
    // Atomic, so a test can switch it while a module is opening streams on another thread.
    std::atomic<bool> failPlayback{false};
    // Counts the playback streams turned away, which lets a test prove that a module really tried
    // to open one.
    std::atomic<int> refused{0};

    int AcquirePort() override { return m_inner->AcquirePort(); }
    void ReleasePort(int port) override { m_inner->ReleasePort(port); }
    bool HasChannel(int port) const override { return m_inner->HasChannel(port); }
    uint64_t ClaimPort(int port, const std::function<bool()>& open) override { return m_inner->ClaimPort(port, open); }
    bool ReleaseClaim(int port, uint64_t holder) override { return m_inner->ReleaseClaim(port, holder); }
    void AddWindow(int port, int windowId, int kind) override { m_inner->AddWindow(port, windowId, kind); }
    int RemoveWindow(int port, int windowId, int value) override
    {
        return m_inner->RemoveWindow(port, windowId, value);
    }
    void RemoveAllWindows(int port) override { m_inner->RemoveAllWindows(port); }
    int WindowCount(int port) const override { return m_inner->WindowCount(port); }
    bool HasWindow(int port, int windowId) const override { return m_inner->HasWindow(port, windowId); }
    bool OpenStream(int port, int deviceSdk, bool live) override
    {
        // Only playback is refused. With failPlayback set, OpenStream(port, sdk, true) still
        // reaches the inner service, and a refused call never touches it, so the port's stream
        // state there stays as it was.
        if (!live && failPlayback.load()) {
            ++refused;
            return false;
        }
        return m_inner->OpenStream(port, deviceSdk, live);
    }
    bool CloseStream(int port) override { return m_inner->CloseStream(port); }
    bool IsStreamOpen(int port) const override { return m_inner->IsStreamOpen(port); }
    bool StartPlay(int port, intptr_t target) override { return m_inner->StartPlay(port, target); }
    bool StopPlay(int port) override { return m_inner->StopPlay(port); }
    bool InputData(int port, const unsigned char* data, int length, int type) override
    {
        return m_inner->InputData(port, data, length, type);
    }
    bool Pause(int port, bool pause) override { return m_inner->Pause(port, pause); }
    bool QueryPlayTime(int port, int32_t fields[6]) override { return m_inner->QueryPlayTime(port, fields); }
    bool PlaySound(int port) override { return m_inner->PlaySound(port); }
    bool CatchPic(int port, const char* path, int type) override { return m_inner->CatchPic(port, path, type); }
    bool SetColor(int port, int b, int c, int s, int h) override { return m_inner->SetColor(port, b, c, s, h); }
    bool GetColor(int port, int* b, int* c, int* s, int* h) override { return m_inner->GetColor(port, b, c, s, h); }
    bool SetVolume(int port, int volume) override { return m_inner->SetVolume(port, volume); }
    int GetVolume(int port) override { return m_inner->GetVolume(port); }
    bool IsH265(int port) override { return m_inner->IsH265(port); }
    bool StartDataRecord(int port, const char* path, int format) override
    {
        return m_inner->StartDataRecord(port, path, format);
    }
    bool StopDataRecord(int port) override { return m_inner->StopDataRecord(port); }
    bool DataRecordFailed(int port) override { return m_inner->DataRecordFailed(port); }
    void DrawRect(int port, int windowId, QPoint p1, QPoint p2) override { m_inner->DrawRect(port, windowId, p1, p2); }
    void SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool on) override
    {
        m_inner->SetZoomRegion(port, windowId, p1, p2, on);
    }
    void SetDrawBack(int port, int windowId, int pairId) override { m_inner->SetDrawBack(port, windowId, pairId); }

private:
    CDecodeService* m_inner;
};

// The live-view and playback modules over the store, the device SDKs and a decode service, for
// a logic layer a test builds (it adds the modules it needs besides).
inline CLogicMdl::FactoryMap LivePlayFactories(COrganizationData* store, CSdkManager* sdks, CDecodeService* decode)
{
    // The lambdas copy the three raw pointers, so the store, the SDK manager and the decode
    // service must outlive the map and the modules made from it.
    CLogicMdl::FactoryMap factories;
    factories.insert(MODULE_REALPLAY, [store, sdks, decode](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CRealPlayMdl>(router, store, sdks, decode));
    });
    factories.insert(MODULE_PLAYBACK, [store, sdks, decode](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CPlayBackMdl>(router, store, sdks, decode));
    });
    return factories;
}

// Owns the whole bed for one test. Start() has to succeed before the other methods are used, since
// the router and the store exist only from then on, and the router is gone again after Stop().
class CLivePlayEnv
{
public:
    // Devices 1 (CAM, logged in), 2 (D2, logged in) and 3 (D2's address, never logged in).
    bool Start(QString* error)
    {
        // The values are id, address index, SDK and channels. {3, 2, 0, 4} is therefore device 3
        // at the address of device 2, and as its portIndex stays 0 it also gets the port of
        // address 2.
        if (!m_env.Start(QString::fromLatin1(Roster()), {{1, 1, 0, 4}, {2, 2, 0, 4}, {3, 2, 0, 4}})) {
            *error = m_env.Error();
            return false;
        }
        // A login returns its handle, and 0 means failure. Device 3 is left out on purpose, so
        // tests have a device in the store with no login handle.
        if (!m_env.Login(1) || !m_env.Login(2)) {
            *error = QStringLiteral("login failed");
            return false;
        }
        NewPlayer::GetInstance();
        m_service = CDecodePoolService::Install();
        // The modules are given this wrapper instead of the service itself, otherwise failPlayback
        // would have no effect on them.
        m_decode = std::make_unique<CFailableDecode>(m_service);
        CAppContext* ctx = CAppContext::GetInstance();
        // Recordings and pictures go below the temporary folder, so they are removed together with
        // it. These settings live in the application-wide context and are in place before the
        // modules are created.
        ctx->strHandleRecordPath = m_dir.filePath(QStringLiteral("records"));
        ctx->strPicturePath = m_dir.filePath(QStringLiteral("pictures"));
        ctx->nReplayTime = 2;
        ctx->nHandlePackInterval = 1;
        ctx->bIsCover = false;
        ctx->nPicture = 0;
        ctx->nRecord = 0;
        CLogicMdl::FactoryMap factories;
        COrganizationData* store = m_env.Store();
        CSdkManager* sdks = m_env.Sdks();
        CDecodeService* decode = m_decode.get();
        // Ownership of the module passes to the caller of the factory, and m_live keeps only a
        // borrowed pointer for Live(). The playback factory below does the same with m_playback.
        factories.insert(MODULE_REALPLAY, [this, store, sdks, decode](CProcessBase* router) {
            auto m = std::make_unique<CRealPlayMdl>(router, store, sdks, decode);
            m_live = m.get();
            return std::unique_ptr<CProcessBase>(std::move(m));
        });
        factories.insert(MODULE_PLAYBACK, [this, store, sdks, decode](CProcessBase* router) {
            auto m = std::make_unique<CPlayBackMdl>(router, store, sdks, decode);
            m_playback = m.get();
            return std::unique_ptr<CProcessBase>(std::move(m));
        });
        m_router = std::make_unique<CLogicMdl>(factories);
        m_ui.Attach(*m_router);
        // The pointers are set inside the factories, so this is true only if the router ran both
        // of them while it was being constructed.
        return m_live && m_playback;
    }

    void Stop()
    {
        // The router goes first, so that it is no longer there when the login handles are given
        // up. Live() and Playback() must not be used after this.
        m_router.reset();
        m_env.Logout(1);
        m_env.Logout(2);
    }

    // A shown video window of the offscreen screen.
    std::unique_ptr<CVideoWidget> Window()
    {
        auto w = std::make_unique<CVideoWidget>();
        w->resize(320, 240);
        w->SetVideoMode(true);
        w->show();
        return w;
    }

    // Sends a one-way message. The kind is overwritten, so callers need to fill in only the code
    // and its data, and no reply is waited for.
    void Post(Inner_Msg_t m)
    {
        m.kind = MSG_KIND_NOTIFY;
        m_router->PostFromUi(&m);
    }
    Inner_Msg_t Call(Inner_Msg_t m)
    {
        m.kind = MSG_KIND_REQUEST;
        // Each call gets a fresh sequence id, 1 for the first, which replaces whatever the caller
        // had set. WaitReply() finds the matching reply by this id. If none arrives in time, the
        // returned message has result -9999.
        m.seqId = ++m_seq;
        m_router->PostFromUi(&m);
        return m_ui.WaitReply(m.seqId);
    }
    // Waits for a notification of that code matching pred, counting from index `from`.
    std::optional<Inner_Msg_t> Wait(int code, const std::function<bool(const Inner_Msg_t&)>& pred, int ms = 15000,
                                    int from = 0)
    {
        // Carries the result out of the polling lambda, which is why the return value of qWaitFor
        // is discarded. It stays empty on a timeout.
        std::optional<Inner_Msg_t> found;
        (void)QTest::qWaitFor(
            [&] {
                const auto all = m_ui.Notifications(code);
                // The index counts notifications of this code only, not all messages. To skip what
                // came before an action, take the size of Notifications(code) first: with 5
                // already there, pass from = 5 and the search begins at the sixth. The search ends
                // at the first match.
                for (int i = from; i < all.size() && !found; ++i)
                    if (pred(all[i]))
                        found = all[i];
                return found.has_value();
            },
            ms);
        return found;
    }
    // Counts what has arrived up to now and does not wait. Use Wait() first when the notification
    // may still be under way.
    int Count(int code, const std::function<bool(const Inner_Msg_t&)>& pred)
    {
        int n = 0;
        for (const Inner_Msg_t& m : m_ui.Notifications(code))
            n += pred(m) ? 1 : 0;
        return n;
    }

    CLogicSimEnv& Env() { return m_env; }
    CUiCollector& Ui() { return m_ui; }
    CRealPlayMdl* Live() { return m_live; }
    CPlayBackMdl* Playback() { return m_playback; }
    CLogicMdl* Router() { return m_router.get(); }
    CFailableDecode* Decode() { return m_decode.get(); }
    QString Folder() const { return m_dir.path(); }

private:
    // Members are destroyed in reverse order, so the router goes before the decode wrapper, and
    // the simulator environment goes last.
    CLogicSimEnv m_env;
    QTemporaryDir m_dir;
    // Borrowed from Install() and not deleted here.
    CDecodePoolService* m_service = nullptr;
    std::unique_ptr<CFailableDecode> m_decode;
    std::unique_ptr<CLogicMdl> m_router;
    CRealPlayMdl* m_live = nullptr;
    CPlayBackMdl* m_playback = nullptr;
    CUiCollector m_ui;
    int m_seq = 0;
};

} // namespace LivePlayTest

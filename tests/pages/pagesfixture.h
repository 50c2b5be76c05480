#pragma once

#include "handlefixture.h"
#include "widgetfixture.h"

#include "core/appcontext.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "pages/liveview/liveviewenv.h"
#include "pages/liveview/liveviewrules.h"
#include "widgets/organizationsignals.h"
#include "widgets/skinicons.h"

#include <memory>

// What the live view tests stand on: the shipped language and skin, a store loaded from the data
// fixture (device 10: an IPC with 4 channels; device 12: a recorder with 16; device 14: an IPC),
// a device handle whose main-window side records every posted message, and an environment that
// records the page's own posts, questions and active-window moves.
struct PagesFixture
{
    handlefixture::Store store;
    handlefixture::FakeWindow window;
    std::unique_ptr<CDeviceHandle> handle;
    std::unique_ptr<CConfigureHandle> configure;
    CAppContext* ctx = nullptr;
    QVector<Inner_Msg_t> posted; // the page's own messages
    QList<int> activeMoves;      // addresses given to SetActiveWnd
    QStringList questions;
    bool answer = true;

    bool Setup()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        ctx = CAppContext::GetInstance();
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        // The main window passes the handle's talk changes on to every tree.
        window.talkChanged = [] { emit COrganizationSignals::GetInstance()->sig_TalkChanged(); };
        return store.Load();
    }

    void Reset()
    {
        handlefixture::ResetContext(ctx);
        ctx->strUserName = QStringLiteral("admin");
        ctx->nTourRunning = 0;
        ctx->nLiveWndCount = 4;
        for (int s = 0; s < CAppContext::kLiveScreens; ++s)
            ctx->nActiveLiveWnd[s] = 0;
        window.posted.clear();
        window.calls.clear();
        posted.clear();
        activeMoves.clear();
        questions.clear();
        answer = true;
        handle.reset(new CDeviceHandle(&window, store.store.get(), ctx));
        configure.reset(new CConfigureHandle(&window, store.store.get()));
        for (int device : {10, 12, 14}) {
            store.SetLogin(device, 100 + device, 2);
            for (int channel = 0; channel <= 16; ++channel) {
                const QByteArray key = CLiveViewRules::ChannelKey(device, channel);
                store.store->SetChannelState(key, CHANNEL_LIVE_STATE());
                store.store->SetChannelRecording(key, false);
                store.store->SetInstantPlayback(key, false, 0);
            }
        }
    }

    CLiveViewEnv Env()
    {
        CLiveViewEnv env;
        env.store = store.store.get();
        env.handle = handle.get();
        env.configure = configure.get();
        env.post = [this](Inner_Msg_t* m) {
            posted.append(*m);
            return 0;
        };
        env.setActiveWnd = [this](int address) { activeMoves.append(address); };
        env.freshRtMonitor = [](int) {};
        env.updateView = [] {};
        env.ask = [this](const QString& text) {
            questions.append(text);
            return answer;
        };
        env.inform = [this](const QString& text) { questions.append(text); };
        env.clock = [] { return QDateTime(QDate(2024, 1, 5), QTime(9, 30, 0)); };
        return env;
    }

    // Window w of page shows the channel as if the tree had opened it.
    CPlayWndInfo* Play(int page, int w, int device, int channel, int stream = 2)
    {
        CPlayWndInfo* r = ctx->GetLiveWndInfo(page, w);
        r->nDevId = device;
        r->nChannel = channel;
        r->nStreamType = stream;
        r->nState = 1;
        r->nPlayStatus = 1;
        r->nPlayType = PLAY_TYPE_TREE;
        r->nWndType = 1;
        CHANNEL_LIVE_STATE live;
        live.State = 1;
        live.StreamType = stream;
        store.store->SetChannelState(CLiveViewRules::ChannelKey(device, channel), live);
        return r;
    }

    QVector<Inner_Msg_t> Handled(int code) const { return window.Codes(code); }

    // Device 12 offers the talk in its menu (a talk channel, an SDK that talks) until the guard
    // ends: then it is as the fixture loads it, logged in, and no talk is recorded.
    struct TalkingDevice
    {
        explicit TalkingDevice(PagesFixture* fixture) : f(fixture) {}
        TalkingDevice(const TalkingDevice&) = delete;
        TalkingDevice& operator=(const TalkingDevice&) = delete;
        PagesFixture* f;
        ~TalkingDevice()
        {
            f->store.store->UpdateDevice(12, [](DEVICE_INFO& d) {
                d.TalkChannel = 0;
                d.DevFac = 1;
                d.DevName[0] = '\0';
            });
            f->store.SetLogin(12, 112, 2);
            f->ctx->nTalkDevId = 0;
            f->ctx->nTalkScreen = -1;
        }
    };
    [[nodiscard]] std::unique_ptr<TalkingDevice> TalkCapable()
    {
        store.store->UpdateDevice(12, [](DEVICE_INFO& d) {
            d.TalkChannel = 1;
            d.DevFac = 2;
        });
        return std::make_unique<TalkingDevice>(this);
    }
};

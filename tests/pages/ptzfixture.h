#pragma once

#include "pagesfixture.h"

#include "pages/ptz/ptzenv.h"

#include <QStringList>

// What the PTZ panel tests stand on: the live view fixture (store, device handle over a main
// window side that records what it is asked), a PTZ environment whose posts, notices and
// dialog runs are recorded, and device 10 answering as an SDK-2 device so every page works.
struct PtzFixture : PagesFixture
{
    QStringList notices;
    QStringList questions;
    bool answer = true; // what the operator answers to a question
    int dialogRuns = 0;

    void ResetPtz()
    {
        Reset();
        notices.clear();
        questions.clear();
        answer = true;
        dialogRuns = 0;
        for (int s = 0; s < CAppContext::kLiveScreens; ++s)
            ctx->nPtzSpeed[s] = 8;
        store.store->UpdateDevice(10, [](DEVICE_INFO& d) { d.DevFac = 2; });
    }

    CPtzEnv PtzEnv()
    {
        CPtzEnv env;
        env.store = store.store.get();
        env.context = ctx;
        CDeviceHandle* h = handle.get();
        env.control = [h](int page, int command, int stop, int speed) { h->PtzControl(page, command, stop, speed); };
        env.post = [this](Inner_Msg_t* m) {
            posted.append(*m);
            return 0;
        };
        env.notice = [this](const QString& text) { notices.append(text); };
        env.ask = [this](const QString& text) {
            questions.append(text);
            return answer;
        };
        env.runDialog = [this](QDialog*) {
            ++dialogRuns;
            return 0;
        };
        return env;
    }

    // A user who may preview but not steer the channel.
    void WithoutPtzRight(int device, int channel)
    {
        ctx->bAdministrator = false;
        ctx->mapChannelRight.clear();
        ctx->mapChannelRight.insert(QString::fromLatin1(CLiveViewRules::ChannelKey(device, channel)),
                                    QString::number(CHANNEL_RIGHT_PREVIEW | CHANNEL_RIGHT_PLAYBACK));
    }

    // The PTZ requests the device handle posted.
    QVector<Inner_Msg_t> Ptz() const
    {
        QVector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : window.posted)
            if (m.code >= InnerMsgCode::kPtzMove && m.code <= InnerMsgCode::kPtzFunction)
                out.append(m);
        return out;
    }
};

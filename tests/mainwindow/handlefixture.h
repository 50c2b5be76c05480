#pragma once

#include "datafixture.h"

#include "core/appcontext.h"
#include "data/alarmeventconfig.h"
#include "data/organizationdata.h"
#include "handles/handlewindow.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

// What the request handles' tests stand on: a store loaded from the data fixture (device 10 is
// an IPC with 4 channels, device 12 a recorder with 16), and a main-window side that keeps every
// posted message and every window operation as a line of text.
namespace handlefixture {

struct FakeWindow : CHandleWindow
{
    QVector<Inner_Msg_t> posted;
    QStringList calls;
    int nextSeq = 100;

    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        if (msg->kind == MSG_KIND_REQUEST)
            msg->seqId = ++nextSeq;
        posted.append(*msg);
        return msg->kind == MSG_KIND_REQUEST ? msg->seqId : 0;
    }
    QVector<Inner_Msg_t> Codes(int code) const
    {
        QVector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : posted)
            if (m.code == code)
                out.append(m);
        return out;
    }
    QList<int> CodeList() const
    {
        QList<int> out;
        for (const Inner_Msg_t& m : posted)
            out.append(m.code);
        return out;
    }
    void ResetWnd(int a, int k) override { calls << QStringLiteral("reset %1 %2").arg(a).arg(k); }
    void EnableRefreshWnd(int a, bool e, int s) override
    {
        calls << QStringLiteral("refresh %1 %2 %3").arg(a).arg(e).arg(s);
    }
    void SetWndMessage(int a, int k, const QString& t) override
    {
        calls << QStringLiteral("message %1 %2 %3").arg(a).arg(k).arg(t);
    }
    void SetWndTitle(int a, int k, const QString& t) override
    {
        calls << QStringLiteral("title %1 %2 %3").arg(a).arg(k).arg(t);
    }
    void SetChannelImage(long d, int c, int i, bool ipc, bool al) override
    {
        calls << QStringLiteral("chimage %1 %2 %3 %4 %5").arg(d).arg(c).arg(i).arg(ipc).arg(al);
    }
    void SetDevImage(long d, int i, bool ipc) override
    {
        calls << QStringLiteral("devimage %1 %2 %3").arg(d).arg(i).arg(ipc);
    }
    void CreateDevChannelItem(long d, int c, int a, bool ipc) override
    {
        calls << QStringLiteral("items %1 %2 %3 %4").arg(d).arg(c).arg(a).arg(ipc);
    }
    void LoginDevice(long d) override { calls << QStringLiteral("login %1").arg(d); }
    void LoginUnderWayChanged(long d) override { calls << QStringLiteral("logging in %1").arg(d); }
    // Changes of the talking device, and what a test passes them on to.
    int talkChanges = 0;
    std::function<void()> talkChanged;
    void TalkChanged() override
    {
        ++talkChanges;
        if (talkChanged)
            talkChanged();
    }
    void LogoutDevice(long d, long o) override { calls << QStringLiteral("logout %1 %2").arg(d).arg(o); }
    // What the windows were told of devices: "device kind" (CDeviceWindowNote::Kind).
    QStringList notes;
    void DeviceWindowsNote(int d, int k) override { notes << QStringLiteral("%1 %2").arg(d).arg(k); }
    void StartReconnectTimer() override { calls << QStringLiteral("reconnect"); }
    void ShowTip(const QString& t, bool, int) override { calls << QStringLiteral("tip ") + t; }
    void ShowMessage(const QString& t) override { calls << QStringLiteral("box ") + t; }
    void PlaybackWndMessage(int w, const QString& t) override { calls << QStringLiteral("wndtext %1 ").arg(w) + t; }
    void InsertOperateLog(const Inner_Msg_t& m) override
    {
        calls << QStringLiteral("oplog %1 ").arg(m.arg2) + QString::fromUtf8(Inner_Msg_t::BlockText(m.block1));
    }
    void DownloadStatus(int session, int status, const QString& text) override
    {
        calls << QStringLiteral("download %1 %2 %3").arg(session).arg(status).arg(text.isEmpty() ? "-" : "text");
    }
    void ResetPlaybackButtons(int w) override { calls << QStringLiteral("buttons %1").arg(w); }
    void SetToolBtnEnable(bool e, bool a) override { calls << QStringLiteral("toolbtn %1 %2").arg(e).arg(a); }
    void SetWndBtnState(int a, int b, int s) override
    {
        calls << QStringLiteral("btnstate %1 %2 %3").arg(a).arg(b).arg(s);
    }
};

struct Store
{
    QTemporaryDir dir;
    std::unique_ptr<COrganizationData> store;

    bool Load()
    {
        if (!dir.isValid() || !DataFixture::Write(dir.filePath(QStringLiteral("data.xml")), DataFixture::Tree()))
            return false;
        store.reset(new COrganizationData(dir.path(), false));
        return store->LoadAll() == 0;
    }
    // Logged in (handle and state 2) or logged out (no handle, state as given).
    void SetLogin(int device, int handle, int state)
    {
        store->UpdateDevice(device, [&](DEVICE_INFO& d) { d.LoginHandle = handle; });
        store->SetDeviceState(device, state);
    }
};

// An alarm event whose linkage is on (video and the e-map), armed the whole week.
inline void ArmAllWeek(CAlarmEventConfig* e)
{
    e->Open = 1;
    e->Emap = 1;
    for (int day = 0; day < 7; ++day) {
        e->Time.Day[day][0].BeginHour = 0;
        e->Time.Day[day][0].EndHour = 24;
    }
}

// Every window record back to idle, the user an administrator.
inline void ResetContext(CAppContext* ctx)
{
    for (int s = 0; s < CAppContext::kLiveScreens; ++s)
        for (int i = 0; i < CAppContext::kLiveWindows; ++i) {
            ctx->GetLiveWndInfo(s, i)->Reset();
            ctx->BindLiveWndInfo(quint64(5000 + s * 100 + i), i, s);
        }
    for (int i = 0; i < CAppContext::kAlarmWindows; ++i)
        ctx->GetAlarmWndInfo(i)->Reset();
    for (int i = 0; i < CAppContext::kPlaybackWindows; ++i) {
        ctx->GetPlaybackWndInfo(i)->Reset();
        ctx->BindPlaybackWndInfo(quint64(7000 + i), i);
    }
    ctx->bAdministrator = true;
    ctx->mapChannelRight.clear();
    ctx->nTalkDevId = 0;
    ctx->nTalkScreen = -1;
    ctx->nLiveShowMode = 0;
}

} // namespace handlefixture

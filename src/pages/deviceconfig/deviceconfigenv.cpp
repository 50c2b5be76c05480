/*
 * Gives the configuration pages one access point to stores, device calls, messages and preview.
 * Each method prefers the replacement set in the environment and otherwise falls back to the
 * application's shared object, looked up anew at each call. Where a fallback checks for a missing
 * handle or window, calls with a result return -1 and the others do nothing.
 */
#include "pages/deviceconfig/deviceconfigenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "widgets/devicework.h"
#include "widgets/information.h"
#include "widgets/organizationsignals.h"

COrganizationData* CDeviceConfigEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

COrganizationSignals* CDeviceConfigEnv::Notices() const
{
    return notices ? notices : COrganizationSignals::GetInstance();
}

int CDeviceConfigEnv::GetConfig(long device, int channel, int command, int inBufferId, int outBufferId, int extra) const
{
    if (getConfig)
        return getConfig(device, channel, command, inBufferId, outBufferId, extra);
    CConfigureHandle* h = CConfigureHandle::GetInstance();
    // A caller cannot tell a missing handle from a call that itself returned -1.
    return h ? h->GetDeviceConfig(device, channel, command, inBufferId, outBufferId, extra) : -1;
}

int CDeviceConfigEnv::SetConfig(long device, int channel, int command, int bufferId, int extra) const
{
    if (setConfig)
        return setConfig(device, channel, command, bufferId, extra);
    CConfigureHandle* h = CConfigureHandle::GetInstance();
    return h ? h->SetDeviceConfig(device, channel, command, bufferId, extra) : -1;
}

int CDeviceConfigEnv::Post(Inner_Msg_t& msg) const
{
    // Passes the address of the caller's own message, so changes made by the receiver are visible
    // to the caller.
    if (post)
        return post(&msg);
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w ? w->PostInnerMessage(&msg) : -1;
}

void CDeviceConfigEnv::Login(long device) const
{
    // A replacement ends the matter: the real device handle is not used as well, so a device is
    // not logged in twice.
    if (login)
        login(device);
    else if (CDeviceHandle* h = CDeviceHandle::GetInstance())
        h->LoginDevice(device);
}

void CDeviceConfigEnv::Logout(long device) const
{
    if (logout)
        logout(device);
    else if (CDeviceHandle* h = CDeviceHandle::GetInstance())
        h->LogoutDevice(device);
}

bool CDeviceConfigEnv::Ask(const QString& text) const
{
    return ask ? ask(text) : CInformation::Ask(text);
}

bool CDeviceConfigEnv::AskEndingWork(int deviceId, const QString& lead) const
{
    // The question is routed through Ask, so a replaced ask also answers here. The lambda captures
    // this, so the environment must stay alive while it can be called.
    return CDeviceWork::ConfirmEnding({deviceId}, FatherTabWidget::DeviceWorkSources(Store(), deviceDownloads), lead,
                                      false, true, [this](const QString& text) { return Ask(text); });
}

void CDeviceConfigEnv::Tell(const QString& text) const
{
    if (tell)
        tell(text);
    else
        CInformation::Tell(text);
}

QString CDeviceConfigEnv::LanguageFile() const
{
    return languageFile ? languageFile() : CInitLanguage::GetInstance()->GetLanguagePath();
}

void CDeviceConfigEnv::ListenUpgrade(QObject* receiver, const std::function<void(int result)>& onResult) const
{
    // In the fallback the receiver is the context of the connection, which therefore ends when the
    // receiver is destroyed. If no main window exists at this moment, nothing is connected, and a
    // window created later is not picked up.
    if (listenUpgrade)
        listenUpgrade(receiver, onResult);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        QObject::connect(w, &FatherTabWidget::sig_UpgradeResult, receiver, onResult);
}

CPlayWndInfo* CDeviceConfigEnv::PreviewRecord() const
{
    // The record comes from the same application context that BindPreview's fallback binds, so
    // replacing only one of the two separates them.
    return previewRecord ? previewRecord() : CAppContext::GetInstance()->GetConfigWndInfo();
}

void CDeviceConfigEnv::BindPreview(int windowId) const
{
    if (bindPreview)
        bindPreview(windowId);
    else
        CAppContext::GetInstance()->BindConfigWndInfo(quint64(windowId));
}

void CDeviceConfigEnv::OpenPreview(long device, int channel, int extra) const
{
    // A replacement receives only the three arguments; the fixed values and the play type that
    // marks a configuration preview are added in the fallback alone.
    if (openPreview)
        openPreview(device, channel, extra);
    else if (CDeviceHandle* h = CDeviceHandle::GetInstance())
        h->OpenRealPlay(device, channel, 1, 0, PLAY_TYPE_CONFIG, extra);
}

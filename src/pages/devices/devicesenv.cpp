/*
 * Forwards each call of the Devices page either to a function the caller has filled in or, when
 * that member is empty, to the process-wide object that does the work. Translation happens here,
 * before the choice, so a replacement for ask, notice or tell receives finished text and not a
 * key. Signals() works the same way for the opposite direction: it hands out one relay that passes
 * on what the organisation and the main window emit. Calls that need a main window return -1 or
 * false while there is none.
 */
#include "pages/devices/devicesenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "logic/configurerecords.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/devices/devicessignals.h"
#include "widgets/devicework.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/organizationsignals.h"

#include <QDialog>
#include <QFileInfo>
#include <QPointer>

#include <atomic>

namespace {
// One flag for the process, outside the class because environments are copied by value into the
// page and its dialogs; every copy has to see the same answer.
std::atomic<bool> g_nuvoLoggedIn{false};
}

COrganizationData* CDevicesEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

CDevicesSignals* CDevicesEnv::Signals() const
{
    // A filled-in source is returned as it is, before the relay is made, so nothing from the main
    // window reaches it.
    if (signalSource)
        return signalSource;
    // One relay for the process: the organisation signals once a main window exists, and the
    // device state results of each main window.
    static CDevicesSignals* relay = new CDevicesSignals();
    // The organisation signals are connected once in the life of the process. Connecting them
    // again would deliver each one twice, and the page would add two rows for one added device.
    static bool organization = false;
    // A QPointer turns null when its window is destroyed, so a later main window compares as
    // different and is connected, even if it should get the same address.
    static QPointer<FatherTabWidget> tied;
    // Without a main window the relay is still returned, only with nothing connected to it yet. A
    // later call makes the connections on the same object, so whoever connected to the relay early
    // hears the signals from then on.
    FatherTabWidget* w = FatherTabWidget::Instance();
    if (w && !organization) {
        organization = true;
        COrganizationSignals* org = COrganizationSignals::GetInstance();
        QObject::connect(org, &COrganizationSignals::sig_AddDevice, relay, &CDevicesSignals::sig_AddDevice);
        QObject::connect(org, &COrganizationSignals::sig_AddDevices, relay, &CDevicesSignals::sig_AddDevices);
        QObject::connect(org, &COrganizationSignals::sig_DelDevice, relay, &CDevicesSignals::sig_DelDevice);
        QObject::connect(org, &COrganizationSignals::sig_DelDevices, relay, &CDevicesSignals::sig_DelDevices);
        QObject::connect(org, &COrganizationSignals::sig_UpdateDevice, relay, &CDevicesSignals::sig_UpdateDevice);
        QObject::connect(org, &COrganizationSignals::sig_DelGroupOrg, relay, &CDevicesSignals::sig_DelGroupOrg);
        QObject::connect(org, &COrganizationSignals::sig_LoginDevice, relay, &CDevicesSignals::sig_LoginDevice);
        QObject::connect(org, &COrganizationSignals::sig_LogoutDevice, relay, &CDevicesSignals::sig_LogoutDevice);
        QObject::connect(org, &COrganizationSignals::sig_LoginUnderWay, relay, &CDevicesSignals::sig_LoginUnderWay);
        QObject::connect(org, &COrganizationSignals::sig_EditGroupOrg, relay, &CDevicesSignals::sig_EditGroupOrg);
    }
    // Calls that find the same window again skip this block, which keeps its signals from arriving
    // more than once.
    if (w && tied != w) {
        tied = w;
        QObject::connect(w, &FatherTabWidget::sig_DevStutasResult, relay, &CDevicesSignals::sig_DevStutasResult);
        QObject::connect(w, &FatherTabWidget::sig_searchResult, relay, &CDevicesSignals::sig_searchResult);
        QObject::connect(w, &FatherTabWidget::sig_ChangeOverNetDevInfoResult, relay,
                         &CDevicesSignals::sig_ChangeOverNetDevInfoResult);
    }
    return relay;
}

int CDevicesEnv::AddDevice(const DEVICE_INFO& device, const QString& record) const
{
    if (addDevice)
        return addDevice(device, record);
    // Without a main window nothing can be added, and -1 says just that, the value the callers
    // know from a refused add.
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w ? w->AddDevice(device, record) : -1;
}

int CDevicesEnv::AddDevices(QVector<DEVICE_INFO>& devices, QVector<int>* results, const Progress& progress,
                            const QStringList& records) const
{
    if (addDevices)
        return addDevices(devices, results, progress, records);
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w ? w->AddDevices(devices, results, progress, records) : -1;
}

int CDevicesEnv::UpdateDevice(const DEVICE_INFO& device, const QString& record) const
{
    if (updateDevice)
        return updateDevice(device, record);
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w ? w->UpdateDevice(device, record) : -1;
}

int CDevicesEnv::DeleteDevice(const DEVICE_INFO& device) const
{
    if (deleteDevice)
        return deleteDevice(device);
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w ? w->DeleteDevice(device) : -1;
}

int CDevicesEnv::DeleteDevices(const QVector<DEVICE_INFO>& devices, bool save) const
{
    if (deleteDevices)
        return deleteDevices(devices, save);
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w ? w->DeleteDevices(devices, save) : -1;
}

void CDevicesEnv::Login(long device) const
{
    if (login)
        login(device);
    else
        CDeviceHandle::GetInstance()->LoginDevice(device);
}

bool CDevicesEnv::LoggingIn(long device) const
{
    if (loggingIn)
        return loggingIn(device);
    const CDeviceHandle* h = CDeviceHandle::GetInstance();
    return h && h->LoggingIn(int(device));
}

void CDevicesEnv::Logout(long device) const
{
    if (logout)
        logout(device);
    else
        CDeviceHandle::GetInstance()->LogoutDevice(device);
}

void CDevicesEnv::EndWorkForNewLogin(long device) const
{
    if (endWorkForNewLogin)
        endWorkForNewLogin(device);
    else if (CDeviceHandle* h = CDeviceHandle::GetInstance())
        h->EndWorkForNewLogin(device);
}

int CDevicesEnv::Post(Inner_Msg_t& msg) const
{
    // The message is passed on by address, so it has to live until the call returns; the callers
    // keep it as a local variable.
    if (post)
        return post(&msg);
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        return w->PostInnerMessage(&msg);
    return -1;
}

bool CDevicesEnv::ShowRemoteConfigure(int deviceId) const
{
    if (showRemoteConfigure)
        return showRemoteConfigure(deviceId);
    FatherTabWidget* w = FatherTabWidget::Instance();
    return w && w->OpenRemoteConfigure(deviceId);
}

bool CDevicesEnv::HasMenuRight(int tabType) const
{
    return hasMenuRight ? hasMenuRight(tabType) : FatherTabWidget::HasMenuRight(tabType);
}

bool CDevicesEnv::Ask(const QString& key) const
{
    // A text that is already translated can be passed as well, since one that is no key comes back
    // unchanged. The import's question, joined from several lines, relies on this.
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (ask)
        return ask(text);
    return CInformation::Ask(text);
}

bool CDevicesEnv::AskEndingWork(const QVector<int>& deviceIds, const QString& lead, bool askAlways,
                                bool downloadsResume) const
{
    // The lambda repeats the choice made in Ask() because the text it gets is ready to show; going
    // through Ask() would send it to the translation a second time. The download source comes from
    // deviceDownloads, the other kinds of work from the main window's list.
    return CDeviceWork::ConfirmEnding(
        deviceIds, FatherTabWidget::DeviceWorkSources(Store(), deviceDownloads), lead, askAlways, downloadsResume,
        [this](const QString& text) { return ask ? ask(text) : CInformation::Ask(text); });
}

void CDevicesEnv::Notice(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (notice) {
        notice(text);
        return;
    }
    auto* hint = new CHintDialog();
    hint->AddHint(text, 0);
    hint->ShowHint();
}

void CDevicesEnv::Tell(const QString& key, CInformation::MessageKind kind) const
{
    // A filled-in tell gets the text alone; the kind matters only to the real message box.
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (tell)
        tell(text);
    else
        CInformation::Tell(text, kind);
}

void CDevicesEnv::ChangeOverNet(const VG_CONFIG_NET_COMMON& net, const LOGININFO& login) const
{
    if (changeOverNet)
        changeOverNet(net, login);
    else if (CConfigureHandle* h = CConfigureHandle::GetInstance())
        h->ChangeOverNetDevInfo(net, login);
}

int CDevicesEnv::Run(QDialog* dialog) const
{
    return run ? run(dialog) : dialog->exec();
}

QDateTime CDevicesEnv::Now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

bool CDevicesEnv::DeleteHeld() const
{
    if (deleteHeld)
        return deleteHeld();
    // The variable is read once, at the first call, so setting it later has no effect. The file is
    // looked up at each call: removing it ends the hold while the process runs.
    static const QString hold = qEnvironmentVariable("LUMORA_HOLD_DELETE");
    return !hold.isEmpty() && QFileInfo::exists(hold);
}

bool CDevicesEnv::NuvoLoggedIn()
{
    return g_nuvoLoggedIn.load();
}

void CDevicesEnv::SetNuvoLoggedIn()
{
    g_nuvoLoggedIn.store(true);
}

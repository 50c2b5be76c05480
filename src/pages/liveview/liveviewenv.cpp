#include "pages/liveview/liveviewenv.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/tour/projectcommandhandler.h"
#include "widgets/information.h"

COrganizationData* CLiveViewEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

CDeviceHandle* CLiveViewEnv::Handle() const
{
    return handle ? handle : CDeviceHandle::GetInstance();
}

CConfigureHandle* CLiveViewEnv::Configure() const
{
    return configure ? configure : CConfigureHandle::GetInstance();
}

CProcessMonitorProject* CLiveViewEnv::TourRunner() const
{
    return tourRunner ? tourRunner : CProjectCommandHandler::GetInstance()->Runner();
}

int CLiveViewEnv::Post(Inner_Msg_t& msg) const
{
    if (post)
        return post(&msg);
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        return w->PostInnerMessage(&msg);
    return -1;
}

void CLiveViewEnv::SetActiveWnd(int address) const
{
    if (setActiveWnd)
        setActiveWnd(address);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->SetActiveWnd(address);
}

void CLiveViewEnv::FreshRtMonitor(int window) const
{
    if (freshRtMonitor)
        freshRtMonitor(window);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->FreshRtMonitor(window);
}

void CLiveViewEnv::UpdateView() const
{
    if (updateView)
        updateView();
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->UpdateView();
}

void CLiveViewEnv::SetWndTitle(int address, int kind, const QString& text) const
{
    if (setWndTitle)
        setWndTitle(address, kind, text);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->SetWndTitle(address, kind, text);
}

void CLiveViewEnv::StartReconnectTimer() const
{
    if (startReconnectTimer)
        startReconnectTimer();
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->StartReconnectTimer();
}

bool CLiveViewEnv::Ask(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (ask)
        return ask(text);
    return CInformation::Ask(text);
}

void CLiveViewEnv::Inform(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (inform) {
        inform(text);
        return;
    }
    CInformation::Tell(text);
}

QDateTime CLiveViewEnv::Now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

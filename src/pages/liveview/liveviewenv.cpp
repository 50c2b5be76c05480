/*
 * Gives a live page its access to the rest of the program, with each route replaceable by a
 * member. A call uses the member when it is filled and otherwise falls back to a process-wide
 * object, looked up at that moment. Routes through the main window do nothing when there is no
 * main window, apart from Post, which then returns -1. Questions and messages are translated here
 * before they reach the dialog or its replacement.
 */
#include "pages/liveview/liveviewenv.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/tour/projectcommandhandler.h"
#include "widgets/information.h"

// The fallback is fetched on each call and not stored, so an environment can be copied freely and
// filled before the singleton is first used.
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

// The fallback goes through CProjectCommandHandler, so the page's tour button and that handler
// steer one and the same runner.
CProcessMonitorProject* CLiveViewEnv::TourRunner() const
{
    return tourRunner ? tourRunner : CProjectCommandHandler::GetInstance()->Runner();
}

// The message is passed by pointer to the caller's own object, and the result is whatever the
// receiver returns. With neither a replacement nor a main window the message is dropped and the
// caller gets -1.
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

// A replacement takes over completely: no main-window signal is connected beside it. Otherwise the
// receiver serves as the connection's context object, so Qt drops the connections when it is
// destroyed and lambdas capturing it are not called afterwards. Calling this twice for one
// receiver adds connections, which lets a page register a second listener for the tour list.
void CLiveViewEnv::ListenWindow(QObject* receiver, const WindowListener& l) const
{
    if (listenWindow) {
        listenWindow(receiver, l);
        return;
    }
    FatherTabWidget* w = FatherTabWidget::Instance();
    // Without a context object the connections would have no lifetime to follow, so a null
    // receiver gets none.
    if (!w || !receiver)
        return;
    using W = FatherTabWidget;
    // Each member is tested before it is connected, because invoking an empty std::function throws
    // std::bad_function_call when the signal fires. A listener can thus fill in just the notices
    // it needs.
    if (l.setWndTitle)
        QObject::connect(w, &W::sig_SetWndTitle, receiver, l.setWndTitle);
    if (l.setWndMessage)
        QObject::connect(w, &W::sig_SetWndMessage, receiver, l.setWndMessage);
    if (l.setActiveWnd)
        QObject::connect(w, &W::sig_setActiceWnd, receiver, l.setActiveWnd);
    if (l.buildWindow)
        QObject::connect(w, &W::sig_buildLiveWnd, receiver, l.buildWindow);
    if (l.setFunctionParam)
        QObject::connect(w, &W::sig_SetFunctionParam, receiver, l.setFunctionParam);
    if (l.resetWnd)
        QObject::connect(w, &W::sig_resetWnd, receiver, l.resetWnd);
    if (l.setWndBtnState)
        QObject::connect(w, &W::sig_SetWndBtnState, receiver, l.setWndBtnState);
    if (l.refreshWnd)
        QObject::connect(w, &W::sig_EnableRefresWnd, receiver, l.refreshWnd);
    if (l.startReconnectTimer)
        QObject::connect(w, &W::sig_startReconnectTimer, receiver, l.startReconnectTimer);
    if (l.changeShowWnd)
        QObject::connect(w, &W::sig_ChangeShowWnd, receiver, l.changeShowWnd);
    if (l.setVoice)
        QObject::connect(w, &W::sig_setVoice, receiver, l.setVoice);
    if (l.changePageNo)
        QObject::connect(w, &W::sig_changePageNo, receiver, l.changePageNo);
    if (l.replayChange)
        QObject::connect(w, &W::sig_ReplayChange, receiver, l.replayChange);
    if (l.replayPos)
        QObject::connect(w, &W::sig_ReplayPos, receiver, l.replayPos);
    if (l.setColor)
        QObject::connect(w, &W::sig_setColor, receiver, l.setColor);
    if (l.logicMsgNotify)
        QObject::connect(w, &W::sig_OnLogicMsgNotify, receiver, l.logicMsgNotify);
    if (l.setDevImage)
        QObject::connect(w, &W::sig_SetDevImage, receiver, l.setDevImage);
    if (l.setChannelImage)
        QObject::connect(w, &W::sig_SetChannelImage, receiver, l.setChannelImage);
    if (l.tourPlansChanged)
        QObject::connect(w, &W::sig_updateCmbTourPlan, receiver, l.tourPlansChanged);
    if (l.viewsChanged)
        QObject::connect(w, &W::sig_updateView, receiver, l.viewsChanged);
    if (l.createDevChannelItem)
        QObject::connect(w, &W::sig_CreateDevChannelItem, receiver, l.createDevChannelItem);
}

// The pair is passed on unchanged. Screen 0 gets the same pair back through its changePageNo
// listener when a layout is restored.
void CLiveViewEnv::ReportLayout(int a, int b) const
{
    if (reportLayout)
        reportLayout(a, b);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->slot_changePageNo(a, b);
}

void CLiveViewEnv::ShowEmap() const
{
    if (showEmap)
        showEmap();
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->ShowEmap();
}

void CLiveViewEnv::ShowRemoteConfigure(int deviceId) const
{
    if (showRemoteConfigure)
        showRemoteConfigure(deviceId);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->slot_ShowRemoteConfigure(deviceId);
}

// The store is resolved first, but deviceDownloads is handed over as it is and may be empty.
CDeviceWork::Sources CLiveViewEnv::WorkSources() const
{
    return FatherTabWidget::DeviceWorkSources(Store(), deviceDownloads);
}

bool CLiveViewEnv::Ask(const QString& key) const
{
    return AskText(CInitLanguage::GetInstance()->Translate(key));
}

// The argument goes in after translation, so the key keeps its %1 and each language can place the
// name where its sentence needs it.
bool CLiveViewEnv::Ask(const QString& key, const QString& arg) const
{
    return AskText(CInitLanguage::GetInstance()->Translate(key).arg(arg));
}

// Both Ask overloads end here, so a replacement sees the finished sentence and not the key.
bool CLiveViewEnv::AskText(const QString& text) const
{
    if (ask)
        return ask(text);
    return CInformation::Ask(text);
}

// The replacement receives translated text, the same as the message box would show.
void CLiveViewEnv::Inform(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (inform) {
        inform(text);
        return;
    }
    CInformation::Tell(text);
}

// Time is read through this method so that a fixed clock gives repeatable results, for instance in
// snapshot file names.
QDateTime CLiveViewEnv::Now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

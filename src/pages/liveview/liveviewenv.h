#pragma once

#include "core/innermsg.h"

#include <QDateTime>
#include <QString>

#include <functional>

class CConfigureHandle;
class CDeviceHandle;
class COrganizationData;
class CProcessMonitorProject;

// What a live page and its side panels reach outside themselves: the data store, the device
// handle, the main window's road into the logic layer and its window signals, the modal
// questions and the clock. Empty members mean the process-wide objects; tests fill them.
class CLiveViewEnv
{
public:
    COrganizationData* store = nullptr;
    CDeviceHandle* handle = nullptr;
    CConfigureHandle* configure = nullptr;
    std::function<int(Inner_Msg_t* msg)> post;         // default: the main window's PostInnerMessage
    std::function<void(int address)> setActiveWnd;     // default: the main window's SetActiveWnd
    std::function<void(int window)> freshRtMonitor;    // default: the main window's FreshRtMonitor
    std::function<void()> updateView;                  // default: the main window's UpdateView
    std::function<bool(const QString& text)> ask;      // modal question, true on OK
    std::function<void(const QString& text)> inform;   // modal message
    std::function<QDateTime()> clock;                  // default: the local time now
    // Defaults: the main window's SetWndTitle and StartReconnectTimer.
    std::function<void(int address, int kind, const QString& text)> setWndTitle;
    std::function<void()> startReconnectTimer;
    CProcessMonitorProject* tourRunner = nullptr;      // default: the program's tour runner
    // The e-map and tour pages exist: until then the map button and the tour controls of the
    // grid's tool bar stay hidden rather than offering nothing.
    bool mapPageBuilt = true;
    bool tourPageBuilt = true;

    COrganizationData* Store() const;
    CDeviceHandle* Handle() const;
    CConfigureHandle* Configure() const;
    CProcessMonitorProject* TourRunner() const;
    int Post(Inner_Msg_t& msg) const;
    void SetActiveWnd(int address) const;
    void FreshRtMonitor(int window) const;
    void UpdateView() const;
    void SetWndTitle(int address, int kind, const QString& text) const;
    void StartReconnectTimer() const;
    // Translates the key and asks; true on OK.
    bool Ask(const QString& key) const;
    void Inform(const QString& key) const;
    QDateTime Now() const;
};

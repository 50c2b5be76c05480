#pragma once

#include "core/innermsg.h"
#include "widgets/devicework.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class CConfigureHandle;
class CDeviceHandle;
class COrganizationData;
class CProcessMonitorProject;
class QObject;
class QTreeWidgetItem;

// What a live page and its side panels reach outside themselves: the data store, the device
// handle, the main window's road into the logic layer and its window signals, the modal
// questions and the clock. Empty members mean the process-wide objects; tests fill them.
class CLiveViewEnv
{
public:
    // The main window's notices a live page and its channel tree follow; each one that is set is
    // connected, for as long as the receiver lives.
    struct WindowListener
    {
        std::function<void(int address, int kind, const QString& text)> setWndTitle;
        // why a window has no picture (stream failure, device away, decode password); empty clears
        std::function<void(int address, int kind, const QString& text)> setWndMessage;
        std::function<void(int address)> setActiveWnd;
        // a stream is about to open into the window: it is built if it was not
        std::function<void(int address)> buildWindow;
        std::function<void(int address, int mode)> setFunctionParam;
        std::function<void(int address)> resetWnd;
        // a window button's state as the device handle reports it (the record button: recording)
        std::function<void(int address, int button, int state)> setWndBtnState;
        std::function<void(int address, bool enable)> refreshWnd;
        std::function<void()> startReconnectTimer;
        std::function<void(int count)> changeShowWnd;
        std::function<void(int volume)> setVoice;
        std::function<void(int a, int b)> changePageNo; // screen 0's layout restored
        std::function<void(int address, bool on)> replayChange;
        std::function<void(int address, int pos, int length)> replayPos;
        std::function<void(int brightness, int contrast, int saturation, int hue)> setColor;
        std::function<void(const Inner_Msg_t& msg)> logicMsgNotify;
        std::function<void(long deviceId, int state, bool ipc)> setDevImage;
        std::function<void(long deviceId, int channel, int state, bool ipc, bool alarm)> setChannelImage;
        std::function<void()> tourPlansChanged; // the tour plan list changed
        std::function<void()> viewsChanged;     // the saved views changed
        // a device item of the tree gets its channel and alarm items
        std::function<void(QTreeWidgetItem* item, long deviceId, int channels, int alarms, bool ipc)>
            createDevChannelItem;
    };

    COrganizationData* store = nullptr;
    CDeviceHandle* handle = nullptr;
    CConfigureHandle* configure = nullptr;
    std::function<int(Inner_Msg_t* msg)> post;      // default: the main window's PostInnerMessage
    std::function<void(int address)> setActiveWnd;  // default: the main window's SetActiveWnd
    std::function<void(int window)> freshRtMonitor; // default: the main window's FreshRtMonitor
    std::function<void()> updateView;               // default: the main window's UpdateView
    // default: the main window's signals (nothing without a main window)
    std::function<void(QObject* receiver, const WindowListener& listener)> listenWindow;
    std::function<void(int a, int b)> reportLayout;        // default: the main window's slot_changePageNo
    std::function<void()> showEmap;                        // default: the main window's ShowEmap
    std::function<void(int deviceId)> showRemoteConfigure; // default: the main window's configuration page
    std::function<bool(const QString& text)> ask;          // modal question, true on OK
    // A device's downloads that work or start by themselves; default: the playback page's.
    std::function<QStringList(int deviceId)> deviceDownloads;
    std::function<void(const QString& text)> inform;       // modal message
    std::function<QDateTime()> clock;                      // default: the local time now
    // Defaults: the main window's SetWndTitle and StartReconnectTimer.
    std::function<void(int address, int kind, const QString& text)> setWndTitle;
    std::function<void()> startReconnectTimer;
    CProcessMonitorProject* tourRunner = nullptr; // default: the program's tour runner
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
    void ListenWindow(QObject* receiver, const WindowListener& listener) const;
    // Screen 0's grid layout changed (split, page): the next run takes it back.
    void ReportLayout(int a, int b) const;
    void ShowEmap() const;
    void ShowRemoteConfigure(int deviceId) const;
    // What the tree asks with before a device's work ends.
    CDeviceWork::Sources WorkSources() const;
    // Translates the key and asks; true on OK.
    bool Ask(const QString& key) const;
    // The same with %1 of the translation replaced by the argument.
    bool Ask(const QString& key, const QString& arg) const;
    // Asks a text already translated and filled in; true on OK.
    bool AskText(const QString& text) const;
    void Inform(const QString& key) const;
    QDateTime Now() const;
};

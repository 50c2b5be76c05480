#pragma once

#include "core/innermsg.h"

#include <QString>

#include <functional>

class CAppContext;
class COrganizationData;
class QDialog;
class QObject;

// What the PTZ panel and its cruise dialog reach outside themselves: the data store, the
// settings and state object, the device handle's PTZ command, the main window's road into the
// logic layer and its PTZ replies, the user's channel rights and the notices. Empty members mean
// the process-wide objects; tests fill them.
class CPtzEnv
{
public:
    COrganizationData* store = nullptr;
    CAppContext* context = nullptr;
    std::function<void(int page, int command, int stop, int speed)> control; // default: CDeviceHandle::PtzControl
    std::function<int(Inner_Msg_t* msg)> post;                // default: the main window's PostInnerMessage
    std::function<bool(int device, int channel)> hasPtzRight; // default: the logged-in user's channel rights
    std::function<void(const QString& text)> notice;          // default: a message box shown without waiting
    std::function<bool(const QString& text)> ask;             // modal question, true on OK
    std::function<int(QDialog* dialog)> runDialog;            // default: exec()

    COrganizationData* Store() const;
    CAppContext* Context() const;
    void Control(int page, int command, int stop, int speed) const;
    int Post(Inner_Msg_t& msg) const;
    bool HasPtzRight(int device, int channel) const;
    // Translates the key and shows it without waiting.
    void Notice(const QString& key) const;
    // Translates the key and asks; true on OK.
    bool Ask(const QString& key) const;
    int RunDialog(QDialog* dialog) const;
    // Hands the main window's PTZ replies to fn for as long as receiver lives (nothing without a
    // main window).
    static void ConnectReplies(QObject* receiver, std::function<void(const Inner_Msg_t&, const Inner_Msg_t&)> fn);
};

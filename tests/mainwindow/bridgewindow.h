#pragma once
// The main window's road for request handles under test, without the window: the bridge posts
// into the logic layer, and what its message thread delivers is handed to the test's router on
// the GUI thread, in the order it came.
#include "handles/handlewindow.h"
#include "mainwindow/logicbridge.h"

#include <QObject>

#include <functional>

struct CBridgeWindow : CHandleWindow
{
    CLogicBridge* bridge = nullptr;
    int PostInnerMessage(Inner_Msg_t* msg) override
    {
        const int r = bridge->PostInnerMessage(msg);
        return msg->kind == MSG_KIND_REQUEST && r >= 0 ? msg->seqId : r;
    }

    // route(message, its request, whether it is a reply) runs on the receiver's thread.
    using Route = std::function<void(const Inner_Msg_t& msg, const Inner_Msg_t& request, bool reply)>;
    static void RouteQueued(CLogicBridge& bridge, QObject* receiver, Route route)
    {
        bridge.SetDispatcher([receiver, route](const Inner_Msg_t& msg, const Inner_Msg_t* request) {
            const Inner_Msg_t copy = msg;
            const Inner_Msg_t req = request ? *request : Inner_Msg_t();
            const bool reply = request != nullptr;
            QMetaObject::invokeMethod(
                receiver, [route, copy, req, reply] { route(copy, req, reply); }, Qt::QueuedConnection);
        });
    }
};

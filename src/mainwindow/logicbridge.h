#pragma once

#include "core/innermsg.h"

#include <atomic>
#include <functional>
#include <thread>

class CAppContext;
class CLogicMdl;

// The main window's road to and from the logic layer, without any widget. Requests go in
// through PostInnerMessage, which keeps a pending copy in CAppContext; replies and
// notifications come back through OnLogicMessage into CAppContext's message map, and the
// message thread takes them out in id order and dispatches them. A reply is handed over with
// its request copy; one without a copy (already answered or expired) is dropped. A request
// whose reply does not come in time is answered -1 by this bridge.
//
// The dispatcher runs on the message thread: whatever touches widgets or window records is
// posted to the GUI thread from there.
class CLogicBridge
{
public:
    // request is the pending copy of a reply (null for notifications).
    using Dispatcher = std::function<void(const Inner_Msg_t& msg, const Inner_Msg_t* request)>;

    explicit CLogicBridge(CAppContext* context);
    ~CLogicBridge();
    CLogicBridge(const CLogicBridge&) = delete;
    CLogicBridge& operator=(const CLogicBridge&) = delete;

    void SetDispatcher(Dispatcher dispatcher); // before Start
    // Gets (creates) the logic layer and registers the callback; false when there is none.
    bool RegisterLogicCallback();
    // Router's callback: copies the message into the message map; never blocks on the layer.
    static int OnLogicMessage(const Inner_Msg_t* msg, void* user);
    // A request (kind 0) gets its sequence number and a pending copy first. Without a logic
    // layer the request is answered -1 through the map and -1 is returned.
    int PostInnerMessage(Inner_Msg_t* msg);

    void Start();
    void Stop(); // joins the message thread
    // One pass of the message thread: answers expired requests, then dispatches what is in the
    // map. Returns the number of messages dispatched. Tests may drive it without Start.
    int ProcessMessages();
    void DispatchInnerMessage(const Inner_Msg_t& msg);

    int DroppedReplies() const { return m_dropped; }

private:
    void InnerMessageLoop();
    void ExpirePending();

    CAppContext* m_context;
    CLogicMdl* m_logic = nullptr;
    Dispatcher m_dispatcher;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_dropped{0};
};

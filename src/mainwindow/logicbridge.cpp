/*
 * Carries messages between the window and the logic layer over one message thread. Requests are
 * posted straight to the layer, while what comes back is queued in m_context and taken out by the
 * thread's loop, which passes it to m_dispatcher. The pending copies in m_context tie a reply to
 * its request by seqId.
 */
#include "mainwindow/logicbridge.h"

#include "core/crashdump.h"
#include "core/appcontext.h"
#include "logic/logicmdl.h"

CLogicBridge::CLogicBridge(CAppContext* context) : m_context(context)
{
}

CLogicBridge::~CLogicBridge()
{
    // The thread uses this object's members and must have ended before they are destroyed.
    Stop();
    // A callback left behind would reach a destroyed bridge.
    if (m_logic && m_context->PeekLogicMdl() == m_logic)
        m_logic->SetNotifyCallback(nullptr, nullptr);
}

void CLogicBridge::SetDispatcher(Dispatcher dispatcher)
{
    m_dispatcher = std::move(dispatcher);
}

bool CLogicBridge::RegisterLogicCallback()
{
    m_logic = m_context->GetLogicMdl();
    if (!m_logic)
        return false;
    m_logic->SetNotifyCallback(&CLogicBridge::OnLogicMessage, this);
    return true;
}

int CLogicBridge::OnLogicMessage(const Inner_Msg_t* msg, void* user)
{
    if (msg && user)
        static_cast<CLogicBridge*>(user)->m_context->PushInnerMessage(*msg);
    return 0;
}

int CLogicBridge::PostInnerMessage(Inner_Msg_t* msg)
{
    if (!msg)
        return -1;
    // Comes before the post: a quick reply would otherwise find no pending copy and be dropped.
    if (msg->kind == MSG_KIND_REQUEST)
        m_context->AddPendingRequest(*msg);
    CLogicMdl* logic = m_context->PeekLogicMdl();
    if (!logic) {
        if (msg->kind == MSG_KIND_REQUEST) {
            // The copy keeps the seqId, so this answer finds its pending request like a real reply
            // and the dispatcher sees one path for both.
            Inner_Msg_t reply = *msg;
            reply.kind = MSG_KIND_REPLY;
            reply.result = -1;
            m_context->PushInnerMessage(reply);
        }
        return -1;
    }
    logic->PostFromUi(msg);
    return 0;
}

void CLogicBridge::Start()
{
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists; after an earlier Stop the new loop would otherwise end at
    // once.
    m_stop = false;
    m_thread = std::thread([this] {
        InstallCrashStack();
        InnerMessageLoop();
    });
}

// Not to be called from the dispatcher: the message thread would be joining itself.
void CLogicBridge::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CLogicBridge::InnerMessageLoop()
{
    constexpr int kIdleWaitMs = 10;
    while (!m_stop) {
        if (ProcessMessages() == 0)
            m_context->WaitInnerMessage(kIdleWaitMs);
    }
}

void CLogicBridge::ExpirePending()
{
    // These requests are already out of the pending store, so a real reply that arrives later is
    // dropped in DispatchInnerMessage.
    for (const Inner_Msg_t& request : m_context->TakeExpiredPendingRequests()) {
        Inner_Msg_t reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = -1;
        if (m_dispatcher)
            m_dispatcher(reply, &request);
    }
}

int CLogicBridge::ProcessMessages()
{
    ExpirePending();
    // A bounded batch, so a stop request is seen even while producers keep the map full.
    constexpr int kBatch = 256;
    int handled = 0;
    Inner_Msg_t msg;
    while (handled < kBatch && m_context->PopInnerMessage(msg) == 0) {
        DispatchInnerMessage(msg);
        ++handled;
    }
    return handled;
}

void CLogicBridge::DispatchInnerMessage(const Inner_Msg_t& msg)
{
    if (msg.kind == MSG_KIND_REPLY) {
        Inner_Msg_t request;
        // Taking removes the copy, so of two replies with one seqId only the first is dispatched.
        if (m_context->TakePendingRequest(msg.seqId, request) != 0) {
            ++m_dropped;
            return;
        }
        if (m_dispatcher)
            m_dispatcher(msg, &request);
        return;
    }
    if (m_dispatcher)
        m_dispatcher(msg, nullptr);
}

/*
 * Runs at most one talk with a device at a time, driven by messages from the router. A start
 * request builds a session and keeps it only once it has started, so a set m_session means a
 * running talk. Stop messages, the loss of the talking device and destruction all end it through
 * EndTalk.
 */
#include "logic/devtalkmdl.h"

#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "logic/logicmdl.h"
#include "logic/sdkmanager.h"
#include "logic/talkaudioservice.h"
#include "logic/talksession.h"

// Store, SDK manager and audio service may be null; StartTalk then uses the shared instances,
// looked up at each start.
CDevTalkMdl::CDevTalkMdl(CProcessBase* router, COrganizationData* store, CSdkManager* sdks, CTalkAudioService* audio)
    : CProcessBase(router), m_store(store), m_sdks(sdks), m_audio(audio)
{
}

CDevTalkMdl::~CDevTalkMdl()
{
    Stop();
    EndTalk();
}

void CDevTalkMdl::RegisterModule()
{
    CLogicMdl::RegisterModuleFactory(MODULE_TALK, [](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CDevTalkMdl>(router));
    });
}

// Does nothing without a session, so callers need not check first.
void CDevTalkMdl::EndTalk()
{
    if (!m_session)
        return;
    m_session->Stop();
    m_session.reset();
}

int CDevTalkMdl::OnRequest(const Inner_Envelope_t& env)
{
    switch (env.msg.code) {
    case InnerMsgCode::kStartTalk: return StartTalk(env);
    case InnerMsgCode::kStopTalk: return StopTalk(env);
    default: return -1;
    }
}

int CDevTalkMdl::OnNotify(const Inner_Envelope_t& env)
{
    switch (env.msg.code) {
    case InnerMsgCode::kStopTalk: return StopTalk(env);
    case InnerMsgCode::kTalkCloseDevice: return DeviceGone(env);
    default: return 0;
    }
}

int CDevTalkMdl::StartTalk(const Inner_Envelope_t& env)
{
    InnerMsgCodec::TalkRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    // A running talk is never replaced, even by a start for the same device; it has to be stopped
    // first.
    if (m_session)
        return -2;
    COrganizationData* store = m_store ? m_store : COrganizationData::GetInstance();
    {
        // Only checks that the device exists; the inner scope gives the record back before the
        // session is built.
        CDeviceRef dev(store->GetDevice(request.deviceId));
        if (!dev)
            return -1;
    }
    auto session = std::make_unique<CTalkSession>(store, m_sdks ? m_sdks : CSdkManager::GetInstance(),
                                                  m_audio ? m_audio : CTalkAudioService::Instance());
    session->SetDeviceId(request.deviceId);
    session->SetAudioType(request.audioType);
    // On failure the local session is destroyed, m_session stays empty and no acknowledgement is
    // sent; the caller sees only -3.
    if (!session->Start())
        return -3;
    m_session = std::move(session);
    Inner_Envelope_t reply;
    MakeAck(env, reply, 0);
    SendMsg(reply);
    return 0;
}

int CDevTalkMdl::DeviceGone(const Inner_Envelope_t& env)
{
    InnerMsgCodec::DeviceGone gone;
    if (!InnerMsgCodec::Decode(env.msg, &gone))
        return InnerMsgCodec::Dropped(env.msg);
    // Every lost device is reported here; only the talking one's loss ends the talk.
    if (m_session && m_session->DeviceId() == gone.deviceId)
        EndTalk();
    return 0;
}

int CDevTalkMdl::StopTalk(const Inner_Envelope_t& env)
{
    InnerMsgCodec::TalkRequest request;
    if (!InnerMsgCodec::Decode(env.msg, &request))
        return InnerMsgCodec::Dropped(env.msg);
    int result = 0;
    // A stop for another device leaves the talk running and is answered with -1. With no talk at
    // all the answer is 0, so a repeated stop succeeds.
    if (m_session && m_session->DeviceId() != request.deviceId)
        result = -1;
    else
        EndTalk();
    // A one-way stop gets the same answer as a request.
    Inner_Envelope_t reply;
    MakeAck(env, reply, result);
    SendMsg(reply);
    // The outcome travels in the acknowledgement; the return value is 0 even when that carries -1.
    return 0;
}

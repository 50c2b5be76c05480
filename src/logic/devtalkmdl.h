#pragma once

#include "logic/processbase.h"

#include <memory>

class COrganizationData;
class CSdkManager;
class CTalkAudioService;
class CTalkSession;

// The voice talk module (module 2): at most one talk, with one device at a time.
// 352 starts a talk (0; -1 unknown device; -2 a talk runs already; -3 the start failed),
// 353 stops it (-1 when the talk belongs to another device), 354 (from the router when a device
// is reported disconnected) ends the talk when it is with that device.
class CDevTalkMdl : public CProcessBase
{
public:
    // store, sdks and audio default to the process-wide objects, looked up when first needed.
    explicit CDevTalkMdl(CProcessBase* router, COrganizationData* store = nullptr, CSdkManager* sdks = nullptr,
                         CTalkAudioService* audio = nullptr);
    ~CDevTalkMdl() override;

    // Registers the module's factory with the router (module id 2).
    static void RegisterModule();

protected:
    int OnRequest(const Inner_Envelope_t& env) override;
    int OnNotify(const Inner_Envelope_t& env) override;

private:
    int StartTalk(const Inner_Envelope_t& env);
    int StopTalk(const Inner_Envelope_t& env);
    int DeviceGone(const Inner_Envelope_t& env);
    void EndTalk();

    COrganizationData* m_store;
    CSdkManager* m_sdks;
    CTalkAudioService* m_audio;
    std::unique_ptr<CTalkSession> m_session;
};

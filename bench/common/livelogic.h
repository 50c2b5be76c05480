#pragma once

#include "fakemainwindowops.h"

#include "logic/logicmdl.h"
#include "logic/logindevicemdl.h"
#include "logic/realplaymdl.h"
#include "media/decodepoolservice.h"
#include "media/newplayer.h"

#include <memory>

// The logic layer as the program runs it for live view: the router with the login module on the
// store's devices (its one-way controls come back through the main window's side) and the
// live-view module on the player and the decode channels. Reset `logic` to stop it first.
struct LiveLogic
{
    LiveLogic(COrganizationData* store, CSdkManager* sdks, CLoginDeviceMdl::Options options = {})
        : ops(store, [this](int code, int device) {
              Inner_Msg_t m;
              m.code = code;
              m.kind = MSG_KIND_NOTIFY;
              m.deviceId = device;
              if (logic)
                  logic->PostFromUi(&m);
          })
    {
        options.store = store;
        options.ops = &ops;
        CLogicMdl::FactoryMap factories;
        factories.insert(MODULE_LOGIN, [options](CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            return std::make_unique<CLoginDeviceMdl>(router, options);
        });
        NewPlayer::GetInstance();
        CDecodeService* decode = CDecodePoolService::Install();
        factories.insert(MODULE_REALPLAY, [store, sdks, decode](CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            return std::make_unique<CRealPlayMdl>(router, store, sdks, decode);
        });
        logic = std::make_unique<CLogicMdl>(factories);
    }

    CFakeMainWindowOps ops; // outlives the logic layer, which holds it
    std::unique_ptr<CLogicMdl> logic;
};

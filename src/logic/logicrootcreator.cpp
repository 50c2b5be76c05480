/*
 * Registers the five module factories, then the creator of the router. The router copies the
 * factories when it is made, so registration has to come first. make_shared gives StopWithin the
 * owner it looks for.
 */
#include "logic/logicrootcreator.h"

#include "core/appcontext.h"
#include "logic/configuremdl.h"
#include "logic/devtalkmdl.h"
#include "logic/logicmdl.h"
#include "logic/logindevicemdl.h"
#include "logic/playbackmdl.h"
#include "logic/realplaymdl.h"

void InstallLogicRootCreator()
{
    CLoginDeviceMdl::RegisterModule();
    CConfigureMdl::RegisterModule();
    CDevTalkMdl::RegisterModule();
    CRealPlayMdl::RegisterModule();
    CPlayBackMdl::RegisterModule();
    CAppContext::SetLogicMdlCreator([] { return std::make_shared<CLogicMdl>(); });
}

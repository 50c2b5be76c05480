#pragma once

// Registers the factories of the modules the logic layer has and lets CAppContext::GetLogicMdl
// create the router with the registered module factories. The program calls it once at start;
// the router itself knows no module, only the factories registered with it.
void InstallLogicRootCreator();

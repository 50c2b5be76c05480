#pragma once

class COrganizationData;

// Lets CPlayWndInfo::GetDeviceName ask the store for device names (the core does not link
// the store). Null removes the look-up: call it before the store is deleted.
void InstallDeviceNameLookup(COrganizationData* store);

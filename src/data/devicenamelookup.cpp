/*
 * Connects the playback window's name look-up to the device store through a callback that holds
 * the bare store pointer.
 */
#include "data/devicenamelookup.h"

#include "data/organizationdata.h"
#include "core/playwndinfo.h"

#include <cstring>

void InstallDeviceNameLookup(COrganizationData* store)
{
    if (!store) {
        CPlayWndInfo::SetDeviceNameLookup({});
        return;
    }
    CPlayWndInfo::SetDeviceNameLookup([store](int devId, QString& name) {
        const DEVICE_INFO* dev = store->GetDevice(devId);
        if (!dev)
            return false;
        const QString devName = QString::fromUtf8(dev->DevName, int(strnlen(dev->DevName, sizeof dev->DevName)));
        name = devName.isEmpty() ? QString::fromUtf8(dev->Adress, int(strnlen(dev->Adress, sizeof dev->Adress)))
                                 : devName;
        // Both texts are read from the record, so the reference goes back only after name holds
        // its own copy.
        dev->Release();
        return true;
    });
}

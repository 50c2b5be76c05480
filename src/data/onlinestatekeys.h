#pragma once

#include <QString>

class COrganizationData;

// The words for a device's online state (ONLINE_STATE_* codes 0 to 12): one table for every page
// that says why a device is offline.
class COnlineStateKeys
{
public:
    // The translation key of the code; null outside 0 to 12.
    static const char* Key(int code);
    // The device answered and refused the login itself (wrong password, no such user, the account
    // locked or blacklisted): the same credentials would be refused again, and each try may bring
    // a device that locks accounts after a few failures nearer to locking this one.
    static bool IsRefusal(int code);
    // The words (CDeviceWindowNote::Kind) a window of a device with no session says after a
    // refusal of this code; kNone for any other code.
    static int RefusalNote(int code);
    // What the windows of the device say while it has no session after a refusal, with the time
    // of the login module's next try of a locked or blacklisted account; empty for a device that
    // is logged in, did not refuse its login, or is not in the store.
    static QString RefusalWords(COrganizationData* store, int device);
};

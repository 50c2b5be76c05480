#pragma once

#include <QString>

class COrganizationData;

// What a window says in its middle while it shows nothing because of its device: deleted,
// logged out by the operator, away, or refused its login. One place for every window that shows
// a device (live, tour, alarm, playback, e-map, Device Setup), so that they all say the same.
class CDeviceWindowNotes
{
public:
    static QString Deleted();
    static QString LoggedOut();
    static QString Offline();
    // The device refused the login (onlineState: one COnlineStateKeys::IsRefusal holds for); the
    // window waits for the operator's login with other credentials.
    static QString Refused(int onlineState);
    // What a window of a device that is not logged in says: refused when the device refused its
    // last login, logged out otherwise; a device the store does not hold: deleted.
    static QString NotLoggedIn(COrganizationData* store, int device);
    // The refused words when the device's last login was refused and it has no session; empty
    // otherwise.
    static QString RefusedOf(COrganizationData* store, int device);
};

#pragma once

#include <QString>
#include <QtGlobal>

// What every window and page that shows a device says once the operator ended the device's work:
// the live, tour, alarm and playback windows, the e-map's video and Device Setup take their words
// from here, so they read alike and follow one notice (COrganizationSignals::sig_DeviceWindowsNote).
class CDeviceWindowNote
{
public:
    enum Kind : int {
        kNone = 0,
        // Deleted: the window is emptied and forgets the device; nothing waits for it.
        kDeleted = 1,
        // Logged out (or restarted, or logged in anew) by the operator: the window keeps what it
        // showed and plays again after the device's next login, without tries of its own.
        kLoggedOut = 2,
        // The device refused its login (wrong user name or password; the account locked; the
        // account blacklisted): the window waits for the operator's login with other credentials,
        // which nothing of the program's own sends.
        kRefused = 3,
        kRefusedLocked = 4,
        kRefusedBlacklisted = 5,
    };
    static bool IsRefused(int kind) { return kind >= kRefused && kind <= kRefusedBlacklisted; }

    // The translated words of a kind; empty for kNone or an unknown kind. A refusal the login
    // module tries again by itself (a locked or blacklisted account) names the time of that try
    // (seconds since 1970; 0: none). Every refusal ends with what the operator can do: his Log in
    // or Modify sends the login again.
    static QString Text(int kind, qint64 nextTry = 0);
};

#pragma once

#include <QString>

// What a cloud panel remembers of its account in Config.ini, in a group of its own ("NuvoP2P",
// "CirP2P"): IsRememberUser, StrRememberUser, IsRememberPass, StrRememberPass.
struct CLOUD_REMEMBER
{
    bool rememberUser = false;
    QString user;
    bool rememberPass = false;
    QString password; // in clear, only in memory
};

class CCloudRemember
{
public:
    // What the panel shows at construction: the account only when IsRememberUser is non-zero,
    // the password only when IsRememberPass is non-zero and the stored text deciphers with the
    // remembered account as suffix. Missing keys read as 0 or empty.
    static CLOUD_REMEMBER Read(const QString& configPath, const QString& group);
    // Written at each login that passes its checks. The account is written as typed; the
    // password only when its box is ticked, enciphered with the account as suffix, and removed
    // otherwise (also when it is too long to be enciphered). The file is left readable by its
    // owner only. False when it could not be written.
    static bool Write(const QString& configPath, const QString& group, const CLOUD_REMEMBER& typed);

    // The user name given to devices taken over from a cloud account ([Cloud] DeviceUserName,
    // "admin" when unset), shown on the panels for review.
    static QString CloudDeviceUser(const QString& configPath);
};

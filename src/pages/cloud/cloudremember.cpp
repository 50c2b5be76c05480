/*
 * Loads and stores one account's entries in an INI settings file. Read and Write build their key
 * names with the same helper, and both use the stored account as the suffix of the password
 * cipher, so the two entries belong together: changing the account alone makes the saved password
 * unreadable.
 */
#include "pages/cloud/cloudremember.h"

#include "core/blowfish.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"

#include <QFile>
#include <QSettings>

namespace {
QString Key(const QString& group, const char* name)
{
    return group + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

CLOUD_REMEMBER CCloudRemember::Read(const QString& configPath, const QString& group)
{
    CLOUD_REMEMBER r;
    if (configPath.isEmpty())
        return r;
    const QSettings ini(configPath, QSettings::IniFormat);
    // Read even when it will not be shown, because the password below needs it as suffix. With
    // IsRememberUser 0 and IsRememberPass 1 the result has an empty user but still carries the
    // password.
    const QString account = ini.value(Key(group, "StrRememberUser")).toString();
    r.rememberUser = ini.value(Key(group, "IsRememberUser")).toInt() != 0;
    if (r.rememberUser)
        r.user = account;
    r.rememberPass = ini.value(Key(group, "IsRememberPass")).toInt() != 0;
    if (r.rememberPass) {
        QString password;
        // A text that does not decipher (an older plain one, another account's) is not shown.
        if (DecryptPasswordFromHex(ini.value(Key(group, "StrRememberPass")).toString(), password, account))
            r.password = password;
    }
    return r;
}

bool CCloudRemember::Write(const QString& configPath, const QString& group, const CLOUD_REMEMBER& typed)
{
    if (configPath.isEmpty())
        return false;
    CSettingsEdit ini(configPath);
    ini.SetValue(Key(group, "IsRememberUser"), typed.rememberUser ? 1 : 0);
    // Stored whatever the user box says, since Read deciphers the password with it.
    ini.SetValue(Key(group, "StrRememberUser"), typed.user);
    ini.SetValue(Key(group, "IsRememberPass"), typed.rememberPass ? 1 : 0);
    QString hex;
    if (typed.rememberPass && EncryptPasswordToHex(typed.password, hex, typed.user))
        ini.SetValue(Key(group, "StrRememberPass"), hex);
    else
        ini.Remove(Key(group, "StrRememberPass"));
    return CPrivateFile::CommitSettings(ini);
}

QString CCloudRemember::CloudDeviceUser(const QString& configPath)
{
    QString user;
    // An empty value counts as unset, just like a missing key.
    if (!configPath.isEmpty())
        user = QSettings(configPath, QSettings::IniFormat).value(QStringLiteral("Cloud/DeviceUserName")).toString();
    return user.isEmpty() ? QStringLiteral("admin") : user;
}

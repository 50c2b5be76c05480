#pragma once

#include "pages/login/attemptthrottle.h"

#include <QString>

class CSettingsEdit;

// Config.ini [Login] as the login dialog reads and writes it.
struct LOGIN_SETTINGS
{
    QString user;
    QString password; // in clear, only in memory
    bool remember = false;
    bool autoLogin = false;
};

// The credential check of the login dialog and the state a successful login leaves for the
// main window, without widgets.
class CLoginCheck
{
public:
    enum Result {
        Accepted,
        Refused,
        TooSoon
    };

    explicit CLoginCheck(CAttemptThrottle::Clock clock = CAttemptThrottle::Clock());

    static QString ConfigPath();

    // User (cleaned, CleanDisplayName), PW (deciphered with the user as kept as suffix, only when
    // RemeberPW is "true"; empty when it does not decipher), RemeberPW and AutoLogin: "true"
    // counts, anything else is false.
    static LOGIN_SETTINGS ReadSettings(const QString& configPath);
    // User, PW, RemeberPW and AutoLogin ("true"/"flase"). The password is kept only when
    // remember is set; otherwise any remembered one is removed. False when the file could not
    // be written.
    static bool WriteSettings(const QString& configPath, const LOGIN_SETTINGS& settings);
    // Writes the changes to disk with owner-only access; false on any failure.
    static bool Commit(CSettingsEdit& ini);

    // True only for an existing user whose stored password deciphers (with the user name as
    // suffix) to exactly this non-empty password. The name is cleaned first (CleanDisplayName).
    static bool Verify(const QString& user, const QString& password);
    // The user's menu-right mask; 0 when the stored text does not decipher or holds no digits.
    static int MenuRightOf(const QString& user);
    // Settings object and data store after a successful login: user name, rights (replacing any
    // earlier ones), the automatic-login flag, the store's user and a full load.
    static void EnterSession(const QString& user, bool autoLogin);

    // The whole login, with the typed name cleaned (CleanDisplayName): refused without a check
    // while the growing wait after failures runs;
    // a failure is counted and written to the file log; a success writes Config.ini, enters
    // the session and, when automatic, leaves an "automatic login" operation record.
    Result Login(const LOGIN_SETTINGS& typed, bool automatic);
    qint64 MsUntilAllowed() const { return m_throttle.MsUntilAllowed(); }
    const CAttemptThrottle& Throttle() const { return m_throttle; }
    // False when Config.ini could not be written by the last accepted login.
    bool SettingsSaved() const { return m_settingsSaved; }

    // "[user]" followed by the translated text, as the operation log shows a login.
    static QString AutoLoginRecordText(const QString& user);

private:
    static void LogFailure(const QString& user, bool automatic);

    CAttemptThrottle m_throttle;
    bool m_settingsSaved = true;
};

/*
 * Lets the administrator set a new password after answering three stored security questions.
 * Offered tells whether a reset is possible, StoredQuestion supplies the texts, CheckAnswers
 * judges the replies and SetAdminPassword stores the result. SetAdminPassword does not know
 * whether the answers were right, so the caller must reach it only after CheckAnswers has returned
 * Right. The count of failures lives in the object, so the same instance has to serve repeated
 * tries.
 */
#include "pages/login/passwordreset.h"

#include "core/blowfish.h"
#include "core/logmanager.h"
#include "core/settingsedit.h"
#include "data/xmluserinfo.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/logincheck.h"

#include <QSettings>

CPasswordReset::CPasswordReset(CAttemptThrottle::Clock clock) : m_throttle(std::move(clock))
{
}

// The index counts from 0 but the keys from 1: index 0 reads Login/Question1. A missing folder or
// key gives an empty string.
QString CPasswordReset::StoredQuestion(int index)
{
    const QString path = CLoginCheck::ConfigPath();
    if (path.isEmpty())
        return QString();
    const QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("Login/Question%1").arg(index + 1)).toString();
}

bool CPasswordReset::Offered(const QString& user)
{
    const QString path = CLoginCheck::ConfigPath();
    if (user != QStringLiteral("admin") || path.isEmpty())
        return false;
    const QSettings ini(path, QSettings::IniFormat);
    for (int i = 1; i <= 3; ++i) {
        if (ini.value(QStringLiteral("Login/Answer%1").arg(i)).toString().isEmpty())
            return false;
    }
    return true;
}

CPasswordReset::Answers CPasswordReset::CheckAnswers(const QString (&answers)[3])
{
    // The wait is tested before anything else, so even right answers are turned away while it
    // runs. Empty answers return before the check and are not counted as a failure.
    if (m_throttle.MsUntilAllowed() > 0)
        return TooSoon;
    for (const QString& a : answers) {
        if (a.isEmpty())
            return Empty;
    }
    const QString path = CLoginCheck::ConfigPath();
    bool right = !path.isEmpty();
    if (right) {
        const QSettings ini(path, QSettings::IniFormat);
        // Stops at the first mismatch. The caller and the log learn only that the set was wrong,
        // not which answer.
        for (int i = 0; i < 3 && right; ++i) {
            const QString stored = ini.value(QStringLiteral("Login/Answer%1").arg(i + 1)).toString();
            right = CFirstRunSetup::AnswerMatches(answers[i], stored);
        }
    }
    if (!right) {
        m_throttle.RecordFailure();
        CLogManager::GetInstance()->Log(6, __FILE__, __LINE__,
                                        QStringLiteral("Password reset: wrong security answers"));
        return Wrong;
    }
    m_throttle.RecordSuccess();
    return Right;
}

int CPasswordReset::SetAdminPassword(const QString& password)
{
    const QString admin = QStringLiteral("admin");
    QString hex;
    // The user name is the suffix CLoginCheck::Verify deciphers with, so another suffix here would
    // make the new password fail at login.
    if (password.isEmpty() || !EncryptPasswordToHex(password, hex, admin))
        return -1;
    int result = 0;
    // Config.ini is touched only after the user document has taken the password. A failure that
    // leaves result at 0 is turned into -1, because 0 means success to the caller.
    if (!XMLUserInfo::SetPassword(admin, hex, &result))
        return result != 0 ? result : -1;
    const QString path = CLoginCheck::ConfigPath();
    if (!path.isEmpty()) {
        CSettingsEdit ini(path);
        // A password remembered for another user is still valid, so it stays.
        if (ini.Value(QStringLiteral("Login/User")).toString() == admin && ini.Contains(QStringLiteral("Login/PW"))) {
            ini.Remove(QStringLiteral("Login/PW"));
            ini.SetValue(QStringLiteral("Login/RemeberPW"), QStringLiteral("flase"));
            ini.SetValue(QStringLiteral("Login/AutoLogin"), QStringLiteral("flase"));
            CLoginCheck::Commit(ini);
        }
    }
    return 0;
}

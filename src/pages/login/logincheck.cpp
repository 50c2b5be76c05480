#include "pages/login/logincheck.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "core/logmanager.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "core/toolfunction.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"
#include "data/xmluserinfo.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

namespace {

bool IsTrue(const QSettings& ini, const char* key)
{
    return ini.value(QLatin1String(key)).toString() == QLatin1String("true");
}

QString TrueFalse(bool value)
{
    // "flase" is what every existing Config.ini holds; readers only look for "true".
    return value ? QStringLiteral("true") : QStringLiteral("flase");
}

} // namespace

CLoginCheck::CLoginCheck(CAttemptThrottle::Clock clock) : m_throttle(std::move(clock))
{
}

QString CLoginCheck::ConfigPath()
{
    const QString folder = CAppContext::GetInstance()->strDataFolder;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Config.ini");
}

LOGIN_SETTINGS CLoginCheck::ReadSettings(const QString& configPath)
{
    LOGIN_SETTINGS s;
    if (configPath.isEmpty())
        return s;
    const QSettings ini(configPath, QSettings::IniFormat);
    s.user = ini.value(QStringLiteral("Login/User")).toString();
    s.remember = IsTrue(ini, "Login/RemeberPW");
    s.autoLogin = IsTrue(ini, "Login/AutoLogin");
    if (s.remember) {
        QString password;
        if (DecryptPasswordFromHex(ini.value(QStringLiteral("Login/PW")).toString(), password, s.user))
            s.password = password;
    }
    // Enciphered with the name as it was kept, shown as the name it is.
    s.user = CleanDisplayName(s.user);
    return s;
}

bool CLoginCheck::Commit(CSettingsEdit& ini)
{
    return CPrivateFile::CommitSettings(ini);
}

bool CLoginCheck::WriteSettings(const QString& configPath, const LOGIN_SETTINGS& settings)
{
    if (configPath.isEmpty())
        return false;
    CSettingsEdit ini(configPath);
    ini.SetValue(QStringLiteral("Login/User"), settings.user);
    QString hex;
    if (settings.remember && EncryptPasswordToHex(settings.password, hex, settings.user))
        ini.SetValue(QStringLiteral("Login/PW"), hex);
    else
        ini.Remove(QStringLiteral("Login/PW"));
    ini.SetValue(QStringLiteral("Login/RemeberPW"), TrueFalse(settings.remember));
    ini.SetValue(QStringLiteral("Login/AutoLogin"), TrueFalse(settings.autoLogin));
    return Commit(ini);
}

bool CLoginCheck::Verify(const QString& typedUser, const QString& password)
{
    // Names are compared as they show: "\u202Enimda" is "nimda", never a second "admin".
    const QString user = CleanDisplayName(typedUser);
    if (user.isEmpty() || password.isEmpty() || !XMLUserInfo::UserExists(user))
        return false;
    return PasswordMatchesHex(password, XMLUserInfo::GetUserPassword(user), user);
}

int CLoginCheck::MenuRightOf(const QString& user)
{
    QString text;
    if (!DecryptPasswordFromHex(XMLUserInfo::GetUserRight(user), text, user))
        return 0;
    return LeadingInt(text);
}

void CLoginCheck::EnterSession(const QString& user, bool autoLogin)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->bAutoLogin = autoLogin;
    ctx->SetText(&CAppContext::strUserName, user);
    ctx->nMenuRight = MenuRightOf(user);
    // A second login in the same process must not keep the rights of the first.
    ctx->mapChannelRight.clear();
    // The built-in administrator is told by this flag, never by the shape of a rights map.
    ctx->bAdministrator = user == QLatin1String("admin");
    if (ctx->bAdministrator)
        ctx->mapChannelRight.insert(QStringLiteral("admin"), QStringLiteral("admin"));
    else
        XMLUserInfo::GetUserChannelRights(ctx->mapChannelRight, user);

    // The user name names the user's record tables, so it goes first.
    COrganizationData* store = COrganizationData::GetInstance();
    store->SetCurrentUserName(user);
    store->LoadAll();
}

QString CLoginCheck::AutoLoginRecordText(const QString& user)
{
    return QStringLiteral("[%1] %2").arg(
        user, CInitLanguage::GetInstance()->Translate(QStringLiteral("Login.Automatic login")));
}

void CLoginCheck::LogFailure(const QString& user, bool automatic)
{
    // The name is outside text: one line, no control characters, bounded.
    QString name = user.left(64);
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('?');
    }
    const QString line = QStringLiteral("%1 login failed for user \"%2\"")
                             .arg(automatic ? QStringLiteral("Automatic") : QStringLiteral("Operator"), name);
    CLogManager::GetInstance()->Log(6, __FILE__, __LINE__, line);
}

CLoginCheck::Result CLoginCheck::Login(const LOGIN_SETTINGS& entered, bool automatic)
{
    if (m_throttle.MsUntilAllowed() > 0)
        return TooSoon;
    // The session, Config.ini and the logs take the name as it shows.
    LOGIN_SETTINGS typed = entered;
    typed.user = CleanDisplayName(entered.user);
    if (!Verify(typed.user, typed.password)) {
        m_throttle.RecordFailure();
        LogFailure(typed.user, automatic);
        return Refused;
    }
    m_throttle.RecordSuccess();
    m_settingsSaved = WriteSettings(ConfigPath(), typed);
    EnterSession(typed.user, typed.autoLogin);
    if (automatic) {
        LOG_SLOT slot;
        slot.time = QDateTime::currentSecsSinceEpoch();
        COrganizationData::GetInstance()->ProcessInfoDb().RecordOperation(slot, AutoLoginRecordText(typed.user));
    }
    return Accepted;
}

#include "pages/login/login.h"

#include "core/initlanguage.h"
#include "pages/login/placeholderdialog.h"
#include "core/startup.h"

#include "core/appcontext.h"

CLogin::CLogin(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CLogin"));
    CInitLanguage* lang = CInitLanguage::GetInstance();
    BuildPlaceholderDialog(this, lang->Translate(QStringLiteral("Login.Login")),
                           lang->Translate(QStringLiteral("Login.The login dialog is not part of this build yet.")));
}

CLogin::~CLogin() = default;

int CLogin::ExecWithAutoLogin()
{
    const bool autoLoginSucceeded = false; // no login exists yet
    if (!LoginDialogNeeded(CAppContext::GetInstance()->bAutoLogin, autoLoginSucceeded))
        return 1;
    return ExecPlaceholderDialog(this);
}

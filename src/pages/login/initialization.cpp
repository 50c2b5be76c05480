#include "pages/login/initialization.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/login/placeholderdialog.h"

CInitialization::CInitialization(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CInitialization"));
    CInitLanguage* lang = CInitLanguage::GetInstance();
    BuildPlaceholderDialog(this, lang->Translate(QStringLiteral("Login.First-run setup")),
                           lang->Translate(QStringLiteral("Login.The setup wizard is not part of this build yet.")));
}

CInitialization::~CInitialization() = default;

int CInitialization::Exec()
{
    const int result = ExecPlaceholderDialog(this);
    if (result == 1)
        CAppContext::GetInstance()->bLoginAfterWizard = true; // no administrator was made current
    return result;
}

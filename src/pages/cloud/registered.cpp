/*
 * Sets up the shared code dialog for registration with its texts, its size and the message codes
 * for requesting and checking the code.
 */
#include "pages/cloud/registered.h"

#include "core/initlanguage.h"

CRegistered::CRegistered(QWidget* parent, CCloudEnv env)
    : CCloudCodeDialog(parent, std::move(env),
                       Texts{QStringLiteral("CRegistered"), QSize(293, 126), LANG_KEY("Device.User Registered"),
                             LANG_KEY("Device.password:"), LANG_KEY("Device.Regisered"), InnerMsgCode::kCloudRegister,
                             InnerMsgCode::kCloudRegisterCheck, true})
{
}

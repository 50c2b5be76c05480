#include "pages/cloud/forget.h"

#include "core/initlanguage.h"

// The new password is typed twice: a typing slip would lock the account again.
CForget::CForget(QWidget* parent, CCloudEnv env)
    : CCloudCodeDialog(parent, std::move(env),
                       Texts{QStringLiteral("CForget"), QSize(304, 128), LANG_KEY("Device.Forget Password"),
                             LANG_KEY("Device.new password:"), LANG_KEY("Device.OK"),
                             InnerMsgCode::kCloudForgetPassword, InnerMsgCode::kCloudForgetPasswordCheck, true})
{
}

#include "pages/cloud/cloudrules.h"

#include "core/initlanguage.h"

Inner_Msg_t CCloudRules::Request(qint32 code, const QString& first, const QString& second, const QString& third)
{
    Inner_Msg_t msg;
    msg.code = code;
    msg.kind = MSG_KIND_NOTIFY;
    Inner_Msg_t::SetBlockText(msg.block1, first.toUtf8());
    Inner_Msg_t::SetBlockText(msg.block2, second.toUtf8());
    Inner_Msg_t::SetBlockText(msg.block3, third.toUtf8());
    return msg;
}

bool CCloudRules::Fits(const QString& text)
{
    return text.toUtf8().size() <= kMaxTextBytes;
}

QString CCloudRules::LoginProblem(const QString& account, const QString& password)
{
    if (account.isEmpty())
        return QStringLiteral(LANG_KEY("Account cannot be empty, please enter"));
    if (password.isEmpty())
        return QStringLiteral(LANG_KEY("Password cannot be empty, please enter"));
    if (!Fits(account) || !Fits(password))
        return QStringLiteral(LANG_KEY("Device.A field is too long."));
    return QString();
}

QString CCloudRules::CodeRequestProblem(const QString& phone)
{
    if (phone.isEmpty())
        return QStringLiteral(LANG_KEY("phone/email can not be empty"));
    if (!Fits(phone))
        return QStringLiteral(LANG_KEY("Device.A field is too long."));
    return QString();
}

QString CCloudRules::SubmitProblem(const QString& phone, const QString& code, const QString& password,
                                   const QString* confirm)
{
    if (phone.isEmpty())
        return QStringLiteral(LANG_KEY("phone/email can not be empty"));
    if (code.isEmpty())
        return QStringLiteral(LANG_KEY("verification code can not be empty"));
    if (password.isEmpty())
        return QStringLiteral(LANG_KEY("password can not be empty"));
    if (confirm && *confirm != password)
        return QStringLiteral(LANG_KEY("Device.The two passwords do not match."));
    if (!Fits(phone) || !Fits(code) || !Fits(password))
        return QStringLiteral(LANG_KEY("Device.A field is too long."));
    return QString();
}

CCloudRules::NuvoReaction CCloudRules::ForNuvoResult(int type, int error)
{
    NuvoReaction r;
    const bool ok = error == 0;
    switch (type) {
    case CLOUD_RESULT_LOGIN:
        r.endsWait = true;
        r.loginSuccess = ok;
        break;
    case CLOUD_RESULT_REGISTER_CODE:
    case CLOUD_RESULT_FORGET_CODE:
        r.codeSent = ok;
        r.codeAnswered = true;
        break;
    case CLOUD_RESULT_REGISTER:
        if (ok)
            r.successKey = QStringLiteral(LANG_KEY("Device.User Registered success"));
        break;
    case CLOUD_RESULT_FORGET_RESET:
        if (ok)
            r.successKey = QStringLiteral(LANG_KEY("Device.Retrieve password success"));
        break;
    case CLOUD_RESULT_ADD_DEVICE:
    case CLOUD_RESULT_DELETE_DEVICE: r.updateTable = ok; break;
    default: break;
    }
    r.showError = !ok;
    return r;
}

QString CCloudRules::CirFailureKey(int error)
{
    return error != 0 ? QStringLiteral(LANG_KEY("Login.Login failed-invalid user name or password!"))
                      : QStringLiteral(LANG_KEY("Network error"));
}

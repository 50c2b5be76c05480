/*
 * Decides, without touching widgets, what a cloud form may send and how its answer is handled. The
 * problem checks return a message key for the first failing field, Request packs the accepted
 * texts into a message, and ForNuvoResult turns the answer into flags for the panel to act on.
 * Nothing is stored between calls.
 */
#include "pages/cloud/cloudrules.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"

Inner_Msg_t CCloudRules::Request(qint32 code, const QString& first, const QString& second, const QString& third)
{
    InnerMsgCodec::CloudRequest r;
    r.code = code;
    r.first = first.toUtf8();
    r.second = second.toUtf8();
    r.third = third.toUtf8();
    return InnerMsgCodec::Encode(r);
}

bool CCloudRules::Fits(const QString& text)
{
    // The limit counts UTF-8 bytes, not characters, and leaves one byte for the terminating zero.
    // With a 256-byte block, 255 ASCII letters fit, while 128 two-byte letters make 256 bytes and
    // are refused.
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
    // The repeated password needs no length check of its own: past this point it equals the
    // password, which is measured below.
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
    case NOTIFY_CLOUD_LOGIN_RESULT:
        // Set for failures too, otherwise a refused login would leave the panel waiting until the
        // timeout.
        r.endsWait = true;
        r.loginSuccess = ok;
        break;
    case NOTIFY_CLOUD_REGISTER_RESULT:
    case NOTIFY_CLOUD_FORGET_PASSWORD_RESULT:
        r.codeSent = ok;
        // Independent of the error: error 0 gives codeSent and codeAnswered, any other error gives
        // codeAnswered alone.
        r.codeAnswered = true;
        break;
    case NOTIFY_CLOUD_REGISTER_CHECK_RESULT:
        if (ok)
            r.successKey = QStringLiteral(LANG_KEY("Device.User Registered success"));
        break;
    case NOTIFY_CLOUD_FORGET_PASSWORD_CHECK_RESULT:
        if (ok)
            r.successKey = QStringLiteral(LANG_KEY("Device.Retrieve password success"));
        break;
    case NOTIFY_CLOUD_ADD_DEVICE_RESULT:
    case NOTIFY_CLOUD_DELETE_DEVICE_RESULT: r.updateTable = ok; break;
    default: break;
    }
    // Applies to every type, including those the switch does not handle, so an unknown type with a
    // non-zero error still shows its text.
    r.showError = !ok;
    return r;
}

QString CCloudRules::CirFailureKey(int error)
{
    // Called after a failed login, so error 0 means that no login error was reported, and the
    // network is named instead of the credentials.
    return error != 0 ? QStringLiteral(LANG_KEY("Login.Login failed-invalid user name or password!"))
                      : QStringLiteral(LANG_KEY("Network error"));
}

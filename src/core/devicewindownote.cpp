#include "core/devicewindownote.h"

#include "core/initlanguage.h"

QString CDeviceWindowNote::Text(int kind)
{
    const char* key = nullptr;
    switch (kind) {
    case kDeleted: key = LANG_KEY("Tip.Device deleted: the window is empty."); break;
    case kLoggedOut: key = LANG_KEY("Tip.Device logged out: the window plays again once it is logged in."); break;
    case kRefused: key = LANG_KEY("Tip.Login refused: wrong user name or password."); break;
    case kRefusedLocked: key = LANG_KEY("Tip.Login refused: the device has locked the account."); break;
    case kRefusedBlacklisted: key = LANG_KEY("Tip.Login refused: the device has blacklisted the account."); break;
    default: return QString();
    }
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

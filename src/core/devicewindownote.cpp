#include "core/devicewindownote.h"

#include "core/initlanguage.h"

QString CDeviceWindowNote::Text(int kind)
{
    const char* key = nullptr;
    switch (kind) {
    case kDeleted: key = LANG_KEY("Tip.Device deleted: the window is empty."); break;
    case kLoggedOut: key = LANG_KEY("Tip.Device logged out: the window plays again once it is logged in."); break;
    default: return QString();
    }
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

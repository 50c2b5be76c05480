/*
 * Builds the translated texts a window shows while its device gives it no picture. NotLoggedIn
 * chooses between them: it looks the device up in the store, then asks RefusedOf, whose empty
 * result means that no refusal applies.
 */
#include "handles/devicewindownotes.h"

#include "core/initlanguage.h"
#include "data/deviceinfo.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

QString CDeviceWindowNotes::Deleted()
{
    return Tr(LANG_KEY("Tip.Device deleted: the window is empty."));
}

QString CDeviceWindowNotes::LoggedOut()
{
    return Tr(LANG_KEY("Tip.Device logged out: the window plays again once it is logged in."));
}

QString CDeviceWindowNotes::Offline()
{
    return Tr(LANG_KEY("Tip.Device offline: the window opens again when it is back."));
}

QString CDeviceWindowNotes::Refused(int onlineState)
{
    switch (onlineState) {
    case ONLINE_STATE_LOCKED: return Tr(LANG_KEY("Tip.Login refused: the device has locked the account."));
    case ONLINE_STATE_BLACKLIST: return Tr(LANG_KEY("Tip.Login refused: the device has blacklisted the account."));
    // Any other state ends up here, so a caller holding a state that is no refusal must test it
    // first, as RefusedOf does.
    default: return Tr(LANG_KEY("Tip.Login refused: wrong user name or password."));
    }
}

QString CDeviceWindowNotes::RefusedOf(COrganizationData* store, int device)
{
    CDeviceRef dev(store->GetDevice(device));
    // A refusal counts only without a session: with a non-zero LoginHandle the result is empty
    // even if OnlineState still holds a refusal.
    if (!dev || dev->LoginHandle != 0 || !COnlineStateKeys::IsRefusal(dev->OnlineState))
        return QString();
    return Refused(dev->OnlineState);
}

QString CDeviceWindowNotes::NotLoggedIn(COrganizationData* store, int device)
{
    if (!CDeviceRef(store->GetDevice(device)))
        return Deleted();
    const QString refused = RefusedOf(store, device);
    return refused.isEmpty() ? LoggedOut() : refused;
}

/*
 * Turns an online state code into a translation key or, for a login the device refused, into the
 * words its windows show. The key table is indexed by the code itself. RefusalWords joins the
 * state held in the store with the retry time from CLoginTryTimes.
 */
#include "data/onlinestatekeys.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "data/deviceinfo.h"
#include "data/logintrytimes.h"
#include "data/organizationdata.h"

#include <iterator>

namespace {
// The position is the state code, so the order must follow the ONLINE_STATE_* values.
const char* const kStateKeys[] = {
    LANG_KEY("Device.Offline"),
    LANG_KEY("Device.Offline(Network errors)"),
    LANG_KEY("Device.Offline(Can not find network host)"),
    LANG_KEY("Device.Offline(Wrong password)"),
    LANG_KEY("Device.Offine(The user does not exist)"),
    LANG_KEY("Device.Offine(Time Out)"),
    LANG_KEY("Device.Offine(In Used)"),
    LANG_KEY("Device.Offine(Locked)"),
    LANG_KEY("Device.Offine(In BlackList)"),
    LANG_KEY("Device.Offine(System busy)"),
    LANG_KEY("Device.Offine(Unknow Error)"),
    LANG_KEY("Device.Online"),
    LANG_KEY("Device.Online(Not logged in)"),
};
// Stops the build when a state is added without its key; it compares the count, not the order.
static_assert(std::size(kStateKeys) == ONLINE_STATE_NOT_LOGGED_IN + 1, "one key per online state");
} // namespace

const char* COnlineStateKeys::Key(int code)
{
    return code >= 0 && code < int(std::size(kStateKeys)) ? kStateKeys[code] : nullptr;
}

int COnlineStateKeys::RefusalNote(int code)
{
    switch (code) {
    case ONLINE_STATE_WRONG_PASSWORD:
    case ONLINE_STATE_NO_USER: return CDeviceWindowNote::kRefused;
    case ONLINE_STATE_LOCKED: return CDeviceWindowNote::kRefusedLocked;
    case ONLINE_STATE_BLACKLIST: return CDeviceWindowNote::kRefusedBlacklisted;
    default: return CDeviceWindowNote::kNone;
    }
}

bool COnlineStateKeys::IsRefusal(int code)
{
    return code == ONLINE_STATE_WRONG_PASSWORD || code == ONLINE_STATE_NO_USER || code == ONLINE_STATE_LOCKED
        || code == ONLINE_STATE_BLACKLIST;
}

QString COnlineStateKeys::RefusalWords(COrganizationData* store, int device)
{
    int note = CDeviceWindowNote::kNone;
    if (const DEVICE_INFO* dev = store ? store->GetDevice(device) : nullptr) {
        // A device with a session gets no words, whatever OnlineState holds.
        if (dev->LoginHandle == 0)
            note = RefusalNote(dev->OnlineState);
        // GetDevice added a reference, given back once the fields are read.
        dev->Release();
    }
    return note == CDeviceWindowNote::kNone ? QString()
                                            : CDeviceWindowNote::Text(note, CLoginTryTimes::Instance().At(device));
}

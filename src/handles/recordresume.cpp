#include "handles/recordresume.h"

#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"

CRecordResume::AtClose CRecordResume::WhenClosed(int reason, const CPlayWndInfo* window)
{
    if (reason == InnerMsgCodec::kRecordCloseNoNextFile)
        return AtClose::Stopped;
    if (reason == InnerMsgCodec::kRecordCloseDiskAway)
        return window && window->bLocalRecord && window->nLoggedOutLogin == 0 && OnLivePage(window->nPlayType)
            ? AtClose::WaitsForDisk
            : AtClose::Stopped;
    if (reason != InnerMsgCodec::kRecordCloseStreamLost || !window || !window->bLocalRecord || window->nPlayStatus != 1)
        return AtClose::End;
    // The operator ended the device's login: his question said its recordings stop.
    if (window->nLoggedOutLogin != 0)
        return AtClose::End;
    // A live page's window (the operator's or a tour's turn) waits for its channel; the others
    // close with the stream.
    return OnLivePage(window->nPlayType) ? AtClose::Resume : AtClose::Ended;
}

const char* CRecordResume::RefusalKey(int result)
{
    switch (result) {
    case -1: return LANG_KEY("Tip.Recording: no record folder is set.");
    case -2: return LANG_KEY("Tip.Recording: the record folder's disk is full or cannot be read.");
    case -3: return LANG_KEY("Tip.Recording: you have no right to record this channel.");
    case -5:
        return LANG_KEY("Tip.Recording: the record disk is not there now (not mounted, or another disk in its place).");
    default: return LANG_KEY("Tip.Recording: no file could be made in the record folder.");
    }
}

#pragma once

#include <QString>

class CPlayWndInfo;

// What becomes of a local recording whose file closed, and of its start again once the window
// plays again: a recording the operator started outlives a lost stream; his own stop, close or
// logout ends it for good; a window that does not come back takes it with it and says so.
class CRecordResume
{
public:
    enum class AtClose {
        End,     // nothing more: asked for, rotated, or the window no longer records
        Resume,  // the window keeps the recording and starts a new file when it plays again
        Ended,   // lost for good with a window that closes with its stream: the operator is told
        Stopped, // the next file of a running recording could not start: the operator is told
        // the next file could not start because the record folder's disk is not there: the window
        // keeps the recording, which goes on in a new file once the disk is back
        WaitsForDisk,
    };
    // reason: the RecordCloseReason of the closed file; window: the live window that records the
    // channel (null: none).
    static AtClose WhenClosed(int reason, const CPlayWndInfo* window);

    // What the operator is told when a recording could not start again: result is what the
    // handle's checked start gave (-1 no record folder, -2 disk full or unreadable, -3 no right,
    // -5 the record disk not there)
    // or anything else for a start the live module refused. A translation key.
    static constexpr int kModuleRefused = -4;
    static const char* RefusalKey(int result);
};

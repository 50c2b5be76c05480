#pragma once

// The operator's road back from the start's mend of a recording: `lumora --restore-recording
// <recording>` puts it back byte for byte from what the mend kept beside it (CRecordMend::Restore),
// says what it did and exits, without a window or the data folder.
class CRecordingRestore
{
public:
    // When the command line asks for it (asked), puts the recording back: 0 when it is, 1 when
    // not (why on standard error), 2 when no recording is named.
    static int RunIfAsked(int argc, char* argv[], bool* asked);
};

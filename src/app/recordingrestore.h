#pragma once

#include <string>

// The operator's road back from the start's mend of a recording: `lumora --restore-recording
// <recording>` puts it back byte for byte from what the mend kept beside it (CRecordMend::Restore),
// only when it is the file the mend left, says what it did or what differs and exits, without a
// window or the data folder. A recording named by its file
// name alone is looked for in the working folder and in the record and picture folders of the
// settings, and put back only where exactly one file has that name (a link there is refused as by
// its path). `--last <n>` before the recording puts back the records of its last n mends alone.
class CRecordingRestore
{
public:
    // When the command line asks for it (asked), puts the recording back: 0 when it is, 1 when
    // not (why on standard error), 2 when no recording is named.
    static int RunIfAsked(int argc, char* argv[], bool* asked);

private:
    // The one file a bare file name names (path, given the name); false with why when none or several.
    static bool FindByName(int argc, char* argv[], std::string* path, std::string* why);
};

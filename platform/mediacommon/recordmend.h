#pragma once
// Every byte the program may change in a recording it finds on disk: the start's mend of an MP4
// damaged by a power cut (what CRecordLength::PlanMend finds: a size field or a box header written
// over damage, and damage at its end cut off). Before any byte is written over or cut off, it is
// kept with its place in a file beside the recording (its name and ".kept") and that file is on
// the disk; where it cannot be kept, nothing is changed. Restore puts a recording back from it.
#include <cstdint>
#include <string>
#include <vector>

// What a mend of an MP4 did.
struct SCutTrim
{
    struct Span
    {
        uint64_t at = 0;
        uint64_t bytes = 0;
    };
    bool trimmed = false; // cut back, or damage set aside, or both
    uint64_t removedBytes = 0;
    uint64_t keptBytes = 0;     // the recording's size after it
    int holes = 0;              // damaged spans before sound fragments, now what players skip
    uint64_t setAsideBytes = 0; // their bytes
    std::string why;            // the damage found, or why it is left as it is
    bool notOurs = false;       // no file the record writer wrote as it is: left as it is
    std::string keptIn;         // where the bytes changed are kept
    std::vector<Span> changed;  // where they lay, each written over or cut off
};

class CRecordMend
{
public:
    static constexpr const char* kKeptSuffix = ".kept";

    // Where the bytes a mend changes in `recording` are kept.
    static std::string KeptPath(const std::string& recording);

    // Mends a recording of ours: only a writable regular file, not through a link, that no one
    // holds a lock on; its last write time stays. True when it was changed; out tells how and
    // why, or why not.
    static bool Mend(const std::string& path, SCutTrim* out);

    // Puts the recording back byte for byte from what its mends kept (the last mend first), then
    // drops the kept file. Only into the file a mend left: a record names it by its size and a
    // SHA-256 of its bytes, and one whose sizes and spans do not fit the recording's size before
    // it is refused; a recording of another content or size (another file under its name, one
    // grown since) is an error saying what differs. A record of an earlier version names the file
    // by the size its mend left alone (bySizeAlone). A half record at the kept file's end (a mend
    // killed while it kept) is a mend that never changed the recording, and is passed over; a kept
    // file that gives nothing back, no recording, or one in use, is an error with words, and the
    // recording is left as it is.
    static bool Restore(const std::string& path, std::string* error, bool* bySizeAlone = nullptr);

    // Tests: called after each step of a mend that writes (its kept record, its edits, its cut),
    // so a test can end the process there as a kill would.
    using StepSeam = void (*)(const char* step);
    static void SetStepSeam(StepSeam seam);

    // The places of the bytes changed, for a log line: "at 1234, 8 bytes; at 5678, 900 bytes".
    static std::string Places(const SCutTrim& trim, size_t most = 16);
};

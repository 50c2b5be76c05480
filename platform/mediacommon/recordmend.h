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

// What the road back did, or would do.
struct SRestore
{
    enum class EDone {
        Nothing,   // nothing is changed (why)
        NoFile,    // nothing is changed: no file at the path (why)
        Whole,     // put back byte for byte, and its kept file removed
        KeptStays, // put back byte for byte, but the kept path names another file now: not removed (why)
        Elsewhere, // the file opened is put back, but the path names another file now (why); kept file stays
        Partly,    // a write failed and what it wrote could not be undone (why); kept file stays
    };
    EDone done = EDone::Nothing;
    bool bySizeAlone = false; // its record of an earlier version was shown by its size and change time
    size_t records = 0;       // the mends put back
    size_t left = 0;          // the records of earlier mends that stay in the kept file
    size_t fitting = 0;       // not put back: how many of the last records fit, one after another
    std::string why;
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

    // Puts the recording back byte for byte from what its mends kept, every record or none: each
    // is checked, the last against the recording and each earlier one against what the later ones
    // give back, before a byte is written. A record names the file its mend left by its size and a
    // SHA-256 of its bytes; one whose sizes and spans do not fit the recording's size before it is
    // refused, and so is a recording of another content or size (another file under its name, one
    // grown since), with what differs. A record of an earlier version names the file by the size
    // its mend left alone: obeyed only when it is the last and the recording was not changed since
    // that mend (its change time is the kept file's last write's). A half record at the kept file's
    // end (a mend killed while it kept) is a mend that never changed the recording, and is passed
    // over. Never through a link, nor into a file in use. Done (and the kept file removed) only
    // when the recording's path still names the file put back and the kept path the file read.
    // last: only the last that many records (the mends of the latest starts), when the earlier
    // ones do not fit; those stay in the kept file, alone.
    static SRestore PutBack(const std::string& path, size_t last = 0);
    // What PutBack would do now (Whole or not, and why not), changing nothing.
    static SRestore Check(const std::string& path);
    // PutBack, done whole: why not in error.
    static bool Restore(const std::string& path, std::string* error, bool* bySizeAlone = nullptr);

    // Tests: called after each step of a mend that writes (its kept record, its edits, its cut),
    // so a test can end the process there as a kill would.
    using StepSeam = void (*)(const char* step);
    static void SetStepSeam(StepSeam seam);

    // The places of the bytes changed, for a log line: "at 1234, 8 bytes; at 5678, 900 bytes".
    static std::string Places(const SCutTrim& trim, size_t most = 16);
};

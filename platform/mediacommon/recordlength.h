#pragma once
// How long a recording found on disk plays, read at a cost that does not grow with the file: our
// raw stream from its first picture's header to the last whole picture's header in its tail; an
// MP4 from its index (moov; when cut, its tables read forward a window at a time, never a
// picture) or, fragmented, from its last whole fragment; an AVI from its headers, or, left
// unfinished, counted from the progress our writer keeps in them and the chunks after it (a few
// MB at most) when a picture ends where it says and its count fits the pictures there, else
// (written elsewhere, or a progress that does not fit) from the pictures of its head and tail
// spread over what reached the disk.
// Only regular files are opened, so a pipe or device in a recording's place never blocks.
#include <cstddef>
#include <cstdint>
#include <string>

// What a length read cost: bytes read from the file, the largest buffer it held, and the most
// frame headers it kept in view at once.
struct SLengthReadCost
{
    uint64_t bytesRead = 0;
    size_t largestBuffer = 0;
    int reads = 0;
    size_t headersHeld = 0;
};

// What a look at an MP4's cut end did.
struct SCutTrim
{
    bool trimmed = false;
    uint64_t removedBytes = 0;
    uint64_t keptBytes = 0;
    std::string why; // where it was cut, or why it is left as it is
};

class CRecordLength
{
public:
    // The tail looked at for the last whole picture or fragment: two of the largest frames and a
    // window, so a cut last frame still leaves a whole one before it in view.
    static constexpr uint64_t kWindowBytes = 256 * 1024;
    static constexpr uint64_t kMaxTailBytes = 2 * (8ull * 1024 * 1024 + 32) + kWindowBytes;

    // ms from the first picture to the end of the last readable one (raw: to the last picture's
    // time); false, with the reason, when the file holds no picture a player can read or is no
    // regular file. estimated (optional) is set when the count of pictures was spread over the
    // file's bytes (an AVI left unfinished with no progress record of ours that fits it).
    static bool Read(const std::string& path, int64_t* lengthMs, std::string* error, SLengthReadCost* cost = nullptr,
                     bool* estimated = nullptr);

    // A fragmented MP4 whose last top-level box is cut and is no mdat (a power cut inside a
    // fragment's header) is cut back to the end of its last whole fragment: players that read
    // every box header (FFmpeg) refuse it whole otherwise. A cut inside an mdat is left, those
    // players read up to it; so is a file left without its moov or a whole fragment. Only a
    // writable regular file, not through a link, that no one holds a lock on; its last write
    // time stays. True when bytes were cut off; out tells how many and why, or why not.
    static bool TrimCutFragment(const std::string& path, SCutTrim* out);
};

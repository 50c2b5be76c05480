#pragma once
// How long a recording found on disk plays, read at a cost that does not grow with the file: our
// raw stream from its first picture's header to the last whole picture's header in its tail; an
// MP4 from its index (moov; when cut, its tables read forward a window at a time, never a
// picture) or, fragmented, from its last sound fragment (whole, its time after the one before
// it, its last pictures free of a power cut's zeros; fragments without their time, one track
// each as in an ismv, a header at a time: the video's durations over what the player reads of
// them, so that one follows the fragments), and none for an MP4 the player refuses (its open
// judges); damage inside the file, which only a walk of it finds, is the played length's
// (CPlayedLength); an
// AVI as the player reads it: from its index where every entry agrees with the file (idx1, read
// a window at a time), or, left unfinished, counted from the progress our writer keeps in its headers
// and the chunks after it (a few MB at most) when a picture ends where it says and its count fits
// the pictures there, else (written elsewhere, a progress that does not fit, an index that
// disagrees) from its chunk headers, a small read each, so that one costs more on a large file.
// Only regular files are opened, so a pipe or device in a recording's place never blocks.
#include "countedfile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a mend of an MP4 would change (CRecordMend writes it): each edit's bytes over the file at
// its place, then the file cut back to cutTo.
struct SMendPlan
{
    struct Edit
    {
        uint64_t at = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Edit> edits;
    uint64_t cutTo = 0;         // the file's size when nothing is cut off
    int holes = 0;              // damaged spans before sound fragments, to become what players skip
    uint64_t setAsideBytes = 0; // their bytes
    std::string why;            // the damage found, or why it is left as it is
    bool notOurs = false;       // not a file the record writer wrote as it is: never written to
    // The player's reading alone (PlanReading): the pictures of fragments just before damage that
    // hold a power cut's zeros, from the first such picture to the fragment's end. Their fragments
    // stay in the file as players see it, so their whole pictures before the zeros play; these
    // are left out of what plays.
    struct Span
    {
        uint64_t from = 0, to = 0;
    };
    std::vector<Span> unsoundPictures;
};

class CRecordLength
{
public:
    // The tail looked at for the last whole picture or fragment: two of the largest frames and a
    // window, so a cut last frame still leaves a whole one before it in view.
    static constexpr uint64_t kWindowBytes = 256 * 1024;
    static constexpr uint64_t kMaxTailBytes = 2 * (8ull * 1024 * 1024 + 32) + kWindowBytes;
    // The longest time between two pictures of a camera's stream: a fragment that starts longer
    // after the one before it ends has a time stamp that jumped (damage), which no length counts.
    static constexpr int64_t kLongestStepMs = 10000;

    // ms from the first picture to the end of the last readable one (raw: to the last picture's
    // time); false, with the reason, when the file holds no picture a player can read or is no
    // regular file. estimated (optional) is set when the length is reckoned rather than read
    // (a raw file whose end is lost in damage: its first picture alone is sure).
    // isMp4 (optional) is set when the file is read as an MP4 (CPlayedLength asks the player of those).
    static bool Read(const std::string& path, int64_t* lengthMs, std::string* error, SLengthReadCost* cost = nullptr,
                     bool* estimated = nullptr, bool* isMp4 = nullptr);

    // Where the part of an MP4 that players read whole ends (the file's size when all of it is,
    // or when it is no MP4): before its first damaged box or fragment (zeros a power cut left
    // where the disk never got the data, a box header cut, a size of 0 or one that runs past the
    // file), and before a fragment just before that or at the end whose pictures hold such zeros.
    // A cut inside the last pictures (mdat) is read up to the cut. Each top-level header is read
    // once, forward; cost (optional) tells what it read.
    static uint64_t PlayableEnd(int fd, uint64_t size, SLengthReadCost* cost = nullptr);

    // What would mend an MP4 read through fd: damage at its end (a power cut inside a fragment:
    // its header cut, or zeros where the disk never got the data) is cut back to its last sound
    // fragment, since FFmpeg refuses such a file whole or stops at the damage; damage inside it with
    // sound fragments after it is set aside as a box players skip (a span too short for a box
    // header: the box before it grown over it, when players skip what that one holds), so those
    // fragments still play. Damage is only what a cut or a power cut leaves (a box past the file's
    // end, a header that does not parse, zeros in whole disk blocks or over a header), never what a
    // sound stream may hold (zeros after a picture's units, a time out of order). A cut inside the
    // last mdat is left, players read up to it; so is a file that would be left without its moov
    // or a sound fragment, and one whose damage cannot be set aside without writing over a sound
    // fragment. Only a file the record writer wrote is judged (its mark, or before the mark its
    // every box and flag, and each sound fragment laid out as it writes one: CMp4WriterShape); any
    // other is "not ours to mend" (notOurs) whatever it holds. False, with why, when it is to be
    // left as it is. It reads a few times the file's bytes at most (past that it leaves it as it
    // is); cost (optional) tells what it read.
    static bool PlanMend(int fd, uint64_t size, SMendPlan* plan, SLengthReadCost* cost = nullptr);
    // The same plan for a file of any writer, never written: what the player reads in its place,
    // so the fragments after damage inside another muxer's file play as in a mended one of ours.
    // Damage with a sound fragment after it is set aside from its own first byte, not from the
    // fragments before it whose pictures a power cut reached: their whole pictures play, those
    // from the first one with zeros on are named in unsoundPictures.
    static bool PlanReading(int fd, uint64_t size, SMendPlan* plan);

private:
    // reading: the player's (PlanReading), of any writer's file; else the mend's, of ours alone.
    static bool Plan(int fd, uint64_t size, bool reading, SMendPlan* plan, SLengthReadCost* cost);
};

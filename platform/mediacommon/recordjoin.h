#pragma once
// Goes on with a recording that was cut short (a download broken off) from a second file that
// holds the rest: the rest is asked for from the cut file's last key picture on, and its pictures
// from that key picture on follow the cut file's pictures before it, each picture once. The raw
// stream grows in place (cut back to that key picture, the rest added after it); AVI and MP4 are
// written anew beside the file, in the same format, and put in its place, so each stays a file
// every player reads.
#include <cstdint>
#include <string>

class CRecordJoin
{
public:
    // The time (ms since 1970) of the file's last key picture: where the rest must begin. False
    // when the file holds no key picture, or (AVI, MP4) does not say when its first picture was.
    static bool ResumeMs(const std::string& path, int64_t* ms, std::string* error);
    // Adds to path the pictures of rest from its first key picture at or after path's last key
    // picture on. True when path then holds them (or rest holds none that go on from there:
    // path is left as it was); false, with the reason, when either file cannot be read or path
    // cannot be written (path is then as it was, or, raw, cut back to its last key picture).
    // *added (optional) counts the pictures taken from rest.
    static bool Append(const std::string& path, const std::string& rest, std::string* error, int64_t* added = nullptr);
};

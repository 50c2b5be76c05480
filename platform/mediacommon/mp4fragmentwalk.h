#pragma once
// Our fragmented MP4 recordings (ftyp, a moov that holds no picture, then fragments of a moof and
// its mdat) read a fragment at a time from their headers alone: each moof is read, its mdat's
// header only, never a picture, so a player plays the first fragment's pictures while the rest
// are walked. Pictures are given as FFmpeg's index of the file gives them: in file order, each
// with its place, size, decode time and whether it is a key picture. A file of another layout
// (pictures in the moov, an edit list, more than one video track) is not taken: FFmpeg reads it.
// The walk ends at a fragment it might read otherwise than FFmpeg (a box not exactly as long as
// its fields, a picture outside its mdat or of no bytes or time), so its reader hands it over.
#include "countedfile.h"
#include "mp4boxes.h"

#include <cstdint>
#include <string>
#include <vector>

class CMp4FragmentWalk
{
public:
    struct SPicture
    {
        uint64_t at = 0;
        uint32_t size = 0;
        int64_t tick = 0; // decode time in the track's timescale
        bool key = false;
    };

    // Reads the file's head up to its moov; false when it is not laid out as ours.
    bool Open(const std::string& path);
    // Where the moov ends: what FFmpeg needs to know the video's codec.
    uint64_t HeadEnd() const { return m_headEnd; }
    uint32_t Timescale() const { return m_track.timescale; }
    uint64_t Size() const { return m_file.Size(); }
    // The video pictures of the next fragment (none when it holds none). False when the walk has
    // ended: at the file's end, or at the first box it does not read (damage, or a layout FFmpeg
    // reads otherwise).
    bool Next(std::vector<SPicture>* pictures);
    // Where the walk ended: the file's end when it went through.
    uint64_t EndedAt() const { return m_at; }
    const SLengthReadCost& Cost() const { return m_file.cost; }

private:
    bool Stop();

    CCountedFile m_file;
    mp4::VideoTrack m_track;
    uint64_t m_headEnd = 0;
    uint64_t m_at = 0;
    int64_t m_trackEnd = 0; // where a fragment without its time (tfdt) starts
    bool m_ended = false;
    std::vector<uint8_t> m_buf;
};

#pragma once
// Reads recorded files for playback: our raw framed stream (indexed, frames read on demand) and
// AVI or MP4 files written by CRecordWriter or any other muxer (video packets turned into frames of
// our format, Annex B, timestamps in ms). A picture cut off by the file's end is left out, and an
// MP4 damaged by a power cut (a fragment's header that only partly reached the disk, zeros where
// the disk never got the data, a box size that runs past the file) is read up to its last sound
// fragment before the damage (CRecordLength::PlayableEnd), as far as the length read says.
#include "frameheader.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct SFrameIndexEntry
{
    uint64_t offset = 0; // raw files: where the header starts
    SFrameHeader header;
};

class CRecordReader
{
public:
    // A file larger than this is not loaded into memory when it is a container.
    static constexpr uint64_t kMaxContainerBytes = 1024ull * 1024 * 1024;

    bool Open(const std::string& path, std::string* error);
    void Close();
    size_t Count() const { return m_index.size(); }
    const SFrameIndexEntry& Entry(size_t i) const { return m_index[i]; }
    bool ReadFrame(size_t i, SMediaFrame& out, std::string* error);
    bool IsContainer() const { return m_container; }
    // Damage found after the good part (a truncated last frame, garbage); empty when the file is sound.
    const std::string& Damage() const { return m_damage; }

    static bool ReadAllFrames(const std::string& path, std::vector<SMediaFrame>& frames, std::string* error);
    // How long the recording plays, in ms, at a bounded cost (CRecordLength). False when no
    // picture of the file can be read.
    static bool ReadLengthMs(const std::string& path, int64_t* lengthMs, std::string* error);

private:
    bool OpenRaw(const std::string& path, std::string* error);
    bool OpenContainer(const std::string& path, std::string* error);

    std::ifstream m_file;
    std::vector<SFrameIndexEntry> m_index;
    std::vector<SMediaFrame> m_frames; // containers only
    bool m_container = false;
    std::string m_damage;
};

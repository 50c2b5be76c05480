#pragma once
// Reads recorded files for playback, of any size: our raw framed stream, and AVI or MP4 files
// written by CRecordWriter or any other muxer (video packets turned into frames of our format,
// Annex B, timestamps in ms). Open builds an index of where each picture lies (a few tens of bytes
// a picture: from FFmpeg's index of the container, or, for an AVI left without one, from its chunk
// headers); pictures are read from the file as they are asked for. A picture cut off by the file's
// end is left out, and an MP4 damaged by a power cut (a fragment's header that only partly reached
// the disk, zeros where the disk never got the data, a box size that runs past the file) is read up
// to its last sound fragment before the damage (CRecordLength::PlayableEnd), and on from the sound
// fragments after damage inside it, set aside as our mend would but never written (PlanReading);
// the whole pictures before such damage play, those a power cut left zeros in are left out.
//
// A raw file's index is read from its frame headers alone (never the pictures, nor read ahead into
// them), and so is that of our own fragmented MP4 (a fragment's header at a time, CMp4FragmentWalk;
// FFmpeg reads only its head for the codec); both may be read a slice at a time (Begin, then
// IndexMore until Complete) so a player shows the first pictures before the whole index is read. The index holds at most MaxEntries() pictures:
// a longer file is refused. Open may be called on any thread; a cancel flag ends it early.
#include "frameheader.h"
#include "mp4fragmentwalk.h"
#include "recordlength.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVBSFContext;
struct AVCodecParameters;

struct SFrameIndexEntry
{
    // Raw files: where the header starts. Containers: where the picture's bytes start; its
    // header's payloadLength is their count in the file (what ReadFrame gives may be longer: the
    // parameter sets a key picture is handed out with).
    uint64_t offset = 0;
    SFrameHeader header;
};

// Why a file cannot be played, for words an operator understands.
enum class ERecordFault {
    None,
    Missing,         // no such file
    Unreadable,      // no regular file, or it cannot be read
    NotRecording,    // neither our stream nor an AVI or MP4
    NoVideo,         // no H.264 or H.265 video of a sound picture size
    NoPictures,      // no whole picture: empty or damaged
    TooManyPictures, // more pictures than its index may hold in memory
    Cancelled        // the open was called off (SetCancel)
};

class CRecordReader
{
public:
    CRecordReader() = default;
    ~CRecordReader();
    CRecordReader(const CRecordReader&) = delete;
    CRecordReader& operator=(const CRecordReader&) = delete;

    // A few tens of bytes a picture: about 100 MB at the bound.
    static constexpr size_t kMaxEntries = 2000000;

    bool Open(const std::string& path, std::string* error);
    // The open's first step: a container is opened whole; a raw file or our fragmented MP4 is
    // checked and its index begun (IndexMore goes on). False, with the fault, when the file cannot
    // be played.
    bool Begin(const std::string& path, std::string* error);
    // Raw files and our fragmented MP4s: reads about `headers` more pictures' headers into the
    // index (an MP4's whole fragments). False, the reader closed and the fault set, when the file
    // turns out unplayable (no picture, too many, cancelled).
    bool IndexMore(size_t headers, std::string* error);
    // The whole index is read (always so for containers and after Open).
    bool Complete() const { return m_complete; }
    // Tests: a lower bound on the index's size (0: kMaxEntries).
    void SetMaxEntries(size_t entries) { m_maxEntries = entries == 0 ? kMaxEntries : entries; }
    size_t MaxEntries() const { return m_maxEntries; }
    // Tests: off, our fragmented MP4s are indexed by FFmpeg whole at Begin, as other MP4s are.
    void SetFragmentWalk(bool on) { m_fragmentWalk = on; }
    // Polled while opening; when it turns true the open stops and fails (ERecordFault::Cancelled).
    void SetCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    void Close();
    // After a failed Open: why, by kind (the error text says it with the file's name).
    ERecordFault Fault() const { return m_fault; }
    size_t Count() const { return m_index.size(); }
    const SFrameIndexEntry& Entry(size_t i) const { return m_index[i]; }
    bool ReadFrame(size_t i, SMediaFrame& out, std::string* error);
    bool IsContainer() const { return m_container; }
    // Damage found after the good part (a truncated last frame, garbage); empty when the file is sound.
    const std::string& Damage() const { return m_damage; }

    // How long the pictures of the index play: from the first to the end of the last, a step
    // longer than CRecordLength::kLongestStepMs (a time stamp that jumped) counted as the one
    // before it, the last picture as long as the one before it; 0 with one picture (its own time
    // is not known), -1 with none.
    int64_t IndexedMs() const;

    // Whether the player plays a picture of the file: it opens as Begin opens it, and one whose
    // index is read a slice at a time holds a picture in its first slices. False, with why.
    // indexedMs (optional): IndexedMs() when this look read the whole index (a file FFmpeg
    // indexes whole, or one of few fragments), else -1.
    static bool Plays(const std::string& path, std::string* error, int64_t* indexedMs = nullptr);
    static bool ReadAllFrames(const std::string& path, std::vector<SMediaFrame>& frames, std::string* error);
    // How long the recording plays, in ms, at a bounded cost (CRecordLength). False when no
    // picture of the file can be read.
    static bool ReadLengthMs(const std::string& path, int64_t* lengthMs, std::string* error);

private:
    bool Fail(ERecordFault fault, const std::string& text, std::string* error);
    bool Cancelled() const { return m_cancel && m_cancel->load(); }
    // Raw files: the index is full; false, and the reader closed, when it holds no picture.
    bool FinishRaw(std::string* error);
    // Room for one more entry; false, and the reader closed, past the bound.
    bool RoomForEntry(std::string* error);
    // With m_walk, FFmpeg reads the file's head alone and the index comes from the walk.
    bool OpenContainer(const std::string& path, uint64_t size, std::string* error);
    // A picture of a container into the index, unless it is cut off by its readable end (m_end);
    // its time made ms and kept going forward.
    void AddPicture(uint64_t offset, uint32_t size, int64_t tick, bool key);
    bool WalkMore(size_t pictures, std::string* error);
    // The walk has ended: the index is cut back to what FFmpeg would read of the file (its readable
    // end), or, when the walk stopped at a box FFmpeg reads on, taken from FFmpeg instead.
    bool FinishWalk(std::string* error);
    // Containers: the bitstream filter that turns the file's pictures into Annex B, made anew when
    // reading does not go on from the picture read last (it keeps state between pictures).
    bool ResetFilter(std::string* error);
    bool ReadContainerFrame(size_t i, SMediaFrame& out, std::string* error);

    int m_fd = -1;
    std::string m_path;
    std::vector<SFrameIndexEntry> m_index;
    bool m_complete = false;
    size_t m_maxEntries = kMaxEntries;
    const std::atomic<bool>* m_cancel = nullptr;
    // raw files: where the next header is read; the file's size (also an MP4's that is walked)
    uint64_t m_rawAt = 0;
    uint64_t m_rawSize = 0;
    bool m_container = false;
    std::string m_damage;
    ERecordFault m_fault = ERecordFault::None;
    // containers
    bool m_fragmentWalk = true;
    std::unique_ptr<CMp4FragmentWalk> m_walk;
    uint64_t m_end = 0;                     // where a picture's bytes must end to be indexed
    std::vector<SMendPlan::Span> m_unsound; // pictures before damage that a power cut reached
    EMediaCodec m_codec = EMediaCodec::H264;
    int m_width = 0, m_height = 0;
    int m_tickNum = 1, m_tickDen = 1000; // the index's ticks in s
    uint32_t m_seq = 0;
    int64_t m_lastTs = INT64_MIN;
    int64_t m_lastStep = 40; // between the last two pictures in time order
    bool m_tooLong = false;
    uint64_t m_tooLongAt = 0; // where the first picture past the bound ends
    AVCodecParameters* m_par = nullptr;
    int m_timeBaseNum = 1, m_timeBaseDen = 1000;
    const char* m_filterName = nullptr;
    AVBSFContext* m_filter = nullptr;
    size_t m_nextRead = 0; // the picture the filter expects next
};

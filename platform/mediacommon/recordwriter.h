#pragma once
// Writes a framed stream into a recording file: our raw framed stream, AVI or MP4. AVI and MP4 take
// the video elementary stream as it is (no re-encoding) with timestamps from the frame headers; they
// hold no audio. Every format starts at the first key frame so the file plays from its first byte.
// MP4 is written in fragments of at most a second (each with its own index and start time), each
// handed to the system in one write once it is whole, and cut off again when the disk cannot take
// it all: the file ends at its last whole fragment after a kill or a full disk. Raw and AVI hand
// each picture to the system as it is written. A program killed or a disk that fills loses at
// most the last second, and what reached the disk plays without the file's end.
// AVI keeps in its headers, in place, how many pictures are written and where they end (at most
// about once a second), so a file left unfinished is counted exactly from there, not estimated.
#include "frameheader.h"
#include "frameparser.h"
#include "fragmentoutput.h"
#include "mp4writershape.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AVFormatContext;

enum class ERecordFormat {
    Raw = 0,
    Avi = 1,
    Mp4 = 2
};

class CRecordWriter
{
public:
    // Containers hold back the first pictures until this much time (or this many pictures) shows
    // their rate.
    static constexpr int64_t kRateWindowMs = 1000;
    static constexpr size_t kMaxPendingFrames = 150;
    // A step between two pictures longer than this is a gap, not the picture rate.
    static constexpr int64_t kGapMs = 500;
    // The longest MP4 fragment; one also ends at each key frame.
    static constexpr int64_t kFragmentMs = CMp4WriterShape::kFragmentMs;

    CRecordWriter() = default;
    ~CRecordWriter();
    CRecordWriter(const CRecordWriter&) = delete;
    CRecordWriter& operator=(const CRecordWriter&) = delete;

    // Creates the file at once, so an unusable path fails here. format: 0 raw, 1 AVI, 2 MP4.
    bool Open(const std::string& path, int format, std::string* error);
    // Frames before the first key frame, and (AVI/MP4) audio, end marks and frames of another codec
    // or size than the first key frame, are skipped. Protected frames must be unscrambled first for
    // AVI/MP4; the raw format keeps them as they are.
    bool Write(const SMediaFrame& frame, std::string* error = nullptr);
    // The same for framed bytes as they arrive from a stream, in pieces of any size; damaged
    // stretches are skipped (counted in FramesSkipped).
    bool WriteStream(const uint8_t* data, size_t length, std::string* error = nullptr);
    // Finishes the file. A container that never received a key frame is removed (false), unless its
    // path names another file by then (another disk mounted in its disk's place). After a failed
    // write the file is left as the disk holds it (false): what was written before plays.
    bool Close(std::string* error = nullptr);

    // Hands what the container has buffered to the file, so a file being written grows steadily
    // (MP4: the fragments already complete).
    void Flush();

    bool IsOpen() const { return m_open; }
    // A write to the file failed (a full disk, a lost drive): the writer takes nothing more until
    // it is opened again, so nothing lands after a half-written picture.
    bool Failed() const { return !m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    int64_t VideoFramesWritten() const { return m_videoWritten; }
    int64_t FramesSkipped() const { return m_skipped; }
    // MP4: the most bytes held at once before they went to the disk (about a fragment).
    size_t LargestHeld() const { return m_fragments.LargestHeld(); }

    // The parameter sets (SPS/PPS, and VPS for H.265) found in an Annex B key frame, with start codes.
    static std::vector<uint8_t> ExtractParameterSets(EMediaCodec codec, const uint8_t* data, size_t size);

private:
    bool StartContainer(std::string* error);
    bool RateKnown() const;
    bool WritePacket(const SMediaFrame& frame, std::string* error);
    void Abort();
    // AVI: finds where the headers keep the progress; off when it is not found.
    void PrepareProgress();
    // Writes the pictures counted and where they end into the headers, in place.
    void WriteProgress();
    void CloseProgress();
    // Keeps the first failure and passes it on; false, to return from a write.
    bool Fail(const std::string& text, std::string* error);
    // Passes on the failure kept, if any (true).
    bool PassFailure(std::string* error) const;
    // MP4: hands the fragments the muxer finished to the disk in one write; false on failure.
    bool CommitFragments(std::string* error);
    void CloseOutput();
    // Whether descriptor fd (or, fd negative, the file at the path) is the file Open made.
    bool IsMade(int fd = -1) const;

    bool m_open = false;
    ERecordFormat m_format = ERecordFormat::Raw;
    std::string m_path;
    uint64_t m_madeDevice = 0; // the file Open made, by device and inode: its path may name
    uint64_t m_madeInode = 0;  // another file later
    FILE* m_raw = nullptr;
    AVFormatContext* m_fmt = nullptr;
    CFragmentOutput m_fragments;                 // MP4: whole fragments at a time
    bool m_started = false;             // first key frame seen
    bool m_headerWritten = false;       // containers
    SFrameHeader m_first;               // the first key frame
    std::vector<SMediaFrame> m_pending; // containers: frames held until the rate is known
    int m_fps = 25;
    int64_t m_lastPts = -1;
    bool m_resync = false; // AVI: pictures ran ahead of their time; skipping to a key frame that fits
    int64_t m_videoWritten = 0;
    int64_t m_skipped = 0;
    std::string m_failure;
    // AVI progress: the file written at offsets (no new space, so a full disk takes it too).
    int m_progressFd = -1;
    uint64_t m_progressAt = 0;  // the record, in the data of the padding JUNK before the pictures
    uint64_t m_chunks = 0;      // picture chunks the muxer wrote (one a tick, empty ones for skipped ticks)
    uint64_t m_chunksEnd = 0;   // where the last of them ends
    int64_t m_recordedPts = -1; // at the last progress written
    uint64_t m_recordedEnd = 0;
    CFrameParser m_parser;
};

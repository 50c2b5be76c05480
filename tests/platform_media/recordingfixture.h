#pragma once
// A real recording written as the program writes one: the encoded test picture through
// CRecordWriter, in any of its formats.
#include "recordwriter.h"
#include "testpictureencoder.h"

#include <string>
#include <vector>

namespace recordingfixture {

constexpr int kFps = 4;

// Five seconds of pictures at kFps, a key frame each second. The loop starts with a key frame and
// holds whole key intervals, so it repeats seamlessly. cacheDir keeps it between calls.
inline bool Loop(const std::string& cacheDir, std::vector<SMediaFrame>& loop, std::string* error)
{
    STestStreamSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.fps = kFps;
    spec.seconds = 5;
    spec.keyInterval = kFps;
    return CTestPictureEncoder::EncodeLoop(spec, cacheDir, loop, error) && !loop.empty();
}

// Picture i of a recording made of the loop from startMs on.
inline SMediaFrame Picture(const std::vector<SMediaFrame>& loop, int i, int64_t startMs)
{
    SMediaFrame frame = loop[size_t(i) % loop.size()];
    frame.header.seq = uint32_t(i);
    frame.header.timestampMs = startMs + int64_t(i) * 1000 / kFps;
    return frame;
}

// seconds of pictures at kFps from startMs on (the last picture at startMs + seconds*1000 - 250);
// format 0 raw, 1 AVI, 2 MP4.
inline bool WriteRecording(const std::string& path, int format, int seconds, int64_t startMs,
                           const std::string& cacheDir, std::string* error)
{
    std::vector<SMediaFrame> loop;
    if (!Loop(cacheDir, loop, error))
        return false;
    CRecordWriter writer;
    if (!writer.Open(path, format, error))
        return false;
    for (int i = 0; i < seconds * kFps; ++i)
        if (!writer.Write(Picture(loop, i, startMs), error))
            return false;
    return writer.Close(error);
}

} // namespace recordingfixture

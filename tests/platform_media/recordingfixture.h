#pragma once
// A real recording written as the program writes one: the encoded test picture through
// CRecordWriter, in any of its formats.
#include "recordwriter.h"
#include "testpictureencoder.h"

#include <string>
#include <vector>

namespace recordingfixture {

constexpr int kFps = 4;

// seconds of pictures at kFps from startMs on (the last picture at startMs + seconds*1000 - 250);
// format 0 raw, 1 AVI, 2 MP4. cacheDir keeps the encoded loop between calls.
inline bool WriteRecording(const std::string& path, int format, int seconds, int64_t startMs,
                           const std::string& cacheDir, std::string* error)
{
    STestStreamSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.fps = kFps;
    spec.seconds = 5;
    spec.keyInterval = kFps;
    std::vector<SMediaFrame> loop;
    if (!CTestPictureEncoder::EncodeLoop(spec, cacheDir, loop, error) || loop.empty())
        return false;
    CRecordWriter writer;
    if (!writer.Open(path, format, error))
        return false;
    // The loop starts with a key frame and holds whole key intervals, so it repeats seamlessly.
    for (int i = 0; i < seconds * kFps; ++i) {
        SMediaFrame frame = loop[size_t(i) % loop.size()];
        frame.header.seq = uint32_t(i);
        frame.header.timestampMs = startMs + int64_t(i) * 1000 / kFps;
        if (!writer.Write(frame, error))
            return false;
    }
    return writer.Close(error);
}

} // namespace recordingfixture

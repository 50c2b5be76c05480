// Recordings of a site's size for the walks, made by the program's own writer (CRecordWriter) at a
// camera's bitrate instead of recorded for hours in real time:
//   walk_makerecordings <path> <format 0 raw|1 AVI|2 MP4> <megabytes> [kbps, 16000] [start, epoch seconds]
// 1280x720 test pictures at 25 a second, a key picture a second, each picture padded with zeros
// after its units to the bitrate's size where the encoder made it smaller. Prints the pictures
// and seconds written.
#include "recordwriter.h"
#include "testpictureencoder.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <path> <format 0|1|2> <megabytes> [kbps] [start epoch seconds]\n", argv[0]);
        return 1;
    }
    const std::string path = argv[1];
    const int format = std::atoi(argv[2]);
    const long long bytes = std::atoll(argv[3]) * 1024 * 1024;
    const int kbps = argc > 4 ? std::atoi(argv[4]) : 16000;
    const long long startMs = (argc > 5 ? std::atoll(argv[5]) : (long long)std::time(nullptr) - 86400) * 1000;
    STestStreamSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.fps = 25;
    spec.seconds = 4;
    spec.keyInterval = 25;
    spec.bitrateKbps = kbps;
    std::vector<SMediaFrame> loop;
    std::string why;
    if (!CTestPictureEncoder::EncodeLoop(spec, std::string(), loop, &why) || loop.empty()) {
        std::fprintf(stderr, "cannot encode the pictures: %s\n", why.c_str());
        return 1;
    }
    const size_t perPicture = size_t(kbps) * 1000 / 8 / size_t(spec.fps);
    CRecordWriter writer;
    if (!writer.Open(path, format, &why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    long long written = 0;
    int n = 0;
    for (; written < bytes; ++n) {
        SMediaFrame f = loop[size_t(n) % loop.size()];
        f.header.seq = uint32_t(n);
        f.header.timestampMs = startMs + (long long)n * 1000 / spec.fps;
        if (f.payload.size() < perPicture)
            f.payload.resize(perPicture, 0);
        f.header.payloadLength = uint32_t(f.payload.size());
        if (!writer.Write(f, &why)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
        written += (long long)f.payload.size();
    }
    if (!writer.Close(&why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    std::printf("%s: %d pictures, %d s\n", path.c_str(), n, n / spec.fps);
    return 0;
}

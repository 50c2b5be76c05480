// A bounded stand-in for libFuzzer where it is not available: seeds from the test-picture encoder
// (and any files named on the command line), mutated at random for a fixed number of runs.
#include "frameheader.h"
#include "testpictureencoder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    STestStreamSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.fps = 10;
    spec.seconds = 1;
    spec.keyInterval = 3;
    std::vector<SMediaFrame> frames;
    std::string why;
    if (CTestPictureEncoder::EncodeLoop(spec, std::string(), frames, &why)) {
        std::vector<uint8_t> all;
        for (const SMediaFrame& f : frames)
            AppendFrame(all, f);
        seeds.push_back(all);
    }
    int runs = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        std::ifstream f(argv[i], std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (seeds.empty())
        seeds.push_back({0});
    std::mt19937 rng(12345);
    for (int run = 0; run < runs; ++run) {
        std::vector<uint8_t> input = seeds[rng() % seeds.size()];
        const int mutations = 1 + int(rng() % 16);
        for (int m = 0; m < mutations && !input.empty(); ++m) {
            switch (rng() % 4) {
            case 0: input[rng() % input.size()] ^= uint8_t(1u << (rng() % 8)); break;
            case 1: input[rng() % input.size()] = uint8_t(rng()); break;
            case 2: input.resize(rng() % input.size() + 1); break;
            default: {
                const size_t from = rng() % input.size(), len = std::min<size_t>(rng() % 64, input.size() - from);
                input.insert(input.begin() + long(rng() % input.size()), input.begin() + long(from),
                             input.begin() + long(from + len));
            }
            }
        }
        // Chunk-length bytes are taken from the input; prefix one so the whole seed is used.
        input.insert(input.begin(), 0xff);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%d runs done\n", runs);
    return 0;
}

#pragma once
// Encodes a moving test picture (colour bars, a moving box and a text line with the device name,
// channel and loop time) into a loop of H.264 or H.265 frames of our format. Loops are cached on
// disk as framed files, so only the first start pays for the encoding.
#include "frameheader.h"

#include <string>
#include <vector>

struct STestStreamSpec
{
    std::string deviceName = "DEVICE";
    int channel = 1;
    int width = 352;
    int height = 288;
    int fps = 25;
    int seconds = 4;      // length of the loop
    int keyInterval = 25; // pictures from one key frame to the next
    EMediaCodec codec = EMediaCodec::H264;
    int bitrateKbps = 0; // 0: chosen from the picture size
};

class CTestPictureEncoder
{
public:
    static bool IsCodecAvailable(EMediaCodec codec);
    // Fills frames with the loop: seq 0..n-1, timestamps i*1000/fps ms, key frames every keyInterval
    // pictures starting with the first; every key frame carries its parameter sets. cacheDir may be
    // empty (no cache). A damaged cache file is ignored and rewritten.
    static bool EncodeLoop(const STestStreamSpec& spec, const std::string& cacheDir, std::vector<SMediaFrame>& frames,
                           std::string* error);
    // The cache file name (inside cacheDir) of a loop: a hash of every parameter, no outside text.
    static std::string CacheFileName(const STestStreamSpec& spec);
    // Draws picture index of the loop into a contiguous I420 buffer of width*height*3/2 bytes.
    static void DrawPicture(const STestStreamSpec& spec, int index, uint8_t* i420);
};

// Feeds arbitrary bytes into a live player port through PlayApi_InputData, in pieces whose sizes
// come from the input itself, then waits for the port to digest them and closes it.
#include "playsdk.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {
void OnFrame(int, const unsigned char* data, int length, int width, int height, int, int, void*)
{
    // Touch the whole picture so a short buffer shows up under the address sanitizer.
    volatile unsigned sum = 0;
    if (length == width * height * 3 / 2)
        for (int i = 0; i < length; i += 61)
            sum = sum + data[i];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int port = 0;
    if (!PlayApi_OpenStreamEx(port, 1 << 20, PLAYAPI_MODE_REALTIME, OnFrame, 1, nullptr))
        return 0;
    PlayApi_StartPlay(port, 0);
    size_t at = 0;
    while (at < size) {
        // The first byte of each step picks the piece length (1..256) and the data type.
        const size_t piece = size_t(data[at]) + 1;
        const int type = (data[at] & 3) == 0 ? PLAYAPI_DATA_HEADER : PLAYAPI_DATA_STREAM;
        ++at;
        if (at >= size)
            break;
        const size_t n = std::min(piece, size - at);
        PlayApi_InputData(port, data + at, int(n), type);
        at += n;
    }
    // The player drains on its own thread and signals nothing: a bounded poll before closing.
    for (int i = 0; i < 200 && PlayApi_GetBufferValue(port, PLAYAPI_BUF_SOURCE_FRAMES) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PlayApi_CloseStream(port);
    return 0;
}

// Fuzz target for the frame parser and the payload reader: arbitrary bytes, fed in chunks
// whose sizes come from the input itself, must never crash, hang or grow without bound.
#include "norvcodec.h"
#include "norvframe.h"

#include <cstddef>
#include <cstdint>

using namespace norvwire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FrameReader reader(64 * 1024);
    const size_t chunk = 1 + data[0] % 64;
    for (size_t off = 1; off < size; off += chunk) {
        reader.Feed(data + off, std::min(chunk, size - off));
        Frame f;
        FrameReader::Status st;
        while ((st = reader.Next(f)) == FrameReader::Ready) {
            // Decode the payload the way the login and cloud handlers do.
            Reader r(f.payload);
            int32_t v;
            int64_t w;
            std::string s;
            std::vector<uint8_t> b;
            r.Str(s, 256);
            r.Blob(b, 256);
            r.I32(v);
            r.I64(w);
            r.Blob(b, f.payload.size());
        }
        if (st == FrameReader::Error)
            break;
        if (reader.Buffered() > kHeaderSize + 64 * 1024)
            __builtin_trap(); // the buffer must stay bounded by one frame
    }
    return 0;
}

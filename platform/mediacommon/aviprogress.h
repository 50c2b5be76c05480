#pragma once
// What an AVI's writer has put in the file so far, kept in place in a JUNK chunk of its headers
// while it records: how many picture chunks (the stream's ticks) are written and where the last
// of them ends. A file cut by a kill or a full disk has no end counts and no index; its length
// is counted from here to its last whole chunk. A checksum tells a record from other bytes.
#include <cstddef>
#include <cstdint>

class CAviProgress
{
public:
    static constexpr size_t kSize = 32;

    uint64_t pictures = 0;
    uint64_t end = 0; // file offset where the last counted chunk ends

    void Encode(uint8_t* out) const;
    // False for bytes that hold no record (another writer's JUNK, a damaged record).
    bool Decode(const uint8_t* in, size_t size);
};

#pragma once
// Scrambling of protected stream payloads: AES-128 in counter mode with a key derived from the
// stream password. The same call scrambles and unscrambles.
#include "frameheader.h"

#include <cstdint>
#include <string>

struct SStreamKey
{
    uint8_t key[16] = {};
    uint32_t check = 0; // carried in SFrameHeader::keyCheck so a player can tell a wrong key
    bool valid = false;
};

class CStreamCipher
{
public:
    static SStreamKey DeriveKey(const std::string& password);
    // Scrambles or unscrambles payload in place; the counter is taken from the header's seq and time.
    static bool Apply(const SStreamKey& key, const SFrameHeader& header, uint8_t* payload, size_t length);
    // Marks the frame protected with key and scrambles its payload.
    static bool Protect(const SStreamKey& key, SMediaFrame& frame);
};

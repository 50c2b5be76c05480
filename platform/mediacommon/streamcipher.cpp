/*
 * Turns a password into a key and a check value by repeated SHA-256, then runs payloads through
 * AES counter mode in place. Protect stamps the header and hands over to Apply, which is its own
 * inverse: a second run with the same key, time, seq and kind gives the first bytes back. Each
 * call sets up its own cipher state, so frames can be handled in any order.
 */
#include "streamcipher.h"

extern "C" {
#include <libavutil/aes_ctr.h>
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <cstring>
#include <memory>

namespace {
// Hashes a followed by b as one message. The digest is written after both are read, so out may be
// the same buffer as a, as in the stretching loop.
void Sha256(const uint8_t* a, size_t alen, const uint8_t* b, size_t blen, uint8_t out[32])
{
    std::unique_ptr<AVSHA, void (*)(void*)> sha(av_sha_alloc(), av_free);
    av_sha_init(sha.get(), 256);
    av_sha_update(sha.get(), a, alen);
    av_sha_update(sha.get(), b, blen);
    av_sha_final(sha.get(), out);
}
} // namespace

SStreamKey CStreamCipher::DeriveKey(const std::string& password)
{
    static const char kSalt[] = "lumora-stream-key";
    uint8_t digest[32];
    Sha256(reinterpret_cast<const uint8_t*>(kSalt), sizeof(kSalt) - 1,
           reinterpret_cast<const uint8_t*>(password.data()), password.size(), digest);
    // Stretch so a guessed password costs more than one hash.
    for (int i = 0; i < 1000; ++i)
        Sha256(digest, sizeof(digest), reinterpret_cast<const uint8_t*>(password.data()), password.size(), digest);
    SStreamKey k;
    std::memcpy(k.key, digest, 16);
    static const char kCheck[] = "check";
    uint8_t c[32];
    Sha256(reinterpret_cast<const uint8_t*>(kCheck), sizeof(kCheck) - 1, k.key, 16, c);
    // Low byte first, 31 bits kept; 0 becomes 1, so a derived check lies between 1 and 0x7fffffff.
    k.check = uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | (uint32_t(c[3] & 0x7f) << 24);
    if (k.check == 0)
        k.check = 1;
    k.valid = true;
    return k;
}

bool CStreamCipher::Apply(const SStreamKey& key, const SFrameHeader& header, uint8_t* payload, size_t length)
{
    if (!key.valid)
        return false;
    if (length == 0)
        return true;
    struct AVAESCTR* ctr = av_aes_ctr_alloc();
    if (!ctr)
        return false;
    av_aes_ctr_init(ctr, key.key);
    uint8_t iv[8];
    // Time 1000 with seq 1 gives 0x00000100000003e8 before kind is mixed in; a header changed in
    // these fields between scrambling and unscrambling yields garbage.
    const uint64_t t = uint64_t(header.timestampMs) ^ (uint64_t(header.seq) << 40) ^ uint64_t(header.kind);
    for (int i = 0; i < 8; ++i)
        iv[i] = uint8_t(t >> (8 * i));
    av_aes_ctr_set_iv(ctr, iv);
    av_aes_ctr_crypt(ctr, payload, payload, int(length));
    av_aes_ctr_free(ctr);
    return true;
}

bool CStreamCipher::Protect(const SStreamKey& key, SMediaFrame& frame)
{
    if (!key.valid)
        return false;
    frame.header.flags |= kFrameFlagProtected;
    frame.header.keyCheck = key.check;
    return Apply(key, frame.header, frame.payload.data(), frame.payload.size());
}

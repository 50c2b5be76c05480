#pragma once
// Our stream frame format: a fixed 32-byte little-endian header followed by the payload.
// The layout is documented in FRAMES.md; keep the two in step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class EMediaCodec : uint8_t {
    None = 0,
    H264 = 1,
    H265 = 2,
    G711A = 3,
    G711U = 4,
    Pcm = 5
};
enum class EFrameKind : uint8_t {
    Key = 0,
    Delta = 1,
    Audio = 2,
    EndMark = 3
};

constexpr uint8_t kFrameFlagProtected = 0x01; // payload scrambled with the stream key (CStreamCipher)
constexpr uint8_t kFrameVersion = 1;
constexpr size_t kFrameHeaderSize = 32;
constexpr uint32_t kMaxFramePayload = 8u * 1024u * 1024u;
constexpr int kMaxFrameDimension = 8192;
extern const uint8_t kFrameMagic[4]; // "LMFR"

struct SFrameHeader
{
    uint8_t version = kFrameVersion;
    EMediaCodec codec = EMediaCodec::None;
    EFrameKind kind = EFrameKind::Delta;
    uint8_t flags = 0;
    uint16_t width = 0;      // video only
    uint16_t height = 0;     // video only; for audio: sample rate / 10 is not used, rates are fixed at 8 kHz
    uint32_t seq = 0;        // video frames: +1 per frame; a gap means lost data
    int64_t timestampMs = 0; // milliseconds since 1970 (UTC), or since the loop start for encoded loops
    uint32_t payloadLength = 0;
    uint32_t keyCheck = 0; // protected frames: check value of the key that scrambled them

    bool IsVideo() const { return kind == EFrameKind::Key || kind == EFrameKind::Delta; }
    bool IsProtected() const { return (flags & kFrameFlagProtected) != 0; }
};

struct SMediaFrame
{
    SFrameHeader header;
    std::vector<uint8_t> payload;
};

void EncodeFrameHeader(const SFrameHeader& header, uint8_t out[kFrameHeaderSize]);
// Reads and checks a header; false with a reason for anything that is not a sound header of ours.
bool DecodeFrameHeader(const uint8_t* data, size_t length, SFrameHeader& out, std::string* error,
                       uint32_t maxPayload = kMaxFramePayload);
// Header (with payloadLength set from the payload) followed by the payload.
std::vector<uint8_t> SerializeFrame(const SMediaFrame& frame);
void AppendFrame(std::vector<uint8_t>& out, const SMediaFrame& frame);
const char* MediaCodecName(EMediaCodec codec);
// The step from one time stamp to another, saturated to +-limitMs: time stamps come from outside
// and may jump anywhere, so the step neither overflows nor overflows the arithmetic done on it.
int64_t TimeStepMs(int64_t to, int64_t from, int64_t limitMs);

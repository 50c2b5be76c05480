/*
 * Packs frame headers into 32 bytes and reads them back with checks. Fields lie at fixed offsets,
 * numbers low byte first, and are moved byte by byte so that the host's byte order and struct
 * padding do not matter. SerializeFrame and AppendFrame put a header before its payload through
 * EncodeFrameHeader, which checks nothing; the rules on codecs, picture sizes and lengths are
 * applied in DecodeFrameHeader. TimeStepMs stands apart and bounds the difference of two times.
 */
#include "frameheader.h"

#include <algorithm>
#include <cstring>

const uint8_t kFrameMagic[4] = {'L', 'M', 'F', 'R'};

namespace {
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p)
{
    // Widened before the shift: a byte of 0x80 or more moved up 24 bits would not fit a signed
    // int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
} // namespace

void EncodeFrameHeader(const SFrameHeader& h, uint8_t out[kFrameHeaderSize])
{
    std::memcpy(out, kFrameMagic, 4);
    out[4] = h.version;
    out[5] = uint8_t(h.codec);
    out[6] = uint8_t(h.kind);
    out[7] = h.flags;
    Put16(out + 8, h.width);
    Put16(out + 10, h.height);
    Put32(out + 12, h.seq);
    // The signed time travels as its 64-bit pattern, so a negative one survives the round trip.
    Put64(out + 16, uint64_t(h.timestampMs));
    Put32(out + 24, h.payloadLength);
    Put32(out + 28, h.keyCheck);
}

bool DecodeFrameHeader(const uint8_t* p, size_t length, SFrameHeader& h, std::string* error, uint32_t maxPayload)
{
    if (length < kFrameHeaderSize) {
        SetError(error, "frame header truncated: " + std::to_string(length) + " of 32 bytes");
        return false;
    }
    if (std::memcmp(p, kFrameMagic, 4) != 0) {
        SetError(error, "not a frame header (bad magic)");
        return false;
    }
    // Filled apart from h, so a refused header leaves the caller's h as it was.
    SFrameHeader r;
    r.version = p[4];
    r.codec = EMediaCodec(p[5]);
    r.kind = EFrameKind(p[6]);
    r.flags = p[7];
    r.width = Get16(p + 8);
    r.height = Get16(p + 10);
    r.seq = Get32(p + 12);
    r.timestampMs = int64_t(Get64(p + 16));
    r.payloadLength = Get32(p + 24);
    r.keyCheck = Get32(p + 28);
    if (r.version != kFrameVersion) {
        SetError(error, "unsupported frame version " + std::to_string(r.version));
        return false;
    }
    // The raw byte is compared, with Pcm as the highest codec taken: one numbered above it is
    // refused until this bound is raised. The kind's bound below works alike.
    if (p[5] > uint8_t(EMediaCodec::Pcm)) {
        SetError(error, "unknown codec " + std::to_string(p[5]));
        return false;
    }
    if (p[6] > uint8_t(EFrameKind::EndMark)) {
        SetError(error, "unknown frame kind " + std::to_string(p[6]));
        return false;
    }
    if (r.payloadLength > maxPayload) {
        SetError(error,
                 "frame payload too large: " + std::to_string(r.payloadLength) + " bytes (limit "
                     + std::to_string(maxPayload) + ")");
        return false;
    }
    if (r.IsVideo()) {
        if (r.codec != EMediaCodec::H264 && r.codec != EMediaCodec::H265) {
            SetError(error, "video frame with a non-video codec");
            return false;
        }
        // Both sides must be even and not zero: 641x480 fails for its odd width.
        if (r.width == 0 || r.height == 0 || r.width > kMaxFrameDimension || r.height > kMaxFrameDimension
            || (r.width & 1) || (r.height & 1)) {
            SetError(error, "bad picture size " + std::to_string(r.width) + "x" + std::to_string(r.height));
            return false;
        }
        if (r.payloadLength == 0) {
            SetError(error, "empty video frame");
            return false;
        }
    } else if (r.kind == EFrameKind::Audio) {
        // An audio frame may be empty, unlike a video one. Kinds that are neither skip the checks
        // of codec, picture size and empty payload.
        if (r.codec != EMediaCodec::G711A && r.codec != EMediaCodec::G711U && r.codec != EMediaCodec::Pcm) {
            SetError(error, "audio frame with a non-audio codec");
            return false;
        }
    }
    h = r;
    return true;
}

void AppendFrame(std::vector<uint8_t>& out, const SMediaFrame& frame)
{
    SFrameHeader h = frame.header;
    // Taken from the payload itself; whatever length frame.header holds is ignored.
    h.payloadLength = uint32_t(frame.payload.size());
    const size_t at = out.size();
    out.resize(at + kFrameHeaderSize + frame.payload.size());
    // data() is asked for after the resize, which may have moved the bytes.
    EncodeFrameHeader(h, out.data() + at);
    if (!frame.payload.empty())
        std::memcpy(out.data() + at + kFrameHeaderSize, frame.payload.data(), frame.payload.size());
}

std::vector<uint8_t> SerializeFrame(const SMediaFrame& frame)
{
    std::vector<uint8_t> out;
    AppendFrame(out, frame);
    return out;
}

const char* MediaCodecName(EMediaCodec codec)
{
    switch (codec) {
    case EMediaCodec::H264: return "H.264";
    case EMediaCodec::H265: return "H.265";
    case EMediaCodec::G711A: return "G.711A";
    case EMediaCodec::G711U: return "G.711U";
    case EMediaCodec::Pcm: return "PCM";
    default: return "none";
    }
}

// How far `to` lies after `from`, held within limitMs either way: from 1000 to 5000 with a limit
// of 3000 gives 3000, the reverse -3000. limitMs must not be negative, as std::clamp needs its low
// bound no higher than its high one.
int64_t TimeStepMs(int64_t to, int64_t from, int64_t limitMs)
{
    int64_t step = 0;
    // Times near opposite ends of int64_t can differ by more than it holds; such a gap is past the
    // limit anyway, so its direction is enough.
    if (__builtin_sub_overflow(to, from, &step))
        return to > from ? limitMs : -limitMs;
    return std::clamp(step, -limitMs, limitMs);
}

/*
 * Makes a synthetic camera loop as encoded frames. EncodeLoop checks the spec, takes the loop from
 * the cache when a usable file is there, and otherwise draws picture after picture into one I420
 * buffer, copies each into an FFmpeg frame and collects the packets as media frames. The drawing
 * depends on nothing but the spec and the picture index, so a cached loop can stand in for a fresh
 * one. The cache file is named by a hash of the spec, and a loop is saved only once it is
 * complete.
 */
#include "testpictureencoder.h"

#include "bitmapfont.h"
#include "recordreader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {
constexpr int kEncoderVersion = 3; // bump when the picture or the settings change

const char* EncoderName(EMediaCodec codec)
{
    return codec == EMediaCodec::H265 ? "libx265" : "libx264";
}

// Prefers the encoder whose private options EncodeLoop sets, then takes whatever FFmpeg has
// registered for the codec. Null for other codecs or when neither is found.
const AVCodec* FindEncoder(EMediaCodec codec)
{
    if (codec != EMediaCodec::H264 && codec != EMediaCodec::H265)
        return nullptr;
    const AVCodec* c = avcodec_find_encoder_by_name(EncoderName(codec));
    if (!c)
        c = avcodec_find_encoder(codec == EMediaCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    return c;
}

uint64_t Fnv1a(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Sizes must be even because the chroma planes have half the width and height. The upper limits
// keep a loop at 36000 pictures or fewer (60 a second for 600 seconds).
bool SpecValid(const STestStreamSpec& s, std::string* error)
{
    if (s.width < 16 || s.height < 16 || s.width > 4096 || s.height > 4096 || (s.width & 1) || (s.height & 1)) {
        if (error)
            *error = "bad picture size";
        return false;
    }
    if (s.fps < 1 || s.fps > 60 || s.seconds < 1 || s.seconds > 600 || s.keyInterval < 1) {
        if (error)
            *error = "bad rate, length or key interval";
        return false;
    }
    return true;
}

// FFmpeg's free functions take the address of the pointer to clear it; here they clear the
// deleter's own copy.
struct SCodecCtxDeleter
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SFrameDeleter
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SPacketDeleter
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
} // namespace

bool CTestPictureEncoder::IsCodecAvailable(EMediaCodec codec)
{
    return FindEncoder(codec) != nullptr;
}

// Whatever alters the encoded result has to be part of the key, or an old file would be taken for
// the new spec. A change in the drawing code itself shows only through kEncoderVersion.
std::string CTestPictureEncoder::CacheFileName(const STestStreamSpec& s)
{
    const std::string key = std::to_string(kEncoderVersion) + "|" + s.deviceName + "|" + std::to_string(s.channel) + "|"
        + std::to_string(s.width) + "x" + std::to_string(s.height) + "|" + std::to_string(s.fps) + "|"
        + std::to_string(s.seconds) + "|" + std::to_string(s.keyInterval) + "|" + std::to_string(int(s.codec)) + "|"
        + std::to_string(s.bitrateKbps);
    char name[64];
    std::snprintf(name, sizeof(name), "loop-%016llx.lmf", static_cast<unsigned long long>(Fnv1a(key)));
    return name;
}

// buf must hold width * height * 3 / 2 bytes: the full Y plane, then U and V at a quarter of its
// size each, without row padding.
void CTestPictureEncoder::DrawPicture(const STestStreamSpec& s, int index, uint8_t* buf)
{
    const int w = s.width, h = s.height;
    uint8_t* y = buf;
    uint8_t* u = buf + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    // Colour bars (75 %), in Y'CbCr: white, yellow, cyan, green, magenta, red, blue, then a dark
    // blue (-I). Not black: a black edge would merge with the black margins of a window showing
    // the picture at its own aspect, and the picture would seem to sit off centre.
    static const uint8_t kBars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                        {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {40, 152, 110}};
    // The bar number is col * 8 / w: at width 640, columns 0 to 79 give bar 0, column 80 starts
    // bar 1 and column 639 is still bar 7.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            y[row * w + col] = kBars[col * 8 / w][0];
    for (int row = 0; row < h / 2; ++row)
        for (int col = 0; col < w / 2; ++col) {
            // Looks the bar up at the luma column this chroma sample covers, so colour and
            // brightness change at the same place.
            const int b = (col * 2) * 8 / w;
            u[row * (w / 2) + col] = kBars[b][1];
            v[row * (w / 2) + col] = kBars[b][2];
        }
    // A box that moves across the lower half so motion is visible and the encoder has work.
    const int box = std::max(16, (h / 6) & ~1);
    const int travel = std::max(1, w - box);
    const int frames = s.fps * s.seconds;
    // The box goes right and back once per loop, so the last picture joins the first without a
    // jump. At 640x360 and 100 pictures the box is 60 and travel 580: index 25 gives 290, index 50
    // gives 580 at the right edge, and index 75 gives 870, folded back to 290.
    const int pos = int((int64_t(index) * 2 * travel / std::max(1, frames)) % (2 * travel));
    const int bx = (pos < travel ? pos : 2 * travel - pos) & ~1;
    const int by = (h * 2 / 3) & ~1;
    // Checks of 8 by 8 pixels, cut off at the picture's edge: at height 16 the box would start at
    // row 10 and end at 26.
    for (int row = by; row < std::min(h, by + box); ++row)
        for (int col = bx; col < std::min(w, bx + box); ++col)
            y[row * w + col] = uint8_t(((row - by) ^ (col - bx)) & 8 ? 235 : 16);
    // Neutral chroma makes the box grey; otherwise the bars' colours would show through it.
    for (int row = by / 2; row < std::min(h, by + box) / 2; ++row)
        for (int col = bx / 2; col < std::min(w, bx + box) / 2; ++col) {
            u[row * (w / 2) + col] = 128;
            v[row * (w / 2) + col] = 128;
        }
    // Sensor-like noise over the whole picture, different in every picture, so the stream costs a
    // decoder what a camera's stream costs (a clean synthetic picture decodes unrealistically fast).
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // A hash of column, row and index instead of a random generator, so the same spec
            // draws the same noise on each run. It shifts luma by -3 to +4, held within the video
            // range 16 to 235.
            uint32_t n = uint32_t(col) * 73856093u ^ uint32_t(row) * 19349663u ^ uint32_t(index) * 83492791u;
            n ^= n >> 13;
            n *= 0x5bd1e995u;
            n ^= n >> 15;
            const int value = y[row * w + col] + int(n & 7) - 3;
            y[row * w + col] = uint8_t(std::clamp(value, 16, 235));
        }
    // Text: device, channel, loop time.
    const int scale = std::max(1, h / 144);
    // Index 30 at 25 pictures a second is 1200 ms, shown as 00:01.200 #30.
    const int ms = int(int64_t(index) * 1000 / s.fps);
    char when[32];
    std::snprintf(when, sizeof(when), "%02d:%02d.%03d #%d", ms / 60000, (ms / 1000) % 60, ms % 1000, index);
    // Drawn after the noise, so the letters stay sharp. At height 720 the scale is 5 and the lines
    // start at rows 20, 70 and 120.
    CBitmapFont::DrawText(y, w, w, h, 4 * scale, 4 * scale, s.deviceName, scale, 235, 16);
    CBitmapFont::DrawText(y, w, w, h, 4 * scale, 14 * scale, "CH " + std::to_string(s.channel), scale, 235, 16);
    CBitmapFont::DrawText(y, w, w, h, 4 * scale, 24 * scale, when, scale, 235, 16);
}

// Replaces frames only on success. An empty cacheDir turns the cache off, for reading and for
// saving.
bool CTestPictureEncoder::EncodeLoop(const STestStreamSpec& s, const std::string& cacheDir,
                                     std::vector<SMediaFrame>& frames, std::string* error)
{
    if (!SpecValid(s, error))
        return false;
    const int count = s.fps * s.seconds;
    std::filesystem::path cachePath;
    if (!cacheDir.empty()) {
        cachePath = std::filesystem::path(cacheDir) / CacheFileName(s);
        std::vector<SMediaFrame> cached;
        std::string why;
        // A missing, unreadable or short file is no error: the loop is encoded anew and the file
        // replaced. A hit needs no encoder at all.
        if (CRecordReader::ReadAllFrames(cachePath.string(), cached, &why) && int(cached.size()) == count
            && cached.front().header.kind == EFrameKind::Key) {
            frames = std::move(cached);
            return true;
        }
    }
    const AVCodec* codec = FindEncoder(s.codec);
    if (!codec) {
        if (error)
            *error = std::string("no encoder for ") + MediaCodecName(s.codec);
        return false;
    }
    std::unique_ptr<AVCodecContext, SCodecCtxDeleter> ctx(avcodec_alloc_context3(codec));
    ctx->width = s.width;
    ctx->height = s.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, s.fps};
    ctx->framerate = AVRational{s.fps, 1};
    // Equal limits, with scene cut detection off below, put key pictures at fixed places: an
    // interval of 50 gives pictures 0, 50, 100 and so on.
    ctx->gop_size = s.keyInterval;
    ctx->keyint_min = s.keyInterval;
    // Without B pictures the packets leave in drawing order, which drain relies on when it numbers
    // them by arrival.
    ctx->max_b_frames = 0;
    ctx->thread_count = 2;
    // With no bitrate given, two bits a second for each pixel, at least 128 kbps: 1280x720 gives
    // 1843.
    const int kbps = s.bitrateKbps > 0 ? s.bitrateKbps : std::max(128, int(int64_t(s.width) * s.height * 2 / 1000));
    ctx->bit_rate = int64_t(kbps) * 1000;
    if (s.codec == EMediaCodec::H265) {
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        // repeat-headers puts the parameter sets in front of each key picture, so decoding can
        // begin at any of them; the H.264 branch asks for the same.
        const std::string params = "log-level=error:bframes=0:repeat-headers=1:scenecut=0:keyint="
            + std::to_string(s.keyInterval) + ":min-keyint=" + std::to_string(s.keyInterval);
        av_opt_set(ctx->priv_data, "x265-params", params.c_str(), 0);
    } else {
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        if (error)
            *error = std::string("cannot open encoder ") + codec->name;
        return false;
    }
    std::unique_ptr<AVFrame, SFrameDeleter> pic(av_frame_alloc());
    std::unique_ptr<AVPacket, SPacketDeleter> pkt(av_packet_alloc());
    pic->format = AV_PIX_FMT_YUV420P;
    pic->width = s.width;
    pic->height = s.height;
    if (av_frame_get_buffer(pic.get(), 0) < 0) {
        if (error)
            *error = "out of memory";
        return false;
    }
    std::vector<uint8_t> i420(size_t(s.width) * s.height * 3 / 2);
    std::vector<SMediaFrame> out;
    out.reserve(size_t(count));
    // Takes all packets that are ready. EAGAIN (more input wanted) and end of stream both count as
    // success.
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_packet(ctx.get(), pkt.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            SMediaFrame f;
            f.header.codec = s.codec;
            f.header.kind = (pkt->flags & AV_PKT_FLAG_KEY) ? EFrameKind::Key : EFrameKind::Delta;
            f.header.width = uint16_t(s.width);
            f.header.height = uint16_t(s.height);
            f.header.seq = uint32_t(out.size());
            // Computed from the index, not by adding a rounded step, so the error doesn't build
            // up: at 30 a second the times run 0, 33, 66, 100.
            f.header.timestampMs = int64_t(out.size()) * 1000 / s.fps;
            f.payload.assign(pkt->data, pkt->data + pkt->size);
            f.header.payloadLength = uint32_t(pkt->size);
            out.push_back(std::move(f));
            av_packet_unref(pkt.get());
        }
    };
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives pic
        // its own copy before it is overwritten.
        if (av_frame_make_writable(pic.get()) < 0)
            return false;
        DrawPicture(s, i, i420.data());
        const uint8_t* planes[3] = {i420.data(), i420.data() + s.width * s.height,
                                    i420.data() + s.width * s.height * 5 / 4};
        const int widths[3] = {s.width, s.width / 2, s.width / 2};
        const int heights[3] = {s.height, s.height / 2, s.height / 2};
        // Copied row by row because FFmpeg may pad its rows, so linesize can be larger than the
        // width.
        for (int p = 0; p < 3; ++p)
            for (int row = 0; row < heights[p]; ++row)
                std::memcpy(pic->data[p] + row * pic->linesize[p], planes[p] + row * widths[p], size_t(widths[p]));
        pic->pts = i;
        if (avcodec_send_frame(ctx.get(), pic.get()) < 0 || !drain()) {
            if (error)
                *error = "encoding failed";
            return false;
        }
    }
    // A null frame tells the encoder that input has ended, so the next drain also gets the
    // pictures it held back.
    avcodec_send_frame(ctx.get(), nullptr);
    if (!drain()) {
        if (error)
            *error = "encoding failed";
        return false;
    }
    // The same conditions the cache lookup demands.
    if (int(out.size()) != count || out.front().header.kind != EFrameKind::Key) {
        if (error)
            *error = "encoder gave " + std::to_string(out.size()) + " of " + std::to_string(count) + " frames";
        return false;
    }
    if (!cachePath.empty()) {
        // Written aside and renamed, so a reader never sees half a file.
        std::error_code ec;
        std::filesystem::create_directories(cachePath.parent_path(), ec);
        // The address of out differs between calls running at once in this process, so they don't
        // write to the same temporary file.
        const std::filesystem::path tmp = cachePath.string() + ".tmp"
            + std::to_string(reinterpret_cast<uintptr_t>(&out));
        {
            // The inner block closes the file, and so flushes it, before the rename.
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            std::vector<uint8_t> bytes;
            for (const SMediaFrame& fr : out) {
                bytes.clear();
                AppendFrame(bytes, fr);
                f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
        }
        std::filesystem::rename(tmp, cachePath, ec);
        // Failing to store the file costs only the next run's time; the frames are returned all
        // the same.
        if (ec)
            std::filesystem::remove(tmp, ec);
    }
    frames = std::move(out);
    return true;
}

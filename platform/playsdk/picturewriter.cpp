/*
 * Saves one I420 picture as a JPEG or BMP file. Both writers build the complete file in memory,
 * using the same swscale conversion to get the pixel format they need, and hand the bytes to one
 * shared write routine. A failed conversion or encoding therefore never touches the disk. Failures
 * return false and, if the caller passed a string, a text saying which step failed.
 */
#include "picturewriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace {
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Converts I420 (limited range) into dst planes of format fmt.
bool Convert(const uint8_t* i420, int w, int h, AVPixelFormat fmt, uint8_t* const dst[4], const int dstStride[4])
{
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    // The planes lie one after another: for 4x2, Y takes 8 bytes, U starts at 8 and V at 10. This
    // holds for even widths and heights.
    const uint8_t* src[4] = {i420, i420 + w * h, i420 + w * h * 5 / 4, nullptr};
    const int srcStride[4] = {w, w / 2, w / 2, 0};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return true;
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        SetError(error, "cannot create " + path);
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose writes out what is still buffered, so a full disk may show up only here. It stands
    // first in the condition so that the file is closed after a short write too.
    if (std::fclose(f) != 0 || !ok) {
        SetError(error, "write failed: " + path);
        // Leaves no truncated picture behind under the requested name.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Stores v at offset at with the low byte first, as BMP headers need on any host; the caller makes
// sure that four bytes fit.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
} // namespace

bool CPictureWriter::WriteJpeg(const std::string& path, const uint8_t* i420, int w, int h, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        SetError(error, "no JPEG encoder");
        return false;
    }
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    ctx->width = w;
    ctx->height = h;
    // The J format is full range, so the conversion also stretches the limited-range source.
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // Fixed quality instead of a bit rate: quantiser 3 in the encoder's lambda units, which the
    // QSCALE flag puts into effect. The frame gets the same value below.
    ctx->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        SetError(error, "cannot open the JPEG encoder");
        return false;
    }
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = w;
    frame->height = h;
    frame->quality = ctx->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0
        || !Convert(i420, w, h, AV_PIX_FMT_YUVJ420P, frame->data, frame->linesize)) {
        SetError(error, "picture conversion failed");
        return false;
    }
    frame->pts = 0;
    // MJPEG codes each picture by itself, so one frame in gives one packet out without draining
    // the encoder.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_receive_packet(ctx.get(), pkt.get()) < 0) {
        SetError(error, "JPEG encoding failed");
        return false;
    }
    return WriteAll(path, pkt->data, size_t(pkt->size), error);
}

bool CPictureWriter::WriteBmp(const std::string& path, const uint8_t* i420, int w, int h, std::string* error)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 6 has 18 bytes of pixels and takes
    // 20.
    const int rowBytes = (w * 3 + 3) & ~3;
    const size_t pixels = size_t(rowBytes) * size_t(h);
    // 54 is the 14-byte file header plus the 40-byte info header. Zero filling covers the fields
    // not set below, such as compression (0 for none).
    std::vector<uint8_t> file(54 + pixels, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(w));
    Put32(file, 22, uint32_t(h)); // positive: rows bottom-up
    // One colour plane and 24 bits per pixel; both are 16-bit fields whose high bytes stay zero.
    file[26] = 1;
    file[28] = 24;
    Put32(file, 34, uint32_t(pixels));
    Put32(file, 38, 2835); // 72 dpi
    Put32(file, 42, 2835);
    // Convert top-down into the last row first by pointing at it with a negative stride.
    uint8_t* dst[4] = {file.data() + 54 + size_t(rowBytes) * size_t(h - 1), nullptr, nullptr, nullptr};
    const int stride[4] = {-rowBytes, 0, 0, 0};
    if (!Convert(i420, w, h, AV_PIX_FMT_BGR24, dst, stride)) {
        SetError(error, "picture conversion failed");
        return false;
    }
    return WriteAll(path, file.data(), file.size(), error);
}

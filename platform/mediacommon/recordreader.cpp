#include "recordreader.h"

#include "avioseek.h"
#include "recordlength.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Our raw stream starts with a frame header; anything else is left to FFmpeg.
bool StartsWithFrameMagic(const std::string& path)
{
    std::ifstream probe(path, std::ios::binary);
    char magic[4] = {};
    probe.read(magic, 4);
    return probe.gcount() == 4 && std::memcmp(magic, kFrameMagic, 4) == 0;
}

void CloseInput(AVFormatContext* fmt)
{
    avformat_close_input(&fmt);
}
using FormatInput = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

// Where an MP4's readable part ends: before damage that FFmpeg refuses the whole file for or stops
// at (a fragment's header that only partly reached the disk, zeros a power cut left), else the
// file's end. A cut mdat stays: its whole pictures play, the cut one is left out as it is read.
uint64_t Mp4ReadableEnd(int fd, uint64_t size)
{
    return CRecordLength::PlayableEnd(fd, size);
}

// The file as FFmpeg sees it: up to a readable end of our choosing.
class LimitedFile
{
public:
    ~LimitedFile()
    {
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The context FFmpeg reads through when the file is to be cut short, else null.
    AVIOContext* Open(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st = {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        m_end = Mp4ReadableEnd(m_fd, uint64_t(st.st_size));
        if (m_end >= uint64_t(st.st_size))
            return nullptr;
        constexpr int kBytes = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBytes));
        m_io = buffer ? avio_alloc_context(buffer, kBytes, 0, this, &LimitedFile::ReadCallback, nullptr,
                                           &LimitedFile::SeekCallback)
                      : nullptr;
        if (!m_io)
            av_free(buffer);
        return m_io;
    }

private:
    static int ReadCallback(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<LimitedFile*>(opaque);
        if (self->m_pos >= self->m_end)
            return AVERROR_EOF;
        const size_t n = size_t(std::min<uint64_t>(uint64_t(size), self->m_end - self->m_pos));
        const ssize_t got = ::pread(self->m_fd, data, n, off_t(self->m_pos));
        if (got <= 0)
            return got == 0 ? AVERROR_EOF : AVERROR(errno);
        self->m_pos += uint64_t(got);
        return int(got);
    }
    static int64_t SeekCallback(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<LimitedFile*>(opaque);
        return AvioSeekTo(&self->m_pos, self->m_end, offset, whence);
    }

    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    uint64_t m_end = 0;
    uint64_t m_pos = 0;
};

// The file opened by FFmpeg, its best video stream in *video; null, with the reason, otherwise.
// The input reads through `limited` when that cuts the file short.
FormatInput OpenVideoInput(const std::string& path, LimitedFile& limited, int* video, std::string* error)
{
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        SetError(error, "out of memory");
        return FormatInput(nullptr, CloseInput);
    }
    if (AVIOContext* io = limited.Open(path))
        fmt->pb = io;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        SetError(error, path + ": not a recording this player reads");
        return FormatInput(nullptr, CloseInput);
    }
    FormatInput input(fmt, CloseInput);
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        SetError(error, path + ": cannot read stream info");
        return FormatInput(nullptr, CloseInput);
    }
    *video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (*video < 0) {
        SetError(error, path + ": no video stream");
        return FormatInput(nullptr, CloseInput);
    }
    return input;
}
} // namespace

void CRecordReader::Close()
{
    m_file.close();
    m_index.clear();
    m_frames.clear();
    m_container = false;
    m_damage.clear();
}

bool CRecordReader::Open(const std::string& path, std::string* error)
{
    Close();
    if (!std::ifstream(path, std::ios::binary)) {
        SetError(error, "cannot open " + path);
        return false;
    }
    return StartsWithFrameMagic(path) ? OpenRaw(path, error) : OpenContainer(path, error);
}

bool CRecordReader::ReadLengthMs(const std::string& path, int64_t* lengthMs, std::string* error)
{
    return CRecordLength::Read(path, lengthMs, error);
}

bool CRecordReader::OpenRaw(const std::string& path, std::string* error)
{
    m_file.open(path, std::ios::binary);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (!m_file || ec) {
        SetError(error, "cannot open " + path);
        return false;
    }
    uint64_t at = 0;
    uint8_t buf[kFrameHeaderSize];
    while (at < size) {
        m_file.seekg(std::streamoff(at));
        m_file.read(reinterpret_cast<char*>(buf), kFrameHeaderSize);
        std::string why;
        SFrameHeader h;
        if (!DecodeFrameHeader(buf, size_t(m_file.gcount()), h, &why)) {
            m_damage = why + " at byte " + std::to_string(at);
            break;
        }
        if (at + kFrameHeaderSize + h.payloadLength > size) {
            m_damage = "truncated frame at byte " + std::to_string(at);
            break;
        }
        m_index.push_back({at, h});
        at += kFrameHeaderSize + h.payloadLength;
    }
    m_file.clear();
    if (m_index.empty()) {
        SetError(error, path + ": no frames (" + (m_damage.empty() ? std::string("empty") : m_damage) + ")");
        Close();
        return false;
    }
    return true;
}

bool CRecordReader::OpenContainer(const std::string& path, std::string* error)
{
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > kMaxContainerBytes || ec) {
        SetError(error, path + ": too large or unreadable");
        return false;
    }
    int vs = -1;
    LimitedFile limited; // outlives the input that reads through it
    const FormatInput input = OpenVideoInput(path, limited, &vs, error);
    if (!input)
        return false;
    AVFormatContext* fmt = input.get();
    AVStream* st = fmt->streams[vs];
    EMediaCodec codec;
    const char* bsfName;
    if (st->codecpar->codec_id == AV_CODEC_ID_H264) {
        codec = EMediaCodec::H264;
        bsfName = "h264_mp4toannexb";
    } else if (st->codecpar->codec_id == AV_CODEC_ID_HEVC) {
        codec = EMediaCodec::H265;
        bsfName = "hevc_mp4toannexb";
    } else {
        SetError(error, path + ": video is neither H.264 nor H.265");
        return false;
    }
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxFrameDimension || h > kMaxFrameDimension) {
        SetError(error, path + ": bad picture size");
        return false;
    }
    AVBSFContext* bsf = nullptr;
    if (av_bsf_alloc(av_bsf_get_by_name(bsfName), &bsf) < 0) {
        SetError(error, "bitstream filter missing");
        return false;
    }
    std::unique_ptr<AVBSFContext, void (*)(AVBSFContext*)> bsfGuard(bsf, [](AVBSFContext* b) { av_bsf_free(&b); });
    avcodec_parameters_copy(bsf->par_in, st->codecpar);
    bsf->time_base_in = st->time_base;
    if (av_bsf_init(bsf) < 0) {
        SetError(error, "bitstream filter failed");
        return false;
    }
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    uint32_t seq = 0;
    int64_t lastTs = INT64_MIN;
    auto take = [&]() {
        while (av_bsf_receive_packet(bsf, pkt.get()) == 0) {
            SMediaFrame f;
            f.header.codec = codec;
            f.header.kind = (pkt->flags & AV_PKT_FLAG_KEY) ? EFrameKind::Key : EFrameKind::Delta;
            f.header.width = uint16_t(w & ~1);
            f.header.height = uint16_t(h & ~1);
            f.header.seq = seq++;
            int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            ts = ts == AV_NOPTS_VALUE ? (lastTs == INT64_MIN ? 0 : lastTs + 40)
                                      : av_rescale_q(ts, st->time_base, AVRational{1, 1000});
            if (lastTs != INT64_MIN && ts <= lastTs)
                ts = lastTs + 1;
            lastTs = ts;
            f.header.timestampMs = ts;
            if (pkt->size > 0 && uint32_t(pkt->size) <= kMaxFramePayload) {
                f.payload.assign(pkt->data, pkt->data + pkt->size);
                f.header.payloadLength = uint32_t(pkt->size);
                m_index.push_back({0, f.header});
                m_frames.push_back(std::move(f));
            }
            av_packet_unref(pkt.get());
        }
    };
    while (av_read_frame(fmt, pkt.get()) >= 0) {
        // A picture cut off by the file's end is no picture.
        if (pkt->stream_index != vs || (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (av_bsf_send_packet(bsf, pkt.get()) < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        take();
    }
    av_bsf_send_packet(bsf, nullptr);
    take();
    if (m_frames.empty()) {
        SetError(error, path + ": no video frames");
        return false;
    }
    m_container = true;
    return true;
}

bool CRecordReader::ReadFrame(size_t i, SMediaFrame& out, std::string* error)
{
    if (i >= m_index.size()) {
        SetError(error, "frame index out of range");
        return false;
    }
    if (m_container) {
        out = m_frames[i];
        return true;
    }
    const SFrameIndexEntry& e = m_index[i];
    out.header = e.header;
    out.payload.resize(e.header.payloadLength);
    m_file.seekg(std::streamoff(e.offset + kFrameHeaderSize));
    m_file.read(reinterpret_cast<char*>(out.payload.data()), std::streamsize(out.payload.size()));
    if (size_t(m_file.gcount()) != out.payload.size()) {
        m_file.clear();
        SetError(error, "file changed while reading");
        return false;
    }
    return true;
}

bool CRecordReader::ReadAllFrames(const std::string& path, std::vector<SMediaFrame>& frames, std::string* error)
{
    CRecordReader r;
    if (!r.Open(path, error))
        return false;
    if (!r.Damage().empty()) {
        SetError(error, r.Damage());
        return false;
    }
    std::vector<SMediaFrame> out(r.Count());
    for (size_t i = 0; i < r.Count(); ++i)
        if (!r.ReadFrame(i, out[i], error))
            return false;
    frames = std::move(out);
    return true;
}

#include "recordreader.h"

#include "avichunkwalk.h"
#include "avioseek.h"
#include "mp4boxes.h"
#include "recordlength.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// The file as FFmpeg sees it: up to a readable end of our choosing, and with damage inside it set
// aside as a mend of ours would set it aside (CRecordLength::PlanReading), never written.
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
    // The context FFmpeg reads through when the file is to be cut short, else null: at `end`
    // when given, else at its readable end.
    AVIOContext* Open(const std::string& path, uint64_t end, const std::atomic<bool>* cancel)
    {
        m_cancel = cancel;
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st = {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        const uint64_t size = uint64_t(st.st_size);
        m_end = end > 0 ? end : Mp4ReadableEnd(m_fd, size);
        SMendPlan plan;
        if (end == 0 && m_end < size && CRecordLength::PlanReading(m_fd, size, &plan) && plan.holes > 0) {
            m_edits = std::move(plan.edits);
            m_unsound = std::move(plan.unsoundPictures);
            m_end = plan.cutTo;
        }
        if (m_end >= size && m_edits.empty())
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
    // The readable end found by Open (the file's size when nothing is cut off; 0 before Open).
    uint64_t End() const { return m_end; }
    // Pictures before damage set aside that a power cut left zeros in: no pictures to play.
    const std::vector<SMendPlan::Span>& Unsound() const { return m_unsound; }

private:
    static int ReadCallback(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<LimitedFile*>(opaque);
        // Called off, or the work that asked for it stopped (a scan at the close).
        if ((self->m_cancel && self->m_cancel->load()) || CCountedFile::ReadsStopped())
            return AVERROR_EXIT;
        if (self->m_pos >= self->m_end)
            return AVERROR_EOF;
        const size_t n = size_t(std::min<uint64_t>(uint64_t(size), self->m_end - self->m_pos));
        const ssize_t got = ::pread(self->m_fd, data, n, off_t(self->m_pos));
        if (got <= 0)
            return got == 0 ? AVERROR_EOF : AVERROR(errno);
        const uint64_t from = self->m_pos, to = from + uint64_t(got);
        for (const SMendPlan::Edit& e : self->m_edits) {
            const uint64_t a = std::max(from, e.at), b = std::min(to, e.at + e.bytes.size());
            if (a < b)
                std::memcpy(data + (a - from), e.bytes.data() + (a - e.at), size_t(b - a));
        }
        self->m_pos = to;
        return int(got);
    }
    static int64_t SeekCallback(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<LimitedFile*>(opaque);
        return AvioSeekTo(&self->m_pos, self->m_end, offset, whence);
    }

    int m_fd = -1;
    const std::atomic<bool>* m_cancel = nullptr;
    AVIOContext* m_io = nullptr;
    uint64_t m_end = 0;
    uint64_t m_pos = 0;
    std::vector<SMendPlan::Edit> m_edits; // read in place of the file's bytes
    std::vector<SMendPlan::Span> m_unsound;
};

// The file opened by FFmpeg, its best video stream in *video; null, with the reason, otherwise.
// The input reads through `limited` when that cuts the file short. The stream's parameters come
// from the container's headers; pictures are read only when those leave the picture size out.
int Interrupted(void* cancel)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

FormatInput OpenVideoInput(const std::string& path, LimitedFile& limited, uint64_t end, const std::atomic<bool>* cancel,
                           int* video, std::string* error, ERecordFault* fault)
{
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        SetError(error, "out of memory");
        *fault = ERecordFault::Unreadable;
        return FormatInput(nullptr, CloseInput);
    }
    if (AVIOContext* io = limited.Open(path, end, cancel))
        fmt->pb = io;
    if (cancel)
        fmt->interrupt_callback = AVIOInterruptCB{&Interrupted, const_cast<std::atomic<bool>*>(cancel)};
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        const bool cancelled = cancel && cancel->load();
        SetError(error, path + (cancelled ? ": open called off" : ": not a recording this player reads"));
        *fault = cancelled ? ERecordFault::Cancelled : ERecordFault::NotRecording;
        return FormatInput(nullptr, CloseInput);
    }
    FormatInput input(fmt, CloseInput);
    *video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (*video >= 0 && fmt->streams[*video]->codecpar->width > 0 && fmt->streams[*video]->codecpar->height > 0)
        return input;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        SetError(error, path + ": cannot read stream info");
        *fault = ERecordFault::NotRecording;
        return FormatInput(nullptr, CloseInput);
    }
    *video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (*video < 0) {
        SetError(error, path + ": no video stream");
        *fault = ERecordFault::NoVideo;
        return FormatInput(nullptr, CloseInput);
    }
    return input;
}

bool IsAvi(const AVFormatContext* fmt)
{
    return std::strcmp(fmt->iformat->name, "avi") == 0;
}

bool IsMp4(const AVFormatContext* fmt)
{
    return std::strstr(fmt->iformat->name, "mp4") != nullptr || std::strstr(fmt->iformat->name, "mov") != nullptr;
}

// The moov of an MP4 says fragments follow it (mvex).
bool Fragmented(const std::string& path)
{
    CCountedFile f;
    if (!f.Open(path, nullptr))
        return false;
    bool fragmented = false;
    mp4::EachBox(f, 0, f.Size(), [&](const mp4::Box& b) {
        if (!mp4::Is(reinterpret_cast<const uint8_t*>(b.type), "moov"))
            return true;
        fragmented = mp4::ReadMoov(f, b).fragmented;
        return false;
    });
    return fragmented;
}

// Where an index of fragments (sidx) says where they lie, FFmpeg reads the fragments as they are
// played, so its index after the open holds the first ones alone. Its packets are read through,
// every stream discarded, so that it reads each fragment's header and none of its pictures.
void ReadEveryFragment(AVFormatContext* fmt, const std::atomic<bool>* cancel)
{
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = AVDISCARD_ALL;
    AVPacket* pkt = av_packet_alloc();
    while (pkt && !(cancel && cancel->load()) && av_read_frame(fmt, pkt) >= 0)
        av_packet_unref(pkt);
    av_packet_free(&pkt);
}

} // namespace

CRecordReader::~CRecordReader()
{
    Close();
}

void CRecordReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_index.clear();
    m_index.shrink_to_fit();
    m_complete = false;
    m_rawAt = m_rawSize = 0;
    m_container = false;
    m_damage.clear();
    av_bsf_free(&m_filter);
    avcodec_parameters_free(&m_par);
    m_filterName = nullptr;
    m_nextRead = 0;
    m_walk.reset();
    m_end = 0;
    m_unsound.clear();
    m_seq = 0;
    m_lastTs = INT64_MIN;
    m_lastStep = 40;
    m_tooLong = false;
    m_tooLongAt = 0;
}

bool CRecordReader::Fail(ERecordFault fault, const std::string& text, std::string* error)
{
    Close();
    m_fault = fault;
    SetError(error, text);
    return false;
}

bool CRecordReader::Open(const std::string& path, std::string* error)
{
    if (!Begin(path, error))
        return false;
    // A slice at a time, so a cancel is seen between slices as well as within.
    while (!m_complete)
        if (!IndexMore(4096, error))
            return false;
    return true;
}

bool CRecordReader::Begin(const std::string& path, std::string* error)
{
    Close();
    m_fault = ERecordFault::None;
    if (Cancelled())
        return Fail(ERecordFault::Cancelled, path + ": open called off", error);
    // Not blocking: a pipe in a recording's place is refused below, not waited on.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return Fail(errno == ENOENT ? ERecordFault::Missing : ERecordFault::Unreadable, "cannot open " + path, error);
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(ERecordFault::Unreadable, path + ": no regular file", error);
    uint8_t magic[4] = {};
    const bool raw = ::pread(m_fd, magic, 4, 0) == 4 && std::memcmp(magic, kFrameMagic, 4) == 0;
    m_path = path;
    if (raw) {
        // Our raw stream starts with a frame header; its index is read header by header.
        m_rawAt = 0;
        m_rawSize = uint64_t(st.st_size);
        // Only the headers are wanted: reading ahead would bring the pictures between them in too.
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
        return true;
    }
    m_rawSize = uint64_t(st.st_size);
    // Our fragmented MP4 is walked a fragment at a time; FFmpeg reads its head for the codec.
    auto walk = std::make_unique<CMp4FragmentWalk>();
    if (m_fragmentWalk && walk->Open(path)) {
        m_walk = std::move(walk);
        if (OpenContainer(path, m_rawSize, error))
            return true;
        if (m_fault == ERecordFault::Cancelled)
            return false;
        // Its head did not tell FFmpeg enough: FFmpeg reads the file whole, as any other.
        m_fragmentWalk = false;
        const bool begun = Begin(path, error);
        m_fragmentWalk = true;
        return begun;
    }
    // Anything else is left to FFmpeg.
    if (!OpenContainer(path, m_rawSize, error))
        return false;
    m_index.shrink_to_fit();
    m_complete = true;
    return true;
}

bool CRecordReader::IndexMore(size_t headers, std::string* error)
{
    if (m_complete || m_fd < 0)
        return m_complete;
    if (m_walk)
        return WalkMore(headers, error);
    uint8_t buf[kFrameHeaderSize];
    for (size_t n = 0; n < headers; ++n) {
        if (Cancelled())
            return Fail(ERecordFault::Cancelled, m_path + ": open called off", error);
        if (m_rawAt >= m_rawSize)
            return FinishRaw(error);
        const ssize_t got = ::pread(m_fd, buf, kFrameHeaderSize, off_t(m_rawAt));
        std::string why;
        SFrameHeader h;
        if (!DecodeFrameHeader(buf, got > 0 ? size_t(got) : 0, h, &why)) {
            m_damage = why + " at byte " + std::to_string(m_rawAt);
            return FinishRaw(error);
        }
        if (m_rawAt + kFrameHeaderSize + h.payloadLength > m_rawSize) {
            m_damage = "truncated frame at byte " + std::to_string(m_rawAt);
            return FinishRaw(error);
        }
        if (!RoomForEntry(error))
            return false;
        m_index.push_back({m_rawAt, h});
        m_rawAt += kFrameHeaderSize + h.payloadLength;
    }
    return true;
}

bool CRecordReader::FinishRaw(std::string* error)
{
    if (m_index.empty())
        return Fail(ERecordFault::NoPictures,
                    m_path + ": no frames (" + (m_damage.empty() ? std::string("empty") : m_damage) + ")", error);
    m_index.shrink_to_fit();
    m_complete = true;
    return true;
}

bool CRecordReader::RoomForEntry(std::string* error)
{
    if (m_index.size() < m_maxEntries)
        return true;
    return Fail(ERecordFault::TooManyPictures,
                m_path + ": more than " + std::to_string(m_maxEntries) + " pictures, more than the player indexes",
                error);
}

bool CRecordReader::ReadLengthMs(const std::string& path, int64_t* lengthMs, std::string* error)
{
    return CRecordLength::Read(path, lengthMs, error);
}

bool CRecordReader::OpenContainer(const std::string& path, uint64_t size, std::string* error)
{
    int vs = -1;
    ERecordFault fault = ERecordFault::None;
    LimitedFile limited; // outlives the input that reads through it
    const FormatInput input = OpenVideoInput(path, limited, m_walk ? m_walk->HeadEnd() : 0, m_cancel, &vs, error,
                                             &fault);
    if (!input)
        return Fail(fault, error ? *error : std::string(), error);
    if (!m_walk && IsMp4(input.get()) && Fragmented(path))
        ReadEveryFragment(input.get(), m_cancel);
    AVFormatContext* fmt = input.get();
    AVStream* st = fmt->streams[vs];
    EMediaCodec codec;
    if (st->codecpar->codec_id == AV_CODEC_ID_H264) {
        codec = EMediaCodec::H264;
        m_filterName = "h264_mp4toannexb";
    } else if (st->codecpar->codec_id == AV_CODEC_ID_HEVC) {
        codec = EMediaCodec::H265;
        m_filterName = "hevc_mp4toannexb";
    } else {
        return Fail(ERecordFault::NoVideo, path + ": video is neither H.264 nor H.265", error);
    }
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxFrameDimension || h > kMaxFrameDimension)
        return Fail(ERecordFault::NoVideo, path + ": bad picture size", error);
    if (!IsAvi(fmt) && !IsMp4(fmt))
        return Fail(ERecordFault::NotRecording, path + ": neither an AVI nor an MP4 (" + fmt->iformat->name + ")",
                    error);
    // The walk cuts its index back to the readable end when it has read it all.
    const uint64_t end = m_walk || limited.End() == 0 ? size : std::min(limited.End(), size);

    // A picture of the index: where its bytes lie, how many, its time in the stream's time base
    // (an AVI's of a rate no camera has taken as 25 pictures a second, as its length read does).
    AVRational timeBase = st->time_base;
    if (IsAvi(fmt)
        && !CAviChunkWalk::PlausibleTick(uint64_t(std::max(timeBase.num, 0)), uint64_t(std::max(timeBase.den, 0))))
        timeBase = AVRational{1, 25};
    m_end = end;
    m_unsound = limited.Unsound();
    m_codec = codec;
    m_width = w;
    m_height = h;
    m_tickNum = timeBase.num;
    m_tickDen = timeBase.den;
    // Where the pictures lie: FFmpeg's index of the container (an MP4's tables or fragments, all
    // read at open; an AVI's idx1 or OpenDML indexes).
    int entries = avformat_index_get_entries_count(st);
    const bool avi = IsAvi(fmt);
    const CAviChunkWalk walk(m_fd, vs, end, codec == EMediaCodec::H265);
    auto tooMany = [&] {
        return Fail(ERecordFault::TooManyPictures,
                    path + ": more pictures than the program may index (" + std::to_string(CAviChunkWalk::kMaxPictures)
                        + ")",
                    error);
    };
    if (m_walk)
        entries = 0; // FFmpeg read the head alone: the walk gives the pictures
    if (avi && uint64_t(std::max(entries, 0)) > CAviChunkWalk::kMaxPictures)
        return tooMany();
    // An AVI's index is believed only where it agrees with the file; else its chunks are walked
    // from the start, as the length read counts them.
    bool useIndex = true;
    if (avi) {
        CAviChunkWalk::SIndexCheck check;
        for (int i = 0; i < entries && check.sound; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (e && !(e->flags & AVINDEX_DISCARD_FRAME) && e->pos >= 0)
                walk.CheckEntry(check, uint64_t(e->pos) + 8, e->size); // entries point at the chunk's header
        }
        useIndex = walk.CheckDone(check);
    }
    m_index.reserve(useIndex ? std::min(size_t(std::max(entries, 0)), m_maxEntries) : 0);
    uint64_t indexedEnd = 0;
    int64_t lastTick = AV_NOPTS_VALUE;
    int64_t latestTick = INT64_MIN;
    for (int i = 0; useIndex && i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || e->pos < 0 || e->size < 0)
            continue;
        // FFmpeg leaves out pictures before an edit's start, and those of a fragment whose time
        // lies before the one before it; these last are whole pictures, which play on.
        const bool behind = (e->flags & AVINDEX_DISCARD_FRAME) && !avi && e->timestamp <= latestTick;
        if ((e->flags & AVINDEX_DISCARD_FRAME) && !behind)
            continue;
        // An AVI's entries point at the chunk's header.
        const uint64_t at = uint64_t(e->pos) + (avi ? 8 : 0);
        const uint64_t size = uint64_t(e->size);
        indexedEnd = std::max(indexedEnd, at + size + (avi ? (size & 1) : 0));
        lastTick = e->timestamp;
        latestTick = std::max(latestTick, e->timestamp);
        AddPicture(at, uint32_t(size), e->timestamp, (e->flags & AVINDEX_KEYFRAME) != 0);
    }
    // An AVI whose index stops before its end (a writer killed: no idx1, or only the RIFF parts
    // closed before) goes on from its chunk headers, a tick a chunk.
    if (avi && indexedEnd + 8 < end) {
        int64_t tick = lastTick == AV_NOPTS_VALUE ? 0 : lastTick + 1;
        bool over = false;
        const bool walked = walk.Walk(indexedEnd == 0 ? 12 : indexedEnd, [&](const CAviChunkWalk::SChunk& c) {
            over = m_index.size() >= CAviChunkWalk::kMaxPictures && c.size > 0;
            if (!over)
                AddPicture(c.payload, c.size, tick++, c.key);
            return !over;
        });
        if (!walked)
            return Fail(ERecordFault::Unreadable, path + ": cannot be read", error);
        if (over)
            return tooMany();
    }
    if (m_tooLong)
        return RoomForEntry(error); // refused for its length
    if (Cancelled())
        return Fail(ERecordFault::Cancelled, path + ": open called off", error);
    if (m_index.empty() && !m_walk)
        return Fail(ERecordFault::NoPictures, path + ": no video frames", error);
    m_par = avcodec_parameters_alloc();
    if (!m_par || avcodec_parameters_copy(m_par, st->codecpar) < 0)
        return Fail(ERecordFault::Unreadable, "out of memory", error);
    m_timeBaseNum = st->time_base.num;
    m_timeBaseDen = st->time_base.den;
    if (!ResetFilter(error)) {
        const std::string why = error ? *error : std::string();
        return Fail(ERecordFault::NoVideo, why, error);
    }
    m_container = true;
    return true;
}

void CRecordReader::AddPicture(uint64_t offset, uint32_t size, int64_t tick, bool key)
{
    // A picture cut off by the file's end is no picture, nor one a power cut left zeros in.
    if (m_tooLong || size == 0 || size > kMaxFramePayload || offset + size > m_end)
        return;
    for (const SMendPlan::Span& s : m_unsound)
        if (offset < s.to && offset + size > s.from)
            return;
    if (m_index.size() >= m_maxEntries) {
        m_tooLong = true;
        m_tooLongAt = offset + size;
        return;
    }
    SFrameIndexEntry e;
    e.offset = offset;
    e.header.codec = m_codec;
    e.header.kind = key ? EFrameKind::Key : EFrameKind::Delta;
    e.header.width = uint16_t(m_width & ~1);
    e.header.height = uint16_t(m_height & ~1);
    e.header.seq = m_seq++;
    int64_t ts = tick == AV_NOPTS_VALUE ? (m_lastTs == INT64_MIN ? 0 : m_lastTs + 40)
                                        : av_rescale_q(tick, AVRational{m_tickNum, m_tickDen}, AVRational{1, 1000});
    // A picture whose time went back (a fragment's time damaged) follows on at the pace of those
    // before it.
    if (m_lastTs != INT64_MIN && ts <= m_lastTs)
        ts = m_lastTs + (ts < m_lastTs ? m_lastStep : 1);
    else if (m_lastTs != INT64_MIN)
        m_lastStep = ts - m_lastTs;
    m_lastTs = ts;
    e.header.timestampMs = ts;
    e.header.payloadLength = size;
    m_index.push_back(e);
}

bool CRecordReader::WalkMore(size_t pictures, std::string* error)
{
    std::vector<CMp4FragmentWalk::SPicture> fragment;
    for (size_t added = 0; added < pictures;) {
        if (Cancelled())
            return Fail(ERecordFault::Cancelled, m_path + ": open called off", error);
        if (!m_walk->Next(&fragment))
            return FinishWalk(error);
        for (const CMp4FragmentWalk::SPicture& p : fragment)
            AddPicture(p.at, p.size, p.tick, p.key);
        if (m_tooLong)
            return FinishWalk(error);
        added += fragment.size() + 1;
    }
    return true;
}

bool CRecordReader::FinishWalk(std::string* error)
{
    // What FFmpeg reads of the file: up to its last sound fragment (damage after it is left out).
    const uint64_t end = CRecordLength::PlayableEnd(m_fd, m_rawSize);
    // Damage inside it with sound fragments after it: FFmpeg reads those with the damage set aside.
    SMendPlan plan;
    const bool setAside = !m_tooLong && end < m_rawSize && CRecordLength::PlanReading(m_fd, m_rawSize, &plan)
        && plan.holes > 0;
    if (!m_tooLong && (m_walk->EndedAt() < end || setAside)) {
        // The walk stopped at a box FFmpeg reads on, or at a fragment it reads otherwise than
        // FFmpeg, or at damage set aside: its index is taken. Up to there both agree, so what was
        // played of it stays where it was.
        const std::string path = m_path;
        m_fragmentWalk = false;
        const bool begun = Begin(path, error);
        m_fragmentWalk = true;
        return begun;
    }
    if (m_tooLong && m_tooLongAt <= end)
        return RoomForEntry(error); // refused for its length
    m_index.erase(std::find_if(m_index.begin(), m_index.end(),
                               [&](const SFrameIndexEntry& e) { return e.offset + e.header.payloadLength > end; }),
                  m_index.end());
    if (m_index.empty())
        return Fail(ERecordFault::NoPictures, m_path + ": no video frames", error);
    m_walk.reset();
    m_index.shrink_to_fit();
    m_complete = true;
    return true;
}

bool CRecordReader::ResetFilter(std::string* error)
{
    av_bsf_free(&m_filter);
    AVBSFContext* bsf = nullptr;
    if (av_bsf_alloc(av_bsf_get_by_name(m_filterName), &bsf) < 0) {
        SetError(error, "bitstream filter missing");
        return false;
    }
    m_filter = bsf;
    if (avcodec_parameters_copy(bsf->par_in, m_par) < 0) {
        SetError(error, "out of memory");
        return false;
    }
    bsf->time_base_in = AVRational{m_timeBaseNum, m_timeBaseDen};
    if (av_bsf_init(bsf) < 0) {
        av_bsf_free(&m_filter);
        SetError(error, "bitstream filter failed");
        return false;
    }
    return true;
}

bool CRecordReader::ReadContainerFrame(size_t i, SMediaFrame& out, std::string* error)
{
    if ((i != m_nextRead || !m_filter) && !ResetFilter(error))
        return false;
    m_nextRead = i + 1;
    const SFrameIndexEntry& e = m_index[i];
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!pkt || av_new_packet(pkt.get(), int(e.header.payloadLength)) < 0) {
        SetError(error, "out of memory");
        return false;
    }
    if (::pread(m_fd, pkt->data, e.header.payloadLength, off_t(e.offset)) != ssize_t(e.header.payloadLength)) {
        SetError(error, "file changed while reading");
        return false;
    }
    if (e.header.kind == EFrameKind::Key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    if (av_bsf_send_packet(m_filter, pkt.get()) < 0 || av_bsf_receive_packet(m_filter, pkt.get()) < 0) {
        m_nextRead = 0; // the filter starts anew
        av_bsf_free(&m_filter);
        SetError(error, "damaged picture " + std::to_string(i));
        return false;
    }
    out.header = e.header;
    out.payload.assign(pkt->data, pkt->data + pkt->size);
    out.header.payloadLength = uint32_t(pkt->size);
    return true;
}

bool CRecordReader::ReadFrame(size_t i, SMediaFrame& out, std::string* error)
{
    if (i >= m_index.size()) {
        SetError(error, "frame index out of range");
        return false;
    }
    if (m_container)
        return ReadContainerFrame(i, out, error);
    const SFrameIndexEntry& e = m_index[i];
    out.header = e.header;
    out.payload.resize(e.header.payloadLength);
    const off_t at = off_t(e.offset + kFrameHeaderSize);
    if (::pread(m_fd, out.payload.data(), out.payload.size(), at) != ssize_t(out.payload.size())) {
        SetError(error, "file changed while reading");
        return false;
    }
    return true;
}

int64_t CRecordReader::IndexedMs() const
{
    if (m_index.size() < 2)
        return m_index.empty() ? -1 : 0;
    int64_t total = 0, step = 0;
    for (size_t i = 1; i < m_index.size(); ++i) {
        const int64_t next = m_index[i].header.timestampMs - m_index[i - 1].header.timestampMs;
        if (next >= 0 && next <= CRecordLength::kLongestStepMs)
            step = next;
        total += step;
    }
    return total + step;
}

bool CRecordReader::Plays(const std::string& path, std::string* error, int64_t* indexedMs)
{
    CRecordReader r;
    std::string why;
    bool plays = r.Begin(path, &why);
    while (plays && r.Count() == 0 && !r.Complete())
        plays = r.IndexMore(64, &why);
    plays = plays && r.Count() > 0;
    if (indexedMs)
        *indexedMs = plays && r.Complete() ? r.IndexedMs() : -1;
    // Its words without the file's name, which the caller gives.
    if (!plays && why.compare(0, path.size() + 2, path + ": ") == 0)
        why.erase(0, path.size() + 2);
    if (!plays)
        SetError(error, "the player cannot play it: " + (why.empty() ? std::string("no picture") : why));
    return plays;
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
